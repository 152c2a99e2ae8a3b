// Diodes and transistors.
//
// [SECTION] helpers
// [SECTION] diode_circuit: bisection then three Newton steps on the loop equation
// [SECTION] zener_regulator: ideal Zener in breakdown, refused out of breakdown
// [SECTION] mosfet_saturation: square law, refused in cut-off and triode
// [SECTION] bjt_divider_bias: exact Thevenin analysis, refused in cut-off and saturation
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/semiconductor/semiconductor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"

namespace ee {
namespace {

using vo::Value;
namespace math = vo::math;

// [SECTION] helpers

// [SECTION] diode_circuit

// ln(1 + I/Is) for a current I in units of 2^c and Is as typed; where I/Is
// would pass the largest double, ln I - ln Is, which it then equals to within
// rounding, ln I taken as ln of the scaled current plus c ln 2.
Value log1p_ratio(const Value& I, const Value& Is, int c) {
    int eI = 0;
    int eIs = 0;
    const double mI = std::frexp(I.as_float(), &eI);
    const double mIs = std::frexp(Is.as_float(), &eIs);
    const int e = eI + c - eIs;
    const bool past = e > 1030 || (e >= 1023 && std::ldexp(mI / mIs, e - 1024) >= 1.0);
    if (past) return Value(std::log(I.as_float()) + c * std::numbers::ln2) - math::log(Is);
    Value u = quotient_over(I, Is, c);
    return math::log1p(u);
}

// f(I) = Vs - I R - n VT ln(1 + I/Is): falls strictly as I grows. n VT is
// taken times 2^scale, the voltages' unit, and I is in units of 2^scale_I,
// Is as typed.
Value make_diode_residual(const Value& Vs, const Value& R, const Value& n, const Value& VT, const Value& Is,
                          int scale, int scale_I) {
    return vo::new_function([Vs, R, n, VT, Is, scale, scale_I](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            if (call_args.empty()) vo::throw_py(vo::PyErr::type("diode_circuit_residual() missing an argument"));
            const Value& I = call_args[0];
            Value p = I * R;
            Value a = Vs - p;
            Value q = product_times(n, VT, scale);
            Value L = log1p_ratio(I, Is, scale_I);
            Value w = q * L;
            return a - w;
        });
    });
}

Value call1(const Value& f, const Value& x) { return vo::unwrap(vo::py_call(f, std::span<const Value>(&x, 1))); }

// The power of two near the diode's current, at most Vs/R's (2^bracket):
// Is (e^(Vs/(n VT)) - 1) where the diode takes most of the source, worked
// out on exponents and logarithms so that nothing leaves the doubles. It
// chooses a unit, is no step of the formulas and charges nothing.
int current_exponent(const Value& Vs, const Value& n, const Value& VT, int is_scale, int bracket) {
    const double lg =
        std::clamp(std::log2(Vs.as_float()) - std::log2(n.as_float()) - std::log2(VT.as_float()), -1000.0, 20.0);
    const double g = std::exp2(lg);
    const double diode = lg > 9.0 ? g * 1.4426950408889634 : std::log2(std::expm1(g));
    return static_cast<int>(std::min<double>(bracket, is_scale + diode));
}

// The operating point as answered. None is 0 with a positive source: one
// that lost its value below the doubles is handed on for the engine to
// refuse by its name. The voltages lie between 0 and Vs; only the current,
// Vs/R at most, can pass the largest double, and is refused by its name.
Value diode_outputs(const Value& I, const Value& I_mA, const Value& VD, const Value& VR) {
    const Value nonzero(1.0);
    return dict_of({{"I"_key, beyond_refused(I, nonzero, "I", "A")},
                    {"I_mA"_key, beyond_refused(I_mA, nonzero, "I_mA", "")},
                    {"VD"_key, kept_below_doubles(VD, nonzero)},
                    {"VR"_key, kept_below_doubles(VR, nonzero)}});
}

// From the largest float down to the smallest, then the 53 bits between two
// neighbours, with room to spare.
constexpr int kBisectionPasses = 2200;

// [SECTION] bjt_divider_bias

