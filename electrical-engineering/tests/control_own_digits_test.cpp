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

// An overshoot below the smallest normal double is never shown as 0 and
// never withholds the rest: the answer leaves out each output that lies
// there, naming it, and its settling time and the other times stand, within
// 1e-9 of the exact crossings. Asked for by name, such an output is refused
// by that name. One that is a normal double is answered with its own digits.
TEST(ControlOwnDigits, OvershootBelowTheDoublesIsLeftOutByName) {
    int cases = 0;
    int failed = 0;
    for (const double zeta : own_zetas_near_one()) {
        ++cases;
        const std::string zeta_text = fmt::format("{}", zeta);
        const std::string inputs = fmt::format(R"("inputs": {{"zeta": "{}", "wn": "2 rad/s"}})", zeta_text);
        const vo::Response r = proc_test::compute_request(fmt::format(R"({{"key": "second_order_step", {}}})", inputs));
        const OwnTypedStep exact(zeta, 2.0);
        const OwnBig overshoot = exact.overshoot();
        const double least = std::numeric_limits<double>::min();
        if (own_abs(overshoot) >= least) {
            EXPECT_EQ(r.outcome, "SOLVED") << zeta_text << " " << r.message;
            continue;
        }
        std::vector<std::string> below{"percent_overshoot"};
        if (own_abs(overshoot) < least) below.push_back("overshoot");
        std::vector<std::string> wrong;
        if (r.outcome != "SOLVED") wrong.push_back(r.outcome + " " + r.message);
        for (const vo::OutputValue& v : r.values) {
            const bool left_out = std::ranges::find(below, v.name) != below.end();
            if (left_out != v.value.is_null()) wrong.push_back(v.name + " " + v.value.dump());
            if (left_out && r.message.find(v.name + " is below the smallest normal double") == std::string::npos)
                wrong.push_back(v.name + " not named");
        }
        const auto band = [&](const OwnBig& t) { return (OwnBig(1.0) - exact.y(t)).map(mpfr_abs) - OwnBig(0.02); };
        if (!r.value || !own_root_within(band, *r.value)) wrong.push_back("settling_time");
        const vo::Response asked = proc_test::compute_request(
            fmt::format(R"({{"key": "second_order_step", {}, "target": "percent_overshoot"}})", inputs));
        if (asked.outcome != "OUT_OF_SCOPE" ||
            asked.message.find(": percent_overshoot is below the smallest normal double") == std::string::npos)
            wrong.push_back("asked: " + asked.outcome + " " + asked.message);
        if (!wrong.empty()) {
            ++failed;
            ADD_FAILURE() << zeta_text << ": " << fmt::format("{}", fmt::join(wrong, "; "));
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

// [SECTION] Routh entries that cancel

// The first column of the Routh array of the coefficients as typed, exact,
// ending with its first zero.
std::vector<mpq_class> own_exact_column(const Vec& coefficients) {
    std::vector<mpq_class> a;
    for (const double c : coefficients) a.push_back(proc_test::shortest_fraction(c));
    const std::size_t n = a.size() - 1;
    const std::size_t w = n / 2 + 1;
    std::vector<std::vector<mpq_class>> rows(2, std::vector<mpq_class>(w, 0));
    for (std::size_t i = 0; i < a.size(); ++i) rows[i % 2][i / 2] = a[i];
    std::vector<mpq_class> column{rows[0][0]};
    for (std::size_t r = 1; r <= n; ++r) {
        column.push_back(rows[r][0]);
        if (rows[r][0] == 0 || r == n) break;
        std::vector<mpq_class> next(w, 0);
        for (std::size_t j = 0; j + 1 < w; ++j)
            next[j] = (rows[r][0] * rows[r - 1][j + 1] - rows[r - 1][0] * rows[r][j + 1]) / rows[r][0];
        rows.push_back(next);
    }
    return column;
}

std::string own_text_of(const Vec& c) {
    std::string out;
    for (const double x : c) out += fmt::format("{}, ", x);
    return out;
}

// The count and every entry shown for a polynomial: the exact count, each
// entry within 1e-9 of its exact value; a refusal only where the exact array
// has a zero or for want of range, counted in `refused`. False for a wrong
// answer.
bool own_routh_answer(const Vec& c, int& refused) {
    const std::vector<mpq_class> exact = own_exact_column(c);
    bool zero = false;
    for (const mpq_class& x : exact) zero = zero || x == 0;
    const vo::NativeResult r = dispatch("routh_hurwitz", {{"coefficients", c}});
    if (const auto* e = std::get_if<vo::NativeError>(&r)) {
        EXPECT_TRUE(zero || e->unreliable) << own_text_of(c) << e->message;
        refused += !zero;
        return zero || e->unreliable;
    }
    EXPECT_FALSE(zero) << own_text_of(c);
    const Vec got = list(r, "first_column");
    if (got.size() != exact.size()) return false;
    int changes = 0;
    bool right = true;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (i + 1 < exact.size() && (exact[i] > 0) != (exact[i + 1] > 0)) ++changes;
        if (!own_digits_kept(got[i], own_big_of(exact[i]))) {
            right = false;
            ADD_FAILURE() << own_text_of(c) << "entry " << i << " is " << got[i] << ", exact "
                          << proc_test::nearest_double(exact[i]);
        }
    }
    EXPECT_EQ(output(r, "rhp_roots"), changes) << own_text_of(c);
    EXPECT_LE(residual(r), 1e-9) << own_text_of(c);
    return right && output(r, "rhp_roots") == changes;
}

// The issue's three, and cubics s^3 + a s^2 + b s + a b (1 + d) and quartics
// (s^2 + c s + e)(s^2 + b) moved off the axis by d from 1e-16 to 1e-6, at time
// scales 1e-4 to 1e4: an entry of the first column then cancels to d of its
// terms, and must still be shown within 1e-9 of itself.
TEST(ControlOwnDigits, RouthEntriesThatCancelKeepTheirDigits) {
    int cases = 0;
    int failed = 0;
    int refused = 0;
    for (const Vec& c : {Vec{1, 1.000000002, 9.000000002, 9.0}, Vec{1, 0.7, 0.1, 0.0700000000000001},
                         Vec{1, 1, 10000000000.0001, 10000000000}}) {
        ++cases;
        failed += !own_routh_answer(c, refused);
    }
    std::mt19937_64 rng(70);
    const auto short_decimal = [&](double size) {
        const int digits = std::uniform_int_distribution<int>(100, 999)(rng);
        const int decade = static_cast<int>(std::floor(std::log10(size)));
        return proc_test::Decimal{digits, decade - 2}.exact();
    };
    for (int trial = 0; trial < 1200; ++trial) {
        const double scale = std::pow(10.0, trial % 9 - 4);
        const double d = std::pow(10.0, -16.0 + 10.0 * std::uniform_real_distribution<double>(0, 1)(rng));
        const mpq_class shift = 1 + mpq_class(trial % 2 ? d : -d);
        const mpq_class a = short_decimal(scale);
        const mpq_class b = short_decimal(scale * scale);
        std::vector<mpq_class> p;
        if (trial % 3 != 2) {
            p = {1, a, b, a * b * shift};
        } else {
            const mpq_class e = short_decimal(scale * scale);
            p = {1, a, e + b, a * b, e * b * shift};
        }
        Vec c;
        for (const mpq_class& x : p) c.push_back(std::strtod(fmt::format("{:.15g}", proc_test::nearest_double(x)).c_str(), nullptr));
        ++cases;
        failed += !own_routh_answer(c, refused);
    }
    std::printf("[ ROUTH    ] %d of %d failed, %d refused in words\n", failed, cases, refused);
}

}  // namespace
}  // namespace ee
