// Test driver, not part of the product: one JSON request per line on standard
// input, the engine's response JSON, one line each, on standard output. Every
// line gets exactly one answer, so a bad line never shifts the ones after it.
// {"ask": question} is answered with the question reader's JSON (with
// "as": KEY, the question read as that capability alone) and
// {"search": query, "limit": N} with the search hits, both as they are, and
// {"figures": REQUEST} with the figure records of REQUEST (a figure request
// object), planned as on a thread that holds no solve of it.
// With --pack FILE the model is read from that JSON file instead of the
// built-in one, without native procedures.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/defect.h"
#include "vo/engine.h"
#include "vo/figures.h"
#include "vo/pack.h"
#include "vo/search.h"
#include "vo/text.h"

namespace {

using Line = std::expected<vo::Json, vo::JsonError>;

vo::Response compute(const vo::Engine& engine, const vo::RequestParts& parts) {
    // The compute worker's rule: a defect ends this computation, not the run.
    try {
        return vo::engine_compute(engine, parts.key, parts.inputs, parts.target);
    } catch (const vo::Defect&) {
        return vo::response_error(vo::outcome::kInternalError, "This computation stopped unexpectedly. Try other inputs.");
    }
}

vo::Response answer(const vo::Engine& engine, std::string_view line, const Line& request) {
    if (!request)
        return vo::response_error(vo::outcome::kInvalidInput,
                                  fmt::format("the line is not valid JSON at byte {}: {}", request.error().offset,
                                              request.error().message));
    if (!request->is_object())
        return vo::response_error(vo::outcome::kInvalidInput, "a request must be a JSON object");
    // A line that reads as JSON reads as a request too.
    return compute(engine, vo::read_request_text(line).value());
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
std::optional<std::string> reader_answer(const vo::Engine& engine, const Line& request) {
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
            const vo::Json* as = request->find("as");
            if (!as) return vo::ask_question(engine, question->as_string()).dump();
            if (!as->is_string()) return refused("\"as\" must be a capability key");
            return vo::ask_question_as(engine, question->as_string(), as->as_string()).dump();
        }
        if (!query->is_string()) return refused("\"search\" must be a text");
        const vo::Json* limit = request->find("limit");
        const auto n = limit && limit->is_number() ? vo::text::json_number_to_i64(limit->number_text()) : std::nullopt;
        if (!n || *n < 0) return refused("\"limit\" must be a whole number, 0 or more");
        return vo::search_capabilities(engine, query->as_string(), static_cast<std::size_t>(*n));
    } catch (const vo::Defect&) {
        return vo::response_dump(vo::response_error(vo::outcome::kInternalError,
                                                    "This computation stopped unexpectedly. Try other inputs."));
    }
}

// The figure records of a line that is exactly {"figures": REQUEST}; none for any other line.
std::optional<std::string> figures_answer(const vo::Engine& engine, const Line& line) {
    if (!line || !line->is_object() || line->as_object().size() != 1) return std::nullopt;
    const auto& [name, request] = line->as_object().front();
    if (name != "figures") return std::nullopt;
    try {
        return vo::figures_json(engine, request.dump(), {});
    } catch (const vo::Defect&) {
        return "[]";
    }
}

// The pack of a file, or the one-line reason why it cannot be used.
std::optional<vo::Engine> load_pack_file(const std::string& path, std::string& why) {
    std::error_code folder_error;
    if (std::filesystem::is_directory(path, folder_error)) {
        why = fmt::format("cannot read {}: it is a folder", path);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = fmt::format("cannot read {}: {}", path, std::strerror(errno));
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto engine = vo::load_pack(text.str());
    if (!engine) {
        why = fmt::format("{} is not a valid model pack: {}", path, engine.error());
        std::replace(why.begin(), why.end(), '\n', ' ');
        return std::nullopt;
    }
    // A native procedure's code lives in the built-in model, which a pack file cannot bring.
    for (const vo::Capability& c : engine->procedures)
        if (c.native) {
            why = fmt::format("{} cannot be used with --pack: its procedure {} is native, and native procedures run "
                              "only in the built-in model",
                              path, c.key);
            return std::nullopt;
        }
    return std::move(*engine);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<vo::Engine> pack;
    if (argc > 1) {
        std::string why = "usage: engine_probe [--pack FILE]";
        if (argc == 3 && std::string_view(argv[1]) == "--pack") pack = load_pack_file(argv[2], why);
        if (!pack) {
            std::cerr << "engine_probe: " << why << '\n';
            return 2;
        }
    }
    const vo::Engine& engine = pack ? *pack : ee::model();
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    std::string line;
    for (vo::LineRead read; (read = vo::read_request_line(std::cin, line)) != vo::LineRead::End;) {
        if (read == vo::LineRead::TooLong) {
            std::cout << vo::response_dump(vo::response_error(vo::outcome::kInvalidInput, vo::request_line_too_long()))
                      << '\n';
            if (!more_input_waiting()) std::cout.flush();
            continue;
        }
        // A line holding only a request's members is never an "ask", "search" or "figures"
        // line and is read without its tree; every other line is read whole.
        if (const std::optional<vo::RequestParts> parts = vo::read_bare_request(line)) {
            std::cout << vo::response_dump(compute(engine, *parts)) << '\n';
        } else {
            const Line request = vo::parse_request_json(line);
            std::optional<std::string> read = reader_answer(engine, request);
            if (!read) read = figures_answer(engine, request);
            std::cout << (read ? *read : vo::response_dump(answer(engine, line, request))) << '\n';
        }
        if (!more_input_waiting()) std::cout.flush();
    }
    return 0;
}
