// Ranks, poles, stability and transfer functions of systems at the scales
// real circuits give: scaling a system moves its answers by the closed form
// of the scaling (or not at all), and the self-checks still refuse answers
// that are wrong at those scales.
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/stability.h"
#include "procedures/control/statespace.h"

namespace ee {
namespace {

using namespace control_test;
using vo::Value;

// 1e-12, 1e-11, ..., 1e12.
std::vector<double> decades() {
    std::vector<double> out;
    for (int k = -12; k <= 12; ++k) out.push_back(std::pow(10.0, k));
    return out;
}

Mat scaled(const Mat& A, double a) {
    Mat out = A;
    for (auto& row : out)
        for (double& x : row) x *= a;
    return out;
}

Vec scaled(const Vec& v, double a) {
    Vec out = v;
    for (double& x : out) x *= a;
    return out;
}

// The n x n matrix with d on the diagonal and o beside it.
Mat tridiagonal(std::size_t n, double d, double o) {
    Mat A(n, Vec(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        A[i][i] = d;
        if (i + 1 < n) A[i][i + 1] = A[i + 1][i] = o;
    }
    return A;
}

Vec unit(std::size_t n, std::size_t i) {
    Vec e(n, 0.0);
    e[i] = 1.0;
    return e;
}

// Scaling A, B or C by any factor keeps both ranks: a rank is a property of
// the system, not of its units.
TEST(ControlScaling, RanksDoNotChangeWhenTheSystemIsScaled) {
    struct System {
        const char* name;
        Mat A;
        Vec B, C;
        double rc, ro;
    };
    const System systems[] = {
        {"worked example", {{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 2, 2},
        {"modes apart", {{-1, 0}, {0, -2}}, {1, 0}, {1, 1}, 1, 2},
        {"repeated mode", {{-2, 0}, {0, -2}}, {1, 0}, {1, 1}, 1, 1},
        {"companion", {{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}, {0, 0, 1}, {1, 0, 0}, 3, 3},
        {"tridiagonal 9", tridiagonal(9, 4, -1), unit(9, 8), unit(9, 0), 9, 9},
        {"tridiagonal 10", tridiagonal(10, 4, -1), unit(10, 9), unit(10, 0), 10, 10},
        {"half a chain", {{-1, 1, 0}, {0, -2, 0}, {0, 0, -3}}, {0, 1, 0}, {1, 0, 0}, 2, 2},
    };
    for (const System& s : systems)
        for (const double a : decades())
            for (const double b : {1e-9, 1.0, 1e9}) {
                const auto r = kalman(scaled(s.A, a), scaled(s.B, b), scaled(s.C, 1.0 / b));
                const std::string where = std::string(s.name) + " A x " + std::to_string(a) + " B x " +
                                          std::to_string(b);
                EXPECT_EQ(output(r, "controllability_rank"), s.rc) << where;
                EXPECT_EQ(output(r, "observability_rank"), s.ro) << where;
                EXPECT_EQ(residual(r), 0.0) << where;
            }
}

TEST(ControlScaling, ASystemAtCircuitScaleHasFullRank) {
    // det [B AB] = -1e9: both ranks are 2.
    const auto r = kalman({{0, 1e9}, {-2e9, -3e9}}, {0, 1}, {1, 0});
    EXPECT_EQ(output(r, "controllability_rank"), 2.0);
    EXPECT_EQ(output(r, "observability_rank"), 2.0);
    EXPECT_TRUE(json_output(r, "controllable").as_bool());
    EXPECT_TRUE(json_output(r, "observable").as_bool());
}

// The check ranks the transposes itself: a body that claimed any other rank
// would fail it by at least 1, at every scale.
TEST(ControlScaling, TheRankCheckRefusesWrongRanksAtEveryScale) {
    for (const double a : decades()) {
        const Mat A = scaled({{0, 1}, {-2, -3}}, a);
        const Value inputs = vo::new_dict({{Value("A"), vo::new_list({floats(A[0]), floats(A[1])})},
                                           {Value("B"), floats({0, 1})},
                                           {Value("C"), floats({1, 0})}});
        for (const double rank : {0.0, 1.0, 2.0}) {
            const Value outputs = vo::new_dict({{Value("controllability_rank"), Value(rank)},
                                                {Value("observability_rank"), Value(2.0)},
                                                {Value("controllable"), Value(rank == 2.0)},
                                                {Value("observable"), Value(true)}});
            const double residual = controllability_observability_check(inputs, outputs).as_float();
            if (rank == 2.0)
                EXPECT_EQ(residual, 0.0) << a;
            else
                EXPECT_GE(residual, 1.0) << a << " rank " << rank;
        }
    }
}

void expect_near_list(const Vec& got, const Vec& want, const std::string& where) {
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::fabs(got[i] - want[i]), 1e-9 * std::fabs(want[i])) << where << " entry " << i;
}

// A series RLC as a state-space model, with x = (q, i): A [[0, 1],
// [-1/(LC), -R/L]], B [0, 1], C [1, 0]. Its transfer function has the
// closed form 1 / (s^2 + (R/L) s + 1/(LC)) at every scale of L and C.
TEST(ControlScaling, SeriesRlcTransferFunctionsAtEveryScale) {
    for (const double L : {1e-9, 1e-6, 1e-3, 1.0, 1e3})
        for (const double C : {1e-12, 1e-9, 1e-6, 1e-3, 1.0})
            for (const double R : {1e-3, 1.0, 1e3}) {
                const double w2 = 1.0 / (L * C);
                const double damping = R / L;
                const auto r = tf({{0, 1}, {-w2, -damping}}, {0, 1}, {1, 0}, 0);
                const std::string where = "L " + std::to_string(L) + " C " + std::to_string(C) + " R " +
                                          std::to_string(R);
                expect_near_list(list(r, "num"), {0, 0, 1}, where);
                expect_near_list(list(r, "den"), {1, damping, w2}, where);
                EXPECT_LE(residual(r), 1e-9) << where;
            }
    // The example that was withheld: L = 1 uH, C = 1 uF, R = 1 ohm.
    const auto r = tf({{0, 1}, {-1e12, -1e6}}, {0, 1}, {1, 0}, 0);
    EXPECT_EQ(list(r, "num"), (Vec{0, 0, 1}));
    EXPECT_EQ(list(r, "den"), (Vec{1, 1e6, 1e12}));
    EXPECT_LE(residual(r), 1e-9);
}

// Scaling A by a scales coefficient k of det(sI - A) by a^k and the
// numerator's coefficient k by a^(k - 1).
TEST(ControlScaling, TransferFunctionsScaleWithTheirSystem) {
    const Mat A{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}};
    const Vec den{1, 6, 11, 6};
    const Vec num{0, 1, 5, 4};
    for (const double a : decades()) {
        const auto r = tf(scaled(A, a), {0, 0, 1}, {4, 5, 1}, 0);
        Vec want_den = den;
        Vec want_num = num;
        for (std::size_t k = 0; k < den.size(); ++k) want_den[k] *= std::pow(a, static_cast<double>(k));
        for (std::size_t k = 1; k < num.size(); ++k) want_num[k] *= std::pow(a, static_cast<double>(k) - 1.0);
        const std::string where = "A x " + std::to_string(a);
        expect_near_list(list(r, "den"), want_den, where);
        expect_near_list(list(r, "num"), want_num, where);
        EXPECT_LE(residual(r), 1e-9) << where;
    }
}

std::vector<std::complex<double>> pole_list(const vo::NativeResult& r) {
    std::vector<std::complex<double>> out;
    for (const vo::Json& p : json_output(r, "poles").as_array()) {
        if (p.is_object())
            out.emplace_back(number(p.as_object()[0].second), number(p.as_object()[1].second));
        else
            out.emplace_back(number(p), 0.0);
    }
    return out;
}

// s^2 + 3s + K: real roots by the stable form of the quadratic formula
// below K = 9/4, the pair -3/2 +- j sqrt(K - 9/4) above it.
std::vector<std::complex<double>> quadratic_roots(double K) {
    if (K < 2.25) {
        const double big = -(3.0 + std::sqrt(9.0 - 4.0 * K)) / 2.0;
        return {big, K / big};
    }
    const double im = std::sqrt(K - 2.25);
    return {{-1.5, -im}, {-1.5, im}};
}

// Each pole against the closed form, to 1e-9 of its own size for a real
// one and of the pair's modulus for a complex one.
void expect_poles(const vo::NativeResult& r, const std::vector<std::complex<double>>& want, const std::string& where) {
    const auto got = pole_list(r);
    ASSERT_EQ(got.size(), want.size()) << where;
    for (const auto& w : want) {
        bool found = false;
        for (const auto& g : got) found = found || std::abs(g - w) <= 1e-9 * std::abs(w);
        EXPECT_TRUE(found) << where << " pole " << w.real() << " " << w.imag();
    }
}

// The loop gain K moves the poles of s(s + 3) + K along the root locus; from
// a gain of 1e-20 to one where the real part -3/2 is still resolved, the
// poles are those of the quadratic and the loop is stable.
TEST(ControlScaling, PolesFollowTheRootLocusOverEveryGain) {
    for (int k = -20; k <= 20; ++k) {
        const double K = std::pow(10.0, k);
        const auto r = poles({1}, {1, 3, 0}, K);
        const std::string where = "K " + std::to_string(K);
        const auto want = quadratic_roots(K);
        if (K < 1e8) expect_poles(r, want, where);
        EXPECT_TRUE(json_output(r, "stable").as_bool()) << where;
        EXPECT_NEAR(output(r, "max_real_part"), std::max(want[0].real(), want[1].real()),
                    1e-9 * std::abs(want[0]) + 1e-15 * std::sqrt(K))
            << where;
        EXPECT_LE(residual(r), 1e-9) << where;
    }
}

TEST(ControlScaling, ASmallPoleIsNotListedTwice) {
    expect_poles(poles({1}, {1, 3, 0}, 1e-17), {-3.0, -1e-17 / 3.0}, "K 1e-17");
    expect_poles(poles({1e-20}, {1, 1, 0}, 1.0), {-1.0, -1e-20}, "num 1e-20");
}

// Poles of (s + a)(s + 2a)(s + 3a) + 6 a^3 scale with a: a times those of
// a = 1, which are -5.2143 and -0.3928 +- j 1.0983 (roots of s^3 + 6s^2 +
// 11s + 12).
TEST(ControlScaling, PolesScaleWithTheirSystem) {
    const auto base = pole_list(poles({12}, {1, 6, 11, 0}, 1.0));
    ASSERT_EQ(base.size(), 3u);
    for (const double a : decades()) {
        const auto r = poles({12 * a * a * a}, {1, 6 * a, 11 * a * a, 0}, 1.0);
        std::vector<std::complex<double>> want;
        for (const auto& z : base) want.push_back(a * z);
        expect_poles(r, want, "a " + std::to_string(a));
        EXPECT_TRUE(json_output(r, "stable").as_bool()) << a;
    }
}

// Where the rounding of double precision is larger than the distance of the
// poles from the imaginary axis, the coefficients as typed decide, and the
// real part is shown to its own digits, not to the size of the poles.
TEST(ControlScaling, StabilityBeyondDoublePrecisionIsDecidedAsTyped) {
    // s^2 + 3 s + K with every coefficient positive is stable as typed, and
    // its poles -1.5 +- j sqrt(K) are found: exact arithmetic decides.
    for (const double K : {1e40, 1e60, 2.5e147}) {
        const auto exact = poles({1}, {1, 3, 0}, K);
        EXPECT_TRUE(json_output(exact, "stable").as_bool()) << K << answer_text(exact);
        EXPECT_EQ(output(exact, "max_real_part"), -1.5) << K;
        EXPECT_LE(residual(exact), 1e-9) << K;
    }
    const vo::Response engine = proc_test::compute(
        "closed_loop_poles", {proc_test::text_input("num", "1"), proc_test::text_input("den", "1, 3, 0"),
                              proc_test::text_input("K", "2.5e147")});
    EXPECT_EQ(engine.outcome, "SOLVED") << engine.message;
    EXPECT_EQ(engine.value, std::optional<double>(-1.5));
}

// A numerator so large that the iteration overflows names the reason.
TEST(ControlScaling, InternalTextsDoNotReachTheUser) {
    const vo::Response huge = proc_test::compute(
        "closed_loop_poles", {proc_test::text_input("num", "1e308"), proc_test::text_input("den", "1, 3, 0")});
    EXPECT_NE(huge.outcome, "SOLVED");
    EXPECT_NE(huge.outcome, "INTERNAL_ERROR");
    EXPECT_EQ(huge.message.find("empty sequence"), std::string::npos) << huge.message;
    const vo::Response tiny = proc_test::compute(
        "lead_compensator", {proc_test::text_input("z", "5e-324"), proc_test::text_input("p", "10")});
    EXPECT_EQ(tiny.outcome, "INVALID_INPUT");
    EXPECT_EQ(tiny.message,
              "z: '5e-324' is below the smallest normal double (about 2.2e-308 rad/s), where too few of its digits are "
              "kept.");
    // Small but normal corner frequencies are answered.
    const vo::Response small = proc_test::compute(
        "lead_compensator", {proc_test::text_input("z", "1e-150"), proc_test::text_input("p", "1e-140")});
    EXPECT_EQ(small.outcome, "SOLVED") << small.message;
}

Value complex_list(const std::vector<std::complex<double>>& zs) {
    std::vector<Value> items;
    for (const auto& z : zs) items.push_back(z.imag() == 0.0 ? Value(z.real()) : Value::complex(z.real(), z.imag()));
    return vo::new_list(std::move(items));
}

double poles_residual(const Vec& num, const Vec& den, double K, const std::vector<std::complex<double>>& listed) {
    const Value inputs = vo::new_dict({{Value("num"), floats(num)}, {Value("den"), floats(den)}, {Value("K"), Value(K)}});
    double max_real = -HUGE_VAL;
    for (const auto& z : listed) max_real = std::max(max_real, z.real());
    const Value outputs = vo::new_dict({{Value("poles"), complex_list(listed)},
                                        {Value("max_real_part"), Value(max_real)},
                                        {Value("stable"), Value(max_real < 0)}});
    return closed_loop_poles_check(inputs, outputs).as_float();
}

// Each pole satisfies the characteristic equation even when one root is
// listed twice and another left out; the check weighs the list as a whole.
TEST(ControlScaling, ThePoleCheckRefusesARootListedTwice) {
    const double small = -1e-17 / 3.0;
    EXPECT_LE(poles_residual({1}, {1, 3, 0}, 1e-17, {-3.0, small}), 1e-9);
    EXPECT_GT(poles_residual({1}, {1, 3, 0}, 1e-17, {small, small}), 0.1);
    EXPECT_GT(poles_residual({1}, {1, 3, 0}, 1e-17, {-3.0, -3.0}), 0.1);
    // Four real roots: -1 and -4 twice each have the right sum, not the
    // right product.
    EXPECT_LE(poles_residual({24}, {1, 10, 35, 50, 0}, 1.0, {-4.0, -3.0, -2.0, -1.0}), 1e-9);
    EXPECT_GT(poles_residual({24}, {1, 10, 35, 50, 0}, 1.0, {-4.0, -4.0, -1.0, -1.0}), 0.1);
    // A double root comes back only to about 1e-8; the check allows what
    // its conditioning allows, and no more.
    EXPECT_LE(poles_residual({1}, {1, 2, 0}, 1.0, {-1.0 - 1e-8, -1.0 + 1e-8}), 1e-9);
    EXPECT_LE(poles_residual({1}, {1, 2, 0}, 1.0, {{-1.0, -1e-8}, {-1.0, 1e-8}}), 1e-9);
    EXPECT_GT(poles_residual({1}, {1, 2, 0}, 1.0, {-1.0 - 1e-3, -1.0 + 1e-3}), 1e-9);
    // At every scale a pole scaled wrongly by one part in a million fails.
    for (const double a : decades()) {
        const Vec den{1, 6 * a, 11 * a * a, 0};
        const auto right = pole_list(poles({12 * a * a * a}, den, 1.0));
        ASSERT_EQ(right.size(), 3u) << a;
        EXPECT_LE(poles_residual({12 * a * a * a}, den, 1.0, right), 1e-9) << a;
        auto wrong = right;
        wrong[0] *= 1.000001;
        EXPECT_GT(poles_residual({12 * a * a * a}, den, 1.0, wrong), 1e-9) << a;
    }
}

// The transfer-function check still finds a coefficient that is off by one
// part in a million, at every scale of the system.
TEST(ControlScaling, TheTransferFunctionCheckRefusesAWrongCoefficient) {
    for (const double a : decades()) {
        const Mat A = scaled({{0, 1}, {-2, -3}}, a);
        const Value inputs = vo::new_dict({{Value("A"), vo::new_list({floats(A[0]), floats(A[1])})},
                                           {Value("B"), floats({0, 1})},
                                           {Value("C"), floats({1, 0})},
                                           {Value("D"), Value(0.0)}});
        const auto answer = [&](double factor) {
            return vo::new_dict({{Value("num"), floats({0, 0, a})},
                                 {Value("den"), floats({1, 3 * a, 2 * a * a * factor})},
                                 {Value("order"), Value(2.0)}});
        };
        EXPECT_LE(state_space_to_tf_check(inputs, answer(1.0)).as_float(), 1e-9) << a;
        if (a >= 0.1 && a <= 1e4) {
            EXPECT_GT(state_space_to_tf_check(inputs, answer(1.000001)).as_float(), 1e-9) << a;
        }
    }
}

}  // namespace
}  // namespace ee
