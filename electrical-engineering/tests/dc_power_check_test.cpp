// The power balance of the self-check of dc_node_voltages, on circuit
// families at many scales: the power as solved passes, and a power a little
// more than a part in 1e9 off the exact power of the circuit as typed fails,
// whatever the node voltages beside it. Voltages far above the drops across
// the resistors (1 MV beside 1 mV) once let a power 1 % off pass.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "procedures/dc/netlist.h"
#include "procedures/wrapper.h"

namespace ee::proc_test::dc_power_check {
namespace {

using vo::Value;

// A family of circuits: its parts with every source value scaled by 10^s and
// every resistance by 10^r.
using Family = std::vector<Part>;

std::vector<Family> families() {
    return {
        // A large voltage across a small resistor and a large one in series.
        {{'V', "V1", "1", "0", {1000, 0}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 6}}},
        {{'V', "V1", "1", "0", {1, 6}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 9}}},
        // A current source into resistors.
        {{'I', "I1", "0", "1", {1, -3}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 6}}},
        // A current source into a voltage source.
        {{'V', "V1", "1", "0", {10, 0}}, {'I', "I1", "0", "1", {2, 0}}, {'R', "R1", "1", "0", {100, 0}}},
        // Two sources and a bridge of everyday values.
        {{'V', "V1", "1", "0", {12, 0}},
         {'V', "V2", "3", "0", {-5, 0}},
         {'R', "R1", "1", "2", {1000, 0}},
         {'R', "R2", "2", "3", {2200, 0}},
         {'R', "R3", "2", "0", {470, 0}}},
        // A small source across a small resistor, high above ground: its
        // drop is a sliver of the node voltages.
        {{'V', "V1", "1", "0", {1, 6}},
         {'V', "V2", "2", "1", {1, -3}},
         {'R', "R1", "2", "1", {1, -3}},
         {'R', "R2", "1", "0", {1, 3}}},
        // The worked example.
        {{'V', "V1", "1", "0", {12, 0}}, {'R', "R1", "1", "2", {1000, 0}}, {'R', "R2", "2", "0", {2000, 0}}},
    };
}

Family scaled(const Family& family, int s, int r) {
    Family out = family;
    for (Part& p : out) p.value.exponent += p.kind == 'R' ? r : s;
    return out;
}

// The procedure's outputs with the power replaced.
Value with_power(const Value& outputs, double power) {
    return vo::new_dict({{Value("node_voltages"), item(outputs, "node_voltages")},
                         {Value("source_currents"), item(outputs, "source_currents")},
                         {Value("power_delivered"), Value(power)}});
}

// Answers whose check fails, and powers 1.2e-9, 1e-6 and 1e-3 off the exact
// power that pass it, of every answer judged.
struct Tally {
    int cases = 0;
    int right_failed = 0;
    int wrong_passed = 0;

    void judge(const std::string& text, const Value& outputs, const ExactRun& exact) {
        const Value inputs = vo::new_dict({{Value("netlist"), Value(text)}});
        const double check = dc_node_voltages_check(inputs, outputs).as_float();
        if (!(check <= 1e-9) && ++right_failed <= 8) ADD_FAILURE() << text << ": the answer's residual is " << check;
        judge_wrong(text, outputs, exact);
    }

    void judge_wrong(const std::string& text, const Value& outputs, const ExactRun& exact) {
        const Value inputs = vo::new_dict({{Value("netlist"), Value(text)}});
        for (const double off : {1.2e-9, -1.2e-9, 1e-6, -1e-3}) {
            const double wrong = nearest_double(exact.power * (1 + mpq_class(off)));
            const double residual = dc_node_voltages_check(inputs, with_power(outputs, wrong)).as_float();
            if (!(residual > 1e-9) && ++wrong_passed <= 8)
                ADD_FAILURE() << text << ": a power " << off << " off passes with " << residual;
        }
    }

    ~Tally() {
        EXPECT_EQ(right_failed, 0) << "of " << cases;
        EXPECT_EQ(wrong_passed, 0) << "of " << 4 * cases << " wrong powers";
    }
};

TEST(DcPowerCheck, PassesThePowerAndFailsOneAPartIn1e9Off) {
    Tally tally;
    for (const Family& family : families())
        for (const int s : {-6, 0, 3, 6})
            for (const int r : {-3, 0, 3, 6}) {
                const Family parts = scaled(family, s, r);
                const auto exact = exact_run(parts);
                ASSERT_TRUE(exact.has_value());
                const std::string text = netlist_text(parts);
                const Value args[] = {Value(text)};
                const Value outputs = dc_node_voltages(args);
                ++tally.cases;
                tally.judge(text, outputs, *exact);
            }
}

