// Dividers, bridges and the wye-delta transformations.
//
// [SECTION] helpers
// [SECTION] voltage_divider: Vout = Vin R2 / (R1 + R2)
// [SECTION] wheatstone_bridge: the difference of two divider outputs
// [SECTION] wye_to_delta and delta_to_wye
// [SECTION] delta_wye_check: pair resistances on both sides
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/dc/networks.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"

namespace ee {
namespace {

using vo::Value;

// [SECTION] helpers

// The supply as a scale, never below 1e-300, so a zero supply divides safely.
Value supply_scale(const Value& v) { return largest({magnitude(v), Value(1e-300)}); }

// R2/(R1 + R2) and R4/(R3 + R4), step by step, each side's arms times a
// power of two that brings the larger near 1 Ω: the same digits for everyday
// arms, and a side's sum neither overflows nor is zero however far apart the
// arms lie. Each quotient is unchanged by its side's scale.
struct BridgeSides {
    Value left;
    Value right;
};

BridgeSides bridge_sides(const Value& R1, const Value& R2, const Value& R3, const Value& R4) {
    const int left_scale = binary_exponent({R1, R2});
    const int right_scale = binary_exponent({R3, R4});
    Value left_sum = times_two_to(R1, -left_scale) + times_two_to(R2, -left_scale);
    Value left = times_two_to(R2, -left_scale) / left_sum;
    Value right_sum = times_two_to(R3, -right_scale) + times_two_to(R4, -right_scale);
    Value right = times_two_to(R4, -right_scale) / right_sum;
    return {left, right};
}

// R2/(R1 + R2) - R4/(R3 + R4).
Value bridge_share(const Value& R1, const Value& R2, const Value& R3, const Value& R4) {
    const auto [left, right] = bridge_sides(R1, R2, R3, R4);
    return left - right;
}

// The comparison first: isfinite is asked only of a value above zero.
void require_positive_resistances(std::initializer_list<NamedValue> values) {
    for (const auto& [name, v] : values) {
        if (Value(0) < v && vo::truthy(vo::math::isfinite(v))) continue;
        vo::throw_py(vo::PyErr::value(std::string(name) + " must be a positive resistance"));
    }
}

}  // namespace

// [SECTION] voltage_divider

Value voltage_divider(std::span<const Value> args) {
    const Value& Vin = args[0];
    const Value& R1 = args[1];
    const Value& R2 = args[2];
    // Any supply, zero and negative ones too, divides.
    require_positive({{"R1", R1}, {"R2", R2}});
    // The resistances times the power of two that brings the larger near
    // 1 Ω: their sum never overflows, and the quotients keep their digits.
    const int e = binary_exponent({R1, R2});
    const Value r1 = times_two_to(R1, -e);
    const Value r2 = times_two_to(R2, -e);
    Value sum = r1 + r2;
    Value Vout = product_over(Vin, R2, sum, -e);
    Value sum_again = r1 + r2;
    Value I = quotient_over(Vin, sum_again, -e);
    // Each is 0 only where the supply is; below the doubles the engine
    // refuses it by its name, and past them it is refused by its name here:
    // no step before the last leaves the doubles.
    Vout = beyond_refused(Vout, Vin, "Vout", "V");
    I = beyond_refused(I, Vin, "I", "A");
    return dict_of({{"Vout"_key, Vout}, {"I"_key, I}});
}

// Kirchhoff's voltage law around the loop and Ohm's law on R2, both scaled
// by the supply.
Value voltage_divider_check(const Value& inputs, const Value& outputs) {
    const Value I = item(outputs, "I");
    const Value Vout = item(outputs, "Vout");
    const Value Vin = item(inputs, "Vin");
    // Both laws are taken in units of the supply's power of two, so that
    // drops that round up to the largest double do not overflow; the ratios
    // are the same.
    const int e = binary_exponent({Vin});
    const Value Vout_scaled = times_two_to(Vout, -e);
    // A current left out below the doubles has lost the digits both laws
    // would take from it: Vout (R1 + R2) = Vin R2 confirms Vout alone, the
    // resistances in units of their larger one's power of two.
    if (left_out_below_doubles(I)) {
        const int r = binary_exponent({item(inputs, "R1"), item(inputs, "R2")});
        const Value r1 = times_two_to(item(inputs, "R1"), -r);
        const Value r2 = times_two_to(item(inputs, "R2"), -r);
        const Value sum = r1 + r2;
        const Value whole = Vout_scaled * sum;
        const Value expected = times_two_to(Vin, -e) * r2;
        const Value gap = whole - expected;
        return magnitude(gap) / (times_two_to(supply_scale(Vin), -e) * sum);
    }
    Value drop = product_times(I, item(inputs, "R1"), -e);
    Value loop = drop + Vout_scaled;
    Value loop_gap = loop - times_two_to(Vin, -e);
    Value term1 = magnitude(loop_gap) / times_two_to(supply_scale(Vin), -e);
    Value across_R2 = product_times(I, item(inputs, "R2"), -e);
    Value ohm_gap = Vout_scaled - across_R2;
    Value term2 = magnitude(ohm_gap) / times_two_to(supply_scale(Vin), -e);
    return term1 + term2;
}

// [SECTION] wheatstone_bridge

Value wheatstone_bridge(std::span<const Value> args) {
    const Value& Vs = args[0];
    require_positive({{"R1", args[1]}, {"R2", args[2]}, {"R3", args[3]}, {"R4", args[4]}});
    // Balanced when R1 R4 = R2 R3 for the arms as typed, decided exactly on
    // their decimals: products of doubles round, and those of arms far apart
    // in size underflow, and either would call an unbalanced bridge balanced.
    // The decision is no step of the formulas and charges nothing.
    const auto arm = [&](std::size_t i) { return vo::unwrap(vo::py_float(args[i])).as_float(); };
    const bool balanced = typed_products_equal(arm(1), arm(4), arm(2), arm(3));
    // A balanced bridge shows no output, and R4 as typed balances it: the
    // rounding of the quotients would show otherwise.
    if (balanced)
        return dict_of({{"Vout"_key, Value(0.0)}, {"balanced"_key, Value(true)}, {"R4_balance"_key, Value(arm(4))}});
    const auto [left, right] = bridge_sides(args[1], args[2], args[3], args[4]);
    const Value difference = left - right;
    Value Vout = Vs * difference;
    // Near balance the two sides lie within their roundings of each other,
    // two typed arms and two steps each, and the output's sign is taken on
    // the arms as typed.
    const double supply = vo::unwrap(vo::py_float(Vs)).as_float();
    if (supply != 0.0 && std::isfinite(supply))
        Vout = settled_output(Vout, left.as_float(), right.as_float(),
                              std::fmax(left.as_float(), right.as_float()), 9, [&] {
                                  const auto typed = [&](std::size_t i) { return typed_fraction(arm(i)); };
                                  return mpq_class(typed_fraction(supply) *
                                                   (typed(2) / (typed(1) + typed(2)) - typed(4) / (typed(3) + typed(4))));
                              });
    // R2 R3 / R1 with each arm brought near 1 by its own power of two: arms
    // far apart in size (1e200 ohm beside 1 kohm) no longer make the product
    // underflow, and only a result beyond the doubles can leave them.
    Value R4_balance = product_over(args[2], args[3], args[1]);
    // The output is 0 only where the supply or the difference is, and the
    // balancing arm never: below the doubles the engine refuses them by name,
    // and the arm past them is refused by its name here.
    Vout = kept_below_doubles(Vout, difference.as_float() != 0.0 ? Vs : difference);
    R4_balance = beyond_refused(R4_balance, args[2], "R4_balance", "ohm");
    return dict_of({{"Vout"_key, Vout}, {"balanced"_key, Value(false)}, {"R4_balance"_key, R4_balance}});
}

// The output formed again, relative to the supply; the balancing R4 against
// R3 R2 / R1, as R4_balance R1 / R2 against R3 so that nothing leaves the
// float range; and a bridge called balanced must show no output.
Value wheatstone_bridge_check(const Value& inputs, const Value& outputs) {
    const Value Vout = item(outputs, "Vout");
    const Value Vs = item(inputs, "Vs");
    const Value R2 = item(inputs, "R2");
    const Value R1 = item(inputs, "R1");
    const Value R4 = item(inputs, "R4");
    const Value R3 = item(inputs, "R3");
    Value expected = Vs * bridge_share(R1, R2, R3, R4);
    Value gap = Vout - expected;
    Value term1 = magnitude(gap) / supply_scale(Vs);
    // In units of R3's power of two, so that a balancing product that rounds
    // up to the largest double does not overflow; the ratio is the same.
    const int e3 = binary_exponent({R3});
    Value balancing = product_over(item(outputs, "R4_balance"), R1, R2, -e3);
    Value term2 = rel_diff(balancing, times_two_to(R3, -e3));
    Value sum = term1 + term2;
    if (vo::truthy(item(outputs, "balanced"))) {
        Value unbalance = magnitude(Vout) / supply_scale(Vs);
        if (Value(1e-9) < unbalance) sum = sum + unbalance;
    }
    return sum;
}

// [SECTION] wye_to_delta and delta_to_wye

// The transformations run on each resistance times the power of two that
// brings it near 1 Ω, the powers put back at the end, so that their products
// neither underflow nor overflow however far apart the resistances lie; for
// resistances of everyday size the digits are the same.

Value wye_to_delta(std::span<const Value> args) {
    require_positive_resistances({{"Ra", args[0]}, {"Rb", args[1]}, {"Rc", args[2]}});
    const int ea = binary_exponent({args[0]});
    const int eb = binary_exponent({args[1]});
    const int ec = binary_exponent({args[2]});
    const Value Ra = times_two_to(args[0], -ea);
    const Value Rb = times_two_to(args[1], -eb);
    const Value Rc = times_two_to(args[2], -ec);
    // The sum of the products is held times 2^-e, e the largest exponent among
    // them: a product far below the largest is lost only where rounding would
    // lose it anyway.
    const int e = std::max({ea + eb, eb + ec, ec + ea});
    Value ab = times_two_to(Ra * Rb, ea + eb - e);
    Value bc = times_two_to(Rb * Rc, eb + ec - e);
    Value first_two = ab + bc;
    Value ca = times_two_to(Rc * Ra, ec + ea - e);
    Value s = first_two + ca;
    Value Rab = s / Rc;
    Value Rbc = s / Ra;
    Value Rca = s / Rb;
    // Each is at least the sum of two inputs, never below the doubles; one
    // past them is refused by its name.
    return dict_of({{"Rab"_key, beyond_refused(times_two_to(Rab, e - ec), args[0], "Rab", "ohm")},
                    {"Rbc"_key, beyond_refused(times_two_to(Rbc, e - ea), args[1], "Rbc", "ohm")},
                    {"Rca"_key, beyond_refused(times_two_to(Rca, e - eb), args[2], "Rca", "ohm")}});
}

Value wye_to_delta_check(const Value& inputs, const Value& outputs) {
    return delta_wye_check(inputs, outputs, Value(false));
}

Value delta_to_wye(std::span<const Value> args) {
    require_positive_resistances({{"Rab", args[0]}, {"Rbc", args[1]}, {"Rca", args[2]}});
    // The sum is held times 2^-e, e the largest exponent among the three.
    const int e = binary_exponent({args[0], args[1], args[2]});
    Value first_two = times_two_to(args[0], -e) + times_two_to(args[1], -e);
    Value S = first_two + times_two_to(args[2], -e);
    Value Ra = product_over(args[0], args[2], S, -e);
    Value Rb = product_over(args[0], args[1], S, -e);
    Value Rc = product_over(args[1], args[2], S, -e);
    // None is 0: below the doubles the engine refuses each by its name.
    Ra = kept_below_doubles(Ra, args[0]);
    Rb = kept_below_doubles(Rb, args[0]);
    Rc = kept_below_doubles(Rc, args[1]);
    return dict_of({{"Ra"_key, Ra}, {"Rb"_key, Rb}, {"Rc"_key, Rc}});
}

Value delta_to_wye_check(const Value& inputs, const Value& outputs) {
    return delta_wye_check(inputs, outputs, Value(true));
}

// [SECTION] delta_wye_check

namespace {

// x || y: the product, then the sum, then the quotient.
Value in_parallel(const Value& x, const Value& y) {
    Value product = x * y;
    Value sum = x + y;
    return product / sum;
}

// The pair resistances ab, bc, ca of a delta, computed in that order.
std::array<Value, 3> delta_pairs(const Value& Rab, const Value& Rbc, const Value& Rca) {
    Value ab = in_parallel(Rab, Rbc + Rca);
    Value bc = in_parallel(Rbc, Rab + Rca);
    Value ca = in_parallel(Rca, Rab + Rbc);
    return {std::move(ab), std::move(bc), std::move(ca)};
}

}  // namespace

Value delta_wye_check(const Value& inputs, const Value& outputs, const Value& delta_given) {
    const bool from_inputs = vo::truthy(delta_given);
    const Value& delta_side = from_inputs ? inputs : outputs;
    const Value& wye_side = from_inputs ? outputs : inputs;
    Value Rab, Rbc, Rca, Ra, Rb, Rc;
    auto read_delta = [&] {
        Rab = item(delta_side, "Rab");
        Rbc = item(delta_side, "Rbc");
        Rca = item(delta_side, "Rca");
    };
    auto read_wye = [&] {
        Ra = item(wye_side, "Ra");
        Rb = item(wye_side, "Rb");
        Rc = item(wye_side, "Rc");
    };
    // The given side is read first.
    if (from_inputs) {
        read_delta();
        read_wye();
    } else {
        read_wye();
        read_delta();
    }
    // Both sides times the power of two that brings the given side near 1 Ω,
    // as the bodies scale it, so that no product leaves the float range.
    const int e = from_inputs ? binary_exponent({Rab, Rbc, Rca}) : binary_exponent({Ra, Rb, Rc});
    for (Value* r : {&Rab, &Rbc, &Rca, &Ra, &Rb, &Rc}) *r = times_two_to(*r, -e);
    const auto [delta_ab, delta_bc, delta_ca] = delta_pairs(Rab, Rbc, Rca);
    Value wye_ab = Ra + Rb;
    Value wye_bc = Rb + Rc;
    Value wye_ca = Rc + Ra;
    // Pair by pair in the order ab, bc, ca.
    const Value differences[] = {rel_diff(delta_ab, wye_ab), rel_diff(delta_bc, wye_bc), rel_diff(delta_ca, wye_ca)};
    return largest(differences);
}

}  // namespace ee
