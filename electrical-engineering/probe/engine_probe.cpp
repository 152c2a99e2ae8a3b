// Test driver, not part of the product: one JSON request per line on standard
// input, the engine's response JSON, one line each, on standard output. Every
// line gets exactly one answer, so a bad line never shifts the ones after it.
#include <poll.h>
#include <unistd.h>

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

// Whether another request is already waiting: read but not yet taken, or in
// the pipe. Answers are flushed only when none is, so a stream of requests is
// written in large pieces and an interactive caller still sees each answer.
bool more_input_waiting() {
    if (std::cin.rdbuf()->in_avail() > 0) return true;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN);
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << vo::response_dump(answer(line)) << '\n';
        if (!more_input_waiting()) std::cout.flush();
    }
    return 0;
}
