// The Boolean reader against its token pattern matched by the runtime's
// regular expressions, an independent reading of the same texts: every text
// reads as the text of the pattern's tokens reads, or stops where the pattern
// finds no token, with the same message (but for the user's text it quotes)
// and the same work units.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "logic_support.h"
#include "vo/printing.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymethods.h"
#include "vo/pyre.h"
#include "vo/pyvalue.h"

namespace ee {
namespace {

using vo::Value;

// Keyword, name, lone 0 or 1, operator; whitespace before each is skipped.
// U+180E, a format character since Unicode 6.3, is no whitespace, though the
// pattern engine's own list of spaces still holds it.
constexpr std::string_view kTokenPattern =
    "[^\\S\u180e]*(?:(AND|OR|NOT|XOR)(?![A-Za-z0-9_])|([A-Za-z_][A-Za-z0-9_]*)|([01])(?![\\w.])|"
    "(&&|\\|\\||[&|^~!\u00ac\u00b7*+()'\u2295]))";

Value call(const Value& receiver, std::string_view name, std::vector<Value> args = {}) {
    return vo::unwrap(vo::py_call_method(receiver, name, args));
}

// The operator's keyword; "(", ")" and "'" stand for themselves.
std::string keyword_of(const std::string& op) {
    if (op == "&&" || op == "&" || op == "\u00b7" || op == "*") return "AND";
    if (op == "||" || op == "|" || op == "+") return "OR";
    if (op == "^" || op == "\u2295") return "XOR";
    if (op == "~" || op == "!" || op == "\u00ac") return "NOT";
    return op;
}

// The pattern's tokens of the stripped text, each matched where the last
// one ended, spelt plainly and joined by spaces; or where it finds none,
// the message with the twelve characters from there.
struct PatternReading {
    std::string tokens;
    std::size_t count = 0;
    std::string stuck;
};

PatternReading read_by_pattern(const std::string& text) {
    const std::vector<Value> no_args;
    const Value pattern = vo::unwrap(vo::py_re_call("compile", Value(kTokenPattern), no_args, vo::kReIgnoreCase));
    const Value s = call(Value(text), "strip");
    const std::int64_t length = vo::unwrap(vo::py_len(s)).as_int();
    PatternReading out;
    std::int64_t pos = 0;
    while (pos < length) {
        const Value m = call(pattern, "match", {s, Value(pos)});
        if (m.is_none()) {
            const Value excerpt = vo::unwrap(vo::py_slice(s, pos, pos + 12, std::nullopt));
            out.stuck = "cannot read the Boolean expression at '" + vo::text::shown_text(excerpt.as_str()) + "'";
            return out;
        }
        const Value groups = call(m, "groups");
        const std::vector<Value>& g = groups.as_tuple().items;
        std::string token;
        if (!g[0].is_none()) token = call(g[0], "upper").as_str();
        else if (!g[1].is_none()) token = g[1].as_str();
        else if (!g[2].is_none()) token = g[2].as_str();
        else token = keyword_of(g[3].as_str());
        out.tokens += (out.count++ ? " " : "") + token;
        pos = call(m, "end").as_int();
    }
    return out;
}

// The tree or the message, and the units taken.
struct Reading {
    std::string result;
    std::uint64_t units = 0;
    bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reading& r) { return os << r.result << " (" << r.units << " units)"; }

Reading read(const std::string& text) {
    vo::WorkBudget& budget = vo::work_budget();
    const std::uint64_t start = budget.counter;
    std::string result = logic_test::read_tree(text);
    return {std::move(result), budget.counter - start};
}

// A grammar message quotes the user's own text, which the plain spelling of
// the tokens does not repeat: two readings agree when their trees agree, or
// when they fail alike, with the same units, up to the quoted text.
Reading message_kind(const Reading& r) {
    Reading kind = r;
    for (const std::string_view cut : {" between ", " before ", " closes "})
        if (const std::size_t at = kind.result.find(cut); at != std::string::npos) kind.result.resize(at);
    return kind;
}

void expect_read_as_the_pattern_reads(const std::string& text) {
    const PatternReading p = read_by_pattern(text);
    const Reading got = read(text);
    // Comparing each position with the length costs a unit, and so does the
    // end of the excerpt.
    if (!p.stuck.empty()) {
        EXPECT_EQ(got, (Reading{"error: " + p.stuck, p.count + 2})) << vo::py_repr(Value(text));
    } else if (p.count == 0) {
        EXPECT_EQ(got, (Reading{"error: the expression is empty", 1})) << vo::py_repr(Value(text));
    } else {
        const Reading spelt = read(p.tokens);
        EXPECT_EQ(message_kind(got), message_kind(spelt)) << vo::py_repr(Value(text)) << " read as " << p.tokens;
    }
}

// Every ASCII character between names, after a keyword or a lone digit and
// at the start, where spaces, name characters and what may follow 0 or 1
// are told apart.
TEST(LogicTokens, EachAsciiCharacterInEachPlace) {
    for (int c = 1; c < 0x80; ++c) {
        const std::string ch(1, static_cast<char>(c));
        for (const std::string& text : {"A" + ch + "B", "1" + ch + "+A", "0" + ch, ch + "A", "AND" + ch + "B",
                                        "x" + ch + ch + "y", "(A)" + ch})
            expect_read_as_the_pattern_reads(text);
    }
}

// Random texts of keywords, names, digits, operators, spaces and characters
// beyond ASCII that Unicode classes one way or another.
TEST(LogicTokens, RandomTexts) {
    const std::vector<std::string> pieces = {
        "A", "b", "_x", "Z9", "1", "0", "and", "Or", "nOT", "XOR", "xor", "AND", " ", "  ", "\t", "\n", "\v",
        "\x1c", "\u00a0", "\u2003", "\u3000", "\u180e", "\u0085", "\u2028", "\u200b", "\u017f", "\u212a", "\u00e9",
        "\u00c4", "\u00b2", "\u0663", "\u0301", "\u00df", "\u03a9", ".", "$", "\u2227", "&", "&&", "|", "||", "^",
        "~", "!", "\u00ac", "\u00b7", "*", "+", "(", ")", "'", "\u2295", "9", "\u00b7\u00b7", "'", "(", ")",
    };
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        for (int k = length(random); k > 0; --k) text += pieces[piece(random)];
        expect_read_as_the_pattern_reads(text);
    }
}

// Random expressions, mostly well formed, between spaces of every kind.
TEST(LogicTokens, RandomExpressions) {
    const std::vector<std::string> prefixes = {"", "", "~", "!", "\u00ac", "not ", "NOT"};
    const std::vector<std::string> operands = {"A", "b", "_x", "ANDY", "nota", "\u017fx", "\u212a", "1", "0", "(A + B)",
                                               "(C\u00b7D)'"};
    const std::vector<std::string> suffixes = {"", "", "'", "''"};
    const std::vector<std::string> operators = {"&", "&&", "|", "||", "^", "*", "+", "\u00b7", "\u2295", "and", "OR", "xOr"};
    const std::vector<std::string> spaces = {"", " ", " ", "\t", "\u00a0", "\u2003", "\u3000", "\u180e", "\u2028", "\x1c"};
    std::mt19937 random(1213);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (int k = std::uniform_int_distribution<int>(1, 5)(random); k > 0; --k) {
            text += pick(prefixes) + pick(spaces) + pick(operands) + pick(suffixes) + pick(spaces);
            if (k > 1) text += pick(operators) + pick(spaces);
        }
        expect_read_as_the_pattern_reads(text);
    }
}

}  // namespace
}  // namespace ee
