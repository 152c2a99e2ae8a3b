// The op-amp, diode and transistor capabilities where a step leaves the
// doubles: answers within them held against 320-bit arithmetic, answers
// past them refused in words, and a self-check that allows for rounding
// still refusing a wrong answer.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "procedure_support.h"
#include "procedures/dc/networks.h"
#include "procedures/opamp/opamp.h"
#include "procedures/semiconductor/semiconductor.h"
#include "procedures/wrapper.h"

namespace ee {
namespace {

using proc_test::In;
using vo::testing::Big;

vo::Response compute_numbers(const char* key, const std::vector<In>& inputs) {
    std::vector<vo::Input> typed;
    for (const In& in : inputs) typed.push_back({in.name, vo::InputValue::floating(in.number)});
    return proc_test::compute(key, typed);
}

double value_of(const vo::Response& r, const std::string& name) {
    for (const auto& [n, value, unit] : r.values)
        if (n == name && value.is_number()) return std::stod(std::string(value.number_text()));
    ADD_FAILURE() << "no " << name;
    return NAN;
}

double relative_to(double x, const Big& exact) {
    const Big gap = Big(x) - exact;
    return std::fabs((gap / exact).to_double());
}

// Inputs whose products or quotients leave the doubles on the way to an
// answer that does not: computed, and held against 320-bit arithmetic.
TEST(DeviceFloatEdges, AnswersWithinTheDoublesAreComputed) {
    {
        // R C = 1e-600 and Vin t = 1e-600: the ramp is -1 V.
        const double R = 1e-300, C = 2e-300, Vin = 3e-300, t = 4e-300, V0 = 0.5;
        const vo::Response r =
            compute_numbers("opamp_integrator", {{"R", R}, {"C", C}, {"Vin", Vin}, {"t", t}, {"V0", V0}});
        ASSERT_EQ(r.outcome, "SOLVED") << r.message;
        const Big slope = -Big(Vin) / (Big(R) * Big(C));
        EXPECT_LE(relative_to(value_of(r, "slope"), slope), 4e-16);
        EXPECT_LE(relative_to(value_of(r, "Vout"), Big(V0) + slope * Big(t)), 4e-16);
    }
    {
        // R2 = RE = 1e17 ohm: VCC - VB cancels in the base-node balance.
        const double VCC = 12, R1 = 10000, R2 = 1e17, RC = 3600, RE = 1e17, beta = 100, VBE = 0.7;
        const vo::Response r = compute_numbers("bjt_divider_bias", {{"VCC", VCC}, {"R1", R1}, {"R2", R2}, {"RC", RC},
                                                                   {"RE", RE}, {"beta", beta}, {"VBE", VBE}});
        ASSERT_EQ(r.outcome, "SOLVED") << r.message;
        const Big sum = Big(R1) + Big(R2);
        const Big IB = (Big(VCC) * Big(R2) / sum - Big(VBE)) / (Big(R1) * Big(R2) / sum + Big(beta + 1) * Big(RE));
        const Big VCE = Big(VCC) - Big(beta) * IB * Big(RC) - Big(beta + 1) * IB * Big(RE);
        EXPECT_LE(relative_to(value_of(r, "IB"), IB), 1e-15);
        EXPECT_LE(relative_to(value_of(r, "VCE"), VCE), 1e-14);
    }
    {
        // R1 R2 past the largest double, and below the smallest.
        for (const double scale : {1e300, 1e-300}) {
            const double VCC = 12, R1 = 10 * scale, R2 = 2.2 * scale, RC = 3.6 * scale, RE = scale;
            const vo::Response r = compute_numbers(
                "bjt_divider_bias",
                {{"VCC", VCC}, {"R1", R1}, {"R2", R2}, {"RC", RC}, {"RE", RE}, {"beta", 100}, {"VBE", 0.7}});
            ASSERT_EQ(r.outcome, "SOLVED") << scale << ": " << r.message;
            const Big sum = Big(R1) + Big(R2);
            const Big IB = (Big(VCC) * Big(R2) / sum - Big(0.7)) / (Big(R1) * Big(R2) / sum + Big(101) * Big(RE));
            EXPECT_LE(relative_to(value_of(r, "IB"), IB), 1e-14) << scale;
            EXPECT_LE(relative_to(value_of(r, "VCE"), Big(VCC) - Big(100) * IB * Big(RC) - Big(101) * IB * Big(RE)),
                      1e-14)
                << scale;
        }
    }
}

// Answers past the doubles are refused in words.
TEST(DeviceFloatEdges, AnswersPastTheDoublesAreRefusedInWords) {
    const vo::Response ramp = compute_numbers("opamp_integrator",
                                              {{"R", 1e-300}, {"C", 1e-300}, {"Vin", 0.5}, {"t", 0.005}, {"V0", 0.0}});
    EXPECT_EQ(ramp.outcome, "OUT_OF_SCOPE");
    EXPECT_NE(ramp.message.find("beyond the largest number"), std::string::npos) << ramp.message;
    // VD = n VT ln(1 + I/Is) is about 5e-403.
    const vo::Response diode = compute_numbers("diode_circuit",
                                               {{"Vs", 5}, {"R", 1000}, {"Is", 1e200}, {"n", 1}, {"VT", 1e-200}});
    EXPECT_EQ(diode.outcome, "OUT_OF_SCOPE");
    EXPECT_NE(diode.message.find("below the smallest normal double"), std::string::npos) << diode.message;
    // The square law's current in range, its gm = kn WL VOV past the largest
    // double (1e400); then the current itself past it (5e619), each by name.
    struct Mosfet {
        double VGS, VDS;
        const char* named;
    };
    for (const Mosfet& m : {Mosfet{1e-200, 1.0, "the transconductance gm is beyond the largest number"},
                            Mosfet{1e10, 1e11, "the drain current ID is beyond the largest number"}}) {
        const vo::Response r = compute_numbers(
            "mosfet_saturation", {{"kn", 1e300}, {"WL", 1e300}, {"VGS", m.VGS}, {"VTH", 0.0}, {"VDS", m.VDS}});
        EXPECT_EQ(r.outcome, "OUT_OF_SCOPE");
        EXPECT_NE(r.message.find(m.named), std::string::npos) << r.message;
    }
}

// The base-node balance allows for VB's rounding and no more: a base
// current a tenth off still fails it, at the worked example and where
// VCC - VB cancels.
TEST(DeviceFloatEdges, TheBjtCheckStillRefusesAWrongBaseCurrent) {
    for (const double R2 : {2200.0, 1e17}) {
        const vo::NativeResult r = proc_test::dispatch(
            "bjt_divider_bias", {{"VCC", 12}, {"R1", 10000}, {"R2", R2}, {"RC", 3600}, {"RE", R2 == 2200.0 ? 1000 : R2},
                                 {"beta", 100}, {"VBE", 0.7}});
        const vo::Value in = proc_test::floats({{"VCC", 12}, {"R1", 10000}, {"R2", R2}, {"RC", 3600},
                                               {"RE", R2 == 2200.0 ? 1000 : R2}, {"beta", 100}, {"VBE", 0.7}});
        std::vector<vo::ValuePair> pairs;
        for (const auto& [name, value] : proc_test::solved(r).outputs) {
            double x = std::stod(std::string(value.number_text()));
            if (name == "IB") x *= 1.1;
            pairs.emplace_back(vo::Value(name), vo::Value(x));
        }
        EXPECT_LE(proc_test::residual(r), RESIDUAL_TOLERANCE) << R2;
        EXPECT_GT(run_check(bjt_divider_bias_check, in, vo::new_dict(std::move(pairs))), RESIDUAL_TOLERANCE) << R2;
    }
}


// The checks, taken in units of powers of two where a product would leave
// the doubles, still refuse an output one part in a million off at the
// extremes where those units are used.
TEST(DeviceFloatEdges, TheChecksAtTheExtremesStillRefuseAWrongAnswer) {
    struct Case {
        const char* key;
        Check check;
        std::vector<In> inputs;
        const char* wrong;  // the output moved
    };
    const double top = 1.7976931348623157e308;
    const std::vector<Case> cases = {
        {"voltage_divider", voltage_divider_check, {{"Vin", -top}, {"R1", 1e200}, {"R2", 1e10}}, "I"},
        {"wheatstone_bridge",
         wheatstone_bridge_check,
         {{"Vs", -top}, {"R1", 1e200}, {"R2", 1}, {"R3", top}, {"R4", 250}},
         "R4_balance"},
        {"opamp_integrator",
         opamp_integrator_check,
         {{"R", 3}, {"C", 3}, {"Vin", -top}, {"t", 0.005}, {"V0", -1e-150}},
         "slope"},
        // n VT / Vs past 2^1000: the loop is linear, and VD / (n VT) below 2^-1000.
        {"diode_circuit", diode_circuit_check, {{"Vs", 1}, {"R", 1}, {"Is", 1e300}, {"n", 1}, {"VT", 1e302}}, "I"},
        // VD / (n VT) past 709, where e^x alone would overflow.
        {"diode_circuit",
         diode_circuit_check,
         {{"Vs", 1e300}, {"R", 1e290}, {"Is", 1e-300}, {"n", 1}, {"VT", 1}},
         "VD"},
    };
    for (const Case& c : cases) {
        const vo::NativeResult r = proc_test::dispatch(c.key, c.inputs);
        std::vector<vo::ValuePair> input_pairs;
        for (const In& x : c.inputs) input_pairs.emplace_back(vo::Value(x.name), vo::Value(x.number));
        std::vector<vo::ValuePair> pairs;
        for (const auto& [name, value] : proc_test::solved(r).outputs) {
            if (!value.is_number()) {
                pairs.emplace_back(vo::Value(name), vo::Value(value.as_bool()));
                continue;
            }
            double x = std::stod(std::string(value.number_text()));
            if (name == c.wrong) x *= 1 + 1e-6;
            pairs.emplace_back(vo::Value(name), vo::Value(x));
        }
        EXPECT_LE(proc_test::residual(r), RESIDUAL_TOLERANCE) << c.key << " " << c.wrong;
        EXPECT_GT(run_check(c.check, vo::new_dict(std::move(input_pairs)), vo::new_dict(std::move(pairs))),
                  RESIDUAL_TOLERANCE)
            << c.key << " " << c.wrong;
    }
}

}  // namespace
}  // namespace ee
