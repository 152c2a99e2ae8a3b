/*
 * Turns a decimal literal, or its sign, digits and exponent, into an exact rational in lowest
 * terms, refusing unreadable text and exponents beyond widest before any power of ten is built.
 */
#include "vo/decimal_fraction.h"

#include <cstdlib>

#include "vo/text.h"

namespace vo {

std::optional<mpq_class> decimal_fraction(std::string_view text, long widest) {
    const auto typed = text::decimal_literal_digits(text);
    if (!typed || typed->exponent > widest || typed->exponent < -widest) return std::nullopt;
    return decimal_fraction(typed->negative, mpz_class(typed->digits, 10), typed->exponent);
}

mpq_class decimal_fraction(bool negative, mpz_class digits, long exponent) {
    if (negative) digits = -digits;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
    // Digits 125 with exponent -2 give 125/100, which canonicalize reduces to 5/4.
    mpq_class q = exponent < 0 ? mpq_class(digits, power) : mpq_class(digits * power);
    q.canonicalize();
    return q;
}

}  // namespace vo
