// Each number the linear solves give, judged on its own against exact
// rational arithmetic on the decimals typed: the power the sources deliver
// where a large current flows through a voltage source, unknowns that are
// exactly zero, one unknown fixed by one row beside a huge right-hand side,
// and outputs that fall below the doubles. Within a part in 1e9 of its own
// exact value, exactly 0 where that is 0, or refused in words.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "procedures/dc/linear.h"
#include "vo/json.h"

namespace ee::proc_test {
namespace {

// got within a part in 1e9 of want, and exactly 0 where want is.
bool own_digits(double got, const mpq_class& want) {
    if (!std::isfinite(got)) return false;
    if (want == 0) return got == 0.0;
    return abs(mpq_class(got) - want) <= abs(want) / 1000000000;
}

double number_of(const vo::Json& v) { return std::strtod(std::string(v.number_text()).c_str(), nullptr); }

const vo::Json* value_named(const vo::Response& r, const std::string& name) {
    for (const auto& v : r.values)
        if (v.name == name) return &v.value;
    return nullptr;
}

struct Count {
    int right = 0;
    int wrong = 0;
};

void tally(Count& count, bool right, const std::string& what) {
    if (right) {
        ++count.right;
        return;
    }
    ++count.wrong;
    ADD_FAILURE() << what;
}

// Whether dc_node_voltages gives every node voltage, source current and the
// power to its own digits; `why` says what was not.
bool node_voltages_own_digits(const std::string& text, const ExactRun& exact, std::string& why) {
    const vo::Response r = compute("dc_node_voltages", {text_input("netlist", text.c_str())});
    if (r.outcome != "SOLVED") {
        why = text + ": " + r.outcome + " " + r.message;
        return false;
    }
    for (const auto& [node, v] : value_named(r, "node_voltages")->as_object())
        if (!own_digits(number_of(v), exact.volts.at(node))) {
            why = text + ": node " + node + " at " + std::string(v.number_text()) + " V, exactly " +
                  fmt::format("{}", nearest_double(exact.volts.at(node)));
            return false;
        }
    for (const auto& [name, v] : value_named(r, "source_currents")->as_object())
        if (!own_digits(number_of(v), exact.currents.at(name))) {
            why = text + ": current of " + name + " " + std::string(v.number_text()) + " A, exactly " +
                  fmt::format("{}", nearest_double(exact.currents.at(name)));
            return false;
        }
    const double power = number_of(*value_named(r, "power_delivered"));
    if (!own_digits(power, exact.power)) {
        why = text + fmt::format(": power {} W, exactly {}", power, nearest_double(exact.power));
        return false;
    }
    return true;
}

// Every circuit answered to its own digits by dc_node_voltages.
void expect_netlists_own_digits(const std::vector<std::vector<Part>>& circuits) {
    Count count;
    for (const auto& parts : circuits) {
        const std::string text = netlist_text(parts);
        const auto exact = exact_run(parts);
        ASSERT_TRUE(exact) << text;
        std::string why;
        tally(count, node_voltages_own_digits(text, *exact, why), why);
    }
    EXPECT_EQ(count.wrong, 0) << count.right << " right";
}

// ---------------------------------------------------------------- the power the sources deliver

// A current source driving 1e6 to 1e18 A into a voltage source: the
// sources' powers cancel to the little the resistors dissipate.
std::vector<std::vector<Part>> cancelling_circuits() {
    std::vector<std::vector<Part>> circuits;
    for (int e = 6; e <= 18; ++e)
        for (const std::int64_t m : {1, 3, 7})
            for (const Decimal V : {Decimal{1, 0}, Decimal{10, 0}, Decimal{12, 0}, Decimal{-5, -1}})
                for (const Decimal R : {Decimal{3, 0}, Decimal{1, 3}, Decimal{47, 7}, Decimal{1, 9}}) {
                    circuits.push_back({{'V', "V1", "1", "0", V}, {'I', "I1", "0", "1", {m, e}}, {'R', "R1", "1", "0", R}});
                    circuits.push_back({{'V', "V1", "1", "0", V},
                                        {'I', "I1", "1", "0", {m, e}},
                                        {'R', "R1", "1", "0", R},
                                        {'R', "R2", "1", "2", {22, 1}},
                                        {'R', "R3", "2", "0", {1, 0}}});
                }
    // The circuits of the report.
    circuits.push_back({{'V', "V1", "1", "0", {10, 0}}, {'I', "I1", "0", "1", {1, 9}}, {'R', "R1", "1", "0", {1, 9}}});
    circuits.push_back({{'V', "V1", "1", "0", {1, 0}}, {'I', "I1", "0", "1", {1, 16}}, {'R', "R1", "1", "0", {3, 0}}});
    circuits.push_back({{'V', "V1", "1", "0", {12, 0}},
                        {'I', "I1", "0", "1", {1, 15}},
                        {'R', "R1", "1", "0", {1, 3}},
                        {'R', "R2", "1", "2", {220, 0}},
                        {'R', "R3", "2", "0", {1, 0}}});
    return circuits;
}

TEST(DcOwnDigits, CurrentSourcesIntoVoltageSourcesDeliverWhatTheResistorsDissipate) {
    expect_netlists_own_digits(cancelling_circuits());
}

// The check's power balance passes the exact answer and fails one that is
// a little more than a part in 1e9 off, either way.
TEST(DcOwnDigits, ThePowerBalanceFailsAPowerAPartIn1e9Off) {
    Count passed;
    Count failed;
    for (const auto& parts : cancelling_circuits()) {
        const std::string text = netlist_text(parts);
        const auto exact = exact_run(parts);
        ASSERT_TRUE(exact) << text;
        std::vector<vo::ValuePair> volts;
        for (const auto& [node, v] : exact->volts)
            if (node != "0") volts.emplace_back(vo::Value(node), vo::Value(nearest_double(v)));
        std::vector<vo::ValuePair> currents;
        for (const auto& [name, i] : exact->currents) currents.emplace_back(vo::Value(name), vo::Value(nearest_double(i)));
        const vo::Value inputs = vo::new_dict({{vo::Value("netlist"), vo::Value(text)}});
        for (const double off : {0.0, 1.5e-9, -1.5e-9}) {
            const vo::Value outputs =
                vo::new_dict({{vo::Value("node_voltages"), vo::new_dict(volts)},
                              {vo::Value("source_currents"), vo::new_dict(currents)},
                              {vo::Value("power_delivered"), vo::Value(nearest_double(exact->power) * (1 + off))}});
            const double residual = dc_node_voltages_check(inputs, outputs).as_float();
            if (off == 0.0)
                tally(passed, residual <= 1e-9, text + fmt::format(": the exact answer fails with {}", residual));
            else
                tally(failed, residual > 1e-9, text + fmt::format(": a power {} off passes with {}", off, residual));
        }
    }
    EXPECT_EQ(passed.wrong, 0) << passed.right << " passed";
    EXPECT_EQ(failed.wrong, 0) << failed.right << " failed";
}

// ---------------------------------------------------------------- written-out systems

// Whether nodal_voltages and mesh_currents give every unknown of A x = b to
// its own digits.
void expect_own_digits(const std::vector<std::vector<Decimal>>& A, const std::vector<Decimal>& b, Count& count) {
    const std::size_t n = A.size();
    ExactMatrix exact_A(n, std::vector<mpq_class>(n));
    std::vector<mpq_class> exact_b(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) exact_A[i][j] = A[i][j].exact();
        exact_b[i] = b[i].exact();
    }
    const auto x = exact_solution(exact_A, exact_b);
    ASSERT_TRUE(x);
    const std::string A_text = decimal_matrix_text(A);
    const std::string b_text = decimal_list_text(b);
    for (const char* key : {"mesh_currents", "nodal_voltages"}) {
        const vo::Response r = compute(key, {text_input("A", A_text.c_str()), text_input("b", b_text.c_str())});
        const std::string what = std::string(key) + " " + A_text + " x = " + b_text;
        if (r.outcome != "SOLVED") {
            tally(count, false, what + ": " + r.outcome + " " + r.message);
            continue;
        }
        const auto& got = value_named(r, key[0] == 'm' ? "currents" : "voltages")->as_array();
        bool right = true;
        std::string why;
        for (std::size_t i = 0; i < n; ++i)
            if (!own_digits(number_of(got[i]), (*x)[i])) {
                right = false;
                why += fmt::format(" unknown {} is {}, exactly {};", i + 1, number_of(got[i]), nearest_double((*x)[i]));
            }
        tally(count, right, what + ":" + why);
    }
}

// A regular system of short decimals and a solution of short decimals, about
// half of them 0; b is A x, typed as the decimal it is.
TEST(DcOwnDigits, UnknownsThatAreZeroAsTypedAreZero) {
    Count count;
    // The system of the report, whose third unknown once came out -1.5e-17.
    expect_own_digits({{{7, -1}, {-3, -1}, {0, 0}}, {{-3, -1}, {9, -1}, {-2, -1}}, {{0, 0}, {-2, -1}, {6, -1}}},
                      {{4, -1}, {6, -1}, {-2, -1}}, count);
    std::mt19937_64 rng(6602);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 2 + rng() % 4;
        std::vector<std::vector<Decimal>> A(n, std::vector<Decimal>(n, Decimal{0, 0}));
        for (std::size_t i = 0; i < n; ++i) {
            std::int64_t off = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (i != j && rng() % 3) {
                    A[i][j] = {static_cast<std::int64_t>(rng() % 199) - 99, -static_cast<int>(rng() % 3)};
                    off += std::llabs(A[i][j].mantissa) * (A[i][j].exponent == 0 ? 100 : A[i][j].exponent == -1 ? 10 : 1);
                }
            A[i][i] = {off + 1 + static_cast<std::int64_t>(rng() % 300), -2};
        }
        std::vector<Decimal> x(n, Decimal{0, 0});
        for (std::size_t i = 0; i < n; ++i)
            if (rng() % 2) x[i] = {static_cast<std::int64_t>(rng() % 199) - 99, -static_cast<int>(rng() % 3)};
        std::vector<Decimal> b(n, Decimal{0, 0});
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) b[i] = decimal_sum(b[i], decimal_product(A[i][j], x[j]));
        expect_own_digits(A, b, count);
    }
    EXPECT_EQ(count.wrong, 0) << count.right << " right";
}

