// Label texts of the figures: values read as labels, request inputs read back
// as text, cut labels, letter case, and the two Boolean text scanners.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>

#include "vo/text.h"
#include "figures_draw.h"
#include "vo/utf8.h"
#include "vo/num.h"

namespace vo::figures {
namespace {

// Turns values, names and meanings into the short strings a figure shows, and finds the truth
// variables inside a user's text. The conversions return nothing when a value has no fitting text
// or finite number, so callers test the result instead of catching errors. Lengths are counted in
// characters while positions are byte offsets, and next_scalar moves from one to the other. The
// title functions build on each other: a label is chosen from the outputs, capitalized, cut, and
// then given its unit. The two scanners return byte ranges into the text they were given, which
// lets a caller splice in other values.
std::string utf8_of(char32_t c) {
    std::string out;
    text::append_utf8(out, c);
    return out;
}

// Full upper-case mapping of one character (the sharp s becomes two letters).
std::string upper_of(char32_t c) {
    // A character beyond the 16-bit range takes two UTF-16 units, so the source needs room for a
    // surrogate pair; len records how many were written.
    UChar src[2];
    int32_t len = 0;
    U16_APPEND_UNSAFE(src, len, static_cast<UChar32>(c));
    UChar dst[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(dst, 16, src, len, "", &status);
    if (U_FAILURE(status)) return utf8_of(c);
    std::string out;
    // The mapping may yield several characters, so the result is decoded code point by code point;
    // U16_NEXT_UNSAFE advances i by one or two units.
    for (int32_t i = 0; i < n;) {
        UChar32 cp = 0;
        U16_NEXT_UNSAFE(dst, i, cp);
        out += utf8_of(static_cast<char32_t>(cp));
    }
    return out;
}

// These tests accept ASCII alone: the bytes of a multi-byte UTF-8 character fail all three, so a
// name or value in the scanners below ends where such a character begins.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Changes the bytes A to Z and leaves the others as they are, so multi-byte characters pass
// through whole and the length stays the same.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// ---------------------------------------------------------------- values as labels

std::optional<double> json_finite(const Json& value) {
    // A number written as a string is not converted; it gives none, like any other kind that is
    // not a number.
    if (!value.is_number()) return std::nullopt;
    const double d = text::json_number_to_double(value.number_text());
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::size_t char_count(std::string_view text) { return text::count_scalars(text); }

// Gives a label for a Boolean or for a string of 1 to 48 characters. A longer string is refused
// rather than cut, and a number gives none.
std::optional<std::string> value_label_text(const Json& value) {
    if (value.is_bool()) return std::string(value.as_bool() ? "yes" : "no");
    if (value.is_string()) {
        const std::string& s = value.as_string();
        if (s.empty() || char_count(s) > 48) return std::nullopt;
        return s;
    }
    return std::nullopt;
}

// Reads an input back as the text a user could have typed, hence true and false here where
// value_label_text says yes and no. A JSON number, null, array or object gives none.
std::optional<std::string> input_value_text(const InputValue& value) {
    if (value.is_text()) return value.as_text();
    if (value.is_int()) return std::to_string(value.as_int());
    if (value.is_float()) return float_repr(value.as_float());
    const Json& j = value.as_json();
    if (j.is_bool()) return std::string(j.as_bool() ? "true" : "false");
    if (j.is_string()) return j.as_string();
    return std::nullopt;
}

std::optional<std::vector<double>> finite_numbers(const Json::Array& values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (const Json& v : values) {
        const auto d = json_finite(v);
        // One unusable entry rejects the whole list, so positions in the result match those in the
        // input. An empty array gives an empty list, not none.
        if (!d) return std::nullopt;
        out.push_back(*d);
    }
    return out;
}

// Despite its name this returns the number itself. Without an index the output's whole value must
// be a number; with one, the value must be an array and the zero-based index must lie inside it.
std::optional<double> output_ref_is_finite_number(const std::vector<OutputRecord>& outputs, const OutputRef& ref) {
    const auto it = std::find_if(outputs.begin(), outputs.end(), [&](const OutputRecord& o) { return o.name == ref.name; });
    if (it == outputs.end()) return std::nullopt;
    if (!ref.index) return json_finite(it->value);
    if (!it->value.is_array()) return std::nullopt;
    const Json::Array& items = it->value.as_array();
    if (*ref.index >= items.size()) return std::nullopt;
    return json_finite(items[*ref.index]);
}

// Keeps limit - 3 characters and adds three dots, so for limits of 3 or more the result stays
// within the limit. With limit 9, "alpha beta" (10 characters) keeps "alpha ", loses the blank and
// becomes "alpha...".
std::string truncate_label(std::string_view text, std::size_t limit) {
    if (char_count(text) <= limit) return std::string(text);
    const std::size_t keep = limit >= 3 ? limit - 3 : 0;
    std::size_t i = 0;
    // Stepping by whole characters makes i a byte offset on a character boundary; cutting at byte
    // keep could split a multi-byte character.
    for (std::size_t n = 0; n < keep; ++n) text::next_scalar(text, i);
    std::string_view piece = text.substr(0, i);
    // Drop white space at the end, one character at a time from the back.
    while (!piece.empty()) {
        // UTF-8 continuation bytes have the top bits 10, so stepping back over them finds the
        // first byte of the last character, which next_scalar can then decode.
        std::size_t start = piece.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(piece[start]) & 0xC0) == 0x80) --start;
        std::size_t at = start;
        if (!text::is_white_space(text::next_scalar(piece, at))) break;
        piece = piece.substr(0, start);
    }
    return std::string(piece) + "...";
}

// Keeps the end of the text instead of its start: n - (max - 2) characters go and two dots take
// their place. With max 6, "abcdefgh" loses 4 and becomes "..efgh". The subtraction is unsigned,
// so max has to be at least 2.
std::string truncate_label_front(std::string_view text, std::size_t max) {
    const std::size_t n = char_count(text);
    if (n <= max) return std::string(text);
    std::size_t i = 0;
    for (std::size_t k = 0; k < n - (max - 2); ++k) text::next_scalar(text, i);
    return ".." + std::string(text.substr(i));
}

// ---------------------------------------------------------------- titles and letter case

std::string capitalize_first(std::string_view text) {
    if (text.empty()) return {};
    std::size_t i = 0;
    const char32_t c = text::next_scalar(text, i);
    return upper_of(c) + std::string(text.substr(i));
}

// Lowers the first letter just when the first word is a capital followed by one or more lower-case
// letters and nothing else. "Mean value" becomes "mean value", while "DNA content", "X axis" and
// "Mean-field value" stay as written, which protects acronyms and symbols.
std::string lowercase_first_word(std::string_view text) {
    std::size_t i = 0;
    // npos stands for a text that is empty or all white space; such a text is returned unchanged.
    std::size_t word = std::string_view::npos;
    while (i < text.size()) {
        std::size_t at = i;
        if (!text::is_white_space(text::next_scalar(text, at))) {
            word = i;
            break;
        }
        i = at;
    }
    if (word == std::string_view::npos) return std::string(text);
    std::size_t at = word;
    const char32_t first = text::next_scalar(text, at);
    if (!u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_UPPERCASE)) return std::string(text);
    const std::size_t after_first = at;
    std::size_t later = 0;
    while (at < text.size()) {
        std::size_t next = at;
        const char32_t c = text::next_scalar(text, next);
        if (text::is_white_space(c)) break;
        if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE)) return std::string(text);
        ++later;
        at = next;
    }
    // A capital standing alone, as in "X axis", is more likely a symbol than a word, so it keeps
    // its case.
    if (later == 0) return std::string(text);
    // The rule lowers the text's first character: with white space in front
    // that is a blank, which stays as it is.
    if (word != 0) return std::string(text);
    return text::to_lower(text.substr(0, after_first)) + std::string(text.substr(after_first));
}

