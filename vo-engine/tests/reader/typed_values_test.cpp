// A number typed in a unit of a power of ten, or as a percentage, reaches a
// dimensionless input as the double nearest the quantity typed: the decimal
// shifted by the unit's power, rounded once, as the compute entry reads it.
// Held against strtod of the shifted decimal text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "binding_steps.h"
#include "binding_support.h"

namespace {

using namespace vo::ask;

struct PoweredUnit {
    const char* text;
    int power;  // of ten, as the unit is written
};

const PoweredUnit kPoweredUnits[] = {
    {"uA/V^2", -6}, {"mA/V", -3}, {"kohm", 3}, {"nF", -9},  {"ms", -3},    {"MHz", 6},    {"pF", -12},
    {"uS", -6},     {"mV/us", 3}, {"N*m/A", 0}, {"kA/V", 3}, {"nA/V^2", -9}, {"mH/km", -6}, {"GHz", 9},
};

// The nearest double of the decimal typed times 10^power, by the C library.
double nearest_decimal(const std::string& typed, int power) {
    const std::size_t e = typed.find('e');
    const int exponent = e == std::string::npos ? 0 : std::atoi(typed.c_str() + e + 1);
    return std::strtod(fmt::format("{}e{}", typed.substr(0, e), exponent + power).c_str(), nullptr);
}

// Decimals as people type them, and random ones of up to 17 digits with the
// point anywhere, at many scales.
std::vector<std::string> typed_mantissas() {
    std::vector<std::string> out = {"200", "86", "100", "0.3", "4.7", "150", "2.2", "0.1", "33", "1.1", "7.1", "0.7"};
    std::mt19937_64 rng(20261214);
    for (int k = 0; k < 300; ++k) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        std::string m;
        for (int d = 0; d < digits; ++d) m += static_cast<char>('0' + (d == 0 ? 1 + rng() % 9 : rng() % 10));
        const auto point = static_cast<std::size_t>(rng() % (m.size() + 1));
        if (point < m.size()) m.insert(point == 0 ? 0 : point, point == 0 ? "0." : ".");
        if (rng() % 4 == 0) m += fmt::format("e{}", static_cast<int>(rng() % 41) - 20);
        out.push_back(m);
    }
    return out;
}

double bound_float(const BindingState& state, const std::string& symbol, const std::string& question) {
    const auto it = state.bound.find(symbol);
    if (it == state.bound.end() || !it->second.is_float()) {
        ADD_FAILURE() << question << ": " << symbol << " is not bound to a float";
        return 0.0;
    }
    return it->second.as_float();
}

// "kn = 200 uA/V^2": the capability's own questions write the unit, and the
// input takes the value in SI.
TEST(TypedValues, AStatedValueInAPoweredUnitIsTheNearestDouble) {
    AskIndex index;
    vo::Capability cap = binding_support::capability({{"k", "number", "number", "a coefficient"}});
    for (const PoweredUnit& unit : kPoweredUnits) cap.templates.push_back(fmt::format("Find y for k = 1 {}.", unit.text));
    for (const std::string& mantissa : typed_mantissas())
        for (const PoweredUnit& unit : kPoweredUnits) {
            const std::string question = fmt::format("k = {} {}", mantissa, unit.text);
            const auto tokens = tokenize_question(question);
            Reading reading = new_reading(cap.key);
            BindingState state(tokens.size());
            bind_stated_assignments(reading, state, binding_support::kinds_engine(), cap, index, tokens);
            EXPECT_EQ(bound_float(state, "k", question), nearest_decimal(mantissa, unit.power)) << question;
        }
}

// "gain = 7.1 %" and "efficiency 7.1 percent" are the fraction 0.071 as typed.
TEST(TypedValues, APercentageIsTheNearestDouble) {
    AskIndex index;
    const vo::Capability cap = binding_support::capability({{"eta", "number", "number", "efficiency"}});
    for (const std::string& mantissa : typed_mantissas())
        for (const char* sign : {"%", "percent"}) {
            for (const char* form : {"eta = {} {}", "efficiency {} {}"}) {
                const std::string question = fmt::format(fmt::runtime(form), mantissa, sign);
                const auto tokens = tokenize_question(question);
                Reading reading = new_reading(cap.key);
                BindingState state(tokens.size());
                bind_stated_assignments(reading, state, binding_support::kinds_engine(), cap, index, tokens);
                bind_numbers(reading, state, binding_support::kinds_engine(), cap, index, tokens);
                EXPECT_EQ(bound_float(state, "eta", question), nearest_decimal(mantissa, -2)) << question;
            }
        }
}

}  // namespace
