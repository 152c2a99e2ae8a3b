#pragma once
// Where the roots of a polynomial with the coefficients as typed lie against
// the imaginary axis, decided in exact rational arithmetic. Each double
// stands for the shortest decimal that reads as it, the number its user
// typed. The work is bookkeeping beside a procedure's own steps and charges
// nothing; it stops when its numbers grow past a fixed size.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace ee::control {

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

// A factor of a polynomial as typed and the power of it that divides it.
struct RepeatedFactor {
    std::vector<double> coefficients;  // monic, highest power first, nearest doubles
    int times = 0;
};

// A polynomial as typed split into its square-free factors f_1, f_2, ...,
// the polynomial a constant times f_1 f_2^2 f_3^3 ..., those that are 1
// left out: the roots of f_m are its roots of multiplicity m, each once.
struct SquareFreeSplit {
    std::vector<RepeatedFactor> factors;
    // Whether a root other than 0 repeats, which an iteration meets only to
    // a root of the rounding (roots at 0 it splits off exactly), and the
    // doubles `kept` that double precision formed for the polynomial
    // (highest power first, leading zeros dropped) hold it to a few
    // roundings of each coefficient, at its degree, not where a sum
    // cancelled the digits of its terms: the roots are then found through
    // the factors.
    bool needed = false;
};

// The splits of den + K num (aligned as for exact_root_places), and, in w,
// of |N(jw)|^2 - |D(jw)|^2 and of Im N(jw) conj(D(jw)), whose positive
// real roots are the gain and the phase crossovers of N / D. None when the
// exact work grows past its bound.
std::optional<SquareFreeSplit> characteristic_split(std::span<const double> den, std::span<const double> num,
                                                    double K, std::span<const double> kept);
std::optional<SquareFreeSplit> gain_crossover_split(std::span<const double> num, std::span<const double> den,
                                                    std::span<const double> kept);
std::optional<SquareFreeSplit> phase_crossover_split(std::span<const double> num, std::span<const double> den,
                                                     std::span<const double> kept);

// Whether the first column of the Routh array of the coefficients as typed,
// highest power first, holds a zero at `row` or above it. None when the
// exact work grows past its bound.
std::optional<bool> exact_routh_zero(std::span<const double> coefficients, std::size_t row);

}  // namespace ee::control
