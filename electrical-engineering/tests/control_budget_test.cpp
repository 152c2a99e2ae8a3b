// The work budget units each control capability spends on a request: the
// loops that run on plain floats charge exactly the units of the runtime
// operations they stand for, so these counts are those of the runtime's
// operators.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/frame.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymethods.h"
#include "vo/pyorder.h"

namespace ee {
namespace {

using namespace control_test;
using vo::Value;

TEST(ControlBudget, EachRequestChargesTheUnitsOfItsSteps) {
    struct Case {
        const char* key;
        std::vector<In> inputs;
        std::uint64_t units;
    };
    const Case cases[] = {
        {"second_order_step", {{"zeta", 0.5}, {"wn", 4.0}}, 2256},
        {"second_order_step", {{"zeta", 0.79}, {"wn", 4.0}}, 2307},
        {"second_order_step", {{"zeta", 0.001}, {"wn", 1.0}}, 2157},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 3, 4, 5}}}, 1026},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, -5, -6}}}, 738},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 1, 2}}}, 8},
        {"phase_margin", {{"num", Vec{4}}, {"den", Vec{1, 2, 0}}}, 1003},
        {"phase_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 2349},
        {"gain_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 457},
        // A double pole pair: all the sweeps run before the exact refinement.
        {"closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 10, 35, 50, 24}}}, 13556},
        {"closed_loop_poles", {{"num", Vec{1, 2}}, {"den", Vec{1, 3, 0}}, {"K", 4.0}}, 1618},
        {"steady_state_error", {{"num", Vec{10}}, {"den", Vec{1, 3, 2}}, {"input", "step"}}, 40},
        {"dc_motor", {{"V", 12.0}, {"R", 1.0}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.02}, {"b", 0.0001}}, 59},
        // The friction carries the load: the current in closed form.
        {"dc_motor", {{"V", 12.0}, {"R", 1e150}, {"Kt", 5e-152}, {"Ke", 5e-152}, {"T", 2e148}, {"b", 1e146}}, 63},
        {"dc_motor", {{"V", -12.0}, {"R", 1.0}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.0}, {"b", 0.0}}, 56},
        {"bode_point", {{"num", Vec{10}}, {"den", Vec{1, 1}}, {"w", 1.0}}, 39},
        {"lead_compensator", {{"z", 1.0}, {"p", 10.0}}, 29},
        {"lead_compensator", {{"z", 1.0}, {"p", 1e16}}, 29},
        {"steady_state_error", {{"num", Vec{20}}, {"den", Vec{1, 5, 0}}, {"input", "ramp"}}, 41},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = vo::work_budget().counter;
        dispatch(c.key, c.inputs);
        EXPECT_EQ(vo::work_budget().counter - before, c.units) << c.key;
    }
}

// ---------------------------------------------------------------- under a work limit

// What a run answered, as text, the units it charged and whether it ran out.
struct StopPoint {
    std::string answer;
    std::uint64_t charged = 0;
    bool ran_out = false;
    friend bool operator==(const StopPoint&, const StopPoint&) = default;
    friend void PrintTo(const StopPoint& p, std::ostream* os) {
        *os << '"' << p.answer << "\" " << p.charged << (p.ran_out ? " ran out" : "");
    }
};

// Runs f with at most `limit` units left (none: no limit), then lifts the limit.
template <class F>
StopPoint run_under_limit(F&& f, std::optional<std::uint64_t> limit) {
    vo::WorkBudget& budget = vo::work_budget();
    const std::uint64_t before = budget.counter;
    if (limit) budget.limit = before + *limit;
    StopPoint run{f(), 0};
    run.charged = budget.counter - before;
    run.ran_out = budget.exceeded;
    budget.limit = UINT64_MAX;
    budget.exceeded = false;
    return run;
}

// Limits from 0 to past the units: every one near the ends, a stride between.
std::vector<std::uint64_t> limits_up_to(std::uint64_t units) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t k = 0; k <= units + 2; k += (k < 800 || k + 800 > units) ? 1 : 29) out.push_back(k);
    return out;
}

