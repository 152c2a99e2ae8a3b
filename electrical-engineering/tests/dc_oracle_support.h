#pragma once
// Exact oracles of the DC solvers: linear systems and circuits solved in
// rational arithmetic on the decimals as typed.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "decimal_support.h"

namespace ee::proc_test {

using ExactMatrix = std::vector<std::vector<mpq_class>>;

// The exact solution of A x = b, or nothing when A is singular.
inline std::optional<std::vector<mpq_class>> exact_solution(ExactMatrix A, std::vector<mpq_class> b) {
    const std::size_t n = A.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        while (p < n && A[p][k] == 0) ++p;
        if (p == n) return std::nullopt;
        std::swap(A[k], A[p]);
        std::swap(b[k], b[p]);
        for (std::size_t r = k + 1; r < n; ++r) {
            if (A[r][k] == 0) continue;
            const mpq_class f = A[r][k] / A[k][k];
            for (std::size_t c = k; c < n; ++c) A[r][c] -= f * A[k][c];
            b[r] -= f * b[k];
        }
    }
    std::vector<mpq_class> x(n);
    for (std::size_t i = n; i-- > 0;) {
        mpq_class s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= A[i][j] * x[j];
        x[i] = s / A[i][i];
    }
    return x;
}

// A matrix of decimals as typed: "[[a, b], [c, d]]".
inline std::string decimal_matrix_text(const std::vector<std::vector<Decimal>>& A) {
    std::string text = "[";
    for (std::size_t i = 0; i < A.size(); ++i) {
        text += i ? ", [" : "[";
        for (std::size_t j = 0; j < A[i].size(); ++j) text += (j ? ", " : "") + A[i][j].text();
        text += "]";
    }
    return text + "]";
}

// A list of decimals as typed: "a, b, c".
inline std::string decimal_list_text(const std::vector<Decimal>& b) {
    std::string text;
    for (const Decimal& d : b) text += (text.empty() ? "" : ", ") + d.text();
    return text;
}

struct Part {
    char kind;
    std::string name;
    std::string a, b;
    Decimal value;
};

inline std::string netlist_text(const std::vector<Part>& parts) {
    std::string text;
    for (const Part& p : parts) {
        if (!text.empty()) text += "; ";
        text += p.name + " " + p.a + " " + p.b + " " + p.value.text();
    }
    return text;
}

// The modified nodal system of a circuit on its decimals: one unknown per
// node but ground (place in `index`), then one per voltage source in the
// order written; `change` holds, for each element, the right-hand side that
// a relative change of its value makes, to first order, once the solution x
// is known (see `element_effects`).
struct ExactCircuit {
    ExactMatrix A;
    std::vector<mpq_class> b;
    std::map<std::string, std::size_t> index;
    std::vector<std::string> sources;
};

inline ExactCircuit exact_circuit(const std::vector<Part>& parts) {
    ExactCircuit c;
    for (const Part& p : parts)
        for (const std::string* node : {&p.a, &p.b})
            if (*node != "0" && !c.index.contains(*node)) c.index.emplace(*node, c.index.size());
    const std::size_t nodes = c.index.size();
    for (const Part& p : parts)
        if (p.kind == 'V') c.sources.push_back(p.name);
    const std::size_t N = nodes + c.sources.size();
    c.A.assign(N, std::vector<mpq_class>(N));
    c.b.assign(N, 0);
    std::size_t k = nodes;
    auto at = [&](const std::string& node) -> std::optional<std::size_t> {
        if (node == "0") return std::nullopt;
        return c.index.at(node);
    };
    for (const Part& p : parts) {
        const auto ia = at(p.a);
        const auto ib = at(p.b);
        const mpq_class v = p.value.exact();
        if (p.kind == 'R') {
            const mpq_class g = 1 / v;
            if (ia) c.A[*ia][*ia] += g;
            if (ib) c.A[*ib][*ib] += g;
            if (ia && ib) {
                c.A[*ia][*ib] -= g;
                c.A[*ib][*ia] -= g;
            }
        } else if (p.kind == 'I') {
            if (ia) c.b[*ia] -= v;
            if (ib) c.b[*ib] += v;
        } else {
            if (ia) c.A[*ia][k] += 1, c.A[k][*ia] += 1;
            if (ib) c.A[*ib][k] -= 1, c.A[k][*ib] -= 1;
            c.b[k] = v;
            ++k;
        }
    }
    return c;
}

// The exact node voltages of a circuit by modified nodal analysis on its
// decimals, or nothing when they are not determined.
inline std::optional<std::map<std::string, mpq_class>> exact_voltages(const std::vector<Part>& parts) {
    const ExactCircuit c = exact_circuit(parts);
    const auto x = exact_solution(c.A, c.b);
    if (!x) return std::nullopt;
    std::map<std::string, mpq_class> volts;
    for (const auto& [node, i] : c.index) volts.emplace(node, (*x)[i]);
    return volts;
}

// The exact solution of a circuit: node voltages (ground included), source
// currents, and the power its resistors dissipate, a sum of positive terms.
struct ExactRun {
    std::map<std::string, mpq_class> volts;
    std::map<std::string, mpq_class> currents;
    mpq_class power;
};

inline std::optional<ExactRun> exact_run(const std::vector<Part>& parts) {
    const ExactCircuit c = exact_circuit(parts);
    const auto x = exact_solution(c.A, c.b);
    if (!x) return std::nullopt;
    ExactRun run;
    run.volts.emplace("0", 0);
    for (const auto& [node, i] : c.index) run.volts.emplace(node, (*x)[i]);
    for (std::size_t s = 0; s < c.sources.size(); ++s) run.currents.emplace(c.sources[s], (*x)[c.index.size() + s]);
    for (const Part& p : parts) {
        if (p.kind != 'R') continue;
        const mpq_class drop = run.volts.at(p.a) - run.volts.at(p.b);
        run.power += drop * drop / p.value.exact();
    }
    return run;
}

// The exact Thevenin voltage and resistance of a circuit between a and b, or
// nothing when the circuit has no one solution.
struct ExactEquivalent {
    mpq_class Vth, Rth, largest_volt;
};

inline std::optional<ExactEquivalent> exact_equivalent(const std::vector<Part>& parts, const std::string& a,
                                                const std::string& b) {
    const auto open = exact_voltages(parts);
    if (!open) return std::nullopt;
    std::vector<Part> test;
    for (const Part& p : parts) {
        if (p.kind == 'V') test.push_back({'V', p.name, p.a, p.b, {0, 0}});
        if (p.kind == 'R') test.push_back(p);
    }
    test.push_back({'I', "Itest", b, a, {1, 0}});
    const auto tested = exact_voltages(test);
    if (!tested) return std::nullopt;
    auto at = [](const std::map<std::string, mpq_class>& volts, const std::string& node) {
        return node == "0" ? mpq_class(0) : volts.at(node);
    };
    ExactEquivalent e{at(*open, a) - at(*open, b), at(*tested, a) - at(*tested, b), 0};
    for (const auto& [node, v] : *open) e.largest_volt = std::max(e.largest_volt, mpq_class(abs(v)));
    return e;
}

}  // namespace ee::proc_test
