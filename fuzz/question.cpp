// Questions in words, read and answered as the Ask box does.
#include "fuzz_support.h"
#include "vo/ask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vo::ask_question(ee::model(), fuzz::text_of(data, size)).dump();
    return 0;
}
