// Every output that is an angle, over sweeps, against the angle of the exact
// value in 320-bit MPFR: each lies in (-180, 180], a value exactly on the
// negative real axis has +180 whatever the sign of its zero imaginary part,
// and the rest agree with the exact angle modulo a turn.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "control_support.h"

namespace ee::control_test::phase_range {
namespace {

using vo::testing::Big;

Big pi() {
    Big p;
    mpfr_const_pi(p.get(), MPFR_RNDN);
    return p;
}

// The angle of re + j im in degrees, in [-180, 180].
Big degrees_of(const Big& re, const Big& im) {
    Big radians;
    mpfr_atan2(radians.get(), im.get(), re.get(), MPFR_RNDN);
    return radians * Big(180.0) / pi();
}

Big big_of(const mpq_class& q) {
    Big b;
    mpfr_set_q(b.get(), q.get_mpq_t(), MPFR_RNDN);
    return b;
}

// How far an answered angle lies from the exact one, taken modulo a turn.
double turn_gap(double got, const Big& exact) {
    const double d = std::fabs(std::remainder((Big(got) - exact).to_double(), 360.0));
    return d;
}

// The count of angles outside (-180, 180] or away from the exact angle; on
// the exact negative real axis only +180 itself is right.
struct Tally {
    int wrong = 0;
    void add(double got, const Big& exact, bool negative_real, double tolerance, const std::string& what) {
        const bool in_range = got > -180.0 && got <= 180.0;
        const bool right = negative_real ? got == 180.0 : turn_gap(got, exact) <= tolerance;
        if (in_range && right) return;
        ++wrong;
        ADD_FAILURE() << what << ": " << got << " against " << exact.to_double();
    }
};

// A polynomial at s = jw, exactly: coefficients highest power first.
struct Gaussian {
    mpq_class re, im;
};
Gaussian at_jw(const Vec& coefficients, double w) {
    Gaussian p{0, 0};
    const mpq_class x(w);
    for (double c : coefficients) {
        // p (j w) + c
        const mpq_class re = -p.im * x + mpq_class(c);
        const mpq_class im = p.re * x;
        p = {re, im};
    }
    return p;
}

vo::NativeResult bode(const Vec& num, const Vec& den, double w) {
    return dispatch("bode_point", {{"num", num}, {"den", den}, {"w", w}});
}

TEST(PhaseRange, BodePointOverSweepsAndOnTheNegativeRealAxis) {
    struct Case {
        Vec num, den;
        double w;
    };
    std::vector<Case> cases = {
        // As reported: each G is negative real, with an imaginary part of -0.0.
        {{1}, {1, 0, 4}, 2.001},
        {{1}, {1, 0, 0}, 1.0},
        {{1}, {1, 0, 1}, 2.0},
        {{-1}, {1}, 1.0},
    };
    // Negative real G reached through the numerator, the denominator or
    // both, at frequencies over many decades.
    for (double w : {1e-3, 0.3, 1.0, 2.001, 3.5, 10.0, 1e3, 1e6}) {
        for (double a : {0.0, 0.25, 1.0, 4.0, 9.0}) {
            cases.push_back({{1}, {1, 0, a}, w});
            cases.push_back({{-1}, {1, 0, a}, w});
            cases.push_back({{2.5}, {-1, 0, a}, w});
            cases.push_back({{1, 0, a}, {1}, w});
            cases.push_back({{1, 0, a}, {3, 0, 0, 0, 0}, w});
        }
        cases.push_back({{1}, {1, 0, 0, 0, 0, 0, 0}, w});
        cases.push_back({{-7}, {2, 0, 0, 0, 0}, w});
    }
    // Random transfer functions whose values fall in every quadrant.
    std::mt19937_64 rng(51);
    std::uniform_int_distribution<int> degree(0, 4);
    std::uniform_int_distribution<int> digit(-9, 9);
    std::uniform_real_distribution<double> decade(-3.0, 3.0);
    for (int k = 0; k < 400; ++k) {
        Vec num(static_cast<std::size_t>(degree(rng)) + 1);
        Vec den(static_cast<std::size_t>(degree(rng)) + 1);
        for (double& c : num) c = digit(rng) / 4.0;
        for (double& c : den) c = digit(rng) / 4.0;
        num[0] = num[0] == 0.0 ? 1.0 : num[0];
        den[0] = den[0] == 0.0 ? -1.0 : den[0];
        cases.push_back({num, den, std::pow(10.0, decade(rng))});
    }
    Tally tally;
    int answered = 0;
    for (const Case& c : cases) {
        const Gaussian N = at_jw(c.num, c.w);
        const Gaussian D = at_jw(c.den, c.w);
        const mpq_class size = D.re * D.re + D.im * D.im;
        if (size == 0 || (N.re == 0 && N.im == 0)) continue;
        const mpq_class re = (N.re * D.re + N.im * D.im) / size;
        const mpq_class im = (N.im * D.re - N.re * D.im) / size;
        const auto r = bode(c.num, c.den, c.w);
        if (!std::holds_alternative<vo::ProcOutput>(r)) continue;
        ++answered;
        EXPECT_LE(residual(r), 1e-9);
        tally.add(output(r, "phase_deg"), degrees_of(big_of(re), big_of(im)), im == 0 && re < 0, 1e-9,
                  "bode_point at w " + std::to_string(c.w));
    }
    EXPECT_GT(answered, 500);
    EXPECT_EQ(tally.wrong, 0);
}

// A phasor a at p degrees exactly: at a multiple of 90 degrees its parts are
// exact, elsewhere 320-bit MPFR.
void add_phasor(Big& re, Big& im, double a, double p) {
    const mpq_class quarter = mpq_class(p) / 90;
    if (quarter.get_den() == 1) {
        const mpz_class q = quarter.get_num();
        const long k = mpz_class(((q % 4) + 4) % 4).get_si();
        const double c[] = {1.0, 0.0, -1.0, 0.0};
        const double s[] = {0.0, 1.0, 0.0, -1.0};
        re = re + Big(a) * Big(c[k]);
        im = im + Big(a) * Big(s[k]);
        return;
    }
    const Big angle = Big(p) * pi() / Big(180.0);
    re = re + Big(a) * angle.map(mpfr_cos);
    im = im + Big(a) * angle.map(mpfr_sin);
}

vo::NativeResult phasors(const Vec& amplitudes, const Vec& phases) {
    return dispatch("phasor_sum", {{"amplitudes", amplitudes}, {"phases_deg", phases}});
}

TEST(PhaseRange, PhasorSumOverSweepsAndBesideTheNegativeRealAxis) {
    struct Case {
        Vec amplitudes, phases;
    };
    std::vector<Case> cases;
    for (double scale : {1e-300, 1e-9, 1.0, 3.0, 1e6, 1e300}) {
        // On the negative real axis, reached from either side of it.
        cases.push_back({{scale, scale}, {-180.0, -180.0}});
        cases.push_back({{scale, scale}, {180.0, -180.0}});
        cases.push_back({{scale, 3 * scale}, {0.0, -180.0}});
        cases.push_back({{scale, 3 * scale}, {-0.0, 180.0}});
        cases.push_back({{2 * scale, scale}, {-540.0, -0.0}});
        // Just beside it.
        for (double off : {1e-12, 1e-9, 1e-6})
            for (double side : {1.0, -1.0}) cases.push_back({{scale, scale}, {180.0 + side * off, 180.0}});
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> turn(-720.0, 720.0);
    std::uniform_real_distribution<double> decade(-3.0, 3.0);
    for (int k = 0; k < 300; ++k) {
        Vec amplitudes(2 + static_cast<std::size_t>(k % 3));
        Vec phases(amplitudes.size());
        for (double& a : amplitudes) a = std::pow(10.0, decade(rng));
        for (double& p : phases) p = k % 2 == 0 ? turn(rng) : std::round(turn(rng) / 45.0) * 45.0;
        cases.push_back({amplitudes, phases});
    }
    Tally tally;
    for (const Case& c : cases) {
        Big re(0.0);
        Big im(0.0);
        double largest = 0.0;
        for (std::size_t i = 0; i < c.amplitudes.size(); ++i) {
            add_phasor(re, im, c.amplitudes[i], c.phases[i]);
            largest = std::fmax(largest, c.amplitudes[i]);
        }
        const auto r = phasors(c.amplitudes, c.phases);
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
        EXPECT_LE(residual(r), 1e-9);
        if (output(r, "amplitude") == 0.0) continue;  // cancelled to rounding residue, reported as 0
        // The sum carries the rounding of each phasor: its angle is known to
        // about that share of the largest amplitude over the sum's size.
        const double size = std::hypot(re.to_double(), im.to_double());
        const double tolerance = 1e-13 * largest / size * 180.0 / M_PI + 1e-12;
        tally.add(output(r, "phase_deg"), degrees_of(re, im), false, tolerance, "phasor_sum");
    }
    EXPECT_EQ(tally.wrong, 0);
}

TEST(PhaseRange, RectangularToPolarOnAndBesideTheNegativeRealAxis) {
    Tally tally;
    for (double scale : {4.9e-324, 1e-300, 1.0, 1e16, 1.7976931348623157e308}) {
        for (double imag : {0.0, -0.0, 1e-300, -1e-300, 4.9e-324, -4.9e-324}) {
            const auto r = dispatch("rectangular_to_polar", {{"real", -scale}, {"imag", imag * scale}});
            const double y = imag * scale;
            tally.add(output(r, "angle_deg"), degrees_of(Big(-scale), Big(y)), y == 0.0, 1e-12,
                      "rectangular_to_polar");
        }
    }
    EXPECT_EQ(tally.wrong, 0);
}

// The filter and the impedances, whose angles stay within a quarter turn of
// 0: sweeps of each over decades of every input.
TEST(PhaseRange, FilterAndImpedanceAnglesAgreeWithTheExactAngle) {
    Tally tally;
    const Big two_pi = Big(2.0) * pi();
    for (double R : {1e-3, 1.0, 470.0, 1e6}) {
        for (double C : {1e-12, 1e-9, 1e-6, 1e-3}) {
            for (double f : {1e-2, 1.0, 50.0, 1e3, 1e6, 1e9}) {
                const Big x = two_pi * Big(f) * Big(R) * Big(C);
                const auto low = dispatch("rc_filter", {{"R", R}, {"C", C}, {"f", f}, {"filter", "lowpass"}});
                tally.add(output(low, "phase_deg"), degrees_of(Big(1.0), -x), false, 1e-9, "rc_filter lowpass");
                const auto high = dispatch("rc_filter", {{"R", R}, {"C", C}, {"f", f}, {"filter", "highpass"}});
                if (std::holds_alternative<vo::ProcOutput>(high))
                    tally.add(output(high, "phase_deg"), degrees_of(x, Big(1.0)), false, 1e-9, "rc_filter highpass");
                for (double L : {1e-6, 1e-3, 1.0}) {
                    const Big w = two_pi * Big(f);
                    const Big X = w * Big(L) - Big(1.0) / (w * Big(C));
                    // Away from resonance, where the net reactance keeps its digits.
                    if (std::fabs(X.to_double()) < 1e-6 * (w * Big(L)).to_double()) continue;
                    const auto series = dispatch("series_rlc_impedance", {{"R", R}, {"L", L}, {"C", C}, {"f", f}});
                    tally.add(output(series, "phase_deg"), degrees_of(Big(R), X), false, 1e-9, "series_rlc_impedance");
                    const Big B = w * Big(C) - Big(1.0) / (w * Big(L));
                    const auto parallel =
                        dispatch("parallel_rlc_impedance", {{"R", R}, {"L", L}, {"C", C}, {"f", f}});
                    tally.add(output(parallel, "phase_deg"), degrees_of(Big(1.0) / Big(R), -B), false, 1e-9,
                              "parallel_rlc_impedance");
                }
            }
        }
    }
    EXPECT_EQ(tally.wrong, 0);
}

}  // namespace
}  // namespace ee::control_test::phase_range
