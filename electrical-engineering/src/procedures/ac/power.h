#pragma once
// AC circuits, power: the bodies and self-checks of
//   complex_power            V, V_phase, I, I_phase
//   power_factor_correction  P, V, f, pf_initial, pf_target
//   three_phase_load         VL, R, X, connection
// Bodies take the fetched inputs in that order and give a dict of outputs;
// checks take (inputs dict, outputs dict) and give the residual. Both throw
// PyError. Angles are degrees, magnitudes rms.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value complex_power(std::span<const vo::Value> args);
vo::Value complex_power_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value power_factor_correction(std::span<const vo::Value> args);
vo::Value power_factor_correction_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value three_phase_load(std::span<const vo::Value> args);
vo::Value three_phase_load_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
