// format(value, fmt_text): the format-string mini-language and the integer, float
// and exact-fraction presentations.
//
// [SECTION] characters
// [SECTION] the format-string mini-language
// [SECTION] float presentation
// [SECTION] integer presentation
// [SECTION] exact fraction presentation
// [SECTION] by value type
#include "vo/pyfmt.h"

#include "vo/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include <gmp.h>

#include "vo/num.h"
#include "vo/pyconvert.h"

namespace vo {

namespace {

// ---------------------------------------------------------------------------
// [SECTION] characters
// Format strings, fills and widths count Unicode scalar values.

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_len(unsigned char lead) {
    // Each test looks at the marker bits of a lead byte: 0xE2 >> 4 is 0xE, so that byte starts a
    // sequence of three.
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Splits text into its characters, each kept as its own bytes.
std::vector<std::string_view> split_chars(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Clamped to what is left, so a sequence cut off at the end of the text gives a shorter
        // piece and not a read past the end.
        std::size_t len = std::min(utf8_len(static_cast<unsigned char>(text[pos])), text.size() - pos);
        out.push_back(text.substr(pos, len));
        pos += len;
    }
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per character: a
// two-byte letter counts as 1.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_align(std::string_view ch) { return ch == "<" || ch == ">" || ch == "=" || ch == "^"; }

// Decimal digits as an unsigned 64-bit value; nothing when they do not fit.
std::optional<std::uint64_t> read_u64(std::string_view digits) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflow or an empty input shows up in ec, while trailing characters that are not digits
    // show up as an early end.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------
// [SECTION] the format-string mini-language

constexpr std::uint64_t kMaxWidth = 1048576;
// Beyond these the float text would be absurdly long; such precisions are refused.
constexpr std::uint64_t kMaxFixedPrecision = 65535;
// Applies where precision counts significant digits: the types g and G, and a format without a
// type.
constexpr std::uint64_t kMaxSignificantPrecision = 65536;

// The parsed pieces of one format string. fill and type may be views into the text given to
// parse_spec, so a spec must not outlive that text.
struct FormatSpec {
    std::string_view fill = " ";
    char align = 0;  // '<', '>', '=', '^', or 0 for none
    // '-' marks negative values only, while '+' and ' ' also put a mark before the others.
    char sign = '-';
    bool alternate = false;
    bool zero = false;
    std::uint64_t width = 0;
    char grouping = 0;  // ',', '_', or 0
    // Empty when the format has no point, which is not the same as an explicit precision of 0.
    std::optional<std::uint64_t> precision;
    std::string_view type;  // empty, or one character
};

// Reads the optional parts from left to right in a fixed order and gives nothing when the text
// does not fit it. For example "*^+10,.2f" gives fill '*', align '^', sign '+', width 10, grouping
// ',', precision 2 and type 'f'.
std::optional<FormatSpec> parse_spec(std::string_view text) {
    std::vector<std::string_view> ch = split_chars(text);
    FormatSpec spec;
    std::size_t i = 0;
    // An index past the end gives an empty view, which equals none of the options, so the tests
    // below need no bounds check.
    auto at = [&](std::size_t k) -> std::string_view { return k < ch.size() ? ch[k] : std::string_view(); };
    // Tested before the form without a fill, so that an alignment character can itself be the
    // fill: in "<<5" the first '<' is the fill and the second the alignment.
    if (ch.size() >= 2 && is_align(ch[1])) {
        spec.fill = ch[0];
        spec.align = ch[1][0];
        i = 2;
    } else if (!ch.empty() && is_align(ch[0])) {
        spec.align = ch[0][0];
        i = 1;
    }
    if (at(i) == "+" || at(i) == "-" || at(i) == " ") spec.sign = at(i++)[0];
    if (at(i) == "z") ++i;
    if (at(i) == "#") {
        spec.alternate = true;
        ++i;
    }
    // Only the first 0 is the flag, and the digits after it form the width: "08" sets zero and
    // gives width 8.
    if (at(i) == "0") {
        spec.zero = true;
        ++i;
    }
    std::string width_digits;
    while (i < ch.size() && ch[i].size() == 1 && is_digit(ch[i][0])) width_digits += ch[i++][0];
    if (!width_digits.empty()) {
        auto w = read_u64(width_digits);
        // A width above the limit fails the whole parse, so no caller ever pads to it.
        if (!w || *w > kMaxWidth) return std::nullopt;
        spec.width = *w;
    }
    if (at(i) == "," || at(i) == "_") spec.grouping = at(i++)[0];
    if (at(i) == ".") {
        ++i;
        std::string prec_digits;
        while (i < ch.size() && ch[i].size() == 1 && is_digit(ch[i][0])) prec_digits += ch[i++][0];
        // A point must be followed by at least one digit here, although float_direct accepts a
        // bare point.
        if (prec_digits.empty()) return std::nullopt;
        spec.precision = read_u64(prec_digits);
        if (!spec.precision) return std::nullopt;
    }
    // At most one character may be left over. It becomes the type without a check, because which
    // types are valid depends on the kind of value.
    if (ch.size() - i > 1) return std::nullopt;
    if (i < ch.size()) spec.type = ch[i];
    // Without an explicit alignment, the 0 flag puts zeros between the sign and the digits: -5 in
    // "04" becomes -005.
    if (spec.zero && spec.align == 0) {
        spec.fill = "0";
        spec.align = '=';
    }
    return spec;
}

// Pads sign + prefix + body to the requested width.
std::string fill_to_width(const FormatSpec& spec, char default_align, std::string_view sign,
                          std::string_view prefix, std::string_view body) {
    // Widths are measured in characters and not bytes, so text with multi-byte characters still
    // lines up.
    std::uint64_t n = char_count(body) + (sign.empty() ? 0 : 1) + char_count(prefix);
    std::string out;
    // Text that is already wide enough is returned whole and never cut.
    if (n >= spec.width) {
        out.reserve(sign.size() + prefix.size() + body.size());
        out.append(sign).append(prefix).append(body);
        return out;
    }
    std::uint64_t d = spec.width - n;
    auto fills = [&](std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k) out.append(spec.fill);
    };
    out.reserve(sign.size() + prefix.size() + body.size() + d * spec.fill.size());
    // The default alignment counts only when the format names none. Numbers pass '>' and the
    // single character of type c passes '<'.
    switch (spec.align ? spec.align : default_align) {
    case '<':
        out.append(sign).append(prefix).append(body);
        fills(d);
        break;
    // The fill goes after the sign and prefix, which is why callers hand those over apart from the
    // digits.
    case '=':
        out.append(sign).append(prefix);
        fills(d);
        out.append(body);
        break;
    case '^':
        // When the padding is odd, the extra fill goes to the right: 3 fills are split into 1 and
        // 2.
        fills(d / 2);
        out.append(sign).append(prefix).append(body);
        fills(d - d / 2);
        break;
    default:
        fills(d);
        out.append(sign).append(prefix).append(body);
        break;
    }
    return out;
}

// Puts `sep` between groups of `size` digits of the run digits[from, to), counted from the right.
std::string group_digits(std::string_view text, std::size_t from, std::size_t to, char sep, std::size_t size) {
    std::string out(text.substr(0, from));
    std::size_t run = to - from;
    for (std::size_t k = 0; k < run; ++k) {
        // run - k is the number of digits still to be written, so a separator is due whenever that
        // is a multiple of size. For 1234567 in threes this happens at k = 1 and k = 4, giving
        // 1,234,567. The test k > 0 prevents a leading separator on a run such as 123456.
        if (k > 0 && (run - k) % size == 0) out += sep;
        out += text[from + k];
    }
    // Whatever follows the run, such as the decimals, is copied without separators.
    out.append(text.substr(to));
    return out;
}

PyErr precision_too_big() { return PyErr::value("precision too big"); }

// ---------------------------------------------------------------------------
// [SECTION] float presentation

// The precision of a directly read float format: "." then a decimal number (a
// "+" allowed after the point). A number past 64 bits saturates, so that it is
// refused as too big rather than read as no precision.
std::optional<std::uint64_t> direct_precision(std::string_view part) {
    if (!part.starts_with('.')) return std::nullopt;
    part.remove_prefix(1);
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_digit)) return std::nullopt;
    return read_u64(part).value_or(UINT64_MAX);
}

std::string non_finite_text(double x) {
    // NaN has to be tested first: x > 0 is false for it, so it would come out as "-inf".
    if (std::isnan(x)) return "nan";
    return x > 0 ? "inf" : "-inf";
}

// Correctly rounded from the exact binary value, ties to even.
std::string fixed_text(double x, std::uint64_t decimals) {
    if (!std::isfinite(x)) return non_finite_text(x);
    // Beside the integer digits and the decimals, 21 bytes remain, enough for the sign and the
    // point. The callers cap decimals at kMaxFixedPrecision, which bounds the buffer and keeps the
    // cast to int in range.
    std::string buf(decimals + 330, '\0');  // 309 integer digits at most
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed,
                                   static_cast<int>(decimals));
    VO_ASSERT(ec == std::errc(), "fixed float text fits its buffer");
    buf.resize(static_cast<std::size_t>(end - buf.data()));
    return buf;
}

std::string exponent_text(double x, std::uint64_t decimals) {
    if (!std::isfinite(x)) return non_finite_text(x);
    // The sign, one leading digit, the point and an exponent of at most three digits fit easily in
    // the 32 extra bytes.
    std::string buf(decimals + 32, '\0');
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific,
                                   static_cast<int>(decimals));
    VO_ASSERT(ec == std::errc(), "exponent float text fits its buffer");
    buf.resize(static_cast<std::size_t>(end - buf.data()));
    return buf;
}

