// The DC solvers against exact rational arithmetic on the decimals as typed:
// written-out systems whose rows or columns are scaled over many decades,
// and netlists whose resistors spread over twelve decades. Whether a system
// is singular is the exact verdict of its decimals; a solved one must pass
// its own check and agree with the exact solution.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "vo/json.h"

namespace ee::proc_test {
namespace {

// ---------------------------------------------------------------- written-out systems

// A system of decimals as exact fractions and as the doubles typed.
struct TypedSystem {
    ExactMatrix A;
    std::vector<mpq_class> b;
    vo::CoercedArg::Matrix typed_A;
    vo::CoercedArg::Vector typed_b;
};

TypedSystem typed_system(const std::vector<std::vector<Decimal>>& A, const std::vector<Decimal>& b) {
    const std::size_t n = A.size();
    TypedSystem s{ExactMatrix(n, std::vector<mpq_class>(n)), std::vector<mpq_class>(n),
                  vo::CoercedArg::Matrix(n, std::vector<double>(n)), vo::CoercedArg::Vector(n)};
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            s.A[i][j] = A[i][j].exact();
            s.typed_A[i][j] = A[i][j].typed();
        }
        s.b[i] = b[i].exact();
        s.typed_b[i] = b[i].typed();
    }
    return s;
}

// A system singular as typed is refused as singular, or as too close to
// singular for its doubles to tell; it is never solved.
bool refused_as_singular(const std::string& error) {
    return error == "the system is singular: the equations do not determine every unknown" ||
           error.starts_with("unreliable: the system is too close to singular");
}

std::string error_of(const vo::NativeResult& r) {
    if (const auto* e = std::get_if<vo::NativeError>(&r)) return (e->unreliable ? "unreliable: " : "") + e->message;
    if (std::holds_alternative<vo::NativeNothing>(r)) return "nothing";
    return "";
}

// Diagonally dominant systems of short decimals are well conditioned; one row
// or one column (or one of each) is then scaled by a power of ten from 1e-15
// to 1e15, which changes neither whether the system is singular nor, up to
// that power, its solution. Every third system has a last row that is the
// sum of two others, exactly as typed: its doubles need not be singular, so
// it is refused as singular or as too close to singular to tell.
TEST(DcExactSystems, ScalingARowOrAColumnKeepsTheVerdictAndTheSolution) {
    std::mt19937_64 rng(40);
    std::uniform_int_distribution<int> digit(-999, 999);
    int answered = 0;
    int singular = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const std::size_t n = 2 + static_cast<std::size_t>(rng() % 5);
        std::vector<std::vector<Decimal>> A(n, std::vector<Decimal>(n));
        for (std::size_t i = 0; i < n; ++i) {
            std::int64_t off = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (i != j) {
                    A[i][j] = {digit(rng), -2};
                    off += std::abs(A[i][j].mantissa);
                }
            A[i][i] = {(rng() % 2 ? 1 : -1) * (off + 1 + static_cast<std::int64_t>(rng() % 500)), -2};
        }
        const bool made_singular = trial % 3 == 0;
        if (made_singular)
            for (std::size_t j = 0; j < n; ++j) A[n - 1][j] = decimal_sum(A[0][j], A[n - 2 == 0 ? 0 : n - 2][j]);
        std::vector<Decimal> b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = {digit(rng), 0};
        // One row, one column, or both, scaled by 10^s.
        const int how = static_cast<int>(rng() % 3);
        const std::size_t row = rng() % n;
        const std::size_t col = rng() % n;
        const int row_shift = static_cast<int>(rng() % 31) - 15;
        const int col_shift = static_cast<int>(rng() % 31) - 15;
        if (how != 1) {
            for (std::size_t j = 0; j < n; ++j) A[row][j].exponent += row_shift;
            b[row].exponent += row_shift;
        }
        if (how != 0)
            for (std::size_t i = 0; i < n; ++i) A[i][col].exponent += col_shift;

        const auto [exact, exact_b, typed, typed_b] = typed_system(A, b);
        const std::optional<std::vector<mpq_class>> x = exact_solution(exact, exact_b);
        ASSERT_EQ(x.has_value(), !made_singular) << "trial " << trial;

        const char* key = trial % 2 ? "nodal_voltages" : "mesh_currents";
        vo::InputMap args;
        args.emplace("A", vo::CoercedArg::matrix(typed));
        args.emplace("b", vo::CoercedArg::vector(typed_b));
        const vo::NativeResult r = native_dispatch(key, args);
        const std::string error = error_of(r);
        if (!x) {
            // Singular as typed: refused as singular, or as too close to tell; never solved.
            EXPECT_TRUE(refused_as_singular(error)) << "trial " << trial << ": " << (error.empty() ? "solved" : error);
            ++singular;
            continue;
        }
        ASSERT_EQ(error, "") << "trial " << trial << " scale " << row_shift << " " << col_shift;
        EXPECT_LE(residual(r), 1e-9) << "trial " << trial;
        const vo::Json* values = nullptr;
        for (const auto& [name, v] : solved(r).outputs)
            if (name == (trial % 2 ? "voltages" : "currents")) values = &v;
        ASSERT_NE(values, nullptr);
        // Undo the column's scale: the unscaled solution is of size one.
        for (std::size_t i = 0; i < n; ++i) {
            const double got = std::strtod(std::string(values->as_array()[i].number_text()).c_str(), nullptr);
            const double exact_i = nearest_double((*x)[i]);
            const double unscale = how != 0 && i == col ? std::pow(10.0, col_shift) : 1.0;
            EXPECT_NEAR(got * unscale, exact_i * unscale, 1e-12 * 1000) << "trial " << trial << " unknown " << i;
        }
        ++answered;
    }
    EXPECT_GT(answered, 900);
    EXPECT_GT(singular, 400);
}

