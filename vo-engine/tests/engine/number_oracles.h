#pragma once
// The engine's number readers written the plain way, every text through the
// same steps, for the tests to hold the readers' shorter ways against.
#include <optional>
#include <string_view>

namespace vo {

// The decimal text reader by its grammar: white space trimmed, a sign,
// inf / infinity / nan in any case, or digits with single underscores between
// them, an optional fraction and exponent.
std::optional<double> float_text_by_grammar(std::string_view text);

// A dimensionless number from any text: white space only at the ends and
// around a "/", a quotient of two literals, or one literal with no letter
// other than an exponent's.
std::optional<double> plain_number_by_steps(std::string_view text);

}  // namespace vo
