// Netlist reader and modified nodal analysis.
//
// [SECTION] helpers
// [SECTION] parse_netlist: text to elements, with the first fault named
// [SECTION] solve_netlist: one unknown per node but ground and per voltage source
// [SECTION] exact_volt_difference: v(a) - v(b) of the circuit as typed, exactly
// [SECTION] netlist_power_delivered, exact_dissipated_power
#include "procedures/dc/netlist.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "procedures/dc/linear.h"
#include "procedures/exact_elimination.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/coerce.h"
#include "vo/defect.h"
#include "vo/float_error.h"
#include "vo/printing.h"
#include "vo/pybudget.h"
#include "vo/pymethods.h"
#include "vo/text.h"
#include "vo/typed_number.h"
#include "vo/utf8.h"

namespace ee {
namespace {

using vo::Value;

// [SECTION] helpers

constexpr std::string_view kGround = "0";

// All-digit names first in numeric order (of any length), then the other
// names by their bytes; equal keys keep their order.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name's place in that order: an all-digit name is its digits without
// leading zeros, compared by length and then bytes, which is numeric order.
struct NodeSortKey {
    bool named;             // not all digits
    std::string_view text;  // the digits without leading zeros, or the name
    bool operator<(const NodeSortKey& other) const {
        if (named != other.named) return !named;
        if (!named && text.size() != other.text.size()) return text.size() < other.text.size();
        return text < other.text;
    }
};

NodeSortKey node_sort_key(std::string_view node) {
    if (!all_digits(node)) return {true, node};
    return {false, node.substr(std::min(node.find_first_not_of('0'), node.size()))};
}

bool node_key_less(std::string_view a, std::string_view b) { return node_sort_key(a) < node_sort_key(b); }

// Stable: equal keys keep their order. A short list is sorted by insertion,
// without the buffer std::stable_sort takes from the heap.
void sort_nodes(std::vector<std::string_view>& nodes) {
    constexpr std::size_t kShort = 32;
    if (nodes.size() > kShort) {
        std::stable_sort(nodes.begin(), nodes.end(), node_key_less);
        return;
    }
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const std::string_view node = nodes[i];
        std::size_t j = i;
        for (; j > 0 && node_key_less(node, nodes[j - 1]); --j) nodes[j] = nodes[j - 1];
        nodes[j] = node;
    }
}

// The thread's last netlist read, with the units its reading charged.
struct LastRead {
    std::string text;
    std::shared_ptr<const Netlist> elements;
    std::uint64_t units = 0;
};

thread_local LastRead last_read;

// The characters a node name is written with: the visible ASCII characters.
// Any other would make a node that hides a character or looks like another
// node (a zero-width space, a direction mark, a control, a full-width digit,
// a letter with a combining accent), and so another circuit.
bool known_node_character(char32_t c) { return c > 0x20 && c < 0x7F; }

// A typed text as a message quotes it.
std::string shown(std::string_view text) { return vo::text::shown_text(text); }

// Refuses a name holding a character that `known` does not take, naming the
// first such character by its code point: `quoted` says where the name stood.
template <class Known>
void read_name(std::string_view name, std::string_view quoted, std::string_view holder, Known known) {
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t c = vo::text::next_char(name, pos);
        if (!known(c))
            refuse(fmt::format("{} '{}' holds {}, which {} cannot hold", quoted, shown(name),
                               vo::text::code_point_name(c), holder));
    }
}

