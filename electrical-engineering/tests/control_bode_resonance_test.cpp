// G(jw) at the resonance of a lightly damped pair: 1/(s^2 + d s + q) at
// w = sqrt(q) is -j/(d sqrt(q)), a number well inside the doubles for every
// damping d the doubles hold, though the rounding of D(jw) there, beside
// its tiny size, passes the largest double. The answer must be given, to
// its own digits, not refused as beyond the doubles.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/typed.h"
#include "vo/pyconvert.h"

namespace ee::proc_test::bode_resonance {
namespace {

TEST(ControlBodePoint, ResonanceOfALightlyDampedPairIsAnswered) {
    int cases = 0;
    int wrong = 0;
    for (const int root : {1, 3, 7}) {
        for (int e = -7; e >= -307; e -= 10) {
            for (const int digits : {1, 37}) {
                const double d = std::stod(fmt::format("{}e{}", digits, e));
                const int q = root * root;
                const std::string request = fmt::format(
                    R"({{"key":"bode_point","inputs":{{"num":"1","den":"1, {}e{}, {}","w":"{}"}},"target":null}})",
                    digits, e, q, root);
                const vo::Response answer = compute_request(request);
                ++cases;
                // |G| = 1 / (d w) exactly, for d and w as typed.
                const mpq_class size = 1 / (typed_fraction(d) * root);
                const double want = vo::rational_to_double_nearest(size);
                double magnitude = NAN;
                double phase = NAN;
                for (const vo::OutputValue& v : answer.values) {
                    const double x = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                    if (v.name == "magnitude") magnitude = x;
                    if (v.name == "phase_deg") phase = x;
                }
                const bool right = answer.outcome == vo::outcome::kSolved &&
                                   std::fabs(magnitude - want) <= 1e-9 * want && phase == -90.0;
                if (!right && ++wrong <= 8) ADD_FAILURE() << request << ": " << answer.outcome << " " << answer.message;
            }
        }
    }
    std::printf("[ BODE RES ] %d of %d wrong\n", wrong, cases);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ee::proc_test::bode_resonance
