#pragma once
// Diodes and transistors: the bodies and self-checks of
//   diode_circuit      Vs, R, Is, n, VT
//   zener_regulator    Vin, R, Vz, RL
//   mosfet_saturation  kn, WL, VGS, VTH, VDS
//   bjt_divider_bias   VCC, R1, R2, RC, RE, beta, VBE
// Bodies take the fetched inputs in that order and give a dict of outputs;
// checks take (inputs dict, outputs dict) and give the residual. Both throw
// PyError.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value diode_circuit(std::span<const vo::Value> args);
vo::Value diode_circuit_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value zener_regulator(std::span<const vo::Value> args);
vo::Value zener_regulator_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value mosfet_saturation(std::span<const vo::Value> args);
vo::Value mosfet_saturation_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value bjt_divider_bias(std::span<const vo::Value> args);
vo::Value bjt_divider_bias_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
