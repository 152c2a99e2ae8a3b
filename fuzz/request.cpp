// Request lines as the test driver and the desktop hand them to the engine:
// JSON text, the request's parts, then the computation they ask for.
#include "fuzz_support.h"
#include "vo/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = vo::parse_request_json(fuzz::text_of(data, size));
    if (!request) return 0;
    (void)request->dump();
    (void)vo::request_fingerprint(*request);
    if (!request->is_object()) return 0;
    const vo::RequestParts parts = vo::read_request(*request);
    (void)vo::response_dump(vo::engine_compute(ee::model(), parts.key, parts.inputs, parts.target));
    return 0;
}
