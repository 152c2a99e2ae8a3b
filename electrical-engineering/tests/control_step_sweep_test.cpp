// second_order_step over light damping at every scale of the natural
// frequency: zeta 1e-16 to 1e-5 against wn 1e-300 to 1e300 rad/s, and the
// edge where the settling time, about ln 50 / (zeta wn), meets the largest
// double. Every output is judged against its own exact value in MPFR for
// the decimals typed: where each lies in the doubles the answer is given,
// each output within 1e-9 of its exact value; where one lies beyond, the
// refusal names it.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>
#include <mpfr.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "mpfr_support.h"
#include "sweep_sample.h"

namespace ee {
namespace step_sweep_test {

using namespace control_test;
using proc_test::WideFloat;

constexpr mpfr_prec_t kSweepBits = 192;

// The exact outputs of the standard second-order step for zeta and wn as
// typed, in the order of their names.
struct SweepExact {
    std::vector<std::string> names{"percent_overshoot", "overshoot", "peak_time", "rise_time",
                                   "t10", "t90", "settling_time", "damped_frequency"};
    std::vector<double> values;     // rounded to the nearest double, or infinite
    std::vector<std::string> words{"percent overshoot", "overshoot", "peak time", "rise time",
                                   "t10", "t90", "settling time", "damped frequency"};
};

struct SweepShape {
    WideFloat zeta{kSweepBits}, wn{kSweepBits}, beta{kSweepBits}, wd{kSweepBits}, pi{kSweepBits}, weight{kSweepBits};
    SweepShape(const mpq_class& z, const mpq_class& w) {
        mpfr_set_q(zeta.get(), z.get_mpq_t(), MPFR_RNDN);
        mpfr_set_q(wn.get(), w.get_mpq_t(), MPFR_RNDN);
        mpfr_sqr(beta.get(), zeta.get(), MPFR_RNDN);
        mpfr_ui_sub(beta.get(), 1, beta.get(), MPFR_RNDN);
        mpfr_sqrt(beta.get(), beta.get(), MPFR_RNDN);
        mpfr_mul(wd.get(), wn.get(), beta.get(), MPFR_RNDN);
        mpfr_const_pi(pi.get(), MPFR_RNDN);
        mpfr_div(weight.get(), zeta.get(), beta.get(), MPFR_RNDN);
    }

    // The error 1 - y at the phase theta = wd t: e^(-zeta theta / beta)
    // (cos theta + zeta / beta sin theta); k pi added to a phase phi.
    void error_at(mpfr_ptr out, mpfr_srcptr k_pi, mpfr_srcptr phi) {
        WideFloat theta(kSweepBits), s(kSweepBits), c(kSweepBits), decay(kSweepBits);
        mpfr_add(theta.get(), k_pi, phi, MPFR_RNDN);
        mpfr_mul(decay.get(), theta.get(), weight.get(), MPFR_RNDN);
        mpfr_neg(decay.get(), decay.get(), MPFR_RNDN);
        mpfr_exp(decay.get(), decay.get(), MPFR_RNDN);
        mpfr_sin_cos(s.get(), c.get(), theta.get(), MPFR_RNDN);
        mpfr_mul(s.get(), s.get(), weight.get(), MPFR_RNDN);
        mpfr_add(s.get(), s.get(), c.get(), MPFR_RNDN);
        mpfr_mul(out, s.get(), decay.get(), MPFR_RNDN);
    }

