#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "vo/thread.h"

namespace {

// A broken invariant in a worker ends that worker only; the process and
// the other workers go on.
TEST(Thread, DefectInWorkerIsCaughtAtEntry) {
    std::string seen;
    std::string place;
    auto h = vo::spawn_joinable([] { VO_ASSERT(1 + 1 == 3, "arithmetic holds"); },
                                [&](const vo::Defect& d) {
                                    seen = d.what();
                                    place = d.place();
                                });
    ASSERT_TRUE(h.joinable);
    vo::join(h);
    EXPECT_EQ(seen, "arithmetic holds");
    EXPECT_NE(place.find("thread_test.cpp:"), std::string::npos) << place;  // the report names where

    std::atomic<int> ran{0};
    auto h2 = vo::spawn_joinable([&] { ran = 1; });
    vo::join(h2);
    EXPECT_EQ(ran.load(), 1);
}

// Deep recursion needs the large stack the workers are given.
int depth(int n) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(n);
    return n == 0 ? pad[0] : depth(n - 1) + 1;
}

TEST(Thread, WorkerHasLargeStack) {
    int got = -1;
    auto h = vo::spawn_joinable([&] { got = depth(12000); });  // ~12 MiB of frames, beyond the default 8 MiB
    vo::join(h);
    EXPECT_EQ(got, 12000);
}

}  // namespace