// Cuts at the last " (" if the text ends in a closing parenthesis: "Speed (mean)" gives "Speed".
// "Speed (mean) of flow" is left whole because its end is not a parenthesis.
std::string strip_paren_suffix(std::string_view text) {
    const std::size_t at = text.rfind(" (");
    if (at == std::string_view::npos || text.empty() || text.back() != ')') return std::string(text);
    return std::string(text.substr(0, at));
}

bool shows_unit(std::string_view unit) { return !unit.empty() && unit != "1"; }

// Adds the unit in parentheses unless the title already names it. For unit "s", "Time in s" is
// returned as it is, but "Time in steps" becomes "Time in steps (s)". An empty unit or "1" adds
// nothing.
std::string with_unit(std::string title, std::string_view unit) {
    if (!shows_unit(unit)) return title;
    const std::string named = " in " + std::string(unit);
    for (std::size_t at = title.find(named); at != std::string::npos; at = title.find(named, at + 1)) {
        // The match must end at the end of the title or at a separator; otherwise the unit is just
        // the start of a longer word and the search goes on from the next byte.
        const std::size_t end = at + named.size();
        if (end == title.size() || std::string_view(" ,;)").find(title[end]) != std::string_view::npos) return title;
    }
    return title + " (" + std::string(unit) + ")";
}

