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
// Every step is a runtime operation, in the order and grouping of the
// formulas; where the order matters each step has its own name. The netlist
// solutions are Reals (procedures/real.h), Floats held as plain doubles.
#include "procedures/dc/circuits.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "procedures/dc/linear.h"
#include "procedures/dc/netlist.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/float_error.h"
#include "vo/num.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"
#include "vo/pyfmt.h"

namespace ee {
namespace {

using vo::Value;

// [SECTION] helpers

Value get(const Value& container, const Value& key) { return vo::unwrap(vo::py_getitem(container, key)); }

Value fsum(std::span<const Value> values) { return vo::unwrap(vo::py_math_fsum_items(values)); }

std::int64_t length_of(const Value& x) { return vo::unwrap(vo::py_len(x)).as_int(); }

bool contains(const std::vector<std::string_view>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The power of two e of a number, |x| in [2^(e-1), 2^e); none for 0, a
// number that is not finite or not a real number.
std::optional<int> exponent_of(const Value& x) {
    const auto read = x.is_complex() ? std::nullopt : std::optional(vo::py_to_float(x));
    if (!read || !read->has_value() || **read == 0.0 || !std::isfinite(**read)) return std::nullopt;
    return vo::frexp_exponent(**read);
}

// Every node of the elements once, ground included, in order of first appearance.
std::vector<std::string_view> node_set(const Netlist& elements) {
    std::vector<std::string_view> nodes;
    nodes.reserve(2 * elements.size());
    for (const NetlistElement& e : elements)
        for (const std::string* node : {&e.node_a, &e.node_b})
            if (!contains(nodes, *node)) nodes.push_back(*node);
    return nodes;
}

// Whether the keys of d, as a set, are exactly the texts (themselves distinct).
bool keys_are(const Value& d, const std::vector<std::string_view>& texts) {
    if (!d.is_dict()) {
        std::vector<Value> items;
        for (std::string_view t : texts) items.push_back(key_str(t));
        return vo::py_eq(vo::unwrap(vo::py_set(d)), vo::new_set(std::move(items)));
    }
    const auto pairs = d.as_dict().read();
    if (pairs->size() != texts.size()) return false;
    return std::all_of(pairs->begin(), pairs->end(),
                       [&](const vo::ValuePair& p) { return p.first.is_str() && contains(texts, p.first.as_str()); });
}

}  // namespace

// [SECTION] dc_node_voltages

Value dc_node_voltages(std::span<const Value> args) {
    const std::shared_ptr<const Netlist> elements = parse_netlist(args[0]);
    const NetlistSolution solution = solve_netlist(*elements);
    if (solution.out_of_range) refuse_unreliable(*solution.out_of_range);
    std::vector<vo::ValuePair> volts;
    volts.reserve(solution.nodes.size());
    for (std::size_t i = 0; i < solution.nodes.size(); ++i)
        volts.emplace_back(key_str(solution.nodes[i]),
                           Value(given_unknown(solution.volts()[i].x, solution.exact.get(), i)));
    std::vector<vo::ValuePair> currents;
    currents.reserve(solution.sources.size());
    for (std::size_t k = 0; k < solution.sources.size(); ++k)
        currents.emplace_back(key_str((*elements)[solution.sources[k]].name),
                              Value(given_unknown(solution.currents()[k].x, solution.exact.get(),
                                                  solution.nodes.size() + k)));
    const Real power = netlist_power_delivered(*elements, solution);
    return dict_of({{"node_voltages"_key, vo::new_dict(std::move(volts))},
                    {"source_currents"_key, vo::new_dict(std::move(currents))},
                    {"power_delivered"_key, Value(power.x)}});
}

// The largest of: each voltage source's equation, Kirchhoff's current law at
// every node but ground, and the power balance. 1.0 when the reported nodes
// or sources are not exactly the circuit's.
namespace {

// A share of the largest current the circuit's own sources could drive
// through its smallest resistor. A circuit that carries no current (a
// branch left open) then has rounding-level currents measured against what
// it could carry, not against that rounding itself.
constexpr double kFloorShare = 1e-3;

// x 2^e, or the largest double where that passes it.
double large_floor(double x, int e) {
    if (x == 0.0 || !std::isfinite(x) || std::ilogb(x) + e < DBL_MAX_EXP) return std::ldexp(x, e);
    return DBL_MAX;
}

// a b for two sizes of a bound, the largest double where it passes it: the
// same one step, on factors near 1 times their powers of two.
Value product_or_largest(const Value& a, const Value& b) {
    const int ea = binary_exponent({a});
    const int eb = binary_exponent({b});
    const Value near_1 = times_two_to(a, -ea) * times_two_to(b, -eb);
    return Value(large_floor(near_1.as_float(), ea + eb));
}

// a + b for two sizes of a bound, the largest double where it passes it.
Value add_or_largest(const Value& a, const Value& b) {
    const Value half = times_two_to(a, -1) + times_two_to(b, -1);
    return Value(large_floor(half.as_float(), 1));
}

// The part of a gap that a rounding bound does not account for.
Value beyond_rounding(const Value& gap, double bound) {
    if (!gap.is_float()) return gap;
    const double g = gap.as_float();
    return Value(g <= bound ? 0.0 : g - bound);
}

// Roundings of each voltage allowed for in what the resistors dissipate,
// and the share of the power within which that allowance lets the doubles
// judge a power a part in 1e9 off.
constexpr double kPowerRoundings = 16;
constexpr double kJudgedShare = OWN_DIGITS / 128;

// The power's gap from what the resistors dissipate at the reported
// voltages, over the larger of the two, beyond what rounding in the voltages
// accounts for: kPowerRoundings of `reach` (see power_reach). Where that
// allowance is not far inside a part in 1e9 of the power (1 MV on both ends
// of a resistor that drops 1 mV), the doubles cannot tell a power that far
// off, and the power is measured against what the circuit as typed
// dissipates, exactly. A circuit too large to solve exactly in the time an
// answer may take is measured by the gap and the allowance together: the
// power passes only where the doubles show it within the check's share, and
// otherwise fails, as the procedure refuses a power it cannot show.
Value power_balance(const Netlist& elements, const Value& P, const Value& gap, const Value& floor, const Value& reach) {
    const double allowance = kPowerRoundings * vo::kUnitRoundoff * reach.as_float();
    // A reach held at the largest double stands for one past it (1e300 V on
    // both ends of 1 ohm): its allowance says nothing, and the power is
    // measured exactly.
    const bool reach_known = reach.as_float() < DBL_MAX;
    if (reach_known && allowance <= kJudgedShare * floor.as_float()) return beyond_rounding(gap, allowance) / floor;
    const std::optional<mpq_class> exact = exact_dissipated_power(elements);
    if (!exact) return add_or_largest(gap, Value(allowance)) / floor;
    const Value typed(vo::rational_to_double_nearest(*exact));
    Value typed_gap = abs_of(P - typed);
    Value typed_floor = largest({abs_of(P), typed, Value(1e-300)});
    return typed_gap / typed_floor;
}

Value current_floor_of(const Netlist& elements) {
    std::vector<Real> resistances;
    std::vector<Real> volts;
    std::vector<Real> amperes;
    for (const NetlistElement& e : elements) {
        if (e.kind == 'R') resistances.emplace_back(e.value);
        else if (e.kind == 'V') volts.emplace_back(e.value);
        else amperes.emplace_back(e.value);
    }
    if (resistances.empty()) return Value(0.0);
    Real smallest = resistances.front();
    for (const Real r : resistances)
        if (r < smallest) smallest = r;
    // Each step on its factors near 1 times their powers of two, the powers
    // put back after it: the same digits where the plain steps stay in the
    // normal range, and a bound past the largest double taken as that double
    // (a floor need only be large), instead of an overflow that would refuse
    // an answer in range (12 V beside 1e-300 ohm).
    const Real volts_most = largest_magnitude(volts);
    const int ev = binary_exponent({Value(volts_most.x)});
    const int er = binary_exponent({Value(smallest.x)});
    const Real smallest_near_1(std::ldexp(smallest.x, -er));
    const Real driven_near_1 = Real(std::ldexp(volts_most.x, -ev)) / smallest_near_1;
    const Real driven(large_floor(driven_near_1.x, ev - er));
    const Real current = larger_of(driven, largest_magnitude(amperes));
    const Real current_floor = current * Real(kFloorShare);
    return Value(current_floor.x);
}

}  // namespace

Value dc_node_voltages_check(const Value& inputs, const Value& outputs) {
    const std::shared_ptr<const Netlist> elements = parse_netlist(item(inputs, "netlist"));
    Value V = vo::new_dict({{"0"_key, Value(0.0)}});
    vo::unwrap(vo::py_dict_update(V, item(outputs, "node_voltages")));
    Value currents = item(outputs, "source_currents");

    const std::vector<std::string_view> nodes = node_set(*elements);
    std::vector<std::string_view> source_names;
    for (const NetlistElement& e : *elements)
        if (e.kind == 'V') source_names.push_back(e.name);
    if (!keys_are(V, nodes)) return Value(1.0);
    if (!keys_are(currents, source_names)) return Value(1.0);

    Value worst(0.0);
    Value dissipated(0.0);
    // How far rounding in the voltages may move what the resistors
    // dissipate: a drop d that those roundings move to d + e, with |e| a few
    // roundings of |Va| + |Vb|, moves (Va - Vb)^2 / R by |e| (2 |d| + |e|) / R,
    // the voltages' reach times the current and the current their rounding
    // alone drives. The second part keeps room where the drop is lost in the
    // voltages (12 V on both ends of 1 ohm that drops 1e-16 V): the current
    // they show is then 0, and the power is not. The sources' powers, whose sum the procedure gives only where
    // its rounding leaves it right to its own digits, need no room: where
    // they cancel, the power is measured against what the resistors
    // dissipate.
    Value power_reach(0.0);
    // The currents leaving each node, in the order the elements give them: a
    // current, its size and its node's place, gathered node by node
    // afterwards. A resistor's current is a difference of two voltages over
    // its resistance, so its size is what those voltages drive through it
    // alone, (|Va| + |Vb|) / R: rounding in the voltages shows in the current
    // at that size, however small the difference.
    // A size is held as a number times its own power of two, 2^unit: a
    // resistor's (|Va| + |Vb|) / R may pass the largest double (1e154 V on
    // both ends of 1e-300 ohm).
    struct Branch {
        std::size_t place;
        Value current;
        Value size;
        int unit;
    };
    std::vector<Branch> branches;
    branches.reserve(2 * elements->size());
    auto place_of = [&](std::string_view node) {
        return static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
    };
    for (const NetlistElement& e : *elements) {
        const Value value(e.value);
        Value i;
        Value size;
        int unit = 0;
        if (e.kind == 'R') {
            Value va = item(V, e.node_a);
            Value vb = item(V, e.node_b);
            Value drop = va - vb;
            i = drop / value;
            // i^2 R on i near 1 times its power of two, the power put back
            // at the end: a current far from 1 A (12 V across 1e167 ohm) no
            // longer loses i^2 below the doubles before it meets R.
            const int ei = binary_exponent({i});
            Value i2 = product_times(i, i, -2 * ei);
            Value p = times_two_to(i2 * value, 2 * ei);
            dissipated = dissipated + p;
            // Held at the largest double where it passes it (9e307 V on both
            // ends): a reach so held is judged exactly, in power_balance.
            Value reach = add_or_largest(abs_of(va), abs_of(vb));
            unit = binary_exponent({reach}) - binary_exponent({value});
            size = quotient_over(reach, value, -unit);
            // The power's reach holds it at the largest double.
            const double held_size = large_floor(size.as_float(), unit);
            const Value rounding_current(kPowerRoundings * vo::kUnitRoundoff * held_size);
            Value resistor_reach = product_or_largest(reach, add_or_largest(abs_of(i), rounding_current));
            power_reach = add_or_largest(power_reach, resistor_reach);
        } else if (e.kind == 'V') {
            i = item(currents, e.name);
            Value va = item(V, e.node_a);
            Value vb = item(V, e.node_b);
            Value drop = va - vb;
            Value error = abs_of(drop - value);
            Value floor = largest({abs_of(value), abs_of(va), abs_of(vb), Value(1e-12)});
            Value term = error / floor;
            worst = largest({worst, term});
        } else {
            i = value;
        }
        if (e.kind != 'R') size = abs_of(i);
        branches.push_back({place_of(e.node_a), i, size, unit});
        branches.push_back({place_of(e.node_b), -i, size, unit});
    }

    // Every current, list by list: list k is every_current[start[k], start[k + 1]).
    std::vector<std::size_t> start(nodes.size() + 1, 0);
    for (const Branch& branch : branches) ++start[branch.place + 1];
    for (std::size_t k = 0; k < nodes.size(); ++k) start[k + 1] += start[k];
    std::vector<Value> every_current(branches.size());
    std::vector<Value> every_size(branches.size());
    std::vector<int> every_unit(branches.size());
    std::vector<std::size_t> filled(start.begin(), start.end() - 1);
    for (Branch& branch : branches) {
        every_unit[filled[branch.place]] = branch.unit;
        every_size[filled[branch.place]] = std::move(branch.size);
        every_current[filled[branch.place]++] = std::move(branch.current);
    }
    const Value current_floor = current_floor_of(*elements);
    Value current_scale = largest({largest_magnitude(every_current), current_floor});
    if (!vo::truthy(current_scale)) current_scale = Value(1.0);

    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (nodes[k] == "0") continue;
        const std::size_t count = start[k + 1] - start[k];
        const std::span<const Value> list(every_current.data() + start[k], count);
        const std::span<const Value> sizes(every_size.data() + start[k], count);
        const std::span<const int> units(every_unit.data() + start[k], count);
        // The node in units of its largest size's power of two, past their
        // count: the sum of its sizes stays within the doubles, and the
        // imbalance and the circuit's scale keep their ratios to it, each
        // held at the largest double where it passes it.
        std::optional<int> most;
        for (std::size_t j = 0; j < count; ++j) {
            const std::optional<int> own = exponent_of(sizes[j]);
            if (own) most = std::max(most.value_or(*own + units[j]), *own + units[j]);
        }
        const int node_unit = most.value_or(0) + std::bit_width(count);
        std::vector<Value> shrunk;
        shrunk.reserve(count);
        for (std::size_t j = 0; j < count; ++j) shrunk.push_back(times_two_to(sizes[j], units[j] - node_unit));
        Value imbalance(large_floor(abs_of(fsum(list)).as_float(), -node_unit));
        Value size = fsum(shrunk);
        const Value scale(large_floor(current_scale.as_float(), -node_unit));
        Value denominator = largest({scale, size});
        Value term = imbalance / denominator;
        worst = largest({worst, term});
    }

