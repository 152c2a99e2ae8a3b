#pragma once
// The one exact elimination of the procedures: Gaussian elimination on the
// typed decimals, fraction-free. Each row of exact fractions is scaled to
// integers first (a row's multiple has the same solutions and the same
// rank), and Bareiss's steps keep every entry an integer minor of the
// system, so the numbers grow no faster than the determinants they are and
// no fraction is ever reduced. The work is bounded: it is measured as it
// goes, in a count of machine words multiplied that is the same on every
// machine, and past a fixed amount the elimination stops and says so, for
// the caller to refuse in words.
//
// None of it is a step of a formula: like a change of units it charges
// nothing against the work budget.
#include <cstddef>
#include <optional>
#include <vector>

#include <gmpxx.h>

namespace ee {

// The solution of a regular system: unknown i is numerators[i] / denominator.
struct ExactSolution {
    std::vector<mpz_class> numerators;
    mpz_class denominator;

    mpq_class value(std::size_t i) const;
    // x_i - x_j.
    mpq_class difference(std::size_t i, std::size_t j) const;
    // The double nearest unknown i.
    double nearest(std::size_t i) const;
};

enum class ExactVerdict {
    Solved,
    // The equations do not determine every unknown.
    Singular,
    // The elimination would pass the work an answer may take.
    TooLarge,
};

struct ExactOutcome {
    ExactVerdict verdict = ExactVerdict::TooLarge;
    ExactSolution solution;
};

// A x = b for n rows of n + 1 exact fractions (each row of A followed by its
// entry of b).
ExactOutcome solve_exactly(std::size_t n, const std::vector<mpq_class>& augmented);

// The rank of rows of exact fractions, all of one length; none when the
// elimination would pass the work an answer may take.
std::optional<std::size_t> rank_exactly(const std::vector<std::vector<mpq_class>>& rows);

// The work an elimination may take, in machine words multiplied: about a
// tenth of a second on a desktop machine, so that a request that needs a few
// exact solves still answers within half a second.
inline constexpr double kExactWorkLimit = 6e7;

}  // namespace ee
