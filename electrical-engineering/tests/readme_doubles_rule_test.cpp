// The README's rule for outputs below and beyond the doubles, held to what
// the engine does: each of its examples is run, and capabilities probed
// with an output pushed below or past the doubles answer by that one rule.
// A solved answer shows no number below the normal doubles, names every
// output or list entry it leaves out, and keeps the one asked for; a
// refusal names an output of the capability, or an entry of one (an entry
// of an output of named values by its name: entry "2" of node_voltages).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "decimal_support.h"
#include "procedure_support.h"
#include "vo/response.h"

namespace ee::proc_test {
namespace {

// Picks out the single README bullet that the later tests read. It finds the bullet by its opening
// words and returns the text from there to the end of that line, or an empty string when the words
// are not in the file. Rewording the start of that bullet therefore empties the result, and the
// tests that use it fail at their first assertion rather than on some later phrase.
std::string readme_paragraph() {
    // The README is reached by going three directories up from the test data directory, so moving
    // either one breaks the path. A failed open is not checked here: the stream then yields no
    // text, the search below misses, and the caller gets the empty string.
    std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/../../../README.md");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // The leading "- " is part of the search, so a mention of the same words in running prose is
    // not taken for the bullet.
    const std::size_t at = text.find("- An output below the smallest normal double");
    if (at == std::string::npos) return {};
    // The bullet has to stay on one physical line in the README, because the cut is made at the
    // first newline after it starts. If it were wrapped, the phrases after the break would be lost
    // to the tests. When the bullet is the last text in the file and no newline follows, the
    // length becomes huge and substr clamps it to what is left.
    return text.substr(at, text.find('\n', at) - at);
}

// Searches a JSON value depth first for a number that is nonzero yet smaller in size than the
// smallest normal double. Arrays and objects are walked through to their leaves, so one bad entry
// condemns the whole output. Nulls do not count here: they mark a part left out, and rule_fault
// checks those against the message instead.
bool below_normal(const vo::Json& v) {
    if (v.is_array())
        for (const vo::Json& e : v.as_array())
            if (below_normal(e)) return true;
    if (v.is_object())
        for (const auto& [k, e] : v.as_object())
            if (below_normal(e)) return true;
    // Strings, truth values and nulls end here with false, and so do arrays and objects whose
    // entries were all found acceptable above.
    if (!v.is_number()) return false;
    // The test is made on the number as it is written in the answer, since that is what a reader
    // of the answer sees. The copy into a std::string gives strtod the terminated text it needs.
    const double x = std::strtod(std::string(v.number_text()).c_str(), nullptr);
    // An exact 0 passes, since it may be a true result such as a count. The limit is the smallest
    // positive normal double, about 2.2e-308, and the size is compared, so 1e-310 and -1e-310 are
    // both caught while 3e-308 is not.
    return x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min();
}

// Appended to the name of an output or entry to build the text looked for in a message, hence the
// leading space. rule_fault and three of the tests share it, so a change to the engine's wording
// has to be matched here, or those checks all fail together.
const char* const kBelow = " is below the smallest normal double";

// What the README's rule requires of one response.
std::string rule_fault(const vo::Response& r) {
    // The result is the first fault found, put in words for the test output, or an empty string
    // when the response keeps the rule. Solved answers are checked value by value; for other
    // outcomes the values are not looked at.
    if (r.outcome == vo::outcome::kSolved) {
        for (const vo::OutputValue& v : r.values) {
            // This comes before the null checks and covers nested entries too, so a tiny number
            // inside a list is reported under the name of the output that holds it.
            if (below_normal(v.value)) return v.name + " shown below the doubles";
            // A null stands for an output left out, and the message must say so by name. For a
            // null lsb it has to contain "lsb is below the smallest normal double".
            if (v.value.is_null() && r.message.find(v.name + kBelow) == std::string::npos)
                return v.name + " left out unnamed";
            // List entries are named by position counted from 1, while k counts from 0. A null at
            // k = 1 in currents must appear in the message as "entry 2 of currents is below the
            // smallest normal double".
            if (v.value.is_array())
                for (std::size_t k = 0; k < v.value.as_array().size(); ++k)
                    if (v.value.as_array()[k].is_null() &&
                        r.message.find("entry " + std::to_string(k + 1) + " of " + v.name + kBelow) ==
                            std::string::npos)
                        return "an entry of " + v.name + " left out unnamed";
            // Members of an output of named values go by their key in quotes instead of by
            // position. A null under key 2 of node_voltages has to be announced as entry "2" of
            // node_voltages, with the quotes as part of the match.
            if (v.value.is_object())
                for (const auto& [key, member] : v.value.as_object())
                    if (member.is_null() &&
                        r.message.find("entry \"" + key + "\" of " + v.name + kBelow) == std::string::npos)
                        return "an entry of " + v.name + " left out unnamed";
            // Naming the gap is not enough for the output the request solved for: a solved answer
            // without it has not answered the question. The naming check above runs first, so an
            // asked output that is both null and unnamed is reported as unnamed.
            if (r.solved_for && v.name == *r.solved_for && v.value.is_null()) return "the asked output left out";
        }
        return {};
    }
    // The probes use valid inputs with extreme sizes, so the one other outcome accepted is out of
    // scope. Whether that refusal names the right output is not judged here; the tests compare the
    // message with the name in their own tables.
    if (r.outcome != vo::outcome::kOutOfScope) return "neither answered nor refused beside the doubles: " + r.message;
    return {};
}

// Every capability probed with one input pushed so that an output lies below
// the doubles, and one so that an output lies past them, recording what each
// does. `named` is the output or entry a solved answer leaves out, or the one
// a refusal names; empty where a solved answer leaves out nothing, or where a
// refusal past the doubles names no output (the README says which do).
struct CapabilityProbe {
    // The request as JSON text. It is passed as it stands to compute_request, searched for the
    // capability's key, and parsed again when the README's list is compared with the probes.
    const char* request;
    std::string_view outcome;
    // Matched as the words that come right before " is below the smallest normal double" or " is
    // beyond the largest number". It can therefore be a plain output name such as lsb, an entry
    // such as entry 2 of poles, or a longer phrase such as the drain current ID.
    const char* named;
};

// Several rows may share a key, to reach different sides of the rule. In the first row Vref / 2^32
// is 1e-300 / 4.29e9, about 2.3e-310, so lsb falls below the normal doubles and is left out. In
// the second, 1e300 / 2^8 is about 3.9e297, an ordinary double, so nothing is named. A voltage
// divider of 1e300 V over 2e-300 ohm would carry 5e599 A, so it is refused naming I.
const CapabilityProbe kCapabilityProbes[] = {
    {R"({"key": "adc_conversion", "inputs": {"Vin": "1e-300 V", "Vref": "1e-300 V", "bits": 32}})",
     vo::outcome::kSolved, "lsb"},
    {R"({"key": "adc_conversion", "inputs": {"Vin": "1e300 V", "Vref": "1e300 V", "bits": 8}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "bjt_divider_bias", "inputs": {"VCC": "12 V", "R1": "10000 ohm", "R2": "2200 ohm", "RC": "3600 ohm", "RE": "1000 ohm", "beta": "1e300", "VBE": "0.7 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "bjt_divider_bias", "inputs": {"VCC": "12 V", "R1": "10000 ohm", "R2": "2200 ohm", "RC": "3600 ohm", "RE": "1000 ohm", "beta": "1e306", "VBE": "0.7 V"}})",
     vo::outcome::kSolved, "IB"},
    {R"({"key": "bode_point", "inputs": {"num": "1e-300", "den": "1, 1", "w": "1e10 rad/s"}})",
     vo::outcome::kSolved, "magnitude"},
    {R"({"key": "bode_point", "inputs": {"num": "1e300", "den": "1e-300, 1", "w": "1 rad/s"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "closed_loop_poles", "inputs": {"num": "1e-200", "den": "1, 1e200, 0"}})",
     vo::outcome::kOutOfScope, "entry 2 of poles"},
    {R"({"key": "closed_loop_poles", "inputs": {"num": "1e300", "den": "1e-300, 1"}})",
     vo::outcome::kOutOfScope, "entry 1 of poles"},
    {R"({"key": "closed_loop_poles", "inputs": {"num": "1", "den": "1e-10, 1e300, 1"}})",
     vo::outcome::kOutOfScope, "the largest of the poles in size (an entry of poles)"},
    {R"({"key": "complex_power", "inputs": {"V": "1e-160 V", "V_phase": 0, "I": "1e-160 A", "I_phase": -30}})",
     vo::outcome::kOutOfScope, "P"},
    {R"({"key": "complex_power", "inputs": {"V": "1e160 V", "V_phase": 0, "I": "1e160 A", "I_phase": -30}})",
     vo::outcome::kOutOfScope, "the apparent power S"},
                {R"({"key": "current_divider", "inputs": {"I": "1e-200 A", "R1": "1e120 ohm", "R2": "1 ohm"}})",
     vo::outcome::kOutOfScope, "I1"},
    {R"({"key": "current_divider", "inputs": {"I": "1e300 A", "R1": "1e300 ohm", "R2": "1e-300 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "dc_motor", "inputs": {"V": "12 V", "R": "1 ohm", "Kt": 0.05, "Ke": 0.05, "T": "0.02 N*m", "b": "1e-300"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "dc_motor", "inputs": {"V": "1e300 V", "R": "1e-300 ohm", "Kt": 0.05, "Ke": 0.05, "T": "0.02 N*m", "b": 0.0001}})",
     vo::outcome::kOutOfScope, "the input power"},
    {R"({"key": "dc_motor", "inputs": {"V": "12 V", "R": "1e300 ohm", "Kt": 0.05, "Ke": 0.05, "T": "0 N*m", "b": 0.0001}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1e-300; R1 1 2 1e100; R2 2 0 1"}})",
     vo::outcome::kOutOfScope, "power_delivered"},
    {R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1; R1 1 2 1e300; R2 2 0 1e-10"}})",
     vo::outcome::kSolved, "entry \"2\" of node_voltages"},
    {R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1e300; R1 1 2 1e-300; R2 2 0 1"}})",
     vo::outcome::kOutOfScope, "power_delivered"},
    {R"({"key": "delta_to_wye", "inputs": {"Rab": "1e-200 ohm", "Rbc": "1e-200 ohm", "Rca": "1e200 ohm"}})",
     vo::outcome::kSolved, "Rb"},
    {R"({"key": "delta_to_wye", "inputs": {"Rab": "1e300 ohm", "Rbc": "1e300 ohm", "Rca": "1e-300 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "difference_amplifier", "inputs": {"V1": "1 V", "V2": "1.5 V", "R1": "1e200 ohm", "R2": "1e-200 ohm", "R3": "10000 ohm", "R4": "100000 ohm"}})",
     vo::outcome::kSolved, "gain_inverting"},
    {R"({"key": "difference_amplifier", "inputs": {"V1": "1 V", "V2": "1.5 V", "R1": "1e-200 ohm", "R2": "1e200 ohm", "R3": "10000 ohm", "R4": "100000 ohm"}})",
     vo::outcome::kOutOfScope, "Vout"},
    {R"({"key": "diode_circuit", "inputs": {"Vs": "5 V", "R": "1e300 ohm", "Is": "1e-14 A", "n": 1, "VT": "0.02585 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "diode_circuit", "inputs": {"Vs": "1e300 V", "R": "1e-300 ohm", "Is": "1e-14 A", "n": 1, "VT": "0.02585 V"}})",
     vo::outcome::kOutOfScope, "I"},
    {R"({"key": "diode_circuit", "inputs": {"Vs": "1e306 V", "R": "0.01 ohm", "Is": "1e-14 A", "n": 1, "VT": "0.02585 V"}})",
     vo::outcome::kOutOfScope, "I_mA"},
    {R"({"key": "diode_circuit", "inputs": {"Vs": "5 V", "R": "1e300 ohm", "Is": "1e-300 A", "n": 1, "VT": "0.02585 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "first_order_time_to_value", "inputs": {"V0": "0 V", "Vf": "10 V", "tau": "1e-300 s", "v": "5 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "first_order_time_to_value", "inputs": {"V0": "0 V", "Vf": "10 V", "tau": "1e308 s", "v": "9.99999 V"}})",
     vo::outcome::kOutOfScope, "t"},
    {R"({"key": "first_order_time_to_value", "inputs": {"V0": "0 V", "Vf": "10 V", "tau": "1e-307 s", "v": "0.001 V"}})",
     vo::outcome::kOutOfScope, "t"},
    {R"({"key": "first_order_transient", "inputs": {"V0": "0 V", "Vf": "1e-300 V", "tau": "1e300 s", "t": "1e-300 s"}})",
     vo::outcome::kOutOfScope, "fraction_complete"},
    {R"({"key": "first_order_transient", "inputs": {"V0": "-1e308 V", "Vf": "1e308 V", "tau": "1 s", "t": "1 s"}})",
     vo::outcome::kOutOfScope, "the change V0 - Vf"},
    {R"({"key": "gain_margin", "inputs": {"num": "1e-300", "den": "1, 6, 5, 0"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "gain_margin", "inputs": {"num": "1e-300", "den": "1, 6e300, 5, 0"}})",
     vo::outcome::kOutOfScope, "the gain margin"},
    {R"({"key": "gain_margin", "inputs": {"num": "1e300", "den": "1e-300, 6, 5, 0"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "inductor_energy", "inputs": {"L": "1e300 H", "I": "1e-300 A"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "inductor_energy", "inputs": {"L": "1e300 H", "I": "1e300 A"}})",
     vo::outcome::kOutOfScope, "the stored energy"},
    {R"({"key": "inductor_energy", "inputs": {"L": "1e-300 H", "I": "1e-5 A"}})",
     vo::outcome::kOutOfScope, "energy"},
    {R"({"key": "inverting_amplifier", "inputs": {"Rin": "1e300 ohm", "Rf": "1e-10 ohm", "Vin": "0.5 V"}})",
     vo::outcome::kOutOfScope, "gain"},
    {R"({"key": "inverting_amplifier", "inputs": {"Rin": "1e-300 ohm", "Rf": "1e300 ohm", "Vin": "0.5 V"}})",
     vo::outcome::kOutOfScope, "gain"},
    {R"({"key": "lead_compensator", "inputs": {"z": "1e-300 rad/s", "p": "1e-20 rad/s"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "lead_compensator", "inputs": {"z": "1e-300 rad/s", "p": "1e300 rad/s"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "max_power_transfer", "inputs": {"Vth": "1e-160 V", "Rth": "6 ohm"}})",
     vo::outcome::kOutOfScope, "Pmax"},
    {R"({"key": "max_power_transfer", "inputs": {"Vth": "1e300 V", "Rth": "6 ohm"}})",
     vo::outcome::kOutOfScope, "the maximum power Pmax"},
    {R"({"key": "mesh_currents", "inputs": {"A": "[[1, 0], [0, 1e300]]", "b": "[1, 1e-10]"}})",
     vo::outcome::kSolved, "entry 2 of currents"},
    {R"({"key": "mesh_currents", "inputs": {"A": "[[1e-300, 0], [0, 1]]", "b": "[1e300, 1]"}})",
     vo::outcome::kOutOfScope, "entry 1 of currents (the current of mesh 1)"},
    {R"({"key": "mosfet_saturation", "inputs": {"kn": "1e-300", "WL": 10, "VGS": "2 V", "VTH": "0.7 V", "VDS": "5 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "mosfet_saturation", "inputs": {"kn": "1e300", "WL": 1e10, "VGS": "2 V", "VTH": "0.7 V", "VDS": "5 V"}})",
     vo::outcome::kOutOfScope, "the drain current ID"},
    {R"({"key": "mosfet_saturation", "inputs": {"kn": "1e-300", "WL": "1e-10", "VGS": "2 V", "VTH": "0.7 V", "VDS": "5 V"}})",
     vo::outcome::kSolved, "ID"},
    {R"({"key": "nodal_voltages", "inputs": {"A": "[[1, 0], [0, 1e300]]", "b": "[1, 1e-10]"}})",
     vo::outcome::kSolved, "entry 2 of voltages"},
    {R"({"key": "nodal_voltages", "inputs": {"A": "[[1e-300, 0], [0, 1]]", "b": "[1e300, 1]"}})",
     vo::outcome::kOutOfScope, "entry 1 of voltages (the voltage of node 1)"},
    {R"({"key": "noninverting_amplifier", "inputs": {"Rg": "1e300 ohm", "Rf": "1e-10 ohm", "Vin": "0.2 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "noninverting_amplifier", "inputs": {"Rg": "1e-300 ohm", "Rf": "1e300 ohm", "Vin": "0.2 V"}})",
     vo::outcome::kOutOfScope, "gain"},
    {R"({"key": "norton_equivalent", "inputs": {"netlist": "V1 1 0 1e-300; R1 1 2 1e100; R2 2 0 1", "node_a": "2", "node_b": "0"}})",
     vo::outcome::kOutOfScope, "In"},
    {R"({"key": "norton_equivalent", "inputs": {"netlist": "V1 1 0 1e300; R1 1 2 1e-300; R2 2 0 1", "node_a": "2", "node_b": "0"}})",
     vo::outcome::kOutOfScope, "In"},
    {R"({"key": "opamp_integrator", "inputs": {"R": "1e300 ohm", "C": "1e-6 F", "Vin": "0.5 V", "t": "0.005 s", "V0": "1 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "opamp_integrator", "inputs": {"R": "1e-300 ohm", "C": "1e-6 F", "Vin": "0.5 V", "t": "1e10 s", "V0": "0 V"}})",
     vo::outcome::kOutOfScope, "the output voltage or its rate of change"},
    {R"({"key": "opamp_integrator", "inputs": {"R": "1e300 ohm", "C": "1e10 F", "Vin": "0.5 V", "t": "0.005 s", "V0": "1 V"}})",
     vo::outcome::kSolved, "slope"},
    {R"({"key": "parallel_capacitance", "inputs": {"C": "1e308, 1e308", "unit": "F"}})",
     vo::outcome::kOutOfScope, "equivalent"},
    {R"({"key": "parallel_inductance", "inputs": {"L": "1e308, 1e308", "unit": "H"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "parallel_resistance", "inputs": {"R": "1e308, 1e308"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "parallel_rlc_impedance", "inputs": {"R": "1e-300 ohm", "L": "0.01 H", "C": "1e-06 F", "f": "1000 Hz"}})",
     vo::outcome::kSolved, "imag"},
    {R"({"key": "parallel_rlc_impedance", "inputs": {"R": "1e300 ohm", "L": "1e300 H", "C": "1e-300 F", "f": "1e300 Hz"}})",
     vo::outcome::kOutOfScope, "the reactance XL"},
    {R"({"key": "parallel_rlc_resonance", "inputs": {"R": "1e-300 ohm", "L": "0.01 H", "C": "1e-06 F"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "parallel_rlc_resonance", "inputs": {"R": "1e300 ohm", "L": "1e-300 H", "C": "1e-300 F"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "parallel_rlc_resonance", "inputs": {"R": "1e-300 ohm", "L": "1e10 H", "C": "1e-06 F"}})",
     vo::outcome::kOutOfScope, "Q"},
    {R"({"key": "phase_margin", "inputs": {"num": "1e300", "den": "1e-100, 1"}})",
     vo::outcome::kOutOfScope, "gain_crossover"},
    {R"({"key": "phasor_sum", "inputs": {"amplitudes": "1e-300, 1e-300", "phases_deg": "0, 90"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "phasor_sum", "inputs": {"amplitudes": "1e308, 1e308", "phases_deg": "0, 0"}})",
     vo::outcome::kOutOfScope, "the amplitude of the sum"},
    {R"({"key": "phasor_sum", "inputs": {"amplitudes": "1e-300, 1e-300", "phases_deg": "0, 1e-10"}})",
     vo::outcome::kSolved, "imag"},
    {R"({"key": "polar_to_rectangular", "inputs": {"magnitude": "1e-300", "angle_deg": "1e-10"}})",
     vo::outcome::kSolved, "imag"},
    {R"({"key": "polar_to_rectangular", "inputs": {"magnitude": "1e308", "angle_deg": "30"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "power_factor_correction", "inputs": {"P": "1e-300 W", "V": "230 V", "f": "50 Hz", "pf_initial": 0.7, "pf_target": 0.95}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "power_factor_correction", "inputs": {"P": "1e300 W", "V": "1e-10 V", "f": "50 Hz", "pf_initial": 0.7, "pf_target": 0.95}})",
     vo::outcome::kOutOfScope, "the capacitance"},
    {R"({"key": "power_factor_correction", "inputs": {"P": "1e-300 W", "V": "1e10 V", "f": "50 Hz", "pf_initial": 0.7, "pf_target": 0.95}})",
     vo::outcome::kOutOfScope, "C"},
    {R"({"key": "rc_filter", "inputs": {"R": "1000 ohm", "C": "1e-07 F", "f": "1e300 Hz", "filter": "lowpass"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "rc_filter", "inputs": {"R": "1e-300 ohm", "C": "1e-100 F", "f": "1 Hz", "filter": "lowpass"}})",
     vo::outcome::kOutOfScope, "cutoff, gain and phase: the cutoff frequency fc"},
    {R"({"key": "rc_filter", "inputs": {"R": "1000 ohm", "C": "1e-07 F", "f": "1e308 Hz", "filter": "lowpass"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "rectangular_to_polar", "inputs": {"real": "1e300", "imag": "1e-300"}})",
     vo::outcome::kSolved, "angle_deg"},
    {R"({"key": "rectangular_to_polar", "inputs": {"real": "1e308", "imag": "1e308"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "resistor_network", "inputs": {"network": "1e-300 || 1e-300"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "resistor_network", "inputs": {"network": "1e308 + 1e308"}})",
     vo::outcome::kOutOfScope, "equivalent"},
    {R"({"key": "resistor_network", "inputs": {"network": "(1e308 + 1e308) || 1"}})",
     vo::outcome::kOutOfScope, "the resistance of the branch (1e+308 + 1e+308)"},
    {R"({"key": "rms_waveform", "inputs": {"shape": "sine", "amplitude": "1e-300 V", "offset": "1 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "rms_waveform", "inputs": {"shape": "sine", "amplitude": "1e308 V", "offset": "1e308 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "rms_waveform", "inputs": {"shape": "square", "amplitude": "1e-300 V", "offset": "1e-300 V"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "routh_hurwitz", "inputs": {"coefficients": "1, 1e-300, 1e-300"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "routh_hurwitz", "inputs": {"coefficients": "1e-300, 1, 1e300"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "second_order_step", "inputs": {"zeta": "0.999995", "wn": "2"}})",
     vo::outcome::kSolved, "percent_overshoot"},
    {R"({"key": "series_capacitance", "inputs": {"C": "1e308, 1e308", "unit": "F"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "series_inductance", "inputs": {"L": "1e308, 1e308", "unit": "H"}})",
     vo::outcome::kOutOfScope, "equivalent"},
    {R"({"key": "series_resistance", "inputs": {"R": "1e308, 1e308"}})",
     vo::outcome::kOutOfScope, "equivalent"},
    {R"({"key": "series_rlc_impedance", "inputs": {"R": "100 ohm", "L": "1e-300 H", "C": "1e-05 F", "f": "1000 Hz"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "series_rlc_impedance", "inputs": {"R": "100 ohm", "L": "1e300 H", "C": "1e-05 F", "f": "1e10 Hz"}})",
     vo::outcome::kOutOfScope, "the reactance XL"},
    {R"({"key": "series_rlc_impedance", "inputs": {"R": "100 ohm", "L": "1e-300 H", "C": "1e-05 F", "f": "1e-10 Hz"}})",
     vo::outcome::kSolved, "XL"},
    {R"({"key": "series_rlc_resonance", "inputs": {"R": "1e-300 ohm", "L": "0.01 H", "C": "1e-06 F"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "series_rlc_resonance", "inputs": {"R": "1e300 ohm", "L": "1e-300 H", "C": "1e-300 F"}})",
     vo::outcome::kOutOfScope, "the upper half-power frequency"},
    {R"({"key": "series_rlc_resonance", "inputs": {"R": "1e-300 ohm", "L": "1e-10 H", "C": "1e-06 F"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "series_rlc_step", "inputs": {"R": "10 ohm", "L": "0.1 H", "C": "0.0001 F", "V": "1e-300 V", "t": "0.005 s"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "series_rlc_step", "inputs": {"R": "1e300 ohm", "L": "0.1 H", "C": "0.0001 F", "V": "12 V", "t": "0.005 s"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "series_rlc_step", "inputs": {"R": "10 ohm", "L": "0.1 H", "C": "0.0001 F", "V": "1e308 V", "t": "0.005 s"}})",
     vo::outcome::kOutOfScope, "i_mA"},
    {R"({"key": "series_rlc_step", "inputs": {"R": "10 ohm", "L": "0.1 H", "C": "0.0001 F", "V": "1e-306 V", "t": "0.005 s"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e-160, 0], [0, 1e-160]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
     vo::outcome::kOutOfScope, "entry 3 of den"},
    {R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e200, 0], [0, 1e200]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
     vo::outcome::kOutOfScope, "entry 3 of den"},
    {R"({"key": "steady_state_error", "inputs": {"num": "1e-300", "den": "1, 1e10", "input": "step"}})",
     vo::outcome::kSolved, "error_constant"},
    {R"({"key": "steady_state_error", "inputs": {"num": "1e300", "den": "1, 1e-300", "input": "step"}})",
     vo::outcome::kOutOfScope, "the error constant"},
    {R"({"key": "summing_amplifier", "inputs": {"V": "1e-300, 1", "R": "1e10, 1", "Rf": "1 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "summing_amplifier", "inputs": {"V": "1e300, 1", "R": "1e-300, 1", "Rf": "1e10 ohm"}})",
     vo::outcome::kOutOfScope, "the output voltage Vout"},
    {R"({"key": "summing_amplifier", "inputs": {"V": "1e-300, 1", "R": "1e10, 1", "Rf": "1e-10 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "thevenin_equivalent", "inputs": {"netlist": "V1 1 0 1; R1 1 2 1e-300; R2 2 0 1e-300", "node_a": "2", "node_b": "0"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "thevenin_equivalent", "inputs": {"netlist": "V1 1 0 1e300; R1 1 2 1e-300; R2 2 0 1e300", "node_a": "2", "node_b": "0"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "thevenin_equivalent", "inputs": {"netlist": "V1 1 0 1; R1 1 2 1e-300; R2 2 0 1e-10", "node_a": "2", "node_b": "0"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "three_phase_load", "inputs": {"VL": "1e-160 V", "R": "8 ohm", "X": "6 ohm", "connection": "wye"}})",
     vo::outcome::kSolved, "P"},
    {R"({"key": "three_phase_load", "inputs": {"VL": "1e300 V", "R": "1e-100 ohm", "X": "1e-100 ohm", "connection": "wye"}})",
     vo::outcome::kOutOfScope, "the phase current"},
    {R"({"key": "transformer", "inputs": {"Np": 500, "Ns": 50, "Vp": "1e-300 V", "RL": "1e10 ohm"}})",
     vo::outcome::kOutOfScope, "voltages, currents and reflected resistance: Is"},
    {R"({"key": "transformer", "inputs": {"Np": 1, "Ns": 1e300, "Vp": "1e300 V", "RL": "10 ohm"}})",
     vo::outcome::kOutOfScope, "voltages, currents and reflected resistance: the secondary voltage Vs"},
    {R"({"key": "transformer", "inputs": {"Np": 500, "Ns": 50, "Vp": "1e-300 V", "RL": "1e10 ohm"}})",
     vo::outcome::kOutOfScope, "voltages, currents and reflected resistance: Is"},
    {R"({"key": "voltage_divider", "inputs": {"Vin": "1e-250 V", "R1": "1e100 ohm", "R2": "1e100 ohm"}})",
     vo::outcome::kSolved, "I"},
    {R"({"key": "voltage_divider", "inputs": {"Vin": "1e300 V", "R1": "1e-300 ohm", "R2": "1e-300 ohm"}})",
     vo::outcome::kOutOfScope, "I"},
    {R"({"key": "wheatstone_bridge", "inputs": {"Vs": "1e-300 V", "R1": "100 ohm", "R2": "200 ohm", "R3": "150 ohm", "R4": "250 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "wheatstone_bridge", "inputs": {"Vs": "10 V", "R1": "1e-300 ohm", "R2": "1e300 ohm", "R3": "1e300 ohm", "R4": "250 ohm"}})",
     vo::outcome::kOutOfScope, "R4_balance"},
    {R"({"key": "wheatstone_bridge", "inputs": {"Vs": "1e-300 V", "R1": "1e10 ohm", "R2": "1 ohm", "R3": "1 ohm", "R4": "1e10 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "wye_to_delta", "inputs": {"Ra": "1e-200 ohm", "Rb": "1e-200 ohm", "Rc": "1e200 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "wye_to_delta", "inputs": {"Ra": "1e200 ohm", "Rb": "1e-200 ohm", "Rc": "1e200 ohm"}})",
     vo::outcome::kOutOfScope, "Rca"},
    {R"({"key": "zener_regulator", "inputs": {"Vin": "20 V", "R": "1000 ohm", "Vz": "12 V", "RL": "1e300 ohm"}})",
     vo::outcome::kSolved, ""},
    {R"({"key": "zener_regulator", "inputs": {"Vin": "1e300 V", "R": "1e-300 ohm", "Vz": "12 V", "RL": "2000 ohm"}})",
     vo::outcome::kOutOfScope, "IR"},
    {R"({"key": "zener_regulator", "inputs": {"Vin": "20 V", "R": "1000 ohm", "Vz": "0.01 V", "RL": "1e308 ohm"}})",
     vo::outcome::kSolved, "IL"},
};

