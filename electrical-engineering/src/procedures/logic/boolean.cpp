// Boolean expressions.
//
// [SECTION] token pattern and tokenizer
// [SECTION] parser: OR over XOR over AND over unary, one token of look-ahead
// [SECTION] evaluation, variables, assignments
// [SECTION] plain trees: reading, binding and evaluating rows
#include "procedures/logic/boolean.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/logic/steps.h"
#include "procedures/real.h"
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

// The grammar, written once: OR over XOR over AND over unary operands, NOT
// and the postfix prime binding tightest, one token of look-ahead. Steps
// reads the tokens, charging as it reads, and builds the nodes.
template <class Steps>
class BooleanGrammar {
public:
    using Node = typename Steps::Node;

    explicit BooleanGrammar(Steps& steps) : steps_(steps) {}

    Node expression() { return level(2); }

private:
    static constexpr std::string_view kLevels[] = {"AND", "XOR", "OR"};

    // Level 0 is AND over unary operands, 1 XOR over AND, 2 OR over XOR.
    Node sub(int k) { return k == 0 ? unary() : level(k - 1); }

    Node level(int k) {
        std::vector<Node> operands{sub(k)};
        while (steps_.next_is(kLevels[k])) {
            steps_.take();
            operands.push_back(sub(k));
        }
        if (operands.size() == 1) return operands.front();
        return steps_.combine(kLevels[k], std::move(operands));
    }

    Node unary() {
        if (steps_.next_is("NOT")) {
            steps_.take();
            return steps_.negate(unary());
        }
        const auto token = steps_.take();
        Node node{};
        if (steps_.is(token, "(")) {
            node = expression();
            if (!steps_.is(steps_.take(), ")")) steps_.unbalanced();
        } else {
            node = steps_.operand(token);
        }
        while (steps_.next_is("'")) {
            steps_.take();
            node = steps_.negate(node);
        }
        return node;
    }

    Steps& steps_;
};

// The grammar's steps on the runtime's token list: tuples for nodes, the
// read position an Int whose comparisons and steps are charged.
class ValueSteps {
public:
    using Node = Value;

    explicit ValueSteps(Value tokens) : tokens_(std::move(tokens)), count_(len(tokens_)) {}

    bool next_is(std::string_view word) { return is(peek(), word); }

    Value take() {
        if (count_ <= pos_) refuse("the Boolean expression ends too early");
        pos_ = vo::unwrap(vo::py_iadd(pos_, Value(1)));
        return at(tokens_, pos_ - Value(1));
    }

    // token == word, free as the runtime's ==, without a Str made for the word.
    static bool is(const Value& token, std::string_view word) { return token.is_str() && token.as_str() == word; }

    static Value combine(std::string_view op, std::vector<Value> operands) {
        return tuple_of({method(Value(op), "lower"), list_of(std::move(operands))});
    }

    static Value negate(const Value& node) { return tuple_of({Value("not"), node}); }

    static Value operand(const Value& token) {
        if (!token.is_tuple()) unexpected(token);
        const Value tag = at(token, Value(0));
        return tuple_of({Value(tag == Value("v") ? "var" : "const"), at(token, Value(1))});
    }

    [[noreturn]] static void unbalanced() { refuse("unbalanced parentheses"); }

    // The whole text must be used: a token left over is reported.
    void expect_end() {
        if (!(pos_ == count_)) unexpected(at(tokens_, pos_));
    }

private:
    Value peek() {
        if (pos_ < count_) return at(tokens_, pos_);
        return Value::none();
    }

    [[noreturn]] static void unexpected(const Value& token) {
        refuse("unexpected " + vo::py_repr(token) + " in the Boolean expression");
    }

    Value tokens_;
    Value count_;
    Value pos_{0};
};

}  // namespace

