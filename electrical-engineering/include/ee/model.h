#pragma once
// The built-in electrical engineering model: the embedded pack loaded into the
// one Engine of the process, each capability bound to this model's procedure.
#include <cstddef>
#include <string>
#include <string_view>

#include "vo/records.h"

namespace ee {

// How many capabilities the model has: the one place the count is written.
// The dispatch table holds one row each, and the tests hold the pack, the
// model index and the catalogue to it.
inline constexpr std::size_t kCapabilityCount = 64;

// MODEL: built on first use and shared read-only from then on. Broken embedded
// data is a defect of the build: the first user's thread stops with
// "the bundled model data is valid: \"why\"" and the next use tries again.
const vo::Engine& model();

// Builds MODEL unless it is built already; blocks while another thread builds it.
void force_model();

// The procedure of a capability key, bound once when the model is loaded; an
// empty one for a key without a procedure. A needed input missing from the
// arguments gives NativeNothing.
vo::NativeProcedure bind_procedure(std::string_view key);

// Runs the capability of that key on the calling thread, as its bound
// procedure does; a key without a procedure gives NativeNothing.
vo::NativeResult native_dispatch(const std::string& key, const vo::InputMap& args);

}  // namespace ee
