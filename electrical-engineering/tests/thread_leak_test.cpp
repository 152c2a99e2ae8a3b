// The desktop runs each computation on a fresh worker thread, and MPFR keeps
// per-thread caches (pi, its sine and cosine tables, its pool of integers)
// that outlive a thread unless it frees them. Many threads, each computing
// answers that take the exact and MPFR paths, must leave the heap as they
// found it: a leak of a kilobyte a computation shows as hundreds of
// kilobytes here. Under AddressSanitizer, whose heap mallinfo2 does not
// see, LeakSanitizer reports the same leak when the tests end.
#include <malloc.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "vo/thread.h"
#include "sweep_sample.h"

namespace ee::proc_test::thread_leak {
namespace {

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Answers that reach MPFR or the exact work beside it, each with its
// outcome: a phasor sum that cancels exactly and one that cancels to a
// sliver, angles a hair off a quarter turn, a circuit solved exactly for a
// difference of nearly equal node voltages, poles refined at rising
// precision, a margin beside a pair damped almost to the axis, a step
// response damped almost critically, a Routh column with a tiny entry and
// a frequency on a pole of the axis.
struct LeakCase {
    const char* request;
    const char* outcome;
};

const std::vector<LeakCase> kCases = {
    {R"({"key":"phasor_sum","inputs":{"amplitudes":"100, 50","phases_deg":"0, 180"},"target":null})", "SOLVED"},
    {R"({"key":"phasor_sum","inputs":{"amplitudes":"1, 1","phases_deg":"10, -10.00000001"},"target":null})", "SOLVED"},
    {R"({"key":"polar_to_rectangular","inputs":{"magnitude":"1","angle_deg":"89.99999999"},"target":null})", "SOLVED"},
    {R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"30","I":"10 A","I_phase":"-59.99999999"},"target":null})",
     "SOLVED"},
    {R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 1; R1 1 2 100; R2 2 0 1e-24; R3 2 3 1e300"},"target":null})",
     "SOLVED"},
    {R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 3, 3, 1.000000000000001","K":"1e-300"},"target":null})",
     "SOLVED"},
    {R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 4, 6, 4, 1.0000000001","K":"1e-20"},"target":null})",
     "SOLVED"},
    {R"({"key":"gain_margin","inputs":{"num":"1","den":"1, 3e-50, 9, 0"},"target":null})", "SOLVED"},
    {R"({"key":"phase_margin","inputs":{"num":"1","den":"1, 1e-30, 1, 0"},"target":null})", "SOLVED"},
    {R"({"key":"second_order_step","inputs":{"zeta":"0.99999999999999","wn":"1"},"target":null})", "SOLVED"},
    {R"({"key":"second_order_step","inputs":{"zeta":"0.7","wn":"1"},"target":null})", "SOLVED"},
    {R"({"key":"routh_hurwitz","inputs":{"coefficients":"1, 1e-20, 1, 1"},"target":null})", "SOLVED"},
    {R"({"key":"bode_point","inputs":{"num":"1","den":"1, 0, 4","w":"2"},"target":null})", "INVALID_INPUT"},
};

void compute_on_fresh_threads(const LeakCase& c, int threads) {
    for (int t = 0; t < threads; ++t) {
        vo::ThreadHandle handle = vo::spawn_joinable([&c] {
            const vo::Response r = compute_request(c.request);
            EXPECT_EQ(r.outcome, c.outcome) << c.request << ": " << r.message;
        });
        ASSERT_TRUE(handle.joinable);
        vo::join(handle);
    }
}

TEST(ThreadLeaks, ExactPathsLeaveNothingBehindTheirThreads) {
    // Under the sanitizers LeakSanitizer finds what even one thread keeps.
    constexpr int kThreads = 100 / static_cast<int>(sweep::kSanitizedStride);
    for (const LeakCase& c : kCases) {
        // The first threads build the run-once globals (the model, its pack).
        compute_on_fresh_threads(c, 4);
        const std::size_t before = heap_in_use();
        compute_on_fresh_threads(c, kThreads);
        const std::size_t after = heap_in_use();
#if !defined(TEMBRO_SANITIZED)
        const std::size_t grown = after > before ? after - before : 0;
        EXPECT_LT(grown, std::size_t{16} * kThreads) << "bytes kept by " << kThreads << " finished threads of " << c.request;
#else
        // LeakSanitizer reports what the threads left when the tests end.
        (void)before;
        (void)after;
#endif
    }
}

}  // namespace
}  // namespace ee::proc_test::thread_leak
