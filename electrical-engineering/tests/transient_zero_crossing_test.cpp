// A first-order response at a time typed near its zero crossing, where the
// final value and the part of the change still to come cancel: v and the
// fraction completed held to 1e-9 of their own exact values, worked out in
// MPFR from the decimals typed.
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::shortest_fraction;
using proc_test::WideFloat;

constexpr mpfr_prec_t kCrossingOracleBits = 1024;

// v = Vf + (V0 - Vf) e^(-t/tau) and 1 - e^(-t/tau) for the decimals typed.
struct CrossingExact {
    double v, fraction_complete;
};

CrossingExact crossing_exact(double V0, double Vf, double tau, double t) {
    WideFloat e(kCrossingOracleBits), v(kCrossingOracleBits), fraction(kCrossingOracleBits);
    const mpq_class x = -shortest_fraction(t) / shortest_fraction(tau);
    const mpq_class change = shortest_fraction(V0) - shortest_fraction(Vf);
    mpfr_set_q(e.get(), x.get_mpq_t(), MPFR_RNDN);
    mpfr_expm1(fraction.get(), e.get(), MPFR_RNDN);
    mpfr_neg(fraction.get(), fraction.get(), MPFR_RNDN);
    mpfr_exp(e.get(), e.get(), MPFR_RNDN);
    mpfr_mul_q(v.get(), e.get(), change.get_mpq_t(), MPFR_RNDN);
    mpfr_add_q(v.get(), v.get(), shortest_fraction(Vf).get_mpq_t(), MPFR_RNDN);
    return {v.nearest(), fraction.nearest()};
}

// The time tau ln(1 - V0 / Vf) at which the response of the decimals typed
// passes 0, `shift_quarters` quarters of a time constant later, as a decimal
// text of `digits` significant digits.
std::string crossing_time(double V0, double Vf, double tau, int digits, int shift_quarters = 0) {
    WideFloat t(kCrossingOracleBits);
    const mpq_class ratio = 1 - shortest_fraction(V0) / shortest_fraction(Vf);
    mpfr_set_q(t.get(), ratio.get_mpq_t(), MPFR_RNDN);
    mpfr_log(t.get(), t.get(), MPFR_RNDN);
    const mpq_class shift(shift_quarters, 4);
    mpfr_add_q(t.get(), t.get(), shift.get_mpq_t(), MPFR_RNDN);
    mpfr_mul_q(t.get(), t.get(), shortest_fraction(tau).get_mpq_t(), MPFR_RNDN);
    char text[64];
    mpfr_snprintf(text, sizeof text, "%.*Re", digits - 1, t.get());
    return text;
}

// Judges one response through the engine against the exact values.
void judge_crossing(proc_test::Tally& tally, const std::string& V0, const std::string& Vf, const std::string& tau,
                    const std::string& t) {
    const auto typed = [](const char* name, const std::string& text) { return proc_test::text_input(name, text.c_str()); };
    const vo::Response r = proc_test::compute("first_order_transient", {typed("V0", V0 + " V"), typed("Vf", Vf + " V"),
                                                                        typed("tau", tau + " s"), typed("t", t + " s")});
    const std::string what = fmt::format("V0 {} Vf {} tau {} t {}", V0, Vf, tau, t);
    if (r.outcome != "SOLVED") {
        tally.add(what, r.outcome + " " + r.message);
        return;
    }
    const CrossingExact exact = crossing_exact(std::stod(V0), std::stod(Vf), std::stod(tau), std::stod(t));
    const auto miss = [&](const char* name, double want) {
        return proc_test::own_digits_miss(name, proc_test::response_number(r, name), want);
    };
    tally.add(what, miss("v", exact.v) + miss("fraction_complete", exact.fraction_complete));
}

// Ends of both signs from 1e-6 to 1e6 V, time constants from 1 us to
// 1000 s, and the crossing typed to 10 to 15 digits.
TEST(FirstOrderZeroCrossing, ValueKeepsItsOwnDigits) {
    const char* sizes[] = {"1e-06", "0.00022", "0.047", "1", "10", "330", "15000", "1e+06"};
    const char* taus[] = {"1e-06", "0.00047", "1", "1000"};
    proc_test::Tally tally;
    for (const char* start : sizes)
        for (const char* end : sizes)
            for (const bool rising : {true, false})
                for (const char* tau : taus)
                    for (const int digits : {10, 12, 13, 15}) {
                        const std::string V0 = rising ? std::string("-") + start : start;
                        const std::string Vf = rising ? end : std::string("-") + end;
                        const std::string t = crossing_time(std::stod(V0), std::stod(Vf), std::stod(tau), digits);
                        judge_crossing(tally, V0, Vf, tau, t);
                    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Ends so far apart that e^(-t/tau) lies below the doubles near the
// crossing while the part of the change still to come does not: from 20
// time constants before it to 3 after.
TEST(FirstOrderZeroCrossing, FarEndsWithTheExponentialBelowTheDoubles) {
    const std::pair<const char*, const char*> ends[] = {
        {"1e+300", "-1e-300"}, {"4.7e+200", "-1e-150"}, {"-1e+250", "3.3e-100"}, {"-2.2e+307", "1e-05"}};
    proc_test::Tally tally;
    for (const auto& [V0, Vf] : ends)
        for (const char* tau : {"1e-06", "1", "1000"})
            for (const int quarters : {-80, -20, -4, -1, 1, 4, 12}) {
                const std::string t = crossing_time(std::stod(V0), std::stod(Vf), std::stod(tau), 12, quarters);
                judge_crossing(tally, V0, Vf, tau, t);
            }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// The cases as reported, and the same times typed a digit shorter and longer.
TEST(FirstOrderZeroCrossing, ReportedCrossings) {
    proc_test::Tally tally;
    for (const char* t : {"0.0010986122886681", "0.001098612288668", "0.00109861228866811"})
        judge_crossing(tally, "10", "-5", "0.001", t);
    for (const char* t : {"0.693147180559945", "0.69314718055994", "0.6931471805599453"})
        judge_crossing(tally, "1", "-1", "1", t);
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee
