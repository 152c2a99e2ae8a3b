#pragma once
// Internal: member lookup for the pack and request readers. A key written
// twice means its last value, as a later entry replaces an earlier one.
#include <string_view>

#include "vo/json.h"

namespace vo {

inline const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const Json* found = nullptr;
    for (const auto& [name, value] : object.as_object())
        if (name == key) found = &value;
    return found;
}

}  // namespace vo
