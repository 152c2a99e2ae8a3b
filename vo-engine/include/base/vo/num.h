#pragma once
// Floats as text. Every place that shows a float goes through one of these three.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vo {

// The shortest text that reads back to the same float: fixed notation from 1e-4 up to
// below 1e16 ("0.0001", "100.0"), exponent notation outside ("1e-05", "1e+16");
// "nan", "inf", "-inf".
std::string float_repr(double x);
// The same text appended to `out`.
void append_float_repr(std::string& out, double x);
// The same text written at p, which has room for kFloatReprMax bytes; returns its end.
// The longest texts are 24 bytes ("-2.2250738585072014e-308", "-0.00012345678901234567").
inline constexpr std::size_t kFloatReprMax = 32;
char* write_float_repr(char* p, double x);
// The same text laid out from to_chars' shortest scientific digits, for every float:
// write_float_repr writes most floats more directly, and tests compare the two.
char* write_float_repr_general(char* p, double x);

// The shortest decimal that reads back to a finite x, the one float_repr shows
// and the one taken as typed for x wherever a decision is made on the numbers
// as typed: |x| reads back from digits 10^exponent, with `count` digits (at
// most 17, the last not 0 unless x is 0). 0.1 is 1 10^-1, 1e22 is 1 10^22.
struct ShortestDecimal {
    bool negative = false;
    std::uint64_t digits = 0;
    int count = 0;
    int exponent = 0;
};
ShortestDecimal shortest_decimal(double x);

// float_repr without a final ".0" ("2", "-0", "2.5", "1e+16"): the parts of a complex number.
std::string float_repr_short(double x);

// x with `digits` significant digits, correctly rounded (ties to even), trailing zeros
// dropped; exponent notation when the decimal exponent after rounding is below -4 or at
// least `digits` ("1.23457e+06", "0.0001234", "123456"). A count of 0 counts as 1.
// Callers keep `digits` at most 65,536.
std::string format_significant(unsigned digits, double x);

// The refusal of a value below the normal doubles, after the words that name it
// ("the current I1 is below ..."), with the unit the value is measured in when
// there is one. There a double keeps too few of the value's digits, or none of
// them when it came out as 0: the one sentence every such refusal gives.
std::string below_normal_doubles(std::string_view what, std::string_view unit = {});

// The same words for a value left out of an answer whose other values stand:
// "{what} is below ...: it is not 0, and is not shown".
std::string left_out_below_doubles(std::string_view what, std::string_view unit = {});

// Its twin for a value past the largest double: "{what} is beyond the largest
// number double precision holds (about 1.8e308[ unit])".
std::string beyond_largest_double(std::string_view what, std::string_view unit = {});

}  // namespace vo
