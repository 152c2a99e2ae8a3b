// A million Float multiply-adds through the runtime's Value (budget charged on
// every operator), next to the same loop on plain doubles. CPython runs the
// same loop in bench/python/arith_loop.py (`make bench` runs both).
#include <benchmark/benchmark.h>

#include "vo/pyops.h"

namespace {

constexpr int kLoop = 1'000'000;

void BM_ValueFloatMulAdd(benchmark::State& state) {
    vo::Value a(1.25);
    vo::Value b(0.5);
    vo::Value c(1.0);
    for (auto _ : state) {
        for (int i = 0; i < kLoop; ++i) {
            benchmark::DoNotOptimize(a);
            vo::Value r = a * b + c;
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

// The same operations as a dependent chain: each result feeds the next.
void BM_ValueFloatMulAddChain(benchmark::State& state) {
    vo::Value b(0.5);
    vo::Value c(1.0);
    for (auto _ : state) {
        vo::Value x(0.25);
        for (int i = 0; i < kLoop; ++i) {
            benchmark::DoNotOptimize(b);
            x = x * b + c;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_ValueFloatMulAddChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueFloatMulAdd)->Unit(benchmark::kMillisecond);

void BM_PlainDoubleMulAdd(benchmark::State& state) {
    double a = 1.25;
    double b = 0.5;
    double c = 1.0;
    for (auto _ : state) {
        for (int i = 0; i < kLoop; ++i) {
            benchmark::DoNotOptimize(a);
            double r = a * b + c;
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_PlainDoubleMulAdd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
