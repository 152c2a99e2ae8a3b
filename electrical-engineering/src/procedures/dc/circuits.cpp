// DC circuits: netlist capabilities, matrix nodal and mesh analysis, maximum
// power transfer and the current divider.
//
// [SECTION] helpers
// [SECTION] dc_node_voltages: every node voltage, source current and the power
// [SECTION] solve_thevenin and the shared Thevenin/Norton check
// [SECTION] thevenin_equivalent, norton_equivalent
// [SECTION] nodal_voltages, mesh_currents: a written-out system solved
// [SECTION] max_power_transfer
// [SECTION] current_divider
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/dc/circuits.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/dc/linear.h"
#include "procedures/dc/netlist.h"
#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"
#include "vo/pyfmt.h"
#include "vo/pyorder.h"

namespace ee {
namespace {

using vo::Value;

// [SECTION] helpers

Value get(const Value& container, const Value& key) { return vo::unwrap(vo::py_getitem(container, key)); }

std::vector<vo::ValuePair> pairs_of(const Value& dict) { return *dict.as_dict().read(); }

// max of the candidates, the first largest kept.
Value largest(std::initializer_list<Value> candidates) {
    return vo::unwrap(vo::py_min_max(std::span<const Value>(candidates.begin(), candidates.size()), true));
}

Value fsum(const std::vector<Value>& values) { return vo::unwrap(vo::py_math_fsum_items(values)); }

std::vector<Value> dict_values(const Value& dict) {
    std::vector<Value> out;
    for (const auto& [k, v] : pairs_of(dict)) out.push_back(v);
    return out;
}

// The first item of a two-item result, the second through second.
std::pair<Value, Value> unpack_pair(const Value& pair) {
    std::vector<Value> parts = items_of(pair);
    if (parts.size() != 2) vo::throw_py(vo::PyErr::value("unpack"));
    return {parts[0], parts[1]};
}

std::int64_t length_of(const Value& x) { return vo::unwrap(vo::py_len(x)).as_int(); }

bool kind_is(const Value& element, std::string_view kind) {
    const Value& k = element.as_tuple().items[0];
    return k.is_str() && k.as_str() == kind;
}

}  // namespace

// [SECTION] dc_node_voltages

Value dc_node_voltages(std::span<const Value> args) {
    const Value& netlist = args[0];
    Value elements = parse_netlist(netlist);
    auto [voltages, currents] = unpack_pair(solve_netlist(elements));
    std::vector<vo::ValuePair> without_ground;
    const Value ground("0");
    for (auto& [node, v] : pairs_of(voltages))
        if (!(node == ground)) without_ground.emplace_back(node, v);
    Value node_voltages = vo::new_dict(std::move(without_ground));
    Value power = netlist_power_delivered(elements, voltages, currents);
    return dict_of({{"node_voltages", node_voltages}, {"source_currents", currents}, {"power_delivered", power}});
}

// The largest of: each voltage source's equation, Kirchhoff's current law at
// every node but ground, and the power balance. 1.0 when the reported nodes
// or sources are not exactly the circuit's.
namespace {

// A share of the largest current and power the circuit's own sources could
// drive through its smallest resistor. A circuit that carries no current
// (a branch left open) then has rounding-level currents measured against
// what it could carry, not against that rounding itself.
constexpr double kFloorShare = 1e-3;

std::pair<Value, Value> circuit_floors(const std::vector<Value>& records) {
    std::vector<Value> resistances;
    std::vector<Value> volts;
    std::vector<Value> amperes;
    for (const Value& record : records) {
        const Value& value = record.as_tuple().items[4];
        if (kind_is(record, "R")) resistances.push_back(value);
        else if (kind_is(record, "V")) volts.push_back(value);
        else amperes.push_back(value);
    }
    if (resistances.empty()) return {Value(0.0), Value(0.0)};
    Value smallest = resistances.front();
    for (const Value& r : resistances)
        if (r < smallest) smallest = r;
    Value driven = largest_magnitude(volts) / smallest;
    Value current = largest({driven, largest_magnitude(amperes)});
    Value power = (current * current) * smallest;
    return {current * Value(kFloorShare), power * Value(kFloorShare)};
}

}  // namespace

Value dc_node_voltages_check(const Value& inputs, const Value& outputs) {
    Value elements = parse_netlist(item(inputs, "netlist"));
    const Value ground("0");
    Value V = vo::new_dict({{ground, Value(0.0)}});
    vo::unwrap(vo::py_dict_update(V, item(outputs, "node_voltages")));
    Value currents = item(outputs, "source_currents");

    const std::vector<Value> records = items_of(elements);
    std::vector<Value> all_nodes;
    std::vector<Value> source_names;
    for (const Value& e : records) {
        all_nodes.push_back(e.as_tuple().items[2]);
        all_nodes.push_back(e.as_tuple().items[3]);
        if (kind_is(e, "V")) source_names.push_back(e.as_tuple().items[1]);
    }
    Value node_set = vo::new_set(all_nodes);
    Value voltage_keys = vo::unwrap(vo::py_set(V));
    if (!vo::py_eq(voltage_keys, node_set)) return Value(1.0);
    Value current_keys = vo::unwrap(vo::py_set(currents));
    if (!vo::py_eq(current_keys, vo::new_set(source_names))) return Value(1.0);

    Value worst(0.0);
    Value dissipated(0.0);
    const std::vector<Value> nodes = items_of(node_set);
    std::vector<std::vector<Value>> leaving(nodes.size());
    auto list_of = [&](const Value& node) -> std::vector<Value>& {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) return leaving[i];
        vo::throw_py(vo::PyErr::key(vo::py_repr(node)));
    };
    for (const Value& record : records) {
        const auto& f = record.as_tuple().items;
        const Value& name = f[1];
        const Value& a = f[2];
        const Value& b = f[3];
        const Value& value = f[4];
        Value i;
        if (kind_is(record, "R")) {
            Value drop = get(V, a) - get(V, b);
            i = drop / value;
            Value i2 = i * i;
            Value p = i2 * value;
            dissipated = dissipated + p;
        } else if (kind_is(record, "V")) {
            i = get(currents, name);
            Value va = get(V, a);
            Value vb = get(V, b);
            Value drop = va - vb;
            Value error = abs_of(drop - value);
            Value floor = largest({abs_of(value), abs_of(va), abs_of(vb), Value(1e-12)});
            Value term = error / floor;
            worst = largest({worst, term});
        } else {
            i = value;
        }
        list_of(a).push_back(i);
        list_of(b).push_back(-i);
    }

