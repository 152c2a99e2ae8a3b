// The state-space transfer function against the exact one of the decimals
// typed: traces and determinants that cancel keep their own digits, and
// rank-deficient models far from 1 are answered or refused for a cause that
// holds.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "procedures/control/statespace.h"

namespace ee {
namespace {
namespace exact_tf {

using namespace control_test;
using proc_test::Decimal;
using Q = mpq_class;
using QVec = std::vector<Q>;
using QMat = std::vector<QVec>;

// A model as typed: every entry a decimal.
struct TypedModel {
    std::vector<std::vector<Decimal>> A;
    std::vector<Decimal> B, C;
    Decimal D;
    std::string name;

    std::string text() const {
        std::string out = name + ": A";
        for (const auto& row : A)
            for (const Decimal& x : row) out += " " + x.text();
        out += " B";
        for (const Decimal& x : B) out += " " + x.text();
        out += " C";
        for (const Decimal& x : C) out += " " + x.text();
        return out + " D " + D.text();
    }
};

// (num, den) of C (sI - A)^-1 B + D for the decimals typed, highest power
// first: den by the Faddeev-LeVerrier recursion on exact fractions, num from
// the matrices of adj(sI - A) it makes along the way.
std::pair<QVec, QVec> typed_lists(const TypedModel& m) {
    const std::size_t n = m.A.size();
    QMat A(n, QVec(n));
    QVec B, C;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) A[i][j] = m.A[i][j].exact();
        B.push_back(m.B[i].exact());
        C.push_back(m.C[i].exact());
    }
    const Q D = m.D.exact();
    QMat M(n, QVec(n, Q(0)));
    for (std::size_t i = 0; i < n; ++i) M[i][i] = 1;
    QVec den{Q(1)};
    QVec num{D};
    for (std::size_t k = 1; k <= n; ++k) {
        Q adjoint(0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) adjoint += C[i] * M[i][j] * B[j];
        QMat P(n, QVec(n, Q(0)));
        Q trace(0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t l = 0; l < n; ++l) P[i][j] += A[i][l] * M[l][j];
                if (i == j) trace += P[i][j];
            }
        const Q c = -trace / Q(static_cast<long>(k));
        den.push_back(c);
        num.push_back(D * c + adjoint);
        for (std::size_t i = 0; i < n; ++i) P[i][i] += c;
        M = std::move(P);
    }
    return {num, den};
}

vo::NativeResult answer(const TypedModel& m) {
    Mat A;
    for (const auto& row : m.A) {
        A.emplace_back();
        for (const Decimal& x : row) A.back().push_back(x.typed());
    }
    Vec B, C;
    for (const Decimal& x : m.B) B.push_back(x.typed());
    for (const Decimal& x : m.C) C.push_back(x.typed());
    std::feclearexcept(FE_OVERFLOW);
    return tf(A, B, C, m.D.typed());
}