// Whether every node voltage, source current and the power of an exact run
// is 0 or a normal double: a circuit whose answer the doubles hold.
bool held_by_doubles(const ExactRun& run) {
    const mpq_class most(DBL_MAX);
    const mpq_class least(DBL_MIN);
    auto held = [&](const mpq_class& x) { return x == 0 || (abs(x) <= most && abs(x) >= least); };
    for (const auto& [node, v] : run.volts)
        if (!held(v)) return false;
    for (const auto& [name, i] : run.currents)
        if (!held(i)) return false;
    return held(run.power);
}

// Circuits whose resistors drop a sliver of the voltages around them: a
// source far above ground drives a small current through a resistor, by a
// small voltage source or a small current source across it.
std::vector<Family> sliver_rows() {
    std::vector<Family> rows = {
        {{'V', "V1", "1", "0", {12, 0}}, {'I', "I1", "1", "2", {1, -16}}, {'R', "R1", "1", "2", {1, 0}}},
        {{'V', "V1", "1", "0", {1, 16}}, {'V', "V2", "1", "2", {1, 0}}, {'R', "R1", "1", "2", {1, 0}}},
        {{'V', "V1", "1", "0", {1, 6}}, {'V', "V2", "1", "2", {1, -12}}, {'R', "R1", "1", "2", {1, 0}}},
        {{'V', "V1", "1", "0", {1000, 0}}, {'I', "I1", "1", "2", {1, -15}}, {'R', "R1", "1", "2", {1, 0}}},
        {{'V', "V1", "1", "0", {230, 0}}, {'I', "I1", "1", "2", {1, -14}}, {'R', "R1", "1", "2", {1, 0}}},
        {{'V', "V1", "1", "0", {5, 0}}, {'V', "V2", "1", "2", {33, -17}}, {'R', "R1", "1", "2", {1, 3}}},
        {{'V', "V1", "2", "0", {7, 307}},
         {'V', "V2", "2", "1", {1, 0}},
         {'R', "R3", "2", "1", {5, 0}},
         {'R', "R4", "1", "2", {1, 308}}},
    };
    // Drops of 1e-16 to 1e-6 of the common voltage, at common voltages of 1
    // to 1e300, across resistors of 1 mohm to 1 kohm.
    for (const Decimal common : {Decimal{1, 0}, Decimal{12, 0}, Decimal{230, 0}, Decimal{99, 2}, Decimal{7, 12},
                                 Decimal{1, 100}, Decimal{99, 299}})
        for (int k = 6; k <= 16; ++k)
            for (const std::int64_t digits : {1, 7, 33})
            for (const int r : {-3, 0, 3}) {
                // digits 10^e, within a factor 10 of 10^-k of the common voltage.
                const int e = common.exponent + static_cast<int>(std::to_string(common.mantissa).size()) - 1 - k -
                              static_cast<int>(std::to_string(digits).size()) + 1;
                const Decimal drop{digits, e};
                const Decimal current{digits, e - r};
                const Decimal resistance{1, r};
                rows.push_back({{'V', "V1", "1", "0", common},
                                {'V', "V2", "1", "2", drop},
                                {'R', "R1", "1", "2", resistance}});
                rows.push_back({{'V', "V1", "1", "0", common},
                                {'I', "I1", "1", "2", current},
                                {'R', "R1", "1", "2", resistance}});
                rows.push_back({{'V', "V1", "1", "0", common},
                                {'V', "V2", "1", "2", drop},
                                {'R', "R1", "1", "2", resistance},
                                {'R', "R2", "2", "3", resistance},
                                {'R', "R3", "3", "1", resistance}});
            }
    return rows;
}

// The answer to a circuit whose drops are below the rounding of its node
// voltages is right, power included, and passes; its power a part in 1e9
// off does not. Such answers once ended in "did not pass the checks": what
// rounding in the voltages may move the dissipated power by was taken from
// the current they show, 0 where the drop is lost in them.
TEST(DcPowerCheck, PassesTheRightPowerWhereTheDropsAreSlivers) {
    Tally tally;
    for (const Family& parts : sliver_rows()) {
        const auto exact = exact_run(parts);
        ASSERT_TRUE(exact.has_value());
        if (!held_by_doubles(*exact)) continue;
        const std::string text = netlist_text(parts);
        const Value args[] = {Value(text)};
        ++tally.cases;
        Value outputs;
        try {
            outputs = dc_node_voltages(args);
        } catch (const vo::PyError& e) {
            if (++tally.right_failed <= 8) ADD_FAILURE() << text << ": refused: " << e.what();
            continue;
        }
        const double power = item(outputs, "power_delivered").as_float();
        EXPECT_LE(abs(mpq_class(power) - exact->power), abs(exact->power) * mpq_class(1e-9)) << text;
        tally.judge(text, outputs, *exact);
    }
}

