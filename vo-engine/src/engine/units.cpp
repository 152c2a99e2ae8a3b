// Unit texts: normalise, split into tokens, parse products, quotients and
// powers, look symbols up in the fixed table (whole symbol, alias, prefix).
//
// Exponent arithmetic is exact: intermediate products are formed in 128 bits
// and a result that does not fit back into 64 bits refuses the unit, as does
// a scale that leaves the range of a double. Absurd texts therefore fail,
// never wrap around.
#include "vo/units.h"

#include "vo/text.h"
#include "vo/typed_number.h"
#include "vo/utf8.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vo {
namespace {

// ---- Unicode helpers ----------------------------------------------------

// Stands in for a byte that is not valid UTF-8: it starts no token.
constexpr char32_t kBadByte = 0xFFFD;

using text::is_white_space;

// tokenize uses this to look at the character after a "1", so number-like characters such as a
// superscript digit or a Roman numeral sign count as well as letters and plain digits.
bool is_alphanumeric(char32_t c) {
    if (c == kBadByte) return false;
    UChar32 u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// A byte that is not valid UTF-8 becomes kBadByte, one byte at a time.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // The loop has no step of its own: next_char moves i past what it has read, and must do so on
    // a bad byte too or the loop would not end.
    for (std::size_t i = 0; i < s.size();) out.push_back(text::next_char(s, i));
    return out;
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) text::append_utf8(out, c);
    return out;
}

