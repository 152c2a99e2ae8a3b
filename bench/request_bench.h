#pragma once
// Request text to response text through the built-in model, in process: read
// the request, compute (dispatcher, body, self-check) and write the response.
// One benchmark per named request; its label says when the answer is not
// SOLVED, so a row that measures a refusal is never taken for the real path.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "ee/model.h"
#include "vo/engine.h"
#include "vo/response.h"

namespace bench {

// A benchmark's name and its request text.
struct NamedRequest {
    const char* name;
    const char* request;
};

// The program's own request path: read as any request from outside, then computed.
inline std::string compute_text(std::string_view request) {
    const vo::RequestParts parts = *vo::read_request_text(request);
    return vo::response_dump(vo::engine_compute(ee::model(), parts.key, parts.inputs, parts.target));
}

inline void request_to_response(benchmark::State& state, const std::string& request) {
    const std::string first = compute_text(request);
    for (auto _ : state) {
        std::string out = compute_text(request);
        benchmark::DoNotOptimize(out);
    }
    const bool solved = first.rfind(R"({"outcome":"SOLVED")", 0) == 0;
    state.SetLabel(solved ? "SOLVED" : "not solved: " + first.substr(0, 60));
}

inline benchmark::internal::Benchmark* register_request(const std::string& name, const std::string& request) {
    return benchmark::RegisterBenchmark(name.c_str(), request_to_response, request)->Unit(benchmark::kMicrosecond);
}

// Runs the registered benchmarks with the command line's options.
inline int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Registers one benchmark per request, builds the model, then runs them
// with the command line's options.
template <std::size_t N>
int run_requests(const NamedRequest (&requests)[N], int argc, char** argv) {
    ee::force_model();
    for (const NamedRequest& r : requests) register_request(r.name, r.request);
    return run(argc, argv);
}

}  // namespace bench
