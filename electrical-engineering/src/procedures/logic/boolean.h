#pragma once
// Boolean expressions: the reader that turns text such as "A·B' + C" into a
// tree of tuples, and the operations on trees and on assignment texts.
//
// A tree node is a tuple of a tag and a payload: ("var", name),
// ("const", 0 or 1), ("not", node), and ("and" | "or" | "xor", [node, ...])
// with two or more operands in written order. NOT binds tightest, then AND,
// then XOR, then OR. Every function throws PyError; a text that cannot be
// read is a Value error with the user's message.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vo/pyops.h"

namespace ee {

// A tree as plain nodes, for the procedures that evaluate one on every row of
// its truth table. Evaluating it charges the work units and raises the
// errors of evaluate_boolean on the same tree.
struct BooleanTree {
    enum class Op : std::uint8_t { Var, Const, Not, And, Or, Xor };
    struct Node {
        Op op;
        std::int64_t value;  // the variable's index or the constant
        std::uint32_t first;  // operands[first, first + count) for Not, And, Or, Xor
        std::uint32_t count;
    };
    std::vector<Node> nodes;
    std::vector<std::uint32_t> operands;
    std::vector<std::string> variables;  // first seen first
    std::uint32_t root = 0;

    // The tree of the whole text. A text that does not read is a Value error
    // with the user's message.
    static BooleanTree read(const vo::Value& text);

    // The distinct variable names in ascending byte order.
    std::vector<std::string> sorted_variables() const;

    // For each variable, its shift n - 1 - i in the row number, i its
    // position among names (the last one when repeated), or -1 without one.
    std::vector<std::int64_t> shifts(std::span<const std::string> names, std::int64_t n) const;

    // 0 or 1 on row r: the dict of row_values(names, n, r) over name_count
    // names is charged first, then the tree is evaluated as evaluate_boolean
    // does, a variable without a shift failing as the dict's missing key.
    std::int64_t evaluate_row(std::size_t name_count, std::int64_t n, std::span<const std::int64_t> shifts,
                              std::uint64_t r) const;

    // The units row_values charges for a row of name_count names, and its
    // failure for a negative shift.
    static void charge_row(std::size_t name_count, std::int64_t n);

    // 0 or 1 on row r with the row itself not charged: the second of two
    // trees evaluated on one row.
    std::int64_t evaluate_at(std::span<const std::int64_t> shifts, std::uint64_t r) const {
        return evaluate(root, shifts, r);
    }

private:
    std::int64_t evaluate(std::uint32_t node, std::span<const std::int64_t> shifts, std::uint64_t r) const;
};

// The tree of the whole text in tuples: BooleanTree::read's tree.
vo::Value parse_boolean(const vo::Value& text);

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