// The result is a view into the caller's characters, so the storage behind s must outlive it.
std::u32string_view trim(std::u32string_view s) {
    while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The micro sign U+00B5 and the Greek mu U+03BC are both listed, since canonical_singleton leaves
// them distinct. The ohm sign U+2126 needs no place here because parse_unit has turned it into
// U+03A9 by then. "%" is left out because tokenize makes it a token by itself.
bool is_symbol_char(char32_t c) {
    return is_ascii_letter(c) || c == U'\u00B0' || c == U'\u00B5' || c == U'\u03BC' || c == U'\u03A9';
}

// ---- exact fractions ----------------------------------------------------

using i128 = __int128;
using u128 = unsigned __int128;

// Negating after the change to unsigned keeps the lowest 128-bit value defined, where a signed
// negation would overflow.
u128 magnitude(i128 v) { return v < 0 ? u128(0) - u128(v) : u128(v); }

// Euclid's algorithm. make_frac calls it with both values non-zero, so the result is at least 1
// and can be divided by.
u128 gcd128(u128 a, u128 b) {
    while (b != 0) {
        u128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// n/d in lowest terms with a positive denominator, or none when d is 0 or
// the reduced fraction does not fit in 64 bits.
std::optional<Frac> make_frac(i128 n, i128 d) {
    if (d == 0) return std::nullopt;
    // Zero has the single form 0/1 whatever the denominator was, so equal fractions have equal
    // fields.
    if (n == 0) return Frac{0, 1};
    u128 un = magnitude(n);
    u128 ud = magnitude(d);
    u128 g = gcd128(un, ud);
    un /= g;
    ud /= g;
    const u128 max_pos = u128(INT64_MAX);
    if (ud > max_pos) return std::nullopt;
    // The sign is carried by the numerator alone: 3/-6 reduces to 3 and 6, then 1 and 2, and comes
    // out as -1/2.
    bool negative = (n < 0) != (d < 0);
    std::int64_t num = 0;
    if (negative) {
        // A negative numerator may reach 2^63, one more than a positive one, because INT64_MIN is
        // representable. The negation below is done in 128 bits for the same reason.
        if (un > max_pos + 1) return std::nullopt;
        num = static_cast<std::int64_t>(i128(0) - i128(un));
    } else {
        if (un > max_pos) return std::nullopt;
        num = static_cast<std::int64_t>(un);
    }
    return Frac{num, static_cast<std::int64_t>(ud)};
}

// Cross-multiplies and leaves the reduction to make_frac: 1/2 + 1/3 gives 5/6. With 64-bit inputs
// and positive denominators each product stays below 2^126 in size, so the sum of two still fits
// in a signed 128-bit value.
std::optional<Frac> frac_add(Frac a, Frac b) {
    return make_frac(i128(a.num) * b.den + i128(b.num) * a.den, i128(a.den) * b.den);
}

// The same bounds hold as for frac_add. Equal operands give a zero numerator, so 1/2 - 1/2 is 0/4
// and comes back as 0/1.
std::optional<Frac> frac_sub(Frac a, Frac b) {
    return make_frac(i128(a.num) * b.den - i128(b.num) * a.den, i128(a.den) * b.den);
}

// Reduction comes after the full product, so 2/1 times 1/2 is 2/2 and then 1/1. A product too
// large for 64 bits before reduction is still accepted if the reduced one fits.
std::optional<Frac> frac_mul(Frac a, Frac b) {
    return make_frac(i128(a.num) * b.num, i128(a.den) * b.den);
}

// Optional sign then ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_int64(std::u32string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == U'+' || s.front() == U'-')) {
        negative = s.front() == U'-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    u128 value = 0;
    for (char32_t c : s) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + (c - U'0');
        // Testing after each digit keeps value at or below 2^63, so the next step of times ten
        // plus a digit cannot overflow 128 bits, however many digits follow.
        if (value > u128(INT64_MAX) + 1) return std::nullopt;
    }
    // The loop lets 2^63 through because it is valid after a minus sign; without one it is out of
    // range and refused here.
    if (!negative && value > u128(INT64_MAX)) return std::nullopt;
    return negative ? static_cast<std::int64_t>(i128(0) - i128(value)) : static_cast<std::int64_t>(value);
}

// Reads three forms, tried in this order: a fraction "-1/2", a decimal "0.5" and a whole number
// "3". The slash is looked for first, so a mixture such as "0.5/2" goes to parse_int64, which
// refuses the dot.
std::optional<Frac> parse_exponent_u32(std::u32string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    if (auto slash = text.find(U'/'); slash != std::u32string_view::npos) {
        auto num = parse_int64(trim(text.substr(0, slash)));
        auto den = parse_int64(trim(text.substr(slash + 1)));
        // The denominator may carry a sign, since make_frac moves it to the numerator: "1/-2"
        // becomes -1/2.
        if (!num || !den || *den == 0) return std::nullopt;
        return make_frac(*num, *den);
    }
    if (auto dot = text.find(U'.'); dot != std::u32string_view::npos) {
        // The sign is taken from the text before the parts are split, because the integer part of
        // "-0.5" or "-.5" has no value that could hold it.
        bool negative = text.front() == U'-';
        std::u32string_view int_part = text.substr(0, dot);
        std::u32string_view frac_part = text.substr(dot + 1);
        while (!int_part.empty() && (int_part.front() == U'+' || int_part.front() == U'-')) int_part.remove_prefix(1);
        // At most 18 decimals keep the denominator at or below 10^18, which fits in 64 bits.
        // Trailing zeros count towards the limit.
        if (frac_part.size() > 18) return std::nullopt;
        // The digits on both sides of the dot are read as one integer over a power of ten: "1.25"
        // is 125/100, reduced to 5/4. Either side may be empty, so ".5" and "2." are accepted, but
        // a lone dot is not.
        std::u32string digits(int_part);
        digits += frac_part;
        if (digits.empty()) return std::nullopt;
        u128 n = 0;
        for (char32_t c : digits) {
            if (!is_ascii_digit(c)) return std::nullopt;
            n = n * 10 + (c - U'0');
            if (n > u128(INT64_MAX)) return std::nullopt;
        }
        i128 den = 1;
        for (std::size_t k = 0; k < frac_part.size(); ++k) den *= 10;
        return make_frac(negative ? -i128(n) : i128(n), den);
    }
    auto value = parse_int64(text);
    if (!value) return std::nullopt;
    // A whole number over 1 is already in lowest terms, so make_frac is not needed.
    return Frac{*value, 1};
}

// ---- the symbol table ---------------------------------------------------

//                         kg  m  s  A  K mol cd rad
constexpr std::array<UnitSymbol, 49> kSymbols{{
    {"%", {0, 0, 0, 0, 0, 0, 0, 0}, 0.01, false, "percent"},
    {"A", {0, 0, 0, 1, 0, 0, 0, 0}, 1.0, true, "ampere"},
    {"C", {0, 0, 1, 1, 0, 0, 0, 0}, 1.0, true, "coulomb"},
    {"F", {-1, -2, 4, 2, 0, 0, 0, 0}, 1.0, true, "farad"},
    {"H", {1, 2, -2, -2, 0, 0, 0, 0}, 1.0, true, "henry"},
    {"J", {1, 2, -2, 0, 0, 0, 0, 0}, 1.0, true, "joule"},
    {"K", {0, 0, 0, 0, 1, 0, 0, 0}, 1.0, true, "kelvin"},
    {"L", {0, 3, 0, 0, 0, 0, 0, 0}, 0.001, true, "litre"},
    {"N", {1, 1, -2, 0, 0, 0, 0, 0}, 1.0, true, "newton"},
    {"S", {-1, -2, 3, 2, 0, 0, 0, 0}, 1.0, true, "siemens"},
    {"T", {1, 0, -2, -1, 0, 0, 0, 0}, 1.0, true, "tesla"},
    {"V", {1, 2, -3, -1, 0, 0, 0, 0}, 1.0, true, "volt"},
    {"W", {1, 2, -3, 0, 0, 0, 0, 0}, 1.0, true, "watt"},
    {"g", {1, 0, 0, 0, 0, 0, 0, 0}, 0.001, true, "gram"},
    {"h", {0, 0, 1, 0, 0, 0, 0, 0}, 3600.0, false, "hour"},
    {"m", {0, 1, 0, 0, 0, 0, 0, 0}, 1.0, true, "metre"},
    {"s", {0, 0, 1, 0, 0, 0, 0, 0}, 1.0, true, "second"},
    {"t", {1, 0, 0, 0, 0, 0, 0, 0}, 1000.0, false, "tonne"},
    {"mol", {0, 0, 0, 0, 0, 1, 0, 0}, 1.0, true, "mole"},
    {"rad", {0, 0, 0, 0, 0, 0, 0, 1}, 1.0, true, "radian"},
    {"min", {0, 0, 1, 0, 0, 0, 0, 0}, 60.0, false, "minute"},
    {"day", {0, 0, 1, 0, 0, 0, 0, 0}, 86400.0, false, "day"},
    {"atm", {1, -1, -2, 0, 0, 0, 0, 0}, 101325.0, false, "standard atmosphere"},
    {"bar", {1, -1, -2, 0, 0, 0, 0, 0}, 100000.0, true, "bar"},
    {"ohm", {1, 2, -3, -2, 0, 0, 0, 0}, 1.0, true, "ohm"},
    {"mph", {0, 1, -1, 0, 0, 0, 0, 0}, 0.44704, false, "mile per hour"},
    {"cal", {1, 2, -2, 0, 0, 0, 0, 0}, 4.184, true, "calorie"},
    {"Cal", {1, 2, -2, 0, 0, 0, 0, 0}, 4184.0, false, "kilocalorie"},
    {"rpm", {0, 0, -1, 0, 0, 0, 0, 1}, 0.10471975511965977, false, "revolution per minute"},
    {"var", {1, 2, -3, 0, 0, 0, 0, 0}, 1.0, true, "volt-ampere reactive"},
    {"VAr", {1, 2, -3, 0, 0, 0, 0, 0}, 1.0, true, "volt-ampere reactive"},
    {"mho", {-1, -2, 3, 2, 0, 0, 0, 0}, 1.0, false, "siemens"},
    {"mmHg", {1, -1, -2, 0, 0, 0, 0, 0}, 133.322387415, false, "millimetre of mercury"},
    {"kg", {1, 0, 0, 0, 0, 0, 0, 0}, 1.0, false, "kilogram"},
    {"cd", {0, 0, 0, 0, 0, 0, 1, 0}, 1.0, false, "candela"},
    {"hr", {0, 0, 1, 0, 0, 0, 0, 0}, 3600.0, false, "hour"},
    {"Pa", {1, -1, -2, 0, 0, 0, 0, 0}, 1.0, true, "pascal"},
    {"Hz", {0, 0, -1, 0, 0, 0, 0, 0}, 1.0, true, "hertz"},
    {"\u03A9", {1, 2, -3, -2, 0, 0, 0, 0}, 1.0, true, "ohm"},
    {"Wb", {1, 2, -2, -1, 0, 0, 0, 0}, 1.0, true, "weber"},
    {"eV", {1, 2, -2, 0, 0, 0, 0, 0}, 1.602176634e-19, true, "electronvolt"},
    {"Wh", {1, 2, -2, 0, 0, 0, 0, 0}, 3600.0, true, "watt-hour"},
    {"Nm", {1, 2, -2, 0, 0, 0, 0, 0}, 1.0, false, "newton-metre"},
    {"ft", {0, 1, 0, 0, 0, 0, 0, 0}, 0.3048, false, "foot"},
    {"mi", {0, 1, 0, 0, 0, 0, 0, 0}, 1609.344, false, "mile"},
    {"yd", {0, 1, 0, 0, 0, 0, 0, 0}, 0.9144, false, "yard"},
    {"hp", {1, 2, -3, 0, 0, 0, 0, 0}, 745.6998715822702, false, "horsepower"},
    {"yr", {0, 0, 1, 0, 0, 0, 0, 0}, 31557600.0, false, "year"},
    {"VA", {1, 2, -3, 0, 0, 0, 0, 0}, 1.0, true, "volt-ampere"},
}};

// The doubles 10^0 ... 10^22, each exact.
constexpr std::array<double, 23> kExactTens = [] {
    // Each stored value is exact because 10^22 is 2^22 times 5^22, and 5^22 fits in the 53-bit
    // significand of a double. The last multiplication yields 10^23, which is inexact, but the
    // loop ends before storing it.
    std::array<double, 23> tens{};
    double p = 1.0;
    for (double& t : tens) {
        t = p;
        p *= 10.0;
    }
    return tens;
}();

// The power k when `scale` is the double nearest 10^k: the decimal written
// for a table scale or a prefix was then exactly that power of ten.
std::optional<int> power_of_ten_of(double scale) {
    // The comparison is for exact equality on purpose: 1000.0 gives 3, 0.001 gives -3 and 1.0
    // gives 0, while 3600.0 or 0.3048 matches nothing and gives none.
    for (std::size_t k = 0; k < kExactTens.size(); ++k) {
        if (scale == kExactTens[k]) return static_cast<int>(k);
        // A quotient of two exact doubles rounds once: the double nearest 10^-k.
        if (scale == 1.0 / kExactTens[k]) return -static_cast<int>(k);
    }
    return std::nullopt;
}

// Case matters here: "m" is 1e-3 and "M" is 1e6. The letter u and both mu characters give the same
// factor.
std::optional<double> prefix_factor(char32_t c) {
    switch (c) {
        case U'f': return 1e-15;
        case U'p': return 1e-12;
        case U'n': return 1e-9;
        case U'u': case U'\u00B5': case U'\u03BC': return 1e-6;
        case U'm': return 1e-3;
        case U'c': return 0.01;
        case U'k': return 1000.0;
        case U'M': return 1e6;
        case U'G': return 1e9;
        default: return std::nullopt;
    }
}

// A table entry, behind a prefix of the given factor (1 for none).
Unit unit_of(const UnitSymbol& entry, double prefix) {
    Unit u;
    for (std::size_t i = 0; i < kBaseDimCount; ++i) u.dim[i] = Frac{entry.dim[i], 1};
    // This product may be rounded. The exact power is therefore kept apart from it, and
    // scaled_to_si prefers that power when it is known.
    u.scale = prefix * entry.scale;
    const auto prefix_power = power_of_ten_of(prefix);
    const auto entry_power = power_of_ten_of(entry.scale);
    // Both parts must be powers of ten for the sum to mean anything. "mg" is -3 plus -3, so -6;
    // "kWh" has no power because its table scale is 3600.
    u.power_of_ten = prefix_power && entry_power ? std::optional<int>(*prefix_power + *entry_power) : std::nullopt;
    return u;
}

// Builds the units that symbol_unit knows by name outside the table. For "degC" the scale is 1, so
// the power is 0, and the offset of 273.15 is stored beside it.
Unit unit_with(BaseDim d, double scale, double offset) {
    Unit u;
    u.dim[static_cast<std::size_t>(d)] = Frac{1, 1};
    u.scale = scale;
    u.offset = offset;
    u.power_of_ten = power_of_ten_of(scale);
    return u;
}

// ---- tokens ---------------------------------------------------------------

enum class Tok { LParen, RParen, Star, Slash, One, Power, Symbol };

// The parser reads the text of Power and Symbol tokens; for the other kinds the kind is enough.
// The text is a copy, so tokens do not depend on the string they were cut from.
struct Token {
    Tok kind;
    std::u32string text;  // the characters of the token
};

// Cuts the text into tokens from left to right and gives none for the whole text at the first
// character that fits no token. It does not check their order: "m s" yields two symbols here, and
// UnitParser::parse refuses them.
std::optional<std::vector<Token>> tokenize(std::u32string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto skip_ws = [&](std::size_t& j) {
        while (j < n && is_white_space(s[j])) ++j;
    };
    // Moves j over a run of digits and reports whether there was at least one, so callers can
    // refuse an exponent without digits.
    auto digits = [&](std::size_t& j) {
        std::size_t start = j;
        while (j < n && is_ascii_digit(s[j])) ++j;
        return j > start;
    };
    while (i < n) {
        char32_t c = s[i];
        if (is_white_space(c)) {
            ++i;
            continue;
        }
        std::size_t start = i;
        switch (c) {
            case U'(': out.push_back({Tok::LParen, U"("}); ++i; continue;
            case U')': out.push_back({Tok::RParen, U")"}); ++i; continue;
            case U'*': out.push_back({Tok::Star, U"*"}); ++i; continue;
            case U'/': out.push_back({Tok::Slash, U"/"}); ++i; continue;
            case U'%': out.push_back({Tok::Symbol, U"%"}); ++i; continue;
            default: break;
        }
        // A "1" stands for the plain number one, as in "1/s". It must stand apart: "10", "1.5" and
        // "1m" are refused here so that no part of a longer number is taken for a unit.
        if (c == U'1') {
            if (i + 1 < n) {
                char32_t next = s[i + 1];
                if (is_alphanumeric(next) || next == U'.' || next == U'_') return std::nullopt;
            }
            out.push_back({Tok::One, U"1"});
            ++i;
            continue;
        }
        if (c == U'^') {
            std::size_t j = i + 1;
            // The bracketed form allows blanks around the numbers and a fraction, as in "^( -1 / 2
            // )", but no decimal point. The minus must touch its digits, and the denominator takes
            // no sign.
            if (j < n && s[j] == U'(') {
                ++j;
                skip_ws(j);
                if (j < n && s[j] == U'-') ++j;
                if (!digits(j)) return std::nullopt;
                skip_ws(j);
                if (j < n && s[j] == U'/') {
                    ++j;
                    skip_ws(j);
                    if (!digits(j)) return std::nullopt;
                    skip_ws(j);
                }
                if (j >= n || s[j] != U')') return std::nullopt;
                ++j;
            } else {
                if (j < n && s[j] == U'-') ++j;
                if (!digits(j)) return std::nullopt;
                // The dot is taken only with a digit after it. A slash is not taken in this
                // unbracketed form, so "m^1/s" is m^1 divided by s, while a fractional power needs
                // brackets or a decimal.
                if (j + 1 < n && s[j] == U'.' && is_ascii_digit(s[j + 1])) {
                    ++j;
                    digits(j);
                }
            }
            out.push_back({Tok::Power, std::u32string(s.substr(start, j - start))});
            i = j;
            continue;
        }
        // Takes the longest run of symbol characters, so "kWh" is one token and is split into
        // prefix and symbol later, by symbol_unit. Letters written together are not read as a
        // product.
        if (is_symbol_char(c)) {
            std::size_t j = i;
            while (j < n && is_symbol_char(s[j])) ++j;
            out.push_back({Tok::Symbol, std::u32string(s.substr(start, j - start))});
            i = j;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

// ---- grammar --------------------------------------------------------------

using UnitResult = std::expected<Unit, std::string>;

// Among the units built here, the degree Celsius spellings are the ones with an offset.
bool has_offset(const Unit& u) { return u.offset != 0.0 || std::isnan(u.offset); }

// A scale of 0 or beyond the doubles cannot convert anything.
bool scale_usable(double scale) { return std::isfinite(scale) && scale != 0.0; }

// One symbol token, whole (`symbol`) and as its first character and the rest: a
// table symbol, a named special, or an SI prefix before a prefixable symbol.
UnitResult symbol_unit(std::string_view symbol, char32_t first, std::string_view rest) {
    // The whole symbol is tried before any prefix, so "kg" is its own table entry and not k before
    // "g".
    if (auto entry = unit_symbol(symbol)) return unit_of(*entry, 1.0);
    if (symbol == "\u00B0" || symbol == "deg") return unit_with(BaseDim::Angle, 0.017453292519943295, 0.0);
    if (symbol == "rev") return unit_with(BaseDim::Angle, 6.283185307179586, 0.0);
    if (symbol == "\u00B0C" || symbol == "degC") return unit_with(BaseDim::Temperature, 1.0, 273.15);
    if (!rest.empty()) {
        if (auto factor = prefix_factor(first)) {
            // What follows the prefix is looked up in the table alone. Hence one prefix at most,
            // and none before the named specials: "mdeg" is unknown, as is "kkg", whose "kg" entry
            // is not prefixable.
            auto entry = unit_symbol(rest);
            if (entry && entry->prefixable) return unit_of(*entry, *factor);
        }
    }
    return std::unexpected("unknown unit: " + std::string(symbol));
}

// A recursive descent parser: product calls factor, factor calls primary, and primary calls
// product again for a bracket. Each returns with pos_ just past the tokens it used, and an error
// ends the parse at once. original_ is a view used for messages, so the text must outlive the
// parser.
class UnitParser {
public:
    UnitParser(std::vector<Token> tokens, std::string_view original)
        : tokens_(std::move(tokens)), original_(original) {}

    UnitResult parse() {
        auto unit = product();
        if (!unit) return unit;
        // product stops at the first token it cannot use, so anything left over, such as the
        // second symbol of "m s" or a stray ")", makes the whole text invalid.
        if (pos_ != tokens_.size()) return not_a_unit();
        return unit;
    }

private:
    std::unexpected<std::string> not_a_unit() const {
        return std::unexpected("not a unit: " + std::string(original_));
    }

    // The pointer stays valid after pos_ moves on, because tokens_ is not changed after
    // construction; factor and primary rely on this.
    const Token* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }

    // Operators have equal rank and group from the left: "J/kg*K" is (J/kg)*K, so K ends up in the
    // numerator.
    UnitResult product() {
        auto left = factor();
        if (!left) return left;
        while (const Token* op = peek()) {
            if (op->kind != Tok::Star && op->kind != Tok::Slash) break;
            bool divide = op->kind == Tok::Slash;
            ++pos_;
            auto right = factor();
            if (!right) return right;
            // This check must come before combine_units, which does not look at offsets and would
            // drop them. "degC" alone or in brackets passes, but "J/degC" and "1/degC" are
            // refused.
            if (has_offset(*left) || has_offset(*right))
                return std::unexpected(std::string("an offset unit cannot be combined with another unit"));
            const auto combined = combine_units(*left, *right, divide);
            if (!combined) return not_a_unit();
            *left = *combined;
        }
        return left;
    }

    UnitResult factor() {
        auto base = primary();
        if (!base) return base;
        const Token* t = peek();
        // One power per factor is taken here. In "m^2^3" the second one is left over and parse
        // refuses it, while "(m^2)^3" works and gives m^6.
        if (t == nullptr || t->kind != Tok::Power) return base;
        ++pos_;
        // "^(-1 / 2)" -> "-1/2": drop the caret, outer blanks and brackets, inner blanks.
        std::u32string_view body(t->text);
        body.remove_prefix(1);
        auto strip = [](char32_t c) { return is_white_space(c) || c == U'(' || c == U')'; };
        while (!body.empty() && strip(body.front())) body.remove_prefix(1);
        while (!body.empty() && strip(body.back())) body.remove_suffix(1);
        std::u32string compact;
        for (char32_t c : body)
            if (!is_white_space(c)) compact.push_back(c);
        // The tokenizer has checked the shape but not the value, so this can still fail, for
        // example on "^(1/0)" or on digits beyond 64 bits.
        auto p = parse_exponent_u32(compact);
        if (!p) return not_a_unit();
        if (has_offset(*base)) return std::unexpected(std::string("an offset unit cannot be raised to a power"));
        Unit raised;
        for (std::size_t i = 0; i < kBaseDimCount; ++i) {
            auto d = frac_mul(base->dim[i], *p);
            if (!d) return not_a_unit();
            raised.dim[i] = *d;
        }
        double a = static_cast<double>(p->num);
        double b = static_cast<double>(p->den);
        double exponent = a / b;
        raised.scale = std::pow(base->scale, exponent);
        if (!scale_usable(raised.scale)) return not_a_unit();
        // A usable scale keeps the power within a few hundred, so the product fits.
        raised.power_of_ten = std::nullopt;
        // The exact power survives only if it stays whole: for "km^2" it is 3 * 2 / 1 = 6, but for
        // "km^(1/2)" 3 is not divisible by 2, so none is kept and conversion uses the rounded
        // scale.
        if (base->power_of_ten && i128(*base->power_of_ten) * p->num % p->den == 0)
            raised.power_of_ten = static_cast<int>(i128(*base->power_of_ten) * p->num / p->den);
        return raised;
    }

    UnitResult primary() {
        const Token* t = peek();
        if (t == nullptr) return not_a_unit();
        switch (t->kind) {
            case Tok::One:
                ++pos_;
                return Unit{};
            case Tok::LParen: {
                ++pos_;
                auto inner = product();
                if (!inner) return inner;
                // product may stop before the end of the bracket, so "(m" and "(m s)" both fail
                // here with the bracket message.
                const Token* close = peek();
                if (close == nullptr || close->kind != Tok::RParen)
                    return std::unexpected(std::string("unbalanced parenthesis"));
                ++pos_;
                return inner;
            }
            case Tok::RParen:
            case Tok::Star:
            case Tok::Slash:
            case Tok::Power:
                return not_a_unit();
            case Tok::Symbol:
                ++pos_;
                return lookup(t->text);
        }
        return not_a_unit();
    }

    // The tokenizer makes no empty symbol, so front() and substr(1) are valid. The split is made
    // on characters before encoding, because a mu prefix takes two bytes in UTF-8.
    static UnitResult lookup(const std::u32string& token) {
        const std::u32string_view rest = std::u32string_view(token).substr(1);
        return symbol_unit(encode_utf8(token), token.front(), encode_utf8(rest));
    }

    std::vector<Token> tokens_;
    std::string_view original_;
    std::size_t pos_ = 0;
};

// The table's entries by their first byte, each list in table order.
struct FirstByteIndex {
    // The capacity of each list. A ninth table symbol with the same first byte would index past
    // the array while kByFirstByte is evaluated, which stops compilation, so raise this value if
    // the table grows that far.
    static constexpr std::size_t kMaxPerByte = 8;
    std::array<std::array<std::uint8_t, kMaxPerByte>, 256> entries{};
    std::array<std::uint8_t, 256> count{};
};

constexpr FirstByteIndex kByFirstByte = [] {
    FirstByteIndex index;
    for (std::size_t i = 0; i < kSymbols.size(); ++i) {
        // The cast to unsigned matters for the omega entry: its first UTF-8 byte is above 127 and
        // would be a negative index where char is signed.
        const auto b = static_cast<unsigned char>(kSymbols[i].symbol[0]);  // every table symbol is non-empty
        index.entries[b][index.count[b]++] = static_cast<std::uint8_t>(i);
    }
    return index;
}();

}  // namespace

// Adds the dimension exponents, or subtracts them for a division: m over s gives 1 for length and
// -1 for time. Offsets are ignored, so the caller must refuse offset units first, as
// UnitParser::product does.
std::optional<Unit> combine_units(const Unit& left, const Unit& right, bool divide) {
    Unit combined;
    for (std::size_t i = 0; i < kBaseDimCount; ++i) {
        auto d = divide ? frac_sub(left.dim[i], right.dim[i]) : frac_add(left.dim[i], right.dim[i]);
        if (!d) return std::nullopt;
        combined.dim[i] = *d;
    }
    combined.scale = divide ? left.scale / right.scale : left.scale * right.scale;
    if (!scale_usable(combined.scale)) return std::nullopt;
    // Powers of ten follow the scales: "km/ms" is 3 - (-3) = 6. If one side has none, as the hour
    // in "km/h", the result has none either.
    if (left.power_of_ten && right.power_of_ten)
        combined.power_of_ten =
            divide ? *left.power_of_ten - *right.power_of_ten : *left.power_of_ten + *right.power_of_ten;
    else
        combined.power_of_ten = std::nullopt;
    return combined;
}

// Matches the exact bytes, case included, with no prefix handling. The index narrows the search to
// entries that share the first byte.
std::optional<UnitSymbol> unit_symbol(std::string_view symbol) {
    if (symbol.empty()) return std::nullopt;
    const auto b = static_cast<unsigned char>(symbol[0]);
    for (std::size_t k = 0; k < kByFirstByte.count[b]; ++k) {
        const UnitSymbol& entry = kSymbols[kByFirstByte.entries[b][k]];
        if (entry.symbol == symbol) return entry;
    }
    return std::nullopt;
}

// Gives the table entry behind a symbol, without the factor of its prefix: "kV" returns the entry
// for "V". The named specials of symbol_unit are not found here.
std::optional<UnitSymbol> named_symbol(std::string_view text) {
    if (auto entry = unit_symbol(text)) return entry;
    const std::u32string s = decode_utf8(text);
    // The length is counted in characters, not bytes, so a lone mu, two bytes long, is not
    // mistaken for a prefix with something after it.
    if (s.size() < 2 || !prefix_factor(s.front())) return std::nullopt;
    auto entry = unit_symbol(encode_utf8(std::u32string_view(s).substr(1)));
    if (entry && entry->prefixable) return entry;
    return std::nullopt;
}

std::optional<Unit> unit_spelled(std::string_view name) {
    struct SpelledPrefix {
        std::string_view word;
        double factor;
    };
    static constexpr std::array<SpelledPrefix, 9> kSpelledPrefixes{{
        {"", 1.0}, {"pico", 1e-12}, {"nano", 1e-9}, {"micro", 1e-6}, {"milli", 1e-3},
        {"kilo", 1e3}, {"mega", 1e6}, {"giga", 1e9}, {"tera", 1e12}}};
    auto starts_with_vowel = [](std::string_view w) {
        return !w.empty() && std::string_view("aeiou").find(w.front()) != std::string_view::npos;
    };
    auto entry_named = [&](std::string_view rest, double factor) -> std::optional<Unit> {
        // The first match in table order wins for names that occur twice, such as "hour". An entry
        // that takes no prefix can be found only with factor 1, that is, by its full name.
        for (const UnitSymbol& entry : kSymbols)
            if (entry.name == rest && (factor == 1.0 || entry.prefixable)) return unit_of(entry, factor);
        return std::nullopt;
    };
    // The empty word comes first, so a full name wins over a split one: "kilogram" and
    // "kilocalorie" are found as entries of their own before "kilo" is tried.
    for (const SpelledPrefix& prefix : kSpelledPrefixes) {
        if (name.starts_with(prefix.word))
            if (auto unit = entry_named(name.substr(prefix.word.size()), prefix.factor)) return unit;
        // "kilohm", "megohm": the prefix's vowel merges into the name's.
        if (prefix.word.empty()) continue;
        const std::string_view clipped = prefix.word.substr(0, prefix.word.size() - 1);
        // The min keeps the start within the name, since substr throws when it starts past the
        // end. For a shorter name rest is empty and the test below fails.
        const std::string_view rest = name.substr(std::min(clipped.size(), name.size()));
        if (name.starts_with(clipped) && starts_with_vowel(rest))
            if (auto unit = entry_named(rest, prefix.factor)) return unit;
    }
    return std::nullopt;
}

// Bytes that are not valid UTF-8 become kBadByte, which is no digit, so they refuse the exponent.
// The Unicode minus is not translated here, as it is in parse_unit.
std::optional<Frac> parse_exponent(std::string_view text) {
    return parse_exponent_u32(decode_utf8(text));
}

// Applies the scale and not the offset. When the unit is an exact power of ten, the result is
// formed from that power to avoid the rounding already in unit.scale.
double scaled_to_si(const Unit& unit, double number, std::string_view literal) {
    if (!unit.power_of_ten) return number * unit.scale;
    const int power = *unit.power_of_ten;
    if (power == 0) return number;
    // With the typed text at hand the decimal point can be shifted before conversion to a double:
    // "4.7" with power -6 is read as 4.7e-6. If that gives no value, the arithmetic below takes
    // over.
    if (!literal.empty())
        if (const auto shifted = text::parse_typed_decimal(literal, power)) return *shifted;
    const auto magnitude = static_cast<std::size_t>(power < 0 ? -power : power);
    // Beyond 10^22 the table has no exact entry, so a unit such as "km^8", with power 24, falls
    // back to its scale.
    if (magnitude >= kExactTens.size()) return number * unit.scale;
    // Negative powers divide by an exact 10^k, which rounds once. Multiplying by 10^-k would start
    // from a factor that is already rounded.
    return power > 0 ? number * kExactTens[magnitude] : number / kExactTens[magnitude];
}

namespace {

// A character that is canonically one other character, as the ohm sign U+2126
// is the capital omega U+03A9, read as that character; any other as it stands.
char32_t canonical_singleton(char32_t c) {
    if (c < 0x80) return c;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return c;
    UChar buffer[4];
    const int32_t length = unorm2_getRawDecomposition(nfc, static_cast<UChar32>(c), buffer, 4, &status);
    // ICU returns a negative length when there is no decomposition. The micro sign has merely a
    // compatibility mapping, so it takes this path and stays as it is.
    if (U_FAILURE(status) || length <= 0) return c;
    UChar32 single = 0;
    int32_t at = 0;
    U16_NEXT(buffer, at, length, single);
    // U16_NEXT moves at past one code point, surrogate pair included. Reaching the end means the
    // mapping was a single character; an accented letter, which splits into two, is kept whole.
    return at == length ? static_cast<char32_t>(single) : c;
}

}  // namespace

// Plain ASCII letters go straight to symbol_unit, where byte and character positions agree. Other
// texts are normalised, folded, trimmed, cut into tokens and parsed, so "m²/s²" reaches the
// tokenizer as "m^2/s^2".
std::expected<Unit, std::string> parse_unit(std::string_view text) {
    // Most units are one plain symbol ("V", "kohm"): the same answer as the token reader
    // gives, without its copies.
    if (!text.empty() && text.size() <= 60 &&
        std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_letter(static_cast<unsigned char>(c)); }))
        return symbol_unit(text, static_cast<unsigned char>(text.front()), text.substr(1));
    std::u32string normal;
    for (char32_t c : decode_utf8(text)) {
        switch (c) {
            case U'\u00B2': normal += U"^2"; break;
            case U'\u00B3': normal += U"^3"; break;
            case U'\u00B7':
            case U'\u22C5': normal += U'*'; break;
            case U'\u2212': normal += U'-'; break;
            default: normal += canonical_singleton(c);
        }
    }
    // This second pass must follow the first, because a "*" may have come from a multiplication
    // dot. It turns "m**2" into "m^2".
    std::u32string folded;
    for (std::size_t i = 0; i < normal.size(); ++i) {
        if (normal[i] == U'*' && i + 1 < normal.size() && normal[i + 1] == U'*') {
            folded += U'^';
            ++i;
        } else {
            folded += normal[i];
        }
    }
    std::u32string_view trimmed = trim(folded);
    // The limit counts characters after the rewriting, where "²" has become two. It also bounds
    // how deep brackets can nest, and so the recursion in UnitParser.
    if (trimmed.empty() || trimmed.size() > 60) return std::unexpected(std::string("empty or oversized unit"));
    auto tokens = tokenize(trimmed);
    if (!tokens) return std::unexpected("not a unit: " + std::string(text));
    return UnitParser(std::move(*tokens), text).parse();
}

}  // namespace vo
