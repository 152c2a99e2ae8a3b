// Decisions that call a value zero, against exact rational arithmetic on the
// decimals as typed: whether a bridge is balanced, whether a load is at unity
// power factor, whether phasors cancel. Each is tested at scales over twelve
// decades, exactly on the boundary and a little off it; only what is zero for
// the decimals as typed may be called zero.
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "procedure_support.h"

namespace ee::proc_test {
namespace {

// a · (1 + 10^-k), written out as one decimal.
Decimal nudged_up(Decimal a, int k) { return decimal_sum(a, {a.mantissa, a.exponent - k}); }

bool exact_flag(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v.is_bool() && v.as_bool();
    ADD_FAILURE() << "no output " << name;
    return false;
}

std::string exact_text(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v.as_string();
    ADD_FAILURE() << "no output " << name;
    return "";
}

// ---------------------------------------------------------------- wheatstone_bridge

// The three outputs of a bridge against its typed arms: balanced exactly when
// R1 R4 = R2 R3, and then no output and R4 as typed; otherwise the output and
// the balancing arm within the few roundings of their steps and typed arms.
void expect_bridge_outputs(const Decimal& R1, const Decimal& R2, const Decimal& R3, const Decimal& R4) {
    const std::string arms = R1.text() + " " + R2.text() + " " + R3.text() + " " + R4.text();
    const bool exact = R1.exact() * R4.exact() == R2.exact() * R3.exact();
    const auto r = dispatch("wheatstone_bridge",
                            {{"Vs", 10.0}, {"R1", R1.typed()}, {"R2", R2.typed()}, {"R3", R3.typed()}, {"R4", R4.typed()}});
    EXPECT_EQ(exact_flag(r, "balanced"), exact) << arms;
    EXPECT_LE(residual(r), 1e-9) << arms;
    if (exact) {
        EXPECT_EQ(output(r, "Vout"), 0.0) << arms;
        EXPECT_EQ(output(r, "R4_balance"), R4.typed()) << arms;
        return;
    }
    const mpq_class Vout = 10 * (R2.exact() / (R1.exact() + R2.exact()) - R4.exact() / (R3.exact() + R4.exact()));
    EXPECT_NEAR(output(r, "Vout"), Vout.get_d(), 2e-14) << arms;
    const double R4_balance = nearest_double(R2.exact() * R3.exact() / R1.exact());
    EXPECT_NEAR(output(r, "R4_balance"), R4_balance, 1e-15 * R4_balance) << arms;
}

// Arms R1 = x y, R2 = x z, R3 = y w, R4 = z w (times powers of ten that
// cancel) balance exactly; R4 nudged by 1e-11, 1e-13 or 1e-14 of itself does
// not, and the verdict must follow the exact products R1 R4 and R2 R3.
TEST(ExactZeroDecisions, BridgeIsBalancedOnlyWhenTheTypedArmsBalance) {
    std::mt19937_64 rng(4011);
    std::uniform_int_distribution<int> factor(1, 99);
    std::uniform_int_distribution<int> decade(-3, 6);
    int tried = 0;
    while (tried < 400) {
        const int x = factor(rng), y = factor(rng), z = factor(rng), w = factor(rng);
        const int e1 = decade(rng), e2 = decade(rng), e3 = decade(rng);
        const int e4 = e2 + e3 - e1;
        if (e4 < -3 || e4 > 6) continue;
        ++tried;
        const Decimal R1{x * y, e1}, R2{x * z, e2}, R3{y * w, e3};
        const Decimal balanced_R4{z * w, e4};
        for (const int k : {0, 11, 13, 14}) {
            const Decimal R4 = k == 0 ? balanced_R4 : nudged_up(balanced_R4, k);
            ASSERT_EQ(R1.exact() * R4.exact() == R2.exact() * R3.exact(), k == 0);
            expect_bridge_outputs(R1, R2, R3, R4);
        }
    }
}

// The same products over every scale the doubles hold, arms of 1e-300 beside
// arms of 1e300 included, where a product of two scaled arms underflows. An
// arm moved by one unit in its fifteenth digit, or by a power of ten, leaves
// the bridge unbalanced; 0.1 0.3 = 0.3 0.1 and 1e-200 1e200 = 1 1 balance
// although no double holds 0.1, 0.3, 1e-200 or 1e200.
TEST(ExactZeroDecisions, BridgeBalanceFollowsTheTypedArmsAtEveryScale) {
    struct Bridge {
        Decimal R1, R2, R3, R4;
    };
    std::vector<Bridge> bridges = {{{1, -1}, {3, -1}, {1, -1}, {3, -1}},
                                   {{1, -1}, {3, -1}, {3, -1}, {9, -1}},
                                   {{1, -200}, {1, 0}, {1, 0}, {1, 200}},
                                   {{1, -200}, {2, 0}, {1, 0}, {1, 200}},
                                   {{1, -300}, {1, -300}, {1, 300}, {1, 300}},
                                   {{3, -300}, {1, 300}, {1, -300}, {1, 300}}};
    // The last digit of a decimal of fifteen digits moved by one.
    const auto last_digit_moved = [](Decimal a, int by) {
        while (a.mantissa < 100000000000000) {
            a.mantissa *= 10;
            --a.exponent;
        }
        a.mantissa += by;
        return a;
    };
    std::mt19937_64 rng(4013);
    std::uniform_int_distribution<std::int64_t> factor(1, 9999999);
    std::uniform_int_distribution<int> centre(-300, 285);
    const int spreads[] = {0, 3, 30, 300};
    std::uniform_int_distribution<std::size_t> pick(0, 3);
    int built = 0;
    while (built < 2000) {
        const int spread = spreads[pick(rng)];
        const int c = centre(rng);
        std::uniform_int_distribution<int> offset(-spread, spread);
        const int e1 = c + offset(rng), e2 = c + offset(rng), e3 = c + offset(rng);
        const int e4 = e2 + e3 - e1;
        const auto in_range = [](int e) { return -300 <= e && e <= 285; };
        if (!in_range(e1) || !in_range(e2) || !in_range(e3) || !in_range(e4)) continue;
        ++built;
        const std::int64_t x = factor(rng), y = factor(rng), z = factor(rng), w = factor(rng);
        const Bridge balanced{{x * y, e1}, {x * z, e2}, {y * w, e3}, {z * w, e4}};
        const int by = pick(rng) < 2 ? 1 : -1;
        bridges.push_back(balanced);
        bridges.push_back({balanced.R1, balanced.R2, balanced.R3, last_digit_moved(balanced.R4, by)});
        bridges.push_back({last_digit_moved(balanced.R1, by), balanced.R2, balanced.R3, balanced.R4});
        bridges.push_back({balanced.R1, {balanced.R2.mantissa, balanced.R2.exponent + 1}, balanced.R3, balanced.R4});
    }
    for (const Bridge& b : bridges) expect_bridge_outputs(b.R1, b.R2, b.R3, b.R4);
}

// ---------------------------------------------------------------- complex_power

// Q = V I sin(V_phase - I_phase): the load is at unity only when the typed
// phases differ by whole half turns (Q is then exactly 0). A phase gap of
// 1e-11 degrees (Q about 2e-13 of S) or of 8.1e-5 degrees (a power factor of
// 1 - 1e-12) is leading or lagging, and so are gaps of 1e-13 and 1e-14
// degrees, whose Q lies within the rounding of phases of a few hundred
// degrees, and such gaps beside half a turn.
TEST(ExactZeroDecisions, UnityOnlyWhenTheTypedPhasesAgree) {
    std::mt19937_64 rng(4012);
    std::uniform_int_distribution<int> digits(1, 999);
    std::uniform_int_distribution<int> decade(-3, 6);
    std::uniform_int_distribution<int> angle(-36000, 36000);
    const Decimal gaps[] = {{0, 0},   {36000, -2}, {-72000, -2}, {1, -11},  {-1, -11},  {3, -11},
                            {81, -6}, {-81, -6},   {1, -3},      {1, -13},  {-1, -13},  {1, -14},
                            {-1, -14}, {18000, -2}, {-18000, -2}, {1800000000000001, -13},
                            {-1799999999999999, -13}, {3600000000000001, -13}};
    for (int trial = 0; trial < 300; ++trial) {
        const Decimal V{digits(rng), decade(rng)}, I{digits(rng), decade(rng)};
        const Decimal V_phase{angle(rng), -2};
        for (const Decimal& gap : gaps) {
            const Decimal I_phase = decimal_sum(V_phase, gap);
            // The gap V_phase - I_phase within one turn, in [0, 360), of the
            // decimals the doubles stand for: a gap below the spacing of the
            // doubles there leaves one number typed twice.
            const mpq_class turns = (shortest_fraction(V_phase.typed()) - shortest_fraction(I_phase.typed())) / 360;
            mpz_class whole;
            mpz_fdiv_q(whole.get_mpz_t(), turns.get_num_mpz_t(), turns.get_den_mpz_t());
            const mpq_class within = (turns - mpq_class(whole)) * 360;
            std::string expected = "unity";
            if (within != 0 && within != 180) expected = within < 180 ? "lagging" : "leading";
            const auto r = dispatch("complex_power",
                                    {{"V", V.typed()}, {"V_phase", V_phase.typed()}, {"I", I.typed()},
                                     {"I_phase", I_phase.typed()}});
            EXPECT_EQ(exact_text(r, "nature"), expected)
                << V.text() << " at " << V_phase.text() << ", " << I.text() << " at " << I_phase.text();
            EXPECT_LE(residual(r), 1e-9) << I_phase.text();
        }
    }
}

// ---------------------------------------------------------------- phasor_sum

vo::NativeResult exact_phasors(const std::vector<Decimal>& amplitudes, const std::vector<Decimal>& phases) {
    std::vector<double> a, p;
    for (const Decimal& d : amplitudes) a.push_back(d.typed());
    for (const Decimal& d : phases) p.push_back(d.typed());
    vo::InputMap args;
    args.emplace("amplitudes", vo::CoercedArg::vector(std::move(a)));
    args.emplace("phases_deg", vo::CoercedArg::vector(std::move(p)));
    return native_dispatch("phasor_sum", args);
}

// Equal amplitudes half a turn or a third of a turn apart cancel exactly; with
// the first amplitude nudged up by 1e-11 or 1e-13 of itself the sum is that
// nudge in the first phasor's direction, and must not be reported as 0.
TEST(ExactZeroDecisions, PhasorsGiveZeroOnlyWhenTheyCancelAsTyped) {
    std::mt19937_64 rng(4013);
    std::uniform_int_distribution<int> digits(1, 999);
    std::uniform_int_distribution<int> decade(-3, 6);
    std::uniform_int_distribution<int> angle(-36000, 36000);
    for (int trial = 0; trial < 300; ++trial) {
        const Decimal a{digits(rng), decade(rng)};
        const Decimal phi{angle(rng), -2};
        const std::vector<std::vector<Decimal>> patterns = {
            {phi, decimal_sum(phi, {180, 0})},
            {phi, decimal_sum(phi, {120, 0}), decimal_sum(phi, {240, 0})},
        };
        for (const auto& phases : patterns) {
            for (const int k : {0, 11, 13}) {
                std::vector<Decimal> amplitudes(phases.size(), a);
                if (k != 0) amplitudes[0] = nudged_up(a, k);
                // The exact sum is (first amplitude - a) in the first direction.
                const mpq_class left = amplitudes[0].exact() - a.exact();
                const auto r = exact_phasors(amplitudes, phases);
                const double amplitude = output(r, "amplitude");
                if (left == 0) {
                    EXPECT_EQ(amplitude, 0.0) << a.text() << " at " << phi.text() << " x" << phases.size();
                } else {
                    const double expected = left.get_d();
                    EXPECT_NEAR(amplitude, expected, 3e-14 * a.typed())
                        << amplitudes[0].text() << " at " << phi.text() << " x" << phases.size();
                }
                EXPECT_LE(residual(r), 1e-9) << a.text();
            }
        }
    }
}

}  // namespace
}  // namespace ee::proc_test
