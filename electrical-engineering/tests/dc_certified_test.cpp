// The linear circuit solvers against exact rational arithmetic on the values
// as typed, where a resistance of 1e-20 or 1e20 ohm sits beside ordinary
// ones: small circuits of a source, a chain to ground, dangling branches and
// a shunt, every capability that solves them (node voltages, source
// currents, power, Thevenin, Norton), and written-out nodal and mesh systems
// whose sums hold a small conductance beside a large one. Every answer lies
// within a part in 1e9 of its scale, or is refused in words; a circuit with
// one solution as typed is never called singular.
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "procedures/exact_elimination.h"
#include "vo/json.h"

namespace ee::proc_test {
namespace {

mpq_class certified_largest(const std::map<std::string, mpq_class>& values) {
    mpq_class largest = 0;
    for (const auto& [key, v] : values) largest = std::max(largest, mpq_class(abs(v)));
    return largest;
}

// A resistance: in one case of three from 1e-20 to 1e-13 ohm or from 1e13 to
// 1e20 ohm, else from 0.1 ohm to 100 kohm; one to three digits.
Decimal certified_resistance(std::mt19937_64& rng) {
    const std::int64_t mantissa = 1 + static_cast<std::int64_t>(rng() % 999);
    const int shift = mantissa >= 100 ? 2 : mantissa >= 10 ? 1 : 0;
    if (rng() % 3 == 0) {
        const int decade = static_cast<int>(rng() % 8) + 13;
        return {mantissa, (rng() % 2 ? decade : -decade - 1) - shift};
    }
    return {mantissa, static_cast<int>(rng() % 6) - 1 - shift};
}

// A source, a chain of two to four resistors from its node to ground, one or
// two dangling branches of one or two resistors, and a shunt to ground.
struct CertifiedNetlist {
    std::vector<Part> parts;
    std::vector<std::string> nodes;
};

CertifiedNetlist certified_random_netlist(std::mt19937_64& rng) {
    CertifiedNetlist c;
    int count = 0;
    auto resistor = [&](const std::string& a, const std::string& b) {
        c.parts.push_back({'R', "R" + std::to_string(++count), a, b, certified_resistance(rng)});
    };
    const int chain = 2 + static_cast<int>(rng() % 3);
    if (rng() % 4 == 0)
        c.parts.push_back({'I', "I1", "0", "1", {1 + static_cast<std::int64_t>(rng() % 99), -3}});
    else
        c.parts.push_back({'V', "V1", "1", "0", {1 + static_cast<std::int64_t>(rng() % 99), -1}});
    for (int i = 1; i <= chain; ++i) {
        c.nodes.push_back(std::to_string(i));
        resistor(std::to_string(i), i == chain ? "0" : std::to_string(i + 1));
    }
    const int dangling = 1 + static_cast<int>(rng() % 2);
    for (int d = 0; d < dangling; ++d) {
        const std::string from = std::to_string(1 + rng() % static_cast<unsigned>(chain));
        const std::string end = "d" + std::to_string(d) + "a";
        resistor(from, end);
        c.nodes.push_back(end);
        if (rng() % 2) {
            resistor(end, "d" + std::to_string(d) + "b");
            c.nodes.push_back("d" + std::to_string(d) + "b");
        }
    }
    resistor(std::to_string(1 + rng() % static_cast<unsigned>(chain)), "0");
    std::shuffle(c.parts.begin(), c.parts.end(), rng);
    return c;
}

double certified_number(const vo::Json& v) { return std::strtod(std::string(v.number_text()).c_str(), nullptr); }

const vo::Json* certified_value(const vo::Response& r, const std::string& name) {
    for (const auto& v : r.values)
        if (v.name == name) return &v.value;
    return nullptr;
}

// |got - want| within a part in 1e9 of the scale, exactly.
bool certified_within(double got, const mpq_class& want, const mpq_class& scale) {
    if (!std::isfinite(got)) return false;
    return abs(mpq_class(got) - want) <= scale / 1000000000;
}

// Counts of one table: circuits answered within a part in 1e9, and the rest.
struct CertifiedCount {
    int right = 0;
    int wrong = 0;
};

// dc_node_voltages: every node voltage within a part in 1e9 of the largest,
// every source current within a part in 1e9 of the largest current any
// element carries, the power within a part in 1e9 of the sources' own.
// An entry the answer leaves out: right only where its exact value lies
// below the normal doubles and the message names it.
bool certified_left_out(const vo::Response& r, const std::string& named, const mpq_class& exact) {
    return exact != 0 && std::fabs(nearest_double(exact)) < DBL_MIN &&
           r.message.find(named + " is below the smallest normal double") != std::string::npos;
}

bool certified_node_voltages_right(const CertifiedNetlist& c, const ExactRun& exact, std::string& why) {
    const std::string text = netlist_text(c.parts);
    const vo::Response r = compute("dc_node_voltages", {text_input("netlist", text.c_str())});
    if (r.outcome != "SOLVED") {
        why = r.outcome + " " + r.message;
        return false;
    }
    const mpq_class volt_scale = certified_largest(exact.volts);
    mpq_class current_scale = certified_largest(exact.currents);
    mpq_class power_scale = 0;
    mpq_class power = 0;
    for (const Part& p : c.parts) {
        const mpq_class drop = exact.volts.at(p.a) - exact.volts.at(p.b);
        if (p.kind == 'R') current_scale = std::max(current_scale, mpq_class(abs(drop / p.value.exact())));
        if (p.kind == 'I') {
            current_scale = std::max(current_scale, mpq_class(abs(p.value.exact())));
            power -= p.value.exact() * drop;
            power_scale += abs(p.value.exact() * drop);
        }
        if (p.kind == 'V') {
            power -= p.value.exact() * exact.currents.at(p.name);
            power_scale += abs(p.value.exact() * exact.currents.at(p.name));
        }
    }
    for (const auto& [node, v] : certified_value(r, "node_voltages")->as_object())
        if (v.is_null() ? !certified_left_out(r, "entry \"" + node + "\" of node_voltages", exact.volts.at(node))
                        : !certified_within(certified_number(v), exact.volts.at(node), volt_scale)) {
            why = "node " + node + " " + v.dump() + " against " + std::to_string(nearest_double(exact.volts.at(node)));
            return false;
        }
    for (const auto& [name, v] : certified_value(r, "source_currents")->as_object())
        if (v.is_null() ? !certified_left_out(r, "entry \"" + name + "\" of source_currents", exact.currents.at(name))
                        : !certified_within(certified_number(v), exact.currents.at(name), current_scale)) {
            why = "current of " + name + " " + v.dump();
            return false;
        }
    if (!certified_within(certified_number(*certified_value(r, "power_delivered")), power, power_scale)) {
        why = "power " + std::string(certified_value(r, "power_delivered")->number_text()) + " against " +
              std::to_string(nearest_double(power));
        return false;
    }
    return true;
}

// thevenin_equivalent and norton_equivalent between a node and ground: Vth
// within a part in 1e9 of the largest node voltage, Rth within a part in 1e9
// of itself, In within a part in 1e9 of the largest voltage over Rth.
bool certified_equivalents_right(const CertifiedNetlist& c, const ExactRun& exact, const std::string& node,
                                 std::string& why) {
    const std::string text = netlist_text(c.parts);
    const auto pair = exact_equivalent(c.parts, node, "0");
    if (!pair) return true;
    const mpq_class& Vth = pair->Vth;
    const mpq_class& Rth = pair->Rth;
    const mpq_class volt_scale = certified_largest(exact.volts);
    for (const char* key : {"thevenin_equivalent", "norton_equivalent"}) {
        const vo::Response r = compute(key, {text_input("netlist", text.c_str()), text_input("node_a", node.c_str()),
                                             text_input("node_b", "0")});
        if (Rth == 0) {
            if (r.message.find("an ideal voltage source is across the terminals") == std::string::npos) {
                why = std::string(key) + " at " + node + ": " + r.outcome + " " + r.message;
                return false;
            }
            continue;
        }
        if (r.outcome != "SOLVED") {
            why = std::string(key) + " at " + node + ": " + r.outcome + " " + r.message;
            return false;
        }
        const bool thevenin = key[0] == 't';
        const double R = certified_number(*certified_value(r, thevenin ? "Rth" : "Rn"));
        const double first = certified_number(*certified_value(r, thevenin ? "Vth" : "In"));
        const bool right = certified_within(R, Rth, abs(Rth)) &&
                           (thevenin ? certified_within(first, Vth, volt_scale)
                                     : certified_within(first, Vth / Rth, volt_scale / abs(Rth)));
        if (!right) {
            why = std::string(key) + " at " + node + ": " + std::to_string(first) + ", " + std::to_string(R) +
                  " against " + std::to_string(nearest_double(Vth)) + ", " + std::to_string(nearest_double(Rth));
            return false;
        }
    }
    return true;
}

// The circuits of a user's report, and 600 of their class, answered right
// by every netlist capability.
TEST(DcCertifiedNetlists, TinyAndHugeResistorsBesideOrdinaryOnesAreAnsweredRight) {
    const std::vector<std::vector<Part>> reported = {
        {{'V', "V1", "1", "0", {1, 0}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "3", {1, 3}},
         {'R', "R3", "3", "4", {1, -20}}},
        {{'V', "V1", "1", "0", {1, 0}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "3", {1, 3}},
         {'R', "R3", "3", "4", {1, -13}}},
        {{'V', "V1", "1", "0", {5, 0}}, {'R', "R1", "1", "2", {1, 2}}, {'R', "R2", "2", "3", {1, -18}}},
        {{'V', "V1", "1", "0", {1, 0}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 0}},
         {'R', "R3", "3", "0", {1, 0}}, {'R', "R4", "3", "4", {1, -20}}},
    };
    CertifiedCount voltages;
    CertifiedCount equivalents;
    std::mt19937_64 rng(5656);
    for (int trial = 0; trial < 600 + static_cast<int>(reported.size()); ++trial) {
        CertifiedNetlist c;
        if (trial < static_cast<int>(reported.size())) {
            c.parts = reported[static_cast<std::size_t>(trial)];
            for (const Part& p : c.parts)
                for (const std::string* node : {&p.a, &p.b})
                    if (*node != "0" && std::find(c.nodes.begin(), c.nodes.end(), *node) == c.nodes.end())
                        c.nodes.push_back(*node);
        } else {
            c = certified_random_netlist(rng);
        }
        const std::string text = netlist_text(c.parts);
        const auto exact = exact_run(c.parts);
        ASSERT_TRUE(exact) << text;
        std::string why;
        if (certified_node_voltages_right(c, *exact, why)) {
            ++voltages.right;
        } else {
            ++voltages.wrong;
            ADD_FAILURE() << text << ": " << why;
        }
        const std::string& node = c.nodes[rng() % c.nodes.size()];
        if (certified_equivalents_right(c, *exact, node, why)) {
            ++equivalents.right;
        } else {
            ++equivalents.wrong;
            ADD_FAILURE() << text << ": " << why;
        }
    }
    EXPECT_EQ(voltages.wrong, 0) << voltages.right << " right";
    EXPECT_EQ(equivalents.wrong, 0) << equivalents.right << " right";
}

// A divider of resistances far apart at both ends of the doubles: each
// resistor's i^2 R once lost i^2 below the doubles (12 V across 1e167 ohm)
// while the power stayed in range, and the check withheld a right answer.
// Every answer right, or refused in words where an exact output (a node
// voltage, the current or the power) lies outside the normal doubles.
TEST(DcCertifiedNetlists, DividersAtTheEndsOfTheDoublesAreAnsweredRight) {
    const std::vector<int> decades = {-300, -160, -20, 0, 20, 160, 163, 167, 300};
    const mpq_class smallest = mpq_class(1) / mpq_class(mpz_class(1) << 1022);
    const mpq_class largest_double(DBL_MAX);
    const auto outside = [&](const mpq_class& x) { return x != 0 && (abs(x) < smallest || abs(x) > largest_double); };
    CertifiedCount voltages;
    for (const int source : {-150, 1, 150}) {
        for (const int d1 : decades) {
            for (const int d2 : decades) {
                CertifiedNetlist c;
                c.parts = {{'V', "V1", "1", "0", {12, source - 1}},
                           {'R', "R1", "1", "2", {47, d1 - 1}},
                           {'R', "R2", "2", "0", {1, d2}}};
                c.nodes = {"1", "2"};
                const std::string text = netlist_text(c.parts);
                const auto exact = exact_run(c.parts);
                ASSERT_TRUE(exact) << text;
                const mpq_class power = c.parts[0].value.exact() * -exact->currents.at("V1");
                bool out_of_range = outside(power) || outside(exact->currents.at("V1"));
                for (const auto& [node, v] : exact->volts) out_of_range = out_of_range || outside(v);
                std::string why;
                if (certified_node_voltages_right(c, *exact, why)) {
                    ++voltages.right;
                    // The check, whose bounds stop at the largest double
                    // here, still fails node 2 a tenth off where that is
                    // more than a part in 1e6 of the circuit's voltages; or
                    // overflows on it, which the engine refuses as well.
                    const double v1 = nearest_double(exact->volts.at("1"));
                    const double v2 = nearest_double(exact->volts.at("2"));
                    if (std::fabs(v2) <= 1e-5 * std::fabs(v1)) continue;
                    const double I = nearest_double(exact->currents.at("V1"));
                    const vo::Value outputs = vo::new_dict(
                        {{vo::Value("node_voltages"), proc_test::floats({{"1", v1}, {"2", v2 * 1.1}})},
                         {vo::Value("source_currents"), proc_test::floats({{"V1", I}})},
                         {vo::Value("power_delivered"), vo::Value(nearest_double(power))}});
                    const vo::Value inputs = vo::new_dict({{vo::Value("netlist"), vo::Value(text)}});
                    std::feclearexcept(FE_OVERFLOW);
                    const double wrong = dc_node_voltages_check(inputs, outputs).as_float();
                    EXPECT_TRUE(wrong > 1e-9 || std::fetestexcept(FE_OVERFLOW)) << text << ": " << wrong;
                    continue;
                }
                if (out_of_range && why.starts_with("OUT_OF_SCOPE")) continue;
                ++voltages.wrong;
                ADD_FAILURE() << text << ": " << why;
            }
        }
    }
    EXPECT_EQ(voltages.wrong, 0) << voltages.right << " right";
}

// A node voltage that the doubles cannot hold is named as the entry of the
// output it is: left out beside the results that stand, or refused with the
// power asked for where that too lies below them.
TEST(DcCertifiedNetlists, AVoltageBelowTheDoublesIsNamedAsItsEntry) {
    const vo::Response r = compute("dc_node_voltages", {text_input("netlist", "I1 0 out 1e-300; R1 out 0 1e-10")});
    EXPECT_EQ(r.outcome, "OUT_OF_SCOPE");
    EXPECT_NE(r.message.find("power_delivered is below the smallest normal double (about 2.2e-308 W)"),
              std::string::npos)
        << r.message;
    const vo::Response kept =
        compute("dc_node_voltages", {text_input("netlist", "V1 out 0 1; R1 out 2 1e300; R2 2 0 1e-10")});
    EXPECT_EQ(kept.outcome, "SOLVED") << kept.message;
    EXPECT_NE(kept.message.find("entry \"2\" of node_voltages is below the smallest normal double"),
              std::string::npos)
        << kept.message;
    const vo::Response m = compute("mesh_currents", {text_input("A", "[[1e10, 0], [0, 1e10]]"),
                                                     text_input("b", "[1, 1e-300]")});
    EXPECT_EQ(m.outcome, "SOLVED") << m.message;
    EXPECT_NE(m.message.find("entry 2 of currents is below the smallest normal double"), std::string::npos)
        << m.message;
}

// ---------------------------------------------------------------- written-out systems

// The nodal matrix of a ladder of conductances g1 .. gn (g1 from node 1 to
// ground, g(k+1) from node k to node k + 1, each node but the last with a
// conductance to ground too), or, for meshes, the mesh matrix of a ladder of
// resistances: every diagonal entry a sum of neighbours that may differ by
// up to fourteen decades, typed as the one decimal of at most fifteen digits
// that it is, so that no double holds the small one's share of it.
struct CertifiedSystem {
    std::vector<std::vector<Decimal>> A;
    std::vector<Decimal> b;
};

Decimal certified_sum(const std::vector<Decimal>& terms) {
    Decimal total{0, 0};
    for (const Decimal& t : terms) total = decimal_sum(total, t);
    return total;
}

CertifiedSystem certified_random_ladder(std::mt19937_64& rng) {
    const std::size_t n = 2 + rng() % 4;
    // Exponents within fourteen decades of each other, so that every sum of
    // two three-digit values has at most seventeen digits.
    const int base = static_cast<int>(rng() % 21) - 10;
    auto value = [&] {
        return Decimal{1 + static_cast<std::int64_t>(rng() % 9), base + static_cast<int>(rng() % 13) - 6};
    };
    std::vector<Decimal> series(n);
    std::vector<Decimal> shunt(n);
    for (std::size_t i = 0; i < n; ++i) {
        series[i] = value();
        shunt[i] = value();
    }
    CertifiedSystem s{std::vector<std::vector<Decimal>>(n, std::vector<Decimal>(n, Decimal{0, 0})),
                      std::vector<Decimal>(n, Decimal{0, 0})};
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Decimal> around{shunt[i], series[i]};
        if (i + 1 < n) around.push_back(series[i + 1]);
        s.A[i][i] = certified_sum(around);
        if (i + 1 < n) {
            s.A[i][i + 1] = {-series[i + 1].mantissa, series[i + 1].exponent};
            s.A[i + 1][i] = s.A[i][i + 1];
        }
        s.b[i] = {static_cast<std::int64_t>(rng() % 199) - 99, -static_cast<int>(rng() % 3)};
    }
    return s;
}