// Systems at the edges of the doubles: entries and right-hand sides from
// 1e-300 to 1e300, whose solutions reach from 1e-600 to 1e600. Each is
// answered right to 1e-9 of every unknown or refused in words, never left
// to fail its check; a solution that the doubles cannot hold is refused, one
// below them in a sentence that says so.
TEST(DcExactSystems, TinyAndHugeSystemsAreAnsweredOrRefusedInWords) {
    const auto decimal_text = [](const Decimal& d) { return d.text(); };
    std::vector<std::pair<std::vector<std::vector<Decimal>>, std::vector<Decimal>>> systems;
    const int decades[] = {-300, -200, -100, 0, 100, 200, 300};
    for (const int p : decades)
        for (const int q : decades) systems.push_back({{{{3, p}}}, {{7, q}}});
    std::mt19937_64 rng(4061);
    auto extreme = [&] {
        return Decimal{1 + static_cast<std::int64_t>(rng() % 9), static_cast<int>(rng() % 601) - 300};
    };
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::vector<Decimal>> A{{extreme(), extreme()}, {extreme(), extreme()}};
        if (trial % 3 == 0) A[1][0] = {0, 0};
        if (trial % 3 == 1) A[0][1] = A[1][0] = {0, 0};
        systems.push_back({A, {extreme(), extreme()}});
    }
    int answered = 0;
    for (const auto& [A, b] : systems) {
        std::string A_text = "[";
        for (const auto& row : A) {
            A_text += A_text.size() > 1 ? ", [" : "[";
            for (std::size_t j = 0; j < row.size(); ++j) A_text += (j ? ", " : "") + decimal_text(row[j]);
            A_text += "]";
        }
        A_text += "]";
        std::string b_text;
        for (const Decimal& d : b) b_text += (b_text.empty() ? "" : ", ") + decimal_text(d);
        const std::string what = A_text + " x = " + b_text;

        const auto [exact, exact_b, typed, typed_b] = typed_system(A, b);
        const auto x = exact_solution(exact, exact_b);
        const vo::Response r = compute("nodal_voltages", {text_input("A", A_text.c_str()), text_input("b", b_text.c_str())});
        EXPECT_NE(r.outcome, "INTERNAL_ERROR") << what << ": " << r.message;
        if (!x) {
            EXPECT_NE(r.outcome, "SOLVED") << what;
            continue;
        }
        bool below = false;
        bool beyond = false;
        for (const mpq_class& v : *x) {
            below = below || (v != 0 && abs(v) < mpq_class(DBL_MIN));
            beyond = beyond || abs(v) > mpq_class(DBL_MAX);
        }
        if (below && !beyond && A.size() == 1) {
            EXPECT_NE(r.message.find("below the smallest normal double"), std::string::npos) << what << ": " << r.message;
        }
        if (beyond) {
            EXPECT_NE(r.outcome, "SOLVED") << what;
            continue;
        }
        if (below && r.outcome == "SOLVED") {
            // Each unknown below the doubles left out by its name, the others
            // right to a part in 1e9.
            const vo::Json* voltages = nullptr;
            for (const vo::OutputValue& v : r.values)
                if (v.name == "voltages") voltages = &v.value;
            ASSERT_TRUE(voltages && voltages->is_array()) << what;
            for (std::size_t i = 0; i < x->size(); ++i) {
                const vo::Json& got = voltages->as_array()[i];
                const mpq_class& want = (*x)[i];
                if (want != 0 && abs(want) < mpq_class(DBL_MIN)) {
                    EXPECT_TRUE(got.is_null()) << what;
                    EXPECT_NE(r.message.find("entry " + std::to_string(i + 1) +
                                             " of voltages is below the smallest normal double"),
                              std::string::npos)
                        << what << ": " << r.message;
                    continue;
                }
                ASSERT_TRUE(got.is_number()) << what;
                const mpq_class value(std::strtod(std::string(got.number_text()).c_str(), nullptr));
                EXPECT_LE(abs(value - want), abs(want) * mpq_class(1, 1000000000)) << what;
            }
            continue;
        }
        if (below) {
            EXPECT_NE(r.message.find("below the smallest normal double"), std::string::npos) << what << ": " << r.message;
            continue;
        }
        if (r.outcome != "SOLVED") {
            EXPECT_FALSE(r.message.empty()) << what;
            continue;
        }
        ++answered;
        const vo::Json& voltages = r.values.at(0).value;
        ASSERT_EQ(voltages.as_array().size(), x->size()) << what;
        for (std::size_t i = 0; i < x->size(); ++i) {
            const double got = std::strtod(std::string(voltages.as_array()[i].number_text()).c_str(), nullptr);
            const double expected = nearest_double((*x)[i]);
            EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected)) << what << " unknown " << i + 1;
        }
    }
    EXPECT_GT(answered, 60);
}

// ---------------------------------------------------------------- netlists

// A resistance of three digits anywhere from 1 mΩ to 10 GΩ.
Decimal spread_resistance(std::mt19937_64& rng) {
    return {100 + static_cast<std::int64_t>(rng() % 900), static_cast<int>(rng() % 14) - 5};
}