// Every pair of `nodes` nodes joined by a resistor of nine digits, a small
// source across nodes 2 and 1, and node 1 held high above ground: a circuit
// whose exact solve takes longer than an answer may, with drops that are
// slivers of its node voltages. Solved here in 600-bit floats with node 1 as
// the reference, the common voltage added after: its node voltages, source
// currents and power, each the double nearest.
struct Mesh {
    Family parts;
    std::vector<std::pair<std::string, double>> volts;
    double source_current = 0.0;
    mpq_class power;
};

Mesh mesh(int nodes, Decimal common, Decimal source, std::uint32_t seed) {
    std::mt19937 draw(seed);
    std::uniform_int_distribution<std::int64_t> digits(100000000, 999999999);
    Mesh out;
    out.parts = {{'V', "V1", "1", "0", common}, {'V', "V2", "2", "1", source}};
    constexpr mp_bitcnt_t kBits = 600;
    // The conductances among nodes 2 to `nodes`, unknown k - 2 for node k.
    const std::size_t n = static_cast<std::size_t>(nodes) - 1;
    std::vector<std::vector<mpf_class>> G(n, std::vector<mpf_class>(n + 1, mpf_class(0, kBits)));
    for (int a = 1; a <= nodes; ++a)
        for (int b = a + 1; b <= nodes; ++b) {
            const Decimal r{digits(draw), -8};
            out.parts.push_back({'R', "R" + std::to_string(a) + "_" + std::to_string(b), std::to_string(a),
                                 std::to_string(b), r});
            const mpf_class g(mpq_class(1 / r.exact()), kBits);
            const std::size_t ib = static_cast<std::size_t>(b) - 2;
            G[ib][ib] += g;
            if (a == 1) continue;
            const std::size_t ia = static_cast<std::size_t>(a) - 2;
            G[ia][ia] += g;
            G[ia][ib] -= g;
            G[ib][ia] -= g;
        }
    // One ampere into node 2: its voltage is the resistance between 2 and 1.
    G[0][n] = 1;
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = k + 1; i < n; ++i) {
            const mpf_class f = G[i][k] / G[k][k];
            for (std::size_t j = k; j <= n; ++j) G[i][j] -= f * G[k][j];
        }
    std::vector<mpf_class> v(n, mpf_class(0, kBits));
    for (std::size_t i = n; i-- > 0;) {
        mpf_class sum = G[i][n];
        for (std::size_t j = i + 1; j < n; ++j) sum -= G[i][j] * v[j];
        v[i] = sum / G[i][i];
    }
    const mpq_class resistance(v[0]);
    out.volts.emplace_back("1", common.typed());
    for (std::size_t k = 0; k < n; ++k)
        out.volts.emplace_back(std::to_string(k + 2),
                               nearest_double(common.exact() + source.exact() * mpq_class(v[k]) / resistance));
    out.source_current = nearest_double(-source.exact() / resistance);
    out.power = source.exact() * source.exact() / resistance;
    return out;
}

// Where the circuit is too large to solve exactly in the time an answer may
// take and its voltages are too coarse beside its drops to tell its power, the
// procedure refuses it by name, and the check, handed the circuit's solution
// with a power a part in 1e9 off, fails it. It once passed within the
// voltages' rounding, a power 1 % off and more.
TEST(DcPowerCheck, FailsAPowerOffWhereTheExactSolveGivesUp) {
    Tally tally;
    for (const Decimal common : {Decimal{1, 3}, Decimal{1, 6}, Decimal{1, 12}}) {
        const Mesh circuit = mesh(30, common, {1, -3}, 7);
        const std::string text = netlist_text(circuit.parts);
        ASSERT_FALSE(exact_dissipated_power(*parse_netlist(Value(text))).has_value());
        const Value args[] = {Value(text)};
        EXPECT_THROW(dc_node_voltages(args), vo::PyError) << common.text();
        std::vector<vo::ValuePair> volts;
        for (const auto& [node, volt] : circuit.volts) volts.emplace_back(Value(node), Value(volt));
        const Value solved = vo::new_dict(
            {{Value("node_voltages"), vo::new_dict(std::move(volts))},
             {Value("source_currents"),
              vo::new_dict({{Value("V1"), Value(0.0)}, {Value("V2"), Value(circuit.source_current)}})},
             {Value("power_delivered"), Value(nearest_double(circuit.power))}});
        ++tally.cases;
        tally.judge_wrong(text, solved, ExactRun{{}, {}, circuit.power});
    }
}

}  // namespace
}  // namespace ee::proc_test::dc_power_check

