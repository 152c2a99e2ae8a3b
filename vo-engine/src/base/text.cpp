/*
 * Walks UTF-8 text scalar by scalar to trim, count, lower and rebuild it, and turns number text
 * into doubles, 64-bit integers or digit strings. The decimal readers get a DecimalScan from
 * scan_decimal in one of three forms, check where it ended, and then ask the scan for its value or
 * its digits. A scan holds positions and not the text, so it must be handed the same string it was
 * made from. The readers that return an optional give nullopt for text they cannot read, while
 * json_number_to_double gives NaN.
 */
#include "vo/text.h"
#include "vo/typed_number.h"
#include "vo/decimal_scan.h"

#include "vo/utf8.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <locale.h>
#include <string>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace vo::text {

char32_t next_scalar(std::string_view s, std::size_t& i) { return next_char(s, i); }

// These are the characters of Unicode's White_Space property. Zero-width ones such as U+200B are
// outside it, so trim and remove_whitespace leave them in place.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

namespace {

// Every scalar walked: for text with non-ASCII characters at its ends.
std::string_view trim_decoding(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_scalar(s, next))) break;
        begin = next;
    }
    // UTF-8 is decoded forwards only, so the end is found by moving it past each scalar that is
    // not white space. For U+00A0, "a b", U+00A0 (7 bytes) begin is 2, end goes to 3 and then 5,
    // and "a b" is left.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < s.size()) {
        if (!is_white_space(next_scalar(s, i))) end = i;
    }
    return s.substr(begin, end - begin);
}

bool is_ascii_white_space(unsigned char b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }

}  // namespace

// An ASCII byte is always a scalar of its own, so ASCII ends are trimmed bytewise.
std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size() && is_ascii_white_space(static_cast<unsigned char>(s[begin]))) ++begin;
    std::size_t end = s.size();
    while (end > begin && is_ascii_white_space(static_cast<unsigned char>(s[end - 1]))) --end;
    // A byte of 0x80 or more at either remaining end may belong to a wide space such as U+00A0,
    // which the bytewise loops cannot see. Only then is the text decoded, from the start again, as
    // ASCII and wide blanks may be mixed.
    if (end > begin && (static_cast<unsigned char>(s[begin]) >= 0x80 || static_cast<unsigned char>(s[end - 1]) >= 0x80))
        return trim_decoding(s);
    return s.substr(begin, end - begin);
}

std::string remove_whitespace(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        // The source bytes are copied, not encoded again from the scalar, so a kept character
        // stays byte for byte as it was.
        if (!is_white_space(next_scalar(s, i))) out.append(s.substr(start, i - start));
    }
    return out;
}

std::size_t count_scalars(std::string_view s) {
    std::size_t n = 0;
    // The decoding call moves i itself; the loop's own step only counts.
    for (std::size_t i = 0; i < s.size(); ++n) next_scalar(s, i);
    return n;
}

std::string to_lower(std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Through UTF-16 for ICU's full mapping (İ lowers to two scalars).
    std::u16string wide;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = next_scalar(s, i);
        if (c >= 0x10000) {
            // Splits a scalar above U+FFFF into a surrogate pair: U+1D400 less 0x10000 is 0xD400,
            // whose upper bits give 0xD835 and whose low ten bits give 0xDC00.
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(c));
        }
    }
    // Lowering can lengthen the text, hence the spare room. Should it still not fit, ICU reports
    // an overflow as a failure and the text is returned with its case unchanged.
    std::u16string lowered(wide.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                                   reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                                   "", &status);
    if (U_FAILURE(status) || n < 0) return std::string(s);
    lowered.resize(static_cast<std::size_t>(n));
    std::string out;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < lowered.size()) {
            // Joins the pair back into one scalar and steps over its second half, which would
            // otherwise be written out as a character of its own.
            c = 0x10000 + ((c - 0xD800) << 10) + (lowered[i + 1] - 0xDC00);
            ++i;
        }
        text::append_utf8(out, c);
    }
    return out;
}

