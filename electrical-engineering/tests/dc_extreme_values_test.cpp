// The DC capabilities at the edges of the doubles: values up to the largest
// double and down to the least normal one, sources of 1e300 V beside 1e154 V,
// and infinities reached inside a computation from finite inputs. Each
// request runs in a child process, so that a crash fails its own case and
// not the suite. Every request ends in an answer or a refusal in words that
// names what cannot be carried; never a crash, never an internal error. An
// answer is measured against the exact solution of the circuit as typed, and
// a refusal for a value past the doubles is true of that exact solution.
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "procedure_support.h"
#include "vo/json.h"
#include "vo/response.h"
#include "sweep_sample.h"

namespace ee::proc_test {
namespace {

// How a request ended in its child: the response as JSON, or how the child
// died (a signal, or no response at all).
struct ChildEnd {
    std::optional<vo::Json> response;
    std::string death;

    std::string outcome() const { return response ? std::string(response->find("outcome")->as_string()) : death; }
    std::string message() const { return response ? std::string(response->find("message")->as_string()) : death; }
};

// The request answered by the engine in a forked child under a time limit of
// its own; the model is loaded first, so every child shares it.
ChildEnd answer_in_child(const std::string& request) {
    static const bool loaded = [] {
        (void)compute_request(R"({"key": "series_resistance", "inputs": {"R": [1, 2]}})");
        return true;
    }();
    (void)loaded;
    int fds[2];
    if (pipe(fds) != 0) return {std::nullopt, "no pipe"};
    const pid_t pid = fork();
    if (pid < 0) return {std::nullopt, "no fork"};
    if (pid == 0) {
        close(fds[0]);
        alarm(60);
        const std::string text = vo::response_to_json(compute_request(request)).dump();
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0) _exit(3);
            written += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return {std::nullopt, "CRASH: signal " + std::to_string(WTERMSIG(status))};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {std::nullopt, "CRASH: no response"};
    auto parsed = vo::parse_json(text);
    if (!parsed) return {std::nullopt, "CRASH: unreadable response"};
    return {std::move(*parsed), ""};
}

// An output of a response as a double: a number, or one entry of a dict output.
std::optional<double> extreme_output(const vo::Json& response, const std::string& name, const std::string& entry = "") {
    const vo::Json* values = response.find("values");
    if (!values) return std::nullopt;
    for (const vo::Json& v : values->as_array()) {
        if (v.as_array()[0].as_string() != name) continue;
        const vo::Json& value = v.as_array()[1];
        const vo::Json* leaf = entry.empty() ? &value : value.find(entry);
        if (!leaf || !leaf->is_number()) return std::nullopt;
        return std::strtod(std::string(leaf->number_text()).c_str(), nullptr);
    }
    return std::nullopt;
}

// The numbers of a list output.
std::vector<double> extreme_list(const vo::Json& response, const std::string& name) {
    std::vector<double> out;
    const vo::Json* values = response.find("values");
    if (!values) return out;
    for (const vo::Json& v : values->as_array()) {
        if (v.as_array()[0].as_string() != name || !v.as_array()[1].is_array()) continue;
        for (const vo::Json& leaf : v.as_array()[1].as_array())
            out.push_back(leaf.is_number() ? std::strtod(std::string(leaf.number_text()).c_str(), nullptr) : NAN);
    }
    return out;
}

// Whether a double is within a part in 1e9 of the exact value (0 only for 0).
bool extreme_close(double got, const mpq_class& exact) {
    if (exact == 0) return got == 0.0;
    if (!std::isfinite(got)) return false;
    const mpq_class error = abs(mpq_class(got) - exact);
    return error <= abs(exact) * mpq_class(1, 1000000000);
}

// Whether an exact value is one the doubles cannot carry: past the largest
// double, or not 0 and below the normal ones.
bool beyond_doubles(const mpq_class& exact) { return std::isinf(nearest_double(exact)); }
bool below_doubles(const mpq_class& exact) { return exact != 0 && std::fabs(nearest_double(exact)) < DBL_MIN; }

// A number of a solved answer against its exact value: within a part in 1e9,
// or, where the exact value lies below the normal doubles, left out (none)
// with the message naming it as `named`.
bool kept_or_named(std::optional<double> got, const mpq_class& exact, const std::string& message,
                   const std::string& named) {
    if (!got && below_doubles(exact))
        return message.find(named + " is below the smallest normal double") != std::string::npos;
    return extreme_close(got.value_or(NAN), exact);
}

// One request of the table: it ends SOLVED, or refused with a message that
// holds `words` (the name of what cannot be carried).
struct ExtremeCase {
    const char* what;
    const char* request;
    const char* outcome;
    const char* words;
};

const ExtremeCase kExtremeCases[] = {
    {"Norton: In in range, Rn past the largest double (the reported SIGFPE)",
     R"({"key": "norton_equivalent", "inputs": {"netlist": "R3 1 4 1e308; I4 0 4 1000; R5 4 0 1e308; R8 3 1 1", "node_a": "3", "node_b": "0"}})",
     "OUT_OF_SCOPE", "the Norton resistance Rn is beyond the largest number"},
    {"Thevenin of the same circuit names its voltage",
     R"({"key": "thevenin_equivalent", "inputs": {"netlist": "R3 1 4 1e308; I4 0 4 1000; R5 4 0 1e308; R8 3 1 1", "node_a": "3", "node_b": "0"}})",
     "OUT_OF_SCOPE", "the Thevenin voltage is beyond the largest number"},
    {"Norton: two resistors at the largest double in series",
     R"({"key": "norton_equivalent", "inputs": {"netlist": "R1 1 0 1.7976931348623157e308; R2 1 2 1.7976931348623157e308; I1 0 2 1e-300", "node_a": "2", "node_b": "0"}})",
     "OUT_OF_SCOPE", "the Norton resistance Rn is beyond the largest number"},
    {"Norton: 1e308 beside 9e307 in series, a current source between",
     R"({"key": "norton_equivalent", "inputs": {"netlist": "R1 1 0 10; R2 2 1 1e308; R3 3 2 9e307; R4 4 3 2; R5 5 4 8e-9; I6 4 2 -47", "node_a": "5", "node_b": "1"}})",
     "OUT_OF_SCOPE", "the Norton resistance Rn is beyond the largest number"},
    {"Norton: In past the doubles from a Thevenin pair within them is named",
     R"({"key": "norton_equivalent", "inputs": {"netlist": "R1 1 0 1e-143; R2 2 0 5; R3 3 0 1000; R4 1 0 7e-254; V5 0 3 4e271", "node_a": "1", "node_b": "3"}})",
     "OUT_OF_SCOPE", "In is beyond the largest number"},
    {"Norton: 1e307 in series stays within the doubles",
     R"({"key": "norton_equivalent", "inputs": {"netlist": "R1 1 0 1e307; R2 2 1 1e307; I1 0 2 3", "node_a": "2", "node_b": "0"}})",
     "SOLVED", ""},
    {"Norton: the largest double in parallel with 5 ohm",
     R"({"key": "norton_equivalent", "inputs": {"netlist": "R1 1 0 1.7976931348623157e308; R2 1 0 5", "node_a": "1", "node_b": "0"}})",
     "SOLVED", ""},
    {"Thevenin: 1e308 A into 1e308 ohm, a voltage past the doubles",
     R"({"key": "thevenin_equivalent", "inputs": {"netlist": "R1 1 0 1e308; I2 0 1 1e308", "node_a": "1", "node_b": "0"}})",
     "OUT_OF_SCOPE", "the Thevenin voltage is beyond the largest number"},
    {"node voltages: 1e300 V beside 1e154 V (the reported internal error)",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1e300; V2 8 2 1e154; R10 2 8 1; R13 1 2 1"}})",
     "SOLVED", ""},
    {"node voltages: 9e307 V beside 1e154 V",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 9e307; V2 8 2 1e154; R10 2 8 1; R13 1 2 1"}})",
     "SOLVED", ""},
    {"node voltages: a power of 1e308 W",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1e154; R1 1 0 1"}})",
     "SOLVED", ""},
    {"node voltages: a power past the doubles is named",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1e155; R1 1 0 1"}})",
     "OUT_OF_SCOPE", "power_delivered is beyond the largest number"},
    {"node voltages: the largest double across a series pair",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "V1 1 0 1.7976931348623157e308; R1 1 2 1; R2 2 0 1"}})",
     "OUT_OF_SCOPE", "power_delivered is beyond the largest number"},
    {"node voltages: sources' powers past the doubles that cancel to 4/3 W",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "R1 1 0 3; I2 1 0 1e308; V5 1 0 2"}})",
     "SOLVED", ""},
    {"node voltages: the largest double in amperes beside 3 V, a power of 9e-308 W",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "R1 1 0 1e308; I2 1 0 1.7976931348623157e308; V3 1 0 3"}})",
     "SOLVED", ""},
    {"node voltages: a node past the doubles is named",
     R"({"key": "dc_node_voltages", "inputs": {"netlist": "I1 0 1 1e308; R1 1 0 1e308"}})",
     "OUT_OF_SCOPE", "entry \"1\" of node_voltages (the voltage of node 1) is beyond the largest number"},
    {"mesh currents: unknowns of about 1, -1 and 1e300 beside entries of 1e-300 and 1e300",
     R"({"key": "mesh_currents", "inputs": {"A": [[1e-300, 1, 1], [1, 1e300, 1], [1, 1, 1e-300]], "b": [1e300, 1, 1]}})",
     "SOLVED", ""},
    {"nodal voltages: b at the largest double",
     R"({"key": "nodal_voltages", "inputs": {"A": [[-3]], "b": [1.7976931348623157e308]}})",
     "SOLVED", ""},
    {"nodal voltages: an unknown past the doubles is named",
     R"({"key": "nodal_voltages", "inputs": {"A": [[1e-300, 0], [0, 1]], "b": [1e300, 1]}})",
     "OUT_OF_SCOPE", "entry 1 of voltages (the voltage of node 1) is beyond the largest number"},
    {"maximum power: Rth of 1e308 ohm, a power within the doubles",
     R"({"key": "max_power_transfer", "inputs": {"Vth": 1e200, "Rth": 1e308}})",
     "SOLVED", ""},
    {"maximum power: the largest double as Rth",
     R"({"key": "max_power_transfer", "inputs": {"Vth": 10, "Rth": 1.7976931348623157e308}})",
     "SOLVED", ""},
    {"maximum power: a power past the doubles is named",
     R"({"key": "max_power_transfer", "inputs": {"Vth": 1e300, "Rth": 1}})",
     "OUT_OF_SCOPE", "the maximum power Pmax is beyond the largest number"},
    {"inductor energy: an energy past the doubles is named",
     R"({"key": "inductor_energy", "inputs": {"L": 7.456e58, "I": 8.6e140}})",
     "OUT_OF_SCOPE", "the stored energy is beyond the largest number"},
    {"inductor energy: the flux linkage past the doubles is named",
     R"({"key": "inductor_energy", "inputs": {"L": 1.7e308, "I": 1.1}})",
     "OUT_OF_SCOPE", "the flux linkage is beyond the largest number"},
    {"inductor energy: an energy just within the doubles",
     R"({"key": "inductor_energy", "inputs": {"L": 2e154, "I": 1e77}})",
     "SOLVED", ""},
};

