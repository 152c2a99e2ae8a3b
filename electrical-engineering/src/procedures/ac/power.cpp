// AC circuits: power.
//
// [SECTION] helpers
// [SECTION] complex_power: S = V I* from two rms phasors
// [SECTION] power_factor_correction: the shunt capacitor for a target power factor
// [SECTION] three_phase_load: balanced wye or delta load
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/ac/power.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <gmpxx.h>
#include <mpfr.h>

#include "procedures/ac/phasor.h"
#include "procedures/degrees.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"
#include "vo/pympf.h"

namespace ee {
namespace {

using vo::Value;
namespace math = vo::math;
namespace cmath = vo::cmath;

// [SECTION] helpers

double float_of(const Value& x) {
    auto f = vo::py_to_float(x);
    if (!f) vo::throw_py(std::move(f.error()));
    return *f;
}

// The angle a - b in degrees, for a and b as the decimals typed, taken
// exactly into [0, 360). Free, as bookkeeping beside the formulas.
mpq_class typed_gap_within_turn(double a, double b) {
    const mpq_class turns = (typed_fraction(a) - typed_fraction(b)) / 360;
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), turns.get_num_mpz_t(), turns.get_den_mpz_t());
    return (turns - mpq_class(whole)) * 360;
}

// The sign of the sine and of the cosine of an angle in [0, 360) degrees:
// 0 at whole half turns for the sine, at odd quarter turns for the cosine.
int sine_sign(const mpq_class& within) {
    if (within == 0 || within == 180) return 0;
    return within < 180 ? 1 : -1;
}

int cosine_sign(const mpq_class& within) {
    if (within == 90 || within == 270) return 0;
    return within < 90 || within > 270 ? 1 : -1;
}

// A part of S, computed in units of 2^e: scaled back, or, where that leaves
// no digit of a part not 0 below the doubles, handed on as the least double
// of its sign (within its rounding bound, the sign the phases as typed give)
// for the engine to refuse by name. A part the phases as typed
// make exactly 0 (`sign` 0: V I times the cosine or sine of their gap) is 0,
// whatever rounding residue the steps left. Measuring and scaling charge
// nothing.
Value scaled_part(const Value& part, int e, const Value& tolerance, int sign) {
    if (sign == 0) return Value(0.0);
    const Value back = times_two_to(part, e);
    const double x = float_of(back);
    if (std::isinf(x) || std::fabs(x) >= std::numeric_limits<double>::min()) return back;
    const bool residue = float_of(abs_of(part)) <= float_of(tolerance);
    if (x != 0.0) return back;
    const double side = residue ? sign : float_of(part);
    return Value(std::copysign(std::numeric_limits<double>::denorm_min(), side));
}

}  // namespace

// [SECTION] complex_power

