// Controllability, observability and the state-space transfer function
// through the dispatcher, with the digits of the worked examples.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/statespace.h"

namespace ee {
namespace {

using namespace control_test;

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

TEST(ControlKalman, TheTwoEliminationsAgreeNearTheTolerance) {
    // Each column of [B AB] is measured against its own size: 5e-8 against
    // 10 is a pivot for both eliminations.
    const auto r = kalman({{10, 0}, {5e-8, 0}}, {1, 0}, {1, 0});
    EXPECT_EQ(output(r, "controllability_rank"), 2.0);
    EXPECT_EQ(output(r, "observability_rank"), 1.0);
    EXPECT_EQ(residual(r), 0.0);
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

// A coefficient is small only against those of nearby powers: the leading
// 1 stays beside 2e12, as 1e-13 does not between 1 and 2.
TEST(ControlTransferFunction, ALeadingCoefficientStaysBesideALargeOne) {
    const auto r = tf({{0, 1}, {-2e12, -3}}, {0, 1}, {1, 0}, 0);
    EXPECT_EQ(list(r, "den"), (Vec{1.0, 3.0, 2e12}));
    EXPECT_LE(residual(r), 1e-9);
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
    EXPECT_EQ(reals(zero_small_coefficients(floats({-0.0, 1.0, 1e-13, 2.0}))), (Vec{0.0, 1.0, 0.0, 2.0}));
    EXPECT_EQ(reals(zero_small_coefficients(floats({}))), (Vec{}));
}

// Systems of every shape the two capabilities meet: ordinary ones, tiny and
// huge entries, NaN and infinity, and shapes that do not agree.
const std::vector<std::vector<In>> kSystems = {
    {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}, {"D", 0.0}},
    {{"A", Mat{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}}, {"B", Vec{0, 0, 1}}, {"C", Vec{4, 5, 1}}, {"D", 0.5}},
    {{"A", Mat{{-1}}}, {"B", Vec{2}}, {"C", Vec{3}}, {"D", 0.0}},
    {{"A", Mat{{1e-13, 2}, {3, 4}}}, {"B", Vec{1, 1e-20}}, {"C", Vec{-0.0, 1}}, {"D", -2.5}},
    {{"A", Mat{{1e300, 1e300}, {1e300, 1e300}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", 0.0}},
    {{"A", Mat{{1, 2, 3, 4}, {0, -1, 5, 2}, {7, 0.5, -3, 1}, {2, 2, 2, -9}}},
     {"B", Vec{1, -1, 0.25, 3}},
     {"C", Vec{0.1, 0, -4, 2}},
     {"D", 1e-3}},
    {{"A", Mat{{kNaN, 1}, {0, 1}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", 0.0}},
    {{"A", Mat{{kInf, 1}, {0, 1}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", kInf}},
    {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1}}, {"D", 0.0}},
    {{"A", Mat{{0, 1}, {-2}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}, {"D", 0.0}},
};

// The answer and the units of each request, pinned: the procedure's units
// first (nothing to answer when they run out), then the check's (the outputs
// stand, with no residual).
TEST(ControlStateSpace, RequestsChargeTheirUnitsAndStopWhereTheyRunOut) {
    struct Pinned {
        std::uint64_t body, units;
        const char* answer;
    };
    const Pinned transfer_functions[] = {
        {89, 198, R"(num=[0.0,0.0,1.0] den=[1.0,3.0,2.0] order=2.0 residual=0x1.6d4c3b1c2d73dp-52)"},
        {364, 547, R"(num=[0.5,4.0,10.5,7.0] den=[1.0,6.0,11.0,6.0] order=3.0 residual=0x1.f33c850910679p-49)"},
        {12, 67, R"(num=[0.0,6.0] den=[1.0,1.0] order=1.0 residual=0x1.42533c0b5445ep-53)"},
        {95, 204, R"(num=[-2.5,10.00000000000025,17.999999999998998] den=[1.0,-4.0000000000001,-5.999999999999599] order=2.0 residual=0x1.13dce2ce5d329p-52)"},
        {83, 126, R"(num=[0.0,2.0,null] den=[1.0,-2e+300,null] order=2.0 residual=0x0p+0)"},
        {981, 1294, R"(num=[0.001,5.111999999999999,-25.6365,-648.634,-441.0405] den=[1.0,12.0,-11.5,-434.0,-1165.5] order=4.0 residual=0x1.6633b3297192dp-51)"},
        {83, 192, R"(num=[0.0,null,null] den=[1.0,null,null] order=2.0 residual=0x0p+0)"},
        {83, 108, R"(num=[null,null,null] den=[1.0,null,null] order=2.0 residual=0x0p+0)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
    };
    const Pinned ranks[] = {
        {42, 89, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        {148, 301, R"(controllability_rank=3.0 observability_rank=2.0 controllable=true observable=false residual=0x0p+0)"},
        {4, 13, R"(controllability_rank=1.0 observability_rank=1.0 controllable=true observable=true residual=0x0p+0)"},
        {42, 89, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        {42, 89, R"(controllability_rank=1.0 observability_rank=1.0 controllable=false observable=false residual=0x0p+0)"},
        {358, 721, R"(controllability_rank=4.0 observability_rank=4.0 controllable=true observable=true residual=0x0p+0)"},
        {42, 89, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        {34, 73, R"(controllability_rank=0.0 observability_rank=0.0 controllable=false observable=false residual=0x0p+0)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
    };
    for (std::size_t i = 0; i < kSystems.size(); ++i) {
        const std::vector<In>& inputs = kSystems[i];
        const std::vector<In> without_d(inputs.begin(), inputs.end() - 1);
        for (const auto& [key, in, pinned] : {std::tuple{"state_space_to_tf", &inputs, &transfer_functions[i]},
                                              std::tuple{"controllability_observability", &without_d, &ranks[i]}}) {
            const LimitedRun full = run_limited(key, *in, std::nullopt);
            EXPECT_EQ(full.answer, pinned->answer) << key << " system " << i;
            EXPECT_EQ(full.charged, pinned->units) << key << " system " << i;
            const std::string no_residual = full.answer.substr(0, full.answer.rfind("residual=")) + "residual=nan";
            for (std::uint64_t k = 0; k <= pinned->units + 1; ++k) {
                const LimitedRun run = run_limited(key, *in, k);
                const std::string expected =
                    k < pinned->body ? "nothing" : (k < pinned->units ? no_residual : full.answer);
                EXPECT_EQ(run.answer, expected) << key << " system " << i << " limit " << k;
                EXPECT_EQ(run.charged, k < pinned->units ? k + 1 : pinned->units)
                    << key << " system " << i << " limit " << k;
            }
        }
    }
}

}  // namespace
}  // namespace ee
