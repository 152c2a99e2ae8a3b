// Stability decisions against exact rational arithmetic: the Routh array of
// the coefficients as typed (their shortest decimal text read as a fraction)
// decides a zero in the first column, the sign changes and whether a closed
// loop is stable. The procedures may refuse a decision that double precision
// cannot make, but never answer one differently, and scaling s never turns
// an answer into a refusal for well-separated roots.
#include <algorithm>
#include <charconv>
#include <complex>
#include <optional>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "procedures/control/exact_roots.h"
#include "procedures/control/stability.h"
#include "vo/pybuiltins.h"
#include "sweep_sample.h"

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
// words, not answered with infinities: its third row is -1e600.
TEST(ControlRouthExact, AnArrayBeyondTheDoublesIsRefusedInWords) {
    const auto r = routh_oracle_run({1, 1e-300, 1, 1e300});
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

const char* const kZeroPivot =
    "a zero appears in the first column of the Routh array (a special case: roots on or symmetric about the "
    "imaginary axis); this capability does not handle it";

// Cubics (s + a)(s^2 + b) and quartics (s^2 + c s + d)(s^2 + b) typed as
// short decimals, at time scales 1e-6 to 1e6, and the same with the last
// coefficient moved in its 17th or its 10th digit: where the array of the
// coefficients as typed has its zero row, that special case is refused as
// such, however the doubles round; elsewhere the exact count is answered or
// the entry is refused as too close to call, which a step in the 10th digit
// rarely is.
TEST(ControlRouthExact, ZeroRowsAsTypedAreTheSpecialCase) {
    for (const Vec& c : {Vec{1, 0.1, 0.3, 0.03}, Vec{1, 0.2, 0.9, 0.18}}) {
        const auto r = routh_oracle_run(c);
        ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r)) << answer_text(r);
        EXPECT_FALSE(std::get<vo::NativeError>(r).unreliable);
        EXPECT_EQ(refusal(r), kZeroPivot);
    }
    std::mt19937_64 rng(45);
    int zero_rows = 0;
    int near = 0;
    int far = 0;
    int far_answered = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const mpq_class sigma = routh_oracle_fraction("1e" + std::to_string(trial % 13 - 6));
        const double scale = proc_test::nearest_double(sigma);
        const auto spread = [&] { return std::pow(10.0, std::uniform_real_distribution<double>(-1, 1)(rng)); };
        const mpq_class a = routh_oracle_short(rng, scale * spread());
        const mpq_class b = routh_oracle_short(rng, scale * scale * spread());
        std::vector<mpq_class> exact;
        if (trial % 2 == 0) {
            exact = {1, a, b, a * b};
        } else {
            const mpq_class d = routh_oracle_short(rng, scale * scale);
            exact = {1, a, d + b, a * b, d * b};
        }
        Vec c = routh_oracle_doubles(exact);
        const int digit = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 17 : 10;
        if (digit > 0) {
            // One unit in that significant digit of the last coefficient.
            const int decade = static_cast<int>(std::floor(std::log10(c.back())));
            const mpq_class step = routh_oracle_fraction("1e" + std::to_string(decade + 1 - digit));
            c.back() = proc_test::nearest_double(routh_oracle_typed(c.back()) + (trial % 2 ? step : mpq_class(-step)));
        }
        const ExactRouth oracle = routh_oracle_of(c);
        const auto r = routh_oracle_run(c);
        const std::string shown = routh_oracle_show(c);
        if (oracle.zero) {
            ++zero_rows;
            ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r)) << shown << answer_text(r);
            EXPECT_FALSE(std::get<vo::NativeError>(r).unreliable) << shown << refusal(r);
            EXPECT_EQ(refusal(r).rfind("a zero appears in the first column of the Routh array", 0), 0u) << shown;
            continue;
        }
        (digit == 10 ? far : near) += 1;
        if (const auto* e = std::get_if<vo::NativeError>(&r)) {
            EXPECT_TRUE(e->unreliable) << shown << e->message;
            continue;
        }
        far_answered += digit == 10;
        expect_exact_answer(r, oracle, c);
    }
    EXPECT_GE(zero_rows, 800);
    EXPECT_GE(near, 50);
    EXPECT_GE(far_answered, far * 9 / 10) << "of " << far;
}

// Closed-loop poles of K / (s (s + a)(s + b)) and of loops built from their
// roots, typed as short decimals, at time scales 1e-4 to 1e6: the stability
// that the polynomial as typed has, decided in exact arithmetic.
enum class Places { Stable, Marginal, Unstable };

