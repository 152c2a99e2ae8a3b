// Netlist texts, through the capabilities that read one.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte modulo three picks a row: the character '1' is 49, so it picks
    // thevenin_equivalent and its three text inputs.
    static const fuzz::Form forms[] = {
        {"dc_node_voltages", {"netlist"}},
        {"thevenin_equivalent", {"netlist", "node_a", "node_b"}},
        {"norton_equivalent", {"netlist", "node_a", "node_b"}},
    };
    fuzz::compute_form(forms, fuzz::text_of(data, size));
    return 0;
}
