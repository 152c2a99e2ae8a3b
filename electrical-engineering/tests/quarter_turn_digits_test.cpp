// Angles within 1e-12 to 1e-6 degrees of a quarter turn, through the full
// requests of polar_to_rectangular, complex_power and phasor_sum, against
// 1024-bit MPFR of the decimals as typed. A part near 0 there is the sine of
// a small remainder, and each part is judged within 1e-9 of its own exact
// value, not of the magnitude beside it: 1 at 89.99999999 degrees has a real
// part of 1.74532925e-10, not 1.74532894e-10.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"
#include "procedures/typed.h"

namespace ee::proc_test::quarter_turn_digits {
namespace {

constexpr mpfr_prec_t kBits = 1024;

struct Wide : WideFloat {
    Wide() : WideFloat(kBits) {}
};

// The cosine and sine of an angle in degrees, given exactly, times a scale.
struct Point {
    double re = 0.0;
    double im = 0.0;
};

void add_point(Wide& re, Wide& im, const mpq_class& degrees, const mpq_class& scale) {
    Wide angle, c, s;
    mpfr_const_pi(angle.get(), MPFR_RNDN);
    const mpq_class half_turns = degrees / 180;
    mpfr_mul_q(angle.get(), angle.get(), half_turns.get_mpq_t(), MPFR_RNDN);
    mpfr_sin_cos(s.get(), c.get(), angle.get(), MPFR_RNDN);
    mpfr_mul_q(c.get(), c.get(), scale.get_mpq_t(), MPFR_RNDN);
    mpfr_mul_q(s.get(), s.get(), scale.get_mpq_t(), MPFR_RNDN);
    mpfr_add(re.get(), re.get(), c.get(), MPFR_RNDN);
    mpfr_add(im.get(), im.get(), s.get(), MPFR_RNDN);
}

Point sum_of(const std::vector<std::pair<mpq_class, mpq_class>>& phasors) {
    Wide re, im;
    mpfr_set_zero(re.get(), 1);
    mpfr_set_zero(im.get(), 1);
    mpq_class total = 0;
    for (const auto& [amplitude, degrees] : phasors) {
        add_point(re, im, degrees, amplitude);
        total += abs(amplitude);
    }
    // A part far below any these sums make is the residue of one that is 0
    // (a whole number of quarter turns).
    const double tiny = std::ldexp(total.get_d(), -900);
    const auto part = [&](Wide& x) {
        const double d = x.nearest();
        return std::fabs(d) < tiny ? 0.0 : d;
    };
    return {part(re), part(im)};
}

std::string text_of(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// Within OWN_DIGITS of its own exact value.
bool own_digits(double got, double exact) { return std::fabs(got - exact) <= OWN_DIGITS * std::fabs(exact); }

double value_of(const vo::Response& r, const std::string& name) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == name && v.value.is_number()) return std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
    return kNaN;
}

std::string parts_wrong(const vo::Response& r, std::initializer_list<std::pair<const char*, double>> exact) {
    if (r.outcome != "SOLVED") return r.outcome + " " + r.message;
    for (const auto& [name, value] : exact) {
        const double got = value_of(r, name);
        if (!own_digits(got, value)) return std::string(name) + " " + text_of(got) + ", not " + text_of(value);
    }
    return "";
}

// Every quarter turn from -270 to 450 degrees and a hundred turns on, each
// with offsets of 1 and 3 times 1e-12 ... 1e-6 of a degree on either side.
std::vector<Decimal> near_quarter_turns() {
    std::vector<Decimal> angles;
    for (const std::int64_t q : {-270, -180, -90, 0, 90, 180, 270, 360, 450, 36090})
        for (int k = 6; k <= 12; ++k)
            for (const std::int64_t m : {1, 3, -1, -3}) angles.push_back(decimal_sum({q, 0}, {m, -k}));
    return angles;
}

TEST(QuarterTurnDigits, PolarToRectangularKeepsEachPartsDigits) {
    Tally tally;
    for (const Decimal M : {Decimal{1, 0}, Decimal{230, 0}, Decimal{7, -3}, Decimal{5, 150}})
        for (const Decimal& angle : near_quarter_turns()) {
            const vo::Response r = compute_request(R"({"key":"polar_to_rectangular","inputs":{"magnitude":")" +
                                                   M.text() + R"(","angle_deg":")" + angle.text() +
                                                   R"("},"target":null})");
            const Point p = sum_of({{M.exact(), shortest_fraction(angle.typed())}});
            tally.add(M.text() + " at " + angle.text(), parts_wrong(r, {{"real", p.re}, {"imag", p.im}}));
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// The current's phase a gap near a quarter turn behind the voltage's.
TEST(QuarterTurnDigits, ComplexPowerKeepsTheDigitsOfPAndQ) {
    Tally tally;
    for (const Decimal V_phase : {Decimal{0, 0}, Decimal{30, 0}, Decimal{45, 0}, Decimal{-1755, -1}, Decimal{12345, -1}})
        for (const Decimal& gap : near_quarter_turns()) {
            const Decimal I_phase = decimal_sum(V_phase, {-gap.mantissa, gap.exponent});
            const vo::Response r =
                compute_request(R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":")" + V_phase.text() +
                                R"(","I":"10 A","I_phase":")" + I_phase.text() + R"("},"target":null})");
            const mpq_class typed_gap = shortest_fraction(V_phase.typed()) - shortest_fraction(I_phase.typed());
            const Point S = sum_of({{2300, typed_gap}});
            const Point unit = sum_of({{1, typed_gap}});
            tally.add(V_phase.text() + " and " + I_phase.text(),
                      parts_wrong(r, {{"P", S.re}, {"Q", S.im}, {"power_factor", unit.re}}));
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// Phasors whose parts cancel to a sliver (1 at x and 1 at -x - d) and
// phasors near an axis beside one on it (1 at q + d and 2 at q).
TEST(QuarterTurnDigits, PhasorSumKeepsEachPartsDigits) {
    Tally tally;
    const auto run = [&](const std::vector<Decimal>& amplitudes, const std::vector<Decimal>& phases) {
        std::string a_text, p_text;
        std::vector<std::pair<mpq_class, mpq_class>> typed;
        for (std::size_t k = 0; k < amplitudes.size(); ++k) {
            a_text += (k ? ", " : "") + amplitudes[k].text();
            p_text += (k ? ", " : "") + phases[k].text();
            typed.emplace_back(amplitudes[k].exact(), shortest_fraction(phases[k].typed()));
        }
        const vo::Response r = compute_request(R"({"key":"phasor_sum","inputs":{"amplitudes":")" + a_text +
                                               R"(","phases_deg":")" + p_text + R"("},"target":null})");
        const Point p = sum_of(typed);
        const double amplitude = std::hypot(p.re, p.im);
        tally.add(a_text + " at " + p_text,
                  parts_wrong(r, {{"real", p.re}, {"imag", p.im}, {"amplitude", amplitude}}));
    };
    for (const Decimal x : {Decimal{10, 0}, Decimal{45, 0}, Decimal{1005, -1}, Decimal{-60, 0}})
        for (int k = 6; k <= 12; ++k)
            for (const std::int64_t m : {1, 3, -1}) {
                const Decimal d{m, -k};
                run({{1, 0}, {1, 0}}, {x, decimal_sum({-x.mantissa, x.exponent}, {-d.mantissa, d.exponent})});
            }
    for (const std::int64_t q : {-90, 0, 90, 180, 270})
        for (int k = 6; k <= 12; ++k)
            for (const std::int64_t m : {1, -3}) run({{1, 0}, {2, 0}}, {decimal_sum({q, 0}, {m, -k}), {q, 0}});
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee::proc_test::quarter_turn_digits
