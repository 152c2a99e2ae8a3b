// Bode point, lead compensator and the stability margins through the
// dispatcher (body, wrapper and self-check together), with the digits of the
// worked examples.
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "control_support.h"
#include "decimal_support.h"
#include "../../vo-engine/tests/big_float.h"
#include "procedures/control/frequency.h"
#include "sweep_sample.h"

namespace ee {
namespace {

using namespace control_test;

vo::NativeResult bode(Vec num, Vec den, double w) {
    return dispatch("bode_point", {{"num", std::move(num)}, {"den", std::move(den)}, {"w", w}});
}

vo::NativeResult margin(const char* key, Vec num, Vec den) {
    return dispatch(key, {{"num", std::move(num)}, {"den", std::move(den)}});
}

TEST(ControlBode, WorkedExamplesGiveTheirDigits) {
    const auto r = bode({10}, {1, 1}, 1.0);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"magnitude", "magnitude_db", "phase_deg", "real", "imag"}));
    EXPECT_EQ(output(r, "magnitude"), 7.0710678118654755);
    EXPECT_NEAR(output(r, "magnitude_db"), 16.9897, 5e-5);
    EXPECT_EQ(output(r, "phase_deg"), -45.0);
    EXPECT_EQ(output(r, "real"), 5.0);
    EXPECT_EQ(output(r, "imag"), -5.0);
    EXPECT_EQ(residual(r), 0.0);
    const auto second = bode({100}, {1, 10, 100}, 10.0);
    EXPECT_EQ(output(second, "magnitude"), 1.0);
    EXPECT_EQ(output(second, "phase_deg"), -90.0);
    const auto off = bode({100}, {1, 10, 100}, 11.0);
    EXPECT_NEAR(output(off, "magnitude_db"), -0.9833, 5e-5);
    EXPECT_NEAR(output(off, "phase_deg"), -100.8082, 5e-5);
    // Leading zeros are ignored; an improper G is answered; a negative real G is at 180 degrees.
    EXPECT_EQ(solved(bode({0, 10}, {0, 0, 1, 1}, 1.0)).outputs, solved(r).outputs);
    EXPECT_NEAR(output(bode({1, 0, 0}, {1, 1}, 1.0), "phase_deg"), 135.0, 1e-12);
    EXPECT_EQ(output(bode({-1}, {1}, 1.0), "phase_deg"), 180.0);
}

TEST(ControlBode, RefusalsComeInTheirOrder) {
    const std::string positive = "the frequency must be positive";
    for (double w : {0.0, -1.0, kNaN, kInf}) EXPECT_EQ(refusal(bode({10}, {1, 1}, w)), positive) << w;
    EXPECT_EQ(refusal(bode({10}, {0, 0}, 0.0)), "the denominator must not be zero");
    EXPECT_EQ(refusal(bode({1}, {1, 0, 4}, 2.0)), "G(s) has a pole on the imaginary axis at this frequency");
    const std::string zero = "G(jw) = 0 at this frequency: the magnitude in decibels is minus infinity";
    EXPECT_EQ(refusal(bode({0}, {1, 1}, 1.0)), zero);
    EXPECT_EQ(refusal(bode({1, 0, 4}, {1, 1}, 2.0)), zero);
}

// G(jw), or a part of it, whose value is not zero but lies below the
// normal doubles is refused by name, not answered as 0 (or as a G of 0);
// a part that is exactly zero, or tiny but normal, stays.
TEST(ControlBode, APartBelowTheDoublesIsHandedOnNotZero) {
    struct Case {
        Vec num, den;
        double w;
        const char* output;  // the output below the doubles, or none for an answer
        double sign;
    };
    const Case cases[] = {
        // 10/(1 + 1e300 j): the real part is about 1e-599.
        {{10}, {1e300, 1}, 1.0, "real", 1},
        {{10}, {1, 1}, 1e300, "real", 1},
        // 10/(j + 1e300) and 1e-299/(1 + 1e-300 j): the imaginary part is about -1e-599.
        {{10}, {1, 1e300}, 1.0, "imag", -1},
        {{1e-299}, {1e-300, 1}, 1.0, "imag", -1},
        // 1e-299/(1 + 1e300 j): G itself is about 1e-599, not 0.
        {{1e-299}, {1e300, 1}, 1.0, "magnitude", 1},
        {{1e-300}, {1, 1}, 1e300, "magnitude", 1},
        // 100/(s^2 + 10 s + 100) at w = 10 is -j exactly.
        {{100}, {1, 10, 100}, 10.0, nullptr, 0},
        // 10/(1 + 1e150 j): a real part of about 1e-299 is a double.
        {{10}, {1e150, 1}, 1.0, nullptr, 0},
    };
    for (const Case& c : cases) {
        // As the engine runs a procedure: with no overflow left from before.
        std::feclearexcept(FE_OVERFLOW);
        const auto r = bode(c.num, c.den, c.w);
        if (c.output) {
            // Not 0 but below the normal doubles, with its sign, for the
            // engine to refuse by the output's name.
            const double x = output(r, c.output);
            EXPECT_TRUE(x != 0.0 && std::fabs(x) < DBL_MIN && (x > 0) == (c.sign > 0))
                << c.output << " " << x << " " << c.num[0] << " " << c.den[0] << " " << c.w;
            continue;
        }
        EXPECT_LE(residual(r), 1e-9) << answer_text(r);
    }
    EXPECT_EQ(output(bode({100}, {1, 10, 100}, 10.0), "real"), 0.0);
    EXPECT_NEAR(output(bode({10}, {1e150, 1}, 1.0), "real"), 1e-299, 1e-313);
    // 1e-299/(1 + 1e300 j) is -11980 dB, far inside the doubles.
    EXPECT_NEAR(output(bode({1e-299}, {1e300, 1}, 1.0), "magnitude_db"), -11980.0, 1e-9);
}

