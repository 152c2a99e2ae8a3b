#pragma once
// AC circuits, single phasors and ideal parts: the bodies and self-checks of
//   inductor_energy       L, I
//   polar_to_rectangular  magnitude, angle_deg
//   rectangular_to_polar  real, imag
//   phasor_sum            amplitudes, phases_deg
//   transformer           Np, Ns, Vp, RL
// Bodies take the fetched inputs in that order and give a dict of outputs;
// checks take (inputs dict, outputs dict) and give the residual. Both throw
// PyError. Angles are degrees on both sides.
#include <span>
#include <string_view>

#include "vo/pyops.h"

namespace ee {

// Refuses an angle in degrees so large that its conversion to radians moves
// the point on the circle by more than the answers' checks allow: past 1e9
// degrees one rounding of the angle is already about 2e-9 radians.
void require_placeable_angle(std::string_view what, const vo::Value& degrees);

vo::Value inductor_energy(std::span<const vo::Value> args);
vo::Value inductor_energy_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value polar_to_rectangular(std::span<const vo::Value> args);
vo::Value polar_to_rectangular_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value rectangular_to_polar(std::span<const vo::Value> args);
vo::Value rectangular_to_polar_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value phasor_sum(std::span<const vo::Value> args);
vo::Value phasor_sum_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value transformer(std::span<const vo::Value> args);
vo::Value transformer_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