// One element of a cleaned piece, or the Value error of its first fault.
NetlistElement read_element(std::string_view piece, std::vector<std::string>& used_names) {
    const std::vector<std::string_view> fields = vo::str_split_view(piece);
    if (fields.size() != 4)
        refuse("cannot read the element '" + shown(piece) + "': write <name> <node> <node> <value>");
    const std::string_view name = fields[0];
    const std::string_view node_a = fields[1];
    const std::string_view node_b = fields[2];
    const std::string_view value_text = fields[3];
    // Names are read before any message quotes them. A node is written in
    // the characters the reader knows; an element name, which only labels
    // its element, may hold any that prints as itself, and so may a voltage
    // source's name as a key of the answer.
    read_name(name, "element name", "an element name", vo::text::is_printing);
    for (const std::string_view node : {node_a, node_b})
        read_node_name(node, "element '" + std::string(name) + "': node");
    std::size_t pos = 0;
    const std::string kind = vo::str_upper(vo::next_char_view(name, pos));
    if (kind != "R" && kind != "V" && kind != "I")
        refuse("element '" + std::string(name) + "': only resistors (R), voltage sources (V) and current sources (I)");
    std::string upper = vo::str_upper(name);
    if (std::find(used_names.begin(), used_names.end(), upper) != used_names.end())
        refuse("element name '" + std::string(name) + "' is used twice");
    used_names.push_back(std::move(upper));
    const std::optional<double> read = vo::text::parse_typed_number(value_text);
    if (!read) refuse("element '" + std::string(name) + "': '" + shown(value_text) + "' is not a number");
    const double value = *read;
    if (!std::isfinite(value)) refuse("element '" + std::string(name) + "': the value must be finite");
    if (vo::lost_below_doubles(value, value_text))
        refuse(vo::below_normal_doubles("element '" + std::string(name) + "': " + shown(value_text)));
    if (kind == "R" && Real(value) <= Real(0.0)) refuse("resistor '" + std::string(name) + "' must have a positive resistance");
    if (node_a == node_b)
        refuse("element '" + std::string(name) + "' connects node " + std::string(node_a) + " to itself");
    return {kind[0], std::string(name), std::string(node_a), std::string(node_b), value};
}

}  // namespace

void read_node_name(std::string_view node, std::string_view quoted) {
    read_name(node, quoted, "a node name", known_node_character);
}

Real NetlistSolution::volt_at(std::string_view node) const {
    if (node == kGround) return Real(0.0);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == node) return unknowns[i];
    VO_ASSERT(false, "a node of the solved circuit has a voltage");
    return Real(0.0);
}

double NetlistSolution::volt_bound_at(std::string_view node) const {
    if (node == kGround) return 0.0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == node) return bounds[i];
    VO_ASSERT(false, "a node of the solved circuit has a voltage");
    return 0.0;
}

namespace {

// v(a) - v(b) of an exact solution whose first unknowns are the nodes.
mpq_class volt_difference(const ExactSolution& exact, const std::vector<std::string_view>& nodes, std::string_view a,
                          std::string_view b) {
    const auto place = [&](std::string_view node) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) return i;
        return std::nullopt;
    };
    const auto ia = place(a);
    const auto ib = place(b);
    if (ia && ib) return exact.difference(*ia, *ib);
    if (ia) return exact.value(*ia);
    if (ib) return -exact.value(*ib);
    return 0;
}

}  // namespace

std::optional<mpq_class> NetlistSolution::exact_difference(std::string_view a, std::string_view b) const {
    if (!exact) return std::nullopt;
    return volt_difference(*exact, nodes, a, b);
}

// [SECTION] parse_netlist

std::shared_ptr<const Netlist> parse_netlist(const Value& netlist) {
    auto read_text = vo::py_expect_str(netlist);
    if (!read_text) vo::throw_py(std::move(read_text.error()));
    const std::string_view text = *read_text;
    if (last_read.elements && last_read.text == text) {
        ChargeEachStep::take(last_read.units);
        return last_read.elements;
    }
    const std::uint64_t charged_before = vo::work_budget().counter;

    auto elements = std::make_shared<Netlist>();
    std::vector<std::string> used_names;
    // Pieces between runs of ";" and line feeds.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ';' && text[i] != '\n') continue;
        const std::string_view raw = text.substr(start, i - start);
        start = i + 1;
        // A netlist copied out of a sentence may end in a full stop.
        const std::string_view piece = vo::str_strip_view(vo::str_rstrip_view(vo::str_strip_view(raw), U'.'));
        if (piece.empty()) continue;
        elements->push_back(read_element(piece, used_names));
    }

    const bool has_resistor =
        std::any_of(elements->begin(), elements->end(), [](const NetlistElement& e) { return e.kind == 'R'; });
    if (!has_resistor) refuse("the circuit needs at least one resistor");
    const bool grounded = std::any_of(elements->begin(), elements->end(), [](const NetlistElement& e) {
        return e.node_a == kGround || e.node_b == kGround;
    });
    if (!grounded) refuse("the circuit needs a ground node named 0");

    last_read.text.assign(text);
    last_read.units = vo::work_budget().counter - charged_before;
    last_read.elements = std::move(elements);
    return last_read.elements;
}

