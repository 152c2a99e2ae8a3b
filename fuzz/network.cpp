// Resistor network expressions, through the capability that reads one.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Form forms[] = {{"resistor_network", {"network"}}};
    fuzz::compute_form(forms, fuzz::text_of(data, size));
    return 0;
}