// A fraction worked out on the numbers typed as a Float near 1 times its
// power of two, rounded once as float() rounds it. Converting charges
// nothing.
Scaled scaled_fraction(const Value& q) {
    if (!q.is_fraction()) return scaled(vo::unwrap(vo::py_float(q)));
    const mpq_class& r = q.as_fraction();
    if (sgn(r) == 0) return {Value(0.0), 0};
    const long e = static_cast<long>(mpz_sizeinbase(r.get_num_mpz_t(), 2)) -
                   static_cast<long>(mpz_sizeinbase(r.get_den_mpz_t(), 2));
    mpq_class near_1;
    if (e >= 0)
        mpq_div_2exp(near_1.get_mpq_t(), r.get_mpq_t(), static_cast<mp_bitcnt_t>(e));
    else
        mpq_mul_2exp(near_1.get_mpq_t(), r.get_mpq_t(), static_cast<mp_bitcnt_t>(-e));
    return renormalized({vo::unwrap(vo::py_float(vo::new_fraction(near_1))), static_cast<int>(e)});
}

// x as a double for a decision, held at 2^1000 times its digits where it
// would pass the largest double: far past any bound it is compared with.
// Charges nothing.
double held_value(const Scaled& x) {
    int k = 0;
    std::frexp(x.digits.as_float(), &k);
    return std::ldexp(x.digits.as_float(), std::min(x.e, 1000 - k));
}

// VTH - VBE on the numbers typed, exactly: (VCC R2 - VBE (R1 + R2)) / (R1 + R2).
Value exact_drive(const Value& VCC, const Value& R1, const Value& R2, const Value& VBE) {
    const Value R12 = typed_fraction(R1) + typed_fraction(R2);
    return typed_fraction(VCC) * typed_fraction(R2) / R12 - typed_fraction(VBE);
}

// VCE on the numbers typed, exactly, by the same analysis as the body.
Value exact_vce(const Value& VCC, const Value& R1, const Value& R2, const Value& RC, const Value& RE, const Value& beta,
                const Value& VBE) {
    const Value r1 = typed_fraction(R1);
    const Value r2 = typed_fraction(R2);
    const Value re = typed_fraction(RE);
    const Value b = typed_fraction(beta);
    const Value RTH = r1 * r2 / (r1 + r2);
    const Value IB = exact_drive(VCC, R1, R2, VBE) / (RTH + (b + Value(1)) * re);
    return typed_fraction(VCC) - b * IB * typed_fraction(RC) - (b + Value(1)) * IB * re;
}

// The size against which the rounding of VCE is measured: the largest term
// of VCC - IC RC - VE, those carried by the base current magnified by the
// cancellation in VTH - VBE. A few roundings of it bound VCE's error. Worked
// out without passing the largest double: past 2^1000 nothing is settled.
double vce_scale(double VCC, double VC, double IC_RC, double VE, double VTH, double VBE, double drive) {
    const auto size = [](double x) { return std::fabs(x); };
    const double inputs = std::fmax(size(VTH), size(VBE));
    if (!(size(drive) > inputs * 0x1p-900)) return HUGE_VAL;
    const double magnified = 1.0 + inputs / size(drive);
    const double carried = std::fmax(size(IC_RC), size(VE));
    int e_carried = 0;
    int e_magnified = 0;
    std::frexp(carried, &e_carried);
    std::frexp(magnified, &e_magnified);
    if (e_carried + e_magnified > 1000) return HUGE_VAL;
    return std::fmax(std::fmax(size(VCC), size(VC)), carried * magnified);
}

}  // namespace