// Each unknown within a part in 1e9 of the largest, against the system of
// the decimals typed.
TEST(DcCertifiedSystems, LaddersWithWideSumsMatchTheSystemAsTyped) {
    std::mt19937_64 rng(565);
    CertifiedCount count;
    for (int trial = 0; trial < 500; ++trial) {
        const CertifiedSystem s = certified_random_ladder(rng);
        const std::size_t n = s.A.size();
        bool typable = true;
        for (const auto& row : s.A)
            for (const Decimal& d : row) typable = typable && std::llabs(d.mantissa) < 1000000000000000LL;
        if (!typable) continue;
        ExactMatrix A(n, std::vector<mpq_class>(n));
        std::vector<mpq_class> b(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) A[i][j] = s.A[i][j].exact();
            b[i] = s.b[i].exact();
        }
        const auto x = exact_solution(A, b);
        ASSERT_TRUE(x);
        mpq_class scale = 0;
        for (const mpq_class& v : *x) scale = std::max(scale, mpq_class(abs(v)));
        const std::string b_text = decimal_list_text(s.b);
        const std::string A_text = decimal_matrix_text(s.A);
        const char* key = trial % 2 ? "nodal_voltages" : "mesh_currents";
        const vo::Response r = compute(key, {text_input("A", A_text.c_str()), text_input("b", b_text.c_str())});
        bool right = r.outcome == "SOLVED";
        if (right) {
            const auto& got = certified_value(r, trial % 2 ? "voltages" : "currents")->as_array();
            for (std::size_t i = 0; i < n; ++i) right = right && certified_within(certified_number(got[i]), (*x)[i], scale);
        }
        if (right) {
            ++count.right;
        } else {
            ++count.wrong;
            ADD_FAILURE() << key << " " << A_text << " x = " << b_text << ": " << r.outcome << " " << r.message;
        }
    }
    EXPECT_EQ(count.wrong, 0) << count.right << " right";
    EXPECT_GT(count.right, 300);
}