// s^3 + p s^2 + q s + r, exact: Hurwitz when p, q, r > 0 and p q > r; its
// pair sits on the axis when p q = r.
Places cubic_oracle(const mpq_class& p, const mpq_class& q, const mpq_class& r) {
    if (p > 0 && q > 0 && r > 0) {
        const mpq_class margin = p * q - r;
        return margin > 0 ? Places::Stable : margin == 0 ? Places::Marginal : Places::Unstable;
    }
    // A root at s = 0 and the others to the left.
    if (p > 0 && q > 0 && r == 0) return Places::Marginal;
    return Places::Unstable;
}

struct LoopCase {
    Vec num;
    Vec den;
    double K;
    Places expected;
    std::string text;
};

const char* const kPolesUnsure =
    "whether the loop is stable cannot be computed reliably: the largest real part of the poles is within the "
    "rounding error of double precision of zero";

// An answer agrees with the exact places, or the loop is refused as beyond
// double precision; a marginal loop is answered with its largest real part
// exactly 0. Returns whether it was answered.
bool expect_poles_agree(const LoopCase& c) {
    const auto r = dispatch("closed_loop_poles", {{"num", c.num}, {"den", c.den}, {"K", c.K}});
    if (const auto* e = std::get_if<vo::NativeError>(&r)) {
        EXPECT_TRUE(e->unreliable) << c.text << e->message;
        EXPECT_EQ(e->message, kPolesUnsure) << c.text;
        return false;
    }
    EXPECT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << c.text << answer_text(r);
    if (!std::holds_alternative<vo::ProcOutput>(r)) return false;
    EXPECT_LE(residual(r), 1e-9) << c.text << answer_text(r);
    EXPECT_EQ(json_output(r, "stable").as_bool(), c.expected == Places::Stable) << c.text << answer_text(r);
    const double largest = output(r, "max_real_part");
    if (c.expected == Places::Marginal) {
        EXPECT_EQ(largest, 0.0) << c.text << answer_text(r);
    } else if (c.expected == Places::Stable) {
        EXPECT_LT(largest, 0.0) << c.text << answer_text(r);
    } else {
        EXPECT_GE(largest, 0.0) << c.text << answer_text(r);
    }
    return true;
}

// The textbook loops at their critical gains, and gains a step in the last
// typed digit above and below it.
TEST(ControlRouthExact, ClosedLoopPolesOnTheAxisAreDecidedExactly) {
    for (const auto& [den, K] : {std::pair{Vec{1, 3, 2, 0}, 6.0}, std::pair{Vec{1, 10, 24, 0}, 240.0}}) {
        const auto r = dispatch("closed_loop_poles", {{"num", Vec{1}}, {"den", den}, {"K", K}});
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << answer_text(r);
        EXPECT_EQ(output(r, "max_real_part"), 0.0);
        EXPECT_FALSE(json_output(r, "stable").as_bool());
        EXPECT_LE(residual(r), 1e-9);
        const auto& poles = json_output(r, "poles").as_array();
        ASSERT_EQ(poles.size(), 3u);
        EXPECT_EQ(number(poles[0]), -den[1]) << answer_text(r);
    }
    int marginal = 0;
    int answered = 0;
    int near = 0;
    int near_answered = 0;
    // a, b and the digits of the gain's step; sigma scales s.
    const std::vector<std::pair<const char*, const char*>> plants = {
        {"1", "2"}, {"4", "6"}, {"0.5", "3.25"}, {"1.5", "1.5"}, {"12", "0.07"}, {"2.5e2", "3e-1"}};
    for (const auto& [a_text, b_text] : plants)
        for (int k = -4; k <= 6; ++k)
            for (const int step : {0, 1, -1, 7, -7}) {
                const mpq_class sigma = routh_oracle_fraction("1e" + std::to_string(k));
                const mpq_class a = routh_oracle_fraction(a_text) * sigma;
                const mpq_class b = routh_oracle_fraction(b_text) * sigma;
                const mpq_class p = a + b;
                const mpq_class q = a * b;
                // The critical gain, moved by step units in its 14th digit.
                mpq_class K = p * q;
                const double critical = proc_test::nearest_double(K);
                const int decade = static_cast<int>(std::floor(std::log10(critical)));
                K += step * routh_oracle_fraction("1e" + std::to_string(decade - 13));
                LoopCase c{{1}, {1, proc_test::nearest_double(p), proc_test::nearest_double(q), 0},
                           proc_test::nearest_double(K), Places::Stable, ""};
                // The oracle reads the doubles as typed; skip the rare case
                // whose shortest decimal is not the number meant.
                if (routh_oracle_typed(c.den[1]) != p || routh_oracle_typed(c.den[2]) != q ||
                    routh_oracle_typed(c.K) != K)
                    continue;
                c.expected = cubic_oracle(p, q, K);
                c.text = "den 1, " + routh_oracle_text(c.den[1]) + ", " + routh_oracle_text(c.den[2]) + ", 0; K " +
                         routh_oracle_text(c.K) + ": ";
                EXPECT_EQ(c.expected, step == 0 ? Places::Marginal : step > 0 ? Places::Unstable : Places::Stable);
                const bool answer = expect_poles_agree(c);
                if (step == 0) {
                    ++marginal;
                    answered += answer;
                    EXPECT_TRUE(answer) << c.text;
                } else {
                    ++near;
                    near_answered += answer;
                }
            }
    EXPECT_GE(marginal, 50);
    EXPECT_EQ(answered, marginal);
    EXPECT_GE(near_answered, near / 2) << "of " << near;
}

