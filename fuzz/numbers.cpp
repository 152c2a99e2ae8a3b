// Numbers and lists written as text: every input type the engine coerces,
// then turned into the runtime value a procedure receives.
#include "fuzz_support.h"
#include "vo/coerce.h"
#include "vo/pyboundary.h"
#include "vo/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const types[] = {"number", "integer", "boolean", "choice", "vector", "matrix", "edges", "text"};
    std::string_view text = fuzz::text_of(data, size);
    if (text.empty()) return 0;
    const unsigned pick = static_cast<unsigned char>(text[0]);
    text.remove_prefix(1);
    vo::InputSpec spec;
    spec.symbol = "x";
    spec.kind = "number";
    // With eight types the low three bits choose the type, and the top bit separately turns on the
    // length limits below. The byte 0x84, for example, gives a vector of 1 to 30 entries.
    spec.type_name = types[pick % std::size(types)];
    spec.type = vo::input_type_of(spec.type_name);
    // Set for every type to keep the setup uniform.
    spec.choices = {"step", "ramp", "to_gray"};
    if (pick & 0x80) {
        spec.min_length = 1;
        spec.max_length = 30;
    }
    (void)vo::parse_float_text(text);
    const vo::InputValue value = vo::InputValue::text(std::string(text));
    (void)vo::input_value_repr(value);
    // Text that does not coerce is an ordinary result here; only an accepted argument goes on to a
    // runtime value and JSON.
    const auto arg = vo::coerce_input(spec, value);
    if (arg) (void)vo::value_to_json(vo::input_to_value(*arg));
    return 0;
}
