// Power-factor correction with the target typed a hair above the present
// factor, where tan(phi1) - tan(phi2) cancels: the capacitance and the
// reactive powers held to 1e-9 of their own exact values, worked out in MPFR
// from the decimals typed.
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::compute;
using proc_test::Decimal;
using proc_test::own_digits_miss;
using proc_test::response_number;
using proc_test::text_input;
using proc_test::WideFloat;

// Subtracting the two reactive powers costs about 28 leading bits at 0.8 with a step of 1e-9, so
// this leaves far more than the 53 bits of the doubles being compared.
constexpr mpfr_prec_t kCorrectionOracleBits = 512;

// P tan(acos(pf)) = P sqrt(1 - pf^2) / pf, into q.
void reactive_power_exact(WideFloat& q, const mpq_class& P, const mpq_class& pf) {
    // Formed as an exact fraction, so nothing is lost when pf is close to 1. pf must be above 0
    // and at most 1: zero would divide by zero below, and above 1 the root is NaN. For P = 10000
    // and pf = 4/5 this is 9/25, the root is 3/5, the scale is 12500 and q becomes 7500.
    const mpq_class below = 1 - pf * pf;
    mpfr_set_q(q.get(), below.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(q.get(), q.get(), MPFR_RNDN);
    const mpq_class scale = P / pf;
    mpfr_mul_q(q.get(), q.get(), scale.get_mpq_t(), MPFR_RNDN);
}

TEST(PowerFactorNearTarget, CapacitanceKeepsItsOwnDigits) {
    struct Supply {
        Decimal P, V, f;
    };
    const Supply supplies[] = {
        {{10000, 0}, {230, 0}, {50, 0}}, {{1, 3}, {120, 0}, {60, 0}}, {{47, -2}, {11, 3}, {400, 0}}};
    // The largest step added below is 1e-3, so even 0.99 only reaches 0.991 and the radicand stays
    // positive.
    const Decimal presents[] = {{1, -6}, {5, -2},  {3, -1}, {5, -1},  {7, -1},
                                {8, -1}, {85, -2}, {9, -1}, {95, -2}, {99, -2}};
    proc_test::Tally tally;
    for (const Supply& s : supplies)
        for (const Decimal& pf1 : presents)
            for (int exponent = 3; exponent <= 9; ++exponent) {
                // Added in decimal, so the text typed and the fraction given to the oracle are the
                // same number, which a sum of doubles would not guarantee.
                const Decimal pf2 = proc_test::decimal_sum(pf1, {1, -exponent});
                const vo::Response r = compute(
                    "power_factor_correction",
                    {text_input("P", (s.P.text() + " W").c_str()), text_input("V", (s.V.text() + " V").c_str()),
                     text_input("f", (s.f.text() + " Hz").c_str()), text_input("pf_initial", pf1.text().c_str()),
                     text_input("pf_target", pf2.text().c_str())});
                const std::string what = fmt::format("P {} V {} f {} pf {} to {}", s.P.text(), s.V.text(), s.f.text(),
                                                     pf1.text(), pf2.text());
                // An unsolved case has no outputs to compare, so its outcome is recorded and the
                // sweep goes on.
                if (r.outcome != "SOLVED") {
                    tally.add(what, r.outcome + " " + r.message);
                    continue;
                }
                WideFloat Q1(kCorrectionOracleBits), Q2(kCorrectionOracleBits), Qc(kCorrectionOracleBits);
                WideFloat C(kCorrectionOracleBits), C_uF(kCorrectionOracleBits);
                reactive_power_exact(Q1, s.P.exact(), pf1.exact());
                reactive_power_exact(Q2, s.P.exact(), pf2.exact());
                mpfr_sub(Qc.get(), Q1.get(), Q2.get(), MPFR_RNDN);
                // C = Qc / (2 pi f V^2).
                mpfr_const_pi(C.get(), MPFR_RNDN);
                // Kept exact, leaving pi as the only irrational factor. C holds pi, then the whole
                // denominator, then the quotient, so these steps cannot be reordered.
                const mpq_class fV2 = 2 * s.f.exact() * s.V.exact() * s.V.exact();
                mpfr_mul_q(C.get(), C.get(), fV2.get_mpq_t(), MPFR_RNDN);
                mpfr_div(C.get(), Qc.get(), C.get(), MPFR_RNDN);
                // Scaled from the wide C rather than from its nearest double, which would add a
                // rounding.
                mpfr_mul_ui(C_uF.get(), C.get(), 1000000, MPFR_RNDN);
                // A match yields an empty string, so the joined text names just the outputs that
                // miss.
                tally.add(what, own_digits_miss("C", response_number(r, "C"), C.nearest()) +
                                    own_digits_miss("C_uF", response_number(r, "C_uF"), C_uF.nearest()) +
                                    own_digits_miss("Qc", response_number(r, "Qc"), Qc.nearest()) +
                                    own_digits_miss("Q_initial", response_number(r, "Q_initial"), Q1.nearest()) +
                                    own_digits_miss("Q_final", response_number(r, "Q_final"), Q2.nearest()));
            }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// A target a billionth above 0.8, at 10 kW, 230 V and 50 Hz.
TEST(PowerFactorNearTarget, AHairAboveEightTenths) {
    const vo::Response r = compute("power_factor_correction",
                                   {text_input("P", "10 kW"), text_input("V", "230 V"), text_input("f", "50 Hz"),
                                    text_input("pf_initial", "0.8"), text_input("pf_target", "0.800000001")});
    ASSERT_EQ(r.outcome, "SOLVED") << r.message;
    WideFloat Q1(kCorrectionOracleBits), Q2(kCorrectionOracleBits), C(kCorrectionOracleBits);
    // Both fractions are already in lowest terms, which GMP arithmetic expects and this
    // constructor does not ensure.
    reactive_power_exact(Q1, 10000, mpq_class(4, 5));
    reactive_power_exact(Q2, 10000, mpq_class(800000001, 1000000000));
    // Q1 now holds the difference, about 2.6e-5 left from 7500.
    mpfr_sub(Q1.get(), Q1.get(), Q2.get(), MPFR_RNDN);
    mpfr_const_pi(C.get(), MPFR_RNDN);
    mpfr_mul_ui(C.get(), C.get(), 2 * 50 * 230 * 230, MPFR_RNDN);
    mpfr_div(C.get(), Q1.get(), C.get(), MPFR_RNDN);
    EXPECT_EQ(own_digits_miss("C", response_number(r, "C"), C.nearest()), "");
}

}  // namespace
}  // namespace ee
