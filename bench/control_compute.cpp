// Control capabilities whose procedures run many runtime operations on floats
// and complex numbers, request text to response text through the built-in
// model: the closed-loop poles of a quartic (a double pole pair, so the root
// finder runs all its sweeps), the Routh array, the phase margin and the
// second-order step response. Target: each at least 5x faster than with every
// operation taking the hooks and the complex promotion of the full path.
#include "request_bench.h"

constexpr bench::NamedRequest kExamples[] = {
    {"closed_loop_poles_quartic",
     R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 10, 35, 50, 24"},"target":null})"},
    {"routh_hurwitz", R"({"key":"routh_hurwitz","inputs":{"coefficients":"1, 2, 3, 4, 5"},"target":null})"},
    {"phase_margin", R"({"key":"phase_margin","inputs":{"num":"4","den":"1, 2, 0"},"target":null})"},
    {"second_order_step", R"({"key":"second_order_step","inputs":{"zeta":"0.5","wn":"4 rad/s"},"target":null})"},
};

int main(int argc, char** argv) { return bench::run_requests(kExamples, argc, argv); }
