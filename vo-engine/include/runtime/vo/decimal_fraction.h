#pragma once
// A decimal literal's exact value, for decisions taken on the numbers as
// typed rather than on their nearest doubles.
#include <optional>
#include <string_view>

#include <gmpxx.h>

namespace vo {

// The fraction a decimal literal ("-1.5e3", "2.", ".5") stands for, read as
// vo::text::parse_decimal_literal reads it. None for any other text and for
// a power of ten beyond `widest` in size, which would make it very long.
std::optional<mpq_class> decimal_fraction(std::string_view text, long widest);

// digits 10^exponent, negated when `negative`, as a fraction.
mpq_class decimal_fraction(bool negative, mpz_class digits, long exponent);

}  // namespace vo
