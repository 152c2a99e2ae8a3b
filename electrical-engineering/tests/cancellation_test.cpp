// Answers that are well-conditioned although their textbook forms cancel:
// 1 - e^(-t/tau) just after a switch, the level of a filter far inside its
// passband, the series RLC step just after the step, the time to a value
// close to the final one. Each is swept over decades and compared with the
// same closed form in 320-bit MPFR, where the cancellation costs nothing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "procedure_support.h"

namespace ee {
namespace {

using namespace proc_test;

using vo::testing::Big;

Big big_exp(const Big& x) { return x.map(mpfr_exp); }
Big big_log(const Big& x) { return x.map(mpfr_log); }
Big big_sqrt(const Big& x) { return x.map(mpfr_sqrt); }
Big big_cos(const Big& x) { return x.map(mpfr_cos); }
Big big_sin(const Big& x) { return x.map(mpfr_sin); }
Big big_pi() {
    Big r;
    return r.map([](mpfr_ptr out, mpfr_srcptr, mpfr_rnd_t rnd) { return mpfr_const_pi(out, rnd); });
}

// The decimal typed for x, its shortest spelling, as the procedures read a
// difference of inputs: 8.99915 is not the binary fraction of its double.
Big typed_big(double x) {
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, x);
        if (std::strtod(text, nullptr) == x) break;
    }
    Big r;
    mpfr_set_str(r.get(), text, 10, MPFR_RNDN);
    return r;
}

double relative_to(double got, const Big& want) {
    const double w = want.to_double();
    return w == 0.0 ? std::fabs(got) : std::fabs(got - w) / std::fabs(w);
}

// The fraction of a first-order response completed at t = tau 10^-k.
TEST(Cancellation, FirstOrderFractionJustAfterTheSwitch) {
    for (int k = 1; k <= 15; ++k) {
        const double tau = 2.2e-3, t = tau * std::pow(10.0, -k);
        const auto r = dispatch("first_order_transient", {{"V0", 1.5}, {"Vf", 12.0}, {"tau", tau}, {"t", t}});
        SCOPED_TRACE(k);
        EXPECT_LE(residual(r), 1e-9);
        const Big fraction = Big(1.0) - big_exp(-(Big(t) / Big(tau)));
        EXPECT_LE(relative_to(output(r, "fraction_complete"), fraction), 1e-15);
    }
}

// The value of a first-order response over everyday ends, time constants
// and times from 1e-15 to 40 time constants, t = 0 included, against
// Vf + (V0 - Vf) e^(-t/tau) in MPFR. The error allowed is a few units in the
// last place times what the answer itself magnifies: the ends' shares
// |V0| e + |Vf| (1 - e) against |v|, and the rounding of t/tau through the
// slope of e.
TEST(Cancellation, FirstOrderValueOverTheWholeCurve) {
    const double ends[] = {-12.0, -1.5, 0.0, 0.7, 3.3, 5.0, 12.0, 1e3, 1e20};
    for (const double V0 : ends) {
        for (const double Vf : ends) {
            for (const double tau : {1e-9, 2.2e-3, 1.0, 4.7e3}) {
                for (int k = -31; k <= 3; ++k) {
                    const double t = k == -31 ? 0.0 : tau * std::pow(10.0, 0.5 * k) * 4.0;
                    const auto r = dispatch("first_order_transient", {{"V0", V0}, {"Vf", Vf}, {"tau", tau}, {"t", t}});
                    SCOPED_TRACE(testing::Message() << V0 << " " << Vf << " " << tau << " " << t);
                    EXPECT_LE(residual(r), 1e-9);
                    const double v = output(r, "v");
                    if (t == 0.0 || V0 == Vf) {
                        EXPECT_EQ(v, V0);
                        continue;
                    }
                    const Big x = Big(t) / Big(tau);
                    const Big e = big_exp(-x);
                    const Big want = Big(Vf) + (Big(V0) - Big(Vf)) * e;
                    const Big shares = Big(std::fabs(V0)) * e + Big(std::fabs(Vf)) * (Big(1.0) - e);
                    const Big slope = (Big(V0) - Big(Vf)).map(mpfr_abs) * e * x;
                    const double magnified = ((shares + slope) / want).to_double();
                    EXPECT_LE(relative_to(v, want), 4 * 0x1p-53 * std::fabs(magnified));
                }
            }
        }
    }
    // The cases as reported: just after the step, and at the step with a far end.
    const auto early = dispatch("first_order_transient", {{"V0", 0.0}, {"Vf", 5.0}, {"tau", 1.0}, {"t", 1e-9}});
    EXPECT_LE(std::fabs(output(early, "v") / 4.9999999975e-9 - 1.0), 2e-16);
    const auto start = dispatch("first_order_transient", {{"V0", 1.0}, {"Vf", 1e20}, {"tau", 1.0}, {"t", 0.0}});
    EXPECT_EQ(output(start, "v"), 1.0);
}