Value complex_power(std::span<const Value> args) {
    const Value& V = args[0];
    const Value& V_phase = args[1];
    const Value& I = args[2];
    const Value& I_phase = args[3];
    // An infinite magnitude passes here and is refused by rect.
    const bool positive = Value(0) < V && Value(0) < I;
    if (!positive) refuse("the rms voltage and current must be positive");
    require_placeable_angle("V_phase", V_phase);
    require_placeable_angle("I_phase", I_phase);
    // Each magnitude near 1 times its power of two: the product of the
    // phasors keeps its digits and stays in range wherever V I lies, and is
    // the plain steps' to the last digit while they stay in the normal range.
    // S is taken in units of 2^e and scaled back at the end.
    const int eV = binary_exponent({V});
    const int eI = binary_exponent({I});
    const int e = eV + eI;
    const Value V_unit = times_two_to(V, -eV);
    const Value I_unit = times_two_to(I, -eI);
    Value Vp = rect_of_degrees(V_unit, V_phase);
    Value Ip = rect_of_degrees(I_unit, I_phase);
    Value Ip_conj = vo::unwrap(vo::py_call_method(Ip, "conjugate", {}));
    Value S = Vp * Ip_conj;
    Value pf = real_part(S) / abs_of(S);

    // Equal angles leave a Q of rounding size: that still counts as unity, but
    // only within Q's own rounding error bound. Each phasor's parts carry the
    // rounding of the angle as typed, of its conversion to radians (which grows
    // with the angle) and of cos and sin; the product adds its own.
    Value nature;
    Value abs_Q = abs_of(imag_part(S));
    Value angles = abs_of(math::radians(V_phase)) + abs_of(math::radians(I_phase));
    Value per_unit = Value(8) + Value(4) * angles;
    Value tolerance = kUnitRoundoff * per_unit * abs_of(S);
    const mpq_class within = typed_gap_within_turn(float_of(V_phase), float_of(I_phase));
    if (abs_Q <= tolerance) {
        // Within that bound the sign of Q is decided on the phases as typed:
        // unity only when they differ by whole half turns.
        const int sign = sine_sign(within);
        nature = sign == 0 ? "unity"_key : sign > 0 ? "lagging"_key : "leading"_key;
    } else if (Value(0) < imag_part(S)) {
        nature = "lagging"_key;
    } else {
        nature = "leading"_key;
    }
    // Near a quarter turn between the phases one part of S is V I times the
    // sine of a small angle, while the rounding of the phases is that of the
    // whole angles: a part within that rounding of OWN_DIGITS of itself is
    // V I times the cosine or sine of the gap typed, reduced by whole quarter
    // turns, and the power factor with P. Bookkeeping beside the formula's
    // steps, it charges nothing.
    Value P_part = real_part(S);
    Value Q_part = imag_part(S);
    const double reach = tolerance.as_float() / OWN_DIGITS;
    const bool P_unsettled = std::fabs(P_part.as_float()) <= reach;
    const bool Q_unsettled = std::fabs(Q_part.as_float()) <= reach;
    if (P_unsettled || Q_unsettled) {
        const vo::PyComplex gap = point_of_typed_degrees(within);
        const double VI = float_of(V_unit) * float_of(I_unit);
        if (P_unsettled) {
            P_part = Value(VI * gap.re);
            pf = Value(gap.re);
        }
        if (Q_unsettled) Q_part = Value(VI * gap.im);
    }
    // |S| is V I, not 0: beyond the largest double it is refused by name, and
    // below the normal ones handed on with P and Q for the engine to refuse.
    Value P = scaled_part(P_part, e, tolerance, cosine_sign(within));
    Value Q = scaled_part(Q_part, e, tolerance, sine_sign(within));
    Value S_abs = scaled_part(abs_of(S), e, Value(0.0), 1);
    if (std::isinf(float_of(S_abs))) refuse_unreliable(vo::beyond_largest_double("the apparent power S", "VA"));
    // The power factor is P / |S|: 0 with P.
    if (cosine_sign(within) == 0) pf = Value(0.0);
    return dict_of({{"P"_key, P}, {"Q"_key, Q}, {"S"_key, S_abs}, {"power_factor"_key, pf}, {"nature"_key, nature}});
}

// P and Q against V I cos d and V I sin d, S against V I, the power factor
// against P/S, and the power triangle.
Value complex_power_check(const Value& inputs, const Value& outputs) {
    Value V = item(inputs, "V");
    Value I = item(inputs, "I");
    Value phase_gap = item(inputs, "V_phase") - item(inputs, "I_phase");
    const CosSin d = cos_sin_of_degrees(phase_gap);
    Value Sm = V * I;

    Value P_expected = Sm * d.cos;
    Value t1 = abs_of(item(outputs, "P") - P_expected) / Sm;
    Value Q_expected = Sm * d.sin;
    Value t2 = abs_of(item(outputs, "Q") - Q_expected) / Sm;
    Value residual = t1 + t2;

    residual = residual + rel_diff(item(outputs, "S"), Sm);

    Value P = item(outputs, "P");
    Value ratio = P / item(outputs, "S");
    Value t4 = abs_of(item(outputs, "power_factor") - ratio);
    residual = residual + t4;

    // The power triangle in shares of V I, whose squares stay in range
    // whatever the size of the powers.
    Value P_share = item(outputs, "P") / Sm;
    Value Q_share = item(outputs, "Q") / Sm;
    Value S_share = item(outputs, "S") / Sm;
    Value P2 = vo::pow(P_share, Value(2));
    Value Q2 = vo::pow(Q_share, Value(2));
    Value sum = P2 + Q2;
    Value S2 = vo::pow(S_share, Value(2));
    Value t5 = abs_of(sum - S2);
    return residual + t5;
}

