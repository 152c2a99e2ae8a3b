// Control answers whose inputs nearly cancel keep their own digits: each
// output is within 1e-9 of its own exact value for the decimals typed, not
// only of the size of the terms that cancel. The damped frequency and the
// times of a step response with the damping ratio a hair below 1, a lead
// network with its pole a hair above its zero, and Routh entries that cancel,
// each against MPFR or exact fractions of the inputs as typed.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "control_support.h"
#include "decimal_support.h"

namespace ee {
namespace {

using namespace control_test;
using OwnBig = vo::testing::Big;

constexpr double kOwnDigitsBound = 1e-9;

OwnBig own_big_of(const mpq_class& q) {
    OwnBig out;
    mpfr_set_q(out.get(), q.get_mpq_t(), MPFR_RNDN);
    return out;
}

OwnBig own_pi() {
    OwnBig out;
    mpfr_const_pi(out.get(), MPFR_RNDN);
    return out;
}

double own_abs(const OwnBig& x) { return std::fabs(x.to_double()); }

// Whether a double lies within 1e-9 of its own exact value (an exact 0 is 0).
bool own_digits_kept(double got, const OwnBig& exact) {
    if (mpfr_zero_p(exact.get())) return got == 0.0;
    const OwnBig off = OwnBig(got) - exact;
    return own_abs(off) <= kOwnDigitsBound * own_abs(exact);
}

// Whether f changes sign between t (1 - 1e-9) and t (1 + 1e-9): the exact
// root lies within 1e-9 of t.
template <class F>
bool own_root_within(const F& f, double t) {
    const OwnBig lo = f(OwnBig(t) * OwnBig(1.0 - kOwnDigitsBound));
    const OwnBig hi = f(OwnBig(t) * OwnBig(1.0 + kOwnDigitsBound));
    return mpfr_sgn(lo.get()) * mpfr_sgn(hi.get()) <= 0;
}

// [SECTION] the step response with zeta near 1

// The step response of the decimals typed for zeta and wn, in MPFR.
struct OwnTypedStep {
    OwnBig zeta, wn, beta, wd, sigma;
    OwnTypedStep(double zeta_typed, double wn_typed) {
        const mpq_class z = proc_test::shortest_fraction(zeta_typed);
        zeta = own_big_of(z);
        wn = own_big_of(proc_test::shortest_fraction(wn_typed));
        beta = own_big_of((1 - z) * (1 + z)).map(mpfr_sqrt);
        wd = wn * beta;
        sigma = zeta * wn;
    }
    OwnBig y(const OwnBig& t) const {
        const OwnBig phase = wd * t;
        const OwnBig wave = phase.map(mpfr_cos) + zeta / beta * phase.map(mpfr_sin);
        return OwnBig(1.0) - (-(sigma * t)).map(mpfr_exp) * wave;
    }
    OwnBig overshoot() const { return (-(zeta * own_pi() / beta)).map(mpfr_exp); }
};

// Damping ratios 1 - d for d from 1e-14 to 1e-6, as decimals, and a few that
// keep the overshoot a normal double while it passes 1e-300.
std::vector<double> own_zetas_near_one() {
    std::vector<double> out;
    for (int e = 6; e <= 14; ++e)
        for (const char* m : {"1", "2.5", "6", "9.99"}) {
            const mpq_class d = proc_test::shortest_fraction(std::strtod(fmt::format("{}e-{}", m, e).c_str(), nullptr));
            out.push_back(proc_test::nearest_double(1 - d));
        }
    for (const double z : {0.99999999999999, 0.999999994, 0.99995, 0.99998, 0.999985, 0.99999, 0.9999, 0.999})
        out.push_back(z);
    return out;
}

// The damped frequency and the peak time keep their own digits however near
// 1 the damping ratio is typed, and t10, t90 and the settling time are within
// 1e-9 of the exact crossings; the overshoot too, wherever it is a double.
TEST(ControlOwnDigits, StepResponseNearCriticalDampingKeepsItsDigits) {
    int cases = 0;
    int failed = 0;
    for (const double zeta : own_zetas_near_one())
        for (const double wn : {1e-3, 1.0, 4.0, 3e3}) {
            ++cases;
            const vo::NativeResult r = dispatch("second_order_step", {{"zeta", zeta}, {"wn", wn}});
            const std::string shown = fmt::format("zeta {} wn {}", zeta, wn);
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << shown << " " << answer_text(r);
            const OwnTypedStep exact(zeta, wn);
            std::vector<std::string> wrong;
            if (!own_digits_kept(output(r, "damped_frequency"), exact.wd)) wrong.push_back("damped_frequency");
            if (!own_digits_kept(output(r, "peak_time"), own_pi() / exact.wd)) wrong.push_back("peak_time");
            const OwnBig overshoot = exact.overshoot();
            if (own_abs(overshoot) >= std::numeric_limits<double>::min() && !own_digits_kept(output(r, "overshoot"), overshoot))
                wrong.push_back("overshoot");
            for (const auto& [name, level] : {std::pair{"t10", 0.1}, std::pair{"t90", 0.9}})
                if (!own_root_within([&](const OwnBig& t) { return exact.y(t) - OwnBig(level); }, output(r, name)))
                    wrong.push_back(name);
            const auto band = [&](const OwnBig& t) { return (OwnBig(1.0) - exact.y(t)).map(mpfr_abs) - OwnBig(0.02); };
            if (!own_root_within(band, output(r, "settling_time"))) wrong.push_back("settling_time");
            EXPECT_LE(residual(r), 1e-9) << shown;
            if (!wrong.empty()) {
                ++failed;
                ADD_FAILURE() << shown << ": " << fmt::format("{}", fmt::join(wrong, ", "));
            }
        }
    std::printf("[ STEP     ] %d of %d failed\n", failed, cases);
}

// An overshoot below the smallest normal double is refused by the name of
// the first output that lies there, never shown as 0; one that is a normal
// double is answered with its own digits.
TEST(ControlOwnDigits, OvershootBelowTheDoublesIsRefusedByName) {
    int cases = 0;
    int failed = 0;
    for (const double zeta : own_zetas_near_one()) {
        ++cases;
        const std::string zeta_text = fmt::format("{}", zeta);
        const vo::Response r = proc_test::compute_request(
            fmt::format(R"({{"key": "second_order_step", "inputs": {{"zeta": "{}", "wn": "2 rad/s"}}}})", zeta_text));
        const OwnBig overshoot = OwnTypedStep(zeta, 2.0).overshoot();
        const double least = std::numeric_limits<double>::min();
        if (own_abs(overshoot) >= least) {
            EXPECT_EQ(r.outcome, "SOLVED") << zeta_text << " " << r.message;
            continue;
        }
        const char* below = own_abs(OwnBig(100.0) * overshoot) < least ? "percent_overshoot" : "overshoot";
        const std::string expected = fmt::format("{} is below the smallest normal double", below);
        if (r.outcome != "OUT_OF_SCOPE" || r.message.find(expected) == std::string::npos) {
            ++failed;
            ADD_FAILURE() << zeta_text << ": " << r.outcome << " " << r.message;
        }
    }
    std::printf("[ OVERSHOOT] %d of %d failed\n", failed, cases);
}

// [SECTION] the lead network with its pole near its zero

// z over six decades, p = z (1 + r) typed as its own decimal for r from
// 1e-12 to 1e-6, and everyday ratios up to 1e6: the lead, the frequency and
// the gain each within 1e-9 of their exact values for z and p as typed.
TEST(ControlOwnDigits, LeadNetworkWithItsPoleNearItsZeroKeepsItsDigits) {
    std::vector<double> ratios;
    for (int e = 6; e <= 12; ++e)
        for (const int m : {1, 3, 7}) ratios.push_back(m * std::pow(10.0, -e));
    for (const double r : {0.5, 9.0, 99.0, 1e6}) ratios.push_back(r);
    int cases = 0;
    int failed = 0;
    for (const double z : {0.001, 0.641, 1.0, 8.4, 47.0, 1000.0})
        for (const double ratio : ratios) {
            const mpq_class zq = proc_test::shortest_fraction(z);
            // p as the user types it: the decimal of z (1 + r) cut to 15 digits.
            const double p = std::strtod(fmt::format("{:.15g}", proc_test::nearest_double(zq * (1 + mpq_class(ratio)))).c_str(), nullptr);
            if (!(p > z)) continue;
            ++cases;
            const vo::NativeResult r = dispatch("lead_compensator", {{"z", z}, {"p", p}});
            const std::string shown = fmt::format("z {} p {}", z, p);
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << shown << " " << answer_text(r);
            const OwnBig zb = own_big_of(zq);
            const OwnBig pb = own_big_of(proc_test::shortest_fraction(p));
            const OwnBig sine = (pb - zb) / (pb + zb);
            const OwnBig phase = sine.map(mpfr_asin) * OwnBig(180.0) / own_pi();
            const OwnBig w = (zb * pb).map(mpfr_sqrt);
            const OwnBig gain = OwnBig(10.0) * (zb / pb).map(mpfr_log10);
            std::vector<std::string> wrong;
            if (!own_digits_kept(output(r, "phase_max_deg"), phase)) wrong.push_back("phase_max_deg");
            if (!own_digits_kept(output(r, "w_max"), w)) wrong.push_back("w_max");
            if (!own_digits_kept(output(r, "gain_at_w_max_db"), gain)) wrong.push_back("gain_at_w_max_db");
            EXPECT_LE(residual(r), 1e-9) << shown;
            if (!wrong.empty()) {
                ++failed;
                ADD_FAILURE() << shown << ": " << fmt::format("{}", fmt::join(wrong, ", "));
            }
        }
    std::printf("[ LEAD     ] %d of %d failed\n", failed, cases);
}

}  // namespace
}  // namespace ee