// Row r alone fixes unknown c; another row's right-hand side is 1e60 to
// 1e139, which leaves every other unknown huge.
TEST(DcOwnDigits, AnUnknownFixedByOneRowBesideAHugeRightHandSide) {
    Count count;
    for (const int e : {60, 139})
        expect_own_digits({{{2, -1}, {0, 0}, {0, 0}}, {{-25, -2}, {-1, 0}, {11, -1}}, {{0, 0}, {10, 0}, {2, -1}}},
                          {{3, -1}, {1, e}, {0, 0}}, count);
    std::mt19937_64 rng(6603);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t n = 3 + rng() % 2;
        std::vector<std::vector<Decimal>> A(n, std::vector<Decimal>(n, Decimal{0, 0}));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                A[i][j] = {static_cast<std::int64_t>(rng() % 199) - 99, -static_cast<int>(rng() % 3)};
        const std::size_t r = rng() % n;
        const std::size_t c = rng() % n;
        for (std::size_t j = 0; j < n; ++j) A[r][j] = {0, 0};
        A[r][c] = {1 + static_cast<std::int64_t>(rng() % 99), -static_cast<int>(rng() % 3)};
        std::vector<Decimal> b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = {static_cast<std::int64_t>(rng() % 199) - 99, -1};
        b[r] = {1 + static_cast<std::int64_t>(rng() % 99), -1};
        b[(r + 1) % n] = {1 + static_cast<std::int64_t>(rng() % 9), 60 + static_cast<int>(rng() % 80)};
        ExactMatrix exact_A(n, std::vector<mpq_class>(n));
        std::vector<mpq_class> exact_b(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) exact_A[i][j] = A[i][j].exact();
            exact_b[i] = b[i].exact();
        }
        if (!exact_solution(exact_A, exact_b)) continue;
        expect_own_digits(A, b, count);
    }
    EXPECT_EQ(count.wrong, 0) << count.right << " right";
}