// [SECTION] solve_netlist

namespace {

// The unknowns of a circuit: every node but ground, then every voltage source.
struct NodalLayout {
    std::vector<std::string_view> nodes;
    std::vector<std::size_t> sources;

    std::optional<std::size_t> index_of(std::string_view node) const {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) return i;
        return std::nullopt;
    }
};

NodalLayout nodal_layout(const Netlist& elements) {
    NodalLayout out;
    // Nodes but ground, first occurrences, then ordered by their key.
    std::vector<std::string_view>& nodes = out.nodes;
    nodes.reserve(2 * elements.size());
    for (const NetlistElement& e : elements)
        for (const std::string* node : {&e.node_a, &e.node_b})
            if (*node != kGround && std::find(nodes.begin(), nodes.end(), *node) == nodes.end())
                nodes.push_back(*node);
    sort_nodes(nodes);
    out.sources.reserve(elements.size());
    for (std::size_t k = 0; k < elements.size(); ++k)
        if (elements[k].kind == 'V') out.sources.push_back(k);
    return out;
}

// A bound that is not 0 in exact arithmetic but whose products or quotient
// fell below the doubles: the least double instead.
double kept_above_zero(double bound, bool not_zero) { return not_zero ? std::fmax(bound, vo::kLeastDouble) : bound; }

// A double beside a bound on its distance from the same step taken exactly
// on the decimals typed: the start of every entry of a circuit's system,
// whose sums may drop a small conductance next to a large one. Bookkeeping
// beside the procedure's steps, it charges nothing.
struct Carried {
    double x = 0.0;
    double bound = 0.0;

    explicit Carried(double value, double error = 0.0) : x(value), bound(error) {}
    Carried operator-() const { return Carried(-x, bound); }
    friend Carried operator+(const Carried& a, const Carried& b) {
        const double s = a.x + b.x;
        return Carried(s, vo::widened(a.bound + b.bound + vo::sum_rounding(a.x, b.x, s)));
    }
    friend Carried operator-(const Carried& a, const Carried& b) { return a + -b; }
    friend Carried operator*(const Carried& a, const Carried& b) {
        const double p = a.x * b.x;
        const double spread = kept_above_zero(std::fabs(a.x) * b.bound + std::fabs(b.x) * a.bound + a.bound * b.bound,
                                              (a.bound != 0.0 && (b.x != 0.0 || b.bound != 0.0)) ||
                                                  (b.bound != 0.0 && a.x != 0.0));
        return Carried(p, vo::widened(spread + vo::product_rounding(a.x, b.x, p)));
    }
    friend Carried operator/(const Carried& a, const Carried& d) {
        const double q = a.x / d.x;
        const double room = std::fabs(d.x) - d.bound;
        if (!(room > 0.0) || !std::isfinite(q)) return Carried(q, INFINITY);
        const double spread = kept_above_zero((a.bound + std::fabs(q) * d.bound) / room, a.bound != 0.0 || (q != 0.0 && d.bound != 0.0));
        return Carried(q, vo::widened(vo::quotient_rounding(a.x, d.x, q) + spread));
    }
};