// Capabilities whose outputs are codes, counts, texts or truth values: no
// input pushes one below or past the doubles.
const char* const kNoOutputBesideTheDoubles[] = {
    "base_conversion", "boolean_equivalence", "boolean_evaluate", "controllability_observability", "gray_code",
    "minterms_to_sop", "truth_table_sop", "twos_complement_decode", "twos_complement_encode",
};

// Keeps the two tables above complete. A capability added to the model fails here until it gets a
// probe or is listed as having no output that can leave the range of the doubles.
TEST(ReadmeDoublesRule, EveryCapabilityIsProbed) {
    for (const vo::Capability& cap : model().procedures) {
        // The key is looked for inside the request text instead of being stored in a column of its
        // own, so a row cannot carry a key that differs from the one it runs.
        const bool probed = std::ranges::any_of(kCapabilityProbes, [&](const CapabilityProbe& p) {
            // The quotes around the key make the match a whole one. Without them
            // inverting_amplifier would be found inside noninverting_amplifier and would pass as
            // probed even with no row of its own.
            return std::string_view(p.request).find("\"" + cap.key + "\"") != std::string_view::npos;
        });
        // The second table holds bare keys, so plain equality is enough here.
        const bool none = std::ranges::any_of(kNoOutputBesideTheDoubles,
                                              [&](const char* key) { return cap.key == key; });
        // For two truth values, != means exactly one of them holds. A capability missing from both
        // tables fails, and so does one that stands in both, which would claim that it can and
        // cannot be pushed out of range. A failure does not end the loop, so one run lists all the
        // keys that need attention.
        EXPECT_TRUE(probed != none) << cap.key;
    }
}