TEST(ControlBode, ANonFiniteCoefficientFailsItsCheck) {
    EXPECT_FALSE(residual(bode({kNaN}, {1, 1}, 1.0)) <= 1e-9);
}

TEST(ControlBode, TheCheckComparesPhasesModulo360) {
    const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats({-1})}, {vo::Value("den"), floats({1})}, {vo::Value("w"), vo::Value(1.0)}});
    const vo::Value outputs = vo::new_dict({{vo::Value("magnitude"), vo::Value(1.0)}, {vo::Value("magnitude_db"), vo::Value(0.0)},
                                            {vo::Value("phase_deg"), vo::Value(-180.0)}});
    EXPECT_EQ(bode_point_check(inputs, outputs).as_float(), 0.0);
}

TEST(ControlLead, ExamplesGiveTheirDigits) {
    struct Case {
        double z, p, phase, w, gain;
    };
    const Case cases[] = {
        {1, 10, 54.9032, 3.16228, -10.0},
        {2, 10, 41.8103, 4.47214, -6.98970},
        {1, 11, 56.4427, 3.31662, -10.4139},
        {0.5, 2, 36.8699, 1.0, -6.02060},
        {0.001, 1000, 89.8854, 1.0, -60.0},
    };
    for (const Case& c : cases) {
        const auto r = dispatch("lead_compensator", {{"z", c.z}, {"p", c.p}});
        EXPECT_NEAR(output(r, "phase_max_deg"), c.phase, 5e-5) << c.z << " " << c.p;
        EXPECT_NEAR(output(r, "w_max"), c.w, 5e-6) << c.z << " " << c.p;
        EXPECT_NEAR(output(r, "gain_at_w_max_db"), c.gain, 5e-5) << c.z << " " << c.p;
        EXPECT_LE(residual(r), 1e-12);
    }
    const auto close = dispatch("lead_compensator", {{"z", 1.0}, {"p", 1.0000001}});
    EXPECT_NEAR(output(close, "phase_max_deg"), 2.86e-6, 1e-8);
    EXPECT_LE(residual(close), 1e-9);
}

TEST(ControlLead, RefusalsNameTheInput) {
    EXPECT_EQ(refusal(dispatch("lead_compensator", {{"z", 10.0}, {"p", 1.0}})), "a lead compensator has its zero below its pole (p > z)");
    EXPECT_EQ(refusal(dispatch("lead_compensator", {{"z", 5.0}, {"p", 5.0}})), "a lead compensator has its zero below its pole (p > z)");
    EXPECT_EQ(refusal(dispatch("lead_compensator", {{"z", 0.0}, {"p", 1.0}})), "z must be positive");
    EXPECT_EQ(refusal(dispatch("lead_compensator", {{"z", -1.0}, {"p", -2.0}})), "z must be positive");
    EXPECT_EQ(refusal(dispatch("lead_compensator", {{"z", 1.0}, {"p", 0.0}})), "p must be positive");
}

TEST(ControlGainMargin, ExamplesGiveTheirDigits) {
    struct Case {
        Vec num, den;
        double gm, db, w;
    };
    const Case cases[] = {
        {{10}, {1, 6, 5, 0}, 3.0, 9.5424, std::sqrt(5.0)},
        {{11}, {1, 6, 5, 0}, 2.727273, 8.7146, std::sqrt(5.0)},
        {{10}, {1, 7, 10, 0}, 7.0, 16.9020, 3.1622776601683795},
        {{10}, {1, 7, 6, 0}, 4.2, 12.4650, 2.449489742783178},
        {{6}, {1, 3, 3, 1}, 1.333333, 2.4988, 1.7320508075688772},
        {{6}, {1, 6, 12, 8}, 10.666667, 20.5606, 3.4641016151377544},
        {{100}, {1, 3, 3, 1}, 0.08, -21.9382, 1.7320508075688772},
    };
    for (const Case& c : cases) {
        const auto r = margin("gain_margin", c.num, c.den);
        EXPECT_NEAR(output(r, "gain_margin"), c.gm, 5e-7 * std::max(1.0, c.gm));
        EXPECT_NEAR(output(r, "gain_margin_db"), c.db, 5e-5);
        EXPECT_NEAR(output(r, "phase_crossover"), c.w, 4e-15 * c.w);
        EXPECT_LE(residual(r), 1e-12);
    }
}

