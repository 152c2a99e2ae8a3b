#pragma once
// The netlist machinery of the DC circuits: the reader that turns a netlist
// text into elements, and the modified nodal analysis that solves them.
//
// Both work on plain strings and Reals (procedures/real.h): every arithmetic
// step and ordering comparison is the runtime operation on Floats it stands
// for, in the order of the formulas. Everything throws PyError.
#include <cstddef>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "procedures/exact_elimination.h"
#include "procedures/real.h"
#include "procedures/steps.h"
#include "vo/pyops.h"

namespace ee {

// One element: kind 'R', 'V' or 'I' (the name's first character upper-cased),
// the name as written, two different node texts ("0" is ground) and a finite
// value. A voltage source has its + node first; a current source carries its
// value from node_a through itself into node_b.
struct NetlistElement {
    char kind = 'R';
    std::string name;
    std::string node_a;
    std::string node_b;
    double value = 0.0;
};

using Netlist = std::vector<NetlistElement>;

// The elements of a netlist text in the order written, or the Value error
// that names the first fault ("cannot read the element '...': ...", "the
// circuit needs at least one resistor", "the circuit needs a ground node
// named 0", ...). A procedure and its self-check read the same text: the
// thread's last text read is answered again without reading it twice, with
// the same work charged.
std::shared_ptr<const Netlist> parse_netlist(const vo::Value& netlist);

// Refuses a node name holding a character that no name in a netlist holds
// (anything but the visible ASCII characters), in words that name the first
// such character by its code point: "{quoted} '2<U+200B>' holds U+200B, which
// a node name cannot hold". The reader applies it to every node it reads; a
// terminal given beside a netlist is read so too.
void read_node_name(std::string_view node, std::string_view quoted);

// The solution of one circuit: every node but ground (all-digit names in
// numeric order, then the rest by bytes; views into the elements solved) with
// its voltage, and each voltage source (its place among the elements, in the
// order written) with its current, counted from its + node through it to its
// - node, each as solved, with a bound on its rounding.
struct NetlistSolution {
    std::vector<std::string_view> nodes;
    std::vector<std::size_t> sources;
    // The node voltages, then the source currents.
    std::vector<Real> unknowns;
    // How far each unknown may lie from the exact solution of the circuit as
    // typed: within a small share of the unknown itself, since a solution
    // that its doubles cannot certify is solved exactly.
    std::vector<double> bounds;
    // That exact solution, where it was needed.
    std::shared_ptr<const ExactSolution> exact;
    // The refusal, naming it, of the first node voltage or source current
    // that the doubles cannot hold: an answer that gives them all makes it.
    std::optional<std::string> out_of_range;

    std::span<const Real> volts() const { return std::span<const Real>(unknowns).first(nodes.size()); }
    std::span<const Real> currents() const { return std::span<const Real>(unknowns).subspan(nodes.size()); }
    // The voltage of a node of the circuit, 0.0 for ground.
    Real volt_at(std::string_view node) const;
    // The rounding bound of that voltage, 0.0 for ground.
    double volt_bound_at(std::string_view node) const;
    // v(a) - v(b) exactly, where the circuit was solved exactly.
    std::optional<mpq_class> exact_difference(std::string_view a, std::string_view b) const;
};

// Throws the solver's singular-system error for a circuit without one
// solution as typed, and an Unreliable error, in words that name the node or
// the source, for one whose solution the doubles cannot hold or that is too
// large to solve exactly in the time an answer may take. The elements must
// outlive the solution.
NetlistSolution solve_netlist(const Netlist& elements);

// v(a) - v(b) of the circuit exactly, for nodes a and b of it (ground "0"
// included), each element's value read as the shortest decimal that spells
// it, the number its user typed. Decisions that rounding leaves open are
// taken on it. None when the exact circuit has no one solution or its exact
// solve would take longer than an answer may. Bookkeeping beside the
// procedure's own steps, it charges nothing.
std::optional<mpq_class> exact_volt_difference(const Netlist& elements, std::string_view a, std::string_view b);

// The power the sources deliver, in watts, from the solution of the same
// elements: the sum of the sources' powers where its rounding bound shows it
// to its own digits; else the power the resistors dissipate, a sum of terms
// that never cancel, where its bound does; else the power of the circuit as
// typed, exactly. Throws an Unreliable error, in words that name it, where
// that exact solve would take longer than an answer may or the power passes
// the largest double; below the normal doubles it is the least double, for
// the engine to refuse by the output's name.
Real netlist_power_delivered(const Netlist& elements, const NetlistSolution& solution);

// The power the resistors of the circuit as typed dissipate, exactly, each
// element's value read as the shortest decimal that spells it: the sum of
// (v(a) - v(b))^2 / R, terms that never cancel. None when the exact circuit
// has no one solution or its exact solve would take longer than an answer
// may. Bookkeeping beside the procedure's own steps, it charges nothing.
std::optional<mpq_class> exact_dissipated_power(const Netlist& elements);

// max(abs(v) for v in values), the first largest kept; 0.0 for none.
template <std::ranges::contiguous_range Values>
auto largest_magnitude(const Values& values) {
    using N = std::ranges::range_value_t<Values>;
    N best(0.0);
    bool first = true;
    for (const N& v : values) {
        const N m = magnitude(v);
        best = first ? m : larger_of(best, m);
        first = false;
    }
    return best;
}

}  // namespace ee