// Loops with roots on the axis by construction, pairs and s = 0 among them,
// the other roots to the left, typed as short decimals at random scales.
TEST(ControlRouthExact, ClosedLoopPolesOfLoopsBuiltOnTheAxis) {
    std::mt19937_64 rng(43);
    int cases = 0;
    int answered = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-4, 6)(rng));
        std::vector<mpq_class> linear{-routh_oracle_short(rng, scale)};
        std::vector<std::pair<mpq_class, mpq_class>> pairs{{0, routh_oracle_short(rng, scale)}};
        if (trial % 2) linear.push_back(-routh_oracle_short(rng, scale));
        if (trial % 3 == 0) pairs.emplace_back(-routh_oracle_short(rng, scale), routh_oracle_short(rng, scale));
        if (trial % 5 == 0) linear.push_back(0);
        // den + K num with num and K short decimals: den takes the rest of
        // the polynomial's constant term, or of its s term where a root is
        // at s = 0, so that the constant is zero as typed and as computed.
        std::vector<mpq_class> exact = routh_oracle_expand(linear, pairs);
        const bool at_zero = exact.back() == 0;
        const std::size_t last = exact.size() - (at_zero ? 2 : 1);
        const double size = std::pow(scale, static_cast<double>(last));
        const mpq_class K = routh_oracle_short(rng, std::sqrt(size));
        const mpq_class n = routh_oracle_short(rng, std::sqrt(size));
        exact[last] -= K * n;
        Vec den;
        for (const mpq_class& x : exact) den.push_back(proc_test::nearest_double(x));
        const Vec num = at_zero ? Vec{proc_test::nearest_double(n), 0} : Vec{proc_test::nearest_double(n)};
        LoopCase c{num, den, proc_test::nearest_double(K), Places::Marginal, ""};
        bool typed = routh_oracle_typed(c.K) == K && routh_oracle_typed(c.num[0]) == n;
        for (std::size_t i = 0; i < exact.size(); ++i) typed = typed && routh_oracle_typed(den[i]) == exact[i];
        if (!typed) continue;
        c.text = "num " + routh_oracle_show(c.num) + "den " + routh_oracle_show(den) + "K " + routh_oracle_text(c.K);
        ++cases;
        answered += expect_poles_agree(c);
    }
    EXPECT_GE(cases, 100);
    EXPECT_GE(answered, cases * 9 / 10) << "of " << cases;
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

// Coefficients at the edges of the doubles, two and three at a time: the
// Routh count, a closed loop's stability and a steady-state error are each
// answered as exact arithmetic on the coefficients as typed finds them, or
// refused in words; never a failed check.
std::vector<Vec> edge_polynomials() {
    const Vec edges = {1e300, -1e300, 1e-300, -1e-300, 1e200, -1e200, 1e-200, 3.708807874363538, -0.8095240328457276,
                       -6.477772007637e287, 2, 1e-308, 1.7976931348623157e308};
    std::vector<Vec> out{{-0.8095240328457276, 3.708807874363538, -6.477772007637e287}};
    for (const double a : edges)
        for (const double b : edges) {
            out.push_back({a, b});
            for (const double c : {1.0, -1.0, 1e300, 1e-300, -6.477772007637e287}) out.push_back({a, b, c});
        }
    return out;
}

// The answer of the engine to a capability with list inputs typed as the
// shortest texts of their doubles.
vo::Response edge_answer(const char* key, std::vector<std::pair<const char*, std::string>> inputs) {
    std::vector<vo::Input> typed;
    for (const auto& [name, text] : inputs) typed.push_back(proc_test::text_input(name, text.c_str()));
    return proc_test::compute(key, typed);
}

std::string edge_list(const Vec& c) {
    std::string out;
    for (const double x : c) out += (out.empty() ? "" : ", ") + routh_oracle_text(x);
    return out;
}

const vo::Json& edge_value(const vo::Response& r, const char* name) {
    static const vo::Json null;
    for (const vo::OutputValue& v : r.values)
        if (v.name == name) return v.value;
    ADD_FAILURE() << "no output " << name;
    return null;
}