// A format read character by character, without the mini-language's parse.
std::expected<std::string, PyErr> float_direct(double x, std::string_view s) {
    bool plus = false;
    bool comma = false;
    if (s.starts_with('+')) {
        plus = true;
        s.remove_prefix(1);
    }
    if (s.starts_with(',')) {
        comma = true;
        s.remove_prefix(1);
    }
    // Splits the rest at the first letter or '%': what stands before is the precision and what
    // follows is the type. For "+,.2f" the sign and comma are already gone, so ".2" gives n = 2
    // and the type is "f".
    std::size_t cut = 0;
    while (cut < s.size() && !is_ascii_letter(s[cut]) && s[cut] != '%') ++cut;
    const std::optional<std::uint64_t> n = direct_precision(s.substr(0, cut));
    const std::string_view type = s.substr(cut);

    std::string text;
    // Cleared for the exponent form and for plain repr text, where a requested comma has no
    // effect.
    bool groupable = true;
    // Six decimals by default. Nothing means the precision is over the limit, which each caller
    // turns into the "precision too big" error.
    auto fixed_precision = [&]() -> std::optional<std::uint64_t> {
        std::uint64_t d = n.value_or(6);
        if (d > kMaxFixedPrecision) return std::nullopt;
        return d;
    };
    if (type.empty()) {
        if (n && *n > kMaxSignificantPrecision) return std::unexpected(precision_too_big());
        // Without a type the default is 12 significant digits, against 6 for g.
        text = format_significant(n ? static_cast<unsigned>(*n) : 12u, x);
    } else if (type.size() == 1) {
        switch (type[0]) {
        case '%': {
            auto d = fixed_precision();
            if (!d) return std::unexpected(precision_too_big());
            // The product is a double, so it may round, and a huge x such as 1e307 becomes
            // infinite here and prints as inf%.
            const double percent = x * 100.0;
            text = fixed_text(percent, *d) + "%";
            break;
        }
        case 'e':
        case 'E': {
            auto d = fixed_precision();
            if (!d) return std::unexpected(precision_too_big());
            text = exponent_text(x, *d);
            groupable = false;
            break;
        }
        case 'f':
        case 'F': {
            auto d = fixed_precision();
            if (!d) return std::unexpected(precision_too_big());
            text = fixed_text(x, *d);
            break;
        }
        case 'g':
        case 'G': {
            std::uint64_t d = n.value_or(6);
            if (d > kMaxSignificantPrecision) return std::unexpected(precision_too_big());
            text = format_significant(static_cast<unsigned>(d), x);
            break;
        }
        // An unrecognised type letter is not an error: the value is written as its repr.
        default:
            text = float_repr(x);
            groupable = false;
            break;
        }
    } else {
        text = float_repr(x);
        groupable = false;
    }
    if (comma && groupable) {
        // Only the integer digits are grouped. The run starts after a minus sign and stops at the
        // first character that is not a digit, so -1234567.891 becomes -1,234,567.891 and inf
        // stays as it is.
        std::size_t from = text.starts_with('-') ? 1 : 0;
        std::size_t to = from;
        while (to < text.size() && is_digit(text[to])) ++to;
        text = group_digits(text, from, to, ',', 3);
    }
    // Added after the grouping, because the search for digits above skips a minus sign but not a
    // plus.
    if (plus && !text.starts_with('-')) text.insert(text.begin(), '+');
    return text;
}

}  // namespace

