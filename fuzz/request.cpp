// Request lines as the test driver and the desktop hand them to the engine:
// JSON text, the request's parts, then the computation they ask for. The
// reading without the tree must refuse what the tree refuses, with the same
// error, and must read a text as it reads the compact text of its tree.
#include <bit>
#include <cstdint>

#include "fuzz_support.h"
#include "vo/json.h"

namespace {

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_value(const vo::InputValue& a, const vo::InputValue& b) {
    if (a.v.index() != b.v.index()) return false;
    if (a.is_float()) return same_bits(a.as_float(), b.as_float());  // NaN and -0.0 too
    return a.v == b.v;
}

bool same_parts(const vo::RequestParts& a, const vo::RequestParts& b) {
    if (a.key != b.key || a.target != b.target || a.budget != b.budget || a.inputs.size() != b.inputs.size())
        return false;
    if (a.ms.has_value() != b.ms.has_value() || (a.ms && !same_bits(*a.ms, *b.ms))) return false;
    for (std::size_t i = 0; i < a.inputs.size(); ++i)
        if (a.inputs[i].name != b.inputs[i].name || !same_value(a.inputs[i].value, b.inputs[i].value)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    const auto request = vo::parse_request_json(text);
    std::string fingerprint;
    const auto read = vo::read_request_text(text, &fingerprint);
    if (read.has_value() != request.has_value()) __builtin_trap();
    if (!request) {
        if (read.error().message != request.error().message || read.error().offset != request.error().offset)
            __builtin_trap();
        return 0;
    }
    std::string compact_fingerprint;
    const auto compact = vo::read_request_text(request->dump(), &compact_fingerprint);
    if (!compact || fingerprint != compact_fingerprint || !same_parts(*read, *compact)) __builtin_trap();
    if (!request->is_object()) return 0;
    (void)vo::response_dump(vo::engine_compute(ee::model(), read->key, read->inputs, read->target));
    return 0;
}
