#pragma once
// Where the roots of a polynomial with the coefficients as typed lie against
// the imaginary axis, decided in exact rational arithmetic. Each double
// stands for the shortest decimal that reads as it, the number its user
// typed. The work is bookkeeping beside a procedure's own steps and charges
// nothing; it stops when its numbers grow past a fixed size.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include <gmpxx.h>

#include "vo/pyvalue.h"

namespace ee::control {

// p(jw) for the coefficients as typed, highest power first, at an exact w:
// its two parts, exactly. The one evaluation on the imaginary axis that
// decides a pole or a zero there and gives G its value where the doubles
// cannot.
struct AxisValue {
    mpq_class re;
    mpq_class im;
    bool zero() const { return sgn(re) == 0 && sgn(im) == 0; }
    mpq_class size_squared() const { return re * re + im * im; }
};
AxisValue typed_at_jw(std::span<const double> p, const mpq_class& w);

struct RootPlaces {
    int right = 0;  // roots with a positive real part
    int axis = 0;   // roots on the imaginary axis, s = 0 among them
    int zero = 0;   // roots at s = 0
    int degree = 0;
};

// The places of the roots of den + K num, both highest power first and
// aligned at the constant term, leading zeros of the sum dropped. None when
// the sum is a constant or the exact work grows past its bound.
std::optional<RootPlaces> exact_root_places(std::span<const double> den, std::span<const double> num, double K);

// A factor of degree 1 or more that N and D as typed (highest power first)
// share, f: the places of its roots, and those of the roots of the loop
// with it cancelled, D / f + N / f. A shared degree of 0 where N and D
// share none; none when the exact work grows past its bound.
struct SharedFactor {
    RootPlaces shared;
    RootPlaces cancelled;
};
std::optional<SharedFactor> typed_shared_factor(std::span<const double> num, std::span<const double> den);

// How a procedure formed a polynomial in double precision from its typed
// coefficient lists, so that the same polynomial can be formed from the
// decimals as typed: den + K num (aligned at the constant term), or, in w,
// |N(jw)|^2 - |D(jw)|^2 and Im N(jw) conj(D(jw)), whose positive real roots
// are the gain and the phase crossovers of N / D.
struct TypedPolynomial {
    enum class Form { Characteristic, GainCrossover, PhaseCrossover };
    Form form = Form::Characteristic;
    std::vector<double> first;   // den, or num for the crossovers
    std::vector<double> second;  // num, or den for the crossovers
    double K = 1.0;
};

// Whether the polynomial as typed has its `count` lowest coefficients zero.
// None when the exact work grows past its bound.
std::optional<bool> typed_low_zeros(const TypedPolynomial& typed, std::size_t count);

// How many distinct positive real roots the polynomial as typed has, a
// root of any multiplicity counted once: for a crossover polynomial, the
// crossovers of the coefficients as typed. None when the exact work grows
// past its bound.
std::optional<int> typed_positive_roots(const TypedPolynomial& typed);

// How many distinct roots the polynomial as typed has beyond 2^exponent: for
// a crossover polynomial, the crossovers of the coefficients as typed past
// that frequency. None when the exact work grows past its bound.
std::optional<int> typed_roots_beyond(const TypedPolynomial& typed, long exponent);
// How close a certified root must lie to the one it stands for: within a
// fraction of its size, which serves a root that is only tested, or with
// each of its parts within that fraction of the part itself, for a root
// that a user reads part by part (a pole's small real part beside a large
// imaginary part).
enum class RootCloseness { Size, Parts };

// Every root of the polynomial as typed, as often as it repeats: its
// square-free factors split off exactly, the roots of each refined in MPFR
// at rising precision until an inclusion disc of each, disjoint from the
// others', lies within 2^-62 of its size (and, by `closeness`, within 2^-40
// of each part), then rounded to the nearest doubles. A real root comes with imaginary
// part 0, a complex one beside its conjugate, the two exactly conjugate;
// a root on the imaginary axis with real part 0; the roots at 0 are
// counted apart. None when the work grows past its bound.
struct TypedRoots {
    std::vector<vo::PyComplex> roots;  // the roots other than 0
    std::size_t zeros = 0;
};
std::optional<TypedRoots> certified_typed_roots(const TypedPolynomial& typed,
                                                RootCloseness closeness = RootCloseness::Size);
// The most work that the refinement of one polynomial's roots may take, in
// units of one product at 64 bits: about a third of a second. The roots of
// a loop whose refinement needs more are refused as too costly.
inline constexpr double kMostRootWork = 9e6;
// The refinement's work counted on this thread so far, in those units.
double root_work_counted();

// G(jw0) = N(jw0) / D(jw0) as typed at the crossover w0 nearest w 2^k
// (rad/s), a root of the polynomial of `form` (Im N conj D where G is real,
// |N|^2 - |D|^2 where |G| = 1): the value of the other crossover
// polynomial there over |D(jw0)|^2 (|G|^2 - 1 at a phase crossover, Im G at
// a gain crossover), within 2^-40 of itself, exactly 0 where the two
// polynomials share that root; and Re G there, within 2^-40 of |G|. The
// root is bracketed by a change of sign within 2^-20 of w 2^k and the
// bracket narrowed exactly, by Newton's steps where they hold it and by
// halving elsewhere. Where the work gives up, why.
// Each value is kept as the fraction found, so that how far a float type
// reaches does not bound it.
struct CrossoverEdge {
    bool shared = false;
    mpq_class other = 0;
    mpq_class real = 0;
    // |G|^2 at a phase crossover, within 2^-40 of itself: where |G| is
    // small, 1 plus `other` keeps few of its digits.
    mpq_class gain_squared = 1;
};
enum class EdgeGiveUp {
    NoRoot,     // no change of sign of the polynomial as typed within 2^-20 of w 2^k
    NotAlone,   // more than one root of it there
    TooLong,    // the bracket not narrow enough within the steps allowed
    TooLarge,   // its numbers grown past their bound
};
std::expected<CrossoverEdge, EdgeGiveUp> crossover_edge(TypedPolynomial::Form form, std::span<const double> num,
                                                         std::span<const double> den, double w, int k);

// Whether N and D as typed vanish at jw0, w0 the one root as typed of the
// crossover polynomial of `form` within 2^-20 of w 2^k (rad/s): a zero or a
// pole of G on the imaginary axis there, or both, where a factor common to
// N and D cancels. Each of them is a root of Im N(jw) conj(D(jw)), and
// both together one of |N(jw)|^2 - |D(jw)|^2. Where the work gives up,
// why.
struct AxisRoots {
    bool zero = false;
    bool pole = false;
};
std::expected<AxisRoots, EdgeGiveUp> axis_roots_at(TypedPolynomial::Form form, std::span<const double> num,
                                                   std::span<const double> den, double w, int k);

// Where G(jw) = N(jw) / D(jw) as typed is real at every w, Im N(jw)
// conj(D(jw)) being 0 as a polynomial: the least w0 > 0 at which D(jw0) is
// 0, a pole of G on the imaginary axis, rounded to the nearest double from
// within 2^-64 of itself (none where D has none up to the largest double),
// whether N(jw0) is 0 too, and whether G is negative real at some w > 0.
// None where G as typed is not real at every w. Where the work gives up,
// why.
struct RealResponse {
    std::optional<double> pole;
    bool shared = false;
    bool negative = false;
};
std::expected<std::optional<RealResponse>, EdgeGiveUp> real_response(std::span<const double> num,
                                                                     std::span<const double> den);

// Where the phase of G(jw) = N(jw) / D(jw) as typed lies over w > 0 when G
// is negative real at no w > 0: within (-180, 180) degrees plus 360 `band`
// degrees at every w, the band of the phase as read from low frequencies
// (G near c s^m there: m quarter turns, and a half turn more for c < 0);
// and whether the closed loop D + K N is stable at every gain K from 1 up,
// which makes the gain margin infinite. None where the exact work grows past
// its bound, or where G is real at every w.
struct UncrossedPhase {
    int band = 0;
    bool stable_upwards = false;
};
std::optional<UncrossedPhase> uncrossed_phase(std::span<const double> num, std::span<const double> den);

// The first column of the Routh array of the coefficients as typed, highest
// power first, exact: one entry per row, ending with the first that is 0;
// and whether that 0 heads a row of zeros rather than standing alone in its
// row. None when the exact work grows past its bound.
struct TypedRouthColumn {
    std::vector<mpq_class> column;
    bool zero_row = false;
};
std::optional<TypedRouthColumn> exact_routh_column(std::span<const double> coefficients);

}  // namespace ee::control