TEST(ControlRouthExact, RouthCountsAtTheFloatEdgesAreExactOrRefused) {
    int answered = 0;
    for (const Vec& c : edge_polynomials()) {
        const vo::Response r = edge_answer("routh_hurwitz", {{"coefficients", edge_list(c)}});
        ASSERT_NE(r.outcome, vo::outcome::kInternalError) << edge_list(c) << " " << r.message;
        if (r.outcome != vo::outcome::kSolved) continue;
        ++answered;
        const ExactRouth exact = routh_oracle_of(c);
        ASSERT_FALSE(exact.zero) << edge_list(c);
        EXPECT_EQ(number(edge_value(r, "rhp_roots")), exact.changes) << edge_list(c);
    }
    EXPECT_GE(answered, 200);
    // The pair near +-2.8e143 j with real part 2.29: both roots to the right.
    const auto r = routh_oracle_run({-0.8095240328457276, 3.708807874363538, -6.477772007637e287});
    EXPECT_EQ(output(r, "rhp_roots"), 2.0) << answer_text(r);
}

// The check counts the roots itself: a wrong count fails it, at the edge too.
TEST(ControlRouthExact, RouthCheckFailsAWrongCountAtTheEdge) {
    for (const Vec& c : {Vec{-0.8095240328457276, 3.708807874363538, -6.477772007637e287}, Vec{1, 2, -5, -6}}) {
        const vo::Value coefficients = floats(c);
        const vo::Value inputs = vo::new_dict({{vo::Value("coefficients"), coefficients}});
        vo::PyResult outputs =
            vo::run_body([&] { return routh_hurwitz(std::span<const vo::Value>(&coefficients, 1)); });
        ASSERT_TRUE(outputs.has_value());
        vo::PyResult right = vo::run_body([&] { return routh_hurwitz_check(inputs, *outputs); });
        ASSERT_TRUE(right.has_value());
        EXPECT_EQ(right->as_float(), 0.0) << routh_oracle_show(c);
        const double count = vo::unwrap(vo::py_getitem(*outputs, vo::Value("rhp_roots"))).as_float();
        for (const double wrong : {count - 1, count + 1}) {
            const vo::Value forged = vo::new_dict({{vo::Value("rhp_roots"), vo::Value(wrong)},
                                                   {vo::Value("stable"), vo::Value(wrong == 0)},
                                                   {vo::Value("first_column"), floats({})}});
            vo::PyResult residual = vo::run_body([&] { return routh_hurwitz_check(inputs, forged); });
            ASSERT_TRUE(residual.has_value());
            EXPECT_GE(residual->as_float(), 1.0) << routh_oracle_show(c) << wrong;
        }
    }
}

TEST(ControlRouthExact, LoopsAtTheFloatEdgesAreExactOrRefused) {
    int answered = 0;
    for (const Vec& den : edge_polynomials())
        for (const double n : {1.0, 1e-300, -1e200}) {
            const Vec num{n};
            const std::string shown = edge_list(num) + " / " + edge_list(den);
            const bool stable = sse_oracle_stable(num, den);
            const vo::Response sse = edge_answer(
                "steady_state_error", {{"num", edge_list(num)}, {"den", edge_list(den)}, {"input", "step"}});
            ASSERT_NE(sse.outcome, vo::outcome::kInternalError) << shown << " " << sse.message;
            if (sse.outcome == vo::outcome::kSolved) {
                EXPECT_TRUE(stable) << shown;
            } else if (sse.message.find(kNotStable) != std::string::npos) {
                EXPECT_FALSE(stable) << shown;
            }
            const vo::Response poles =
                edge_answer("closed_loop_poles", {{"num", edge_list(num)}, {"den", edge_list(den)}});
            ASSERT_NE(poles.outcome, vo::outcome::kInternalError) << shown << " " << poles.message;
            if (poles.outcome != vo::outcome::kSolved) continue;
            ++answered;
            EXPECT_EQ(edge_value(poles, "stable").as_bool(), stable) << shown;
        }
    EXPECT_GE(answered, 100);
}