// The modified nodal system, A with b as its last column (N rows of N + 1),
// in numbers made from each element's value by `value_of`: Reals charge each
// step as the runtime does, exact fractions nothing.
template <class Number, class ValueOf>
std::vector<Number> nodal_system(const Netlist& elements, const NodalLayout& layout, ValueOf value_of) {
    const std::size_t n = layout.nodes.size();
    const std::size_t N = n + layout.sources.size();
    std::vector<Number> system(N * (N + 1), Number(0.0));
    auto at = [&](std::size_t row, std::size_t col) -> Number& { return system[row * (N + 1) + col]; };
    auto b = [&](std::size_t row) -> Number& { return at(row, N); };

    for (const NetlistElement& e : elements) {
        const auto ia = layout.index_of(e.node_a);
        const auto ib = layout.index_of(e.node_b);
        if (e.kind == 'R') {
            const Number g = Number(1.0) / value_of(e.value);
            const Number minus_g = -g;
            const std::optional<std::size_t> rows[] = {ia, ib, ia, ib};
            const std::optional<std::size_t> cols[] = {ia, ib, ib, ia};
            const Number amounts[] = {g, g, minus_g, minus_g};
            for (std::size_t t = 0; t < 4; ++t)
                if (rows[t] && cols[t]) at(*rows[t], *cols[t]) = at(*rows[t], *cols[t]) + amounts[t];
        } else if (e.kind == 'I') {
            if (ia) b(*ia) = b(*ia) - value_of(e.value);
            if (ib) b(*ib) = b(*ib) + value_of(e.value);
        }
    }
    for (std::size_t k = 0; k < layout.sources.size(); ++k) {
        const NetlistElement& e = elements[layout.sources[k]];
        const std::size_t r = n + k;
        const auto ia = layout.index_of(e.node_a);
        const auto ib = layout.index_of(e.node_b);
        if (ia) {
            at(*ia, r) = at(*ia, r) + Number(1.0);
            at(r, *ia) = at(r, *ia) + Number(1.0);
        }
        if (ib) {
            at(*ib, r) = at(*ib, r) - Number(1.0);
            at(r, *ib) = at(r, *ib) - Number(1.0);
        }
        b(r) = value_of(e.value);
    }
    return system;
}

}  // namespace

NetlistSolution solve_netlist(const Netlist& elements) {
    NetlistSolution out;
    const bool overflowed_before = overflowed_so_far();
    NodalLayout layout = nodal_layout(elements);
    const std::size_t n = layout.nodes.size();
    const std::size_t N = n + layout.sources.size();
    std::vector<Real> system = nodal_system<Real>(elements, layout, [](double v) { return Real(v); });
    // How far each entry lies from the system of the values as typed.
    std::vector<double> start;
    start.reserve(system.size());
    for (const Carried& entry :
         nodal_system<Carried>(elements, layout, [](double v) { return Carried(v, typed_error(v)); }))
        start.push_back(entry.bound);
    auto index_of = [&](std::string_view node) { return layout.index_of(node); };
    // b - A x from the elements themselves: a resistor's current from the
    // difference of its two node voltages, so that a small conductance next
    // to a large one at the same node counts in full, not as the digits it
    // left in their sum on the diagonal.
    const Residual residual = [&](std::span<const double> x, std::span<const double> x_low, std::span<double> r) {
        std::vector<TwoPartSum> rows(N);
        auto volt = [&](const std::optional<std::size_t>& i) { return i ? x[*i] : 0.0; };
        auto volt_low = [&](const std::optional<std::size_t>& i) { return i ? x_low[*i] : 0.0; };
        std::size_t source = n;
        for (const NetlistElement& e : elements) {
            const auto ia = index_of(e.node_a);
            const auto ib = index_of(e.node_b);
            if (e.kind == 'V') {
                for (const double current : {x[source], x_low[source]}) {
                    if (ia) rows[*ia].add(-current);
                    if (ib) rows[*ib].add(current);
                }
                rows[source].add(e.value);
                for (const double v : {volt(ia), volt_low(ia)}) rows[source].add(-v);
                for (const double v : {volt(ib), volt_low(ib)}) rows[source].add(v);
                ++source;
                continue;
            }
            // The current from node_a to node_b, in two parts.
            TwoPartSum current;
            if (e.kind == 'R') {
                const double g = 1.0 / e.value;
                for (const double v : {volt(ia), volt_low(ia)}) current.add_product(g, v);
                for (const double v : {volt(ib), volt_low(ib)}) current.add_product(-g, v);
            } else {
                current.add(e.value);
            }
            for (const auto& [row, sign] : {std::pair{ia, -1.0}, std::pair{ib, 1.0}}) {
                if (!row) continue;
                rows[*row].add(sign * current.high());
                rows[*row].add(sign * current.low());
            }
        }
        for (std::size_t i = 0; i < N; ++i) r[i] = rows[i].value();
    };
    const TypedSystem typed{
        [&] { return nodal_system<mpq_class>(elements, layout, [](double v) { return typed_fraction(v); }); },
        [&](std::size_t i) {
            // Named as the entry of the output it is.
            if (i < n) {
                const std::string node(layout.nodes[i]);
                return "entry \"" + node + "\" of node_voltages (the voltage of node " + node + ")";
            }
            const std::string& source = elements[layout.sources[i - n]].name;
            return "entry \"" + source + "\" of source_currents (the current of " + source + ")";
        },
        N, overflowed_before};
    FloatSolution solved = solve_linear_floats(N, std::move(system), std::move(start), residual, typed);
    out.out_of_range = out_of_range_refusal(solved, typed.names);
    out.nodes = std::move(layout.nodes);
    out.sources = std::move(layout.sources);
    out.unknowns = std::move(solved.x);
    out.bounds = std::move(solved.bounds);
    out.exact = std::move(solved.exact);
    // No unknown is made zero for being small next to the others: a value is
    // as solved. The work budget still counts the runtime's scale of each
    // kind and its test of each unknown against it.
    const std::size_t m = N - n;
    ChargeEachStep::take((n > 0 ? n - 1 : 0) + (m > 0 ? m - 1 : 0) + 2 * N);
    return out;
}

