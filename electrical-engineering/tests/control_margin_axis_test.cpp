// The stability margins of loops whose zeros or poles lie on the imaginary
// axis as typed, or a hair beside it, judged against exact values for the
// decimals as typed. A refusal may claim a zero or a pole on the axis only
// where the typed N or D has one, and names its frequency, since a margin
// has no frequency input; every answer is within 1e-9 of its own value.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "control_support.h"
#include "procedure_support.h"

namespace ee::proc_test::margin_axis {
namespace {

int margin_pick(std::mt19937_64& rng, int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

mpq_class margin_typed(const Decimal& d) { return shortest_fraction(d.typed()); }

// A frequency of 1 to `most` significant units at 10^exponent, and its
// square in its own digits: a pair s^2 + square on the axis there.
struct AxisPair {
    Decimal at;
    Decimal square;
};

AxisPair margin_axis_pair(std::mt19937_64& rng, int most, int exponent) {
    const Decimal at{margin_pick(rng, 1, most), exponent};
    return {at, decimal_product(at, at)};
}

double margin_value(const vo::Response& r, const std::string& name) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == name) return v.value.is_null() ? NAN : std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
    return NAN;
}

vo::Response margin_request(const char* key, const std::string& num, const std::string& den) {
    return compute_request(fmt::format(R"({{"key": "{}", "inputs": {{"num": "{}", "den": "{}"}}}})", key, num, den));
}

std::string margin_list(const std::vector<Decimal>& p) {
    std::string text;
    for (const Decimal& c : p) text += (text.empty() ? "" : ", ") + c.text();
    return text;
}

// The words of a refusal that names "this frequency", or empty.
std::string this_frequency_fault(const vo::Response& r) {
    return r.message.find("at this frequency") != std::string::npos ? "names \"this frequency\": " + r.message : "";
}

// Both margins of one loop, each answer judged by judge(key, answer).
template <class Judge>
void judge_both_margins(Tally& tally, const std::string& num, const std::string& den, Judge judge) {
    for (const std::string key : {"gain_margin", "phase_margin"})
        tally.add(key + " num " + num + " den " + den, judge(key, margin_request(key.c_str(), num, den)));
}

// Why a refusal's words are wrong, or empty: a margin names no "this
// frequency", and `claim` (a zero, a pole, a shared factor) appears
// exactly where it is true, naming a frequency within 1% of `at`.
std::string refusal_fault(const vo::Response& r, const std::string& claim, bool true_claim, double at) {
    if (r.outcome == vo::outcome::kSolved || r.outcome == vo::outcome::kInternalError || r.message.empty())
        return fmt::format("{} {}, not refused in words", r.outcome, r.message);
    if (const std::string named = this_frequency_fault(r); !named.empty()) return named;
    const std::size_t found = r.message.find(claim);
    if ((found != std::string::npos) != true_claim)
        return fmt::format("claims {} {}: {}", true_claim ? "no" : "a", claim, r.message);
    if (!true_claim) return "";
    const std::size_t w_at = r.message.find("at w = ", found);
    if (w_at == std::string::npos) return "names no frequency: " + r.message;
    const double named = std::strtod(r.message.c_str() + w_at + 7, nullptr);
    if (!(std::fabs(named - at) <= 0.01 * at)) return fmt::format("names w = {} for {}: {}", named, at, r.message);
    return "";
}

std::string margin_fault(const vo::Response& r, const char* name, double exact) {
    if (r.outcome != vo::outcome::kSolved) return fmt::format("{} {} where it is {}", r.outcome, r.message, exact);
    const double got = margin_value(r, name);
    if (!(std::fabs(got - exact) <= 1e-9 * std::fabs(exact))) return fmt::format("{} where it is {}", got, exact);
    return "";
}

// c (s^2 + a s + b) / (s^2 (s + p)), b = w0^2 and a = 2 zeta w0 with zeta
// from 1e-17 to 1e-6, w0 from 1e-6 to 1e8 and, for a third, from 1e-45 to
// 1e47: Im N(jw) conj(D(jw)) is
// c w^3 (b - w^2 - a p), one phase crossover at w^2 = b - a p where G is
// negative real for a > 0, |G| = c a / w^2 there, so the gain margin is
// (b - a p) / (a c) as typed. For a < 0 G is positive real there, and for
// a = 0 the zeros are on the axis at w0. Beside them, a sweep of scales
// from 1e-60 to 1e60 at dampings from 3e-19 to 3e-17.
TEST(ControlMarginAxis, ZerosBesideTheAxisAreNotTakenForZerosOnIt) {
    std::mt19937_64 rng(7601);
    Tally tally;
    int answered = 0;
    // The loop of w0, a (0: on the axis; below 0: beside it on the right),
    // p and c, judged against its exact answer.
    const auto judge = [&](const Decimal& w0, const Decimal& a, const Decimal& p, const Decimal& c) {
        const Decimal b = decimal_product(w0, w0);
        const std::vector<Decimal> num{c, decimal_product(c, a), decimal_product(c, b)};
        const std::vector<Decimal> den{{1, 0}, p, {0, 0}, {0, 0}};
        const vo::Response r = margin_request("gain_margin", margin_list(num), margin_list(den));
        const mpq_class A = margin_typed(a);
        std::string fault;
        if (A == 0) {
            fault = refusal_fault(r, "zero on the imaginary axis", true, w0.typed());
        } else if (A < 0) {
            fault = refusal_fault(r, "on the imaginary axis", false, 0.0);
        } else {
            ++answered;
            const mpq_class gm = (margin_typed(b) - A * margin_typed(p)) / (A * margin_typed(c));
            fault = margin_fault(r, "gain_margin", nearest_double(gm));
        }
        tally.add("gain_margin num " + margin_list(num) + " den " + margin_list(den), fault);
    };
    for (int k = 0; k < 300; ++k) {
        const int e = k % 3 == 0 ? margin_pick(rng, -45, 45) : margin_pick(rng, -6, 6);
        const Decimal w0{margin_pick(rng, 1, 99), e};
        const int place = k % 10;
        Decimal a{0, 0};
        if (place != 0) a = decimal_product(decimal_product({2, 0}, w0), {margin_pick(rng, 1, 99), -margin_pick(rng, 7, 18)});
        if (place == 1) a.mantissa = -a.mantissa;
        const Decimal p{margin_pick(rng, 1, 99), e + margin_pick(rng, -2, 0)};
        judge(w0, a, p, {margin_pick(rng, 1, 99), margin_pick(rng, -4, 4)});
    }
    // Every scale from 1e-60 to 1e60 at dampings from 3e-19 to 3e-17,
    // where Re G changes its sign within a rounding of the crossover.
    for (int e = -60; e <= 60; ++e)
        for (const int digits : {89, 7, 31})
            for (const int below : {18, 19, 20})
                judge({digits, e}, {2 * digits * 33, e - below}, {49, e + 19 - below}, {1, 0});
    std::printf("[ ZERO AXIS] %d of %d wrong, %d with a margin\n", tally.wrong, tally.cases, answered);
    EXPECT_EQ(tally.wrong, 0);
}

// K / (s (s^2 + a s + b) (s^2 + q)): a pair damped by 1e-17..1e-7 at w0 =
// sqrt(b), and one on the axis at sqrt(q), a decade or two either side.
// The phase crosses -180 degrees at w0, but G has a pole on the axis at
// sqrt(q), as typed, and only there: the refusal names it, never w0.
TEST(ControlMarginAxis, APoleOnTheAxisIsNamedWhereItIs) {
    std::mt19937_64 rng(7602);
    Tally tally;
    for (int k = 0; k < 120; ++k) {
        const int e = margin_pick(rng, -5, 5);
        const auto [w0, b] = margin_axis_pair(rng, 9, e);
        const Decimal a = decimal_product(decimal_product({2, 0}, w0), {margin_pick(rng, 1, 99), -margin_pick(rng, 8, 18)});
        const auto [v, q] = margin_axis_pair(rng, 9, e + (k % 2 == 0 ? 1 : -1) * margin_pick(rng, 1, 2));
        const Decimal K{margin_pick(rng, 1, 99), margin_pick(rng, -3, 3)};
        // s (s^4 + a s^3 + (b + q) s^2 + a q s + b q).
        const std::vector<Decimal> den{{1, 0}, a, decimal_sum(b, q), decimal_product(a, q), decimal_product(b, q), {0, 0}};
        // Only the phase search meets the pole: |G| is 1 nowhere near it.
        judge_both_margins(tally, K.text(), margin_list(den), [&](const std::string& key, const vo::Response& r) {
            return key == "gain_margin" ? refusal_fault(r, "pole on the imaginary axis", true, v.typed())
                                        : this_frequency_fault(r);
        });
    }
    std::printf("[ POLE AXIS] %d of %d wrong\n", tally.wrong, tally.cases);
    EXPECT_EQ(tally.wrong, 0);
}

// (s^2 + q + d) / (s (s + p) (s^2 + q)), q = v^2 at scales 1e-8..1e8: for
// d = 0 a factor common to N and D cancels on the axis at v, and both
// margins are refused naming it and saying so; for d a part in 1e3..1e12
// of q, the zeros on the axis at sqrt(q + d) and the poles at v are apart,
// nothing cancels, and the phase search meets the lower of them first: the
// gain margin is refused for a zero where d < 0, for a pole where d > 0.
TEST(ControlMarginAxis, AFactorThatCancelsOnTheAxisIsNamed) {
    std::mt19937_64 rng(7603);
    Tally tally;
    for (int k = 0; k < 160; ++k) {
        const int e = margin_pick(rng, -4, 4);
        const auto [v, q] = margin_axis_pair(rng, 99, e);
        const Decimal p{margin_pick(rng, 1, 99), e + margin_pick(rng, -2, 1)};
        const bool shared = k % 2 == 0;
        const Decimal d{shared ? 0 : (k % 4 == 1 ? 1 : -1) * margin_pick(rng, 1, 9),
                        q.exponent + (q.mantissa >= 100 ? 2 : 1) - margin_pick(rng, 3, 12)};
        const std::vector<Decimal> num{{1, 0}, {0, 0}, decimal_sum(q, d)};
        const std::vector<Decimal> den{{1, 0}, p, q, decimal_product(p, q), {0, 0}};
        const std::string cancel = "share a factor that vanishes on the imaginary axis";
        judge_both_margins(tally, margin_list(num), margin_list(den), [&](const std::string& key, const vo::Response& r) {
            if (shared) return refusal_fault(r, cancel, true, v.typed());
            if (key == "gain_margin")
                return refusal_fault(r, d.mantissa > 0 ? "G(s) has a pole on the imaginary axis"
                                                       : "G(s) has a zero on the imaginary axis",
                                     true, v.typed());
            if (r.message.find(cancel) != std::string::npos) return "claims a shared factor: " + r.message;
            return this_frequency_fault(r);
        });
    }
    std::printf("[ CANCEL   ] %d of %d wrong\n", tally.wrong, tally.cases);
    EXPECT_EQ(tally.wrong, 0);
}

// K / (s (s^2 + a s + b)), a = 2 zeta w0, zeta 1e-15..1e-6, w0 = sqrt(b)
// from 1e-4 to 1e4, and K = a b (1 - delta), delta 1e-7..1e-2: the
// resonance peak K/(a b) lies just below 1, and |G| crosses 1 once, near
// K/b, far below the resonance. The crossover x = w^2 is the root of
// x ((b - x)^2 + a^2 x) = K^2 below b/3, and the phase margin is
// 90 - atan2(a w, b - w^2) in degrees, each within 1e-9 of itself.
TEST(ControlMarginAxis, ACrossoverFarBelowALightlyDampedResonanceIsAnswered) {
    std::mt19937_64 rng(7604);
    Tally tally;
    constexpr mpfr_prec_t kBits = 2000;
    for (int k = 0; k < 150; ++k) {
        const Decimal w0{margin_pick(rng, 1, 99), margin_pick(rng, -5, 3)};
        const Decimal b = decimal_product(w0, w0);
        const Decimal a = decimal_product(decimal_product({2, 0}, w0), {margin_pick(rng, 1, 99), -margin_pick(rng, 7, 16)});
        const int delta_digits = margin_pick(rng, 2, 7);
        std::int64_t ten = 1;
        for (int i = 0; i < delta_digits; ++i) ten *= 10;
        const Decimal K = decimal_product(decimal_product(a, b), {ten - margin_pick(rng, 1, 9), -delta_digits});
        const std::vector<Decimal> den{{1, 0}, a, b, {0, 0}};
        const vo::Response r = margin_request("phase_margin", K.text(), margin_list(den));
        // Newton on f(x) = x ((b - x)^2 + a^2 x) - K^2 from (K/b)^2, which
        // lies above the root, where f is convex: the steps fall to it.
        WideFloat A(kBits), B(kBits), KK(kBits), x(kBits), f(kBits), df(kBits), t(kBits), u(kBits);
        mpfr_set_q(A.get(), margin_typed(a).get_mpq_t(), MPFR_RNDN);
        mpfr_set_q(B.get(), margin_typed(b).get_mpq_t(), MPFR_RNDN);
        mpfr_set_q(KK.get(), margin_typed(K).get_mpq_t(), MPFR_RNDN);
        mpfr_div(x.get(), KK.get(), B.get(), MPFR_RNDN);
        mpfr_mul(x.get(), x.get(), x.get(), MPFR_RNDN);
        mpfr_mul(KK.get(), KK.get(), KK.get(), MPFR_RNDN);
        WideFloat aa(kBits);
        mpfr_mul(aa.get(), A.get(), A.get(), MPFR_RNDN);
        for (int step = 0; step < 200; ++step) {
            // f = x (b - x)^2 + aa x^2 - K^2; f' = (b - x)^2 - 2 x (b - x) + 2 aa x.
            mpfr_sub(t.get(), B.get(), x.get(), MPFR_RNDN);
            mpfr_mul(u.get(), t.get(), t.get(), MPFR_RNDN);
            mpfr_mul(f.get(), u.get(), x.get(), MPFR_RNDN);
            mpfr_mul(df.get(), aa.get(), x.get(), MPFR_RNDN);
            mpfr_fma(f.get(), df.get(), x.get(), f.get(), MPFR_RNDN);
            mpfr_sub(f.get(), f.get(), KK.get(), MPFR_RNDN);
            mpfr_mul(t.get(), t.get(), x.get(), MPFR_RNDN);
            mpfr_mul_ui(t.get(), t.get(), 2, MPFR_RNDN);
            mpfr_sub(df.get(), u.get(), t.get(), MPFR_RNDN);
            mpfr_mul(t.get(), aa.get(), x.get(), MPFR_RNDN);
            mpfr_mul_ui(t.get(), t.get(), 2, MPFR_RNDN);
            mpfr_add(df.get(), df.get(), t.get(), MPFR_RNDN);
            mpfr_div(t.get(), f.get(), df.get(), MPFR_RNDN);
            mpfr_sub(x.get(), x.get(), t.get(), MPFR_RNDN);
        }
        WideFloat w(kBits), angle(kBits), pi(kBits);
        mpfr_sqrt(w.get(), x.get(), MPFR_RNDN);
        // 90 - atan2(a w, b - x) in degrees.
        mpfr_mul(t.get(), A.get(), w.get(), MPFR_RNDN);
        mpfr_sub(u.get(), B.get(), x.get(), MPFR_RNDN);
        mpfr_atan2(angle.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_const_pi(pi.get(), MPFR_RNDN);
        mpfr_mul_ui(angle.get(), angle.get(), 180, MPFR_RNDN);
        mpfr_div(angle.get(), angle.get(), pi.get(), MPFR_RNDN);
        mpfr_ui_sub(angle.get(), 90, angle.get(), MPFR_RNDN);
        std::string fault = margin_fault(r, "phase_margin", angle.nearest());
        if (fault.empty()) fault = margin_fault(r, "gain_crossover", w.nearest());
        tally.add("phase_margin num " + K.text() + " den " + margin_list(den), fault);
    }
    std::printf("[ FAR PEAK ] %d of %d wrong\n", tally.wrong, tally.cases);
    EXPECT_EQ(tally.wrong, 0);
}

// G = K / (d s^3 + a s^2 + b s + c) with d a subnormal double, which the
// engine refuses where it is read but the procedure meets when called
// directly: the double nearest d lies a part in a hundred or more from
// the decimal it stands for, the doubles find a phase crossover near
// sqrt(b / d) where the coefficients as typed have none so near, and G
// keeps no correct digit there. The doubles may not decide it: the answer
// is a refusal in words that says so, never a margin or a defect.
TEST(ControlMarginAxis, ACrossoverTheExactWorkCannotPlaceIsRefusedInWords) {
    Tally tally;
    for (const double d : {5e-324, 1e-323, 3e-322, 7e-321, 1.5e-320}) {
        for (const std::vector<double>& rest : {std::vector<double>{6, 5, 0}, std::vector<double>{3, 3, 1},
                                                std::vector<double>{1, 8, 2}}) {
            std::vector<double> den{d};
            den.insert(den.end(), rest.begin(), rest.end());
            const vo::NativeResult r = control_test::dispatch("gain_margin", {{"num", std::vector<double>{10}}, {"den", den}});
            const auto* refused = std::get_if<vo::NativeError>(&r);
            std::string fault;
            if (!refused) fault = "answered " + control_test::answer_text(r);
            else if (refused->message.find("keeps no correct digit") == std::string::npos)
                fault = "refused for another cause: " + refused->message;
            tally.add(fmt::format("gain_margin num 10 den {} {} {} {}", d, den[1], den[2], den[3]), fault);
        }
    }
    std::printf("[ UNPLACED ] %d of %d wrong\n", tally.wrong, tally.cases);
    EXPECT_EQ(tally.wrong, 0);
}

}  // namespace
}  // namespace ee::proc_test::margin_axis
