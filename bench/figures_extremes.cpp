// Figure requests with inputs near the largest double, beside the same
// capability with ordinary inputs. A plan at the ends of the float range has
// no more to draw than an ordinary one and should take about as long.
// Each run plans with the window's default time limit.
#include <benchmark/benchmark.h>

#include <string>

#include "ee/model.h"
#include "figures.h"
#include "request_bench.h"

namespace {

const bench::NamedRequest kFigureRequests[] = {
    {"rectangular_to_polar/ordinary", R"({"key":"rectangular_to_polar","inputs":{"real":3,"imag":4}})"},
    {"rectangular_to_polar/1.5e308", R"({"key":"rectangular_to_polar","inputs":{"real":1.5e+308,"imag":1}})"},
    {"series_resistance/ordinary", R"({"key":"series_resistance","inputs":{"R":"100, 1"}})"},
    {"series_resistance/1.7e308", R"({"key":"series_resistance","inputs":{"R":"1.7e308, 1"}})"},
    {"phasor_sum/1e308,budget0",
     R"({"key":"phasor_sum","inputs":{"amplitudes":"1e308, 1e308","phases_deg":"180, 90"},"budget":0})"},
};

void plan(benchmark::State& state, const std::string& request) {
    for (auto _ : state) {
        std::string out = tembro::figures_json(ee::model(), request);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ee::force_model();
    for (const bench::NamedRequest& r : kFigureRequests)
        benchmark::RegisterBenchmark(r.name, plan, std::string(r.request))->Unit(benchmark::kMillisecond);
    return bench::run(argc, argv);
}
