/*
 * Checks how unit texts are read into exponents over the base dimensions, a scale and an offset,
 * and which message is given when a text is refused. Most tests walk a table of texts and expected
 * results; dimensions are rendered as short strings first, so the tables stay readable and a
 * mismatch prints clearly. Further tests cover the length limit, overflow, the lookup of single
 * symbols and the exponent reader on its own. Scales are compared as exact doubles, so a change in
 * the order of the arithmetic can fail a case. The tests share no state and can run in any order.
 */
#include "vo/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vo {
namespace {

// "kg m^2 s^-3 A^-1": the non-zero exponents in base order.
std::string describe(const Dims& dims) {
    // The names are matched to the exponents by index, so their order must be that of the base
    // dimensions and there must be one for each. Metre is at index 1, which the overflow test
    // relies on.
    static constexpr const char* kNames[] = {"kg", "m", "s", "A", "K", "mol", "cd", "rad"};
    std::string out;
    for (std::size_t i = 0; i < kBaseDimCount; ++i) {
        const Frac& f = dims[i];
        // Zero exponents are skipped, so a dimensionless unit renders as the empty string.
        if (f.num == 0) continue;
        if (!out.empty()) out += ' ';
        out += kNames[i];
        // An exponent of exactly 1 is left unwritten. The denominator is tested too, since 1/2
        // also has the numerator 1: it renders as "m^1/2", while -2 over 1 renders as "s^-2".
        if (f.num != 1 || f.den != 1) {
            out += '^' + std::to_string(f.num);
            if (f.den != 1) out += '/' + std::to_string(f.den);
        }
    }
    return out;
}

// The expected dimensions are written in the form that describe() returns. The offset defaults to
// zero because only the Celsius spellings have one.
struct UnitCase {
    std::string text;
    std::string dims;
    double scale;
    double offset = 0.0;
};

TEST(Units, ParsesProductsPowersPrefixesAndAliases) {
    const std::vector<UnitCase> cases = {
        // the three ways of writing a power agree
        {"m**2", "m^2", 1.0},
        {"m^2", "m^2", 1.0},
        {"m\u00B2", "m^2", 1.0},
        {"m\u00B3", "m^3", 1.0},
        {"kg\u00B7m/s\u00B2", "kg m s^-2", 1.0},
        {"kg\u22C5m\u22C5s^\u22122", "kg m s^-2", 1.0},
        {"m^(1/2)", "m^1/2", std::pow(1.0, 0.5)},
        {"m^0.5", "m^1/2", 1.0},
        {"m^( -1 / 2 )", "m^-1/2", 1.0},
        {"(m^2)^(1/2)", "m", 1.0},
        {"Hz^-1", "s", 1.0},
        {"s^0", "", 1.0},
        {"km^0", "", 1.0},
        {"m ^2", "m^2", 1.0},
        {"mm^2", "m^2", 1e-6},
        {"km^(1/2)", "m^1/2", 31.622776601683793},
        // no implicit product, but the table has the newton-metre whole
        {"N*m", "kg m^2 s^-2", 1.0},
        {"Nm", "kg m^2 s^-2", 1.0},
        // left to right: J/mol*K is J K / mol
        {"m/s/s", "m s^-2", 1.0},
        {"J/mol*K", "kg m^2 s^-2 K mol^-1", 1.0},
        {"J/(mol*K)", "kg m^2 s^-2 K^-1 mol^-1", 1.0},
        {"1/s", "s^-1", 1.0},
        {"1", "", 1.0},
        {"  1  ", "", 1.0},
        {"1^2", "", 1.0},
        {"%", "", 0.01},
        {"%/s", "s^-1", 0.01},
        // offsets and angles
        {"\u00B0C", "K", 1.0, 273.15},
        {"degC", "K", 1.0, 273.15},
        {"(\u00B0C)", "K", 1.0, 273.15},
        {"\u00B0", "rad", 0.017453292519943295},
        {"deg", "rad", 0.017453292519943295},
        {"rev", "rad", 6.283185307179586},
        {"deg/s", "s^-1 rad", 0.017453292519943295},
        {"K", "K", 1.0},
        {"mK", "K", 1e-3},
        {"K*mK", "K^2", 1e-3},
        // a whole table symbol wins over a prefixed reading
        {"min", "s", 60.0},
        {"mm", "m", 1e-3},
        {"ms", "s", 1e-3},
        {"mA", "A", 1e-3},
        {"Pa", "kg m^-1 s^-2", 1.0},
        {"cd", "cd", 1.0},
        {"mi", "m", 1609.344},
        {"mol", "mol", 1.0},
        {"mph", "m s^-1", 0.44704},
        {"mmHg", "kg m^-1 s^-2", 133.322387415},
        {"mbar", "kg m^-1 s^-2", 100.0},
        {"kg", "kg", 1.0},
        {"mg", "kg", 1e-6},
        {"kcal", "kg m^2 s^-2", 4184.0},
        {"Cal", "kg m^2 s^-2", 4184.0},
        {"kWh", "kg m^2 s^-2", 3600000.0},
        {"MHz", "s^-1", 1e6},
        {"GHz", "s^-1", 1e9},
        {"fF", "kg^-1 m^-2 s^4 A^2", 1e-15},
        {"pF", "kg^-1 m^-2 s^4 A^2", 1e-12},
        {"nH", "kg m^2 s^-2 A^-2", 1e-9},
        {"cm", "m", 0.01},
        // the three spellings of micro
        {"\u00B5s", "s", 1e-6},
        {"\u03BCs", "s", 1e-6},
        {"us", "s", 1e-6},
        {"k\u03A9", "kg m^2 s^-3 A^-2", 1000.0},
        {"kohm", "kg m^2 s^-3 A^-2", 1000.0},
        {"M\u03A9", "kg m^2 s^-3 A^-2", 1e6},
        // the ohm sign and the Kelvin sign are canonically the omega and K
        {"k\u2126", "kg m^2 s^-3 A^-2", 1000.0},
        {"\u2126", "kg m^2 s^-3 A^-2", 1.0},
        {"m\u212A", "K", 1e-3},
        {"mho", "kg^-1 m^-2 s^3 A^2", 1.0},
        // an angular velocity, not a frequency
        {"rpm", "s^-1 rad", 0.10471975511965977},
        {"rad/s", "s^-1 rad", 1.0},
        {"W/(m*K)", "kg m s^-3 K^-1", 1.0},
        {"kV/us", "kg m^2 s^-4 A^-1", 1000.0 / 1e-6},
        {"m/s^2", "m s^-2", 1.0},
        {"m * s ^-1", "m s^-1", 1.0},
    };
    for (const auto& c : cases) {
        auto u = parse_unit(c.text);
        // Stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(u.has_value()) << c.text << ": " << u.error();
        EXPECT_EQ(describe(u->dim), c.dims) << c.text;
        // The comparison is exact, with no tolerance. That is why "kV/us" has its expected scale
        // written as the division 1000.0 / 1e-6, the same steps the unit calls for.
        EXPECT_EQ(u->scale, c.scale) << c.text;
        EXPECT_EQ(u->offset, c.offset) << c.text;
    }
}

TEST(Units, RefusesWithTheReason) {
    // A malformed text is quoted whole in its message, while an unknown symbol is named alone:
    // "(foo" reports only foo. Sixty-one letters are refused for their length before any symbol is
    // looked up.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty or oversized unit"},
        {"   ", "empty or oversized unit"},
        {"\u3000\u00A0", "empty or oversized unit"},
        {std::string(61, 'm'), "empty or oversized unit"},
        {"N m", "not a unit: N m"},
        {"\u00B0F", "unknown unit: \u00B0F"},
        {"degF", "unknown unit: degF"},
        {"\u00B0C*m", "an offset unit cannot be combined with another unit"},
        {"J/\u00B0C", "an offset unit cannot be combined with another unit"},
        {"m*(degC)", "an offset unit cannot be combined with another unit"},
        {"\u00B0C^2", "an offset unit cannot be raised to a power"},
        {"(\u00B0C)^1", "an offset unit cannot be raised to a power"},
        {"(m/s", "unbalanced parenthesis"},
        {"((m)", "unbalanced parenthesis"},
        {"m/s)", "not a unit: m/s)"},
        {"/s", "not a unit: /s"},
        {")m", "not a unit: )m"},
        {"^2", "not a unit: ^2"},
        {"m*", "not a unit: m*"},
        {"m/", "not a unit: m/"},
        {"()", "not a unit: ()"},
        {"kh", "unknown unit: kh"},
        {"kNm", "unknown unit: kNm"},
        {"kt", "unknown unit: kt"},
        {"mmin", "unknown unit: mmin"},
        {"mkg", "unknown unit: mkg"},
        {"kmho", "unknown unit: kmho"},
        {"Ohm", "unknown unit: Ohm"},
        {"dB", "unknown unit: dB"},
        {"hPa", "unknown unit: hPa"},
        {"THz", "unknown unit: THz"},
        {"\u2126\u2126", "unknown unit: \u03A9\u03A9"},  // the ohm sign is read as the omega
        {"10", "not a unit: 10"},
        {"2 m", "not a unit: 2 m"},
        {"1m", "not a unit: 1m"},
        {"1.5", "not a unit: 1.5"},
        {"1_", "not a unit: 1_"},
        {"1\u00B5", "not a unit: 1\u00B5"},
        {"m2", "not a unit: m2"},
        {"m ^ 2", "not a unit: m ^ 2"},
        {"m^2^3", "not a unit: m^2^3"},
        {"m^", "not a unit: m^"},
        {"m^x", "not a unit: m^x"},
        {"m^(1/)", "not a unit: m^(1/)"},
        {"m^(+1)", "not a unit: m^(+1)"},
        {"m^(0.5)", "not a unit: m^(0.5)"},
        {"m^2.", "not a unit: m^2."},
        {"m\u2074", "not a unit: m\u2074"},
        {"m\u207B\u00B9", "not a unit: m\u207B\u00B9"},
        {" m s ", "not a unit:  m s "},  // the message keeps the text as typed
        {"m\xFF", "not a unit: m\xFF"},
        // tokenising comes before parsing: the bad character wins over "/s"
        {"/s #", "not a unit: /s #"},
        // an unknown symbol is met before the missing parenthesis
        {"(foo", "unknown unit: foo"},
        // the first failure from the left is reported
        {"foo*(m", "unknown unit: foo"},
    };
    for (const auto& [text, message] : cases) {
        auto u = parse_unit(text);
        // The error may be read only when there is no value, so a text that parses after all must
        // end the test here.
        ASSERT_FALSE(u.has_value()) << text;
        EXPECT_EQ(u.error(), message) << text;
    }
}

