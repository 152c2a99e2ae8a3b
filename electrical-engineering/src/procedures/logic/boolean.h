#pragma once
// Boolean expressions: the reader that turns text such as "A·B' + C" into a
// tree of tuples, and the operations on trees and on assignment texts.
//
// A tree node is a tuple of a tag and a payload: ("var", name),
// ("const", 0 or 1), ("not", node), and ("and" | "or" | "xor", [node, ...])
// with two or more operands in written order. NOT binds tightest, then AND,
// then XOR, then OR. Every function throws PyError; a text that cannot be
// read is a Value error with the user's message.
#include "vo/py.h"

namespace ee {

// The tree of the whole text.
vo::Value parse_boolean(const vo::Value& text);

// The tokens of the text in written order, never empty: "AND", "OR", "XOR",
// "NOT", "(", ")", "'", ("v", name) and ("c", 0 or 1).
vo::Value tokenize_boolean(const vo::Value& text);

// This thread's compiled token pattern.
vo::Value boolean_token_pattern();

// 0 or 1 under a dict from name to 0 or 1; a name the dict lacks is a Key error.
vo::Value evaluate_boolean(const vo::Value& node, const vo::Value& values);

// The set of the tree's variable names added to acc (a new set for None).
vo::Value collect_variables(const vo::Value& node, const vo::Value& acc = vo::Value::none());

// "A=1, B=0" as a dict from name to 0 or 1, names in first-seen order.
vo::Value parse_assignments(const vo::Value& text);

// 1.0 when the two trees agree under values, else 0.0.
vo::Value compare_at_assignment(const vo::Value& first, const vo::Value& values, const vo::Value& second);

// The truth-table row r of the names in order: the name at position i gets
// bit n - 1 - i of r, so the first name is the most significant bit.
vo::Value row_values(const vo::Value& names, const vo::Value& n, const vo::Value& r);

}  // namespace ee