// The root finder's requests stop at the same step under every work limit:
// the procedure's units first (nothing to answer when they run out), then the
// check's (the outputs stand, with no residual), then the whole answer.
TEST(ControlBudget, RootFindingRequestsStopAtTheSameStepUnderEveryLimit) {
    struct Case {
        const char* key;
        std::vector<In> inputs;
        std::uint64_t body;   // units of the procedure
        std::uint64_t units;  // and with its check
    };
    const Case cases[] = {
        {"closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 10, 35, 50, 24}}}, 13224, 13556},
        {"closed_loop_poles", {{"num", Vec{1, 2}}, {"den", Vec{1, 3, 0}}, {"K", 4.0}}, 1489, 1618},
        {"closed_loop_poles", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 694, 912},
        {"closed_loop_poles", {{"num", Vec{1, 0}}, {"den", Vec{1, 2, 3, 0, 0}}}, 868, 1199},
        {"closed_loop_poles", {{"num", Vec{-1}}, {"den", Vec{1, 0, 0, 0, 0, 0, 0}}}, 2428, 3060},
        // The sweeps leave the doubles, and the poles as typed cannot be
        // checked in them: refused in words, the units charged up to it.
        {"closed_loop_poles", {{"num", Vec{1e154}}, {"den", Vec{1, 1e200, 0}}}, 140, 140},
        {"steady_state_error", {{"num", Vec{10}}, {"den", Vec{1, 3, 2}}, {"input", "step"}}, 30, 40},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 3, 4, 5}}}, 39, 1026},
        {"phase_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 2330, 2349},
    };
    for (const Case& c : cases) {
        const auto answer = [&] { return answer_text(dispatch(c.key, c.inputs)); };
        const StopPoint full = run_under_limit(answer, std::nullopt);
        ASSERT_EQ(full.charged, c.units) << c.key;
        const std::string no_residual = full.answer.substr(0, full.answer.rfind("residual=")) + "residual=nan";
        for (const std::uint64_t k : limits_up_to(c.units)) {
            StopPoint expected = full;
            if (k < c.body)
                expected = {"nothing", k + 1, true};
            else if (k < c.units)
                expected = {no_residual, k + 1, true};
            EXPECT_EQ(run_under_limit(answer, k), expected) << c.key << " limit " << k;
        }
    }
    // The quartic's double pole pair, digit for digit: the roots of its
    // square-free factor s^2 + 5 s + 5, each twice, refined on the
    // coefficients as typed where the sweeps leave them uncertified.
    EXPECT_EQ(answer_text(dispatch("closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 10, 35, 50, 24}}})),
              "poles=[-3.618033988749895,-3.618033988749895,-1.381966011250105,-1.381966011250105] "
              "max_real_part=-1.381966011250105 stable=true characteristic=[1.0,10.0,35.0,50.0,25.0] "
              "residual=0x1.6f04c6ad46dbcp-67");
}

// The roots' bits or the error, and the units, of the root finder itself,
// under every limit up to its units: the work limit stops it at that step.
TEST(ControlBudget, RootFinderStopsAtTheSameStepUnderEveryLimit) {
    struct Case {
        Vec coefficients;
        std::uint64_t units;
        const char* roots;  // each root's bits, or the error
    };
    const Case cases[] = {
        {{1, 10, 35, 50, 25}, 13033,
         "-0x1.61c8869ce9bc2p+0+-0x0.000000014a096p-1022j -0x1.61c88673f5599p+0+-0x0.00000003ec023p-1022j "
         "-0x1.cf1bbd315d6fcp+1+-0x0.0005444f07p-1022j -0x1.cf1bbc3086955p+1+0x1.066ad03p-143j "},
        {{1, -2, 1}, 732, "0x1p+0+0x1.3f3475abc6154p-27j 0x1p+0+0x1.039cf6cd37cc5p-27j "},
        {{1, 2, 0}, 56, "-0x1p+1+0x0p+0j 0x0p+0 "},
        {{1, 0, 0, 0, 0, 0, -1}, 2059,
         "0x1p+0+0x0p+0j 0x1p-1+0x1.bb67ae8584caap-1j -0x1p-1+0x1.bb67ae8584cabp-1j -0x1p+0+0x0p+0j "
         "-0x1p-1+-0x1.bb67ae8584caap-1j 0x1p-1+-0x1.bb67ae8584caap-1j "},
        // Root sizes too far apart for one start circle: the points start
        // on the circles of the Newton polygon. Values past the doubles on
        // the way give NaN roots.
        {{2, 1e77, 1e77, 1e100, 2}, 807,
         "-0x1.ba2bfd0d5ff5bp+254+0x0p+0j -0x1p-1+0x1.2682931c035a1p+38j -0x1p-1+-0x1.2682931c035a1p+38j "
         "-0x1.bff2ee48e053p-332+0x0p+0j "},
        {{1e78, -1e308, 1e308, 1, 1e-308}, 232, "nan+nanj nan+nanj 0x0.69f861c1a7f3p-1022+0x0.2ccdb2259a0e2p-1022j "},
        {{3, 1e100, 1}, 188, "-0x1.8623c321baf51p+330+0x0p+0j -0x1.bff2ee48e053p-333+0x0p+0j "},
        // Leading and trailing zeros, a lone root at zero, a constant, one root.
        {{0, 0, 2, -3, 0}, 58, "0x1.8p+0+0x0p+0j 0x0p+0 "},
        {{4, 0, 0}, 9, "0x0p+0 0x0p+0 "},
        {{0, 7}, 3, ""},
        {{-2, 5}, 54, "0x1.4p+1+0x0p+0j "},
        {{1, -0.0}, 7, "0x0p+0 "},
        // A tiny start radius: the small root and the pair +-j/sqrt(2), each
        // once; NaN and infinite monic coefficients.
        {{1, 1e-320, 0.5, 1e-310},
         68130,
         "0x0.012688b70e237p-1022+0x1.6a09e667f3bcdp-1j 0x0.012688b70e237p-1022+-0x1.6a09e667f3bccp-1j "
         "-0x0.024d116e1cc57p-1022+0x0.0000000000001p-1022j "},
        {{1, std::numeric_limits<double>::quiet_NaN(), 2}, 117, "nan+nanj nan+nanj "},
        {{1e-300, 1e300, 1}, 117, "nan+nanj nan+nanj "},
        // A root near -1e160, where the cube of the start point leaves the
        // doubles.
        {{1e-160, 1, 2, 3}, 215, "nan+nanj nan+nanj nan+nanj "},
        // The constant term of m underflows: the start circle has radius 1.
        {{1e300, 1, 1e-300},
         1278,
         "0x1.61affade4ba5p-58+0x1.2b12c2ee08dbap-59j -0x1.61affade4ba54p-59+-0x1.2b12c2ee08dbap-60j "},
    };
    for (const Case& c : cases) {
        const auto roots = [&] {
            const vo::PyResult r = vo::run_body([&] { return control::poly_roots(floats(c.coefficients)); });
            if (!r) return std::string(vo::err_kind_name(r.error().kind)) + ": " + r.error().message;
            const auto hex = [](double x) { return residual_bits(x); };
            std::string text;
            for (const Value& z : *r->as_list().read())
                text += z.is_complex() ? hex(z.as_complex().re) + "+" + hex(z.as_complex().im) + "j " : hex(z.as_float()) + " ";
            return text;
        };
        const StopPoint full{c.roots, c.units};
        EXPECT_EQ(run_under_limit(roots, std::nullopt), full);
        for (const std::uint64_t k : limits_up_to(c.units)) {
            const StopPoint expected = k < c.units ? StopPoint{"Unsupported: work limit", k + 1, true} : full;
            EXPECT_EQ(run_under_limit(roots, k), expected) << c.coefficients[0] << " limit " << k;
        }
    }
}

// positive_real_roots as the runtime's operators compute it on the roots'
// Values: complex(r), the floor, the modulus test, the list's sort and the
// merge of near roots.
Value positive_real_roots_on_values(const Value& p) {
    const Value out = vo::new_list({});
    for (const Value& r : items_of(control::poly_roots(p))) {
        const Value z = vo::unwrap(vo::py_complex(r));
        const Value floor = Value(1e-9) * vo::unwrap(vo::py_abs(z));
        if (!(floor < vo::unwrap(vo::py_real(z)))) continue;
        const Value modulus = vo::unwrap(vo::py_abs(z));
        const Value size = modulus < Value(1e-300) ? Value(1e-300) : modulus;
        const Value limit = Value(1e-7) * size;
        if (vo::unwrap(vo::py_abs(vo::unwrap(vo::py_imag(z)))) <= limit) {
            const Value re = vo::unwrap(vo::py_real(z));
            vo::unwrap(vo::py_call_method(out, "append", std::span<const Value>(&re, 1)));
        }
    }
    vo::unwrap(vo::py_list_sort(out, std::nullopt));
    std::vector<Value> uniq;
    for (const Value& w : items_of(out)) {
        if (uniq.empty()) {
            uniq.push_back(w);
            continue;
        }
        const Value gap = w - uniq.back();
        const Value tolerance = Value(1e-7) * w;
        if (vo::unwrap(vo::py_abs(gap)) > tolerance) uniq.push_back(w);
    }
    return vo::new_list(std::move(uniq));
}

// positive_real_roots keeps, sorts and merges the roots on plain doubles: the
// same bits and units as the runtime's operators, under every limit, for
// double and near roots, roots at zero, complex pairs, NaN roots and roots
// far below 1.
TEST(ControlBudget, PositiveRealRootsAreTheRuntimesOperations) {
    const std::vector<Vec> polynomials = {{1, -3, 2},          {1, 0, -1},        {1, -2, 1},
                                          {1, 0, 1},           {1, -6, 11, -6},   {1, 2, 0, 0},
                                          {-1, 0, -4, 0, 16},  {1, -2, 1.0000001}, {1e-300, 1e300, 1},
                                          {2, -1e-12, 1e-30},  {1, -2.0000001, 1.0000001}, {1, -1e-10},
                                          {1, kNaN, 1}};
    for (const Vec& p : polynomials) {
        const auto roots_by = [&](auto find) {
            return [&p, find] {
                const vo::PyResult r = vo::run_body([&] { return find(floats(p)); });
                if (!r) return std::string(vo::err_kind_name(r.error().kind)) + ": " + r.error().message;
                std::string text;
                for (const Value& w : *r->as_list().read()) text += residual_bits(w.as_float()) + " ";
                return text;
            };
        };
        const auto roots = roots_by([](const Value& a) { return control::positive_real_roots(a); });
        const auto oracle = roots_by([](const Value& a) { return positive_real_roots_on_values(a); });
        const StopPoint full = run_under_limit(roots, std::nullopt);
        EXPECT_EQ(full, run_under_limit(oracle, std::nullopt)) << p[0];
        for (const std::uint64_t k : limits_up_to(full.charged))
            EXPECT_EQ(run_under_limit(roots, k), run_under_limit(oracle, k)) << p[0] << " limit " << k;
    }
}

}  // namespace
}  // namespace ee