bool takes_an(std::string_view word) {
    if (word.empty()) return false;
    const char first = word.front();
    if (is_ascii_digit(first)) {
        std::size_t digits = 0;
        while (digits < word.size() && is_ascii_digit(word[digits])) ++digits;
        // Eight, eighty, eight hundred; eleven and eighteen, also in their thousands.
        if (first == '8') return true;
        // The digit count modulo 3 is 2 when the leading group has two digits: 11 and 11000 (2 and
        // 5 digits) take "an", while 110 and 1100 (3 and 4 digits) take "a".
        const std::string_view lead = word.substr(0, 2);
        return digits % 3 == 2 && (lead == "11" || lead == "18");
    }
    // Three bytes are enough, as no prefix compared below is longer. The choice goes by spelling
    // alone: "unit" takes "a", "angle" takes "an".
    std::string lower;
    for (std::size_t i = 0; i < word.size() && i < 3; ++i)
        lower += static_cast<char>(word[i] >= 'A' && word[i] <= 'Z' ? word[i] - 'A' + 'a' : word[i]);
    // Vowel letters that are read as a consonant sound.
    for (const std::string_view yoo : {"uni", "use", "usu", "one", "eu"})
        if (lower.starts_with(yoo)) return false;
    return lower[0] == 'a' || lower[0] == 'e' || lower[0] == 'i' || lower[0] == 'o' || lower[0] == 'u';
}

std::string with_article(std::string_view word) {
    return (takes_an(word) ? "an " : "a ") + std::string(word);
}

std::string spaced(std::string_view name) { return replace_all(name, "_", " "); }

// Matches are taken from left to right without overlap, and inserted text is not searched again:
// "aa" to "b" turns "aaa" into "ba". An empty `from` matches nothing, so the text is copied
// unchanged.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (!from.empty() && s.substr(i, from.size()) == from) {
            out.append(to);
            i += from.size();
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

