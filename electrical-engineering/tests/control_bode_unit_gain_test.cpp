// bode_point where G(jw) lies on an axis as typed, one part of N(jw) or D(jw)
// cancelling exactly: every output against its exact value for the decimals
// typed, a gain of exactly 1 being 0 dB and a magnitude of 1.0.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "procedure_support.h"

namespace ee::bode_unit_gain_test {
namespace {

using proc_test::Decimal;
using proc_test::decimal_product;
using proc_test::decimal_sum;
using Q = mpq_class;

// The exact value of a typed decimal list item, as the double reads it.
Q exact_of(const std::string& decimal) { return proc_test::shortest_fraction(std::strtod(decimal.c_str(), nullptr)); }

// p(jw) exactly, p highest power first, as (real, imaginary).
std::pair<Q, Q> exact_at_jw(const std::vector<std::string>& p, const Q& w) {
    std::pair<Q, Q> at(0, 0);
    for (const std::string& c : p) at = {exact_of(c) - at.second * w, at.first * w};
    return at;
}

std::string joined(const std::vector<std::string>& p) {
    std::string text;
    for (const std::string& c : p) text += (text.empty() ? "" : ", ") + c;
    return text;
}

// The five outputs' exact values, each rounded once from 4000 bits.
struct Exact {
    double magnitude, magnitude_db, phase_deg, real, imag;
};

Exact exact_outputs(const Q& re, const Q& im) {
    mpfr_t a, b, t;
    for (mpfr_t* x : {&a, &b, &t}) mpfr_init2(*x, 4000);
    Exact e{};
    const Q square = re * re + im * im;
    mpfr_set_q(a, square.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(t, a, MPFR_RNDN);
    e.magnitude = mpfr_get_d(t, MPFR_RNDN);
    // 10 log10 |G|^2, exactly 0 where |G|^2 is 1.
    const Q excess = square - 1;
    mpfr_set_q(a, excess.get_mpq_t(), MPFR_RNDN);
    mpfr_log1p(a, a, MPFR_RNDN);
    mpfr_set_ui(t, 10, MPFR_RNDN);
    mpfr_log(t, t, MPFR_RNDN);
    mpfr_div(a, a, t, MPFR_RNDN);
    e.magnitude_db = 10.0 * mpfr_get_d(a, MPFR_RNDN);
    mpfr_set_q(a, im.get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(b, re.get_mpq_t(), MPFR_RNDN);
    mpfr_atan2(a, a, b, MPFR_RNDN);
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_div(a, a, t, MPFR_RNDN);
    e.phase_deg = 180.0 * mpfr_get_d(a, MPFR_RNDN);
    e.real = proc_test::nearest_double(re);
    e.imag = proc_test::nearest_double(im);
    for (mpfr_t* x : {&a, &b, &t}) mpfr_clear(*x);
    return e;
}

bool near_itself(double got, double exact) {
    if (exact == 0.0) return got == 0.0;
    return std::fabs(got - exact) <= 1e-9 * std::fabs(exact);
}

double output_of(const vo::Response& r, const std::string& name) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == name && !v.value.is_null()) return std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
    return NAN;
}

// What is wrong with bode_point's answer for num, den and w as typed: empty
// when each output is within 1e-9 of its exact value, an exact 0 dB is 0.0,
// a magnitude of exactly 1 is 1.0, and a phase of 180 may be given as -180.
std::string fault(const std::vector<std::string>& num, const std::vector<std::string>& den, const std::string& w) {
    const vo::Response r = proc_test::compute_request(R"({"key": "bode_point", "inputs": {"num": ")" + joined(num) +
                                                      R"(", "den": ")" + joined(den) + R"(", "w": ")" + w + "\"}}");
    const Q at = exact_of(w);
    const auto [nr, ni] = exact_at_jw(num, at);
    const auto [dr, di] = exact_at_jw(den, at);
    const Q size = dr * dr + di * di;
    const Exact e = exact_outputs((nr * dr + ni * di) / size, (ni * dr - nr * di) / size);
    if (r.outcome != vo::outcome::kSolved) return std::string(r.outcome) + " " + r.message;
    const double phase = output_of(r, "phase_deg");
    const bool right = near_itself(output_of(r, "magnitude"), e.magnitude) &&
                       near_itself(output_of(r, "magnitude_db"), e.magnitude_db) &&
                       (near_itself(phase, e.phase_deg) || (e.phase_deg == 180.0 && phase == -180.0)) &&
                       near_itself(output_of(r, "real"), e.real) && near_itself(output_of(r, "imag"), e.imag);
    if (right) return "";
    char text[400];
    std::snprintf(text, sizeof text, "|G| %.17g (%.17g), %.17g dB (%.17g), %.17g deg (%.17g), %.17g (%.17g) + %.17g (%.17g) j",
                  output_of(r, "magnitude"), e.magnitude, output_of(r, "magnitude_db"), e.magnitude_db, phase,
                  e.phase_deg, output_of(r, "real"), e.real, output_of(r, "imag"), e.imag);
    return text;
}

struct Row {
    std::vector<std::string> num, den;
    std::string w;
};

// G = -j, -j, -1, -j and 1 with one part of D(jw) cancelling exactly, and
// the two gains of exactly 1 off the axes that came before them.
TEST(ControlBodeUnitGain, AnExactCancellationGivesZeroDecibels) {
    const std::vector<Row> rows{
        {{"0.21"}, {"0.3", "0.7", "0.027"}, "0.3"},
        {{"0.12"}, {"0.7", "0.4", "0.063"}, "0.3"},
        {{"0.09"}, {"0.1", "1", "0.009", "0"}, "0.3"},
        {{"8.112e4"}, {"1e-5", "1.3", "3.89376e4"}, "6.24e4"},
        {{"-1.230653376e-21"}, {"6.2e2", "1.271e-5", "6.0031872e-14", "0"}, "9.84e-9"},
        {{"76.05"}, {"1", "5.85", "0"}, "7.8"},
        {{"0.65"}, {"1", "1.2", "0"}, "0.5"},
    };
    int wrong = 0;
    for (const Row& row : rows) {
        const std::string f = fault(row.num, row.den, row.w);
        if (!f.empty()) {
            ++wrong;
            ADD_FAILURE() << "num " << joined(row.num) << " den " << joined(row.den) << " w " << row.w << ": " << f;
        }
    }
    std::printf("[ TABLE    ] %d of %zu failed\n", wrong, rows.size());
}

int uniform(std::mt19937_64& rng, int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

// A Pythagorean triple x^2 + y^2 = z^2 gives two factors at w = x y whose
// angles make a right angle: (jw + y^2)(jw + x^2) = j x y z^2. So
// K/(c (s + a1)(s + a2)), a1 = y^2, a2 = x^2, is -j for K = c w (a1 + a2);
// times s in D it is -1, and times s in N it is real; K's sign turns each to
// the opposite axis. Half the gains are exactly 1, half a part in 1e3..1e12
// beside it where K's digits allow, at scales 1e-20..1e20, the leading coefficient c a decimal of
// its own.
TEST(ControlBodeUnitGain, GainsOnTheAxesAgainstTheirExactValues) {
    std::mt19937_64 rng(7311);
    int wrong = 0;
    int cases = 0;
    int unit = 0;
    for (int k = 0; k < 600; ++k) {
        const int m = uniform(rng, 2, 9);
        const int n = uniform(rng, 1, m - 1);
        const std::int64_t x = static_cast<std::int64_t>(m) * m - static_cast<std::int64_t>(n) * n;
        const std::int64_t y = 2LL * m * n;
        const int e = uniform(rng, -20, 20);
        const Decimal w{x * y, e};
        const Decimal a1{y * y, e};
        const Decimal a2{x * x, e};
        const Decimal c{uniform(rng, 1, 99), uniform(rng, -6, 6)};
        const Decimal sum = decimal_sum(a1, a2);
        std::vector<Decimal> den{c, decimal_product(c, sum), decimal_product(c, decimal_product(a1, a2))};
        // |D(jw)| = c w (a1 + a2), times w for a factor s in D.
        Decimal K = decimal_product(c, decimal_product(w, sum));
        std::vector<Decimal> num;
        switch (k % 3) {
        case 0: break;
        case 1:
            den.push_back({0, 0});
            K = decimal_product(K, w);
            break;
        default:
            // K s / D: |G| = K w / |D|.
            K = decimal_product(c, sum);
            num.push_back({0, 0});
        }
        // K (1 + d 10^-q), written out in at most 14 digits.
        if (k % 2 == 1) {
            std::int64_t room = 100000000000000LL / std::llabs(K.mantissa);
            int q = 0;
            for (const int most = uniform(rng, 3, 12); q < most && room >= 10; room /= 10) ++q;
            if (q < 3) continue;
            K = decimal_sum(K, decimal_product(K, {uniform(rng, 1, 9), -q}));
        }
        if (std::llabs(K.mantissa) >= 100000000000000LL) continue;
        if (rng() % 2 == 0) K.mantissa = -K.mantissa;
        num.insert(num.begin(), K);
        std::vector<std::string> num_text, den_text;
        for (const Decimal& d : num) num_text.push_back(d.text());
        for (const Decimal& d : den) den_text.push_back(d.text());
        ++cases;
        unit += k % 2 == 0;
        const std::string f = fault(num_text, den_text, w.text());
        if (!f.empty() && ++wrong <= 8)
            ADD_FAILURE() << "num " << joined(num_text) << " den " << joined(den_text) << " w " << w.text() << ": "
                          << f;
    }
    std::printf("[ AXES     ] %d of %d failed, %d with a gain of exactly 1\n", wrong, cases, unit);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(unit, 250);
}

}  // namespace
}  // namespace ee::bode_unit_gain_test
