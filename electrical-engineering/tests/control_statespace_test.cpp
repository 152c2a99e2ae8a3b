// Controllability, observability and the state-space transfer function
// through the dispatcher, with the digits of the worked examples.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/statespace.h"

namespace ee {
namespace {

using namespace control_test;

vo::NativeResult kalman(Mat A, Vec B, Vec C) {
    return dispatch("controllability_observability", {{"A", std::move(A)}, {"B", std::move(B)}, {"C", std::move(C)}});
}

vo::NativeResult tf(Mat A, Vec B, Vec C, double D) {
    return dispatch("state_space_to_tf", {{"A", std::move(A)}, {"B", std::move(B)}, {"C", std::move(C)}, {"D", D}});
}

Vec list(const vo::NativeResult& r, const char* name) {
    Vec out;
    for (const vo::Json& x : json_output(r, name).as_array()) out.push_back(number(x));
    return out;
}

TEST(ControlKalman, RanksOfTheDocumentedSystems) {
    struct Case {
        Mat A;
        Vec B, C;
        double rc, ro;
    };
    const Case cases[] = {
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 2, 2},
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 1}, 2, 1},
        {{{-1, 0}, {0, -2}}, {1, 0}, {1, 1}, 1, 2},
        {{{-2, 0}, {0, -2}}, {1, 0}, {1, 1}, 1, 1},
        {{{-1, 1}, {0, -2}}, {1, 0}, {1, 1}, 1, 1},
        {{{-1, 0}, {1, -2}}, {1, 0}, {1, 1}, 2, 2},
        {{{-1, 0}, {0, -2}}, {1, 1}, {1, 1}, 2, 2},
        {{{0, 1}, {-2, -3}}, {0, 0}, {1, 0}, 0, 2},
        {{{5}}, {0}, {2}, 0, 1},
        {{{5}}, {3}, {0}, 1, 0},
        {{{1, 0}, {0, 1.0000000001}}, {1, 1}, {1, 0}, 1, 1},
        {{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}, {0, 0, 1}, {1, 0, 0}, 3, 3},
        {{{10, 0}, {2e-7, 0}}, {1, 0}, {1, 0}, 2, 1},
        {{{10, 0}, {5e-9, 0}}, {1, 0}, {1, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        const auto r = kalman(c.A, c.B, c.C);
        const double n = static_cast<double>(c.A.size());
        EXPECT_EQ(output(r, "controllability_rank"), c.rc);
        EXPECT_EQ(output(r, "observability_rank"), c.ro);
        EXPECT_EQ(json_output(r, "controllable").as_bool(), c.rc == n);
        EXPECT_EQ(json_output(r, "observable").as_bool(), c.ro == n);
        EXPECT_EQ(residual(r), 0.0);
    }
}

TEST(ControlKalman, TheTwoEliminationsCanDisagreeNearTheTolerance) {
    // The body keeps 5e-8 as a pivot, the transposed elimination does not.
    const auto r = kalman({{10, 0}, {5e-8, 0}}, {1, 0}, {1, 0});
    EXPECT_EQ(output(r, "controllability_rank"), 2.0);
    EXPECT_EQ(residual(r), 2.0);
}

TEST(ControlKalman, ShapesMustAgree) {
    const std::string shape = "A must be n x n and B, C must have n entries";
    EXPECT_EQ(refusal(kalman({{1, 2}}, {1}, {1})), shape);
    EXPECT_EQ(refusal(kalman({{1, 2}, {3, 4}, {5, 6}}, {1, 2, 3}, {1, 2, 3})), shape);
    EXPECT_EQ(refusal(kalman({{1, 2}, {3, 4}}, {1}, {1, 0})), shape);
    EXPECT_EQ(refusal(kalman({{1, 2}, {3, 4}}, {1, 0}, {1, 0, 0})), shape);
}

TEST(ControlTransferFunction, DocumentedSystemsGiveTheirCoefficients) {
    struct Case {
        Mat A;
        Vec B, C;
        double D;
        Vec num, den;
    };
    const Case cases[] = {
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 3, 2}},
        {{{1, 1}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 2, -1}},
        {{{0, 2}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 2}, {1, 3, 4}},
        {{{0, 1}, {-3, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 3, 3}},
        {{{0, 1}, {-2, -4}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 4, 2}},
        {{{0, 1}, {-2, -3}}, {1, 1}, {1, 0}, 0, {0, 1, 4}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 2}, {1, 0}, 0, {0, 0, 2}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 1}, {2, 0}, 0, {0, 0, 2}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 1}, 0, {0, 1, 1}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 2, {2, 6, 5}, {1, 3, 2}},
        {{{-1}}, {1}, {1}, 0.5, {0.5, 1.5}, {1, 1}},
        {{{-1, 0}, {0, -2}}, {1, 0}, {1, 0}, 0, {0, 1, 2}, {1, 3, 2}},
        {{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}, {0, 0, 1}, {1, 0, 0}, 0, {0, 0, 0, 1}, {1, 6, 11, 6}},
        {{{0, 1}, {-2, -1e-13}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 0, 2}},
        {{{0.37, 1.3}, {-1.3, 0.37}}, {0, 1}, {1, 0}, 0, {0, 0, 1.3}, {1, -0.74, 1.8269000000000002}},
    };
    for (const Case& c : cases) {
        const auto r = tf(c.A, c.B, c.C, c.D);
        EXPECT_EQ(list(r, "num"), c.num);
        EXPECT_EQ(list(r, "den"), c.den);
        EXPECT_EQ(output(r, "order"), static_cast<double>(c.A.size()));
        EXPECT_LE(residual(r), 1e-9);
    }
}

TEST(ControlTransferFunction, AZeroedLeadingCoefficientFailsTheCheck) {
    const auto r = tf({{0, 1}, {-2e12, -3}}, {0, 1}, {1, 0}, 0);
    EXPECT_EQ(list(r, "den"), (Vec{0.0, 3.0, 2e12}));
    EXPECT_GE(residual(r), 1.0);
}

TEST(ControlTransferFunction, ShapesMustAgree) {
    const std::string shape = "A must be n x n and B, C must have n entries";
    EXPECT_EQ(refusal(tf({{0, 1}, {-2, -3}}, {0, 1, 2}, {1, 0}, 0)), shape);
    EXPECT_EQ(refusal(tf({{0, 1}, {-2, -3}}, {0, 1}, {1}, 0)), shape);
    EXPECT_EQ(refusal(tf({{0, 1, 2}, {-2, -3, 4}}, {0, 1}, {1, 0}, 0)), shape);
}

TEST(ControlTransferFunction, FaddeevLeverrierGivesTheAdjugateSequence) {
    const auto [coefficients, matrices] = faddeev_leverrier(vo::new_list({floats({0, 1}), floats({-2, -3})}));
    EXPECT_EQ(reals(coefficients), (Vec{1.0, 3.0, 2.0}));
    const auto ms = *matrices.as_list().read();
    ASSERT_EQ(ms.size(), 2u);
    const auto m1 = *ms[1].as_list().read();
    EXPECT_EQ(reals(m1[0]), (Vec{3.0, 1.0}));
    EXPECT_EQ(reals(m1[1]), (Vec{-2.0, 0.0}));
    EXPECT_EQ(reals(zero_small_coefficients(floats({-0.0, 1e-13, 2.0}))), (Vec{0.0, 0.0, 2.0}));
    EXPECT_EQ(reals(zero_small_coefficients(floats({}))), (Vec{}));
}

}  // namespace
}  // namespace ee
