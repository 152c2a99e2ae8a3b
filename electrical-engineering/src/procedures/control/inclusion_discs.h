#pragma once
// The inclusion discs of Braess and Hadeler about approximate roots, written
// once over the number type they are computed in: double, then MPFR at 64
// bits where the doubles' rounding is too coarse or their range too
// narrow, for the roots that the doubles found, and MPFR for those refined
// at rising precision. With
// the Weierstrass corrections W_i = P(z_i) / (P_n prod_(j != i) (z_i - z_j))
// of distinct approximations z_i of the roots of P of degree n, every root
// lies in a disc about some z_i of radius n |W_i|, and a disc that meets no
// other holds exactly one root. The certificate is bookkeeping beside a
// procedure's own steps and charges nothing.
#include <cmath>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace ee::control {

// A complex number as the certificate computes with it: the plain formulas,
// no special cases for infinities (each point and value is finite).
template <class Number>
struct Point {
    Number re;
    Number im;
};

template <std::floating_point Number>
bool is_finite(Number x) {
    return std::isfinite(x);
}

// How a certificate is computed in one number type, and how close it must
// hold its roots.
template <class Number>
struct DiscRules {
    Number unit;       // the unit roundoff of the arithmetic
    Number closeness;  // the largest radius, relative to its root's size
    Number guard;      // 1 plus a margin far above the rounding of a radius
    // The least normal number where a product can fall below it, else 0:
    // below it a result keeps no relative precision, and one product may be
    // off by floor * unit.
    Number floor = Number(0.0);
};

// Certified discs: the radius of each, and for each root the one whose
// disc its mirror meets, its conjugate's, or the root count for a real root.
template <class Number>
struct Discs {
    std::vector<Number> radius;
    std::vector<std::size_t> partner;
};

namespace discs_detail {

// A square that fell below the normal numbers is off by up to floor * unit:
// against a sum 2^54 times the floor that is far inside the rounding.
template <class Number>
bool square_kept(const Number& sum, const Number& floor) {
    const Number zero(0.0);
    return !(floor > zero) || (floor * Number(0x1p54) <= sum && is_finite(sum));
}

// |re + j im|, its rounding a few units, where the squares may leave the
// number type's range.
template <class Number>
Number modulus(const Number& re, const Number& im, const Number& floor) {
    using std::sqrt;
    const Number sum = re * re + im * im;
    if constexpr (std::is_floating_point_v<Number>)
        if (!square_kept(sum, floor)) return re == 0 && im == 0 ? sum : std::hypot(re, im);
    return sqrt(sum);
}

// Whether (x, y) lies within `limit` of 0: squares against squares, their
// few roundings far inside the guard, unless they left the range.
template <class Number>
bool within(const Number& x, const Number& y, const Number& limit, const Number& floor) {
    const Number sum = x * x + y * y;
    const Number reach = limit * limit;
    if (square_kept(sum, floor) && is_finite(reach)) return sum <= reach;
    return modulus(x, y, floor) <= limit;
}

}  // namespace discs_detail

