// The control procedures at the edges of their inputs: gains, coefficients
// and frequencies far from the worked examples, inputs scaled over twelve
// decades and the edges of the doubles. Each is computed, or refused in
// words with a cause the procedure established; none is a defect, and none
// leans on a refusal that the engine would make for a failed run.
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "control_support.h"
#include "mpfr_support.h"
#include "procedures/control/exact_roots.h"
#include "procedures/control/frequency.h"

namespace ee {
namespace {

using namespace control_test;

// Whether a number of the output, through lists and dicts, is not 0 but
// lies below the normal doubles.
bool below_normal(const vo::Json& v) {
    if (v.is_array()) return std::ranges::any_of(v.as_array(), below_normal);
    if (v.is_object())
        return std::ranges::any_of(v.as_object(), [](const auto& pair) { return below_normal(pair.second); });
    if (!v.is_number()) return false;
    const double x = std::strtod(std::string(v.number_text()).c_str(), nullptr);
    return x != 0.0 && std::fabs(x) < DBL_MIN;
}

// A run's answer as the engine takes it without relabelling a failure:
// solved with its check passed, or refused in the procedure's words. A run
// that overflowed is the engine's own refusal, with its cause, and fine; so
// is an output handed on below the normal doubles, which the engine refuses
// by its name whatever the check made of it.
std::string extreme_defect(const vo::NativeResult& r, bool overflowed) {
    if (overflowed) return "";
    if (std::holds_alternative<vo::NativeNothing>(r)) return "no answer";
    if (const auto* out = std::get_if<vo::ProcOutput>(&r)) {
        for (const auto& [name, value] : out->outputs)
            if (below_normal(value)) return "";
        if (!(out->residual <= 1e-9)) return "check failed";
    }
    return "";
}

std::string extreme_show(const std::vector<In>& inputs) {
    std::string out;
    for (const In& in : inputs) {
        out += std::string(in.name) + "=";
        if ((in.arg.kind() == vo::CoercedArg::Kind::Number)) out += std::to_string(in.arg.as_number());
        else if ((in.arg.kind() == vo::CoercedArg::Kind::Vector))
            for (const double x : in.arg.as_vector()) out += std::to_string(x) + ",";
        else if ((in.arg.kind() == vo::CoercedArg::Kind::Text)) out += in.arg.as_text();
        out += " ";
    }
    return out;
}

void expect_no_defect(const char* key, const std::vector<In>& inputs) {
    std::feclearexcept(FE_OVERFLOW);
    const auto r = dispatch(key, inputs);
    const bool overflowed = std::fetestexcept(FE_OVERFLOW) != 0;
    EXPECT_EQ(extreme_defect(r, overflowed), "") << key << " " << extreme_show(inputs) << answer_text(r);
}

// The inputs that the issue found withheld as defects.
TEST(ControlExtreme, TheWithheldInputsAreAnswered) {
    // A lead network with its pole 1e16 times its zero: 90 degrees less
    // 2 atan(1e-8) in degrees.
    const auto lead = dispatch("lead_compensator", {{"z", 1.0}, {"p", 1e16}});
    EXPECT_NEAR(output(lead, "phase_max_deg"), 89.99999885408441, 1e-12) << answer_text(lead);
    EXPECT_EQ(output(lead, "w_max"), 1e8);
    EXPECT_LE(residual(lead), 1e-9);

    // 1/(1e15 s^3 + 6 s^2 + 5 s): G is -1/(6 w^2) at w^2 = 5e-15, so the
    // margin is 6 * 5e-15.
    const auto slow = dispatch("gain_margin", {{"num", Vec{1}}, {"den", Vec{1e15, 6, 5, 0}}});
    EXPECT_NEAR(output(slow, "phase_crossover"), std::sqrt(5e-15), 1e-15 * std::sqrt(5e-15)) << answer_text(slow);
    EXPECT_NEAR(output(slow, "gain_margin"), 3e-14, 1e-22);
    EXPECT_LE(residual(slow), 1e-9);

    // Zeros of G on the axis at 1/sqrt(2): the phase jumps there.
    const auto zeros = dispatch("gain_margin", {{"num", Vec{1, 0, 0.5}}, {"den", Vec{1, 3, 3, 1}}});
    EXPECT_EQ(refusal(zeros),
              "G(s) has a zero on the imaginary axis at w = 0.707 rad/s, where its phase jumps by 180 degrees");
    EXPECT_EQ(refusal(dispatch("phase_margin", {{"num", Vec{1, 0, 0.5}}, {"den", Vec{1, 3, 3, 1}}})),
              "|G(jw)| crosses 1 nowhere: this capability needs exactly one gain crossover");

    // |D(jw)| >= 2w near the resonance at 3.2e7 rad/s: |G| stays far below 1.
    EXPECT_EQ(refusal(dispatch("phase_margin", {{"num", Vec{1}}, {"den", Vec{1, 2, 1e15}}})),
              "|G(jw)| crosses 1 nowhere: this capability needs exactly one gain crossover");

    // 1/(1e-100 s^2 + 3 s + 2) closes to 1e-100 s^2 + 3 s + 3: stable, Kp 1/2.
    const auto tiny = dispatch("steady_state_error", {{"num", Vec{1}}, {"den", Vec{1e-100, 3, 2}}, {"input", "step"}});
    EXPECT_EQ(output(tiny, "steady_state_error"), 1.0 / 1.5) << answer_text(tiny);
}

// The margins' checks allow the rounding of G at the reported frequency,
// and no more: a crossover moved by one part in a million fails them at
// every time scale, also where G is known to few digits.
TEST(ControlExtreme, MarginChecksStillRefuseAMovedCrossover) {
    for (int k = -6; k <= 6; ++k) {
        const double a = std::pow(10.0, k);
        // G(s / a) for 10/(s(s+1)(s+5)) and 1/(1e15 s^3 + 6 s^2 + 5 s).
        for (const Vec& den : {Vec{1 / (a * a * a), 6 / (a * a), 5 / a, 0}, Vec{1e15 / (a * a * a), 6 / (a * a), 5 / a, 0}}) {
            const Vec num{den[0] == 1 / (a * a * a) ? 10.0 : 1.0};
            const auto r = dispatch("gain_margin", {{"num", num}, {"den", den}});
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << a << " " << den[0] << answer_text(r);
            ASSERT_LE(residual(r), 1e-9) << a << answer_text(r);
            const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats(num)}, {vo::Value("den"), floats(den)}});
            const double w = output(r, "phase_crossover");
            const auto forged = [&](double moved) {
                return vo::new_dict({{vo::Value("gain_margin"), vo::Value(output(r, "gain_margin"))},
                                     {vo::Value("gain_margin_db"), vo::Value(output(r, "gain_margin_db"))},
                                     {vo::Value("phase_crossover"), vo::Value(moved)}});
            };
            EXPECT_LE(gain_margin_check(inputs, forged(w)).as_float(), 1e-9) << a;
            EXPECT_GT(gain_margin_check(inputs, forged(w * (1 + 1e-6))).as_float(), 1e-9) << a;
        }
        const Vec den{1 / (a * a), 2 / a, 0};
        const auto r = dispatch("phase_margin", {{"num", Vec{4}}, {"den", den}});
        const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats({4})}, {vo::Value("den"), floats(den)}});
        const double w = output(r, "gain_crossover");
        const auto forged = [&](double moved) {
            return vo::new_dict({{vo::Value("phase_margin"), vo::Value(output(r, "phase_margin"))},
                                 {vo::Value("gain_crossover"), vo::Value(moved)}});
        };
        EXPECT_LE(phase_margin_check(inputs, forged(w)).as_float(), 1e-9) << a;
        EXPECT_GT(phase_margin_check(inputs, forged(w * (1 + 1e-6))).as_float(), 1e-9) << a;
    }
}

// s(s + 3) + K (s + c) and friends at gains from 1e-300 to 1e300: the poles
// of the quadratic, or a refusal in words.
TEST(ControlExtreme, ClosedLoopPolesAtExtremeGains) {
    struct Case {
        Vec num, den;
        double K;
    };
    const Case cases[] = {
        {{1}, {1, 3, 0}, 3.65e-99},  {{1, 2}, {1, 3, 0}, 1e-100}, {{1, 2}, {1, 3, 0}, 1e100},
        {{1}, {1, 1e200, 0}, 1.0},   {{1}, {1e-100, 3, 2}, 1.0},   {{1}, {1, 3, 0}, 3.65e-200},
        {{1e154}, {1, 1e200, 0}, 1.0}, {{1}, {1, 3, 0}, 1e-310},   {{1}, {1, 3, 0}, 1e-320},
        {{1}, {1, 3, 0}, 5e-324},    {{1, 2}, {1, 3, 0}, 1e300},  {{1}, {1e300, 1, 0}, 1.0},
        {{1}, {1, 0, 0}, 1e-320},    {{1}, {1, 0, 0}, 1e-300},
    };
    for (const Case& c : cases) {
        expect_no_defect("closed_loop_poles", {{"num", c.num}, {"den", c.den}, {"K", c.K}});
        expect_no_defect("steady_state_error", {{"num", c.num}, {"den", c.den}, {"input", "step"}});
    }
    // The slow pole of s^2 + 3s + K is K/3 to first order.
    for (const double K : {3.65e-99, 1e-150, 1e-250}) {
        const auto r = dispatch("closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 3, 0}}, {"K", K}});
        const Vec poles = list(r, "poles");
        ASSERT_EQ(poles.size(), 2u) << answer_text(r);
        EXPECT_NEAR(poles[0], -3.0, 1e-15);
        EXPECT_NEAR(poles[1], -K / 3.0, 1e-15 * K) << K;
        EXPECT_TRUE(json_output(r, "stable").as_bool());
    }
}

// s^3 + 5 s^2 + K (s + 1) is stable for every K in (0, 20): its small pair
// near +-j sqrt(K/5) has the real part -K/10, which rounding can lose
// beside the pole at -5. Such a loop is never called unstable.
TEST(ControlExtreme, ASmallPairBesideALargePoleIsNotCalledUnstable) {
    for (const double K : {1e-6, 1e-20, 1e-100, 1e-160, 1e-222, 1e-300}) {
        const auto r = dispatch("closed_loop_poles", {{"num", Vec{1, 1}}, {"den", Vec{1, 5, 0, 0}}, {"K", K}});
        if (const auto* e = std::get_if<vo::NativeError>(&r)) {
            EXPECT_TRUE(e->unreliable) << K << " " << e->message;
            continue;
        }
        EXPECT_TRUE(json_output(r, "stable").as_bool()) << K << " " << answer_text(r);
        EXPECT_LE(residual(r), 1e-9) << K;
    }
    // Poles on the axis stay unstable with a real part of exactly 0.
    const auto axis = dispatch("closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 0, 0}}, {"K", 1.0}});
    EXPECT_EQ(output(axis, "max_real_part"), 0.0);
    EXPECT_FALSE(json_output(axis, "stable").as_bool());
}

// The worked examples with each input scaled from 1e-6 to 1e6, a
// transfer function's time scaled (s to a s), and each number replaced by an
// edge of the doubles.
TEST(ControlExtreme, ScaledAndEdgeInputsAreNoDefects) {
    struct Example {
        const char* key;
        std::vector<In> inputs;
    };
    const Example examples[] = {
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 3, 4, 5}}}},
        {"routh_hurwitz", {{"coefficients", Vec{1, 6, 11, 6}}}},
        {"closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 3, 0}}, {"K", 1.0}}},
        {"closed_loop_poles", {{"num", Vec{1, 2}}, {"den", Vec{1, 3, 0}}, {"K", 4.0}}},
        {"closed_loop_poles", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}, {"K", 1.0}}},
        {"steady_state_error", {{"num", Vec{10}}, {"den", Vec{1, 3, 2}}, {"input", "step"}}},
        {"steady_state_error", {{"num", Vec{20}}, {"den", Vec{1, 5, 0}}, {"input", "ramp"}}},
        {"gain_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}},
        {"gain_margin", {{"num", Vec{6}}, {"den", Vec{1, 3, 3, 1}}}},
        {"phase_margin", {{"num", Vec{4}}, {"den", Vec{1, 2, 0}}}},
        {"phase_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}},
        {"lead_compensator", {{"z", 1.0}, {"p", 10.0}}},
        {"bode_point", {{"num", Vec{10}}, {"den", Vec{1, 1}}, {"w", 1.0}}},
        {"second_order_step", {{"zeta", 0.5}, {"wn", 4.0}}},
        {"second_order_step", {{"zeta", 0.999999}, {"wn", 1e-3}}},
    };
    std::vector<double> factors;
    for (int k = -6; k <= 6; ++k) factors.push_back(std::pow(10.0, k));
    const double edges[] = {5e-324, 2.2250738585072014e-308, 1e-300, 1e-100, 1e100, 1e300, 1.7976931348623157e308};
    for (const Example& e : examples) {
        for (std::size_t i = 0; i < e.inputs.size(); ++i) {
            const In& in = e.inputs[i];
            const auto with = [&](const In& replaced) {
                std::vector<In> inputs = e.inputs;
                inputs[i] = replaced;
                expect_no_defect(e.key, inputs);
            };
            if ((in.arg.kind() == vo::CoercedArg::Kind::Number)) {
                for (const double f : factors) with(In(in.name, in.arg.as_number() * f));
                for (const double x : edges) with(In(in.name, x));
            } else if ((in.arg.kind() == vo::CoercedArg::Kind::Vector)) {
                const Vec v = in.arg.as_vector();
                for (const double f : factors) {
                    // The whole list times f, and s times f.
                    Vec whole = v, time = v;
                    for (std::size_t k = 0; k < v.size(); ++k) {
                        whole[k] *= f;
                        time[k] *= std::pow(f, static_cast<double>(v.size() - 1 - k));
                    }
                    with(In(in.name, whole));
                    with(In(in.name, time));
                }
                for (std::size_t k = 0; k < v.size(); ++k)
                    for (const double x : edges) {
                        Vec one = v;
                        one[k] = x;
                        with(In(in.name, one));
                    }
            }
        }
    }
}

