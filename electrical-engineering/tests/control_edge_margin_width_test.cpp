// The margins taken from the values of G at a crossover as typed, carried
// in long double and in double: on loops whose gain margin lies near the
// largest double or the smallest normal one, and whose phase margin lies
// near the smallest normal one, both widths come to the same outcome (the
// same value within a few roundings, or the same output past the doubles),
// each value judged against MPFR on the exact values found. Each loop's
// size is its own process, under CTest's time limit.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "mpfr_support.h"
#include "procedures/control/edge_margins.h"

namespace ee::control {
namespace {

// An output as the procedures hand it on: its double, or that it lies
// past the largest double, or below the normal ones (not 0).
struct Outcome {
    enum Kind { Value, Beyond, Below } kind = Value;
    double x = 0.0;
};

template <class Number>
Outcome outcome_of(const Unbounded<Number>& u) {
    const double d = double_of(u);
    if (std::isinf(d)) return {Outcome::Beyond, 0.0};
    if (!is_zero(u) && std::fabs(d) < DBL_MIN) return {Outcome::Below, 0.0};
    return {Outcome::Value, d};
}

// The exact margins from the edge's fractions, in MPFR: the gain margin
// |G|^-1 and -20 log10 |G| from |G|^2; the phase margin -atan2(Im, -Re) in
// degrees.
struct Exact {
    double gain = 0.0;
    double db = 0.0;
    double phase = 0.0;
    bool gain_beyond = false;
    bool gain_below = false;
    bool phase_below = false;
};

Exact exact_of(const CrossoverEdge& edge, bool at_phase) {
    Exact out;
    proc_test::WideFloat a(256), b(256), c(256);
    if (at_phase) {
        mpfr_set_q(a.get(), edge.gain_squared.get_mpq_t(), MPFR_RNDN);
        if (edge.shared) mpfr_set_ui(a.get(), 1, MPFR_RNDN);
        mpfr_rec_sqrt(b.get(), a.get(), MPFR_RNDN);
        out.gain_beyond = mpfr_get_exp(b.get()) > 1024;
        out.gain_below = mpfr_get_exp(b.get()) < -1021;
        out.gain = mpfr_get_d(b.get(), MPFR_RNDN);
        mpfr_log10(c.get(), a.get(), MPFR_RNDN);
        mpfr_mul_si(c.get(), c.get(), -10, MPFR_RNDN);
        out.db = mpfr_get_d(c.get(), MPFR_RNDN);
        return out;
    }
    if (edge.shared) return out;
    mpfr_set_q(a.get(), edge.other.get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(b.get(), edge.real.get_mpq_t(), MPFR_RNDN);
    mpfr_neg(b.get(), b.get(), MPFR_RNDN);
    mpfr_atan2(c.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_const_pi(a.get(), MPFR_RNDN);
    mpfr_div(c.get(), c.get(), a.get(), MPFR_RNDN);
    mpfr_mul_si(c.get(), c.get(), -180, MPFR_RNDN);
    out.phase_below = !mpfr_zero_p(c.get()) && mpfr_get_exp(c.get()) < -1021;
    out.phase = mpfr_get_d(c.get(), MPFR_RNDN);
    return out;
}

// Empty when the two widths agree and hold the exact value, else why not.
std::string judged(const Outcome& wide, const Outcome& plain, double exact, bool beyond, bool below) {
    const Outcome::Kind want = beyond ? Outcome::Beyond : below ? Outcome::Below : Outcome::Value;
    for (const Outcome* o : {&wide, &plain})
        if (o->kind != want || (want == Outcome::Value && !(std::fabs(o->x - exact) <= 1e-12 * std::fabs(exact))))
            return fmt::format("long double {}:{}, double {}:{}, exact {} (kind {})", static_cast<int>(wide.kind),
                               wide.x, static_cast<int>(plain.kind), plain.x, exact, static_cast<int>(want));
    return "";
}

// K / (c (s + 1)^3): the phase crosses -180 degrees at w = sqrt(3), where
// |G| = K / (8 c); and (eps s + 1) / s^2, whose phase margin is near eps
// in radians at its gain crossover near 1 rad/s.
class EdgeMarginWidth : public testing::TestWithParam<double> {};

TEST_P(EdgeMarginWidth, GivesTheSameMarginsInDoubleAsInLongDouble) {
    const double K = GetParam();
    int cases = 0;
    int failed = 0;
    for (const double c : {1.0, 1e-300, 1e-200, 1e10, 1e300}) {
        const std::vector<double> num{K};
        const std::vector<double> den{c, 3 * c, 3 * c, c};
        const auto edge = crossover_edge(TypedPolynomial::Form::PhaseCrossover, num, den, std::sqrt(3.0), 0);
        ASSERT_TRUE(edge.has_value()) << K << " " << c;
        const Exact exact = exact_of(*edge, true);
        const auto [wide_gain, wide_db] = gain_margin_of<long double>(*edge);
        const auto [plain_gain, plain_db] = gain_margin_of<double>(*edge);
        std::string fault = judged(outcome_of(wide_gain), outcome_of(plain_gain), exact.gain, exact.gain_beyond,
                                   exact.gain_below);
        if (fault.empty()) fault = judged(outcome_of(wide_db), outcome_of(plain_db), exact.db, false, false);
        ++cases;
        if (!fault.empty()) {
            ++failed;
            ADD_FAILURE() << "gain margin of " << K << "/(" << c << " (s + 1)^3): " << fault;
        }
    }
    // K as the phase margin's eps, from the subnormals up.
    const std::vector<double> num{K, 1.0};
    const std::vector<double> den{1.0, 0.0, 0.0};
    if (K < 1e-3) {
        const auto edge = crossover_edge(TypedPolynomial::Form::GainCrossover, num, den, 1.0, 0);
        ASSERT_TRUE(edge.has_value()) << K;
        const Exact exact = exact_of(*edge, false);
        const std::string fault = judged(outcome_of(phase_margin_of<long double>(*edge)),
                                         outcome_of(phase_margin_of<double>(*edge)), exact.phase, false,
                                         exact.phase_below);
        ++cases;
        if (!fault.empty()) {
            ++failed;
            ADD_FAILURE() << "phase margin of (" << K << " s + 1)/s^2: " << fault;
        }
    }
    std::printf("[ WIDTH    ] %d of %d failed\n", failed, cases);
}

INSTANTIATE_TEST_SUITE_P(NearTheEnds, EdgeMarginWidth,
                         testing::Values(1.0, 1e8, 1e-10, 4e-308, 8e-308, 1e-307, 1.7e308, 1e-309, 3e-310, 5e-324,
                                         1e-300));

}  // namespace
}  // namespace ee::control
