// A number typed with a unit reaches the procedure as the double nearest the
// quantity typed: the unit's power of ten shifts the decimal, which is then
// rounded once. Held against strtod of the shifted decimal text.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vo/engine.h"
#include "vo/pack.h"
#include "vo/units.h"

#include "../test_pack.h"

namespace vo {
namespace {

// One input per kind, each read in the kind's canonical unit when none is typed.
const std::vector<std::pair<std::string, std::string>> kTypedKinds = {
    {"voltage", "V"},        {"current", "A"},       {"resistance", "ohm"}, {"capacitance", "F"},
    {"inductance", "H"},     {"time", "s"},          {"frequency", "Hz"},   {"length", "m"},
    {"mass", "kg"},          {"volume", "m^3"},      {"pressure", "Pa"},    {"energy", "J"},
    {"power", "W"},          {"charge", "C"},        {"conductance", "S"},  {"flux", "Wb"},
    {"field", "T"},          {"amount", "mol"},      {"angle", "rad"},      {"temperature", "K"},
    {"ratio", "1"},          {"area", "m^2"},        {"speed", "m/s"},
};

const Engine& typed_units_engine() {
    static const Engine engine = [] {
        std::string inputs;
        for (const auto& [kind, unit] : kTypedKinds) {
            if (!inputs.empty()) inputs += ", ";
            inputs += fmt::format(R"({{"symbol": "{0}", "kind": "{0}", "meaning": "a {0}", "required": false}})", kind);
        }
        const std::string echo = fmt::format(
            R"({{"key": "echo", "name": "Echo", "primary": "y", "native": false, "inputs": [{}],)"
            R"( "outputs": [{{"symbol": "y", "kind": "number", "meaning": "y", "expr": {{"n": 1}}}}]}})",
            inputs);
        return testing::load_test_pack(testing::pack_json(kTypedKinds, {echo}));
    }();
    return engine;
}

// The SI value the engine reads for one input of echo, or NaN when it answers otherwise.
double si_read(const std::string& kind, const std::string& typed) {
    const std::vector<Input> inputs = {{kind, InputValue::text(typed)}};
    const Response r = engine_compute(typed_units_engine(), "echo", inputs, std::nullopt);
    if (r.outcome != "SOLVED" || r.si.size() != 1) {
        ADD_FAILURE() << typed << " for " << kind << ": " << r.outcome << " " << r.message;
        return std::nan("");
    }
    return r.si[0].second;
}

// The nearest double of mantissa x 10^(exponent + shift), by the C library.
double nearest(const std::string& mantissa, int exponent) {
    return std::strtod(fmt::format("{}e{}", mantissa, exponent).c_str(), nullptr);
}

struct TypedSymbol {
    const char* kind;
    const char* symbol;
    int power;  // of the symbol's own scale
    bool prefixable;
};

const TypedSymbol kTypedSymbols[] = {
    {"voltage", "V", 0, true},        {"current", "A", 0, true},    {"resistance", "ohm", 0, true},
    {"resistance", "\u03A9", 0, true}, {"capacitance", "F", 0, true}, {"inductance", "H", 0, true},
    {"time", "s", 0, true},           {"frequency", "Hz", 0, true}, {"length", "m", 0, true},
    {"mass", "g", -3, true},          {"mass", "kg", 0, false},     {"mass", "t", 3, false},
    {"volume", "L", -3, true},        {"pressure", "Pa", 0, true},  {"pressure", "bar", 5, true},
    {"energy", "J", 0, true},         {"power", "W", 0, true},      {"power", "VA", 0, true},
    {"charge", "C", 0, true},         {"conductance", "S", 0, true}, {"flux", "Wb", 0, true},
    {"field", "T", 0, true},          {"amount", "mol", 0, true},   {"angle", "rad", 0, true},
    {"temperature", "K", 0, true},    {"ratio", "%", -2, false},
};

// Every prefix the unit table has, with its power of ten.
const std::pair<const char*, int> kTypedPrefixes[] = {
    {"f", -15}, {"p", -12}, {"n", -9}, {"u", -6}, {"\u00B5", -6}, {"\u03BC", -6},
    {"m", -3},  {"c", -2},  {"k", 3},  {"M", 6},  {"G", 9},
};

// A typed number: its mantissa text and the exponent written after it (0: none written).
struct TypedNumber {
    std::string mantissa;
    int exponent = 0;
    std::string text() const { return exponent == 0 ? mantissa : fmt::format("{}e{}", mantissa, exponent); }
};

std::vector<TypedNumber> typed_numbers() {
    std::vector<TypedNumber> out;
    for (const char* m : {"86", "0.47", "33", "250", "100", "4.7", "2.2", "0.1", "3.3", "1.2", "0.3", "700", "-86",
                          "0.086", "1", "0", "12.5", "999.9", "0.007"})
        out.push_back({m, 0});
    out.push_back({"4.7", 3});
    out.push_back({"1.5", -2});
    std::mt19937 rng(40);
    std::uniform_int_distribution<int> digits(1, 99999);
    std::uniform_int_distribution<int> point(0, 5);
    std::uniform_int_distribution<int> exponent(-4, 4);
    for (int i = 0; i < 40; ++i) {
        std::string m = std::to_string(digits(rng));
        const int p = std::min<int>(point(rng), static_cast<int>(m.size()));
        if (p > 0) m.insert(m.size() - static_cast<std::size_t>(p), ".");
        if (m.front() == '.') m.insert(0, "0");
        out.push_back({m, i % 4 == 0 ? exponent(rng) : 0});
    }
    return out;
}

TEST(TypedUnits, EveryPrefixShiftsTheDecimalAndRoundsOnce) {
    const std::vector<TypedNumber> numbers = typed_numbers();
    int compared = 0;
    for (const TypedSymbol& s : kTypedSymbols) {
        std::vector<std::pair<std::string, int>> spellings = {{s.symbol, s.power}};
        if (s.prefixable)
            for (const auto& [prefix, power] : kTypedPrefixes)
                spellings.emplace_back(std::string(prefix) + s.symbol, power + s.power);
        for (const auto& [unit, power] : spellings)
            for (const TypedNumber& x : numbers) {
                const std::string typed = x.text() + " " + unit;
                const double expected = nearest(x.mantissa, x.exponent + power);
                const double got = si_read(s.kind, typed);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
                    << typed << " read as " << fmt::format("{}", got) << ", nearest " << fmt::format("{}", expected);
                ++compared;
            }
    }
    EXPECT_GT(compared, 10000);
}

// Products, quotients and whole powers of decimal units are decimal units too.
TEST(TypedUnits, CompoundDecimalUnitsShiftAsOne) {
    struct Compound {
        const char* kind;
        const char* unit;
        int power;
    };
    const Compound compounds[] = {
        {"area", "mm^2", -6},      {"area", "cm\u00B2", -4},  {"volume", "cm^3", -6},   {"volume", "mL", -6},
        {"voltage", "mW/mA", 0},   {"voltage", "kW/mA", 6},   {"charge", "uA*ms", -9},  {"time", "kohm*uF", -3},
        {"speed", "mm/ms", 0},     {"speed", "km/s", 3},      {"frequency", "1/ms", 3}, {"pressure", "mbar", 2},
        {"area", "(km^3)^(2/3)", 6}, {"length", "(mm^2)^0.5", -3}, {"ratio", "%/%", 0},
    };
    for (const Compound& c : compounds)
        for (const TypedNumber& x : typed_numbers()) {
            const std::string typed = x.text() + " " + c.unit;
            const double expected = nearest(x.mantissa, x.exponent + c.power);
            const double got = si_read(c.kind, typed);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
                << typed << " read as " << fmt::format("{}", got) << ", nearest " << fmt::format("{}", expected);
        }
}

// Units that are not powers of ten multiply the number read by their scale.
TEST(TypedUnits, OtherUnitsMultiplyByTheirScale) {
    const std::pair<const char*, const char*> units[] = {
        {"time", "min"},     {"time", "h"},         {"length", "ft"},    {"length", "mi"}, {"angle", "deg"},
        {"angle", "\u00B0"}, {"energy", "kWh"},     {"energy", "eV"},    {"speed", "km/h"},
        {"pressure", "atm"}, {"length", "(ft^2)^0.5"}, {"energy", "kcal"},
    };
    for (const auto& [kind, unit] : units)
        for (const TypedNumber& x : typed_numbers()) {
            const double number = std::strtod(x.text().c_str(), nullptr);
            const double expected = number * parse_unit(unit)->scale;
            EXPECT_EQ(si_read(kind, x.text() + " " + unit), expected) << x.text() << " " << unit;
        }
    // Degrees Celsius add their offset to the number as read.
    EXPECT_EQ(si_read("temperature", "21.7 \u00B0C"), 21.7 + 273.15);
}

}  // namespace
}  // namespace vo