// Runs the whole table and holds each response to three things: the expected outcome, the general
// rule in rule_fault, and the wording its row asks for. The checks do not stop the loop, and they
// print the request and the message so that a failing row can be found.
TEST(ReadmeDoublesRule, EveryCapabilityFollowsTheOneRule) {
    for (const CapabilityProbe& p : kCapabilityProbes) {
        const vo::Response r = compute_request(p.request);
        EXPECT_EQ(r.outcome, p.outcome) << p.request << ": " << r.message;
        // Needed beside the check of the name below, which proves that one part was named.
        // rule_fault also catches a second part left out without a word, or a tiny number still
        // shown.
        EXPECT_EQ(rule_fault(r), "") << p.request << ": " << r.message;
        // Made a std::string because two character pointers cannot be joined with +. Whether it is
        // empty then picks the wording to expect: a named part, silence, or a refusal in general
        // words.
        const std::string named(p.named);
        if (!named.empty()) {
            // Either ending is accepted, since the table has no column for the side on which the
            // output leaves the range. The outcome check and rule_fault narrow it: in a solved
            // answer a null part has to be announced with the wording for values below the
            // doubles.
            EXPECT_TRUE(r.message.find(named + kBelow) != std::string::npos ||
                        r.message.find(named + " is beyond the largest number") != std::string::npos)
                << p.request << ": " << r.message;
        } else if (r.outcome == vo::outcome::kSolved) {
            // A solved answer that leaves nothing out has to come with an empty message. This
            // guards against a false alarm, such as a warning about an output that is small but
            // still normal, and it also means that a new note on such an answer would fail the
            // row.
            EXPECT_EQ(r.message, "") << p.request;
        } else {
            // Refused in words that name no output.
            EXPECT_TRUE(r.message.find("the computation reaches values beyond") != std::string::npos ||
                        r.message.find("range of double precision") != std::string::npos)
                << p.request << ": " << r.message;
        }
    }
}

