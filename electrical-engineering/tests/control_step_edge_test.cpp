// The second-order step response where a peak of its error grazes the 2 %
// band: the settling time against MPFR on the decimals typed for zeta and wn.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "sweep_sample.h"

namespace ee {
namespace step_edge_test {

using namespace control_test;

constexpr mpfr_prec_t kBits = 320;

// An mpfr_t at kBits.
struct Big {
    mpfr_t x;
    Big() { mpfr_init2(x, kBits); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    ~Big() { mpfr_clear(x); }
};

// The decimal typed for a double: its shortest spelling, as a fraction.
mpq_class typed(double x) {
    char text[64];
    char* const end = std::to_chars(text, text + sizeof text - 1, x).ptr;
    *end = '\0';
    std::string digits;
    long exponent = 0;
    bool fraction = false;
    for (const char* p = text; p != end; ++p) {
        if (*p == 'e') {
            exponent += std::strtol(p + 1, nullptr, 10);
            break;
        }
        if (*p == '.') {
            fraction = true;
            continue;
        }
        digits += *p;
        if (fraction) --exponent;
    }
    mpq_class q(mpz_class(digits, 10));
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
    if (exponent >= 0) return q * ten;
    return q / ten;
}

// The response's constants for zeta and wn as typed.
struct Shape {
    Big zeta, beta, sigma, wd, pi;
    Shape(double z, double w) {
        const mpq_class zq = typed(z);
        const mpq_class wq = typed(w);
        mpfr_set_q(zeta.x, zq.get_mpq_t(), MPFR_RNDN);
        mpfr_sqr(beta.x, zeta.x, MPFR_RNDN);
        mpfr_ui_sub(beta.x, 1, beta.x, MPFR_RNDN);
        mpfr_sqrt(beta.x, beta.x, MPFR_RNDN);
        mpfr_mul_q(sigma.x, zeta.x, wq.get_mpq_t(), MPFR_RNDN);
        mpfr_mul_q(wd.x, beta.x, wq.get_mpq_t(), MPFR_RNDN);
        mpfr_const_pi(pi.x, MPFR_RNDN);
    }

    // |1 - y(t)| - 0.02.
    void band_gap(mpfr_t out, mpfr_srcptr t) const {
        Big phase, decay, s, c;
        mpfr_mul(phase.x, wd.x, t, MPFR_RNDN);
        mpfr_mul(decay.x, sigma.x, t, MPFR_RNDN);
        mpfr_neg(decay.x, decay.x, MPFR_RNDN);
        mpfr_exp(decay.x, decay.x, MPFR_RNDN);
        mpfr_sin_cos(s.x, c.x, phase.x, MPFR_RNDN);
        mpfr_mul(s.x, s.x, zeta.x, MPFR_RNDN);
        mpfr_div(s.x, s.x, beta.x, MPFR_RNDN);
        mpfr_add(s.x, s.x, c.x, MPFR_RNDN);
        mpfr_mul(out, s.x, decay.x, MPFR_RNDN);
        mpfr_abs(out, out, MPFR_RNDN);
        mpfr_set_ui(c.x, 1, MPFR_RNDN);
        mpfr_div_ui(c.x, c.x, 50, MPFR_RNDN);
        mpfr_sub(out, out, c.x, MPFR_RNDN);
    }