// A dense system of 60 unknowns of seventeen digits, its columns scaled from
// 1e-30 to 1e30, with one unknown next to 0: its doubles cannot show that
// one to its own digits, and the exact solve would take longer than an
// answer may, so the refusal names it.
TEST(DcOwnDigits, AnUnknownNeitherWayCanGiveIsRefusedByName) {
    std::mt19937_64 rng(6605);
    const std::size_t n = 60;
    const std::size_t zero = 17;
    std::vector<vo::Value> rows;
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j)
        x[j] = j == zero ? 0.0 : std::ldexp(static_cast<double>(1 + rng() % 1000), -3);
    std::vector<vo::Value> b;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<vo::Value> row;
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            // Seventeen significant digits, the diagonal dominant.
            const double scale = std::pow(10.0, static_cast<double>(j % 61) - 30.0);
            const double entry =
                (i == j ? 100.0 : 1.0) * (1.0 + static_cast<double>(rng() % 1000000000000000ULL) * 1e-16) * scale;
            row.emplace_back(entry);
            sum += entry * (x[j] / scale);
        }
        rows.push_back(vo::new_list(std::move(row)));
        b.emplace_back(sum);
    }
    const vo::PyResult r = vo::run_body([&] {
        return solve_linear(vo::new_list(rows), vo::new_list(b), [](std::size_t i) { return "unknown " + std::to_string(i + 1); });
    });
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("unknown ") &&
                r.error().message.find("cannot be given to nine digits in double precision") != std::string::npos)
        << r.error().message;
}