// [SECTION] power_factor_correction

namespace {

// tan(acos(pf)), the reactive power per watt of a lagging load. Below a power
// factor of 0.5 acos(pf) lies near pi/2, where tan magnifies its rounding a
// million times at pf 1e-9; there the same ratio is 1 / tan(asin(pf)), whose
// angle is small and exact to its last digits.
Value reactive_per_watt(const Value& pf) {
    // Near 1, acos(pf) keeps the rounding of pf's decimal into its double,
    // magnified: 0.9999999999999999 gives 5% too much. There the ratio is
    // sqrt((1 - pf)(1 + pf)) / pf with 1 - pf taken on the decimal typed.
    if (typed_error(pf.as_float()) > (1.0 - pf.as_float()) * 0x1p-40) {
        const Value below_one = typed_difference(Value(1.0), pf);
        const Value above_one = Value(1.0) + pf;
        const Value product = below_one * above_one;
        return math::sqrt(product) / pf;
    }
    if (pf < Value(0.5)) {
        const Value complement = math::tan(math::asin(pf));
        return Value(1.0) / complement;
    }
    return math::tan(math::acos(pf));
}

// How far P tan(acos(pf)) may lie from its value for the decimal typed,
// times its own size: a few roundings for the steps, and the rounding of pf
// magnified by the slope of the tangent, 1 / (1 - pf^2) of it. A reactive
// power of 0 (pf 1) is exact. Measuring charges nothing.
double reactive_reach(double Q, double pf) {
    if (Q == 0.0) return 0.0;
    return std::fabs(Q) * (8.0 + 2.0 / ((1.0 - pf) * (1.0 + pf)));
}

// P (tan phi1 - tan phi2) for the decimals typed for P and the two power
// factors a < b, in a form with no difference of near equals:
// (b^2 - a^2) / (a b (b sqrt(1 - a^2) + a sqrt(1 - b^2))), with b^2 - a^2
// and 1 - a^2 exact. Every MPFR step is rounded once on positive numbers,
// so 128 bits leave far more digits than a double holds. No step of the
// formula: it charges nothing.
Value typed_correction(const Value& P, const Value& pf_initial, const Value& pf_target) {
    const mpq_class p = typed_fraction(float_of(P));
    const mpq_class a = typed_fraction(float_of(pf_initial));
    const mpq_class b = typed_fraction(float_of(pf_target));
    const mpq_class one(1);
    const mpq_class below_a = one - a * a;
    const mpq_class below_b = one - b * b;
    const mpq_class gap = p * (b * b - a * a) / (a * b);
    vo::MpfValue root_a(128), root_b(128), quotient(128);
    mpfr_set_q(root_a.get(), below_a.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(root_a.get(), root_a.get(), MPFR_RNDN);
    mpfr_mul_q(root_a.get(), root_a.get(), b.get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(root_b.get(), below_b.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(root_b.get(), root_b.get(), MPFR_RNDN);
    mpfr_mul_q(root_b.get(), root_b.get(), a.get_mpq_t(), MPFR_RNDN);
    mpfr_add(root_a.get(), root_a.get(), root_b.get(), MPFR_RNDN);
    mpfr_set_q(quotient.get(), gap.get_mpq_t(), MPFR_RNDN);
    mpfr_div(quotient.get(), quotient.get(), root_a.get(), MPFR_RNDN);
    return kept_below_doubles(Value(mpfr_get_d(quotient.get(), MPFR_RNDN)), P);
}

}  // namespace

Value power_factor_correction(std::span<const Value> args) {
    const Value& P = args[0];
    const Value& V = args[1];
    const Value& f = args[2];
    const Value& pf_initial = args[3];
    const Value& pf_target = args[4];
    require_positive({{"P", P}, {"V", V}, {"f", f}});
    // Each power factor lies in (0, 1]; NaN fails.
    bool in_range = Value(0) < pf_initial;
    if (in_range) in_range = pf_initial <= Value(1);
    if (in_range) in_range = Value(0) < pf_target;
    if (in_range) in_range = pf_target <= Value(1);
    if (!in_range) refuse("power factors must be between 0 and 1");
    if (pf_target <= pf_initial) refuse("the target power factor must be higher than the present one");

    Value Q_initial = P * reactive_per_watt(pf_initial);
    // A target of 1 gives exactly 0.
    Value Q_final = P * reactive_per_watt(pf_target);
    Value Qc = Q_initial - Q_final;
    // A target a hair above the present factor leaves Qc a small difference
    // of nearly equal reactive powers, each carrying its power factor's
    // rounding: where that may leave Qc fewer than its own digits, it is
    // taken on the decimals typed.
    const double reach = reactive_reach(float_of(Q_initial), float_of(pf_initial)) +
                         reactive_reach(float_of(Q_final), float_of(pf_target));
    if (digits_unsettled(float_of(Q_initial), float_of(Q_final), reach, 1.0))
        Qc = typed_correction(P, pf_initial, pf_target);
    Value two_pi = Value(2) * kPi;
    // Qc / (omega V^2) on Qc, omega and V each near 1 times its power of two,
    // the powers put back at the end: the digits of the plain steps where
    // they stay in the normal range, and a small supply no longer loses V^2
    // below the doubles where the capacitance is not. omega is formed from
    // f near 1: 2 pi f passes the largest double for f above about 2.9e307.
    const int eq = binary_exponent({Qc});
    const int eo = binary_exponent({f});
    const int ev = binary_exponent({V});
    Value omega = two_pi * times_two_to(f, -eo);
    const Value V_near_1 = times_two_to(V, -ev);
    Value omega_V = omega * V_near_1;
    Value omega_V2 = omega_V * V_near_1;
    // A frequency so small that omega V^2 underflows to 0 asks a capacitance
    // beyond the largest double.
    if (!vo::truthy(omega_V2))
        refuse_unreliable(vo::beyond_largest_double("the capacitance"));
    Value C = times_two_to(times_two_to(Qc, -eq) / omega_V2, eq - eo - 2 * ev);
    if (std::isinf(C.as_float())) refuse_unreliable(vo::beyond_largest_double("the capacitance"));
    C = kept_below_doubles(C, Qc);
    // The capacitance in microfarads passes the largest double a little
    // before the capacitance does.
    Value C_uF = beyond_refused(C * Value(1000000.0), C, "the capacitance in microfarads C_uF", "");
    return dict_of({{"C"_key, C}, {"C_uF"_key, C_uF}, {"Qc"_key, Qc}, {"Q_initial"_key, Q_initial}, {"Q_final"_key, Q_final}});
}

// The power factor of the supply current once the capacitor is connected
// (absolute), then C_uF, Qc and Q_initial by rel_diff. Q_final takes no part.
Value power_factor_correction_check(const Value& inputs, const Value& outputs) {
    Value P = item(inputs, "P");
    Value V = item(inputs, "V");
    Value f = item(inputs, "f");
    Value Q1 = P * reactive_per_watt(item(inputs, "pf_initial"));

    // The currents are taken in a unit of 2^(eP - eV) A, the load's P/V near
    // 1: the power factor and its bound depend only on their ratios, and a
    // tiny load on a huge supply (or the reverse) no longer loses both below
    // the doubles, or passes the largest one, before they meet.
    const int eP = binary_exponent({P});
    const int eV = binary_exponent({V});
    // The supply voltage is the phase reference.
    Value load = complex_of(times_two_to(P, -eP), -times_two_to(Q1, -eP));
    Value I_initial = load / times_two_to(V, -eV);
    Value j = Value::complex(0.0, 1.0);
    Value j2 = j * Value(2);
    Value j2pi = j2 * kPi;
    // j omega C V on f, C and V each near 1 times its power of two, the
    // powers put back at the end: a tiny frequency beside a huge supply no
    // longer loses omega C below the doubles before it meets V.
    const int ef = binary_exponent({f});
    const int eC = binary_exponent({item(outputs, "C")});
    Value jomega = j2pi * times_two_to(f, -ef);
    Value jomega_C = jomega * times_two_to(item(outputs, "C"), -eC);
    Value I_capacitor = jomega_C * times_two_to(V, -eV);
    if (I_capacitor.is_complex()) {
        const vo::PyComplex z = I_capacitor.as_complex();
        const int e = ef + eC + eV - (eP - eV);
        I_capacitor = Value::complex(std::ldexp(z.re, e), std::ldexp(z.im, e));
    }
    Value I_final = I_initial + I_capacitor;
    Value pf_new = math::cos(cmath::phase(I_final));

    // The reactive currents of the load and the capacitor nearly cancel when
    // the load starts far from unity: the new power factor carries their
    // rounding, magnified by how little current is left.
    Value reactive = magnitude(I_initial) + magnitude(I_capacitor);
    Value left = magnitude(I_final);
    Value pf_bound = kUnitRoundoff * Value(16) * (reactive / left);
    Value t1 = beyond_rounding(abs_of(pf_new - item(inputs, "pf_target")), pf_bound);
    Value C_micro = item(outputs, "C") * Value(1e6);
    Value t2 = rel_diff(item(outputs, "C_uF"), C_micro);
    Value two_pi = Value(2) * kPi;
    // omega C V V, each factor near 1 times its power of two: a product of
    // factors far apart in size (a supply of 1e200 V at 1e-300 Hz) stays in
    // the float range wherever Qc is. omega is formed from f near 1, as in
    // the procedure.
    const int eo = ef;
    Value omega = two_pi * times_two_to(f, -eo);
    const Value V_near_1 = times_two_to(V, -eV);
    Value omega_C = omega * times_two_to(item(outputs, "C"), -eC);
    Value omega_CV = omega_C * V_near_1;
    Value Qc_expected = times_two_to(omega_CV * V_near_1, eo + eC + 2 * eV);
    Value t3 = rel_diff(item(outputs, "Qc"), Qc_expected);
    Value t4 = rel_diff(item(outputs, "Q_initial"), Q1);

    Value s = t1 + t2;
    s = s + t3;
    return s + t4;
}

// [SECTION] three_phase_load

Value three_phase_load(std::span<const Value> args) {
    const Value& VL = args[0];
    const Value& R = args[1];
    const Value& X = args[2];
    const Value& connection = args[3];
    bool valid_voltage = Value(0) < VL;
    if (valid_voltage) valid_voltage = vo::truthy(math::isfinite(VL));
    if (!valid_voltage) refuse("the line voltage must be positive");
    // R = 0 is a purely reactive load; only both zero, or a negative R, is refused.
    bool bad_impedance = R < Value(0);
    if (!bad_impedance) bad_impedance = R == Value(0) && X == Value(0);
    if (bad_impedance) refuse("the phase impedance must have R >= 0 and not be zero");

    Value Z = complex_of(R, X);
    // An |Z| beyond the doubles raises an overflow, which the engine reports.
    Value Zm = abs_of(Z);
    Value Vph;
    Value Iph;
    Value IL;
    // Any text other than "wye" is taken as delta.
    if (connection == "wye"_key) {
        Vph = VL / math::sqrt(Value(3));
        Iph = Vph / Zm;
        IL = Iph;
    } else {
        Vph = VL;
        Iph = Vph / Zm;
        IL = math::sqrt(Value(3)) * Iph;
    }
    // 3 V I, 3 I^2 R and 3 I^2 X with V, I, R and X each times a power of two
    // that brings it near 1: the same digits, and no step leaves the doubles
    // where the power itself is a double (a phase current of 1e-198 A
    // through 1e200 ohm, or a resistance of 1.8e308 ohm).
    const int ev = binary_exponent({Vph});
    const int e = binary_exponent({Iph});
    const int er = binary_exponent({R});
    const int ex = binary_exponent({X});
    const Value I_near_1 = times_two_to(Iph, -e);
    Value three_V = Value(3) * times_two_to(Vph, -ev);
    Value S = times_two_to(three_V * I_near_1, ev + e);
    Value three_I = Value(3) * I_near_1;
    Value three_I2 = three_I * I_near_1;
    Value P = times_two_to(three_I2 * times_two_to(R, -er), 2 * e + er);
    Value three_I_again = Value(3) * I_near_1;
    Value three_I2_again = three_I_again * I_near_1;
    // Q has the sign of X.
    Value Q = times_two_to(three_I2_again * times_two_to(X, -ex), 2 * e + ex);
    // Never negative, whatever the sign of X.
    Value power_factor = R / Zm;
    // The voltage is positive: only P, Q and the power factor may be 0.
    Vph = beyond_refused(Vph, VL, "the phase voltage", "V");
    Iph = beyond_refused(Iph, VL, "the phase current", "A");
    IL = beyond_refused(IL, VL, "the line current", "A");
    P = beyond_refused(P, R, "the real power P", "W");
    Q = beyond_refused(Q, X, "the reactive power Q", "var");
    S = beyond_refused(S, VL, "the apparent power S", "VA");
    power_factor = beyond_refused(power_factor, R, "the power factor", "");
    return dict_of({{"phase_voltage"_key, Vph},
                   {"phase_current"_key, Iph},
                   {"line_current"_key, IL},
                   {"P"_key, P},
                   {"Q"_key, Q},
                   {"S"_key, S},
                   {"power_factor"_key, power_factor}});
}

// The phase voltage for the connection, Ohm's law per phase, S from the line
// quantities, P and Q relative to that S, and the power factor (absolute).
Value three_phase_load_check(const Value& inputs, const Value& outputs) {
    Value VL = item(inputs, "VL");
    Value R = item(inputs, "R");
    Value X = item(inputs, "X");
    Value Zm = abs_of(complex_of(R, X));
    Value root3_VL = math::sqrt(Value(3)) * VL;
    Value Sc = root3_VL * item(outputs, "line_current");
    Value Vph = VL;
    if (item(inputs, "connection") == "wye"_key) Vph = VL / math::sqrt(Value(3));

    Value t1 = rel_diff(item(outputs, "phase_voltage"), Vph);
    Value IZ = item(outputs, "phase_current") * Zm;
    Value t2 = rel_diff(IZ, item(outputs, "phase_voltage"));
    Value t3 = rel_diff(item(outputs, "S"), Sc);
    // S R / |Z| and S X / |Z| in the grouping that keeps the products inside
    // the float range wherever the powers are.
    Value P_expected = product_over(Sc, R, Zm);
    Value t4 = abs_of(item(outputs, "P") - P_expected) / Sc;
    Value Q_expected = product_over(Sc, X, Zm);
    Value t5 = abs_of(item(outputs, "Q") - Q_expected) / Sc;
    Value pf_expected = R / Zm;
    Value t6 = abs_of(item(outputs, "power_factor") - pf_expected);

    Value s = t1 + t2;
    s = s + t3;
    s = s + t4;
    s = s + t5;
    return s + t6;
}

}  // namespace ee
