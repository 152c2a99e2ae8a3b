// Unit texts and numbers written with a unit.
#include "fuzz_support.h"
#include "vo/units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    (void)vo::parse_unit(text);
    (void)vo::parse_exponent(text);
    const auto split = vo::split_number_unit(vo::InputValue::text(std::string(text)), "ohm");
    // The parse_unit call above got the whole text, any number included; this one gets only the
    // unit part, and only when the split succeeds.
    if (split) (void)vo::parse_unit(split->unit);
    return 0;
}