    std::vector<Value> every_current;
    for (const auto& list : leaving) every_current.insert(every_current.end(), list.begin(), list.end());
    const auto [current_floor, power_floor] = circuit_floors(records);
    Value current_scale = largest({largest_magnitude(every_current), current_floor});
    if (!vo::truthy(current_scale)) current_scale = Value(1.0);

    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (nodes[k] == ground) continue;
        const std::vector<Value>& list = leaving[k];
        Value imbalance = abs_of(fsum(list));
        std::vector<Value> magnitudes;
        for (const Value& t : list) magnitudes.push_back(abs_of(t));
        Value denominator = largest({current_scale, fsum(magnitudes)});
        Value term = imbalance / denominator;
        worst = largest({worst, term});
    }

    Value P = item(outputs, "power_delivered");
    Value power_term(0.0);
    if (vo::truthy(P) || vo::truthy(dissipated)) {
        Value gap = abs_of(P - dissipated);
        Value floor = largest({abs_of(P), abs_of(dissipated), power_floor, Value(1e-300)});
        power_term = gap / floor;
    }
    return largest({worst, power_term});
}

// [SECTION] solve_thevenin and the shared Thevenin/Norton check

Value solve_thevenin(const Value& netlist, const Value& node_a, const Value& node_b) {
    Value elements = parse_netlist(netlist);
    const std::vector<Value> records = items_of(elements);
    std::vector<Value> all_nodes;
    for (const Value& e : records) {
        all_nodes.push_back(e.as_tuple().items[2]);
        all_nodes.push_back(e.as_tuple().items[3]);
    }
    Value node_set = vo::new_set(std::move(all_nodes));
    for (const Value* terminal : {&node_a, &node_b})
        if (!vo::truthy(vo::unwrap(vo::py_contains(node_set, *terminal))))
            refuse("node " + vo::unwrap(vo::py_format(*terminal, "")).as_str() + " is not in the circuit");
    if (node_a == node_b) refuse("the two terminals must be different nodes");

    Value volts = unpack_pair(solve_netlist(elements)).first;
    Value Vth = get(volts, node_a) - get(volts, node_b);
    Value v_threshold = Value(1e-12) * largest_magnitude(dict_values(volts));
    if (abs_of(Vth) <= v_threshold) Vth = Value(0.0);

    // Voltage sources become shorts, current sources open.
    std::vector<Value> test_circuit;
    for (const Value& e : records)
        if (kind_is(e, "V")) {
            const auto& f = e.as_tuple().items;
            test_circuit.push_back(vo::new_tuple({f[0], f[1], f[2], f[3], Value(0.0)}));
        }
    std::vector<Value> resistances;
    for (const Value& e : records)
        if (kind_is(e, "R")) {
            test_circuit.push_back(e);
            resistances.push_back(e.as_tuple().items[4]);
        }
    test_circuit.push_back(vo::new_tuple({Value("I"), Value("Itest"), node_b, node_a, Value(1.0)}));
    Value volts2 = unpack_pair(solve_netlist(vo::new_list(std::move(test_circuit)))).first;
    Value Rth = get(volts2, node_a) - get(volts2, node_b);

    Value r_threshold = Value(1e-12) * largest_magnitude(resistances);
    if (abs_of(Rth) <= r_threshold) refuse("an ideal voltage source is across the terminals: the Thevenin resistance is 0");
    return vo::new_tuple({Vth, Rth});
}

