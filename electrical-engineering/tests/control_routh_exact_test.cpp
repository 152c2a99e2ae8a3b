// Stability decisions against exact rational arithmetic: the Routh array of
// the coefficients as typed (their shortest decimal text read as a fraction)
// decides a zero in the first column, the sign changes and whether a closed
// loop is stable. The procedures may refuse a decision that double precision
// cannot make, but never answer one differently, and scaling s never turns
// an answer into a refusal for well-separated roots.
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"

namespace ee {
namespace {

using namespace control_test;

// The fraction a decimal text stands for: digits, an optional point and an
// optional exponent.
mpq_class routh_oracle_fraction(const std::string& text) {
    std::string digits;
    long exponent = 0;
    bool negative = false;
    std::size_t i = 0;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    bool after_point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            after_point = true;
            continue;
        }
        digits += text[i];
        if (after_point) --exponent;
    }
    if (i < text.size()) exponent += std::stol(text.substr(i + 1));
    mpz_class whole(digits, 10);
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
    mpq_class out = exponent >= 0 ? mpq_class(whole * power) : mpq_class(whole, power);
    out.canonicalize();
    return negative ? mpq_class(-out) : out;
}

// What a user types for a double: its shortest text that reads back to it.
std::string routh_oracle_text(double x) {
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, x).ptr;
    return std::string(buf, end);
}

mpq_class routh_oracle_typed(double x) { return routh_oracle_fraction(routh_oracle_text(x)); }

struct ExactRouth {
    bool zero = false;  // a zero lands in the first column
    int changes = 0;
    std::vector<mpq_class> column;
};

// The Routh array in exact arithmetic, stopping at the first zero pivot.
ExactRouth routh_oracle_array(const std::vector<mpq_class>& a) {
    const std::size_t n = a.size() - 1;
    const std::size_t w = n / 2 + 1;
    std::vector<std::vector<mpq_class>> rows(2, std::vector<mpq_class>(w, 0));
    for (std::size_t i = 0; i < a.size(); ++i) rows[i % 2][i / 2] = a[i];
    ExactRouth out;
    for (std::size_t pass = 0; pass + 1 < n; ++pass) {
        const auto& prev = rows[pass];
        const auto& cur = rows[pass + 1];
        if (cur[0] == 0) {
            out.zero = true;
            return out;
        }
        std::vector<mpq_class> next(w, 0);
        for (std::size_t j = 0; j + 1 < w; ++j) next[j] = (cur[0] * prev[j + 1] - prev[0] * cur[j + 1]) / cur[0];
        rows.push_back(next);
    }
    for (const auto& row : rows) out.column.push_back(row[0]);
    for (const auto& x : out.column) out.zero = out.zero || x == 0;
    for (std::size_t i = 0; i + 1 < out.column.size(); ++i)
        if ((out.column[i] > 0) != (out.column[i + 1] > 0)) ++out.changes;
    return out;
}

ExactRouth routh_oracle_of(const Vec& coefficients) {
    std::vector<mpq_class> typed;
    for (const double c : coefficients) typed.push_back(routh_oracle_typed(c));
    return routh_oracle_array(typed);
}

// The coefficients of the product of (s - r) over the roots, exact.
std::vector<mpq_class> routh_oracle_expand(const std::vector<mpq_class>& linear_roots,
                                           const std::vector<std::pair<mpq_class, mpq_class>>& pairs) {
    std::vector<mpq_class> p{1};
    const auto times = [&](const std::vector<mpq_class>& f) {
        std::vector<mpq_class> out(p.size() + f.size() - 1, 0);
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t k = 0; k < f.size(); ++k) out[i + k] += p[i] * f[k];
        p = out;
    };
    for (const auto& r : linear_roots) times({1, -r});
    // (s - (re + j im))(s - (re - j im)) = s^2 - 2 re s + re^2 + im^2.
    for (const auto& [re, im] : pairs) times({1, -2 * re, re * re + im * im});
    return p;
}

Vec routh_oracle_doubles(const std::vector<mpq_class>& p) {
    Vec out;
    for (const auto& c : p) out.push_back(proc_test::nearest_double(c));
    return out;
}

