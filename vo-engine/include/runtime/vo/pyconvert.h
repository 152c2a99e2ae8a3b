#pragma once
// Conversions between the runtime's values and C++ numbers and texts: each
// says in its result how it fails.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "vo/pyvalue.h"

namespace vo {

// Type "a number is required" for non-numbers; Overflow for a BigInt beyond
// the double range. Big integers and fractions round to nearest.
std::expected<double, PyErr> py_to_float(const Value& x);
std::optional<PyComplex> py_to_complex(const Value& x);
std::optional<BigRational> py_to_rational(const Value& x);
std::expected<BigRational, PyErr> float_to_rational(double d);
std::expected<std::int64_t, PyErr> py_to_i64(const Value& x);
std::optional<BigInt> py_to_bigint(const Value& x);
// The text of a Str; the view lives as long as x's payload.
std::expected<std::string_view, PyErr> py_expect_str(const Value& x);
std::expected<std::vector<Value>, PyErr> py_iter_to_vec(const Value& x);
PyResult py_set(const Value& x);
std::vector<Value> dedup_values(std::vector<Value> items);
// The character at byte offset pos as a one-character Str, advancing pos.
std::optional<Value> next_char_value(std::string_view text, std::size_t& pos);
// The same character as a view into the text; empty at the end.
std::string_view next_char_view(std::string_view text, std::size_t& pos);

// Round to the nearest double (ties to even) through MPFR; ±inf beyond range.
double bigint_to_double_nearest(const BigInt& n);
double rational_to_double_nearest(const BigRational& q);

}  // namespace vo