// The README's list of capabilities refused past the doubles in words that
// name no output is the list the probes find.
TEST(ReadmeDoublesRule, TheListOfRefusalsNamingNoOutputIsWhatTheProbesSee) {
    // An empty paragraph needs no check of its own here, because the lead-in is then not found and
    // the assertion below stops the test.
    const std::string paragraph = readme_paragraph();
    // Has to match the README letter for letter, including the colon and the space after it,
    // because the length of this text is used below to find where the list begins.
    const std::string lead = "these capabilities refuse in such words: ";
    const std::size_t from = paragraph.find(lead);
    // An assertion rather than an expectation, since the offsets that follow are computed from
    // this position and mean nothing without it.
    ASSERT_NE(from, std::string::npos);
    // The list runs up to the first semicolon after the lead-in, so the names in the README must
    // not be separated by semicolons. If there is none, the end is npos and the rest of the
    // paragraph is read as the list.
    std::size_t to = paragraph.find(';', from);
    // "none" where no probe is refused so.
    std::set<std::string> listed;
    // The text between the lead-in and the semicolon has to be exactly none, with nothing around
    // it. Setting the end back to the start then keeps the loop from running at all, so the list
    // stays empty and is compared with an empty set of findings.
    if (paragraph.compare(from + lead.size(), to - from - lead.size(), "none") == 0) to = from;
    // Collects the names written between backticks. For `a`, `b`; the ticks stand at 0, 2, 5 and
    // 7: the first pass takes one character from position 1, moves on to 3, and the next search
    // finds the opening tick at 5. When no tick is left the search gives npos, which is not below
    // the end, so the loop stops.
    for (std::size_t at = paragraph.find('`', from); at < to; at = paragraph.find('`', at)) {
        const std::size_t end = paragraph.find('`', at + 1);
        listed.insert(paragraph.substr(at + 1, end - at - 1));
        // Steps past the closing tick. Left on it, the next search would take that tick for an
        // opening one and collect the commas between the names.
        at = end + 1;
    }
    // A set, so a capability counts once however many of its probes are refused in these words,
    // and the order of the names in the README does not matter.
    std::set<std::string> seen;
    for (const CapabilityProbe& p : kCapabilityProbes) {
        const vo::Response r = compute_request(p.request);
        // Selects by one wording alone. A refusal that speaks of the range of double precision,
        // which the test above also accepts for a row without a name, does not put a capability on
        // this list.
        if (r.message.find("the computation reaches values beyond") == std::string::npos) continue;
        // Gets the key by parsing the request rather than by cutting it out of the text, so the
        // name compared with the README is the one the request parser reads.
        const auto parts = vo::read_request_text(p.request);
        ASSERT_TRUE(parts.has_value());
        seen.insert(parts->key);
    }
    // Equality works in both directions: a capability the README lists but no probe shows fails,
    // and so does one a probe shows but the README omits.
    EXPECT_EQ(listed, seen);
}

// The README's examples, each as it says.
TEST(ReadmeDoublesRule, TheParagraphsExamplesHold) {
    const std::string paragraph = readme_paragraph();
    // Stops at once when the bullet cannot be read. Otherwise all the phrase checks below would
    // fail and hide the single cause.
    ASSERT_FALSE(paragraph.empty());
    // Ties a phrase of the README to a request that acts it out. The two are linked by hand, so
    // when the numbers in a phrase change, its request has to change with them.
    struct Example {
        const char* words;  // as the README has them
        const char* request;
        std::string_view outcome;
        // An empty text is found in any message, so a row with "" here tests the outcome and the
        // general rule but says nothing about the message.
        const char* message;  // a part of the message
    };
    // The numbers leave the range by a wide margin. The divider carries 12e-300 / 2e83 = 6e-383 A
    // while Vout stays near 12e-300 V. A diagonal A of 1e-160 twice has 1e-160 squared, 1e-320, as
    // the last coefficient of den, and with 1e200 twice it is 1e400. In wye_to_delta, Rca is about
    // Ra Rc / Rb = 1e400 / 1e-200 = 1e600. The slow RLC step gives 12 V times 0.005 s / (1e300 ohm
    // times 1e-4 F), which is 6e-298 V.
    const Example examples[] = {
        {"gives its settling, rise and peak times and leaves out its overshoot",
         R"({"key": "second_order_step", "inputs": {"zeta": "0.999995", "wn": "2"}})", vo::outcome::kSolved,
         "overshoot is below the smallest normal double"},
        {"a divider of 12e-300 V over 1000 Ω and 2e83 Ω gives Vout and leaves out I",
         R"({"key": "voltage_divider", "inputs": {"Vin": "12e-300 V", "R1": "1000 ohm", "R2": "2e83 ohm"}})",
         vo::outcome::kSolved, "Voltage divider: I is below the smallest normal double (about 2.2e-308 A)"},
        {"`state_space_to_tf` of a diagonal A of 1e-160 and 1e-160 is refused, naming entry 3 of den",
         R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e-160, 0], [0, 1e-160]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
         vo::outcome::kOutOfScope, "entry 3 of den is below the smallest normal double"},
        {"`phase_margin` names gain_crossover past 1.8e308 rad/s",
         R"({"key": "phase_margin", "inputs": {"num": "1e308", "den": "1e-84, 1e-183"}})", vo::outcome::kOutOfScope,
         "gain_crossover is beyond the largest number double precision holds (about 1.8e308 rad/s)"},
        {"`steady_state_error` of num 1e-300 over den 1, 1e10 for a step gives its error and leaves out its error "
         "constant",
         R"({"key": "steady_state_error", "inputs": {"num": "1e-300", "den": "1, 1e10", "input": "step"}})",
         vo::outcome::kSolved, "error_constant is below the smallest normal double"},
        {"`mesh_currents` of A = [[1, 0], [0, 1e300]] and b = [1, 1e-10] gives the first current and leaves out "
         "entry 2 of currents",
         R"({"key": "mesh_currents", "inputs": {"A": "[[1, 0], [0, 1e300]]", "b": "[1, 1e-10]"}})",
         vo::outcome::kSolved, "entry 2 of currents is below the smallest normal double"},
        {"`mesh_currents` of A = [[1e-300, 0], [0, 1]] and b = [1e300, 1] names entry 1 of currents",
         R"({"key": "mesh_currents", "inputs": {"A": "[[1e-300, 0], [0, 1]]", "b": "[1e300, 1]"}})",
         vo::outcome::kOutOfScope, "entry 1 of currents (the current of mesh 1) is beyond the largest number"},
        {"a count's 0, such as system_type's, is exact and stands",
         R"({"key": "steady_state_error", "inputs": {"num": "1e-300", "den": "1, 1e10", "input": "step"}})",
         vo::outcome::kSolved, "error_constant is below the smallest normal double"},
        {"`wye_to_delta` of Ra = 1e200 Ω, Rb = 1e-200 Ω, Rc = 1e200 Ω names Rca",
         R"({"key": "wye_to_delta", "inputs": {"Ra": "1e200 ohm", "Rb": "1e-200 ohm", "Rc": "1e200 ohm"}})",
         vo::outcome::kOutOfScope, "Rca is beyond the largest number double precision holds (about 1.8e308 ohm)"},
        {"`first_order_transient` names the change V0 - Vf where V0 and Vf lie too far apart on either side of 0",
         R"({"key": "first_order_transient", "inputs": {"V0": "-1e308 V", "Vf": "1e308 V", "tau": "1 s", "t": "1 s"}})",
         vo::outcome::kOutOfScope,
         "the change V0 - Vf is beyond the largest number double precision holds (about 1.8e308 V): V0 and Vf lie "
         "too far apart on either side of 0"},
        {"as the resistance of the branch (1e+308 + 1e+308), whose group may still lie within the doubles",
         R"({"key": "resistor_network", "inputs": {"network": "(1e308 + 1e308) || 1"}})", vo::outcome::kOutOfScope,
         "the resistance of the branch (1e+308 + 1e+308) is beyond the largest number double precision holds (about "
         "1.8e308 ohm), inside a parallel group"},
        {"such as entry 3 of den for a diagonal A of 1e200 and 1e200",
         R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e200, 0], [0, 1e200]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
         vo::outcome::kOutOfScope, "entry 3 of den is beyond the largest number double precision holds"},
        {"`closed_loop_poles` names entry 1 of poles for a first-order characteristic (num 1e300 over den 1e-300, 1)",
         R"({"key": "closed_loop_poles", "inputs": {"num": "1e300", "den": "1e-300, 1"}})", vo::outcome::kOutOfScope,
         "entry 1 of poles is beyond the largest number double precision holds"},
        {"A series RLC step of R = 1e300 Ω, L = 0.1 H and C = 1e-4 F, whose outputs all lie within the doubles, is "
         "answered: vC about 6e-298 V at 5 ms",
         R"({"key": "series_rlc_step", "inputs": {"R": "1e300 ohm", "L": "0.1 H", "C": "0.0001 F", "V": "12 V", "t": "0.005 s"}})",
         vo::outcome::kSolved, ""},
        {"a `series_rlc_step` whose decay rate times t passes the largest double, long after the response has "
         "settled (R = L = C = 1e-300 at t = 1e300 s)",
         R"({"key": "series_rlc_step", "inputs": {"R": "1e-300 ohm", "L": "1e-300 H", "C": "1e-300 F", "V": "12 V", "t": "1e300 s"}})",
         vo::outcome::kOutOfScope, "the computation reaches values beyond"},
    };
    for (const Example& e : examples) {
        // The phrase has to occur in the README as one unbroken run of characters, symbols such as
        // Ω and the backticks included. This check guards the text and the ones after it guard the
        // engine, so a failure shows which of the two has moved.
        EXPECT_NE(paragraph.find(e.words), std::string::npos) << e.words;
        const vo::Response r = compute_request(e.request);
        EXPECT_EQ(r.outcome, e.outcome) << e.request << ": " << r.message;
        // Looks for a part of the message, so the engine may add words before or after it. Where
        // the expected part includes the unit, as in (about 1.8e308 rad/s), the unit is tested
        // too.
        EXPECT_NE(r.message.find(e.message), std::string::npos) << e.request << ": " << r.message;
        // Catches what the partial match above cannot, such as a second output left out without
        // being named.
        EXPECT_EQ(rule_fault(r), "") << e.request;
    }
    // The rule the paragraph states: an entry of a list is an output too.
    EXPECT_NE(paragraph.find("each entry of a list output is an output of its own"), std::string::npos);
    // The inner quotes are part of the README's text. They show the form in which a member is
    // named, which is also the form rule_fault looks for.
    EXPECT_NE(paragraph.find("so is each entry of an output of named values, named as \"entry \"2\" of "
                             "node_voltages\""),
              std::string::npos);
}

