// Questions in words, read and answered as the Ask box does.
#include "fuzz_support.h"
#include "vo/ask.h"

// The first question builds the model, its search index and the reader's
// tables, which takes over a second under the sanitizers; building them here
// keeps that one-time cost out of the first input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)vo::ask_question(ee::model(), "Convert 3 + 4j to polar form.").dump();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vo::ask_question(ee::model(), fuzz::text_of(data, size)).dump();
    return 0;
}
