// Boolean expressions.
//
// [SECTION] token pattern and tokenizer
// [SECTION] parser: OR over XOR over AND over unary, one token of look-ahead
// [SECTION] assignments
// [SECTION] evaluation: on rows and under assignments
#include "procedures/logic/boolean.h"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/logic/steps.h"
#include "procedures/real.h"
#include "vo/defect.h"
#include "vo/pyboundary.h"
#include "vo/printing.h"
#include "vo/pyre.h"
#include "vo/text.h"
#include "vo/utf8.h"

namespace ee {
namespace {

using vo::Value;
using namespace logic_steps;
using Op = BooleanExpr::Op;

// [SECTION] token pattern and tokenizer

constexpr std::string_view kAssignmentPattern = "([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*([^,;\\s]+)";

// One token: a symbol ("AND", "OR", "XOR", "NOT", "(", ")" or "'"), a
// variable's name, or the constant 0 or 1.
struct BooleanToken {
    enum class Kind : std::uint8_t { Symbol, Var, Const } kind;
    std::string_view text;  // the symbol, or the name inside the read text
    std::int64_t constant = 0;
    std::size_t begin = 0, end = 0;  // its bytes in the read text, as typed
};

// A piece of the user's text quoted in a message: in single quotes, or in
// double quotes when it holds a single quote itself.
std::string quoted(std::string_view typed) {
    const char mark = typed.find('\'') == std::string_view::npos ? '\'' : '"';
    return mark + std::string(typed) + mark;
}

// The operators and the symbol each stands for, a longer spelling before
// its own first character.
struct Operator {
    std::string_view text;
    std::string_view symbol;
};
constexpr Operator kOperators[] = {
    {"&&", "AND"}, {"||", "OR"}, {"&", "AND"}, {"|", "OR"}, {"^", "XOR"}, {"~", "NOT"},
    {"!", "NOT"}, {"\u00ac", "NOT"}, {"\u00b7", "AND"}, {"*", "AND"}, {"+", "OR"}, {"(", "("},
    {")", ")"}, {"'", "'"}, {"\u2295", "XOR"},
};

const Operator* operator_at(std::string_view rest) {
    for (const Operator& op : kOperators)
        if (rest.starts_with(op.text)) return &op;
    return nullptr;
}

// The character classes of the tokens: spaces between tokens, the first
// and the later characters of a name, and what may not follow a lone 0 or 1.
// The texts are the classes as the runtime's regular expressions write them.
enum class CharClass : std::uint8_t { Space, NameStart, NameChar, WordOrDot };

constexpr std::string_view kClassPatterns[] = {"\\s", "[A-Za-z_]", "[A-Za-z0-9_]", "[\\w.]"};

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

bool ascii_in(CharClass k, char c) {
    switch (k) {
    case CharClass::Space: return c == ' ' || (c >= '\t' && c <= '\r');
    case CharClass::NameStart: return is_name_start(c);
    case CharClass::NameChar: return is_name_char(c);
    case CharClass::WordOrDot: return is_name_char(c) || c == '.';
    }
    return false;
}

// This thread's compiled class of the token pattern, case ignored as in every
// Boolean text; compiled on its first use in the thread.
const vo::RePattern& boolean_token_pattern(CharClass k) {
    thread_local const std::expected<vo::RePatternRef, vo::PyErr> compiled[] = {
        vo::re_compile(kClassPatterns[0], vo::kReIgnoreCase), vo::re_compile(kClassPatterns[1], vo::kReIgnoreCase),
        vo::re_compile(kClassPatterns[2], vo::kReIgnoreCase), vo::re_compile(kClassPatterns[3], vo::kReIgnoreCase)};
    const auto& c = compiled[static_cast<std::size_t>(k)];
    if (!c) vo::throw_py(c.error());
    return **c;
}

// Whether the character at s[at] is in the class. ASCII is decided here;
// beyond it Unicode decides which characters are spaces, letters and digits
// and which letters ignore case alike, and the regular-expression engine is
// asked, so that a name or a space reads as the runtime's patterns read it.
// No operator is a space, a letter, a digit or "_", so the engine is spared
// the three operators outside ASCII.
bool in_class(CharClass k, std::string_view s, std::size_t at) {
    if (at >= s.size()) return false;
    if (static_cast<unsigned char>(s[at]) < 0x80) return ascii_in(k, s[at]);
    if (operator_at(s.substr(at))) return false;
    std::size_t end = at;
    const char32_t c = vo::text::next_char(s, end);
    // The pattern engine's own list of spaces still holds U+180E, a format
    // character now; a space is what Unicode calls White_Space.
    if (k == CharClass::Space) return vo::text::is_white_space(c);
    const auto found = vo::re_search_bytes(boolean_token_pattern(k), vo::ReProgramKind::FullyAnchored, s.substr(at, end - at), 0,
                                           end - at);
    VO_ASSERT(found.has_value(), "a class search on one well-formed character");
    return found->has_value();
}

// The end and the symbol of the keyword AND, OR, NOT or XOR, in any letter
// case, at s[at] and not followed by a name character.
// No letter outside ASCII matches one of them however case is ignored.
std::optional<std::pair<std::size_t, std::string_view>> keyword_at(std::string_view s, std::size_t at) {
    static constexpr std::string_view kKeywords[] = {"AND", "OR", "NOT", "XOR"};
    for (const std::string_view k : kKeywords) {
        if (s.size() - at < k.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size(); ++i) same = same && (s[at + i] & ~0x20) == k[i];
        if (same && !in_class(CharClass::NameChar, s, at + k.size())) return std::pair{at + k.size(), k};
    }
    return std::nullopt;
}

// Whether the text is well-formed UTF-8, as the engine requires.
bool well_formed(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t from = at;
        if (vo::text::next_char(s, at) == 0xFFFD && s.substr(from, at - from) != "\uFFFD") return false;
    }
    return true;
}

// The tokens of a stripped text in written order, never none. Each token
// is what the pattern
//   \s*(?:(AND|OR|NOT|XOR)(?![A-Za-z0-9_])|([A-Za-z_][A-Za-z0-9_]*)|([01])(?![\w.])|
//       (&&|\|\||[&|^~!\u00ac\u00b7*+()'\u2295]))
// matches with case ignored where the last token ended: a keyword, a
// name, a lone 0 or 1, an operator. The position is compared and stepped as
// a runtime Int would be, so a read costs the units the budget has always
// counted for it.
std::vector<BooleanToken> tokenize_boolean(const Value& s) {
    const std::string_view text = s.as_str();
    const Counted length(static_cast<double>(len(s).as_int()));
    Counted pos(0.0);  // in characters
    std::size_t at = 0;  // in bytes
    std::vector<BooleanToken> tokens;
    const bool readable = well_formed(text);
    while (pos < length) {
        if (!readable) {
            // The engine refuses it at the first token, in its own words.
            vo::unwrap(vo::re_run_match(boolean_token_pattern(CharClass::Space), "match", s, 0, std::nullopt));
            VO_ASSERT(false, "the engine refuses text that is not UTF-8");
        }
        std::size_t p = at;
        while (in_class(CharClass::Space, text, p)) vo::text::next_char(text, p);
        std::size_t end = p;
        if (const auto keyword = keyword_at(text, p)) {
            end = keyword->first;
            tokens.push_back({BooleanToken::Kind::Symbol, keyword->second, 0, p, end});
        } else if (in_class(CharClass::NameStart, text, p)) {
            vo::text::next_char(text, end);
            while (in_class(CharClass::NameChar, text, end)) vo::text::next_char(text, end);
            tokens.push_back({BooleanToken::Kind::Var, text.substr(p, end - p), 0, p, end});
        } else if (p < text.size() && (text[p] == '0' || text[p] == '1') && !in_class(CharClass::WordOrDot, text, p + 1)) {
            end = p + 1;
            tokens.push_back({BooleanToken::Kind::Const, {}, text[p] - '0', p, end});
        } else if (const Operator* op = operator_at(text.substr(p))) {
            end = p + op->text.size();
            tokens.push_back({BooleanToken::Kind::Symbol, op->symbol, 0, p, end});
        } else {
            const Counted stop = pos + Counted(12.0);
            const auto from = static_cast<std::int64_t>(pos.x);
            const Value excerpt = vo::unwrap(vo::py_slice(s, from, static_cast<std::int64_t>(stop.x), std::nullopt));
            refuse("cannot read the Boolean expression at '" + vo::text::shown_text(excerpt.as_str()) + "'");
        }
        pos = Counted(pos.x + static_cast<double>(vo::text::char_count(text.substr(at, end - at))));
        at = end;
    }
    if (tokens.empty()) refuse("the expression is empty");
    return tokens;
}

// [SECTION] parser

// Reads tokens into a tree by the grammar: OR over XOR over AND over unary
// operands, NOT and the postfix prime binding tightest, one token of
// look-ahead. Like the tokenizer's, the read position is a runtime Int's:
// a look-ahead compares it with the count; taking a token compares it,
// steps it on and steps back to the token's index.
class Reader {
public:
    Reader(std::string_view text, std::vector<BooleanToken> tokens, BooleanExpr& tree)
        : text_(text), tokens_(std::move(tokens)), tree_(tree), count_(static_cast<double>(tokens_.size())) {}