// A short decimal: three significant digits times a power of ten.
mpq_class routh_oracle_short(std::mt19937_64& rng, double size) {
    const int decade = static_cast<int>(std::floor(std::log10(size)));
    const int digits = std::uniform_int_distribution<int>(100, 999)(rng);
    return routh_oracle_fraction(std::to_string(digits) + "e" + std::to_string(decade - 2));
}

// 1e-3, 1e-2, ..., 1e6.
std::vector<double> routh_oracle_scales() {
    std::vector<double> out;
    for (int k = -3; k <= 6; ++k) out.push_back(std::pow(10.0, k));
    return out;
}

// (s + a)^n, its coefficients C(n, i) a^i as the nearest doubles.
Vec routh_oracle_power(int n, double a) {
    const mpq_class root = -routh_oracle_typed(a);
    return routh_oracle_doubles(routh_oracle_expand(std::vector<mpq_class>(static_cast<std::size_t>(n), root), {}));
}

// The Butterworth polynomial of order n with its cutoff at wc: a_k =
// prod_{i=1..k} cos((i-1) g) / sin(i g) times wc^k, g = pi / (2n).
Vec routh_oracle_butterworth(int n, double wc) {
    const long double g = 3.14159265358979323846264338327950288L / (2 * n);
    Vec out{1.0};
    long double a = 1.0L;
    for (int k = 1; k <= n; ++k) {
        a *= std::cos((k - 1) * g) / std::sin(k * g);
        out.push_back(static_cast<double>(a * std::pow(static_cast<long double>(wc), k)));
    }
    return out;
}

vo::NativeResult routh_oracle_run(const Vec& coefficients) {
    return dispatch("routh_hurwitz", {{"coefficients", coefficients}});
}

std::string routh_oracle_show(const Vec& c) {
    std::string out;
    for (const double x : c) out += routh_oracle_text(x) + " ";
    return out;
}

// An answered count is the exact one, and its column is the exact column to
// a few roundings of each entry.
void expect_exact_answer(const vo::NativeResult& r, const ExactRouth& exact, const Vec& c) {
    ASSERT_FALSE(exact.zero) << routh_oracle_show(c);
    EXPECT_EQ(output(r, "rhp_roots"), exact.changes) << routh_oracle_show(c);
    EXPECT_EQ(json_output(r, "stable").as_bool(), exact.changes == 0) << routh_oracle_show(c);
    EXPECT_LE(residual(r), 1e-9) << routh_oracle_show(c);
}

// Well-separated roots at any time scale give an answer, and the right one.
TEST(ControlRouthExact, PowersAndButterworthAtEveryScaleAreAnswered) {
    for (int n = 2; n <= 6; ++n)
        for (const double scale : routh_oracle_scales())
            for (const Vec& c : {routh_oracle_power(n, scale), routh_oracle_butterworth(n, scale)}) {
                const auto r = routh_oracle_run(c);
                ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r))
                    << routh_oracle_show(c) << answer_text(r);
                const ExactRouth exact = routh_oracle_of(c);
                expect_exact_answer(r, exact, c);
                EXPECT_EQ(exact.changes, 0);
                // Each entry within 1e-12 of the exact one.
                const Vec got = list(r, "first_column");
                ASSERT_EQ(got.size(), exact.column.size());
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_LE(std::fabs(got[i] - proc_test::nearest_double(exact.column[i])),
                              1e-12 * std::fabs(got[i]))
                        << routh_oracle_show(c) << " entry " << i;
            }
}

// The issue's own: a (s + 1e4)^3, (s + 1000)^4, a Butterworth at 1 krad/s
// and a slow plant (s + 1e-4)^3.
TEST(ControlRouthExact, WideCoefficientRangesAreAnswered) {
    for (const Vec& c : {Vec{1, 3e4, 3e8, 1e12}, Vec{1, 4000, 6e6, 4e9, 1e12}, routh_oracle_butterworth(4, 1000),
                         Vec{1, 3e-4, 3e-8, 1e-12}, Vec{1e-13, 1, 1}}) {
        const auto r = routh_oracle_run(c);
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << routh_oracle_show(c) << answer_text(r);
        expect_exact_answer(r, routh_oracle_of(c), c);
    }
}

// An array whose entries leave the doubles is refused as out of reach, in
// words, not answered with infinities.
TEST(ControlRouthExact, AnArrayBeyondTheDoublesIsRefusedInWords) {
    const auto r = routh_oracle_run({1, 1e200, 1e200, 1});
    ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r)) << answer_text(r);
    EXPECT_TRUE(std::get<vo::NativeError>(r).unreliable);
    EXPECT_EQ(refusal(r), "the Routh array of these coefficients leaves the range of double precision (beyond about "
                          "1.8e308)");
}

