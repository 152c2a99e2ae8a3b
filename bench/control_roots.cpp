// Roots in the control capabilities, request text to response text through
// the built-in model: plain roots, which the doubles certify, beside roots
// that only the refinement on the coefficients as typed certifies. The
// CPython side, numpy.roots of the same quartic, is bench/python/roots.py.
// Target: the plain rows no slower than before the certificate (the exact
// work runs only for the clustered rows), and the unsettled row refused
// within 0.5 s.
#include "request_bench.h"

constexpr bench::NamedRequest kExamples[] = {
    // (s+1)(s+2)(s+3)(s+4): K = 0 leaves den itself.
    {"poles_plain_quartic",
     R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 10, 35, 50, 24","K":"0"},"target":null})"},
    {"poles_worked_example", R"({"key":"closed_loop_poles","inputs":{"num":"10","den":"1, 6, 5, 0"},"target":null})"},
    {"gain_margin_4_over_s_plus_1_cubed",
     R"({"key":"gain_margin","inputs":{"num":"4","den":"1, 3, 3, 1"},"target":null})"},
    {"phase_margin_4_over_s_plus_1_cubed",
     R"({"key":"phase_margin","inputs":{"num":"4","den":"1, 3, 3, 1"},"target":null})"},
    // Uncertified in doubles: a double pole pair, and (s + 0.1)^4 typed with
    // a constant the doubles round.
    {"poles_double_pair",
     R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 10, 35, 50, 24"},"target":null})"},
    {"poles_cluster_typed",
     R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 0.4, 0.06, 0.004, -0.9999"},"target":null})"},
    {"poles_cluster_gain",
     R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 4, 6, 4, 1","K":"1e-20"},"target":null})"},
    // Gain crossovers that the refinement cannot settle: refused in words
    // once its work passes the bound, within half a second.
    {"phase_margin_unsettled_refused",
     R"({"key":"phase_margin","inputs":{"num":"1, 0","den":"1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -2e+206, 4e+103, -2.0"},"target":null})"},
};

int main(int argc, char** argv) { return bench::run_requests(kExamples, argc, argv); }