// A circuit on nodes 1..n: a tree of resistors (ground among its nodes, or
// reached through one resistor only), more resistors, a few sources that
// close no loop of voltage sources; every third one is spoilt by a floating
// pair of nodes, a second source across a voltage source, or a node that
// only a current source reaches.
std::vector<Part> random_circuit(std::mt19937_64& rng, int trial) {
    std::vector<Part> parts;
    const int n = 2 + static_cast<int>(rng() % 5);
    int count = 0;
    auto resistor = [&](const std::string& a, const std::string& b) {
        parts.push_back({'R', "R" + std::to_string(++count), a, b, spread_resistance(rng)});
    };
    const bool one_ground_resistor = rng() % 3 == 0;
    const int first = one_ground_resistor ? 1 : 0;
    for (int i = first + 1; i <= n; ++i) {
        const int j = first + static_cast<int>(rng() % static_cast<unsigned>(i - first));
        resistor(std::to_string(i), std::to_string(j));
    }
    if (one_ground_resistor) resistor(std::to_string(1 + rng() % n), "0");
    for (int extra = static_cast<int>(rng() % 3); extra > 0; --extra) {
        const int a = static_cast<int>(rng() % (n + 1));
        const int b = static_cast<int>(rng() % (n + 1));
        if (a != b) resistor(std::to_string(a), std::to_string(b));
    }
    // Voltage sources along distinct tree edges close no loop among themselves.
    std::vector<int> reached{0};
    int sources = 0;
    for (int s = static_cast<int>(rng() % 3); s > 0 && !one_ground_resistor; --s) {
        const int node = 1 + static_cast<int>(rng() % n);
        if (std::find(reached.begin(), reached.end(), node) != reached.end()) continue;
        const int from = reached[rng() % reached.size()];
        reached.push_back(node);
        parts.push_back({'V', "V" + std::to_string(++sources), std::to_string(node), std::to_string(from),
                         {static_cast<std::int64_t>(rng() % 2000) - 1000, -1}});
    }
    for (int s = 1 + static_cast<int>(rng() % 2); s > 0; --s) {
        const int a = static_cast<int>(rng() % (n + 1));
        const int b = static_cast<int>(rng() % (n + 1));
        if (a != b)
            parts.push_back({'I', "I" + std::to_string(++sources), std::to_string(a), std::to_string(b),
                             {1 + static_cast<std::int64_t>(rng() % 999), -(static_cast<int>(rng() % 7) + 1)}});
    }
    if (trial % 3 == 0) {
        switch (rng() % 3) {
        case 0: parts.push_back({'R', "Rf", "70", "71", spread_resistance(rng)}); break;
        case 1:
            parts.push_back({'V', "Va", "1", "0", {5, 0}});
            parts.push_back({'V', "Vb", "1", "0", {5, 0}});
            break;
        default: parts.push_back({'I', "If", "1", "72", {1, -3}}); break;
        }
    }
    std::shuffle(parts.begin(), parts.end(), rng);
    return parts;
}

std::map<std::string, double> reported_voltages(const vo::NativeResult& r) {
    std::map<std::string, double> volts;
    for (const auto& [name, v] : solved(r).outputs) {
        if (name != "node_voltages") continue;
        for (const auto& [node, value] : v.as_object())
            volts.emplace(node, std::strtod(std::string(value.number_text()).c_str(), nullptr));
    }
    return volts;
}

// A system too close to singular for the doubles and too large to solve
// exactly is refused naming the first unknown its equations may leave open,
// as the output's entry it is: twenty rows of seventeen digits at the ends of
// the doubles, the first two alike but in their last digit. Its refusal once
// named no unknown.
TEST(DcExactSystems, ASystemTooLargeToSettleNamesAnUnknown) {
    std::uint64_t state = 2;
    const auto draw = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    const std::size_t n = 20;
    const int ends[] = {283, -300, 150, -150, 0};
    std::vector<std::uint64_t> base;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t a = draw();
        base.push_back(10000000000000000ULL + a * draw() % 90000000000000000ULL);
    }
    const auto entry = [&] {
        const std::uint64_t m = 1 + draw() % 9;
        const std::uint64_t a = draw();
        const std::uint64_t f = a * draw() % 10000000000000000ULL;
        const int e = std::array<int, 3>{300, -300, 0}[draw() % 3];
        char text[48];
        std::snprintf(text, sizeof text, "%llu.%016llue%d", static_cast<unsigned long long>(m),
                      static_cast<unsigned long long>(f), e);
        return std::string(text);
    };
    std::string A = "[";
    for (std::size_t i = 0; i < n; ++i) {
        A += i ? ", [" : "[";
        for (std::size_t j = 0; j < n; ++j) {
            if (j) A += ", ";
            A += i < 2 ? std::to_string(base[j] + (j == 0 ? i : 0)) + "e" + std::to_string(ends[j % 5]) : entry();
        }
        A += "]";
    }
    A += "]";
    std::string b = "[";
    for (std::size_t i = 0; i < n; ++i) b += (i ? ", " : "") + entry();
    b += "]";
    const vo::Response r = compute("mesh_currents", {text_input("A", A.c_str()), text_input("b", b.c_str())});
    EXPECT_EQ(r.outcome, "OUT_OF_SCOPE") << r.message;
    const std::size_t at = r.message.find("entry ");
    ASSERT_NE(at, std::string::npos) << r.message;
    EXPECT_NE(r.message.find(" of currents (the current of mesh ", at), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(") is the first they may leave open, and the system is too large to solve exactly"),
              std::string::npos)
        << r.message;
}