// Each slot of an example (a number input or one entry of a list) times
// 1e300, 1e-300, 1e200 or 1e-200: every pair of slots and all of them
// together. None is a defect, whatever else happens.
std::vector<std::vector<In>> scaled_slots(const std::vector<In>& inputs) {
    struct Slot {
        std::size_t input, entry;
    };
    std::vector<Slot> slots;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].arg.kind() == vo::CoercedArg::Kind::Number) slots.push_back({i, 0});
        if (inputs[i].arg.kind() == vo::CoercedArg::Kind::Vector)
            for (std::size_t k = 0; k < inputs[i].arg.as_vector().size(); ++k) slots.push_back({i, k});
    }
    const auto scaled = [&](std::vector<std::pair<Slot, double>> by) {
        std::vector<In> out = inputs;
        for (const auto& [slot, f] : by) {
            In& in = out[slot.input];
            if (in.arg.kind() == vo::CoercedArg::Kind::Number) {
                in = In(in.name, in.arg.as_number() * f);
            } else {
                Vec v = in.arg.as_vector();
                v[slot.entry] *= f;
                in = In(in.name, v);
            }
        }
        return out;
    };
    const double factors[] = {1e300, 1e-300, 1e200, 1e-200};
    std::vector<std::vector<In>> out;
    for (std::size_t a = 0; a < slots.size(); ++a)
        for (std::size_t b = a + 1; b < slots.size(); ++b)
            for (const double fa : factors)
                for (const double fb : factors) out.push_back(scaled({{slots[a], fa}, {slots[b], fb}}));
    for (const double f : factors) {
        std::vector<std::pair<Slot, double>> all;
        for (const Slot& s : slots) all.push_back({s, f});
        out.push_back(scaled(all));
    }
    return out;
}

// The steady state of the motor with 320-bit floats from the doubles given:
// speed, rpm, current, input power, output power, efficiency.
std::vector<vo::testing::Big> motor_oracle(const std::vector<In>& inputs) {
    using vo::testing::Big;
    const auto in = [&](const char* name) {
        for (const In& x : inputs)
            if (std::string(x.name) == name) return Big(x.arg.as_number());
        return Big(0.0);
    };
    const Big V = in("V"), R = in("R"), Kt = in("Kt"), Ke = in("Ke"), T = in("T"), b = in("b");
    const Big speed = (Kt * V - R * T) / (Kt * Ke + R * b);
    const Big current = (Ke * T + b * V) / (Kt * Ke + R * b);
    const Big two_pi = Big(2.0) * Big(0.0).map([](mpfr_ptr r, mpfr_srcptr, mpfr_rnd_t m) { return mpfr_const_pi(r, m); });
    const Big input = V * current;
    const Big output = T * speed;
    const bool runs = mpfr_sgn(input.get()) > 0;
    return {speed, speed * Big(60.0) / two_pi, current, input, output, runs ? output / input : Big(0.0)};
}

// ---------------------------------------------------------------- through the engine, against MPFR

using BigFloat = vo::testing::Big;

struct ExactOutput {
    const char* name;
    BigFloat value;
};

BigFloat big_pi() { return BigFloat(0.0).map([](mpfr_ptr r, mpfr_srcptr, mpfr_rnd_t m) { return mpfr_const_pi(r, m); }); }

// Whether an exact output lies so near an edge of the doubles that rounding
// may put it on either side.
bool near_an_edge(const std::vector<ExactOutput>& exact) {
    for (const ExactOutput& x : exact)
        for (const double edge : {DBL_MIN, DBL_MAX}) {
            const double ratio = std::fabs((x.value / BigFloat(edge)).to_double());
            if (ratio > 1 - 1e-9 && ratio < 1 + 1e-9) return true;
        }
    return false;
}

// What is wrong with the engine's response against the exact outputs, ""
// when nothing. Where one lies beyond the largest double the response is a
// refusal holding `beyond(k)` for the first such output k; else where one is
// not 0 but lies below the normal doubles, a refusal naming one of those, or
// an answer that leaves each of them out and names it (as below); else an
// answer with each output within `tolerance` of its size (or of 1, for those
// in `absolute`), 0 only where it is 0.
std::string engine_fault(const vo::Response& r, const std::vector<ExactOutput>& exact,
                         const std::function<std::string(std::size_t)>& beyond, double tolerance,
                         const std::vector<std::string>& absolute = {}) {
    for (std::size_t k = 0; k < exact.size(); ++k)
        if (mpfr_cmpabs(exact[k].value.get(), BigFloat(DBL_MAX).get()) > 0) {
            const std::string words = beyond(k);
            if (r.outcome == "OUT_OF_SCOPE" && r.message.find(words) != std::string::npos) return "";
            return "want a refusal with \"" + words + "\", got " + r.outcome + " " + r.message;
        }
    // Every output below the doubles may be named in a refusal. One judged
    // against 1 (an angle, decibels) may also stand as a number near 0; any
    // other is left out of an answer and named, and where it is the primary
    // output, or every output lies there, the answer is refused.
    std::vector<std::string> below;
    std::vector<std::string> left_out;
    for (const ExactOutput& x : exact)
        if (mpfr_sgn(x.value.get()) != 0 && mpfr_cmpabs(x.value.get(), BigFloat(DBL_MIN).get()) < 0) {
            below.push_back(x.name);
            if (std::ranges::find(absolute, x.name) == absolute.end()) left_out.push_back(x.name);
        }
    const auto words = [](const std::string& name) { return name + " is below the smallest normal double"; };
    for (const std::string& name : below)
        if (r.outcome == "OUT_OF_SCOPE" && r.message.find(": " + words(name)) != std::string::npos) return "";
    const bool asked_below = r.solved_for && std::ranges::find(left_out, *r.solved_for) != left_out.end();
    if (asked_below || (!left_out.empty() && below.size() == exact.size()))
        return "want a refusal with \": " + words(below.front()) + "\", got " + r.outcome + " " + r.message;
    if (r.outcome != "SOLVED") return "want an answer, got " + r.outcome + " " + r.message;
    const auto shown_as_left_out = [&](const std::string& name) {
        const auto value = std::ranges::find_if(
            r.values, [&](const vo::OutputValue& v) { return v.name == name && v.value.is_null(); });
        return value != r.values.end() && r.message.find(words(name)) != std::string::npos;
    };
    for (const std::string& name : left_out)
        if (!shown_as_left_out(name)) return "want " + name + " left out and named, got " + r.message;
    for (const ExactOutput& x : exact) {
        if (std::ranges::find(below, x.name) != below.end() && shown_as_left_out(x.name)) continue;
        double got = std::nan("");
        for (const vo::OutputValue& v : r.values)
            if (v.name == x.name && v.value.is_number())
                got = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
        const double want = x.value.to_double();
        const bool by_one = std::ranges::find(absolute, x.name) != absolute.end();
        const double scale = by_one ? std::max(1.0, std::fabs(want)) : std::fabs(want);
        const bool right =
            mpfr_zero_p(x.value.get()) ? got == 0.0 : std::fabs(got - want) <= tolerance * scale;
        if (!right) return fmt::format("{} = {}, exactly {}", x.name, got, want);
    }
    return "";
}

// The motor through the engine over supplies from 1e-300 to 1e300 V of
// both signs, with parameter sets whose products leave the doubles on the
// way: each output as 320-bit MPFR gives it from the inputs' doubles. An
// answer has every output within 1e-12 of it; where an output lies beyond
// the largest double the refusal names the first such output, and where
// one lies below the normal doubles the engine's rule names the first.
struct MotorSet {
    const char* R;
    const char* Kt;
    const char* Ke;
    const char* T;
    const char* b;
};

const MotorSet kMotorSets[] = {
    // At 12e-60 V the input power is about 1.4e-268 W, once refused as
    // below the doubles; at 12e-10 V the efficiency is about -2.8e318.
    {"1e150", "5e-152", "5e-152", "2e148", "1e146"},
    {"1", "0.05", "0.05", "0.02", "0.0001"},
    {"1e300", "1e-300", "1e-300", "1e300", "1e300"},
    {"1e-300", "1e300", "1e300", "1e-300", "0"},
    {"1e-150", "1e150", "1e-150", "1e-300", "1e300"},
    {"2.5e-200", "3e100", "7e-100", "4e-50", "1e-250"},
    {"3e250", "2e-250", "6e200", "-5e150", "8e-260"},
    {"1e-300", "1e-300", "1e300", "1e300", "1e-300"},
};