// The request of the table's case whose description starts so.
std::string extreme_request(std::string_view what) {
    for (const ExtremeCase& c : kExtremeCases)
        if (std::string_view(c.what).starts_with(what)) return c.request;
    ADD_FAILURE() << "no case " << what;
    return "";
}

TEST(DcExtremeValues, EachRequestEndsInAnAnswerOrANamedRefusal) {
    for (const ExtremeCase& c : kExtremeCases) {
        const ChildEnd end = answer_in_child(c.request);
        EXPECT_EQ(end.outcome(), c.outcome) << c.what << "\n" << c.request << "\n" << end.message();
        if (std::string(c.outcome) != "SOLVED") {
            EXPECT_NE(end.message().find(c.words), std::string::npos) << c.what << "\n" << end.message();
        }
    }
}

// The answers of the table's solved cases, against the exact values.
TEST(DcExtremeValues, AnswersBesideTheEdgesAreTheExactOnes) {
    const ChildEnd dc = answer_in_child(extreme_request("node voltages: 1e300 V beside 1e154 V"));
    ASSERT_TRUE(dc.response) << dc.death;
    // v8 = 1e300 + 1e154 rounds to 1e300; V2 carries 1e154 A; the power is
    // V2's 1e154 V times 1e154 A.
    const mpq_class e154 = Decimal{1, 154}.exact();
    EXPECT_TRUE(extreme_close(extreme_output(*dc.response, "node_voltages", "8").value_or(NAN), Decimal{1, 300}.exact() + e154));
    EXPECT_TRUE(extreme_close(extreme_output(*dc.response, "source_currents", "V2").value_or(NAN), -e154));
    EXPECT_TRUE(extreme_close(extreme_output(*dc.response, "source_currents", "V1").value_or(NAN), 0));
    EXPECT_TRUE(extreme_close(extreme_output(*dc.response, "power_delivered").value_or(NAN), e154 * e154));

    // Terms of 2e308 W that cancel: the power is what the resistor takes.
    const ChildEnd cancel = answer_in_child(extreme_request("node voltages: sources' powers"));
    ASSERT_TRUE(cancel.response) << cancel.death;
    EXPECT_TRUE(extreme_close(extreme_output(*cancel.response, "power_delivered").value_or(NAN), mpq_class(4, 3)));

    const ChildEnd mesh = answer_in_child(extreme_request("mesh currents: unknowns of about"));
    ASSERT_TRUE(mesh.response) << mesh.death;
    const mpq_class tiny = Decimal{1, -300}.exact();
    const mpq_class huge = Decimal{1, 300}.exact();
    const auto x = exact_solution({{tiny, 1, 1}, {1, huge, 1}, {1, 1, tiny}}, {huge, 1, 1});
    ASSERT_TRUE(x);
    const std::vector<double> currents = extreme_list(*mesh.response, "currents");
    ASSERT_EQ(currents.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(extreme_close(currents[i], (*x)[i])) << "unknown " << i << " = " << currents[i];

    const ChildEnd power = answer_in_child(extreme_request("maximum power: Rth of 1e308"));
    ASSERT_TRUE(power.response) << power.death;
    // Pmax = Vth^2 / (4 Rth) = 1e400 / 4e308.
    EXPECT_TRUE(extreme_close(extreme_output(*power.response, "Pmax").value_or(NAN), Decimal{25, 90}.exact()));
}

// A value of the random circuits: any power of ten the doubles hold, the
// largest double, or an ordinary value.
Decimal extreme_value(std::mt19937_64& rng) {
    switch (rng() % 6) {
    case 0: return {17976931348623157, 292};
    case 1: return {1 + static_cast<std::int64_t>(rng() % 9), 290 + static_cast<int>(rng() % 18)};
    case 2: return {1 + static_cast<std::int64_t>(rng() % 9), -307 + static_cast<int>(rng() % 20)};
    case 3: return {1 + static_cast<std::int64_t>(rng() % 99), 150 + static_cast<int>(rng() % 10)};
    case 4: return {1 + static_cast<std::int64_t>(rng() % 999), static_cast<int>(rng() % 7) - 3};
    default: return {1 + static_cast<std::int64_t>(rng() % 9), static_cast<int>(rng() % 615) - 307};
    }
}

// A chain of resistors from each node to an earlier one (ground first), and
// a few more elements, resistors and sources, between random nodes.
std::vector<Part> extreme_circuit(std::mt19937_64& rng, int nodes) {
    std::vector<Part> parts;
    int count = 0;
    for (int i = 1; i <= nodes; ++i)
        parts.push_back({'R', "R" + std::to_string(++count), std::to_string(i),
                         std::to_string(rng() % static_cast<unsigned>(i)), extreme_value(rng)});
    const int more = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < more; ++k) {
        const char kind = "RVI"[rng() % 3];
        const int a = static_cast<int>(rng() % static_cast<unsigned>(nodes + 1));
        int b = static_cast<int>(rng() % static_cast<unsigned>(nodes));
        if (b >= a) ++b;
        Decimal v = extreme_value(rng);
        if (kind != 'R' && rng() % 2) v.mantissa = -v.mantissa;
        parts.push_back({kind, std::string(1, kind) + std::to_string(++count), std::to_string(a), std::to_string(b), v});
    }
    return parts;
}

