// phase_margin of 10/(s (s + 1) (s/a + 1)) for a from 1 to 1e300: the far
// pole puts roots of |N(jw)|^2 - |D(jw)|^2 near w = a while the crossover
// stays near 3 rad/s. Where the search can hold those roots it answers, as
// gain_margin does for the same loop, within 1e-12 of MPFR on the doubles
// typed; where it cannot it says so in its own words, never the bare
// refusal of a value past the doubles that names nothing.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "../../vo-engine/tests/big_float.h"
#include "procedure_support.h"

namespace ee {
namespace {

using SpreadBig = vo::testing::BigOf<256>;

// The gain crossover w of 10/(c3 s^3 + c2 s^2 + s) and its phase margin
// 180 + arg G(jw) in degrees, on the doubles given: |D(jw)|^2 =
// (c2 w^2)^2 + (w - c3 w^3)^2 rises through 100 once on [1, 10] for the
// coefficients below, found by bisection.
std::pair<double, double> exact_margin(double c3, double c2) {
    const auto size_squared = [&](const SpreadBig& w) {
        const SpreadBig re = SpreadBig(c2) * w * w;
        const SpreadBig im = w - SpreadBig(c3) * w * w * w;
        return re * re + im * im;
    };
    SpreadBig lo(1.0), hi(10.0);
    for (int i = 0; i < 240; ++i) {
        const SpreadBig mid = (lo + hi) / SpreadBig(2.0);
        if (mpfr_cmp_d(size_squared(mid).get(), 100.0) < 0) lo = mid;
        else hi = mid;
    }
    // G = 10/D, D = -c2 w^2 + j (w - c3 w^3): the margin is the angle of
    // -G, atan2(Im D, -Re D) turned to degrees.
    SpreadBig angle, pi;
    const SpreadBig re = SpreadBig(0.0) - SpreadBig(c2) * lo * lo;
    const SpreadBig im = lo - SpreadBig(c3) * lo * lo * lo;
    mpfr_atan2(angle.get(), im.get(), (SpreadBig(0.0) - re).get(), MPFR_RNDN);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    const SpreadBig degrees = angle * SpreadBig(180.0) / pi;
    return {mpfr_get_d(lo.get(), MPFR_RNDN), mpfr_get_d(degrees.get(), MPFR_RNDN)};
}

TEST(PhaseMarginSpread, AnswersOrSaysWhyForAFarPole) {
    int failed = 0;
    int answered = 0;
    for (int e = 0; e <= 300; e += 10) {
        const double c3 = 1.0 / std::pow(10.0, e);
        const double c2 = 1.0 + c3;
        const std::string request =
            fmt::format(R"({{"key":"phase_margin","inputs":{{"num":"10","den":"{:.17g}, {:.17g}, 1, 0"}}}})", c3, c2);
        const vo::Response r = proc_test::compute_request(request);
        const auto [w, pm] = exact_margin(c3, c2);
        std::string fault;
        if (r.outcome == "SOLVED") {
            ++answered;
            const double got_pm = proc_test::response_number(r, "phase_margin");
            const double got_w = proc_test::response_number(r, "gain_crossover");
            if (!(std::fabs(got_pm - pm) <= 1e-12 * std::fabs(pm)) || !(std::fabs(got_w - w) <= 1e-12 * w))
                fault = fmt::format("phase margin {} at {} rad/s, exact {} at {}", got_pm, got_w, pm, w);
        } else if (r.message.find("the roots of |N(jw)|^2 - |D(jw)|^2 span too many decades") == std::string::npos) {
            fault = r.outcome + " " + r.message;
        }
        std::printf("[ SPREAD   ] a = 1e%d: %s\n", e, fault.empty() ? r.outcome.c_str() : fault.c_str());
        if (!fault.empty()) {
            ++failed;
            ADD_FAILURE() << request << ": " << fault;
        }
    }
    std::printf("[ SPREAD   ] %d of 31 failed, %d answered\n", failed, answered);
    // At least up to a = 1e200 the search holds every root.
    EXPECT_GE(answered, 21);
}

}  // namespace
}  // namespace ee