// Capabilities probed with an output pushed below the doubles, and past
// them: each answer keeps what stands and names what it leaves out, or is
// refused naming it. `left_out` is the part a solved answer leaves out, or
// the part a refusal names.
TEST(ReadmeDoublesRule, ProbesFollowTheOneRule) {
    // Has the same shape as CapabilityProbe, but no row here leaves the name empty, so the loop
    // below needs no branch for silent answers or for refusals in general words.
    struct Probe {
        const char* request;
        std::string_view outcome;
        const char* named;
    };
    // In the first row the current is 1e-250 / 2e100 = 5e-351 A, below the doubles, while Vout is
    // half of Vin, 5e-251 V. The current divider sends 1e-200 times 1 / 1e120 = 1e-320 A through
    // R1. The closed loop s^2 + 1e200 s + 1e-200 has its small pole near -1e-200 / 1e200 =
    // -1e-400. The crossover of the last row lies near 1e300 / 1e-100 = 1e400 rad/s.
    const Probe probes[] = {
        // Vout is normal beside a current below the doubles: it stands.
        {R"({"key": "voltage_divider", "inputs": {"Vin": "1e-250 V", "R1": "1e100 ohm", "R2": "1e100 ohm"}})",
         vo::outcome::kSolved, "I"},
        {R"({"key": "voltage_divider", "inputs": {"Vin": "1e-300 V", "R1": "1 ohm", "R2": "1e100 ohm"}})",
         vo::outcome::kSolved, "I"},
        {R"({"key": "current_divider", "inputs": {"I": "1e-200 A", "R1": "1e120 ohm", "R2": "1 ohm"}})",
         vo::outcome::kOutOfScope, "I1"},
        // One pole below the doubles beside one at -1e200: the entry is named.
        {R"({"key": "closed_loop_poles", "inputs": {"num": "1e-200", "den": "1, 1e200, 0"}})",
         vo::outcome::kOutOfScope, "entry 2 of poles"},
        {R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e-160, 0], [0, 1e-160]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
         vo::outcome::kOutOfScope, "entry 3 of den"},
        {R"({"key": "second_order_step", "inputs": {"zeta": "0.999995", "wn": "2"}})", vo::outcome::kSolved,
         "overshoot"},
        {R"({"key": "phase_margin", "inputs": {"num": "1e300", "den": "1e-100, 1"}})", vo::outcome::kOutOfScope,
         "gain_crossover"},
    };
    for (const Probe& p : probes) {
        const vo::Response r = compute_request(p.request);
        EXPECT_EQ(r.outcome, p.outcome) << p.request << ": " << r.message;
        // Here the names of the parts left out are checked in full, which the looser search below
        // does not do.
        EXPECT_EQ(rule_fault(r), "") << p.request << ": " << r.message;
        // The search also succeeds on the tail of a longer name: overshoot is found in
        // "percent_overshoot is below the smallest normal double". A name in this table may
        // therefore be shorter than the output's own.
        const std::string said = std::string(p.named) + kBelow;
        const std::string past = std::string(p.named) + " is beyond the largest number";
        EXPECT_TRUE(r.message.find(said) != std::string::npos || r.message.find(past) != std::string::npos)
            << p.request << ": " << r.message;
    }
}