// The exact places of roots built as short decimals, repeated roots, pairs
// on the axis, pairs and quadruples symmetric about the origin among them.
TEST(ControlRouthExact, ExactRootPlacesOfBuiltPolynomials) {
    std::mt19937_64 rng(44);
    int cases = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-3, 4)(rng));
        std::vector<mpq_class> linear;
        std::vector<std::pair<mpq_class, mpq_class>> pairs;
        int right = 0;
        int axis = 0;
        int zero = 0;
        const int parts = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int k = 0; k < parts; ++k) {
            const mpq_class re = routh_oracle_short(rng, scale);
            const mpq_class im = routh_oracle_short(rng, scale);
            const int times = std::bernoulli_distribution(0.2)(rng) ? 2 : 1;
            for (int t = 0; t < times; ++t) switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
                case 0: linear.push_back(-re); break;
                case 1: linear.push_back(re); ++right; break;
                case 2: linear.push_back(0); ++axis; ++zero; break;
                case 3: pairs.emplace_back(-re, im); break;
                case 4: pairs.emplace_back(re, im); right += 2; break;
                case 5: pairs.emplace_back(0, im); axis += 2; break;
                default:
                    // Symmetric about the origin: re + j im, -re - j im and conjugates.
                    pairs.emplace_back(re, im);
                    pairs.emplace_back(-re, im);
                    right += 2;
            }
        }
        const std::vector<mpq_class> exact = routh_oracle_expand(linear, pairs);
        if (exact.size() < 2 || exact.size() > 13) continue;
        const Vec c = routh_oracle_doubles(exact);
        bool typed = true;
        for (std::size_t i = 0; i < c.size(); ++i) typed = typed && routh_oracle_typed(c[i]) == exact[i];
        if (!typed) continue;
        ++cases;
        const auto places = control::exact_root_places(c, {}, 1.0);
        ASSERT_TRUE(places.has_value()) << routh_oracle_show(c);
        EXPECT_EQ(places->degree, static_cast<int>(c.size()) - 1);
        EXPECT_EQ(places->right, right) << routh_oracle_show(c);
        EXPECT_EQ(places->axis, axis) << routh_oracle_show(c);
        EXPECT_EQ(places->zero, zero) << routh_oracle_show(c);
        // The same polynomial as den + K num splits alike.
        const Vec num{c.back() / 2};
        Vec den = c;
        den.back() = c.back() - 2 * num[0];
        if (routh_oracle_typed(num[0]) * 2 + routh_oracle_typed(den.back()) != exact.back()) continue;
        const auto split = control::exact_root_places(den, num, 2.0);
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(split->right, right);
        EXPECT_EQ(split->axis, axis);
    }
    EXPECT_GE(cases, 300);
}

// An array that stays in the doubles is answered though a product of its
// steps would not: the products are formed in scaled form where they would
// pass the largest double, with the digits they have in a wider range. The
// column agrees with the exact one from the coefficients as typed.
TEST(ControlRouthExact, ArraysThatStayInRangeAreAnsweredAtTheTopOfTheDoubles) {
    std::vector<Vec> cases{{1, 2, 1e308}, {1, 2, 1.7976931348623157e308}, {1, 1e200, 1e200, 1},
                           {3, 1e300, 1.7976931348623157e308, 1e10}, {1, 0.5, 1e308, 2e307}};
    std::mt19937_64 rng(46);
    for (int trial = 0; trial < 300; ++trial) {
        // Cubics and quartics whose largest coefficients lie near the top.
        const int n = 3 + trial % 2;
        Vec c{1};
        for (int i = 1; i <= n; ++i) {
            const double exponent = std::uniform_real_distribution<double>(0, i % 2 ? 160 : 307.5)(rng);
            c.push_back(proc_test::nearest_double(routh_oracle_short(rng, std::pow(10.0, exponent))));
        }
        cases.push_back(c);
    }
    int answered = 0;
    for (const Vec& c : cases) {
        const ExactRouth exact = routh_oracle_of(c);
        bool in_range = !exact.zero;
        for (const mpq_class& x : exact.column)
            in_range = in_range && std::isfinite(proc_test::nearest_double(x) * 1.01);
        const vo::Response r = edge_answer("routh_hurwitz", {{"coefficients", edge_list(c)}});
        ASSERT_NE(r.outcome, vo::outcome::kInternalError) << edge_list(c) << " " << r.message;
        if (!in_range) continue;
        ASSERT_EQ(r.outcome, vo::outcome::kSolved) << edge_list(c) << " " << r.message;
        ++answered;
        EXPECT_EQ(number(edge_value(r, "rhp_roots")), exact.changes) << edge_list(c);
        const auto& column = edge_value(r, "first_column").as_array();
        ASSERT_EQ(column.size(), exact.column.size());
        for (std::size_t i = 0; i < column.size(); ++i) {
            const double want = proc_test::nearest_double(exact.column[i]);
            EXPECT_LE(std::fabs(number(column[i]) - want), 1e-12 * std::fabs(want)) << edge_list(c) << " entry " << i;
        }
    }
    EXPECT_GE(answered, 150);
}


// ---------------------------------------------------------------- repeated poles

// A root of a built polynomial and how often it repeats: a real root, or
// the pair re +- j im for im > 0.
struct Repeated {
    mpq_class re;
    mpq_class im;
    int times;
};

std::vector<mpq_class> repeated_oracle_expand(const std::vector<Repeated>& roots) {
    std::vector<mpq_class> linear;
    std::vector<std::pair<mpq_class, mpq_class>> pairs;
    for (const Repeated& r : roots)
        for (int t = 0; t < r.times; ++t) {
            if (r.im == 0)
                linear.push_back(r.re);
            else
                pairs.emplace_back(r.re, r.im);
        }
    return routh_oracle_expand(linear, pairs);
}

