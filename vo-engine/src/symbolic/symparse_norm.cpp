// Rewrites what a person types (carets, Unicode signs, superscripts, sin²(x),
// 2x, xy, )( ) into plain expression syntax with explicit operators.
#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "vo/defect.h"
#include "vo/pyre.h"
#include "vo/symparse.h"

namespace vo {

namespace {

// Counted in code points, not bytes, and 300 itself is still allowed.
constexpr std::size_t kMaxChars = 300;

// The functions the parser knows, in the order in which it maps them to heads.
constexpr std::array<std::string_view, 19> MATH_FUNCTION_NAMES = {
    "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "sqrt",
    "sin",    "cos",    "tan",    "sec",  "csc",  "cot",  "exp",  "log",  "ln",
};
// The names that stand for a value.
constexpr std::array<std::string_view, 6> MATH_ATOM_NAMES = {"x", "y", "z", "t", "pi", "e"};

bool is_function_name(std::string_view w) {
    return std::find(MATH_FUNCTION_NAMES.begin(), MATH_FUNCTION_NAMES.end(), w) != MATH_FUNCTION_NAMES.end();
}
bool is_atom_name(std::string_view w) {
    return std::find(MATH_ATOM_NAMES.begin(), MATH_ATOM_NAMES.end(), w) != MATH_ATOM_NAMES.end();
}

// Uses the Unicode property, so a no-break space counts as well as the ASCII blanks.
bool is_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// The text without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < n) {
        // Steps with a copy, so that start still points at the first character that is kept.
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, n, c);
        if (!is_space(c)) break;
        start = next;
    }
    int32_t end = n;
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        // Reads backwards by whole characters and never goes before start, so a multi-byte
        // character is not cut in two.
        U8_PREV(s, start, prev, c);
        if (!is_space(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// A superscript two takes two bytes but counts once. An ill-formed sequence still moves the index
// on, so the loop ends.
std::size_t count_chars(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < n; ++count) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
    }
    return count;
}

// The search goes on after each match and never looks at inserted text. The searched text must not
// be empty, as the position would then stand still.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out += to;
    }
    out.append(text, pos);
    text = std::move(out);
}

// For patterns written in the code only: one that fails to compile is a defect in the program, not
// bad input, hence the assertion.
RePatternRef fixed_pattern(std::string_view pattern) {
    auto compiled = re_compile(pattern, 0);
    VO_ASSERT(compiled.has_value(), "a fixed pattern");
    return *compiled;
}

// Matches a function name, **, digits and an opening bracket. Group 1 is the name and group 2 the
// digits; sin**-1(x) does not match. Longer names come first, so sinh is tried before sin.
std::string function_power_pattern() {
    std::vector<std::string_view> names(MATH_FUNCTION_NAMES.begin(), MATH_FUNCTION_NAMES.end());
    std::stable_sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string alternation;
    for (std::string_view n : names) {
        if (!alternation.empty()) alternation += '|';
        alternation += n;
    }
    return "\\b(" + alternation + ")\\s*\\*\\*\\s*(\\d+)\\s*\\(";
}

// sin**2(x) becomes (sin(x))**2, at most four times.
std::string rewrite_function_powers(std::string text) {
    const RePatternRef pattern = fixed_pattern(function_power_pattern());
    for (int round = 0; round < 4; ++round) {
        // Searches from the start each round. A rewritten call has its power behind the bracket
        // and no longer matches, so the next round finds another one, including a call nested in
        // the argument.
        auto found = re_run_match(*pattern, "search", Value(text), 0, std::nullopt);
        if (!found || !found->is_match()) break;
        const ReMatch& m = found->as_match();
        const ReSpan whole = *m.spans[0];
        const ReSpan name = *m.spans[1];
        const ReSpan digits = *m.spans[2];
        // The pattern ends with the opening bracket, so it is the last character of the match;
        // counting depth from there finds its partner.
        const std::size_t open = whole.end - 1;
        int depth = 0;
        std::optional<std::size_t> close;
        for (std::size_t i = open; i < text.size(); ++i) {
            if (text[i] == '(') ++depth;
            if (text[i] == ')') --depth;
            if (depth == 0) {
                close = i;
                break;
            }
        }
        // Without a closing bracket the text stays as it is, and the parser gets to judge it.
        if (!close) break;
        // Reassembles the pieces: 2*sin**2(x)+1 becomes "2*", "(", "sin", "(x)", ")**", "2" and
        // "+1", that is 2*(sin(x))**2+1.
        std::string next = text.substr(0, whole.start);
        next += '(';
        next.append(text, name.start, name.end - name.start);
        next.append(text, open, *close - open + 1);
        next += ")**";
        next.append(text, digits.start, digits.end - digits.start);
        next.append(text, *close + 1);
        text = std::move(next);
    }
    return text;
}

