// The compute entry's own cost, without any procedure: three numeric inputs
// with units through a dispatcher that does nothing, and loading the embedded
// pack. Targets: a computation well under 2 µs, the pack under 10 ms.
//
// The same path in CPython is bench/python/engine_compute.py (`make bench`
// runs both).
#include <benchmark/benchmark.h>

#include <tembro/embedded.h>

#include "vo/engine.h"
#include "vo/pack.h"

namespace {

constexpr std::string_view kPack = R"pack({
  "kinds": {
    "voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"},
    "resistance": {"dim": ["1", "2", "-3", "-2"], "unit": "ohm"},
    "time": {"dim": ["0", "0", "1"], "unit": "s"},
    "charge": {"dim": ["0", "0", "1", "1"], "unit": "C"}
  },
  "relations": [],
  "procedures": [{
    "key": "rc", "name": "RC", "method": "Q = V t / R", "primary": "Q", "native": true,
    "inputs": [{"symbol": "V", "kind": "voltage", "type": "number", "meaning": "voltage"},
               {"symbol": "R", "kind": "resistance", "type": "number", "meaning": "resistance"},
               {"symbol": "t", "kind": "time", "type": "number", "meaning": "time"}],
    "outputs": [{"symbol": "Q", "kind": "charge", "meaning": "charge"}]
  }]
})pack";

vo::NativeResult trivial_dispatch(const std::string&, const vo::InputMap& args) {
    const double q = args.at("V").as_number() * args.at("t").as_number() / args.at("R").as_number();
    return vo::ProcOutput{{{"Q", vo::Json::number(q)}}, 0.0};
}

const vo::Engine& bench_engine() {
    static const vo::Engine engine = [] {
        vo::Engine e = *vo::load_pack(kPack);
        vo::bind_procedures(e, [](std::string_view key) -> vo::NativeProcedure {
            return [k = std::string(key)](const vo::InputMap& args) { return trivial_dispatch(k, args); };
        });
        return e;
    }();
    return engine;
}

constexpr std::string_view kRequest = R"({"key":"rc","inputs":{"V":"5 V","R":"2 kohm","t":"3 ms"},"target":null})";

// The compute entry alone, inputs already read.
void BM_EngineCompute(benchmark::State& state) {
    const vo::RequestParts parts = *vo::read_request_text(kRequest);
    for (auto _ : state) {
        vo::Response r = vo::engine_compute(bench_engine(), parts.key, parts.inputs, parts.target);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EngineCompute);

// Request text to response text: the same path as the CPython comparison.
void BM_RequestTextToResponseText(benchmark::State& state) {
    for (auto _ : state) {
        const vo::RequestParts parts = *vo::read_request_text(kRequest);
        std::string out = vo::response_dump(vo::engine_compute(bench_engine(), parts.key, parts.inputs, parts.target));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RequestTextToResponseText);

void BM_LoadEmbeddedPack(benchmark::State& state) {
    const std::string_view text = tembro::embedded_text("pack.json");
    for (auto _ : state) {
        auto engine = vo::load_pack(text);
        benchmark::DoNotOptimize(engine);
    }
}
BENCHMARK(BM_LoadEmbeddedPack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