    Value P = item(outputs, "power_delivered");
    Value power_term(0.0);
    if (vo::truthy(P) || vo::truthy(dissipated)) {
        Value gap = abs_of(P - dissipated);
        Value floor = largest({abs_of(P), abs_of(dissipated), Value(1e-300)});
        power_term = power_balance(*elements, P, gap, floor, power_reach);
    }
    return largest({worst, power_term});
}

// [SECTION] solve_thevenin and the shared Thevenin/Norton check

namespace {

// Whether a terminal, as given, is among the circuit's nodes.
bool is_node_of(const std::vector<std::string_view>& nodes, const Value& terminal) {
    if (terminal.is_str()) return contains(nodes, terminal.as_str());
    std::vector<Value> items;
    for (std::string_view t : nodes) items.push_back(key_str(t));
    return vo::truthy(vo::unwrap(vo::py_contains(vo::new_set(std::move(items)), terminal)));
}

// A bound on the rounding error of v(a) - v(b) as a solution gives it.
double difference_bound(const NetlistSolution& solution, std::string_view a, std::string_view b, Real difference) {
    const double own = 0x1p-53 * std::fabs(difference.x);
    return (solution.volt_bound_at(a) + solution.volt_bound_at(b)) + own;
}

// A difference as solved stands when its rounding bound is below this share
// of it, a tenth of OWN_DIGITS, and when it is at least kResolvedShare of the
// circuit's largest voltage: below that, the doubles of the typed values
// alone may move it by more than a part in 1e9.
constexpr double kSettledShare = OWN_DIGITS / 10;
constexpr double kResolvedShare = 1e-6;

// v(a) - v(b) of a solution of the elements, as the formulas take it, right
// to a part in 1e9 of itself. Where its rounding bound or the size of the
// circuit's voltages leaves it less sure than that, it is taken from the
// circuit as typed, exactly: a milliohm beside gigaohms widens the bound far
// past the difference's real error, and a value within it is zero only when
// it is zero for the netlist typed. `what` names the difference in a refusal.
// Where the difference lies beyond or below the doubles, `outside` holds it
// exactly, for a caller that does not give it, and is refused by name
// otherwise.
struct Resolved {
    Real difference;
    std::optional<mpq_class> outside;
};

Resolved resolved_difference(const Netlist& elements, const NetlistSolution& solution, std::string_view a,
                             std::string_view b, const std::string& what, bool keep_outside) {
    const bool overflowed_before = overflowed_so_far();
    const Real difference = solution.volt_at(a) - solution.volt_at(b);
    double largest = 0.0;
    for (const Real v : solution.volts()) largest = std::fmax(largest, std::fabs(v.x));
    const double size = std::fabs(difference.x);
    // An infinite difference, or one from an infinite voltage, says nothing of
    // the circuit's: it is taken exactly, and refused by name if it stays
    // past the largest double.
    const bool held = std::isfinite(difference.x) &&
                      (!keep_outside || difference.x == 0.0 || std::isnormal(difference.x));
    if (held && difference_bound(solution, a, b, difference) <= kSettledShare * size &&
        size >= kResolvedShare * largest)
        return {difference, std::nullopt};
    const std::optional<mpq_class> exact =
        solution.exact ? solution.exact_difference(a, b) : exact_volt_difference(elements, a, b);
    if (!exact)
        refuse_unreliable(what + " cannot be given to nine digits in double precision, and the circuit is too large "
                                 "to solve exactly in the time an answer may take");
    const double nearest = vo::rational_to_double_nearest(*exact);
    const bool beyond = std::isinf(nearest);
    const bool below = *exact != 0 && !std::isnormal(nearest);
    if ((beyond || below) && keep_outside) {
        // The exact value stands in for the doubles' difference, whose own
        // overflow is then no step of the answer.
        if (!overflowed_before) std::feclearexcept(FE_OVERFLOW);
        return {Real(nearest), exact};
    }
    if (beyond) refuse_unreliable(vo::beyond_largest_double(what));
    if (below) refuse_unreliable(vo::below_normal_doubles(what));
    return {Real(nearest), std::nullopt};
}

Real settled_difference(const Netlist& elements, const NetlistSolution& solution, std::string_view a,
                        std::string_view b, const std::string& what) {
    return resolved_difference(elements, solution, a, b, what, false).difference;
}

// Whether voltage sources alone join node a to node b: then the resistance
// between them is exactly zero.
bool joined_by_sources(const Netlist& elements, std::string_view a, std::string_view b) {
    std::vector<std::string_view> reached{a};
    for (std::size_t seen = 0; seen < reached.size(); ++seen)
        for (const NetlistElement& e : elements) {
            if (e.kind != 'V') continue;
            for (const auto& [from, to] : {std::pair{&e.node_a, &e.node_b}, std::pair{&e.node_b, &e.node_a}})
                if (*from == reached[seen] && !contains(reached, *to)) reached.push_back(*to);
        }
    return contains(reached, b);
}

// The voltage a solution gives a terminal given as a Value: a Key error for
// anything but a node of the circuit, as a lookup in its voltage dict gives.
Real volt_of(const NetlistSolution& solution, const Value& terminal) {
    if (!terminal.is_str() || (terminal.as_str() != "0" && !contains(solution.nodes, terminal.as_str())))
        vo::throw_py(vo::PyErr::key(vo::py_repr(terminal)));
    return solution.volt_at(terminal.as_str());
}

}  // namespace

namespace {

// The Thevenin pair, and the exact Thevenin voltage where it lies beyond or
// below the doubles and `keep_outside` asks for it instead of a refusal.
struct TheveninOutside {
    TheveninPair pair;
    std::optional<mpq_class> Vth_outside;
};

// `resistance` names the resistance found in a refusal.
TheveninOutside thevenin_of(const Value& netlist, const Value& node_a, const Value& node_b, bool keep_outside,
                            const std::string& resistance) {
    const std::shared_ptr<const Netlist> elements = parse_netlist(netlist);
    const std::vector<std::string_view> nodes = node_set(*elements);
    for (const Value* terminal : {&node_a, &node_b}) {
        if (terminal->is_str()) read_node_name(terminal->as_str(), "node");
        if (!is_node_of(nodes, *terminal))
            refuse("node " + vo::unwrap(vo::py_format(*terminal, "")).as_str() + " is not in the circuit");
    }
    if (node_a == node_b) refuse("the two terminals must be different nodes");
    const std::string_view a = node_a.as_str();
    const std::string_view b = node_b.as_str();

    const NetlistSolution open = solve_netlist(*elements);
    const Resolved Vth = resolved_difference(*elements, open, a, b, "the Thevenin voltage", keep_outside);
    // The work budget counts the runtime's scale of the voltages, ground's
    // included, and its test of Vth against it.
    ChargeEachStep::take(open.nodes.size() + 2);

    // Voltage sources become shorts, current sources open.
    Netlist test_circuit;
    test_circuit.reserve(elements->size() + 1);
    for (const NetlistElement& e : *elements)
        if (e.kind == 'V') test_circuit.push_back({'V', e.name, e.node_a, e.node_b, 0.0});
    std::size_t resistors = 0;
    for (const NetlistElement& e : *elements)
        if (e.kind == 'R') {
            test_circuit.push_back(e);
            ++resistors;
        }
    test_circuit.push_back({'I', "Itest", std::string(b), std::string(a), 1.0});
    const NetlistSolution tested = solve_netlist(test_circuit);
    // The work budget counts the difference, the runtime's scale of the
    // resistors and its test against it; the zero resistance is decided by
    // the circuit itself, and no other is zero.
    if (joined_by_sources(*elements, a, b)) {
        ChargeEachStep::take(1 + resistors - 1 + 2);
        refuse("an ideal voltage source is across the terminals: the Thevenin resistance is 0");
    }
    const Real Rth = settled_difference(test_circuit, tested, a, b, resistance);
    ChargeEachStep::take(resistors - 1 + 2);
    return {{Vth.difference, Rth}, Vth.outside};
}

}  // namespace

TheveninPair solve_thevenin(const Value& netlist, const Value& node_a, const Value& node_b) {
    return thevenin_of(netlist, node_a, node_b, false, "the Thevenin resistance").pair;
}

namespace {

// v(a) - v(b) of a solution of the elements for a check, and a bound on
// its rounding: the solution's own where that bound is within kSettledShare
// of the difference; else, where a node voltage passes the largest double
// (1e300 A into 1e10 ohm) or the difference is a sliver of two large
// voltages (5 ohm beside 6e307 V), the circuit's as typed, exactly, whose
// nearest double is within half a unit in its last place. Else a claim
// within the bound would pass, however far off. A circuit too large to
// solve exactly keeps the doubles' difference and bound.
struct CheckedDifference {
    Real difference;
    double bound;
};

CheckedDifference checked_difference(const Netlist& elements, const NetlistSolution& solution, const Value& a,
                                     const Value& b) {
    const Real at_a = volt_of(solution, a);
    const Real at_b = volt_of(solution, b);
    const Real difference = at_a - at_b;
    const double bound = difference_bound(solution, a.as_str(), b.as_str(), difference);
    if (std::isfinite(difference.x) && bound <= kSettledShare * std::fabs(difference.x)) return {difference, bound};
    const std::optional<mpq_class> exact = solution.exact ? solution.exact_difference(a.as_str(), b.as_str())
                                                          : exact_volt_difference(elements, a.as_str(), b.as_str());
    if (!exact) return {difference, bound};
    const double nearest = vo::rational_to_double_nearest(*exact);
    return {Real(nearest), vo::kUnitRoundoff * std::fabs(nearest)};
}

Value thevenin_pair_check(const Value& inputs, const Value& Vth, const Value& Rth) {
    Value a = item(inputs, "node_a");
    Value b = item(inputs, "node_b");
    const std::shared_ptr<const Netlist> elements = parse_netlist(item(inputs, "netlist"));
    const NetlistSolution volts = solve_netlist(*elements);
    Netlist with_test = *elements;
    // A terminal that is not a text is no node; the lookup below refuses it.
    if (a.is_str() && b.is_str()) with_test.push_back({'I', "Itest_check", b.as_str(), a.as_str(), 1.0});
    const NetlistSolution volts2 = solve_netlist(with_test);
    const CheckedDifference open = checked_difference(*elements, volts, a, b);
    Value Voc(open.difference.x);
    const CheckedDifference tested = checked_difference(with_test, volts2, a, b);
    Value Vtest(tested.difference.x);
    // What rounding in these two solves may move Voc and Vtest by: a claim
    // within it cannot be told from the truth. A Vth taken from the exact
    // circuit may differ from Voc by that rounding, which both terms carry.
    // Every term in units of the largest one's power of two, the same
    // ratios: Vth + Rth passes the largest double where each lies within it.
    const int e = binary_exponent({Voc, Vtest, Vth, Rth});
    const auto unit = [e](const Value& x) { return times_two_to(x, -e); };
    const double open_bound = large_floor(open.bound, -e);
    // Their sum, held at the largest double where it passes it finite.
    const double tested_bound = large_floor(tested.bound, -e);
    const double test_bound = tested_bound <= DBL_MAX - open_bound ? tested_bound + open_bound
                              : std::isinf(tested_bound) || std::isinf(open_bound) ? INFINITY
                                                                                   : DBL_MAX;
    const Value voc = unit(Voc);
    const Value vtest = unit(Vtest);
    const Value vth = unit(Vth);
    const Value rth = unit(Rth);
    Value claimed_size = abs_of(vth) + abs_of(rth);
    Value scale = largest({abs_of(voc), abs_of(vtest), claimed_size, Value(large_floor(1e-300, -e))});
    Value open_term = beyond_rounding(abs_of(voc - vth), open_bound) / scale;
    Value loaded = vth + rth;
    Value test_term = beyond_rounding(abs_of(vtest - loaded), test_bound) / scale;
    return open_term + test_term;
}

}  // namespace

Value thevenin_norton_check(const Value& inputs, const Value& equivalent) {
    Value Vth = item(equivalent, "Vth");
    Value Rth = item(equivalent, "Rth");
    return thevenin_pair_check(inputs, Vth, Rth);
}

// [SECTION] thevenin_equivalent, norton_equivalent

Value thevenin_equivalent(std::span<const Value> args) {
    const auto [Vth, Rth] = solve_thevenin(args[0], args[1], args[2]);
    return dict_of({{"Vth"_key, Value(Vth.x)}, {"Rth"_key, Value(Rth.x)}});
}

Value thevenin_equivalent_check(const Value& inputs, const Value& outputs) {
    return thevenin_norton_check(inputs, outputs);
}

Value norton_equivalent(std::span<const Value> args) {
    const TheveninOutside thevenin = thevenin_of(args[0], args[1], args[2], true, "the Norton resistance Rn");
    const auto [Vth, Rth] = thevenin.pair;
    // A Thevenin voltage beyond or below the doubles is no output here: In is
    // its exact value over Rn, rounded once, refused by name only where In
    // itself leaves the doubles.
    if (thevenin.Vth_outside) {
        const mpq_class In = *thevenin.Vth_outside / finite_fraction(Rth.x, "the Norton resistance Rn");
        const Value nearest(vo::rational_to_double_nearest(In));
        const Value kept = beyond_refused(nearest, Value(static_cast<double>(sgn(In))), "In", "A");
        return dict_of({{"In"_key, kept}, {"Rn"_key, Value(Rth.x)}});
    }
    // solve_thevenin has refused a zero Rth. In is 0 only where Vth is:
    // below the doubles the engine refuses it by name, and past them it is
    // refused here by name (4e271 V over 7e-254 ohm).
    const Real In = Vth / Rth;
    const Value kept = beyond_refused(Value(In.x), Value(Vth.x), "In", "A");
    return dict_of({{"In"_key, kept}, {"Rn"_key, Value(Rth.x)}});
}

namespace {

// Whether a claimed In and Rn give a Thevenin voltage In Rn beyond or below
// the doubles, where the shared check cannot hold it.
bool outside_doubles(const Value& In, const Value& Rn, const Value& Vth) {
    if (!In.is_float() || !Rn.is_float() || !Vth.is_float()) return false;
    if (!std::isfinite(In.as_float()) || !std::isfinite(Rn.as_float()) || In.as_float() == 0.0) return false;
    return std::isinf(Vth.as_float()) || !std::isnormal(Vth.as_float());
}

// In and Rn each against its own exact value, from the circuit as typed
// solved open and with the 1 A test current: the shared scale, |Vth| + |Rth|,
// would hide an In off beside a Thevenin voltage of 1e-309 V across 1e-300
// ohm. 1.0 where the circuit is too large to solve exactly, as the procedure
// refuses it.
Value norton_outside_check(const Value& inputs, const Value& In, const Value& Rn) {
    const Value a = item(inputs, "node_a");
    const Value b = item(inputs, "node_b");
    const std::shared_ptr<const Netlist> elements = parse_netlist(item(inputs, "netlist"));
    const std::vector<std::string_view> nodes = node_set(*elements);
    for (const Value* terminal : {&a, &b})
        if (!terminal->is_str() || !contains(nodes, terminal->as_str()))
            vo::throw_py(vo::PyErr::key(vo::py_repr(*terminal)));
    Netlist with_test = *elements;
    with_test.push_back({'I', "Itest_check", b.as_str(), a.as_str(), 1.0});
    const std::optional<mpq_class> open = exact_volt_difference(*elements, a.as_str(), b.as_str());
    const std::optional<mpq_class> tested = exact_volt_difference(with_test, a.as_str(), b.as_str());
    if (!open || !tested || *tested == *open || *open == 0) return Value(1.0);
    const mpq_class Rth = *tested - *open;
    const mpq_class exact_In = *open / Rth;
    const mpq_class In_error = abs(finite_fraction(In.as_float(), "In") - exact_In) / abs(exact_In);
    const mpq_class Rn_error = abs(finite_fraction(Rn.as_float(), "Rn") - Rth) / abs(Rth);
    return Value(vo::rational_to_double_nearest(In_error + Rn_error));
}

}  // namespace

Value norton_equivalent_check(const Value& inputs, const Value& outputs) {
    Value In = item(outputs, "In");
    Value Rn = item(outputs, "Rn");
    const bool overflowed_before = overflowed_so_far();
    Value Vth = In * Rn;
    if (outside_doubles(In, Rn, Vth)) {
        // The exact measure stands in for the product, whose own overflow is
        // then no step of the check.
        if (!overflowed_before) std::feclearexcept(FE_OVERFLOW);
        return norton_outside_check(inputs, In, Rn);
    }
    return thevenin_pair_check(inputs, Vth, Rn);
}

// [SECTION] nodal_voltages, mesh_currents

namespace {

// `unknown` names what each row solves for ("node", "mesh"), counted from 1.
Value solve_system(std::span<const Value> args, const Value& solution_key, const std::string& unknown) {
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
    // An unknown is named as the entry of the output it is.
    const std::string key(solution_key.as_str());
    Value x = solve_linear(A, b, [&](std::size_t i) {
        const std::string k = std::to_string(i + 1);
        return "entry " + k + " of " + key + " (" + unknown + " " + k + ")";
    });
    Value first = get(x, Value(0));
    return dict_of({{solution_key, x}, {"first"_key, first}});
}

// The power of two of the largest term of a row, |A_ij x_j| or |b_i|, at
// most twice too large: the check measures the row in units of it, so that
// no product or sum of its terms passes the largest double where every
// unknown and every term lies within the doubles (1e300 x 1e300 beside 1).
int row_exponent(std::span<const Value> entries, std::span<const Value> xs, const Value& source) {
    std::optional<int> most = exponent_of(source);
    for (std::size_t j = 0; j < entries.size() && j < xs.size(); ++j) {
        const std::optional<int> a = exponent_of(entries[j]);
        const std::optional<int> x = exponent_of(xs[j]);
        if (a && x) most = std::max(most.value_or(*a + *x), *a + *x);
    }
    return most.value_or(0);
}

// The largest relative row error |sum_j A_ij x_j - b_i| / (sum_j |A_ij x_j| + |b_i|),
// each row in units of its own largest term: the same ratios, charged as the
// plain steps are.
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
    // The system's size in units of its own power of two, put in each row's
    // units at the row, the largest double where it passes it.
    const Value entry_most = largest_magnitude(every_entry);
    const Value x_most = largest_magnitude(xs);
    const int size_exponent = binary_exponent({entry_most}) + binary_exponent({x_most});
    const Value system_size = product_times(entry_most, x_most, -size_exponent);
    const Value row_floor = system_size * Value(kFloorShare);
    for (std::size_t i = 0; i < rows.size() && i < sources.size(); ++i) {
        const std::vector<Value> entries = items_of(rows[i]);
        const int unit = row_exponent(entries, xs, sources[i]);
        std::vector<Value> products;
        for (std::size_t j = 0; j < entries.size() && j < xs.size(); ++j)
            products.push_back(product_times(entries[j], xs[j], -unit));
        const Value source = times_two_to(sources[i], -unit);
        std::vector<Value> magnitudes;
        for (const Value& p : products) magnitudes.push_back(abs_of(p));
        Value terms = fsum(magnitudes) + abs_of(source);
        const Value floor =
            row_floor.is_float() ? Value(large_floor(row_floor.as_float(), size_exponent - unit)) : row_floor;
        Value scale = largest({terms, floor});
        if (!vo::truthy(scale)) scale = Value(1.0);
        Value e = abs_of(fsum(products) - source) / scale;
        worst = largest({worst, e});
    }
    Value x0 = get(x, Value(0));
    Value first = item(outputs, "first");
    if (x0 == first) return Value(vo::unwrap(vo::py_to_float(worst)));
    Value residual = worst + rel_diff(first, x0);
    return Value(vo::unwrap(vo::py_to_float(residual)));
}

}  // namespace

