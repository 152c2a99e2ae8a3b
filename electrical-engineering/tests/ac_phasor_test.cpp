// Inductor energy, phasor conversions, phasor sums and the ideal transformer
// through the dispatcher (body, wrapper and self-check together), through
// the checks alone, and through the engine.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "procedure_support.h"
#include "procedures/ac/phasor.h"
#include "procedures/wrapper.h"
#include "vo/engine.h"
#include "vo/pyboundary.h"

namespace ee::proc_test {
namespace {

using vo::Value;

// ---------------------------------------------------------------- inductor_energy

TEST(InductorEnergy, EnergyAndFluxLinkageForEitherSignOfCurrent) {
    struct Case {
        double I, energy, flux;
    };
    const Case cases[] = {{2.0, 0.1, 0.1}, {-2.0, 0.1, -0.1}, {0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        const auto r = dispatch("inductor_energy", {{"L", 0.05}, {"I", c.I}});
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"energy", "flux_linkage"}));
        EXPECT_EQ(output(r, "energy"), c.energy) << c.I;
        EXPECT_EQ(output(r, "flux_linkage"), c.flux) << c.I;
        EXPECT_EQ(residual(r), 0.0) << c.I;  // two zeros have no relative difference
    }
}

TEST(InductorEnergy, OnlyTheInductanceIsValidated) {
    for (double L : {0.0, -0.05, kInf, kNaN})
        EXPECT_EQ(refusal(dispatch("inductor_energy", {{"L", L}, {"I", 2.0}})), "L must be positive") << L;
}

TEST(InductorEnergy, CheckReadsTheEnergyAgainstTheReportedFluxLinkage) {
    const Value in = floats({{"L", 0.05}, {"I", 2.0}});
    // Both outputs wrong in the same proportion: only the flux linkage term sees it.
    const double r = run_check(inductor_energy_check, in, floats({{"energy", 0.2}, {"flux_linkage", 0.2}}));
    EXPECT_DOUBLE_EQ(r, 0.5);
    EXPECT_TRUE(std::isnan(run_check(inductor_energy_check, in, floats({{"energy", 0.1}}))));
}

// ---------------------------------------------------------------- polar_to_rectangular

TEST(PolarToRectangular, Points) {
    struct Case {
        double magnitude, angle, real, imag;
    };
    const Case cases[] = {
        // A sine or cosine of 0, 1/2 or 1 in size is exact; 390 degrees is
        // the point at 30 degrees.
        {10.0, 30.0, 8.660254037844387, 5.0},
        {5.0, 390.0, 4.330127018922194, 2.5},
        {5.0, 30.0, 4.330127018922194, 2.5},
        {5.0, -180.0, -5.0, 0.0},
        {2.0, 0.0, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto r = dispatch("polar_to_rectangular", {{"magnitude", c.magnitude}, {"angle_deg", c.angle}});
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"real", "imag"}));
        EXPECT_EQ(output(r, "real"), c.real) << c.angle;
        EXPECT_EQ(output(r, "imag"), c.imag) << c.angle;
        EXPECT_LE(residual(r), 1e-15) << c.angle;
    }
}

TEST(PolarToRectangular, ZeroMagnitudeSkipsTheAngleTerm) {
    const auto r = dispatch("polar_to_rectangular", {{"magnitude", 0.0}, {"angle_deg", 123.0}});
    EXPECT_EQ(output(r, "real"), 0.0);
    EXPECT_EQ(output(r, "imag"), 0.0);
    EXPECT_EQ(residual(r), 0.0);
    // -0.0 is not below zero.
    EXPECT_EQ(residual(dispatch("polar_to_rectangular", {{"magnitude", -0.0}, {"angle_deg", 10.0}})), 0.0);
}

TEST(PolarToRectangular, FinitenessIsTestedBeforeTheSign) {
    const char* finite = "magnitude and angle must be finite";
    const char* negative = "the magnitude must not be negative";
    EXPECT_EQ(refusal(dispatch("polar_to_rectangular", {{"magnitude", -3.0}, {"angle_deg", 45.0}})), negative);
    EXPECT_EQ(refusal(dispatch("polar_to_rectangular", {{"magnitude", -kInf}, {"angle_deg", 45.0}})), finite);
    EXPECT_EQ(refusal(dispatch("polar_to_rectangular", {{"magnitude", 1.0}, {"angle_deg", kNaN}})), finite);
    EXPECT_EQ(refusal(dispatch("polar_to_rectangular", {{"magnitude", -1.0}, {"angle_deg", kInf}})), finite);
}

TEST(PolarToRectangular, CheckWrapsTheAngleErrorIntoAHalfTurn) {
    // The point at 30 degrees, claimed for 390 and for -330: no angle error.
    const Value point = floats({{"real", 8.660254037844387}, {"imag", 4.999999999999999}});
    for (double A : {390.0, -330.0, 30.0})
        EXPECT_LE(run_check(polar_to_rectangular_check, floats({{"magnitude", 10.0}, {"angle_deg", A}}), point),
                  1e-15)
            << A;
    // Claimed for 210 degrees: half a turn off, a residual of 1.
    EXPECT_NEAR(run_check(polar_to_rectangular_check, floats({{"magnitude", 10.0}, {"angle_deg", 210.0}}), point),
                1.0, 1e-12);
}

// ---------------------------------------------------------------- rectangular_to_polar

TEST(RectangularToPolar, Points) {
    struct Case {
        double real, imag, magnitude, angle;
    };
    const Case cases[] = {
        {3.0, 4.0, 5.0, 53.13010235415598},
        {0.0, 5.0, 5.0, 90.0},
        {0.0, -5.0, 5.0, -90.0},
        {-2.0, -2.0, 2.8284271247461903, -135.0},
        {-1.0, 0.0, 1.0, 180.0},  // the top of the range is inside it
        {1e200, 1e200, 1.414213562373095e200, 45.0},  // no overflow in the squares
    };
    for (const Case& c : cases) {
        const auto r = dispatch("rectangular_to_polar", {{"real", c.real}, {"imag", c.imag}});
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"magnitude", "angle_deg"}));
        EXPECT_EQ(output(r, "magnitude"), c.magnitude) << c.real << " " << c.imag;
        EXPECT_EQ(output(r, "angle_deg"), c.angle) << c.real << " " << c.imag;
        EXPECT_LE(residual(r), 1e-15) << c.real << " " << c.imag;
    }
}

TEST(RectangularToPolar, ZeroHasNoAngle) {
    for (double imag : {0.0, -0.0})
        EXPECT_EQ(refusal(dispatch("rectangular_to_polar", {{"real", 0.0}, {"imag", imag}})),
                  "the phasor 0 has no angle");
}

TEST(RectangularToPolar, ANegativeZeroImaginaryPartIsZero) {
    // -0 is the number 0: the point -1 lies at 180 degrees, inside (-180, 180].
    const auto r = dispatch("rectangular_to_polar", {{"real", -1.0}, {"imag", -0.0}});
    EXPECT_EQ(output(r, "magnitude"), 1.0);
    EXPECT_EQ(output(r, "angle_deg"), 180.0);
    EXPECT_LE(residual(r), 1e-15);
    // An angle of -180 degrees is still withheld by the check's range test.
    const vo::Value in = floats({{"real", -1.0}, {"imag", -0.0}});
    EXPECT_GE(run_check(rectangular_to_polar_check, in, floats({{"magnitude", 1.0}, {"angle_deg", -180.0}})), 1.0);
}

// Points just above and just below the negative real axis, at many scales:
// the angle is answered inside (-180, 180] and within a few units in the
// last place of the exact atan2 in degrees, the magnitude within one of the
// exact hypot, both in 320-bit MPFR.
TEST(RectangularToPolar, NearTheNegativeRealAxis) {
    using vo::testing::Big;
    Big pi;
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    const double ulp180 = std::nextafter(180.0, 360.0) - 180.0;
    for (const double scale : {1e-300, 1e-12, 1.0, 3.0, 7.5e5, 1e16, 1e300}) {
        for (int k = 0; k <= 40; ++k) {
            for (const double side : {1.0, -1.0}) {
                const double real = -scale;
                const double imag = side * scale * std::pow(10.0, -0.5 * k);
                SCOPED_TRACE(testing::Message() << real << " " << imag);
                const auto r = dispatch("rectangular_to_polar", {{"real", real}, {"imag", imag}});
                ASSERT_LE(residual(r), 1e-9);
                Big angle;
                mpfr_atan2(angle.get(), Big(imag).get(), Big(real).get(), MPFR_RNDN);
                angle = angle * Big(180.0) / pi;
                Big magnitude;
                mpfr_hypot(magnitude.get(), Big(real).get(), Big(imag).get(), MPFR_RNDN);
                const double got = output(r, "angle_deg");
                EXPECT_GT(got, -180.0);
                EXPECT_LE(got, 180.0);
                EXPECT_LE(std::fabs((Big(got) - angle).to_double()), 2 * ulp180);
                EXPECT_EQ(std::signbit(got), side < 0);
                const double m = magnitude.to_double();
                EXPECT_LE(std::fabs(output(r, "magnitude") - m), std::nextafter(m, INFINITY) - m);
            }
        }
    }
    // The cases as reported.
    const std::pair<double, double> reported[] = {{-1.0, -1e-17}, {-3.0, -1e-16}, {-1e16, -1.0}};
    for (const auto& [real, imag] : reported) {
        const auto r = dispatch("rectangular_to_polar", {{"real", real}, {"imag", imag}});
        EXPECT_EQ(output(r, "angle_deg"), std::nextafter(-180.0, 0.0)) << real << " " << imag;
        EXPECT_EQ(output(r, "magnitude"), std::fabs(real)) << real << " " << imag;
    }
}

TEST(RectangularToPolar, InfiniteMagnitudeFailsTheCheck) {
    const auto r = dispatch("rectangular_to_polar", {{"real", 1.5e308}, {"imag", 1.5e308}});
    EXPECT_TRUE(std::isnan(output(r, "magnitude")));  // an infinity is written as null
    EXPECT_TRUE(std::isnan(residual(r)));
}

// ---------------------------------------------------------------- phasor_sum

vo::NativeResult phasors(std::vector<double> amplitudes, std::vector<double> phases) {
    vo::InputMap args;
    args.emplace("amplitudes", vo::CoercedArg::vector(std::move(amplitudes)));
    args.emplace("phases_deg", vo::CoercedArg::vector(std::move(phases)));
    return native_dispatch("phasor_sum", args);
}

TEST(PhasorSum, Sums) {
    struct Case {
        std::vector<double> amplitudes, phases;
        double amplitude, phase, real, imag;
    };
    const Case cases[] = {
        // The cosine of 90 degrees and the sine of 30 are exact.
        {{3, 4}, {0, 90}, 5.0, 53.13010235415598, 3.0, 4.0},
        {{3, 4, 2}, {0, 90, 180}, 4.123105625617661, 75.96375653207353, 1.0, 4.0},
        {{10, 5}, {30, -45}, 12.283399550216222, 6.847272873547402, 12.195787943777125, 1.4644660940672627},
        // Whole turns come off exactly first: 370 degrees is 10 degrees.
        {{1, 1}, {370, 10}, 2.0, 10.0, 1.969615506024416, 0.34729635533386066},
    };
    for (const Case& c : cases) {
        const auto r = phasors(c.amplitudes, c.phases);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"amplitude", "phase_deg", "real", "imag"}));
        EXPECT_EQ(output(r, "amplitude"), c.amplitude) << c.amplitude;
        EXPECT_EQ(output(r, "phase_deg"), c.phase) << c.amplitude;
        EXPECT_EQ(output(r, "real"), c.real) << c.amplitude;
        EXPECT_EQ(output(r, "imag"), c.imag) << c.amplitude;
        EXPECT_LE(residual(r), 1e-15) << c.amplitude;
    }
}

TEST(PhasorSum, CancellingPhasorsGiveAnExactZero) {
    // 1 at 0 and 1 at 180 degrees leave about 1.2e-16 of rounding.
    for (const auto& [a, p] : {std::pair{std::vector<double>{1, 1}, std::vector<double>{0, 180}},
                               std::pair{std::vector<double>{0, 0}, std::vector<double>{10, 20}}}) {
        const auto r = phasors(a, p);
        for (const char* name : {"amplitude", "phase_deg", "real", "imag"}) EXPECT_EQ(output(r, name), 0.0) << name;
        EXPECT_LE(residual(r), 1e-15);
    }
}

TEST(PhasorSum, RefusalsInOrder) {
    EXPECT_EQ(refusal(phasors({-1, 2, 3}, {0, 90})), "give one phase for every amplitude");
    EXPECT_EQ(refusal(phasors({1}, {0})), "give at least two phasors");
    EXPECT_EQ(refusal(phasors({-10, 5}, {30, -45})), "amplitudes must not be negative");
    EXPECT_EQ(refusal(phasors({10, -5}, {30, -45})), "amplitudes must not be negative");
}

TEST(PhasorSum, NonFinitePhaseIsNoAnswer) {
    // exp refuses an infinite argument with an error that is not the user's.
    EXPECT_TRUE(no_answer(phasors({1, 1}, {kInf, 0})));
}

TEST(PhasorSum, CheckSamplesTheSinusoidsInTime) {
    const Value in = [] {
        std::vector<vo::ValuePair> pairs;
        pairs.emplace_back(Value("amplitudes"), vo::new_list({Value(3.0), Value(4.0)}));
        pairs.emplace_back(Value("phases_deg"), vo::new_list({Value(0.0), Value(90.0)}));
        return vo::new_dict(std::move(pairs));
    }();
    const Value right = floats({{"amplitude", 5.0}, {"phase_deg", 53.13010235415598}, {"real", 0.0}, {"imag", 0.0}});
    EXPECT_LE(run_check(phasor_sum_check, in, right), 1e-15);  // real and imag take no part
    const Value off = floats({{"amplitude", 5.07}, {"phase_deg", 53.13010235415598}, {"real", 3.0}, {"imag", 4.0}});
    const double r = run_check(phasor_sum_check, in, off);
    // 0.07 |cos| at the worst of the eight instants, relative to 3 + 4.
    EXPECT_GT(r, 0.009);
    EXPECT_LE(r, 0.01);
}

// ---------------------------------------------------------------- transformer

vo::NativeResult transformer_of(double Np, double Ns, double Vp, double RL) {
    return dispatch("transformer", {{"Np", Np}, {"Ns", Ns}, {"Vp", Vp}, {"RL", RL}});
}

TEST(Transformer, VoltagesCurrentsAndReflectedResistance) {
    struct Case {
        double Np, Ns, Vp, Vs, Is, Ip, Rin, ratio;
    };
    const Case cases[] = {
        {500, 50, 230, 23.0, 2.3, 0.22999999999999998, 1000.0, 10.0},
        {500, 50, 0, 0.0, 0.0, 0.0, 1000.0, 10.0},  // every check term is 0 over 1e-300
        {500, 50, -230, -23.0, -2.3, -0.22999999999999998, 1000.0, 10.0},
        {50, 500, 230, 2300.0, 230.0, 2300.0, 0.10000000000000002, 0.1},  // step-up
    };
    for (const Case& c : cases) {
        const auto r = transformer_of(c.Np, c.Ns, c.Vp, 10.0);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"Vs", "Is", "Ip", "Rin", "turns_ratio"}));
        EXPECT_EQ(output(r, "Vs"), c.Vs) << c.Vp;
        EXPECT_EQ(output(r, "Is"), c.Is) << c.Vp;
        EXPECT_EQ(output(r, "Ip"), c.Ip) << c.Vp;
        EXPECT_EQ(output(r, "Rin"), c.Rin) << c.Vp;
        EXPECT_EQ(output(r, "turns_ratio"), c.ratio) << c.Vp;
        EXPECT_LE(residual(r), 1e-15) << c.Vp;
    }
}

TEST(Transformer, RefusesTurnsAndLoadInOrderButNotThePrimaryVoltage) {
    EXPECT_EQ(refusal(transformer_of(500, 0, 230, 10)), "Ns must be positive");
    EXPECT_EQ(refusal(transformer_of(0, 0, 230, 10)), "Np must be positive");
    EXPECT_EQ(refusal(transformer_of(500, 50, 230, 0)), "RL must be positive");
    EXPECT_EQ(refusal(transformer_of(500, 50, 230, -kInf)), "RL must be positive");
}

TEST(Transformer, InfinitePrimaryVoltageIsRefusedByName) {
    const auto r = transformer_of(500, 50, kInf, 10);
    EXPECT_EQ(refusal(r), "the secondary voltage Vs is beyond the largest number double precision holds (about 1.8e308 V)");
}

TEST(Transformer, TurnsRatioTakesNoPartInTheCheck) {
    const Value in = floats({{"Np", 500.0}, {"Ns", 50.0}, {"Vp", 230.0}, {"RL", 10.0}});
    const Value out =
        floats({{"Vs", 23.0}, {"Is", 2.3}, {"Ip", 0.22999999999999998}, {"Rin", 1000.0}, {"turns_ratio", 99.0}});
    EXPECT_LE(run_check(transformer_check, in, out), 1e-15);
}

// ---------------------------------------------------------------- very large angles

// Up to 1e9 degrees the point lands where the angle reduced by whole turns
// puts it (std::fmod is exact); beyond, one rounding of the angle in radians
// moves it further than the checks allow, and the angle is refused in words.
TEST(PolarToRectangular, LargeAnglesArePlacedOrRefused) {
    for (int decade = 0; decade <= 9; ++decade)
        for (const double mantissa : {1.0, 3.0, 7.77})
            for (const double sign : {1.0, -1.0}) {
                const double angle = sign * mantissa * std::pow(10.0, decade);
                if (std::fabs(angle) > 1e9) continue;
                const auto r = dispatch("polar_to_rectangular", {{"magnitude", 10.0}, {"angle_deg", angle}});
                const double turned = std::fmod(angle, 360.0) * (M_PI / 180.0);
                EXPECT_NEAR(output(r, "real"), 10.0 * std::cos(turned), 2e-8) << angle;
                EXPECT_NEAR(output(r, "imag"), 10.0 * std::sin(turned), 2e-8) << angle;
                EXPECT_LE(residual(r), 1e-9) << angle;
            }
    const std::string refused =
        "the angle is too large to place on the circle in double precision: take whole turns of 360 degrees off it "
        "(at most 1e9 degrees)";
    for (const double angle : {1.0000001e9, -3e9, 1e16, 1e200, -1.7e308})
        EXPECT_EQ(refusal(dispatch("polar_to_rectangular", {{"magnitude", 10.0}, {"angle_deg", angle}})), refused)
            << angle;
}

// ---------------------------------------------------------------- through the engine

TEST(PhasorCapabilities, ThroughTheEngine) {
    const vo::Response energy = compute("inductor_energy", {text_input("L", "50 mH"), text_input("I", "2 A")});
    EXPECT_EQ(energy.outcome, "SOLVED");
    ASSERT_TRUE(energy.value.has_value());
    EXPECT_EQ(*energy.value, 0.1);

    const vo::Response zero = compute("rectangular_to_polar", {text_input("real", "0"), text_input("imag", "0")});
    EXPECT_EQ(zero.outcome, "INVALID_INPUT");
    EXPECT_EQ(zero.message, "Phasor from rectangular to polar form: the phasor 0 has no angle.");

    const vo::Response missing = compute("inductor_energy", {text_input("L", "50 mH")});
    EXPECT_EQ(missing.outcome, "NEEDS_INPUT");

    const vo::Response sum =
        compute("phasor_sum", {text_input("amplitudes", "3, 4"), text_input("phases_deg", "0, 90")});
    EXPECT_EQ(sum.outcome, "SOLVED");
    ASSERT_TRUE(sum.value.has_value());
    EXPECT_EQ(*sum.value, 5.0);

    const vo::Response turns = compute("transformer", {text_input("Np", "500"), text_input("Ns", "0"),
                                                       text_input("Vp", "230 V"), text_input("RL", "10 ohm")});
    EXPECT_EQ(turns.outcome, "INVALID_INPUT");
    EXPECT_EQ(turns.message, "Ideal transformer: voltages, currents and reflected resistance: Ns must be positive.");

    // An angle beyond what double precision places is out of scope, not the
    // user's mistake, wherever an angle is read.
    const vo::Response far =
        compute("polar_to_rectangular", {text_input("magnitude", "1"), text_input("angle_deg", "1e16")});
    EXPECT_EQ(far.outcome, "OUT_OF_SCOPE");
    // A phase is reduced by whole turns exactly before it is placed: 1e12
    // degrees is 280 degrees, as typed.
    const vo::Response far_phase =
        compute("phasor_sum", {text_input("amplitudes", "3, 4"), text_input("phases_deg", "0, 1e12")});
    EXPECT_EQ(far_phase.outcome, "SOLVED");
    const vo::Response near_phase =
        compute("phasor_sum", {text_input("amplitudes", "3, 4"), text_input("phases_deg", "0, 280")});
    EXPECT_EQ(far_phase.value, near_phase.value);
}

// Phases past 2^25 degrees, where a double may miss the decimal typed by
// more than 1e-10 of a radian, and past 2^53 by whole degrees: the sum is
// that of the phases with their whole turns taken off the decimals typed. Once the double's turns
// were taken off instead (2 degrees short for 2.0025664726564813e17), and
// the answer was wrong, withheld by its check, or refused as too large.
TEST(PhasorSum, PhasesPastTwoToThe25AreTakenAsTyped) {
    std::mt19937_64 rng(5353);
    int wrong = 0;
    int compared = 0;
    for (int trial = 0; trial < 600; ++trial) {
        // A decimal of 9 to 16 digits, up to three of them after the point,
        // times 10^k, that is the shortest spelling of its double (as every
        // typed number is read), from 2^25 degrees up, and its whole turns
        // taken off exactly.
        const int digits = 9 + static_cast<int>(rng() % 8);
        std::uint64_t low = 1;
        for (int i = 1; i < digits; ++i) low *= 10;
        const std::uint64_t mantissa = low + rng() % (9 * low);
        const int fraction = static_cast<int>(rng() % 4);
        // Half of them with every decimal after the point kept, where the
        // double misses the decimal by up to half a unit of its last place.
        const int k = trial % 4 < 2 ? -fraction : static_cast<int>(rng() % 14) - fraction;
        const std::string phase = std::to_string(mantissa) + "e" + std::to_string(k);
        const double x = std::strtod(phase.c_str(), nullptr);
        char shortest[32];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, x).ptr;
        mpq_class exact{mpz_class(std::to_string(mantissa))};
        for (int i = 0; i < k; ++i) exact *= 10;
        for (int i = k; i < 0; ++i) exact /= 10;
        mpq_class read(0);
        {
            // The shortest spelling as an exact fraction.
            const std::string text(shortest, end);
            const auto e_at = text.find('e');
            std::string digits = text.substr(0, e_at);
            const int exponent = e_at == std::string::npos ? 0 : std::stoi(text.substr(e_at + 1));
            const auto dot = digits.find('.');
            int scale = exponent;
            if (dot != std::string::npos) {
                scale -= static_cast<int>(digits.size() - dot - 1);
                digits.erase(dot, 1);
            }
            read = mpq_class(mpz_class(digits));
            for (int i = 0; i < scale; ++i) read *= 10;
        }
        if (read != exact || x < 0x1p25) continue;
        ++compared;
        const bool negative = rng() % 2 == 1;
        // exact less its whole turns, written with its decimals.
        mpz_class turns;
        mpz_tdiv_q(turns.get_mpz_t(), exact.get_num_mpz_t(), mpz_class(exact.get_den() * 360).get_mpz_t());
        const mpq_class left = exact - mpq_class(turns * 360);
        mpz_class thousandths = mpz_class(left.get_num() * 1000) / left.get_den();
        std::string turned = mpz_class(thousandths / 1000).get_str() + "." +
                             std::string(3 - std::min<std::size_t>(3, mpz_class(thousandths % 1000).get_str().size()), '0') +
                             mpz_class(thousandths % 1000).get_str();
        // Amplitudes that take the doubles' path, and ones whose tiny term
        // sends the sum to the path on the values typed.
        const char* amplitudes = trial % 2 == 0 ? "3, 4, 2" : "3, 4, 2e-300";
        const auto sum = [&](const std::string& at) {
            return compute_request(std::string(R"({"key": "phasor_sum", "inputs": {"amplitudes": ")") + amplitudes +
                                   R"(", "phases_deg": "0, )" + at + R"(, 180"}})");
        };
        const vo::Response far = sum((negative ? "-" : "") + phase);
        const vo::Response near = sum((negative ? "-" : "") + turned);
        ASSERT_EQ(near.outcome, "SOLVED") << turned;
        bool right = far.outcome == "SOLVED" && far.values.size() == near.values.size();
        for (std::size_t i = 0; right && i < far.values.size(); ++i)
            if (far.values[i].value.is_number() && near.values[i].value.is_number())
                right = std::fabs(std::strtod(std::string(far.values[i].value.number_text()).c_str(), nullptr) -
                                  std::strtod(std::string(near.values[i].value.number_text()).c_str(), nullptr)) <=
                        1e-9 * 360;
        if (!right) {
            ++wrong;
            ADD_FAILURE() << phase << " against " << turned << ": " << far.outcome << " " << far.message;
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(wrong, 0);
    // Below 2^53 degrees the double 2002566472656481.25 misses its decimal
    // 2002566472656481.2 by 0.05 degrees; a tiny second term sends the sum
    // to the values typed, and the check once withheld it.
    const vo::Response r = compute_request(
        R"({"key": "phasor_sum", "inputs": {"amplitudes": "12, 2e-300", "phases_deg": "2002566472656481.2, 180"}})");
    ASSERT_EQ(r.outcome, "SOLVED") << r.message;
    for (const auto& v : r.values) {
        if (v.name == "phase_deg") {
            EXPECT_NEAR(std::strtod(std::string(v.value.number_text()).c_str(), nullptr), 1.2, 1e-9);
        }
    }
}

}  // namespace
}  // namespace ee::proc_test
