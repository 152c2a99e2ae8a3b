// The RC filter and waveform rms values through the dispatcher (body,
// wrapper and self-check together) and through the engine, with the digits
// of the worked examples.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/ac/waves.h"
#include "vo/engine.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"

namespace ee {
namespace {

using namespace proc_test;

// Values go in SI units with no conversion: R in ohms, C in farads, f in hertz. Any text can be
// passed as kind, since nothing here compares it with the known filter names.
vo::NativeResult filter(double R, double C, double f, const char* kind) {
    return dispatch("rc_filter", {{"R", R}, {"C", C}, {"f", f}, {"filter", kind}});
}

// R = 1 kohm and C = 100 nF put the cutoff here.
constexpr double kCutoff = 1591.5494309189535;

// ---------------------------------------------------------------- rc_filter

TEST(AcWaves, FilterExamplesGiveTheirDigits) {
    // The first two fields are inputs, and the rest are the outputs expected for R = 1000 and C =
    // 1e-07.
    struct Case {
        double f;
        const char* kind;
        double fc, gain, gain_db, phase_deg;
    };
    // The expected fc ends in 537 while kCutoff ends in 535. They are neighbouring doubles: C
    // written as 1e-07 gives the first, and C computed as 100 * 1e-9, a slightly larger double,
    // gives the second.
    const Case cases[] = {
        // The pack's example, a little off the cutoff.
        {1591.55, "lowpass", 1591.5494309189537, 0.7071066547685353, -3.0103015095212577, -45.000010243457005},
        {kCutoff, "highpass", 1591.5494309189537, 0.7071067811865475, -3.0102999566398125, 45.00000000000001},
    };
    for (const Case& c : cases) {
        const auto r = filter(1000.0, 1e-07, c.f, c.kind);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"fc", "gain", "gain_db", "phase_deg"}));
        // Outputs are compared exactly, so even a reordering of the arithmetic that moves the last
        // bit fails here. Only the residual gets a tolerance.
        EXPECT_EQ(output(r, "fc"), c.fc) << c.f << " " << c.kind;
        EXPECT_EQ(output(r, "gain"), c.gain) << c.f << " " << c.kind;
        EXPECT_EQ(output(r, "gain_db"), c.gain_db) << c.f << " " << c.kind;
        EXPECT_EQ(output(r, "phase_deg"), c.phase_deg) << c.f << " " << c.kind;
        EXPECT_LE(residual(r), 1e-14);
    }
    // The documented questions, C in nanofarads as the engine reads it.
    const auto lp = filter(1000.0, 100 * 1e-9, 2000.0, "lowpass");
    // By hand: f / fc = 2000 / 1591.55 = 1.2566, the gain is 1 / sqrt(1 + 1.2566^2) = 0.6227, its
    // level is 20 log10(0.6227) = -4.11 dB, and the phase is -atan(1.2566) = -51.49 degrees.
    EXPECT_EQ(output(lp, "fc"), 1591.5494309189535);
    EXPECT_EQ(output(lp, "gain"), 0.6226769922994999);
    EXPECT_EQ(output(lp, "gain_db"), -4.11474362027471);
    EXPECT_EQ(output(lp, "phase_deg"), -51.48811274603342);
    EXPECT_LE(residual(lp), 1e-14);
    // Ten times the R and a tenth of the C keep the cutoff at about 1591.55 Hz. Here f / fc =
    // 0.0628, so the gain is 0.0628 / sqrt(1 + 0.0628^2) = 0.0627 and the phase is 90 - 3.60 =
    // 86.40 degrees.
    const auto hp = filter(10000.0, 1e-08, 100.0, "highpass");
    EXPECT_EQ(output(hp, "gain"), 0.0627081939847376);
    EXPECT_EQ(output(hp, "gain_db"), -24.053514137182283);
    EXPECT_EQ(output(hp, "phase_deg"), 86.40472622013183);
    EXPECT_LE(residual(hp), 1e-14);
}

