// Series-parallel resistor networks.
//
// [SECTION] helpers
// [SECTION] parse_network: tokens, then a recursive descent
// [SECTION] network_resistance and count_resistors
// [SECTION] resistor_network: the body
// [SECTION] the check's evaluator and the self-check
//
// The reader counts work as the runtime does: every position test, position
// step and sign test is one unit, and so is every reciprocal and share.
#include "procedures/dc/rnet.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/coerce.h"
#include "vo/num.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"
#include "vo/pyre.h"

namespace ee {
namespace {

using vo::Value;

// [SECTION] helpers

// "||" before a lone "|", numbers in their longest form, any other visible
// character a token of its own.
constexpr std::string_view kTokenPattern = R"(\|\||\+|\(|\)|(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][-+]?\d+)?|\S)";
// Digits with an optional fraction, or a fraction alone, then an optional
// exponent: no sign, no unit, no trailing point.
constexpr std::string_view kNumberPattern = R"((?:\d+(?:\.\d+)?|\.\d+)(?:[eE][-+]?\d+)?)";

Value at(const Value& container, const Value& index) { return vo::unwrap(vo::py_getitem(container, index)); }

Value re_call(std::string_view name, std::string_view pattern, const Value& subject) {
    return vo::unwrap(vo::py_re_call(name, Value(pattern), {&subject, 1}, 0));
}

Value exact_sum(std::vector<Value> items) { return vo::unwrap(vo::py_math_fsum(vo::new_list(std::move(items)))); }

bool is_leaf(const Value& node) { return node.is_float(); }

Value tag_of(const Value& node) { return at(node, Value(0)); }

std::vector<Value> branches_of(const Value& node) { return items_of(at(node, Value(1))); }

// 1 / fsum(1 / v): the same steps wherever a parallel group is reduced,
// the reciprocals in units of the largest one's power of two, so that their
// sum does not pass the doubles where the group's value does not.
Value parallel_value(const std::vector<Value>& values) {
    int e = 0;
    Value total = exact_sum(reciprocals_in_units(values, e));
    return times_two_to(Value(1.0) / total, -e);
}

// [SECTION] parse_network

class NetworkReader {
public:
    explicit NetworkReader(const Value& text)
        : text_(text), tokens_(re_call("findall", kTokenPattern, text)), count_(vo::unwrap(vo::py_len(tokens_))) {}

    Value read() {
        Value tree = parse_network_sum();
        if (!(position_ == count_))
            refuse("unexpected " + vo::py_repr(at(tokens_, position_)) + " in the network expression");
        return tree;
    }

private:
    Value token_peek() {
        if (position_ < count_) return at(tokens_, position_);
        return Value::none();
    }

    Value network_take() {
        if (count_ <= position_) refuse("the network expression ends too early (unbalanced parentheses?)");
        position_ = position_ + Value(1);
        Value passed = position_ - Value(1);
        return at(tokens_, passed);
    }

    // One group of the operands joined by sign, or the operand alone.
    template <class Operand>
    Value joined(const char* sign, const char* tag, Operand operand) {
        std::vector<Value> items{(this->*operand)()};
        while (token_peek() == Value(sign)) {
            network_take();
            items.push_back((this->*operand)());
        }
        if (items.size() == 1) return items.front();
        return vo::new_tuple({Value(tag), vo::new_list(std::move(items))});
    }

    Value parse_network_sum() { return joined("+", "s", &NetworkReader::parse_network_parallel); }

    Value parse_network_parallel() { return joined("||", "p", &NetworkReader::parse_network_atom); }

    Value parse_network_atom() {
        const Value t = token_peek();
        if (t == "("_key) {
            network_take();
            Value inner = parse_network_sum();
            const Value closing = network_take();
            // What stands where the ")" should is what could not be read: a
            // unit letter, a second value, a lone "|".
            if (!(closing == ")"_key)) refuse("unexpected " + vo::py_repr(closing) + " in the network expression");
            return inner;
        }
        if (t.is_none()) refuse(missing_at_end());
        if (!vo::truthy(re_call("fullmatch", kNumberPattern, t)))
            refuse("expected a resistance value, found " + vo::py_repr(t));
        network_take();
        Value v = vo::unwrap(vo::py_float(t));
        if (!(Value(0) < v) || !vo::truthy(vo::math::isfinite(v))) refuse("every resistance must be positive");
        // A subnormal resistance has lost its digits: refused where it is
        // read, as every other box refuses one.
        if (vo::lost_below_doubles(v.as_float(), t.as_str()))
            refuse(vo::below_normal_doubles("the resistance " + vo::py_repr(t), "ohm"));
        return v;
    }

    // What is missing when the text ends where a resistance should come: the
    // user's own text names the place.
    std::string missing_at_end() {
        if (vo::py_eq(count_, Value(0)))
            return "the network is empty: write at least two resistances joined by + or ||, for example 10 + 20";
        const Value last = at(tokens_, count_ - Value(1));
        return "a resistance value is missing after the last " + vo::py_repr(last) + " in " + vo::py_repr(text_);
    }

