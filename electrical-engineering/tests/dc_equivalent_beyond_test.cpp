// Thevenin and Norton equivalents of circuits whose node voltages pass the
// largest double while the terminals' difference and resistance do not:
// 1e300 A into 1e10 ohm, two sources of 1.5e308 V stacked. The answer is
// the exact equivalent of the circuit as typed, to a part in 1e9 of each
// output (0 where it is 0), or a refusal in words where an output itself
// lies beyond or below the doubles; never a failed self-check.
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"

namespace ee::proc_test::dc_equivalent_beyond {
namespace {

bool in_doubles(const mpq_class& x) {
    const double d = std::fabs(nearest_double(x));
    return x == 0 || (d >= DBL_MIN && d <= DBL_MAX);
}

std::string equivalent_wrong(const char* key, const std::vector<Part>& parts, const std::string& a,
                             const std::string& b) {
    const auto exact = exact_equivalent(parts, a, b);
    if (!exact) return "no exact equivalent";
    const std::string text = netlist_text(parts);
    const vo::Response r = compute(key, {text_input("netlist", text.c_str()), text_input("node_a", a.c_str()),
                                         text_input("node_b", b.c_str())});
    const bool norton = std::string(key) == "norton_equivalent";
    const mpq_class first = norton ? mpq_class(exact->Vth / exact->Rth) : exact->Vth;
    // A Thevenin voltage beyond the doubles is refused by name where it is
    // an output; a Norton equivalent, which does not give it, answers where
    // In and Rn are within the doubles.
    if (!in_doubles(exact->Vth) && !norton) {
        const bool named = r.message.find("the Thevenin voltage is beyond the largest number") != std::string::npos ||
                           r.message.find("the Thevenin voltage is below the smallest normal") != std::string::npos;
        return r.outcome == "OUT_OF_SCOPE" && named ? "" : "not refused by name: " + r.outcome + " " + r.message;
    }
    if (!in_doubles(first) || !in_doubles(exact->Rth))
        return r.outcome == "OUT_OF_SCOPE" ? "" : "answered an output beyond the doubles: " + r.outcome;
    if (r.outcome != "SOLVED") return r.outcome + " " + r.message;
    const std::pair<std::string, mpq_class> wanted[] = {{norton ? "In" : "Vth", first},
                                                        {norton ? "Rn" : "Rth", exact->Rth}};
    for (const auto& [name, want] : wanted)
        for (const vo::OutputValue& out : r.values) {
            if (out.name != name) continue;
            const double got = std::strtod(std::string(out.value.number_text()).c_str(), nullptr);
            const bool right = want == 0 ? got == 0.0 : abs(mpq_class(got) - want) <= abs(want) / 1000000000;
            if (!right) return name + " " + std::string(out.value.number_text()) + ", exactly " + want.get_str();
        }
    return "";
}

// A circuit and its terminals: node 2 hangs off node 1, or also carries a
// resistor to ground; node 3 hangs off node 2.
struct Circuit {
    std::vector<Part> parts;
    std::string a, b;
};

// The shared self-check passes the exact pair and fails one whose Vth or
// Rth is off by two parts in 1e9 of the pair's size, |Vth| + |Rth|, which
// the check measures both against.
std::string check_wrong(const Circuit& c) {
    const auto exact = exact_equivalent(c.parts, c.a, c.b);
    if (!exact || !in_doubles(exact->Vth)) return "";
    const vo::Value inputs = vo::new_dict({{vo::Value("netlist"), vo::Value(netlist_text(c.parts))},
                                           {vo::Value("node_a"), vo::Value(c.a)},
                                           {vo::Value("node_b"), vo::Value(c.b)}});
    const double Vth = nearest_double(exact->Vth);
    const double Rth = nearest_double(exact->Rth);
    const auto residual = [&](double v, double r) {
        return thevenin_norton_check(inputs, floats({{"Vth", v}, {"Rth", r}})).as_float();
    };
    const double off = 2e-9 * (std::fabs(Vth) + std::fabs(Rth));
    if (!(residual(Vth, Rth) <= 1e-9)) return "the exact pair fails with " + std::to_string(residual(Vth, Rth));
    for (const auto& [v, r] :
         {std::pair{Vth, Rth + off}, std::pair{Vth, Rth - off}, std::pair{Vth + off, Rth}, std::pair{Vth - off, Rth}})
        if (!(residual(v, r) > 1e-9)) return "a pair two parts in 1e9 off passes";
    return "";
}

TEST(DcEquivalentBeyondDoubles, TerminalsInRangeBesideNodesBeyondIt) {
    std::vector<Circuit> circuits;
    for (const Decimal I : {Decimal{1, 300}, Decimal{3, 299}, Decimal{-7, 305}})
        for (const Decimal R1 : {Decimal{1, 10}, Decimal{47, 8}, Decimal{1, 20}})
            for (const Decimal R2 : {Decimal{3, 0}, Decimal{47, 2}, Decimal{1, -6}}) {
                const std::vector<Part> hanging = {
                    {'I', "I1", "0", "1", I}, {'R', "R1", "1", "0", R1}, {'R', "R2", "2", "1", R2}};
                std::vector<Part> loaded = hanging;
                loaded.push_back({'R', "R3", "2", "0", R1});
                for (const auto& parts : {hanging, loaded}) {
                    circuits.push_back({parts, "2", "1"});
                    circuits.push_back({parts, "1", "2"});
                }
            }
    for (const Decimal V1 : {Decimal{15, 307}, Decimal{1, 308}})
        for (const Decimal V2 : {Decimal{15, 307}, Decimal{-9, 307}, Decimal{12, 307}})
            for (const Decimal R : {Decimal{5, 0}, Decimal{1, 3}}) {
                const std::vector<Part> parts = {{'V', "V1", "1", "0", V1},
                                                 {'V', "V2", "2", "1", V2},
                                                 {'R', "R1", "2", "0", {1, 0}},
                                                 {'R', "R2", "3", "2", R}};
                circuits.push_back({parts, "3", "2"});
                circuits.push_back({parts, "2", "3"});
            }
    Tally tally, checks;
    for (const Circuit& c : circuits) {
        const std::string what = netlist_text(c.parts) + " between " + c.a + " and " + c.b;
        for (const char* key : {"thevenin_equivalent", "norton_equivalent"})
            tally.add(std::string(key) + " " + what, equivalent_wrong(key, c.parts, c.a, c.b));
        checks.add(what, check_wrong(c));
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
    EXPECT_EQ(checks.wrong, 0) << "of " << checks.cases;
}

// A Norton equivalent whose Thevenin voltage lies beyond or below the
// doubles while In and Rn do not: 1e308 A into 1e10 ohm, 12 V across 1e-300
// ohm behind 1e10 ohm. It answers In, the exact Thevenin voltage over Rn
// rounded once, and its check fails an In 1.2e-9 off. Both were once
// refused over the Thevenin voltage, which a Norton equivalent does not give.
TEST(DcEquivalentBeyondDoubles, NortonBesideATheveninVoltageOutsideTheDoubles) {
    std::vector<Circuit> circuits = {
        {{{'V', "V1", "1", "0", {12, 0}}, {'R', "R1", "1", "2", {1, 10}}, {'R', "R2", "2", "0", {1, -300}}}, "2", "0"},
        {{{'V', "V1", "4", "2", {1, 10}},
          {'I', "I2", "4", "0", {1, 308}},
          {'R', "R3", "1", "4", {5, 0}},
          {'R', "R4", "0", "3", {1, 300}},
          {'R', "R5", "1", "3", {5, 0}},
          {'R', "R6", "1", "3", {1, 200}}},
         "1",
         "2"},
    };
    for (const Decimal I : {Decimal{1, 300}, Decimal{-3, 299}, Decimal{1, 308}, Decimal{17, 307}})
        for (const Decimal R : {Decimal{1, 10}, Decimal{47, 8}, Decimal{1, 20}})
            for (const Decimal r : {Decimal{5, 0}, Decimal{1, 12}}) {
                const std::vector<Part> parts = {
                    {'I', "I1", "0", "1", I}, {'R', "R1", "1", "0", R}, {'R', "R2", "1", "2", r}};
                for (const auto& [a, b] : {std::pair{"1", "0"}, std::pair{"0", "1"}, std::pair{"2", "0"}})
                    circuits.push_back({parts, a, b});
            }
    for (const Decimal V : {Decimal{12, 0}, Decimal{-1, -3}, Decimal{230, 0}})
        for (const Decimal R1 : {Decimal{1, 10}, Decimal{1, 5}, Decimal{47, 3}})
            for (const Decimal R2 : {Decimal{1, -300}, Decimal{33, -305}, Decimal{1, -307}}) {
                const std::vector<Part> parts = {
                    {'V', "V1", "1", "0", V}, {'R', "R1", "1", "2", R1}, {'R', "R2", "2", "0", R2}};
                circuits.push_back({parts, "2", "0"});
                circuits.push_back({parts, "0", "2"});
            }
    Tally tally, checks;
    for (const Circuit& c : circuits) {
        const auto exact = exact_equivalent(c.parts, c.a, c.b);
        ASSERT_TRUE(exact.has_value());
        const mpq_class In = exact->Vth / exact->Rth;
        if (in_doubles(exact->Vth) || !in_doubles(In) || !in_doubles(exact->Rth)) continue;
        const std::string text = netlist_text(c.parts);
        const std::string what = text + " between " + c.a + " and " + c.b;
        tally.add("norton_equivalent " + what, equivalent_wrong("norton_equivalent", c.parts, c.a, c.b));
        const vo::Value inputs = vo::new_dict({{vo::Value("netlist"), vo::Value(text)},
                                               {vo::Value("node_a"), vo::Value(c.a)},
                                               {vo::Value("node_b"), vo::Value(c.b)}});
        const double Rn = nearest_double(exact->Rth);
        std::string why;
        for (const double off : {0.0, 1.2e-9, -1.2e-9, 1e-6, -1e-3}) {
            const double claimed = nearest_double(In * (1 + mpq_class(off)));
            const double residual = norton_equivalent_check(inputs, floats({{"In", claimed}, {"Rn", Rn}})).as_float();
            if ((off == 0.0) != (residual <= 1e-9))
                why = "an In " + std::to_string(off) + " off gives the residual " + std::to_string(residual);
        }
        checks.add(what, why);
    }
    EXPECT_GT(tally.cases, 20);
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
    EXPECT_EQ(checks.wrong, 0) << "of " << checks.cases;
}

}  // namespace
}  // namespace ee::proc_test::dc_equivalent_beyond
