// Coefficient lists and matrices written as text, through the control and
// linear-system capabilities that read them.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Form forms[] = {
        {"closed_loop_poles", {"num", "den"}},
        {"routh_hurwitz", {"coefficients"}},
        {"gain_margin", {"num", "den"}},
        {"phase_margin", {"num", "den"}},
        {"bode_point", {"num", "den", "w"}},
        {"steady_state_error", {"num", "den", "input"}},
        {"state_space_to_tf", {"A", "B", "C", "D"}},
        {"controllability_observability", {"A", "B", "C"}},
        {"nodal_voltages", {"A", "b"}},
        {"mesh_currents", {"A", "b"}},
    };
    fuzz::compute_form(forms, fuzz::text_of(data, size));
    return 0;
}