// Every circuit with one solution is answered and passes its check, its
// voltages satisfy Kirchhoff's law to rounding in exact arithmetic, and a
// voltage is 0 only where the exact one is; every other circuit is refused.
TEST(DcExactNetlists, SpreadResistorsAreSolvedOrRefusedAsTheExactCircuitIs) {
    std::mt19937_64 rng(4040);
    int answered = 0;
    for (int trial = 0; trial < 1200; ++trial) {
        const std::vector<Part> parts = random_circuit(rng, trial);
        const std::string text = netlist_text(parts);
        const auto exact = exact_voltages(parts);
        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(text));
        const vo::NativeResult r = native_dispatch("dc_node_voltages", args);
        const std::string error = error_of(r);
        if (!exact) {
            EXPECT_TRUE(refused_as_singular(error)) << text << ": " << (error.empty() ? "solved" : error);
            continue;
        }
        ASSERT_EQ(error, "") << text;
        EXPECT_LE(residual(r), 1e-9) << text;
        const std::map<std::string, double> volts = reported_voltages(r);
        mpq_class largest = 0;
        for (const auto& [node, v] : *exact) largest = std::max(largest, mpq_class(abs(v)));
        for (const auto& [node, v] : *exact) {
            ASSERT_TRUE(volts.contains(node)) << text;
            if (volts.at(node) == 0.0) {
                EXPECT_LE(std::fabs(nearest_double(v)), 1e-9 * nearest_double(largest)) << text << " node " << node;
            }
        }
        // Kirchhoff's law at every node, exactly, for the voltages reported:
        // the imbalance is rounding next to the largest current of the
        // circuit or what the node's voltages drive, whichever is larger.
        std::map<std::string, mpq_class> imbalance;
        std::map<std::string, mpq_class> size;
        auto volt = [&](const std::string& node) { return node == "0" ? mpq_class(0) : mpq_class(volts.at(node)); };
        bool has_voltage_source = false;
        mpq_class largest_current = 0;
        for (const Part& p : parts) {
            if (p.kind == 'V') has_voltage_source = true;
            if (p.kind != 'R' && p.kind != 'I') continue;
            const mpq_class current = p.kind == 'R' ? (volt(p.a) - volt(p.b)) / p.value.exact() : p.value.exact();
            const mpq_class reach =
                p.kind == 'R' ? (abs(volt(p.a)) + abs(volt(p.b))) / p.value.exact() : mpq_class(abs(current));
            largest_current = std::max(largest_current, mpq_class(abs(current)));
            imbalance[p.a] += current;
            imbalance[p.b] -= current;
            size[p.a] += reach;
            size[p.b] += reach;
        }
        for (const auto& [node, left] : imbalance) {
            if (has_voltage_source || node == "0") continue;
            const double scale = nearest_double(std::max(largest_current, size[node]));
            EXPECT_LE(std::fabs(nearest_double(left)), 1e-12 * scale) << text << " node " << node;
        }
        ++answered;
    }
    EXPECT_GT(answered, 700);
}

// A node far below the supply keeps its value: stages of 10 MΩ over 1 Ω from
// 12 V divide by about 1e7 each.
TEST(DcExactNetlists, NodesFarBelowTheSupplyAreNotZero) {
    for (int stages = 1; stages <= 4; ++stages) {
        std::vector<Part> parts{{'V', "V1", "1", "0", {12, 0}}};
        for (int s = 1; s <= stages; ++s) {
            parts.push_back({'R', "Ra" + std::to_string(s), std::to_string(s), std::to_string(s + 1), {10, 6}});
            parts.push_back({'R', "Rb" + std::to_string(s), std::to_string(s + 1), "0", {1, 0}});
        }
        const std::string text = netlist_text(parts);
        const auto exact = exact_voltages(parts);
        ASSERT_TRUE(exact);
        const std::string last = std::to_string(stages + 1);
        const double expected = nearest_double(exact->at(last));

        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(text));
        const vo::NativeResult r = native_dispatch("dc_node_voltages", args);
        EXPECT_NEAR(reported_voltages(r).at(last), expected, 1e-12 * expected) << text;
        EXPECT_LE(residual(r), 1e-9);

        args.emplace("node_a", vo::CoercedArg::text(last));
        args.emplace("node_b", vo::CoercedArg::text("0"));
        const vo::NativeResult thevenin = native_dispatch("thevenin_equivalent", args);
        EXPECT_NEAR(output(thevenin, "Vth"), expected, 1e-12 * expected) << text;
        EXPECT_LE(residual(thevenin), 1e-9);
        const vo::NativeResult norton = native_dispatch("norton_equivalent", args);
        EXPECT_NE(output(norton, "In"), 0.0) << text;
        EXPECT_LE(residual(norton), 1e-9);
    }
    // The two-stage case as the user meets it.
    vo::InputMap args;
    args.emplace("netlist", vo::CoercedArg::text("V1 1 0 12; R1 1 2 10e6; R2 2 0 1; R3 2 3 10e6; R4 3 0 1"));
    args.emplace("node_a", vo::CoercedArg::text("3"));
    args.emplace("node_b", vo::CoercedArg::text("0"));
    EXPECT_NEAR(output(native_dispatch("thevenin_equivalent", args), "Vth"), 1.19999964e-13, 1e-21);
}