Value diode_circuit(std::span<const Value> args) {
    const Value& Vs = args[0];
    const Value& R = args[1];
    const Value& Is = args[2];
    const Value& n = args[3];
    const Value& VT = args[4];
    require_positive({{"Vs", Vs}, {"R", R}, {"Is", Is}, {"n", n}, {"VT", VT}});
    const int vt_scale = binary_exponent({n}) + binary_exponent({VT});
    const int a = binary_exponent({Vs});
    const int is_scale = binary_exponent({Is});
    const int bracket_scale = a - binary_exponent({R});
    // Where n VT passes Vs, or Is passes Vs/R, by more than 2^1000 the diode
    // carries less than 2^-997 of Is, where ln(1 + I/Is) is I/Is to the last
    // bit: the loop is linear, and its root is Vs Is / (R Is + n VT). No
    // scale holds all of the loop's terms in the doubles, so it is taken in
    // that closed form, each term in units of the larger power of two of the
    // denominator.
    if (vt_scale - a > 1000 || is_scale - bracket_scale > 1000) {
        // R Is and n VT each in units of its own power of two, so that the
        // smaller keeps its digits for the voltage it carries.
        const int ris_scale = binary_exponent({R}) + binary_exponent({Is});
        const int e = std::max(ris_scale, vt_scale);
        const Value RIs = product_times(R, Is, -ris_scale);
        const Value nVT = product_times(n, VT, -vt_scale);
        const Value den = times_two_to(RIs, ris_scale - e) + times_two_to(nVT, vt_scale - e);
        Value I = product_over(Vs, Is, den, -e);
        Value I_mA = I * Value(1000.0);
        Value VD = product_over(Vs, nVT, den, vt_scale - e);
        Value VR = product_over(Vs, RIs, den, ris_scale - e);
        return diode_outputs(I, I_mA, VD, VR);
    }
    // The loop in units of powers of two: voltages times 2^-a, a the exponent
    // of Vs, and currents times 2^-c, c near the current's own exponent where
    // R and Is stay below 2^1000 in that unit; a far smaller Is only enters
    // the logarithm, which takes it as typed. Every step is then the plain
    // step scaled, with the same digits where nothing leaves the normal
    // range, and the bracket and the products stay inside the doubles
    // wherever the answer does.
    const int c = std::clamp(current_exponent(Vs, n, VT, is_scale, bracket_scale), is_scale - 1000,
                             bracket_scale + 1000);
    // A current more than 2^1000 below Vs/R puts Vs/R past the doubles in
    // its unit, where the drop I R is below the last bit of Vs: the bracket
    // then opens at 2^1000, far above the current, whose unit is near it.
    const bool open_top = c < bracket_scale - 1000;
    const Value Vs_scaled = times_two_to(Vs, -a);
    const Value R_scaled = times_two_to(R, c - a);
    const Value Is_scaled = times_two_to(Is, -c);
    const Value residual = make_diode_residual(Vs_scaled, R_scaled, n, VT, Is, -a, c);

    Value lo(0.0);
    Value hi = open_top ? Value(0x1p1000) : Vs_scaled / R_scaled;
    // Halve until the midpoint is an end of the bracket. A tiny saturation
    // current puts the root far below Vs/R, so the passes allowed are enough
    // to close the bracket between any two floats: a Newton step from an open
    // bracket can overshoot below -Is, where the logarithm has no value.
    for (int pass = 0; pass < kBisectionPasses; ++pass) {
        Value sum = lo + hi;
        Value mid = Value(0.5) * sum;
        if (mid == lo || mid == hi) break;
        Value r = call1(residual, mid);
        if (Value(0) < r) {
            lo = std::move(mid);
        } else {
            hi = std::move(mid);
        }
    }
    Value sum = lo + hi;
    Value I = Value(0.5) * sum;

    // Exactly three Newton steps, undamped, no convergence test.
    for (int step = 0; step < 3; ++step) {
        Value neg_R = -R_scaled;
        Value nVT = product_times(n, VT, -a);
        Value shifted = Is_scaled + I;
        // A diode whose slope n VT / (Is + I) passes the largest double beside
        // R leaves the bisection's current, closed to its last bit, no step to
        // take.
        if (binary_exponent({nVT}) - binary_exponent({shifted}) > 1022) break;
        Value ratio = nVT / shifted;
        Value slope = neg_R - ratio;
        Value r = call1(residual, I);
        Value delta = r / slope;
        // A current so large that I/Is overflowed leaves no step to take:
        // the engine refuses the answer as beyond range.
        if (!std::isfinite(delta.as_float())) break;
        I = I - delta;
    }

    // n VT in units of its own power of two: far below Vs it would lose its
    // digits in the loop's.
    Value nVT = product_times(n, VT, -vt_scale);
    Value L = log1p_ratio(I, Is, c);
    Value VD = times_two_to(nVT * L, vt_scale);
    Value I_mA = times_two_to(I * Value(1000.0), c);
    // I R from I in its unit and R as typed: R in the loop's units may be
    // small enough that the product would lose its digits there.
    Value VR = product_times(I, R, c);
    I = times_two_to(I, c);
    return diode_outputs(I, I_mA, VD, VR);
}