std::string shown(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

bool beyond_doubles(const Q& q) { return abs(q) > Q(DBL_MAX); }
bool below_doubles(const Q& q) { return q != 0 && abs(q) < Q(DBL_MIN); }

// Empty when the answer is right: SOLVED with every coefficient within 1e-9
// of its own exact value (0 exactly where that is 0), or refused where a
// coefficient truly lies outside the normal doubles, or for a span of
// entries too wide for the exact work. Else what went wrong.
std::string fault_of(const TypedModel& m, const vo::NativeResult& r) {
    const auto [num, den] = typed_lists(m);
    bool beyond = false;
    bool below = false;
    for (const QVec* exact : {&num, &den})
        for (const Q& q : *exact) {
            beyond = beyond || beyond_doubles(q);
            below = below || below_doubles(q);
        }
    const auto* out = std::get_if<vo::ProcOutput>(&r);
    if (!out) {
        const std::string why = std::holds_alternative<vo::NativeError>(r) ? refusal(r) : "nothing";
        if (why.find("binary orders of magnitude") != std::string::npos) return "";
        if (why.find("beyond") != std::string::npos || why.find("larger than") != std::string::npos)
            return beyond ? "" : "refused as beyond the doubles: " + why;
        return "refused: " + why;
    }
    const Vec got_num = list(r, "num");
    const Vec got_den = list(r, "den");
    bool got_beyond = false;
    bool got_below = false;
    for (const Vec* got : {&got_num, &got_den})
        for (const double x : *got) {
            got_beyond = got_beyond || !std::isfinite(x);
            got_below = got_below || (x != 0.0 && std::fabs(x) < DBL_MIN);
        }
    // The engine refuses an output past the doubles by its name.
    if (got_beyond) return beyond ? "" : "refused as beyond the doubles";
    if (got_below) return below ? "" : "refused as below the doubles";
    if (!(out->residual <= 1e-9)) return "check failed, residual " + shown(out->residual);
    for (const auto& [got, exact, name] : {std::tuple{&got_num, &num, "num"}, std::tuple{&got_den, &den, "den"}}) {
        if (got->size() != exact->size()) return std::string(name) + " of the wrong length";
        for (std::size_t i = 0; i < exact->size(); ++i) {
            const Q& q = (*exact)[i];
            const double g = (*got)[i];
            const bool right = q == 0 ? g == 0.0 : abs(Q(g) - q) <= Q(1e-9) * abs(q);
            if (!right)
                return std::string(name) + "[" + std::to_string(i) + "] " + shown(g) + " for " +
                       shown(proc_test::nearest_double(q));
        }
    }
    return "";
}

// Counts the models whose answer is wrong, naming the first few.
int wrong_answers(const std::vector<TypedModel>& models) {
    int wrong = 0;
    for (const TypedModel& m : models) {
        const std::string fault = fault_of(m, answer(m));
        if (!fault.empty() && ++wrong <= 8) ADD_FAILURE() << m.text() << ": " << fault;
    }
    return wrong;
}

Decimal scaled(Decimal x, int s) {
    if (x.mantissa != 0) x.exponent += s;
    return x;
}

// Models whose trace or determinant cancels to a small part of its terms:
// a diagonal entry of 15 digits whose last ones leave a trace of 10^-k, and
// a 2 x 2 block p t - q r = 3 10^-k with p = 1 + 10^-k. Every entry of A is
// scaled by 10^s, B and C stay near 1.
std::vector<TypedModel> cancelling_models() {
    std::vector<TypedModel> out;
    const Decimal one{1, 0};
    for (const int s : {-30, -20, -10, -3, 0, 3, 10, 30, 60, 100})
        for (int k = 6; k <= 14; ++k) {
            std::int64_t ten = 1;
            for (int i = 0; i < k; ++i) ten *= 10;
            const std::string tag = " 10^-" + std::to_string(k) + " at 1e" + std::to_string(s);
            // -(5 - 10^-k), 2 and 3: a trace of 10^-k.
            const Decimal near_five{-(5 * ten - 1), -k};
            out.push_back({{{scaled(near_five, s), scaled(one, s), scaled({7, 0}, s)},
                            {scaled({8, 0}, s), scaled({2, 0}, s), {0, 0}},
                            {scaled({-9, 0}, s), scaled({-2, 0}, s), scaled({3, 0}, s)}},
                           {{1, 0}, {5, -1}, {-2, 0}},
                           {{3, -1}, {1, 0}, {0, 0}},
                           {0, 0},
                           "trace" + tag});
            // -(1 - 10^-k) beside 1: a trace of 10^-k and det 9 + 10^-k.
            out.push_back({{{scaled({-(ten - 1), -k}, s), scaled({-2, 0}, s)}, {scaled({5, 0}, s), scaled(one, s)}},
                           {{1, 0}, {0, 0}},
                           {{1, 0}, {0, 0}},
                           {0, 0},
                           "trace 2x2" + tag});
            // p t - q r with p = 1 + 10^-k, t = q = 3, r = 1.
            out.push_back({{{scaled({ten + 1, -k}, s), scaled({3, 0}, s)}, {scaled(one, s), scaled({3, 0}, s)}},
                           {{7, -1}, {-1, 0}},
                           {{1, 0}, {2, -1}},
                           {k % 3, -1},
                           "determinant" + tag});
        }
    return out;
}


// Random models of order 2 and 3 whose A has a row that is a decimal
// multiple of another, so that det A is 0 as typed (some also with a column
// so), with A scaled by 10^s for s from 1e-100 to 1e100, B and C each in
// one unit of their own and D near 1.
std::vector<TypedModel> rank_deficient_models() {
    std::mt19937_64 rng(3071);
    const auto draw = [&](int low, int high) {
        const auto mantissa = static_cast<std::int64_t>(1 + rng() % 99);
        const int exponent = low + static_cast<int>(rng() % static_cast<std::uint64_t>(high - low + 1));
        return Decimal{rng() % 2 == 0 ? mantissa : -mantissa, exponent};
    };
    std::vector<TypedModel> out;
    // The model that ended in a failed check.
    out.push_back({{{{5, 30}, {75, 29}}, {{2, 28}, {3, 28}}}, {{-3, -1}, {25, -1}}, {{-3, -1}, {2, -1}}, {0, 0},
                   "rows in proportion 0.004 at 1e30"});
    // Two whose constant numerator term is 0 as typed while the doubles'
    // adjugate gives 3.75e138 and -4.48e51.
    out.push_back({{{{2590, 75}, {0, 0}, {-840, 74}}, {{89, 73}, {46, 76}, {99, 74}}, {{37, 76}, {0, 0}, {-12, 75}}},
                   {{0, 0}, {79, -2}, {0, 0}},
                   {{62, 0}, {83, -1}, {87, -1}},
                   {0, 0},
                   "a structural zero of num at 1e75"});
    out.push_back({{{{-1100, 30}, {-2475, 28}, {-2325, 31}},
                    {{0, 0}, {-97, 30}, {-20, 30}},
                    {{44, 30}, {99, 28}, {93, 31}}},
                   {{0, 0}, {28, 30}, {0, 0}},
                   {{-38, -32}, {-75, -32}, {-85, -32}},
                   {0, 0},
                   "a structural zero of num at 1e30"});
    for (const int s : {-103, -102, -100, -90, -75, -60, -45, -30, 30, 45, 60, 75, 90, 100})
        for (int k = 0; k < 24; ++k) {
            const std::size_t n = 2 + static_cast<std::size_t>(k % 2);
            TypedModel m;
            m.A.assign(n, std::vector<Decimal>(n));
            for (auto& row : m.A)
                for (Decimal& x : row) x = rng() % 5 == 0 ? Decimal{0, 0} : draw(-2, 1);
            const std::size_t from = rng() % n;
            const std::size_t to = (from + 1 + rng() % (n - 1)) % n;
            const Decimal factor = draw(-3, 0);
            for (std::size_t j = 0; j < n; ++j) m.A[to][j] = proc_test::decimal_product(m.A[from][j], factor);
            if (n == 3 && k % 4 == 1) {
                const std::size_t other = 3 - from - to;
                for (std::size_t i = 0; i < n; ++i) m.A[i][other] = proc_test::decimal_product(m.A[i][from], factor);
            }
            for (auto& row : m.A)
                for (Decimal& x : row) x = scaled(x, s);
            // B and C near 1, or in the units of A or its inverse, or anywhere.
            const auto unit = [&] {
                const int choice = static_cast<int>(rng() % 5);
                return choice < 2 ? 0 : choice == 2 ? s : choice == 3 ? -s : static_cast<int>(rng() % 601) - 300;
            };
            const int b_unit = unit();
            const int c_unit = unit();
            for (std::size_t i = 0; i < n; ++i) {
                m.B.push_back(rng() % 3 == 0 ? Decimal{0, 0} : scaled(draw(-2, 0), b_unit));
                m.C.push_back(rng() % 3 == 0 ? Decimal{0, 0} : scaled(draw(-2, 0), c_unit));
            }
            m.D = rng() % 3 == 0 ? draw(-2, 0) : Decimal{0, 0};
            m.name = "rank-deficient order " + std::to_string(n) + " at 1e" + std::to_string(s);
            out.push_back(std::move(m));
        }
    return out;
}

// Models with a pole or a zero within 10^-k of a point where the check
// evaluates G (0.37 + 1.3j and -2.1 + 0.7j), as rotation blocks and as
// companion forms whose numerator or denominator has the factor
// s^2 - 2 a s + a^2 + b^2 + 10^-k, for k from 4 to 12.
std::vector<TypedModel> near_test_point_models() {
    std::vector<TypedModel> out;
    // a, b, a^2 + b^2 and -2 a, each as a decimal.
    struct Point {
        Decimal a, b, norm, twice;
    };
    const Point points[] = {{{37, -2}, {13, -1}, {18269, -4}, {-74, -2}}, {{-21, -1}, {7, -1}, {49, -1}, {42, -1}}};
    for (const Point& p : points)
        for (int k = 4; k <= 12; ++k) {
            const Decimal near = proc_test::decimal_sum(p.norm, {1, -k});
            const std::string tag = " 10^-" + std::to_string(k) + " from a test point";
            // [[a, b], [-b, a]] with a^2 + b^2 moved by 10^-k through its corner.
            const Decimal corner = proc_test::decimal_sum(p.a, {1, -k});
            out.push_back({{{p.a, p.b, {0, 0}}, {{-p.b.mantissa, p.b.exponent}, corner, {0, 0}}, {{3, 0}, {-2, 0}, {-5, 0}}},
                           {{1, 0}, {-7, -1}, {2, 0}},
                           {{3, -1}, {1, 0}, {4, 0}},
                           {0, 0},
                           "rotation block" + tag});
            // (s^2 + twice s + near) (s + 2) = s^3 + c2 s^2 + c1 s + c0 below
            // the numerator s + 1, and the numerator s^2 + twice s + near
            // over (s + 1)(s + 2)(s + 3).
            const Decimal c2 = proc_test::decimal_sum(p.twice, {2, 0});
            const Decimal c1 = proc_test::decimal_sum(near, proc_test::decimal_product(p.twice, {2, 0}));
            const Decimal c0 = proc_test::decimal_product(near, {2, 0});
            const auto negative = [](Decimal x) { return Decimal{-x.mantissa, x.exponent}; };
            out.push_back({{{{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {0, 0}, {1, 0}}, {negative(c0), negative(c1), negative(c2)}},
                           {{0, 0}, {0, 0}, {1, 0}},
                           {{1, 0}, {1, 0}, {0, 0}},
                           {0, 0},
                           "pole pair" + tag});
            out.push_back({{{{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {0, 0}, {1, 0}}, {{-6, 0}, {-11, 0}, {-6, 0}}},
                           {{0, 0}, {0, 0}, {1, 0}},
                           {near, p.twice, {1, 0}},
                           {5, -1},
                           "zero pair" + tag});
        }
    return out;
}

// The inputs and outputs dicts of the check for a model and its lists.
std::pair<vo::Value, vo::Value> check_dicts(const TypedModel& m, const Vec& num, const Vec& den) {
    std::vector<vo::Value> rows;
    for (const auto& row : m.A) {
        Vec plain;
        for (const Decimal& x : row) plain.push_back(x.typed());
        rows.push_back(floats(plain));
    }
    Vec B, C;
    for (const Decimal& x : m.B) B.push_back(x.typed());
    for (const Decimal& x : m.C) C.push_back(x.typed());
    const vo::Value inputs = vo::new_dict({{vo::Value("A"), vo::new_list(std::move(rows))},
                                           {vo::Value("B"), floats(B)},
                                           {vo::Value("C"), floats(C)},
                                           {vo::Value("D"), vo::Value(m.D.typed())}});
    const vo::Value outputs = vo::new_dict({{vo::Value("num"), floats(num)},
                                            {vo::Value("den"), floats(den)},
                                            {vo::Value("order"), vo::Value(static_cast<double>(m.A.size()))}});
    return {inputs, outputs};
}

double check_of(const TypedModel& m, const Vec& num, const Vec& den) {
    const auto [inputs, outputs] = check_dicts(m, num, den);
    const vo::PyResult checked = vo::run_body([&] { return state_space_to_tf_check(inputs, outputs); });
    return checked ? checked->as_float() : kNaN;
}

std::vector<double> nearest_of(const QVec& xs) {
    std::vector<double> out;
    for (const Q& q : xs) out.push_back(proc_test::nearest_double(q));
    return out;
}

}  // namespace exact_tf

using namespace exact_tf;

TEST(ControlTransferFunctionExact, CancellingTracesAndDeterminantsKeepTheirOwnDigits) {
    const std::vector<TypedModel> models = cancelling_models();
    EXPECT_EQ(wrong_answers(models), 0) << "of " << models.size();
}

// G near a pole or a zero is far from the value its rounded coefficients
// give: the answer is still right, and the check passes it.
TEST(ControlTransferFunctionExact, APoleOrZeroBesideACheckPointIsAnswered) {
    const std::vector<TypedModel> models = near_test_point_models();
    EXPECT_EQ(wrong_answers(models), 0) << "of " << models.size();
}

TEST(ControlTransferFunctionExact, RankDeficientModelsFarFromOneAreAnsweredOrRefusedForATrueCause) {
    const std::vector<TypedModel> models = rank_deficient_models();
    EXPECT_EQ(wrong_answers(models), 0) << "of " << models.size();
}

// The check passes the exact lists of the decimals typed, each rounded once,
// and fails them with any one coefficient that is not 0 moved 1e-9 of
// itself, or with the lists exact for the doubles held where those lost
// digits of a cancelling coefficient.
TEST(ControlTransferFunctionExact, TheCheckHoldsEachCoefficientToItsOwnDigits) {
    std::vector<TypedModel> models;
    for (const TypedModel& m : cancelling_models())
        if (m.name.find("e0") != std::string::npos || m.name.find("e30") != std::string::npos) models.push_back(m);
    const std::vector<TypedModel> far = rank_deficient_models();
    models.insert(models.end(), far.begin(), far.begin() + 40);
    const std::vector<TypedModel> near = near_test_point_models();
    models.insert(models.end(), near.begin(), near.end());
    int wrong = 0;
    int moved = 0;
    for (const TypedModel& m : models) {
        const auto [num, den] = typed_lists(m);
        bool inside = true;
        for (const QVec* exact : {&num, &den})
            for (const Q& q : *exact) inside = inside && !beyond_doubles(q) && !below_doubles(q);
        if (!inside) continue;
        const Vec right_num = nearest_of(num);
        const Vec right_den = nearest_of(den);
        std::string fault;
        if (!(check_of(m, right_num, right_den) <= 1e-9)) fault = "the exact lists fail";
        for (std::size_t i = 1; i < right_den.size() && fault.empty(); ++i)
            for (const bool in_num : {false, true}) {
                Vec off_num = right_num;
                Vec off_den = right_den;
                double& x = in_num ? off_num[i] : off_den[i];
                if (x == 0.0) continue;
                x *= 1 + 1e-9;
                ++moved;
                if (!(check_of(m, off_num, off_den) > 1e-9))
                    fault = std::string(in_num ? "num" : "den") + "[" + std::to_string(i) + "] 1e-9 off passes";
            }
        if (!fault.empty() && ++wrong <= 8) ADD_FAILURE() << m.text() << ": " << fault;
    }
    EXPECT_EQ(wrong, 0) << "of " << models.size();
    EXPECT_GT(moved, 100);
    // -9.769962616701378e-15 is the trace of the doubles, not the 1e-14 typed.
    const TypedModel first = cancelling_models()[0 + 3 * 4 * 9 + 3 * 8];
    ASSERT_EQ(first.name, "trace 10^-14 at 1e0");
    const auto [num, den] = typed_lists(first);
    Vec held = nearest_of(den);
    held[1] = -9.769962616701378e-15;
    EXPECT_GT(check_of(first, nearest_of(num), held), 1e-9);
}

}  // namespace
}  // namespace ee
