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

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "procedures/steps.h"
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

// f(I) = Vs - I R - n VT ln(1 + I/Is): falls strictly as I grows.
Value make_diode_residual(const Value& Vs, const Value& R, const Value& n, const Value& VT, const Value& Is) {
    return vo::new_function([Vs, R, n, VT, Is](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            if (call_args.empty()) vo::throw_py(vo::PyErr::type("diode_circuit_residual() missing an argument"));
            const Value& I = call_args[0];
            Value p = I * R;
            Value a = Vs - p;
            Value q = n * VT;
            Value u = I / Is;
            Value L = math::log1p(u);
            Value w = q * L;
            return a - w;
        });
    });
}

Value call1(const Value& f, const Value& x) { return vo::unwrap(vo::py_call(f, std::span<const Value>(&x, 1))); }

// From the largest float down to the smallest, then the 53 bits between two
// neighbours, with room to spare.
constexpr int kBisectionPasses = 2200;

}  // namespace

Value diode_circuit(std::span<const Value> args) {
    const Value& Vs = args[0];
    const Value& R = args[1];
    const Value& Is = args[2];
    const Value& n = args[3];
    const Value& VT = args[4];
    require_positive({{"Vs", Vs}, {"R", R}, {"Is", Is}, {"n", n}, {"VT", VT}});
    const Value residual = make_diode_residual(Vs, R, n, VT, Is);

    Value lo(0.0);
    Value hi = Vs / R;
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
        Value neg_R = -R;
        Value nVT = n * VT;
        Value shifted = Is + I;
        Value ratio = nVT / shifted;
        Value slope = neg_R - ratio;
        Value r = call1(residual, I);
        Value delta = r / slope;
        // A current so large that I/Is overflowed leaves no step to take:
        // the engine refuses the answer as beyond range.
        if (!std::isfinite(delta.as_float())) break;
        I = I - delta;
    }

    Value nVT = n * VT;
    Value u = I / Is;
    Value L = math::log1p(u);
    Value VD = nVT * L;
    Value I_mA = I * Value(1000.0);
    Value VR = I * R;
    return dict_of({{"I"_key, I}, {"I_mA"_key, I_mA}, {"VD"_key, VD}, {"VR"_key, VR}});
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
    Value nVT = n * VT;
    Value x = VD2 / nVT;
    Value ex = math::expm1(x);
    Value shockley = Is * ex;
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
    Value num = Vin * RL;
    Value den = R + RL;
    Value v = num / den;
    if (v <= Vz) refuse("without the Zener the load voltage would not reach Vz: the diode is not in breakdown (no regulation)");
    Value drop = Vin - Vz;
    Value IR = drop / R;
    Value IL = Vz / RL;
    Value IZ = IR - IL;
    // At the edge of regulation IR and IL agree and their difference is
    // rounding residue: within the difference's own error bound it is 0.
    Value IZ_bound = kUnitRoundoff * Value(8) * (IR + IL);
    if (abs_of(IZ) <= IZ_bound) IZ = Value(0.0);
    Value IZ_mA = IZ * Value(1000.0);
    Value PZ = Vz * IZ;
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

    // Kirchhoff's voltage law around the input loop.
    Value IR_R = IR * R;
    Value loop = Vin - IR_R;
    Value gap1 = loop - item(outputs, "VL");
    Value t1 = abs_of(gap1) / Vin;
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
    Value power = Vz * IZ;
    Value gap6 = PZ - power;
    Value num6 = abs_of(gap6);
    Value den6 = Vz * IR;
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

Value mosfet_saturation(std::span<const Value> args) {
    const Value& kn = args[0];
    const Value& WL = args[1];
    const Value& VGS = args[2];
    const Value& VTH = args[3];
    const Value& VDS = args[4];
    // The voltages may have either sign; only the device parameters are checked.
    require_positive({{"kn", kn}, {"WL", WL}});
    Value VOV = VGS - VTH;
    if (VOV <= Value(0)) refuse("VGS does not exceed the threshold voltage: the transistor is off");
    if (VDS < VOV) refuse("VDS < VGS - VTH: the transistor is in the triode region, not saturation");
    Value half_kn = Value(0.5) * kn;
    Value k = half_kn * WL;
    Value once = k * VOV;
    Value ID = once * VOV;
    Value ID_mA = ID * Value(1000.0);
    Value twice_ID = Value(2) * ID;
    Value gm = twice_ID / VOV;
    return dict_of({{"ID"_key, ID}, {"ID_mA"_key, ID_mA}, {"VOV"_key, VOV}, {"gm"_key, gm}});
}

