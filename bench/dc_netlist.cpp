// The netlist capabilities, request text to response text through the built-in
// model: the worked example of each (read, solved and checked), and a larger
// ladder with a current source. Target: each worked example under 8 µs.
#include "request_bench.h"

constexpr bench::NamedRequest kExamples[] = {
    {"dc_node_voltages",
     R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000"},"target":null})"},
    {"thevenin_equivalent",
     R"({"key":"thevenin_equivalent","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000","node_a":"2","node_b":"0"},"target":null})"},
    {"norton_equivalent",
     R"({"key":"norton_equivalent","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000","node_a":"2","node_b":"0"},"target":null})"},
    {"dc_node_voltages_ladder",
     R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 in 0 5; R1 in 10 1000; R2 10 out 1000; R3 out 2 1000; R4 2 0 1000; R5 In 0 10; I1 0 In 0.1"},"target":null})"},
};

int main(int argc, char** argv) { return bench::run_requests(kExamples, argc, argv); }
