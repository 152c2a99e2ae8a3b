// Every worked example of the pack with its numbers at the edges of the
// doubles: each numeric input alone, each pair of them and all of them
// together set to 1e-300 ... 1e300 in the input's own unit, tiny and huge
// mixed, and lists and matrices scaled by such factors. Each request is
// answered or refused in words: never an internal error, never a failed
// self-check, and never a solved 0 for an output whose exact value, worked
// out with MPFR from the inputs, is not 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../vo-engine/tests/big_float.h"
#include "ee/model.h"
#include "vo/engine.h"
#include "worked_examples.h"

namespace ee {
namespace {

using namespace examples;
using vo::testing::Big;

constexpr double kEdges[] = {1e-300, 1e-200, 1e-100, 1e100, 1e200, 1e300};
// Pairs meet the outer edges only, each with each: 16 per pair.
constexpr double kPairEdges[] = {1e-300, 1e-200, 1e200, 1e300};

struct SweepCase {
    std::string key;
    std::string group;  // "key: R1 R2", the inputs set
    std::string label;  // the group with the values set
    std::vector<vo::Input> inputs;
};

bool sweep_scalar(const ExampleArg& arg) { return arg.spec->type == vo::InputType::Number; }
bool sweep_list(const ExampleArg& arg) {
    return arg.spec->type == vo::InputType::Vector || arg.spec->type == vo::InputType::Matrix;
}

// The example with the named scalar inputs set to the values (or the named
// lists scaled by them), the others as written.
SweepCase sweep_case(const Example& ex, const std::vector<std::pair<std::string, double>>& set) {
    SweepCase c{ex.key, ex.key + ":", ex.key + ":", {}};
    for (const auto& [name, x] : set) {
        c.group += " " + name;
        c.label += " " + name + "=" + shortest(x);
    }
    for (const ExampleArg& arg : ex.args) {
        std::string text = arg.text;
        for (const auto& [name, x] : set)
            if (name == arg.name) text = sweep_list(arg) ? scaled_text(arg, x) : scaled_text(arg, 1.0, x);
        c.inputs.push_back(as_input(arg, text));
    }
    return c;
}

// Tiny and huge mixed at random over all the scalar inputs, a power of ten
// from 1e-307 to 1e307 in place of about half of them. The generator's raw
// words are used, so the cases are the same with every library.
std::vector<SweepCase> random_mixes(const Example& ex, const std::vector<std::string>& names, std::mt19937_64& gen) {
    std::vector<SweepCase> cases;
    for (int k = 0; k < 12; ++k) {
        std::vector<std::pair<std::string, double>> set;
        for (const std::string& n : names) {
            const std::uint64_t word = gen();
            if (word % 2 == 0) continue;
            const int exponent = static_cast<int>((word >> 8) % 615) - 307;
            set.emplace_back(n, std::pow(10.0, exponent));
        }
        if (!set.empty()) cases.push_back(sweep_case(ex, set));
    }
    return cases;
}

std::vector<SweepCase> sweep_cases() {
    std::vector<SweepCase> cases;
    std::mt19937_64 gen(47);
    // Cases found by hand that the grid passes by, in the units of the examples.
    const std::multimap<std::string, std::vector<std::pair<std::string, double>>> chosen{
        {"max_power_transfer", {{"Vth", 1e-170}, {"Rth", 1e-300}}},
        {"current_divider", {{"I", 1e-87}, {"R1", 1e-110}, {"R2", 1e-283}}},
        {"delta_to_wye", {{"Rab", 1e-120}, {"Rbc", 1e308}, {"Rca", 1e308}}},
        {"delta_to_wye", {{"Rab", 1e288}, {"Rbc", 1e87}, {"Rca", 1}}},
    };
    for (const vo::Capability& cap : model().procedures) {
        const auto ex = read_example(cap);
        EXPECT_TRUE(ex.has_value()) << cap.key << ": " << cap.structured_example;
        if (!ex) continue;
        std::vector<std::string> numbers;
        for (const ExampleArg& arg : ex->args) {
            if (sweep_scalar(arg)) numbers.push_back(arg.name);
            if (!sweep_scalar(arg) && !sweep_list(arg)) continue;
            for (const double edge : kEdges) cases.push_back(sweep_case(*ex, {{arg.name, edge}}));
        }
        for (std::size_t i = 0; i < numbers.size(); ++i)
            for (std::size_t j = i + 1; j < numbers.size(); ++j)
                for (const double x : kPairEdges)
                    for (const double y : kPairEdges)
                        cases.push_back(sweep_case(*ex, {{numbers[i], x}, {numbers[j], y}}));
        if (numbers.size() > 2) {
            // All together: one edge for all, and tiny and huge in turn.
            for (const double edge : kEdges) {
                std::vector<std::pair<std::string, double>> same, turns;
                for (std::size_t i = 0; i < numbers.size(); ++i) {
                    same.emplace_back(numbers[i], edge);
                    turns.emplace_back(numbers[i], i % 2 == 0 ? edge : 1.0 / edge);
                }
                cases.push_back(sweep_case(*ex, same));
                cases.push_back(sweep_case(*ex, turns));
            }
        }
        for (SweepCase& c : random_mixes(*ex, numbers, gen)) cases.push_back(std::move(c));
        const auto [from, to] = chosen.equal_range(cap.key);
        for (auto it = from; it != to; ++it) cases.push_back(sweep_case(*ex, it->second));
    }
    return cases;
}

// ---------------------------------------------------------------- exact values

// The SI values of the numeric inputs as MPFR numbers.
struct ExactInputs {
    std::map<std::string, Big> in;
    const Big& operator[](const std::string& name) const { return in.at(name); }
};

Big sweep_sqrt(const Big& x) { return x.map(mpfr_sqrt); }
Big sweep_pi() {
    Big r;
    mpfr_const_pi(r.get(), MPFR_RNDN);
    return r;
}

using ExactForm = std::function<std::map<std::string, Big>(const ExactInputs&)>;

// The outputs with a closed form that is a product or quotient of the
// inputs: each is 0 exactly when a factor is, so a solved 0 in their place
// is right only then.
const std::map<std::string, ExactForm>& exact_forms() {
    static const std::map<std::string, ExactForm> forms{
        {"voltage_divider",
         [](const ExactInputs& g) {
             const Big sum = g["R1"] + g["R2"];
             return std::map<std::string, Big>{{"Vout", g["Vin"] * g["R2"] / sum}, {"I", g["Vin"] / sum}};
         }},
        {"current_divider",
         [](const ExactInputs& g) {
             const Big sum = g["R1"] + g["R2"];
             return std::map<std::string, Big>{{"I1", g["I"] * g["R2"] / sum}, {"I2", g["I"] * g["R1"] / sum}};
         }},
        {"delta_to_wye",
         [](const ExactInputs& g) {
             const Big S = g["Rab"] + g["Rbc"] + g["Rca"];
             return std::map<std::string, Big>{
                 {"Ra", g["Rab"] * g["Rca"] / S}, {"Rb", g["Rab"] * g["Rbc"] / S}, {"Rc", g["Rbc"] * g["Rca"] / S}};
         }},
        {"wye_to_delta",
         [](const ExactInputs& g) {
             const Big s = g["Ra"] * g["Rb"] + g["Rb"] * g["Rc"] + g["Rc"] * g["Ra"];
             return std::map<std::string, Big>{{"Rab", s / g["Rc"]}, {"Rbc", s / g["Ra"]}, {"Rca", s / g["Rb"]}};
         }},
        {"wheatstone_bridge",
         [](const ExactInputs& g) { return std::map<std::string, Big>{{"R4_balance", g["R2"] * g["R3"] / g["R1"]}}; }},
        {"max_power_transfer",
         [](const ExactInputs& g) {
             return std::map<std::string, Big>{{"RL", g["Rth"]}, {"Pmax", g["Vth"] * g["Vth"] / (Big(4) * g["Rth"])}};
         }},
        {"inductor_energy",
         [](const ExactInputs& g) {
             return std::map<std::string, Big>{{"energy", Big(0.5) * g["L"] * g["I"] * g["I"]},
                                               {"flux_linkage", g["L"] * g["I"]}};
         }},
        {"transformer",
         [](const ExactInputs& g) {
             const Big n = g["Np"] / g["Ns"];
             const Big Vs = g["Vp"] / n;
             return std::map<std::string, Big>{{"Vs", Vs}, {"Is", Vs / g["RL"]}, {"Ip", Vs / g["RL"] / n},
                                               {"Rin", g["RL"] * n * n}, {"turns_ratio", n}};
         }},
        {"rc_filter",
         [](const ExactInputs& g) {
             return std::map<std::string, Big>{{"fc", Big(1) / (Big(2) * sweep_pi() * g["R"] * g["C"])}};
         }},
        {"series_rlc_resonance",
         [](const ExactInputs& g) {
             const Big w0 = Big(1) / sweep_sqrt(g["L"] * g["C"]);
             return std::map<std::string, Big>{{"f0", w0 / (Big(2) * sweep_pi())},
                                               {"Q", w0 * g["L"] / g["R"]},
                                               {"bandwidth", g["R"] / g["L"] / (Big(2) * sweep_pi())}};
         }},
        {"parallel_rlc_resonance",
         [](const ExactInputs& g) {
             const Big w0 = Big(1) / sweep_sqrt(g["L"] * g["C"]);
             return std::map<std::string, Big>{{"f0", w0 / (Big(2) * sweep_pi())},
                                               {"Q", w0 * g["R"] * g["C"]},
                                               {"bandwidth", Big(1) / (g["R"] * g["C"]) / (Big(2) * sweep_pi())}};
         }},
        {"series_rlc_impedance",
         [](const ExactInputs& g) {
             const Big w = Big(2) * sweep_pi() * g["f"];
             return std::map<std::string, Big>{{"XL", w * g["L"]}, {"XC", Big(1) / (w * g["C"])}, {"real", g["R"]}};
         }},
        {"parallel_rlc_impedance",
         [](const ExactInputs& g) {
             const Big w = Big(2) * sweep_pi() * g["f"];
             return std::map<std::string, Big>{{"XL", w * g["L"]}, {"XC", Big(1) / (w * g["C"])}};
         }},
        {"series_rlc_step",
         [](const ExactInputs& g) {
             return std::map<std::string, Big>{{"alpha", g["R"] / (Big(2) * g["L"])},
                                               {"omega0", Big(1) / sweep_sqrt(g["L"] * g["C"])}};
         }},
        {"complex_power", [](const ExactInputs& g) { return std::map<std::string, Big>{{"S", g["V"] * g["I"]}}; }},
        {"inverting_amplifier",
         [](const ExactInputs& g) {
             const Big gain = -(g["Rf"] / g["Rin"]);
             return std::map<std::string, Big>{{"gain", gain}, {"Vout", gain * g["Vin"]}};
         }},
        {"opamp_integrator",
         [](const ExactInputs& g) { return std::map<std::string, Big>{{"slope", -(g["Vin"] / (g["R"] * g["C"]))}}; }},
    };
    return forms;
}

// The first output solved as 0 whose exact value is not 0, or solved more
// than 1e-9 away from an exact value in the normal range, described; empty
// when there is none.
std::string false_value(const std::string& key, const vo::Response& r) {
    const auto form = exact_forms().find(key);
    if (form == exact_forms().end()) return {};
    ExactInputs g;
    for (const auto& [name, x] : r.si) g.in.emplace(name, Big(x));
    std::map<std::string, Big> exact;
    try {
        exact = form->second(g);
    } catch (const std::out_of_range&) {
        return {};  // an optional input left out
    }
    for (const vo::OutputValue& v : r.values) {
        const auto e = exact.find(v.name);
        if (e == exact.end() || !v.value.is_number()) continue;
        const double x = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
        char exact_text[40];
        mpfr_snprintf(exact_text, sizeof exact_text, "%.6Rg", e->second.get());
        if (x == 0.0 && mpfr_zero_p(e->second.get()) == 0) return "zero: " + v.name + " = 0, exactly " + exact_text;
        const double want = e->second.to_double();
        const bool normal = std::isfinite(want) && std::fabs(want) >= 0x1p-1022;
        if (normal && !(std::fabs(x - want) <= 1e-9 * std::fabs(want)))
            return "value: " + v.name + " = " + shortest(x) + ", exactly " + exact_text;
    }
    return {};
}

// What is wrong with a response, by kind: "failed check", "internal error",
// "internal text", "unexplained refusal", "false zero", "false value"; empty
// when nothing is.
std::pair<std::string, std::string> sweep_fault(const SweepCase& c, const vo::Response& r) {
    if (r.outcome == vo::outcome::kInternalError && r.message.find("did not pass the checks") != std::string::npos)
        return {"failed check", r.message};
    const std::string fault = fault_of(r);
    if (!fault.empty()) return {fault.substr(0, fault.find(':')), fault};
    if (r.outcome == vo::outcome::kSolved) {
        const std::string wrong = false_value(c.key, r);
        if (!wrong.empty()) return {"false " + wrong.substr(0, wrong.find(':')), wrong.substr(wrong.find(':') + 2)};
    }
    return {};
}

// Faults the sweep still finds, each by the inputs it sets and the kind of
// fault, with the reason; all are being fixed. Each is still checked to be
// what it is: a case of the group shows that fault, and no other.
struct SweepKnownFault {
    const char* group;
    const char* kind;
    const char* reason;
};

// None is known now: the list may be empty.
const std::vector<SweepKnownFault> kKnownFaults = {};

const SweepKnownFault* sweep_known_fault(const std::string& group, const std::string& kind) {
    for (const SweepKnownFault& k : kKnownFaults)
        if (group == k.group && kind == k.kind) return &k;
    return nullptr;
}

TEST(FloatEdgeSweep, AnsweredOrRefusedInWordsNeverAFalseZero) {
    const std::vector<SweepCase> cases = sweep_cases();
    EXPECT_GT(cases.size(), 4000u);
    std::vector<std::string> failures;
    std::map<std::string, std::pair<int, std::string>> known_seen;  // group and kind -> count, an example
    for (const SweepCase& c : cases) {
        const vo::Response r = vo::engine_compute(model(), c.key, c.inputs, std::nullopt);
        const auto [kind, fault] = sweep_fault(c, r);
        if (kind.empty()) continue;
        if (sweep_known_fault(c.group, kind) != nullptr) {
            auto& seen = known_seen[c.group + " / " + kind];
            if (seen.first++ == 0) seen.second = c.label + " -> " + fault;
            continue;
        }
        failures.push_back(c.label + " -> " + kind + ": " + fault);
    }
    for (const SweepKnownFault& k : kKnownFaults) {
        const auto seen = known_seen.find(std::string(k.group) + " / " + k.kind);
        if (seen == known_seen.end()) {
            ADD_FAILURE() << "known fault no longer seen, remove it from the table: " << k.group << " / " << k.kind;
            continue;
        }
        std::printf("[ KNOWN    ] %s / %s (%d cases; %s): %s\n", k.group, k.kind, seen->second.first, k.reason,
                    seen->second.second.c_str());
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The exact forms find a false zero and a false value: an output set to 0,
// or moved by 1e-8 of itself, is found, and a right answer is not.
TEST(FloatEdgeSweep, AFalseZeroIsFound) {
    for (const auto& [key, form] : exact_forms()) {
        const vo::Capability* cap = nullptr;
        for (const vo::Capability& c : model().procedures)
            if (c.key == key) cap = &c;
        ASSERT_NE(cap, nullptr) << key;
        const auto ex = read_example(*cap);
        ASSERT_TRUE(ex.has_value()) << key;
        const SweepCase c = sweep_case(*ex, {});
        const vo::Response r = vo::engine_compute(model(), key, c.inputs, std::nullopt);
        ASSERT_EQ(r.outcome, vo::outcome::kSolved) << key;
        EXPECT_EQ(sweep_fault(c, r).first, "") << key;
        ExactInputs g;
        for (const auto& [name, x] : r.si) g.in.emplace(name, Big(x));
        for (const auto& [name, exact] : form(g)) {
            vo::Response wrong = vo::response_clone(r);
            bool found = false;
            for (vo::OutputValue& v : wrong.values)
                if (v.name == name) {
                    v.value = vo::Json::number(0.0);
                    found = true;
                }
            EXPECT_TRUE(found) << key << " " << name;
            EXPECT_EQ(sweep_fault(c, wrong).first, "false zero") << key << " " << name;
            for (vo::OutputValue& v : wrong.values)
                if (v.name == name) v.value = vo::Json::number(exact.to_double() * (1 + 1e-8));
            EXPECT_EQ(sweep_fault(c, wrong).first, "false value") << key << " " << name;
        }
    }
}

}  // namespace
}  // namespace ee