    std::uint32_t expression() { return parse_boolean_level(2); }

    // The whole text must be used. What is left after a complete expression
    // starts another operand, so an operator is missing before it; or it is
    // a ')' that closes nothing.
    void expect_end() {
        if (pos_ == count_) return;
        const auto at = static_cast<std::size_t>(pos_.x);
        const BooleanToken& next = tokens_[at];
        if (is(next, ")")) refuse("unbalanced parentheses: " + quoted(typed(at, at + 1)) + " closes nothing");
        missing_operator(at);
    }

private:
    static constexpr std::string_view kLevels[] = {"AND", "XOR", "OR"};
    static constexpr Op kOps[] = {Op::And, Op::Xor, Op::Or};

    // Level 0 is AND over unary operands, 1 XOR over AND, 2 OR over XOR.
    std::uint32_t sub(int k) { return k == 0 ? parse_boolean_unary() : parse_boolean_level(k - 1); }

    std::uint32_t parse_boolean_level(int k) {
        const std::uint32_t first = sub(k);
        std::vector<std::uint32_t> operands;  // none made for a lone operand
        while (next_is(kLevels[k])) {
            boolean_take();
            if (operands.empty()) operands.push_back(first);
            operands.push_back(sub(k));
        }
        if (operands.empty()) return first;
        return add(kOps[k], 0, operands);
    }