// Chooses between two readers. A format that does not parse, or that has no width, alignment or
// space sign, goes whole to float_direct. Otherwise the padding parts are stripped, a recursive
// call formats the number, and fill_to_width pads it. For example 3.14159 in "08.2f" is first
// formatted as ".2f", giving 3.14, and then filled to 00003.14.
std::expected<std::string, PyErr> format_float(double x, std::string_view spec) {
    if (spec.empty()) return float_repr(x);
    const std::optional<FormatSpec> parsed = parse_spec(spec);
    if (!parsed || (parsed->width == 0 && parsed->align == 0 && parsed->sign != ' ')) return float_direct(x, spec);

    // Padding: format the rest, then fill the width around its sign.
    std::string reduced;
    // A plus is passed on, so the inner call writes it and it is split off again below. A space
    // sign is not something float_direct reads, so it is added afterwards.
    if (parsed->sign == '+') reduced += '+';
    if (parsed->grouping) reduced += parsed->grouping;
    if (parsed->precision) {
        reduced += '.';
        reduced += std::to_string(*parsed->precision);
    }
    reduced += parsed->type;
    // With an ordinary type letter the reduced format has no width, alignment or space sign left,
    // so this call ends in float_direct, or in float_repr when the format is empty.
    auto text = format_float(x, reduced);
    if (!text) return text;
    std::string_view body = *text;
    std::string_view sign;
    // The sign is taken off the digits so that '=' alignment can put the fill between them.
    if (body.starts_with('-') || body.starts_with('+')) {
        sign = body.substr(0, 1);
        body.remove_prefix(1);
    } else if (parsed->sign == ' ') {
        sign = " ";
    }
    return fill_to_width(*parsed, '>', sign, "", body);
}

namespace {

// ---------------------------------------------------------------------------
// [SECTION] integer presentation

constexpr std::size_t kDigitLimitBits = 14288;  // above this it has more than 4300

PyErr digit_limit_error() {
    return PyErr::value(
        "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to "
        "increase the limit");
}

// Nothing when the format is not one the integer presentation takes; the value
// then goes to the float presentation.
std::optional<std::expected<std::string, PyErr>> format_integer(const BigInt& v, std::string_view text) {
    const std::optional<FormatSpec> parsed = parse_spec(text);
    if (!parsed) return std::nullopt;
    const FormatSpec& spec = *parsed;
    const std::string_view type = spec.type;
    // Types outside this list, such as f, e and %, belong to the float presentation.
    if (!type.empty() && (type.size() != 1 || std::string_view("bcdnoxX").find(type[0]) == std::string_view::npos))
        return std::nullopt;
    using Out = std::expected<std::string, PyErr>;

    if (type == "c") {
        // Surrogates are refused along with values above 0x10FFFF, since neither can be written in
        // UTF-8. The check also guarantees that get_ui below loses nothing.
        if (sgn(v) < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return Out(std::unexpected(PyErr::value("%c arg not in range(0x110000)")));
        std::string ch;
        text::append_utf8(ch, static_cast<char32_t>(v.get_ui()));
        return Out(fill_to_width(spec, '<', "", "", ch));
    }
    // An error and not an empty result, which would send the value on to the float presentation.
    // So ".2d" fails here, while ".2f" has already left through the type check above.
    if (spec.precision) return Out(std::unexpected(PyErr::value("Precision not allowed in integer format specifier")));
    const char t = type.empty() ? 'd' : type[0];
    const bool decimal = t == 'd' || t == 'n';
    if (spec.grouping == ',' && !decimal)
        return Out(std::unexpected(PyErr::value("Cannot specify ',' with '" + std::string(type) + "'.")));

    const int base = t == 'b' ? 2 : t == 'o' ? 8 : (t == 'x' || t == 'X') ? 16 : 10;
    const BigInt magnitude = abs(v);
    // The bit length is cheap to find, so an enormous number is refused before the costly
    // conversion to decimal. Numbers near the limit pass this test and have their digits counted
    // below. The other bases have no limit.
    if (base == 10) {
        const std::size_t bits = bigint_bit_length(magnitude);
        if (bits > kDigitLimitBits) return Out(std::unexpected(digit_limit_error()));
    }
    std::string digits = magnitude.get_str(base);
    if (base == 10 && digits.size() > kMaxIntDigits) return Out(std::unexpected(digit_limit_error()));
    if (t == 'X') std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
        return static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    });
    // Decimal digits are grouped in threes and those of the other bases in fours: 255 in "_b"
    // gives 1111_1111.
    if (spec.grouping) digits = group_digits(digits, 0, digits.size(), spec.grouping, base == 10 ? 3 : 4);

    std::string_view sign;
    if (sgn(v) < 0)
        sign = "-";
    else if (spec.sign == '+')
        sign = "+";
    else if (spec.sign == ' ')
        sign = " ";
    std::string_view prefix;
    // The prefix counts towards the width and stays in front of zero fill: 255 in "#06x" gives
    // 0x00ff.
    if (spec.alternate) {
        if (t == 'b') prefix = "0b";
        if (t == 'o') prefix = "0o";
        if (t == 'x') prefix = "0x";
        if (t == 'X') prefix = "0X";
    }
    return Out(fill_to_width(spec, '>', sign, prefix, digits));
}

