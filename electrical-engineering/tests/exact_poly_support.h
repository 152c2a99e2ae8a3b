#pragma once
// Polynomials with exact rational coefficients, lowest power first, for the
// tests that build their cases from factors.
#include <cstddef>
#include <utility>
#include <vector>

#include <gmpxx.h>

namespace ee::proc_test {

using ExactPoly = std::vector<mpq_class>;

inline ExactPoly exact_poly_times(const ExactPoly& a, const ExactPoly& b) {
    ExactPoly out(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < b.size(); ++k) out[i + k] += a[i] * b[k];
    return out;
}

// The degree of the greatest common factor of a and b, by Euclid's
// remainders; -1 when both are 0.
inline int exact_poly_gcd_degree(ExactPoly a, ExactPoly b) {
    const auto trim = [](ExactPoly& p) {
        while (!p.empty() && p.back() == 0) p.pop_back();
    };
    trim(a);
    trim(b);
    while (!b.empty()) {
        while (a.size() >= b.size() && !a.empty()) {
            const mpq_class f = a.back() / b.back();
            const std::size_t shift = a.size() - b.size();
            for (std::size_t i = 0; i < b.size(); ++i) a[shift + i] -= f * b[i];
            trim(a);
        }
        std::swap(a, b);
    }
    return static_cast<int>(a.size()) - 1;
}

}  // namespace ee::proc_test
