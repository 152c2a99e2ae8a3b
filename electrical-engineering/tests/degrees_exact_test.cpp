// Angles typed in degrees, through the full requests of polar_to_rectangular,
// complex_power and phasor_sum, against 4096-bit MPFR of the decimals as
// typed: every multiple of 30 degrees from -720 to 720, whole turns up to a
// billion degrees and other spellings of them (90.0, 9e1, -2.7e2), beside
// angles that are no such multiple. Where a cosine or sine is 0, 1/2 or 1 in
// size the answer holds it exactly: a part that is 0 as typed is 0, and a
// phase from a part that is 0 is exactly 0, 90, -90 or 180 degrees. Every
// other answer is judged within the rounding of the
// angle's conversion to radians, as before.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"
#include "procedures/ac/phasor.h"
#include "procedures/ac/power.h"
#include "sweep_sample.h"

namespace ee::proc_test::degrees_exact {
namespace {

constexpr mpfr_prec_t kBits = 4096;

// Every number of these tests at kBits.
struct Wide : WideFloat {
    Wide() : WideFloat(kBits) {}
};

// A real number worked out in MPFR: its nearest double, and whether it is
// exactly 0, 1/2 or 1 in size (within 2^-3500 of one relative to its scale,
// far below the distance of any other value these tests make: 1e-300
// degrees is about 2^-1000 of a turn, and its square 2^-2000).
struct Exact {
    double value = 0.0;
    bool simple = false;
    bool below = false;  // not 0, but below the normal doubles
};

Exact judged(Wide& x, const mpq_class& scale) {
    Wide gap, bound;
    mpfr_set_q(bound.get(), scale.get_mpq_t(), MPFR_RNDN);
    mpfr_mul_2si(bound.get(), bound.get(), -3500, MPFR_RNDN);
    Exact e;
    for (const double m : {0.0, 0.5, 1.0}) {
        mpq_class target = scale * mpq_class(m);
        mpfr_abs(gap.get(), x.get(), MPFR_RNDN);
        mpfr_sub_q(gap.get(), gap.get(), target.get_mpq_t(), MPFR_RNDN);
        if (mpfr_cmpabs(gap.get(), bound.get()) <= 0) {
            e.simple = true;
            e.value = m == 0.0 ? 0.0 : nearest_double(target) * (mpfr_sgn(x.get()) < 0 ? -1.0 : 1.0);
            return e;
        }
    }
    e.value = x.nearest();
    Wide least;
    mpfr_set_d(least.get(), DBL_MIN, MPFR_RNDN);
    e.below = mpfr_cmpabs(x.get(), least.get()) < 0;
    return e;
}

// scale times the cosine (or sine) of `degrees` as typed.
Exact on_circle(const mpq_class& degrees, const mpq_class& scale, bool sine) {
    Wide angle, c, s;
    mpfr_const_pi(angle.get(), MPFR_RNDN);
    const mpq_class half_turns = degrees / 180;
    mpfr_mul_q(angle.get(), angle.get(), half_turns.get_mpq_t(), MPFR_RNDN);
    mpfr_sin_cos(s.get(), c.get(), angle.get(), MPFR_RNDN);
    Wide& part = sine ? s : c;
    mpfr_mul_q(part.get(), part.get(), scale.get_mpq_t(), MPFR_RNDN);
    return judged(part, scale);
}

// An angle as typed into a request, and its decimal.
struct Angle {
    std::string text;
    mpq_class typed() const { return shortest_fraction(std::strtod(text.c_str(), nullptr)); }
    double value() const { return std::strtod(text.c_str(), nullptr); }
};

std::string decimal_text(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// Every multiple of 30 degrees from -720 to 720, whole turns up to 1e9
// degrees, and the same angles spelled otherwise.
std::vector<Angle> exact_angles() {
    std::vector<Angle> angles;
    for (int k = -24; k <= 24; ++k) angles.push_back({std::to_string(30 * k)});
    for (const char* t : {"1080", "-1080", "3600", "-36000", "36000000", "-99999990", "360000000", "999999720", "-999999720", "999999990",
                          "-999999930", "90.0", "9e1", "-2.7e2", "-270", "3.0e1", "1.5e2", "0.3e3", "7.2e2", "2.1e2",
                          "3.3e2", "-1.2e2", "6.0e1", "1.8e2", "-9.0e1", "3.6e2"})
        angles.push_back({t});
    return angles;
}

// Angles that are no multiple of 30 degrees, some a last digit away from one.
std::vector<Angle> other_angles() {
    std::vector<Angle> angles;
    for (const char* t : {"45", "4.5e1", "1", "0.5", "17.3", "-123.456", "29.999999999999996", "30.000000000000004",
                          "89.99999999999999", "90.00000000000001", "359.99", "1e-300", "1e-5", "719.9999999999999",
                          "-135", "225", "12345.678", "123456789.123", "-60.5"})
        angles.push_back({t});
    return angles;
}

// The request's answer, and its values by name.
struct Answer {
    vo::Response response;
    double get(const std::string& name) const {
        for (const vo::OutputValue& v : response.values)
            if (v.name == name && v.value.is_number())
                return std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
        return kNaN;
    }
    std::string text(const std::string& name) const {
        for (const vo::OutputValue& v : response.values)
            if (v.name == name && v.value.is_string()) return v.value.as_string();
        return "";
    }
};

Answer ask(const std::string& request) { return {compute_request(request)}; }

// Whether an output is left out of the answer: null, and named in its message
// as below the normal doubles.
bool left_out_of(const Answer& a, const std::string& name) {
    for (const vo::OutputValue& v : a.response.values)
        if (v.name == name && v.value.is_null())
            return a.response.message.find(name + " is below the smallest normal double") != std::string::npos;
    return false;
}

// One part against its exact value: exactly that double where it is 0, 1/2
// or 1 in size (a zero without a sign), else within `slack`. A part 1/2 or
// 1 in size that only `slack` can hold is given with `simple` cleared.
std::string part_wrong(const char* name, double got, const Exact& e, double slack) {
    if (e.simple) {
        if (got != e.value || (got == 0.0 && std::signbit(got)))
            return std::string(name) + " " + decimal_text(got) + ", not " + decimal_text(e.value);
        return "";
    }
    if (!(std::fabs(got - e.value) <= slack))
        return std::string(name) + " " + decimal_text(got) + ", not " + decimal_text(e.value);
    return "";
}

// The rounding of an angle's conversion to radians and of its cosine and
// sine, in units of the magnitude: what the answers at other angles carry.
double angle_slack(double degrees) { return (8.0 + 4.0 * std::fabs(degrees) * M_PI / 180.0) * 0x1p-53; }

// ---------------------------------------------------------------- polar_to_rectangular

std::string polar_wrong(const std::string& magnitude, const Angle& angle) {
    const Answer a = ask(R"({"key":"polar_to_rectangular","inputs":{"magnitude":")" + magnitude +
                         R"(","angle_deg":")" + angle.text + R"("},"target":null})");
    const mpq_class M = shortest_fraction(std::strtod(magnitude.c_str(), nullptr));
    const Exact x = on_circle(angle.typed(), M, false), y = on_circle(angle.typed(), M, true);
    // A part that is not 0 but lies below the normal doubles is refused by
    // name, or left out of the answer and named beside the part that stands.
    if ((x.below || y.below) && a.response.outcome == "OUT_OF_SCOPE") return "";
    if (a.response.outcome != "SOLVED") return a.response.outcome + " " + a.response.message;
    if (x.below != left_out_of(a, "real") || y.below != left_out_of(a, "imag")) return "answered a part below the doubles";
    const double slack = M.get_d() * angle_slack(angle.value());
    std::string why = x.below ? "" : part_wrong("real", a.get("real"), x, slack);
    if (why.empty() && !y.below) why = part_wrong("imag", a.get("imag"), y, slack);
    return why;
}

