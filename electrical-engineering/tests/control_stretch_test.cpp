// Control loops on plain numbers: they give the bits, errors and units of
// the runtime's operations they stand for, however their stretches are
// charged; the one sincos a stretch takes gives the bits of the runtime's
// sin and cos, and the rough sincos that decides far halvings stays within
// its bound.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "procedures/control/frame.h"
#include "procedures/control/response.h"
#include "procedures/control/rough_step.h"
#include "procedures/control/stability.h"
#include "procedures/real.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pymath.h"

namespace ee {
namespace {

using namespace control_test;

std::uint64_t bits_of(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(ControlStretch, SincosGivesTheBitsOfSinAndCos) {
    std::vector<double> xs = {0.0, -0.0, kNaN, 5e-324, 1e-310, 1.5e-8, 0x1p-27, 0x1p-26, 0.855469, 2.426265,
                              105414350.0, 1e22, std::numeric_limits<double>::max()};
    std::mt19937_64 rng(17);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t b = rng();
        double x = 0.0;
        std::memcpy(&x, &b, sizeof x);
        if (!std::isinf(x)) xs.push_back(x);
    }
    std::uniform_real_distribution<double> near(-200.0, 200.0);
    for (int i = 0; i < 200000; ++i) xs.push_back(near(rng));
    // Each side of the multiples of pi/4, where the reductions switch.
    for (int k = -20000; k <= 20000; ++k) {
        const double at = k * 0.7853981633974483;
        xs.push_back(std::nextafter(at, -1e300));
        xs.push_back(at);
        xs.push_back(std::nextafter(at, 1e300));
    }
    for (const double x : xs) {
        double s = 0.0;
        double c = 0.0;
        ::sincos(x, &s, &c);
        ASSERT_EQ(bits_of(s), bits_of(vo::math::float_sin(x))) << x;
        ASSERT_EQ(bits_of(c), bits_of(vo::math::float_cos(x))) << x;
    }
}

// The rough sincos that decides the step response's far halvings stays
// within the bound its sure gap rests on (1e-15 of the runtime's), over its
// whole range and on each side of the multiples of pi/4.
TEST(ControlStretch, RoughSincosStaysNearTheRuntimes) {
    using control::rough_sincos;
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> xs = {0.0, -0.0, 5e-324, 1e-300, 1.5e-8, control::kRoughPhase, -control::kRoughPhase};
    for (int k = -700000; k <= 700000; k += 7) {
        const double at = k * 0.7853981633974483;
        if (std::fabs(at) <= control::kRoughPhase)
            xs.insert(xs.end(), {std::nextafter(at, -1e300), at, std::nextafter(at, 1e300)});
    }
    for (int i = 0; i < 300000; ++i) xs.push_back(control::kRoughPhase * (2.0 * unit(rng) - 1.0));
    for (int i = 0; i < 100000; ++i) xs.push_back(std::pow(10.0, -12.0 + 18.0 * unit(rng)));
    for (const double x : xs) {
        double s = 0.0;
        double c = 0.0;
        ::sincos(x, &s, &c);
        const auto [rs, rc] = rough_sincos(x);
        ASSERT_LE(std::fabs(rs - s), 1e-15) << x;
        ASSERT_LE(std::fabs(rc - c), 1e-15) << x;
    }
}

// (zeta, wn) pairs over (0, 1) x (1e-6, 1e6): a grid, zeta near 0 and near
// 1, and pseudo-random pairs.
std::vector<std::pair<double, double>> step_pairs(int random_pairs) {
    // 0.035-0.05: settling brackets on either side of the largest phase a
    // bisection reads signs from a window for.
    const double zetas[] = {5e-324, 1e-300, 1e-16, 1e-12, 1e-9, 1e-6, 1e-3, 0.01, 0.035, 0.04, 0.045, 0.05, 0.1, 0.25, 0.5,
                            0.7071067811865476, 0.9, 0.99, 0.999999, 1 - 1e-9, 1 - 1e-12, 1 - 1e-15,
                            0.9999999999999999, 0.9999999999999998};
    const double wns[] = {1e-6, 1.0000000000000002e-6, 1e-3, 0.5, 1.0, 4.0, 3141.592653589793, 1e6, 999999.9999999999};
    std::vector<std::pair<double, double>> pairs;
    for (const double zeta : zetas)
        for (const double wn : wns) pairs.emplace_back(zeta, wn);
    std::mt19937_64 rng(1717);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < random_pairs; ++i) {
        const double wn = std::pow(10.0, -6.0 + 12.0 * unit(rng));
        const double u = unit(rng);
        double zeta = unit(rng);
        if (i % 3 == 1) zeta = std::pow(10.0, -15.0 * u);
        if (i % 3 == 2) zeta = 1.0 - std::pow(10.0, -16.0 * u);
        if (zeta > 0.0 && zeta < 1.0) pairs.emplace_back(zeta, wn);
    }
    return pairs;
}

// The step response's times with every halving decided by the runtime's exp,
// sin and cos at the midpoint, as the procedure's steps compute y(t): the
// oracle for its windows and rough signs.
// The procedure's beta: the square root of the doubles' 1 - zeta^2 where they
// keep its own digits for the outputs built on it (the overshoot magnifies
// beta's error by its exponent where it is a double), else of the 1 - zeta^2
// typed, rounded once.
double stretch_beta(double zeta) {
    const double gap = 1.0 - zeta * zeta;
    const double exponent = 3.141592653589793 * zeta / std::sqrt(gap);
    const double magnified = exponent <= 745.2 ? std::max(1.0, exponent) : 1.0;
    if (!digits_unsettled(1.0, zeta * zeta, 1.0, 2.0 * magnified)) return std::sqrt(gap);
    const mpq_class z = proc_test::shortest_fraction(zeta);
    return std::sqrt(proc_test::nearest_double((1 - z) * (1 + z)));
}

struct ExactStep {
    double zeta, wn;
    double beta = stretch_beta(zeta);
    double wd = wn * beta;
    double sigma = zeta * wn;
    static constexpr double pi = 3.141592653589793;

    double y(double t) const {
        const double decay = vo::math::float_exp(-sigma * t);
        const double cosine = vo::math::float_cos(wd * t);
        const double sine = vo::math::float_sin(wd * t);
        const double wave = cosine + (zeta / beta) * sine;
        return 1.0 - decay * wave;
    }

    template <class F>
    static double bisect(const F& f, double lo, double flo, double hi) {
        for (int step = 0; step < 300; ++step) {
            const double mid = (lo + hi) * 0.5;
            if (mid == lo || mid == hi) break;
            const double fm = f(mid);
            if ((fm > 0.0) == (flo > 0.0)) {
                lo = mid;
                flo = fm;
            } else {
                hi = mid;
            }
        }
        return (lo + hi) * 0.5;
    }

    double level_time(double level) const {
        const auto gap = [&](double t) { return y(t) - level; };
        return bisect(gap, 0.0, gap(0.0), pi / wd);
    }

    // The settling time, NaN where the procedure finds the damping too small
    // to find it, infinity where the peaks before the band outnumber every
    // float or the bracket around it passes the largest one, and -1 where the
    // procedure finds the crossing on the inputs as typed instead: where the
    // doubles' response misreads the last peak above the band, and past 2^32
    // peaks, where that peak always grazes the band.
    double settling_time() const {
        const double decades = vo::math::log(vo::Value(1.0 / 0.02)).as_float() * wd;
        const double peaks = decades / (sigma * pi);
        if (std::isinf(peaks)) return kInf;
        double k = std::floor(peaks);
        if (k > 4611686018427387904.0) return kNaN;
        if (k > 4294967296.0) return -1.0;
        while (k > 0.0 && vo::math::float_exp((-sigma * k * pi) / wd) <= 0.02) k -= 1.0;
        const double ta = (k * pi) / wd;
        const double tb = (pi / 2 + vo::math::asin(vo::Value(zeta)).as_float() + k * pi) / wd;
        if (std::isinf(tb)) return kInf;
        const auto gap = [&](double t) { return std::fabs(y(t) - 1.0) - 0.02; };
        const double start_gap = gap(ta);
        if (start_gap <= 0.0) return -1.0;
        return bisect(gap, ta, start_gap, tb);
    }
};

// The step response's bisections read signs from a window around the root
// or from the rough y, and those signs are the runtime's: t10, t90 and the
// settling time are those of halvings decided by the runtime's functions.
TEST(ControlStretch, SecondOrderStepTimesAreThoseOfExactDecisions) {
    for (const auto& [zeta, wn] : step_pairs(3000)) {
        const vo::NativeResult r = dispatch("second_order_step", {{"zeta", zeta}, {"wn", wn}});
        const ExactStep exact{zeta, wn};
        const double settling = exact.settling_time();
        if (std::isinf(settling)) {
            ASSERT_EQ(refusal(r),
                      "with these inputs the settling time is beyond the largest number this calculator can represent "
                      "(about 1.8e308)")
                << zeta << " " << wn;
            continue;
        }
        if (std::isnan(settling)) {
            ASSERT_EQ(refusal(r), "the damping ratio is too small to find the settling time") << zeta << " " << wn;
            continue;
        }
        ASSERT_EQ(bits_of(output(r, "t10")), bits_of(exact.level_time(0.1))) << zeta << " " << wn;
        ASSERT_EQ(bits_of(output(r, "t90")), bits_of(exact.level_time(0.9))) << zeta << " " << wn;
        if (settling < 0.0) continue;
        ASSERT_EQ(bits_of(output(r, "settling_time")), bits_of(settling)) << zeta << " " << wn;
    }
}

// The step response's check reads Float outputs of Float inputs on Reals and
// any others on Values: the same residual bits, error and units for a whole
// wn given as a Float and as an Int, for the body's outputs, outputs off by
// a little or a lot, non-Float, missing or non-finite ones, and a settling
// time so late that its cycle count leaves the small integers.
TEST(ControlStretch, SecondOrderStepCheckReadsAnyNumbersAlike) {
    using vo::Value;
    const auto answer = [](const Value& inputs, const Value& outputs) {
        const std::uint64_t before = vo::work_budget().counter;
        const vo::PyResult r = vo::run_body([&] { return second_order_step_check(inputs, outputs); });
        std::string units(" ");
        units += std::to_string(vo::work_budget().counter - before);
        if (!r) return std::string(vo::err_kind_name(r.error().kind)) + ": " + r.error().message + units;
        return residual_bits(r->as_float()) + units;
    };
    const auto outputs = [](Value settling, Value t10, Value overshoot) {
        return dict_of({{"percent_overshoot", Value(16.303353482158804)},
                        {"overshoot", overshoot},
                        {"peak_time", Value(0.9068996821171089)},
                        {"rise_time", Value(0.4113579293508094)},
                        {"t10", t10},
                        {"t90", Value(0.5583298460538656)},
                        {"settling_time", settling},
                        {"damped_frequency", Value(3.4641016151377544)}});
    };
    const Value overshoot(0.16303353482158804);
    const Value t10(0.14697191670305618);
    const std::vector<std::pair<double, Value>> cases = {
        {0.5, outputs(Value(2.0), t10, overshoot)},
        {0.5, outputs(Value(2.1), Value(0.1), overshoot)},
        {0.5, outputs(Value(2.0), t10, Value(0))},
        {0.5, outputs(Value(kNaN), t10, overshoot)},
        {0.5, outputs(Value(kInf), t10, overshoot)},
        {0.5, outputs(Value(1e300), t10, overshoot)},
        {0.5, outputs(Value(3e19), t10, Value(-0.0))},
        {0.5, dict_of({{"peak_time", Value(0.9)}, {"settling_time", Value(2.0)}})},
        {0.999999, outputs(Value(5e3), t10, overshoot)},
        {0.3, outputs(Value(1e-299), t10, overshoot)},
    };
    for (const auto& [zeta, out] : cases)
        for (const std::int64_t wn : {1, 4, 1000000}) {
            const std::string on_float = answer(dict_of({{"zeta", Value(zeta)}, {"wn", Value(static_cast<double>(wn))}}), out);
            const std::string on_int = answer(dict_of({{"zeta", Value(zeta)}, {"wn", Value(wn)}}), out);
            EXPECT_EQ(on_float, on_int) << zeta << " " << wn << " " << vo::py_repr(out);
        }
}

// routh_hurwitz reads a list of Floats in place and any other list through
// as_polynomial; its check reads a first column of Floats on plain doubles
// and any other through rel_diff. Each pair answers alike, unit for unit.
TEST(ControlStretch, RouthReadsFloatsInPlaceAsAnyOtherList) {
    const auto answer = [](const vo::Value& coefficients, const vo::Value& forged_column) {
        const std::uint64_t before = vo::work_budget().counter;
        std::string text;
        vo::PyResult outputs = vo::run_body([&] { return routh_hurwitz(std::span<const vo::Value>(&coefficients, 1)); });
        if (!outputs) return outputs.error().message + " " + std::to_string(vo::work_budget().counter - before);
        text = vo::py_repr(*outputs);
        const vo::Value inputs = vo::new_dict({{vo::Value("coefficients"), coefficients}});
        const vo::Value forged = vo::new_dict({{vo::Value("rhp_roots"), vo::Value(0.0)},
                                               {vo::Value("stable"), vo::Value(true)},
                                               {vo::Value("first_column"), forged_column}});
        for (const vo::Value& out : {*outputs, forged}) {
            vo::PyResult residual = vo::run_body([&] { return routh_hurwitz_check(inputs, out); });
            text += ' ';
            text += residual ? vo::py_repr(*residual) : residual.error().message;
        }
        return text + " " + std::to_string(vo::work_budget().counter - before);
    };
    const std::vector<std::vector<double>> polynomials = {
        {1, 2, 3, 4, 5}, {1, 2, -5, -6}, {1, 2, 1, 2}, {0, 0, 2, -3}, {1, 0, 3}, {0, 0, 0}, {0, 5}, {7},
        {}, {3, -1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1e300, 1e300, 1, 1}, {1, 1e-300, 1}, {2, 7, 9, 5, 1}};
    for (const auto& p : polynomials) {
        std::vector<vo::Value> as_floats, as_ints, column_floats, column_ints;
        // A double past the range of int64 has no such int (the cast would be
        // undefined): the list of ints is asked only of polynomials that fit.
        const auto fits = [](double c) { return c >= -0x1p63 && c < 0x1p63; };
        for (const double c : p) {
            as_floats.emplace_back(c);
            as_ints.emplace_back(fits(c) ? static_cast<std::int64_t>(c) : 0);
        }
        for (std::size_t i = 0; i < p.size(); ++i) {
            column_floats.emplace_back(static_cast<double>(i) - 1.0);
            column_ints.emplace_back(static_cast<std::int64_t>(i) - 1);
        }
        const bool integral = [&] {
            for (const double c : p)
                if (!fits(c) || c != static_cast<double>(static_cast<std::int64_t>(c))) return false;
            return true;
        }();
        const std::string floats = answer(vo::new_list(as_floats), vo::new_list(column_floats));
        EXPECT_EQ(floats, answer(vo::new_tuple(as_floats), vo::new_list(column_ints))) << floats;
        if (integral) {
            EXPECT_EQ(floats, answer(vo::new_list(as_ints), vo::new_list(column_floats))) << floats;
        }
        if (p == std::vector<double>{1, 2, 3, 4, 5}) {
            EXPECT_EQ(floats, "{'rhp_roots': 2.0, 'stable': False, 'first_column': [1.0, 2.0, 1.0, -6.0, 5.0]} 0.0 "
                              "6.0 2013");
        }
    }
    // Text items are read by float() on the general path.
    EXPECT_EQ(answer(vo::new_list({vo::Value(1.0), vo::Value(2.0), vo::Value(3.0)}), vo::new_list({})),
              answer(vo::new_list({vo::Value("1"), vo::Value(2.0), vo::Value("3.0")}), vo::new_list({})));
}

// as_polynomial reads a list of Floats in place and anything else through
// float(): a tuple of the same items answers alike, unit for unit.
TEST(ControlStretch, AsPolynomialReadsFloatsInPlaceAsATuple) {
    const auto answer = [](const vo::Value& coefficients) {
        const std::uint64_t before = vo::work_budget().counter;
        vo::PyResult p = vo::run_body([&] { return control::as_polynomial(coefficients); });
        const std::string text = p ? vo::py_repr(*p) : p.error().message;
        return text + " " + std::to_string(vo::work_budget().counter - before);
    };
    const std::vector<std::vector<double>> lists = {
        {}, {0}, {-0.0}, {0, 0}, {0, 0, 0, 1}, {0, -0.0, 2, 0}, {kNaN, 0}, {0, kNaN}, {0, kInf, 1}, {1, 2, 3, 4, 5}, {5e-324, 0}};
    for (const auto& xs : lists) {
        std::vector<vo::Value> items;
        for (const double x : xs) items.emplace_back(x);
        EXPECT_EQ(answer(vo::new_list(items)), answer(vo::new_tuple(items)));
    }
    EXPECT_EQ(answer(vo::new_list({vo::Value(0.0), vo::Value(0.0), vo::Value(3.0)})), "[3.0] 3");
}

// The crossover searches build their polynomials on plain complex numbers:
// the same bits and units as the runtime's operators give for
// c * 1j ** (n - i) and for the products' [0.0] * (len(a) + len(b) - 1) and
// out[i + k] += x * y, signed zeros and overflows included, for the finite
// coefficients that validate_transfer_function lets through.
TEST(ControlStretch, JwProductsAreTheRuntimesOperations) {
    using vo::Value;
    const auto units_of = [](const auto& f) {
        const std::uint64_t before = vo::work_budget().counter;
        auto result = f();
        return std::pair{result, vo::work_budget().counter - before};
    };
    const auto bits = [](const std::vector<vo::PyComplex>& xs) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const vo::PyComplex c : xs) out.emplace_back(bits_of(c.re), bits_of(c.im));
        return out;
    };
    const auto complexes = [](const Value& list) {
        std::vector<vo::PyComplex> xs;
        for (const Value& c : *list.as_list().read()) xs.push_back(c.is_complex() ? c.as_complex() : vo::PyComplex{c.as_float(), 0.0});
        return xs;
    };
    const auto jw_on_values = [](const Value& p) {
        const std::vector<Value> c = items_of(p);
        const Value n = Value(static_cast<std::int64_t>(c.size())) - Value(1);
        std::vector<Value> out;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const Value power = n - Value(static_cast<std::int64_t>(i));
            out.push_back(c[i] * vo::pow(Value::complex(0.0, 1.0), power));
        }
        return vo::new_list(std::move(out));
    };
    const auto mul_on_values = [](const Value& a, const Value& b) {
        const std::vector<Value> xs = items_of(a);
        const std::vector<Value> ys = items_of(b);
        const Value size = Value(static_cast<std::int64_t>(xs.size())) + Value(static_cast<std::int64_t>(ys.size()));
        const Value out = vo::new_list({Value(0.0)}) * (size - Value(1));
        for (std::size_t i = 0; i < xs.size(); ++i)
            for (std::size_t k = 0; k < ys.size(); ++k) {
                const Value at = Value(static_cast<std::int64_t>(i)) + Value(static_cast<std::int64_t>(k));
                const Value old = vo::unwrap(vo::py_getitem(out, at));
                const Value product = xs[i] * ys[k];
                vo::unwrap(vo::py_setitem(out, at, vo::unwrap(vo::py_iadd(old, product))));
            }
        return out;
    };
    const std::vector<std::vector<double>> lists = {
        {4}, {1, 2, 0}, {1, 6, 5, 0}, {-3}, {1e-3, 5}, {-0.0, 1, -2}, {1, -0.0, 0, 3, -1, 7}, {1e308, -1e308, 3},
        {1e200, 0, -1e200, 5e-324}, {-1e-300, 2, 1e300}};
    for (const auto& a : lists) {
        const Value va = floats(a);
        const auto [plain_a, plain_units] = units_of([&] { return control::poly_jw_coefficients(va); });
        const auto [value_a, value_units] = units_of([&] { return jw_on_values(va); });
        EXPECT_EQ(bits(plain_a), bits(complexes(value_a)));
        EXPECT_EQ(plain_units, value_units);
        for (const auto& b : lists) {
            const auto plain_b = control::conjugates(control::poly_jw_coefficients(floats(b)));
            const auto [product, units] = units_of([&] { return control::poly_mul(plain_a, plain_b); });
            std::vector<Value> conjugates;
            for (const vo::PyComplex c : plain_b) conjugates.emplace_back(c);
            const Value conjugate_list = vo::new_list(std::move(conjugates));
            const auto [value_product, value_product_units] = units_of([&] { return mul_on_values(value_a, conjugate_list); });
            EXPECT_EQ(bits(product), bits(complexes(value_product)));
            EXPECT_EQ(units, value_product_units);
        }
    }
}

// The worked values of the jw coefficients and products.
TEST(ControlStretch, JwProductsGiveTheirCoefficients) {
    using C = std::vector<vo::PyComplex>;
    const auto same = [](const C& a, const C& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i].re == b[i].re && a[i].im == b[i].im)) return false;
        return true;
    };
    EXPECT_TRUE(same(control::poly_jw_coefficients(floats({1, 6, 5, 0})), C{{0, -1}, {-6, 0}, {0, 5}, {0, 0}}));
    EXPECT_TRUE(same(control::poly_jw_coefficients(floats({1, 1})), C{{0, 1}, {1, 0}}));
    EXPECT_TRUE(control::poly_jw_coefficients(floats({})).empty());
    EXPECT_TRUE(same(control::poly_mul(C{{1, 0}, {2, 0}}, C{{1, 0}, {3, 0}}), C{{1, 0}, {5, 0}, {6, 0}}));
    EXPECT_TRUE(same(control::poly_mul(C{{2, 0}}, C{{3, 0}}), C{{6, 0}}));
    EXPECT_TRUE(same(control::poly_mul(C{{0, 1}, {1, 0}}, C{{0, -1}, {1, 0}}), C{{1, 0}, {0, 0}, {1, 0}}));
    EXPECT_TRUE(control::poly_mul(C{}, C{}).empty());
}

}  // namespace
}  // namespace ee
