#include "vo/decimal_fraction.h"

#include <cstdlib>

#include "vo/text.h"

namespace vo {

std::optional<mpq_class> decimal_fraction(std::string_view text, long widest) {
    const auto typed = text::decimal_literal_digits(text);
    if (!typed || typed->exponent > widest || typed->exponent < -widest) return std::nullopt;
    mpz_class mantissa(typed->digits, 10);
    if (typed->negative) mantissa = -mantissa;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(typed->exponent)));
    mpq_class q = typed->exponent < 0 ? mpq_class(mantissa, power) : mpq_class(mantissa * power);
    q.canonicalize();
    return q;
}

}  // namespace vo