TEST(DegreesExact, PolarToRectangularAtEveryTwelfthOfATurn) {
    Tally exact, other;
    for (const char* M : {"5", "10", "20", "1", "0.1", "3.7e-7", "7e200", "2.5e-300"}) {
        for (const Angle& angle : exact_angles()) exact.add(std::string(M) + " at " + angle.text, polar_wrong(M, angle));
        for (const Angle& angle : other_angles()) {
            // 2.5e-300 sin(1e-300 degrees) lies below the least subnormal,
            // where the product itself gives 0: no angle's doing.
            if (std::strtod(M, nullptr) < 1e-100 && angle.value() < 1e-100) continue;
            other.add(std::string(M) + " at " + angle.text, polar_wrong(M, angle));
        }
    }
    EXPECT_EQ(exact.wrong, 0) << "of " << exact.cases << " at multiples of 30 degrees";
    EXPECT_EQ(other.wrong, 0) << "of " << other.cases << " at other angles";
}

// ---------------------------------------------------------------- complex_power

std::string power_wrong(const Decimal& V, const Decimal& V_phase, const Decimal& I, const Decimal& I_phase) {
    const Answer a = ask(R"({"key":"complex_power","inputs":{"V":")" + V.text() + R"( V","V_phase":")" +
                         V_phase.text() + R"(","I":")" + I.text() + R"( A","I_phase":")" + I_phase.text() +
                         R"("},"target":null})");
    if (a.response.outcome != "SOLVED") return a.response.outcome + " " + a.response.message;
    const mpq_class VI = V.exact() * I.exact();
    const mpq_class gap = shortest_fraction(V_phase.typed()) - shortest_fraction(I_phase.typed());
    const Exact P = on_circle(gap, VI, false);
    const Exact Q = on_circle(gap, VI, true);
    Exact pf = on_circle(gap, 1, false);
    const double slack = angle_slack(std::fabs(V_phase.typed()) + std::fabs(I_phase.typed()));
    // With the voltage at 0 a part 1/2 or 1 in size is V I times that, one
    // rounding of the doubles' product; off the axis it passes through the
    // other cosines and sines, and is judged within their rounding. A zero
    // is exact everywhere.
    const auto of_product = [&](Exact e) {
        if (!e.simple || e.value == 0.0) return e;
        if (V_phase.typed() != 0.0) return Exact{e.value, false};
        const double sign_and_size = e.value / std::fabs(nearest_double(VI));
        return Exact{V.typed() * I.typed() * sign_and_size, true};
    };
    std::string why = part_wrong("P", a.get("P"), of_product(P), slack * VI.get_d());
    if (why.empty()) why = part_wrong("Q", a.get("Q"), of_product(Q), slack * VI.get_d());
    // P / |S| with |S| computed: exact only where it is 0.
    if (pf.value != 0.0) pf.simple = false;
    if (why.empty()) why = part_wrong("power_factor", a.get("power_factor"), pf, slack);
    const double S = a.get("S");
    if (why.empty() && !(std::fabs(S - nearest_double(VI)) <= 1e-15 * S)) why = "S " + decimal_text(S);
    const std::string nature = Q.value == 0.0 ? "unity" : Q.value > 0.0 ? "lagging" : "leading";
    if (why.empty() && a.text("nature") != nature) why = "nature " + a.text("nature");
    return why;
}

