#pragma once
// Frequency response: the bodies and self-checks of
//   bode_point        num, den, w
//   lead_compensator  z, p
//   gain_margin       num, den
//   phase_margin      num, den
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value bode_point(std::span<const vo::Value> args);
// bode_point with the values of G past the doubles carried in Number, its
// binary exponent apart: bode_point is the long double one.
template <class Number>
vo::Value bode_point_in(std::span<const vo::Value> args);
extern template vo::Value bode_point_in<long double>(std::span<const vo::Value> args);
extern template vo::Value bode_point_in<double>(std::span<const vo::Value> args);
vo::Value bode_point_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value lead_compensator(std::span<const vo::Value> args);
vo::Value lead_compensator_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value gain_margin(std::span<const vo::Value> args);
vo::Value gain_margin_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value phase_margin(std::span<const vo::Value> args);
vo::Value phase_margin_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
