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

// One finite number from any input value; the failure message names the input.
std::expected<double, std::string> read_input_number(const InputValue& value, std::string_view name);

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

// INVALID_INPUT for a physical input whose number or unit cannot be read.
Response response_unreadable_quantity(std::string_view name, const InputValue& value, std::string_view kind_name,
                                      const QuantityKind& kind);

// INVALID_INPUT for a physical input whose unit is of another dimension than
// its kind's; unit is the unit's text as the message shows it.
Response response_wrong_unit(std::string_view name, const QuantityKind& kind, std::string_view unit);

}  // namespace vo
