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

// x / (x + y) of two positive resistances, the sum in units of the larger
// one's power of two: one charged sum and one charged quotient, as the plain
// steps.
Scaled share_of_sum(const Value& x, const Value& y) {
    const int e = binary_exponent({x, y});
    const Value sum = times_two_to(y, -e) + times_two_to(x, -e);
    return scaled_quotient(scaled(x), {sum, e});
}

// 1 + q, in units of q's power of two where q is above 1: one charged sum.
Scaled one_plus(const Scaled& q) {
    const int e = std::max(q.e, 0);
    return renormalized({times_two_to(Value(1.0), -e) + times_two_to(q.digits, q.e - e), e});
}

// The integrator's outputs, or a refusal in words where one leaves the
// doubles at the top. The rate is 0 only where Vin is, and Vout only where V0
// and the ramp are or V0 cancels the ramp: one that lost its value below the
// doubles is handed on for the engine to refuse by its name.
Value integrator_outputs(Value Vout, Value slope, const Value& Vin, const Value& t, const Value& V0) {
    if (!std::isfinite(Vout.as_float()) || !std::isfinite(slope.as_float()))
        refuse_unreliable(vo::beyond_largest_double("the output voltage or its rate of change"));
    const bool ramp_alone = V0.as_float() == 0.0 && Vin.as_float() != 0.0 && t.as_float() != 0.0;
    Vout = kept_below_doubles(Vout, Value(ramp_alone ? 1.0 : 0.0));
    slope = kept_below_doubles(slope, Vin);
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
    // Each is one step from the typed values, or from a gain that stands:
    // past the doubles it is refused by its name.
    gain = beyond_refused(gain, Rf, "gain", "");
    Vout = beyond_refused(Vout, Vin, "Vout", "V");
    return dict_of({{"gain"_key, gain}, {"Vout"_key, Vout}});
}

// Current balance at the inverting input, then the gain.
Value inverting_amplifier_check(const Value& inputs, const Value& outputs) {
    Value Rin = get(inputs, "Rin");
    Value Rf = get(inputs, "Rf");
    Value Vin = get(inputs, "Vin");
    Value gain = get(outputs, "gain");
    Value Vout = get(outputs, "Vout");
    // The currents in units of Vin / Rin's power of two, so that a current
    // past the doubles between volts and ohms that are not does not overflow;
    // the ratio is the same.
    const int e = binary_exponent({Vin}) - binary_exponent({Rin});
    Value i_in = quotient_over(Vin, Rin, -e);
    Value i_f = quotient_over(Vout, Rf, -e);
    Value balance = i_in + i_f;
    Value balance_abs = abs_of(balance);
    Value i_in_again = quotient_over(Vin, Rin, -e);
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
    // Each is one step from the typed values, or from a gain that stands:
    // past the doubles it is refused by its name.
    gain = beyond_refused(gain, gain, "gain", "");
    Vout = beyond_refused(Vout, Vin, "Vout", "V");
    return dict_of({{"gain"_key, gain}, {"Vout"_key, Vout}});
}