Value thevenin_norton_check(const Value& inputs, const Value& equivalent) {
    Value Vth = item(equivalent, "Vth");
    Value Rth = item(equivalent, "Rth");
    Value a = item(inputs, "node_a");
    Value b = item(inputs, "node_b");
    Value elements = parse_netlist(item(inputs, "netlist"));
    Value volts = unpack_pair(solve_netlist(elements)).first;
    std::vector<Value> with_test = items_of(elements);
    with_test.push_back(vo::new_tuple({Value("I"), Value("Itest_check"), b, a, Value(1.0)}));
    Value volts2 = unpack_pair(solve_netlist(vo::new_list(std::move(with_test)))).first;
    Value Voc = get(volts, a) - get(volts, b);
    Value Vtest = get(volts2, a) - get(volts2, b);
    Value claimed_size = abs_of(Vth) + abs_of(Rth);
    Value scale = largest({abs_of(Voc), abs_of(Vtest), claimed_size, Value(1e-300)});
    Value open_term = abs_of(Voc - Vth) / scale;
    Value loaded = Vth + Rth;
    Value test_term = abs_of(Vtest - loaded) / scale;
    return open_term + test_term;
}

// [SECTION] thevenin_equivalent, norton_equivalent

Value thevenin_equivalent(std::span<const Value> args) {
    auto [Vth, Rth] = unpack_pair(solve_thevenin(args[0], args[1], args[2]));
    return dict_of({{"Vth", Vth}, {"Rth", Rth}});
}

Value thevenin_equivalent_check(const Value& inputs, const Value& outputs) {
    return thevenin_norton_check(inputs, outputs);
}

Value norton_equivalent(std::span<const Value> args) {
    auto [Vth, Rth] = unpack_pair(solve_thevenin(args[0], args[1], args[2]));
    // solve_thevenin has refused a zero Rth.
    Value In = Vth / Rth;
    return dict_of({{"In", In}, {"Rn", Rth}});
}

Value norton_equivalent_check(const Value& inputs, const Value& outputs) {
    Value In = item(outputs, "In");
    Value Rn = item(outputs, "Rn");
    Value Vth = In * Rn;
    return thevenin_norton_check(inputs, dict_of({{"Vth", Vth}, {"Rth", Rn}}));
}

// [SECTION] nodal_voltages, mesh_currents