    Value text_;
    Value tokens_;
    Value count_;
    Value position_{0};
};

}  // namespace

Value parse_network(const Value& text) { return NetworkReader(text).read(); }

// [SECTION] network_resistance and count_resistors

namespace {

// The network as written, each value as float() reads it and each group
// inside another in parentheses: how a refusal names a branch.
std::string network_text(const Value& tree, bool inner = false) {
    if (is_leaf(tree)) return vo::float_repr(tree.as_float());
    std::string out;
    for (const Value& branch : branches_of(tree)) {
        if (!out.empty()) out += tag_of(tree) == "s"_key ? " + " : " || ";
        out += network_text(branch, true);
    }
    return inner ? "(" + out + ")" : out;
}

// A series group whose sum passes the largest double. A sum of positive
// resistances is at least each of them, so where no parallel group holds
// the group the equivalent lies there too, and is named; inside one the
// group's value may still lie within the doubles, and the branch is named.
[[noreturn]] void refuse_series_beyond(const Value& group, bool in_parallel) {
    if (!in_parallel) refuse_unreliable(vo::beyond_largest_double("equivalent", "ohm"));
    refuse_unreliable(vo::beyond_largest_double("the resistance of the branch " + network_text(group, true), "ohm") +
                      ", inside a parallel group");
}

Value resistance_of(const Value& tree, bool in_parallel) {
    if (is_leaf(tree)) return tree;
    const bool series = tag_of(tree) == "s"_key;
    std::vector<Value> values;
    for (const Value& branch : branches_of(tree)) values.push_back(resistance_of(branch, in_parallel || !series));
    if (!series) return parallel_value(values);
    Value sum = exact_sum(std::move(values));
    if (!std::isfinite(sum.as_float())) refuse_series_beyond(tree, in_parallel);
    return sum;
}

}  // namespace

Value network_resistance(const Value& tree) { return resistance_of(tree, false); }

Value count_resistors(const Value& tree) {
    if (is_leaf(tree)) return Value(1);
    Value total(0);
    for (const Value& branch : branches_of(tree)) total = total + count_resistors(branch);
    return total;
}

// [SECTION] resistor_network

Value resistor_network(std::span<const Value> args) {
    const Value tree = parse_network(args[0]);
    if (is_leaf(tree))
        refuse(vo::py_repr(args[0]) + " is a single resistor: a network needs at least two, joined by + or ||");
    Value equivalent = network_resistance(tree);
    Value resistors = vo::unwrap(vo::py_float(count_resistors(tree)));
    return dict_of({{"equivalent"_key, equivalent}, {"resistors"_key, resistors}});
}

// [SECTION] the check's evaluator and the self-check

namespace {

// One node's value for the check: a leaf is itself, a group is evaluated item
// by item through `self`, the check's function value.
Value resistor_network_check_eval(const Value& node, const Value& worst, const vo::RecursiveFnSlotRef& self_slot) {
    if (is_leaf(node)) return node;
    const Value self = vo::unwrap(vo::recursive_fn_get(self_slot));
    std::vector<Value> values;
    for (const Value& branch : branches_of(node)) values.push_back(vo::unwrap(vo::py_call(self, {&branch, 1})));
    if (tag_of(node) == "s"_key) return exact_sum(std::move(values));
    Value r = parallel_value(values);
    // The branches' shares of the group's current add up to one.
    std::vector<Value> shares;
    shares.reserve(values.size());
    for (const Value& v : values) shares.push_back(r / v);
    Value share_sum = exact_sum(std::move(shares));
    Value deviation = abs_of(share_sum - Value(1.0));
    const Value candidates[] = {at(worst, Value(0)), deviation};
    vo::unwrap(vo::py_setitem(worst, Value(0), largest(candidates)));
    return r;
}

}  // namespace

Value make_resistor_network_check_eval(const Value& worst) {
    // It reaches itself through a weak slot, so it does not keep itself alive.
    const vo::RecursiveFnSlotRef slot = vo::new_recursive_fn_slot();
    Value eval = vo::new_function([slot, worst](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&]() -> Value {
            const Value node = call_args.empty() ? Value::none() : call_args[0];
            return resistor_network_check_eval(node, worst, slot);
        });
    });
    vo::bind_recursive_fn(slot, eval);
    return eval;
}

// The worst share deviation of any parallel group, the equivalent against a
// second evaluation, and the count against the leaves; the largest of three.
Value resistor_network_check(const Value& inputs, const Value& outputs) {
    const Value tree = parse_network(item(inputs, "network"));
    const Value worst = vo::new_list({Value(0.0)});
    const Value eval = make_resistor_network_check_eval(worst);
    const Value value = vo::unwrap(vo::py_call(eval, {&tree, 1}));
    Value term_equivalent = rel_diff(item(outputs, "equivalent"), value);
    const Value get_args[] = {"resistors"_key, count_resistors(tree)};
    const Value given = vo::unwrap(vo::py_call_method(outputs, "get", get_args));
    Value count_gap = given - count_resistors(tree);
    Value term_count = abs_of(count_gap);
    const Value terms[] = {at(worst, Value(0)), term_equivalent, term_count};
    return largest(terms);
}

}  // namespace ee