// Thevenin and Norton equivalents of the same random circuits between two of
// their nodes: answered and passing their check wherever the exact circuit
// has one solution and a resistance between the terminals. Where the
// resistors span at most six decades the resistance and the voltage agree
// with the exact ones to 1e-9 (of the circuit's largest voltage, for the
// voltage); wider spreads leave elimination fewer digits than that.
TEST(DcExactNetlists, EquivalentsBetweenAnyTwoNodesAgreeWithTheExactCircuit) {
    std::mt19937_64 rng(404);
    int answered = 0;
    int accurate = 0;
    for (int trial = 0; trial < 900; ++trial) {
        const std::vector<Part> parts = random_circuit(rng, trial);
        std::vector<std::string> nodes{"0"};
        for (const Part& p : parts)
            for (const std::string* node : {&p.a, &p.b})
                if (std::find(nodes.begin(), nodes.end(), *node) == nodes.end()) nodes.push_back(*node);
        const std::string a = nodes[rng() % nodes.size()];
        std::string b = nodes[rng() % nodes.size()];
        if (a == b) b = a == "0" ? nodes[1] : "0";
        const std::string text = netlist_text(parts);
        const auto exact = exact_equivalent(parts, a, b);

        const char* key = trial % 2 ? "thevenin_equivalent" : "norton_equivalent";
        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(text));
        args.emplace("node_a", vo::CoercedArg::text(a));
        args.emplace("node_b", vo::CoercedArg::text(b));
        const vo::NativeResult r = native_dispatch(key, args);
        const std::string error = error_of(r);
        if (!exact) {
            EXPECT_TRUE(refused_as_singular(error)) << text << ": " << (error.empty() ? "solved" : error);
            continue;
        }
        const mpq_class& Rth = exact->Rth;
        if (Rth == 0) {
            EXPECT_EQ(error, "an ideal voltage source is across the terminals: the Thevenin resistance is 0") << text;
            continue;
        }
        ASSERT_EQ(error, "") << text << " between " << a << " and " << b;
        EXPECT_LE(residual(r), 1e-9) << text << " between " << a << " and " << b;
        ++answered;
        double smallest_r = INFINITY;
        double largest_r = 0.0;
        for (const Part& p : parts)
            if (p.kind == 'R') {
                smallest_r = std::min(smallest_r, p.value.typed());
                largest_r = std::max(largest_r, p.value.typed());
            }
        if (largest_r > 1e6 * smallest_r) continue;
        ++accurate;
        const double resistance = output(r, trial % 2 ? "Rth" : "Rn");
        EXPECT_NEAR(resistance, nearest_double(Rth), 1e-9 * nearest_double(Rth)) << text;
        const double voltage = trial % 2 ? output(r, "Vth") : output(r, "In") * resistance;
        EXPECT_NEAR(voltage, nearest_double(exact->Vth), 1e-9 * nearest_double(exact->largest_volt)) << text;
    }
    EXPECT_GT(answered, 400);
    EXPECT_GT(accurate, 40);
}

// The Thevenin resistance is refused as zero only where voltage sources join
// the terminals; a milliohm beside gigaohms is an answer.
TEST(DcExactNetlists, TheveninResistanceIsZeroOnlyAcrossASource) {
    const struct {
        const char* netlist;
        const char* a;
        const char* b;
        double Rth;
    } cases[] = {
        {"V1 1 0 10; R1 1 2 1e10; R2 2 0 1e-3", "2", "0", 1e-3 * 1e10 / (1e10 + 1e-3)},
        {"I1 0 1 1e-9; R1 1 0 1e9; R2 1 2 1e-3; R3 2 0 1e9", "1", "2", 1e-3 * 2e9 / (2e9 + 1e-3)},
        {"V1 1 0 12; R1 1 0 1000", "1", "0", 0.0},
        {"V1 1 0 12; R1 1 2 100; V2 2 3 5; R2 3 0 50", "2", "3", 0.0},
        {"V1 1 0 12; R1 1 2 100; V2 2 3 5; R2 3 0 50; V3 3 4 1; R3 4 0 10", "2", "4", 0.0},
    };
    for (const auto& c : cases) {
        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(c.netlist));
        args.emplace("node_a", vo::CoercedArg::text(c.a));
        args.emplace("node_b", vo::CoercedArg::text(c.b));
        const vo::NativeResult r = native_dispatch("thevenin_equivalent", args);
        if (c.Rth == 0.0) {
            EXPECT_EQ(refusal(r), "an ideal voltage source is across the terminals: the Thevenin resistance is 0")
                << c.netlist;
            continue;
        }
        EXPECT_NEAR(output(r, "Rth"), c.Rth, 1e-12 * c.Rth) << c.netlist;
        EXPECT_LE(residual(r), 1e-9) << c.netlist;
    }
}

// A circuit of random_circuit with one more part hung on its nodes, and the
// two terminals it makes interesting:
//   a cluster joined to node x by gigaohms and within itself by a milliohm,
//   carrying no current: its nodes are at x's voltage exactly;
//   the same cluster fed by a small current: nearly x's voltage;
//   a milliohm and a gigaohm in series between two nodes: the middle node is
//   a part in 1e12 of their difference away from the first;
//   a bridge of four arms between two nodes, balanced for its decimals (its
//   two midpoints at one voltage exactly) or one digit off balance, its arms
//   from milliohms to gigaohms.
struct SpurCircuit {
    std::vector<Part> parts;
    std::string a, b;
};

