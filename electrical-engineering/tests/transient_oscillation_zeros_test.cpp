// An underdamped series RLC step response at times typed near the zeros of
// its oscillation, where sin(wd t) is a small difference of wd t and a
// multiple of pi, and near the troughs of vC in a sharply tuned circuit,
// where 1 - e^(-alpha t) (cos + alpha / wd sin) cancels: vC, i and i_mA held
// to 1e-9 of their own exact values, sign included, worked out in MPFR from
// the decimals typed.
#include <gmpxx.h>
#include <mpfr.h>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::shortest_fraction;
using proc_test::WideFloat;

constexpr mpfr_prec_t kOscillationOracleBits = 1024;

// A circuit as typed, in ohm, H, F and V.
struct StepCircuit {
    const char* R;
    const char* L;
    const char* C;
    const char* V;
};

// wd = sqrt((4 L - R^2 C) / (4 L^2 C)) for the decimals typed.
void typed_damped_frequency(mpfr_ptr wd, const StepCircuit& c) {
    const mpq_class R = shortest_fraction(std::stod(c.R));
    const mpq_class L = shortest_fraction(std::stod(c.L));
    const mpq_class C = shortest_fraction(std::stod(c.C));
    const mpq_class wd_sq = (4 * L - R * R * C) / (4 * L * L * C);
    mpfr_set_q(wd, wd_sq.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(wd, wd, MPFR_RNDN);
}

struct OscillationExact {
    double vC, i;
};

// vC = V (1 - e^(-alpha t) (cos wd t + alpha / wd sin wd t)) and
// i = V / (wd L) e^(-alpha t) sin wd t for the decimals typed.
OscillationExact oscillation_exact(const StepCircuit& c, const std::string& t_text) {
    const mpq_class R = shortest_fraction(std::stod(c.R));
    const mpq_class L = shortest_fraction(std::stod(c.L));
    const mpq_class V = shortest_fraction(std::stod(c.V));
    const mpq_class t = shortest_fraction(std::stod(t_text));
    const mpq_class alpha = R / (2 * L);
    const mpq_class exponent = -alpha * t;
    WideFloat wd(kOscillationOracleBits), phase(kOscillationOracleBits), sine(kOscillationOracleBits),
        cosine(kOscillationOracleBits), decay(kOscillationOracleBits), x(kOscillationOracleBits),
        y(kOscillationOracleBits);
    typed_damped_frequency(wd.get(), c);
    mpfr_mul_q(phase.get(), wd.get(), t.get_mpq_t(), MPFR_RNDN);
    mpfr_sin_cos(sine.get(), cosine.get(), phase.get(), MPFR_RNDN);
    mpfr_set_q(decay.get(), exponent.get_mpq_t(), MPFR_RNDN);
    mpfr_exp(decay.get(), decay.get(), MPFR_RNDN);
    // i
    mpfr_set_q(x.get(), mpq_class(V / L).get_mpq_t(), MPFR_RNDN);
    mpfr_div(x.get(), x.get(), wd.get(), MPFR_RNDN);
    mpfr_mul(x.get(), x.get(), decay.get(), MPFR_RNDN);
    mpfr_mul(x.get(), x.get(), sine.get(), MPFR_RNDN);
    // vC
    mpfr_set_q(y.get(), alpha.get_mpq_t(), MPFR_RNDN);
    mpfr_div(y.get(), y.get(), wd.get(), MPFR_RNDN);
    mpfr_mul(y.get(), y.get(), sine.get(), MPFR_RNDN);
    mpfr_add(y.get(), y.get(), cosine.get(), MPFR_RNDN);
    mpfr_mul(y.get(), y.get(), decay.get(), MPFR_RNDN);
    mpfr_ui_sub(y.get(), 1, y.get(), MPFR_RNDN);
    mpfr_mul_q(y.get(), y.get(), V.get_mpq_t(), MPFR_RNDN);
    return {y.nearest(), x.nearest()};
}

// The time k pi / wd, at the k-th zero of the current (and, for even k, a
// trough of vC), as a decimal of `digits` significant digits.
std::string zero_time(const StepCircuit& c, int k, int digits) {
    WideFloat t(kOscillationOracleBits), wd(kOscillationOracleBits);
    typed_damped_frequency(wd.get(), c);
    mpfr_const_pi(t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), t.get(), k, MPFR_RNDN);
    mpfr_div(t.get(), t.get(), wd.get(), MPFR_RNDN);
    char text[64];
    mpfr_snprintf(text, sizeof text, "%.*Re", digits - 1, t.get());
    return text;
}