// The current's phase the gap behind the voltage's, for voltage phases at
// and off the axes and sizes over many decades.
TEST(DegreesExact, ComplexPowerAtEveryTwelfthOfATurnBetweenThePhases) {
    const Decimal sizes[][2] = {{{230, 0}, {10, 0}}, {{1, -1}, {3, -1}}, {{7, -5}, {3, 4}}, {{12, 100}, {5, -101}}};
    const Decimal V_phases[] = {{0, 0}, {45, 0}, {-175, -1}, {30, 0}, {-1234, -2}, {1, -7}};
    Tally exact, other;
    std::size_t swept = 0;
    for (const auto& [V, I] : sizes)
        for (const Decimal& V_phase : V_phases) {
            const auto run = [&](Tally& tally, const Angle& gap) {
                if (!sweep::taken(swept++)) return;
                const Decimal g = {static_cast<std::int64_t>(std::llround(gap.value() * 1e4)), -4};
                if (std::fabs(gap.value()) > 1e9 || g.typed() != gap.value()) return;
                const Decimal I_phase = decimal_sum(V_phase, {-g.mantissa, g.exponent});
                // Near 1e9 degrees one rounding of an angle in radians is
                // about 2e-9 of a radian, and the check withholds many
                // answers, at any gap; beyond 1e9 an angle is refused.
                if (std::fabs(I_phase.typed()) > 1e8) return;
                tally.add(V.text() + " at " + V_phase.text() + ", " + I.text() + " at " + I_phase.text(),
                          power_wrong(V, V_phase, I, I_phase));
            };
            for (const Angle& gap : exact_angles()) run(exact, gap);
            for (const Angle& gap : other_angles()) run(other, gap);
        }
    EXPECT_GT(exact.cases, 1000 / static_cast<int>(sweep::kSanitizedStride));
    EXPECT_EQ(exact.wrong, 0) << "of " << exact.cases << " with phases a multiple of 30 degrees apart";
    EXPECT_EQ(other.wrong, 0) << "of " << other.cases << " with other gaps";
}