SpurCircuit spur_circuit(std::mt19937_64& rng) {
    SpurCircuit c{random_circuit(rng, 1), "", ""};
    std::vector<std::string> nodes{"0"};
    for (const Part& p : c.parts)
        for (const std::string* node : {&p.a, &p.b})
            if (std::find(nodes.begin(), nodes.end(), *node) == nodes.end()) nodes.push_back(*node);
    auto node = [&] { return nodes[rng() % nodes.size()]; };
    const std::string x = node();
    std::string y = node();
    if (y == x) y = x == "0" ? nodes[1] : "0";
    auto add = [&](char kind, const std::string& a, const std::string& b, Decimal value) {
        c.parts.push_back({kind, std::string(1, kind) + "s" + std::to_string(c.parts.size()), a, b, value});
    };
    const Decimal milli{1 + static_cast<std::int64_t>(rng() % 9), -3};
    const Decimal giga{100 + static_cast<std::int64_t>(rng() % 900), 7};
    switch (rng() % 5) {
    case 0:
    case 1:
        add('R', "81", "82", milli);
        add('R', "82", x, {1, 9});
        add('R', "81", x, giga);
        if (rng() % 2) add('I', "0", "82", {1 + static_cast<std::int64_t>(rng() % 99), -9});
        c.a = rng() % 2 ? "81" : "82";
        c.b = rng() % 2 ? x : node();
        break;
    case 2:
        add('R', x, "83", milli);
        add('R', "83", y, giga);
        c.a = "83";
        c.b = x;
        break;
    default: {
        // R1 R4 = R2 R3: R1 = p q, R2 = p s, R3 = q t, R4 = s t times powers
        // of ten that cancel, each from 1e-3 to 1e9.
        auto factor = [&] { return 1 + static_cast<std::int64_t>(rng() % 99); };
        auto within = [](const Decimal& d) { return d.exact() >= mpq_class(1, 1000) && d.exact() <= 1000000000; };
        Decimal arms[4];
        do {
            const std::int64_t p = factor(), q = factor(), s = factor(), t = factor();
            const int e1 = static_cast<int>(rng() % 13) - 5, e2 = static_cast<int>(rng() % 13) - 5;
            const int e3 = static_cast<int>(rng() % 13) - 5;
            arms[0] = {p * q, e1};
            arms[1] = {p * s, e2};
            arms[2] = {q * t, e3};
            arms[3] = {s * t, e2 + e3 - e1};
        } while (!std::all_of(std::begin(arms), std::end(arms), within));
        if (rng() % 3 == 0) arms[3] = decimal_sum(arms[3], {1, arms[3].exponent - 9});
        add('R', x, "84", arms[0]);
        add('R', "84", y, arms[1]);
        add('R', x, "85", arms[2]);
        add('R', "85", y, arms[3]);
        c.a = "84";
        c.b = "85";
    }
    }
    if (rng() % 2) std::swap(c.a, c.b);
    std::shuffle(c.parts.begin(), c.parts.end(), rng);
    return c;
}

// Thevenin voltages, Norton currents and Thevenin resistances of circuits
// with spurs from a milliohm to gigaohms, against the exact circuit: each is
// right to 1e-9 of itself, and zero only where the exact one is zero, however
// wide the rounding bound of the difference that gives it.
TEST(DcExactNetlists, EquivalentsAcrossSpursAreRightAndZeroOnlyWhenExactlyZero) {
    std::mt19937_64 rng(4052);
    int answered = 0;
    int zeros = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const SpurCircuit c = spur_circuit(rng);
        const std::string text = netlist_text(c.parts);
        const std::string where = text + " between " + c.a + " and " + c.b;
        const auto exact = exact_equivalent(c.parts, c.a, c.b);
        const char* key = trial % 2 ? "thevenin_equivalent" : "norton_equivalent";
        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(text));
        args.emplace("node_a", vo::CoercedArg::text(c.a));
        args.emplace("node_b", vo::CoercedArg::text(c.b));
        const vo::NativeResult r = native_dispatch(key, args);
        const std::string error = error_of(r);
        if (!exact) {
            EXPECT_TRUE(refused_as_singular(error)) << where << ": " << (error.empty() ? "solved" : error);
            continue;
        }
        if (exact->Rth == 0) {
            EXPECT_EQ(error, "an ideal voltage source is across the terminals: the Thevenin resistance is 0") << where;
            continue;
        }
        EXPECT_EQ(error, "") << where;
        if (!error.empty()) continue;
        EXPECT_LE(residual(r), 1e-9) << where;
        ++answered;
        const double Rth = nearest_double(exact->Rth);
        EXPECT_NEAR(output(r, trial % 2 ? "Rth" : "Rn"), Rth, 1e-9 * Rth) << where;
        const double expected = nearest_double(trial % 2 ? exact->Vth : exact->Vth / exact->Rth);
        const double got = output(r, trial % 2 ? "Vth" : "In");
        if (exact->Vth == 0) {
            ++zeros;
            EXPECT_EQ(got, 0.0) << where;
            continue;
        }
        EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected)) << where << " (largest voltage "
                                                               << nearest_double(exact->largest_volt) << ")";
    }
    EXPECT_GT(answered, 1000);
    EXPECT_GT(zeros, 100);
}