// ---------------------------------------------------------------- netlists

// Three sources through equal resistors to one node, the third at the mean
// of the other two: its current is exactly 0. A source and its opposite
// through equal resistors: the middle node is exactly at 0 V. And ordinary
// ladders of sources and resistors over eight decades.
TEST(DcOwnDigits, EveryNodeVoltageAndSourceCurrentToItsOwnDigits) {
    std::vector<std::vector<Part>> circuits = {
        {{'V', "V1", "1", "0", {3, -1}},
         {'V', "V2", "2", "0", {1, -1}},
         {'V', "V3", "3", "0", {2, -1}},
         {'R', "R1", "1", "4", {100, 0}},
         {'R', "R2", "2", "4", {100, 0}},
         {'R', "R3", "3", "4", {100, 0}}},
        {{'V', "V1", "1", "0", {5, 0}},
         {'V', "V2", "3", "0", {-5, 0}},
         {'R', "R1", "1", "2", {3, -1}},
         {'R', "R2", "2", "3", {3, -1}},
         {'R', "R3", "2", "0", {3, -1}}},
    };
    std::mt19937_64 rng(6604);
    auto short_value = [&](int low, int span) {
        return Decimal{1 + static_cast<std::int64_t>(rng() % 999), low + static_cast<int>(rng() % span)};
    };
    for (int trial = 0; trial < 150; ++trial) {
        const Decimal v1 = short_value(-3, 4);
        const Decimal v2 = short_value(-3, 4);
        // (v1 + v2) / 2 as a decimal: 5 (v1 + v2) / 10.
        Decimal mean = decimal_sum(v1, v2);
        mean = {5 * mean.mantissa, mean.exponent - 1};
        const Decimal R = short_value(-2, 8);
        circuits.push_back({{'V', "V1", "1", "0", v1},
                            {'V', "V2", "2", "0", v2},
                            {'V', "V3", "3", "0", mean},
                            {'R', "R1", "1", "4", R},
                            {'R', "R2", "2", "4", R},
                            {'R', "R3", "3", "4", R}});
        const Decimal v = short_value(-3, 5);
        const Decimal R1 = short_value(-3, 8);
        circuits.push_back({{'V', "V1", "1", "0", v},
                            {'V', "V2", "3", "0", {-v.mantissa, v.exponent}},
                            {'R', "R1", "1", "2", R1},
                            {'R', "R2", "2", "3", R1},
                            {'R', "R3", "2", "0", short_value(-3, 8)}});
        std::vector<Part> ladder = {{'V', "V1", "1", "0", short_value(-2, 4)},
                                    {'I', "I1", "0", "3", short_value(-4, 4)}};
        const int nodes = 3 + static_cast<int>(rng() % 3);
        for (int k = 1; k <= nodes; ++k) {
            ladder.push_back({'R', "R" + std::to_string(2 * k), std::to_string(k), std::to_string(k + 1),
                              short_value(-1, 8)});
            ladder.push_back({'R', "R" + std::to_string(2 * k + 1), std::to_string(k + 1), "0", short_value(-1, 8)});
        }
        circuits.push_back(ladder);
    }
    expect_netlists_own_digits(circuits);
}