TEST(AcWaves, AtTheCutoffBothFiltersAreThreeDecibelsDown) {
    const auto low = filter(1000.0, 1e-07, kCutoff, "lowpass");
    const auto high = filter(1000.0, 1e-07, kCutoff, "highpass");
    // kCutoff can differ from the computed fc by one rounding step, so these comparisons allow a
    // small tolerance instead of asking for equal bits.
    EXPECT_NEAR(output(low, "gain"), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(output(low, "gain_db"), -3.0103, 1e-4);
    EXPECT_NEAR(output(low, "phase_deg"), -45.0, 1e-12);
    EXPECT_NEAR(output(high, "gain"), output(low, "gain"), 1e-15);
    EXPECT_NEAR(output(high, "phase_deg"), 45.0, 1e-12);
}

TEST(AcWaves, FilterPhasesStayInTheirQuadrantOverAGrid) {
    // The grid runs from about 1/1600 of the cutoff to about 63000 times it, so both the flat and
    // the steep side of each filter are covered.
    for (double f : {1.0, 100.0, kCutoff, 1e5, 1e8}) {
        const auto low = filter(1000.0, 1e-07, f, "lowpass");
        const auto high = filter(1000.0, 1e-07, f, "highpass");
        // The bounds include 0 and 90 degrees themselves, because far from the cutoff the phase
        // can round to exactly the limit.
        EXPECT_LE(output(low, "phase_deg"), 0.0);
        EXPECT_GE(output(low, "phase_deg"), -90.0);
        EXPECT_GE(output(high, "phase_deg"), 0.0);
        EXPECT_LE(output(high, "phase_deg"), 90.0);
        // The two responses add up to 1: their powers too.
        const double gl = output(low, "gain");
        // With x = f / fc the squared gains are 1 / (1 + x^2) and x^2 / (1 + x^2), which sum to 1
        // at every frequency. At the cutoff each is 0.5.
        const double gh = output(high, "gain");
        EXPECT_NEAR(gl * gl + gh * gh, 1.0, 1e-12) << f;
        EXPECT_LE(residual(low), 1e-9) << f;
        EXPECT_LE(residual(high), 1e-9) << f;
    }
    // Far below the cutoff the high-pass gain is about f / fc.
    EXPECT_NEAR(output(filter(1000.0, 1e-07, 1.0, "highpass"), "gain") * kCutoff, 1.0, 1e-6);
}

// Several inputs are wrong at once in the first two calls, and the message must name the first of
// them in the order R, C, f. Infinity and NaN get the same sentence as zero. A plain test for x <=
// 0 would let both through, so the body's guards have to cover them separately.
TEST(AcWaves, FilterRefusalsComeInInputOrder) {
    EXPECT_EQ(refusal(filter(0.0, 0.0, 0.0, "lowpass")), "R must be positive");
    EXPECT_EQ(refusal(filter(1000.0, 0.0, -1.0, "lowpass")), "C must be positive");
    EXPECT_EQ(refusal(filter(1000.0, 1e-07, 0.0, "lowpass")), "f must be positive");
    EXPECT_EQ(refusal(filter(1000.0, 1e-07, kInf, "highpass")), "f must be positive");
    EXPECT_EQ(refusal(filter(kNaN, 1e-07, 1000.0, "highpass")), "R must be positive");
}

TEST(AcWaves, FilterEdgesOfTheFloatRange) {
    // ((2 pi) R) C below the doubles puts the cutoff beyond them.
    EXPECT_EQ(refusal(filter(1e-300, 1e-300, 1000.0, "lowpass")),
              "the cutoff frequency fc is beyond the largest number double precision holds (about 1.8e308)");
    // A high-pass gain of about 3.1e-327, below the doubles, is handed on
    // there for the engine to refuse by name; its level, -6530 dB, is in range.
    const auto low = filter(1000.0, 1e-07, 5e-324, "highpass");
    // The smallest positive double stands in for the gain, so the output stays distinct from a
    // true zero.
    EXPECT_EQ(output(low, "gain"), std::numeric_limits<double>::denorm_min());
    // The logarithms are added because the product itself would underflow to zero and its
    // logarithm would be minus infinity. The factor 1e-4 is R times C, so the sum is about -3.20 -
    // 323.31 = -326.51, and 20 times that is -6530 dB.
    EXPECT_NEAR(output(low, "gain_db"), 20.0 * (std::log10(2.0 * M_PI * 1e-4) + std::log10(5e-324)), 1e-9);
    EXPECT_EQ(output(low, "phase_deg"), 90.0);
}

// The phase is compared because it tells the two filters apart most plainly: at 2 kHz the
// high-pass gives about +38.5 degrees and the low-pass about -51.5. The small residual shows that
// the self-check treats the unknown text the same way as the body does.
TEST(AcWaves, AnyFilterTextButLowpassIsHighPass) {
    const auto other = filter(1000.0, 1e-07, 2000.0, "bandpass");
    const auto high = filter(1000.0, 1e-07, 2000.0, "highpass");
    EXPECT_EQ(output(other, "phase_deg"), output(high, "phase_deg"));
    EXPECT_LE(residual(other), 1e-9);
}

// The filter check with one output altered by hand.
double filter_check(const char* altered, double delta) {
    // The body takes its arguments by position, in the order R, C, f, filter.
    const std::vector<vo::Value> args{vo::Value(1000.0), vo::Value(1e-07), vo::Value(2000.0), vo::Value("lowpass")};
    const vo::PyResult outputs = vo::run_body([&] { return rc_filter(args); });
    EXPECT_TRUE(outputs.has_value());
    // The outputs are copied into a new dict with delta added to the one named in altered. A name
    // that matches no output leaves every value as computed.
    std::vector<vo::ValuePair> pairs;
    for (const auto& [k, v] : *outputs->as_dict().read())
        pairs.emplace_back(k, k.as_str() == altered ? vo::Value(v.as_float() + delta) : v);
    const vo::Value changed = vo::new_dict(std::move(pairs));
    // The check looks its inputs up by name, so the same four values are wrapped in a dict.
    const vo::Value inputs = vo::new_dict(
        {{vo::Value("R"), args[0]}, {vo::Value("C"), args[1]}, {vo::Value("f"), args[2]}, {vo::Value("filter"), args[3]}});
    const vo::PyResult r = vo::run_body([&] { return rc_filter_check(inputs, changed); });
    // A failed check becomes NaN, which fails every comparison in the test below and so cannot
    // pass for a small residual.
    return r ? r->as_float() : kNaN;
}

TEST(AcWaves, FilterCheckWeighsEachOutput) {
    // No output is called "none", so this is the residual of the untouched outputs. It is
    // subtracted below to isolate the effect of each change.
    const double base = filter_check("none", 0.0);
    EXPECT_LE(base, 1e-15);
    // A phase wrong by 1.8e-7 degrees is 1e-9 of a half turn.
    EXPECT_NEAR(filter_check("phase_deg", 1.8e-7) - base, 1e-9, 1e-12);
    // Decibels are relative above 1 dB: 4.1 dB wrong by 1e-9 counts about 2.4e-10.
    EXPECT_NEAR(filter_check("gain_db", 1e-9) - base, 1e-9 / 4.11474362027471, 1e-12);
    // An fc wrong by 1e-3 Hz is a relative error of about 6.3e-7, and a gain wrong by 1e-6 is one
    // of about 1.6e-6. Both must stand well above 1e-9.
    EXPECT_GT(filter_check("fc", 1e-3), 1e-9);
    EXPECT_GT(filter_check("gain", 1e-6), 1e-9);
}

// ---------------------------------------------------------------- rms_waveform

struct Waveform {
    // The shape, amplitude and offset are sent to the procedure; the four numbers after them are
    // the expected outputs. Tests that do not read the expected outputs fill them with zeros.
    const char* shape;
    double amplitude;
    // An empty offset means that the input is not sent at all, which is a different path from
    // sending 0.0.
    std::optional<double> offset;
    double rms, average, ac_rms, crest_factor;
};

vo::NativeResult waveform(const Waveform& w) {
    std::vector<In> in{{"shape", w.shape}, {"amplitude", w.amplitude}};
    if (w.offset) in.emplace_back("offset", *w.offset);
    return dispatch("rms_waveform", in);
}

TEST(AcWaves, WaveformTableGivesItsDigits) {
    // The triangle row by hand: the mean square is 3^2 / 3 + 4^2 = 19, so rms = 4.3589 and ac_rms
    // = sqrt(3) = 1.7321. The peak is 4 + 3 = 7, and 7 / 4.3589 = 1.6059 is the crest factor. In
    // the sawtooth row the offset is negative, so the peak is the size of -1 - 6, again 7.
    const Waveform table[] = {
        {"sine", 10.0, std::nullopt, 7.0710678118654755, 0.0, 7.0710678118654755, 1.414213562373095},
        {"square", 5.0, 0.0, 5.0, 0.0, 5.0, 1.0},
        {"triangle", 3.0, 4.0, 4.358898943540674, 4.0, 1.7320508075688772, 1.6059101370939322},
        {"sawtooth", 6.0, -1.0, 3.605551275463989, -1.0, 3.4641016151377544, 1.9414506867883021},
        {"square", 0.0, -2.0, 2.0, -2.0, 0.0, 1.0},
        {"sine", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // no rms: no division for the crest factor
    };
    for (const Waveform& w : table) {
        const auto r = waveform(w);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"rms", "average", "ac_rms", "crest_factor"}));
        EXPECT_EQ(output(r, "rms"), w.rms) << w.shape << " " << w.amplitude;
        EXPECT_EQ(output(r, "average"), w.average) << w.shape << " " << w.amplitude;
        EXPECT_EQ(output(r, "ac_rms"), w.ac_rms) << w.shape << " " << w.amplitude;
        EXPECT_EQ(output(r, "crest_factor"), w.crest_factor) << w.shape << " " << w.amplitude;
        EXPECT_LE(residual(r), 1e-15) << w.shape << " " << w.amplitude;
    }
}

