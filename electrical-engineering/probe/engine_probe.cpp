// Test driver, not part of the product: one JSON request per line on standard
// input, the engine's response JSON, one line each, on standard output. Every
// line gets exactly one answer, so a bad line never shifts the ones after it.
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "ee/model.h"
#include "vo/defect.h"
#include "vo/engine.h"

namespace {

vo::Response answer(const std::string& line) {
    auto request = vo::parse_json(line);
    if (!request)
        return vo::response_error(vo::outcome::kInvalidInput,
                                  fmt::format("the line is not valid JSON at byte {}: {}", request.error().offset,
                                              request.error().message));
    if (!request->is_object())
        return vo::response_error(vo::outcome::kInvalidInput, "a request must be a JSON object");
    const vo::RequestParts parts = vo::read_request(*request);
    // The compute worker's rule: a defect ends this computation, not the run.
    try {
        return vo::engine_compute(ee::model(), parts.key, parts.inputs, parts.target);
    } catch (const vo::Defect&) {
        return vo::response_error(vo::outcome::kInternalError, "This computation stopped unexpectedly. Try other inputs.");
    }
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string out = vo::response_dump(answer(line));
        std::cout << out << '\n' << std::flush;
    }
    return 0;
}
