#pragma once
// The netlist machinery of the DC circuits: the reader that turns a netlist
// text into elements, and the modified nodal analysis that solves them.
//
// An element is a Tuple (kind, name, node_a, node_b, value): kind "R", "V" or
// "I" (the name's first letter upper-cased), the name as written, two
// different node texts ("0" is ground) and a finite Float. A voltage source
// has its + node first; a current source carries its value from node_a
// through itself into node_b. Everything throws PyError.
#include <vector>

#include "vo/py.h"

namespace ee {

// The elements of a netlist text in the order written, or the Value error
// that names the first fault ("cannot read the element '...': ...", "the
// circuit needs at least one resistor", "the circuit needs a ground node
// named 0", ...).
vo::Value parse_netlist(const vo::Value& netlist);

// Tuple (node voltages, source currents): a dict from "0" (0.0) and every
// other node (all-digit names in numeric order, then the rest by bytes) to
// its voltage, and a dict from each voltage source's name to its current,
// counted from its + node through it to its - node. Results within 1e-12 of
// the largest of their kind are exactly 0.0. Throws the solver's
// singular-system error for a circuit without one solution.
vo::Value solve_netlist(const vo::Value& elements);

// The power the sources deliver, in watts, from the two dicts that
// solve_netlist gave for the same elements.
vo::Value netlist_power_delivered(const vo::Value& elements, const vo::Value& node_voltages,
                                  const vo::Value& source_currents);

// max(abs(v) for v in values), the first largest kept; 0.0 for none.
vo::Value largest_magnitude(const std::vector<vo::Value>& values);

}  // namespace ee
