#pragma once
// The digital-logic capabilities: bodies and self-checks of
//   twos_complement_encode  value, bits
//   twos_complement_decode  pattern
//   gray_code               value, direction ("to_gray" or "to_binary")
//   base_conversion         value, base ("2", "8", "10" or "16")
//   adc_conversion          Vin, Vref, bits
//   boolean_evaluate        expression, values
//   boolean_equivalence     expression1, expression2
//   minterms_to_sop         minterms, variables, dont_cares (None when not given)
//   truth_table_sop         expression
// Each runs through the generic wrapper; the checks read the inputs dict and
// the body's outputs dict.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value twos_complement_encode(std::span<const vo::Value> args);
vo::Value twos_complement_encode_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value twos_complement_decode(std::span<const vo::Value> args);
vo::Value twos_complement_decode_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value gray_code(std::span<const vo::Value> args);
vo::Value gray_code_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value base_conversion(std::span<const vo::Value> args);
vo::Value base_conversion_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value adc_conversion(std::span<const vo::Value> args);
vo::Value adc_conversion_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value boolean_evaluate(std::span<const vo::Value> args);
vo::Value boolean_evaluate_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value boolean_equivalence(std::span<const vo::Value> args);
vo::Value boolean_equivalence_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value minterms_to_sop(std::span<const vo::Value> args);
vo::Value minterms_to_sop_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value truth_table_sop(std::span<const vo::Value> args);
vo::Value truth_table_sop_check(const vo::Value& inputs, const vo::Value& outputs);

// The digit reader of base_conversion: the digits of text in base, lower
// case, without separators and a matching prefix; Value errors otherwise.
vo::Value parse_base_digits(const vo::Value& text, const vo::Value& base);

// This thread's table from the base as chosen ("2") to the base (2).
vo::Value allowed_bases();

}  // namespace ee
