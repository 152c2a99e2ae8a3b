// An asked phrase that places the asked quantity at an input ("the power in
// R") is answered only by a result taken there; another result of the same
// kind (the power in the Zener) is no answer to it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

namespace ee::named_input_test {
namespace {

struct ZenerValues {
    double vin, r, vz, rl;
};

// The regulator at several scales, each with the Zener in breakdown.
const std::vector<ZenerValues> kZenerValues = {
    {15, 220, 5.1, 470}, {12, 100, 3.3, 1000}, {48, 1500, 12, 20000}, {9, 47, 4.7, 330}, {230, 22000, 75, 1e6},
};

vo::Json ask_zener(const ZenerValues& z, const std::string& asked) {
    return vo::ask_question(model(), fmt::format("A Zener regulator has Vin = {} V, R = {} ohm, Vz = {} V and RL = {} "
                                                 "ohm. {}",
                                                 z.vin, z.r, z.vz, z.rl, asked));
}

double value_of(const vo::Json& r, const std::string& output) {
    const vo::Json* answer = r.find("answer");
    if (const vo::Json* values = answer ? answer->find("values") : nullptr; values && values->is_array())
        for (const vo::Json& v : values->as_array())
            if (v.as_array().at(0).as_string() == output && v.as_array().at(1).is_number())
                return vo::text::json_number_to_double(v.as_array().at(1).number_text());
    return std::nan("");
}

TEST(AskNamedInput, ThePowerInTheSeriesResistorIsNotTheZenerPower) {
    const std::vector<std::string> declined = {"Find the power in R.", "Find the power dissipated in R.",
                                               "What is the power in R?"};
    for (const ZenerValues& z : kZenerValues) {
        for (const std::string& asked : declined) {
            const vo::Json r = ask_zener(z, asked);
            EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << asked << "\n" << r.dump();
            EXPECT_EQ(r.find("answer"), nullptr) << asked << "\n" << r.dump();
            EXPECT_NE(r.find("message")->as_string().find("the result in 'R', which this capability does not give"),
                      std::string::npos)
                << asked << "\n" << r.dump();
        }
        // The results taken at R and at the Zener are still answered.
        const double ir = (z.vin - z.vz) / z.r;
        const double pz = z.vz * (ir - z.vz / z.rl);
        for (const auto& [asked, output, expected] :
             std::vector<std::tuple<std::string, std::string, double>>{{"Find the current in R.", "IR", ir},
                                                                       {"Find the current through R.", "IR", ir},
                                                                       {"Find the power in the Zener.", "PZ", pz}}) {
            const vo::Json r = ask_zener(z, asked);
            EXPECT_EQ(r.find("outcome")->as_string(), "SOLVED") << asked << "\n" << r.dump();
            EXPECT_NEAR(value_of(r, output), expected, std::abs(expected) * 1e-12) << asked << "\n" << r.dump();
        }
    }
}

}  // namespace
}  // namespace ee::named_input_test
