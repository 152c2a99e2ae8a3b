// The time a first-order response takes to move from V0 by a step far
// below Vf - V0: (v - V0) / (Vf - V0) lies below the normal doubles, or
// below all of them, while t = -tau ln(1 - frac) lies within them. t is held
// to 1e-9 of its own exact value, worked out in MPFR from the decimals
// typed; the time in time constants to the same, or, below the normal
// doubles, left out by name.
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"
#include "procedures/transient/transient.h"

namespace ee {
namespace {

using proc_test::shortest_fraction;
using proc_test::WideFloat;

constexpr mpfr_prec_t kTimeOracleBits = 256;

// -ln(1 - frac) and tau times it, for the decimals typed.
struct TimeExact {
    double t, time_constants;
};

TimeExact time_exact(const std::string& V0, const std::string& Vf, const std::string& tau, const std::string& v) {
    const mpq_class frac = (shortest_fraction(std::stod(v)) - shortest_fraction(std::stod(V0))) /
                           (shortest_fraction(std::stod(Vf)) - shortest_fraction(std::stod(V0)));
    WideFloat x(kTimeOracleBits);
    mpfr_set_q(x.get(), mpq_class(-frac).get_mpq_t(), MPFR_RNDN);
    mpfr_log1p(x.get(), x.get(), MPFR_RNDN);
    mpfr_neg(x.get(), x.get(), MPFR_RNDN);
    const double count = x.nearest();
    mpfr_mul_q(x.get(), x.get(), shortest_fraction(std::stod(tau)).get_mpq_t(), MPFR_RNDN);
    return {x.nearest(), count};
}

bool far_below_normal(double x) { return std::fabs(x) < std::numeric_limits<double>::min(); }

// Ends of both signs, steps from V0 of 1e-305 to 1e-280 V beside spans of
// 1e8 to 1e308 V, and time constants from 1 ms to 1e200 s: wherever t lies
// within the normal doubles.
TEST(FirstOrderTimeToValueFar, TimeKeepsItsOwnDigits) {
    proc_test::Tally tally;
    for (const int sign : {1, -1})
        for (const char* start : {"0", "1e-305"})
            for (const char* end : {"1e+08", "1e+100", "4.7e+250", "1e+308"})
                for (const char* reach : {"2e-305", "1e-300", "3.3e-290", "1e-280"})
                    for (const char* tau : {"0.001", "1e+100", "1e+200"}) {
                        const auto signed_text = [&](const char* text) {
                            return std::string(sign < 0 && std::string(text) != "0" ? "-" : "") + text;
                        };
                        const std::string V0 = signed_text(start);
                        const std::string Vf = signed_text(end);
                        const std::string v = signed_text(reach);
                        const TimeExact exact = time_exact(V0, Vf, tau, v);
                        if (far_below_normal(exact.t) || std::isinf(exact.t)) continue;
                        const vo::Response r = proc_test::compute(
                            "first_order_time_to_value",
                            {proc_test::text_input("V0", (V0 + " V").c_str()),
                             proc_test::text_input("Vf", (Vf + " V").c_str()),
                             proc_test::text_input("tau", fmt::format("{} s", tau).c_str()),
                             proc_test::text_input("v", (v + " V").c_str())});
                        const std::string what = fmt::format("V0 {} Vf {} tau {} v {}", V0, Vf, tau, v);
                        if (r.outcome != "SOLVED") {
                            tally.add(what, r.outcome + " " + r.message);
                            continue;
                        }
                        std::string why = proc_test::own_digits_miss("t", proc_test::response_number(r, "t"), exact.t);
                        const double count = proc_test::response_number(r, "time_constants");
                        if (!far_below_normal(exact.time_constants))
                            why += proc_test::own_digits_miss("time_constants", count, exact.time_constants);
                        else if (!std::isnan(count) || r.message.find("time_constants") == std::string::npos)
                            why += fmt::format("time_constants {} not left out by name: {}", count, r.message);
                        tally.add(what, why);
                    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// The case as reported.
TEST(FirstOrderTimeToValueFar, ReportedCase) {
    const vo::Response r = proc_test::compute("first_order_time_to_value",
                                              {proc_test::text_input("V0", "0 V"), proc_test::text_input("Vf", "1e100 V"),
                                               proc_test::text_input("tau", "1e200 s"),
                                               proc_test::text_input("v", "1e-300 V")});
    ASSERT_EQ(r.outcome, "SOLVED") << r.message;
    EXPECT_EQ(proc_test::response_number(r, "t"), 1e-200);
    EXPECT_TRUE(std::isnan(proc_test::response_number(r, "time_constants")));
    EXPECT_NE(r.message.find("time_constants"), std::string::npos) << r.message;
}

// The check holds t to t (Vf - V0) = tau (v - V0) there: a t off by a part
// in a million fails it.
TEST(FirstOrderTimeToValueFar, CheckRefusesAWrongTime) {
    const vo::Value inputs = proc_test::floats({{"V0", 0.0}, {"Vf", 1e100}, {"tau", 1e200}, {"v", 1e-300}});
    const auto residual = [&](double t) {
        const vo::Value outputs = proc_test::floats({{"t", t}, {"time_constants", 4.9e-324}});
        return first_order_time_to_value_check(inputs, outputs).as_float();
    };
    EXPECT_LE(residual(1e-200), 1e-9);
    EXPECT_GT(residual(1.000001e-200), 1e-9);
    EXPECT_GT(residual(2e-200), 1e-9);
}

}  // namespace
}  // namespace ee