// Kirchhoff's voltage law, the Shockley equation and the unit conversion.
Value diode_circuit_check(const Value& inputs, const Value& outputs) {
    Value Vs = item(inputs, "Vs");
    Value I = item(outputs, "I");
    Value R = item(inputs, "R");
    Value IR = I * R;
    Value loop = Vs - IR;
    Value VD = item(outputs, "VD");
    Value gap = loop - VD;
    Value Vs_again = item(inputs, "Vs");
    Value t1 = abs_of(gap) / Vs_again;

    Value I2 = item(outputs, "I");
    Value Is = item(inputs, "Is");
    Value VD2 = item(outputs, "VD");
    Value n = item(inputs, "n");
    Value VT = item(inputs, "VT");
    // n VT in units of its own power of two, so that it does not overflow
    // where VD / (n VT) is in range.
    const int k = binary_exponent({n}) + binary_exponent({VT});
    Value nVT = product_times(n, VT, -k);
    Value x = quotient_over(VD2, nVT, -k);
    // Past about 709 e^x leaves the doubles where Is e^x need not:
    // e^(x + ln Is) then, Is being negligible beside the current; below
    // 2^-1000 e^x - 1 is x to the last bit, and Is VD / (n VT) keeps the
    // digits that x alone would lose below the doubles.
    Value shockley = x.as_float() > 709.0                ? math::exp(x + math::log(Is))
                     : std::fabs(x.as_float()) < 0x1p-1000 ? product_over(Is, VD2, nVT, -k)
                                                           : Is * math::expm1(x);
    Value miss = I2 - shockley;
    Value num = abs_of(miss);
    Value t2 = num / largest({item(outputs, "I"), Value(1e-300)});

    Value s = t1 + t2;
    Value I_mA = item(outputs, "I_mA");
    Value t3 = rel_diff(I_mA, item(outputs, "I") * Value(1000.0));
    return s + t3;
}

// [SECTION] zener_regulator

Value zener_regulator(std::span<const Value> args) {
    const Value& Vin = args[0];
    const Value& R = args[1];
    const Value& Vz = args[2];
    const Value& RL = args[3];
    require_positive({{"Vin", Vin}, {"R", R}, {"Vz", Vz}, {"RL", RL}});
    // Vin RL / (R + RL) with the resistances in units of the larger's power
    // of two and each factor near 1: the digits of the plain steps where they
    // stay in the normal range, and no product or sum leaves it before v.
    const int e = binary_exponent({R, RL});
    Value den = times_two_to(R, -e) + times_two_to(RL, -e);
    Value v = product_over(Vin, RL, den, -e);
    bool unregulated = v <= Vz;
    // v equal to Vz as typed is no regulation. Where the rounded v lies
    // within its rounding of Vz, or it left the normal doubles, v is
    // compared with Vz on the numbers typed; only there can the two be
    // equal, the edge where the Zener carries no current.
    bool at_edge = false;
    if (!normal_float(v) || order_unsettled(v, Vz, {v, Vz}, 16)) {
        const Value typed_R = typed_fraction(R);
        const Value typed_RL = typed_fraction(RL);
        const Value reached = typed_fraction(Vin) * typed_RL;
        const Value needed = typed_fraction(Vz) * (typed_R + typed_RL);
        unregulated = reached <= needed;
        at_edge = reached == needed;
    }
    if (at_edge)
        refuse("without the Zener the load voltage would be exactly Vz: the Zener would carry no current, at the edge "
               "of breakdown (no regulation)");
    if (unregulated) refuse("without the Zener the load voltage would not reach Vz: the diode is not in breakdown (no regulation)");
    Value drop = typed_difference(Vin, Vz);
    // Each current one step from the typed values: past the doubles it is
    // refused by its name before the Zener's current is formed from them.
    Value IR = beyond_refused(drop / R, drop, "IR", "A");
    Value IL = beyond_refused(Vz / RL, Vz, "IL", "A");
    Value IZ = IR - IL;
    // Near the edge of regulation IR and IL nearly agree and their difference
    // keeps few of its digits: within 2^36 of its own error bound it is
    // taken on the numbers typed, where it is above 0 as v is above Vz.
    Value IZ_bound = kUnitRoundoff * Value(0x1p39) * (IR + IL);
    if (abs_of(IZ) <= IZ_bound) {
        const Value typed_R = typed_fraction(R);
        const Value typed_RL = typed_fraction(RL);
        const Value surplus = typed_RL * (typed_fraction(Vin) - typed_fraction(Vz)) - typed_R * typed_fraction(Vz);
        IZ = vo::unwrap(vo::py_float(surplus / (typed_R * typed_RL)));
    }
    Value IZ_mA = IZ * Value(1000.0);
    Value PZ = Vz * IZ;
    // None of the currents nor the power is 0 in breakdown: one that lost its
    // value below the doubles is handed on for the engine to refuse by name,
    // and one past them, a step from a current that stands, is refused here.
    const Value nonzero(1.0);
    IZ = kept_below_doubles(IZ, nonzero);
    IZ_mA = beyond_refused(IZ_mA, nonzero, "IZ_mA", "");
    PZ = beyond_refused(PZ, nonzero, "PZ", "W");
    return dict_of({{"VL"_key, Vz}, {"IR"_key, IR}, {"IL"_key, IL}, {"IZ"_key, IZ}, {"IZ_mA"_key, IZ_mA}, {"PZ"_key, PZ}});
}

Value zener_regulator_check(const Value& inputs, const Value& outputs) {
    Value Vin = item(inputs, "Vin");
    Value R = item(inputs, "R");
    Value Vz = item(inputs, "Vz");
    Value RL = item(inputs, "RL");
    Value IR = item(outputs, "IR");
    Value IL = item(outputs, "IL");
    Value IZ = item(outputs, "IZ");

    // Kirchhoff's voltage law around the input loop, in units of Vin's power
    // of two, so that a drop that rounds up to the largest double does not
    // overflow; the ratio is the same.
    const int ev = binary_exponent({Vin});
    Value IR_R = product_times(IR, R, -ev);
    Value loop = times_two_to(Vin, -ev) - IR_R;
    Value gap1 = loop - times_two_to(item(outputs, "VL"), -ev);
    Value t1 = abs_of(gap1) / times_two_to(Vin, -ev);
    Value gap2 = item(outputs, "VL") - Vz;
    Value t2 = abs_of(gap2) / Vz;
    // Kirchhoff's current law at the load node.
    Value split = IR - IL;
    Value gap3 = split - IZ;
    Value t3 = abs_of(gap3) / IR;
    // Ohm's law at the load, scaled by Vz.
    Value IL_RL = IL * RL;
    Value gap4 = IL_RL - item(outputs, "VL");
    Value t4 = abs_of(gap4) / Vz;
    Value IZ_mA = item(outputs, "IZ_mA");
    Value t5 = rel_diff(IZ_mA, IZ * Value(1000.0));
    Value PZ = item(outputs, "PZ");
    // In units of Vz's power of two: Vz IR may pass the largest double where
    // the power Vz IZ does not.
    const int ez = binary_exponent({Vz});
    Value power = product_times(Vz, IZ, -ez);
    Value gap6 = times_two_to(PZ, -ez) - power;
    Value num6 = abs_of(gap6);
    Value den6 = product_times(Vz, IR, -ez);
    Value t6 = num6 / den6;
    // A Zener that carries current the other way is not regulating: this
    // alone fails. Zero is the edge of regulation, still held.
    Value t7(IZ < Value(0));

    Value s = t1 + t2;
    s = s + t3;
    s = s + t4;
    s = s + t5;
    s = s + t6;
    return s + t7;
}

// [SECTION] mosfet_saturation

namespace {

// (1/2) kn WL VOV VOV in four charged steps, each factor near 1 times its
// power of two and the powers put back at the end.
Value square_law(const Value& kn, const Value& WL, const Value& VOV) {
    const int ek = binary_exponent({kn});
    const int ew = binary_exponent({WL});
    const int ev = binary_exponent({VOV});
    const Value VOV_near_1 = times_two_to(VOV, -ev);
    Value half_kn = Value(0.5) * times_two_to(kn, -ek);
    Value k = half_kn * times_two_to(WL, -ew);
    Value once = k * VOV_near_1;
    return times_two_to(once * VOV_near_1, ek + ew + 2 * ev);
}

}  // namespace