    std::uint32_t parse_boolean_unary() {
        const auto first = static_cast<std::size_t>(pos_.x);
        const std::uint32_t node = postfixed();
        last_operand_ = {first, static_cast<std::size_t>(pos_.x)};
        return node;
    }

    std::uint32_t postfixed() {
        if (next_is("NOT")) {
            boolean_take();
            return negate(parse_boolean_unary());
        }
        const BooleanToken& token = boolean_take();
        std::uint32_t node = 0;
        if (is(token, "(")) {
            node = expression();
            const BooleanToken& closing = boolean_take();
            if (!is(closing, ")")) {
                // Another operand inside the brackets: an operator is missing.
                if (!(closing.kind == BooleanToken::Kind::Symbol && closing.text != "(" && closing.text != "NOT"))
                    missing_operator(static_cast<std::size_t>(&closing - tokens_.data()));
                refuse("unbalanced parentheses");
            }
        } else {
            node = operand(token);
        }
        while (next_is("'")) {
            boolean_take();
            node = negate(node);
        }
        return node;
    }

    // The token at the read position, or none past the end; the position stays.
    const BooleanToken* token_peek() {
        if (!(pos_ < count_)) return nullptr;
        return &tokens_[static_cast<std::size_t>(pos_.x)];
    }

    bool next_is(std::string_view symbol) {
        const BooleanToken* next = token_peek();
        return next && is(*next, symbol);
    }