TEST(Units, LengthLimitCountsCharactersAfterNormalising) {
    // 60 characters pass, 61 do not; "²" counts as the two characters "^2".
    std::string sixty = "m";
    // One "m" and 29 times "*m" make 59 characters, and the last "m" makes 60. That last letter
    // turns the final factor into "mm", so there are still 30 factors and the scale is 1e-3.
    for (int i = 0; i < 29; ++i) sixty += "*m";
    sixty += "m";  // "...*mm": 60 characters
    ASSERT_EQ(sixty.size(), 60u);
    auto ok = parse_unit(sixty);
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(describe(ok->dim), "m^30");
    EXPECT_EQ(ok->scale, 1e-3);
    // One more letter would also make the unknown symbol "mmm", but the length is checked first
    // and decides the message.
    EXPECT_EQ(parse_unit(sixty + "m").error(), "empty or oversized unit");

    // After normalising, this is the micro sign, "m", "^" and "2". Fourteen further factors of
    // four characters bring it to 4 + 56 = 60. The text takes more bytes than that as UTF-8, so a
    // limit counted in bytes would refuse it.
    std::string squares = "\u00B5m\u00B2";  // 4 characters
    for (int i = 0; i < 14; ++i) squares += "*m\u00B2";  // 4 each: 60 in all
    EXPECT_TRUE(parse_unit(squares).has_value());
    // Two more characters make 62, which is over the limit although the text as typed has fewer
    // characters than that.
    EXPECT_EQ(parse_unit(squares + "*m").error(), "empty or oversized unit");
    // blanks around the text do not count
    EXPECT_TRUE(parse_unit("   " + sixty + "   ").has_value());
}