Value mosfet_saturation(std::span<const Value> args) {
    const Value& kn = args[0];
    const Value& WL = args[1];
    const Value& VGS = args[2];
    const Value& VTH = args[3];
    const Value& VDS = args[4];
    // The voltages may have either sign; only the device parameters are checked.
    require_positive({{"kn", kn}, {"WL", WL}});
    Value VOV = typed_difference(VGS, VTH);
    if (VOV <= Value(0)) refuse("VGS does not exceed the threshold voltage: the transistor is off");
    bool triode = VDS < VOV;
    // VDS typed equal to VGS - VTH is the edge of saturation, and saturated;
    // the rounded difference may miss it by an ulp either way.
    if (order_unsettled(VDS, VOV, {VDS, VGS, VTH}, 8))
        triode = typed_fraction(VDS) < typed_fraction(VGS) - typed_fraction(VTH);
    if (triode) refuse("VDS < VGS - VTH: the transistor is in the triode region, not saturation");
    // The square law on kn, WL and VOV each near 1 times its power of two, the
    // powers put back at the end: the same digits where the plain steps stay
    // in the normal range, and no product of a huge kn WL and a tiny VOV
    // leaves it before the current does.
    Value ID = square_law(kn, WL, VOV);
    // Above the threshold the drain current is not 0: a 0 here has lost its
    // value below the doubles.
    ID = beyond_refused(ID, VOV, "the drain current ID", "A");
    Value ID_mA = beyond_refused(ID * Value(1000.0), ID, "the drain current in milliamperes ID_mA", "");
    Value twice_ID = Value(2) * ID;
    // gm = kn WL VOV leaves the doubles on either side while the current
    // stays in them; it is 0 only where the current is.
    Value gm = beyond_refused(twice_ID / VOV, ID, "the transconductance gm", "");
    return dict_of({{"ID"_key, ID}, {"ID_mA"_key, ID_mA}, {"VOV"_key, VOV}, {"gm"_key, gm}});
}

Value mosfet_saturation_check(const Value& inputs, const Value& outputs) {
    // The square law again, grouped differently from the body on purpose.
    Value ID = item(outputs, "ID");
    // kn, WL and the square of VOV each near 1 times its power of two, the
    // powers put back at the end: a VOV below 1e-154 no longer loses its
    // square below the doubles where the current is not.
    const Value kn = item(inputs, "kn");
    const Value WL = item(inputs, "WL");
    const Value VOV_out = item(outputs, "VOV");
    const int ek = binary_exponent({kn});
    const int ew = binary_exponent({WL});
    const int ev = binary_exponent({VOV_out});
    Value half_kn = Value(0.5) * times_two_to(kn, -ek);
    Value k = half_kn * times_two_to(WL, -ew);
    Value square = vo::pow(times_two_to(VOV_out, -ev), Value(2));
    Value law = times_two_to(k * square, ek + ew + 2 * ev);
    Value t1 = rel_diff(ID, law);

    Value VOV = item(outputs, "VOV");
    Value VGS = item(inputs, "VGS");
    Value VTH = item(inputs, "VTH");
    Value inner = VGS - VTH;
    Value gap = VOV - inner;
    Value num = abs_of(gap);
    // The overdrive is a difference: measure it against the larger of its two
    // terms, which is never zero once the transistor conducts (VGS = 0 with a
    // depletion device is an ordinary bias).
    Value VGS_again = item(inputs, "VGS");
    Value VTH_again = item(inputs, "VTH");
    Value t2 = num / largest({abs_of(VGS_again), abs_of(VTH_again)});
    Value s = t1 + t2;

    Value gm = item(outputs, "gm");
    Value VOV_again = item(outputs, "VOV");
    Value gm_VOV = gm * VOV_again;
    Value t3 = rel_diff(gm_VOV, Value(2) * item(outputs, "ID"));
    s = s + t3;
    Value ID_mA = item(outputs, "ID_mA");
    Value t4 = rel_diff(ID_mA, item(outputs, "ID") * Value(1000.0));
    return s + t4;
}

// [SECTION] bjt_divider_bias

