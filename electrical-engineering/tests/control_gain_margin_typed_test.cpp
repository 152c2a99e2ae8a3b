// The gain margin of K/(s^3 + d s^2 + q s), whose phase crosses -180
// degrees at w = sqrt(q), where G = -K/(d q): the margin is d q / K for
// d, q and K as typed. With d tiny beside sqrt(q) the doubles keep no
// digit of G there and the margin is taken on the coefficients as typed;
// it must be within 1e-9 of d q / K however small |G| is, or refused in
// words where it leaves the doubles.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/typed.h"
#include "vo/pyconvert.h"

namespace ee::proc_test::gain_margin_typed {
namespace {

TEST(ControlGainMargin, MarginBesideALightlyDampedPairIsThatOfTheTypedCoefficients) {
    int cases = 0;
    int wrong = 0;
    for (const int d_exponent : {-50, -30, -80}) {
        for (int q_exponent = 20; q_exponent <= 160; q_exponent += 7) {
            for (const auto& [K, q_digits] : {std::pair{"1", 1}, std::pair{"3", 7}, std::pair{"2e-5", 9}}) {
                const std::string d = fmt::format("3e{}", d_exponent);
                const std::string q = fmt::format("{}e{}", q_digits, q_exponent);
                const std::string request = fmt::format(
                    R"({{"key":"gain_margin","inputs":{{"num":"{}","den":"1, {}, {}, 0"}},"target":null}})", K, d, q);
                const vo::Response answer = compute_request(request);
                ++cases;
                const mpq_class exact = typed_fraction(std::stod(d)) * typed_fraction(std::stod(q)) /
                                        typed_fraction(std::stod(K));
                const double want = vo::rational_to_double_nearest(exact);
                double margin = NAN;
                for (const vo::OutputValue& v : answer.values)
                    if (v.name == "gain_margin") margin = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                const bool beyond = !(want < 1.7e308) && answer.message.find("beyond the largest") != std::string::npos;
                const bool right = answer.outcome == vo::outcome::kSolved && std::fabs(margin - want) <= 1e-9 * want;
                if (!right && !beyond && ++wrong <= 8)
                    ADD_FAILURE() << request << ": " << answer.outcome << " " << margin << " where it is " << want << " "
                                  << answer.message;
            }
        }
    }
    std::printf("[ GM TYPED ] %d of %d wrong\n", wrong, cases);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ee::proc_test::gain_margin_typed
