// DC motor and second-order step response through the dispatcher, with the
// digits of the worked examples and the refusals.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/response.h"

namespace ee {
namespace {

using namespace control_test;

// Pins a motor's steady operating point and an underdamped system's step response. The helpers
// motor and step each turn plain doubles into named inputs for one dispatch call, and the tests
// read the result back through output, residual or refusal. Motor values are compared with exact
// equality, so even a reordering of the arithmetic that moves the last bit shows up; most step
// values are compared to their quoted digits. One test also hands dc_motor_check a forged result,
// to show that the check can fail. The tests share no state.
vo::NativeResult motor(double V, double R, double Kt, double Ke, double T, double b) {
    return dispatch("dc_motor", {{"V", V}, {"R", R}, {"Kt", Kt}, {"Ke", Ke}, {"T", T}, {"b", b}});
}

TEST(ControlMotor, OperatingPointsGiveTheirDigits) {
    struct Case {
        double V, R, Kt, Ke, T, b;
        double speed, current, efficiency;
    };
    // The first row by hand: (Kt V / R - T) / (b + Kt Ke / R) = 0.58 / 0.0026 = 223.08 for the
    // speed, and (T + b speed) / Kt = 0.846 for the current. Kt and Ke are independent inputs, so
    // Kt = 0.169 against Ke = 0.05 gives an efficiency above 1. With no load and no friction the
    // current is 0, and the efficiency is expected as 0 rather than 0/0. At 0.3 V the load turns
    // the motor backwards, so speed and efficiency are negative.
    const Case cases[] = {
        {12, 1, 0.05, 0.05, 0.02, 0.0001, 223.07692307692307, 0.8461538461538461, 0.43939393939393945},
        {13, 1, 0.05, 0.05, 0.02, 0.0001, 242.3076923076923, 0.8846153846153845, kNaN},
        {12, 2, 0.05, 0.05, 0.02, 0.0001, 207.4074074074074, 0.8148148148148149, kNaN},
        {12, 1, 0.169, 0.05, 0.02, 0.0001, 234.85380116959064, 0.2573099415204678, 1.5212121212121212},
        {12, 1, 0.05, 0.169, 0.02, 0.0001, 67.83625730994153, 0.535672514619883, kNaN},
        {12, 1, 0.05, 0.05, 0.127, 0.0001, 181.92307692307693, 2.9038461538461537, kNaN},
        {12, 1, 0.05, 0.05, 0.02, 0.0, 231.99999999999997, 0.39999999999999997, 0.9666666666666667},
        {12, 1, 0.05, 0.05, 0.0, 0.0, 240.0, 0.0, 0.0},
        {0.3, 1, 0.05, 0.05, 0.02, 0.0001, -1.9230769230769231, 0.39615384615384613, -0.3236245954692557},
    };
    for (const Case& c : cases) {
        const auto r = motor(c.V, c.R, c.Kt, c.Ke, c.T, c.b);
        EXPECT_EQ(output(r, "speed"), c.speed);
        EXPECT_EQ(output(r, "current"), c.current);
        // NaN marks a row that pins no efficiency; it equals nothing, itself included, so
        // comparing it would fail.
        if (!std::isnan(c.efficiency)) {
            EXPECT_EQ(output(r, "efficiency"), c.efficiency);
        }
        EXPECT_LE(residual(r), 1e-15);
    }
    const auto first = motor(12, 1, 0.05, 0.05, 0.02, 0.0001);
    EXPECT_EQ(output(first, "rpm"), 2130.2276998453685);
    EXPECT_EQ(output(first, "input_power"), 10.153846153846153);
    EXPECT_EQ(output(first, "output_power"), 4.461538461538462);
}

TEST(ControlMotor, AZeroSupplyWithALoadPassesItsVoltageBalance) {
    // The balance's rounding remainder is measured against a share of the
    // drops it balances, not against the zero supply.
    const auto r = motor(0, 1, 0.05, 0.05, 0.02, 0.0001);
    EXPECT_EQ(output(r, "speed"), -7.692307692307692);
    EXPECT_EQ(output(r, "current"), 0.38461538461538464);
    EXPECT_LE(residual(r), 1e-12);
    // With no supply and no load every term of the balance is 0; the exact comparison also rules
    // out a NaN from 0/0.
    EXPECT_EQ(residual(motor(0, 1, 0.05, 0.05, 0.0, 0.0001)), 0.0);
    // A speed wrong by one part in a million still fails.
    const vo::Value in = proc_test::floats({{"V", 0.0}, {"R", 1.0}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.02}, {"b", 0.0001}});
    // Speed and rpm are scaled together so that they still agree with each other. Ke times speed
    // then moves by about 3.8e-7 V against a drop of 0.38 V.
    const vo::Value wrong = proc_test::floats({{"speed", -7.692307692307692 * (1 + 1e-6)},
                                    {"rpm", -73.45612758087476 * (1 + 1e-6)},
                                    {"current", 0.38461538461538464},
                                    {"input_power", 0.0}});
    EXPECT_GT(run_check(dc_motor_check, in, wrong), 1e-9);
}

TEST(ControlMotor, RefusalsComeInTheirOrder) {
    EXPECT_EQ(refusal(motor(12, 0, 0.05, 0.05, 0.02, 0.0001)), "R must be positive");
    EXPECT_EQ(refusal(motor(12, 1, 0, 0.05, 0.02, 0.0001)), "Kt must be positive");
    // With two bad inputs the message names the first one tested: R before Kt here, Ke before the
    // friction below.
    EXPECT_EQ(refusal(motor(12, -1, 0, 0.05, 0.02, 0.0001)), "R must be positive");
    EXPECT_EQ(refusal(motor(12, 1, 0.05, 0.05, 0.02, -0.001)), "the friction coefficient must not be negative");
    EXPECT_EQ(refusal(motor(12, 1, 0.05, 0, 0.02, -0.001)), "Ke must be positive");
}

vo::NativeResult step(double zeta, double wn) { return dispatch("second_order_step", {{"zeta", zeta}, {"wn", wn}}); }

TEST(ControlStep, WorkedExampleGivesItsDigits) {
    const auto r = step(0.5, 4.0);
    // Comparing whole vectors fixes the order of the outputs as well as their names.
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"percent_overshoot", "overshoot", "peak_time", "rise_time", "t10", "t90",
                                                         "settling_time", "damped_frequency"}));
    EXPECT_NEAR(output(r, "percent_overshoot"), 16.3034, 5e-5);
    EXPECT_NEAR(output(r, "peak_time"), 0.906900, 5e-7);
    EXPECT_NEAR(output(r, "rise_time"), 0.409393, 5e-7);
    EXPECT_NEAR(output(r, "t10"), 0.122057, 5e-7);
    EXPECT_NEAR(output(r, "t90"), 0.531451, 5e-7);
    EXPECT_NEAR(output(r, "settling_time"), 2.01909, 5e-6);
    EXPECT_NEAR(output(r, "damped_frequency"), 3.46410, 5e-6);
    EXPECT_EQ(output(r, "percent_overshoot"), 100 * output(r, "overshoot"));
    // This holds on the full doubles, not on the rounded digits above, where 0.531451 - 0.122057
    // gives 0.409394.
    EXPECT_EQ(output(r, "rise_time"), output(r, "t90") - output(r, "t10"));
    EXPECT_LE(residual(r), 1e-12);
}

