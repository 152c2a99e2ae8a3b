#pragma once
// Transients: the bodies and self-checks of
//   first_order_transient      V0, Vf, tau, t
//   first_order_time_to_value  V0, Vf, tau, v
//   series_rlc_step            R, L, C, V, t
// Bodies take the fetched inputs in that order and give a dict of outputs;
// checks take (inputs dict, outputs dict) and give the residual. Both throw
// PyError.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value first_order_transient(std::span<const vo::Value> args);
vo::Value first_order_transient_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value first_order_time_to_value(std::span<const vo::Value> args);
vo::Value first_order_time_to_value_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value series_rlc_step(std::span<const vo::Value> args);
vo::Value series_rlc_step_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
