// steady_state_error where N and D share a factor f: D + N = f (D' + N')
// keeps f's roots, which G = N / D cancels. Loops N = f N', D = f D' are
// built from short decimals, f one of s, s^2, s + a, s - a, s^2 + b,
// s^2 - b, s^2 - a s + b, at time scales 1e-20 to 1e20, for a step, a ramp
// and a parabola. An exact oracle in the test decides the cancelled loop
// D' + N' and f by their Routh arrays: where both are stable the error is
// answered, the exact limit; where only f is not, the refusal names the
// shared factor and where its root lies; where D' + N' is not stable, the
// loop is refused as not stable.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>

#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "exact_poly_support.h"
#include "mpfr_support.h"

namespace ee {
namespace {

using namespace control_test;

using SharedPoly = proc_test::ExactPoly;
using proc_test::exact_poly_times;

// Whether every root of p lies left of the axis: its exact Routh array
// has no zero and no change of sign in its first column.
bool shared_hurwitz(SharedPoly p) {
    while (p.size() > 1 && p.back() == 0) p.pop_back();
    const std::size_t n = p.size() - 1;
    if (n == 0) return true;
    const std::size_t w = n / 2 + 1;
    std::vector<mpq_class> prev(w, 0);
    std::vector<mpq_class> cur(w, 0);
    for (std::size_t i = 0; i <= n; ++i) (i % 2 == 0 ? prev : cur)[i / 2] = p[n - i];
    const int first = sgn(prev[0]);
    for (std::size_t r = 1; r <= n; ++r) {
        if (sgn(cur[0]) != first) return false;
        std::vector<mpq_class> next(w, 0);
        for (std::size_t j = 0; j + 1 < w; ++j) next[j] = (cur[0] * prev[j + 1] - prev[0] * cur[j + 1]) / cur[0];
        prev = std::move(cur);
        cur = std::move(next);
    }
    return true;
}

SharedPoly shared_sum(const SharedPoly& a, const SharedPoly& b) {
    SharedPoly out(std::max(a.size(), b.size()), 0);
    for (std::size_t i = 0; i < a.size(); ++i) out[i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i) out[i] += b[i];
    return out;
}

// The exact steady-state error of the loop N / D for the power k of the
// test input: lim s^k D / (s^k (D + N)) at s = 0; none where it is
// infinite.
std::optional<mpq_class> shared_limit(const SharedPoly& n, const SharedPoly& d, int k) {
    SharedPoly q(static_cast<std::size_t>(k), 0);
    for (const mpq_class& c : shared_sum(d, n)) q.push_back(c);
    std::size_t pd = 0;
    while (d[pd] == 0) ++pd;
    std::size_t pq = 0;
    while (q[pq] == 0) ++pq;
    if (pq < pd) return mpq_class(0);
    if (pd < pq) return std::nullopt;
    return mpq_class(d[pd] / q[pq]);
}

// A random polynomial of degree `degree`, digits 1 to 9, leading 1 to 9.
SharedPoly shared_random(std::mt19937_64& rng, int degree, double negative) {
    SharedPoly p;
    for (int i = 0; i <= degree; ++i) {
        mpq_class c = std::uniform_int_distribution<int>(i == degree ? 1 : 0, 9)(rng);
        if (i < degree && std::bernoulli_distribution(negative)(rng)) c = -c;
        p.push_back(c);
    }
    return p;
}

// The shared factor of each kind, and the words that place its root.
struct SharedKind {
    SharedPoly f;
    const char* where;  // nullptr where all its roots lie left of the axis
};

SharedKind shared_kind(std::mt19937_64& rng, int kind) {
    const mpq_class a = std::uniform_int_distribution<int>(1, 9)(rng);
    const mpq_class b = std::uniform_int_distribution<int>(1, 20)(rng);
    switch (kind) {
    case 0: return {{0, 1}, "at s = 0"};
    case 1: return {{0, 0, 1}, "at s = 0"};
    case 2: return {{a, 1}, nullptr};
    case 3: return {{-a, 1}, "in the right half-plane"};
    case 4: return {{b, 0, 1}, "on the imaginary axis"};
    case 5: return {{-b, 0, 1}, "in the right half-plane"};
    case 6: return {{b, -a, 1}, "in the right half-plane"};
    default: return {{b, a, 1}, nullptr};
    }
}

Vec shared_typed(const std::vector<mpq_class>& highest_first, bool& meant) {
    Vec out;
    for (const mpq_class& x : highest_first) {
        out.push_back(proc_test::nearest_double(x));
        meant = meant && proc_test::shortest_fraction(out.back()) == x;
    }
    return out;
}

std::string shared_text(const Vec& v) {
    std::string out;
    for (const double x : v) out += fmt::format("{}, ", x);
    return out;
}

const char* const kSharedNotStable = "the closed loop is not stable, so there is no steady-state error";

std::string shared_message(const char* where) {
    return std::string("N(s) and D(s) share a factor with a root ") + where +
           ", which D(s) + N(s) keeps though the loop is stable once the factor is cancelled: cancel the factor "
           "from both and ask again";
}

// The issue's own: 10 s / (s^3 + 3 s^2 + 2 s) is 10 / ((s + 1)(s + 2)) with
// s cancelled, stable, error 1/6; as typed it is refused for the factor s.
TEST(ControlSharedFactor, TheIssuesLoopNamesTheSharedFactor) {
    const auto r = dispatch("steady_state_error", {{"num", Vec{10, 0}}, {"den", Vec{1, 3, 2, 0}}, {"input", "step"}});
    ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r)) << answer_text(r);
    EXPECT_FALSE(std::get<vo::NativeError>(r).unreliable);
    EXPECT_EQ(refusal(r), shared_message("at s = 0"));
    const auto cancelled = dispatch("steady_state_error", {{"num", Vec{10}}, {"den", Vec{1, 3, 2}}, {"input", "step"}});
    EXPECT_EQ(output(cancelled, "steady_state_error"), 1.0 / 6.0);
    // Unstable once cancelled too: 1 / ((s - 1)(s + 2)) times s / s.
    EXPECT_EQ(refusal(dispatch("steady_state_error", {{"num", Vec{1, 0}}, {"den", Vec{1, 1, -2, 0}}, {"input", "step"}})),
              kSharedNotStable);
}