TEST(ControlGainMargin, CrossoverCountsAreRefused) {
    const std::string never = "the phase never reaches -180 degrees, so the gain margin is infinite: this capability needs exactly one phase crossover";
    EXPECT_EQ(refusal(margin("gain_margin", {4}, {1, 2, 0})), never);
    EXPECT_EQ(refusal(margin("gain_margin", {1}, {1, 1})), never);
    // G(jw) = 1/(1 - w^2) is real at every w and -180 degrees above its pole
    // on the axis, which is named.
    EXPECT_EQ(refusal(margin("gain_margin", {1}, {1, 0, 1})), "G(s) has a pole on the imaginary axis at w = 1 rad/s");
    // -1/(s + 1): -180 - atan w, and the closed loop unstable from a gain of 1 up.
    EXPECT_EQ(refusal(margin("gain_margin", {-1}, {1, 1})),
              "the phase lies below -180 degrees at every frequency, never crossing it, so the gain margin is not "
              "infinite: this capability needs exactly one phase crossover");
    EXPECT_EQ(refusal(margin("gain_margin", {1, 2, 1}, {1, 30, 200, 0, 0, 0})),
              "the phase crosses -180 degrees 2 times: this capability needs exactly one phase crossover");
    EXPECT_EQ(refusal(margin("gain_margin", {1, 0, 0}, {1, 1})),
              "the transfer function must be proper (numerator degree <= denominator degree)");
    EXPECT_EQ(solved(margin("gain_margin", {0, 10}, {0, 1, 6, 5, 0})).outputs, solved(margin("gain_margin", {10}, {1, 6, 5, 0})).outputs);
}

