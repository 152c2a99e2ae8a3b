#pragma once
// The pack the product ships, loaded once for the tests that read questions
// against it, and one field of an answer as JSON text.
#include <string>
#include <string_view>

#include <tembro/embedded.h>

#include "vo/json.h"
#include "vo/pack.h"

inline const vo::Engine& pack_engine() {
    static const vo::Engine engine = *vo::load_pack(tembro::embedded_text("pack.json"));
    return engine;
}

inline std::string field(const vo::Json& result, std::string_view key) {
    const vo::Json* v = result.find(key);
    return v ? v->dump() : "<absent>";
}