Value parse_boolean(const Value& text) {
    ValueSteps steps(tokenize_boolean(text));
    Value tree = BooleanGrammar(steps).expression();
    steps.expect_end();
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

// [SECTION] plain trees

namespace {

using Op = BooleanTree::Op;

// A text the plain reader leaves to the runtime's reader: a character that
// only the full pattern classifies, or a text that does not read.
struct LeftToRuntime {};

struct Token {
    enum class Kind : std::uint8_t { Word, Open, Close, Prime, Var, Const } kind;
    std::string_view text;  // the operator word, or the variable's name
    std::int64_t constant = 0;
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The next character is a name character (or, for a constant, also ".");
// anything outside ASCII is left to the runtime's pattern.
bool followed_by(std::string_view s, std::size_t at, bool dot_too) {
    if (at >= s.size()) return false;
    const char c = s[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
        const bool known = s.substr(at, 2) == "\u00b7" || s.substr(at, 2) == "\u00ac" || s.substr(at, 3) == "\u2295";
        if (!known) throw LeftToRuntime{};
        return false;
    }
    return is_name_char(c) || (dot_too && c == '.');
}

// The tokens of the token pattern over ASCII text and the three operators
// "·", "¬" and "⊕", with the tokenizer's comparison pos < len(s) before each.
std::vector<Token> plain_tokens(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (Counted(static_cast<double>(pos)) < Counted(static_cast<double>(s.size()))) {
        while (pos < s.size() && is_space(s[pos])) ++pos;
        if (pos >= s.size()) throw LeftToRuntime{};
        const std::string_view rest = s.substr(pos);
        std::size_t end = pos;
        while (end < s.size() && is_name_char(s[end])) ++end;
        const std::string_view word = s.substr(pos, end - pos);
        std::string upper(word);
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (is_name_start(s[pos])) {
            const bool keyword = upper == "AND" || upper == "OR" || upper == "NOT" || upper == "XOR";
            followed_by(s, end, false);  // a character outside ASCII after a word is the pattern's to judge
            if (keyword) {
                for (const std::string_view k : {"AND", "OR", "NOT", "XOR"})
                    if (upper == k) tokens.push_back({Token::Kind::Word, k});
            } else {
                tokens.push_back({Token::Kind::Var, word});
            }
            pos = end;
            continue;
        }
        if ((rest[0] == '0' || rest[0] == '1') && !followed_by(s, pos + 1, true)) {
            tokens.push_back({Token::Kind::Const, {}, rest[0] - '0'});
            ++pos;
            continue;
        }
        struct Operator {
            std::string_view text;
            Token::Kind kind;
            std::string_view word;
        };
        static constexpr Operator kOperators[] = {
            {"&&", Token::Kind::Word, "AND"}, {"||", Token::Kind::Word, "OR"},   {"&", Token::Kind::Word, "AND"},
            {"|", Token::Kind::Word, "OR"},   {"^", Token::Kind::Word, "XOR"},   {"~", Token::Kind::Word, "NOT"},
            {"!", Token::Kind::Word, "NOT"},  {"\u00ac", Token::Kind::Word, "NOT"}, {"\u00b7", Token::Kind::Word, "AND"},
            {"*", Token::Kind::Word, "AND"},  {"+", Token::Kind::Word, "OR"},    {"(", Token::Kind::Open, "("},
            {")", Token::Kind::Close, ")"},   {"'", Token::Kind::Prime, "'"},    {"\u2295", Token::Kind::Word, "XOR"},
        };
        const Operator* found = nullptr;
        for (const Operator& op : kOperators)
            if (rest.starts_with(op.text)) {
                found = &op;
                break;
            }
        if (!found) throw LeftToRuntime{};
        tokens.push_back({found->kind, found->word});
        pos += found->text.size();
    }
    if (tokens.empty()) throw LeftToRuntime{};
    return tokens;
}

// The grammar's steps on plain tokens, building a BooleanTree. The read
// position takes the runtime's steps on Counted numbers, so a read costs
// what it costs on Values; a text that does not read is left to the
// runtime's reader, which words why.
class PlainSteps {
public:
    using Node = std::uint32_t;

    PlainSteps(std::vector<Token> tokens, BooleanTree& tree)
        : tokens_(std::move(tokens)), tree_(tree), count_(static_cast<double>(tokens_.size())) {}

    bool next_is(std::string_view word) {
        const Token* t = peek();
        return t && t->kind != Token::Kind::Var && t->kind != Token::Kind::Const && t->text == word;
    }

    const Token& take() {
        if (count_ <= pos_) throw LeftToRuntime{};
        pos_ = pos_ + Counted(1.0);
        const Counted at = pos_ - Counted(1.0);
        return tokens_[static_cast<std::size_t>(at.x)];
    }

    static bool is(const Token& token, std::string_view word) {
        return token.kind != Token::Kind::Var && token.kind != Token::Kind::Const && token.text == word;
    }

    Node combine(std::string_view op, std::vector<Node> operands) {
        return add(op == "AND" ? Op::And : op == "XOR" ? Op::Xor : Op::Or, 0, operands);
    }

    Node negate(Node node) { return add(Op::Not, 0, std::span(&node, 1)); }

    Node operand(const Token& token) {
        if (token.kind == Token::Kind::Var) return add(Op::Var, variable(token.text), {});
        if (token.kind == Token::Kind::Const) return add(Op::Const, token.constant, {});
        throw LeftToRuntime{};
    }

    [[noreturn]] static void unbalanced() { throw LeftToRuntime{}; }

    void expect_end() {
        if (!(pos_ == count_)) throw LeftToRuntime{};
    }

private:
    const Token* peek() {
        if (pos_ < count_) return &tokens_[static_cast<std::size_t>(pos_.x)];
        return nullptr;
    }

    std::uint32_t add(Op op, std::int64_t value, std::span<const std::uint32_t> operands) {
        const auto first = static_cast<std::uint32_t>(tree_.operands.size());
        tree_.operands.insert(tree_.operands.end(), operands.begin(), operands.end());
        tree_.nodes.push_back({op, value, first, static_cast<std::uint32_t>(operands.size())});
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }

    std::int64_t variable(std::string_view name) {
        auto& names = tree_.variables;
        const auto at = std::find(names.begin(), names.end(), name);
        if (at != names.end()) return at - names.begin();
        names.emplace_back(name);
        return static_cast<std::int64_t>(names.size() - 1);
    }

    std::vector<Token> tokens_;
    BooleanTree& tree_;
    Counted count_;
    Counted pos_{0.0};
};

// The plain form of a tree that parse_boolean made.
std::uint32_t add_runtime_node(BooleanTree& tree, const Value& node) {
    const std::vector<Value>& parts = node.as_tuple().items;
    const std::string& tag = parts[0].as_str();
    std::vector<std::uint32_t> operands;
    Op op = Op::Var;
    std::int64_t value = 0;
    if (tag == "var") {
        auto& names = tree.variables;
        const std::string& name = parts[1].as_str();
        const auto at = std::find(names.begin(), names.end(), name);
        value = at - names.begin();
        if (at == names.end()) names.push_back(name);
    } else if (tag == "const") {
        op = Op::Const;
        value = parts[1].as_int();
    } else if (tag == "not") {
        op = Op::Not;
        operands.push_back(add_runtime_node(tree, parts[1]));
    } else {
        op = tag == "and" ? Op::And : (tag == "or" ? Op::Or : Op::Xor);
        for (const Value& operand : items_of(parts[1])) operands.push_back(add_runtime_node(tree, operand));
    }
    const auto first = static_cast<std::uint32_t>(tree.operands.size());
    tree.operands.insert(tree.operands.end(), operands.begin(), operands.end());
    tree.nodes.push_back({op, value, first, static_cast<std::uint32_t>(operands.size())});
    return static_cast<std::uint32_t>(tree.nodes.size() - 1);
}

}  // namespace

BooleanTree BooleanTree::read(const Value& text) {
    if (text.is_str()) {
        const Value s = strip(text);
        BooleanTree tree;
        try {
            counted_stretch([&] {
                PlainSteps steps(plain_tokens(s.as_str()), tree);
                tree.root = BooleanGrammar(steps).expression();
                steps.expect_end();
            });
            return tree;
        } catch (const LeftToRuntime&) {
            // The runtime's reader reads it, or words why not, charging from the start.
        }
    }
    BooleanTree tree;
    tree.root = add_runtime_node(tree, parse_boolean(text));
    return tree;
}

std::vector<std::string> BooleanTree::sorted_variables() const {
    std::vector<std::string> names = variables;
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::int64_t> BooleanTree::shifts(std::span<const std::string> names, std::int64_t n) const {
    std::vector<std::int64_t> out;
    for (const std::string& v : variables) {
        const auto at = std::find(names.rbegin(), names.rend(), v);
        out.push_back(at == names.rend() ? -1 : n - 1 - static_cast<std::int64_t>(names.rend() - at - 1));
    }
    return out;
}

void BooleanTree::charge_row(std::size_t name_count, std::int64_t n) {
    // row_values: n - 1, then minus i, for each name; a shift below 0 fails.
    for (std::size_t i = 0; i < name_count; ++i) {
        charge_work(2);
        if (n - 1 - static_cast<std::int64_t>(i) < 0) vo::throw_py(vo::PyErr::value("negative shift count"));
    }
}

std::int64_t BooleanTree::evaluate_row(std::size_t name_count, std::int64_t n, std::span<const std::int64_t> shifts,
                                       std::uint64_t r) const {
    charge_row(name_count, n);
    return evaluate(root, shifts, r);
}

std::int64_t BooleanTree::evaluate(std::uint32_t index, std::span<const std::int64_t> shifts, std::uint64_t r) const {
    const Node& node = nodes[index];
    switch (node.op) {
    case Op::Var: {
        const std::int64_t shift = shifts[static_cast<std::size_t>(node.value)];
        if (shift < 0) {
            // The dict of the row has no such name: its Key error.
            const vo::PyResult missing = vo::py_getitem(vo::new_dict({}), Value(variables[node.value]));
            vo::throw_py(missing.error());
        }
        return shift < 64 ? static_cast<std::int64_t>((r >> shift) & 1) : 0;
    }
    case Op::Const: return node.value;
    case Op::Not: {
        const std::int64_t v = evaluate(operands[node.first], shifts, r);
        charge_work(1);
        return 1 - v;
    }
    default: break;
    }
    bool all = true;
    bool any = false;
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < node.count; ++i) {
        const std::int64_t v = evaluate(operands[node.first + i], shifts, r);
        all = all && v != 0;
        any = any || v != 0;
        sum += v;
    }
    if (node.op == Op::And) return all ? 1 : 0;
    if (node.op == Op::Or) return any ? 1 : 0;
    charge_work(node.count);  // the sum, one addition per operand from 0
    return sum % 2;
}

}  // namespace ee