namespace axis_oracle {

using Q = mpq_class;
using Poly = std::vector<Q>;  // the coefficient of x^i at i, no zero last

void trim(Poly& p) {
    while (!p.empty() && p.back() == 0) p.pop_back();
}

Poly remainder(Poly a, const Poly& b) {
    trim(a);
    while (a.size() >= b.size()) {
        const Q f = a.back() / b.back();
        const std::size_t shift = a.size() - b.size();
        for (std::size_t i = 0; i < b.size(); ++i) a[shift + i] -= f * b[i];
        trim(a);
    }
    return a;
}

Poly gcd(Poly a, Poly b) {
    trim(b);
    return b.empty() ? a : gcd(b, remainder(std::move(a), b));
}

int sign_at(const Poly& p, bool plus_infinity) {
    const int s = sgn(p.back());
    return plus_infinity || p.size() % 2 == 1 ? s : -s;
}

// The Sturm chain of p (trimmed, of degree 1 or more).
std::vector<Poly> sturm_chain(const Poly& p) {
    Poly d;
    for (std::size_t i = 1; i < p.size(); ++i) d.push_back(p[i] * static_cast<long>(i));
    std::vector<Poly> chain{p, d};
    while (true) {
        Poly r = remainder(chain[chain.size() - 2], chain.back());
        if (r.empty()) break;
        for (Q& c : r) c = -c;
        chain.push_back(std::move(r));
    }
    return chain;
}

// The distinct real roots of p by its Sturm chain.
int real_roots(Poly p) {
    trim(p);
    if (p.size() < 2) return 0;
    const std::vector<Poly> chain = sturm_chain(p);
    int count = 0;
    for (const bool plus : {false, true}) {
        int changes = 0;
        int last = 0;
        for (const Poly& q : chain) {
            const int s = sign_at(q, plus);
            if (last != 0 && s != last) ++changes;
            last = s;
        }
        count += plus ? -changes : changes;
    }
    return count;
}

// The common factor of the real and imaginary parts of p(jw), p highest
// power first, with its factors w dropped: its real roots are the w of
// p's roots jw on the imaginary axis other than 0.
Poly axis_factor(const std::vector<proc_test::Decimal>& p) {
    Poly re;
    Poly im;
    const std::size_t n = p.size() - 1;
    for (std::size_t i = 0; i <= n; ++i) {
        const std::size_t k = n - i;  // the power of s
        const Q c = p[i].exact();
        re.resize(n + 1, Q(0));
        im.resize(n + 1, Q(0));
        const Q signed_c = k % 4 < 2 ? c : Q(-c);
        (k % 2 == 0 ? re : im)[k] = signed_c;
    }
    Poly g = gcd(re, im);
    // Drop the factors w.
    std::size_t low = 0;
    while (low < g.size() && g[low] == 0) ++low;
    g.erase(g.begin(), g.begin() + static_cast<long>(low));
    return g;
}

// Whether p has a root jw with w real and not zero.
bool has_axis_root(const std::vector<proc_test::Decimal>& p) { return real_roots(axis_factor(p)) > 0; }

// A margin has no frequency input: its refusal names the pole's.
const std::string kPole = "G(s) has a pole on the imaginary axis at w = ";

// An integer from lo to hi.
int uniform(std::mt19937_64& rng, int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

}  // namespace axis_oracle


// A denominator with a pole pair on the imaginary axis as typed refuses the
// gain margin for that pole; one whose pair lies just beside the axis, even
// 1e-300 off it, does not. Denominators s (s^2 + e s + b) and
// (s^2 + e s + b)(s + a) with e zero or from 1e-1 to 1e-300, against the
// real and imaginary parts of D(jw) as typed: their common roots in exact
// rational arithmetic.
TEST(ControlGainMargin, APoleOnTheAxisIsRefusedExactlyWhereTheTypedDenominatorHasOne) {
    using proc_test::Decimal;
    using proc_test::decimal_product;
    const std::string& pole = axis_oracle::kPole;
    std::mt19937_64 rng(6120);
    const auto small = [&](int lo, int hi) { return axis_oracle::uniform(rng, lo, hi); };
    std::vector<std::vector<Decimal>> dens{{{1, 0}, {6, -200}, {5, 0}, {0, 0}}, {{1, 0}, {0, 0}, {4, 0}, {0, 0}}};
    for (int k = 0; k < 240; ++k) {
        const Decimal b{small(1, 99), small(-3, 3)};
        const bool on_axis = k % 3 == 0;
        if (k % 2 == 0) {
            const Decimal e{on_axis ? 0 : small(1, 99), -small(1, 300)};
            dens.push_back({{1, 0}, e, b, {0, 0}});
        } else {
            const Decimal e{on_axis ? 0 : small(1, 99), -small(1, 9)};
            const Decimal a{small(1, 99), small(-2, 1)};
            dens.push_back({{1, 0}, proc_test::decimal_sum(e, a), proc_test::decimal_sum(b, decimal_product(e, a)),
                            decimal_product(b, a)});
        }
    }
    int wrong = 0;
    int axis = 0;
    for (const auto& den : dens) {
        Vec typed;
        std::string text;
        for (const Decimal& c : den) {
            typed.push_back(c.typed());
            text += " " + c.text();
        }
        const bool expected = axis_oracle::has_axis_root(den);
        axis += expected ? 1 : 0;
        const auto r = margin("gain_margin", {10}, typed);
        const std::string said = refusal(r);
        const bool refused_pole = said.rfind(pole, 0) == 0;
        const bool failed = said.find("did not pass") != std::string::npos;
        if ((refused_pole != expected || failed) && ++wrong <= 8)
            ADD_FAILURE() << "den" << text << ": axis pole as typed " << expected << "; answered " << answer_text(r);
    }
    EXPECT_EQ(wrong, 0) << "of " << dens.size();
    EXPECT_GT(axis, 0);
}

// The same at every scale, through the engine, with gains that put the
// products of N and D beyond the doubles, where the search scales N and D
// apart: s^z (s^2 + e s + b) and s^z (s^2 + e s + b)(s + a) with b from
// 1e-200 to 1e200, e zero or from 1e-300 up to near sqrt(b), and a root at
// 0 or none. A refusal names the pole exactly where D as typed has one on
// the axis; no other answer is a defect or a failed check, or says that
// the phase never reaches -180 degrees.
TEST(ControlGainMargin, APoleOnTheAxisIsDecidedAsTypedAtEveryScale) {
    using proc_test::Decimal;
    using proc_test::decimal_product;
    const std::string& pole = axis_oracle::kPole;
    std::mt19937_64 rng(6121);
    const auto small = [&](int lo, int hi) { return axis_oracle::uniform(rng, lo, hi); };
    int wrong = 0;
    int axis = 0;
    int cases = 0;
    for (int k = 0; k < 600; ++k) {
        if (!sweep::taken(static_cast<std::size_t>(k))) continue;
        const bool on_axis = k % 3 == 0;
        const bool pair_alone = k % 2 == 0;
        // The pair's frequency 10^f, and b = w^2 in its own digits.
        const int f = pair_alone ? small(-100, 100) : small(-66, 66);
        const Decimal b{small(1, 99), 2 * f};
        std::vector<Decimal> den;
        if (pair_alone) {
            const Decimal e{on_axis ? 0 : small(1, 99), small(-300, f - 2)};
            den = {{1, 0}, e, b};
        } else {
            // e and e a within twelve decades of a and b, so that each sum is
            // a decimal of at most 15 digits, which the doubles keep.
            const int d = small(-3, 3);
            const Decimal a{small(1, 99), f + d};
            const Decimal e{on_axis ? 0 : small(1, 99), a.exponent - small(1, 12 + std::min(0, 2 * d))};
            den = {{1, 0}, proc_test::decimal_sum(e, a), proc_test::decimal_sum(b, decimal_product(e, a)),
                   decimal_product(b, a)};
        }
        if (pair_alone || k % 4 == 1) den.push_back({0, 0});
        // The gain far from 1 for most cases, on the side where the products
        // of N's and D's largest coefficients leave the doubles.
        const int top = den.size() > 3 ? 3 * f : 2 * f;
        const int g = k % 5 == 0 ? small(-10, 10) : (top >= 0 ? 1 : -1) * small(250, 300);
        const Decimal K{small(1, 99), std::clamp(g, -300, 300)};
        std::string text;
        for (const Decimal& c : den) text += (text.empty() ? "" : ", ") + c.text();
        const std::string request =
            R"({"key": "gain_margin", "inputs": {"num": ")" + K.text() + R"(", "den": ")" + text + R"("}})";
        const vo::Response r = proc_test::compute_request(request);
        const bool expected = axis_oracle::has_axis_root(den);
        ++cases;
        axis += expected ? 1 : 0;
        const bool refused_pole = r.message.find(pole) != std::string::npos;
        const bool defect = r.outcome == vo::outcome::kInternalError;
        // Beside an axis that no pole is on, the phase of each of these
        // passes -180 degrees near sqrt(b).
        const bool never = !expected && r.message.find("the phase never reaches -180") != std::string::npos;
        if ((refused_pole != expected || defect || never) && ++wrong <= 8)
            ADD_FAILURE() << request << ": axis pole as typed " << expected << "; answered " << r.message;
    }
    std::printf("[ AXIS     ] %d of %d failed, %d with a pole on the axis\n", wrong, cases, axis);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(axis, 150 / static_cast<int>(sweep::kSanitizedStride));
}

namespace axis_oracle {

// The number of distinct real roots of p above a, and at most b where b is
// given, where p(a) is not 0, by the Sturm chain of p.
int roots_above(Poly p, const Q& a, const std::optional<Q>& b = std::nullopt) {
    trim(p);
    if (p.size() < 2) return 0;
    const std::vector<Poly> chain = sturm_chain(p);
    const auto sign_at = [](const Poly& q, const std::optional<Q>& x) {
        if (!x) return sgn(q.back());
        Q sum = 0;
        for (std::size_t i = q.size(); i-- > 0;) sum = sum * *x + q[i];
        return sgn(sum);
    };
    const auto changes = [&](const std::optional<Q>& x) {
        int count = 0;
        int last = 0;
        for (const Poly& q : chain) {
            const int s = sign_at(q, x);
            if (s == 0) continue;
            if (last != 0 && s != last) ++count;
            last = s;
        }
        return count;
    };
    return changes(a) - changes(b);
}

// Whether p has a root jw on the axis with w within 1% of x > 0.
bool axis_root_near(const std::vector<proc_test::Decimal>& p, double x) {
    const Q at(x);
    return roots_above(axis_factor(p), at * Q(99, 100), at * Q(101, 100)) > 0;
}

}  // namespace axis_oracle

// G = (s^2 + a s + b)(s^m + r) / D, m 3 or 5 (so s^m + r has no root on
// the axis), D of degree 8 to 12 with two-digit coefficients from 1e-6 to 1e6
// and some zero, and a = 0 or from 1e-16 to 1e-6 of sqrt(b) on either
// side of the axis. A refusal of either margin that claims a zero, a pole
// or a shared factor on the axis at w names one that N or D as typed has
// within 1% of w; none is a defect or names "this frequency".
TEST(ControlGainMargin, ARandomLoopClaimsOnlyTheAxisRootsOfItsTypedLists) {
    using proc_test::Decimal;
    using proc_test::decimal_product;
    std::mt19937_64 rng(6130);
    const auto small = [&](int lo, int hi) { return axis_oracle::uniform(rng, lo, hi); };
    int wrong = 0;
    int cases = 0;
    int claims = 0;
    for (int k = 0; k < 200; ++k) {
        const Decimal w0{small(1, 99), small(-3, 3)};
        const Decimal b = decimal_product(w0, w0);
        Decimal a{k % 8 == 0 ? 0 : small(1, 99), w0.exponent - small(7, 17)};
        if (k % 2 == 1) a.mantissa = -a.mantissa;
        // m 3 or 5: the two factors' terms do not meet in one coefficient.
        const int m = 2 * small(1, 2) + 1;
        const Decimal r{small(1, 99) * (k % 3 == 0 ? -1 : 1), small(-3, 3)};
        // (s^2 + a s + b)(s^m + r), highest power first.
        std::vector<Decimal> num(static_cast<std::size_t>(m) + 3, Decimal{0, 0});
        num[0] = {1, 0};
        num[1] = a;
        num[2] = b;
        num[static_cast<std::size_t>(m)] = proc_test::decimal_sum(num[static_cast<std::size_t>(m)], r);
        num[static_cast<std::size_t>(m) + 1] = proc_test::decimal_sum(num[static_cast<std::size_t>(m) + 1], decimal_product(a, r));
        num[static_cast<std::size_t>(m) + 2] = decimal_product(b, r);
        std::vector<Decimal> den{{small(1, 9), 0}};
        const int degree = std::max(small(8, 12), m + 2);
        for (int i = 0; i < degree; ++i) den.push_back(small(0, 5) == 0 ? Decimal{0, 0} : Decimal{small(1, 99), small(-6, 6)});
        std::string num_text;
        std::string den_text;
        for (const Decimal& c : num) num_text += (num_text.empty() ? "" : ", ") + c.text();
        for (const Decimal& c : den) den_text += (den_text.empty() ? "" : ", ") + c.text();
        for (const char* key : {"gain_margin", "phase_margin"}) {
            const std::string request = std::string(R"({"key": ")") + key + R"(", "inputs": {"num": ")" + num_text +
                                        R"(", "den": ")" + den_text + R"("}})";
            const vo::Response answer = proc_test::compute_request(request);
            ++cases;
            const std::string& said = answer.message;
            const std::size_t at = said.find("on the imaginary axis at w = ");
            bool right = answer.outcome != vo::outcome::kInternalError && said.find("at this frequency") == std::string::npos;
            if (at != std::string::npos) {
                ++claims;
                const double x = std::strtod(said.c_str() + at + 29, nullptr);
                const bool shared = said.find("share a factor") != std::string::npos;
                const bool zero = shared || said.find("has a zero") != std::string::npos;
                const bool pole = shared || said.find("has a pole") != std::string::npos;
                right = right && x > 0 && (!zero || axis_oracle::axis_root_near(num, x)) &&
                        (!pole || axis_oracle::axis_root_near(den, x));
            }
            if (!right && ++wrong <= 8) ADD_FAILURE() << request << ": " << answer.outcome << " " << said;
        }
    }
    std::printf("[ RANDOM AX] %d of %d wrong, %d claims of an axis root\n", wrong, cases, claims);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(claims, 10);
}

