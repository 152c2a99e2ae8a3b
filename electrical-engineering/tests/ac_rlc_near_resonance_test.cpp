// RLC impedance with the frequency typed a hair from resonance, where the
// two reactive terms cancel: |Z|, the phase and each part of Z held to 1e-9
// of their own exact values, worked out in MPFR with pi from the decimals
// typed (each input's shortest spelling).
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::compute;
using proc_test::own_digits_miss;
using proc_test::response_number;
using proc_test::shortest_fraction;
using proc_test::text_input;
using proc_test::WideFloat;

constexpr mpfr_prec_t kResonanceOracleBits = 1024;

// The exact outputs of an RLC impedance, rounded to doubles.
struct RlcExact {
    double impedance, phase_deg, real, imag;
};

// Z of the series or parallel circuit at the decimals typed for R, L, C and f.
RlcExact rlc_exact(bool series, double R, double L, double C, double f) {
    WideFloat w(kResonanceOracleBits), XL(kResonanceOracleBits), XC(kResonanceOracleBits);
    WideFloat re(kResonanceOracleBits), im(kResonanceOracleBits), t(kResonanceOracleBits);
    mpfr_const_pi(w.get(), MPFR_RNDN);
    mpfr_mul_ui(w.get(), w.get(), 2, MPFR_RNDN);
    mpfr_mul_q(w.get(), w.get(), shortest_fraction(f).get_mpq_t(), MPFR_RNDN);
    const mpq_class r = shortest_fraction(R);
    if (series) {
        // Z = R + j (w L - 1 / (w C)).
        mpfr_mul_q(XL.get(), w.get(), shortest_fraction(L).get_mpq_t(), MPFR_RNDN);
        mpfr_mul_q(XC.get(), w.get(), shortest_fraction(C).get_mpq_t(), MPFR_RNDN);
        mpfr_ui_div(XC.get(), 1, XC.get(), MPFR_RNDN);
        mpfr_sub(im.get(), XL.get(), XC.get(), MPFR_RNDN);
        mpfr_set_q(re.get(), r.get_mpq_t(), MPFR_RNDN);
    } else {
        // Y = 1 / R + j (w C - 1 / (w L)), Z = conj(Y) / |Y|^2.
        mpfr_mul_q(XL.get(), w.get(), shortest_fraction(C).get_mpq_t(), MPFR_RNDN);
        mpfr_mul_q(XC.get(), w.get(), shortest_fraction(L).get_mpq_t(), MPFR_RNDN);
        mpfr_ui_div(XC.get(), 1, XC.get(), MPFR_RNDN);
        mpfr_sub(im.get(), XL.get(), XC.get(), MPFR_RNDN);
        const mpq_class g = 1 / r;
        mpfr_set_q(re.get(), g.get_mpq_t(), MPFR_RNDN);
        mpfr_hypot(t.get(), re.get(), im.get(), MPFR_RNDN);
        mpfr_sqr(t.get(), t.get(), MPFR_RNDN);
        mpfr_div(re.get(), re.get(), t.get(), MPFR_RNDN);
        mpfr_div(im.get(), im.get(), t.get(), MPFR_RNDN);
        mpfr_neg(im.get(), im.get(), MPFR_RNDN);
    }
    RlcExact out{};
    mpfr_hypot(t.get(), re.get(), im.get(), MPFR_RNDN);
    out.impedance = t.nearest();
    mpfr_atan2(t.get(), im.get(), re.get(), MPFR_RNDN);
    mpfr_mul_ui(t.get(), t.get(), 180, MPFR_RNDN);
    mpfr_const_pi(XL.get(), MPFR_RNDN);
    mpfr_div(t.get(), t.get(), XL.get(), MPFR_RNDN);
    out.phase_deg = t.nearest();
    out.real = re.nearest();
    out.imag = im.nearest();
    return out;
}

