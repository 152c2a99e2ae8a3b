// The two capabilities built on the two-level minimiser, request text to
// response text through the built-in model: each worked example and a
// four-variable function with don't-cares whose cover needs the search.
// Target: each worked example under 30 µs.
#include "request_bench.h"

constexpr bench::NamedRequest kExamples[] = {
    {"minterms_to_sop", R"({"key":"minterms_to_sop","inputs":{"minterms":"0, 1, 2, 5, 6, 7","variables":"3"},"target":null})"},
    {"truth_table_sop", R"({"key":"truth_table_sop","inputs":{"expression":"A·B + A·B' + A'·B"},"target":null})"},
    {"minterms_to_sop_four_with_dont_cares",
     R"({"key":"minterms_to_sop","inputs":{"minterms":"0, 2, 5, 7, 8, 10, 13, 15","variables":"4","dont_cares":"1, 6, 12"},"target":null})"},
    {"truth_table_sop_four",
     R"({"key":"truth_table_sop","inputs":{"expression":"(A + B')·(C ^ D) + A'·B·C'"},"target":null})"},
};

int main(int argc, char** argv) { return bench::run_requests(kExamples, argc, argv); }