// One response through the engine against the exact values.
void judge_oscillation(proc_test::Tally& tally, const StepCircuit& c, const std::string& t) {
    const vo::Response r = proc_test::compute(
        "series_rlc_step",
        {proc_test::text_input("R", fmt::format("{} ohm", c.R).c_str()),
         proc_test::text_input("L", fmt::format("{} H", c.L).c_str()),
         proc_test::text_input("C", fmt::format("{} F", c.C).c_str()),
         proc_test::text_input("V", fmt::format("{} V", c.V).c_str()),
         proc_test::text_input("t", fmt::format("{} s", t).c_str())});
    const std::string what = fmt::format("R {} L {} C {} V {} t {}", c.R, c.L, c.C, c.V, t);
    if (r.outcome != "SOLVED") {
        tally.add(what, r.outcome + " " + r.message);
        return;
    }
    const OscillationExact exact = oscillation_exact(c, t);
    const auto miss = [&](const char* name, double want) {
        return proc_test::own_digits_miss(name, proc_test::response_number(r, name), want);
    };
    tally.add(what, miss("vC", exact.vC) + miss("i", exact.i) + miss("i_mA", exact.i * 1000.0));
}

// The worked example's circuit, sharply and loosely tuned ones, one within
// a few percent of critical damping, a negative step and far scales.
const StepCircuit kOscillating[] = {
    {"10", "0.1", "0.0001", "12"},          {"0.1", "0.001", "1e-06", "5"},
    {"1000", "10", "1e-09", "-230"},        {"19.5", "0.1", "0.001", "1"},
    {"1e-06", "1e-09", "1e-12", "0.001"},   {"1e+06", "4.7e+03", "2.2e-09", "1e+06"},
    {"0.047", "2.2e-06", "4.7e-06", "1.5"},
};

// The first zeros, and a few later while the envelope still counts, each
// typed to 8 to 16 digits.
TEST(SeriesRlcOscillationZeros, ResponseKeepsItsOwnDigits) {
    proc_test::Tally tally;
    for (const StepCircuit& c : kOscillating)
        for (const int k : {1, 2, 3, 4, 7, 10})
            for (const int digits : {8, 10, 12, 14, 15, 16}) judge_oscillation(tally, c, zero_time(c, k, digits));
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Circuits that still ring after a hundred thousand half periods, one at a
// far scale: there wd t is large, and so is its rounding beside the sine.
const StepCircuit kRinging[] = {
    {"5.21e-08", "7.2", "5.588e-07", "12"},
    {"0.001", "0.001", "1e-06", "5"},
    {"3e+122", "4.7e+120", "2.2e-130", "-230"},
    {"1e-05", "2.2e-09", "4.7e-12", "1.5"},
};

// Late zeros, each typed to 8 to 16 digits.
TEST(SeriesRlcOscillationZeros, LateZerosKeepTheirDigits) {
    proc_test::Tally tally;
    for (const StepCircuit& c : kRinging)
        for (const int k : {100, 1000, 10000, 100000})
            for (const int digits : {8, 10, 12, 14, 15, 16}) judge_oscillation(tally, c, zero_time(c, k, digits));
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// The case as reported, and the same time typed a digit shorter and longer.
TEST(SeriesRlcOscillationZeros, ReportedZero) {
    proc_test::Tally tally;
    for (const char* t : {"0.010061149", "0.01006115", "0.0100611492"})
        judge_oscillation(tally, kOscillating[0], t);
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Away from the zeros every output already kept its digits: a grid of
// times over the first periods, the same judgement.
TEST(SeriesRlcOscillationZeros, TimesBetweenTheZeros) {
    proc_test::Tally tally;
    for (const StepCircuit& c : kOscillating)
        for (int eighth = 3; eighth < 40; eighth += 6) {
            WideFloat t(kOscillationOracleBits), wd(kOscillationOracleBits);
            typed_damped_frequency(wd.get(), c);
            mpfr_const_pi(t.get(), MPFR_RNDN);
            mpfr_mul_si(t.get(), t.get(), eighth, MPFR_RNDN);
            mpfr_div_ui(t.get(), t.get(), 8, MPFR_RNDN);
            mpfr_div(t.get(), t.get(), wd.get(), MPFR_RNDN);
            char text[64];
            mpfr_snprintf(text, sizeof text, "%.6Re", t.get());
            judge_oscillation(tally, c, text);
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee
