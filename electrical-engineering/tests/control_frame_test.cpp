// The control toolkit: coefficient lists, evaluation on the imaginary axis,
// the root finder and the pieces of the crossover searches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/frame.h"
#include "vo/pyboundary.h"
#include "vo/pymath.h"

namespace ee {
namespace {

using namespace control_test;
using vo::Value;

// The Value error message of a call, or "<no error>".
template <class F>
std::string value_error(F&& f) {
    // run_body hands back the error f raises as a result, so the message can be compared as text;
    // on success f's value is dropped.
    const vo::PyResult r = vo::run_body([&] { return f(); });
    if (r) return "<no error>";
    return r.error().message;
}

// Only exact zeros at the front go, and the last coefficient stays even when it is zero, so {0, 0}
// gives {0}. An empty list stays empty.
TEST(ControlFrame, AsPolynomialDropsLeadingZerosButKeepsOne) {
    EXPECT_EQ(reals(control::as_polynomial(floats({0, 0, 1, 2}))), (Vec{1.0, 2.0}));
    EXPECT_EQ(reals(control::as_polynomial(floats({0, 0}))), (Vec{0.0}));
    // Negative zero compares equal to zero, so it is dropped like any other leading zero.
    EXPECT_EQ(reals(control::as_polynomial(floats({-0.0, 3}))), (Vec{3.0}));
    EXPECT_EQ(reals(control::as_polynomial(floats({}))), (Vec{}));
    // There is no tolerance: a leading 1e-300 still sets the degree and must survive.
    EXPECT_EQ(reals(control::as_polynomial(floats({1e-300, 1}))), (Vec{1e-300, 1.0}));
}

TEST(ControlFrame, HornerGivesRealAndComplexValues) {
    // Highest power first: (1 * 2 + 2) * 2 + 3 = 11. With no coefficients the sum stays at its
    // start, 0.
    EXPECT_EQ(control::polyval(floats({1, 2, 3}), Value(2.0)).as_float(), 11.0);
    EXPECT_EQ(control::polyval(floats({}), Value(5.0)).as_float(), 0.0);
    // At s = 2j the steps run 1, 2j, then 2j * 2j + 4 = 0, with no rounding, so exact equality is
    // fair.
    const vo::PyComplex z = control::polyval(floats({1, 0, 4}), Value::complex(0, 2)).as_complex();
    EXPECT_EQ(z.re, 0.0);
    EXPECT_EQ(z.im, 0.0);
    // 10 / (1 + j) = 10 (1 - j) / 2 = 5 - 5j.
    const vo::PyComplex g = control::frequency_response(floats({10}), floats({1, 1}), Value(1.0)).as_complex();
    EXPECT_EQ(g.re, 5.0);
    EXPECT_EQ(g.im, -5.0);
}

TEST(ControlFrame, AnExactPoleOnTheAxisIsRefused) {
    const std::string pole = "G(s) has a pole on the imaginary axis at this frequency";
    EXPECT_EQ(value_error([] { return control::frequency_response(floats({1}), floats({1, 0, 4}), Value(2.0)); }), pole);
    // An integrator's pole at the origin counts as on the axis: D(s) = s is 0 at w = 0.
    EXPECT_EQ(value_error([] { return control::frequency_response(floats({1}), floats({1, 0}), Value(0.0)); }), pole);
}

// The sum charges the longer length, the two pads, their two lists of
// zeros and the two concatenations, then one unit per coefficient.
TEST(ControlFrame, CharacteristicPolynomialAlignsAtTheConstantTerm) {
    struct Case {
        Vec a, b, sum;
    };
    // The shorter list is padded in front, so {1, 3, 2} and {5} add to {1, 3, 2 + 5}. A pad is
    // +0.0, which turns a leading -0.0 into 0.0, while two unpadded -0.0 keep their sign. An
    // overflowing sum becomes infinity and is not refused here.
    const Case cases[] = {
        {{1, 3, 2}, {5}, {1.0, 3.0, 7.0}},
        {{5}, {1, 3, 2}, {1.0, 3.0, 7.0}},
        {{}, {1, 2}, {1.0, 2.0}},
        {{}, {}, {}},
        {{-0.0, 1}, {-0.0}, {0.0, 1.0}},
        {{-0.0}, {-0.0}, {-0.0}},
        {{1e308, 2}, {1e308, 0}, {kInf, 2.0}},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = vo::work_budget().counter;
        const Vec sum = reals(control::characteristic_polynomial(floats(c.a), floats(c.b)));
        // The fixed part is 1 + 2 + 2 + 2 = 7, due even for two empty lists; a sum of three
        // coefficients costs 10.
        EXPECT_EQ(vo::work_budget().counter - before, 7 + c.sum.size());
        // A wrong length has to end the test here, because the loop below indexes both lists by
        // the size of one.
        ASSERT_EQ(sum.size(), c.sum.size());
        // 0.0 == -0.0 holds, so the list comparison alone would miss a wrong sign of zero.
        for (std::size_t i = 0; i < sum.size(); ++i) EXPECT_EQ(std::signbit(sum[i]), std::signbit(c.sum[i]));
        EXPECT_EQ(sum, c.sum);
    }
}

TEST(ControlFrame, ValidationRulesComeInTheirOrder) {
    struct Case {
        Vec num, den;
        const char* message;
    };
    // Cases that break two rules fix the order: with both lists zero the denominator is named, and
    // a zero denominator is also named ahead of a NaN numerator.
    const Case cases[] = {
        {{0}, {1}, "the numerator must not be zero"},
        {{0}, {0}, "the denominator must not be zero"},
        {{1, 2, 3}, {1, 2}, "the transfer function must be proper (numerator degree <= denominator degree)"},
        {{1}, {1, kNaN}, "coefficients must be finite"},
        {{kNaN}, {0}, "the denominator must not be zero"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value_error([&] {
                      control::validate_transfer_function(floats(c.num), floats(c.den));
                      // The validator returns a pair of lists, so the body supplies a plain Value
                      // for value_error to run.
                      return Value();
                  }),
                  c.message);
    // The accepted lists come back stripped of leading zeros, so callers should go on with these
    // and not with their own input.
    const auto [num, den] = control::validate_transfer_function(floats({0, 0, 1}), floats({0, 1, 1}));
    EXPECT_EQ(reals(num), (Vec{1.0}));
    EXPECT_EQ(reals(den), (Vec{1.0, 1.0}));
}

TEST(ControlFrame, RootsSatisfyTheirPolynomial) {
    // Each list has nonzero first and last coefficients, so it has exactly size - 1 roots and none
    // at the origin.
    for (const Vec& p : {Vec{2, 4}, Vec{1, 3, 2}, Vec{1, 6, 11, 6}, Vec{1, 2, 3, 4, 5}, Vec{1, 0, 0, 0, 0, 0, -1}}) {
        const Value roots = control::poly_roots(floats(p));
        ASSERT_EQ(roots.as_list().read()->size(), p.size() - 1);
        for (const Value& z : *roots.as_list().read()) {
            // |re| + |im| is never less than the modulus, so the bound on it also bounds the
            // modulus.
            const double size = std::abs(control::polyval(floats(p), z).as_complex().re) +
                                std::abs(control::polyval(floats(p), z).as_complex().im);
            EXPECT_LT(size, 1e-12);
        }
    }
}

TEST(ControlFrame, RootsAtTheOriginComeLastAsFloats) {
    EXPECT_EQ(control::poly_roots(floats({})).as_list().read()->size(), 0u);
    EXPECT_EQ(control::poly_roots(floats({5})).as_list().read()->size(), 0u);
    // Stripping leaves the constant 3, which has no roots.
    EXPECT_EQ(control::poly_roots(floats({0, 0, 3})).as_list().read()->size(), 0u);
    const Value zeros = control::poly_roots(floats({1, 0, 0}));
    EXPECT_EQ(reals(zeros), (Vec{0.0, 0.0}));
    const Value list = floats({1, 2, 0});
    const Value roots = control::poly_roots(list);
    // This copies the items out of the list, so they stay usable after the statement ends.
    const auto items = *roots.as_list().read();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NEAR(items[0].as_complex().re, -2.0, 1e-15);
    EXPECT_TRUE(items[1].is_float());
    EXPECT_EQ(reals(list), (Vec{1.0, 2.0, 0.0}));  // the caller's list is unchanged
}

// The sweeps' stop test decides as abs(w) / max(floor, abs(z)) < 1e-16 with
// the runtime's moduli, on either side of the limit and right at it, for
// every floor the root finder uses.
TEST(ControlFrame, TheConvergedStepTestDecidesAsTheModuliDo) {
    // The reference is the plain definition. The positive floor keeps the division defined when z
    // is 0.
    const auto by_moduli = [](vo::PyComplex z, vo::PyComplex w, double floor) {
        const double size = std::max(floor, *vo::cmath_abs(z));
        return *vo::cmath_abs(w) / size < 1e-16;
    };
    // The range reaches sizes whose squares underflow to 0, such as 1e-300, and up to 2^500, whose
    // square 2^1000 is still finite.
    const double sizes[] = {0.0, 1e-300, 1e-60, 0.3, 1.0, 1.0000000000000002, 2.5, 1e10, 1e150, 0x1p500};
    const double ratios[] = {0.0, 1e-320, 1e-40, 0.5e-16, 0.97e-16, 0.99e-16, 0.999e-16, 1e-16, 1.0000001e-16,
                             1.01e-16, 1.03e-16, 2e-16, 1.0};
    const double turns[] = {0.0, 0.3, 1.1, 2.9, 4.0, 5.5};
    for (const double floor : {1.0, 0.3, 1e-9, 1e-60, 0x1p-250})
        for (const double size : sizes)
            for (const double turn : turns)
                for (const double ratio : ratios)
                    for (const double nudge : {1.0 - 0x1p-52, 1.0, 1.0 + 0x1p-52}) {
                        const vo::PyComplex z{size * std::cos(turn), size * std::sin(turn)};
                        // Scaling by the same maximum as the test makes the quotient about ratio *
                        // nudge: with floor 0.3 and size 2.5, a ratio of 0.5e-16 gives a step of
                        // 1.25e-16.
                        const double step = ratio * nudge * std::max(floor, size);
                        const vo::PyComplex w{step * std::cos(turn + 1.0), step * std::sin(turn + 1.0)};
                        // Rounding in the sines and cosines can move a case across the limit, so
                        // only agreement with the reference is asked, not a fixed answer.
                        EXPECT_EQ(control::step_below_limit<Counting>(z, w, floor), by_moduli(z, w, floor))
                            << floor << " " << size << " " << turn << " " << ratio;
                    }
    // The limit's own neighbourhood, where only the moduli can tell.
    for (double step = 0.9999999e-16; step < 1.0000001e-16; step += 1e-24) {
        EXPECT_EQ(control::step_below_limit<Counting>({1.0, 0.0}, {step, 0.0}, 1.0), by_moduli({1.0, 0.0}, {step, 0.0}, 1.0))
            << step;
        // Here z has modulus 5 and w has 5 * step, so the quotient is again step, now with the
        // modulus above the floor.
        EXPECT_EQ(control::step_below_limit<Counting>({3.0, 4.0}, {3 * step, 4 * step}, 1.0),
                  by_moduli({3.0, 4.0}, {3 * step, 4 * step}, 1.0))
            << step;
        // With z = 0 the floor alone is the divisor, and 1e-10 * step / 1e-10 is step once more.
        EXPECT_EQ(control::step_below_limit<Counting>({0.0, 0.0}, {1e-10 * step, 0.0}, 1e-10),
                  by_moduli({0.0, 0.0}, {1e-10 * step, 0.0}, 1e-10))
            << step;
    }
}

TEST(ControlFrame, PositiveRealRootsAreSortedAndMerged) {
    EXPECT_NEAR(reals(control::positive_real_roots(floats({1, 0, -4}))).at(0), 2.0, 1e-15);
    EXPECT_EQ(reals(control::positive_real_roots(floats({1, 0, 4}))).size(), 0u);
    // The root of s is 0, which does not count as positive.
    EXPECT_EQ(reals(control::positive_real_roots(floats({1, 0}))).size(), 0u);
    const Vec two = reals(control::positive_real_roots(floats({1, -3, 2})));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0], two[1]);
    // A root far below 1 is positive all the same: scaling time scales it.
    EXPECT_EQ(reals(control::positive_real_roots(floats({1, -1e-10}))).size(), 1u);
    EXPECT_EQ(reals(control::positive_real_roots(floats({1, -2e-9}))).size(), 1u);
    EXPECT_EQ(reals(control::positive_real_roots(floats({1, 1e-10}))).size(), 0u);
    // A double root: both approximations pass and merge.
    EXPECT_EQ(reals(control::positive_real_roots(floats({1, -2, 1}))).size(), 1u);
}

TEST(ControlFrame, CrossoverSearchesFindTheClosedForms) {
    // Im D(jw) = w (5 - w^2) vanishes at w = sqrt(5), where D = -30 and G = -1/3, a negative real
    // value.
    const Vec pc = reals(control::phase_crossovers(floats({10}), floats({1, 6, 5, 0})));
    ASSERT_EQ(pc.size(), 1u);
    EXPECT_NEAR(pc[0], std::sqrt(5.0), 1e-15);
    // Im D(jw) = 2 w is not zero at any w above 0, so G never becomes real there.
    EXPECT_EQ(reals(control::phase_crossovers(floats({4}), floats({1, 2, 0}))).size(), 0u);
    // G(jw) = 1/(1 - w^2) is real at every w and positive nowhere above its
    // pole on the axis, which the search names; 1/(1 + w^2)^2 is positive at
    // every w and has no crossover.
    EXPECT_THROW(control::phase_crossovers(floats({1}), floats({1, 0, 1})), vo::PyError);
    EXPECT_EQ(reals(control::phase_crossovers(floats({1}), floats({1, 0, 2, 0, 1}))).size(), 0u);
    EXPECT_EQ(reals(control::gain_crossovers(floats({0.5}), floats({1, 1}))).size(), 0u);
    // |G| = 10 / (1 + w^2), which equals 1 at w = 3.
    const Vec gc = reals(control::gain_crossovers(floats({10}), floats({1, 2, 1})));
    ASSERT_EQ(gc.size(), 1u);
    EXPECT_NEAR(gc[0], 3.0, 1e-15);
    // |G| starts at 0.5, passes 1 on its way up to a resonance of about 5 near w = 1, and passes 1
    // again coming down, at about 0.71 and 1.22.
    const Vec two = reals(control::gain_crossovers(floats({0.5}), floats({1, 0.1, 1})));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0], two[1]);
}

}  // namespace
}  // namespace ee
