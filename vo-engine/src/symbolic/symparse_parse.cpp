// Recursive descent over math tokens. Only numbers, names, + - * /, powers,
// signs and calls keep their shape; every other well-formed construct becomes
// an Unsupported node that keeps its size for the complexity limit.
#include <algorithm>
#include <array>

#include "vo/symparse.h"

namespace vo {

namespace {

using K = MathToken::Kind;
using P = MathParse::Kind;

// Matched exactly and by case, so "true" stays an ordinary name while "True" does not. lambda
// refuses these words as parameters, primary() refuses them after a dot, and atom() refuses them
// as names once it has taken True, False and None as constants. The size is written out, so a word
// added without raising 35 fails to compile, and raising it alone leaves an empty entry.
constexpr std::array<std::string_view, 35> kKeywords = {
    "False", "None",   "True",    "and",      "as",     "assert", "async", "await", "break",
    "class", "continue", "def",   "del",      "elif",   "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",     "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",    "while",  "with",  "yield",
};

bool is_keyword(std::string_view w) { return std::find(kKeywords.begin(), kKeywords.end(), w) != kKeywords.end(); }

MathParseRef leaf(P kind) {
    auto n = std::make_unique<MathParse>();
    n->kind = kind;
    return n;
}

// Only the total survives: the operands are dropped, so callers must add up their parse_size
// before the subtrees go away.
MathParseRef unsupported(std::uint64_t size) {
    auto n = leaf(P::Unsupported);
    n->size = size;
    return n;
}

// A failed parse; caught once at parse_math_tokens.
struct Fail {};

class Parser {
public:
    explicit Parser(const std::vector<MathToken>& tokens) : t_(tokens) {}

    // Accepts a bare tuple without parentheses, which no inner rule does. "a, b" with two names
    // gives 2 + 2 + 2 = 6, the same size as "(a, b)".
    MathParseRef root() {
        if (peek().kind == K::End) throw Fail{};
        MathParseRef first = starred();
        if (is_op(",")) {
            std::uint64_t sum = parse_size(*first);
            while (is_op(",")) {
                ++i_;
                // A trailing comma is allowed, so "a," is a tuple of one with size 4.
                if (peek().kind == K::End) break;
                sum += parse_size(*starred());
            }
            first = unsupported(sum + 2);
        }
        // Every token must be used up. "a b" stops after the first name and fails here instead of
        // losing the second.
        if (peek().kind != K::End) throw Fail{};
        return first;
    }

private:
    // Held by reference, so the token vector must outlive the parser. It must also hold at least
    // one token, since peek() computes size() - 1.
    const std::vector<MathToken>& t_;
    std::size_t i_ = 0;