TEST(Units, OverflowingExponentsOrScalesAreNotUnits) {
    // The first rows overflow a 64-bit numerator or denominator, when exponents are added,
    // multiplied or simply read. The others leave the range of a double: km^400 would be 10^1200
    // and fm^400 would be 10^-6000, which would otherwise become infinity and zero.
    const std::vector<std::string> texts = {
        "m^9223372036854775807*m^9223372036854775807",
        "m^-9223372036854775807/m^9",
        "(m^9223372036854775807)^2",
        "m^(1/9223372036854775807)*m^(1/9223372036854775806)",
        "m^9223372036854775808",
        "km^400",
        "fm^400",
        "1/fm^21*fm^-21",
    };
    for (const auto& text : texts) {
        auto u = parse_unit(text);
        ASSERT_FALSE(u.has_value()) << text;
        // Overflow gets the message of a malformed text, quoting the unit as typed, and has no
        // wording of its own.
        EXPECT_EQ(u.error(), "not a unit: " + text);
    }
    // The extreme exponents themselves are fine while they fit.
    auto extreme = parse_unit("m^-9223372036854775807/m");
    ASSERT_TRUE(extreme.has_value()) << extreme.error();
    EXPECT_EQ(extreme->dim[1], (Frac{INT64_MIN, 1}));
    // The largest denominator is accepted on its own. Only combining it with another fraction, as
    // in the table above, overflows.
    auto tiny = parse_unit("m^(1/9223372036854775807)");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->dim[1], (Frac{1, INT64_MAX}));
}

