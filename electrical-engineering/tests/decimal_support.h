#pragma once
// Decimals as a user types them, for tests that compare a decision with exact
// rational arithmetic on what was typed rather than on the nearest doubles.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gmpxx.h>
#include <mpfr.h>

namespace ee::proc_test {

// mantissa · 10^exponent, as a user types it: "mantissa" "e" "exponent".
struct Decimal {
    std::int64_t mantissa = 0;
    int exponent = 0;

    std::string text() const { return std::to_string(mantissa) + "e" + std::to_string(exponent); }
    double typed() const { return std::strtod(text().c_str(), nullptr); }
    mpq_class exact() const {
        mpz_class ten_power;
        mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(exponent)));
        mpq_class q(mpz_class(static_cast<long>(mantissa)));
        if (exponent >= 0) return q * ten_power;
        return q / ten_power;
    }
};

// The double nearest a fraction, by MPFR: mpq_get_d truncates.
inline double nearest_double(const mpq_class& q) {
    mpfr_t x;
    mpfr_init2(x, 53);
    mpfr_set_q(x, q.get_mpq_t(), MPFR_RNDN);
    const double d = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    return d;
}

// a + b written out as one decimal, as the user would type the sum.
inline Decimal decimal_sum(Decimal a, Decimal b) {
    while (a.exponent > b.exponent) {
        a.mantissa *= 10;
        --a.exponent;
    }
    while (b.exponent > a.exponent) {
        b.mantissa *= 10;
        --b.exponent;
    }
    return {a.mantissa + b.mantissa, a.exponent};
}

// a b written out as one decimal.
inline Decimal decimal_product(Decimal a, Decimal b) { return {a.mantissa * b.mantissa, a.exponent + b.exponent}; }

// The shortest decimal that reads as x: the decimal a user who typed x
// typed.
inline Decimal shortest_decimal(double x) {
    char text[40];
    char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific).ptr;
    *end = '\0';
    char* e = std::strchr(text, 'e');
    *e = '\0';
    std::string digits;
    int after_point = 0;
    bool seen_point = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '.') {
            seen_point = true;
        } else {
            digits += *c;
            if (seen_point) ++after_point;
        }
    }
    return Decimal{std::stoll(digits), std::atoi(e + 1) - after_point};
}

// The same as a fraction.
inline mpq_class shortest_fraction(double x) { return shortest_decimal(x).exact(); }

}  // namespace ee::proc_test