std::string repeated_oracle_show(const std::vector<Repeated>& roots) {
    std::string out;
    for (const Repeated& r : roots)
        out += "(" + r.re.get_str() + (r.im == 0 ? "" : " +-j " + r.im.get_str()) + ")^" + std::to_string(r.times) + ' ';
    return out;
}

// The poles answered: a JSON number is a real pole, an object a complex one.
struct Answered {
    std::complex<double> z;
    bool real;
};

std::vector<Answered> repeated_oracle_poles(const vo::NativeResult& r) {
    std::vector<Answered> out;
    for (const vo::Json& p : json_output(r, "poles").as_array()) {
        if (p.is_object())
            out.push_back({{number(*p.find("re")), number(*p.find("im"))}, false});
        else
            out.push_back({{number(p), 0.0}, true});
    }
    return out;
}

// Every root of the polynomial as often as it repeats, each within 1e-9 of
// its size of a pole of its own, a real root as a real pole; the poles in
// the published order, by real part and then imaginary part, so that each
// complex pole lies among its exact conjugates, as many as there are of it.
void expect_repeated_poles(const vo::NativeResult& r, const std::vector<Repeated>& roots, const std::string& shown) {
    ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << shown << answer_text(r);
    EXPECT_LE(residual(r), 1e-9) << shown << answer_text(r);
    const std::vector<Answered> poles = repeated_oracle_poles(r);
    std::vector<bool> used(poles.size(), false);
    std::size_t expected = 0;
    for (const Repeated& root : roots)
        for (int t = 0; t < root.times; ++t)
            for (const double sign : root.im == 0 ? std::vector<double>{1.0} : std::vector<double>{1.0, -1.0}) {
                ++expected;
                const std::complex<double> z(proc_test::nearest_double(root.re),
                                             sign * proc_test::nearest_double(root.im));
                std::size_t best = poles.size();
                for (std::size_t i = 0; i < poles.size(); ++i)
                    if (!used[i] && (best == poles.size() || std::abs(poles[i].z - z) < std::abs(poles[best].z - z)))
                        best = i;
                ASSERT_LT(best, poles.size()) << shown << answer_text(r);
                used[best] = true;
                EXPECT_LE(std::abs(poles[best].z - z), 1e-9 * std::abs(z)) << shown << answer_text(r);
                EXPECT_EQ(poles[best].real, root.im == 0) << shown << answer_text(r);
            }
    EXPECT_EQ(poles.size(), expected) << shown << answer_text(r);
    const auto count = [&](std::complex<double> z) {
        return std::count_if(poles.begin(), poles.end(), [&](const Answered& p) { return p.z == z; });
    };
    for (std::size_t i = 0; i < poles.size(); ++i) {
        if (i > 0) {
            const std::complex<double> a = poles[i - 1].z, b = poles[i].z;
            EXPECT_TRUE(a.real() < b.real() || (a.real() == b.real() && a.imag() <= b.imag()))
                << shown << answer_text(r);
        }
        if (!poles[i].real) {
            EXPECT_EQ(count(poles[i].z), count(std::conj(poles[i].z))) << shown << answer_text(r);
        }
    }
}

// A decimal of `digits` significant digits, at most, near `size`.
mpq_class repeated_oracle_root(std::mt19937_64& rng, int digits, double size) {
    const int decade = static_cast<int>(std::floor(std::log10(size)));
    int low = 1;
    for (int d = 1; d < digits; ++d) low *= 10;
    const int value = std::uniform_int_distribution<int>(low, low * 10 - 1)(rng);
    return routh_oracle_fraction(std::to_string(value) + "e" + std::to_string(decade - digits + 1));
}

// The closed loop whose characteristic polynomial is the one given, as
// den + K num for a few gains, K num half of its last non-zero coefficient,
// so that double precision forms it without cancelling a digit; nothing
// where its coefficients are not the shortest decimals of their doubles.
std::optional<LoopCase> repeated_oracle_loop(const std::vector<mpq_class>& exact, int variant) {
    static const double gains[] = {1.0, 0.5, 4.0};
    const double K = gains[variant % 3];
    std::size_t last = exact.size() - 1;
    while (exact[last] == 0) --last;
    std::vector<mpq_class> den = exact;
    den[last] /= 2;
    Vec num(exact.size() - last, 0.0);
    num[0] = proc_test::nearest_double(den[last] / routh_oracle_typed(K));
    LoopCase c{num, routh_oracle_doubles(den), K, Places::Stable, ""};
    if (routh_oracle_typed(num[0]) * routh_oracle_typed(K) != den[last]) return std::nullopt;
    for (std::size_t i = 0; i < den.size(); ++i)
        if (routh_oracle_typed(c.den[i]) != den[i]) return std::nullopt;
    c.text = "num " + routh_oracle_show(c.num) + "den " + routh_oracle_show(c.den) + "K " + routh_oracle_text(K) + ": ";
    return c;
}