// ---------------------------------------------------------------- phasor_sum

// The sum of the phasors as typed, each part and its size judged as above;
// the phase, where a part is 0, exactly 0, 90, -90 or 180 degrees.
std::string sum_wrong(const std::vector<double>& amplitudes, const std::vector<double>& phases) {
    std::string a_text, p_text;
    for (std::size_t k = 0; k < amplitudes.size(); ++k) {
        a_text += (k ? ", " : "") + decimal_text(amplitudes[k]);
        p_text += (k ? ", " : "") + decimal_text(phases[k]);
    }
    const Answer a = ask(R"({"key":"phasor_sum","inputs":{"amplitudes":")" + a_text + R"(","phases_deg":")" + p_text +
                         R"("},"target":null})");
    Wide re, im, c, s, angle, pi, size;
    mpfr_set_zero(re.get(), 1);
    mpfr_set_zero(im.get(), 1);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    mpq_class total = 0;
    double largest_phase = 0.0;
    for (std::size_t k = 0; k < amplitudes.size(); ++k) {
        const mpq_class amplitude = shortest_fraction(amplitudes[k]);
        const mpq_class half_turns = shortest_fraction(phases[k]) / 180;
        mpfr_mul_q(angle.get(), pi.get(), half_turns.get_mpq_t(), MPFR_RNDN);
        mpfr_sin_cos(s.get(), c.get(), angle.get(), MPFR_RNDN);
        mpfr_mul_q(c.get(), c.get(), amplitude.get_mpq_t(), MPFR_RNDN);
        mpfr_mul_q(s.get(), s.get(), amplitude.get_mpq_t(), MPFR_RNDN);
        mpfr_add(re.get(), re.get(), c.get(), MPFR_RNDN);
        mpfr_add(im.get(), im.get(), s.get(), MPFR_RNDN);
        total += amplitude;
        largest_phase = std::fmax(largest_phase, std::fabs(std::fmod(phases[k], 360.0)));
    }
    mpfr_hypot(size.get(), re.get(), im.get(), MPFR_RNDN);
    // Only a part that is 0 counts as simple here: the others are sums.
    const Exact x = judged(re, total), y = judged(im, total);
    const Exact real{x.value, x.simple && x.value == 0.0}, imag{y.value, y.simple && y.value == 0.0};
    // A part that is not 0 but lies below the normal doubles is refused by
    // name, or left out of the answer and named beside the parts that stand.
    if ((x.below || y.below) && a.response.outcome == "OUT_OF_SCOPE") return "";
    if (a.response.outcome != "SOLVED") return a.response.outcome + " " + a.response.message;
    if (x.below != left_out_of(a, "real") || y.below != left_out_of(a, "imag")) return "answered a part below the doubles";
    const double slack = total.get_d() * (amplitudes.size() + 1) * angle_slack(largest_phase);
    std::string why = x.below ? "" : part_wrong("real", a.get("real"), real, slack);
    if (why.empty() && !y.below) why = part_wrong("imag", a.get("imag"), imag, slack);
    const double amplitude = a.get("amplitude");
    if (why.empty() && !(std::fabs(amplitude - size.nearest()) <= slack)) why = "amplitude " + decimal_text(amplitude);
    const double phase = a.get("phase_deg");
    if (!why.empty() || amplitude == 0.0) return why;
    if (!(phase > -180.0 && phase <= 180.0)) return "phase " + decimal_text(phase) + " outside (-180, 180]";
    // The exact phase where a part is 0.
    double exact_phase = kNaN;
    if (imag.simple) exact_phase = real.value > 0 ? 0.0 : 180.0;
    if (real.simple) exact_phase = imag.value > 0 ? 90.0 : -90.0;
    if (!std::isnan(exact_phase)) return phase == exact_phase ? "" : "phase " + decimal_text(phase);
    const double expected = std::atan2(imag.value, real.value) * 180.0 / M_PI;
    return std::fabs(phase - expected) <= 1e-9 ? "" : "phase " + decimal_text(phase);
}

