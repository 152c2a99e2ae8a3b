#pragma once
// Input coercion: a user's value turned into the typed argument its input
// declares. Forgiving about the shape of a text (brackets or none, commas,
// semicolons or blanks, "A-B 4" or "A B 4"), strict about its content.
// Also the display texts that every input message quotes a value with.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vo/coerced.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo {

// Why coercion refused a value. Without a message the value has the wrong
// shape for the type; the caller then says what it expected.
struct CoerceFailure {
    std::optional<std::string> message;   // starts with the input's name, no final stop
};

std::expected<CoercedArg, CoerceFailure> coerce_input(const InputSpec& spec, const InputValue& value);

// One finite number from any input value, not below the normal doubles; the
// failure message names the input.
std::expected<double, std::string> read_input_number(const InputValue& value, std::string_view name);

// Whether x, read from the number text `typed`, has lost its digits below the
// normal doubles: x is subnormal, or x is 0 though the text names a number
// that is not ("1e-400"). A 0 typed as 0 ("0", "-0.0") has lost nothing; an
// empty text stands for a number given as a double.
bool lost_below_doubles(double x, std::string_view typed);
// The same for a number typed in a unit, `si` its SI value once `offset` was
// added: an offset that brings a value to 0 ("-273.15 degC") loses nothing.
bool si_lost_below_doubles(double si, double offset, std::string_view typed);

// The items of a JSON array (numbers and strings as at the top of a request),
// or the keys of a JSON object as texts; none for anything else.
std::optional<std::vector<InputValue>> as_value_list(const InputValue& value);

// How messages show a value: text quoted, numbers bare, None / True / False;
// a text or list longer than kQuotedLength characters is cut there with "…".
std::string input_value_repr(const InputValue& value);
// A text as a message quotes it: cut after kQuotedLength characters with "…",
// so that refusing a huge text never makes a huge message.
inline constexpr std::size_t kQuotedLength = 80;
std::string quoted_prefix(std::string_view text);
// The same, but a text unquoted.
std::string input_value_text(const InputValue& value);
std::string json_value_repr(const Json& value);
// " (it holds U+200B, which a number cannot hold)": the first character of the
// value as typed that neither prints nor is white space, named by its code
// point for a refusal that quotes the value; empty when there is none.
std::string hidden_character_note(const InputValue& value, std::string_view what);

// INVALID_INPUT for a physical input whose number or unit cannot be read.
Response response_unreadable_quantity(std::string_view name, const InputValue& value, std::string_view kind_name,
                                      const QuantityKind& kind);

// INVALID_INPUT for a number that is not finite: one typed as digits is
// named as typed, past the largest double; "inf", "nan" and the like are not
// finite numbers.
Response response_not_finite(std::string_view name, const InputValue& value);
Response response_beyond_si(std::string_view name, const InputValue& value, const QuantityKind& kind);
// INVALID_INPUT for a number that is not zero as typed but lies below the
// normal doubles: in the kind's SI unit when there is a kind, else as it stands.
Response response_below_doubles(std::string_view name, const InputValue& value, const QuantityKind* kind);

// The kind other than `own`, of the same dimensions, whose canonical unit the
// unit text names ("kVA" names the apparent power beside a real power in W);
// none when the text names a unit of `own` or of no such kind. The dimensions
// let such a unit through, but its number is another quantity.
const QuantityKind* kind_named_by_unit(const Engine& engine, const QuantityKind& own, std::string_view unit);

// INVALID_INPUT for a physical input whose unit does not fit its kind: of
// other dimensions, or of another kind of the same dimensions; none when it
// fits. `text` is the unit's text as the message shows it.
std::optional<Response> refuse_unit(const Engine& engine, std::string_view name, const QuantityKind& kind,
                                    const Unit& unit, std::string_view text);

}  // namespace vo
