#pragma once
// The dense linear solver that the netlist analysis, the matrix nodal and
// mesh capabilities and other topics' self-checks share: A x = b by Gaussian
// elimination with partial pivoting, on runtime Values, so real and complex
// systems take the same path and every operation counts against the work
// budget.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "procedures/real.h"
#include "vo/pyops.h"

namespace ee {

// The list x with A x = b. A is a sequence of n rows of n numbers, b a
// sequence of n numbers; neither is changed. Each pivot is judged against a
// bound on the rounding error it carries, so scaling a row or a column never
// changes the verdict. Throws PyError: the Value error "the matrix must be
// square and the vector must have one entry per row" for a wrong shape (n = 0
// included); the Value error "the system is singular: the equations do not
// determine every unknown" when a column has nothing but exact zeros left to
// pivot on (or A holds a number that is not finite); an Unreliable error when
// every pivot left is zero within its rounding error, so double precision
// cannot tell; any error of a runtime operation unchanged. A real system's
// solution is corrected with its residual (see Residual).
vo::Value solve_linear(const vo::Value& A, const vo::Value& b);

// The solution of a system of Floats, with a bound on the rounding error of
// each unknown: the exact solution of the same system lies within bounds[i]
// of x[i].
struct FloatSolution {
    std::vector<Real> x;
    std::vector<double> bounds;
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

// solve_linear of a system of Floats on Reals: the n rows of A one after the
// other, each followed by its entry of b (n rows of n + 1), worked on in
// place; the same steps in the same order, each charged as the runtime
// charges it, and the same errors. The solution is then corrected with the
// residual, which charges nothing.
FloatSolution solve_linear_floats(std::size_t n, std::vector<Real> augmented, const Residual& residual);

}  // namespace ee