// Zero amplitude is accepted, as the table above shows, while even -1e-300 is refused: the limit
// has no tolerance, and a valid offset does not change that.
TEST(AcWaves, WaveformRefusesOnlyANegativeAmplitude) {
    EXPECT_EQ(refusal(waveform({"sine", -1.0, std::nullopt, 0, 0, 0, 0})), "the amplitude must not be negative");
    EXPECT_EQ(refusal(waveform({"square", -1e-300, 5.0, 0, 0, 0, 0})), "the amplitude must not be negative");
    // Triangle and sawtooth share one mean square, 1/3.
    EXPECT_EQ(output(waveform({"triangle", 2.0, -7.0, 0, 0, 0, 0}), "rms"),
              output(waveform({"sawtooth", 2.0, -7.0, 0, 0, 0, 0}), "rms"));
}

TEST(AcWaves, AnUnknownShapeGivesNoAnswer) {
    // The engine keeps shapes to the declared choices; below it a stray name
    // is a Key error of the table.
    EXPECT_TRUE(no_answer(waveform({"cosine", 1.0, std::nullopt, 0, 0, 0, 0})));
}

TEST(AcWaves, WaveformCheckIgnoresTheCrestFactorAndDefaultsTheOffset) {
    // Called directly, the body needs all three positions filled, so the offset is written out
    // here instead of coming from the dispatcher's fallback.
    const std::vector<vo::Value> args{vo::Value("triangle"), vo::Value(3.0), vo::Value(0.0)};
    const vo::PyResult outputs = vo::run_body([&] { return rms_waveform(args); });
    ASSERT_TRUE(outputs.has_value());
    // No "offset" in the inputs: the check takes 0.0, as the body did.
    const vo::Value inputs = vo::new_dict({{vo::Value("shape"), args[0]}, {vo::Value("amplitude"), args[1]}});
    // The true crest factor of this triangle is sqrt(3), about 1.73. Replacing it with 99 would
    // swamp the residual if the check weighed it.
    std::vector<vo::ValuePair> pairs;
    for (const auto& [k, v] : *outputs->as_dict().read())
        pairs.emplace_back(k, k.as_str() == "crest_factor" ? vo::Value(99.0) : v);
    const vo::Value wrong_crest = vo::new_dict(std::move(pairs));
    const vo::PyResult wrong = vo::run_body([&] { return rms_waveform_check(inputs, wrong_crest); });
    const vo::PyResult right = vo::run_body([&] { return rms_waveform_check(inputs, *outputs); });
    ASSERT_TRUE(wrong.has_value() && right.has_value());
    // Equality is exact because the crest factor must contribute nothing at all, not merely
    // little.
    EXPECT_EQ(wrong->as_float(), right->as_float());
    EXPECT_LE(right->as_float(), 1e-15);
}

TEST(AcWaves, EachThreadBuildsItsOwnShapeTable) {
    // This value is held until the end of the test, so the table stays alive and its identity
    // cannot be reused by another table.
    const vo::Value mine = waveform_shapes();
    EXPECT_TRUE(waveform_shapes().identity() == mine.identity());  // built once per thread
    // Only the raw identity is used by the other thread, which never touches this thread's value.
    const void* mine_id = mine.identity();
    // It starts as true so that the test fails unless the thread really finds a different table.
    bool other_is_mine = true;
    double sine = 0.0;
    std::thread t([&] {
        const vo::Value theirs = waveform_shapes();
        // The comparison is made inside the thread, while its own table is certainly alive.
        other_is_mine = theirs.identity() == mine_id;
        sine = vo::unwrap(vo::py_getitem(theirs, vo::Value("sine"))).as_float();
    });
    // Joining first makes the thread's writes to the captured variables visible here.
    t.join();
    EXPECT_FALSE(other_is_mine);
    // This is the mean square of a sine of amplitude 1. An amplitude of 10 gives 100 * 0.5 = 50,
    // whose root is the 7.071 in the table.
    EXPECT_EQ(sine, 0.5);
}

// ---------------------------------------------------------------- through the engine

TEST(AcWaves, ThroughTheEngine) {
    // Inputs arrive as text with units, and no target output is named. The offset is left out, so
    // the rms and the ac rms are the same number.
    const vo::Response no_offset = vo::engine_compute(
        model(), "rms_waveform", {text_input("shape", "sine"), text_input("amplitude", "10 V")}, std::nullopt);
    EXPECT_EQ(no_offset.outcome, "SOLVED");
    ASSERT_TRUE(no_offset.value.has_value());
    EXPECT_EQ(*no_offset.value, 7.0710678118654755);
    const vo::Response negative = vo::engine_compute(
        model(), "rms_waveform", {text_input("shape", "sine"), text_input("amplitude", "-1 V")}, std::nullopt);
    EXPECT_EQ(negative.outcome, "INVALID_INPUT");
    // The engine puts the procedure's title before the refusal and a full stop after it.
    EXPECT_EQ(negative.message, "RMS and average value of a periodic waveform: the amplitude must not be negative.");
    const vo::Response gain = vo::engine_compute(model(), "rc_filter",
                                                 {text_input("R", "1 kohm"), text_input("C", "100 nF"),
                                                  text_input("f", "2 kHz"), text_input("filter", "lowpass")},
                                                 std::nullopt);
    EXPECT_EQ(gain.outcome, "SOLVED");
    // Leaving out f is reported as a need for more input, not as an invalid value.
    const vo::Response missing = vo::engine_compute(
        model(), "rc_filter", {text_input("R", "1 kohm"), text_input("C", "100 nF"), text_input("filter", "lowpass")},
        std::nullopt);
    EXPECT_EQ(missing.outcome, "NEEDS_INPUT");
}

}  // namespace
}  // namespace ee