// The level of a first-order filter a decade to fifteen below (low-pass) or
// above (high-pass) its corner, where |H| rounds to 1.
TEST(Cancellation, FilterLevelDeepInThePassband) {
    const double R = 4.7e3, C = 33e-9;
    const double fc = 1.0 / (2.0 * 3.141592653589793 * R * C);
    for (int k = 1; k <= 15; ++k) {
        for (const bool low : {true, false}) {
            const double f = low ? fc * std::pow(10.0, -k) : fc * std::pow(10.0, k);
            const auto r = dispatch("rc_filter", {{"R", R}, {"C", C}, {"f", f}, {"filter", low ? "lowpass" : "highpass"}});
            SCOPED_TRACE(testing::Message() << k << (low ? " low" : " high"));
            EXPECT_LE(residual(r), 1e-9);
            // y = 2 pi f R C below the corner, its inverse above it.
            const Big wRC = Big(2.0) * big_pi() * Big(f) * Big(R) * Big(C);
            const Big y = low ? wRC : Big(1.0) / wRC;
            const Big level = Big(-10.0) * big_log(Big(1.0) + y * y) / big_log(Big(10.0));
            EXPECT_LE(relative_to(output(r, "gain_db"), level), 1e-13);
        }
    }
}

// The step response at t = 10^-k / omega0 in each regime: vC and i against
// the closed forms of their regime, written out in 256 bits.
TEST(Cancellation, SeriesRlcJustAfterTheStep) {
    const double L = 0.1, C = 1e-4, V = 12.0;
    const double w0 = 1.0 / std::sqrt(L * C);
    for (const double zeta : {0.05, 0.7, 1.0, 3.0, 1e3}) {
        const double R = 2.0 * L * zeta * w0;
        for (int k = 1; k <= 14; ++k) {
            const double t = std::pow(10.0, -k) / w0;
            const auto r = dispatch("series_rlc_step", {{"R", R}, {"L", L}, {"C", C}, {"V", V}, {"t", t}});
            SCOPED_TRACE(testing::Message() << "zeta " << zeta << " k " << k);
            EXPECT_LE(residual(r), 1e-9);
            const Big a = Big(R) / (Big(2.0) * Big(L));
            const Big w0_big = Big(1.0) / big_sqrt(Big(L) * Big(C));
            const Big bt(t);
            const Big decay = big_exp(-(a * bt));
            Big share, current;
            if (output(r, "zeta") == 1.0) {
                share = Big(1.0) - (Big(1.0) + a * bt) * decay;
                current = Big(V) / Big(L) * bt * decay;
            } else if (zeta < 1) {
                const Big wd = big_sqrt(w0_big * w0_big - a * a);
                share = Big(1.0) - decay * (big_cos(wd * bt) + a / wd * big_sin(wd * bt));
                current = Big(V) / (wd * Big(L)) * decay * big_sin(wd * bt);
            } else {
                const Big s = big_sqrt(a * a - w0_big * w0_big);
                const Big s1 = -a + s, s2 = -a - s;
                const Big e1 = big_exp(s1 * bt), e2 = big_exp(s2 * bt);
                share = Big(1.0) + (s2 * e1 - s1 * e2) / (s1 - s2);
                current = Big(V) / (Big(L) * (s1 - s2)) * (e1 - e2);
            }
            EXPECT_LE(relative_to(output(r, "vC"), Big(V) * share), 1e-13);
            EXPECT_LE(relative_to(output(r, "i"), current), 1e-13);
        }
    }
}

// The time for a first-order response to come within 10^-k of its final
// value, rising and falling.
TEST(Cancellation, TimeToAValueNearTheFinalOne) {
    for (const bool rising : {true, false})
        for (int k = 1; k <= 15; ++k) {
            const double V0 = rising ? 0.5 : 9.0, Vf = rising ? 9.0 : 0.5, tau = 3.3e-3;
            const double v = Vf - (Vf - V0) * std::pow(10.0, -k);
            const auto r = dispatch("first_order_time_to_value", {{"V0", V0}, {"Vf", Vf}, {"tau", tau}, {"v", v}});
            SCOPED_TRACE(testing::Message() << k << (rising ? " rising" : " falling"));
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
            EXPECT_LE(residual(r), 1e-9);
            const Big left = (typed_big(Vf) - typed_big(v)) / (typed_big(Vf) - typed_big(V0));
            const Big t = -(typed_big(tau) * big_log(left));
            // Against the decimals typed: within the rounding of the inputs'
            // doubles where their differences keep it, exact beyond.
            EXPECT_LE(relative_to(output(r, "t"), t), 1e-12);
            EXPECT_LE(relative_to(output(r, "time_constants"), t / Big(tau)), 1e-12);
        }
}

}  // namespace
}  // namespace ee
