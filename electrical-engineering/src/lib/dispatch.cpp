// The capability dispatcher: the one place where a capability key meets its
// procedure. No capability is registered yet, so every key is unknown.
#include "ee/model.h"

namespace ee {

vo::NativeResult native_dispatch(const std::string& key, const vo::CoercedArgs& args) {
    (void)key;
    (void)args;
    return vo::NativeNothing{};
}

}  // namespace ee
