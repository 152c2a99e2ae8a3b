#pragma once
// Series-parallel resistor networks written as text, such as
// "10 + (20 || 30)": the body and self-check of
//   resistor_network  network (text)
// and the reader and reducers of the expression tree they share. A tree is a
// Float (one resistor in ohms) or a tuple ("s" or "p", list of two or more
// trees) for a series or parallel group; "||" binds tighter than "+".
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value resistor_network(std::span<const vo::Value> args);
vo::Value resistor_network_check(const vo::Value& inputs, const vo::Value& outputs);

// The tree of a network text, or a Value error that says what is wrong.
vo::Value parse_network(const vo::Value& text);

// The equivalent resistance of a tree: groups summed exactly, a parallel
// group as 1 / fsum(1 / v).
vo::Value network_resistance(const vo::Value& tree);

// The number of resistors (leaves) of a tree, as an Int.
vo::Value count_resistors(const vo::Value& tree);

// The check's evaluator: a function value of one tree that gives the same
// value as network_resistance and raises worst[0] to the largest deviation
// from 1 of the current shares of any parallel group.
vo::Value make_resistor_network_check_eval(const vo::Value& worst);

}  // namespace ee
