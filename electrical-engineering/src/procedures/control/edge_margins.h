#pragma once
// The stability margins from the values of G at a crossover as typed,
// carried in Number with the exponent apart: where those values are normal
// Numbers, Number's own steps give them; where they lie past Number's
// range, the same margins come out of the mantissas and exponents, so an
// answer does not hang on how far Number reaches.
#include <cmath>
#include <numbers>
#include <utility>

#include "procedures/control/exact_roots.h"
#include "procedures/control/unbounded.h"

namespace ee::control {

template <class Number>
Number plain_of(const Unbounded<Number>& x) {
    return std::ldexp(x.m, static_cast<int>(x.e));
}

// The gain margin (1 + x)^(-1/2) and in decibels -10 log10(1 + x), for
// |G|^2 = 1 + x at the phase crossover as typed, x exactly 0 where |G| is 1.
// Where |G|^2 is below 2^-10, 1 + x, x within 2^-40 of itself, would keep
// too few of its digits: |G|^2 itself gives the margin there.
template <class Number>
std::pair<Unbounded<Number>, Unbounded<Number>> gain_margin_of(const CrossoverEdge& edge) {
    const Unbounded<Number> x = edge.shared ? Unbounded<Number>{} : unbounded_of<Number>(edge.other);
    const Unbounded<Number> squared = unbounded_of<Number>(edge.gain_squared);
    const Number ten(10);
    if (in_range(x) && in_range(squared)) {
        const Number xv = plain_of(x);
        const Number gs = plain_of(squared);
        if (!edge.shared && Number(1) + xv < Number(0x1p-10))
            return {unbounded(Number(1) / std::sqrt(gs)), unbounded(-ten * std::log10(gs))};
        return {unbounded(Number(1) / std::sqrt(Number(1) + xv)),
                unbounded(-ten * std::log1p(xv) / std::numbers::ln10_v<Number>)};
    }
    // |G|^2 past Number's range either way, or x below it, where 1 + x
    // is 1 to Number's digits and log1p(x) is x.
    if (x.e <= 0 && !in_range(x))
        return {unbounded(Number(1)), unbounded(-ten / std::numbers::ln10_v<Number>) * x};
    return {unbounded(Number(1)) / square_root(squared), unbounded(-ten * log10_of(squared))};
}

// The phase margin at the gain crossover as typed, the angle of -G, exactly
// 0 where G is -1.
template <class Number>
Unbounded<Number> phase_margin_of(const CrossoverEdge& edge) {
    if (edge.shared) return {};
    const Unbounded<Number> other = unbounded_of<Number>(edge.other);
    const Unbounded<Number> real = unbounded_of<Number>(edge.real);
    if (in_range(other) && in_range(real))
        return unbounded(-std::atan2(plain_of(other), -plain_of(real)) *
                         (Number(180) / std::numbers::pi_v<Number>));
    return -phase_in_degrees(UnboundedComplex<Number>{-real, other});
}

}  // namespace ee::control