    // Clamps to the last token, which is End for a tokenizer result. Lookahead past the end
    // therefore keeps seeing End and needs no bounds check in the callers.
    const MathToken& peek(std::size_t ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
    bool is_op(std::string_view op, std::size_t ahead = 0) const {
        return peek(ahead).kind == K::Op && peek(ahead).text == op;
    }
    bool is_ident(std::string_view w, std::size_t ahead = 0) const {
        return peek(ahead).kind == K::Ident && peek(ahead).text == w;
    }
    void expect_op(std::string_view op) {
        if (!is_op(op)) throw Fail{};
        ++i_;
    }
    void expect_ident(std::string_view w) {
        if (!is_ident(w)) throw Fail{};
        ++i_;
    }

    MathParseRef starred() {
        if (is_op("*")) {
            ++i_;
            // The operand is a bit_or, so a comparison, "and" or "or" after it is not part of the
            // starred item. "*a" has size 2 + 2 = 4.
            return unsupported(parse_size(*bit_or()) + 2);
        }
        MathParseRef a = conditional();
        if (is_op(":=")) {
            ++i_;
            const std::uint64_t b = parse_size(*conditional());
            return unsupported(parse_size(*a) + b + 1);
        }
        return a;
    }

    MathParseRef conditional() {
        if (is_ident("lambda")) {
            ++i_;
            // Names are counted until the colon, and the listed punctuation is passed over without
            // checking its order. "lambda x, y: x" has a body of 2 and two parameters, so its size
            // is 2 + 2 * 2 + 2 = 8.
            std::uint64_t params = 0;
            for (;;) {
                const MathToken& tok = peek();
                if (tok.kind == K::Ident && !is_keyword(tok.text)) {
                    ++params;
                } else if (tok.kind == K::Op && (tok.text == "," || tok.text == "*" || tok.text == "/" ||
                                                 tok.text == "=" || tok.text == "**")) {
                } else if (tok.kind == K::Op && tok.text == ":") {
                    ++i_;
                    break;
                } else {
                    throw Fail{};
                }
                ++i_;
            }
            return unsupported(parse_size(*conditional()) + 2 * params + 2);
        }
        MathParseRef a = or_expr();
        if (is_ident("if")) {
            ++i_;
            // The condition is an or_expr and stops before "else", while the else branch recurses
            // into conditional(), so "a if p else b if q else c" groups to the right. With three
            // names, one such conditional has size 2 + 2 + 2 + 1 = 7.
            const std::uint64_t c = parse_size(*or_expr());
            expect_ident("else");
            const std::uint64_t b = parse_size(*conditional());
            return unsupported(parse_size(*a) + c + b + 1);
        }
        return a;
    }

    // Shared by "or" and "and". Without the word the operand is returned untouched and keeps its
    // shape. A chain counts as one flat node, not nested pairs: "a or b or c" has size 2 + 2 + 2 +
    // 2 = 8.
    template <class Next>
    MathParseRef word_chain(std::string_view word, Next next) {
        MathParseRef first = (this->*next)();
        if (!is_ident(word)) return first;
        std::uint64_t sum = parse_size(*first);
        while (is_ident(word)) {
            ++i_;
            sum += parse_size(*(this->*next)());
        }
        return unsupported(sum + 2);
    }

    MathParseRef or_expr() { return word_chain("or", &Parser::and_expr); }
    MathParseRef and_expr() { return word_chain("and", &Parser::not_expr); }

    // Sits above comparison(), so "not a == b" negates the whole comparison: 6 for "a == b", then
    // 2 more makes 8.
    MathParseRef not_expr() {
        if (is_ident("not")) {
            ++i_;
            return unsupported(parse_size(*not_expr()) + 2);
        }
        return comparison();
    }

    // Consumes a comparison operator when one comes next.
    bool comparison_op() {
        static constexpr std::array<std::string_view, 6> ops = {"<", ">", "==", ">=", "<=", "!="};
        const MathToken& tok = peek();
        if (tok.kind == K::Op && std::find(ops.begin(), ops.end(), tok.text) != ops.end()) {
            ++i_;
            return true;
        }
        if (is_ident("in")) {
            ++i_;
            return true;
        }
        if (is_ident("not")) {
            // After a complete operand, "not" can only begin "not in". Anything else fails at
            // once, and both words are consumed together.
            if (!is_ident("in", 1)) throw Fail{};
            i_ += 2;
            return true;
        }
        if (is_ident("is")) {
            ++i_;
            // "is not" is one operator in two words. Without this step "not" would be left for
            // bit_or(), which refuses it as a keyword.
            if (is_ident("not")) ++i_;
            return true;
        }
        return false;
    }

    // A chain is flat and each operator adds 1: "a < b < c" has k = 2 and operand sizes 6, so 2 +
    // 6 + 1 = 9. With no operator the first operand passes through with its shape intact.
    MathParseRef comparison() {
        MathParseRef first = bit_or();
        std::uint64_t k = 0;
        std::uint64_t sum = parse_size(*first);
        while (comparison_op()) {
            ++k;
            sum += parse_size(*bit_or());
        }
        if (k == 0) return first;
        return unsupported(k + sum + 1);
    }

    // One precedence level, grouping to the left: each finished pair becomes the left operand of
    // the next round, so "a - b - c" is (a - b) - c. The next rule parses operands and must bind
    // tighter than the operators listed here.
    template <class Next>
    MathParseRef infix_level(std::initializer_list<std::string_view> ops, Next next) {
        MathParseRef left = (this->*next)();
        for (;;) {
            const MathToken& tok = peek();
            if (tok.kind != K::Op || std::find(ops.begin(), ops.end(), tok.text) == ops.end()) return left;
            const std::string op = tok.text;
            ++i_;
            MathParseRef right = (this->*next)();
            if (op == "+" || op == "-" || op == "*" || op == "/") {
                auto n = leaf(P::Infix);
                n->op = op[0];
                n->args.push_back(std::move(left));
                n->args.push_back(std::move(right));
                left = std::move(n);
            } else {
                // Operators such as // and % lose their operands but weigh as much as an Infix
                // node: "a % b" is 2 + 2 + 2 = 6.
                left = unsupported(parse_size(*left) + parse_size(*right) + 2);
            }
        }
    }

    // The next six rules run from the loosest binding to the tightest, each naming its successor
    // as the operand rule. Reordering them changes precedence. The "^" token is handled here as a
    // bitwise operator and ends as Unsupported; an Infix node with '^' comes only from "**" in
    // unary().
    MathParseRef bit_or() { return infix_level({"|"}, &Parser::bit_xor); }
    MathParseRef bit_xor() { return infix_level({"^"}, &Parser::bit_and); }
    MathParseRef bit_and() { return infix_level({"&"}, &Parser::shift); }
    MathParseRef shift() { return infix_level({"<<", ">>"}, &Parser::additive); }
    MathParseRef additive() { return infix_level({"+", "-"}, &Parser::multiplicative); }
    MathParseRef multiplicative() { return infix_level({"*", "/", "//", "%", "@"}, &Parser::unary); }

    MathParseRef unary() {
        if (is_op("+") || is_op("-")) {
            const char sign = peek().text[0];
            ++i_;
            auto n = leaf(P::Unary);
            n->op = sign;
            // The operand is again a unary(), which takes in a following "**". So "-a**2" becomes
            // -(a**2), and "--a" nests two nodes.
            n->args.push_back(unary());
            return n;
        }
        if (is_op("~")) {
            ++i_;
            return unsupported(parse_size(*unary()) + 2);
        }
        if (is_ident("await")) throw Fail{};
        MathParseRef p = primary();
        if (is_op("**")) {
            ++i_;
            auto n = leaf(P::Infix);
            n->op = '^';
            n->args.push_back(std::move(p));
            // Parsing the exponent with unary() allows a sign, as in "2**-1", and groups to the
            // right: "a**b**c" is a**(b**c).
            n->args.push_back(unary());
            return n;
        }
        return p;
    }

    // Entered with the element already parsed and "for" next. "x for x in y" has size 2 + 1 for
    // the element and 2 + 2 + 1 for the clause, 8 in all; further clauses and conditions add to
    // the same total.
    MathParseRef comprehension(const MathParse& element) {
        std::uint64_t s = parse_size(element) + 1;
        while (is_ident("for")) {
            ++i_;
            // The target is a bit_or because that rule stops before "in"; comparison() would
            // swallow "in" as an operator. In the same way the source is an or_expr, which leaves
            // a following "if" to the loop below.
            const std::uint64_t target = parse_size(*bit_or());
            expect_ident("in");
            const std::uint64_t source = parse_size(*or_expr());
            s += target + source + 1;
            while (is_ident("if")) {
                ++i_;
                s += parse_size(*or_expr());
            }
        }
        return unsupported(s);
    }

    MathParseRef atom() {
        const MathToken& tok = peek();
        switch (tok.kind) {
        case K::NumberLit: {
            auto v = read_number_literal(tok.text);
            if (!v) throw Fail{};
            ++i_;
            if (auto* n = std::get_if<BigInt>(&*v)) {
                auto node = leaf(P::Integer);
                node->integer = *n;
                return node;
            }
            if (auto* d = std::get_if<double>(&*v)) {
                auto node = leaf(P::Float);
                node->number = *d;
                return node;
            }
            // Neither BigInt nor double, so the literal is imaginary. Its value is dropped and
            // only a constant of size 1 remains.
            return leaf(P::Constant);
        }
        case K::Ident: {
            if (tok.text == "True" || tok.text == "False" || tok.text == "None") {
                ++i_;
                return leaf(P::Constant);
            }
            if (is_keyword(tok.text)) throw Fail{};
            auto node = leaf(P::Name);
            node->name = tok.text;
            ++i_;
            return node;
        }
        // Adjacent string literals join into one constant, so "'a' 'b'" has size 1.
        case K::StringLit:
            while (peek().kind == K::StringLit) ++i_;
            return leaf(P::Constant);
        case K::Op:
            if (tok.text == "...") {
                ++i_;
                return leaf(P::Constant);
            }
            if (tok.text == "(") return parenthesised();
            // "[" and "{" are valid tokens but begin no atom, so lists, sets and dicts fail
            // instead of becoming Unsupported.
            throw Fail{};
        case K::End: throw Fail{};
        }
        throw Fail{};
    }

    // Called with "(" as the current token. A lone "(x)" returns x itself, so grouping leaves no
    // mark on the tree or its size, whereas "(x,)" is a tuple of size 2 + 2 = 4 and "()" has size
    // 2.
    MathParseRef parenthesised() {
        ++i_;
        if (is_op(")")) {
            ++i_;
            return unsupported(2);
        }
        MathParseRef x = starred();
        if (is_ident("for")) {
            MathParseRef c = comprehension(*x);
            expect_op(")");
            return c;
        }
        if (is_op(")")) {
            ++i_;
            return x;
        }
        std::uint64_t sum = parse_size(*x);
        while (is_op(",")) {
            ++i_;
            if (is_op(")")) break;
            sum += parse_size(*starred());
        }
        expect_op(")");
        return unsupported(sum + 2);
    }

    // Takes over the callee and expects "(" as the current token. An unclosed list cannot loop
    // forever, because atom() throws when it meets End.
    MathParseRef call(MathParseRef p) {
        ++i_;  // "("
        std::vector<MathParseRef> positional;
        std::uint64_t keyword_size = 0;
        std::uint64_t extra = 0;
        bool keyword_seen = false;
        while (!is_op(")")) {
            // Looks one token ahead to tell "x=1" from a positional "x". The tokenizer cuts "=="
            // as a single token, so "f(x == 1)" is not mistaken for a keyword argument.
            if (peek().kind == K::Ident && is_op("=", 1)) {
                i_ += 2;
                keyword_size += parse_size(*conditional()) + 1;
                keyword_seen = true;
            } else if (is_op("*")) {
                ++i_;
                extra += parse_size(*conditional()) + 2;
            } else if (is_op("**")) {
                ++i_;
                extra += parse_size(*conditional()) + 1;
                keyword_seen = true;
            } else {
                MathParseRef a = conditional();
                if (is_ident("for")) {
                    extra += parse_size(*comprehension(*a));
                } else {
                    // A plain argument may not follow a keyword or "**" argument. Star and
                    // generator arguments are handled in other branches and escape this check.
                    if (keyword_seen) throw Fail{};
                    positional.push_back(std::move(a));
                }
            }
            if (is_op(")")) break;
            expect_op(",");
        }
        ++i_;  // ")"
        // extra doubles as a flag: every star, double-star or generator argument adds at least 1,
        // so zero means none occurred. Keyword arguments are not kept, only their weight in size.
        // "f(x, y=2)" stores size 2 and one argument, and parse_size gives 3 + 2 + 2 = 7.
        if (p->kind == P::Name && extra == 0) {
            auto n = leaf(P::Call);
            n->name = p->name;
            n->args = std::move(positional);
            n->size = keyword_size;
            return n;
        }
        std::uint64_t sum = keyword_size + extra + parse_size(*p) + 1;
        for (const MathParseRef& a : positional) sum += parse_size(*a);
        return unsupported(sum);
    }

    MathParseRef primary() {
        MathParseRef p = atom();
        for (;;) {
            if (is_op(".")) {
                if (peek(1).kind != K::Ident || is_keyword(peek(1).text)) throw Fail{};
                i_ += 2;
                // Attribute access gives up the shape, so a call on it can no longer be a Call
                // node. "a.b(c)" weighs 4 for "a.b", then 4 + 1 + 2 = 7.
                p = unsupported(parse_size(*p) + 2);
            } else if (is_op("(")) {
                p = call(std::move(p));
            } else {
                return p;
            }
        }
    }
};

}  // namespace

// Walks the whole subtree on each call. Infix nodes must hold two arguments and Unary nodes one,
// as they are indexed unchecked. "x + 1" has size 2 + 1 + 2 = 5. For a Call, size holds the
// keyword arguments' weight; for Unsupported it is the entire total.
std::uint64_t parse_size(const MathParse& node) {
    switch (node.kind) {
    case P::Integer:
    case P::Float:
    case P::Constant: return 1;
    case P::Name: return 2;
    case P::Infix: return parse_size(*node.args[0]) + parse_size(*node.args[1]) + 2;
    case P::Unary: return parse_size(*node.args[0]) + 2;
    case P::Call: {
        std::uint64_t s = 3 + node.size;
        for (const MathParseRef& a : node.args) s += parse_size(*a);
        return s;
    }
    case P::Unsupported: return node.size;
    }
    return 0;
}

std::optional<MathParseRef> parse_math_tokens(const std::vector<MathToken>& tokens) {
    // peek() would wrap size() - 1 on an empty vector, so this test must come before the parser is
    // used.
    if (tokens.empty()) return std::nullopt;
    try {
        return Parser(tokens).root();
    } catch (const Fail&) {
        return std::nullopt;
    }
}

}  // namespace vo
