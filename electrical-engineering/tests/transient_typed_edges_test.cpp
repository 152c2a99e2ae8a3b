// Whether a first-order response reaches a value typed just inside or just
// outside the range from V0 to Vf, decided on the decimals typed: near Vf the
// fraction (v - V0) / (Vf - V0) rounds to 1, near V0 it may underflow to 0.
#include <gmpxx.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "decimal_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::Decimal;
using proc_test::dispatch;
using proc_test::refusal;

// A mantissa of up to 12 digits that does not end in 0.
std::int64_t typed_mantissa(std::mt19937_64& rng) {
    std::uniform_int_distribution<std::int64_t> pick(1, 999999999999);
    std::int64_t m = pick(rng);
    return m % 10 == 0 ? m + 1 : m;
}

TEST(TimeToValueTyped, ReachedAgainstTheTypedDecimals) {
    std::mt19937_64 rng(51);
    std::uniform_int_distribution<int> coin(0, 1);
    // How many powers of ten lie between the ends: past about 330 the fraction
    // near V0 underflows.
    const int aparts[] = {1, 3, 8, 15, 25, 200, 350, 500};
    std::uniform_int_distribution<std::size_t> apart(0, std::size(aparts) - 1);
    int compared = 0;
    int wrong = 0;
    for (const int scale : {-290, -200, -100, -20, -5, 0, 5, 20, 100, 200, 270})
        for (int i = 0; i < 60; ++i) {
            // One end typed with 12 digits at this scale, the other far from it, so
            // that a unit of the near end's last digit is far below Vf - V0.
            const Decimal near{typed_mantissa(rng) * (coin(rng) ? 1 : -1), scale - 11};
            const Decimal far{typed_mantissa(rng) * (coin(rng) ? 1 : -1), scale - 11 + aparts[apart(rng)]};
            if (far.exponent > 285) continue;
            const bool near_is_final = coin(rng) != 0;
            const Decimal V0 = near_is_final ? far : near;
            const Decimal Vf = near_is_final ? near : far;
            for (const int units : {-1, 0, 1}) {
                const Decimal v{near.mantissa + units, near.exponent};
                const mpq_class a = V0.exact();
                const mpq_class b = Vf.exact();
                const mpq_class w = v.exact();
                if (a == b) continue;
                const bool inside = (a <= w && w < b) || (b < w && w <= a);
                const std::string message =
                    refusal(dispatch("first_order_time_to_value",
                                     {{"V0", V0.typed()}, {"Vf", Vf.typed()}, {"tau", 1.0}, {"v", v.typed()}}));
                const bool never = message.find("never reached") != std::string::npos;
                ++compared;
                if (never == inside && ++wrong <= 12)
                    ADD_FAILURE() << V0.text() << " " << Vf.text() << " " << v.text() << ": " << message
                                  << (inside ? ", exactly reached" : ", exactly never reached");
            }
        }
    EXPECT_EQ(wrong, 0) << "of " << compared;
    EXPECT_GT(compared, 900);
}

// Just after the step, with a huge L and a tiny V: vC = V (w0 t)^2 / 2 and
// i = V t / L to far below a part in 1e12, while the slope of i, V / L, lies
// below the doubles. The check's L di/dt once lost that slope and withheld a
// right answer; a current or voltage below the doubles is named, the current
// left out of an answer whose voltage stands.
TEST(SeriesRlcStepTyped, EarlyCurrentsOfAHugeInductanceAgreeWithTheClosedForm) {
    const auto text = [](double x) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", x);
        return std::string(buffer);
    };
    const double C = 1e-4;
    int answered = 0;
    for (const double L : {4.7e268, 4.7e299, 1e250})
        for (const double V : {5.64e-55, 1.2e-56, 1e-80})
            for (const double t : {2.35e23, 1.1e78, 1e100}) {
                if (!(t / std::sqrt(L * C) < 1e-20)) continue;
                const vo::Response r = proc_test::compute(
                    "series_rlc_step",
                    {proc_test::text_input("R", "10"), proc_test::text_input("L", text(L).c_str()),
                     proc_test::text_input("C", text(C).c_str()), proc_test::text_input("V", text(V).c_str()),
                     proc_test::text_input("t", text(t).c_str())});
                const std::string what = text(L) + " H, " + text(V) + " V, " + text(t) + " s";
                if (r.outcome != "SOLVED") {
                    const bool named = r.message.find(": i is below the smallest normal double") != std::string::npos ||
                                       r.message.find(": vC is below the smallest normal double") != std::string::npos;
                    EXPECT_TRUE(named) << what << ": " << r.outcome << " " << r.message;
                    continue;
                }
                ++answered;
                double vC = 0.0, i = 0.0;
                bool i_left_out = false;
                for (const vo::OutputValue& v : r.values) {
                    if (v.name == "vC") vC = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                    if (v.name == "i" && v.value.is_null()) i_left_out = true;
                    if (v.name == "i" && v.value.is_number())
                        i = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                }
                // A current below the doubles beside a voltage in them is left
                // out of the answer and named.
                if (i_left_out)
                    EXPECT_TRUE(V * (t / L) < DBL_MIN &&
                                r.message.find(": i is below the smallest normal double") != std::string::npos)
                        << what << ": " << r.message;
                else
                    EXPECT_NEAR(i / (V * (t / L)), 1.0, 1e-12) << what;
                EXPECT_NEAR(vC / (V * (t * t / (L * C)) / 2), 1.0, 1e-12) << what;
            }
    EXPECT_GT(answered, 3);
}

}  // namespace
}  // namespace ee