namespace crossover_oracle {

using Big = vo::testing::Big;

// A fraction to MPFR's nearest.
Big big(const mpq_class& q) {
    Big out;
    mpfr_set_q(out.get(), q.get_mpq_t(), MPFR_RNDN);
    return out;
}

// K / (s^m (s^2 + r s + q)), m 0 or 1, with K, r and q as typed.
struct Loop {
    proc_test::Decimal K, r, q;
    int m = 1;

    std::string request() const {
        const std::string den = "1, " + r.text() + ", " + q.text() + (m == 1 ? ", 0" : "");
        return R"({"key": "phase_margin", "inputs": {"num": ")" + K.text() + R"(", "den": ")" + den + R"("}})";
    }
    // |N(jw)|^2 - |D(jw)|^2 = K^2 - x^m ((q - x)^2 + r^2 x) in x = w^2,
    // the constant first.
    axis_oracle::Poly excess() const {
        const mpq_class k = K.exact();
        const mpq_class a = r.exact();
        const mpq_class b = q.exact();
        // (q - x)^2 + r^2 x = q^2 + (r^2 - 2 q) x + x^2.
        axis_oracle::Poly d{b * b, a * a - 2 * b, mpq_class(1)};
        if (m == 1) d.insert(d.begin(), mpq_class(0));
        axis_oracle::Poly p(d.size());
        for (std::size_t i = 0; i < d.size(); ++i) p[i] = -d[i];
        p[0] += k * k;
        return p;
    }
    Big at(const Big& x) const {
        const Big k = big(K.exact());
        const Big b = big(q.exact());
        const Big a = big(r.exact());
        const Big gap = b - x;
        Big d = gap * gap + a * a * x;
        if (m == 1) d = d * x;
        return k * k - d;
    }
};

// The crossover of a loop with exactly one, and the margin there: the
// excess falls from K^2 at w = 0 through its one root, found by halving
// the binary exponent of x and then x itself. PM = 180 - arg D(jw), with
// arg D = 90 m + atan2(r w, q - w^2), in degrees.
std::pair<double, double> crossover(const Loop& loop) {
    const auto positive_at = [&](const Big& x) { return mpfr_sgn(loop.at(x).get()) > 0; };
    const auto power = [](long e) {
        Big x;
        mpfr_set_ui_2exp(x.get(), 1, e, MPFR_RNDN);
        return x;
    };
    long lo = -4000;
    long hi = 4000;
    while (hi - lo > 1) {
        const long mid = (lo + hi) / 2;
        (positive_at(power(mid)) ? lo : hi) = mid;
    }
    Big a = power(lo);
    Big b = power(hi);
    for (int i = 0; i < 100; ++i) {
        Big mid = a + b;
        mpfr_div_2ui(mid.get(), mid.get(), 1, MPFR_RNDN);
        (positive_at(mid) ? a : b) = mid;
    }
    Big w;
    mpfr_sqrt(w.get(), a.get(), MPFR_RNDN);
    const Big im = big(loop.r.exact()) * w;
    const Big re = big(loop.q.exact()) - a;
    Big angle;
    mpfr_atan2(angle.get(), im.get(), re.get(), MPFR_RNDN);
    Big pi;
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    mpfr_div(angle.get(), angle.get(), pi.get(), MPFR_RNDN);
    const double degrees = 180.0 * angle.to_double();
    return {w.to_double(), 180.0 - 90.0 * loop.m - degrees};
}

}  // namespace crossover_oracle