// For each angle t: 100 at 0 and 50 at t; t and -t; t and 180 - t; t and
// 360 - t; t and t + 180 beside 5 at t + 90; a triangle about t beside 3 at
// t + 90. Whole sums that cancel are left to the tests of cancelling sums.
TEST(DegreesExact, PhasorSumsAtEveryTwelfthOfATurn) {
    Tally exact, other;
    const auto run = [](Tally& tally, const std::vector<Angle>& angles) {
        for (const Angle& angle : angles) {
            const double t = angle.value();
            if (std::fabs(t) > 1e8) continue;
            const std::vector<std::pair<std::vector<double>, std::vector<double>>> sums = {
                {{100, 50}, {0, t}},
                {{10, 10}, {t, -t}},
                {{10, 10}, {t, 180 - t}},
                {{10, 10}, {t, 360 - t}},
                {{10, 10, 5}, {t, t + 180, t + 90}},
                {{10, 10, 10, 3}, {t, t + 120, t + 240, t + 90}},
                {{0.1, 0.7}, {t, t + 90}},
            };
            for (const auto& [a, p] : sums) {
                std::string what;
                for (std::size_t k = 0; k < a.size(); ++k)
                    what += (k ? ", " : "") + decimal_text(a[k]) + " at " + decimal_text(p[k]);
                tally.add(what, sum_wrong(a, p));
            }
        }
    };
    run(exact, exact_angles());
    run(other, other_angles());
    EXPECT_EQ(exact.wrong, 0) << "of " << exact.cases << " at multiples of 30 degrees";
    EXPECT_EQ(other.wrong, 0) << "of " << other.cases << " at other angles";
}

// ---------------------------------------------------------------- the reported answers

