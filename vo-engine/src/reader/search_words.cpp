#include "search_words.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "ask_values.h"
#include "question_text.h"
#include "vo/printing.h"
#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::ask {
namespace {

// "what's" cannot match a word whose apostrophes were removed; it stays all the same.
constexpr auto STOP_WORDS = word_table<110>(
    "a an the of in on at to for and or is are was were be been by with from as that this these those it its "
    "what which who whom find compute calculate determine given give using use how does do if when where "
    "there then than into per has have had will would can could should must we you your our i me my they "
    "their he she his her them so such each any all some about after before over under between through during "
    "out up down off not no only also very just please evaluate obtain get whats what's let suppose assume "
    "consider value result answer");

// The embeddings, overrides and isolates that show the text after them in another order.
bool opens_direction(const QuestionChar& c) {
    return (c.plain >= 0x202A && c.plain <= 0x202E && c.plain != 0x202C) || (c.plain >= 0x2066 && c.plain <= 0x2068);
}

// The characters a token was made from: [begin, end) of the decoded text.
struct Span {
    std::size_t begin;
    std::size_t end;
};

bool number_list_piece(std::string_view piece) {
    if (piece.empty()) return false;
    bool digit = false;
    for (char c : piece) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view("+-.eE").find(c) == std::string_view::npos)
            return false;
    }
    return digit && text::parse_decimal_literal(piece).has_value();
}

// A number list in its canonical text, after the pre-pass and as typed, and its end.
struct NumberList {
    std::string raw;
    std::string typed;
    std::size_t end;
};

