// Roots and inclusion discs that need more range than the doubles have:
// roots near 1e-300 and 1e300, squares of roots past either end of the
// doubles, a root below every double, coefficients formed far past the
// largest double, and the phase margin of 10 / (s (s + 1) (s/a + 1)) for
// large a, whose crossover polynomial's discs leave the doubles' range.
// Each answer is the one these requests have always had (two once refused
// wrongly), and each root the nearest doubles to its exact value, found
// here in MPFR; none of it hangs on how wide long double is. Each case is
// its own process, under CTest's time limit.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "control_support.h"
#include "mpfr_support.h"
#include "procedures/control/exact_roots.h"

namespace ee {
namespace {

using control::TypedPolynomial;
using proc_test::WideFloat;

// An exact root: its real part, and its imaginary part as the square root
// of `im_squared` with the sign of `im_sign`.
struct ExactRoot {
    mpq_class re;
    mpq_class im_squared;
    int im_sign = 0;
};

mpq_class decimal(const char* text) {
    mpq_class q;
    const std::string s(text);
    const std::size_t e = s.find('e');
    const std::string mantissa = s.substr(0, e);
    const long exponent = e == std::string::npos ? 0 : std::stol(s.substr(e + 1));
    const std::size_t dot = mantissa.find('.');
    std::string digits = mantissa;
    long shift = exponent;
    if (dot != std::string::npos) {
        digits.erase(dot, 1);
        shift -= static_cast<long>(mantissa.size() - dot - 1);
    }
    q = mpq_class(digits, 10);
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(shift)));
    if (shift >= 0)
        q *= ten;
    else
        q /= ten;
    q.canonicalize();
    return q;
}

// One polynomial den + K num, typed as decimals, highest power first; its
// roots as certified_typed_roots gives them today (hex doubles, zeros
// counted apart) and exactly.
struct RootCase {
    const char* name;
    std::vector<const char*> den;
    std::vector<const char*> num;
    const char* K;
    std::vector<std::pair<double, double>> today;
    std::vector<ExactRoot> exact;
};

std::vector<double> doubles(const std::vector<const char*>& texts) {
    std::vector<double> out;
    for (const char* t : texts) out.push_back(std::strtod(t, nullptr));
    return out;
}

// The nearest double to a part given exactly in MPFR; a part below every
// double stands as the smallest double of its sign.
double nearest(mpfr_ptr x) {
    const double d = mpfr_get_d(x, MPFR_RNDN);
    if (d == 0.0 && !mpfr_zero_p(x)) return std::copysign(std::numeric_limits<double>::denorm_min(), mpfr_sgn(x));
    return d;
}

