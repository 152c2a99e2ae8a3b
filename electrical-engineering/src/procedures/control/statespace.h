#pragma once
// State space: the bodies and self-checks of
//   controllability_observability  A, B, C
//   state_space_to_tf              A, B, C, D
#include <span>
#include <utility>

#include "vo/pyops.h"

namespace ee {

vo::Value controllability_observability(std::span<const vo::Value> args);
vo::Value controllability_observability_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value state_space_to_tf(std::span<const vo::Value> args);
vo::Value state_space_to_tf_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
