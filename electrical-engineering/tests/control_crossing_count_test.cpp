// The gain crossovers of r t / (s^2 + r s + t^2), counted as typed. There
// |D(jw)|^2 - |N(jw)|^2 = (t^2 - x)(t^2 - r^2 - x) in x = w^2, so |G| is 1
// at w = t and at w = sqrt(t^2 - r^2): two crossovers, however lightly the
// pair is damped. Where r is small beside t the two lie within a rounding
// of each other, G keeps few digits there or none, and the doubles see one
// crossover or a blur. The answer must still be the count as typed, or a
// refusal whose words hold.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procedure_support.h"

namespace ee::proc_test::crossing_count {
namespace {

TEST(ControlPhaseMargin, TwoCrossoversBesideALightlyDampedPairAreCountedAsTyped) {
    const std::string two = "|G(jw)| crosses 1 2 times: this capability needs exactly one gain crossover";
    int cases = 0;
    int wrong = 0;
    for (const int t_exponent : {-12, -3, 0, 5, 14}) {
        for (const int gap : {1, 3, 7, 9, 12, 17, 25, 60, 140}) {
            for (const auto& [t_digits, r_digits] : {std::pair{1, 1}, std::pair{3, 7}, std::pair{2, 9}}) {
                const int r_exponent = t_exponent - gap;
                const std::string K = fmt::format("{}e{}", t_digits * r_digits, t_exponent + r_exponent);
                const std::string r = fmt::format("{}e{}", r_digits, r_exponent);
                const std::string q = fmt::format("{}e{}", t_digits * t_digits, 2 * t_exponent);
                const std::string request = fmt::format(
                    R"({{"key":"phase_margin","inputs":{{"num":"{}","den":"1, {}, {}"}},"target":null}})", K, r, q);
                const vo::Response answer = compute_request(request);
                ++cases;
                const bool counted = answer.message.find(two) != std::string::npos;
                const bool at_limit = answer.message.find("grows too large") != std::string::npos;
                if (!counted && !at_limit && ++wrong <= 8)
                    ADD_FAILURE() << request << ": " << answer.outcome << " " << answer.message;
            }
        }
    }
    std::printf("[ COUNT    ] %d of %d miscounted\n", wrong, cases);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ee::proc_test::crossing_count
