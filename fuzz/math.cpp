// Typed math text, read into an expression and printed back.
#include "fuzz_support.h"
#include "vo/sym.h"
#include "vo/symparse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto expr = vo::parse_math_text(fuzz::text_of(data, size));
    if (expr) (void)vo::expr_to_string(**expr);
    return 0;
}
