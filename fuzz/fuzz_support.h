#pragma once
// Shared by the fuzz targets that reach a reader through the engine: the
// first byte of an input picks one capability, and the rest, split at line
// feeds, gives that capability's text inputs in order, as a request would.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ee/model.h"
#include "vo/engine.h"
#include "vo/response.h"

namespace fuzz {

struct Form {
    std::string_view key;
    std::vector<std::string_view> inputs;
};

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Computes the picked capability and writes its answer out as the probe
// does, so that every path after the reader sees what it let through.
inline void compute_form(std::span<const Form> forms, std::string_view bytes) {
    if (bytes.empty() || forms.empty()) return;
    const Form& form = forms[static_cast<unsigned char>(bytes[0]) % forms.size()];
    bytes.remove_prefix(1);
    std::vector<vo::Input> inputs;
    for (const std::string_view name : form.inputs) {
        const std::size_t end = bytes.find('\n');
        inputs.push_back({std::string(name), vo::InputValue::text(std::string(bytes.substr(0, end)))});
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    (void)vo::response_dump(vo::engine_compute(ee::model(), form.key, inputs, std::nullopt));
}

}  // namespace fuzz
