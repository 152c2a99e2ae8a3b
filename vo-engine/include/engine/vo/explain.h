#pragma once
// Worded explanations of a result: templates with {in:NAME}, {out:NAME},
// {val:NAME} and {unit:NAME} placeholders filled from a JSON record of the
// computation's inputs and outputs. A template that does not fill completely
// gives nothing, so the caller can fall back to another one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

class Json;

// values: {"inputs": {NAME: {"value": ..., "unit": ...}}, "outputs": {...}}.
// A placeholder whose value is a Boolean writes its name ("stable") when true
// and "not" before it ("not stable") when false; two of them joined by " and "
// read as one phrase ("neither controllable nor observable", "controllable,
// but not observable"). {if:NAME} ... {end:NAME} keeps its text only when the
// Boolean NAME holds, or the number NAME is above 0; {unless:NAME} ...
// {end:NAME} only when it does not. An "a" or "an" right before a placeholder
// follows the text written there. An entry marked "left_out": true (an output
// left out below the doubles) drops each sentence that needs it, and the
// others stand; a template whose every sentence needs one gives nothing.
std::optional<std::string> explain_fill(std::string_view tmpl, const Json& values);

// A placeholder read from the text right after its "{".
struct ExplainPlaceholder {
    std::string_view prefix;  // "in", "out", "val", "unit", "if", "unless" or "end"
    std::string_view name;
    std::size_t length;       // of prefix ":" name "}", counted after the "{"
};
std::optional<ExplainPlaceholder> explain_split_placeholder(std::string_view after_brace);

// Whether a JSON value is a complex number's record: {"re": x, "im": y}
// and nothing else.
bool is_complex_record(const Json& value);

// One JSON value as explanation text; nothing for null (also nested).
std::optional<std::string> explain_format_value(const Json& value);

}  // namespace vo