    const BooleanToken& boolean_take() {
        if (count_ <= pos_) refuse("the Boolean expression ends too early");
        pos_ = pos_ + Counted(1.0);
        const Counted at = pos_ - Counted(1.0);
        return tokens_[static_cast<std::size_t>(at.x)];
    }

    static bool is(const BooleanToken& token, std::string_view symbol) {
        return token.kind == BooleanToken::Kind::Symbol && token.text == symbol;
    }

    std::uint32_t negate(std::uint32_t node) { return add(Op::Not, 0, std::span(&node, 1)); }

    std::uint32_t operand(const BooleanToken& token) {
        if (token.kind == BooleanToken::Kind::Var) return add(Op::Var, variable(token.text), {});
        if (token.kind == BooleanToken::Kind::Const) return add(Op::Const, token.constant, {});
        unexpected(token);
    }

    // BooleanToken `at` begins an operand right after the operand read last.
    [[noreturn]] void missing_operator(std::size_t at) const {
        const std::string before = typed(last_operand_.first, last_operand_.second);
        const std::string after = typed(at, operand_end(at));
        refuse("an operator is missing between " + before + " and " + after + " (for example " + before +
               "\u00b7" + after + " for AND, or " + before + " + " + after + " for OR)");
    }

    // An operator or a closing bracket where an operand must begin.
    [[noreturn]] void unexpected(const BooleanToken& token) {
        const auto at = static_cast<std::size_t>(&token - tokens_.data());
        refuse("a variable, 0 or 1 is missing before " + quoted(typed(at, at + 1)));
    }

    // The user's text from the start of token `from` to the end of the token
    // before `to`.
    std::string typed(std::size_t from, std::size_t to) const {
        return std::string(text_.substr(tokens_[from].begin, tokens_[to - 1].end - tokens_[from].begin));
    }

    // Past the operand that starts at token `at`, as far as the reader would
    // see it: NOTs, then a name, a constant or a bracketed group, then marks.
    std::size_t operand_end(std::size_t at) const {
        while (at < tokens_.size() && is(tokens_[at], "NOT")) ++at;
        if (at < tokens_.size() && is(tokens_[at], "(")) {
            int depth = 0;
            for (; at < tokens_.size(); ++at) {
                if (is(tokens_[at], "(")) ++depth;
                if (is(tokens_[at], ")") && --depth == 0) break;
            }
        }
        const bool operand = at < tokens_.size() && (tokens_[at].kind != BooleanToken::Kind::Symbol || is(tokens_[at], ")"));
        if (!operand) return at;
        ++at;
        while (at < tokens_.size() && is(tokens_[at], "'")) ++at;
        return at;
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

    std::string_view text_;
    std::vector<BooleanToken> tokens_;
    BooleanExpr& tree_;
    Counted count_;
    Counted pos_{0.0};
    // The tokens of the operand read last, for the message of a missing operator.
    std::pair<std::size_t, std::size_t> last_operand_{0, 0};
};

}  // namespace

BooleanExpr parse_boolean(const Value& text) {
    const Value s = strip(text);
    BooleanExpr tree;
    counted_stretch([&] {
        Reader reader(s.as_str(), tokenize_boolean(s), tree);
        tree.root = reader.expression();
        reader.expect_end();
    });
    return tree;
}

Value collect_variables(const BooleanExpr& tree) {
    return set_of(list_of(std::vector<Value>(tree.variables.begin(), tree.variables.end())));
}

// [SECTION] assignments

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

// [SECTION] evaluation

void BooleanExpr::missing(std::int64_t variable) const {
    const vo::PyResult lookup = vo::py_getitem(vo::new_dict({}), Value(variables[static_cast<std::size_t>(variable)]));
    vo::throw_py(lookup.error());
}

template <class Bit>
std::int64_t BooleanExpr::evaluate_boolean(std::uint32_t index, const Bit& bit) const {
    const Node& node = nodes[index];
    switch (node.op) {
    case Op::Var: return bit(node.value);
    case Op::Const: return node.value;
    case Op::Not: {
        const std::int64_t v = evaluate_boolean(operands[node.first], bit);
        charge_work(1);  // 1 - v
        return 1 - v;
    }
    default: break;
    }
    bool all = true;
    bool any = false;
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < node.count; ++i) {
        const std::int64_t v = evaluate_boolean(operands[node.first + i], bit);
        all = all && v != 0;
        any = any || v != 0;
        sum += v;
    }
    if (node.op == Op::And) return all ? 1 : 0;
    if (node.op == Op::Or) return any ? 1 : 0;
    charge_work(node.count);  // the sum, one addition per operand from 0
    return sum % 2;
}