// What a refusal in words says of the exact values, checked against them:
// "beyond the largest" only where one is past the doubles, "below the
// smallest normal" only where one is below them.
void expect_refusal_true(const ChildEnd& end, const std::vector<mpq_class>& exact, const std::string& request) {
    const std::string message = end.message();
    bool beyond = false;
    bool below = false;
    for (const mpq_class& v : exact) {
        beyond = beyond || beyond_doubles(v);
        below = below || below_doubles(v);
    }
    if (message.find("beyond the largest") != std::string::npos) {
        EXPECT_TRUE(beyond) << request << "\n" << message;
    }
    if (message.find("below the smallest normal") != std::string::npos) {
        EXPECT_TRUE(below) << request << "\n" << message;
    }
}

TEST(DcExtremeValues, RandomExtremeCircuitsAgreeWithTheExactCircuit) {
    std::mt19937_64 rng(80);
    int solved = 0;
    for (int trial = 0; trial < 240; ++trial) {
        const std::vector<Part> parts = extreme_circuit(rng, 1 + static_cast<int>(rng() % 4));
        if (!sweep::taken(static_cast<std::size_t>(trial))) continue;
        const std::string netlist = netlist_text(parts);
        const auto run = exact_run(parts);
        const int which = trial % 3;
        if (which == 0) {
            const std::string request = R"({"key": "dc_node_voltages", "inputs": {"netlist": ")" + netlist + "\"}}";
            const ChildEnd end = answer_in_child(request);
            ASSERT_TRUE(end.response) << end.death << "\n" << request;
            const std::string outcome = end.outcome();
            ASSERT_NE(outcome, "INTERNAL_ERROR") << request << "\n" << end.message();
            if (!run) {
                EXPECT_EQ(outcome, "INVALID_INPUT") << request;
                continue;
            }
            std::vector<mpq_class> exact;
            for (const auto& [node, v] : run->volts) exact.push_back(v);
            for (const auto& [name, i] : run->currents) exact.push_back(i);
            exact.push_back(run->power);
            if (outcome != "SOLVED") {
                EXPECT_EQ(outcome, "OUT_OF_SCOPE") << request << "\n" << end.message();
                expect_refusal_true(end, exact, request);
                continue;
            }
            ++solved;
            for (const auto& [node, v] : run->volts) {
                if (node == "0") continue;
                EXPECT_TRUE(kept_or_named(extreme_output(*end.response, "node_voltages", node), v, end.message(),
                                          "entry \"" + node + "\" of node_voltages"))
                    << request << " node " << node << "\n" << end.message();
            }
            for (const auto& [name, i] : run->currents)
                EXPECT_TRUE(kept_or_named(extreme_output(*end.response, "source_currents", name), i, end.message(),
                                          "entry \"" + name + "\" of source_currents"))
                    << request << " " << name << "\n" << end.message();
            EXPECT_TRUE(extreme_close(extreme_output(*end.response, "power_delivered").value_or(NAN), run->power)) << request;
            continue;
        }
        const char* key = which == 1 ? "thevenin_equivalent" : "norton_equivalent";
        const std::string node_a = "1";
        const std::string node_b = "0";
        const std::string request = std::string(R"({"key": ")") + key + R"(", "inputs": {"netlist": ")" + netlist +
                                    R"(", "node_a": "1", "node_b": "0"}})";
        const ChildEnd end = answer_in_child(request);
        ASSERT_TRUE(end.response) << end.death << "\n" << request;
        const std::string outcome = end.outcome();
        ASSERT_NE(outcome, "INTERNAL_ERROR") << request << "\n" << end.message();
        const auto equivalent = exact_equivalent(parts, node_a, node_b);
        if (!equivalent || equivalent->Rth == 0) {
            EXPECT_EQ(outcome, "INVALID_INPUT") << request << "\n" << end.message();
            continue;
        }
        const mpq_class In = equivalent->Vth / equivalent->Rth;
        const std::vector<mpq_class> exact =
            which == 1 ? std::vector<mpq_class>{equivalent->Vth, equivalent->Rth} : std::vector<mpq_class>{In, equivalent->Rth};
        if (outcome != "SOLVED") {
            EXPECT_EQ(outcome, "OUT_OF_SCOPE") << request << "\n" << end.message();
            expect_refusal_true(end, exact, request);
            continue;
        }
        ++solved;
        const char* first = which == 1 ? "Vth" : "In";
        const char* second = which == 1 ? "Rth" : "Rn";
        EXPECT_TRUE(extreme_close(extreme_output(*end.response, first).value_or(NAN), exact[0])) << request;
        EXPECT_TRUE(extreme_close(extreme_output(*end.response, second).value_or(NAN), exact[1])) << request;
    }
    // The sweep reaches answers, not only refusals.
    EXPECT_GT(solved, 60 / static_cast<int>(sweep::kSanitizedStride));
}