// The feedback divider gives back the input voltage, then the gain.
Value noninverting_amplifier_check(const Value& inputs, const Value& outputs) {
    Value Rg = get(inputs, "Rg");
    Value Rf = get(inputs, "Rf");
    Value Vin = get(inputs, "Vin");
    Value gain = get(outputs, "gain");
    Value Vout = get(outputs, "Vout");
    // Vout Rg may leave the doubles where Vout and the divider do not, and
    // Rg + Rf where neither does: the resistances are taken in units of the
    // larger one's power of two.
    const int e = binary_exponent({Rg, Rf});
    const Value rg = times_two_to(Rg, -e);
    Value total = rg + times_two_to(Rf, -e);
    Value divided = normal_product(Vout, rg) ? (Vout * rg) / total : Vout * (rg / total);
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

    // Every step on numbers near 1, each with its power of two kept apart and
    // put back once an output is formed: the digits of the plain steps where
    // they stay in the normal range, and no share, gain or term leaves it
    // before an output does.
    const auto noninverting_gain = [&]() {
        const Scaled a = share_of_sum(R4, R3);
        const Scaled b = one_plus(scaled_quotient(scaled(R2), scaled(R1)));
        return scaled_product(a, b);
    };
    const Scaled g = noninverting_gain();
    const Scaled p = scaled_product(g, scaled(V2));
    const Scaled q2 = scaled_quotient(scaled(R2), scaled(R1));
    const Scaled n = scaled_product(q2, scaled(V1));
    const Scaled difference = scaled_sum(p, n, true);
    // Not 0 in these units, it is not 0: below the doubles the engine refuses
    // it by its name. Where the two terms lie within their roundings of each
    // other (V1 = V2 on matched pairs), Vout is taken as typed: p carries
    // five typed inputs and six steps, n three and two, 16 roundings in all.
    const int e = std::max(p.e, n.e);
    const double p_units = times_two_to(p.digits, p.e - e).as_float();
    const double n_units = times_two_to(n.digits, n.e - e).as_float();
    const Value Vout = settled_output(
        scaled_output(difference, "Vout", "V"), p_units, n_units,
        std::fmax(std::fabs(p_units), std::fabs(n_units)), 18, [&] {
            const mpq_class r1 = typed_fraction(R1.as_float()), r2 = typed_fraction(R2.as_float());
            const mpq_class r3 = typed_fraction(R3.as_float()), r4 = typed_fraction(R4.as_float());
            return mpq_class(r4 / (r3 + r4) * (1 + r2 / r1) * typed_fraction(V2.as_float()) -
                             r2 / r1 * typed_fraction(V1.as_float()));
        });

    Value neg_r2 = -R2;
    Value gain_inverting = neg_r2 / R1;

    gain_inverting = beyond_refused(gain_inverting, R2, "gain_inverting", "");
    Value gain_noninverting = scaled_output(noninverting_gain(), "gain_noninverting", "");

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

    // V2 R4 may leave the doubles where V2 and the divider do not, and
    // R3 + R4 where neither does: the resistances are taken in units of the
    // larger one's power of two.
    const int er = binary_exponent({R3, R4});
    Value v_sum = times_two_to(R3, -er) + times_two_to(R4, -er);
    Value v = product_over(V2, R4, v_sum, -er);

    // Each difference in units of its larger term's power of two, and the
    // currents in units of the larger of the two powers they may reach: a
    // difference or a current past the doubles between voltages and
    // resistances that are not no longer overflows. The ratios are the same.
    const int e1 = binary_exponent({V1, v});
    const int e2 = binary_exponent({Vout, v});
    const int ei = std::max(e1 - binary_exponent({R1}), e2 - binary_exponent({R2}));
    Value d1 = times_two_to(V1, -e1) - times_two_to(v, -e1);
    Value i1 = quotient_over(d1, R1, e1 - ei);
    Value d2 = times_two_to(Vout, -e2) - times_two_to(v, -e2);
    Value i2 = quotient_over(d2, R2, e2 - ei);
    Value kcl = abs_of(fsum({i1, i2}));
    // Each current is a difference of voltages that may nearly cancel (V1
    // close to v): the balance is measured against the sizes of the terms
    // that went into it, not against the currents themselves.
    Value V1_share = quotient_over(abs_of(V1), R1, -ei);
    Value v_share1 = quotient_over(abs_of(v), R1, -ei);
    Value Vout_share = quotient_over(abs_of(Vout), R2, -ei);
    Value v_share2 = quotient_over(abs_of(v), R2, -ei);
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

    // Each gain and term on numbers near 1, their powers of two put back once
    // the term is formed: a gain past the doubles no longer overflows where
    // its term does not.
    std::vector<Scaled> scaled_terms;
    bool any_term = false;
    int largest_term = 0;
    for (const auto& [v, r] : zip_of(V, R)) {
        const Scaled q = scaled_quotient(scaled(Rf), scaled(r));
        scaled_terms.push_back(scaled_product(q, scaled(v)));
        if (scaled_terms.back().digits.as_float() == 0.0) continue;
        largest_term = any_term ? std::max(largest_term, scaled_terms.back().e) : scaled_terms.back().e;
        any_term = true;
    }
    // The terms are summed as they are, unless one lies past 2^1000 or all
    // below 2^-1000: then in units of the largest one's power of two, so that
    // terms past the doubles that cancel give the sum between them.
    const int e = any_term && (largest_term > 1000 || largest_term < -1000) ? largest_term : 0;
    std::vector<Value> terms;
    for (const Scaled& t : scaled_terms) terms.push_back(times_two_to(t.digits, t.e - e));
    Value total = fsum(terms);
    // Terms that cancel within their roundings (1.1 + 2.2 - 3.3) leave the
    // sum to the typed inputs: each term carries three of them and two steps.
    double size = 0.0;
    for (const Value& t : terms) size += std::fabs(t.as_float());
    const Value Vout =
        settled_output(scaled_output(renormalized({-total, e}), "the output voltage Vout", "V"), total.as_float(), 0.0,
                       size, 7, [&] {
                           const mpq_class rf = typed_fraction(Rf.as_float());
                           mpq_class sum = 0;
                           for (const auto& [v, r] : zip_of(V, R))
                               sum += rf / typed_fraction(r.as_float()) * typed_fraction(v.as_float());
                           return mpq_class(-sum);
                       });

    std::vector<Value> gains;
    gains.reserve(resistors.size());
    for (const Value& r : resistors) {
        Value neg_rf = -Rf;
        gains.push_back(kept_below_doubles(neg_rf / r, Rf));
    }
    return dict_of({{"Vout"_key, Vout}, {"gains"_key, vo::new_list(std::move(gains))}});
}

