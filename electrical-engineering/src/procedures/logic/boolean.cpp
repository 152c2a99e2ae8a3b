// Boolean expressions.
//
// [SECTION] token pattern and tokenizer
// [SECTION] parser: OR over XOR over AND over unary, one token of look-ahead
// [SECTION] evaluation, variables, assignments
#include "procedures/logic/boolean.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/logic/steps.h"
#include "vo/pyboundary.h"
#include "vo/pyre.h"

namespace ee {
namespace {

using vo::Value;
using namespace logic_steps;

// Keyword, name, lone 0 or 1, operator; whitespace before each is skipped.
constexpr std::string_view kTokenPattern =
    "\\s*(?:(AND|OR|NOT|XOR)(?![A-Za-z0-9_])|([A-Za-z_][A-Za-z0-9_]*)|([01])(?![\\w.])|"
    "(&&|\\|\\||[&|^~!\u00ac\u00b7*+()'\u2295]))";
constexpr std::int64_t kIgnoreCase = 2;

constexpr std::string_view kAssignmentPattern = "([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*([^,;\\s]+)";

// The token of an operator text; "(", ")" and "'" stand for themselves.
std::string_view operator_token(std::string_view op) {
    if (op == "&&" || op == "&" || op == "\u00b7" || op == "*") return "AND";
    if (op == "||" || op == "|" || op == "+") return "OR";
    if (op == "^" || op == "\u2295") return "XOR";
    if (op == "~" || op == "!" || op == "\u00ac") return "NOT";
    return op;
}

}  // namespace

// [SECTION] token pattern and tokenizer

Value boolean_token_pattern() {
    // Per thread: the compile outcome, kept whatever it was.
    thread_local const vo::PyResult compiled = [] {
        const std::vector<Value> no_args;
        return vo::py_re_call("compile", Value(kTokenPattern), no_args, kIgnoreCase);
    }();
    if (!compiled) vo::throw_py(compiled.error());
    return *compiled;
}

Value tokenize_boolean(const Value& text) {
    const Value s = strip(text);
    const Value pattern = boolean_token_pattern();
    Value pos(0);
    std::vector<Value> tokens;
    while (pos < len(s)) {
        const Value m = method(pattern, "match", {s, pos});
        const bool stuck = m.is_none() || method(m, "end") == pos;
        if (stuck) {
            const Value stop = pos + Value(12);
            const Value excerpt = vo::unwrap(vo::py_slice(s, pos.as_int(), stop.as_int(), std::nullopt));
            refuse("cannot read the Boolean expression at '" + excerpt.as_str() + "'");
        }
        const Value groups = method(m, "groups");
        const Value keyword = at(groups, Value(0));
        const Value name = at(groups, Value(1));
        const Value constant = at(groups, Value(2));
        const Value op = at(groups, Value(3));
        if (!keyword.is_none()) {
            tokens.push_back(method(keyword, "upper"));
        } else if (!name.is_none()) {
            tokens.push_back(tuple_of({Value("v"), name}));
        } else if (!constant.is_none()) {
            tokens.push_back(tuple_of({Value("c"), to_int(constant)}));
        } else {
            tokens.emplace_back(operator_token(op.as_str()));
        }
        pos = method(m, "end");
    }
    if (tokens.empty()) refuse("the expression is empty");
    return list_of(std::move(tokens));
}

// [SECTION] parser

namespace {

// The steps of one parse over its token list and read position.
class BooleanParser {
public:
    explicit BooleanParser(Value tokens) : tokens_(std::move(tokens)), count_(len(tokens_)) {}

    Value expression() { return level(2); }

    // The whole text must be used: a token left over is reported.
    void expect_end() {
        if (!(pos_ == count_)) unexpected(at(tokens_, pos_));
    }

private:
    static constexpr std::string_view kLevels[] = {"AND", "XOR", "OR"};

    Value peek() {
        if (pos_ < count_) return at(tokens_, pos_);
        return Value::none();
    }

    Value take() {
        if (count_ <= pos_) refuse("the Boolean expression ends too early");
        pos_ = vo::unwrap(vo::py_iadd(pos_, Value(1)));
        return at(tokens_, pos_ - Value(1));
    }

    [[noreturn]] static void unexpected(const Value& token) {
        refuse("unexpected " + vo::py_repr(token) + " in the Boolean expression");
    }