std::vector<std::string> BooleanExpr::sorted_variables() const {
    std::vector<std::string> names = variables;
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::int64_t> BooleanExpr::shifts(std::span<const std::string> names, std::int64_t n) const {
    std::vector<std::int64_t> out;
    for (const std::string& v : variables) {
        const auto at = std::find(names.rbegin(), names.rend(), v);
        out.push_back(at == names.rend() ? -1 : n - 1 - static_cast<std::int64_t>(names.rend() - at - 1));
    }
    return out;
}

void BooleanExpr::charge_row(std::size_t name_count, std::int64_t n) {
    // The row's dict: n - 1, then minus i, for each name; a shift below 0 fails.
    for (std::size_t i = 0; i < name_count; ++i) {
        charge_work(2);
        if (n - 1 - static_cast<std::int64_t>(i) < 0) vo::throw_py(vo::PyErr::value("negative shift count"));
    }
}

std::int64_t BooleanExpr::evaluate_row(std::size_t name_count, std::int64_t n, std::span<const std::int64_t> shifts,
                                       std::uint64_t r) const {
    charge_row(name_count, n);
    return evaluate_at(shifts, r);
}

std::int64_t BooleanExpr::evaluate_at(std::span<const std::int64_t> shifts, std::uint64_t r) const {
    return evaluate_boolean(root, [&](std::int64_t variable) -> std::int64_t {
        const std::int64_t shift = shifts[static_cast<std::size_t>(variable)];
        if (shift < 0) missing(variable);
        return shift < 64 ? static_cast<std::int64_t>((r >> shift) & 1) : 0;
    });
}

std::int64_t BooleanExpr::evaluate_boolean(const Value& values) const {
    // Each name is looked up once; one the dict lacks fails where the tree
    // first needs it.
    constexpr std::int64_t kNone = -1;
    std::vector<std::int64_t> bits;
    bits.reserve(variables.size());
    for (const std::string& name : variables) {
        const vo::PyResult bit = vo::py_getitem(values, Value(name));
        VO_ASSERT(!bit || *bit == Value(0) || *bit == Value(1), "an assignment is 0 or 1");
        bits.push_back(bit ? bit->as_int() : kNone);
    }
    return evaluate_boolean(root, [&](std::int64_t variable) {
        const std::int64_t bit = bits[static_cast<std::size_t>(variable)];
        if (bit == kNone) missing(variable);
        return bit;
    });
}

Value compare_at_assignment(const BooleanExpr& first, const Value& values, const BooleanExpr& second) {
    const std::int64_t a = first.evaluate_boolean(values);
    const std::int64_t b = second.evaluate_boolean(values);
    return Value(a == b ? 1.0 : 0.0);
}

}  // namespace ee