Value mosfet_saturation_check(const Value& inputs, const Value& outputs) {
    // The square law again, grouped differently from the body on purpose.
    Value ID = item(outputs, "ID");
    Value half_kn = Value(0.5) * item(inputs, "kn");
    Value k = half_kn * item(inputs, "WL");
    Value square = vo::pow(item(outputs, "VOV"), Value(2));
    Value law = k * square;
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
    // Thevenin equivalent of the divider seen from the base.
    Value VCC_R2 = VCC * R2;
    Value R12 = R1 + R2;
    Value VTH = VCC_R2 / R12;
    Value R1_R2 = R1 * R2;
    Value R12_again = R1 + R2;
    Value RTH = R1_R2 / R12_again;
    // The base current loads the divider: the exact analysis.
    Value drive = VTH - VBE;
    Value beta1 = beta + Value(1);
    Value RE_seen = beta1 * RE;
    Value R_loop = RTH + RE_seen;
    Value IB = drive / R_loop;
    if (IB <= Value(0)) refuse("the base-emitter junction is not forward biased: the transistor is cut off");
    Value IC = beta * IB;
    Value beta1_again = beta + Value(1);
    Value IE = beta1_again * IB;
    Value VE = IE * RE;
    Value IC_RC = IC * RC;
    Value VC = VCC - IC_RC;
    Value VCE = VC - VE;
    if (VCE < Value(0.2))
        refuse("VCE would be below 0.2 V: the transistor is saturated and the active-region model does not apply");
    Value IC_mA = IC * Value(1000.0);
    Value VB = VE + VBE;
    return dict_of({{"IC"_key, IC}, {"IC_mA"_key, IC_mA}, {"IB"_key, IB}, {"IE"_key, IE}, {"VB"_key, VB}, {"VE"_key, VE}, {"VC"_key, VC},
                    {"VCE"_key, VCE}});
}

Value bjt_divider_bias_check(const Value& inputs, const Value& outputs) {
    Value VCC = item(inputs, "VCC");
    Value R1 = item(inputs, "R1");
    Value R2 = item(inputs, "R2");
    Value RC = item(inputs, "RC");
    Value RE = item(inputs, "RE");
    Value beta = item(inputs, "beta");
    Value VBE = item(inputs, "VBE");
    Value IB = item(outputs, "IB");
    Value VB = item(outputs, "VB");
    Value VE = item(outputs, "VE");
    Value VC = item(outputs, "VC");
    Value to_base = VCC - VB;
    Value IR1 = to_base / R1;
    Value IR2 = VB / R2;
    Value IC = item(outputs, "IC");

    // Current balance at the base node, scaled by the current in R1 itself.
    Value diff1 = IR1 - IR2;
    Value gap1 = diff1 - IB;
    Value term1 = abs_of(gap1) / largest({IR1, Value(1e-300)});
    Value diff2 = VB - VE;
    Value gap2 = diff2 - VBE;
    Value term2 = abs_of(gap2) / VCC;
    Value s = term1 + term2;
    Value beta_IB = beta * IB;
    Value term3 = rel_diff(IC, beta_IB);
    s = s + term3;
    Value beta1 = beta + Value(1);
    Value IE = beta1 * IB;
    Value VE_law = IE * RE;
    Value gap4 = VE - VE_law;
    Value term4 = abs_of(gap4) / VCC;
    s = s + term4;
    Value IC_RC = IC * RC;
    Value VC_law = VCC - IC_RC;
    Value gap5 = VC_law - VC;
    Value term5 = abs_of(gap5) / VCC;
    s = s + term5;
    Value IC_mA = item(outputs, "IC_mA");
    Value term6 = rel_diff(IC_mA, IC * Value(1000.0));
    s = s + term6;
    Value VCE = item(outputs, "VCE");
    Value VCE_law = VC - VE;
    Value gap7 = VCE - VCE_law;
    Value term7 = abs_of(gap7) / VCC;
    return s + term7;
}

}  // namespace ee