// ---------------------------------------------------------------- the shared elimination

// Solves and ranks of random exact systems, singular ones among them, with
// entries from 1e-30 to 1e30: the shared elimination agrees with plain
// elimination on fractions.
TEST(ExactElimination, SolvesAndRanksAsPlainEliminationOnFractions) {
    std::mt19937_64 rng(56);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 1 + rng() % 6;
        ExactMatrix A(n, std::vector<mpq_class>(n));
        std::vector<mpq_class> b(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                if (rng() % 3) A[i][j] = Decimal{static_cast<std::int64_t>(rng() % 19) - 9, static_cast<int>(rng() % 61) - 30}.exact();
            b[i] = Decimal{static_cast<std::int64_t>(rng() % 19) - 9, static_cast<int>(rng() % 7) - 3}.exact();
        }
        // Every third system has a row that is a sum of two others.
        if (trial % 3 == 0 && n > 2)
            for (std::size_t j = 0; j < n; ++j) A[n - 1][j] = A[0][j] + 2 * A[1][j];
        const auto want = exact_solution(A, b);
        std::vector<mpq_class> augmented;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) augmented.push_back(A[i][j]);
            augmented.push_back(b[i]);
        }
        const ExactOutcome got = solve_exactly(n, augmented);
        ASSERT_EQ(got.verdict, want ? ExactVerdict::Solved : ExactVerdict::Singular) << "trial " << trial;
        if (want) {
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(got.solution.value(i), (*want)[i]) << "trial " << trial;
        }
        // The rank of [A; A + A] is A's, which is n exactly when A is regular.
        ExactMatrix doubled = A;
        for (const auto& row : A) {
            std::vector<mpq_class> twice = row;
            for (mpq_class& e : twice) e *= 2;
            doubled.push_back(twice);
        }
        const auto rank = rank_exactly(doubled);
        ASSERT_TRUE(rank);
        EXPECT_EQ(*rank == n, want.has_value()) << "trial " << trial;
    }
}

// A dense system of 60 unknowns whose entries span 1e-300 to 1e300 passes the
// work an answer may take: it is reported as too large, not solved slowly.
TEST(ExactElimination, AWideDenseSystemIsTooLargeToSolve) {
    std::mt19937_64 rng(5600);
    const std::size_t n = 60;
    std::vector<mpq_class> augmented;
    for (std::size_t i = 0; i < n * (n + 1); ++i)
        augmented.push_back(Decimal{1 + static_cast<std::int64_t>(rng() % 999999999), static_cast<int>(rng() % 601) - 300}.exact());
    EXPECT_EQ(solve_exactly(n, augmented).verdict, ExactVerdict::TooLarge);
}

}  // namespace
}  // namespace ee::proc_test
