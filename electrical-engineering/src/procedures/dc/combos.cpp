// Series and parallel combinations of component value lists.
//
// [SECTION] validate_component_list
// [SECTION] combine_components: the shared body
// [SECTION] combination_check: the shared self-check
// [SECTION] the six capabilities
//
// The body sums from left to right with plain additions, one work unit
// each, unlike the runtime's sum(), which compensates float additions and
// charges none for them; the check sums exactly, so the two may differ in
// the last place.
#include "procedures/dc/combos.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/printing.h"
#include "vo/pybuiltins.h"
#include "vo/pyfmt.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"
#include "vo/units.h"
#include "vo/utf8.h"

namespace ee {
namespace {

using vo::Value;

enum class Rule { Sum, Reciprocal };

Value length_of(const Value& x) { return vo::unwrap(vo::py_len(x)); }

Value exact_sum(const Value& items) { return vo::unwrap(vo::py_math_fsum(items)); }

}  // namespace

// [SECTION] validate_component_list

Value validate_component_list(const Value& values, const Value& noun) {
    const Value n = length_of(values);
    if (n < Value(2)) refuse("give at least two " + vo::unwrap(vo::py_format(noun, "")).as_str());
    for (const Value& v : items_of(values)) {
        bool ok = vo::truthy(vo::math::isfinite(v));
        if (ok) ok = Value(0) < v;
        if (ok) continue;
        const Value s(std::string("s"));
        const bool plural = vo::truthy(vo::unwrap(vo::py_call_method(noun, "endswith", {&s, 1})));
        const Value singular = plural ? vo::unwrap(vo::py_slice(noun, std::nullopt, -1, std::nullopt)) : noun;
        refuse("every " + vo::unwrap(vo::py_format(singular, "")).as_str() + " must be a positive finite number");
    }
    return Value::none();
}

// [SECTION] combine_components

namespace {

struct Member {
    const char* value_input;  // "R", "L" or "C"
    const char* noun;         // plural, for the messages
    Rule rule;
    const char* quantity;     // a "unit" output unless "resistance"
    const char* si_unit;      // the SI unit of the quantity, which a given unit must match in kind
};

// The unit given beside the values is handed back with the answer, so it must
// be a unit of the quantity: a capacitance in ohm, or a text that is no unit,
// would stand beside a number it does not describe. Nor may it hold a
// character that does not print as itself (a control, a direction mark, a
// line separator), which the answer would carry hidden: that one is named by
// its code point. The text itself is not quoted, as it may hold characters
// that would show otherwise than they read.
void check_given_unit(const Value& given, const Member& m) {
    const std::string must = fmt::format("unit must be a unit of {}, such as {}, m{}, u{} or n{}", m.quantity,
                                         m.si_unit, m.si_unit, m.si_unit, m.si_unit);
    if (given.is_str()) {
        const std::string_view text = given.as_str();
        for (std::size_t pos = 0; pos < text.size();)
            if (const char32_t c = vo::text::next_char(text, pos); !vo::text::is_printing(c))
                refuse(must + ": it holds " + vo::text::code_point_name(c) + ", which a unit cannot hold");
        const auto unit = vo::parse_unit(text);
        const auto own = vo::parse_unit(m.si_unit);
        if (unit && own && unit->dim == own->dim && unit->offset == 0.0) return;
    }
    refuse(must);
}

Value combine_components(const Value& kwargs, const Member& m) {
    const Value values = item(kwargs, m.value_input);
    validate_component_list(values, Value(std::string(m.noun)));
    const std::vector<Value> items = items_of(values);
    Value equivalent;
    if (m.rule == Rule::Sum) {
        // A sum of positive values passes the doubles only where it lies
        // past them.
        const bool ohms = std::string_view(m.quantity) == "resistance";
        equivalent = running_sum(items);
        equivalent = beyond_refused(equivalent, equivalent, "equivalent", ohms ? "ohm" : "");
    } else {
        // The reciprocals in units of the largest one's power of two.
        int e = 0;
        const std::vector<Value> reciprocals = reciprocals_in_units(items, e);
        Value s = running_sum(reciprocals);
        equivalent = times_two_to(Value(1.0) / s, -e);
    }
    const Value count = vo::unwrap(vo::py_float(length_of(values)));
    if (std::string_view(m.quantity) == "resistance") return dict_of({{"equivalent"_key, equivalent}, {"count"_key, count}});
    const Value key = "unit"_key;
    const Value given = vo::unwrap(vo::py_call_method(kwargs, "get", {&key, 1}));
    if (vo::truthy(given)) check_given_unit(given, m);
    const Value unit = vo::truthy(given) ? given : Value(std::string("the unit of the inputs"));
    return dict_of({{"equivalent"_key, equivalent}, {"count"_key, count}, {"unit"_key, unit}});
}

// [SECTION] combination_check

// The equivalent against an exact sum (or the reciprocal rule's e * sum(1/x)
// = 1), plus how far the count is from the number of values.
Value combination_check(const Value& inputs, const Value& outputs, const Member& m) {
    const Value v = item(inputs, m.value_input);
    const Value e = item(outputs, "equivalent");
    Value first;
    if (m.rule == Rule::Sum) {
        Value gap = e - exact_sum(v);
        first = magnitude(gap) / exact_sum(v);
    } else {
        std::vector<Value> shares;
        for (const Value& x : items_of(v)) shares.push_back(e / x);
        Value total = exact_sum(vo::new_list(std::move(shares)));
        first = magnitude(total - Value(1.0));
    }
    const Value get_args[] = {"count"_key, length_of(v)};
    const Value given = vo::unwrap(vo::py_call_method(outputs, "get", get_args));
    Value count_gap = given - length_of(v);
    Value second = magnitude(count_gap);
    return first + second;
}

constexpr Member kSeriesResistance{"R", "resistors", Rule::Sum, "resistance", "ohm"};
constexpr Member kParallelResistance{"R", "resistors", Rule::Reciprocal, "resistance", "ohm"};
constexpr Member kSeriesInductance{"L", "inductors", Rule::Sum, "inductance", "H"};
constexpr Member kParallelInductance{"L", "inductors", Rule::Reciprocal, "inductance", "H"};
constexpr Member kSeriesCapacitance{"C", "capacitors", Rule::Reciprocal, "capacitance", "F"};
constexpr Member kParallelCapacitance{"C", "capacitors", Rule::Sum, "capacitance", "F"};

}  // namespace

// [SECTION] the six capabilities

// A body and a check that run the shared routines with one member's parameters.
#define EE_COMBINATION(name, member)                                                        \
    Value name(std::span<const Value> args) { return combine_components(args[0], member); } \
    Value name##_check(const Value& inputs, const Value& outputs) {                         \
        return combination_check(inputs, outputs, member);                                  \
    }

EE_COMBINATION(series_resistance, kSeriesResistance)
EE_COMBINATION(parallel_resistance, kParallelResistance)
EE_COMBINATION(series_inductance, kSeriesInductance)
EE_COMBINATION(parallel_inductance, kParallelInductance)
EE_COMBINATION(series_capacitance, kSeriesCapacitance)
EE_COMBINATION(parallel_capacitance, kParallelCapacitance)

#undef EE_COMBINATION

}  // namespace ee