// The two circuits of a user's report, against their exact values (rounded
// from exact fractions of the netlists as typed).
TEST(DcExactNetlists, SpurCircuitsOfAReportKeepTheirEquivalents) {
    const struct {
        const char* key;
        const char* netlist;
        const char* a;
        const char* b;
        const char* output;
        double expected;
    } cases[] = {
        {"thevenin_equivalent",
         "R1 1 2 1.408e-01; R2 6 2 1.39e+05; R3 5 2 3.167e+03; R4 3 6 1.955e-01; R5 4 2 4.463e+03; "
         "R6 0 3 2.27e+02; R7 2 3 6.480e+02; R8 7 8 1e-3; R9 8 5 1e9; R10 7 5 9.17e+08; V1 1 0 -1.42e+01; "
         "I1 4 3 -2.72e-01; I2 5 3 -1.88e-05",
         "3", "7", "Vth", -35.252539531698574},
        {"norton_equivalent",
         "R1 4 5 3.5e+00; R2 3 4 7.8e+06; R3 1 5 1.97e+03; R4 2 1 1.3e-03; R5 0 1 6.7e+04; R6 3 1 1.3e-02; "
         "R7 2 0 4.43e+06; V1 2 4 2.45e+01; V2 3 4 6.68e+00; I1 5 4 5.90e-05; I2 3 5 3.09e-08",
         "2", "0", "In", 2.417930855351253e-05},
    };
    for (const auto& c : cases) {
        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(c.netlist));
        args.emplace("node_a", vo::CoercedArg::text(c.a));
        args.emplace("node_b", vo::CoercedArg::text(c.b));
        const vo::NativeResult r = native_dispatch(c.key, args);
        EXPECT_NEAR(output(r, c.output), c.expected, 1e-9 * std::fabs(c.expected)) << c.netlist;
        EXPECT_LE(residual(r), 1e-9) << c.netlist;
    }
}

// ---------------------------------------------------------------- digits of every unknown

constexpr double kUnit = 0x1p-53;

// The columns of the inverse of a regular exact matrix.
ExactMatrix exact_inverse_columns(const ExactMatrix& A) {
    ExactMatrix columns;
    for (std::size_t j = 0; j < A.size(); ++j) {
        std::vector<mpq_class> e(A.size());
        e[j] = 1;
        columns.push_back(*exact_solution(A, e));
    }
    return columns;
}

// sum over the given right-hand sides w of |(A^-1 w)_i|: how much unknown i
// moves, to first order, when each of the inputs behind the w moves by one
// part in one.
std::vector<mpq_class> moved_by(const ExactMatrix& inverse_columns, const std::vector<std::vector<mpq_class>>& ws) {
    const std::size_t n = inverse_columns.size();
    std::vector<mpq_class> moved(n);
    for (const std::vector<mpq_class>& w : ws)
        for (std::size_t i = 0; i < n; ++i) {
            mpq_class effect = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (w[j] != 0) effect += inverse_columns[j][i] * w[j];
            moved[i] += abs(effect);
        }
    return moved;
}

// Whether a reported unknown is within a few units in the last place of the
// exact one, times the condition the exact one has: how many parts it moves
// when every input moves by one part.
// An exact zero that no input moves is rounding of the second order next
// to the largest unknown.
void expect_within_condition(double got, const mpq_class& want, const mpq_class& moved, double largest,
                             const std::string& what) {
    if (want == 0) {
        EXPECT_LE(std::fabs(got), 8 * kUnit * nearest_double(moved) + 1e-20 * largest) << what;
        return;
    }
    const double condition = nearest_double(moved / abs(want));
    const double error = std::fabs(nearest_double((mpq_class(got) - want) / want));
    EXPECT_LE(error, 8 * kUnit * std::max(condition, 1.0)) << what << " condition " << condition;
}

double largest_size(const std::vector<mpq_class>& x) {
    mpq_class largest = 0;
    for (const mpq_class& v : x) largest = std::max(largest, mpq_class(abs(v)));
    return nearest_double(largest);
}

std::vector<double> reported_list(const vo::NativeResult& r, const std::string& key) {
    std::vector<double> values;
    for (const auto& [name, v] : solved(r).outputs)
        if (name == key)
            for (const vo::Json& item : v.as_array())
                values.push_back(std::strtod(std::string(item.number_text()).c_str(), nullptr));
    return values;
}