    // The last time the response leaves the band: after the last peak k of
    // the error above it (its height e^(-zeta k pi / beta)), before the next
    // zero of the error, by bisection at kBits.
    double settling_time() const {
        long k = 0;
        Big height, t, lo, hi, gap;
        for (;; ++k) {
            mpfr_mul_si(height.x, pi.x, -(k + 1), MPFR_RNDN);
            mpfr_mul(height.x, height.x, zeta.x, MPFR_RNDN);
            mpfr_div(height.x, height.x, beta.x, MPFR_RNDN);
            mpfr_exp(height.x, height.x, MPFR_RNDN);
            mpfr_mul_ui(height.x, height.x, 50, MPFR_RNDN);
            if (mpfr_cmp_ui(height.x, 1) <= 0) break;
        }
        mpfr_mul_si(lo.x, pi.x, k, MPFR_RNDN);
        mpfr_div(lo.x, lo.x, wd.x, MPFR_RNDN);
        mpfr_asin(hi.x, zeta.x, MPFR_RNDN);
        mpfr_div_ui(t.x, pi.x, 2, MPFR_RNDN);
        mpfr_add(hi.x, hi.x, t.x, MPFR_RNDN);
        mpfr_mul_si(t.x, pi.x, k, MPFR_RNDN);
        mpfr_add(hi.x, hi.x, t.x, MPFR_RNDN);
        mpfr_div(hi.x, hi.x, wd.x, MPFR_RNDN);
        for (int step = 0; step < 160; ++step) {
            mpfr_add(t.x, lo.x, hi.x, MPFR_RNDN);
            mpfr_div_2ui(t.x, t.x, 1, MPFR_RNDN);
            band_gap(gap.x, t.x);
            mpfr_set(mpfr_sgn(gap.x) > 0 ? lo.x : hi.x, t.x, MPFR_RNDN);
        }
        return mpfr_get_d(lo.x, MPFR_RNDN);
    }
};

// The last peak of the error above the band, found from its count
// ln 50 beta / (zeta pi) and moved to the peak whose height e^(-zeta k pi /
// beta) is above 0.02 and whose next one is not; then the settling time
// after it as settling_time finds it. For counts far too many to walk.
double far_settling_time(const Shape& s) {
    Big count, height, t, lo, hi, gap;
    mpfr_set_ui(count.x, 50, MPFR_RNDN);
    mpfr_log(count.x, count.x, MPFR_RNDN);
    mpfr_mul(count.x, count.x, s.beta.x, MPFR_RNDN);
    mpfr_div(count.x, count.x, s.zeta.x, MPFR_RNDN);
    mpfr_div(count.x, count.x, s.pi.x, MPFR_RNDN);
    mpfr_floor(count.x, count.x);
    const auto above = [&](const mpfr_t k) {
        mpfr_mul(height.x, s.pi.x, k, MPFR_RNDN);
        mpfr_mul(height.x, height.x, s.zeta.x, MPFR_RNDN);
        mpfr_div(height.x, height.x, s.beta.x, MPFR_RNDN);
        mpfr_neg(height.x, height.x, MPFR_RNDN);
        mpfr_exp(height.x, height.x, MPFR_RNDN);
        mpfr_mul_ui(height.x, height.x, 50, MPFR_RNDN);
        return mpfr_cmp_ui(height.x, 1) > 0;
    };
    while (!above(count.x)) mpfr_sub_ui(count.x, count.x, 1, MPFR_RNDN);
    for (;;) {
        mpfr_add_ui(t.x, count.x, 1, MPFR_RNDN);
        if (!above(t.x)) break;
        mpfr_set(count.x, t.x, MPFR_RNDN);
    }
    mpfr_mul(lo.x, s.pi.x, count.x, MPFR_RNDN);
    mpfr_div(lo.x, lo.x, s.wd.x, MPFR_RNDN);
    mpfr_asin(hi.x, s.zeta.x, MPFR_RNDN);
    mpfr_div_ui(t.x, s.pi.x, 2, MPFR_RNDN);
    mpfr_add(hi.x, hi.x, t.x, MPFR_RNDN);
    mpfr_mul(t.x, s.pi.x, count.x, MPFR_RNDN);
    mpfr_add(hi.x, hi.x, t.x, MPFR_RNDN);
    mpfr_div(hi.x, hi.x, s.wd.x, MPFR_RNDN);
    for (int step = 0; step < 200; ++step) {
        mpfr_add(t.x, lo.x, hi.x, MPFR_RNDN);
        mpfr_div_2ui(t.x, t.x, 1, MPFR_RNDN);
        s.band_gap(gap.x, t.x);
        mpfr_set(mpfr_sgn(gap.x) > 0 ? lo.x : hi.x, t.x, MPFR_RNDN);
    }
    return mpfr_get_d(lo.x, MPFR_RNDN);
}

// The damping ratio whose peak k of the error lies on the band: zeta / beta
// = ln 50 / (k pi), rounded to the nearest double.
double zeta_on_the_band(long k) {
    Big r, one;
    mpfr_set_ui(r.x, 50, MPFR_RNDN);
    mpfr_log(r.x, r.x, MPFR_RNDN);
    mpfr_const_pi(one.x, MPFR_RNDN);
    mpfr_mul_si(one.x, one.x, k, MPFR_RNDN);
    mpfr_div(r.x, r.x, one.x, MPFR_RNDN);
    mpfr_sqr(one.x, r.x, MPFR_RNDN);
    mpfr_add_ui(one.x, one.x, 1, MPFR_RNDN);
    mpfr_sqrt(one.x, one.x, MPFR_RNDN);
    mpfr_div(r.x, r.x, one.x, MPFR_RNDN);
    return mpfr_get_d(r.x, MPFR_RNDN);
}

// The damping ratios within a few doubles of each of the first 40 peaks'
// edge, at three natural frequencies: the settling time is the last crossing
// of the band for zeta and wn as typed, to nine digits, and the answer
// passes its check. The case that was answered 17.148 s for 19.251 s is
// among them.
TEST(ControlStepEdge, PeaksThatGrazeTheBandAreTakenOnTheInputsAsTyped) {
    int cases = 0;
    int wrong = 0;
    std::size_t swept = 0;
    const auto one = [&](double zeta, double wn) {
        if (!sweep::taken(swept++)) return;
        ++cases;
        const double want = Shape(zeta, wn).settling_time();
        const auto r = dispatch("second_order_step", {{"zeta", zeta}, {"wn", wn}});
        const bool answered = std::holds_alternative<vo::ProcOutput>(r) && residual(r) <= 1e-9;
        const double got = answered ? output(r, "settling_time") : kNaN;
        if (!(std::fabs(got - want) <= 1e-9 * want) && ++wrong <= 10) {
            char text[160];
            std::snprintf(text, sizeof text, "zeta %.17g wn %.17g: settling time %.17g, exactly %.17g", zeta, wn,
                          got, want);
            ADD_FAILURE() << text << "; answered " << answer_text(r);
        }
    };
    one(0.20320903776974994, 1.0);
    for (long k = 1; k <= 40; ++k) {
        const double edge = zeta_on_the_band(k);
        double zeta = edge;
        for (int step = 0; step < 3; ++step) zeta = std::nextafter(zeta, 0.0);
        for (int step = 0; step < 7; ++step, zeta = std::nextafter(zeta, 1.0))
            for (const double wn : {1.0, 0.37, 2.5e3}) one(zeta, wn);
    }
    EXPECT_EQ(wrong, 0) << "of " << cases;
}

// Damping ratios swept densely from past where the peaks before the band
// are too many to count in doubles (2^53), down to 1e-18, up to 1e-6, three
// natural frequencies each: every ratio is answered, its settling time
// within a part in 1e9 of the last crossing for the inputs as typed, and
// its check passes. So no ratio is refused above one that is answered.
// Past 2^62 peaks the ratio is refused in words.
TEST(ControlStepEdge, TinyDampingIsAnsweredDownToTheLastCountablePeak) {
    std::vector<double> ratios;
    // The stretch where answers and refusals alternated, at its own density.
    for (int i = 0; i <= 88; ++i) ratios.push_back(5.7e-12 + i * (5.5e-11 - 5.7e-12) / 88);
    for (const double z : {1.43e-10, 1.4e-10, 1.5e-10, 1e-12, 1e-13, 1e-15, 1.5e-16, 1.4e-16, 1.3e-16, 1e-16,
                           1e-17, 1e-18})
        ratios.push_back(z);
    for (double z = 1e-18; z < 1e-6; z *= 1.37) ratios.push_back(z);
    std::vector<std::pair<double, double>> pairs;
    for (const double zeta : ratios)
        for (const double wn : {1.0, 0.37, 2.5e3}) pairs.emplace_back(zeta, wn);
    // Ratios whose settling time the doubles alone gave before.
    pairs.emplace_back(1e-11, 1.0);
    pairs.emplace_back(1.2452301911694613e-12, 3.2349356205411155);
    pairs.emplace_back(1.982407414215668e-13, 55.57691604109397);
    int cases = 0;
    int wrong = 0;
    for (const auto& [zeta, wn] : pairs) {
        ++cases;
        const double want = far_settling_time(Shape(zeta, wn));
        const auto r = dispatch("second_order_step", {{"zeta", zeta}, {"wn", wn}});
        const bool answered = std::holds_alternative<vo::ProcOutput>(r) && residual(r) <= 1e-9;
        const double got = answered ? output(r, "settling_time") : kNaN;
        if (!(std::fabs(got - want) <= 1e-9 * want) && ++wrong <= 10) {
            char text[160];
            std::snprintf(text, sizeof text, "zeta %.17g wn %.17g: settling time %.17g, exactly %.17g", zeta,
                          wn, got, want);
            ADD_FAILURE() << text << "; answered " << answer_text(r);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << cases;
    for (const double zeta : {1e-20, 2e-19})
        EXPECT_EQ(refusal(dispatch("second_order_step", {{"zeta", zeta}, {"wn", 1.0}})),
                  "the damping ratio is too small to find the settling time")
            << zeta;
}

}  // namespace step_edge_test
}  // namespace ee