// Currents balance at the virtual ground, and each gain is -Rf/R_k.
Value summing_amplifier_check(const Value& inputs, const Value& outputs) {
    const Value V = get(inputs, "V");
    const Value R = get(inputs, "R");
    // The currents in units of the largest power of two they may reach, so
    // that one past the doubles between volts and ohms that are not does not
    // overflow; the ratios are the same.
    Value Vout = get(outputs, "Vout");
    const Value Rf = get(inputs, "Rf");
    int e = binary_exponent({Vout}) - binary_exponent({Rf});
    for (const auto& [v, r] : zip_of(V, R))
        if (v.is_float() && v.as_float() != 0.0) e = std::max(e, binary_exponent({v}) - binary_exponent({r}));
    std::vector<Value> currents;
    for (const auto& [v, r] : zip_of(V, R)) currents.push_back(quotient_over(v, r, -e));
    Value feedback = quotient_over(Vout, Rf, -e);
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

    // Each input near 1 times its power of two, the powers put back once each
    // output is formed: the digits of the plain steps where they stay in the
    // normal range, and no product of R C or Vin t leaves it before an output
    // does.
    const int eR = binary_exponent({R});
    const int eC = binary_exponent({C});
    const int eV = binary_exponent({Vin});
    const int et = binary_exponent({t});
    const Value R_near_1 = times_two_to(R, -eR);
    const Value C_near_1 = times_two_to(C, -eC);
    const Value Vin_near_1 = times_two_to(Vin, -eV);
    Value p = Vin_near_1 * times_two_to(t, -et);
    Value q = R_near_1 * C_near_1;
    Value d = p / q;
    // V0 - d in units of the larger's power of two, so that neither the ramp
    // nor the difference leaves the doubles before Vout does.
    const int ed = eV + et - eR - eC;
    int e = binary_exponent({V0});
    if (d.as_float() != 0.0) {
        const int ramp = binary_exponent({d}) + ed;
        e = V0.as_float() == 0.0 ? ramp : std::max(e, ramp);
    }
    const Value V0_units = times_two_to(V0, -e);
    const Value ramp_units = times_two_to(d, ed - e);
    // V0 that the ramp cancels within their roundings is taken as typed: the
    // ramp carries four typed inputs and three steps, V0 one.
    const Value Vout = settled_output(
        times_two_to(V0_units - ramp_units, e), V0_units.as_float(), ramp_units.as_float(),
        std::fmax(std::fabs(V0_units.as_float()), std::fabs(ramp_units.as_float())), 10, [&] {
            return mpq_class(typed_fraction(V0.as_float()) - typed_fraction(Vin.as_float()) *
                                                                 typed_fraction(t.as_float()) /
                                                                 (typed_fraction(R.as_float()) * typed_fraction(C.as_float())));
        });

    Value neg_vin = -Vin_near_1;
    Value rc = R_near_1 * C_near_1;
    Value slope = times_two_to(neg_vin / rc, eV - eR - eC);
    return integrator_outputs(Vout, std::move(slope), Vin, t, V0);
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
    // slope R C with each factor near 1 times its power of two, measured in
    // units of Vin's: slope R may leave the doubles where slope R C does not,
    // and slope R C may round up past the largest double; the ratio is the
    // same.
    const int es = binary_exponent({slope});
    const int eR = binary_exponent({R});
    const int eC = binary_exponent({C});
    const int eV = binary_exponent({get(inputs, "Vin")});
    Value slope_R = times_two_to(slope, -es) * times_two_to(R, -eR);
    Value rc = times_two_to(slope_R * times_two_to(C, -eC), es + eR + eC - eV);
    Value Vin = get(inputs, "Vin");
    Value neg_vin = -Vin;
    Value second = rel_diff(rc, times_two_to(neg_vin, -eV));
    return first + second;
}

}  // namespace ee
