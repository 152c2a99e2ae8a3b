// The Fraction builtin and its text reader.
#include <cstdint>

#include <fmt/format.h>

#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

// Length of the Unicode white-space character at the start of s, or 0.
std::size_t space_at(std::string_view s) {
    if (s.empty()) return 0;
    const auto c0 = static_cast<unsigned char>(s[0]);
    if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0d) || (c0 >= 0x1c && c0 <= 0x1f)) return 1;
    if (c0 < 0x80) return 0;
    // Decode one UTF-8 character.
    std::size_t len = c0 >= 0xf0 ? 4 : c0 >= 0xe0 ? 3 : c0 >= 0xc0 ? 2 : 1;
    // A stray continuation byte or a sequence cut short is not white space. The length test also
    // keeps the loop below inside s.
    if (len > s.size() || len == 1) return 0;
    // The mask keeps the value bits of the lead byte. For three bytes it is 0x0f, so E2 80 83
    // decodes to 0x2003, which is a space.
    std::uint32_t cp = c0 & (0x7f >> len);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
    const bool space = cp == 0x85 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 ||
                       cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
    return space ? len : 0;
}

std::size_t space_before_end(std::string_view s) {
    // White space is at most three bytes long.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        const std::string_view tail = s.substr(s.size() - len);
        // Moves back over continuation bytes until the tail starts at a lead byte. The tail is
        // white space only if space_at then covers all of it.
        if ((static_cast<unsigned char>(tail[0]) & 0xc0) == 0x80) continue;
        return space_at(tail) == len ? len : 0;
    }
    return 0;
}

std::string_view trim_space(std::string_view s) {
    while (std::size_t n = space_at(s)) s.remove_prefix(n);
    while (std::size_t n = space_before_end(s)) s.remove_suffix(n);
    return s;
}

// True for an empty view, which lets ".5" and "5." through. Callers that need a digit test for
// emptiness themselves.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

BigInt read_decimal(std::string_view digits) {
    if (digits.empty()) return 0;
    return BigInt(std::string(digits), 10);
}

BigInt pow10(std::uint64_t k) {
    BigInt r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(k));
    return r;
}

}  // namespace

// Reads a sign followed by either digits/digits or a decimal with an optional point and exponent.
// The sign is set aside and applied at the end, so the rest is unsigned. For "-1.25e1" the digits
// are 125 and the effective exponent is 1 - 2 = -1, so q is 125/10, reduced to 25/2 and negated.
std::expected<BigRational, PyErr> fraction_from_str(std::string_view given) {
    const auto invalid = [&] {
        return std::unexpected(PyErr::value(fmt::format("Invalid literal for Fraction: {}", repr_str(given))));
    };
    std::string_view s = trim_space(given);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    BigRational q;
    if (const std::size_t slash = s.find('/'); slash != std::string_view::npos) {
        const std::string_view num = s.substr(0, slash);
        const std::string_view den = s.substr(slash + 1);
        if (num.empty() || den.empty() || !all_digits(num) || !all_digits(den)) return invalid();
        const BigInt d = read_decimal(den);
        // Must come before the rational is built, since canonicalize cannot take a zero
        // denominator.
        if (sgn(d) == 0) return std::unexpected(PyErr::zero_division());
        q = BigRational(read_decimal(num), d);
    } else {
        std::string_view mantissa = s;
        std::string_view exponent;
        bool has_exponent = false;
        if (const std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
            mantissa = s.substr(0, e);
            exponent = s.substr(e + 1);
            has_exponent = true;
        }
        std::string_view int_part = mantissa;
        std::string_view frac_part;
        if (const std::size_t dot = mantissa.find('.'); dot != std::string_view::npos) {
            int_part = mantissa.substr(0, dot);
            frac_part = mantissa.substr(dot + 1);
        }
        // One side of the point may be empty but not both: "5." and ".5" are read and "." is
        // refused.
        if (!all_digits(int_part) || !all_digits(frac_part) || (int_part.empty() && frac_part.empty())) return invalid();
        std::int64_t exp_value = 0;
        if (has_exponent) {
            std::string_view digits = exponent;
            bool exp_negative = false;
            if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
                exp_negative = digits[0] == '-';
                digits.remove_prefix(1);
            }
            if (digits.empty() || !all_digits(digits)) return invalid();
            // Read as a big integer, so an exponent of any length is parsed without overflow
            // before its range is checked.
            const BigInt e = read_decimal(digits);
            const BigInt signed_e = exp_negative ? BigInt(-e) : e;
            if (!mpz_fits_slong_p(signed_e.get_mpz_t())) return invalid();
            exp_value = mpz_get_si(signed_e.get_mpz_t());
        }
        // Effective exponent, in 128 bits so that no subtraction wraps.
        const __int128 effective = static_cast<__int128>(exp_value) - static_cast<__int128>(frac_part.size());
        // Limits the size of the power of ten built below, and makes the later cast to 64 bits
        // exact.
        if (effective > 100000 || effective < -100000)
            return std::unexpected(PyErr::unsupported("a decimal exponent beyond 100000"));
        // Joining the two runs drops the point, which multiplies the value by ten for each
        // decimal. The effective exponent already takes that back.
        std::string digits(int_part);
        digits += frac_part;
        const BigInt n = read_decimal(digits);
        const auto k = static_cast<std::int64_t>(effective);
        if (k >= 0) q = BigRational(n * pow10(static_cast<std::uint64_t>(k)));
        else q = BigRational(n, pow10(static_cast<std::uint64_t>(-k)));
    }
    q.canonicalize();
    if (negative) q = -q;
    return q;
}

PyResult py_fraction(const Value& x) {
    // Floats and strings have readers with errors of their own, which are passed on. Other values
    // either convert exactly or give the type error.
    if (x.is_float()) {
        auto q = float_to_rational(x.as_float());
        if (!q) return std::unexpected(std::move(q.error()));
        return new_fraction(std::move(*q));
    }
    if (x.is_str()) {
        auto q = fraction_from_str(x.as_str());
        if (!q) return std::unexpected(std::move(q.error()));
        return new_fraction(std::move(*q));
    }
    if (auto q = py_to_rational(x)) return new_fraction(std::move(*q));
    return std::unexpected(PyErr::type("argument should be a string or a Rational instance"));
}

}  // namespace vo