    // The time t = theta / wd of the phase in [lo, hi] where f falls
    // through 0, by halving.
    template <class F>
    void phase_root(mpfr_ptr out, mpfr_srcptr lo_in, mpfr_srcptr hi_in, const F& positive) {
        WideFloat lo(kSweepBits), hi(kSweepBits);
        mpfr_set(lo.get(), lo_in, MPFR_RNDN);
        mpfr_set(hi.get(), hi_in, MPFR_RNDN);
        for (int step = 0; step < 64; ++step) {
            mpfr_add(out, lo.get(), hi.get(), MPFR_RNDN);
            mpfr_div_2ui(out, out, 1, MPFR_RNDN);
            mpfr_set(positive(out) ? lo.get() : hi.get(), out, MPFR_RNDN);
        }
    }
};

double sweep_nearest(mpfr_srcptr x) { return mpfr_get_d(x, MPFR_RNDN); }

// The decimal typed, as an exact fraction; a subnormal one too.
mpq_class sweep_typed(const std::string& text) {
    return proc_test::shortest_fraction(std::strtod(text.c_str(), nullptr));
}

SweepExact sweep_exact(const mpq_class& z, const mpq_class& w) {
    SweepShape s(z, w);
    SweepExact out;
    WideFloat x(kSweepBits), zero(kSweepBits), lo(kSweepBits), hi(kSweepBits), t10(kSweepBits), t90(kSweepBits),
        k_pi(kSweepBits), e(kSweepBits);
    mpfr_set_ui(zero.get(), 0, MPFR_RNDN);
    // Overshoot e^(-zeta pi / beta), in percent too.
    mpfr_mul(x.get(), s.weight.get(), s.pi.get(), MPFR_RNDN);
    mpfr_neg(x.get(), x.get(), MPFR_RNDN);
    mpfr_exp(x.get(), x.get(), MPFR_RNDN);
    mpfr_mul_ui(e.get(), x.get(), 100, MPFR_RNDN);
    out.values.push_back(sweep_nearest(e.get()));
    out.values.push_back(sweep_nearest(x.get()));
    mpfr_div(x.get(), s.pi.get(), s.wd.get(), MPFR_RNDN);
    out.values.push_back(sweep_nearest(x.get()));
    // The 10 % and 90 % crossings before the first peak, where y rises.
    for (const auto& [level, into] : {std::pair{10u, t10.get()}, std::pair{90u, t90.get()}}) {
        s.phase_root(into, zero.get(), s.pi.get(), [&](mpfr_srcptr phi) {
            s.error_at(e.get(), zero.get(), phi);
            // 1 - error - level / 100 < 0 before the crossing.
            mpfr_ui_sub(e.get(), 1, e.get(), MPFR_RNDN);
            mpfr_mul_ui(e.get(), e.get(), 100, MPFR_RNDN);
            return mpfr_cmp_ui(e.get(), level) < 0;
        });
        mpfr_div(into, into, s.wd.get(), MPFR_RNDN);
    }
    mpfr_sub(x.get(), t90.get(), t10.get(), MPFR_RNDN);
    out.values.push_back(sweep_nearest(x.get()));
    out.values.push_back(sweep_nearest(t10.get()));
    out.values.push_back(sweep_nearest(t90.get()));
    // The last peak k above the band: the largest k with
    // e^(-zeta k pi / beta) > 0.02, that is k < ln 50 beta / (zeta pi).
    mpfr_set_ui(x.get(), 50, MPFR_RNDN);
    mpfr_log(x.get(), x.get(), MPFR_RNDN);
    mpfr_div(x.get(), x.get(), s.weight.get(), MPFR_RNDN);
    mpfr_div(x.get(), x.get(), s.pi.get(), MPFR_RNDN);
    mpfr_ceil(x.get(), x.get());
    mpfr_sub_ui(x.get(), x.get(), 1, MPFR_RNDN);
    mpfr_mul(k_pi.get(), x.get(), s.pi.get(), MPFR_RNDN);
    // Then the crossing of the band before the error's next zero, at the
    // phase pi / 2 + asin zeta past the peak.
    mpfr_asin(hi.get(), s.zeta.get(), MPFR_RNDN);
    mpfr_div_2ui(lo.get(), s.pi.get(), 1, MPFR_RNDN);
    mpfr_add(hi.get(), hi.get(), lo.get(), MPFR_RNDN);
    s.phase_root(x.get(), zero.get(), hi.get(), [&](mpfr_srcptr phi) {
        s.error_at(e.get(), k_pi.get(), phi);
        mpfr_abs(e.get(), e.get(), MPFR_RNDN);
        mpfr_mul_ui(e.get(), e.get(), 50, MPFR_RNDN);
        return mpfr_cmp_ui(e.get(), 1) > 0;
    });
    mpfr_add(x.get(), x.get(), k_pi.get(), MPFR_RNDN);
    mpfr_div(x.get(), x.get(), s.wd.get(), MPFR_RNDN);
    out.values.push_back(sweep_nearest(x.get()));
    out.values.push_back(sweep_nearest(s.wd.get()));
    return out;
}

// What the sweep found wrong with one answer, empty when nothing.
std::string sweep_judge(const std::string& zeta, const std::string& wn) {
    const SweepExact exact = sweep_exact(sweep_typed(zeta), sweep_typed(wn));
    const vo::Response r = proc_test::compute(
        "second_order_step", {proc_test::text_input("zeta", zeta.c_str()), proc_test::text_input("wn", wn.c_str())});
    std::size_t beyond = exact.values.size();
    for (std::size_t i = 0; i < exact.values.size(); ++i)
        if (std::isinf(exact.values[i]) && beyond == exact.values.size()) beyond = i;
    for (const double v : exact.values)
        if (v != 0.0 && std::fabs(v) < DBL_MIN) return "an output below the doubles; no such case is meant";
    if (beyond < exact.values.size()) {
        if (r.outcome == vo::outcome::kSolved) return "answered, though the " + exact.words[beyond] + " is beyond";
        if (r.message.find(exact.words[beyond]) == std::string::npos) return "refused as " + r.message;
        return "";
    }
    if (r.outcome != vo::outcome::kSolved) return "refused as " + r.message;
    std::string wrong;
    for (std::size_t i = 0; i < exact.names.size(); ++i)
        wrong += proc_test::own_digits_miss(exact.names[i].c_str(), proc_test::response_number(r, exact.names[i]),
                                            exact.values[i]);
    return wrong;
}

// The issue's own: zeta 1e-13 at 1.2e-150 rad/s, every output in the doubles
// (the settling time 3.26e163 s), was refused as beyond them.
TEST(ControlStepSweep, TheIssuesStepIsAnswered) {
    EXPECT_EQ(sweep_judge("1e-13", "1.2e-150"), "");
    EXPECT_EQ(sweep_judge("1e-13", "1.2e-100"), "");
}

TEST(ControlStepSweep, LightDampingAtEveryScaleAnswersWhatLiesInTheDoubles) {
    proc_test::Tally tally;
    std::vector<std::pair<std::string, std::string>> cases;
    for (int ze = -16; ze <= -5; ++ze)
        for (const char* zm : {"1", "3", "7.5"}) {
            const std::string zeta = fmt::format("{}e{}", zm, ze);
            for (int we = -300; we <= 300; we += 10)
                for (const char* wm : {"1.2", "4.7"}) cases.emplace_back(zeta, fmt::format("{}e{}", wm, we));
            // The edge: zeta wn near ln 50 / 1.8e308, about 2.2e-308, from
            // 1.5e-308 to 4e-308, where the settling time passes the
            // largest double; and below the normal doubles of zeta wn.
            for (const char* edge : {"1.5e-308", "2.1e-308", "2.17e-308", "2.18e-308", "2.2e-308", "2.3e-308",
                                     "3e-308", "4e-308"}) {
                const mpq_class w = sweep_typed(edge) / sweep_typed(zeta);
                const double wn = proc_test::nearest_double(w);
                if (wn >= 1e-300) cases.emplace_back(zeta, fmt::format("{}", wn));
            }
        }
    for (const auto& [zeta, wn] : sweep::sampled(cases)) tally.add("zeta " + zeta + " wn " + wn, sweep_judge(zeta, wn));
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace step_sweep_test
}  // namespace ee