// ---------------------------------------------------------------- below the doubles

// The power of 1e-155 to 1e-300 V across 1 ohm to 100 kohm, from just below
// the doubles to 1e-600 W, and the Norton current of a bridge whose two
// arms differ in the seventeenth digit, from 5e-309 to 5e-497 A: never 0,
// refused naming the output.
TEST(DcOwnDigits, OutputsBelowTheDoublesAreRefusedByName) {
    Count count;
    const mpq_class smallest_normal(DBL_MIN);
    for (int k = 155; k <= 300; k += 5)
        for (const int r : {0, 2, 5}) {
            const std::vector<Part> parts = {{'V', "V1", "1", "0", {1, -k}}, {'R', "R1", "1", "0", {1, r}}};
            const auto exact = exact_run(parts);
            ASSERT_TRUE(exact);
            ASSERT_LT(exact->power, smallest_normal);
            const std::string text = netlist_text(parts);
            const vo::Response resp = compute("dc_node_voltages", {text_input("netlist", text.c_str())});
            tally(count,
                  resp.outcome == "OUT_OF_SCOPE" &&
                      resp.message.find("power_delivered is below the smallest normal double") != std::string::npos,
                  text + ": " + resp.outcome + " " + resp.message);
        }
    for (int k = 92; k <= 280; k += 4) {
        const std::vector<Part> parts = {{'V', "V1", "1", "0", {1, -k}},
                                         {'R', "R2", "1", "2", {100, 0}},
                                         {'R', "R3", "2", "0", {100, 0}},
                                         {'R', "R4", "1", "3", {1, 200}},
                                         {'R', "R5", "3", "0", {10000000000000001, 184}}};
        const auto pair = exact_equivalent(parts, "2", "3");
        ASSERT_TRUE(pair);
        ASSERT_LT(abs(pair->Vth / pair->Rth), smallest_normal);
        ASSERT_NE(pair->Vth, 0);
        const std::string text = netlist_text(parts);
        const vo::Response resp = compute(
            "norton_equivalent", {text_input("netlist", text.c_str()), text_input("node_a", "2"), text_input("node_b", "3")});
        tally(count,
              resp.outcome == "OUT_OF_SCOPE" &&
                  resp.message.find("In is below the smallest normal double") != std::string::npos,
              text + ": " + resp.outcome + " " + resp.message);
    }
    EXPECT_EQ(count.wrong, 0) << count.right << " right";
}

}  // namespace
}  // namespace ee::proc_test