namespace {

Value solve_system(std::span<const Value> args, std::string_view solution_key) {
    const Value& A = args[0];
    const Value& b = args[1];
    const std::int64_t n = length_of(A);
    std::vector<std::int64_t> widths;
    for (const Value& row : items_of(A)) widths.push_back(length_of(row));
    for (const std::int64_t w : widths)
        if (w != n) refuse("the matrix must be square");
    if (length_of(b) != n)
        refuse("the vector needs " + vo::unwrap(vo::py_format(Value(n), "")).as_str() +
               " entries, one per row of the matrix");
    Value x = solve_linear(A, b);
    Value first = get(x, Value(0));
    return dict_of({{solution_key, x}, {"first", first}});
}

// The largest relative row error |sum_j A_ij x_j - b_i| / (sum_j |A_ij x_j| + |b_i|).
Value system_check(const Value& inputs, const Value& outputs, std::string_view solution_key) {
    Value A = item(inputs, "A");
    Value b = item(inputs, "b");
    Value x = item(outputs, solution_key);
    if (length_of(x) != length_of(b)) return Value(1.0);
    Value worst(0.0);
    const std::vector<Value> xs = items_of(x);
    const std::vector<Value> rows = items_of(A);
    const std::vector<Value> sources = items_of(b);
    // A row whose terms all but vanish (an unknown that is exactly zero) is
    // measured against a share of the system's own size, not its rounding.
    std::vector<Value> every_entry;
    for (const Value& row : rows)
        for (const Value& entry : items_of(row)) every_entry.push_back(entry);
    const Value system_size = largest_magnitude(every_entry) * largest_magnitude(xs);
    const Value row_floor = system_size * Value(kFloorShare);
    for (std::size_t i = 0; i < rows.size() && i < sources.size(); ++i) {
        const std::vector<Value> entries = items_of(rows[i]);
        std::vector<Value> products;
        for (std::size_t j = 0; j < entries.size() && j < xs.size(); ++j) products.push_back(entries[j] * xs[j]);
        std::vector<Value> magnitudes;
        for (const Value& p : products) magnitudes.push_back(abs_of(p));
        Value terms = fsum(magnitudes) + abs_of(sources[i]);
        Value scale = largest({terms, row_floor});
        if (!vo::truthy(scale)) scale = Value(1.0);
        Value e = abs_of(fsum(products) - sources[i]) / scale;
        worst = largest({worst, e});
    }
    Value x0 = get(x, Value(0));
    Value first = item(outputs, "first");
    if (x0 == first) return Value(vo::unwrap(vo::py_to_float(worst)));
    Value residual = worst + rel_diff(first, x0);
    return Value(vo::unwrap(vo::py_to_float(residual)));
}

}  // namespace

Value nodal_voltages(std::span<const Value> args) { return solve_system(args, "voltages"); }

Value nodal_voltages_check(const Value& inputs, const Value& outputs) {
    return system_check(inputs, outputs, "voltages");
}

Value mesh_currents(std::span<const Value> args) { return solve_system(args, "currents"); }

Value mesh_currents_check(const Value& inputs, const Value& outputs) {
    return system_check(inputs, outputs, "currents");
}

// [SECTION] max_power_transfer

Value max_power_transfer(std::span<const Value> args) {
    const Value& Vth = args[0];
    const Value& Rth = args[1];
    require_positive({{"Rth", Rth}});
    Value RL = Rth;
    Value square = Vth * Vth;
    Value denominator = Value(4) * Rth;
    Value Pmax = square / denominator;
    return dict_of({{"RL", RL}, {"Pmax", Pmax}, {"efficiency", Value(0.5)}});
}

// RL against Rth, Pmax against the general transfer formula at RL, and the
// efficiency against one half.
Value max_power_transfer_check(const Value& inputs, const Value& outputs) {
    Value t1 = rel_diff(item(outputs, "RL"), item(inputs, "Rth"));
    Value V2 = vo::pow(item(inputs, "Vth"), Value(2));
    Value numerator = V2 * item(outputs, "RL");
    Value total_R = item(inputs, "Rth") + item(outputs, "RL");
    Value denominator = vo::pow(total_R, Value(2));
    Value P = numerator / denominator;
    Value t2 = rel_diff(item(outputs, "Pmax"), P);
    Value t3 = abs_of(item(outputs, "efficiency") - Value(0.5));
    Value residual = (t1 + t2) + t3;
    return Value(vo::unwrap(vo::py_to_float(residual)));
}

// [SECTION] current_divider

Value current_divider(std::span<const Value> args) {
    const Value& I = args[0];
    const Value& R1 = args[1];
    const Value& R2 = args[2];
    require_positive({{"R1", R1}, {"R2", R2}});
    Value I_R2 = I * R2;
    Value sum1 = R1 + R2;
    Value I1 = I_R2 / sum1;
    Value I_R1 = I * R1;
    Value sum2 = R1 + R2;
    Value I2 = I_R1 / sum2;
    return dict_of({{"I1", I1}, {"I2", I2}});
}

// The branch currents add up to I (relative to |I|) and share one voltage
// (relative to |I R1|).
Value current_divider_check(const Value& inputs, const Value& outputs) {
    Value I = item(inputs, "I");
    Value branch_sum = item(outputs, "I1") + item(outputs, "I2");
    Value balance = abs_of(branch_sum - I);
    Value term1 = balance / largest({abs_of(I), Value(1e-300)});
    Value v1 = item(outputs, "I1") * item(inputs, "R1");
    Value v2 = item(outputs, "I2") * item(inputs, "R2");
    Value mismatch = abs_of(v1 - v2);
    Value IR1 = I * item(inputs, "R1");
    Value term2 = mismatch / largest({abs_of(IR1), Value(1e-300)});
    Value residual = term1 + term2;
    return Value(vo::unwrap(vo::py_to_float(residual)));
}

}  // namespace ee