// A unit text that is one symbol, whole or after one prefix, names its
// table entry; aliases of one unit share its name.
TEST(Units, NamedSymbol) {
    // A null symbol marks a text that must name nothing. Among these are a prefix on an entry that
    // takes none ("khp"), a prefix with no symbol ("k"), compounds and powers, and a wrong case
    // ("VAR").
    const struct {
        const char* text;
        const char* symbol;  // none: the text names no single entry
    } cases[] = {
        {"VA", "VA"},   {"kVA", "VA"},  {"MVA", "VA"}, {"var", "var"}, {"kvar", "var"}, {"kVAr", "VAr"},
        {"W", "W"},     {"mW", "W"},    {"\u00B5F", "F"}, {"\u03BCF", "F"}, {"uF", "F"}, {"min", "min"},
        {"mi", "mi"},   {"kg", "kg"},   {"k\u03A9", "\u03A9"}, {"Nm", "Nm"}, {"hp", "hp"},
        {"mkg", nullptr}, {"kh", nullptr}, {"khp", nullptr}, {"N*m", nullptr}, {"J/s", nullptr},
        {"k", nullptr}, {"", nullptr},  {"TW", nullptr}, {"kVA^2", nullptr}, {"VAR", nullptr},
    };
    for (const auto& c : cases) {
        const auto named = named_symbol(c.text);
        // Once this holds, a found name implies an expected symbol that is not null, so the
        // comparison below never reads a null pointer.
        ASSERT_EQ(named.has_value(), c.symbol != nullptr) << c.text;
        if (named) {
            EXPECT_EQ(named->symbol, c.symbol) << c.text;
        }
    }
    // Spellings of one unit differ in symbol but share a name, so the name is what tells whether
    // two units are the same. VA, var and W keep separate names, although VA and W both measure
    // power.
    EXPECT_EQ(unit_symbol("var")->name, unit_symbol("VAr")->name);
    EXPECT_EQ(unit_symbol("ohm")->name, unit_symbol("\u03A9")->name);
    EXPECT_NE(unit_symbol("VA")->name, unit_symbol("var")->name);
    EXPECT_NE(unit_symbol("VA")->name, unit_symbol("W")->name);
}

