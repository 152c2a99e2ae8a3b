#pragma once
// Stability and accuracy: the bodies and self-checks of
//   routh_hurwitz       coefficients
//   closed_loop_poles   num, den, K (1.0 when not given)
//   steady_state_error  num, den, input ("step", "ramp" or "parabola")
#include <span>
#include <vector>

#include "procedures/real.h"

#include "vo/pyops.h"

namespace ee {

vo::Value routh_hurwitz(std::span<const vo::Value> args);
vo::Value routh_hurwitz_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value closed_loop_poles(std::span<const vo::Value> args);
vo::Value closed_loop_poles_check(const vo::Value& inputs, const vo::Value& outputs);
// The largest |P(z)| / (sum of |p_i z^(D-i)|) over the poles z (numbers)
// of the characteristic polynomial p (Floats) of degree D (an Int), |P(z)|
// less what the distances `typed` of p's coefficients from those as typed
// (highest power first) allow it at z.
vo::Value worst_pole_residual(std::span<const vo::Value> p, const vo::Value& D, std::span<const vo::Value> poles,
                              std::span<const double> typed = {});
// For each pole z (a number) of the characteristic polynomial p (Floats):
// a distance within which p has a root, n (|P(z)| + the rounding of its
// terms + what the distances `typed` of p's coefficients from those as
// typed allow at z) / |P'(z)|; 0 where z is exactly a root, infinite where
// P'(z) is 0.
std::vector<Real> pole_reaches(std::span<const vo::Value> p, std::span<const vo::Value> poles,
                               std::span<const double> typed = {});
// pole_reaches with its sums on the side carried in Number, the exponent
// apart: pole_reaches is the long double one.
template <class Number>
std::vector<Real> pole_reaches_in(std::span<const vo::Value> p, std::span<const vo::Value> poles,
                                  std::span<const double> typed = {});
extern template std::vector<Real> pole_reaches_in<long double>(std::span<const vo::Value> p,
                                                              std::span<const vo::Value> poles,
                                                              std::span<const double> typed);
extern template std::vector<Real> pole_reaches_in<double>(std::span<const vo::Value> p,
                                                         std::span<const vo::Value> poles,
                                                         std::span<const double> typed);
// How far the poles are from being every root of p with its multiplicity:
// the monic polynomial with these roots against p / p[0], coefficient by
// coefficient, each allowed the move that the poles' reaches allow it.
vo::Value pole_list_gap(std::span<const vo::Value> p, std::span<const vo::Value> poles,
                        const std::vector<Real>& reaches);
// Near-real roots as floats, pairs made exact conjugates, sorted by real part.
vo::Value tidy_roots(const vo::Value& roots, const vo::Value& tolerance);

vo::Value steady_state_error(std::span<const vo::Value> args);
vo::Value steady_state_error_check(const vo::Value& inputs, const vo::Value& outputs);
// This thread's table of the test inputs' powers k, built on first use.
vo::Value input_kinds();

}  // namespace ee