TEST(ControlStep, SettlingTimeJumpsWhereTheOvershootCrossesTheBand) {
    struct Case {
        double zeta, wn, settling;
    };
    // The overshoot is exp(-pi zeta / sqrt(1 - zeta^2)). At 0.7797 it is just over 2%, so settling
    // waits until after the peak, at 5.03; at 0.78 it is 1.99%, and the first entry into the band
    // at 3.60 counts.
    const Case cases[] = {{0.79, 4, 0.919679}, {0.5, 5, 1.61527}, {0.7797, 1, 5.02646}, {0.78, 1, 3.60464}, {0.001, 1, 3911.32}};
    for (const Case& c : cases) {
        const auto r = step(c.zeta, c.wn);
        EXPECT_NEAR(output(r, "settling_time"), c.settling, 5e-6 * c.settling) << c.zeta;
        EXPECT_LE(residual(r), 1e-9) << c.zeta;
    }
}

TEST(ControlStep, TinyDampingSettlesOnlyWhereTheResponseResolvesItsLastPeak) {
    // Past 2^62 peaks before the band their count is no longer held by the
    // walk's whole numbers. Below that the phase's rounding may hide the
    // last peak's margin over the band, and past 2^53 peaks the doubles no
    // longer tell neighbouring peaks apart: the crossing is found on the
    // inputs as typed.
    const std::string too_small = "the damping ratio is too small to find the settling time";
    // About ln(50) / (pi zeta) peaks come before the band: 6.2e18 for 2e-19, above 2^62 = 4.6e18.
    for (double zeta : {2e-19, 1e-20}) EXPECT_EQ(refusal(step(zeta, 1.0)), too_small) << zeta;
    struct Case {
        double zeta, wn, settling;
    };
    // Each time is close to ln(50) / (zeta wn). The last two rows lie on either side of 2^53
    // peaks, with 8.3e15 and 1.2e16.
    const Case cases[] = {{1e-11, 1.0, 391202300540.8656},
                          {1.2452301911694613e-12, 3.2349356205411155, 971149556592.2201},
                          {1.982407414215668e-13, 55.57691604109397, 355070051092.4261},
                          {1e-12, 1.0, 3912023005427.5054},
                          {1.5e-16, 1.0, 2.608015336952097e+16},
                          {1e-16, 1.0, 3.912023005428146e+16}};
    for (const Case& c : cases) {
        const auto r = step(c.zeta, c.wn);
        EXPECT_EQ(output(r, "settling_time"), c.settling) << c.zeta;
        EXPECT_LE(residual(r), 1e-9) << c.zeta;
    }
}

TEST(ControlStep, RefusalsComeInTheirOrder) {
    const std::string damping = "the damping ratio must be between 0 and 1 (an underdamped system)";
    // Both ends of the range are refused, and so is NaN.
    for (double zeta : {1.2, 0.0, 1.0, kNaN}) EXPECT_EQ(refusal(step(zeta, 5.0)), damping) << zeta;
    for (double wn : {0.0, -1.0, kNaN, kInf}) EXPECT_EQ(refusal(step(0.5, wn)), "the natural frequency must be positive") << wn;
    EXPECT_EQ(refusal(step(2.0, -1.0)), damping);
}

}  // namespace
}  // namespace ee