// Random polynomials, stable and not, from roots typed as short decimals,
// and random short coefficients: every answer is the exact one, a zero is
// only claimed where the exact array has one, and refusals for want of
// precision stay rare.
TEST(ControlRouthExact, RandomPolynomialsAgreeWithTheExactArray) {
    std::mt19937_64 rng(40);
    int unsure = 0;
    int answered = 0;
    int cases = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = std::uniform_int_distribution<int>(2, 6)(rng);
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-3, 6)(rng));
        Vec c;
        if (trial % 3 == 2) {
            for (int i = 0; i <= n; ++i) {
                const double size = std::pow(scale, i) * std::pow(10.0, std::uniform_real_distribution<double>(-1, 1)(rng));
                mpq_class x = routh_oracle_short(rng, size);
                if (i > 0 && std::bernoulli_distribution(0.15)(rng)) x = -x;
                c.push_back(proc_test::nearest_double(x));
            }
        } else {
            const bool stable = trial % 3 == 0;
            std::vector<mpq_class> linear;
            std::vector<std::pair<mpq_class, mpq_class>> pairs;
            int left = n;
            while (left > 0) {
                const auto size = [&] {
                    return scale * std::pow(10.0, std::uniform_real_distribution<double>(-1.5, 1.5)(rng));
                };
                mpq_class re = -routh_oracle_short(rng, size());
                if (!stable && std::bernoulli_distribution(0.3)(rng)) re = -re;
                if (left >= 2 && std::bernoulli_distribution(0.5)(rng)) {
                    pairs.emplace_back(re, routh_oracle_short(rng, size()));
                    left -= 2;
                } else {
                    linear.push_back(re);
                    left -= 1;
                }
            }
            c = routh_oracle_doubles(routh_oracle_expand(linear, pairs));
        }
        ++cases;
        const ExactRouth exact = routh_oracle_of(c);
        const auto r = routh_oracle_run(c);
        if (const auto* e = std::get_if<vo::NativeError>(&r)) {
            if (e->unreliable) {
                ++unsure;
                continue;
            }
            EXPECT_TRUE(exact.zero) << routh_oracle_show(c) << e->message;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << routh_oracle_show(c) << answer_text(r);
        ++answered;
        expect_exact_answer(r, exact, c);
    }
    EXPECT_LE(unsure, cases / 100) << "of " << cases;
    EXPECT_GE(answered, cases * 9 / 10);
}

// Roots on the imaginary axis or symmetric about the origin, typed as
// decimals: the exact array has a zero, so no count may be answered.
TEST(ControlRouthExact, ZerosAsTypedAreNeverCounted) {
    std::mt19937_64 rng(41);
    for (int trial = 0; trial < 300; ++trial) {
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-3, 6)(rng));
        const mpq_class w = routh_oracle_short(rng, scale);
        std::vector<mpq_class> linear{-routh_oracle_short(rng, scale)};
        std::vector<std::pair<mpq_class, mpq_class>> pairs{{0, w}};
        if (trial % 2) linear.push_back(-routh_oracle_short(rng, scale));
        if (trial % 3 == 0) pairs.emplace_back(-routh_oracle_short(rng, scale), routh_oracle_short(rng, scale));
        std::vector<mpq_class> exact = routh_oracle_expand(linear, pairs);
        // The coefficients as short decimals, so that the text typed is the
        // exact polynomial.
        Vec c;
        for (auto& x : exact) {
            c.push_back(proc_test::nearest_double(x));
            x = routh_oracle_typed(c.back());
        }
        if (!routh_oracle_array(exact).zero) continue;
        const auto r = routh_oracle_run(c);
        EXPECT_TRUE(std::holds_alternative<vo::NativeError>(r)) << routh_oracle_show(c) << answer_text(r);
    }
}

vo::NativeResult sse_oracle_run(const Vec& num, const Vec& den) {
    return dispatch("steady_state_error", {{"num", num}, {"den", den}, {"input", "step"}});
}