// The gain crossovers of K/(s^m (s^2 + r s + q)) at every scale, through
// the engine: K from 1e-300 to 1e300, the pair's frequency from 1e-150 to
// 1e150 and its damping r/sqrt(q) from 1e-300 to 10, against the distinct
// positive roots of |N(jw)|^2 - |D(jw)|^2 in x = w^2 from the decimals
// typed, counted exactly by their Sturm chain. Where there is one, the
// engine gives it and the margin there as MPFR finds them; otherwise it
// refuses with the count. The only other refusals allowed are those whose
// claims hold: a crossover or a margin below the normal doubles, D(jw)
// below them beside the pair, a G that the doubles cannot follow there
// (counted), and the known limits of the search's range and of the exact
// work (counted).
TEST(ControlPhaseMargin, GainCrossoversAreCountedAsTypedAtEveryScale) {
    using proc_test::Decimal;
    using crossover_oracle::Loop;
    std::mt19937_64 rng(6157);
    const auto small = [&](int lo, int hi) { return axis_oracle::uniform(rng, lo, hi); };
    std::vector<Loop> loops{{{3, -300}, {3, 0}, {9, 0}, 1}, {{3, -300}, {3, -154}, {9, -200}, 1}};
    for (int k = 0; k < 300; ++k) {
        const int f = small(-150, 150);
        const Decimal q{small(1, 99), 2 * f};
        // The damping mostly within the doubles' digits, a third of the
        // time down to 1e-300.
        const Decimal r{small(1, 99), std::max(-300, f - small(-1, k % 3 == 0 ? 300 : 15))};
        const Decimal K{small(1, 99), k % 4 == 0 ? small(-300, 300) : std::clamp((k % 3 + 1) * f + small(-8, 8), -300, 300)};
        loops.push_back({K, r, q, k % 5 == 0 ? 0 : 1});
    }
    int wrong = 0;
    int solved = 0;
    int undecided = 0;
    int limits = 0;
    for (const Loop& loop : loops) {
        const std::string request = loop.request();
        const vo::Response r = proc_test::compute_request(request);
        const int count = axis_oracle::roots_above(loop.excess(), 0);
        std::string fault;
        const auto said = [&](const std::string& words) { return r.message.find(words) != std::string::npos; };
        if (r.outcome == vo::outcome::kSolved) {
            ++solved;
            double w = NAN;
            double pm = NAN;
            for (const vo::OutputValue& v : r.values) {
                const double x = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                (v.name == "gain_crossover" ? w : pm) = x;
            }
            if (count != 1) {
                fault = "answered where |G| crosses 1 " + std::to_string(count) + " times";
            } else {
                const auto [w_exact, pm_exact] = crossover_oracle::crossover(loop);
                if (!(std::fabs(w - w_exact) <= 1e-9 * w_exact))
                    fault = "crossover " + std::to_string(w) + " where it is " + std::to_string(w_exact);
                else if (!(std::fabs(pm - pm_exact) <= 1e-9 * 180.0))
                    fault = "margin " + std::to_string(pm) + " where it is " + std::to_string(pm_exact);
            }
        } else if (said("|G(jw)| crosses 1 nowhere")) {
            if (count != 0) fault = "said nowhere where |G| crosses 1 " + std::to_string(count) + " times";
        } else if (said("|G(jw)| crosses 1 ")) {
            if (!said("crosses 1 " + std::to_string(count) + " times"))
                fault = "miscounted where |G| crosses 1 " + std::to_string(count) + " times";
        } else if (said("gain_crossover is below the smallest normal double")) {
            if (count != 1 || !(crossover_oracle::crossover(loop).first < DBL_MIN)) fault = "a crossover inside the doubles";
        } else if (said("phase_margin is below the smallest normal double")) {
            if (count != 1 || !(std::fabs(crossover_oracle::crossover(loop).second) < DBL_MIN))
                fault = "a margin inside the doubles";
        } else if (said("D(jw) falls below the smallest double at w = ")) {
            // D(jw) is smallest at the pair's frequency sqrt(q), where it is
            // r q^((m + 1)/2) in size.
            const std::size_t at = r.message.find("at w = ") + 7;
            const double w = std::strtod(r.message.c_str() + at, nullptr);
            const double root = std::sqrt(loop.q.typed());
            const double smallest = loop.r.typed() * std::pow(root, loop.m + 1);
            if (!(std::fabs(w - root) <= 1e-2 * root) || !(smallest < DBL_MIN)) fault = "D(jw) is not below the doubles";
        } else if (said("beyond what this calculator can compute with") ||
                   said("the exact test grows too large")) {
            ++limits;
        } else if (said("cannot be told") && r.outcome != vo::outcome::kInternalError) {
            // Said of the one crossover, within the three digits shown.
            if (said("|G(jw)| passes 1 near w = ")) {
                const double w = std::strtod(r.message.c_str() + r.message.find("near w = ") + 9, nullptr);
                const mpq_class lo(w * w * (1 - 1e-2));
                const mpq_class hi(w * w * (1 + 1e-2));
                if (count != 1 || axis_oracle::roots_above(loop.excess(), lo, hi) != 1)
                    fault = "no one crossover near the w said";
            }
            // The terms of D(jw), the only ones that can cancel here, cancel
            // near the pair's frequency sqrt(q).
            if (said("keeps no correct digit in double precision near w = ")) {
                const double w = std::strtod(r.message.c_str() + r.message.find("near w = ") + 9, nullptr);
                const double root = std::sqrt(loop.q.typed());
                if (!(std::fabs(w - root) <= 1e-2 * root)) fault = "no cancellation near the w said";
            }
            ++undecided;
        } else {
            fault = "unexpected";
        }
        if (!fault.empty() && ++wrong <= 8) ADD_FAILURE() << request << ": " << fault << "; " << r.outcome << " " << r.message;
    }
    std::printf("[ GAIN X   ] %d of %zu failed, %d answered, %d undecided in double precision, %d at a known limit\n",
                wrong, loops.size(), solved, undecided, limits);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(solved, 150);
    // Where G keeps no digit at a crossover, the count as typed now decides;
    // a few of those loops then reach G beyond the doubles, a known limit.
    EXPECT_LE(undecided, 35);
    EXPECT_LE(limits, 63);
}

