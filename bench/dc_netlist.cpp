// The netlist capabilities, request text to response text through the built-in
// model: the worked example of each (read, solved and checked), a larger
// ladder with a current source, and the worst case of the exact solve: a
// Norton equivalent of up to 111 elements whose 17-digit values span 1e-300
// to 1e300, which its doubles cannot certify. Target: each worked example
// under 8 µs; the worst case, answered or refused in words, under 0.5 s.
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "request_bench.h"

namespace {

constexpr bench::NamedRequest kExamples[] = {
    {"dc_node_voltages",
     R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000"},"target":null})"},
    {"thevenin_equivalent",
     R"({"key":"thevenin_equivalent","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000","node_a":"2","node_b":"0"},"target":null})"},
    {"norton_equivalent",
     R"({"key":"norton_equivalent","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000","node_a":"2","node_b":"0"},"target":null})"},
    {"dc_node_voltages_ladder",
     R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 in 0 5; R1 in 10 1000; R2 10 out 1000; R3 out 2 1000; R4 2 0 1000; R5 In 0 10; I1 0 In 0.1"},"target":null})"},
    {"dc_node_voltages_tiny_spur",
     R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 1; R1 1 2 1; R2 2 3 1000; R3 3 4 1e-20"},"target":null})"},
};

// A value of 17 significant digits (or of one, where the text has no room
// for more) times 10^e, e from -300 to 300.
std::string wide_value(std::mt19937_64& rng, bool long_digits) {
    std::string digits = std::to_string(1 + rng() % 9);
    if (long_digits) {
        digits += ".";
        for (int i = 0; i < 16; ++i) digits += static_cast<char>('0' + rng() % 10);
    }
    return digits + "e" + std::to_string(static_cast<int>(rng() % 601) - 300);
}

// `elements` elements on about half as many nodes within the 2000 characters
// a netlist may have: a tree of resistors to ground, more resistors, two
// voltage sources and two current sources.
std::string wide_netlist(std::uint64_t seed, int elements) {
    std::mt19937_64 rng(seed);
    const int nodes = elements / 2;
    std::string text;
    int count = 0;
    auto add = [&](char kind, int a, int b) {
        if (!text.empty()) text += "; ";
        const std::size_t room = (1990 - text.size()) / static_cast<std::size_t>(elements - count);
        text += kind + std::to_string(++count) + " " + std::to_string(a) + " " + std::to_string(b) + " ";
        text += wide_value(rng, room >= 34);
    };
    for (int i = 1; i <= nodes; ++i) add('R', i, static_cast<int>(rng() % static_cast<unsigned>(i)));
    add('V', 1, 0);
    add('V', 2, 1);
    add('I', 0, 3);
    add('I', 4, 0);
    while (count < elements) {
        const int a = static_cast<int>(rng() % (nodes + 1));
        const int b = static_cast<int>(rng() % (nodes + 1));
        if (a != b) add('R', a, b);
    }
    return text;
}

std::string norton_request(const std::string& netlist) {
    return R"({"key":"norton_equivalent","inputs":{"netlist":")" + netlist + R"(","node_a":"5","node_b":"0"},"target":null})";
}

}  // namespace

int main(int argc, char** argv) {
    ee::force_model();
    for (const bench::NamedRequest& r : kExamples) bench::register_request(r.name, r.request);
    // The 70-element circuit of seed 25 is the slowest that is answered; 86
    // and 111 elements pass the work an exact solve may take and are refused.
    const std::pair<std::uint64_t, int> circuits[] = {{56, 30}, {25, 70}, {56, 86}, {56, 111}};
    for (const auto& [seed, elements] : circuits)
        bench::register_request("norton_wide_" + std::to_string(elements) + "_" + std::to_string(seed),
                                norton_request(wide_netlist(seed, elements)))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return bench::run(argc, argv);
}
