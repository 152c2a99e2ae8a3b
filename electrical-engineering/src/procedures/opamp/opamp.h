#pragma once
// Operational amplifiers: the bodies and self-checks of the five op-amp
// capabilities. Each body takes the Values of its dispatch row in order and
// gives the dict of its outputs; each check takes (inputs dict, outputs dict)
// and gives the residual. Both throw PyError.
#include <span>

#include "vo/pyops.h"

namespace ee {

// (Rin, Rf, Vin) -> {gain, Vout}
vo::Value inverting_amplifier(std::span<const vo::Value> args);
vo::Value inverting_amplifier_check(const vo::Value& inputs, const vo::Value& outputs);

// (Rg, Rf, Vin) -> {gain, Vout}
vo::Value noninverting_amplifier(std::span<const vo::Value> args);
vo::Value noninverting_amplifier_check(const vo::Value& inputs, const vo::Value& outputs);

// (V1, V2, R1, R2, R3, R4) -> {Vout, gain_inverting, gain_noninverting}
vo::Value difference_amplifier(std::span<const vo::Value> args);
vo::Value difference_amplifier_check(const vo::Value& inputs, const vo::Value& outputs);

// (V, R, Rf) -> {Vout, gains}
vo::Value summing_amplifier(std::span<const vo::Value> args);
vo::Value summing_amplifier_check(const vo::Value& inputs, const vo::Value& outputs);

// (R, C, Vin, t, V0) -> {Vout, slope}
vo::Value opamp_integrator(std::span<const vo::Value> args);
vo::Value opamp_integrator_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