Value bjt_divider_bias(std::span<const Value> args) {
    const Value& VCC = args[0];
    const Value& R1 = args[1];
    const Value& R2 = args[2];
    const Value& RC = args[3];
    const Value& RE = args[4];
    const Value& beta = args[5];
    const Value& VBE = args[6];
    require_positive(
        {{"VCC", VCC}, {"R1", R1}, {"R2", R2}, {"RC", RC}, {"RE", RE}, {"beta", beta}, {"VBE", VBE}});
    // Every step on numbers near 1, their powers of two kept apart (Scaled):
    // the digits of the plain steps where those stay in the normal range, and
    // no product, sum or current leaves it before an output does.
    // Thevenin equivalent of the divider seen from the base, the sum R1 + R2
    // in units of the larger one's power of two.
    const int e12 = binary_exponent({R1, R2});
    const Scaled r2 = scaled(R2);
    const auto over_sum = [&](const Value& a) {
        Value product = scaled(a).digits * r2.digits;
        Value sum = times_two_to(R1, -e12) + times_two_to(R2, -e12);
        return renormalized({product / sum, binary_exponent({a}) + r2.e - e12});
    };
    const Scaled VTH = over_sum(VCC);
    const Scaled RTH = over_sum(R1);
    // The base current loads the divider: the exact analysis.
    Scaled drive = scaled_sum(VTH, scaled(VBE), true);
    Value beta1 = beta + Value(1);
    const Scaled RE_seen = scaled_product(scaled(beta1), scaled(RE));
    const Scaled R_loop = scaled_sum(RTH, RE_seen);
    Scaled IB = scaled_quotient(drive, R_loop);
    bool cut_off = IB.digits <= Value(0);
    // The sign of VTH - VBE decides it. Where the rounded VTH lies so near
    // VBE that their difference may keep fewer than its own digits (or the
    // other sign), VTH is compared with VBE on the numbers typed, and the
    // drive is taken from them too.
    const int ed = std::max(VTH.e, binary_exponent({VBE}));
    const double VTH_u = times_two_to(VTH.digits, VTH.e - ed).as_float();
    const double VBE_u = times_two_to(VBE, -ed).as_float();
    if (digits_unsettled(VTH_u, VBE_u, std::fmax(std::fabs(VTH_u), std::fabs(VBE_u)), 16)) {
        const Value typed_drive = exact_drive(VCC, R1, R2, VBE);
        cut_off = typed_drive <= Value(0);
        drive = scaled_fraction(typed_drive);
        IB = scaled_quotient(drive, R_loop);
    }
    if (cut_off) refuse("the base-emitter junction is not forward biased: the transistor is cut off");
    const Scaled IC = scaled_product(scaled(beta), IB);
    Value beta1_again = beta + Value(1);
    const Scaled IE = scaled_product(scaled(beta1_again), IB);
    const Scaled VE = scaled_product(IE, scaled(RE));
    const Scaled IC_RC = scaled_product(IC, scaled(RC));
    Scaled VC = scaled_sum(scaled(VCC), IC_RC, true);
    Scaled VCE = scaled_sum(VC, VE, true);
    // The decision is taken on the voltages as doubles, a drop past the
    // largest double held at 2^1000 times its digits.
    const double VCE_held = held_value(VCE);
    bool saturated = Value(VCE_held) < Value(0.2);
    // VCE equal to 0.2 V as typed is still active. Near it VCE is compared
    // with 0.2 on the numbers typed.
    const double VCE_scale = vce_scale(VCC.as_float(), held_value(VC), held_value(IC_RC), held_value(VE),
                                       held_value(VTH), VBE.as_float(), held_value(drive));
    if (order_unsettled(VCE_held, 0.2, VCE_scale, 96))
        saturated = exact_vce(VCC, R1, R2, RC, RE, beta, VBE) < typed_fraction(Value(0.2));
    if (saturated)
        refuse("VCE would be below 0.2 V: the transistor is saturated and the active-region model does not apply");
    // VCE is VCC less two drops that may nearly reach it: where their
    // rounding is not small beside it, it is taken on the numbers typed, and
    // VC, then VCE plus the emitter's drop, a sum that keeps its digits.
    if (!(96 * 0x1p-53 * VCE_scale <= std::fabs(VCE_held) * 0x1p-36)) {
        VCE = scaled_fraction(exact_vce(VCC, R1, R2, RC, RE, beta, VBE));
        VC = scaled_sum(VCE, VE);
    }
    const Scaled IC_mA = renormalized({IC.digits * Value(1000.0), IC.e});
    const Scaled VB = scaled_sum(VE, scaled(VBE));
    // Each output beyond the largest double is refused by its name; one below
    // the normal doubles is handed on for the engine to refuse by its name.
    return dict_of({{"IC"_key, scaled_output(IC, "the collector current IC", "A")},
                    {"IC_mA"_key, scaled_output(IC_mA, "the collector current IC_mA", "mA")},
                    {"IB"_key, scaled_output(IB, "the base current IB", "A")},
                    {"IE"_key, scaled_output(IE, "the emitter current IE", "A")},
                    {"VB"_key, scaled_output(VB, "the base voltage VB", "V")},
                    {"VE"_key, scaled_output(VE, "the emitter voltage VE", "V")},
                    {"VC"_key, scaled_output(VC, "the collector voltage VC", "V")},
                    {"VCE"_key, scaled_output(VCE, "the collector-emitter voltage VCE", "V")}});
}