// The resonant frequency 1 / (2 pi sqrt(L C)) of the decimals typed, times
// (1 + offset), as a decimal text of `digits` significant digits.
std::string detuned_frequency(double L, double C, double offset, int digits) {
    WideFloat f(kResonanceOracleBits), pi(kResonanceOracleBits);
    const mpq_class LC = shortest_fraction(L) * shortest_fraction(C);
    mpfr_set_q(f.get(), LC.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(f.get(), f.get(), MPFR_RNDN);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    mpfr_mul(f.get(), f.get(), pi.get(), MPFR_RNDN);
    mpfr_mul_ui(f.get(), f.get(), 2, MPFR_RNDN);
    mpfr_ui_div(f.get(), 1, f.get(), MPFR_RNDN);
    mpfr_set_d(pi.get(), offset, MPFR_RNDN);
    mpfr_add_ui(pi.get(), pi.get(), 1, MPFR_RNDN);
    mpfr_mul(f.get(), f.get(), pi.get(), MPFR_RNDN);
    char text[64];
    mpfr_snprintf(text, sizeof text, "%.*Re", digits - 1, f.get());
    return text;
}

// Judges one circuit through the engine against the exact Z.
void judge_rlc(proc_test::Tally& tally, bool series, const std::string& R, const std::string& L, const std::string& C,
               const std::string& f) {
    const char* key = series ? "series_rlc_impedance" : "parallel_rlc_impedance";
    const vo::Response r = compute(key, {text_input("R", R.c_str()), text_input("L", L.c_str()),
                                         text_input("C", C.c_str()), text_input("f", f.c_str())});
    const std::string what = fmt::format("{} R {} L {} C {} f {}", key, R, L, C, f);
    if (r.outcome != "SOLVED") {
        tally.add(what, r.outcome + " " + r.message);
        return;
    }
    const RlcExact exact = rlc_exact(series, std::stod(R), std::stod(L), std::stod(C), std::stod(f));
    tally.add(what, own_digits_miss("impedance", response_number(r, "impedance"), exact.impedance) +
                        own_digits_miss("phase_deg", response_number(r, "phase_deg"), exact.phase_deg) +
                        own_digits_miss("real", response_number(r, "real"), exact.real) +
                        own_digits_miss("imag", response_number(r, "imag"), exact.imag));
}

// L and C in henries and farads, typed as SI decimals.
const std::pair<const char*, const char*> kTanks[] = {
    {"0.001", "4.7e-05"}, {"0.01", "1e-06"}, {"0.1", "0.0001"}, {"1e-06", "1e-09"}, {"0.0022", "3.3e-08"}};

TEST(RlcNearResonance, PartsPhaseAndSizeKeepTheirOwnDigits) {
    const char* resistances[] = {"0", "0.001", "1", "10", "100", "1000"};
    proc_test::Tally tally;
    for (const auto& [L, C] : kTanks)
        for (int exponent = 4; exponent <= 10; ++exponent)
            for (const double sign : {-1.0, 1.0})
                for (const int digits : {15, 17}) {
                    const double offset = sign * std::pow(10.0, -exponent);
                    const std::string f = detuned_frequency(std::stod(L), std::stod(C), offset, digits);
                    for (const char* R : resistances) {
                        judge_rlc(tally, true, R, L, C, f);
                        if (std::string(R) != "0") judge_rlc(tally, false, R, L, C, f);
                    }
                }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Typed to 16 to 18 digits on resonance itself the frequency still misses it,
// pi being irrational: without R the series circuit is a pure reactance of
// +-90 degrees, never a short of 0 ohm.
TEST(RlcNearResonance, ResonanceTypedToTheLastDigitIsStillAReactance) {
    proc_test::Tally tally;
    for (const auto& [L, C] : kTanks)
        for (const int digits : {16, 17, 18}) {
            const std::string f = detuned_frequency(std::stod(L), std::stod(C), 0.0, digits);
            judge_rlc(tally, true, "0", L, C, f);
            judge_rlc(tally, true, "10", L, C, f);
            judge_rlc(tally, false, "10", L, C, f);
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
    const vo::Response r =
        compute("series_rlc_impedance", {text_input("R", "0 ohm"), text_input("L", "10 mH"), text_input("C", "1 uF"),
                                         text_input("f", "1591.5494309189535 Hz")});
    EXPECT_EQ(response_number(r, "phase_deg"), 90.0);
    EXPECT_GT(response_number(r, "impedance"), 0.0);
}

TEST(RlcNearResonance, WorkedCasesInTheirUnits) {
    // The exact imaginary parts, from the decimals typed.
    const vo::Response parallel = compute(
        "parallel_rlc_impedance",
        {text_input("R", "10 ohm"), text_input("L", "1 mH"), text_input("C", "47 uF"), text_input("f", "734.127 Hz")});
    EXPECT_EQ(parallel.outcome, "SOLVED");
    EXPECT_NEAR(response_number(parallel, "imag"), 5.6532161667682743e-7, 1e-9 * 5.6532161667682743e-7);
    const vo::Response series = compute(
        "series_rlc_impedance",
        {text_input("R", "10 ohm"), text_input("L", "1 mH"), text_input("C", "47 uF"), text_input("f", "734.127 Hz")});
    EXPECT_EQ(series.outcome, "SOLVED");
    EXPECT_NEAR(response_number(series, "imag"), -1.2028119503762e-7, 1e-9 * 1.2028119503762e-7);
}

// The table's judge fails an answer a tenth of a millionth off its own value.
TEST(RlcNearResonance, TheJudgeCatchesADigitOff) {
    EXPECT_EQ(own_digits_miss("imag", 1.0000001e-7, 1e-7).empty(), false);
    EXPECT_EQ(own_digits_miss("imag", 0.0, 1e-300).empty(), false);
    EXPECT_EQ(own_digits_miss("imag", 1e-7 * (1 + 1e-10), 1e-7).empty(), true);
}

}  // namespace
}  // namespace ee