// Uses the output's meaning, or the name in the reference when the output is not found or has no
// meaning. The entry suffix is added after the cut, so a long meaning cannot push it out; the
// label can therefore exceed 48 characters. Index 0 reads ", entry 1".
std::string output_axis_label(const std::vector<OutputRecord>& outputs, const OutputRef& ref) {
    const std::string entry = ref.index ? ", entry " + std::to_string(*ref.index + 1) : std::string();
    const auto it = std::find_if(outputs.begin(), outputs.end(), [&](const OutputRecord& o) { return o.name == ref.name; });
    const std::string& base = it != outputs.end() && !it->meaning.empty() ? it->meaning : ref.name;
    return truncate_label(capitalize_first(base), 48) + entry;
}

namespace {

// The view points into the matching record, so it is valid only while outputs is unchanged. An
// unknown output gives an empty view, which shows_unit treats as no unit.
std::string_view unit_of_ref(const std::vector<OutputRecord>& outputs, const OutputRef& ref) {
    const auto it = std::find_if(outputs.begin(), outputs.end(), [&](const OutputRecord& o) { return o.name == ref.name; });
    return it != outputs.end() ? std::string_view(it->unit) : std::string_view();
}

}  // namespace

std::string output_axis_title(const std::vector<OutputRecord>& outputs, const OutputRef& ref) {
    return with_unit(output_axis_label(outputs, ref), unit_of_ref(outputs, ref));
}

// Drops a closing parenthesis part just for outputs without a unit to show. A label with an entry
// suffix ends in a digit and so passes through strip_paren_suffix unchanged.
std::string output_subject(const std::vector<OutputRecord>& outputs, const OutputRef& ref) {
    std::string label = output_axis_label(outputs, ref);
    return shows_unit(unit_of_ref(outputs, ref)) ? label : strip_paren_suffix(label);
}

// Avoids a doubled article: "the mean" becomes "The mean, as computed", while "Mean value" becomes
// "The computed mean value". The test runs on a lower-case copy, so "The" and "THE" count as well.
std::string computed_phrase(std::string_view text) {
    const std::string cut = truncate_label(text, 70);
    const std::string lower = text::to_lower(cut);
    if (lower.size() > 3 && lower.starts_with("the ")) return capitalize_first(cut) + ", as computed";
    return "The computed " + lowercase_first_word(cut);
}

// The first output of that name decides; a name that matches no output is returned as its own
// label.
std::string output_label_by_name(const std::vector<OutputRecord>& outputs, std::string_view name) {
    for (const OutputRecord& o : outputs)
        if (o.name == name) return o.meaning.empty() ? o.name : o.meaning;
    return std::string(name);
}

std::optional<std::string> output_value_label_by_name(const std::vector<OutputRecord>& outputs,
                                                      const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    for (const OutputRecord& o : outputs)
        if (o.name == *name) return value_label_text(o.value);
    return std::nullopt;
}

// ---------------------------------------------------------------- Boolean texts

std::optional<std::vector<BoolAssignment>> parse_bool_assignments(std::string_view text) {
    // The limit of 400 counts bytes, not characters.
    if (text.empty() || text.size() > 400) return std::nullopt;
    std::vector<BoolAssignment> list;
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
    };
    for (;;) {
        while (i < text.size() && (is_ascii_space(text[i]) || text[i] == ',' || text[i] == ';')) ++i;
        if (i == text.size()) {
            // A text of nothing but separators reaches the end with no pair read, and counts as no
            // list.
            if (list.empty()) return std::nullopt;
            return list;
        }
        if (!is_ascii_letter(text[i]) && text[i] != '_') return std::nullopt;
        const std::size_t name_start = i;
        while (i < text.size() && (is_ascii_letter(text[i]) || is_ascii_digit(text[i]) || text[i] == '_')) ++i;
        std::string name(text.substr(name_start, i - name_start));
        skip_space();
        if (i == text.size() || (text[i] != '=' && text[i] != ':')) return std::nullopt;
        ++i;
        skip_space();
        const std::size_t value_start = i;
        while (i < text.size() && (is_ascii_letter(text[i]) || is_ascii_digit(text[i]))) ++i;
        if (i == value_start) return std::nullopt;
        const std::string value = ascii_lower(text.substr(value_start, i - value_start));
        if (value != "true" && value != "false" && value != "t" && value != "f" && value != "1" && value != "0")
            return std::nullopt;
        // Names are compared with their case, so "a" and "A" are two variables, while a repeated
        // name makes the list ambiguous and is refused.
        for (const BoolAssignment& a : list)
            if (a.name == name) return std::nullopt;
        // A seventh pair is refused, which bounds a table built from the list to 2^6 = 64 rows.
        if (list.size() >= 6) return std::nullopt;
        list.push_back({std::move(name), value_start, i});
    }
}

