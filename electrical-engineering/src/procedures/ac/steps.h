#pragma once
// Small steps that the RLC, filter and waveform procedures write often, each
// one runtime operation that throws its PyError.
#include <span>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/pyvalue.h"
#include "vo/pybuiltins.h"

namespace ee::ac_steps {

}  // namespace ee::ac_steps
