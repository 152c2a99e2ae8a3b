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
// sequence of n numbers; neither is changed. Throws PyError: the Value error
// "the matrix must be square and the vector must have one entry per row" for
// a wrong shape (n = 0 included), "the system is singular: the equations do
// not determine every unknown" when a pivot is at most 1e-12 times the
// largest |entry| of A; any error of a runtime operation unchanged.
vo::Value solve_linear(const vo::Value& A, const vo::Value& b);

// solve_linear of a system of Floats on Reals: the n rows of A one after the
// other, each followed by its entry of b (n rows of n + 1), worked on in
// place; the same steps in the same order, each charged as the runtime
// charges it, and the same errors.
std::vector<Real> solve_linear_floats(std::size_t n, std::vector<Real> augmented);

}  // namespace ee
