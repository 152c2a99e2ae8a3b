// Test driver, not part of the product: one JSON request per line on standard
// input, the engine's response JSON, one line each, on standard output. Every
// line gets exactly one answer, so a bad line never shifts the ones after it.
// {"ask": question} is answered with the question reader's JSON and
// {"search": query, "limit": N} with the search hits, both as they are.
#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/defect.h"
#include "vo/engine.h"
#include "vo/search.h"
#include "vo/text.h"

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

// The reader's answer to an "ask" or a "search" line; none for any other line.
std::optional<std::string> reader_answer(const std::string& line) {
    const auto request = vo::parse_json(line);
    if (!request || !request->is_object()) return std::nullopt;
    const vo::Json* question = request->find("ask");
    const vo::Json* query = request->find("search");
    if (!question && !query) return std::nullopt;
    auto refused = [](std::string message) {
        return vo::response_dump(vo::response_error(vo::outcome::kInvalidInput, std::move(message)));
    };
    // The compute worker's rule again: a defect ends this line's answer, not the run.
    try {
        if (question) {
            if (!question->is_string()) return refused("\"ask\" must be a text");
            return vo::ask_question(ee::model(), question->as_string()).dump();
        }
        if (!query->is_string()) return refused("\"search\" must be a text");
        const vo::Json* limit = request->find("limit");
        const auto n = limit && limit->is_number() ? vo::text::json_number_to_i64(limit->number_text()) : std::nullopt;
        if (!n || *n < 0) return refused("\"limit\" must be a whole number, 0 or more");
        return vo::search_capabilities(ee::model(), query->as_string(), static_cast<std::size_t>(*n));
    } catch (const vo::Defect&) {
        return vo::response_dump(vo::response_error(vo::outcome::kInternalError,
                                                    "This computation stopped unexpectedly. Try other inputs."));
    }
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::optional<std::string> read = reader_answer(line);
        std::cout << (read ? *read : vo::response_dump(answer(line))) << '\n';
        if (!more_input_waiting()) std::cout.flush();
    }
    return 0;
}