// Written-out systems at many scales, with entries from 1e-307 to the largest
// double: every unknown within the doubles is answered, and a refusal names
// an unknown that truly lies beyond or below them.
TEST(DcExtremeValues, RandomExtremeSystemsAgreeWithTheExactSolution) {
    std::mt19937_64 rng(82);
    int solved = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const std::size_t n = 1 + rng() % 3;
        std::vector<std::vector<Decimal>> A(n, std::vector<Decimal>(n));
        std::vector<Decimal> b(n);
        ExactMatrix exact_A(n, std::vector<mpq_class>(n));
        std::vector<mpq_class> exact_b(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                A[i][j] = rng() % 4 == 0 && i != j ? Decimal{0, 0} : extreme_value(rng);
                if (rng() % 2) A[i][j].mantissa = -A[i][j].mantissa;
                exact_A[i][j] = A[i][j].exact();
            }
            b[i] = extreme_value(rng);
            exact_b[i] = b[i].exact();
        }
        if (!sweep::taken(static_cast<std::size_t>(trial))) continue;
        const char* key = trial % 2 ? "mesh_currents" : "nodal_voltages";
        const std::string request = std::string(R"({"key": ")") + key + R"(", "inputs": {"A": ")" +
                                    decimal_matrix_text(A) + R"(", "b": ")" + decimal_list_text(b) + "\"}}";
        const ChildEnd end = answer_in_child(request);
        ASSERT_TRUE(end.response) << end.death << "\n" << request;
        const std::string outcome = end.outcome();
        ASSERT_NE(outcome, "INTERNAL_ERROR") << request << "\n" << end.message();
        const auto x = exact_solution(exact_A, exact_b);
        if (!x) {
            EXPECT_EQ(outcome, "INVALID_INPUT") << request << "\n" << end.message();
            continue;
        }
        bool in_doubles = true;
        for (const mpq_class& v : *x) in_doubles = in_doubles && !beyond_doubles(v) && !below_doubles(v);
        if (outcome != "SOLVED") {
            EXPECT_EQ(outcome, "OUT_OF_SCOPE") << request << "\n" << end.message();
            EXPECT_FALSE(in_doubles) << "every unknown lies in the doubles\n" << request << "\n" << end.message();
            expect_refusal_true(end, *x, request);
            continue;
        }
        ++solved;
        const std::vector<double> got = extreme_list(*end.response, trial % 2 ? "currents" : "voltages");
        ASSERT_EQ(got.size(), n) << request;
        const std::string list = trial % 2 ? "currents" : "voltages";
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_TRUE(kept_or_named(std::isnan(got[i]) ? std::nullopt : std::optional(got[i]), (*x)[i],
                                      end.message(), "entry " + std::to_string(i + 1) + " of " + list))
                << request << " unknown " << i << " = " << got[i] << "\n" << end.message();
    }
    EXPECT_GT(solved, 30 / static_cast<int>(sweep::kSanitizedStride));
}

}  // namespace
}  // namespace ee::proc_test
