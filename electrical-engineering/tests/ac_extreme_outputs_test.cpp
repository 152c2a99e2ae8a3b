// The three-phase load and the phasor sum at the edges of the doubles: with
// inputs of opposite extremes each answer is right against 320-bit MPFR, or
// refused in words that name why, never withheld by the checks nor shown
// as a false 0.
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "control_support.h"
#include "sweep_sample.h"

namespace ee::control_test::extreme_outputs {
namespace {

using vo::testing::Big;

Big root_of(const Big& x) { return x.map(mpfr_sqrt); }

// Whether a non-zero exact value lies outside the normal doubles.
bool outside_normal_range(const Big& x) {
    if (mpfr_zero_p(x.get())) return false;
    return mpfr_cmpabs(x.get(), Big(DBL_MIN).get()) < 0 || mpfr_cmpabs(x.get(), Big(DBL_MAX).get()) > 0;
}

bool names_the_range(const std::string& why) {
    return why.find("below the smallest normal double") != std::string::npos ||
           why.find("beyond the largest number double precision holds") != std::string::npos;
}

std::string text(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

struct Expected {
    const char* name;
    Big value;
};

// Each output within 1e-12 of the exact value relative to its size (exactly
// 0 where the exact value is), or a refusal naming the range of the doubles
// when an exact output lies outside the normal doubles (or `may_refuse`
// says a step's exact value does): 1 for a case that is neither.
int misses(const vo::NativeResult& r, const std::vector<Expected>& expected, const std::string& what,
           bool may_refuse = false) {
    bool outside = false;
    for (const Expected& e : expected) outside = outside || outside_normal_range(e.value);
    if (!std::holds_alternative<vo::ProcOutput>(r)) {
        const std::string why = refusal(r);
        // A run that broke off through an overflow is reported by the engine
        // as beyond the doubles.
        const bool overflow = std::holds_alternative<vo::NativeNothing>(r) && std::fetestexcept(FE_OVERFLOW) != 0;
        if ((outside || may_refuse) && (names_the_range(why) || overflow)) return 0;
        ADD_FAILURE() << what << ": refused with \"" << why << "\"";
        return 1;
    }
    if (outside) {
        // An output whose exact value lies below the normal doubles may be
        // handed on there, not 0, for the engine to refuse by its name; every
        // other output is held to its value as below.
        bool handed_on = true;
        for (const Expected& e : expected) {
            if (!outside_normal_range(e.value)) continue;
            const double got = output(r, e.name);
            const bool below = mpfr_cmpabs(e.value.get(), Big(DBL_MIN).get()) < 0;
            handed_on = handed_on && below && got != 0.0 && std::fabs(got) < DBL_MIN &&
                        std::signbit(got) == (mpfr_sgn(e.value.get()) < 0);
        }
        if (!handed_on) {
            ADD_FAILURE() << what << ": answered, though an output lies outside the normal doubles";
            return 1;
        }
    }
    int wrong = 0;
    // The engine refuses an output below the doubles before it reads the checks.
    if (!outside && !(residual(r) <= 1e-9)) {
        ADD_FAILURE() << what << ": did not pass the checks";
        ++wrong;
    }
    for (const Expected& e : expected) {
        if (outside_normal_range(e.value)) continue;
        const double got = output(r, e.name);
        const double exact = e.value.to_double();
        const bool right = exact == 0.0 ? got == 0.0 : std::fabs(got - exact) <= 1e-12 * std::fabs(exact);
        if (right) continue;
        ADD_FAILURE() << what << ": " << e.name << " " << got << " against " << exact;
        ++wrong;
    }
    return wrong > 0 ? 1 : 0;
}

TEST(ExtremeOutputs, ThreePhaseLoadAgainstMpfr) {
    int wrong = 0;
    const double sizes[] = {0.0, 1e-300, 3e-160, 1e-9, 8.0, 400.0, 3e157, 1e300, DBL_MAX};
    for (const char* connection : {"wye", "delta"}) {
        for (double VL : {1e-300, 1e-9, 400.0, 1e150, 1e300}) {
            for (double R : sizes) {
                for (double X : sizes) {
                    for (double sign : {1.0, -1.0}) {
                        if (R == 0.0 && X == 0.0) continue;
                        const double x = sign * X;
                        const Big Vph = std::string(connection) == "wye" ? Big(VL) / root_of(Big(3.0)) : Big(VL);
                        const Big Z = root_of(Big(R) * Big(R) + Big(x) * Big(x));
                        const Big I = Vph / Z;
                        const Big IL = std::string(connection) == "wye" ? I : root_of(Big(3.0)) * I;
                        const std::vector<Expected> expected = {
                            {"phase_voltage", Vph},
                            {"phase_current", I},
                            {"line_current", IL},
                            {"P", Big(3.0) * I * I * Big(R)},
                            {"Q", Big(3.0) * I * I * Big(x)},
                            {"S", Big(3.0) * Vph * I},
                            {"power_factor", Big(R) / Z},
                        };
                        std::feclearexcept(FE_OVERFLOW);
                        const auto r = dispatch("three_phase_load",
                                                {{"VL", VL}, {"R", R}, {"X", x}, {"connection", connection}});
                        // |Z| beyond the doubles may be refused too.
                        wrong += misses(r, expected,
                                        std::string(connection) + " VL " + text(VL) + " R " + text(R) + " X " + text(x),
                                        outside_normal_range(Z));
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ExtremeOutputs, ThreePhaseLoadHandsOnThePowerBelowTheDoubles) {
    struct Case {
        double R, X;
        const char* name;
        double sign;
    };
    const Case cases[] = {
        // P is 3 (400/sqrt 3)^2 / 1e600 8 = 1.28e-594 W.
        {8.0, -1e300, "P", 1.0},
        // Q is 400^2 / 1e400 6 = 9.6e-395 var, once shown as 0.
        {1e200, 6.0, "Q", 1.0},
        {1e200, -6.0, "Q", -1.0},
    };
    for (const Case& c : cases) {
        // As the engine does before each request.
        std::feclearexcept(FE_OVERFLOW);
        const auto r = dispatch("three_phase_load", {{"VL", 400.0}, {"R", c.R}, {"X", c.X}, {"connection", "wye"}});
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
        // Left to the engine, which refuses it by name.
        const double got = output(r, c.name);
        EXPECT_TRUE(got != 0.0 && std::fabs(got) < DBL_MIN && std::signbit(got) == (c.sign < 0)) << c.name << " " << got;
    }
}

// Through the engine, which leaves an output below the normal doubles out of
// an answer, naming it, or refuses the answer by that output's name: each
// output within 1e-12 of its scale of its exact value or, where that lies
// below the normal doubles, left out and named; or the answer refused naming
// an output whose exact value lies below the normal doubles, or naming one
// beyond the largest double; never withheld by the checks. 1 for a case
// that is none.
struct EngineExpected {
    const char* name;
    Big value;
    double scale;       // what the error of the output is measured against
    bool held = true;   // false: only a refusal naming it is judged
};

int engine_misses(const vo::Response& r, const std::vector<EngineExpected>& expected, const std::string& what) {
    if (r.outcome == vo::outcome::kSolved) {
        int wrong = 0;
        for (const EngineExpected& e : expected) {
            // An output below the doubles beside others that stand is left
            // out, null and named; nothing else is.
            const bool below = !mpfr_zero_p(e.value.get()) && mpfr_cmpabs(e.value.get(), Big(DBL_MIN).get()) < 0;
            const bool left_out =
                std::ranges::any_of(r.values, [&](const vo::OutputValue& v) { return v.name == e.name && v.value.is_null(); });
            if (left_out) {
                const bool named = r.message.find(std::string(e.name) + " is below the smallest normal double") !=
                                   std::string::npos;
                if (below && named) continue;
                ADD_FAILURE() << what << ": " << e.name << " left out, \"" << r.message << "\"";
                ++wrong;
                continue;
            }
            if (!e.held) continue;
            double got = proc_test::kNaN;
            for (const vo::OutputValue& v : r.values)
                if (v.name == e.name && v.value.is_number())
                    got = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
            const double exact = e.value.to_double();
            // A false 0 is wrong whatever the scale, unless the exact value
            // lies within the rounding of the inputs' own doubles at that scale.
            const bool false_zero = got == 0.0 && !mpfr_zero_p(e.value.get()) &&
                                    mpfr_cmpabs(e.value.get(), Big(0x1p-52 * e.scale).get()) > 0;
            if (!false_zero && std::fabs(got - exact) <= 1e-12 * e.scale) continue;
            ADD_FAILURE() << what << ": " << e.name << " " << got << " against " << exact;
            ++wrong;
        }
        return wrong > 0 ? 1 : 0;
    }
    for (const EngineExpected& e : expected) {
        const std::string name = std::string(": ") + e.name + " is below the smallest normal double";
        const bool below = !mpfr_zero_p(e.value.get()) && mpfr_cmpabs(e.value.get(), Big(DBL_MIN).get()) < 0;
        if (below && r.outcome == vo::outcome::kOutOfScope && r.message.find(name) != std::string::npos) return 0;
        // Or within a rounding of the largest double.
        const bool beyond = mpfr_cmpabs(e.value.get(), Big(DBL_MAX * (1 - 1e-12)).get()) > 0;
        const bool named_beyond = r.message.find(" is beyond the largest number double precision holds") != std::string::npos;
        if (beyond && r.outcome == vo::outcome::kOutOfScope && named_beyond) return 0;
    }
    ADD_FAILURE() << what << ": " << r.outcome << " \"" << r.message << "\"";
    return 1;
}

// The complex power of magnitudes at both ends of the doubles and past each
// other's reach, at phases that leave P or Q exactly 0, or nearly so: P and Q
// against V I, S against itself.
TEST(ExtremeOutputs, ComplexPowerThroughTheEngine) {
    const double sizes[] = {0x1p-1022, 1e-300, 1e-160, 1e-150, 1.0, 230.0, 1e150, 1e160, 1e300, DBL_MAX};
    const char* v_phases[] = {"0", "30", "90"};
    const char* i_phases[] = {"0", "-30", "90", "-90", "89.9999999999", "180", "400.5", "1e-300"};
    int wrong = 0;
    int cases = 0;
    for (double V : sizes) {
        for (double I : sizes) {
            for (const char* pv : v_phases) {
                for (const char* pi : i_phases) {
                    ++cases;
                    const Big S = Big(V) * Big(I);
                    // The phases' difference to the last digit typed, and its
                    // cosine and sine; exact at whole quarter turns.
                    Big cosine, sine;
                    long quarters = -1;  // the whole quarter turns, when the difference is one
                    {
                        mpfr_t a, b, c;
                        mpfr_inits2(4096, a, b, c, static_cast<mpfr_ptr>(nullptr));
                        mpfr_set_str(a, pv, 10, MPFR_RNDN);
                        mpfr_set_str(b, pi, 10, MPFR_RNDN);
                        mpfr_sub(a, a, b, MPFR_RNDN);
                        mpfr_div_ui(b, a, 90, MPFR_RNDN);
                        if (mpfr_integer_p(b)) quarters = (mpfr_get_si(b, MPFR_RNDN) % 4 + 4) % 4;
                        mpfr_const_pi(c, MPFR_RNDN);
                        mpfr_mul(a, a, c, MPFR_RNDN);
                        mpfr_div_ui(a, a, 180, MPFR_RNDN);
                        mpfr_sin_cos(b, c, a, MPFR_RNDN);
                        mpfr_set(sine.get(), b, MPFR_RNDN);
                        mpfr_set(cosine.get(), c, MPFR_RNDN);
                        mpfr_clears(a, b, c, static_cast<mpfr_ptr>(nullptr));
                    }
                    if (quarters >= 0) {
                        const double c[] = {1.0, 0.0, -1.0, 0.0};
                        cosine = Big(c[quarters]);
                        sine = Big(c[(quarters + 3) % 4]);
                    }
                    const double size = S.to_double();
                    const std::vector<EngineExpected> expected = {
                        {"P", S * cosine, size}, {"Q", S * sine, size}, {"S", S, size},
                        {"power_factor", cosine, 1.0}};
                    const std::string request =
                        std::string(R"({"key": "complex_power", "inputs": {"V": ")") + text(V) +
                        R"( V", "V_phase": )" + pv + R"(, "I": ")" + text(I) + R"( A", "I_phase": )" + pi + "}}";
                    wrong += engine_misses(proc_test::compute_request(request), expected, request);
                }
            }
        }
    }
    EXPECT_EQ(cases, 2400);
    EXPECT_EQ(wrong, 0);
}

// The correction capacitor for loads, supplies and frequencies at both ends
// of the doubles, wherever the capacitance itself is in range: its check
// once lost both currents below the doubles (a tiny load on a huge supply)
// and withheld a right answer.
TEST(ExtremeOutputs, PowerFactorCorrectionThroughTheEngine) {
    struct Factors {
        const char* initial;
        const char* target;
        double initial_value, target_value;
    };
    const Factors factors[] = {{"0.7", "0.95", 0.7, 0.95}, {"0.6", "1", 0.6, 1.0}};
    int wrong = 0;
    int cases = 0;
    for (double P : {1e-307, 1e-300, 1e-200, 1.0, 1e4, 1e200, 1e300}) {
        for (double V : {1e-160, 1e-100, 1.0, 230.0, 6.9e132, 1e300}) {
            for (double f : {1e-300, 1.1e-291, 1e-150, 50.0, 1e150, 1e300}) {
                for (const Factors& pf : factors) {
                    ++cases;
                    // Q per watt is sqrt(1 - pf^2) / pf of the power factor's double.
                    const auto per_watt = [](double x) {
                        return (Big(1.0) - Big(x) * Big(x)).map(mpfr_sqrt) / Big(x);
                    };
                    Big pi;
                    mpfr_const_pi(pi.get(), MPFR_RNDN);
                    const Big Q_initial = Big(P) * per_watt(pf.initial_value);
                    const Big Q_final = Big(P) * per_watt(pf.target_value);
                    const Big Qc = Q_initial - Q_final;
                    const Big C = Qc / (Big(2.0) * pi * Big(f) * Big(V) * Big(V));
                    const Big C_uF = C * Big(1e6);
                    const double size = std::fabs(Q_initial.to_double());
                    const std::vector<EngineExpected> expected = {
                        {"C", C, std::fabs(C.to_double())},
                        {"C_uF", C_uF, std::fabs(C_uF.to_double())},
                        {"Qc", Qc, size},
                        {"Q_initial", Q_initial, size},
                        {"Q_final", Q_final, size}};
                    const std::string request =
                        std::string(R"({"key": "power_factor_correction", "inputs": {"P": ")") + text(P) +
                        R"( W", "V": ")" + text(V) + R"( V", "f": ")" + text(f) + R"( Hz", "pf_initial": ")" +
                        pf.initial + R"(", "pf_target": ")" + pf.target + R"("}})";
                    wrong += engine_misses(proc_test::compute_request(request), expected, request);
                }
            }
        }
    }
    EXPECT_EQ(cases, 504);
    EXPECT_EQ(wrong, 0);
}

// The RC filter with R, C and f at both ends of the doubles, both kinds:
// fc and the gain each against itself, the phase against a degree and the
// level in decibels against itself (at least 1 dB), exact in MPFR.
TEST(ExtremeOutputs, RcFilterThroughTheEngine) {
    const double sizes[] = {0x1p-1022, 1e-300, 1e-160, 1e-10, 1.0, 1e3, 1e160, 1e300, DBL_MAX};
    int wrong = 0;
    int cases = 0;
    for (double R : sizes) {
        for (double C : sizes) {
            for (double f : sizes) {
                for (const char* kind : {"lowpass", "highpass"}) {
                    ++cases;
                    Big pi;
                    mpfr_const_pi(pi.get(), MPFR_RNDN);
                    const Big fc = Big(1.0) / (Big(2.0) * pi * Big(R) * Big(C));
                    const Big x = Big(f) / fc;
                    const Big root = (Big(1.0) + x * x).map(mpfr_sqrt);
                    const bool low = std::string(kind) == "lowpass";
                    const Big gain = low ? Big(1.0) / root : x / root;
                    // 20 log10 of the gain, without its rounding to 1 in the passband.
                    const Big ratio_sq = low ? x * x : Big(1.0) / (x * x);
                    const Big db = Big(-10.0) * ratio_sq.map(mpfr_log1p) / Big(10.0).map(mpfr_log);
                    const Big phase = (low ? -x.map(mpfr_atan) : (Big(1.0) / x).map(mpfr_atan)) * Big(180.0) / pi;
                    const std::vector<EngineExpected> expected = {
                        {"fc", fc, std::fabs(fc.to_double())},
                        {"gain", gain, std::fabs(gain.to_double())},
                        {"gain_db", db, std::fmax(1.0, std::fabs(db.to_double()))},
                        {"phase_deg", phase, std::fmax(1.0, std::fabs(phase.to_double()))}};
                    const std::string request = std::string(R"({"key": "rc_filter", "inputs": {"R": ")") + text(R) +
                                                R"( ohm", "C": ")" + text(C) + R"( F", "f": ")" + text(f) +
                                                R"( Hz", "filter": ")" + kind + R"("}})";
                    wrong += engine_misses(proc_test::compute_request(request), expected, request);
                }
            }
        }
    }
    EXPECT_EQ(cases, 1458);
    EXPECT_EQ(wrong, 0);
}

