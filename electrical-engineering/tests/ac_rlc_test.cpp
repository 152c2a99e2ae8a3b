// RLC impedance and resonance through the dispatcher (body, wrapper and
// self-check together) and through the engine, with the digits of the worked
// examples.
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/ac/rlc.h"
#include "vo/engine.h"
#include "vo/pyboundary.h"

namespace ee {
namespace {

using namespace proc_test;

vo::NativeResult series(double R, double L, double C, double f) {
    return dispatch("series_rlc_impedance", {{"R", R}, {"L", L}, {"C", C}, {"f", f}});
}
vo::NativeResult parallel(double R, double L, double C, double f) {
    return dispatch("parallel_rlc_impedance", {{"R", R}, {"L", L}, {"C", C}, {"f", f}});
}
vo::NativeResult resonance(const char* key, double R, double L, double C) {
    return dispatch(key, {{"R", R}, {"L", L}, {"C", C}});
}

// The frequency at which XL and XC of L = 10 mH and C = 1 uF both come out as 100.
constexpr double kResonant = 1591.5494309189535;

// ---------------------------------------------------------------- worked examples

struct Example {
    const char* key;
    std::vector<In> inputs;
    std::vector<std::pair<const char*, double>> outputs;  // in the reported order
};

TEST(AcRlc, WorkedExamplesGiveTheirDigitsAndPassTheirChecks) {
    const Example examples[] = {
        {"series_rlc_impedance",
         {{"R", 100.0}, {"L", 0.05}, {"C", 1e-05}, {"f", 1000.0}},
         {{"impedance", 314.562151203859}, {"phase_deg", 71.4638938084262}, {"real", 100.0},
          {"imag", 298.2437710497898}, {"XL", 314.1592653589793}, {"XC", 15.915494309189533}}},
        {"parallel_rlc_impedance",
         {{"R", 1000.0}, {"L", 0.01}, {"C", 1e-06}, {"f", 1000.0}},
         {{"impedance", 103.26227718156345}, {"phase_deg", 84.07294186830961}, {"real", 10.66309788872204},
          {"imag", 102.71025378285057}, {"XL", 62.83185307179586}, {"XC", 159.15494309189535}}},
        {"series_rlc_resonance",
         {{"R", 10.0}, {"L", 0.01}, {"C", 1e-06}},
         {{"f0", 1591.5494309189535}, {"Q", 10.0}, {"bandwidth", 159.15494309189535}, {"f_low", 1513.9601543154847},
          {"f_high", 1673.11509740738}}},
        {"parallel_rlc_resonance",
         {{"R", 10.0}, {"L", 0.01}, {"C", 1e-06}},
         {{"f0", 1591.5494309189535}, {"Q", 0.09999999999999999}, {"bandwidth", 15915.494309189538},
          {"f_low", 157.59445050846912}, {"f_high", 16073.088759698006}}},
    };
    for (const Example& e : examples) {
        const vo::NativeResult r = dispatch(e.key, e.inputs);
        std::vector<std::string> names;
        for (const auto& [name, value] : e.outputs) {
            names.push_back(name);
            EXPECT_EQ(output(r, name), value) << e.key << " " << name;
        }
        EXPECT_EQ(output_names(r), names) << e.key;
        EXPECT_LE(residual(r), 1e-14) << e.key;
    }
}

// ---------------------------------------------------------------- impedance

TEST(AcRlc, ImpedanceRefusalsComeInInputOrder) {
    struct Case {
        const char* key;
        double R, L, C, f;
        const char* message;
    };
    const Case cases[] = {
        {"series_rlc_impedance", -1.0, 0.05, 1e-05, 1000.0, "R must be zero or positive"},
        {"series_rlc_impedance", kNaN, 0.05, 1e-05, 1000.0, "R must be zero or positive"},
        {"series_rlc_impedance", kInf, 0.05, 1e-05, 1000.0, "R must be zero or positive"},
        {"series_rlc_impedance", -1.0, 0.0, 0.0, 0.0, "R must be zero or positive"},  // R before all others
        {"series_rlc_impedance", 100.0, 0.0, 1e-05, 1000.0, "L must be positive"},
        {"series_rlc_impedance", 100.0, 0.05, 0.0, -1.0, "C must be positive"},
        {"series_rlc_impedance", 100.0, 0.05, 1e-05, 0.0, "f must be positive"},
        {"series_rlc_impedance", 100.0, 0.05, 1e-05, kInf, "f must be positive"},
        // A parallel circuit needs a finite R: zero is a short, not a circuit.
        {"parallel_rlc_impedance", 0.0, 0.01, 1e-06, 1000.0, "R must be positive"},
        {"parallel_rlc_impedance", 1000.0, -0.01, 0.0, 1000.0, "L must be positive"},
        {"parallel_rlc_impedance", 1000.0, 0.01, kNaN, 1000.0, "C must be positive"},
        {"parallel_rlc_impedance", 1000.0, 0.01, 1e-06, -5.0, "f must be positive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(dispatch(c.key, {{"R", c.R}, {"L", c.L}, {"C", c.C}, {"f", c.f}})), c.message)
            << c.key << " R=" << c.R << " L=" << c.L << " C=" << c.C << " f=" << c.f;
}

TEST(AcRlc, SeriesWithoutResistanceIsPurelyReactive) {
    const auto above = series(0.0, 0.05, 1e-05, 1000.0);  // XL > XC: inductive
    EXPECT_EQ(output(above, "real"), 0.0);
    EXPECT_EQ(output(above, "phase_deg"), 90.0);
    EXPECT_LE(residual(above), 1e-9);
    const auto below = series(0.0, 0.05, 1e-05, 100.0);  // XC > XL: capacitive
    EXPECT_EQ(output(below, "real"), 0.0);
    EXPECT_EQ(output(below, "phase_deg"), -90.0);
    EXPECT_LE(residual(below), 1e-9);
}

// A frequency typed to its last digit at resonance still misses it, pi being
// irrational: the net reactance the decimals leave is small, never 0, and is
// given to its own digits (worked out apart with mpmath).
TEST(AcRlc, NetReactanceAtATypedResonanceKeepsItsOwnDigits) {
    const auto near_own = [](double got, double exact) { return std::fabs(got - exact) <= 1e-9 * std::fabs(exact); };
    const auto s = series(10.0, 0.01, 1e-06, kResonant);
    EXPECT_EQ(output(s, "impedance"), 10.0);
    EXPECT_EQ(output(s, "real"), 10.0);
    EXPECT_TRUE(near_own(output(s, "imag"), 1.7883348088548533e-14)) << output(s, "imag");
    EXPECT_TRUE(near_own(output(s, "phase_deg"), 1.0246403690371789e-13)) << output(s, "phase_deg");
    EXPECT_LE(residual(s), 1e-9);

    const auto p = parallel(10.0, 0.01, 1e-06, kResonant);
    EXPECT_EQ(output(p, "impedance"), 10.0);
    EXPECT_TRUE(near_own(output(p, "imag"), -1.7883348088548533e-16)) << output(p, "imag");
    EXPECT_TRUE(near_own(output(p, "phase_deg"), -1.0246403690371789e-15)) << output(p, "phase_deg");
    EXPECT_LE(residual(p), 1e-9);
}

TEST(AcRlc, SeriesWithoutResistanceAtATypedResonanceIsAPureReactance) {
    // The frequency typed lies a hair above resonance: the circuit is an
    // inductive reactance of 1.79e-14 ohm, not a short, and is verified.
    const auto r = series(0.0, 0.01, 1e-06, kResonant);
    EXPECT_NEAR(output(r, "impedance"), 1.7883348088548533e-14, 1e-9 * 1.7883348088548533e-14);
    EXPECT_EQ(output(r, "phase_deg"), 90.0);
    EXPECT_EQ(output(r, "real"), 0.0);
    EXPECT_EQ(output(r, "imag"), output(r, "impedance"));
    EXPECT_LE(residual(r), 1e-9);
}

TEST(AcRlc, SeriesAndParallelSwapTheSignOfThePhaseAtResonance) {
    for (double f : {kResonant / 2, kResonant * 2}) {
        const double s = output(series(10.0, 0.01, 1e-06, f), "phase_deg");
        const double p = output(parallel(10.0, 0.01, 1e-06, f), "phase_deg");
        const double s_imag = output(series(10.0, 0.01, 1e-06, f), "imag");
        const double p_imag = output(parallel(10.0, 0.01, 1e-06, f), "imag");
        if (f < kResonant) {
            EXPECT_LT(s, 0.0);  // series below resonance: capacitive
            EXPECT_GT(p, 0.0);  // parallel below resonance: the inductor carries it
        } else {
            EXPECT_GT(s, 0.0);
            EXPECT_LT(p, 0.0);
        }
        EXPECT_EQ(std::signbit(s), std::signbit(s_imag));
        EXPECT_EQ(std::signbit(p), std::signbit(p_imag));
    }
}

TEST(AcRlc, ImpedanceChecksPassOverAGrid) {
    for (double R : {1.0, 100.0, 1e4})
        for (double L : {1e-6, 1e-3, 1.0})
            for (double C : {1e-12, 1e-9, 1e-6})
                for (double f : {1.0, 1e3, 1e6}) {
                    EXPECT_LE(residual(series(R, L, C, f)), 1e-9) << R << " " << L << " " << C << " " << f;
                    EXPECT_LE(residual(parallel(R, L, C, f)), 1e-9) << R << " " << L << " " << C << " " << f;
                }
}

TEST(AcRlc, AReactanceBeyondTheDoublesIsNamed) {
    // w C below the doubles puts XC beyond them; w L below them is XL
    // itself, an output the engine leaves out of the answer by its name and
    // unit, or refuses the answer by them where it is the one asked for.
    EXPECT_EQ(refusal(series(100.0, 0.05, 1e-300, 1e-300)),
              "the reactance XC is beyond the largest number double precision holds (about 1.8e308)");
    const std::string inputs = R"("inputs": {"R": "100 ohm", "L": "1e-300 H", "C": "1 F", "f": "1e-20 Hz"})";
    const vo::Response below = compute_request(R"({"key": "series_rlc_impedance", )" + inputs + "}");
    EXPECT_EQ(below.outcome, "SOLVED");
    EXPECT_NE(below.message.find(": XL is below the smallest normal double (about 2.2e-308 ohm), where too few of "
                                 "its digits are kept: it is not 0, and is not shown."),
              std::string::npos)
        << below.message;
    for (const vo::OutputValue& v : below.values) EXPECT_EQ(v.value.is_null(), v.name == "XL") << v.name;
    const vo::Response asked = compute_request(R"({"key": "series_rlc_impedance", )" + inputs + R"(, "target": "XL"})");
    EXPECT_EQ(asked.outcome, "OUT_OF_SCOPE");
    EXPECT_NE(asked.message.find(": XL is below the smallest normal double (about 2.2e-308 ohm), where too few of its "
                                 "digits are kept."),
              std::string::npos)
        << asked.message;
}

// A copy of a body's outputs with one of them multiplied by factor.
vo::Value with_output_scaled(const vo::Value& outputs, const char* name, double factor) {
    std::vector<vo::ValuePair> pairs;
    for (const auto& [k, v] : *outputs.as_dict().read())
        pairs.emplace_back(k, k.as_str() == name ? vo::Value(v.as_float() * factor) : v);
    return vo::new_dict(std::move(pairs));
}

// The impedance check on outputs altered by hand: each output has its own term.
double impedance_check(bool is_series, const char* altered, double factor) {
    const std::vector<vo::Value> args{vo::Value(100.0), vo::Value(0.05), vo::Value(1e-05), vo::Value(1000.0)};
    vo::PyResult outputs =
        vo::run_body([&] { return is_series ? series_rlc_impedance(args) : parallel_rlc_impedance(args); });
    EXPECT_TRUE(outputs.has_value());
    const vo::Value changed = with_output_scaled(*outputs, altered, factor);
    const vo::Value inputs = vo::new_dict({{vo::Value("R"), args[0]},
                                           {vo::Value("L"), args[1]},
                                           {vo::Value("C"), args[2]},
                                           {vo::Value("f"), args[3]}});
    const vo::PyResult r = vo::run_body([&] {
        return is_series ? series_rlc_impedance_check(inputs, changed) : parallel_rlc_impedance_check(inputs, changed);
    });
    return r ? r->as_float() : kNaN;
}

TEST(AcRlc, ImpedanceChecksNoticeEachWrongOutput) {
    for (bool is_series : {true, false}) {
        EXPECT_LE(impedance_check(is_series, "none", 1.0), 1e-15);
        // A wrong reactance raises only its own term, by its relative error.
        EXPECT_NEAR(impedance_check(is_series, "XL", 1.000001), 1e-6, 1e-9);
        EXPECT_NEAR(impedance_check(is_series, "XC", 1.000001), 1e-6, 1e-9);
        EXPECT_GT(impedance_check(is_series, "impedance", 1.000001), 1e-9);
        EXPECT_GT(impedance_check(is_series, "phase_deg", 1.000001), 1e-9);
        EXPECT_GT(impedance_check(is_series, "real", 1.000001), 1e-9);
        EXPECT_GT(impedance_check(is_series, "imag", 1.000001), 1e-9);
    }
}

// ---------------------------------------------------------------- resonance

TEST(AcRlc, ResonanceRefusalsComeInInputOrder) {
    for (const char* key : {"series_rlc_resonance", "parallel_rlc_resonance"}) {
        EXPECT_EQ(refusal(resonance(key, 10.0, 0.01, 0.0)), "C must be positive") << key;
        EXPECT_EQ(refusal(resonance(key, 0.0, 0.0, 1e-06)), "R must be positive") << key;
        EXPECT_EQ(refusal(resonance(key, 10.0, kNaN, 1e-06)), "L must be positive") << key;
        EXPECT_EQ(refusal(resonance(key, -10.0, 0.01, 1e-06)), "R must be positive") << key;
    }
}

// L C below the doubles still has a root in them, whose square the half-power
// frequencies need: it overflows and the answer is refused in words. L C
// beyond them has its root too, whose square is below them: refused by name.
TEST(AcRlc, ResonanceOfAProductOutsideTheDoublesIsAnswered) {
    // L C is 1e-400 or 1e400, and the squares of the rates leave the doubles
    // on the way, while every output is in range.
    for (const char* key : {"series_rlc_resonance", "parallel_rlc_resonance"}) {
        SCOPED_TRACE(key);
        const vo::Response far = compute(key, {text_input("R", "10 ohm"), text_input("L", "1e-200 H"),
                                              text_input("C", "1e-200 F")});
        ASSERT_EQ(far.outcome, "SOLVED") << far.message;
        EXPECT_NEAR(std::strtod(std::string(far.values[0].value.number_text()).c_str(), nullptr) / (1e200 / (2 * M_PI)), 1.0, 1e-15);
        const vo::Response slow = compute(key, {text_input("R", "10 ohm"), text_input("L", "1e200 H"),
                                               text_input("C", "1e200 F")});
        ASSERT_EQ(slow.outcome, "SOLVED") << slow.message;
        EXPECT_NEAR(std::strtod(std::string(slow.values[0].value.number_text()).c_str(), nullptr) / (1e-200 / (2 * M_PI)), 1.0, 1e-15);
    }
}

TEST(AcRlc, ResonanceFrequenciesAgreeOverAGrid) {
    for (const char* key : {"series_rlc_resonance", "parallel_rlc_resonance"})
        for (double R : {1.0, 10.0, 100.0})
            for (double L : {1e-3, 1e-2, 1e-1})
                for (double C : {1e-8, 1e-7, 1e-6}) {
                    const auto r = resonance(key, R, L, C);
                    const double f0 = output(r, "f0");
                    const double lo = output(r, "f_low");
                    const double hi = output(r, "f_high");
                    const double bw = output(r, "bandwidth");
                    // f0 is the geometric mean of the half-power frequencies.
                    EXPECT_NEAR(lo * hi / (f0 * f0), 1.0, 1e-9) << key << " " << R << " " << L << " " << C;
                    EXPECT_NEAR((hi - lo) / bw, 1.0, 1e-9);
                    EXPECT_NEAR(f0 / bw / output(r, "Q"), 1.0, 1e-9);
                    EXPECT_GT(lo, 0.0);
                    EXPECT_LE(residual(r), 1e-9) << key << " " << R << " " << L << " " << C;
                }
}

TEST(AcRlc, SeriesAndParallelShareOneBodyToldApartByTheFlag) {
    // Q = (1/R) sqrt(L/C) for the loop, R sqrt(C/L) for the tank: the same
    // components give reciprocal quality factors.
    const double qs = output(resonance("series_rlc_resonance", 10.0, 0.01, 1e-06), "Q");
    const double qp = output(resonance("parallel_rlc_resonance", 10.0, 0.01, 1e-06), "Q");
    EXPECT_NEAR(qs * qp, 1.0, 1e-15);
}

// The resonance check on outputs altered by hand, of the circuit R, L, C.
struct Circuit {
    double R, L, C;
    bool series;
};

// Each output named multiplied by its factor.
using Alterations = std::vector<std::pair<const char*, double>>;

double resonance_check(const Alterations& altered, Circuit c) {
    const std::vector<vo::Value> args{vo::Value(c.R), vo::Value(c.L), vo::Value(c.C), vo::Value(c.series)};
    vo::PyResult outputs = vo::run_body([&] { return rlc_resonance(args); });
    EXPECT_TRUE(outputs.has_value());
    if (!outputs) return kNaN;
    vo::Value changed = *outputs;
    for (const auto& [name, factor] : altered) changed = with_output_scaled(changed, name, factor);
    const vo::Value inputs =
        vo::new_dict({{vo::Value("R"), args[0]}, {vo::Value("L"), args[1]}, {vo::Value("C"), args[2]}});
    std::feclearexcept(FE_OVERFLOW);
    const vo::PyResult r = vo::run_body([&] {
        return c.series ? series_rlc_resonance_check(inputs, changed) : parallel_rlc_resonance_check(inputs, changed);
    });
    // A check that overflowed on the way proves nothing.
    if (std::fetestexcept(FE_OVERFLOW) != 0) return kNaN;
    return r ? r->as_float() : kNaN;
}

double resonance_check(const char* altered, double factor, Circuit c = {10.0, 0.01, 1e-06, true}) {
    return resonance_check(Alterations{{altered, factor}}, c);
}

TEST(AcRlc, ResonanceCheckNoticesEachWrongOutput) {
    EXPECT_LE(resonance_check("none", 1.0), 1e-14);
    // A wrong Q raises only its own two terms: against f0 over the bandwidth
    // and against the circuit's Q.
    EXPECT_NEAR(resonance_check("Q", 1.000001), 2e-6, 1e-9);
    for (const char* name : {"f0", "bandwidth", "f_low", "f_high"}) EXPECT_GT(resonance_check(name, 1.000001), 1e-9);
}

// Circuits whose L / C, circuit Q, reactances or sums of rates leave the
// doubles on the way, while every output is in range: the check passes the
// answer and still notices each wrong output.
TEST(AcRlc, ResonanceCheckHoldsWhereItsStepsLeaveTheDoubles) {
    const double most = std::numeric_limits<double>::max();
    const Circuit circuits[] = {
        {1e-300, 1e-300, 1e150, true},   // L / C 1e-450, Q 1e75
        {1e-300, 1e-150, 1e300, true},
        {1e300, 1e300, 1e-150, false},   // C / L 1e-450
        {1e300, 1e150, 1e-300, false},
        {1e-6, 1e-300, 1e300, true},     // w C past the doubles at f_high
        {1e300, 1e300, 1e-300, false},
        {most, 1e-150, 1e-150, false},   // Q at the largest double
        {1.0, most, 1.0, true},          // 2 L past the doubles
        {1e6, 1e-300, 1e6, true},
    };
    for (const Circuit& c : circuits) {
        SCOPED_TRACE(testing::Message() << c.R << " " << c.L << " " << c.C << " " << c.series);
        EXPECT_LE(resonance_check("none", 1.0, c), 1e-9);
        for (const char* name : {"Q", "f0", "bandwidth", "f_low", "f_high"})
            EXPECT_GT(resonance_check(name, 0.999999, c), 1e-9) << name;
    }
}

// Circuits with Q from 1e-3 to 1e12, series and parallel, at three sizes of
// L and C: the check passes each answer and fails it with Q, the bandwidth or
// f0 1e-9 off, and with Q and the bandwidth both 1e-9 off and still agreeing
// with each other (a sharp band's two frequencies cannot tell those apart).
TEST(AcRlc, ResonanceCheckFailsQAndBandwidthANinthDigitOffAtEveryQ) {
    const double off = 1e-9;
    const std::vector<std::pair<const char*, Alterations>> wrongs = {
        {"Q up", {{"Q", 1 + off}}},
        {"Q down", {{"Q", 1 - off}}},
        {"bandwidth up", {{"bandwidth", 1 + off}}},
        {"bandwidth down", {{"bandwidth", 1 - off}}},
        {"f0 up", {{"f0", 1 + off}}},
        {"f0 down", {{"f0", 1 - off}}},
        {"Q up, bandwidth down", {{"Q", 1 + off}, {"bandwidth", 1 / (1 + off)}}},
        {"Q down, bandwidth up", {{"Q", 1 - off}, {"bandwidth", 1 / (1 - off)}}},
    };
    int circuits = 0;
    int passed_wrong = 0;
    int failed_right = 0;
    for (const auto& [L, C] : {std::pair{1e-3, 1e-9}, std::pair{0.7, 3.3e-12}, std::pair{2.2e-6, 4.7e-3}})
        for (int quarter = -12; quarter <= 48; ++quarter)
            for (const bool series : {true, false}) {
                const double Q = std::pow(10.0, quarter / 4.0);
                const double root = series ? std::sqrt(L / C) : std::sqrt(C / L);
                const Circuit c{series ? root / Q : Q / root, L, C, series};
                ++circuits;
                const double right = resonance_check(Alterations{}, c);
                if (!(right <= 1e-10) && ++failed_right <= 8)
                    ADD_FAILURE() << "right answer, Q " << Q << " series " << series << ": " << right;
                for (const auto& [what, alterations] : wrongs) {
                    const double wrong = resonance_check(alterations, c);
                    if (!(wrong > 1e-9) && ++passed_wrong <= 8)
                        ADD_FAILURE() << what << " 1e-9 off passes, Q " << Q << " series " << series << " L " << L
                                      << ": " << wrong;
                }
            }
    EXPECT_EQ(failed_right, 0) << "of " << circuits;
    EXPECT_EQ(passed_wrong, 0) << "of " << circuits * static_cast<int>(wrongs.size());
}

TEST(AcRlc, ChecksWithoutAnOutputRaise) {
    const vo::Value inputs =
        vo::new_dict({{vo::Value("R"), vo::Value(10.0)}, {vo::Value("L"), vo::Value(0.01)}, {vo::Value("C"), vo::Value(1e-06)}});
    const vo::Value empty = vo::new_dict({});
    const vo::PyResult r = vo::run_body([&] { return parallel_rlc_resonance_check(inputs, empty); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Key);
}

// ---------------------------------------------------------------- through the engine

TEST(AcRlc, ThroughTheEngine) {
    const vo::Response ok = vo::engine_compute(model(), "series_rlc_impedance",
                                               {text_input("R", "100 ohm"), text_input("L", "50 mH"),
                                                text_input("C", "10 uF"), text_input("f", "1 kHz")},
                                               std::nullopt);
    EXPECT_EQ(ok.outcome, "SOLVED");
    const vo::Response missing = vo::engine_compute(
        model(), "series_rlc_impedance",
        {text_input("R", "100 ohm"), text_input("L", "50 mH"), text_input("C", "10 uF")}, std::nullopt);
    EXPECT_EQ(missing.outcome, "NEEDS_INPUT");
    const vo::Response negative = vo::engine_compute(model(), "series_rlc_impedance",
                                                     {text_input("R", "-1 ohm"), text_input("L", "50 mH"),
                                                      text_input("C", "10 uF"), text_input("f", "1 kHz")},
                                                     std::nullopt);
    EXPECT_EQ(negative.outcome, "INVALID_INPUT");
    EXPECT_EQ(negative.message, "Impedance of a series RLC circuit: R must be zero or positive.");
    const vo::Response no_capacitor = vo::engine_compute(
        model(), "parallel_rlc_resonance", {text_input("R", "10 ohm"), text_input("L", "10 mH"), text_input("C", "0 uF")},
        std::nullopt);
    EXPECT_EQ(no_capacitor.outcome, "INVALID_INPUT");
    EXPECT_EQ(no_capacitor.message, "Resonance, Q factor and bandwidth of a parallel RLC circuit: C must be positive.");
}

}  // namespace
}  // namespace ee