TEST(DegreesExact, TheReportedAnswers) {
    struct Case {
        std::string request;
        std::vector<std::pair<std::string, double>> values;
    };
    const Case cases[] = {
        {R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"0","I":"10 A","I_phase":"-90"},"target":null})",
         {{"P", 0.0}, {"Q", 2300.0}, {"S", 2300.0}, {"power_factor", 0.0}}},
        {R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"45","I":"10 A","I_phase":"45"},"target":null})",
         {{"Q", 0.0}, {"S", 2300.0}, {"power_factor", 1.0}}},
        {R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"0","I":"10 A","I_phase":"180"},"target":null})",
         {{"P", -2300.0}, {"Q", 0.0}, {"power_factor", -1.0}}},
        {R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"45","I":"10 A","I_phase":"-45"},"target":null})",
         {{"P", 0.0}, {"power_factor", 0.0}}},
        {R"({"key":"complex_power","inputs":{"V":"230 V","V_phase":"0","I":"10 A","I_phase":"-30"},"target":null})",
         {{"P", 1991.858428704209}, {"Q", 1150.0}, {"S", 2300.0}}},
        {R"({"key":"polar_to_rectangular","inputs":{"magnitude":"5","angle_deg":"90"},"target":null})",
         {{"real", 0.0}, {"imag", 5.0}}},
        {R"({"key":"polar_to_rectangular","inputs":{"magnitude":"10","angle_deg":"-30"},"target":null})",
         {{"real", 8.660254037844387}, {"imag", -5.0}}},
        {R"({"key":"polar_to_rectangular","inputs":{"magnitude":"20","angle_deg":"60"},"target":null})",
         {{"real", 10.0}}},
        {R"({"key":"polar_to_rectangular","inputs":{"magnitude":"5","angle_deg":"-180"},"target":null})",
         {{"real", -5.0}, {"imag", 0.0}}},
        {R"({"key":"phasor_sum","inputs":{"amplitudes":"100, 50","phases_deg":"0, 180"},"target":null})",
         {{"amplitude", 50.0}, {"phase_deg", 0.0}, {"real", 50.0}, {"imag", 0.0}}},
        {R"({"key":"phasor_sum","inputs":{"amplitudes":"10, 10","phases_deg":"60, 120"},"target":null})",
         {{"phase_deg", 90.0}, {"real", 0.0}}},
        {R"({"key":"phasor_sum","inputs":{"amplitudes":"10, 10","phases_deg":"150, 210"},"target":null})",
         {{"phase_deg", 180.0}, {"imag", 0.0}}},
        {R"({"key":"phasor_sum","inputs":{"amplitudes":"10, 10","phases_deg":"120, 240"},"target":null})",
         {{"amplitude", 10.0}, {"phase_deg", 180.0}, {"real", -10.0}, {"imag", 0.0}}},
        {R"({"key":"phasor_sum","inputs":{"amplitudes":"3, 4","phases_deg":"0, 90"},"target":null})",
         {{"amplitude", 5.0}, {"real", 3.0}, {"imag", 4.0}}},
    };
    int wrong = 0;
    for (const Case& c : cases) {
        const Answer a = ask(c.request);
        EXPECT_EQ(a.response.outcome, "SOLVED") << c.request;
        for (const auto& [name, value] : c.values) {
            const double got = a.get(name);
            const bool right = got == value && std::signbit(got) == std::signbit(value);
            wrong += right ? 0 : 1;
            EXPECT_TRUE(right) << c.request << ": " << name << " " << decimal_text(got) << ", not " << value;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------- the self-checks

// The checks pass the answer at each angle and fail it with any one output
// moved by 4e-9 of its scale (the magnitude, V I, the amplitudes' total,
// half a turn): both directions of a point, the power's four numbers, the
// sum's amplitude and phase.
TEST(DegreesExact, SelfChecksPassTheAnswerAndFailOneOff) {
    using vo::Value;
    const auto moved = [](const Value& outputs, const char* name, double by) {
        std::vector<vo::ValuePair> pairs = *outputs.as_dict().read();
        for (auto& [k, v] : pairs)
            if (k.as_str() == name) v = Value(v.as_float() + by);
        return vo::new_dict(std::move(pairs));
    };
    int checked = 0;
    std::vector<Angle> angles = exact_angles();
    for (const Angle& a : other_angles()) angles.push_back(a);
    for (const Angle& angle : angles) {
        const double t = angle.value();
        {
            const Value args[] = {Value(5.0), Value(t)};
            const Value out = polar_to_rectangular(args);
            const Value in = floats({{"magnitude", 5.0}, {"angle_deg", t}});
            EXPECT_LE(polar_to_rectangular_check(in, out).as_float(), 1e-9) << angle.text;
            // Past a million degrees the check's own angle keeps fewer digits.
            for (const char* name : {"real", "imag"}) {
                for (const double by : {4e-9 * 5, -4e-9 * 5}) {
                    if (std::fabs(t) > 1e6) continue;
                    EXPECT_GT(polar_to_rectangular_check(in, moved(out, name, by)).as_float(), 1e-9)
                        << angle.text << " " << name;
                }
            }
            ++checked;
        }
        if (std::fabs(t) <= 1e9) {
            const Value args[] = {Value(230.0), Value(0.0), Value(10.0), Value(-t)};
            const Value out = complex_power(args);
            const Value in = floats({{"V", 230.0}, {"V_phase", 0.0}, {"I", 10.0}, {"I_phase", -t}});
            EXPECT_LE(complex_power_check(in, out).as_float(), 1e-9) << angle.text;
            for (const char* name : {"P", "Q", "S"})
                for (const double by : {4e-9 * 2300, -4e-9 * 2300})
                    EXPECT_GT(complex_power_check(in, moved(out, name, by)).as_float(), 1e-9) << angle.text << name;
            for (const double by : {4e-9, -4e-9})
                EXPECT_GT(complex_power_check(in, moved(out, "power_factor", by)).as_float(), 1e-9) << angle.text;
            ++checked;

            const Value amplitudes = vo::new_list({Value(3.0), Value(4.0)});
            const Value phases = vo::new_list({Value(t), Value(t + 90.0)});
            const Value sum_args[] = {amplitudes, phases};
            const Value sum = phasor_sum(sum_args);
            const Value sum_in = vo::new_dict({{Value("amplitudes"), amplitudes}, {Value("phases_deg"), phases}});
            EXPECT_LE(phasor_sum_check(sum_in, sum).as_float(), 1e-9) << angle.text;
            for (const double by : {4e-9 * 7, -4e-9 * 7})
                EXPECT_GT(phasor_sum_check(sum_in, moved(sum, "amplitude", by)).as_float(), 1e-9) << angle.text;
            for (const double by : {4e-9 * 180, -4e-9 * 180})
                EXPECT_GT(phasor_sum_check(sum_in, moved(sum, "phase_deg", by)).as_float(), 1e-9) << angle.text;
            ++checked;
        }
    }
    EXPECT_GT(checked, 150);
}

}  // namespace
}  // namespace ee::proc_test::degrees_exact