namespace {


// Only `a` is folded, so `lower` must already be in lower case; a capital in it could never match.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// strtod in the C locale whatever the process locale is.
double c_strtod(const std::string& s) {
    // Created on the first call and kept for the life of the process. The language guards the
    // initialisation of a local static, so threads may arrive here together.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    return strtod_l(s.c_str(), &end, c_locale);
}

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Below 2^53 the integer of the first 19 digits is an exact double, and so is a
// power of ten up to 1e22: their product or quotient rounds once, to the double
// nearest the text, as from_chars rounds it. None outside that range.
std::optional<double> exact_short_decimal(std::uint64_t digits, std::size_t count, long scale, bool negative) {
    // Past 19 digits the integer no longer holds the whole number, so the short way would drop
    // digits.
    if (count > 19 || digits > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return std::nullopt;
    const double whole = static_cast<double>(digits);
    // A negative scale divides, because 0.1 and its powers are not exact doubles while 10 and its
    // powers are: 12.5 is 125 / 10. The sign is put on last, which keeps -0.0.
    const double value = scale < 0 ? whole / kExactPowersOfTen[-scale] : whole * kExactPowersOfTen[scale];
    return negative ? -value : value;
}

}  // namespace

std::string DecimalScan::digit_text(std::string_view s) const {
    std::string t;
    // The extra room is for the "e" and the exponent that value() appends.
    t.reserve(mantissa_end - mantissa_begin + 24);
    for (const char c : s.substr(mantissa_begin, mantissa_end - mantissa_begin))
        if (is_ascii_digit(c)) t.push_back(c);
    return t;
}

double DecimalScan::value(std::string_view s, long shift) const {
    // The digits are taken as one integer, so each fraction digit lowers the exponent by one:
    // 1.25e3 has exponent 3 and two fraction digits, giving 125 at scale 1, or 1250. Adding shift
    // here moves the decimal point before rounding, so the result is rounded once and not again by
    // a later multiplication.
    const long scale = exponent - static_cast<long>(frac_digits) + shift;
    if (const auto quick = exact_short_decimal(digits, count, scale, negative)) return *quick;
    std::string t = digit_text(s);
    t += 'e';
    t += std::to_string(scale);
    // from_chars refuses out-of-range text; strtod rounds that to the
    // infinity or zero it means.
    double magnitude = 0.0;
    const auto [last, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (ec != std::errc() || last != t.data() + t.size()) magnitude = c_strtod(t);
    return negative ? -magnitude : magnitude;
}

namespace {

bool is_non_finite_word(std::string_view body) {
    return equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity") || equals_ascii_nocase(body, "nan");
}

}  // namespace

// Takes the hyphens and dashes that stand in for a minus sign in typed or pasted text. parse_i64
// and parse_float_text know only the ASCII one.
bool is_minus_sign(char32_t c) {
    switch (c) {
        case '-': case 0x2212: case 0x2012: case 0x2013: case 0x2014: case 0xFE63: case 0xFF0D:
        case 0x2010: case 0x2011: case 0x2796: return true;
        default: return false;
    }
}

// A text of at most 19 digits and a small exponent is read by one product or
// quotient; any other through from_chars.
std::optional<double> parse_decimal_literal(std::string_view s, int shift) {
    // The sign is dropped only to compare the words; the scan below starts at the sign and reads
    // it itself.
    const std::string_view body = s.substr(!s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0);
    const bool negative = body.size() < s.size() && s[0] == '-';
    if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equals_ascii_nocase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    const DecimalScan d = scan_decimal<NumberForm::Literal>(s, 0);
    if (d.count == 0 || d.end != s.size()) return std::nullopt;
    return d.value(s, shift);
}

std::optional<double> read_leading_decimal(std::string_view s, std::size_t& i, int shift) {
    const DecimalScan d = scan_decimal<NumberForm::Typed>(s, i);
    if (d.count == 0) return std::nullopt;
    // The position moves only on success, so after nullopt the caller can try something else at
    // the same place.
    i = d.end;
    return d.value(s, shift);
}

std::optional<double> parse_typed_decimal(std::string_view s, int shift) {
    std::size_t i = 0;
    const auto d = read_leading_decimal(s, i, shift);
    if (!d || i != s.size()) return std::nullopt;
    return d;
}

std::optional<double> parse_typed_number(std::string_view typed) {
    const std::string_view t = trim(typed);
    const DecimalScan d = scan_decimal<NumberForm::Grouped>(t, 0);
    if (d.count > 0 && d.end == t.size()) return d.value(t, 0);
    bool negative = false;
    // This is a length in bytes, as a typed minus sign may take more than one.
    const std::size_t sign = scan_detail::sign_length<NumberForm::Typed>(t, 0, negative);
    if (!is_non_finite_word(t.substr(sign))) return std::nullopt;
    // Of the three words accepted above, only "inf" and "nan" have three letters, so the first
    // letter tells them apart; the 0x20 bit folds its case.
    if (t.substr(sign).size() == 3 && (t[sign] | 0x20) == 'n') return std::numeric_limits<double>::quiet_NaN();
    return negative ? -HUGE_VAL : HUGE_VAL;
}

std::optional<DecimalDigits> decimal_literal_digits(std::string_view s) {
    const DecimalScan d = scan_decimal<NumberForm::Literal>(s, 0);
    // The scan stops growing an exponent once it reaches 100000.
    if (d.count == 0 || d.end != s.size() || d.exponent >= 100000 || d.exponent <= -100000) return std::nullopt;
    // The value is the digits times ten to the last field, with nothing rounded: -1.50e2 gives a
    // minus sign, "150" and 0.
    return DecimalDigits{d.negative, d.digit_text(s), d.exponent - static_cast<long>(d.frac_digits)};
}

// Returns text, not an integer, so a number of any length keeps every digit, leading zeros
// included. The sign is written as an ASCII "-", so that parse_i64 can read the result whichever
// minus was typed.
std::optional<std::string> typed_whole_number(std::string_view typed) {
    const std::string_view t = trim(typed);
    const DecimalScan d = scan_decimal<NumberForm::Grouped>(t, 0);
    if (d.count == 0 || d.end != t.size() || !d.whole) return std::nullopt;
    std::string out(d.negative ? 1 : 0, '-');
    out += d.digit_text(t);
    return out;
}

std::optional<std::int64_t> parse_i64(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    std::int64_t acc = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; i < s.size(); ++i) {
        if (!is_ascii_digit(s[i])) return std::nullopt;
        const int d = s[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. Division rounds towards zero,
        // so with acc at -922337203685477580 a digit 8 passes and lands exactly on the lowest
        // value, while a digit 9 raises the limit to -922337203685477579 and is refused.
        if (acc < (lowest + d) / 10) return std::nullopt;
        acc = acc * 10 - d;
    }
    if (!negative) {
        // The lowest value has no positive counterpart: 9223372036854775808 is refused, though it
        // is read with a minus sign.
        if (acc == lowest) return std::nullopt;
        return -acc;
    }
    return acc;
}

// A number too large for a double comes back as infinity, not NaN, so callers must test for
// finiteness.
double json_number_to_double(std::string_view s) {
    const auto d = parse_decimal_literal(s);
    return d ? *d : std::numeric_limits<double>::quiet_NaN();
}

std::optional<std::int64_t> json_number_to_i64(std::string_view s) {
    // JSON allows no leading plus, but parse_i64 does. A point or an exponent also gives nullopt,
    // even in 1e3, and the caller may then read the number as a double.
    if (!s.empty() && s[0] == '+') return std::nullopt;
    return parse_i64(s);
}

}  // namespace vo::text

namespace vo {

namespace {

// Digits, points, exponent letters and signs: no letter of inf or nan, no separator.
bool is_float_body(std::string_view t) {
    // An empty text passes here and is refused by read_float_body for having no digit.
    for (const char c : t)
        if (!(text::is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
    return true;
}

// The number once its sign is taken and its separators dropped.
std::optional<double> read_float_body(std::string_view body, bool negative) {
    bool has_digit = false;
    for (char c : body) {
        const bool digit = c >= '0' && c <= '9';
        has_digit = has_digit || digit;
        if (!digit && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
    }
    if (!has_digit) return std::nullopt;
    // The caller has already taken one sign, and parse_decimal_literal would accept another, so
    // "+-5" must be stopped here. The digit found above guarantees that body[0] exists.
    if (body[0] == 'e' || body[0] == 'E' || body[0] == '+' || body[0] == '-') return std::nullopt;
    const auto d = text::parse_decimal_literal(body);
    if (!d) return std::nullopt;
    return negative ? -*d : *d;
}

}  // namespace

// Digits, points, exponents and signs are read where they stand; only other
// text is copied for its letter case and separators.
std::optional<double> parse_float_text(std::string_view t) {
    // Trimming comes before the sign and is not repeated after it, so "- 5" is refused.
    t = text::trim(t);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (is_float_body(t)) return read_float_body(t, negative);
    std::string lower;
    for (char c : t) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "infinity" || lower == "inf")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (!t.empty() && t[0] == '_') return std::nullopt;
    std::string body;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '_') {
            // An underscore must stand between two digits of the original text: "1_000" is read as
            // 1000, while "1__0" and "1_" are refused.
            const bool digit_before = i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9';
            const bool digit_after = i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9';
            if (!digit_before || !digit_after) return std::nullopt;
            continue;
        }
        body.push_back(c);
    }
    return read_float_body(body, negative);
}

}  // namespace vo