TEST(ControlGainMargin, TheCheckCatchesAPositiveRealCrossover) {
    const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats({1})}, {vo::Value("den"), floats({1, 1})}});
    const vo::Value outputs = vo::new_dict({{vo::Value("gain_margin"), vo::Value(1.0)}, {vo::Value("gain_margin_db"), vo::Value(0.0)},
                                            {vo::Value("phase_crossover"), vo::Value(1e-300)}});
    EXPECT_GE(gain_margin_check(inputs, outputs).as_float(), 1.0);
}

TEST(ControlPhaseMargin, ExamplesGiveTheirDigits) {
    struct Case {
        Vec num, den;
        double pm, w;
    };
    const Case cases[] = {
        {{10}, {1, 6, 5, 0}, 25.3898, 1.2271},
        {{11}, {1, 6, 5, 0}, 23.0285, 1.2989},
        {{10}, {1, 7, 10, 0}, 55.6412, 0.8979},
        {{10}, {1, 7, 6, 0}, 31.8239, 1.1017},
        {{4}, {1, 2, 0}, 51.8273, 1.5723},
        {{5}, {1, 2, 0}, 47.3878, 1.8399},
        {{4}, {1, 3, 0}, 67.6540, 1.2332},
        {{10}, {1, 2, 1}, 36.8699, 3.0},
        {{1}, {1, 1, 1}, 90.0, 1.0},
        {{2}, {1, 1}, 120.0, 1.7321},
        {{1}, {1, 0}, 90.0, 1.0},
        {{1}, {1, 0, 0}, 0.0, 1.0},
        {{100}, {1, 3, 3, 1}, -52.6754, 4.5326},
        {{1}, {1, 0, 1}, 0.0, 1.4142},
    };
    for (const Case& c : cases) {
        const auto r = margin("phase_margin", c.num, c.den);
        EXPECT_NEAR(output(r, "phase_margin"), c.pm, 5e-5) << c.pm;
        EXPECT_NEAR(output(r, "gain_crossover"), c.w, 5e-5) << c.pm;
        EXPECT_LE(residual(r), 1e-12) << c.pm;
    }
}

