#pragma once
// Boolean expressions: the reader that turns text such as "A·B' + C" into a
// tree, its evaluation on a row of the truth table or under given values,
// and the assignment texts that give those values.
//
// A node is a variable, the constant 0 or 1, the negation of a node, or the
// AND, OR or XOR of two or more nodes in written order. NOT binds tightest,
// then AND, then XOR, then OR. Every function throws PyError; a text that
// cannot be read is a Value error with the user's message.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vo/pyops.h"

namespace ee {

// A tree as plain nodes. Evaluating one charges what the runtime charges
// for it on ints: a unit for each negation (1 - x) and one for each operand
// of an XOR (the sum from 0); AND and OR are free. Every operand is
// evaluated before they are combined, so a name without a value is reported
// even where an earlier operand decides, as the Key error of a dict without
// that name.
struct BooleanExpr {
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

    // The distinct variable names in ascending byte order.
    std::vector<std::string> sorted_variables() const;

    // For each variable, its shift n - 1 - i in the row number, i its
    // position among names (the last one when repeated), or -1 without one.
    std::vector<std::int64_t> shifts(std::span<const std::string> names, std::int64_t n) const;

    // 0 or 1 on row r of the truth table of name_count names, the row
    // charged first; a variable without a shift is a name without a value.
    std::int64_t evaluate_row(std::size_t name_count, std::int64_t n, std::span<const std::int64_t> shifts,
                              std::uint64_t r) const;

    // The units of making a row's dict from name to bit, two a name (n - 1,
    // then minus the name's position), and its failure for a negative shift.
    static void charge_row(std::size_t name_count, std::int64_t n);

    // 0 or 1 on row r with the row itself not charged: the second of two
    // trees evaluated on one row.
    std::int64_t evaluate_at(std::span<const std::int64_t> shifts, std::uint64_t r) const;

    // 0 or 1 under a dict from name to 0 or 1, as parse_assignments gives.
    std::int64_t evaluate_boolean(const vo::Value& values) const;

private:
    // The value of a node, bit(i) giving variable i's.
    template <class Bit>
    std::int64_t evaluate_boolean(std::uint32_t node, const Bit& bit) const;

    // The Key error of a dict without the variable's name.
    [[noreturn]] void missing(std::int64_t variable) const;
};

// The tree of the whole text. A text that does not read is a Value error
// with the user's message.
BooleanExpr parse_boolean(const vo::Value& text);

// The tree's variable names as a runtime set, first seen first. The reader
// gathers them as it meets them.
vo::Value collect_variables(const BooleanExpr& tree);

// "A=1, B=0" as a dict from name to 0 or 1, names in first-seen order.
vo::Value parse_assignments(const vo::Value& text);

// 1.0 when the two trees have equal values under the dict, else 0.0. A name
// the dict lacks is the Key error of the first tree that needs it.
vo::Value compare_at_assignment(const BooleanExpr& first, const vo::Value& values, const BooleanExpr& second);

}  // namespace ee
