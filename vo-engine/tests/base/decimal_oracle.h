#pragma once
// The decimal literal reader's grammar and rounding written the plain way, for
// the tests to hold the product's reader against.
#include <optional>
#include <string_view>

namespace vo::text {

// A literal read by its grammar spelled out and the C library's strtod (in the
// C locale), which rounds every text to its nearest double.
std::optional<double> decimal_literal_by_strtod(std::string_view s);

}  // namespace vo::text