Value bjt_divider_bias_check(const Value& inputs, const Value& outputs) {
    Value VCC_typed = item(inputs, "VCC");
    Value R1 = item(inputs, "R1");
    Value R2 = item(inputs, "R2");
    Value RC = item(inputs, "RC");
    Value RE = item(inputs, "RE");
    Value beta = item(inputs, "beta");
    // The voltages in units of VCC's power of two, which none of them passes
    // in the active region, and the currents in units of the power of two of
    // the current in R1, the largest at the base: a current past the doubles
    // between volts and ohms that are not no longer overflows, and every
    // ratio is the same.
    const int ev = binary_exponent({VCC_typed});
    const auto volts = [&](const Value& v) { return times_two_to(v, -ev); };
    Value VCC = volts(VCC_typed);
    Value VBE = volts(item(inputs, "VBE"));
    Value IB_typed = item(outputs, "IB");
    Value VB = volts(item(outputs, "VB"));
    Value VE = volts(item(outputs, "VE"));
    Value VC = volts(item(outputs, "VC"));
    const int ei = std::max(binary_exponent({IB_typed}),
                            binary_exponent({item(outputs, "VB")}) - binary_exponent({R2}));
    Value IB = times_two_to(IB_typed, -ei);
    // A quotient in those units, held at 2^1000 times its digits where it
    // would pass the largest double: only bounds are such quotients, and
    // one past 2^1000 lets everything through.
    const auto amps = [&](const Value& v, const Value& R) {
        const int room = 1000 - (binary_exponent({v}) - binary_exponent({R}));
        return quotient_over(v, R, std::min(ev - ei, room));
    };
    Value to_base = VCC - VB;
    Value IR1 = amps(to_base, R1);
    Value IR2 = amps(VB, R2);
    Value IC = item(outputs, "IC");

    // Current balance at the base node, scaled by the current in R1 itself.
    // VB carries a few roundings of VCC and of itself, which VCC - VB may
    // magnify without bound when R2 is far above R1: only the gap beyond
    // what they explain counts.
    Value diff1 = IR1 - IR2;
    Value gap1 = diff1 - IB;
    const Value VB_error = Value(16) * kUnitRoundoff * (VCC + abs_of(VB));
    const Value gap1_bound =
        amps(VB_error, R1) + amps(VB_error, R2) + Value(4) * kUnitRoundoff * (abs_of(IR1) + abs_of(IR2));
    Value term1 = beyond_rounding(abs_of(gap1), gap1_bound) / largest({IR1, Value(1e-300)});
    Value diff2 = VB - VE;
    Value gap2 = diff2 - VBE;
    Value term2 = abs_of(gap2) / VCC;
    Value s = term1 + term2;
    const int ec = binary_exponent({IC});
    Value beta_IB = product_times(beta, IB_typed, -ec);
    Value term3 = rel_diff(times_two_to(IC, -ec), beta_IB);
    s = s + term3;
    Value beta1 = beta + Value(1);
    Value IE = product_times(beta1, IB_typed, -binary_exponent({item(outputs, "IE")}));
    Value VE_law = product_times(IE, RE, binary_exponent({item(outputs, "IE")}) - ev);
    Value gap4 = VE - VE_law;
    Value term4 = abs_of(gap4) / VCC;
    s = s + term4;
    Value IC_RC = product_times(IC, RC, -ev);
    Value VC_law = VCC - IC_RC;
    Value gap5 = VC_law - VC;
    Value term5 = abs_of(gap5) / VCC;
    s = s + term5;
    Value IC_mA = item(outputs, "IC_mA");
    Value term6 = rel_diff(IC_mA, IC * Value(1000.0));
    s = s + term6;
    Value VCE = volts(item(outputs, "VCE"));
    Value VCE_law = VC - VE;
    Value gap7 = VCE - VCE_law;
    Value term7 = abs_of(gap7) / VCC;
    return s + term7;
}

}  // namespace ee
