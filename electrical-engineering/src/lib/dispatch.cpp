// The capability dispatcher: the one place where a capability key meets its
// procedure, its self-check and its inputs. Each capability of the pack is
// bound to its row once, when the model is loaded (bind_procedure); a request
// then runs the row's body and check without looking the key up again.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ee/model.h"
#include "lib/dispatch_rows.h"
#include "procedures/ac/rlc.h"
#include "procedures/ac/waves.h"
#include "procedures/ac/phasor.h"
#include "procedures/ac/power.h"
#include "procedures/control/frequency.h"
#include "procedures/control/response.h"
#include "procedures/control/stability.h"
#include "procedures/control/statespace.h"
#include "procedures/dc/circuits.h"
#include "procedures/dc/combos.h"
#include "procedures/dc/networks.h"
#include "procedures/dc/rnet.h"
#include "procedures/logic/logic.h"
#include "procedures/opamp/opamp.h"
#include "procedures/semiconductor/semiconductor.h"
#include "procedures/transient/transient.h"
#include "procedures/wrapper.h"

namespace ee {
namespace {

using vo::Value;
using dispatch::Arg;
using dispatch::Fetch;
using dispatch::kMaxArgs;
using dispatch::Row;

// The fallback is used when the input map has no entry of this name; a given value takes
// precedence. For closed_loop_poles, K left out reaches the body as 1.0.
constexpr Arg opt_float(std::string_view name, double fallback) { return {name, Fetch::OptionalFloat, fallback}; }
// The 0.0 just fills the field: for this kind fetch_arguments passes None when the input is absent
// and does not read the fallback.
constexpr Arg opt_none(std::string_view name) { return {name, Fetch::OptionalNone, 0.0}; }
// Such an argument gets no place of its own in the body's span. All the entries of a row are
// gathered into one dict, so series_capacitance receives a single Value holding C and, when given,
// unit.
constexpr Arg entry(std::string_view name) { return {name, Fetch::DictEntry, 0.0}; }
// Fetched exactly as entry is: if the input is absent, fetch_arguments leaves it out of the dict
// and still returns true. The kind records that the input is expected to be there.
constexpr Arg entry_req(std::string_view name) { return {name, Fetch::RequiredEntry, 0.0}; }
// The empty name does not end the row's list, because is_empty_arg also asks for Fetch::Required.
// This lets two rows share one body: rlc_resonance receives true as its fourth argument from the
// series row and false from the parallel row.
constexpr Arg constant(bool b) { return {{}, b ? Fetch::True : Fetch::False, 0.0}; }
// Absence of this input makes fetch_arguments return false, and the body is then not run.
constexpr Arg req(std::string_view name) { return {name, Fetch::Required, 0.0}; }

// clang-format off
constexpr Row kRows[] = {
    // Operational amplifiers
    {"inverting_amplifier", {req("Rin"), req("Rf"), req("Vin")}, inverting_amplifier, inverting_amplifier_check},
    {"noninverting_amplifier", {req("Rg"), req("Rf"), req("Vin")}, noninverting_amplifier, noninverting_amplifier_check},
    {"difference_amplifier", {req("V1"), req("V2"), req("R1"), req("R2"), req("R3"), req("R4")}, difference_amplifier, difference_amplifier_check},
    {"summing_amplifier", {req("V"), req("R"), req("Rf")}, summing_amplifier, summing_amplifier_check},
    {"opamp_integrator", {req("R"), req("C"), req("Vin"), req("t"), req("V0")}, opamp_integrator, opamp_integrator_check},
    // Diodes and transistors
    {"diode_circuit", {req("Vs"), req("R"), req("Is"), req("n"), req("VT")}, diode_circuit, diode_circuit_check},
    {"zener_regulator", {req("Vin"), req("R"), req("Vz"), req("RL")}, zener_regulator, zener_regulator_check},
    {"mosfet_saturation", {req("kn"), req("WL"), req("VGS"), req("VTH"), req("VDS")}, mosfet_saturation, mosfet_saturation_check},
    {"bjt_divider_bias", {req("VCC"), req("R1"), req("R2"), req("RC"), req("RE"), req("beta"), req("VBE")}, bjt_divider_bias, bjt_divider_bias_check},
    // Transients
    {"first_order_transient", {req("V0"), req("Vf"), req("tau"), req("t")}, first_order_transient, first_order_transient_check},
    {"first_order_time_to_value", {req("V0"), req("Vf"), req("tau"), req("v")}, first_order_time_to_value, first_order_time_to_value_check},
    {"series_rlc_step", {req("R"), req("L"), req("C"), req("V"), req("t")}, series_rlc_step, series_rlc_step_check},
    // DC circuits
    {"current_divider", {req("I"), req("R1"), req("R2")}, current_divider, current_divider_check},
    {"dc_node_voltages", {req("netlist")}, dc_node_voltages, dc_node_voltages_check},
    {"delta_to_wye", {req("Rab"), req("Rbc"), req("Rca")}, delta_to_wye, delta_to_wye_check},
    {"max_power_transfer", {req("Vth"), req("Rth")}, max_power_transfer, max_power_transfer_check},
    {"mesh_currents", {req("A"), req("b")}, mesh_currents, mesh_currents_check},
    {"nodal_voltages", {req("A"), req("b")}, nodal_voltages, nodal_voltages_check},
    {"norton_equivalent", {req("netlist"), req("node_a"), req("node_b")}, norton_equivalent, norton_equivalent_check},
    {"parallel_capacitance", {entry_req("C"), entry("unit")}, parallel_capacitance, parallel_capacitance_check},
    {"parallel_inductance", {entry_req("L"), entry("unit")}, parallel_inductance, parallel_inductance_check},
    {"parallel_resistance", {entry_req("R")}, parallel_resistance, parallel_resistance_check},
    {"resistor_network", {req("network")}, resistor_network, resistor_network_check},
    {"series_capacitance", {entry_req("C"), entry("unit")}, series_capacitance, series_capacitance_check},
    {"series_inductance", {entry_req("L"), entry("unit")}, series_inductance, series_inductance_check},
    {"series_resistance", {entry_req("R")}, series_resistance, series_resistance_check},
    {"thevenin_equivalent", {req("netlist"), req("node_a"), req("node_b")}, thevenin_equivalent, thevenin_equivalent_check},
    {"voltage_divider", {req("Vin"), req("R1"), req("R2")}, voltage_divider, voltage_divider_check},
    {"wheatstone_bridge", {req("Vs"), req("R1"), req("R2"), req("R3"), req("R4")}, wheatstone_bridge, wheatstone_bridge_check},
    {"wye_to_delta", {req("Ra"), req("Rb"), req("Rc")}, wye_to_delta, wye_to_delta_check},
    // AC circuits
    {"complex_power", {req("V"), req("V_phase"), req("I"), req("I_phase")}, complex_power, complex_power_check},
    {"inductor_energy", {req("L"), req("I")}, inductor_energy, inductor_energy_check},
    {"parallel_rlc_impedance", {req("R"), req("L"), req("C"), req("f")}, parallel_rlc_impedance, parallel_rlc_impedance_check},
    {"parallel_rlc_resonance", {req("R"), req("L"), req("C"), constant(false)}, rlc_resonance, parallel_rlc_resonance_check},
    {"phasor_sum", {req("amplitudes"), req("phases_deg")}, phasor_sum, phasor_sum_check},
    {"polar_to_rectangular", {req("magnitude"), req("angle_deg")}, polar_to_rectangular, polar_to_rectangular_check},
    {"power_factor_correction", {req("P"), req("V"), req("f"), req("pf_initial"), req("pf_target")}, power_factor_correction, power_factor_correction_check},
    {"rc_filter", {req("R"), req("C"), req("f"), req("filter")}, rc_filter, rc_filter_check},
    {"rectangular_to_polar", {req("real"), req("imag")}, rectangular_to_polar, rectangular_to_polar_check},
    {"rms_waveform", {req("shape"), req("amplitude"), opt_float("offset", 0.0)}, rms_waveform, rms_waveform_check},
    {"series_rlc_impedance", {req("R"), req("L"), req("C"), req("f")}, series_rlc_impedance, series_rlc_impedance_check},
    {"series_rlc_resonance", {req("R"), req("L"), req("C"), constant(true)}, rlc_resonance, series_rlc_resonance_check},
    {"three_phase_load", {req("VL"), req("R"), req("X"), req("connection")}, three_phase_load, three_phase_load_check},
    {"transformer", {req("Np"), req("Ns"), req("Vp"), req("RL")}, transformer, transformer_check},
    // Digital logic
    {"adc_conversion", {req("Vin"), req("Vref"), req("bits")}, adc_conversion, adc_conversion_check},
    {"base_conversion", {req("value"), req("base")}, base_conversion, base_conversion_check},
    {"boolean_equivalence", {req("expression1"), req("expression2")}, boolean_equivalence, boolean_equivalence_check},
    {"boolean_evaluate", {req("expression"), req("values")}, boolean_evaluate, boolean_evaluate_check},
    {"gray_code", {req("value"), req("direction")}, gray_code, gray_code_check},
    {"minterms_to_sop", {req("minterms"), req("variables"), opt_none("dont_cares")}, minterms_to_sop, minterms_to_sop_check},
    {"truth_table_sop", {req("expression")}, truth_table_sop, truth_table_sop_check},
    {"twos_complement_decode", {req("pattern")}, twos_complement_decode, twos_complement_decode_check},
    {"twos_complement_encode", {req("value"), req("bits")}, twos_complement_encode, twos_complement_encode_check},
    // Control systems
    {"bode_point", {req("num"), req("den"), req("w")}, bode_point, bode_point_check},
    {"closed_loop_poles", {req("num"), req("den"), opt_float("K", 1.0)}, closed_loop_poles, closed_loop_poles_check},
    {"controllability_observability", {req("A"), req("B"), req("C")}, controllability_observability, controllability_observability_check},
    {"dc_motor", {req("V"), req("R"), req("Kt"), req("Ke"), req("T"), req("b")}, dc_motor, dc_motor_check},
    {"gain_margin", {req("num"), req("den")}, gain_margin, gain_margin_check},
    {"lead_compensator", {req("z"), req("p")}, lead_compensator, lead_compensator_check},
    {"phase_margin", {req("num"), req("den")}, phase_margin, phase_margin_check},
    {"routh_hurwitz", {req("coefficients")}, routh_hurwitz, routh_hurwitz_check},
    {"second_order_step", {req("zeta"), req("wn")}, second_order_step, second_order_step_check},
    {"state_space_to_tf", {req("A"), req("B"), req("C"), req("D")}, state_space_to_tf, state_space_to_tf_check},
    {"steady_state_error", {req("num"), req("den"), req("input")}, steady_state_error, steady_state_error_check},
};
// clang-format on

static_assert(std::size(kRows) == kCapabilityCount, "one row per capability of the model");

// The entry of the input map named name, or end. Requests mostly name the
// inputs in row order, so the entry after the last one found is tried first;
// same_text compares a word at a time.
vo::InputMap::const_iterator find_arg(const vo::InputMap& args, std::string_view name, std::size_t& next) {
    // After the last entry has been found, next equals args.size(), so the bound must be tested
    // before the hinted entry is read.
    if (next < args.size()) {
        const auto hinted = args.begin() + static_cast<std::ptrdiff_t>(next);
        if (same_text(hinted->first, name)) {
            ++next;
            return hinted;
        }
    }
    // The scan starts from the front because the wanted entry may lie before the hint. For a map
    // ordered Vin, Rin, Rf and the row Rin, Rf, Vin: Rin is scanned for and found at 1, Rf is then
    // met by the hint at 2, and Vin is scanned for again and found at 0.
    for (auto it = args.begin(); it != args.end(); ++it)
        if (same_text(it->first, name)) {
            // The hint moves to just behind the hit, so a map that leaves the row's order once can
            // be followed by the hint again from there.
            next = static_cast<std::size_t>(it - args.begin()) + 1;
            return it;
        }
    // next stays where it was, so an optional input that was left out does not spoil the hint for
    // the following name.
    return args.end();
}

// input_to_value, a number's Value made in place.
Value argument_value(const vo::CoercedArg& arg) {
    if (const double* x = std::get_if<double>(&arg.data)) return Value(*x);
    return vo::input_to_value(arg);
}

// Whether the Value of an argument of this kind can be handed to the body
// and to the check alike: no body can change a number, integer, bool or text.
bool shareable(const vo::CoercedArg& arg) {
    using K = vo::CoercedArg::Kind;
    // Kinds not listed here count as changeable: the body gets its Value, but that Value is not
    // offered to the check. A kind added later stays on that side until it is listed.
    const K k = arg.kind();
    return k == K::Number || k == K::Int || k == K::Text || k == K::Bool;
}

using RowKeys = std::array<Value, kMaxArgs>;

// The Str of each argument name of each row, by its place there, made once
// for the whole program: the keys of every run's inputs dict come from here.
const RowKeys& argument_keys(const Row& row) {
    // Built on the first call and kept until the program ends. fetch_arguments stores pointers to
    // these keys in made, so they must not move or be rebuilt between runs.
    static const auto keys = [] {
        std::array<RowKeys, std::size(kRows)> all;
        for (std::size_t r = 0; r < std::size(kRows); ++r)
            for (std::size_t j = 0; j < kMaxArgs; ++j)
                if (!kRows[r].args[j].name.empty()) all[r][j] = Value::lasting_str(kRows[r].args[j].name);
        return all;
    }();
    // The index comes from the row's address, so row must be an element of kRows itself. A copy of
    // a Row, even with equal contents, would give a meaningless index.
    return keys[static_cast<std::size_t>(&row - kRows)];
}

}  // namespace

namespace dispatch {

std::span<const Row> rows() { return kRows; }

// Compares the keys one after another and needs an exact match. The pointer refers to the constant
// table, so it stays valid for the whole program.
const Row* find_row(std::string_view key) {
    for (const Row& row : rows())
        if (row.key == key) return &row;
    return nullptr;
}

// Hand in a fresh Fetched, as run_row does: count and made_fits are set here, but marks left in
// made by an earlier run are not cleared. Values go in row order, while made is indexed by the
// entry's place in the input map. With the map Vin, Rin, Rf for inverting_amplifier, Vin is
// values[2] and made[0].
bool fetch_arguments(const Row& row, const vo::InputMap& args, Fetched& fetched) {
    fetched.count = 0;
    // made has kMaxArgs places and is indexed by position in the map, so with 8 or more entries
    // nothing may be recorded there. The body's arguments are fetched all the same.
    fetched.made_fits = args.size() <= kMaxArgs;
    const RowKeys& keys = argument_keys(row);
    std::vector<vo::ValuePair> entries;
    bool keyword_dict = false;
    std::size_t next = 0;
    for (std::size_t j = 0; j < kMaxArgs; ++j) {
        const Arg& arg = row.args[j];
        // The first empty place ends the list. A row such as bjt_divider_bias fills all seven
        // places and ends by the loop's own bound instead.
        if (is_empty_arg(arg)) break;
        switch (arg.fetch) {
        case Fetch::True:
        case Fetch::False:
            // A constant has no entry in the map, so nothing is recorded in made for it.
            fetched.values[fetched.count++] = Value(arg.fetch == Fetch::True);
            continue;
        case Fetch::DictEntry:
        case Fetch::RequiredEntry: {
            // Set before the lookup, so the body gets its dict even when none of the entries was
            // given.
            keyword_dict = true;
            auto found = find_arg(args, arg.name, next);
            if (found != args.end()) {
                entries.emplace_back(keys[j], vo::input_to_value(found->second));
                // Only the key is recorded. The Value has gone into the body's dict and is not
                // offered to the check.
                if (fetched.made_fits) fetched.made[static_cast<std::size_t>(found - args.begin())].key = &keys[j];
            }
            continue;
        }
        default:
            // Leaves the switch, not the loop: the three kinds read from the map as arguments of
            // their own go on to the lookup below.
            break;
        }
        auto found = find_arg(args, arg.name, next);
        if (found != args.end()) {
            // values is a fixed array, so this address stays good while later arguments are added.
            // m.value relies on that.
            Value& value = fetched.values[fetched.count++];
            value = argument_value(found->second);
            if (fetched.made_fits) {
                MadeInput& m = fetched.made[static_cast<std::size_t>(found - args.begin())];
                m.key = &keys[j];
                // This points into fetched itself, so fetched must neither be moved nor end before
                // the check's inputs have been made from it.
                if (shareable(found->second)) m.value = &value;
            }
        } else if (arg.fetch == Fetch::OptionalFloat) {
            fetched.values[fetched.count++] = Value(arg.fallback);
        } else if (arg.fetch == Fetch::OptionalNone) {
            fetched.values[fetched.count++] = Value::none();
        } else {
            // The values fetched so far stay in place, but the set is incomplete and must not be
            // passed to a body.
            return false;
        }
    }
    // The dict comes after all other arguments, wherever its entries stand in the row. It takes
    // one place for at least one entry, so count cannot exceed kMaxArgs.
    if (keyword_dict) fetched.values[fetched.count++] = vo::new_dict(std::move(entries));
    return true;
}

// args must be the same map that filled fetched, because the span's length and the meaning of its
// indexes both come from it.
std::span<const MadeInput> made_inputs(const Fetched& fetched, const vo::InputMap& args) {
    if (!fetched.made_fits) return {};
    return {fetched.made.data(), args.size()};
}

}  // namespace dispatch

namespace {

// One run of a row: its arguments fetched, its body, then its check.
vo::NativeResult run_row(const Row& row, const vo::InputMap& args) {
    // Kept on this frame until wrap_result returns, since both the body's span and the made inputs
    // point into it.
    dispatch::Fetched fetched;
    if (!dispatch::fetch_arguments(row, args, fetched)) return vo::NativeNothing{};
    // Covers just the places filled. A body reads its arguments by position, so the order in the
    // row must match the order the body expects.
    const std::span<const Value> values(fetched.values.data(), fetched.count);
    vo::PyResult result = vo::run_body([&] { return row.body(values); });
    return wrap_result(std::move(result), args, row.check, dispatch::made_inputs(fetched, args));
}

}  // namespace

// An unknown key gives an empty procedure, which the caller has to test before calling it.
// Otherwise the procedure holds a pointer to the row, which is valid for the whole program, so it
// can be kept and called many times without another lookup.
vo::NativeProcedure bind_procedure(std::string_view key) {
    const Row* row = dispatch::find_row(key);
    if (row == nullptr) return {};
    return [row](const vo::InputMap& args) { return run_row(*row, args); };
}

// Looks the key up on each call, unlike a procedure that was bound once. An unknown key and a
// missing required input both give NativeNothing, so the result does not tell the two apart.
vo::NativeResult native_dispatch(const std::string& key, const vo::InputMap& args) {
    const vo::NativeProcedure procedure = bind_procedure(key);
    if (!procedure) return vo::NativeNothing{};
    return procedure(args);
}

}  // namespace ee