// ---------------------------------------------------------------------------
// [SECTION] exact fraction presentation

// The decimals N of a format "." digits "f" ("+" allowed after the point);
// nothing for any other format. Saturates past 64 bits.
std::optional<std::uint64_t> exact_decimals(std::string_view spec) {
    // The size test comes first because front and back need a view that is not empty. The shortest
    // match has three characters, such as ".2f".
    if (spec.size() < 3 || spec.front() != '.' || spec.back() != 'f') return std::nullopt;
    std::string_view digits = spec.substr(1, spec.size() - 2);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    return read_u64(digits).value_or(UINT64_MAX);
}

// q·10^n rounded to the nearest integer (an exact half to the even one),
// written with n decimals.
std::string exact_fixed(const BigRational& q, std::uint64_t n) {
    BigInt scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, n);
    const BigInt scaled = q.get_num() * scale;
    BigInt quot;
    BigInt rem;
    // Floor division gives a remainder that is never negative, even for negative q, so twice the
    // remainder against the denominator shows which neighbour is nearer. For -5/2 with n = 0 the
    // quotient is -3 and the remainder 1: an exact half with an odd quotient, so the result is -2.
    mpz_fdiv_qr(quot.get_mpz_t(), rem.get_mpz_t(), scaled.get_mpz_t(), q.get_den_mpz_t());
    const int half = cmp(BigInt(rem * 2), q.get_den());
    if (half > 0 || (half == 0 && mpz_odd_p(quot.get_mpz_t()))) quot += 1;

    std::string digits = BigInt(abs(quot)).get_str();
    // Zeros are added until at least one digit stands before the point: 1/20 with n = 2 gives 5,
    // then 005, then 0.05.
    if (digits.size() < n + 1) digits.insert(0, n + 1 - digits.size(), '0');
    if (n > 0) digits.insert(digits.size() - n, 1, '.');
    // A negative value that rounds to zero keeps its sign, so -1/1000 with two decimals is -0.00.
    // The sign has to come from q there, because quot is zero.
    if (sgn(quot) < 0 || (sgn(quot) == 0 && sgn(q) < 0)) digits.insert(digits.begin(), '-');
    return digits;
}

PyErr no_format_for(std::string_view spec) {
    return PyErr::unsupported("format spec " + std::string(spec) + " for this value");
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] by value type

std::expected<std::string, PyErr> py_format_text(const Value& value, std::string_view spec) {
    using Kind = Value::Kind;
    if (spec.empty()) {
        switch (value.kind()) {
        case Kind::Bool: return std::string(value.as_bool() ? "True" : "False");
        case Kind::Int: return std::to_string(value.as_int());
        case Kind::BigInt: return bigint_to_decimal(value.as_bigint());
        case Kind::Float: return float_repr(value.as_float());
        case Kind::Str: return value.as_str();
        default: return py_str(value);
        }
    }
    switch (value.kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::BigInt: {
        // With a format a Bool counts as a number, so its text is digits and not True or False.
        const BigInt n = value.is_bigint() ? value.as_bigint() : BigInt(static_cast<long>(value.small_int()));
        // Only a format that format_integer does not take falls through to the float conversion.
        // An error it reports is returned as it is.
        if (auto text = format_integer(n, spec)) return *text;
        auto x = py_to_float(value);
        if (!x) return std::unexpected(x.error());
        return format_float(*x, spec);
    }
    case Kind::Float: return format_float(value.as_float(), spec);
    case Kind::Complex: {
        const PyComplex z = value.as_complex();
        auto re = format_float(z.re, spec);
        if (!re) return re;
        auto im = format_float(z.im, spec);
        if (!im) return im;
        if (!im->starts_with('-')) im->insert(im->begin(), '+');
        return *re + *im + "j";
    }
    case Kind::Fraction: {
        // A plain fixed format is worked out from the exact numerator and denominator, so no
        // rounding to a double comes in between. Every other format goes through a double.
        if (auto n = exact_decimals(spec)) {
            if (*n > kMaxFixedPrecision) return std::unexpected(precision_too_big());
            return exact_fixed(value.as_fraction(), *n);
        }
        auto x = py_to_float(value);
        if (!x) return std::unexpected(x.error());
        return format_float(*x, spec);
    }
    default: return std::unexpected(no_format_for(spec));
    }
}

PyResult py_format(const Value& value, std::string_view spec) {
    auto text = py_format_text(value, spec);
    if (!text) return std::unexpected(text.error());
    return new_str(std::move(*text));
}

}  // namespace vo
