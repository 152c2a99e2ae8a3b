// Angles and phases whose parts lie 1e-400 to 1e-290 apart, in every
// quadrant and of both signs: each within 1e-9 of its own exact value, taken
// in MPFR from the decimals typed, or, where that lies below the normal
// doubles, left out by name beside the outputs that stand, never shown as 0
// nor with digits it has not got.
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::shortest_fraction;
using proc_test::WideFloat;

constexpr mpfr_prec_t kAngleOracleBits = 512;

// x in degrees as the nearest double, from x in radians.
double angle_degrees(mpfr_ptr radians) {
    WideFloat pi(kAngleOracleBits);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    mpfr_mul_ui(radians, radians, 180, MPFR_RNDN);
    mpfr_div(radians, radians, pi.get(), MPFR_RNDN);
    return mpfr_get_d(radians, MPFR_RNDN);
}

// atan2(y, x) in degrees for the decimals typed.
double typed_angle(const std::string& y, const std::string& x) {
    WideFloat a(kAngleOracleBits), b(kAngleOracleBits);
    mpfr_set_q(a.get(), shortest_fraction(std::stod(y)).get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(b.get(), shortest_fraction(std::stod(x)).get_mpq_t(), MPFR_RNDN);
    mpfr_atan2(a.get(), a.get(), b.get(), MPFR_RNDN);
    return angle_degrees(a.get());
}

// Empty when the response gives the output within 1e-9 of `exact`, or, for
// an exact value below the normal doubles, answers with it left out and
// named; else what went wrong.
std::string angle_miss(const vo::Response& r, const char* name, double exact) {
    if (r.outcome != "SOLVED") return r.outcome + " " + r.message;
    const double got = proc_test::response_number(r, name);
    if (std::fabs(exact) < std::numeric_limits<double>::min()) {
        if (!std::isnan(got)) return fmt::format("{} {} shown for {} below the doubles", name, got, exact);
        if (r.message.find(name) == std::string::npos) return fmt::format("{} left out unnamed: {}", name, r.message);
        return "";
    }
    return proc_test::own_digits_miss(name, got, exact);
}

vo::Input typed_input(const char* name, const std::string& text) { return proc_test::text_input(name, text.c_str()); }

// A part and a part 1e-400 to 1e-290 times it, each a normal double.
struct PartPair {
    std::string large, small;
};

std::vector<PartPair> part_pairs() {
    std::vector<PartPair> pairs;
    for (const int large : {300, 250, 10})
        for (const int ratio : {-400, -330, -325, -324, -320, -315, -310, -308, -305, -300, -295, -290}) {
            if (large + ratio < -300) continue;
            pairs.push_back({fmt::format("3.7e{}", large), fmt::format("1.25e{}", large + ratio)});
        }
    return pairs;
}

// The point's angle: near 0, near 180 and near +-90 degrees, both signs of
// each part.
TEST(AngleBesideDoubles, RectangularToPolar) {
    proc_test::Tally tally;
    for (const PartPair& p : part_pairs())
        for (const char* sx : {"", "-"})
            for (const char* sy : {"", "-"})
                for (const bool swapped : {false, true}) {
                    const std::string x = sx + (swapped ? p.small : p.large);
                    const std::string y = sy + (swapped ? p.large : p.small);
                    const vo::Response r =
                        proc_test::compute("rectangular_to_polar", {typed_input("real", x), typed_input("imag", y)});
                    tally.add(fmt::format("real {} imag {}", x, y), angle_miss(r, "angle_deg", typed_angle(y, x)));
                }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// A large phasor at 0 or 180 degrees and a small one at +-90.
TEST(AngleBesideDoubles, PhasorSum) {
    proc_test::Tally tally;
    for (const PartPair& p : part_pairs())
        for (const char* large_phase : {"0", "180"})
            for (const char* small_phase : {"90", "-90"}) {
                const std::string amplitudes = p.large + ", " + p.small;
                const std::string phases = fmt::format("{}, {}", large_phase, small_phase);
                const vo::Response r = proc_test::compute(
                    "phasor_sum", {typed_input("amplitudes", amplitudes), typed_input("phases_deg", phases)});
                const std::string x = (large_phase[0] == '0' ? "" : "-") + p.large;
                const std::string y = (small_phase[0] == '9' ? "" : "-") + p.small;
                tally.add(amplitudes + " at " + phases, angle_miss(r, "phase_deg", typed_angle(y, x)));
            }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// w L - 1 / (w C) for the decimals typed, w = 2 pi f.
void typed_reactance(mpfr_ptr x, const std::string& L, const std::string& C, const std::string& f) {
    WideFloat w(kAngleOracleBits), xc(kAngleOracleBits);
    mpfr_const_pi(w.get(), MPFR_RNDN);
    mpfr_mul_2ui(w.get(), w.get(), 1, MPFR_RNDN);
    mpfr_mul_q(w.get(), w.get(), shortest_fraction(std::stod(f)).get_mpq_t(), MPFR_RNDN);
    mpfr_mul_q(x, w.get(), shortest_fraction(std::stod(L)).get_mpq_t(), MPFR_RNDN);
    mpfr_mul_q(xc.get(), w.get(), shortest_fraction(std::stod(C)).get_mpq_t(), MPFR_RNDN);
    mpfr_ui_div(xc.get(), 1, xc.get(), MPFR_RNDN);
    mpfr_sub(x, x, xc.get(), MPFR_RNDN);
}

// An RLC circuit as typed, in ohm, H, F and Hz.
struct RlcCase {
    const char *R, *L, *C, *f;
    std::string what() const { return fmt::format("R {} L {} C {} f {}", R, L, C, f); }
};

vo::Response rlc_response(const char* key, const RlcCase& c) {
    return proc_test::compute(key, {typed_input("R", fmt::format("{} ohm", c.R)), typed_input("L", fmt::format("{} H", c.L)),
                                    typed_input("C", fmt::format("{} F", c.C)), typed_input("f", fmt::format("{} Hz", c.f))});
}

// A large R beside a small net reactance, inductive and capacitive.
TEST(AngleBesideDoubles, SeriesRlcImpedance) {
    const RlcCase cases[] = {
        {"1e+300", "1e-20", "1e+300", "1"},   {"1e+290", "1e-20", "1e+300", "1"},  {"1e+295", "1e-20", "1e+300", "1"},
        {"1e+288", "1e-20", "1e+300", "1"},   {"1e+300", "1e-300", "1e+10", "1"},  {"1e+285", "1e-300", "1e+10", "1"},
        {"1e+280", "1e-300", "1e+10", "1"},   {"1e+298", "1e-300", "1e+10", "1"},  {"3.3e+301", "2.2e-10", "1e+300", "50"},
        {"4.7e+293", "2.2e-10", "1e+300", "50"}, {"1e+300", "1e-30", "1e+300", "1"},  {"1e+300", "1e-100", "1e+300", "1"},
        {"1e+300", "1e-300", "1e+30", "1"},    {"2e+306", "1e-300", "1e+20", "1"},   {"1e+300", "1e-25", "1e+300", "0.5"},
    };
    proc_test::Tally tally;
    for (const RlcCase& c : cases) {
        const vo::Response r = rlc_response("series_rlc_impedance", c);
        WideFloat x(kAngleOracleBits), R(kAngleOracleBits);
        typed_reactance(x.get(), c.L, c.C, c.f);
        mpfr_set_q(R.get(), shortest_fraction(std::stod(c.R)).get_mpq_t(), MPFR_RNDN);
        mpfr_atan2(x.get(), x.get(), R.get(), MPFR_RNDN);
        tally.add(c.what(), angle_miss(r, "phase_deg", angle_degrees(x.get())));
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// A small R beside a susceptance far below its conductance, from below and
// above resonance: the phase -atan(R B) lies far below the parts of Z.
TEST(AngleBesideDoubles, ParallelRlcImpedance) {
    const RlcCase cases[] = {
        {"1e-200", "1e+200", "1e-300", "1"},  {"1e-100", "1e+200", "1e-300", "1"}, {"1e-105", "1e+200", "1e-300", "1"},
        {"1e-95", "1e+200", "1e-300", "1"},   {"1e-110", "1e+200", "1e-300", "1"}, {"1e-120", "1e+200", "1e-300", "1"},
        {"1e-05", "1e+300", "1e-300", "1"},   {"1e-09", "1e+300", "1e-300", "1"},  {"1e-12", "1e+300", "1e-300", "1"},
        {"2.2e-200", "4.7e+150", "1e-250", "60"},
    };
    proc_test::Tally tally;
    for (const RlcCase& c : cases) {
        const vo::Response r = rlc_response("parallel_rlc_impedance", c);
        // B = w C - 1 / (w L), the negated net reactance of C and L swapped.
        WideFloat b(kAngleOracleBits);
        typed_reactance(b.get(), c.C, c.L, c.f);
        mpfr_mul_q(b.get(), b.get(), shortest_fraction(std::stod(c.R)).get_mpq_t(), MPFR_RNDN);
        mpfr_atan(b.get(), b.get(), MPFR_RNDN);
        mpfr_neg(b.get(), b.get(), MPFR_RNDN);
        tally.add(c.what(), angle_miss(r, "phase_deg", angle_degrees(b.get())));
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee
