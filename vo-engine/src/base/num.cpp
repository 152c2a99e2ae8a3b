#include "vo/num.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "vo/defect.h"

namespace vo {

namespace {

// No double has more significant decimal digits than this in its exact expansion
// (767 at most), so asking for more only appends zeros.
constexpr unsigned kExactDigits = 800;

// Decimal digits d1...dn of |x| and the exponent e with |x| ~ d1.d2...dn x 10^e.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// Splits to_chars' scientific text "d.ddde+XX" into digits and exponent.
Decimal split_scientific(std::string_view text) {
    Decimal out;
    std::size_t e_pos = text.find('e');
    VO_ASSERT(e_pos != std::string_view::npos, "scientific text has an exponent");
    for (char c : text.substr(0, e_pos))
        if (c != '.') out.digits.push_back(c);
    std::string_view exp_text = text.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), out.exponent);
    VO_ASSERT(ec == std::errc() && ptr == exp_text.data() + exp_text.size(), "scientific exponent reads back");
    return out;
}

// |x| rounded to `count` significant digits from its exact value, ties to even; fewer digits
// when count passes kExactDigits.
Decimal rounded_digits(double magnitude, unsigned count) {
    unsigned produced = std::min(count, kExactDigits);
    std::string buf(produced + 16, '\0');
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                   std::chars_format::scientific, static_cast<int>(produced - 1));
    VO_ASSERT(ec == std::errc(), "rounded float text fits its buffer");
    // Past kExactDigits every digit would be a zero, and every layout drops those.
    return split_scientific(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())));
}

void append_exponent(std::string& out, int exponent) {
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;  // at most 3 digits for a double
    if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
    out += static_cast<char>('0' + magnitude / 10 % 10);
    out += static_cast<char>('0' + magnitude % 10);
}

std::string_view without_trailing_zeros(std::string_view digits) {
    while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
    return digits;
}

}  // namespace

ShortestDecimal shortest_decimal(double x) {
    // to_chars' shortest round-trip digits as "d[.ddd]e[+-]XX", read in place.
    char sci[40];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
    VO_ASSERT(ec == std::errc(), "shortest float text fits 40 bytes");
    ShortestDecimal d;
    d.negative = std::signbit(x);
    const char* q = sci;
    for (; q < end && *q != 'e'; ++q)
        if (*q != '.') {
            d.digits = d.digits * 10 + static_cast<std::uint64_t>(*q - '0');
            ++d.count;
        }
    VO_ASSERT(q < end, "scientific text has an exponent");
    ++q;
    const bool negative_exponent = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    int e = 0;
    for (; q < end; ++q) e = e * 10 + (*q - '0');
    d.exponent = (negative_exponent ? -e : e) - (d.count - 1);
    return d;
}

char* write_float_repr(char* p, double x) {
    const double magnitude = std::fabs(x);
    // Most floats shown lie here, not whole: their repr is the shortest digits in fixed
    // notation, which to_chars writes as it stands. The bounds are exact: a float at or
    // above the float nearest 1e-4 has shortest digits of exponent -4 or more, and below
    // 2^53 (< 1e16) fixed notation holds; whole numbers take the path below.
    if (magnitude >= 1e-4 && magnitude < 0x1p53 && magnitude != std::trunc(magnitude)) [[likely]]
        return std::to_chars(p, p + kFloatReprMax, x, std::chars_format::fixed).ptr;
    return write_float_repr_general(p, x);
}

char* write_float_repr_general(char* p, double x) {
    const auto put = [&](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    };
    if (std::isnan(x)) return put("nan");
    if (std::isinf(x)) return put(x > 0 ? "inf" : "-inf");
    if (x == 0.0) return put(std::signbit(x) ? "-0.0" : "0.0");

    char* const start = p;
    if (std::signbit(x)) *p++ = '-';
    const double magnitude = std::fabs(x);

    // A whole number below 2^53 is its own shortest text: every shorter digit string
    // lies at least 1 away, beyond half the spacing of doubles there. And 2^53 < 1e16,
    // so it is always written in fixed notation.
    if (magnitude < 0x1p53 && magnitude == std::trunc(magnitude)) {
        p = std::to_chars(p, start + kFloatReprMax, static_cast<std::uint64_t>(magnitude)).ptr;
        *p++ = '.';
        *p++ = '0';
        return p;
    }

    const ShortestDecimal shortest = shortest_decimal(magnitude);
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, shortest.digits).ptr - digits);
    const int e = shortest.exponent + n - 1;

    const auto copy = [&](const char* from, int count) {
        std::memcpy(p, from, static_cast<std::size_t>(count));
        p += count;
    };
    if (e < -4 || e >= 16) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            copy(digits + 1, n - 1);
        }
        *p++ = 'e';
        *p++ = e < 0 ? '-' : '+';
        const int m = e < 0 ? -e : e;  // at most 3 digits for a double
        if (m >= 100) *p++ = static_cast<char>('0' + m / 100);
        *p++ = static_cast<char>('0' + m / 10 % 10);
        *p++ = static_cast<char>('0' + m % 10);
    } else if (e < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int k = 0; k < -e - 1; ++k) *p++ = '0';
        copy(digits, n);
    } else if (e + 1 < n) {
        copy(digits, e + 1);
        *p++ = '.';
        copy(digits + e + 1, n - (e + 1));
    } else {
        copy(digits, n);
        for (int k = 0; k < e + 1 - n; ++k) *p++ = '0';
        *p++ = '.';
        *p++ = '0';
    }
    return p;
}

void append_float_repr(std::string& out, double x) {
    // This runs for every number of every response: the text is put together in a
    // local buffer and appended once.
    char buf[kFloatReprMax];
    out.append(buf, static_cast<std::size_t>(write_float_repr(buf, x) - buf));
}

std::string float_repr(double x) {
    std::string out;
    append_float_repr(out, x);
    return out;
}

std::string float_repr_short(double x) {
    std::string text = float_repr(x);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

std::string format_significant(unsigned digits, double x) {
    const unsigned p = digits == 0 ? 1 : digits;
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0.0) return std::signbit(x) ? "-0" : "0";

    Decimal d = rounded_digits(std::fabs(x), p);
    const int e = d.exponent;
    std::string out = std::signbit(x) ? "-" : "";

    if (e < -4 || e >= static_cast<long long>(p)) {
        out += d.digits[0];
        std::string_view rest = without_trailing_zeros(std::string_view(d.digits).substr(1));
        if (!rest.empty()) {
            out += '.';
            out += rest;
        }
        append_exponent(out, e);
    } else if (e < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += without_trailing_zeros(d.digits);
    } else {
        std::string_view all(d.digits);
        const std::size_t integer_digits = static_cast<std::size_t>(e + 1);
        VO_ASSERT(integer_digits <= all.size(), "rounding produced every integer digit");
        out += all.substr(0, integer_digits);
        std::string_view fraction = without_trailing_zeros(all.substr(integer_digits));
        if (!fraction.empty()) {
            out += '.';
            out += fraction;
        }
    }
    return out;
}

std::string below_normal_doubles(std::string_view what, std::string_view unit) {
    std::string out(what);
    out += " is below the smallest normal double (about 2.2e-308";
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    out += "), where too few of its digits are kept";
    return out;
}

std::string left_out_below_doubles(std::string_view what, std::string_view unit) {
    return below_normal_doubles(what, unit) + ": it is not 0, and is not shown";
}

std::string beyond_largest_double(std::string_view what, std::string_view unit) {
    std::string out(what);
    out += " is beyond the largest number double precision holds (about 1.8e308";
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    out += ')';
    return out;
}

}  // namespace vo