// Systems whose entries spread over twelve decades, rows mixing large and
// small terms as a mesh of a small and a large resistor does: every unknown
// that the decimals fix to a few digits comes out as well as they fix it,
// measured against the exact solution and its componentwise condition
// (|A^-1| (|A| |x| + |b|))_i / |x_i|.
TEST(DcExactSystems, EveryUnknownKeepsTheDigitsItsSystemFixes) {
    std::mt19937_64 rng(47);
    int checked = 0;
    auto solve = [&](const std::vector<std::vector<Decimal>>& A, const std::vector<Decimal>& b, const char* key,
                     const std::string& what) {
        const std::size_t n = A.size();
        const auto [exact, exact_b, typed, typed_b] = typed_system(A, b);
        const auto x = exact_solution(exact, exact_b);
        if (!x) return;
        vo::InputMap args;
        args.emplace("A", vo::CoercedArg::matrix(typed));
        args.emplace("b", vo::CoercedArg::vector(typed_b));
        const vo::NativeResult r = native_dispatch(key, args);
        const std::string error = error_of(r);
        if (refused_as_singular(error)) return;
        ASSERT_EQ(error, "") << what;
        EXPECT_LE(residual(r), 1e-9) << what;
        // Each entry of A moves x by A^-1 (e_i a_ij x_j), each entry of b by A^-1 e_i b_i.
        std::vector<std::vector<mpq_class>> ws;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                std::vector<mpq_class> w(n);
                w[i] = exact[i][j] * (*x)[j];
                ws.push_back(std::move(w));
            }
            std::vector<mpq_class> w(n);
            w[i] = exact_b[i];
            ws.push_back(std::move(w));
        }
        const std::vector<mpq_class> moved = moved_by(exact_inverse_columns(exact), ws);
        const std::vector<double> got = reported_list(r, std::string(key) == "mesh_currents" ? "currents" : "voltages");
        ASSERT_EQ(got.size(), n) << what;
        const double largest = largest_size(*x);
        for (std::size_t i = 0; i < n; ++i)
            expect_within_condition(got[i], (*x)[i], moved[i], largest, what + " unknown " + std::to_string(i));
        ++checked;
    };
    // The mesh as reported: 10 ohm and 40 kohm against 4 and 0.8 mohm.
    solve({{{10, 0}, {-4, 4}}, {{-4, 0}, {8, -4}}}, {{12, 0}, {0, 0}}, "mesh_currents", "reported mesh");
    std::uniform_int_distribution<int> mantissa(1, 999);
    for (int trial = 0; trial < 600; ++trial) {
        const std::size_t n = 2 + static_cast<std::size_t>(rng() % 4);
        std::vector<std::vector<Decimal>> A(n, std::vector<Decimal>(n));
        std::vector<Decimal> b(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const int sign = rng() % 2 ? 1 : -1;
                A[i][j] = rng() % 5 == 0 ? Decimal{0, 0} : Decimal{sign * mantissa(rng), static_cast<int>(rng() % 13) - 6};
            }
            b[i] = rng() % 3 == 0 ? Decimal{0, 0} : Decimal{mantissa(rng), static_cast<int>(rng() % 5) - 2};
        }
        const char* key = trial % 2 ? "nodal_voltages" : "mesh_currents";
        solve(A, b, key, "trial " + std::to_string(trial));
    }
    EXPECT_GT(checked, 450);
}

// Random circuits with resistors over thirteen decades: every node voltage
// and every source current is as exact as the circuit fixes it, against the
// exact rational solution and its condition for relative changes of every
// element's value.
TEST(DcExactNetlists, EveryVoltageAndSourceCurrentKeepsItsDigits) {
    std::mt19937_64 rng(4747);
    int checked = 0;
    auto solve = [&](const std::vector<Part>& parts) {
        const std::string text = netlist_text(parts);
        const ExactCircuit c = exact_circuit(parts);
        const auto x = exact_solution(c.A, c.b);
        if (!x) return;
        vo::InputMap args;
        args.emplace("netlist", vo::CoercedArg::text(text));
        const vo::NativeResult r = native_dispatch("dc_node_voltages", args);
        const std::string error = error_of(r);
        if (error.starts_with("unreliable:")) return;
        ASSERT_EQ(error, "") << text;
        EXPECT_LE(residual(r), 1e-9) << text;
        // A resistor's conductance moves the currents at its nodes by what
        // it carries; a source's value moves its own row.
        const std::size_t N = c.A.size();
        auto volt = [&](const std::string& node) { return node == "0" ? mpq_class(0) : (*x)[c.index.at(node)]; };
        std::vector<std::vector<mpq_class>> ws;
        std::size_t source = c.index.size();
        for (const Part& p : parts) {
            std::vector<mpq_class> w(N);
            const mpq_class carried =
                p.kind == 'R' ? mpq_class((volt(p.a) - volt(p.b)) / p.value.exact()) : p.value.exact();
            if (p.kind == 'V') {
                w[source++] = carried;
            } else {
                if (p.a != "0") w[c.index.at(p.a)] += carried;
                if (p.b != "0") w[c.index.at(p.b)] -= carried;
            }
            ws.push_back(std::move(w));
        }
        const std::vector<mpq_class> moved = moved_by(exact_inverse_columns(c.A), ws);
        const std::map<std::string, double> volts = reported_voltages(r);
        const double largest = largest_size(*x);
        for (const auto& [node, i] : c.index)
            expect_within_condition(volts.at(node), (*x)[i], moved[i], largest, text + " node " + node);
        std::map<std::string, double> currents;
        for (const auto& [name, v] : solved(r).outputs)
            if (name == "source_currents")
                for (const auto& [source_name, value] : v.as_object())
                    currents.emplace(source_name, std::strtod(std::string(value.number_text()).c_str(), nullptr));
        for (std::size_t k = 0; k < c.sources.size(); ++k) {
            const std::size_t i = c.index.size() + k;
            expect_within_condition(currents.at(c.sources[k]), (*x)[i], moved[i], largest,
                                    text + " source " + c.sources[k]);
        }
        ++checked;
    };
    // The circuit as reported: 0.1 ohm in series with 20 Mohm from 12 V.
    solve({{'V', "V1", "1", "0", {12, 0}}, {'R', "R1", "1", "2", {1, -1}}, {'R', "R2", "2", "0", {2, 7}}});
    for (int trial = 0; trial < 900; ++trial) solve(random_circuit(rng, trial));
    EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace ee::proc_test