// [SECTION] exact_volt_difference

namespace {

// The circuit of the decimals typed, solved exactly; none when it has no one
// solution or its solve would take longer than an answer may.
std::optional<ExactSolution> exact_circuit_solution(const Netlist& elements, const NodalLayout& layout) {
    const std::size_t N = layout.nodes.size() + layout.sources.size();
    ExactOutcome exact =
        solve_exactly(N, nodal_system<mpq_class>(elements, layout, [](double v) { return typed_fraction(v); }));
    if (exact.verdict != ExactVerdict::Solved) return std::nullopt;
    return std::move(exact.solution);
}

}  // namespace

std::optional<mpq_class> exact_volt_difference(const Netlist& elements, std::string_view a, std::string_view b) {
    const NodalLayout layout = nodal_layout(elements);
    const std::optional<ExactSolution> exact = exact_circuit_solution(elements, layout);
    if (!exact) return std::nullopt;
    return volt_difference(*exact, layout.nodes, a, b);
}

// [SECTION] netlist_power_delivered

namespace {

// The power is given on the sum of the sources' powers, as the formulas take
// it, where its rounding bound is within this share of it: a sum of terms
// each within kCertifiedShare of itself that do not cancel always is.
constexpr double kPowerShare = 2 * kCertifiedShare;

// The unknowns of a circuit's nodes in numbers of one kind: unknown i is
// `unknown(i)`, the voltage of a node `volt(node)`, 0 for ground.
template <class Number, class UnknownOf>
struct Unknowns {
    std::span<const std::string_view> nodes;
    UnknownOf unknown;

    Number volt(std::string_view node) const {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) return unknown(i);
        return Number(0.0);
    }
    Number current(std::size_t source) const { return unknown(nodes.size() + source); }
};

template <class Number, class UnknownOf>
Unknowns<Number, UnknownOf> unknowns_of(std::span<const std::string_view> nodes, UnknownOf unknown) {
    return {nodes, unknown};
}

template <class Number, class UnknownOf>
Unknowns<Number, UnknownOf> unknowns_of(const NetlistSolution& solution, UnknownOf unknown) {
    return {solution.nodes, unknown};
}

// The sum of what each source delivers, in the order written: -V i for a
// voltage source, I (v(b) - v(a)) for a current source.
template <class Number, class UnknownOf, class ValueOf>
Number sources_power(const Netlist& elements, const Unknowns<Number, UnknownOf>& x, ValueOf value_of) {
    Number total(0.0);
    std::size_t source = 0;
    for (const NetlistElement& e : elements) {
        if (e.kind == 'V') {
            const Number current = x.current(source++);
            const Number power = -value_of(e.value) * current;
            total = total + power;
        } else if (e.kind == 'I') {
            const Number vb = x.volt(e.node_b);
            const Number va = x.volt(e.node_a);
            const Number drop = vb - va;
            const Number power = value_of(e.value) * drop;
            total = total + power;
        }
    }
    return total;
}

