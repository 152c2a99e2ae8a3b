#pragma once
// RLC circuits in the sinusoidal steady state: the bodies and self-checks of
//   series_rlc_impedance    R, L, C, f
//   parallel_rlc_impedance  R, L, C, f
//   series_rlc_resonance    R, L, C (and the series flag true)
//   parallel_rlc_resonance  R, L, C (and the series flag false)
// The two resonance keys share one body, rlc_resonance, told apart by the
// flag that the dispatch row adds; each keeps its own check.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value series_rlc_impedance(std::span<const vo::Value> args);
vo::Value series_rlc_impedance_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value parallel_rlc_impedance(std::span<const vo::Value> args);
vo::Value parallel_rlc_impedance_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value rlc_resonance(std::span<const vo::Value> args);
vo::Value series_rlc_resonance_check(const vo::Value& inputs, const vo::Value& outputs);
vo::Value parallel_rlc_resonance_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