TEST(Units, EveryTableSymbolReadsAsItsEntry) {
    // symbol, prefixable: the prefixed reading "k" + symbol exists exactly when prefixable
    const std::vector<std::string> symbols = {
        "%", "A", "C", "F", "H", "J", "K", "L", "N", "S", "T", "V", "W", "g", "h", "m", "s",
        "t", "mol", "rad", "min", "day", "atm", "bar", "ohm", "mph", "cal", "Cal", "rpm", "var",
        "VAr", "mho", "mmHg", "kg", "cd", "hr", "Pa", "Hz", "\u03A9", "Wb", "eV", "Wh", "Nm",
        "ft", "mi", "yd", "hp", "yr", "VA"};
    // Catches an entry dropped from or added to the list by accident, since the loop alone would
    // pass with fewer symbols.
    ASSERT_EQ(symbols.size(), 49u);
    for (const auto& symbol : symbols) {
        auto entry = unit_symbol(symbol);
        ASSERT_TRUE(entry.has_value()) << symbol;
        auto u = parse_unit(symbol);
        ASSERT_TRUE(u.has_value()) << symbol;
        EXPECT_EQ(u->scale, entry->scale) << symbol;
        // Table entries hold whole exponents, so each parsed fraction must have the denominator 1.
        for (std::size_t i = 0; i < kBaseDimCount; ++i) EXPECT_EQ(u->dim[i], (Frac{entry->dim[i], 1})) << symbol;
        // No symbol in the list begins with G, so a text that parses here can only be the prefixed
        // reading. With k, "kg" would be found as an entry of its own and hide that "g" takes
        // prefixes.
        auto prefixed = parse_unit("G" + symbol);
        EXPECT_EQ(prefixed.has_value(), entry->prefixable) << symbol;
        if (prefixed) {
            // The prefix multiplies the entry's own scale: for "bar", 1e9 times the scale of one
            // bar.
            EXPECT_EQ(prefixed->scale, 1e9 * entry->scale) << symbol;
        }
    }
    // The lookup is exact: no plurals, no other case, and the empty text is not an entry.
    EXPECT_FALSE(unit_symbol("ohms").has_value());
    EXPECT_FALSE(unit_symbol("HZ").has_value());
    EXPECT_FALSE(unit_symbol("").has_value());

    // The loop above compares the parser with the table, so an error in the table would pass
    // there. These rows give dimensions and scales independently of it.
    const std::vector<UnitCase> dims = {
        {"F", "kg^-1 m^-2 s^4 A^2", 1.0}, {"H", "kg m^2 s^-2 A^-2", 1.0},
        {"S", "kg^-1 m^-2 s^3 A^2", 1.0}, {"T", "kg s^-2 A^-1", 1.0},
        {"V", "kg m^2 s^-3 A^-1", 1.0},   {"Wb", "kg m^2 s^-2 A^-1", 1.0},
        {"hp", "kg m^2 s^-3", 745.6998715822702}, {"eV", "kg m^2 s^-2", 1.602176634e-19},
        {"yr", "s", 31557600.0}, {"atm", "kg m^-1 s^-2", 101325.0}, {"L", "m^3", 0.001},
        {"C", "s A", 1.0}, {"day", "s", 86400.0}, {"t", "kg", 1000.0},
    };
    for (const auto& c : dims) {
        auto u = parse_unit(c.text);
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(describe(u->dim), c.dims) << c.text;
        EXPECT_EQ(u->scale, c.scale) << c.text;
    }
}

TEST(Units, ParseExponent) {
    // The result is a fraction in lowest terms with a positive denominator, so "2/-4" gives -1/2
    // and "0/-7" gives 0/1. A decimal goes the same way: "-1.50" is -150/100, which reduces to
    // -3/2. Eighteen fraction digits are the limit because 10^18 fits a 64-bit integer and 10^19
    // does not. A slash may join only whole numbers, so "1.5/2" is refused.
    const std::vector<std::pair<std::string, std::optional<Frac>>> cases = {
        {"2", Frac{2, 1}},
        {"-1", Frac{-1, 1}},
        {"+3", Frac{3, 1}},
        {"0", Frac{0, 1}},
        {"-0", Frac{0, 1}},
        {"1/2", Frac{1, 2}},
        {" -1 / 2 ", Frac{-1, 2}},
        {"2/-4", Frac{-1, 2}},
        {"-2/-4", Frac{1, 2}},
        {"4/2", Frac{2, 1}},
        {"0/-7", Frac{0, 1}},
        {"0.5", Frac{1, 2}},
        {"1.25", Frac{5, 4}},
        {"-.5", Frac{-1, 2}},
        {"2.", Frac{2, 1}},
        {"-1.50", Frac{-3, 2}},
        {"0.000000000000000001", Frac{1, 1000000000000000000}},
        {"9223372036854775807", Frac{INT64_MAX, 1}},
        {"-9223372036854775808", Frac{INT64_MIN, 1}},
        {"\u2003-3\u2003", Frac{-3, 1}},
        {"1/2/3", std::nullopt},
        {"1.5/2", std::nullopt},
        {"1/0", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"/2", std::nullopt},
        {"2/", std::nullopt},
        {"1e3", std::nullopt},
        {"x", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0.0000000000000000001", std::nullopt},  // 19 fraction digits
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"9223372036854775808.0", std::nullopt},
        // the reduced value would need 2^63 as a numerator or denominator
        {"-9223372036854775808/-1", std::nullopt},
        {"1/-9223372036854775808", std::nullopt},
        {"-9223372036854775808/2", Frac{-4611686018427387904, 1}},
    };
    for (const auto& [text, expected] : cases) {
        auto got = parse_exponent(text);
        // This does not stop the test, so one wrong case leaves the rest to run. The values are
        // then compared only when both sides have one.
        EXPECT_EQ(got.has_value(), expected.has_value()) << text;
        if (got && expected) {
            EXPECT_EQ(*got, *expected) << text << " -> " << got->num << "/" << got->den;
        }
    }
}

}  // namespace
}  // namespace vo