// Scans tokens and does not check grammar: parentheses need not balance, and operators may stand
// anywhere. What it settles is that each token is known, that at least one operator occurs, and
// that there are 1 to 6 distinct variables.
std::optional<FormulaScan> scan_boolean_formula(std::string_view text) {
    if (text.size() > 400) return std::nullopt;
    static constexpr char32_t kOperatorSigns[] = {U'!', U'&', U'^', U'|', U'~', U'¬', U'→',
                                                  U'↔', U'⇒', U'⇔', U'∧', U'∨', U'⊕'};
    static constexpr std::string_view kOperatorWords[] = {"and", "or",  "not", "xor",    "nand",
                                                          "nor", "xnor", "iff", "implies"};
    std::size_t operators = 0;
    FormulaScan scan;
    std::size_t i = 0;
    while (i < text.size()) {
        const char b = text[i];
        if (is_ascii_letter(b) || b == '_') {
            const std::size_t start = i;
            while (i < text.size() && (is_ascii_letter(text[i]) || is_ascii_digit(text[i]) || text[i] == '_')) ++i;
            const std::string_view word = text.substr(start, i - start);
            const std::string lower = ascii_lower(word);
            // Operator words match in any letter case, so "AND" is no variable; true and false are
            // constants and count as neither operator nor variable.
            if (std::find(std::begin(kOperatorWords), std::end(kOperatorWords), lower) != std::end(kOperatorWords))
                ++operators;
            else if (lower != "true" && lower != "false")
                scan.occurrences.push_back({start, i, std::string(word)});
            continue;
        }
        if (b == '0' || b == '1') {
            ++i;
            // A 0 or 1 is a constant only when it stands alone; "10", "1.5" and "1a" mark the text
            // as something other than a formula.
            if (i < text.size() && (text[i] == '.' || is_ascii_letter(text[i]) || is_ascii_digit(text[i])))
                return std::nullopt;
            continue;
        }
        // These two signs are accepted just as the start of "->" or "=>", so a minus sign or an
        // equation such as "A = 1" ends the scan with none.
        if (b == '-' || b == '=') {
            if (i + 1 < text.size() && text[i + 1] == '>') {
                ++operators;
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (b == '<') {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("<->") || rest.starts_with("<=>")) {
                ++operators;
                i += 3;
                continue;
            }
            return std::nullopt;
        }
        if (b == '(' || b == ')') {
            ++i;
            continue;
        }
        // ASCII tokens are dealt with above; here a whole character is decoded, since several
        // operator signs take more than one byte.
        std::size_t next = i;
        const char32_t c = text::next_scalar(text, next);
        if (text::is_white_space(c)) {
            i = next;
            continue;
        }
        if (std::find(std::begin(kOperatorSigns), std::end(kOperatorSigns), c) != std::end(kOperatorSigns)) {
            // "&&" counts as two operators, which does no harm because the count is compared with
            // zero alone.
            ++operators;
            i = next;
            continue;
        }
        return std::nullopt;
    }
    // The distinct names are sorted by bytes, capitals first, while occurrences keeps the order of
    // the text, on which substitution relies.
    for (const VariableOccurrence& o : scan.occurrences) scan.variables.push_back(o.name);
    std::sort(scan.variables.begin(), scan.variables.end());
    scan.variables.erase(std::unique(scan.variables.begin(), scan.variables.end()), scan.variables.end());
    // Without an operator a single word would pass as a formula, so the count has to be above
    // zero.
    if (operators == 0 || scan.variables.empty() || scan.variables.size() > 6) return std::nullopt;
    return scan;
}

}  // namespace vo::figures