vo::NativeResult repeated_oracle_run(const LoopCase& c) {
    return dispatch("closed_loop_poles", {{"num", c.num}, {"den", c.den}, {"K", c.K}});
}

// The issue's own, then (s - r)^m at every multiplicity up to the degree,
// repeated pairs such as (s^2 + 2s + 5)^2, and random products of repeated
// real roots and pairs, right and left of the axis and on it, integers and
// decimals, at time scales 1e-6 to 1e6.
TEST(ControlRepeatedPoles, EveryPoleAtEveryMultiplicityAgreesWithTheExactRoots) {
    const auto run = [](const Vec& den, double num) {
        return dispatch("closed_loop_poles", {{"num", Vec{num}}, {"den", den}, {"K", 1.0}});
    };
    expect_repeated_poles(run({1, 4, 6, 4, 0}, 1), {{-1, 0, 4}}, "(s+1)^4 ");
    expect_repeated_poles(run({1, 3, 3, 0}, 1), {{-1, 0, 3}}, "(s+1)^3 ");
    expect_repeated_poles(run({1, 8, 24, 32, 0}, 16), {{-2, 0, 4}}, "(s+2)^4 ");
    expect_repeated_poles(run({1, 4, 14, 20, 0}, 25), {{-1, 2, 2}}, "(s^2+2s+5)^2 ");
    std::mt19937_64 rng(47);
    int cases = 0;
    for (int trial = 0; trial < 1200; ++trial) {
        if (!sweep::taken(static_cast<std::size_t>(trial))) continue;
        const int k = trial % 13 - 6;
        const double scale = std::pow(10.0, k);
        std::vector<Repeated> roots;
        if (trial % 4 == 0) {
            // One root at every multiplicity: 1 digit up to degree 12.
            const int m = 2 + (trial / 4) % 11;
            mpq_class r = repeated_oracle_root(rng, m <= 5 ? 2 : 1, scale);
            if (trial % 8 == 4) r = -r;
            roots.push_back({-r, 0, m});
        } else {
            int left = std::uniform_int_distribution<int>(2, 8)(rng);
            const int digits = left <= 4 ? 2 : 1;
            while (left > 0) {
                const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
                const int width = kind < 4 || left < 2 ? 1 : 2;
                const int times = std::uniform_int_distribution<int>(1, std::max(1, left / width))(rng);
                mpq_class re = trial % 5 == 1 ? mpq_class(-std::uniform_int_distribution<int>(1, 9)(rng))
                                              : mpq_class(-repeated_oracle_root(rng, digits, scale));
                if (kind == 9) re = -re;
                if (width == 1) {
                    roots.push_back({kind == 3 ? mpq_class(0) : re, 0, times});
                } else {
                    const mpq_class im = trial % 5 == 1 ? mpq_class(std::uniform_int_distribution<int>(1, 9)(rng))
                                                        : repeated_oracle_root(rng, digits, scale);
                    roots.push_back({kind == 8 ? mpq_class(0) : re, im, times});
                }
                left -= width * times;
            }
        }
        // Equal roots in two groups are one root of the sum of their times.
        for (std::size_t i = 0; i < roots.size(); ++i)
            for (std::size_t j = i + 1; j < roots.size();)
                if (roots[j].re == roots[i].re && roots[j].im == roots[i].im) {
                    roots[i].times += roots[j].times;
                    roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(j));
                } else {
                    ++j;
                }
        const auto loop = repeated_oracle_loop(repeated_oracle_expand(roots), trial);
        if (!loop) continue;
        ++cases;
        expect_repeated_poles(repeated_oracle_run(*loop), roots, loop->text + repeated_oracle_show(roots));
    }
    EXPECT_GE(cases, 700 / static_cast<int>(sweep::kSanitizedStride));
}