// The sum of what each resistor dissipates, (v(a) - v(b))^2 / R: terms that
// are never negative, where the sources' powers may cancel.
template <class Number, class UnknownOf, class ValueOf>
Number dissipated_power(const Netlist& elements, const Unknowns<Number, UnknownOf>& x, ValueOf value_of) {
    Number total(0.0);
    for (const NetlistElement& e : elements) {
        if (e.kind != 'R') continue;
        const Number drop = x.volt(e.node_a) - x.volt(e.node_b);
        total = total + drop * drop / value_of(e.value);
    }
    return total;
}

// Whether a carried value is within kPowerShare of itself by its bound.
bool settled_power(const Carried& p) { return std::isfinite(p.x) && p.bound <= kPowerShare * std::fabs(p.x); }

constexpr std::string_view kPowerName = "the power the sources deliver";

}  // namespace

Real netlist_power_delivered(const Netlist& elements, const NetlistSolution& solution) {
    const bool overflowed_before = overflowed_so_far();
    // A power given from what the resistors dissipate, or exactly, leaves
    // nothing of the sources' sum in the answer: an overflow of one of its
    // terms (1e308 A from a 2 V source) is forgotten, unless it came before.
    const auto forget_overflow = [&] {
        if (!overflowed_before) std::feclearexcept(FE_OVERFLOW);
    };
    const auto real = unknowns_of<Real>(solution, [&](std::size_t i) { return solution.unknowns[i]; });
    const Real total = sources_power(elements, real, [](double v) { return Real(v); });
    // How far that sum, and the one of the resistors, may lie from the power
    // of the circuit as typed, each unknown within its bound: bookkeeping
    // beside the formulas, which charges nothing and whose own overflow only
    // leaves a bound infinite.
    const auto carried = unknowns_of<Carried>(
        solution, [&](std::size_t i) { return Carried(solution.unknowns[i].x, solution.bounds[i]); });
    const auto typed_value = [](double v) { return Carried(v, typed_error(v)); };
    if (with_flag_kept([&] { return settled_power(sources_power(elements, carried, typed_value)); })) return total;
    if (!solution.exact) {
        const Carried dissipated = with_flag_kept([&] { return dissipated_power(elements, carried, typed_value); });
        if (settled_power(dissipated)) {
            forget_overflow();
            return Real(dissipated.x);
        }
    }
    // Neither sum shows its digits: the power of the circuit as typed, from
    // its exact solution.
    std::optional<ExactSolution> solved;
    if (!solution.exact) solved = exact_circuit_solution(elements, nodal_layout(elements));
    const ExactSolution* exact = solution.exact ? solution.exact.get() : solved ? &*solved : nullptr;
    if (!exact)
        refuse_unreliable(std::string(kPowerName) +
                          " cannot be given to nine digits in double precision, and the circuit is too large to "
                          "solve exactly in the time an answer may take");
    const auto fractions = unknowns_of<mpq_class>(solution, [&](std::size_t i) { return exact->value(i); });
    const mpq_class power = sources_power(elements, fractions, [](double v) { return typed_fraction(v); });
    const double nearest = vo::rational_to_double_nearest(power);
    if (std::isinf(nearest)) refuse_unreliable(vo::beyond_largest_double("power_delivered", "W"));
    // Below the normal doubles it is handed on for the engine to refuse by
    // the output's name.
    forget_overflow();
    return Real(kept_below_doubles(Value(nearest), Value(static_cast<double>(sgn(power)))).as_float());
}

std::optional<mpq_class> exact_dissipated_power(const Netlist& elements) {
    const NodalLayout layout = nodal_layout(elements);
    const std::optional<ExactSolution> exact = exact_circuit_solution(elements, layout);
    if (!exact) return std::nullopt;
    const auto fractions = unknowns_of<mpq_class>(layout.nodes, [&](std::size_t i) { return exact->value(i); });
    return dissipated_power(elements, fractions, [](double v) { return typed_fraction(v); });
}

}  // namespace ee
