#pragma once
// Dividers, bridges and the wye-delta transformations: the bodies and
// self-checks of
//   voltage_divider    Vin, R1, R2
//   wheatstone_bridge  Vs, R1, R2, R3, R4
//   wye_to_delta       Ra, Rb, Rc
//   delta_to_wye       Rab, Rbc, Rca
// The two transformations share one check: both compare the resistance seen
// between each pair of terminals of the delta and of the wye.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value voltage_divider(std::span<const vo::Value> args);
vo::Value voltage_divider_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value wheatstone_bridge(std::span<const vo::Value> args);
vo::Value wheatstone_bridge_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value wye_to_delta(std::span<const vo::Value> args);
vo::Value wye_to_delta_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value delta_to_wye(std::span<const vo::Value> args);
vo::Value delta_to_wye_check(const vo::Value& inputs, const vo::Value& outputs);

// The worst relative difference, over the terminal pairs ab, bc, ca, between
// the delta's x || (y + z) and the wye's arm sums. delta_given says which of
// the two dicts holds the delta (Rab, Rbc, Rca).
vo::Value delta_wye_check(const vo::Value& inputs, const vo::Value& outputs, const vo::Value& delta_given);

}  // namespace ee
