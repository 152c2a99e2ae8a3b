// Phasor sums that cancel, against the sum of the decimals as typed worked
// out with 3072-bit MPFR: regular polygons of phasors and sums of them, which
// cancel exactly, at amplitudes from 1e-300 to 1e300, and the same sums with
// one amplitude or one phase moved to its next double, which do not. A sum is
// answered 0 only when it is 0 as typed; any other is right to 1e-9 of its
// size, or refused in words when a part of it lies below the normal doubles.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "procedure_support.h"
#include "sweep_sample.h"

namespace ee::proc_test::phasor_typed_zero {
namespace {

constexpr mpfr_prec_t kOracleBits = 3072;

struct Wide {
    Wide() { mpfr_init2(x, kOracleBits); }
    Wide(const Wide&) = delete;
    Wide& operator=(const Wide&) = delete;
    ~Wide() { mpfr_clear(x); }
    double get_d() const { return mpfr_get_d(x, MPFR_RNDN); }
    mpfr_t x;
};

// The sum of the typed phasors: its parts, its size, the total of the
// amplitudes, and whether each part is 0 (within 2^-2800 of that total,
// far below any sum these tests make that is not 0).
struct Exact {
    double re = 0, im = 0, size = 0;
    bool zero_re = false, zero_im = false;
    bool below = false;  // a part that is not 0 lies below the normal doubles
};

Exact exact_sum(const std::vector<double>& a, const std::vector<double>& p) {
    Wide re, im, pi, angle, c, s, term, total, floor;
    mpfr_set_zero(re.x, 1);
    mpfr_set_zero(im.x, 1);
    mpfr_set_zero(total.x, 1);
    mpfr_const_pi(pi.x, MPFR_RNDN);
    for (std::size_t k = 0; k < a.size(); ++k) {
        const mpq_class amplitude = shortest_fraction(a[k]);
        const mpq_class twice_turns = shortest_fraction(p[k]) / 180;
        mpfr_mul_q(angle.x, pi.x, twice_turns.get_mpq_t(), MPFR_RNDN);
        mpfr_sin_cos(s.x, c.x, angle.x, MPFR_RNDN);
        mpfr_mul_q(term.x, c.x, amplitude.get_mpq_t(), MPFR_RNDN);
        mpfr_add(re.x, re.x, term.x, MPFR_RNDN);
        mpfr_mul_q(term.x, s.x, amplitude.get_mpq_t(), MPFR_RNDN);
        mpfr_add(im.x, im.x, term.x, MPFR_RNDN);
        mpfr_add_q(total.x, total.x, amplitude.get_mpq_t(), MPFR_RNDN);
    }
    mpfr_mul_2si(floor.x, total.x, -2800, MPFR_RNDN);
    Exact e;
    e.zero_re = mpfr_cmpabs(re.x, floor.x) <= 0;
    e.zero_im = mpfr_cmpabs(im.x, floor.x) <= 0;
    if (e.zero_re) mpfr_set_zero(re.x, 1);
    if (e.zero_im) mpfr_set_zero(im.x, 1);
    e.re = re.get_d();
    e.im = im.get_d();
    mpfr_hypot(term.x, re.x, im.x, MPFR_RNDN);
    e.size = term.get_d();
    for (const Wide* part : {&re, &im})
        if (!mpfr_zero_p(part->x) && mpfr_get_exp(part->x) <= DBL_MIN_EXP - 1) e.below = true;
    return e;
}

vo::NativeResult sum_of(const std::vector<double>& a, const std::vector<double>& p) {
    vo::InputMap args;
    args.emplace("amplitudes", vo::CoercedArg::vector(a));
    args.emplace("phases_deg", vo::CoercedArg::vector(p));
    return native_dispatch("phasor_sum", args);
}

std::string shown(const std::vector<double>& a, const std::vector<double>& p) {
    std::string s;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char text[64];
        std::string one(text, std::to_chars(text, text + sizeof text, a[k]).ptr);
        one += " at ";
        one += std::string(text, std::to_chars(text, text + sizeof text, p[k]).ptr);
        s += (k ? ", " : "") + one;
    }
    return s;
}

// The difference of two angles in degrees, a whole number of turns taken off.
double angle_gap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::fmin(d, 360.0 - d);
}