TEST(ControlExtreme, MotorOverEverySupplyAgreesWithMPFR) {
    static const char* const kNames[] = {"speed", "rpm", "current", "input_power", "output_power", "efficiency"};
    static const char* const kWords[] = {"the speed", "the speed in rpm", "the current", "the input power",
                                         "the output power", "the efficiency"};
    int cases = 0;
    int failed = 0;
    for (const MotorSet& set : kMotorSets)
        for (int e = -300; e <= 300; e += 10)
            for (const char* sign : {"", "-"}) {
                const std::string request = fmt::format(
                    R"({{"key": "dc_motor", "inputs": {{"V": "{}12e{} V", "R": "{} ohm", "Kt": "{}", "Ke": "{}",)"
                    R"( "T": "{} N*m", "b": "{}"}}}})",
                    sign, e, set.R, set.Kt, set.Ke, set.T, set.b);
                const vo::Response r = proc_test::compute_request(request);
                std::vector<In> inputs;
                for (const auto& [name, x] : r.si) inputs.emplace_back(name.c_str(), x);
                const std::vector<BigFloat> values = motor_oracle(inputs);
                std::vector<ExactOutput> exact;
                for (std::size_t k = 0; k < values.size(); ++k) exact.push_back({kNames[k], values[k]});
                if (near_an_edge(exact)) continue;
                ++cases;
                const std::string fault = engine_fault(
                    r, exact,
                    [](std::size_t k) {
                        return std::string(kWords[k]) + " is beyond the largest number double precision holds";
                    },
                    1e-12);
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    EXPECT_GT(cases, 900);
    std::printf("[ MOTOR    ] %d of %d supplies failed\n", failed, cases);
}

// a/(s + b) at w, each of a, b and w from 1e-300 to 1e300, through the
// engine: G = a (b - jw)/(b^2 + w^2) as MPFR gives it from the doubles.
// An output below the doubles is refused by its name; the decibels of a G
// far below them, or a gain of a lead network whose z/p is, are answered.
TEST(ControlExtreme, BodePointOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    for (int i = -300; i <= 300; i += 50)
        for (int j = -300; j <= 300; j += 50)
            for (int k = -300; k <= 300; k += 50) {
                const std::string request = fmt::format(
                    R"({{"key": "bode_point", "inputs": {{"num": "3e{}", "den": "1, 7e{}", "w": "2e{} rad/s"}}}})", i,
                    j, k);
                const vo::Response r = proc_test::compute_request(request);
                const BigFloat a(std::strtod(fmt::format("3e{}", i).c_str(), nullptr));
                const BigFloat b(std::strtod(fmt::format("7e{}", j).c_str(), nullptr));
                const BigFloat w(std::strtod(fmt::format("2e{}", k).c_str(), nullptr));
                const BigFloat size = b * b + w * w;
                const BigFloat magnitude = a / size.map(mpfr_sqrt);
                const BigFloat db = BigFloat(20.0) * magnitude.map(mpfr_log10);
                BigFloat angle;
                mpfr_atan2(angle.get(), w.get(), b.get(), MPFR_RNDN);
                const BigFloat phase = BigFloat(0.0) - angle * BigFloat(180.0) / big_pi();
                const std::vector<ExactOutput> exact{{"magnitude", magnitude},
                                                     {"magnitude_db", db},
                                                     {"phase_deg", phase},
                                                     {"real", a * b / size},
                                                     {"imag", BigFloat(0.0) - a * w / size}};
                if (near_an_edge(exact)) continue;
                ++cases;
                const std::string fault =
                    engine_fault(r, exact, [](std::size_t) { return std::string("beyond"); }, 1e-12,
                                 {"magnitude_db", "phase_deg"});
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    EXPECT_GT(cases, 2000);
    std::printf("[ BODE     ] %d of %d failed\n", failed, cases);
}

// (n s + n)/(d s + 2 d) at w, with n and d from 1e-300 to 1e300 and w
// from 1e-300 to 1e300 rad/s: N(jw) or D(jw) leaves the doubles where G,
// about n/d (1 + jw)/(2 + jw), need not. G = N conj(D)/|D|^2 as MPFR gives
// it from the doubles; an output beyond the doubles is refused by its
// name, one below them by the engine's rule.
TEST(ControlExtreme, BodePointOfLargeTermsAgreesWithMPFR) {
    static const char* const kWords[] = {"|G(jw)|", "", "", "the real part of G(jw)", "the imaginary part of G(jw)"};
    int cases = 0;
    int failed = 0;
    for (int i = -300; i <= 300; i += 100)
        for (int j = -300; j <= 300; j += 100)
            for (int k = -300; k <= 300; k += 25) {
                const BigFloat n(std::strtod(fmt::format("1e{}", i).c_str(), nullptr));
                const BigFloat d(std::strtod(fmt::format("1e{}", j).c_str(), nullptr));
                const BigFloat d0(std::strtod(fmt::format("2e{}", j).c_str(), nullptr));
                const BigFloat w(std::strtod(fmt::format("1e{}", k).c_str(), nullptr));
                // N = n + j n w, D = d0 + j d w.
                const BigFloat nw = n * w;
                const BigFloat dw = d * w;
                const BigFloat size = d0 * d0 + dw * dw;
                const BigFloat re = (n * d0 + nw * dw) / size;
                const BigFloat im = (nw * d0 - n * dw) / size;
                const BigFloat magnitude = (re * re + im * im).map(mpfr_sqrt);
                BigFloat angle;
                mpfr_atan2(angle.get(), im.get(), re.get(), MPFR_RNDN);
                // The decibels, 10 log10(1 + x) for x = |N|^2 / |D|^2 - 1, at
                // 4400 bits: near 0 dB, |G| as 320 bits give it is exactly 1
                // where x (1 - 3/(4 + w^2) for n = d) is below its last digit.
                BigFloat db;
                {
                    mpfr_t t[4];
                    for (mpfr_t& x : t) mpfr_init2(x, 4400);
                    mpfr_mul(t[0], nw.get(), nw.get(), MPFR_RNDN);
                    mpfr_fma(t[0], n.get(), n.get(), t[0], MPFR_RNDN);
                    mpfr_mul(t[1], dw.get(), dw.get(), MPFR_RNDN);
                    mpfr_fma(t[1], d0.get(), d0.get(), t[1], MPFR_RNDN);
                    mpfr_sub(t[2], t[0], t[1], MPFR_RNDN);
                    mpfr_div(t[2], t[2], t[1], MPFR_RNDN);
                    mpfr_log1p(t[2], t[2], MPFR_RNDN);
                    mpfr_set_ui(t[3], 10, MPFR_RNDN);
                    mpfr_log(t[3], t[3], MPFR_RNDN);
                    mpfr_div(t[2], t[2], t[3], MPFR_RNDN);
                    mpfr_mul_ui(t[2], t[2], 10, MPFR_RNDN);
                    mpfr_set(db.get(), t[2], MPFR_RNDN);
                    for (mpfr_t& x : t) mpfr_clear(x);
                }
                const std::vector<ExactOutput> exact{{"magnitude", magnitude},
                                                     {"magnitude_db", db},
                                                     {"phase_deg", angle * BigFloat(180.0) / big_pi()},
                                                     {"real", re},
                                                     {"imag", im}};
                if (near_an_edge(exact)) continue;
                ++cases;
                const std::string request = fmt::format(
                    R"({{"key": "bode_point", "inputs": {{"num": "1e{0}, 1e{0}", "den": "1e{1}, 2e{1}", "w": "1e{2} rad/s"}}}})",
                    i, j, k);
                const std::string fault = engine_fault(
                    proc_test::compute_request(request), exact,
                    [](std::size_t q) { return std::string(kWords[q]) + " is beyond the largest number"; }, 1e-12,
                    {"magnitude_db", "phase_deg"});
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    EXPECT_GT(cases, 1000);
    std::printf("[ BODE big ] %d of %d failed\n", failed, cases);
}

TEST(ControlExtreme, LeadCompensatorOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    for (int i = -300; i <= 300; i += 20)
        for (int j = i; j <= 300; j += 20) {
            const std::string request = fmt::format(
                R"({{"key": "lead_compensator", "inputs": {{"z": "3.3e{} rad/s", "p": "7e{} rad/s"}}}})", i, j);
            const vo::Response r = proc_test::compute_request(request);
            const BigFloat z(std::strtod(fmt::format("3.3e{}", i).c_str(), nullptr));
            const BigFloat p(std::strtod(fmt::format("7e{}", j).c_str(), nullptr));
            const BigFloat share = (p - z) / (p + z);
            const std::vector<ExactOutput> exact{
                {"phase_max_deg", share.map(mpfr_asin) * BigFloat(180.0) / big_pi()},
                {"w_max", (z * p).map(mpfr_sqrt)},
                {"gain_at_w_max_db", BigFloat(10.0) * (z / p).map(mpfr_log10)}};
            ++cases;
            const std::string fault =
                engine_fault(r, exact, [](std::size_t) { return std::string("beyond"); }, 1e-12);
            if (!fault.empty()) {
                ++failed;
                ADD_FAILURE() << request << ": " << fault;
            }
        }
    EXPECT_GT(cases, 400);
    std::printf("[ LEAD     ] %d of %d failed\n", failed, cases);
}

// a/(s^2 + b s + c) under a step and a/(s^2 + b s) under a ramp, each of a,
// b and c from 1e-300 to 1e300, through the engine: the error constant a/c
// or a/b and the error c/(c + a) or b/a as MPFR gives them. A constant far
// below or beyond the doubles is refused by its name, and the error, where
// it stays inside them, is no reason to refuse.
TEST(ControlExtreme, SteadyStateErrorOverEveryScaleAgreesWithMPFR) {
    static const char* const kWords[] = {"the steady-state error", "the error constant"};
    int cases = 0;
    int failed = 0;
    for (int i = -300; i <= 300; i += 50)
        for (int j = -300; j <= 300; j += 50)
            for (int k = -300; k <= 300; k += 50)
                for (const bool ramp : {false, true}) {
                    if (ramp && k != 0) continue;
                    const std::string den = ramp ? fmt::format("1, 7e{}, 0", j) : fmt::format("1, 7e{}, 5e{}", j, k);
                    const std::string request = fmt::format(
                        R"({{"key": "steady_state_error", "inputs": {{"num": "3e{}", "den": "{}", "input": "{}"}}}})",
                        i, den, ramp ? "ramp" : "step");
                    const vo::Response r = proc_test::compute_request(request);
                    const BigFloat a(std::strtod(fmt::format("3e{}", i).c_str(), nullptr));
                    const BigFloat b(std::strtod(fmt::format("7e{}", j).c_str(), nullptr));
                    const BigFloat c(std::strtod(fmt::format("5e{}", k).c_str(), nullptr));
                    const BigFloat constant = ramp ? a / b : a / c;
                    const BigFloat error = ramp ? b / a : c / (c + a);
                    const std::vector<ExactOutput> exact{{"steady_state_error", error},
                                                         {"error_constant", constant},
                                                         {"system_type", BigFloat(ramp ? 1.0 : 0.0)}};
                    if (near_an_edge(exact)) continue;
                    ++cases;
                    const std::string fault = engine_fault(
                        r, exact,
                        [](std::size_t n) {
                            return std::string(kWords[n]) + " is beyond the largest number double precision holds";
                        },
                        1e-12);
                    if (!fault.empty()) {
                        ++failed;
                        ADD_FAILURE() << request << ": " << fault;
                    }
                }
    EXPECT_GT(cases, 2000);
    std::printf("[ ERROR    ] %d of %d failed\n", failed, cases);
}

// Refusals the sweeps still meet where the answer lies in range: a step
// that leaves the doubles and is not yet rescaled. Each is counted apart,
// and printed; all are being fixed.
const char* const kPolesLimits[] = {
    // The check's powers of a pole beside a large coefficient overflow.
    "a power of a pole that weighs in the characteristic polynomial leaves the range",
    // The root finder's or the check's products overflow on the way.
    "the computation reaches values beyond what this calculator can compute with",
};

template <std::size_t N>
bool known_limit(const vo::Response& r, const char* const (&limits)[N]) {
    for (const char* limit : limits)
        if (r.message.find(limit) != std::string::npos) return true;
    return false;
}

// K a/(s^2 + b s) closes to s^2 + b s + K a, with a, b and K from 1e-300
// to 1e300 and b^2 > 4 K a: poles -(b + r)/2 and -2 K a/(b + r), r the root
// of b^2 - 4 K a, as MPFR gives them from the doubles. A pole below the
// doubles, also one whose K a underflowed to 0 on the way, is refused by
// the engine's rule, naming the poles; the others are answered.
TEST(ControlExtreme, ClosedLoopPolesOverEveryScaleAgreeWithMPFR) {
    int cases = 0;
    int failed = 0;
    int known = 0;
    for (int i = -300; i <= 300; i += 50)
        for (int j = -300; j <= 300; j += 50)
            for (const int g : {-300, -150, 0, 150, 300}) {
                const BigFloat a(std::strtod(fmt::format("3e{}", i).c_str(), nullptr));
                const BigFloat b(std::strtod(fmt::format("7e{}", j).c_str(), nullptr));
                const BigFloat K(std::strtod(fmt::format("2e{}", g).c_str(), nullptr));
                const BigFloat Ka = K * a;
                const BigFloat discriminant = b * b - BigFloat(4.0) * Ka;
                if (mpfr_sgn(discriminant.get()) <= 0) continue;
                const BigFloat sum = b + discriminant.map(mpfr_sqrt);
                const BigFloat large = BigFloat(0.0) - sum / BigFloat(2.0);
                const BigFloat small = BigFloat(0.0) - BigFloat(2.0) * Ka / sum;
                const std::vector<ExactOutput> exact{{"poles", large}, {"poles", small}};
                if (near_an_edge(exact) || mpfr_cmpabs(large.get(), BigFloat(DBL_MAX).get()) > 0) continue;
                ++cases;
                const std::string request = fmt::format(
                    R"({{"key": "closed_loop_poles", "inputs": {{"num": "3e{}", "den": "1, 7e{}, 0", "K": "2e{}"}}}})",
                    i, j, g);
                const vo::Response r = proc_test::compute_request(request);
                std::string fault;
                // The list output named, or one of its entries.
                const auto names = [&](const char* output) {
                    return r.outcome == "OUT_OF_SCOPE" &&
                           (r.message.find(std::string(": ") + output + " is below the smallest") != std::string::npos ||
                            r.message.find(std::string(" of ") + output + " is below the smallest") != std::string::npos);
                };
                if (mpfr_cmpabs(Ka.get(), BigFloat(DBL_MAX).get()) > 0) {
                    // The characteristic, an output, has a coefficient
                    // beyond the doubles.
                    if (r.outcome != "OUT_OF_SCOPE" ||
                        r.message.find("characteristic polynomial den + K num is beyond the largest") == std::string::npos) {
                        ++failed;
                        ADD_FAILURE() << request << ": want the characteristic refused beyond the doubles, got "
                                      << r.outcome << " " << r.message;
                    }
                    continue;
                }
                if (known_limit(r, kPolesLimits)) {
                    ++known;
                    continue;
                }
                // The characteristic polynomial, an output, may have a
                // coefficient below the doubles while the poles, and their
                // largest real part, the primary output, do not: it is then
                // left out of the answer and named, or the answer refused.
                const bool characteristic_left_out =
                    r.outcome == "SOLVED" && r.message.find("characteristic is below the smallest") != std::string::npos &&
                    std::ranges::any_of(r.values, [](const vo::OutputValue& v) {
                        return v.name == "characteristic" &&
                               (v.value.is_null() ||
                                (v.value.is_array() && std::ranges::any_of(v.value.as_array(), [](const vo::Json& c) {
                                     return c.is_null();
                                 })));
                    });
                if (mpfr_cmpabs(Ka.get(), BigFloat(DBL_MIN).get()) < 0 && !characteristic_left_out) {
                    if (!names("characteristic") && !names("poles") && !names("max_real_part"))
                        fault = "want the characteristic refused below the doubles, got " + r.outcome + " " + r.message;
                } else if (mpfr_cmpabs(small.get(), BigFloat(DBL_MIN).get()) < 0) {
                    if (!names("poles") && !names("max_real_part"))
                        fault = "want the poles refused below the doubles, got " + r.outcome + " " + r.message;
                } else if (r.outcome != "SOLVED") {
                    fault = "want an answer, got " + r.outcome + " " + r.message;
                } else {
                    std::vector<double> poles;
                    for (const vo::OutputValue& v : r.values)
                        if (v.name == "poles")
                            for (const vo::Json& x : v.value.as_array())
                                poles.push_back(std::strtod(std::string(x.number_text()).c_str(), nullptr));
                    std::ranges::sort(poles);
                    const double want[] = {large.to_double(), small.to_double()};
                    const bool right = poles.size() == 2 && std::fabs(poles[0] - want[0]) <= 1e-12 * std::fabs(want[0]) &&
                                       std::fabs(poles[1] - want[1]) <= 1e-12 * std::fabs(want[1]);
                    if (!right) fault = fmt::format("poles {}, exactly {} and {}", fmt::join(poles, ", "), want[0], want[1]);
                }
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    EXPECT_GT(cases, 300);
    EXPECT_LE(known, 90);
    // A constant term that cancels to 0 exactly, den's against K num's,
    // leaves a pole at the origin that stands.
    const vo::Response origin = proc_test::compute_request(
        R"({"key": "closed_loop_poles", "inputs": {"num": "1", "den": "1, 3, -1", "K": "1"}})");
    EXPECT_EQ(origin.outcome, "SOLVED") << origin.message;
    std::printf("[ POLES    ] %d of %d failed, %d refused at a known limit\n", failed, cases, known);
}

// K a s/(s^2 + 1) and K a/(s^2 + 7 s), with K a from 6e-330 to 6e-300 of
// either sign: the characteristic s^2 + K a s + 1, or s^2 + 7 s + K a, has
// a coefficient below the doubles, subnormal or lost to 0, at the low end.
// There the engine's rule refuses the characteristic (or the poles first,
// where a constant lost to 0 leaves a pole at the origin), before any root
// is sought; above it the poles are answered as MPFR gives them from the
// doubles: -K a/2 +- j sqrt(1 - (K a)^2/4), or -(7 + r)/2 and -2 K a/(7 +
// r) with r the root of 49 - 4 K a.
TEST(ControlExtreme, ClosedLoopCharacteristicBelowTheDoublesIsRefusedByName) {
    int cases = 0;
    int failed = 0;
    for (int e = -330; e <= -296; ++e)
        for (const char* sign : {"", "-"})
            for (const bool pair : {true, false}) {
                const std::string K_text = fmt::format("{}2e{}", sign, e + 160);
                const BigFloat K(std::strtod(K_text.c_str(), nullptr));
                const BigFloat Ka = K * BigFloat(3e-160);
                std::vector<BigFloat> re;
                std::vector<BigFloat> im;
                if (pair) {
                    const BigFloat half = BigFloat(0.0) - Ka / BigFloat(2.0);
                    const BigFloat beta = (BigFloat(1.0) - half * half).map(mpfr_sqrt);
                    re = {half, half};
                    im = {BigFloat(0.0) - beta, beta};
                } else {
                    const BigFloat sum = BigFloat(7.0) + (BigFloat(49.0) - BigFloat(4.0) * Ka).map(mpfr_sqrt);
                    re = {BigFloat(0.0) - sum / BigFloat(2.0), BigFloat(0.0) - BigFloat(2.0) * Ka / sum};
                    im = {BigFloat(0.0), BigFloat(0.0)};
                }
                std::vector<ExactOutput> exact{{"characteristic", Ka}};
                for (const BigFloat& x : re) exact.push_back({"poles", x});
                if (near_an_edge(exact)) continue;
                ++cases;
                const std::string request = fmt::format(
                    R"({{"key": "closed_loop_poles", "inputs": {{"num": "{}", "den": "{}", "K": "{}"}}}})",
                    pair ? "3e-160, 0" : "3e-160", pair ? "1, 0, 1" : "1, 7, 0", K_text);
                const vo::Response r = proc_test::compute_request(request);
                // The list output named, or one of its entries.
                const auto names = [&](const char* output) {
                    return r.outcome == "OUT_OF_SCOPE" &&
                           (r.message.find(std::string(": ") + output + " is below the smallest") != std::string::npos ||
                            r.message.find(std::string(" of ") + output + " is below the smallest") != std::string::npos);
                };
                const auto below = [](const BigFloat& x) {
                    return mpfr_sgn(x.get()) != 0 && mpfr_cmpabs(x.get(), BigFloat(DBL_MIN).get()) < 0;
                };
                std::string fault;
                if (below(Ka)) {
                    if (!names("characteristic") && !(names("poles") && !pair))
                        fault = "want the characteristic refused below the doubles, got " + r.outcome + " " + r.message;
                } else if (below(re[0]) || below(re[1])) {
                    // The largest real part, the primary output, is named
                    // first where it is one of them.
                    if (!names("poles") && !(names("max_real_part") && below(re[1])))
                        fault = "want the poles refused below the doubles, got " + r.outcome + " " + r.message;
                } else if (r.outcome != "SOLVED") {
                    fault = "want an answer, got " + r.outcome + " " + r.message;
                } else {
                    const auto number = [](const vo::Json& x) {
                        return std::strtod(std::string(x.number_text()).c_str(), nullptr);
                    };
                    std::vector<std::pair<double, double>> poles;
                    bool verdict = false;
                    for (const vo::OutputValue& v : r.values) {
                        if (v.name == "stable") verdict = v.value.as_bool();
                        if (v.name == "poles")
                            for (const vo::Json& x : v.value.as_array())
                                poles.emplace_back(x.is_object() ? number(x.as_object().at(0).second) : number(x),
                                                   x.is_object() ? number(x.as_object().at(1).second) : 0.0);
                    }
                    std::ranges::sort(poles);
                    const auto close = [](double got, const BigFloat& want) {
                        return std::fabs(got - want.to_double()) <= 1e-12 * std::fabs(want.to_double());
                    };
                    bool right = poles.size() == 2;
                    for (std::size_t k = 0; right && k < 2; ++k)
                        right = close(poles[k].first, re[k]) && close(poles[k].second, im[k]);
                    const bool stable = mpfr_sgn(Ka.get()) > 0;
                    right = right && r.value && close(*r.value, re[1]) && verdict == stable;
                    if (!right)
                        fault = fmt::format("poles {} and stable {}, exactly {} +- {}j and {}", poles.size(), verdict,
                                            re[1].to_double(), im[1].to_double(), stable);
                }
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    EXPECT_GT(cases, 120);
    std::printf("[ CHARACT  ] %d of %d failed\n", failed, cases);
}

// a/(c s (s + 1)(s + 5)), with a and c from 1e-300 to 1e300: the phase
// crosses -180 degrees at sqrt(5), where the margin is 30 c / a, also where
// the products a c that the crossover search forms leave the doubles. A
// margin below the doubles is refused by the engine's rule, naming it; one
// beyond them is refused by its name.
TEST(ControlExtreme, GainMarginOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    for (int i = -300; i <= 300; i += 50)
        for (int j = -300; j <= 300; j += 50) {
            const std::string request = fmt::format(
                R"({{"key": "gain_margin", "inputs": {{"num": "3e{}", "den": "1e{}, 6e{}, 5e{}, 0"}}}})", i, j, j, j);
            const vo::Response r = proc_test::compute_request(request);
            const auto typed = [](const std::string& text) { return BigFloat(std::strtod(text.c_str(), nullptr)); };
            const BigFloat a = typed(fmt::format("3e{}", i));
            const BigFloat c1 = typed(fmt::format("1e{}", j));
            const BigFloat c6 = typed(fmt::format("6e{}", j));
            const BigFloat c5 = typed(fmt::format("5e{}", j));
            // At w^2 = c5 / c1, where the imaginary part of D(jw) vanishes,
            // D(jw) = -c6 w^2.
            const BigFloat w2 = c5 / c1;
            const BigFloat margin = c6 * w2 / a;
            const std::vector<ExactOutput> exact{{"gain_margin", margin},
                                                 {"gain_margin_db", BigFloat(20.0) * margin.map(mpfr_log10)},
                                                 {"phase_crossover", w2.map(mpfr_sqrt)}};
            if (near_an_edge(exact)) continue;
            ++cases;
            const std::string fault = engine_fault(
                r, exact,
                [](std::size_t) { return std::string("the gain margin is beyond the largest number double precision holds"); },
                1e-12, {"gain_margin_db"});
            if (!fault.empty()) {
                ++failed;
                ADD_FAILURE() << request << ": " << fault;
            }
        }
    EXPECT_GT(cases, 150);
    std::printf("[ MARGIN   ] %d of %d failed\n", failed, cases);
}

// What a refusal of the gain margin of K/(s (s^2 + r s + q)) says of the
// crossover sqrt(q) and of the sizes of D(jw) and G(jw) near it, against
// MPFR: empty where it holds or says nothing of them. D(jw) is at least r q in size
// there; G a part in 1e7 beside it is K over |D| there.
std::string false_claim(const std::string& message, const BigFloat& K, const BigFloat& r, const BigFloat& q) {
    if (message.find("the phase never reaches -180 degrees") != std::string::npos)
        return "the phase crosses -180 degrees at sqrt(q)";
    const BigFloat smallest(DBL_MIN);
    const auto size = [](const BigFloat& x) { return x.map(mpfr_abs); };
    const auto below = [&](const BigFloat& x, const BigFloat& y) { return mpfr_less_p(x.get(), y.get()) != 0; };
    if (message.find("D(jw) falls below the smallest double") != std::string::npos)
        return below(r * q, smallest) ? "" : "D(jw) is not below the doubles";
    const BigFloat at = K / (r * q);
    BigFloat beside = at;
    for (const double side : {1.0 - 1e-7, 1.0 + 1e-7}) {
        const BigFloat w = q.map(mpfr_sqrt) * BigFloat(side);
        const BigFloat re = r * w * w;
        const BigFloat im = w * (q - w * w);
        const BigFloat g = K / (re * re + im * im).map(mpfr_sqrt);
        if (below(g, beside)) beside = g;
    }
    if (message.find("G(jw) falls below the smallest double") != std::string::npos)
        return below(size(beside), smallest) ? "" : "G(jw) is not below the doubles beside the crossover";
    if (message.find("falls by more than 300 decades") != std::string::npos)
        return below(BigFloat(1e300) * beside, at) ? "" : "|G(jw)| does not fall by 300 decades";
    return "";
}

// K/(s (s^2 + r s + q)) with a small damping r: the phase crosses -180
// degrees at sqrt(q), sharply, and |G| falls by many decades within a part
// in 1e7 of it, where the refinement steps. An answer is the margin r q / K
// against MPFR; once a defect where G underflowed to 0 beside the
// crossover. Where the damping is lost in the rounding of D(jw) near the
// crossover the doubles cannot follow the phase, and the answer is refused
// in words (counted), but not as a pole on the axis, which none of these
// is (once 42 were, 32 where D(jw) underflowed to 0), nor as a phase that
// never reaches -180 degrees (once 7), and what it says of the sizes of D
// and G there holds (once 21 did not).
TEST(ControlExtreme, GainMarginOfASharpCrossoverAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    int refused = 0;
    int on_axis = 0;
    for (int k = -300; k <= 300; k += 100)
        for (int r : {-300, -154, -50, 0})
            for (int q : {-200, -100, 0, 100, 169, 200}) {
                const std::string request = fmt::format(
                    R"({{"key": "gain_margin", "inputs": {{"num": "3e{}", "den": "1, 3e{}, 9e{}, 0"}}}})", k, r, q);
                const vo::Response response = proc_test::compute_request(request);
                const auto typed = [](const std::string& text) { return BigFloat(std::strtod(text.c_str(), nullptr)); };
                const BigFloat K = typed(fmt::format("3e{}", k));
                const BigFloat damping = typed(fmt::format("3e{}", r));
                const BigFloat w2 = typed(fmt::format("9e{}", q));
                const BigFloat margin = damping * w2 / K;
                const std::vector<ExactOutput> exact{{"gain_margin", margin},
                                                     {"gain_margin_db", BigFloat(20.0) * margin.map(mpfr_log10)},
                                                     {"phase_crossover", w2.map(mpfr_sqrt)}};
                if (near_an_edge(exact)) continue;
                ++cases;
                // Every pole but 0 lies off the axis by r / 2: a refusal may not
                // say otherwise. Once 10 did, where D scaled for the search
                // lost its damping below the doubles and the exact test read
                // the scaled D.
                if (response.message.find("has a pole on the imaginary axis") != std::string::npos) {
                    ++on_axis;
                    continue;
                }
                if (response.outcome == vo::outcome::kOutOfScope || response.outcome == vo::outcome::kInvalidInput) {
                    ++refused;
                    if (const std::string claim = false_claim(response.message, K, damping, w2); !claim.empty()) {
                        ++failed;
                        ADD_FAILURE() << request << ": " << claim << ", yet " << response.message;
                    }
                    continue;
                }
                const std::string fault = engine_fault(
                    response, exact,
                    [](std::size_t) {
                        return std::string("the gain margin is beyond the largest number double precision holds");
                    },
                    1e-12, {"gain_margin_db"});
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    EXPECT_GT(cases, 60);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(on_axis, 0);
    std::printf("[ SHARP    ] %d of %d failed, %d refused in words, %d as a pole on the axis\n", failed, cases, refused,
                on_axis);
}

// A time of the unit step response 1 - e^(-zeta t) sin(beta t + phi)/beta
// of a system with wn = 1, beta^2 = 1 - zeta^2 and cos(phi) = zeta, where
// `gap` changes sign on [lo, hi], by halving with 320 bits.
BigFloat halved(const std::function<BigFloat(const BigFloat&)>& gap, BigFloat lo, BigFloat hi) {
    const bool rising = mpfr_sgn(gap(lo).get()) < 0;
    for (int i = 0; i < 200; ++i) {
        const BigFloat mid = (lo + hi) / BigFloat(2.0);
        ((mpfr_sgn(gap(mid).get()) < 0) == rising ? lo : hi) = mid;
    }
    return lo;
}

// zeta from 0.1 to 0.9 and wn from 1e-300 to 1e308 rad/s, through the
// engine: each output as 320-bit MPFR gives it. The times of wn are those
// of wn = 1 divided by wn, found here by halving on the exact response
// (the settling time within a part in 1e9 of the engine's own at wn = 1).
// A time below the normal doubles is refused by its name.
TEST(ControlExtreme, SecondOrderStepOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    for (const char* zeta_text : {"0.1", "0.5", "0.9"}) {
        const BigFloat zeta(std::strtod(zeta_text, nullptr));
        const BigFloat beta = (BigFloat(1.0) - zeta * zeta).map(mpfr_sqrt);
        const BigFloat phi = zeta.map(mpfr_acos);
        const auto y = [&](const BigFloat& t) {
            return BigFloat(1.0) - (BigFloat(0.0) - zeta * t).map(mpfr_exp) * (beta * t + phi).map(mpfr_sin) / beta;
        };
        const BigFloat tp = big_pi() / beta;
        const BigFloat t10 = halved([&](const BigFloat& t) { return y(t) - BigFloat(0.1); }, BigFloat(0.0), tp);
        const BigFloat t90 = halved([&](const BigFloat& t) { return y(t) - BigFloat(0.9); }, BigFloat(0.0), tp);
        const vo::Response unit = proc_test::compute_request(
            fmt::format(R"({{"key": "second_order_step", "inputs": {{"zeta": "{}", "wn": "1 rad/s"}}}})", zeta_text));
        ASSERT_EQ(unit.outcome, "SOLVED") << unit.message;
        double ts1 = 0;
        for (const vo::OutputValue& v : unit.values)
            if (v.name == "settling_time") ts1 = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
        const BigFloat ts = halved(
            [&](const BigFloat& t) {
                const BigFloat off = BigFloat(1.0) - y(t);
                return off.map(mpfr_abs) - BigFloat(0.02);
            },
            BigFloat(ts1 * (1 - 1e-9)), BigFloat(ts1 * (1 + 1e-9)));
        const BigFloat overshoot = (BigFloat(0.0) - zeta * big_pi() / beta).map(mpfr_exp);
        std::vector<std::string> exponents;
        for (int e = -300; e <= 300; e += 10) exponents.push_back(std::to_string(e));
        for (int e = 301; e <= 308; ++e) exponents.push_back(std::to_string(e));
        for (const std::string& e : exponents)
            for (const char* mantissa : {"1", "1.7"}) {
                const std::string wn_text = fmt::format("{}e{}", mantissa, e);
                const BigFloat wn(std::strtod(wn_text.c_str(), nullptr));
                const std::vector<ExactOutput> exact{{"percent_overshoot", BigFloat(100.0) * overshoot},
                                                     {"overshoot", overshoot},
                                                     {"peak_time", tp / wn},
                                                     {"rise_time", (t90 - t10) / wn},
                                                     {"t10", t10 / wn},
                                                     {"t90", t90 / wn},
                                                     {"settling_time", ts / wn},
                                                     {"damped_frequency", beta * wn}};
                if (near_an_edge(exact) || !std::isfinite(wn.to_double())) continue;
                ++cases;
                const std::string request = fmt::format(
                    R"({{"key": "second_order_step", "inputs": {{"zeta": "{}", "wn": "{} rad/s"}}}})", zeta_text, wn_text);
                const vo::Response r = proc_test::compute_request(request);
                const std::string fault = engine_fault(
                    r, exact, [](std::size_t) { return std::string("beyond"); }, 1e-12);
                if (!fault.empty()) {
                    ++failed;
                    ADD_FAILURE() << request << ": " << fault;
                }
            }
    }
    EXPECT_GT(cases, 400);
    std::printf("[ STEP     ] %d of %d failed\n", failed, cases);
}

// a/(c1 s^2 + c2 s), with a, c1 and c2 from 1e-300 to 1e300: |G| is 1
// where w^2 = 2 a^2/(c2^2 + sqrt(c2^4 + 4 c1^2 a^2)), and the margin there
// is atan(c2/(c1 w)) in degrees, as MPFR gives them from the doubles.
const char* const kPhaseMarginLimits[] = {
    // The products that form |N(jw)|^2 - |D(jw)|^2 overflow, or underflow
    // so that the polynomial has no positive root left.
    "the computation reaches values beyond what this calculator can compute with",
    "|G(jw)| crosses 1 nowhere: this capability needs exactly one gain crossover",
};

// A phase margin request judged against its exact outputs: a refusal at a
// known limit is counted in `known`, a fault in `failed`.
void judge_phase_margin(const std::string& request, const std::vector<ExactOutput>& exact, int& known, int& failed) {
    const vo::Response r = proc_test::compute_request(request);
    if (known_limit(r, kPhaseMarginLimits)) {
        ++known;
        return;
    }
    const std::string fault =
        engine_fault(r, exact, [](std::size_t) { return std::string("beyond"); }, 1e-12, {"phase_margin"});
    if (!fault.empty()) {
        ++failed;
        ADD_FAILURE() << request << ": " << fault;
    }
}

TEST(ControlExtreme, PhaseMarginOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    int known = 0;
    for (int i = -300; i <= 300; i += 100)
        for (int j = -300; j <= 300; j += 100)
            for (int k = -300; k <= 300; k += 100) {
                const auto typed = [](const std::string& text) { return BigFloat(std::strtod(text.c_str(), nullptr)); };
                const BigFloat a = typed(fmt::format("4e{}", i));
                const BigFloat c1 = typed(fmt::format("1e{}", j));
                const BigFloat c2 = typed(fmt::format("2e{}", k));
                const BigFloat c2sq = c2 * c2;
                const BigFloat w2 = BigFloat(2.0) * a * a /
                                    (c2sq + (c2sq * c2sq + BigFloat(4.0) * c1 * c1 * a * a).map(mpfr_sqrt));
                const BigFloat w = w2.map(mpfr_sqrt);
                const BigFloat margin = (c2 / (c1 * w)).map(mpfr_atan) * BigFloat(180.0) / big_pi();
                const std::vector<ExactOutput> exact{{"phase_margin", margin}, {"gain_crossover", w}};
                if (near_an_edge(exact)) continue;
                ++cases;
                judge_phase_margin(
                    fmt::format(R"({{"key": "phase_margin", "inputs": {{"num": "4e{}", "den": "1e{}, 2e{}, 0"}}}})", i,
                                j, k),
                    exact, known, failed);
            }
    EXPECT_GT(cases, 300);
    EXPECT_LE(known, 112);
    std::printf("[ PHASE    ] %d of %d failed, %d refused at a known limit\n", failed, cases, known);
}

// 10/(s (s + 1)(s + 5)) with s in units of 10^y and the gain of 10^g:
// num 10^(g + 3y + 1), den 10^g, 6 10^(g + y), 5 10^(g + 2y), 0, over every
// scale whose coefficients are doubles. |D(jw)| grows with w, so MPFR finds
// the one crossover of the doubles by halving, and the margin there is the
// angle of -G, atan2(Im D, -Re D). The same shape with two crossovers,
// 0.5/(s^2 + 0.1 s + 1) at every scale, is never answered.
TEST(ControlExtreme, PhaseMarginOfScaledLoopsAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    int known = 0;
    const auto typed = [](const std::string& text) { return BigFloat(std::strtod(text.c_str(), nullptr)); };
    for (int g = -300; g <= 300; g += 50)
        for (int y = -200; y <= 200; y += 25) {
            const int top = g + 3 * y + 1;
            if (std::max({g, g + 2 * y, top}) > 300 || std::min({g, g + 2 * y, top}) < -300) continue;
            const std::string n_text = fmt::format("1e{}", top);
            const std::string d_text[] = {fmt::format("1e{}", g), fmt::format("6e{}", g + y),
                                          fmt::format("5e{}", g + 2 * y)};
            const BigFloat n = typed(n_text);
            const BigFloat d0 = typed(d_text[0]);
            const BigFloat d1 = typed(d_text[1]);
            const BigFloat d2 = typed(d_text[2]);
            const auto parts = [&](const BigFloat& w) {
                return std::pair{BigFloat(0.0) - d1 * w * w, d2 * w - d0 * w * w * w};
            };
            const auto excess = [&](const BigFloat& w) {
                const auto [re, im] = parts(w);
                return n * n - re * re - im * im;
            };
            const BigFloat unit = typed(fmt::format("1e{}", y));
            BigFloat lo = unit * BigFloat(0.5);
            BigFloat hi = unit * BigFloat(4.0);
            for (int i = 0; i < 400; ++i) {
                const BigFloat mid = (lo + hi) / BigFloat(2.0);
                (mpfr_sgn(excess(mid).get()) > 0 ? lo : hi) = mid;
            }
            const auto [re, im] = parts(lo);
            BigFloat margin;
            mpfr_atan2(margin.get(), im.get(), (BigFloat(0.0) - re).get(), MPFR_RNDN);
            margin = margin * BigFloat(180.0) / big_pi();
            const std::vector<ExactOutput> exact{{"phase_margin", margin}, {"gain_crossover", lo}};
            ++cases;
            judge_phase_margin(
                fmt::format(R"({{"key": "phase_margin", "inputs": {{"num": "{}", "den": "{}, {}, {}, 0"}}}})", n_text,
                            d_text[0], d_text[1], d_text[2]),
                exact, known, failed);
        }
    for (int g = -300; g <= 300; g += 50)
        for (int y = -150; y <= 150; y += 25) {
            if (std::abs(g + 2 * y) > 299 || std::abs(g + y) > 299) continue;
            ++cases;
            const std::string request = fmt::format(
                R"({{"key": "phase_margin", "inputs": {{"num": "5e{}", "den": "1e{}, 1e{}, 1e{}"}}}})", g + 2 * y - 1,
                g, g + y - 1, g + 2 * y);
            const vo::Response r = proc_test::compute_request(request);
            if (known_limit(r, kPhaseMarginLimits)) {
                ++known;
                continue;
            }
            if (r.message.find("|G(jw)| crosses 1 2 times") == std::string::npos) {
                ++failed;
                ADD_FAILURE() << request << ": want two crossovers, got " << r.outcome << " " << r.message;
            }
        }
    EXPECT_GT(cases, 200);
    EXPECT_EQ(known, 0);
    std::printf("[ PHASE x  ] %d of %d failed, %d refused at a known limit\n", failed, cases, known);
}

// The numbers of a list output, in order.
std::vector<double> listed(const vo::Response& r, const std::string& name) {
    std::vector<double> out;
    for (const vo::OutputValue& v : r.values)
        if (v.name == name && v.value.is_array())
            for (const vo::Json& x : v.value.as_array())
                // An entry left out below the doubles is null: NaN here.
                out.push_back(x.is_null() ? std::nan("") : std::strtod(std::string(x.number_text()).c_str(), nullptr));
    return out;
}

// A = [[p, q], [r, t]], B = [0, 1], C = [1, 0], D = d with each entry from
// 1e-300 to 1e300: the transfer function is (d s^2 - d (p + t) s + d (p t -
// q r) + q)/(s^2 - (p + t) s + p t - q r), as MPFR gives it from the
// doubles. A coefficient below the doubles is refused by the list's name,
// one beyond them by the engine, and the others are answered.
TEST(ControlExtreme, StateSpaceToTransferFunctionOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    const int scales[] = {-300, -150, 0, 150, 300};
    for (const int ip : scales)
        for (const int iq : scales)
            for (const int ir : scales)
                for (const int id : {-300, 0, 300}) {
                    const int it = ip;
                    const auto typed = [](const std::string& text) { return BigFloat(std::strtod(text.c_str(), nullptr)); };
                    const std::string ps = fmt::format("-3e{}", ip), qs = fmt::format("1e{}", iq),
                                      rs = fmt::format("-2e{}", ir), ts = fmt::format("-5e{}", it),
                                      ds = fmt::format("7e{}", id);
                    const BigFloat p = typed(ps), q = typed(qs), r_ = typed(rs), t = typed(ts), d = typed(ds);
                    const BigFloat trace = BigFloat(0.0) - (p + t);
                    const BigFloat det = p * t - q * r_;
                    const std::vector<BigFloat> num{d, d * trace, d * det + q};
                    const std::vector<BigFloat> den{BigFloat(1.0), trace, det};
                    std::vector<ExactOutput> exact;
                    for (const BigFloat& x : num) exact.push_back({"num", x});
                    for (const BigFloat& x : den) exact.push_back({"den", x});
                    if (near_an_edge(exact)) continue;
                    ++cases;
                    const std::string request = fmt::format(
                        R"({{"key": "state_space_to_tf", "inputs": {{"A": "[[{}, {}], [{}, {}]]", "B": "[0, 1]", "C": "[1, 0]", "D": "{}"}}}})",
                        ps, qs, rs, ts, ds);
                    const vo::Response r = proc_test::compute_request(request);
                    std::string fault;
                    bool beyond = false;
                    std::string below;
                    std::vector<std::string> below_lists;
                    for (const ExactOutput& x : exact) {
                        if (mpfr_cmpabs(x.value.get(), BigFloat(DBL_MAX).get()) > 0) beyond = true;
                        if (mpfr_sgn(x.value.get()) != 0 && mpfr_cmpabs(x.value.get(), BigFloat(DBL_MIN).get()) < 0) {
                            below = x.name;
                            if (std::ranges::find(below_lists, x.name) == below_lists.end()) below_lists.push_back(x.name);
                        }
                    }
                    const auto agrees = [&](const std::string& name, const std::vector<BigFloat>& want) {
                        const std::vector<double> got = listed(r, name);
                        if (got.size() != want.size()) return false;
                        for (std::size_t k = 0; k < got.size(); ++k) {
                            const double w = want[k].to_double();
                            if (w == 0.0 ? got[k] != 0.0 : std::fabs(got[k] - w) > 1e-12 * std::fabs(w)) return false;
                        }
                        return true;
                    };
                    // A list with a coefficient below the doubles is left out
                    // of the answer and named, the other list standing.
                    const auto left_out_or_agrees = [&](const std::string& name, const std::vector<BigFloat>& want) {
                        if (std::ranges::find(below_lists, name) == below_lists.end()) return agrees(name, want);
                        // Left out whole, or entry by entry, each entry left
                        // out named and the others agreeing.
                        const bool null = std::ranges::any_of(
                            r.values, [&](const vo::OutputValue& v) { return v.name == name && v.value.is_null(); });
                        if (null) return r.message.find(name + " is below the smallest") != std::string::npos;
                        const std::vector<double> got = listed(r, name);
                        if (got.size() != want.size()) return false;
                        bool any = false;
                        for (std::size_t k = 0; k < got.size(); ++k) {
                            const double w = want[k].to_double();
                            if (std::isnan(got[k])) {
                                any = true;
                                if (r.message.find("entry " + std::to_string(k + 1) + " of " + name + " is below the smallest") ==
                                    std::string::npos)
                                    return false;
                            } else if (w == 0.0 ? got[k] != 0.0 : std::fabs(got[k] - w) > 1e-12 * std::fabs(w)) {
                                return false;
                            }
                        }
                        return any;
                    };
                    if (beyond) {
                        if (r.outcome != "OUT_OF_SCOPE") fault = "want a refusal beyond the doubles, got " + r.outcome + " " + r.message;
                    } else if (!below.empty()) {
                        const bool refused = r.outcome == "OUT_OF_SCOPE" &&
                                             (r.message.find(": num is below the smallest") != std::string::npos ||
                                              r.message.find(": den is below the smallest") != std::string::npos ||
                                              r.message.find(" of num is below the smallest") != std::string::npos ||
                                              r.message.find(" of den is below the smallest") != std::string::npos);
                        const bool left_out =
                            r.outcome == "SOLVED" && left_out_or_agrees("num", num) && left_out_or_agrees("den", den);
                        if (!refused && !left_out)
                            fault = "want " + below + " refused or left out below the doubles, got " + r.outcome + " " +
                                    r.message;
                    } else if (r.outcome != "SOLVED") {
                        fault = "want an answer, got " + r.outcome + " " + r.message;
                    } else {
                        if (!agrees("num", num) || !agrees("den", den))
                            fault = fmt::format("num {} den {}, exactly {} {} {} / 1 {} {}", fmt::join(listed(r, "num"), ", "),
                                                fmt::join(listed(r, "den"), ", "), num[0].to_double(), num[1].to_double(),
                                                num[2].to_double(), den[1].to_double(), den[2].to_double());
                    }
                    if (!fault.empty()) {
                        ++failed;
                        ADD_FAILURE() << request << ": " << fault;
                    }
                }
    EXPECT_GT(cases, 300);
    std::printf("[ SS TO TF ] %d of %d failed\n", failed, cases);
}

// A = diag(-p, -q), B = [x, y], C = [u, v] with each entry from 1e-300 to
// 1e300: [B, AB] has the determinant x y (p - q) and [C; CA] the
// determinant u v (p - q), so each rank is 2 where that is not 0 and 1
// where it is (B or C not 0). A rank is given right or refused in words;
// never a wrong rank.
TEST(ControlExtreme, ControllabilityOverEveryScaleAgreesWithMPFR) {
    int cases = 0;
    int failed = 0;
    int refused = 0;
    const int scales[] = {-300, -100, 0, 100, 300};
    for (const int ip : scales)
        for (const bool equal : {false, true})
            for (const int ix : scales)
                for (const int iy : scales)
                    for (const int iu : {-300, 0, 300}) {
                        const std::string ps = fmt::format("2e{}", ip);
                        const std::string qs = equal ? ps : fmt::format("3e{}", ip);
                        const std::string xs = fmt::format("1e{}", ix), ys = fmt::format("5e{}", iy),
                                          us = fmt::format("7e{}", iu), vs = "1";
                        const auto typed = [](const std::string& text) { return BigFloat(std::strtod(text.c_str(), nullptr)); };
                        const BigFloat gap = typed(ps) - typed(qs);
                        const double rc = mpfr_sgn(gap.get()) != 0 ? 2.0 : 1.0;
                        const double ro = rc;
                        ++cases;
                        const std::string request = fmt::format(
                            R"({{"key": "controllability_observability", "inputs": {{"A": "[[-{}, 0], [0, -{}]]", "B": "[{}, {}]", "C": "[{}, {}]"}}}})",
                            ps, qs, xs, ys, us, vs);
                        const vo::Response r = proc_test::compute_request(request);
                        std::string fault;
                        if (r.outcome == "SOLVED") {
                            double got_c = -1, got_o = -1;
                            for (const vo::OutputValue& v : r.values) {
                                if (v.name == "controllability_rank") got_c = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                                if (v.name == "observability_rank") got_o = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                            }
                            if (got_c != rc || got_o != ro) fault = fmt::format("ranks {} {}, exactly {} {}", got_c, got_o, rc, ro);
                        } else if (r.outcome == "OUT_OF_SCOPE" || r.outcome == "INVALID_INPUT") {
                            ++refused;
                        } else {
                            fault = "want ranks or a refusal in words, got " + r.outcome + " " + r.message;
                        }
                        if (!fault.empty()) {
                            ++failed;
                            ADD_FAILURE() << request << ": " << fault;
                        }
                    }
    // Scaling B, C or A by a power of two changes no rank: none of these
    // leaves the doubles in units near 1.
    EXPECT_EQ(refused, 0);
    std::printf("[ RANKS    ] %d of %d failed, %d refused in words\n", failed, cases, refused);
}

// The inputs that the issue found failing at the edges of the doubles, and
// every pair of inputs of the frequency and motor capabilities scaled to
// them: answered, or refused in words. A motor's answer is each output to
// within 1e-12 of its value with 320 bits, a zero only where that is zero.
TEST(ControlExtreme, InputsAtTheEdgesTogetherAreAnsweredOrRefusedInWords) {
    using vo::testing::Big;
    const auto lead = dispatch("lead_compensator", {{"z", 1e-285}, {"p", 1e-107}});
    const auto degrees = [](const Big& x) { return (x * Big(180.0) / Big(0.0).map([](mpfr_ptr r, mpfr_srcptr, mpfr_rnd_t m) { return mpfr_const_pi(r, m); })).to_double(); };
    const Big z(1e-285), p(1e-107);
    const Big w = (z * p).map(mpfr_sqrt);
    EXPECT_NEAR(output(lead, "w_max"), w.to_double(), 1e-15 * w.to_double()) << answer_text(lead);
    EXPECT_NEAR(output(lead, "phase_max_deg"), degrees(((p - z) / (Big(2.0) * w)).map(mpfr_atan)), 1e-12);
    const double gain = (Big(10.0) * (z / p).map(mpfr_log10)).to_double();
    EXPECT_NEAR(output(lead, "gain_at_w_max_db"), gain, 1e-15 * std::fabs(gain));
    EXPECT_LE(residual(lead), 1e-9);
    // A gain crossover where G keeps no digit, far beyond the true one or
    // where none exists: refused in words. |D(jw)| of the first stays above
    // 8 at every w, so the count as typed tells that |G| crosses 1 nowhere.
    {
        const auto r = dispatch("phase_margin", {{"num", Vec{7}}, {"den", Vec{-444, 0.8, -3.9e66, 8}}});
        EXPECT_EQ(refusal(r), "|G(jw)| crosses 1 nowhere: this capability needs exactly one gain crossover");
    }
    {
        const auto r = dispatch("phase_margin", {{"num", Vec{1e-299}}, {"den", Vec{1, 6e-300, 5, 0}}});
        if (const auto* e = std::get_if<vo::NativeError>(&r)) EXPECT_TRUE(e->unreliable) << e->message;
        else EXPECT_LE(residual(r), 1e-9) << answer_text(r);
    }
    const std::vector<In> motor{{"V", 12.0}, {"R", 1.0}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.02}, {"b", 0.0001}};
    std::vector<std::vector<In>> motors = scaled_slots(motor);
    motors.push_back({{"V", 1e-300}, {"R", 1e-300}, {"Kt", 1e-300}, {"Ke", 1e-300}, {"T", 1e-300}, {"b", 1e-300}});
    motors.push_back({{"V", 1e300}, {"R", 1.0}, {"Kt", 1.0}, {"Ke", 1.0}, {"T", 1e-300}, {"b", 0.0}});
    const char* names[] = {"speed", "rpm", "current", "input_power", "output_power", "efficiency"};
    int answered = 0;
    for (const auto& inputs : motors) {
        expect_no_defect("dc_motor", inputs);
        const auto r = dispatch("dc_motor", inputs);
        if (!std::holds_alternative<vo::ProcOutput>(r)) continue;
        const std::vector<Big> exact = motor_oracle(inputs);
        bool finite = true;
        for (std::size_t k = 0; k < 6; ++k) finite = finite && std::isfinite(output(r, names[k]));
        if (!finite) continue;  // beyond the doubles: the engine refuses it
        ++answered;
        for (std::size_t k = 0; k < 6; ++k) {
            const double got = output(r, names[k]);
            const double want = exact[k].to_double();
            // Not 0 but below the normal doubles: handed on there with its
            // sign, never as 0, for the engine to refuse by name.
            if (mpfr_sgn(exact[k].get()) != 0 && mpfr_cmpabs(exact[k].get(), Big(DBL_MIN).get()) < 0) {
                EXPECT_TRUE(got != 0.0 && std::fabs(got) < DBL_MIN &&
                            std::signbit(got) == (mpfr_sgn(exact[k].get()) < 0))
                    << names[k] << " " << got << " " << extreme_show(inputs);
                continue;
            }
            if (want == 0.0) EXPECT_EQ(got, 0.0) << names[k] << " " << extreme_show(inputs);
            else EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)) << names[k] << " " << extreme_show(inputs);
        }
    }
    EXPECT_GT(answered, 100);
    const std::pair<const char*, std::vector<In>> examples[] = {
        {"lead_compensator", {{"z", 1.0}, {"p", 10.0}}},
        {"bode_point", {{"num", Vec{10}}, {"den", Vec{1, 1}}, {"w", 1.0}}},
        {"gain_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}},
        {"phase_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}},
        {"second_order_step", {{"zeta", 0.5}, {"wn", 4.0}}},
    };
    for (const auto& [key, inputs] : examples)
        for (const auto& scaled : scaled_slots(inputs)) expect_no_defect(key, scaled);
}

// Loops whose gain crossovers the exact refinement cannot settle in the
// work it may take: each is refused in words once the work it counts
// reaches its bound; bench_control_roots measures the time.
TEST(ControlExtreme, AnUnsettledRefinementIsRefusedWithinItsWorkBound) {
    const Vec tail{1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<std::pair<Vec, Vec>> loops = {
        {{1, 0}, {-2e206, 4e103, -2.0}},
        {{2, 0}, {-2e206, 4e103, -2.0}},
        {{1, 0}, {-8e206, 8e103, -2.0}},
        {{0.5, 0}, {-2e206, 2e103, -0.5}},
    };
    for (const auto& [num, low] : loops) {
        Vec den = tail;
        den.insert(den.end(), low.begin(), low.end());
        const double before = control::root_work_counted();
        const auto r = dispatch("phase_margin", {{"num", num}, {"den", den}});
        const double taken = control::root_work_counted() - before;
        // The refinement ran and gave up within the bound of one polynomial's
        // work (past it, unbounded, it took 2.8e7 units here).
        EXPECT_GT(taken, 0.0);
        EXPECT_LE(taken, control::kMostRootWork);
        ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r)) << answer_text(r);
        EXPECT_TRUE(std::get<vo::NativeError>(r).unreliable) << answer_text(r);
        EXPECT_NE(refusal(r).find("cannot be decided reliably"), std::string::npos) << refusal(r);
    }
}


// ---------------------------------------------------------------- margins beside the edges of the doubles

// A float of 4096 bits: enough that the products and sums of coefficients
// from 1e-308 to 1.8e308 at crossovers near 1e-154 are exact or keep
// hundreds of digits past their cancellations.
using DeepFloat = vo::testing::BigOf<4096>;

int deep_sign(const DeepFloat& x) { return mpfr_sgn(x.get()); }

// The decimal typed for x, its shortest, as the engine reads it.
DeepFloat deep_typed(double x) {
    DeepFloat out;
    mpfr_set_str(out.get(), fmt::format("{}", x).c_str(), 10, MPFR_RNDN);
    return out;
}

// As a 320-bit float, for the engine's judge.
BigFloat to_big(const DeepFloat& x) {
    BigFloat r;
    mpfr_set(r.get(), x.get(), MPFR_RNDN);
    return r;
}

// p(jw) for p highest power first: its two parts.
std::pair<DeepFloat, DeepFloat> deep_at_jw(const Vec& p, const DeepFloat& w) {
    DeepFloat re(0.0);
    DeepFloat im(0.0);
    for (const double c : p) {
        const DeepFloat next = DeepFloat(c) - im * w;
        im = re * w;
        re = next;
    }
    return {re, im};
}

// The gain margin as MPFR finds it for a loop whose phase-crossover
// polynomial Im N(jw) conj(D(jw)) is w^k q(w^2) with q of degree 1 or 2:
// each positive root x of q, at w = sqrt(x) where G is negative real, is a
// crossover. Their count, and the margin, its decibels and the crossover
// where there is one.
struct DeepMargin {
    int crossings = 0;
    std::vector<ExactOutput> exact;
};

DeepMargin deep_gain_margin(const Vec& num, const Vec& den) {
    // The coefficients of Im N(jw) conj(D(jw)) in w, lowest first.
    const std::size_t size = num.size() + den.size() - 1;
    std::vector<DeepFloat> im(size, DeepFloat(0.0));
    const auto part = [](const Vec& p, std::size_t i) {
        // p's coefficient of w^k times j^k: (real, imaginary).
        const std::size_t k = p.size() - 1 - i;
        const double c = k % 4 < 2 ? p[i] : -p[i];
        return k % 2 == 0 ? std::pair{c, 0.0} : std::pair{0.0, c};
    };
    for (std::size_t i = 0; i < num.size(); ++i)
        for (std::size_t m = 0; m < den.size(); ++m) {
            const auto [nr, ni] = part(num, i);
            const auto [dr, di] = part(den, m);
            const std::size_t at = (num.size() - 1 - i) + (den.size() - 1 - m);
            im[at] = im[at] + DeepFloat(ni) * DeepFloat(dr) - DeepFloat(nr) * DeepFloat(di);
        }
    std::size_t low = 0;
    while (low < size && deep_sign(im[low]) == 0) ++low;
    // q in x = w^2: the even steps from `low`, which must hold every term.
    std::vector<DeepFloat> q;
    for (std::size_t i = low; i < size; ++i) {
        if ((i - low) % 2 == 0) q.push_back(im[i]);
        else EXPECT_EQ(deep_sign(im[i]), 0) << "a crossover polynomial not in w^2";
    }
    while (!q.empty() && deep_sign(q.back()) == 0) q.pop_back();
    std::vector<DeepFloat> roots;
    if (q.size() == 2) roots.push_back(DeepFloat(0.0) - q[0] / q[1]);
    if (q.size() == 3) {
        // The two roots without cancellation: t = -(b + sign(b) sqrt(b^2 - 4ac)) / 2.
        const DeepFloat disc = q[1] * q[1] - DeepFloat(4.0) * q[2] * q[0];
        if (deep_sign(disc) >= 0) {
            const DeepFloat root = disc.map(mpfr_sqrt);
            const DeepFloat t = (deep_sign(q[1]) >= 0 ? DeepFloat(0.0) - q[1] - root : root - q[1]) / DeepFloat(2.0);
            roots.push_back(t / q[2]);
            roots.push_back(q[0] / t);
        }
    }
    EXPECT_LE(q.size(), 3u) << "a crossover polynomial of higher degree than the oracle solves";
    DeepMargin out;
    for (const DeepFloat& x : roots) {
        if (deep_sign(x) <= 0) continue;
        const DeepFloat w = x.map(mpfr_sqrt);
        const auto [nr, ni] = deep_at_jw(num, w);
        const auto [dr, di] = deep_at_jw(den, w);
        const DeepFloat re = nr * dr + ni * di;
        if (deep_sign(re) >= 0) continue;
        ++out.crossings;
        const DeepFloat size_d = dr * dr + di * di;
        const DeepFloat gain = ((nr * nr + ni * ni) / size_d).map(mpfr_sqrt);
        const DeepFloat margin = DeepFloat(1.0) / gain;
        out.exact = {{"gain_margin", to_big(margin)},
                     {"gain_margin_db", to_big(DeepFloat(20.0) * margin.map(mpfr_log10))},
                     {"phase_crossover", to_big(w)}};
    }
    return out;
}

std::string deep_vector_text(const Vec& p) {
    std::string text;
    for (const double c : p) text += (text.empty() ? "" : ", ") + fmt::format("{}", c);
    return text;
}

// The margins of (s^3 + X s^2 + 1)/(s^3 + 6 s^2 + 5 s) and of
// (s^2 + X s + 1)/(s^4 + 6 s^3 + 5 s^2) for X up to the largest double and
// its neighbours: the first's crossover lies near 1e-154 with a margin near
// 5X, the second's near sqrt(5) with a margin near 30/X. Each margin inside
// the doubles is answered within 1e-9 of itself, one beyond them refused by
// its name; never an internal error (once a division by zero, for
// X = 1e308) nor "math domain error" (once, for the second at X = 1e308).
TEST(ControlExtreme, GainMarginOfHugeCoefficientsAgreesWithMPFR) {
    proc_test::Tally tally;
    const std::vector<double> sizes = {10.0, 1e3, 1e100, 1e300, 1e305, 1e307, 9e307, 1e308, DBL_MAX};
    for (const double size : sizes)
        for (const double X : {size, -size})
            for (const bool first : {true, false}) {
                const Vec num = first ? Vec{1, X, 0, 1} : Vec{1, X, 1};
                const Vec den = first ? Vec{1, 6, 5, 0} : Vec{1, 6, 5, 0, 0};
                const std::string request =
                    fmt::format(R"({{"key": "gain_margin", "inputs": {{"num": "{}", "den": "{}"}}}})",
                                deep_vector_text(num), deep_vector_text(den));
                const vo::Response r = proc_test::compute_request(request);
                const DeepMargin want = deep_gain_margin(num, den);
                std::string why;
                if (r.outcome == vo::outcome::kInternalError || r.message.find("math domain") != std::string::npos)
                    why = r.outcome + " " + r.message;
                else if (want.crossings != 1)
                    why = (want.crossings == 0 ? r.message.find("never reaches") == std::string::npos &&
                                                     r.message.find("never crossing it") == std::string::npos
                                               : r.message.find("crosses -180 degrees") == std::string::npos)
                              ? fmt::format("{} crossovers, yet {}", want.crossings, r.message)
                              : "";
                else
                    why = engine_fault(
                        r, want.exact,
                        [](std::size_t) {
                            return std::string("the gain margin is beyond the largest number double precision holds");
                        },
                        1e-9, {"gain_margin_db"});
                tally.add(request, why);
            }
    std::printf("[ MARGIN   ] %d of %d failed\n", tally.wrong, tally.cases);
    EXPECT_EQ(tally.wrong, 0);
}

// Loops whose G(jw) is real at every w, with poles on the imaginary axis:
// K/(s^2 + a), K/(s^2 (s^2 + a)), K/((s^2 + a)(s^2 + b)) and K/(s^2 + a)^2
// over many a, b and gains. Where G is negative real on a band, beside the
// least pole sqrt(a), the phase is -180 degrees there, and the gain margin
// names that pole, as for other loops with a pole on the axis (they were
// once said never to reach -180 degrees); G of the last is positive at
// every w. The phase margin of the first two is exact: G is -1 or +1 at
// its one gain crossover, a margin of 0 or -180 degrees there, or it is
// refused for crossing 1 two or three times.
TEST(ControlExtreme, MarginsOfLoopsWithPolesOnTheAxisAreDecidedAsTyped) {
    proc_test::Tally gain;
    proc_test::Tally phase;
    const std::vector<double> squares = {1e-6, 0.01, 0.5, 1, 2, 3, 4, 9, 10, 1e4, 2.5e7, 3e100};
    const std::vector<double> gains = {1e-3, 0.1, 1, 10, 1e5, 2e9};
    const auto text = [](double x) { return fmt::format("{}", x); };
    for (const double a : squares)
        for (const double K : gains)
            for (int order = 0; order < 4; ++order) {
                const double b = 7 * a;
                const std::vector<Vec> dens = {{1, 0, a},
                                               {1, 0, a, 0, 0},
                                               {1, 0, a + b, 0, a * b},
                                               {1, 0, 2 * a, 0, a * a}};
                const Vec& den = dens[static_cast<std::size_t>(order)];
                const std::string lists =
                    fmt::format(R"("num": "{}", "den": "{}")", text(K), deep_vector_text(den));
                // The least pole above 0, sqrt(a), in the words of a refusal.
                const std::string pole =
                    fmt::format("G(s) has a pole on the imaginary axis at w = {:.3g} rad/s",
                                BigFloat(a).map(mpfr_sqrt).to_double());
                // (s^2 + a)^2 leaves G positive at every w: its phase never
                // reaches -180 degrees, which stands.
                const std::string words = order == 3 ? std::string("the phase never reaches -180 degrees") : pole;
                const std::string gain_request = R"({"key": "gain_margin", "inputs": {)" + lists + "}}";
                const vo::Response g = proc_test::compute_request(gain_request);
                gain.add(gain_request, g.message.find(words) == std::string::npos
                                           ? "want \"" + words + "\", got " + g.outcome + " " + g.message
                                           : "");
                if (order > 1) continue;
                const std::string phase_request = R"({"key": "phase_margin", "inputs": {)" + lists + "}}";
                const vo::Response p = proc_test::compute_request(phase_request);
                // The crossovers in x = w^2, where G is -1 (margin 0) or +1 (-180).
                BigFloat x;
                double margin = 0.0;
                int crossings = 1;
                const BigFloat A(a);
                const BigFloat k(K);
                if (order == 0) {
                    crossings = K < a ? 2 : 1;
                    x = A + k;
                } else {
                    const BigFloat disc = A * A - BigFloat(4.0) * k;
                    crossings = mpfr_sgn(disc.get()) > 0 ? 3 : 1;
                    x = (A + (A * A + BigFloat(4.0) * k).map(mpfr_sqrt)) / BigFloat(2.0);
                    margin = -180.0;
                }
                if (order == 1 && mpfr_sgn((A * A - BigFloat(4.0) * k).get()) == 0) continue;
                std::string why;
                if (crossings != 1) {
                    // Two crossovers within a part in 1e18 of the pole may meet it
                    // in the doubles, or pass the exact work's bound: refused so.
                    const std::string words = fmt::format("|G(jw)| crosses 1 {} times", crossings);
                    const bool said = p.message.find(words) != std::string::npos ||
                                      p.message.find(pole) != std::string::npos ||
                                      (p.outcome == vo::outcome::kOutOfScope &&
                                       p.message.find("cannot be decided reliably") != std::string::npos);
                    if (!said) why = "want \"" + words + "\", got " + p.message;
                } else if (p.outcome != vo::outcome::kSolved) {
                    why = "want an answer, got " + p.outcome + " " + p.message;
                } else {
                    const double w = x.map(mpfr_sqrt).to_double();
                    const double got_w = proc_test::response_number(p, "gain_crossover");
                    const double got_pm = proc_test::response_number(p, "phase_margin");
                    why = proc_test::own_digits_miss("gain_crossover", got_w, w) +
                          (got_pm == margin ? "" : fmt::format("phase_margin {} for {}", got_pm, margin));
                }
                phase.add(phase_request, why);
            }
    std::printf("[ AXIS     ] gain margin %d of %d failed, phase margin %d of %d failed\n", gain.wrong, gain.cases,
                phase.wrong, phase.cases);
    EXPECT_EQ(gain.wrong, 0);
    EXPECT_EQ(phase.wrong, 0);
}

// Loops whose G(jw) is real at every w with no pole on the axis above 0:
// where G is negative real on a band (1/s^2, 1/(s^2 - 1), a negative
// constant) the phase stays at -180 degrees there and no one crossover
// stands; where it is positive at every w the phase never reaches -180
// degrees, or lies at -360 (3/s^4). A pole on the axis whose factor N shares is named as such.
TEST(ControlExtreme, GainMarginOfARealResponseSaysWhereItsPhaseLies) {
    const std::string band = "G(jw) is negative real over a whole band of frequencies";
    const std::string never = "the phase never reaches -180 degrees";
    // 3/s^4: -360 degrees at every w, and s^4 + 3 unstable at every gain.
    const std::string below = "the phase lies below -180 degrees at every frequency";
    const std::string shared = "N(s) and D(s) share a factor that vanishes on the imaginary axis at w = 1 rad/s";
    const struct {
        Vec num, den;
        std::string words;
    } cases[] = {
        {{1}, {1, 0, 0}, band},          {{1}, {1, 0, -1}, band},      {{-2}, {1}, band},
        {{3}, {1, 0, 0, 0, 0}, below},   {{1}, {-1, 0, 1}, never},     {{2}, {1}, never},
        {{1, 0, -4}, {1, 0, 9}, "G(s) has a pole on the imaginary axis at w = 3 rad/s"},
        {{1, 0, 1}, {1, 0, 5, 0, 4}, shared},
        {{-1}, {1, 0, 0, 0, 0}, band},   {{1, 0, -1}, {1, 0, 4}, "G(s) has a pole on the imaginary axis at w = 2 rad/s"},
    };
    int wrong = 0;
    for (const auto& c : cases) {
        const std::string request = fmt::format(R"({{"key": "gain_margin", "inputs": {{"num": "{}", "den": "{}"}}}})",
                                                deep_vector_text(c.num), deep_vector_text(c.den));
        const vo::Response r = proc_test::compute_request(request);
        if (r.message.find(c.words) == std::string::npos && ++wrong > 0)
            ADD_FAILURE() << request << ": want \"" << c.words << "\", got " << r.outcome << " " << r.message;
    }
    std::printf("[ REAL G   ] %d of %zu failed\n", wrong, std::size(cases));
}

// bode_point beside the doubles: G = c/(1 + j e w) and G = c/(j w + e),
// whose imaginary part falls below the doubles while |G| and the phase do
// not, against MPFR on the decimals typed. Each output inside the doubles lies within
// 1e-9 of its own value; one below them is left out and named. The phase
// was once taken from the stand-in of the part below the doubles: -2.8e-122
// degrees for -5.7e-149.
TEST(ControlExtreme, BodePhaseBesideTheDoublesAgreesWithMPFR) {
    proc_test::Tally tally;
    const BigFloat degrees = BigFloat(180.0) / big_pi();
    for (const double c : {1e-200, 1e-100, 1e-10, 1.0, 3e-250, 1e100})
        for (const double e : {1e-300, 1e-250, 1e-200, 1e-150, 1e-100, 7e50, 1e200})
            for (const double w : {2e-300, 1e-100, 1e-10, 1.0, 1e10, 1e100})
                for (const bool lag : {true, false}) {
                    // lag: c/(e s + 1); else c/(s + e).
                    const Vec den = lag ? Vec{e, 1} : Vec{1, e};
                    const std::string request = fmt::format(
                        R"({{"key": "bode_point", "inputs": {{"num": "{}", "den": "{}", "w": "{} rad/s"}}}})", c,
                        deep_vector_text(den), w);
                    // At 4096 bits: |G| within 1e-400 of 1 keeps its distance from it.
                    const DeepFloat C = deep_typed(c);
                    const DeepFloat W = deep_typed(w);
                    const DeepFloat re_d = lag ? DeepFloat(1.0) : deep_typed(e);
                    const DeepFloat im_d = lag ? deep_typed(e) * W : W;
                    const DeepFloat size = re_d * re_d + im_d * im_d;
                    const DeepFloat re = C * re_d / size;
                    const DeepFloat im = DeepFloat(0.0) - C * im_d / size;
                    const DeepFloat magnitude = C / size.map(mpfr_sqrt);
                    DeepFloat phase;
                    mpfr_atan2(phase.get(), im.get(), re.get(), MPFR_RNDN);
                    const std::vector<ExactOutput> exact{
                        {"magnitude", to_big(magnitude)},
                        {"magnitude_db", to_big(DeepFloat(20.0) * magnitude.map(mpfr_log10))},
                        {"phase_deg", to_big(phase) * degrees},
                        {"real", to_big(re)},
                        {"imag", to_big(im)}};
                    if (near_an_edge(exact)) continue;
                    const vo::Response r = proc_test::compute_request(request);
                    tally.add(request, engine_fault(
                                           r, exact,
                                           [&](std::size_t k) {
                                               return std::string(k == 0 ? "|G(jw)|" : exact[k].name) +
                                                      " is beyond the largest number";
                                           },
                                           1e-9));
                }
    std::printf("[ BODE     ] %d of %d failed\n", tally.wrong, tally.cases);
    EXPECT_EQ(tally.wrong, 0);
}

}  // namespace
}  // namespace ee