// The discs about the approximations z of the roots of a polynomial with
// coefficients p (highest power first), each coefficient within its slack
// of the one meant (no slack where `slack` is empty), or none where they do
// not certify one root each. |P(z_i)| is bounded by the computed |p(z_i)|,
// the rounding of that evaluation and the slack at z_i, and each radius is
// taken twice over. Every disc must be within `closeness` of its root's
// size and disjoint from the others. A disc that meets the real axis holds
// a real root where its mirror meets no other disc; one off the axis holds
// a complex root whose conjugate lies in the one disc its mirror meets.
// Where a product can fall below the normal numbers, each such loss is
// bounded in the evaluation, a product of distances below the floor or
// past the largest number refuses, and no radius is taken below the floor.
template <class Number>
std::optional<Discs<Number>> inclusion_discs(std::span<const Number> p, std::span<const Number> slack,
                                             std::span<const Point<Number>> z, const DiscRules<Number>& rules) {
    using discs_detail::modulus;
    using discs_detail::within;
    using std::fabs;
    const std::size_t d = z.size();
    if (p.size() != d + 1 || (!slack.empty() && slack.size() != p.size())) return std::nullopt;
    const Number zero(0.0);
    const auto slack_of = [&](std::size_t k) { return slack.empty() ? zero : slack[k]; };
    const Number lead = fabs(p[0]) - slack_of(0);
    if (!(lead > zero)) return std::nullopt;
    // The radii, then each root's product of distances, lead times them by
    // the others' order, then the distance of each pair once, in the one
    // block that holds the radii in the end: the pair loops run over i < j,
    // and a root k meets the roots before it as the outer loop reaches them
    // and those after it in its own turn, so its product takes them in order.
    Discs<Number> out{std::vector<Number>(2 * d + d * (d - 1) / 2, lead), std::vector<std::size_t>(d, d)};
    const std::span<Number> product(out.radius.data() + d, d);
    const std::span<Number> gap(out.radius.data() + 2 * d, d * (d - 1) / 2);
    bool kept = true;
    for (std::size_t i = 0, at = 0; i < d; ++i)
        for (std::size_t j = i + 1; j < d; ++j, ++at) {
            gap[at] = modulus(Number(z[i].re - z[j].re), Number(z[i].im - z[j].im), rules.floor);
            product[i] = product[i] * gap[at];
            product[j] = product[j] * gap[at];
            kept = kept && rules.floor <= product[i] && rules.floor <= product[j];
        }
    if (!kept) return std::nullopt;
    const Number steps(static_cast<double>(8 * d + 16));
    const Number twice_degree(static_cast<double>(2 * d));
    for (std::size_t i = 0; i < d; ++i) {
        const Number size_of_z = modulus(z[i].re, z[i].im, rules.floor);
        if (!(size_of_z > zero)) return std::nullopt;
        Number re = p[0];
        Number im = zero;
        Number size = fabs(p[0]);
        Number loose = slack_of(0);
        // sum |z|^k: each product's loss below the floor, carried on.
        Number powers(1.0);
        for (std::size_t k = 1; k <= d; ++k) {
            Number next_re = re * z[i].re - im * z[i].im + p[k];
            im = re * z[i].im + im * z[i].re;
            re = std::move(next_re);
            size = size * size_of_z + fabs(p[k]);
            loose = loose * size_of_z + slack_of(k);
            if (rules.floor > zero) powers = powers * size_of_z + Number(1.0);
        }
        if (rules.floor > zero) size = size + rules.floor * powers;
        const Number bound = modulus(re, im, rules.floor) + steps * rules.unit * size + loose * rules.guard;
        if (!(product[i] > zero) || !is_finite(product[i]) || !is_finite(bound)) return std::nullopt;
        out.radius[i] = twice_degree * bound / product[i];
        if (out.radius[i] <= rules.floor) out.radius[i] = rules.floor;
        if (!(out.radius[i] <= rules.closeness * size_of_z)) return std::nullopt;
    }
    // The discs lie apart, and each mirror meets at most one other disc:
    // whether the mirror of disc i meets disc j is whether that of j meets
    // i (the same parts up to sign), so each pair is tried once.
    const auto on_axis = [&](std::size_t i) { return fabs(z[i].im) <= out.radius[i]; };
    for (std::size_t i = 0, at = 0; i < d; ++i)
        for (std::size_t j = i + 1; j < d; ++j, ++at) {
            const Number limit = (out.radius[i] + out.radius[j]) * rules.guard;
            if (gap[at] <= limit) return std::nullopt;
            const Number across = z[i].re - z[j].re;
            const Number up = z[i].im + z[j].im;
            // A part alone beyond the limit keeps the mirror away, whatever
            // its rounding: the limit is the radii taken with their guard.
            if (!(fabs(across) <= limit) || !(fabs(up) <= limit) || !within(across, up, limit, rules.floor)) continue;
            if (on_axis(i) || on_axis(j) || out.partner[i] != d || out.partner[j] != d) return std::nullopt;
            out.partner[i] = j;
            out.partner[j] = i;
        }
    for (std::size_t i = 0; i < d; ++i)
        if (out.partner[i] == d && !on_axis(i)) return std::nullopt;
    out.radius.erase(out.radius.begin() + static_cast<std::ptrdiff_t>(d), out.radius.end());
    return out;
}

}  // namespace ee::control