// The answer for one sum against its exact value; the reason it is wrong, or
// empty when it is right.
std::string judge(const std::vector<double>& a, const std::vector<double>& p) {
    const Exact e = exact_sum(a, p);
    const vo::NativeResult r = sum_of(a, p);
    const bool zero = e.zero_re && e.zero_im;
    // The doubles cannot hold a part that is not 0 but lies below the normal
    // ones: it is handed on there, not 0, for the engine to refuse by name.
    const bool below = e.below;
    if (const auto* error = std::get_if<vo::NativeError>(&r)) return "refused: " + error->message;
    const auto* out = std::get_if<vo::ProcOutput>(&r);
    if (!out) return "no answer";
    if (below) {
        bool handed_on = false;
        for (const char* name : {"amplitude", "real", "imag"}) {
            const double x = output(r, name);
            handed_on = handed_on || (x != 0.0 && std::fabs(x) < DBL_MIN);
        }
        return handed_on ? "" : "answered a part below the normal doubles";
    }
    const double amplitude = output(r, "amplitude");
    const double phase = output(r, "phase_deg");
    const double re = output(r, "real");
    const double im = output(r, "imag");
    if (!(out->residual <= 1e-9)) return "failed its check";
    if (zero) {
        if (amplitude != 0.0 || re != 0.0 || im != 0.0 || phase != 0.0) return "not 0 though it cancels";
        return "";
    }
    if (amplitude == 0.0) return "0 though it does not cancel";
    const double tolerance = 1e-9 * e.size;
    if (std::fabs(amplitude - e.size) > tolerance) return "amplitude " + std::to_string(amplitude);
    if (e.zero_re ? re != 0.0 : std::fabs(re - e.re) > tolerance) return "real part";
    if (e.zero_im ? im != 0.0 : std::fabs(im - e.im) > tolerance) return "imaginary part";
    if (!(phase > -180.0 && phase <= 180.0)) return "phase outside (-180, 180]";
    if (angle_gap(phase, std::atan2(e.im, e.re) * 180.0 / M_PI) > 1e-7) return "phase";
    return "";
}

struct Tally {
    int cases = 0;
    int wrong = 0;
    void add(const std::vector<double>& a, const std::vector<double>& p) {
        ++cases;
        const std::string why = judge(a, p);
        if (why.empty()) return;
        if (++wrong <= 10) ADD_FAILURE() << shown(a, p) << ": " << why;
    }
};

TEST(PhasorTypedZero, TheReportedSums) {
    struct Case {
        std::vector<double> amplitudes, phases;
        double amplitude, phase, real, imag;
    };
    const Case cases[] = {
        {{1, 1.0000000000000002}, {0, 180}, 2e-16, 180.0, -2e-16, 0.0},
        {{1, 1}, {0, 180.0000000000001}, 1.7453292519943295e-15, -89.99999999999994, 1.523087098933543e-30,
         -1.7453292519943295e-15},
        {{1, 1}, {0, 180}, 0.0, 0.0, 0.0, 0.0},
        {{1e300, 1e300, 1e-300}, {0, 180, 90}, 1e-300, 90.0, 0.0, 1e-300},
    };
    for (const Case& c : cases) {
        const auto r = sum_of(c.amplitudes, c.phases);
        const std::string what = shown(c.amplitudes, c.phases);
        EXPECT_EQ(output(r, "amplitude"), c.amplitude) << what;
        EXPECT_NEAR(output(r, "phase_deg"), c.phase, 1e-12) << what;
        EXPECT_EQ(output(r, "real"), c.real) << what;
        EXPECT_EQ(output(r, "imag"), c.imag) << what;
        EXPECT_LE(residual(r), 1e-9) << what;
    }
}