// Whether D + N, exact from the coefficients as typed, is Hurwitz: every
// entry of its first column has the sign of the first.
bool sse_oracle_stable(const Vec& num, const Vec& den) {
    std::vector<mpq_class> p;
    for (const double d : den) p.push_back(routh_oracle_typed(d));
    for (std::size_t i = 0; i < num.size(); ++i) p[p.size() - num.size() + i] += routh_oracle_typed(num[i]);
    while (p.size() > 1 && p[0] == 0) p.erase(p.begin());
    const ExactRouth exact = routh_oracle_array(p);
    if (exact.zero) return false;
    for (const auto& x : exact.column)
        if ((x > 0) != (exact.column[0] > 0)) return false;
    return true;
}

const char* const kNotStable = "the closed loop is not stable, so there is no steady-state error";

// The steady-state error is given exactly when the closed loop is stable as
// typed, at every time scale: G(s) = 1/(0.01 s^2 + 1e4 s + 1) has its
// closed-loop poles at -2e-4 and -1e6 and e_ss = 0.5.
TEST(ControlRouthExact, SteadyStateErrorDecidesStabilityExactly) {
    const auto wide = sse_oracle_run({1}, {0.01, 1e4, 1});
    EXPECT_EQ(output(wide, "steady_state_error"), 0.5) << answer_text(wide);
    EXPECT_EQ(output(wide, "error_constant"), 1.0);
    std::mt19937_64 rng(42);
    int unsure = 0;
    int cases = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int n = std::uniform_int_distribution<int>(1, 5)(rng);
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-3, 6)(rng));
        // Open-loop poles, mostly stable, typed as short decimals, every
        // other system's spread over twelve decades; a numerator of degree
        // below the denominator's.
        const double spread = trial % 2 ? 6 : 2;
        std::vector<mpq_class> linear;
        std::vector<std::pair<mpq_class, mpq_class>> pairs;
        int left = n;
        while (left > 0) {
            const double size = scale * std::pow(10.0, std::uniform_real_distribution<double>(-spread, spread)(rng));
            mpq_class re = -routh_oracle_short(rng, size);
            if (std::bernoulli_distribution(0.15)(rng)) re = -re;
            if (left >= 2 && std::bernoulli_distribution(0.4)(rng)) {
                pairs.emplace_back(re, routh_oracle_short(rng, size));
                left -= 2;
            } else {
                linear.push_back(re);
                left -= 1;
            }
        }
        const Vec den = routh_oracle_doubles(routh_oracle_expand(linear, pairs));
        const double gain = std::pow(scale, n) * std::pow(10.0, std::uniform_real_distribution<double>(-3, 2)(rng));
        Vec num{proc_test::nearest_double(routh_oracle_short(rng, gain))};
        if (trial % 4 == 3) num.insert(num.begin(), proc_test::nearest_double(routh_oracle_short(rng, gain / scale)));
        ++cases;
        const bool stable = sse_oracle_stable(num, den);
        const auto r = sse_oracle_run(num, den);
        if (const auto* e = std::get_if<vo::NativeError>(&r)) {
            if (e->unreliable) {
                ++unsure;
                continue;
            }
            EXPECT_EQ(e->message, kNotStable);
            EXPECT_FALSE(stable) << routh_oracle_show(num) << "/ " << routh_oracle_show(den);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << answer_text(r);
        EXPECT_TRUE(stable) << routh_oracle_show(num) << "/ " << routh_oracle_show(den);
        EXPECT_LE(residual(r), 1e-9);
    }
    EXPECT_LE(unsure, cases / 100) << "of " << cases;
}

// Scaling time scales every closed-loop pole and leaves e_ss as it is.
TEST(ControlRouthExact, SteadyStateErrorDoesNotChangeWithTheTimeScale) {
    for (int k = -6; k <= 6; ++k) {
        const double a = std::pow(10.0, k);
        // G(a s) for G = 1/(0.01 s^2 + 1e4 s + 1) and for 10/((s+1)(s+2)).
        const auto wide = sse_oracle_run({1}, {0.01 * a * a, 1e4 * a, 1});
        EXPECT_EQ(output(wide, "steady_state_error"), 0.5) << a << answer_text(wide);
        const auto plain = sse_oracle_run({10}, {a * a, 3 * a, 2});
        EXPECT_NEAR(output(plain, "steady_state_error"), 1.0 / 6.0, 1e-15) << a << answer_text(plain);
    }
}

}  // namespace
}  // namespace ee