    // Level 0 is AND over unary operands, 1 XOR over AND, 2 OR over XOR.
    Value sub(int k) { return k == 0 ? unary() : level(k - 1); }

    Value level(int k) {
        const Value op(kLevels[k]);
        std::vector<Value> operands{sub(k)};
        while (peek() == op) {
            take();
            operands.push_back(sub(k));
        }
        if (operands.size() == 1) return operands.front();
        return tuple_of({method(op, "lower"), list_of(std::move(operands))});
    }

    Value unary() {
        if (peek() == Value("NOT")) {
            take();
            return tuple_of({Value("not"), unary()});
        }
        const Value token = take();
        Value node;
        if (token == Value("(")) {
            node = expression();
            if (!(take() == Value(")"))) refuse("unbalanced parentheses");
        } else if (token.is_tuple()) {
            const Value tag = at(token, Value(0));
            node = tuple_of({Value(tag == Value("v") ? "var" : "const"), at(token, Value(1))});
        } else {
            unexpected(token);
        }
        while (peek() == Value("'")) {
            take();
            node = tuple_of({Value("not"), node});
        }
        return node;
    }

    Value tokens_;
    Value count_;
    Value pos_{0};
};

}  // namespace

Value parse_boolean(const Value& text) {
    BooleanParser parser(tokenize_boolean(text));
    Value tree = parser.expression();
    parser.expect_end();
    return tree;
}

// [SECTION] evaluation, variables, assignments

Value evaluate_boolean(const Value& node, const Value& values) {
    const Value tag = at(node, Value(0));
    if (tag == Value("var")) return at(values, at(node, Value(1)));
    if (tag == Value("const")) return at(node, Value(1));
    if (tag == Value("not")) return Value(1) - evaluate_boolean(at(node, Value(1)), values);
    // Every operand is evaluated before they are combined, so a missing
    // variable is reported even where an earlier operand decides.
    std::vector<Value> results;
    for (const Value& operand : items_of(at(node, Value(1)))) results.push_back(evaluate_boolean(operand, values));
    if (tag == Value("and")) {
        bool all = true;
        for (const Value& v : results) all = all && vo::truthy(v);
        return to_int(Value(all));
    }
    if (tag == Value("or")) {
        bool any = false;
        for (const Value& v : results) any = any || vo::truthy(v);
        return to_int(Value(any));
    }
    // XOR: the parity of the operands.
    const Value sum = vo::unwrap(vo::py_sum(list_of(std::move(results))));
    return sum % Value(2);
}

Value collect_variables(const Value& node, const Value& acc) {
    const Value names = acc.is_none() ? set_of(list_of({})) : acc;
    const Value tag = at(node, Value(0));
    if (tag == Value("var")) {
        method(names, "add", {at(node, Value(1))});
    } else if (tag == Value("not")) {
        collect_variables(at(node, Value(1)), names);
    } else if (contains(tuple_of({Value("and"), Value("or"), Value("xor")}), tag)) {
        for (const Value& operand : items_of(at(node, Value(1)))) collect_variables(operand, names);
    }
    return names;
}

Value parse_assignments(const Value& text) {
    const Value values = vo::new_dict({});
    const std::vector<Value> args{text};
    const Value pairs = vo::unwrap(vo::py_re_call("findall", Value(kAssignmentPattern), args, 0));
    const Value allowed = tuple_of({Value("0"), Value("1")});
    for (const Value& pair : items_of(pairs)) {
        const Value name = at(pair, Value(0));
        const Value digit = at(pair, Value(1));
        if (!contains(allowed, digit)) refuse(name.as_str() + " must be 0 or 1");
        vo::unwrap(vo::py_setitem(values, name, to_int(digit)));
    }
    return values;
}

Value row_values(const Value& names, const Value& n, const Value& r) {
    std::vector<vo::ValuePair> pairs;
    for (const Value& entry : items_of(vo::unwrap(vo::py_enumerate(names)))) {
        const Value i = at(entry, Value(0));
        const Value top = n - Value(1);
        const Value shift = top - i;
        pairs.emplace_back(at(entry, Value(1)), (r >> shift) & Value(1));
    }
    return vo::new_dict(std::move(pairs));
}

Value compare_at_assignment(const Value& first, const Value& values, const Value& second) {
    const Value a = evaluate_boolean(first, values);
    const Value b = evaluate_boolean(second, values);
    return to_float(Value(a == b));
}

}  // namespace ee