// xy becomes x*y, x(y) becomes x*(y); function names and other words stay.
std::string split_letter_runs(const std::string& text) {
    const RePatternRef pattern = fixed_pattern("[A-Za-z_]+");
    auto matches = re_all_captures(*pattern, text);
    if (!matches) return text;
    std::string out;
    std::size_t prev = 0;
    // Copies the gap before each run unchanged, then the run itself, with stars added where
    // needed.
    for (const CaptureSet& m : *matches) {
        const ReSpan span = *m[0];
        out.append(text, prev, span.start - prev);
        const std::string_view word = std::string_view(text).substr(span.start, span.end - span.start);
        const bool paren_after = span.end < text.size() && text[span.end] == '(';
        // Tests single letters, so pi counts only as a whole word, which the earlier branch
        // handles. A run such as xe passes and becomes x*e.
        const bool all_atoms = std::all_of(word.begin(), word.end(), [](char c) { return is_atom_name(std::string_view(&c, 1)); });
        // Function names are recognised first and get no star, or sin(x) would turn into a
        // product.
        if (is_function_name(word)) {
            out += word;
        } else if (is_atom_name(word)) {
            out += word;
            if (paren_after) out += '*';
        } else if (all_atoms) {
            for (std::size_t i = 0; i < word.size(); ++i) {
                if (i) out += '*';
                out += word[i];
            }
            // The last letter of the run multiplies the bracket too: xy(z) becomes x*y*(z).
            if (paren_after) out += '*';
        } else {
            out += word;
        }
        prev = span.end;
    }
    out.append(text, prev);
    return out;
}

}  // namespace

// The replacement may refer to groups, as in \1. If the substitution fails, the text comes back
// unchanged.
std::string regex_sub_fixed(std::string_view pattern, std::string_view replacement, std::string_view text) {
    const RePatternRef compiled = fixed_pattern(pattern);
    auto r = py_re_sub(*compiled, Value(std::string(replacement)), Value(std::string(text)), 0);
    if (r && r->is_str()) return r->as_str();
    return std::string(text);
}

// The steps depend on their order: symbols become ASCII first, then function powers, letter runs
// and finally the missing stars. The result is only rewritten text; whether it is a valid
// expression is left to the tokeniser and parser.
std::expected<std::string, std::string> normalise_math_text(std::string_view given) {
    const std::string_view trimmed = trim_unicode(given);
    // The length is taken from the text as given, so surrounding blanks count towards the limit.
    if (trimmed.empty() || count_chars(given) > kMaxChars)
        return std::unexpected(std::string("the expression is missing or too long"));
    std::string text(trimmed);

    // Applied before the patterns run: the superscript in sin²(x) must already be **2, and all
    // brackets round, for rewrite_function_powers to recognise the call.
    static constexpr std::pair<std::string_view, std::string_view> kSubstitutions[] = {
        {"^", "**"},  {"\u2212", "-"}, {"\u00b7", "*"}, {"\u00d7", "*"},    {"\u03c0", "pi"}, {"\u00b2", "**2"},
        {"\u00b3", "**3"}, {"\u03b8", "theta"}, {"{", "("}, {"}", ")"}, {"[", "("}, {"]", ")"},
    };
    for (const auto& [from, to] : kSubstitutions) replace_all(text, from, to);

    // Must precede the digit rule below, which would turn sin**2(x) into sin**2*(x) and hide the
    // call.
    text = rewrite_function_powers(std::move(text));
    text = split_letter_runs(text);
    // Puts a star between a digit and a letter or bracket: 2x becomes 2*x. The lookahead leaves an
    // exponent alone, so 1e5 stays one number while 2e becomes 2*e.
    text = regex_sub_fixed("(\\d)\\s*(?![eE][-+]?\\d)([A-Za-z(])", "\\1*\\2", text);
    // Does the same after a closing bracket: )( becomes )*( and )x becomes )*x.
    text = regex_sub_fixed("\\)\\s*([A-Za-z0-9(])", ")*\\1", text);
    return text;
}

}  // namespace vo
