// Boolean expressions, assignments and minterm lists, through the logic
// capabilities that read them.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Form forms[] = {
        {"boolean_evaluate", {"expression", "values"}},
        {"boolean_equivalence", {"expression1", "expression2"}},
        {"truth_table_sop", {"expression"}},
        {"minterms_to_sop", {"minterms", "variables"}},
    };
    fuzz::compute_form(forms, fuzz::text_of(data, size));
    return 0;
}
