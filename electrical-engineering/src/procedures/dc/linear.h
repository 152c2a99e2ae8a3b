#pragma once
// The dense linear solver that the netlist analysis, the matrix nodal and
// mesh capabilities and other topics' self-checks share: A x = b by Gaussian
// elimination with partial pivoting, on runtime Values, so real and complex
// systems take the same path and every operation counts against the work
// budget.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "procedures/exact_elimination.h"
#include "procedures/real.h"
#include "vo/pyops.h"

namespace ee {

// How the names of a system's unknowns read in a refusal ("node 3", "the
// current of V1"): the name of unknown i, from 0.
using UnknownNames = std::function<std::string(std::size_t)>;

// The list x with A x = b. A is a sequence of n rows of n numbers, b a
// sequence of n numbers; neither is changed. Each pivot is judged against a
// bound on the rounding error it carries, so scaling a row or a column never
// changes the verdict. A real system's answer is certified for its numbers
// as typed: each unknown within a small share of itself (see
// kCertifiedShare) by its rounding bound, or else solved exactly on the
// typed decimals (procedures/exact_elimination.h) and given as the nearest
// doubles. Throws PyError: the Value error "the matrix must be square and the
// vector must have one entry per row" for a wrong shape (n = 0 included);
// the Value error "the system is singular: the equations do not determine
// every unknown" when the equations as typed leave an unknown open (or A
// holds a number that is not finite); an Unreliable error when a complex
// system's pivots are all zero within their rounding error, when an exact
// solve would take longer than an answer may (naming the first unknown the
// doubles left open), when an unknown lies below the normal doubles and
// only the doubles reached it, and when one lies past the largest double,
// named by `names` ("unknown i" by default); an unknown of the exact
// solution below the normal doubles is given as given_unknown gives it, for
// the engine to leave out or refuse by its name; any error of
// a runtime operation unchanged. A real system's solution is corrected with
// its residual (see Residual).
vo::Value solve_linear(const vo::Value& A, const vo::Value& b, const UnknownNames& names = {});

// A certified solution of a real system: x with, for each unknown, a bound
// on its distance from the exact solution of the system as typed, and that
// exact solution where it was needed.
// An exact solution's unknown that the doubles cannot hold (below the normal
// doubles, or past the largest) is its nearest double, 0 or infinite
// included, with a bound as wide: `out_of_range` is the first such, for a
// caller that gives it as an answer (out_of_range_refusal, given_unknown).
struct FloatSolution {
    std::vector<Real> x;
    std::vector<double> bounds;
    std::shared_ptr<const ExactSolution> exact;
    std::optional<std::size_t> out_of_range;
};

// The refusal in words, naming it, of the first unknown of a solution past
// the largest double; none when there is none. One below the normal doubles
// is given (given_unknown) for the engine to leave out or refuse by its name.
std::optional<std::string> out_of_range_refusal(const FloatSolution& solution, const UnknownNames& names);

// Unknown i of a solution as an answer gives it: its double x; where that is
// 0 though the exact unknown is not, below the normal doubles, the least
// double of the exact unknown's sign, which the engine leaves out or refuses
// by the output's name.
double given_unknown(double x, const ExactSolution* exact, std::size_t i);

// An answer stands on its doubles when every unknown's bound is within this
// share of the unknown itself: well inside the part in 1e9 that an answer
// promises, and a bound of 0 for an unknown of 0.
inline constexpr double kCertifiedShare = 0x1p-33;

// What the certification of a real system needs to know of it as typed: its
// exact system (n rows of n + 1 fractions of the decimals typed), made only
// when the doubles cannot certify; the names of the unknowns; their number;
// and whether a step of the doubles had passed the largest double before the
// system was built. An exact solve leaves nothing of the doubles' steps in
// the answer, so an overflow among them is forgotten, unless it came before.
struct TypedSystem {
    std::function<std::vector<mpq_class>()> exact;
    UnknownNames names;
    std::size_t n = 0;
    bool overflowed_before = false;
};

// b - A x for a trial solution x + x_low of a real system (each unknown
// carried in two parts), written into r, each entry as close to exact as
// the caller can take it from the system's own terms (a two-part sum, say).
// The solvers correct x by solving again for r: elimination rounds with the
// size of the largest entries, and the corrections give back the digits an
// unknown lost that way.
using Residual =
    std::function<void(std::span<const double> x, std::span<const double> x_low, std::span<double> r)>;

// A sum of doubles carried in two parts, each term added without rounding
// error until the last: enough to take a residual whose terms cancel.
class TwoPartSum {
public:
    void add(double term);
    // a b, the rounding of the product included.
    void add_product(double a, double b);
    double value() const { return high_ + low_; }
    double high() const { return high_; }
    double low() const { return low_; }

private:
    double high_ = 0.0;
    double low_ = 0.0;
};

// The residual of a real system from its own entries, n rows of n + 1 (each
// row followed by its entry of b), each row's terms in a two-part sum.
Residual residual_of(std::size_t n, std::vector<double> augmented);

// solve_linear of a real system of Floats on Reals: the n rows of A one after
// the other, each followed by its entry of b (n rows of n + 1), worked on in
// place, each entry starting `start` (n rows of n + 1) from the system as
// typed; the same steps in the same order, each charged as the runtime
// charges it, and the same errors. The solution is then corrected with the
// residual and certified, or solved exactly, which charges nothing.
FloatSolution solve_linear_floats(std::size_t n, std::vector<Real> augmented, std::vector<double> start,
                                  const Residual& residual, const TypedSystem& typed);

}  // namespace ee