TEST(ControlSharedFactor, RandomLoopsAgreeWithTheCancelledLoop) {
    std::mt19937_64 rng(182);
    static const char* const kInputs[] = {"step", "ramp", "parabola"};
    int answered = 0;
    int shared = 0;
    int unstable = 0;
    int unsure = 0;
    proc_test::Tally tally;
    for (int trial = 0; trial < 3000; ++trial) {
        const SharedKind kind = shared_kind(rng, trial % 8);
        const int dd = std::uniform_int_distribution<int>(1, 4)(rng);
        const int dn = std::uniform_int_distribution<int>(0, dd)(rng);
        // Mostly stable cancelled loops: few negative digits.
        const double negative = trial % 3 == 0 ? 0.3 : 0.02;
        SharedPoly d1 = shared_random(rng, dd, negative);
        SharedPoly n1 = shared_random(rng, dn, negative);
        // A pole at the origin now and then, for the ramp and the parabola.
        if (trial % 4 == 1) d1 = exact_poly_times(d1, {0, 1});
        // f is to be all that N and D share.
        if (proc_test::exact_poly_gcd_degree(n1, d1) > 0) continue;
        const SharedPoly n = exact_poly_times(kind.f, n1);
        const SharedPoly d = exact_poly_times(kind.f, d1);
        // s -> s / 10^k: the coefficient of s^j times 10^(k (deg D - j)).
        const int k = std::uniform_int_distribution<int>(-20, 20)(rng);
        const mpq_class step = proc_test::shortest_decimal(std::pow(10.0, k)).exact();
        const std::size_t top = d.size() - 1;
        const auto scaled = [&](const SharedPoly& p) {
            std::vector<mpq_class> out;
            for (std::size_t j = p.size(); j-- > 0;) {
                mpq_class c = p[j];
                for (std::size_t e = j; e < top; ++e) c *= step;
                out.push_back(c);
            }
            return out;
        };
        bool meant = true;
        const std::vector<mpq_class> num_exact = scaled(n);
        const std::vector<mpq_class> den_exact = scaled(d);
        const Vec num = shared_typed(num_exact, meant);
        const Vec den = shared_typed(den_exact, meant);
        if (!meant) continue;
        const char* input = kInputs[std::uniform_int_distribution<int>(0, 2)(rng)];
        const int power = input[0] == 's' ? 0 : input[0] == 'r' ? 1 : 2;
        const auto r = dispatch("steady_state_error", {{"num", num}, {"den", den}, {"input", input}});
        const std::string shown = "num " + shared_text(num) + "den " + shared_text(den) + input;
        if (const auto* e = std::get_if<vo::NativeError>(&r); e && e->unreliable) {
            ++unsure;
            continue;
        }
        const bool cancelled_stable = shared_hurwitz(shared_sum(d1, n1));
        const std::string got = std::holds_alternative<vo::NativeError>(r) ? refusal(r) : answer_text(r);
        if (!cancelled_stable) {
            ++unstable;
            tally.add(shown, got == kSharedNotStable ? "" : "answered " + got);
        } else if (kind.where) {
            ++shared;
            tally.add(shown, got == shared_message(kind.where) ? "" : "answered " + got);
        } else {
            ++answered;
            if (!std::holds_alternative<vo::ProcOutput>(r)) {
                tally.add(shown, "refused " + got);
                continue;
            }
            // The limit of the loop as typed: f(0) is not 0 and cancels.
            const auto exact = shared_limit(SharedPoly(num_exact.rbegin(), num_exact.rend()),
                                            SharedPoly(den_exact.rbegin(), den_exact.rend()), power);
            const vo::Json& e = json_output(r, "steady_state_error");
            if (!exact) {
                tally.add(shown, e.is_string() && e.as_string() == "infinite" ? "" : "error " + got);
                continue;
            }
            const double want = proc_test::nearest_double(*exact);
            const double value = e.is_string() ? kNaN : number(e);
            const bool close = value == want || std::fabs(value - want) <= 1e-12 * std::fabs(want);
            tally.add(shown, close ? "" : fmt::format("error {} for {}", value, want));
        }
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
    EXPECT_GE(shared, 700);
    EXPECT_GE(unstable, 300);
    EXPECT_GE(answered, 300);
    EXPECT_LE(unsure, tally.cases / 100);
    std::printf("answered %d, shared factor %d, not stable once cancelled %d, unsure %d\n", answered, shared,
                unstable, unsure);
}

}  // namespace
}  // namespace ee