// n equal phasors at multiples of 360/n degrees, for every n up to 12, turned
// by an offset, at every scale: 7 and 11 have no decimal step, so their typed
// phases leave a sum of about 1e-16 of an amplitude.
TEST(PhasorTypedZero, RegularPolygonsAtEveryScale) {
    Tally tally;
    for (int n = 2; n <= 12; ++n)
        for (const double offset : {0.0, 17.5, -123.25, 1e-300, 359.99})
            for (int decade = -300; decade <= 300; decade += 50) {
                const double a = 3.7 * std::pow(10.0, decade);
                std::vector<double> amplitudes(static_cast<std::size_t>(n), a), phases;
                for (int k = 0; k < n; ++k) phases.push_back(offset + 360.0 * k / n);
                tally.add(amplitudes, phases);
            }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Sums that cancel without being a regular polygon (1 at 180 against 1 at 60
// and 1 at -60; pairs at right angles of unequal sizes; polygons of different
// sizes turned apart), and each with one amplitude or one phase moved to its
// next double up or down: the 17th digit.
TEST(PhasorTypedZero, CancellingSumsAndTheirNearMisses) {
    std::mt19937_64 rng(51);
    std::uniform_int_distribution<int> digits(1, 999);
    std::uniform_int_distribution<int> offset(-72000, 72000);
    std::uniform_int_distribution<int> pick(0, 8);
    const int sides[] = {2, 3, 4, 5, 6, 8, 9, 10, 12};
    Tally tally;
    for (int trial = 0; trial < 400; ++trial) {
        if (!sweep::taken(static_cast<std::size_t>(trial))) continue;
        const int decade = -300 + 50 * (trial % 13);
        std::vector<double> a, p;
        if (trial % 4 == 0) {
            const double one = std::pow(10.0, decade);
            a = {one, one, one};
            p = {180, 60, -60};
        }
        // Phases in hundredths of a degree, each the double of its decimal.
        const int polygons = 1 + trial % 3;
        for (int g = 0; g < polygons; ++g) {
            const int n = sides[pick(rng)];
            const double amplitude = digits(rng) * std::pow(10.0, decade + g);
            const int turn = offset(rng);
            for (int k = 0; k < n; ++k) {
                a.push_back(amplitude);
                p.push_back((turn + 36000 * k / n) / 100.0);
            }
        }
        tally.add(a, p);
        const std::size_t k = static_cast<std::size_t>(trial) % a.size();
        for (const double direction : {HUGE_VAL, -HUGE_VAL}) {
            std::vector<double> moved = a;
            moved[k] = std::nextafter(moved[k], direction);
            tally.add(moved, p);
            std::vector<double> turned = p;
            turned[k] = std::nextafter(turned[k], direction);
            tally.add(a, turned);
        }
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Sums of everyday phasors, most of them far from 0: the typed sum is taken
// only where the doubles cannot tell, and these answers keep their digits.
TEST(PhasorTypedZero, RandomSums) {
    std::mt19937_64 rng(4051);
    std::uniform_int_distribution<int> digits(0, 9999);
    std::uniform_int_distribution<int> angle(-36000, 36000);
    std::uniform_int_distribution<int> count(2, 6);
    Tally tally;
    for (int trial = 0; trial < 500; ++trial) {
        const double scale = std::pow(10.0, -300 + 600 * (trial % 7) / 6);
        std::vector<double> a, p;
        for (int k = count(rng); k > 0; --k) {
            a.push_back(digits(rng) / 100.0 * scale);
            p.push_back(angle(rng) / 100.0);
        }
        tally.add(a, p);
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Nineteen phasors a few 1e-300 degrees apart whose first eight odd moments
// cancel, against their total at 180 degrees: the imaginary part is about
// 1e-5130 of the amplitudes, too small to compute, and says so.
TEST(PhasorTypedZero, ASumTooSmallToComputeIsRefusedInWords) {
    const int t[] = {4862, -7072, 6188, -3808, 1700, -544, 119, -16, 1};
    std::vector<double> a{7072}, p{0};
    double total = 7072;
    for (int j = 1; j <= 9; ++j) {
        for (const int side : {1, -1}) {
            a.push_back(7072 + side * t[j - 1]);
            p.push_back(std::strtod((std::to_string(side * j) + "e-300").c_str(), nullptr));
            total += a.back();
        }
    }
    a.push_back(total);
    p.push_back(180);
    EXPECT_EQ(refusal(sum_of(a, p)),
              "the phasors as typed cancel so nearly that their sum is too small beside the amplitudes to compute");
}

}  // namespace
}  // namespace ee::proc_test::phasor_typed_zero