Value nodal_voltages(std::span<const Value> args) {
    return solve_system(args, "voltages"_key, "the voltage of node");
}

Value nodal_voltages_check(const Value& inputs, const Value& outputs) {
    return system_check(inputs, outputs, "voltages");
}

Value mesh_currents(std::span<const Value> args) {
    return solve_system(args, "currents"_key, "the current of mesh");
}

Value mesh_currents_check(const Value& inputs, const Value& outputs) {
    return system_check(inputs, outputs, "currents");
}

// [SECTION] max_power_transfer

Value max_power_transfer(std::span<const Value> args) {
    const Value& Vth = args[0];
    const Value& Rth = args[1];
    require_positive({{"Rth", Rth}});
    Value RL = Rth;
    // 4 Rth in units of Rth's power of two, put back in the quotient: 4 Rth
    // passes the largest double long before the power does. A power beyond
    // it is refused by name.
    const int er = binary_exponent({Rth});
    Value denominator = Value(4) * times_two_to(Rth, -er);
    Value Pmax = product_over(Vth, Vth, denominator, -er);
    Pmax = beyond_refused(Pmax, Vth, "the maximum power Pmax", "W");
    return dict_of({{"RL"_key, RL}, {"Pmax"_key, Pmax}, {"efficiency"_key, Value(0.5)}});
}

