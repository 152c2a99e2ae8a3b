#pragma once
// The built-in electrical engineering model: the embedded pack loaded into the
// one Engine of the process, with this model's dispatcher in its slot.
#include <string>

#include "vo/records.h"

namespace ee {

// MODEL: built on first use and shared read-only from then on. Broken embedded
// data is a defect of the build: the first user's thread stops with
// "the bundled model data is valid: \"why\"" and the next use tries again.
const vo::Engine& model();

// Builds MODEL unless it is built already; blocks while another thread builds it.
void force_model();

// Runs the capability of that key on the calling thread. A key it does not
// know, or a needed input missing from args, gives NativeNothing.
vo::NativeResult native_dispatch(const std::string& key, const vo::CoercedArgs& args);

}  // namespace ee
