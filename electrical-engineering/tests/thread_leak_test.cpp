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

namespace ee::proc_test::thread_leak {
namespace {

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Answers that reach MPFR: a phasor sum that cancels exactly and one that
// cancels to a sliver, angles a hair off a quarter turn, a circuit solved
// exactly for a difference of nearly equal node voltages.
const std::vector<std::string> kRequests = {
    R"({"key":"phasor_sum","inputs":{"amplitudes":"100, 50","phases_deg":"0, 180"},"target":null})",
    R"({"key":"phasor_sum","inputs":{"amplitudes":"1, 1","phases_deg":"10, -10.00000001"},"target":null})",
    R"({"key":"polar_to_rectangular","inputs":{"magnitude":"1","angle_deg":"89.99999999"},"target":null})",
    R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"30","I":"10 A","I_phase":"-59.99999999"},"target":null})",
    R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 1; R1 1 2 100; R2 2 0 1e-24; R3 2 3 1e300"},"target":null})",
};

void compute_on_fresh_threads(int threads) {
    for (int t = 0; t < threads; ++t) {
        vo::ThreadHandle handle = vo::spawn_joinable([] {
            for (const std::string& request : kRequests) {
                const vo::Response r = compute_request(request);
                EXPECT_EQ(r.outcome, "SOLVED") << request << ": " << r.message;
            }
        });
        ASSERT_TRUE(handle.joinable);
        vo::join(handle);
    }
}

TEST(ThreadLeaks, ExactPathsLeaveNothingBehindTheirThreads) {
    // The first threads build the run-once globals (the model, its pack).
    compute_on_fresh_threads(4);
    const std::size_t before = heap_in_use();
    constexpr int kThreads = 300;
    compute_on_fresh_threads(kThreads);
    const std::size_t after = heap_in_use();
#if !defined(__SANITIZE_ADDRESS__)
    const std::size_t grown = after > before ? after - before : 0;
    EXPECT_LT(grown, std::size_t{16} * kThreads) << "bytes kept by " << kThreads << " finished threads";
#else
    // LeakSanitizer reports what the threads left when the tests end.
    (void)before;
    (void)after;
#endif
}

}  // namespace
}  // namespace ee::proc_test::thread_leak
