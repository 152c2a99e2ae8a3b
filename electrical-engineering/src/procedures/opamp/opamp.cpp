// Operational amplifiers (ideal op-amp, no saturation):
//   inverting_amplifier     gain = -Rf/Rin, Vout = gain Vin
//   noninverting_amplifier  gain = 1 + Rf/Rg, Vout = gain Vin
//   difference_amplifier    four-resistor circuit by superposition
//   summing_amplifier       inverting sum of any number of inputs
//   opamp_integrator        constant input integrated over a time
// Every step is its own named variable: the order of the runtime operations
// is part of the result's digits.
#include "procedures/opamp/opamp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"
#include "vo/pymethods.h"

namespace ee {
namespace {

using vo::Value;

Value get(const Value& dict, const char* key) { return item(dict, key); }

// math.fsum of a list made for the call: the items are summed as they are.
Value fsum(std::span<const Value> items) { return vo::unwrap(vo::py_math_fsum_items(items)); }
Value fsum(std::initializer_list<Value> items) { return fsum(std::span<const Value>(items.begin(), items.size())); }

// zip(a, b) of two iterables: pairs up to the shorter one.
std::vector<std::pair<Value, Value>> zip_of(const Value& a, const Value& b) {
    std::vector<Value> left = items_of(a);
    std::vector<Value> right = items_of(b);
    const std::size_t n = std::min(left.size(), right.size());
    std::vector<std::pair<Value, Value>> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.emplace_back(std::move(left[k]), std::move(right[k]));
    return out;
}

// The integrator's outputs, or a refusal in words where the ramp d = Vin t / (R C)
// or the slope leaves the doubles: beyond the largest, or so small beside a
// V0 of its own size that the answer would lose it.
Value integrator_outputs(const Value& Vout, const Value& slope, const Value& d, const Value& Vin, const Value& t,
                         const Value& V0) {
    if (!std::isfinite(Vout.as_float()) || !std::isfinite(slope.as_float()) || !std::isfinite(d.as_float()))
        refuse_unreliable(vo::beyond_largest_double("the output voltage or its rate of change"));
    const bool driven = Vin.as_float() != 0.0;
    const bool ramp_lost = driven && t.as_float() != 0.0 && !normal_float(d) && !(std::fabs(V0.as_float()) > 0x1p-960);
    if ((driven && !normal_float(slope)) || ramp_lost)
        refuse_unreliable(vo::below_normal_doubles("the output voltage's change or its rate"));
    return dict_of({{"Vout"_key, Vout}, {"slope"_key, slope}});
}

}  // namespace

// ------------------------------------------------------------ inverting

Value inverting_amplifier(std::span<const Value> args) {
    const Value& Rin = args[0];
    const Value& Rf = args[1];
    const Value& Vin = args[2];
    require_positive({{"Rin", Rin}, {"Rf", Rf}});
    Value neg_rf = -Rf;
    Value gain = neg_rf / Rin;
    Value neg_rf_again = -Rf;
    Value ratio = neg_rf_again / Rin;
    Value Vout = ratio * Vin;
    gain = kept_below_doubles(gain, Rf);
    Vout = kept_below_doubles(Vout, Vin);
    return dict_of({{"gain"_key, gain}, {"Vout"_key, Vout}});
}

// Current balance at the inverting input, then the gain.
Value inverting_amplifier_check(const Value& inputs, const Value& outputs) {
    Value Rin = get(inputs, "Rin");
    Value Rf = get(inputs, "Rf");
    Value Vin = get(inputs, "Vin");
    Value gain = get(outputs, "gain");
    Value Vout = get(outputs, "Vout");
    Value i_in = Vin / Rin;
    Value i_f = Vout / Rf;
    Value balance = i_in + i_f;
    Value balance_abs = abs_of(balance);
    Value i_in_again = Vin / Rin;
    Value scale = largest({abs_of(i_in_again), Value(1e-300)});
    Value term1 = balance_abs / scale;
    Value neg_rf = -Rf;
    Value expected_gain = neg_rf / Rin;
    Value term2 = rel_diff(gain, expected_gain);
    return term1 + term2;
}

// ------------------------------------------------------------ non-inverting

Value noninverting_amplifier(std::span<const Value> args) {
    const Value& Rg = args[0];
    const Value& Rf = args[1];
    const Value& Vin = args[2];
    require_positive({{"Rg", Rg}, {"Rf", Rf}});
    Value ratio = Rf / Rg;
    Value gain = Value(1) + ratio;
    Value ratio_again = Rf / Rg;
    Value gain_again = Value(1) + ratio_again;
    Value Vout = gain_again * Vin;
    return dict_of({{"gain"_key, gain}, {"Vout"_key, Vout}});
}

// The feedback divider gives back the input voltage, then the gain.
Value noninverting_amplifier_check(const Value& inputs, const Value& outputs) {
    Value Rg = get(inputs, "Rg");
    Value Rf = get(inputs, "Rf");
    Value Vin = get(inputs, "Vin");
    Value gain = get(outputs, "gain");
    Value Vout = get(outputs, "Vout");
    // Vout Rg may leave the doubles where Vout and the divider do not.
    Value total = Rg + Rf;
    Value divided = normal_product(Vout, Rg) ? (Vout * Rg) / total : Vout * (Rg / total);
    Value miss = divided - Vin;
    Value miss_abs = abs_of(miss);
    Value scale = largest({abs_of(Vin), Value(1e-300)});
    Value term1 = miss_abs / scale;
    Value ratio = Rf / Rg;
    Value expected_gain = Value(1) + ratio;
    Value term2 = rel_diff(gain, expected_gain);
    return term1 + term2;
}

// ------------------------------------------------------------ difference

Value difference_amplifier(std::span<const Value> args) {
    const Value& V1 = args[0];
    const Value& V2 = args[1];
    const Value& R1 = args[2];
    const Value& R2 = args[3];
    const Value& R3 = args[4];
    const Value& R4 = args[5];
    require_positive({{"R1", R1}, {"R2", R2}, {"R3", R3}, {"R4", R4}});

    Value s = R3 + R4;
    Value a = R4 / s;
    Value q = R2 / R1;
    Value b = Value(1) + q;
    Value g = a * b;
    Value p = g * V2;
    Value q2 = R2 / R1;
    Value n = q2 * V1;
    Value Vout = p - n;
    // A term that underflowed to 0 from inputs that are not has lost its
    // value below the doubles; where the output is left with no normal
    // digits it went with it.
    const bool term_lost = (p.as_float() == 0.0 && g.as_float() != 0.0 && V2.as_float() != 0.0) ||
                           (n.as_float() == 0.0 && q2.as_float() != 0.0 && V1.as_float() != 0.0);
    if (term_lost && !normal_float(Vout)) Vout = kept_below_doubles(Value(0.0), Value(1.0));

    Value neg_r2 = -R2;
    Value gain_inverting = neg_r2 / R1;

    Value s2 = R3 + R4;
    Value a2 = R4 / s2;
    Value q3 = R2 / R1;
    Value b2 = Value(1) + q3;
    Value gain_noninverting = a2 * b2;
    gain_inverting = kept_below_doubles(gain_inverting, R2);
    gain_noninverting = kept_below_doubles(gain_noninverting, R4);

    return dict_of({{"Vout"_key, Vout},
                         {"gain_inverting"_key, gain_inverting},
                         {"gain_noninverting"_key, gain_noninverting}});
}

// Kirchhoff's current law at the inverting input instead of the formula.
Value difference_amplifier_check(const Value& inputs, const Value& outputs) {
    std::vector<Value> looked_up;
    looked_up.reserve(6);
    for (const char* key : {"V1", "V2", "R1", "R2", "R3", "R4"}) looked_up.push_back(get(inputs, key));
    const Value& V1 = looked_up[0];
    const Value& V2 = looked_up[1];
    const Value& R1 = looked_up[2];
    const Value& R2 = looked_up[3];
    const Value& R3 = looked_up[4];
    const Value& R4 = looked_up[5];
    Value Vout = get(outputs, "Vout");

    // V2 R4 may leave the doubles where V2 and the divider do not.
    Value v_sum = R3 + R4;
    Value v = normal_product(V2, R4) ? (V2 * R4) / v_sum : V2 * (R4 / v_sum);

    Value d1 = V1 - v;
    Value i1 = d1 / R1;
    Value d2 = Vout - v;
    Value i2 = d2 / R2;
    Value kcl = abs_of(fsum({i1, i2}));
    // Each current is a difference of voltages that may nearly cancel (V1
    // close to v): the balance is measured against the sizes of the terms
    // that went into it, not against the currents themselves.
    Value V1_share = abs_of(V1) / R1;
    Value v_share1 = abs_of(v) / R1;
    Value Vout_share = abs_of(Vout) / R2;
    Value v_share2 = abs_of(v) / R2;
    Value scale = fsum({V1_share, v_share1, Vout_share, v_share2});
    if (!vo::py_truthy(scale)) scale = Value(1.0);

    Value first = kcl / scale;
    Value gain_inverting = get(outputs, "gain_inverting");
    Value neg_r2 = -R2;
    Value expected = neg_r2 / R1;
    Value second = rel_diff(gain_inverting, expected);
    return first + second;
}

// ------------------------------------------------------------ summing

Value summing_amplifier(std::span<const Value> args) {
    const Value& V = args[0];
    const Value& R = args[1];
    const Value& Rf = args[2];

    Value len_v = vo::unwrap(vo::py_len(V));
    Value len_r = vo::unwrap(vo::py_len(R));
    if (!vo::py_eq(len_v, len_r)) refuse("give one input resistor for every input voltage");

    const std::vector<Value> resistors = items_of(R);
    std::vector<bool> flags;
    flags.reserve(resistors.size());
    for (const Value& r : resistors) flags.push_back(r <= Value(0));
    bool any_flag = false;
    for (bool f : flags) any_flag = any_flag || f;
    if (any_flag || !(Value(0) < Rf)) refuse("resistances must be positive");

    std::vector<Value> terms;
    for (const auto& [v, r] : zip_of(V, R)) {
        Value q = Rf / r;
        terms.push_back(q * v);
    }
    Value total = fsum(terms);
    Value Vout = -total;

    std::vector<Value> gains;
    gains.reserve(resistors.size());
    for (const Value& r : resistors) {
        Value neg_rf = -Rf;
        gains.push_back(neg_rf / r);
    }
    return dict_of({{"Vout"_key, Vout}, {"gains"_key, vo::new_list(std::move(gains))}});
}

// Currents balance at the virtual ground, and each gain is -Rf/R_k.
Value summing_amplifier_check(const Value& inputs, const Value& outputs) {
    const Value V = get(inputs, "V");
    const Value R = get(inputs, "R");
    std::vector<Value> currents;
    for (const auto& [v, r] : zip_of(V, R)) currents.push_back(v / r);
    Value Vout = get(outputs, "Vout");
    const Value Rf = get(inputs, "Rf");
    Value feedback = Vout / Rf;
    Value flows = vo::new_list(std::move(currents)) + vo::new_list({feedback});

    std::vector<Value> magnitudes;
    for (const Value& x : items_of(flows)) magnitudes.push_back(abs_of(x));
    Value scale = fsum(magnitudes);
    if (!vo::py_truthy(scale)) scale = Value(1.0);
    Value kcl_abs = abs_of(vo::unwrap(vo::py_math_fsum(flows)));
    Value kcl = kcl_abs / scale;

    // outputs.get("gains", default): the default is computed in full first.
    std::vector<Value> fallback;
    for (const Value& r : items_of(R)) {
        Value neg_rf = -Rf;
        fallback.push_back(neg_rf / r);
    }
    const Value get_args[] = {"gains", vo::new_list(std::move(fallback))};
    Value gains = vo::unwrap(vo::py_call_method(outputs, "get", get_args));

    std::vector<Value> diffs;
    for (const auto& [g, r] : zip_of(gains, R)) {
        Value ratio = Rf / r;
        Value sum = g + ratio;
        diffs.push_back(abs_of(sum));
    }
    const Value worst = largest(diffs);
    return kcl + worst;
}

// ------------------------------------------------------------ integrator

Value opamp_integrator(std::span<const Value> args) {
    const Value& R = args[0];
    const Value& C = args[1];
    const Value& Vin = args[2];
    const Value& t = args[3];
    const Value& V0 = args[4];
    require_positive({{"R", R}, {"C", C}});
    if (t < Value(0)) refuse("the time must be zero or positive");

    const bool still = Vin.as_float() == 0.0 || t.as_float() == 0.0;
    // An input below the normal doubles has already lost its digits: the
    // engine names it when the steps as written fail.
    const auto normal_or_zero = [](const Value& x) { return x.as_float() == 0.0 || normal_float(x); };
    const bool inputs_normal = normal_float(R) && normal_float(C) && normal_or_zero(Vin) && normal_or_zero(t);
    if (!inputs_normal || (normal_product(R, C) && (normal_product(Vin, t) || still))) {
        Value p = Vin * t;
        Value q = R * C;
        Value d = p / q;
        Value Vout = V0 - d;

        Value neg_vin = -Vin;
        Value rc = R * C;
        Value slope = neg_vin / rc;
        return integrator_outputs(Vout, slope, d, Vin, t, V0);
    }
    // R C or Vin t would leave the doubles: the same ratio taken as (Vin / R) (t / C),
    // whose quotients stay within them wherever the answer does.
    Value Vin_R = Vin / R;
    Value t_C = t / C;
    Value d = Vin_R * t_C;
    Value Vout = V0 - d;
    Value neg_vin_R = -Vin_R;
    Value slope = neg_vin_R / C;
    return integrator_outputs(Vout, slope, d, Vin, t, V0);
}

// The ramp from V0 matches slope × t, and slope × RC gives back -Vin.
Value opamp_integrator_check(const Value& inputs, const Value& outputs) {
    Value Vout = get(outputs, "Vout");
    Value V0 = get(inputs, "V0");
    Value delta = Vout - V0;
    Value slope = get(outputs, "slope");
    Value t = get(inputs, "t");
    Value ramp = slope * t;
    Value err = abs_of(delta - ramp);
    Value scale = largest({abs_of(V0), abs_of(Vout), Value(1e-300)});
    Value first = err / scale;
    Value R = get(inputs, "R");
    Value C = get(inputs, "C");
    // slope R may leave the doubles where slope R C does not.
    Value rc = normal_product(slope, R) ? (slope * R) * C
               : normal_product(R, C)   ? slope * (R * C)
                                        : (slope * C) * R;
    Value Vin = get(inputs, "Vin");
    Value neg_vin = -Vin;
    Value second = rel_diff(rc, neg_vin);
    return first + second;
}

}  // namespace ee
