#pragma once
// Unit texts as users type them ("4.7 kΩ", "9.81 m/s²", "25 °C") read into a
// scale to SI, an offset and eight exact dimension exponents. Pure functions
// over constant tables: safe to call from any thread.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// An exact exponent: lowest terms, positive denominator, so equal exponents
// always have equal fields and comparing dimensions is comparing integers.
struct Frac {
    std::int64_t num = 0;
    std::int64_t den = 1;
    friend bool operator==(const Frac&, const Frac&) = default;
};

// Base dimensions, in the order of every exponent array.
enum class BaseDim : std::size_t { Mass, Length, Time, Current, Temperature, Amount, Luminous, Angle };
inline constexpr std::size_t kBaseDimCount = 8;

using Dims = std::array<Frac, kBaseDimCount>;

// A parsed unit: a number x in it is x * scale + offset in SI (the offset is
// left out for a difference kind). Only degrees Celsius has an offset.
// When the scale is exactly a power of ten as written (SI prefixes, "%", "L",
// "g", "bar", "t", their products and whole powers), `power_of_ten` holds
// it, so that a decimal typed in the unit can be shifted instead of multiplied.
struct Unit {
    Dims dim{};
    double scale = 1.0;
    double offset = 0.0;
    std::optional<int> power_of_ten = 0;
};

// A number typed in `unit`, in SI units before the offset. In a unit that is a
// power of ten the decimal `literal` (as typed, or empty when the number came
// as a double) is shifted by that power and rounded once, so "86" in mV is the
// double nearest 0.086, as "0.086" in V is; a double is shifted with one
// rounding too. Any other unit multiplies the number by its scale.
double scaled_to_si(const Unit& unit, double number, std::string_view literal = {});

// One entry of the fixed symbol table.
struct UnitSymbol {
    std::string_view symbol;
    std::array<int, kBaseDimCount> dim;
    double scale;
    bool prefixable;        // whether an SI prefix may stand before it
    std::string_view name;  // the unit it spells: "var" and "VAr" are one unit
};

// Reads a unit text; on failure the error is the user-facing reason
// ("not a unit: N m", "unknown unit: degF", "unbalanced parenthesis", ...).
std::expected<Unit, std::string> parse_unit(std::string_view text);

// The product of two units without offsets, or their quotient when `divide`;
// none where an exponent or the scale leaves what a unit can hold.
std::optional<Unit> combine_units(const Unit& left, const Unit& right, bool divide);

// The table entry whose symbol is exactly this text (case-sensitive), or none.
std::optional<UnitSymbol> unit_symbol(std::string_view symbol);

// The table entry that a unit text names by itself, as a whole symbol or after
// one SI prefix ("kVA" names "VA"); none for a product, a power or a text
// that is no symbol.
std::optional<UnitSymbol> named_symbol(std::string_view text);

// A unit written out in lower-case words, singular: "ampere", "milliampere",
// "kilohm" (a prefix's last vowel may be dropped before a name that starts
// with one). Names of several words and a prefix before a name that takes
// none are not read.
std::optional<Unit> unit_spelled(std::string_view name);

// "2", "-1", "1/2", " 2 / -4 ", "0.5", "-.5": an exact reduced fraction, or none.
std::optional<Frac> parse_exponent(std::string_view text);

}  // namespace vo
