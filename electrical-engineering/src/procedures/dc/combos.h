#pragma once
// Series and parallel combinations of a list of component values: the
// bodies and self-checks of
//   series_resistance     R (a list)          sum
//   parallel_resistance   R                   reciprocal
//   series_inductance     L, unit (optional)  sum
//   parallel_inductance   L, unit             reciprocal
//   series_capacitance    C, unit             reciprocal
//   parallel_capacitance  C, unit             sum
// Each body takes one keyword dict holding only the inputs that were given;
// the six share one routine and one check, told apart by fixed parameters.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value series_resistance(std::span<const vo::Value> args);
vo::Value series_resistance_check(const vo::Value& inputs, const vo::Value& outputs);
vo::Value parallel_resistance(std::span<const vo::Value> args);
vo::Value parallel_resistance_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value series_inductance(std::span<const vo::Value> args);
vo::Value series_inductance_check(const vo::Value& inputs, const vo::Value& outputs);
vo::Value parallel_inductance(std::span<const vo::Value> args);
vo::Value parallel_inductance_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value series_capacitance(std::span<const vo::Value> args);
vo::Value series_capacitance_check(const vo::Value& inputs, const vo::Value& outputs);
vo::Value parallel_capacitance(std::span<const vo::Value> args);
vo::Value parallel_capacitance_check(const vo::Value& inputs, const vo::Value& outputs);

// Refuses a list of fewer than two values ("give at least two {noun}"), then
// the first value that is not finite and positive ("every {singular} must be
// a positive finite number"); gives None and leaves the list as it is.
vo::Value validate_component_list(const vo::Value& values, const vo::Value& noun);

}  // namespace ee