// Answers that keep their other results beside an output, or an entry of
// one, below the doubles: each kept number within a part in 1e9 of its exact
// value for the inputs as typed (an exact 0 as 0), the part left out null and
// named. These were once refused as a whole: an exact count of 0 beside the
// error constant, and the solvers' own refusal of an unknown below the
// doubles.
TEST(ReadmeDoublesRule, KeptResultsHoldTheirExactValues) {
    // Builds a power of ten as an exact fraction. A double near 1e-300 is already rounded, and
    // expected values made from such doubles would carry an error of their own into the
    // comparison.
    const auto ten_to = [](int k) { return Decimal{1, k}.exact(); };
    // One number that must survive in the answer. An output that holds several numbers gets one
    // entry here for each number to be checked.
    struct Kept {
        const char* output;
        const char* part;  // an entry's position from 1, or a member's name; none for the output
        // A GMP rational, so sums and quotients of numbers hundreds of powers of ten apart keep
        // all their digits.
        mpq_class exact;
    };
    // Puts a request together with the part its answer must leave out and the numbers it must
    // still give, so an answer that drops too much fails as surely as one that drops nothing.
    struct Case {
        const char* request;
        // Written the way the message names it, with quotes around a member's key, because the
        // common ending is attached to it directly.
        const char* left_out;
        std::vector<Kept> kept;
    };
    const mpq_class one(1);
    // The sum is kept whole here, while in doubles adding 1e-10 to 1e300 would change nothing. The
    // source current and the power are both 1 V over this resistance, about 1e-300 in size and so
    // still normal.
    const mpq_class loop = ten_to(300) + ten_to(-10);  // R1 + R2 of the netlist below
    // For the step input the error is 1 / (1 + 1e-300 / 1e10), written as 1e10 / (1e10 + 1e-300)
    // so that it stays a quotient of exact powers. The coupled mesh solves 2 x1 + x2 = 1e-300 and
    // x1 + 1e300 x2 = 2e-10, which gives x1 = (1 - 2e-10) / (2e300 - 1), about 5e-301 and kept,
    // beside an x2 of about 2e-310. In the netlist node 2 sits at 1e-10 / 1e300 = 1e-310 V and is
    // left out.
    const Case cases[] = {
        {R"({"key": "steady_state_error", "inputs": {"num": "1e-300", "den": "1, 1e10", "input": "step"}})",
         "error_constant",
         {{"steady_state_error", nullptr, ten_to(10) / (ten_to(10) + ten_to(-300))}, {"system_type", nullptr, 0}}},
        {R"({"key": "mesh_currents", "inputs": {"A": "[[1, 0], [0, 1e300]]", "b": "[1, 1e-10]"}})",
         "entry 2 of currents", {{"currents", "1", one}, {"first", nullptr, one}}},
        {R"({"key": "nodal_voltages", "inputs": {"A": "[[1, 0], [0, 1e300]]", "b": "[1, 1e-10]"}})",
         "entry 2 of voltages", {{"voltages", "1", one}, {"first", nullptr, one}}},
        // Coupled: x1 = (1e-300 1e300 - 1e-10) / (2e300 - 1), x2 about 1e-310.
        {R"({"key": "mesh_currents", "inputs": {"A": "[[2, 1], [1, 1e300]]", "b": "[1e-300, 2e-10]"}})",
         "entry 2 of currents",
         {{"currents", "1", (ten_to(-300) * ten_to(300) - 2 * ten_to(-10)) / (2 * ten_to(300) - 1)},
          {"first", nullptr, (ten_to(-300) * ten_to(300) - 2 * ten_to(-10)) / (2 * ten_to(300) - 1)}}},
        {R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1; R1 1 2 1e300; R2 2 0 1e-10"}})",
         "entry \"2\" of node_voltages",
         {{"node_voltages", "1", one}, {"source_currents", "V1", -one / loop}, {"power_delivered", nullptr, one / loop}}},
    };
    for (const Case& c : cases) {
        const vo::Response r = compute_request(c.request);
        // An assertion, so a refusal ends the whole test here and the cases after it do not run.
        // The checks below need the values of a solved answer.
        ASSERT_EQ(r.outcome, vo::outcome::kSolved) << c.request << ": " << r.message;
        EXPECT_NE(r.message.find(std::string(c.left_out) + kBelow), std::string::npos) << c.request << ": " << r.message;
        EXPECT_EQ(rule_fault(r), "") << c.request << ": " << r.message;
        for (const Kept& k : c.kept) {
            // Outputs are looked up by name, so the order in which the engine lists them does not
            // matter.
            const auto output = std::ranges::find_if(r.values, [&](const vo::OutputValue& v) { return v.name == k.output; });
            // Has to be an assertion, because the iterator is dereferenced on the next line.
            ASSERT_NE(output, r.values.end()) << c.request << ": " << k.output;
            // Points into the response and is narrowed from the whole output to the one entry
            // wanted. The response lives until the end of the case, so the pointer stays valid
            // through the checks.
            const vo::Json* value = &output->value;
            // For a list the part is a position counted from 1, so "1" becomes index 0. For named
            // values the same "1" is a key, as with node 1 in node_voltages. If no member has that
            // key, the pointer stays on the whole object and the check for a number below reports
            // it.
            if (k.part && value->is_array()) value = &value->as_array()[std::stoul(k.part) - 1];
            else if (k.part)
                for (const auto& [key, member] : value->as_object())
                    if (key == k.part) value = &member;
            // Also fails on a null, so a number that should have been kept but was left out is
            // caught here, before its text is read.
            ASSERT_TRUE(value->is_number()) << c.request << ": " << k.output;
            const double got = std::strtod(std::string(value->number_text()).c_str(), nullptr);
            // A relative error cannot be formed against 0, since it would divide by it. The value
            // must then be exactly 0, as for system_type, with no tolerance.
            if (k.exact == 0) {
                EXPECT_EQ(got, 0.0) << c.request << ": " << k.output;
                continue;
            }
            // The conversion from double to fraction is exact and the rest is done in fractions,
            // so the measured error is the engine's alone. An answer of 1 for 1e10 / (1e10 +
            // 1e-300) is off by about 1e-310, which doubles could not have shown in that sum.
            const mpq_class error = abs(mpq_class(got) - k.exact) / abs(k.exact);
            // The bound of one part in 1e9 is itself a fraction, which keeps the comparison exact.
            // It is relative, so an answer near 1e-300 has to be as accurate in proportion as one
            // near 1.
            EXPECT_LE(error, mpq_class(1, 1000000000)) << c.request << ": " << k.output << " = " << got;
        }
    }
}

}  // namespace
}  // namespace ee::proc_test