TEST(ControlPhaseMargin, CrossoverCountsAreRefused) {
    const std::string nowhere = "|G(jw)| crosses 1 nowhere: this capability needs exactly one gain crossover";
    EXPECT_EQ(refusal(margin("phase_margin", {0.5}, {1, 1})), nowhere);
    EXPECT_EQ(refusal(margin("phase_margin", {2}, {1})), nowhere);
    EXPECT_EQ(refusal(margin("phase_margin", {1}, {1})), nowhere);
    EXPECT_EQ(refusal(margin("phase_margin", {1, 1}, {1, 0})), nowhere);
    EXPECT_EQ(refusal(margin("phase_margin", {0.5}, {1, 0.1, 1})),
              "|G(jw)| crosses 1 2 times: this capability needs exactly one gain crossover");
    EXPECT_EQ(refusal(margin("phase_margin", {1}, {0})), "the denominator must not be zero");
    EXPECT_EQ(refusal(margin("phase_margin", {0, 0}, {1})), "the numerator must not be zero");
    EXPECT_EQ(refusal(margin("phase_margin", {1, kInf}, {1, 2})), "coefficients must be finite");
}

// m 10^e as typed.
double typed_power(int m, int e) {
    return std::strtod((std::to_string(m) + "e" + std::to_string(e)).c_str(), nullptr);
}

// A crossover at a repeated root of its polynomial: |G(jw)| = 1 or G(jw)
// real where |N|^2 - |D|^2 or Im N conj(D) has a double or triple root in
// w. Each is found to rounding, at time scales 1e-3 to 1e3, as the roots
// of the square-free factors of the polynomial as typed:
//   (s + 1) / (s^3 + s^2 + 2 s): |D|^2 - |N|^2 = (w^2 - 1)^3, PM 90 at 1;
//   4 / (s^2 + 2 s + 5): |D|^2 - |N|^2 = (w^2 - 3)^2, PM 120 at sqrt 3;
//   2 / (2 s^7 + 2 s^6 + 6 s^5 + 2 s^4 + 6 s^3 + 2 s^2 + 2 s + 1): Im D(jw)
//   = -2 w (w^2 - 1)^3 and D(j) = -1, GM 0.5 at 1.
TEST(ControlMargins, CrossoversAtARepeatedRootAreFoundToRounding) {
    for (int k = -3; k <= 3; ++k) {
        const double a = typed_power(1, k);
        const auto tangent = margin("phase_margin", {typed_power(1, 2 * k), typed_power(1, 3 * k)},
                                    {1, a, typed_power(2, 2 * k), 0});
        EXPECT_NEAR(output(tangent, "phase_margin"), 90.0, 1e-9 * 90) << a << answer_text(tangent);
        EXPECT_NEAR(output(tangent, "gain_crossover"), a, 1e-9 * a) << a;
        const auto touch =
            margin("phase_margin", {typed_power(4, 2 * k)}, {1, typed_power(2, k), typed_power(5, 2 * k)});
        EXPECT_NEAR(output(touch, "phase_margin"), 120.0, 1e-9 * 120) << a << answer_text(touch);
        EXPECT_NEAR(output(touch, "gain_crossover"), std::sqrt(3.0) * a, 1e-9 * a) << a;
        Vec den;
        const int digits[] = {2, 2, 6, 2, 6, 2, 2, 1};
        for (int i = 0; i < 8; ++i) den.push_back(typed_power(digits[i], i * k));
        const auto flat = margin("gain_margin", {typed_power(2, 7 * k)}, den);
        EXPECT_NEAR(output(flat, "gain_margin"), 0.5, 1e-9 * 0.5) << a << answer_text(flat);
        EXPECT_NEAR(output(flat, "phase_crossover"), a, 1e-9 * a) << a;
    }
}

TEST(ControlPhaseMargin, TheCheckMeasuresForgedOutputs) {
    const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats({1})}, {vo::Value("den"), floats({1, 0})}});
    // |G| = 1 at w = 1, where the margin is 90 degrees; one degree off adds 1/180.
    const vo::Value outputs = vo::new_dict({{vo::Value("phase_margin"), vo::Value(91.0)}, {vo::Value("gain_crossover"), vo::Value(1.0)}});
    EXPECT_NEAR(phase_margin_check(inputs, outputs).as_float(), 1.0 / 180.0, 1e-15);
}

}  // namespace
}  // namespace ee