// RL against Rth, Pmax against the general transfer formula at RL, and the
// efficiency against one half.
Value max_power_transfer_check(const Value& inputs, const Value& outputs) {
    Value t1 = rel_diff(item(outputs, "RL"), item(inputs, "Rth"));
    Value Vth = item(inputs, "Vth");
    // The resistances in units of Rth's power of two: their sum passes the
    // largest double long before the power does.
    const int er = binary_exponent({item(inputs, "Rth")});
    const Value RL = times_two_to(item(outputs, "RL"), -er);
    Value total_R = times_two_to(item(inputs, "Rth"), -er) + RL;
    // Vth RL / total, then times Vth / total: the square of the voltage or of
    // the total leaves the float range long before the power does.
    Value once = product_over(Vth, RL, total_R);
    Value P = product_over(once, Vth, total_R, -er);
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
    // The resistances times the power of two that brings the larger near
    // 1 ohm: their sum never overflows, and the quotients keep their digits.
    const int e = binary_exponent({R1, R2});
    const Value r1 = times_two_to(R1, -e);
    const Value r2 = times_two_to(R2, -e);
    Value sum1 = r1 + r2;
    Value I1 = product_over(I, R2, sum1, -e);
    Value sum2 = r1 + r2;
    Value I2 = product_over(I, R1, sum2, -e);
    I1 = kept_below_doubles(I1, I);
    I2 = kept_below_doubles(I2, I);
    return dict_of({{"I1"_key, I1}, {"I2"_key, I2}});
}