// "(1,2 , 3)" as the text "(1, 2, 3)", or nothing when the brackets at j hold no number list.
std::optional<NumberList> number_list_at(const QuestionText& chars, std::size_t j) {
    std::size_t close = 0;
    bool found = false;
    for (std::size_t k = j + 1, seen = 0; k < chars.size() && seen < 4000; ++k, ++seen) {
        if (chars[k] == '(') return std::nullopt;
        if (chars[k] == ')') {
            close = k;
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    // The pieces between the commas; a comma is never a look-alike, so both texts split alike.
    std::vector<Span> pieces;
    for (std::size_t start = j + 1, k = j + 1; k <= close; ++k) {
        if (k < close && chars[k] != ',') continue;
        pieces.push_back(Span{start, k});
        start = k + 1;
    }
    if (pieces.size() < 2 || pieces.size() > 2000) return std::nullopt;
    NumberList out{"(", "(", close + 1};
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::string piece(text::trim(chars.plain(pieces[k].begin, pieces[k].end)));
        if (!number_list_piece(piece)) return std::nullopt;
        if (k > 0) {
            out.raw += ", ";
            out.typed += ", ";
        }
        out.raw += piece;
        out.typed += text::trim(chars.typed(pieces[k].begin, pieces[k].end));
    }
    out.raw += ')';
    out.typed += ')';
    return out;
}

// A sign set apart from its digits by blanks is the number's only right after
// "=", ":", "of", "is" or "equals" ("Vin = - 0.5 V", "an offset of - 2 V"); a
// dash anywhere else ("10 - 20 V", "R1 - 10 kohm") is left as a symbol.
SpacedSign spaced_sign(const std::vector<QuestionToken>& before) {
    if (before.empty()) return SpacedSign::Apart;
    const QuestionToken& last = before.back();
    const bool link = (last.kind == TokenKind::Symbol && (last.raw == "=" || last.raw == ":")) ||
                      (last.kind == TokenKind::Word && (last.text == "of" || last.text == "is" || last.text == "equals"));
    return link ? SpacedSign::Belongs : SpacedSign::Apart;
}

std::size_t word_end(const QuestionText& chars, std::size_t j) {
    std::size_t k = j + 1;
    while (k < chars.size()) {
        if (goes_on_word(chars.cls(k))) {
            ++k;
        } else if ((chars[k] == '-' || chars[k] == '\'') && is_letter(chars.cls(k + 1))) {
            k += 2;
        } else {
            break;
        }
    }
    return k;
}

QuestionToken make_token(std::string raw, TokenKind kind, bool space_before) {
    QuestionToken token{text::to_lower(raw), std::move(raw), std::numeric_limits<double>::quiet_NaN(), space_before,
                        kind};
    return token;
}

bool is_symbol(const QuestionToken& token, std::string_view raw) {
    return token.kind == TokenKind::Symbol && token.raw == raw;
}

// "e٣", "e1²" or "e\u05B83": an exponent's "e" with digits among which a
// character this reader does not know stands (a word goes on over other
// numerals and over marks). Gives the place of the first such character in
// the text.
std::optional<std::size_t> exponent_stranger(const QuestionText& chars, Span word) {
    if (word.end - word.begin < 2 || (chars[word.begin] != 'e' && chars[word.begin] != 'E')) return std::nullopt;
    std::optional<std::size_t> first;
    bool digit = false;
    for (std::size_t at = word.begin + 1; at < word.end; ++at) {
        const CharClass c = chars.cls(at);
        digit = digit || c == CharClass::Digit || c == CharClass::Numeral;
        if (c == CharClass::Digit) continue;
        if (is_known(c)) return std::nullopt;
        if (!first) first = at;
    }
    return digit ? first : std::nullopt;
}

// A span of tokens that becomes one unread number, with the first
// character, typed, that leaves it unread.
struct UnreadSpan {
    std::size_t first;
    std::size_t last;
    std::string cause;
};

bool is_symbol_of(const QuestionToken& token, std::string_view set) {
    return token.kind == TokenKind::Symbol && token.raw.size() == 1 && set.find(token.raw[0]) != std::string_view::npos;
}

// Per token: the first token of its glued run, where "=" and ":" end a run
// ("Vin=-(0.35 V)" has the runs "Vin=" and "-(0.35").
std::vector<std::size_t> run_starts(const std::vector<QuestionToken>& tokens, const std::vector<Span>& spans) {
    std::vector<std::size_t> start(tokens.size(), 0);
    for (std::size_t k = 1; k < tokens.size(); ++k) {
        const bool glued = spans[k - 1].end == spans[k].begin && !is_symbol_of(tokens[k - 1], "=:");
        start[k] = glued ? start[k - 1] : k;
    }
    return start;
}

// A written expression whose numbers are read as a whole by another
// grammar: a phasor ("10∠-30°"), a complex number ("3+4j"), a transfer
// function ("10/(2s+1)"), a compound word ("12-bit") or an expression of a
// symbol ("2*R2"). Its numbers are not values of their own.
bool is_expression_run(const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& in_unit,
                       std::size_t first, std::size_t last) {
    bool sign = false, word = false, angle = false;
    for (std::size_t k = first; k <= last; ++k) {
        const QuestionToken& t = tokens[k];
        // A phasor's angle mark follows its magnitude.
        angle = angle || (t.raw == "\u2220" && k > first && tokens[k - 1].kind == TokenKind::Number);
        sign = sign || is_symbol_of(t, "+-*/^()");
        if (t.kind != TokenKind::Word) continue;
        const bool variable = t.text == "s" || t.text == "z" || t.text == "pi" || t.text == "\u03c0";
        // "3+4j": an imaginary part after a sign; a lone "12j" is no real value.
        if ((t.text == "j" || t.text == "i") && k > first && tokens[k - 1].kind == TokenKind::Number &&
            ((k > first + 1 && is_symbol_of(tokens[k - 2], "+-")) || (first > 0 && is_symbol_of(tokens[first - 1], "+-"))))
            return true;
        // A word glued to a number that is not its unit nor a variable
        // ("1.5e-3s", "-ϼ0.75") breaks the number; it makes no expression.
        const bool beside_number = (k > first && tokens[k - 1].kind == TokenKind::Number) ||
                                   (k < last && tokens[k + 1].kind == TokenKind::Number);
        if (!variable && !in_unit[k] && beside_number) return false;
        // "-s.45": a variable glued before a number's point multiplies nothing.
        if (variable && k < last && tokens[k + 1].kind == TokenKind::Number) return false;
        // "-0.45*V": a unit is no variable of an expression.
        word = word || variable || (!in_unit[k] && !parse_unit(t.raw));
    }
    // A phasor is numbers, units and the angle mark only; "4e∠3" is none.
    if (angle) return !word;
    return sign && word;
}

// A value is an optional sign, digits with an optional point and exponent,
// and the unit read after it. What touches it on each side must be a
// separator: a blank, the end of the text, "=" or ":" before it, clause
// punctuation after it followed by a blank or the end, or brackets that
// open and close around the whole value. Anything else touching it leaves
// the value unread ("-(0.35 V)", "l.5 kohm", "%0.4", "0.3^5", "0,35", "V±"),
// and so does a character this reader does not know inside the word after
// it ("56 k\u00adohm"). Gives the span to leave unread and the character it
// names: the first that touches the value and is no separator, or the one
// inside it that breaks its grammar. Or none.
std::optional<UnreadSpan> touched_value(const std::vector<QuestionToken>& tokens, const std::vector<Span>& spans,
                                        const QuestionText& chars, const std::vector<std::uint8_t>& in_unit,
                                        const std::vector<std::size_t>& start, std::size_t k) {
    const std::size_t n = tokens.size();
    std::size_t run_last = k;
    while (run_last + 1 < n && start[run_last + 1] == start[k]) ++run_last;
    if (is_expression_run(tokens, in_unit, start[k], run_last)) return std::nullopt;
    auto glued = [&](std::size_t a) { return a + 1 < n && spans[a].end == spans[a + 1].begin; };
    auto char_at = [&](std::size_t at) { return chars.typed(at, at + 1); };
    // A number glued by a comma to a group of three digits is a thousands
    // separator or a list of numbers, which the value checks read.
    auto three_digits = [&](std::size_t a) {
        return a < n && tokens[a].kind == TokenKind::Number && tokens[a].raw.size() >= 3 &&
               std::all_of(tokens[a].raw.begin(), tokens[a].raw.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
               (tokens[a].raw.size() == 3 || tokens[a].raw[3] == '.');
    };
    // "10,20,30": three numbers or more joined by commas are a list.
    auto numbers_joined = [&](std::size_t a) {
        std::size_t first = a, last = a;
        while (first >= 2 && glued(first - 2) && glued(first - 1) && is_symbol(tokens[first - 1], ",") &&
               tokens[first - 2].kind == TokenKind::Number)
            first -= 2;
        while (last + 2 < n && glued(last) && glued(last + 1) && is_symbol(tokens[last + 1], ",") &&
               tokens[last + 2].kind == TokenKind::Number)
            last += 2;
        return (last - first) / 2 + 1;
    };
    auto comma_run = [&](std::size_t a, int step) {
        if (numbers_joined(a) >= 3) return true;
        const std::size_t comma = step > 0 ? a + 1 : a - 1;
        if (step < 0 ? a < 2 || !glued(a - 1) || !glued(a - 2) : !glued(a) || !glued(a + 1)) return false;
        if (!is_symbol(tokens[comma], ",")) return false;
        return step > 0 ? three_digits(a + 2) : three_digits(a) && tokens[a - 2].kind == TokenKind::Number;
    };
    std::size_t end = k;
    if (const auto unit = read_unit_after(tokens, k)) end = k + unit->tokens;
    std::optional<std::size_t> from, to;
    std::string cause;
    // The brackets glued around the value, from the inside out.
    std::size_t left = k;
    std::vector<std::size_t> opened;
    for (std::size_t b = k; b > 0 && glued(b - 1) && is_symbol_of(tokens[b - 1], "({"); --b) opened.push_back(b - 1);
    std::size_t right = end;
    for (std::size_t b : opened) {
        const std::string_view closer = tokens[b].raw == "(" ? ")" : "}";
        if (!(glued(right) && is_symbol(tokens[right + 1], closer))) break;
        ++right;
        left = b;
    }
    // "=" or ":" glued before the value states it of the word before them ("Vin=-0.4"), not of a mark ("= =0.4").
    const bool stated = left > 1 && is_symbol_of(tokens[left - 1], "=:") && tokens[left - 2].kind == TokenKind::Word;
    // The angle mark stands before a phasor's angle, after its magnitude.
    const bool angle = left > 1 && is_symbol(tokens[left - 1], "\u2220") && tokens[left - 2].kind == TokenKind::Number;
    // What is named of the token glued before the value. A sign glued to the
    // value is its own: what touches the sign is named ("A-0.45 V" names
    // "A"), or the bracket the sign stands before ("-(0.35 V)" names "(").
    // Of a word, the character that touches the digits ("C0.45" names "C").
    auto named_before = [&](std::size_t at) {
        // "(−)0.25 V": a sign, or a mark this reader does not know, in
        // brackets of its own is named, not its bracket.
        if (is_symbol_of(tokens[at], ")}") && at >= 2 && glued(at - 2) && glued(at - 1) &&
            tokens[at - 1].kind == TokenKind::Symbol &&
            (is_symbol_of(tokens[at - 1], "+-") || !is_known(chars.cls(spans[at - 1].begin))) &&
            is_symbol_of(tokens[at - 2], "({"))
            return spans[at - 1].begin;
        if (is_symbol_of(tokens[at], "+-")) {
            if (left < k) return spans[left].begin;
            const std::size_t before = spans[at].begin - 1;
            return at > 0 && glued(at - 1) && !chars.is(before, CharClass::Digit) ? before : spans[at].begin;
        }
        std::size_t q = spans[at].end - 1;
        while (q > spans[at].begin && chars.is(q, CharClass::Digit)) --q;
        return q;
    };
    if (left > 0 && glued(left - 1) && !stated && !angle && !comma_run(k, -1)) {
        const std::size_t at = left - 1;
        // The marks glued before what touches the value go with it: "-ϼ0.75".
        from = at;
        while (*from > start[k] && tokens[*from - 1].kind == TokenKind::Symbol) --*from;
        const std::size_t named = named_before(at);
        // The span quotes what is named: "A-0.45".
        if (*from > start[k] && named < spans[*from].begin) --*from;
        cause = char_at(named);
    }
    // After the value: closing brackets of brackets opened earlier, then
    // clause punctuation, then a blank or the end.
    std::size_t r = right;
    auto opened_before = [&](std::size_t b, std::string_view opener, std::string_view closer) {
        int depth = 0;
        for (std::size_t q = b; q-- > 0;) {
            if (is_symbol(tokens[q], closer)) ++depth;
            else if (is_symbol(tokens[q], opener) && depth-- == 0) return true;
        }
        return false;
    };
    while (glued(r) && ((is_symbol(tokens[r + 1], ")") && opened_before(left, "(", ")")) ||
                        (is_symbol(tokens[r + 1], "}") && opened_before(left, "{", "}"))))
        ++r;
    if (glued(r) && is_symbol_of(tokens[r + 1], ",;:.!?") && !glued(r + 1)) ++r;
    const bool ordinal = glued(end) && tokens[end + 1].kind == TokenKind::Word && end == k &&
                         (tokens[end + 1].text == "st" || tokens[end + 1].text == "nd" ||
                          tokens[end + 1].text == "rd" || tokens[end + 1].text == "th");
    if (glued(r) && !ordinal && !comma_run(k, 1)) {
        to = r + 1;
        if (cause.empty()) {
            std::size_t at = spans[r + 1].begin;
            // "-0.B45": a point glued to digits without one is the value's, and what follows it is named.
            if (r == k && is_symbol(tokens[r + 1], ".") && glued(r + 1) &&
                tokens[k].raw.find_first_of(".eE") == std::string::npos) {
                at = spans[r + 2].begin;
                to = r + 2;
            }
            // "1%5", "1°2": a unit glued to the digits that is no word breaks them.
            else if (r == end && end > k && glued(k) && tokens[k + 1].kind != TokenKind::Word)
                at = spans[k + 1].begin;
            cause = char_at(at);
        }
    }
    // "Np = 2 400", "WL = 1 2", "zeta = 0 .35", "zeta = 0.5 0.35": a stated
    // number with no sign and no unit followed by a blank and more digits
    // is a fragment, and so is "zeta = 0. 35", a point and a blank.
    const bool after_statement = k > 1 && is_symbol_of(tokens[k - 1], "=:") && tokens[k - 2].kind == TokenKind::Word;
    auto unsigned_digits = [&](std::size_t a) {
        return a < n && tokens[a].kind == TokenKind::Number && !tokens[a].raw.empty() &&
               std::all_of(tokens[a].raw.begin(), tokens[a].raw.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    };
    if (after_statement && unsigned_digits(k) && end == k && !to && k + 1 < n) {
        const bool spaced = !glued(k) && unsigned_digits(k + 1) && (three_digits(k + 1) || !read_unit_after(tokens, k + 1));
        const bool point_spaced = glued(k) && is_symbol(tokens[k + 1], ".") && tokens[k].raw.find('.') == std::string::npos &&
                                  k + 2 < n && !glued(k + 1) && unsigned_digits(k + 2) &&
                                  tokens[k + 2].raw.find('.') == std::string::npos && !read_unit_after(tokens, k + 2);
        if (spaced || point_spaced) {
            to = spaced ? k + 1 : k + 2;
            if (cause.empty()) cause = " ";
        }
    }
    // A character this reader does not know inside the word after a value
    // with no unit read ("56 k\u00adohm", "0.45 V\uff11").
    if (end == k && !to && k + 1 < n && tokens[k + 1].kind == TokenKind::Word) {
        for (std::size_t q = k + 1; q < n && !to && (q == k + 1 || spans[q - 1].end == spans[q].begin); ++q)
            for (std::size_t c = spans[q].begin; c < spans[q].end; ++c)
                if (!is_known(chars.cls(c))) {
                    if (cause.empty()) cause = char_at(c);
                    to = q;
                    while (glued(*to) && !is_symbol_of(tokens[*to + 1], ",;:.!?")) ++*to;
                    break;
                }
    }
    if (!from && !to) return std::nullopt;
    // The span quotes the value up to what touches it: its unit only when that comes after the unit.
    const std::size_t last = to ? std::max(*to, end) : opened.empty() || right == end ? k : right;
    return UnreadSpan{from.value_or(k), last, std::move(cause)};
}

// A number is read only when every character inside it and beside it is
// known. A run of glued tokens that holds a number (digits, lists, another
// script's digits, and the ". + - / e" glued inside one) becomes one unread
// number when it holds a character this reader does not know or both signs
// ("+-0.4", "+/-0.4"), or when a relation ("<", ">", "≤", "≥"), both signs or
// an unknown character stands beside it, glued or set apart by blanks; so
// does every number after a mark that shows the rest of the text in another
// order. Each such run is one Symbol token written as typed.
void leave_unknown_numbers_unread(std::vector<QuestionToken>& tokens, const std::vector<Span>& spans,
                                  const QuestionText& chars) {
    const std::size_t n = tokens.size();
    auto glued = [&](std::size_t k) { return k + 1 < n && spans[k].end == spans[k + 1].begin; };
    auto typed = [&](std::size_t first, std::size_t last) {
        return chars.typed(spans[first].begin, spans[last].end);
    };
    auto unknown = [&](std::size_t k) {
        return tokens[k].kind == TokenKind::Symbol && !is_known(chars.cls(spans[k].begin));
    };
    auto sign = [&](std::size_t k) { return is_symbol(tokens[k], "+") || is_symbol(tokens[k], "-"); };
    auto relation = [&](std::size_t k) { return is_symbol(tokens[k], "<") || is_symbol(tokens[k], ">"); };
    // A mark glued before a number that says nothing this reader reads of it
    // ("#0.4", "~0.4", "@5"), or an operator with nothing before it to act on
    // ("= *0.4"): the number is not what the mark makes of it.
    auto stray_before = [&](std::size_t k) {
        if (!glued(k) || tokens[k].kind != TokenKind::Symbol) return false;
        const std::string_view raw = tokens[k].raw;
        if (raw.size() == 1 && std::string_view("#~@&|\\`$").find(raw[0]) != std::string_view::npos) return true;
        return raw == "*" && (k == 0 || !glued(k - 1));
    };
    auto holds_number = [&](std::size_t k) {
        const QuestionToken& t = tokens[k];
        if (t.kind == TokenKind::Number || t.kind == TokenKind::Group) return true;
        if (t.kind == TokenKind::Word) return t.text == "e" || exponent_stranger(chars, spans[k]).has_value();
        return unknown(k) || sign(k) || is_symbol(t, ".") || is_symbol(t, "/");
    };
    // "+-", "-+", "+/-" or "-/+" ending at token k: its first token.
    auto both_signs_to = [&](std::size_t k) -> std::optional<std::size_t> {
        if (k < 1 || !sign(k) || !glued(k - 1)) return std::nullopt;
        std::size_t other = k - 1;
        if (is_symbol(tokens[other], "/")) {
            if (other < 1 || !glued(other - 1)) return std::nullopt;
            --other;
        }
        if (!sign(other) || tokens[other].raw == tokens[k].raw) return std::nullopt;
        return other;
    };

    std::vector<UnreadSpan> found;
    for (std::size_t first = 0; first < n; ++first) {
        if (!holds_number(first)) continue;
        std::size_t last = first;
        while (glued(last) && holds_number(last + 1)) ++last;
        bool value = false;
        std::optional<std::string> inside;
        for (std::size_t k = first; k <= last; ++k) {
            value = value || tokens[k].kind == TokenKind::Number || tokens[k].kind == TokenKind::Group ||
                    (unknown(k) && chars.is(spans[k].begin, CharClass::Numeral));
            if (inside) continue;
            if (unknown(k)) inside = typed(k, k);
            else if (const auto numeral = exponent_stranger(chars, spans[k]); numeral && tokens[k].kind == TokenKind::Word)
                inside = chars.typed(*numeral, *numeral + 1);
            else if (const auto signs = both_signs_to(k); signs && *signs >= first) inside = typed(*signs, k);
        }
        const std::size_t run_last = last;
        if (!value) {
            first = run_last;
            continue;
        }
        std::size_t from = first;
        std::optional<std::string> before, after;
        if (first > 0) {
            const std::size_t k = first - 1;
            if (unknown(k) || relation(k) || stray_before(k)) from = k;
            else if (is_symbol(tokens[k], "=") && k > 0 && glued(k - 1) && relation(k - 1)) from = k - 1;
            else if (const auto signs = both_signs_to(k)) from = *signs;
            if (from < first) before = typed(from, first - 1);
        }
        if (last + 1 < n) {
            const std::size_t k = last + 1;
            if (unknown(k)) last = k;
            else if (relation(k)) last = glued(k) && is_symbol(tokens[k + 1], "=") ? k + 1 : k;
            if (last > run_last) after = typed(run_last + 1, last);
            // "0.45 V ˗": after the value's unit too.
            const auto unit = tokens[run_last].kind == TokenKind::Number ? read_unit_after(tokens, run_last) : std::nullopt;
            if (const std::size_t q = run_last + (unit ? unit->tokens : 0) + 1; unit && q < n && unknown(q)) {
                last = q;
                after = typed(q, q);
            }
        }
        std::optional<std::string> cause = before ? before : inside ? inside : after;
        if (cause) found.push_back(UnreadSpan{from, last, std::move(*cause)});
        first = run_last;
    }
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    const std::vector<std::size_t> starts = run_starts(tokens, spans);
    for (std::size_t k = 0; k < n; ++k)
        // The power in "uA/V^2" or "s^2" belongs to the unit or variable before it.
        if (tokens[k].kind == TokenKind::Number && !in_unit[k] &&
            !(k >= 2 && is_symbol(tokens[k - 1], "^") && tokens[k - 2].kind == TokenKind::Word))
            if (auto touched = touched_value(tokens, spans, chars, in_unit, starts, k)) found.push_back(std::move(*touched));
    // "Rf\u200b = 47 kohm": a value stated of a name written with a character
    // this reader does not know is stated of no name it reads. The name and
    // the value are one unread run: the value goes to no input, and the name
    // is said of no value before it.
    for (std::size_t e = 1; e + 1 < n; ++e) {
        if (!is_symbol_of(tokens[e], "=:") || tokens[e + 1].kind != TokenKind::Number) continue;
        std::size_t first = e;
        for (std::size_t q = e; q-- > 0;) {
            if (tokens[q].kind != TokenKind::Word && !unknown(q)) break;
            first = q;
            if (q == 0 || !glued(q - 1)) break;
        }
        // A mark before the name is no part of it ("\u202eVin = 21 V").
        while (first < e && unknown(first)) ++first;
        std::optional<std::size_t> stranger;
        for (std::size_t q = e; q-- > first;)
            if (unknown(q)) stranger = q;
        if (!stranger) continue;
        std::size_t last = e + 1;
        if (const auto unit = read_unit_after(tokens, e + 1)) last += unit->tokens;
        found.push_back(UnreadSpan{first, last, typed(*stranger, *stranger)});
    }
    // After a direction mark every number is shown in an order it is not read in.
    if (const auto mark = std::find_if(chars.chars.begin(), chars.chars.end(), opens_direction); mark != chars.chars.end()) {
        const auto at = static_cast<std::size_t>(mark - chars.chars.begin());
        for (std::size_t k = 0; k < n; ++k)
            if (spans[k].begin > at && (tokens[k].kind == TokenKind::Number || tokens[k].kind == TokenKind::Group))
                found.push_back(UnreadSpan{k, k, chars.typed(at, at + 1)});
    }
    // A list holding a character that does not print ("[[0\u2028, 1]]") would
    // carry it into the form: the list is left unread and that character named.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t at = 0; tokens[k].kind == TokenKind::Group && at < tokens[k].raw.size();) {
            const std::size_t from = at;
            if (!text::is_printing(text::next_scalar(tokens[k].raw, at))) {
                found.push_back(UnreadSpan{k, k, tokens[k].raw.substr(from, at - from)});
                break;
            }
        }
    if (found.empty()) return;
    // Spans that share a token are one number; the first cause in the text names it.
    std::stable_sort(found.begin(), found.end(), [](const UnreadSpan& a, const UnreadSpan& b) { return a.first < b.first; });
    std::vector<QuestionToken> out;
    std::size_t next = 0;
    for (std::size_t f = 0; f < found.size();) {
        std::size_t last = found[f].last;
        std::size_t g = f + 1;
        while (g < found.size() && found[g].first <= last) last = std::max(last, found[g++].last);
        for (; next < found[f].first; ++next) out.push_back(std::move(tokens[next]));
        QuestionToken merged = make_token(typed(found[f].first, last), TokenKind::Symbol, tokens[found[f].first].space_before);
        merged.typed = merged.raw;
        merged.unread = std::move(found[f].cause);
        out.push_back(std::move(merged));
        next = last + 1;
        f = g;
    }
    for (; next < n; ++next) out.push_back(std::move(tokens[next]));
    tokens = std::move(out);
}

}  // namespace

std::vector<QuestionToken> tokenize_question(std::string_view input) {
    const QuestionText chars = decode_question(input, kMaxTextChars);
    const std::size_t n = chars.size();
    std::vector<QuestionToken> tokens;
    std::vector<Span> spans;
    std::size_t j = 0;
    auto emit = [&](QuestionToken token, std::size_t end) {
        if (token.typed.empty()) token.typed = chars.typed(j, end);
        tokens.push_back(std::move(token));
        spans.push_back(Span{j, end});
        j = end;
    };
    while (j < n && tokens.size() < kMaxTokens) {
        const CharClass c = chars.cls(j);
        if (c == CharClass::Blank) {
            ++j;
            continue;
        }
        const bool space_before = j == 0 || chars.is(j - 1, CharClass::Blank);
        if (chars[j] == '(' && j + 1 < n) {
            if (auto list = number_list_at(chars, j)) {
                QuestionToken token{list->raw, list->raw, std::numeric_limits<double>::quiet_NaN(), space_before,
                                    TokenKind::Group};
                token.typed = std::move(list->typed);
                emit(std::move(token), list->end);
                continue;
            }
        }
        if (chars[j] == '[') {
            int depth = 0;
            std::size_t close = 0;
            bool found = false;
            for (std::size_t k = j, seen = 0; k < n && seen < 4001; ++k, ++seen) {
                if (chars[k] == '[') ++depth;
                if (chars[k] == ']' && --depth == 0) {
                    close = k;
                    found = true;
                    break;
                }
            }
            if (found) {
                emit(make_token(chars.plain(j, close + 1), TokenKind::Group, space_before), close + 1);
                continue;
            }
        }
        if (const auto number = lex_number(chars, j, spaced_sign(tokens))) {
            // A sign set apart is written against its digits.
            const std::size_t digits = number->digits, end = number->end;
            const bool apart = digits > j + 1;
            QuestionToken token = make_token(apart ? chars.plain(j, j + 1) + chars.plain(digits, end) : chars.plain(j, end),
                                             TokenKind::Number, space_before);
            if (apart) token.typed = chars.typed(j, j + 1) + chars.typed(digits, end);
            token.value = text::parse_decimal_literal(token.raw).value_or(std::numeric_limits<double>::quiet_NaN());
            emit(std::move(token), end);
            continue;
        }
        if (starts_word(c)) {
            const std::size_t end = word_end(chars, j);
            emit(make_token(chars.plain(j, end), TokenKind::Word, space_before), end);
            continue;
        }
        emit(make_token(chars.plain(j, j + 1), TokenKind::Symbol, space_before), j + 1);
    }
    leave_unknown_numbers_unread(tokens, spans, chars);
    return tokens;
}

bool is_stop_word(std::string_view word) { return in_table(STOP_WORDS, word); }

std::string normalize_word(std::string_view word) {
    std::size_t pos = 0;
    if (!word.empty()) {
        const char32_t first = text::next_scalar(word, pos);
        if (pos == word.size()) {
            switch (first) {
                case 0x03C3: return "sigma";
                case 0x03BC: case 0x00B5: return "mu";
                case 0x03BB: return "lambda";
                case 0x03B1: return "alpha";
                case 0x03B2: return "beta";
                case 0x03C1: return "rho";
                case 0x03B8: return "theta";
                case 0x03C9: return "omega";
                case 0x03B4: case 0x0394: return "delta";
                case 0x03C0: return "pi";
                default: break;
            }
        }
    }
    if (word == "times") return std::string(word);
    const std::size_t chars = text::count_scalars(word);
    if (chars > 4 && word.ends_with("ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
    if (chars >= 4 && word.ends_with('s') && !word.ends_with("ss") && !word.ends_with("us") && !word.ends_with("is"))
        return std::string(word.substr(0, word.size() - 1));
    return std::string(word);
}

namespace {

std::vector<std::string> read_content_words(std::string_view input) {
    std::vector<std::string> out;
    for (const QuestionToken& token : tokenize_question(input)) {
        if (token.kind != TokenKind::Word) continue;
        const std::string w = text::replace_all(token.text, "'", "");
        std::string normal = normalize_word(w);
        if (!is_stop_word(w) && !is_stop_word(normal)) out.push_back(std::move(normal));
        if (w.find('-') == std::string::npos) continue;
        for (std::string_view piece : dash_pieces(w))
            if (!piece.empty() && !is_stop_word(piece)) out.push_back(normalize_word(piece));
    }
    return out;
}

}  // namespace

// One question reads the same texts of a capability (its name, the meanings
// of its inputs and results) in many checks; each thread keeps the words of
// the texts it read, so that a text is split into words once. The store is
// emptied when it holds many texts, as a session of questions could bring
// ever new ones.
std::vector<std::string> content_words(std::string_view input) {
    constexpr std::size_t kMostTexts = 4096;
    thread_local std::unordered_map<std::string, std::vector<std::string>> read;
    if (const auto found = read.find(std::string(input)); found != read.end()) return found->second;
    if (read.size() >= kMostTexts) read.clear();
    return read.emplace(std::string(input), read_content_words(input)).first->second;
}

std::vector<std::string_view> dash_pieces(std::string_view word) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= word.size()) {
        const std::size_t dash = std::min(word.find('-', start), word.size());
        pieces.push_back(word.substr(start, dash - start));
        start = dash + 1;
    }
    return pieces;
}

std::string first_chars(std::string_view input, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < n && pos < input.size(); ++count) (void)text::next_scalar(input, pos);
    return std::string(input.substr(0, pos));
}

std::vector<char32_t> first_char_list(std::string_view input, std::size_t n) {
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (out.size() < n && pos < input.size()) out.push_back(text::next_scalar(input, pos));
    return out;
}

bool word_set_insert(WordSet& set, std::string word) { return !set.insert(std::move(word)).second; }

}  // namespace vo::ask
