#pragma once
// Filters and waveforms: the bodies and self-checks of
//   rc_filter     R, C, f, filter ("lowpass" or "highpass")
//   rms_waveform  shape, amplitude, offset (0.0 when not given)
// Each check is built as a function value that holds the inputs and the
// outputs and is called with arguments worked out from the inputs.
#include <span>

#include "vo/pyops.h"

namespace ee {

vo::Value rc_filter(std::span<const vo::Value> args);
vo::Value rc_filter_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value rms_waveform(std::span<const vo::Value> args);
vo::Value rms_waveform_check(const vo::Value& inputs, const vo::Value& outputs);

// This thread's table of the mean squares of the unit waveforms, by shape
// name; built on the thread's first use and shared after that.
vo::Value waveform_shapes();

}  // namespace ee
