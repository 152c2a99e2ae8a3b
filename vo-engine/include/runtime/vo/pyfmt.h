#pragma once
// format(value, fmt_text): the format-string mini-language of fill, align,
// sign, "#", "0", width, grouping, precision and presentation type.
//
// Widths above 1,048,576 do not parse. Float precisions above 65,535 ("e",
// "f", "%", and the exact Fraction "f") or 65,536 ("g" and no type) are
// refused with Value "precision too big" rather than building such a text.
#include <expected>
#include <string>
#include <string_view>

#include "vo/pyvalue.h"

namespace vo {

// The text of format(value, fmt_text). The empty format is plain conversion.
std::expected<std::string, PyErr> py_format_text(const Value& value, std::string_view fmt_text);

// format(value, fmt_text) as a Str value.
PyResult py_format(const Value& value, std::string_view fmt_text);

// The float presentation of x under a non-empty format (the empty format gives
// float_repr). Integers that the integer presentation declines come here too.
std::expected<std::string, PyErr> format_float(double x, std::string_view fmt_text);

}  // namespace vo