// The branch currents add up to I (relative to |I|) and share one voltage
// (relative to |I R1|).
Value current_divider_check(const Value& inputs, const Value& outputs) {
    // The currents in units of I's power of two and the voltages in units of
    // I R1's, so that sums and drops that round up to the largest double do
    // not overflow; the ratios are the same.
    const Value I_typed = item(inputs, "I");
    const Value R1 = item(inputs, "R1");
    const int ei = binary_exponent({I_typed});
    const int ev = ei + binary_exponent({R1});
    Value I = times_two_to(I_typed, -ei);
    Value branch_sum = times_two_to(item(outputs, "I1"), -ei) + times_two_to(item(outputs, "I2"), -ei);
    Value balance = abs_of(branch_sum - I);
    Value term1 = balance / largest({abs_of(I), Value(1e-300)});
    // A branch current left out below the doubles has lost the digits the
    // shared voltage would need: the sum alone confirms the other.
    if (left_out_below_doubles(item(outputs, "I1")) || left_out_below_doubles(item(outputs, "I2")))
        return Value(vo::unwrap(vo::py_to_float(term1)));
    Value v1 = product_times(item(outputs, "I1"), R1, -ev);
    Value v2 = product_times(item(outputs, "I2"), item(inputs, "R2"), -ev);
    Value mismatch = abs_of(v1 - v2);
    Value IR1 = product_times(I_typed, R1, -ev);
    Value term2 = mismatch / largest({abs_of(IR1), Value(1e-300)});
    Value residual = term1 + term2;
    return Value(vo::unwrap(vo::py_to_float(residual)));
}

}  // namespace ee
