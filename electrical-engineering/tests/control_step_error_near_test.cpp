// The steady-state error of a unity-feedback loop whose error constant lies
// near -1, where 1 + Kp cancels although the closed loop is stable: each
// output held to 1e-9 of its own exact value, worked out in rationals from
// the decimals typed, at many scales of the coefficients.
#include <gmpxx.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "mpfr_support.h"

namespace ee {
namespace {

using proc_test::Decimal;
using proc_test::nearest_double;
using proc_test::own_digits_miss;
using proc_test::response_number;

// A steady-state error request with the coefficients typed as decimals.
vo::Response near_unit_gain_run(const std::vector<Decimal>& num, const std::vector<Decimal>& den, const char* input) {
    const auto joined = [](const std::vector<Decimal>& list) {
        std::string text;
        for (const Decimal& c : list) text += (text.empty() ? "" : ", ") + c.text();
        return text;
    };
    return proc_test::compute_request(
        fmt::format(R"({{"key": "steady_state_error", "inputs": {{"num": "{}", "den": "{}", "input": "{}"}}}})",
                    joined(num), joined(den), input));
}

// What a case states and the exact answer for its typed decimals.
struct NearUnitGainCase {
    std::vector<Decimal> num, den;
    const char* input;
    mpq_class constant, error;  // error_constant and steady_state_error
    bool stable;
    std::string shown() const {
        std::string text = input;
        for (const Decimal& c : num) text += " n " + c.text();
        for (const Decimal& c : den) text += " d " + c.text();
        return text;
    }
};

// The lowest non-zero coefficients N0 of N(s) and D0 of D(s) of a type-k
// loop: Kp, Kv or Ka is N0 / D0; the step error D0 / (D0 + N0), the ramp's
// and parabola's D0 / N0.
NearUnitGainCase near_unit_gain_case(std::vector<Decimal> num, std::vector<Decimal> den, const char* input,
                                     const Decimal& n0, const Decimal& d0) {
    const bool step = std::string(input) == "step";
    const mpq_class K = n0.exact() / d0.exact();
    const mpq_class sum = d0.exact() + n0.exact();
    const mpq_class e = step ? mpq_class(d0.exact() / sum) : mpq_class(d0.exact() / n0.exact());
    return {std::move(num), std::move(den), input, K, e, !step || sum > 0};
}

TEST(ControlStepErrorNearUnitGain, EveryOutputKeepsItsOwnDigits) {
    std::vector<NearUnitGainCase> cases;
    const Decimal one{1, 0}, three{3, 0};
    for (const std::int64_t m : {1, 3, 7, 123})
        for (const int scale : {-6, 0, 3, 9, 150})
            for (int j = 3; j <= 12; ++j) {
                const std::int64_t ten_j = [&] {
                    std::int64_t p = 1;
                    for (int i = 0; i < j; ++i) p *= 10;
                    return p;
                }();
                // D0 > 0 and N0 = -D0 (1 - 10^-j): Kp a hair above -1.
                const Decimal d_above{m, scale};
                const Decimal n_above{-m * (ten_j - 1), scale - j};
                cases.push_back(near_unit_gain_case({n_above}, {one, three, d_above}, "step", n_above, d_above));
                cases.push_back(near_unit_gain_case({n_above}, {one, d_above}, "step", n_above, d_above));
                // D0 < 0 and N0 = -D0 (1 + 10^-j): Kp a hair below -1.
                const Decimal d_below{-m, scale};
                const Decimal n_below{m * (ten_j + 1), scale - j};
                cases.push_back(near_unit_gain_case({n_below}, {one, three, d_below}, "step", n_below, d_below));
                cases.push_back(near_unit_gain_case({n_below}, {one, d_below}, "step", n_below, d_below));
                // The mirror, D0 + N0 a hair below 0: a closed-loop pole in
                // the right half-plane.
                const Decimal n_past{-m * (ten_j + 1), scale - j};
                cases.push_back(near_unit_gain_case({n_past}, {one, three, d_above}, "step", n_past, d_above));
                // Kv and Ka near 1: nothing cancels, each keeps its digits.
                const Decimal n_pos{m * (ten_j - 1), scale - j};
                const Decimal zero{0, 0};
                cases.push_back(near_unit_gain_case({n_pos}, {one, three, d_above, zero}, "ramp", n_pos, d_above));
                cases.push_back(
                    near_unit_gain_case({three, n_pos}, {one, d_above, zero, zero}, "parabola", n_pos, d_above));
            }
    proc_test::Tally tally;
    for (const NearUnitGainCase& c : cases) {
        const vo::Response r = near_unit_gain_run(c.num, c.den, c.input);
        if (!c.stable) {
            tally.add(c.shown(), r.message.find("the closed loop is not stable") == std::string::npos
                                     ? r.outcome + " " + r.message
                                     : "");
            continue;
        }
        if (r.outcome != "SOLVED") {
            tally.add(c.shown(), r.outcome + " " + r.message);
            continue;
        }
        tally.add(c.shown(),
                  own_digits_miss("steady_state_error", response_number(r, "steady_state_error"),
                                  nearest_double(c.error)) +
                      own_digits_miss("error_constant", response_number(r, "error_constant"),
                                      nearest_double(c.constant)));
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// The two loops a sweep found: 1 + Kp is 1e-9 of Kp, above and below -1.
TEST(ControlStepErrorNearUnitGain, TheLoopsTheSweepFound) {
    const vo::Response above = near_unit_gain_run({{-999999999, -9}}, {{1, 0}, {3, 0}, {1, 0}}, "step");
    ASSERT_EQ(above.outcome, "SOLVED") << above.message;
    EXPECT_EQ(response_number(above, "steady_state_error"), 1e9);
    const vo::Response below = near_unit_gain_run({{1, 0}}, {{1, 0}, {3, 0}, {-999999999, -9}}, "step");
    ASSERT_EQ(below.outcome, "SOLVED") << below.message;
    EXPECT_EQ(response_number(below, "steady_state_error"), -999999999.0);
}

// The check judges the error against its own exact value for the decimals
// typed: one a hundred-millionth off fails it, near 1e9 and near 1e-12 alike,
// while the exact value passes.
TEST(ControlStepErrorNearUnitGain, TheCheckFailsAnErrorOffItsOwnDigits) {
    struct Case {
        control_test::Vec num, den;
        double exact;
    };
    const Case cases[] = {
        {{-0.999999999}, {1, 3, 1}, 1e9},
        {{1}, {1, 3, -0.999999999}, -999999999.0},
        {{1e12}, {1, 3, 1}, nearest_double(mpq_class(1) / mpq_class("1000000000001"))},
        {{0.1}, {1, 3, 0.2}, 2.0 / 3.0},
    };
    for (const Case& c : cases) {
        const vo::Value inputs = vo::new_dict({{vo::Value("num"), control_test::floats(c.num)},
                                               {vo::Value("den"), control_test::floats(c.den)},
                                               {vo::Value("input"), vo::Value("step")}});
        const auto residual_of = [&](double e) {
            return steady_state_error_check(inputs, vo::new_dict({{vo::Value("steady_state_error"), vo::Value(e)}}))
                .as_float();
        };
        EXPECT_LE(residual_of(c.exact), 1e-15) << c.exact;
        EXPECT_GT(residual_of(c.exact * (1 + 1e-8)), 1e-9) << c.exact;
    }
}

}  // namespace
}  // namespace ee
