// The one loop that raises MPFR's precision until a result settles: it
// tries the precisions of its schedule in order, stops at the first that
// settles the result, stops before a precision whose work passes the
// caller's bound, and, where it gives up, refuses in the caller's words.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedures/rising_precision.h"
#include "vo/pyboundary.h"

namespace ee::proc_test::rising_precision {
namespace {

struct Case {
    Precisions precisions;
    mpfr_prec_t settles_at;  // 0: no precision settles the result
    mpfr_prec_t most_bits;   // the most the caller's work bound allows
    std::vector<mpfr_prec_t> tried;
};

const std::vector<Case> kCases = {
    // The shared schedule: settled at once, later, at the last, never.
    {kRisingPrecisions, 128, 1 << 20, {128}},
    {kRisingPrecisions, 2048, 1 << 20, {128, 512, 2048}},
    {kRisingPrecisions, 8192, 1 << 20, {128, 512, 2048, 8192}},
    {kRisingPrecisions, 0, 1 << 20, {128, 512, 2048, 8192}},
    // A schedule of the caller's own, doubling, and one that starts higher.
    {{.first = 128, .growth = 2, .last = 1024}, 0, 1 << 20, {128, 256, 512, 1024}},
    {{.first = 256, .growth = 4, .last = 16384}, 0, 1 << 20, {256, 1024, 4096, 16384}},
    // The work bound stops the loop before the precision it cannot afford.
    {{.first = 128, .growth = 2, .last = 8192}, 0, 600, {128, 256, 512}},
    {{.first = 128, .growth = 2, .last = 8192}, 4096, 600, {128, 256, 512}},
};

TEST(RisingPrecision, TriesTheScheduleUntilSettledOrOutOfWork) {
    for (const Case& c : kCases) {
        std::vector<mpfr_prec_t> tried;
        const auto step = [&](mpfr_prec_t bits) -> std::optional<mpfr_prec_t> {
            tried.push_back(bits);
            if (c.settles_at != 0 && bits >= c.settles_at) return bits;
            return std::nullopt;
        };
        const auto affordable = [&](mpfr_prec_t bits) { return bits <= c.most_bits; };
        const std::optional<mpfr_prec_t> settled = at_rising_precision(c.precisions, step, affordable);
        EXPECT_EQ(tried, c.tried) << "first " << c.precisions.first << ", settled at " << c.settles_at;
        const bool settles = c.settles_at != 0 && c.settles_at <= c.most_bits && c.settles_at <= c.precisions.last;
        ASSERT_EQ(settled.has_value(), settles) << "settled at " << c.settles_at;
        if (settles) {
            EXPECT_EQ(*settled, c.settles_at);
        }
    }
}

TEST(RisingPrecision, GivesUpWithTheCallersRefusal) {
    const std::string sentence = "no precision within reach tells the sign";
    int steps = 0;
    const vo::PyResult given_up = vo::run_body([&] {
        return vo::Value(settled_at_rising_precision(
            kRisingPrecisions, [&](mpfr_prec_t) -> std::optional<double> { ++steps; return std::nullopt; }, sentence));
    });
    ASSERT_FALSE(given_up.has_value());
    EXPECT_EQ(given_up.error().kind, vo::PyErrKind::Unreliable);
    EXPECT_EQ(given_up.error().message, sentence);
    EXPECT_EQ(steps, 4);
    const vo::PyResult settled = vo::run_body([&] {
        return vo::Value(settled_at_rising_precision(
            kRisingPrecisions, [](mpfr_prec_t bits) -> std::optional<double> {
                if (bits < 512) return std::nullopt;
                return static_cast<double>(bits);
            }, sentence));
    });
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->as_float(), 512.0);
}

}  // namespace
}  // namespace ee::proc_test::rising_precision
