#pragma once
// Time response and machines: the bodies and self-checks of
//   dc_motor           V, R, Kt, Ke, T, b
//   second_order_step  zeta, wn
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value dc_motor(std::span<const vo::Value> args);
vo::Value dc_motor_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value second_order_step(std::span<const vo::Value> args);
vo::Value second_order_step_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