std::pair<double, double> nearest_root(const ExactRoot& r) {
    WideFloat re(400), im(400);
    mpfr_set_q(re.get(), r.re.get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(im.get(), r.im_squared.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(im.get(), im.get(), MPFR_RNDN);
    if (r.im_sign < 0) mpfr_neg(im.get(), im.get(), MPFR_RNDN);
    return {nearest(re.get()), nearest(im.get())};
}

// The two roots +-sqrt(u) of s^2 = u, u = x + j y exact as x and y^2 with
// y's sign: s = a + j b with a^2 = (|u| + x) / 2 and b^2 = (|u| - x) / 2,
// b of y's sign for a >= 0. Taken at 400 bits, each part rounded once.
std::vector<std::pair<double, double>> square_roots(const mpq_class& x, const mpq_class& y_squared, int y_sign) {
    WideFloat size(400), a(400), b(400), t(400);
    mpfr_set_q(t.get(), mpq_class(x * x + y_squared).get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(size.get(), t.get(), MPFR_RNDN);
    mpfr_set_q(t.get(), x.get_mpq_t(), MPFR_RNDN);
    mpfr_add(a.get(), size.get(), t.get(), MPFR_RNDN);
    mpfr_sub(b.get(), size.get(), t.get(), MPFR_RNDN);
    mpfr_div_ui(a.get(), a.get(), 2, MPFR_RNDN);
    mpfr_div_ui(b.get(), b.get(), 2, MPFR_RNDN);
    // A part that is exactly 0 stays 0: |u| = -x or |u| = x exactly.
    if (sgn(y_squared) == 0) {
        if (sgn(x) >= 0)
            mpfr_set_zero(b.get(), 1);
        else
            mpfr_set_zero(a.get(), 1);
    }
    mpfr_sqrt(a.get(), a.get(), MPFR_RNDN);
    mpfr_sqrt(b.get(), b.get(), MPFR_RNDN);
    if (y_sign < 0) mpfr_neg(b.get(), b.get(), MPFR_RNDN);
    const double re = nearest(a.get());
    const double im = nearest(b.get());
    return {{re, im}, {re == 0.0 ? 0.0 : -re, im == 0.0 ? 0.0 : -im}};
}

// The roots of A s^4 + B s^2 + C (A may be 0), exactly: through the roots u
// of A u^2 + B u + C.
std::vector<std::pair<double, double>> even_roots(const mpq_class& A, const mpq_class& B, const mpq_class& C) {
    if (sgn(A) == 0) return square_roots(mpq_class(-C / B), 0, 1);
    const mpq_class centre = -B / (2 * A);
    const mpq_class D = (B * B - 4 * A * C) / (4 * A * A);
    std::vector<std::pair<double, double>> out;
    if (sgn(D) < 0) {
        for (const int sign : {-1, 1}) {
            const auto pair = square_roots(centre, mpq_class(-D), sign);
            out.insert(out.end(), pair.begin(), pair.end());
        }
        return out;
    }
    // Real u: the two are centre +- sqrt(D), rounded at 400 bits; each
    // case's D here is a perfect square.
    mpz_class num_root, den_root;
    mpz_sqrt(num_root.get_mpz_t(), D.get_num_mpz_t());
    mpz_sqrt(den_root.get_mpz_t(), D.get_den_mpz_t());
    const mpq_class root(num_root, den_root);
    EXPECT_EQ(root * root, D) << "a case whose discriminant is no square";
    for (const mpq_class& u : {mpq_class(centre - root), mpq_class(centre + root)}) {
        const auto pair = square_roots(u, 0, 1);
        out.insert(out.end(), pair.begin(), pair.end());
    }
    return out;
}

std::string listed(const std::vector<std::pair<double, double>>& roots) {
    std::string out;
    for (const auto& [re, im] : roots) out += fmt::format("({:a}, {:a}) ", re, im);
    return out;
}

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class TypedRootsWidth : public testing::TestWithParam<RootCase> {};

TEST_P(TypedRootsWidth, GivesTodaysRootsTheNearestDoublesToTheExactOnes) {
    const RootCase& c = GetParam();
    const TypedPolynomial typed{TypedPolynomial::Form::Characteristic, doubles(c.den), doubles(c.num),
                                std::strtod(c.K, nullptr)};
    const auto found = control::certified_typed_roots(typed, control::RootCloseness::Parts);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->zeros, 0u);
    std::vector<std::pair<double, double>> got;
    for (const vo::PyComplex z : found->roots) got.emplace_back(z.re, z.im);
    EXPECT_EQ(listed(got), listed(c.today));
    // Against the exact roots: the same multiset, each part the nearest
    // double to its exact value or within a rounding of it.
    std::vector<std::pair<double, double>> want;
    if (c.exact.empty()) {
        // An even polynomial A s^4 + B s^2 + C, or B s^2 + C, from den + K num.
        std::vector<mpq_class> p(std::max(c.den.size(), c.num.size()));
        for (std::size_t i = 0; i < c.den.size(); ++i) p[p.size() - c.den.size() + i] += decimal(c.den[i]);
        for (std::size_t i = 0; i < c.num.size(); ++i)
            p[p.size() - c.num.size() + i] += decimal(c.K) * decimal(c.num[i]);
        if (p.size() == 3)
            want = even_roots(0, p[0], p[2]);
        else
            want = even_roots(p[0], p[2], p[4]);
    } else {
        for (const ExactRoot& r : c.exact) want.push_back(nearest_root(r));
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size()) << listed(got) << " for " << listed(want);
    const auto close = [](double a, double b) { return a == b || std::fabs(a - b) <= 0x1p-50 * std::fabs(b); };
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(close(got[i].first, want[i].first) && close(got[i].second, want[i].second))
            << c.name << ": " << listed(got) << " for " << listed(want);
}

// -10^-400 and the roots -1/2 +- j sqrt(3)/2 of s^2 + s + 1.
const ExactRoot kBelowDoubles{decimal("-1e-400"), 0, 0};
const ExactRoot kMinusOne{-1, 0, 0};
const ExactRoot kUpper{mpq_class(-1, 2), mpq_class(3, 4), 1};
const ExactRoot kLower{mpq_class(-1, 2), mpq_class(3, 4), -1};

INSTANTIATE_TEST_SUITE_P(
    PastTheDoubles, TypedRootsWidth,
    testing::Values(
        // s^2 = u with u past the largest double, below the normal ones, or
        // subnormal: the square root taken where u's exponent fits.
        RootCase{"PairNear1e200", {"1e-100", "0", "1e300"}, {"0"}, "1",
                 {{0x0p+0, 0x1.4e718d7d7625ap+664}, {0x0p+0, -0x1.4e718d7d7625ap+664}}, {}},
        RootCase{"PairNearTiny1e300", {"1e300", "0", "1e-300"}, {"0"}, "1",
                 {{0x0p+0, 0x1.56e1fc2f8f359p-997}, {0x0p+0, -0x1.56e1fc2f8f359p-997}}, {}},
        RootCase{"RealNear1e200", {"1e-100", "0", "-1e300"}, {"0"}, "1",
                 {{0x1.4e718d7d7625ap+664, 0x0p+0}, {-0x1.4e718d7d7625ap+664, 0x0p+0}}, {}},
        RootCase{"RealNearTiny1e300", {"1e300", "0", "-1e-300"}, {"0"}, "1",
                 {{0x1.56e1fc2f8f359p-997, 0x0p+0}, {-0x1.56e1fc2f8f359p-997, 0x0p+0}}, {}},
        RootCase{"SubnormalSquare", {"1", "0", "0"}, {"1e-310"}, "1",
                 {{0x0p+0, 0x1.1297872d9cbb5p-515}, {0x0p+0, -0x1.1297872d9cbb5p-515}}, {}},
        RootCase{"NearLargestDouble", {"1e-300", "0", "1.7976931348623157e308"}, {"0"}, "1",
                 {{0x0p+0, 0x1.38d352e5096afp+1010}, {0x0p+0, -0x1.38d352e5096afp+1010}}, {}},
        // A u^2 + B u + C with complex u near 1e450 and near 1e-450, a
        // coefficient of 1e-600 formed as K num.
        RootCase{"ComplexSquareNear1e450", {"0", "0", "1e-150", "0", "1e300"}, {"1e-300", "0", "0", "0", "0"},
                 "1e-300",
                 {{0x1.59ce797fb817fp+746, -0x1.2b7a2d08cc175p+747},
                  {-0x1.59ce797fb817fp+746, 0x1.2b7a2d08cc175p+747},
                  {0x1.59ce797fb817fp+746, 0x1.2b7a2d08cc175p+747},
                  {-0x1.59ce797fb817fp+746, -0x1.2b7a2d08cc175p+747}},
                 {}},
        RootCase{"ComplexSquareNearTiny1e450", {"1e300", "0", "1e-150", "0", "0"}, {"1e-300"}, "1e-300",
                 {{0x1.7b08617a104eep-749, -0x1.484081b96a468p-748},
                  {-0x1.7b08617a104eep-749, 0x1.484081b96a468p-748},
                  {0x1.7b08617a104eep-749, 0x1.484081b96a468p-748},
                  {-0x1.7b08617a104eep-749, -0x1.484081b96a468p-748}},
                 {}},
        // (s + 1)(s + 1e-400) and (s^2 + s + 1)(s + 1e-400): a root below
        // every double stays off 0.
        RootCase{"QuadraticRootBelowDoubles", {"1", "1", "0"}, {"1e-200", "1e-200"}, "1e-200",
                 {{-0x1p+0, 0x0p+0}, {-0x0.0000000000001p-1022, 0x0p+0}}, {kBelowDoubles, kMinusOne}},
        RootCase{"CubicRootBelowDoubles", {"1", "1", "1", "0"}, {"1e-200", "1e-200", "1e-200"}, "1e-200",
                 {{-0x0.0000000000001p-1022, 0x0p+0},
                  {-0x1p-1, -0x1.bb67ae8584caap-1},
                  {-0x1p-1, 0x1.bb67ae8584caap-1}},
                 {kBelowDoubles, kUpper, kLower}}),
    [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

// Requests whose inclusion discs or exact roots need the wider range,
// through the engine as typed, with their answers as they have always been:
// the outcome, then each value, or the message.
struct RequestCase {
    const char* name;
    const char* key;
    const char* num;
    const char* den;
    const char* today;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

std::string answer_of(const vo::Response& r) {
    std::string out = r.outcome;
    if (r.values.empty()) return out + " " + r.message;
    for (const auto& [name, value, unit] : r.values) out += " " + name + "=" + value.dump();
    return out;
}

class RootWidthRequests : public testing::TestWithParam<RequestCase> {};

TEST_P(RootWidthRequests, GiveTodaysAnswers) {
    const RequestCase& c = GetParam();
    const std::string request =
        fmt::format(R"({{"key": "{}", "inputs": {{"num": "{}", "den": "{}"}}}})", c.key, c.num, c.den);
    EXPECT_EQ(answer_of(proc_test::compute_request(request)), c.today) << request;
}

INSTANTIATE_TEST_SUITE_P(
    PastTheDoubles, RootWidthRequests,
    testing::Values(
        RequestCase{"PhaseMargin1e10", "phase_margin", "10", "1e-10, 1.0000000001, 1, 0",
                    "SOLVED phase_margin=17.964235898700025 gain_crossover=3.0842328377167623"},
        RequestCase{"PhaseMargin1e50", "phase_margin", "10", "1e-50, 1, 1, 0",
                    "SOLVED phase_margin=17.964235916371393 gain_crossover=3.0842328377167623"},
        RequestCase{"PhaseMargin1e100", "phase_margin", "10", "1e-100, 1, 1, 0",
                    "SOLVED phase_margin=17.964235916371365 gain_crossover=3.0842328377167627"},
        RequestCase{"PhaseMargin1e150", "phase_margin", "10", "1e-150, 1, 1, 0",
                    "SOLVED phase_margin=17.964235916371365 gain_crossover=3.0842328377167627"},
        RequestCase{"PhaseMargin1e200", "phase_margin", "10", "1e-200, 1, 1, 0",
                    "SOLVED phase_margin=17.964235916371393 gain_crossover=3.0842328377167623"},
        RequestCase{
            "PhaseMargin1e300", "phase_margin", "10", "1e-300, 1, 1, 0",
            "OUT_OF_SCOPE Phase margin and gain-crossover frequency: the roots of |N(jw)|^2 - |D(jw)|^2 span too many "
            "decades for the search of the gain crossover in double precision: in any units, its values beside the "
            "largest of them pass the largest double or those beside the least fall below the normal doubles."},
        RequestCase{"GainMargin1e150", "gain_margin", "10", "1e-150, 1, 1, 0",
                    "SOLVED gain_margin=9.999999999999998e+148 gain_margin_db=2980.0 phase_crossover=1e+75"},
        RequestCase{"GainMargin1e300", "gain_margin", "10", "1e-300, 1, 1, 0",
                    "SOLVED gain_margin=9.999999999999999e+298 gain_margin_db=5980.0 phase_crossover=1e+150"},
        RequestCase{"IntegratorLagTiny1e150", "phase_margin", "1", "1e-150, 1, 0",
                    "SOLVED phase_margin=90.0 gain_crossover=1.0"},
        RequestCase{"IntegratorLagTiny1e300", "phase_margin", "1", "1e-300, 1, 0",
                    "SOLVED phase_margin=90.0 gain_crossover=1.0"},
        RequestCase{"IntegratorLag1e300", "phase_margin", "1", "1e300, 1, 0",
                    "SOLVED phase_margin=5.729577951308232e-149 gain_crossover=1e-150"},
        // Once refused as reaching values past the largest double, though no
        // value of theirs does.
        RequestCase{"TinyGainTinyLag", "phase_margin", "4e-300", "1e-300, 2e-100, 0",
                    "SOLVED phase_margin=90.0 gain_crossover=2e-200"},
        RequestCase{"TinyGainSmallLag", "phase_margin", "4e-200", "1e-200, 2e0, 0",
                    "SOLVED phase_margin=90.0 gain_crossover=2e-200"},
        RequestCase{"PolesNearTiny1e300", "closed_loop_poles", "1e-300", "1, 1e-300, 0",
                    "SOLVED poles=[{\"re\":-5e-301,\"im\":-1e-150},{\"re\":-5e-301,\"im\":1e-150}] "
                    "max_real_part=-5e-301 stable=true characteristic=[1.0,1e-300,1e-300]"},
        RequestCase{"PolesNear1e150", "closed_loop_poles", "1", "1e-150, 0, 1, 0",
                    "SOLVED poles=[-1.0,{\"re\":0.5,\"im\":-1e+75},{\"re\":0.5,\"im\":1e+75}] max_real_part=0.5 "
                    "stable=false characteristic=[1e-150,0.0,1.0,1.0]"},
        RequestCase{"PolesNearTiny1e100", "closed_loop_poles", "1e-300", "1, 3e-100, 3e-200, 0",
                    "SOLVED poles=[-1e-100,-1e-100,-1e-100] max_real_part=-1e-100 stable=true "
                    "characteristic=[1.0,3e-100,3e-200,1e-300]"},
        RequestCase{"PolesNear1e150Real", "closed_loop_poles", "9.999999999999999e299", "1, 2e150, 0",
                    "SOLVED poles=[-1.00000001e+150,-9.9999999e+149] max_real_part=-9.9999999e+149 stable=true "
                    "characteristic=[1.0,2e+150,9.999999999999999e+299]"},
        RequestCase{"PolesPastLargest", "closed_loop_poles", "1.7e308", "1, 1.7e308, 1.7e308, 0",
                    "OUT_OF_SCOPE Closed-loop poles with unity negative feedback: the poles cannot be checked "
                    "reliably: a power of a pole that weighs in the characteristic polynomial leaves the range of "
                    "double precision (about 2.2e-308 to 1.8e308)."},
        RequestCase{"PolesNear1e77", "closed_loop_poles", "1", "1, 0, 1e154",
                    "SOLVED poles=[{\"re\":0.0,\"im\":-1e+77},{\"re\":0.0,\"im\":1e+77}] max_real_part=0.0 "
                    "stable=false characteristic=[1.0,0.0,1e+154]"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ee