// The ideal transformer and the first-order step, whose checks or
// exponents once left the doubles while every output stayed in range:
// through the engine against MPFR.
TEST(ExtremeOutputs, TransformerThroughTheEngine) {
    const double sizes[] = {1e-300, 1e-150, 1.0, 1e150, 1e300};
    int wrong = 0;
    for (double Np : sizes) {
        for (double Ns : sizes) {
            for (double Vp : sizes) {
                for (double RL : sizes) {
                    const Big n = Big(Np) / Big(Ns);
                    const Big Vs = Big(Vp) / n;
                    const Big Is = Vs / Big(RL);
                    const Big Ip = Is / n;
                    const Big Rin = Big(RL) * n * n;
                    const auto size = [](const Big& x) { return std::fabs(x.to_double()); };
                    const std::vector<EngineExpected> expected = {{"Vs", Vs, size(Vs)}, {"Is", Is, size(Is)},
                                                                  {"Ip", Ip, size(Ip)}, {"Rin", Rin, size(Rin)},
                                                                  {"turns_ratio", n, size(n)}};
                    const std::string request = std::string(R"({"key": "transformer", "inputs": {"Np": ")") +
                                                text(Np) + R"(", "Ns": ")" + text(Ns) + R"(", "Vp": ")" + text(Vp) +
                                                R"( V", "RL": ")" + text(RL) + R"( ohm"}})";
                    wrong += engine_misses(proc_test::compute_request(request), expected, request);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ExtremeOutputs, FirstOrderStepThroughTheEngine) {
    const double levels[] = {0.0, -1e300, 1e-300, 5.0, 1e300};
    const double taus[] = {1e-300, 1e-3, 1.0, 1e300};
    const double times[] = {0.0, 1e-300, 2e-3, 1.0, 1e300};
    int wrong = 0;
    for (double V0 : levels) {
        for (double Vf : levels) {
            for (double tau : taus) {
                for (double t : times) {
                    const Big decay = (-(Big(t) / Big(tau))).map(mpfr_exp);
                    const Big fraction = -(-(Big(t) / Big(tau))).map(mpfr_expm1);
                    // From the nearer end, so that 320 bits keep the small part.
                    const bool early = mpfr_cmp_d(decay.get(), 0.5) > 0;
                    Big v = early ? Big(V0) - (Big(V0) - Big(Vf)) * fraction : Big(Vf) + (Big(V0) - Big(Vf)) * decay;
                    // A decay past MPFR's own exponent range still leaves a
                    // value that is not 0, far below the doubles.
                    if (mpfr_zero_p(v.get()) && V0 != Vf && t > 0.0)
                        mpfr_set_si_2exp(v.get(), V0 > Vf ? 1 : -1, -1000000, MPFR_RNDN);
                    const std::vector<EngineExpected> expected = {
                        {"v", v, std::fmax(std::fabs(V0), std::fabs(Vf))},
                        {"fraction_complete", fraction, std::fabs(fraction.to_double())}};
                    const std::string request = std::string(R"({"key": "first_order_transient", "inputs": {"V0": ")") +
                                                text(V0) + R"( V", "Vf": ")" + text(Vf) + R"( V", "tau": ")" +
                                                text(tau) + R"( s", "t": ")" + text(t) + R"( s"}})";
                    wrong += engine_misses(proc_test::compute_request(request), expected, request);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Both resonances with R, L and C at both ends of the doubles, where the
// squares of the rates, the check's L / C and circuit Q, or the parallel
// 2 R C once left them while every output stayed in range: through the
// engine against MPFR.
TEST(ExtremeOutputs, ResonanceThroughTheEngine) {
    const double sizes[] = {1e-300, 3e-250, 1e-150, 7e-77, 1e-6, 1.0, 1e6, 5e77, 1e150, 2e250, 1e300, DBL_MAX};
    int wrong = 0;
    for (const bool series : {true, false}) {
        for (double R : sizes) {
            for (double L : sizes) {
                for (double C : sizes) {
                    Big pi;
                    mpfr_const_pi(pi.get(), MPFR_RNDN);
                    const Big w0 = Big(1.0) / (Big(L) * Big(C)).map(mpfr_sqrt);
                    const Big alpha = series ? Big(R) / (Big(2.0) * Big(L)) : Big(1.0) / (Big(2.0) * Big(R) * Big(C));
                    const Big w_high = alpha + (alpha * alpha + w0 * w0).map(mpfr_sqrt);
                    const Big w_low = w0 * w0 / w_high;
                    const Big two_pi = Big(2.0) * pi;
                    const auto size = [](const Big& x) { return std::fabs(x.to_double()); };
                    const Big f0 = w0 / two_pi, Q = w0 / (Big(2.0) * alpha), band = alpha / pi;
                    const Big f_low = w_low / two_pi, f_high = w_high / two_pi;
                    const std::vector<EngineExpected> expected = {
                        {"f0", f0, size(f0)}, {"Q", Q, size(Q)}, {"bandwidth", band, size(band)},
                        {"f_low", f_low, size(f_low)}, {"f_high", f_high, size(f_high)}};
                    const std::string request = std::string(R"({"key": ")") +
                                                (series ? "series" : "parallel") +
                                                R"(_rlc_resonance", "inputs": {"R": ")" + text(R) + R"( ohm", "L": ")" +
                                                text(L) + R"( H", "C": ")" + text(C) + R"( F"}})";
                    wrong += engine_misses(proc_test::compute_request(request), expected, request);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Both impedances with R, L, C and f at both ends of the doubles, where w C
// once overflowed while XC, or the parallel Z, lay below them, and w or w L
// passed the largest double: through the engine against MPFR. An XL below
// the normal doubles, once refused in the procedure's own words, is refused
// by the engine's rule like every output.
TEST(ExtremeOutputs, ImpedanceThroughTheEngine) {
    const double sizes[] = {1e-300, 1e-150, 1e-6, 1.0, 1e150, 1e300};
    const double frequencies[] = {1e-300, 1e-150, 1e-6, 1.0, 1e150, 1e300, 3e307, DBL_MAX};
    int wrong = 0;
    int cases = 0;
    for (const bool series : {true, false}) {
        for (double R : sizes) {
            for (double L : sizes) {
                for (double C : sizes) {
                    for (double f : frequencies) {
                        Big pi;
                        mpfr_const_pi(pi.get(), MPFR_RNDN);
                        const Big w = Big(2.0) * pi * Big(f);
                        const Big XL = w * Big(L), XC = Big(1.0) / (w * Big(C));
                        ++cases;
                        Big re, im;
                        if (series) {
                            re = Big(R);
                            im = XL - XC;
                        } else {
                            const Big G = Big(1.0) / Big(R), B = Big(1.0) / XC - Big(1.0) / XL;
                            const Big norm = G * G + B * B;
                            re = G / norm;
                            im = -B / norm;
                        }
                        const Big size_sq = re * re + im * im;
                        const Big Z = root_of(size_sq);
                        Big angle;
                        mpfr_atan2(angle.get(), im.get(), re.get(), MPFR_RNDN);
                        const Big degrees = Big(180.0) * angle / pi;
                        const auto size = [](const Big& x) { return std::fabs(x.to_double()); };
                        // The imaginary part of the series Z is a difference
                        // of the reactances, and carries their rounding.
                        const double im_scale = series ? std::fmax(size(XL), size(XC)) : size(Z);
                        const std::vector<EngineExpected> expected = {
                            {"impedance", Z, size(Z)},        {"real", re, size(Z)}, {"imag", im, im_scale},
                            {"phase_deg", degrees, 180.0},    {"XL", XL, size(XL)},  {"XC", XC, size(XC)}};
                        const std::string request = std::string(R"({"key": ")") + (series ? "series" : "parallel") +
                                                    R"(_rlc_impedance", "inputs": {"R": ")" + text(R) +
                                                    R"( ohm", "L": ")" + text(L) + R"( H", "C": ")" + text(C) +
                                                    R"( F", "f": ")" + text(f) + R"( Hz"}})";
                        wrong += engine_misses(proc_test::compute_request(request), expected, request);
                    }
                }
            }
        }
    }
    EXPECT_GT(cases, 1000);
    EXPECT_EQ(wrong, 0);
}

// Power-factor correction at frequencies whose 2 pi f passes the largest
// double, where the capacitance need not: C, C_uF and the reactive powers
// against MPFR through the engine.
TEST(ExtremeOutputs, PowerFactorCorrectionNearTheLargestFrequency) {
    int wrong = 0;
    for (double P : {1e-300, 1e3, 1e300}) {
        for (double V : {1e-150, 230.0, 1e150}) {
            for (double f : {50.0, 3e307, DBL_MAX}) {
                Big pi;
                mpfr_const_pi(pi.get(), MPFR_RNDN);
                const auto tangent = [](const Big& pf) { return (Big(1.0) - pf * pf).map(mpfr_sqrt) / pf; };
                // The power factors as typed, 0.7 and 0.95, to 320 bits.
                Big pf1, pf2;
                mpfr_set_str(pf1.get(), "0.7", 10, MPFR_RNDN);
                mpfr_set_str(pf2.get(), "0.95", 10, MPFR_RNDN);
                const Big Q1 = Big(P) * tangent(pf1), Q2 = Big(P) * tangent(pf2), Qc = Q1 - Q2;
                const Big C = Qc / (Big(2.0) * pi * Big(f) * Big(V) * Big(V));
                const Big C_uF = Big(1e6) * C;
                const auto size = [](const Big& x) { return std::fabs(x.to_double()); };
                const std::vector<EngineExpected> expected = {
                    {"C", C, size(C)}, {"C_uF", C_uF, size(C_uF)}, {"Qc", Qc, size(Qc)},
                    {"Q_initial", Q1, size(Q1)}, {"Q_final", Q2, size(Q2)}};
                const std::string request = std::string(R"({"key": "power_factor_correction", "inputs": {"P": ")") +
                                            text(P) + R"( W", "V": ")" + text(V) + R"( V", "f": ")" + text(f) +
                                            R"( Hz", "pf_initial": 0.7, "pf_target": 0.95}})";
                wrong += engine_misses(proc_test::compute_request(request), expected, request);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A phasor a at p degrees, exactly at a multiple of 90 degrees and in
// 320-bit MPFR elsewhere.
std::pair<Big, Big> phasor(double a, double p) {
    const double turn = std::fmod(p, 360.0);
    if (std::fmod(turn, 90.0) == 0.0) {
        const int k = static_cast<int>(std::lround(turn / 90.0) + 4) % 4;
        const double c[] = {1.0, 0.0, -1.0, 0.0};
        return {Big(a) * Big(c[k]), Big(a) * Big(c[(k + 3) % 4])};
    }
    Big pi;
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    const Big angle = Big(turn) * pi / Big(180.0);
    return {Big(a) * angle.map(mpfr_cos), Big(a) * angle.map(mpfr_sin)};
}

// Pairs of opposite extremes of the amplitudes at phases round the circle:
// the sum's parts within 1e-12 of the amplitudes' total, its amplitude and
// phase to match, or a refusal when the sum lies beyond the doubles.
TEST(ExtremeOutputs, PhasorSumAgainstMpfr) {
    int wrong = 0;
    int cases = 0;
    const double sizes[] = {1e-300, 1.0, 1e300, 1e307, 8.9e307, DBL_MAX};
    const double phases[] = {0.0, 45.0, 90.0, 135.0, -90.0, 180.0, 30.5, -1e6};
    for (double a1 : sizes) {
        for (double a2 : sizes) {
            for (double p1 : phases) {
                for (double p2 : phases) {
                    ++cases;
                    const auto [r1, i1] = phasor(a1, p1);
                    const auto [r2, i2] = phasor(a2, p2);
                    const Big re = r1 + r2;
                    const Big im = i1 + i2;
                    const Big amplitude = (re * re + im * im).map(mpfr_sqrt);
                    std::feclearexcept(FE_OVERFLOW);
                    const auto r = dispatch("phasor_sum", {{"amplitudes", Vec{a1, a2}}, {"phases_deg", Vec{p1, p2}}});
                    const std::string what = text(a1) + " at " + text(p1) + ", " + text(a2) + " at " + text(p2);
                    const bool beyond = mpfr_cmpabs(amplitude.get(), Big(DBL_MAX).get()) > 0;
                    if (!std::holds_alternative<vo::ProcOutput>(r)) {
                        const bool overflow =
                            std::holds_alternative<vo::NativeNothing>(r) && std::fetestexcept(FE_OVERFLOW) != 0;
                        if (beyond && (overflow || names_the_range(refusal(r)))) continue;
                        ADD_FAILURE() << what << ": refused with \"" << refusal(r) << "\"";
                        ++wrong;
                        continue;
                    }
                    // An answer holding an infinity is reported by the engine as beyond the doubles.
                    if (beyond && std::isnan(output(r, "amplitude"))) continue;
                    const double total = (Big(a1) + Big(a2)).to_double();
                    const double slack = 1e-12 * total;
                    const bool right = residual(r) <= 1e-9 &&
                                       std::fabs(output(r, "real") - re.to_double()) <= slack &&
                                       std::fabs(output(r, "imag") - im.to_double()) <= slack &&
                                       std::fabs(output(r, "amplitude") - amplitude.to_double()) <= slack;
                    if (right) continue;
                    ADD_FAILURE() << what << ": " << output(r, "amplitude") << " against " << amplitude.to_double();
                    ++wrong;
                }
            }
        }
    }
    EXPECT_EQ(cases, 2304);
    EXPECT_EQ(wrong, 0);
}

// Two phasors as typed, summed at 4096 bits: each part, the amplitude and
// the phase. A part below 2^-4000 of the amplitudes is the 0 of parts that
// cancel exactly on the decimals typed (45 and 135 degrees of equal
// amplitudes).
// The cosine and sine of a phase typed in degrees, at 4096 bits.
class TypedTurn {
public:
    explicit TypedTurn(const char* degrees) {
        mpfr_inits2(4096, cosine, sine, static_cast<mpfr_ptr>(nullptr));
        mpfr_t pi;
        mpfr_init2(pi, 4096);
        mpfr_set_str(sine, degrees, 10, MPFR_RNDN);
        mpfr_const_pi(pi, MPFR_RNDN);
        mpfr_mul(sine, sine, pi, MPFR_RNDN);
        mpfr_div_ui(sine, sine, 180, MPFR_RNDN);
        mpfr_sin_cos(sine, cosine, sine, MPFR_RNDN);
        mpfr_clear(pi);
    }
    TypedTurn(const TypedTurn&) = delete;
    TypedTurn& operator=(const TypedTurn&) = delete;
    ~TypedTurn() { mpfr_clears(cosine, sine, static_cast<mpfr_ptr>(nullptr)); }
    mpfr_t cosine, sine;
};

const TypedTurn& typed_turn(const char* degrees) {
    static std::map<std::string, TypedTurn> turns;
    return turns.try_emplace(degrees, degrees).first->second;
}

std::vector<EngineExpected> typed_sum_of(const std::string& a1, const char* p1, const std::string& a2, const char* p2) {
    mpfr_t x, y, re, im, c, s, total;
    mpfr_inits2(4096, x, y, re, im, c, s, total, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(re, 1);
    mpfr_set_zero(im, 1);
    mpfr_set_zero(total, 1);
    for (const auto& [a, p] : {std::pair{a1, p1}, std::pair{a2, p2}}) {
        const TypedTurn& turn = typed_turn(p);
        mpfr_set_str(y, a.c_str(), 10, MPFR_RNDN);
        mpfr_add(total, total, y, MPFR_RNDN);
        mpfr_mul(c, turn.cosine, y, MPFR_RNDN);
        mpfr_mul(s, turn.sine, y, MPFR_RNDN);
        mpfr_add(re, re, c, MPFR_RNDN);
        mpfr_add(im, im, s, MPFR_RNDN);
    }
    mpfr_mul_2si(x, total, -4000, MPFR_RNDN);
    if (mpfr_cmpabs(re, x) < 0) mpfr_set_zero(re, 1);
    if (mpfr_cmpabs(im, x) < 0) mpfr_set_zero(im, 1);
    Big real, imag, sum;
    mpfr_set(real.get(), re, MPFR_RNDN);
    mpfr_set(imag.get(), im, MPFR_RNDN);
    mpfr_set(sum.get(), total, MPFR_RNDN);
    mpfr_clears(x, y, re, im, c, s, total, static_cast<mpfr_ptr>(nullptr));
    Big amplitude, phase(0.0);
    mpfr_hypot(amplitude.get(), real.get(), imag.get(), MPFR_RNDN);
    if (!mpfr_zero_p(amplitude.get())) {
        Big pi;
        mpfr_const_pi(pi.get(), MPFR_RNDN);
        mpfr_atan2(phase.get(), imag.get(), real.get(), MPFR_RNDN);
        phase = phase * Big(180.0) / pi;
    }
    const double scale = sum.to_double();
    // The phase of a sum that nearly cancels keeps few digits at every
    // scale: it is judged only where it lies below the doubles.
    return {{"amplitude", amplitude, scale},
            {"real", real, scale},
            {"imag", imag, scale},
            {"phase_deg", phase, 360.0, false}};
}

// Pairs of phasors at both ends of the doubles, at phases that cancel a part
// exactly or nearly, through the engine: a part that is only the residue of
// an exact 0 is not refused below the doubles, and a sum in range whose
// check or parts once left the doubles is answered.
TEST(ExtremeOutputs, PhasorSumThroughTheEngine) {
    const double sizes[] = {0x1p-1022, 1e-300, 1e-160, 1.0, 1e300, 8.9e307, DBL_MAX};
    const char* phases[] = {"0", "45", "90", "135", "180", "-90", "60", "120", "89.9999999999", "1e-300"};
    int wrong = 0;
    int cases = 0;
    for (double a1 : sizes) {
        for (double a2 : sizes) {
            for (const char* p1 : phases) {
                for (const char* p2 : phases) {
                    ++cases;
                    if (!sweep::taken(static_cast<std::size_t>(cases))) continue;
                    const std::string request = std::string(R"({"key": "phasor_sum", "inputs": {"amplitudes": ")") +
                                                text(a1) + ", " + text(a2) + R"(", "phases_deg": ")" + p1 + ", " +
                                                p2 + R"("}})";
                    wrong += engine_misses(proc_test::compute_request(request), typed_sum_of(text(a1), p1, text(a2), p2),
                                           request);
                }
            }
        }
    }
    EXPECT_EQ(cases, 4900);
    EXPECT_EQ(wrong, 0);
}

TEST(ExtremeOutputs, PhasorSumAsReported) {
    const auto r = dispatch("phasor_sum", {{"amplitudes", Vec{1e307, 1e307}}, {"phases_deg", Vec{0.0, 90.0}}});
    EXPECT_LE(std::fabs(output(r, "amplitude") - 1.4142135623730951e307), 1e293);
    EXPECT_EQ(output(r, "phase_deg"), 45.0);
    EXPECT_LE(residual(r), 1e-9);
}

}  // namespace
}  // namespace ee::control_test::extreme_outputs
