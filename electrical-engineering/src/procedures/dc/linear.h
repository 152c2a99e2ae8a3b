#pragma once
// The dense linear solver that the netlist analysis, the matrix nodal and
// mesh capabilities and other topics' self-checks share: A x = b by Gaussian
// elimination with partial pivoting, on runtime Values, so real and complex
// systems take the same path and every operation counts against the work
// budget.
#include <cstddef>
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
// cannot tell; any error of a runtime operation unchanged.
vo::Value solve_linear(const vo::Value& A, const vo::Value& b);

// The solution of a system of Floats, with a bound on the rounding error of
// each unknown: the exact solution of the same system lies within bounds[i]
// of x[i].
struct FloatSolution {
    std::vector<Real> x;
    std::vector<double> bounds;
};

// solve_linear of a system of Floats on Reals: the n rows of A one after the
// other, each followed by its entry of b (n rows of n + 1), worked on in
// place; the same steps in the same order, each charged as the runtime
// charges it, and the same errors.
FloatSolution solve_linear_floats(std::size_t n, std::vector<Real> augmented);

}  // namespace ee