// Beside a repeated root the polynomial has simple ones, and the loop is
// answered as it was: the neighbours of the issue's gains, digit for digit.
TEST(ControlRepeatedPoles, NeighbouringGainsKeepTheirAnswers) {
    struct Case {
        double num;
        Vec den;
        double K;
        const char* poles;
    };
    const Case cases[] = {
        {1, {1, 4, 6, 4, 0}, 1.0001,
         R"([{"re":-1.0707106781185995,"im":-0.07071067811858642},{"re":-1.0707106781185995,"im":0.07071067811858642},{"re":-0.9292893218812817,"im":-0.07071067811870133},{"re":-0.9292893218812817,"im":0.07071067811870133}])"},
        {1, {1, 3, 3, 0}, 1.0001,
         R"([-1.0464158883361137,{"re":-0.9767920558319253,"im":-0.04019733843832565},{"re":-0.9767920558319253,"im":0.04019733843832565}])"},
        {1, {1, 4, 6, 4, 0}, 0.9999,
         R"([-1.1000000000000085,{"re":-0.9999999999999987,"im":-0.10000000000001721},{"re":-0.9999999999999987,"im":0.10000000000001721},-0.9000000000000247])"},
        {1, {1, 3, 3, 0}, 0.9999,
         R"([{"re":-1.0232079441680495,"im":-0.04019733843828241},{"re":-1.0232079441680495,"im":0.04019733843828241},-0.9535841116638566])"},
        {1, {1, 4, 6, 4, 0}, 1.01,
         R"([{"re":-1.2236067977499805,"im":-0.223606797749981},{"re":-1.2236067977499805,"im":0.223606797749981},{"re":-0.776393202250021,"im":-0.22360679774997871},{"re":-0.776393202250021,"im":0.22360679774997871}])"},
        {1, {1, 3, 3, 0}, 2, R"([-2.0,{"re":-0.5,"im":-0.8660254037844386},{"re":-0.5,"im":0.8660254037844386}])"},
        {16, {1, 8, 24, 32, 0}, 1.0001,
         R"([{"re":-2.141421356237199,"im":-0.14142135623717283},{"re":-2.141421356237199,"im":0.14142135623717283},{"re":-1.8585786437625633,"im":-0.14142135623740265},{"re":-1.8585786437625633,"im":0.14142135623740265}])"},
        {16, {1, 8, 24, 32, 0}, 0.9999,
         R"([-2.200000000000017,{"re":-1.9999999999999973,"im":-0.20000000000003443},{"re":-1.9999999999999973,"im":0.20000000000003443},-1.8000000000000493])"},
        {25, {1, 4, 14, 20, 0}, 1.0001,
         R"([{"re":-1.0124997558760593,"im":-2.000039060592811},{"re":-1.0124997558760593,"im":2.000039060592811},{"re":-0.9875002441239439,"im":-2.000039060592794},{"re":-0.9875002441239439,"im":2.000039060592794}])"},
        {25, {1, 4, 14, 20, 0}, 0.9999,
         R"([{"re":-1.0000000000000013,"im":-2.0124611797498213},{"re":-1.0000000000000013,"im":2.0124611797498213},{"re":-0.9999999999999942,"im":-1.9874606914351727},{"re":-0.9999999999999942,"im":1.9874606914351727}])"},
    };
    for (const Case& c : cases) {
        const auto r = dispatch("closed_loop_poles", {{"num", Vec{c.num}}, {"den", c.den}, {"K", c.K}});
        EXPECT_EQ(json_output(r, "poles").dump(), c.poles) << routh_oracle_show(c.den) << c.K;
        EXPECT_LE(residual(r), 1e-9);
    }
}

// The check weighs the list as a whole at a repeated root too: the right
// multiplicities pass, a root listed once too often or too seldom fails.
TEST(ControlRepeatedPoles, TheCheckFailsAWrongMultiplicity) {
    using Z = std::complex<double>;
    const auto residual_of = [](const Vec& den, const std::vector<Z>& listed) {
        return listed_poles_residual({1}, den, 1.0, listed);
    };
    struct Case {
        Vec den;  // den + 1 is the polynomial
        std::vector<Z> right;
        std::vector<std::vector<Z>> wrong;
    };
    const Case cases[] = {
        // (s + 1)^3 (s + 2)
        {{1, 5, 9, 7, 1}, {-2, -1, -1, -1}, {{-1, -1, -1, -1}, {-2, -2, -1, -1}, {-2, -2, -2, -1}}},
        // (s + 1)^4
        {{1, 4, 6, 4, 0}, {-1, -1, -1, -1}, {{-1, -1, -1, -2}, {Z(-1, -1), Z(-1, 1), -1, -1}}},
        // (s^2 + 2s + 5)^2
        {{1, 4, 14, 20, 24},
         {Z(-1, -2), Z(-1, -2), Z(-1, 2), Z(-1, 2)},
         {{Z(-1, -2), Z(-1, 2), -1, -1}, {Z(-1, -2), Z(-1, 2), Z(-1, -2.5), Z(-1, 2.5)}}},
        // (s + 0.5)^2 (s + 3)
        {{1, 4, 3.25, -0.25}, {-3, -0.5, -0.5}, {{-3, -3, -0.5}, {-0.5, -0.5, -0.5}}},
    };
    for (const Case& c : cases) {
        EXPECT_LE(residual_of(c.den, c.right), 1e-9) << routh_oracle_show(c.den);
        for (const auto& wrong : c.wrong) EXPECT_GT(residual_of(c.den, wrong), 1e-6) << routh_oracle_show(c.den);
    }
}
}  // namespace
}  // namespace ee
