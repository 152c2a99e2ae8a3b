#pragma once
// Small engines for tests. An engine comes only from the pack loader, so a test
// that needs one writes a small pack: these helpers write the parts that are
// tedious by hand and load it.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vo/pack.h"
#include "vo/units.h"

namespace vo::testing {

// The engine of a pack text. A pack that does not load throws, which fails
// the test that asked for it.
inline Engine load_test_pack(std::string_view text) {
    auto engine = load_pack(text);
    if (!engine) throw std::runtime_error("the test pack does not load: " + engine.error());
    return std::move(*engine);
}

// The "kinds" object of a pack: each kind with its canonical unit and that
// unit's dimensions, as (name, unit) pairs.
inline std::string kinds_json(const std::vector<std::pair<std::string, std::string>>& kinds) {
    std::string out = "{";
    for (const auto& [name, unit] : kinds) {
        if (out.size() > 1) out += ", ";
        out += "\"" + name + "\": {\"unit\": \"" + unit + "\", \"dim\": [";
        const auto read = parse_unit(unit);
        if (!read) throw std::runtime_error("a test kind's unit does not read: " + unit);
        for (std::size_t i = 0; i < kBaseDimCount; ++i) {
            const Frac f = read->dim[i];
            out += (i ? ", \"" : "\"") + std::to_string(f.num) + "/" + std::to_string(f.den) + "\"";
        }
        out += "]}";
    }
    return out + "}";
}

// A pack of the given kinds, no relations, and the procedures' JSON objects.
inline std::string pack_json(const std::vector<std::pair<std::string, std::string>>& kinds,
                             const std::vector<std::string>& procedures = {}) {
    std::string out = "{\"kinds\": " + kinds_json(kinds) + ", \"relations\": [], \"procedures\": [";
    for (std::size_t i = 0; i < procedures.size(); ++i) out += (i ? ", " : "") + procedures[i];
    return out + "]}";
}

}  // namespace vo::testing
