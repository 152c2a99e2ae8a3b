// Small hand-made packs, each with one way a pack or a request can lead the
// relation path astray: a value lost in its own bound, a bound that is not
// true, a form that does not solve its relation, a malformed pack, and a
// message that names the wrong cause. Each row is what the user must read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../test_pack.h"
#include "vo/engine.h"
#include "vo/pack.h"

namespace vo {
namespace {

// A pack of one relation or one procedure over a few kinds.
std::string faults_pack(std::string_view relations, std::string_view procedures = "[]") {
    return "{\"kinds\": " + testing::kinds_json({{"length", "m"}, {"voltage", "V"}, {"ratio", "1"}}) +
           ", \"relations\": " + std::string(relations) + ", \"procedures\": " + std::string(procedures) + "}";
}

// y = f(x) over pure numbers, with y's sign requirement, the form for y and the residual y - f(x).
std::string function_relation(std::string_view key, std::string_view sign, std::string_view f) {
    return "[{\"key\": \"" + std::string(key) + "\", \"name\": \"F\", \"equation\": \"y = f(x)\", \"lhs\": \"y\", " +
           "\"order\": [\"y\", \"x\"], \"dimensions_consistent\": true, \"symbols\": {\"y\": {\"kind\": \"ratio\", " +
           "\"sign\": \"" + std::string(sign) + "\", \"desc\": \"level\"}, \"x\": {\"kind\": \"ratio\", \"desc\": " +
           "\"argument\"}}, \"forms\": {\"y\": [{\"form\": " + std::string(f) +
           ", \"terms\": [], \"bounded_terms\": []}]}, \"residual_terms\": [{\"s\": \"y\"}, {\"*\": [{\"n\": -1}, " +
           std::string(f) + "]}], \"residual_bounded\": []}]";
}

// c = h - s with c nonnegative, and a form for c only.
constexpr std::string_view kClearance = R"j([{"key": "clearance", "name": "Clearance", "equation": "c = h - s",
  "lhs": "c", "order": ["c", "h", "s"], "dimensions_consistent": true,
  "symbols": {"c": {"kind": "length", "sign": "nonnegative", "desc": "clearance"},
              "h": {"kind": "length", "desc": "ceiling height"}, "s": {"kind": "length", "desc": "object height"}},
  "forms": {"c": [{"form": {"+": [{"s": "h"}, {"*": [{"n": -1}, {"s": "s"}]}]}, "terms": [], "bounded_terms": []}]},
  "residual_terms": [{"s": "c"}, {"*": [{"n": -1}, {"s": "h"}]}, {"s": "s"}], "residual_bounded": []}])j";

// y = x*tanh(x) with a wrong form for x: x = sinh(y).
constexpr std::string_view kWrongForm = R"j([{"key": "wrong", "name": "Wrong form", "equation": "y = x*tanh(x)",
  "lhs": "y", "order": ["y", "x"], "dimensions_consistent": true,
  "symbols": {"y": {"kind": "ratio", "desc": "level"}, "x": {"kind": "ratio", "desc": "argument"}},
  "forms": {"x": [{"form": {"f": "sinh", "a": [{"s": "y"}]}, "terms": [], "bounded_terms": []}]},
  "residual_terms": [{"s": "y"}, {"*": [{"n": -1}, {"s": "x"}, {"f": "tanh", "a": [{"s": "x"}]}]}],
  "residual_bounded": []}])j";

// sin(1/x) = c with a form for z, which the equation does not contain.
std::string foreign_relation(std::string_view c) {
    return R"j([{"key": "foreign", "name": "Foreign form", "equation": "sin(1/x) = c", "lhs": "z",
      "order": ["z", "x"], "dimensions_consistent": true,
      "symbols": {"z": {"kind": "ratio", "desc": "angle"}, "x": {"kind": "ratio", "desc": "argument"}},
      "forms": {"z": [{"form": {"k": "pi"}, "terms": [], "bounded_terms": []}]},
      "residual_terms": [{"f": "sin", "a": [{"^": [{"s": "x"}, {"n": -1}]}]}, {"n": -)j" +
           std::string(c) + R"j(}], "residual_bounded": []}])j";
}

// An expression procedure whose outputs are given by the test.
std::string procedure(std::string_view primary, std::string_view outputs) {
    return "[{\"key\": \"proc\", \"name\": \"Proc\", \"primary\": \"" + std::string(primary) +
           "\", \"native\": false, \"inputs\": [{\"symbol\": \"V\", \"kind\": \"voltage\", \"type\": \"number\", "
           "\"meaning\": \"voltage\"}], \"outputs\": " +
           std::string(outputs) + "}]";
}

struct FaultCase {
    const char* what;
    std::string pack;
    const char* request;
    const char* outcome;
    const char* message;
    std::optional<double> value = std::nullopt;
};

const char* const kClearanceCancels =
    "Clearance: with these inputs clearance (c) cannot be computed reliably: nearly equal quantities cancel in the "
    "formula. Give the inputs with more significant digits, or check that they are not almost equal by mistake.";

TEST(RelationFaults, EachPackAnswersWhatHappened) {
    const std::vector<FaultCase> cases = {
        // A value inside its own error bound is no 0, whatever the sign it must have.
        // Only the inputs' own errors can swamp a difference: exact decimals subtract exactly.
        {"exact inputs, small difference", faults_pack(kClearance),
         R"({"key": "clearance", "inputs": {"h": "1e16 m", "s": "9999999999999998 m"}})", "SOLVED", "", 2.0},
        {"exact inputs in a scaled unit", faults_pack(kClearance),
         R"({"key": "clearance", "inputs": {"h": "1e13 km", "s": "9999999999999.998 km"}})", "SOLVED", "", 2.0},
        {"an input rounded by more than the difference", faults_pack(kClearance),
         R"({"key": "clearance", "inputs": {"h": "1e16 m", "s": "9999999999999998.5 m"}})", "OUT_OF_SCOPE",
         kClearanceCancels},
        {"negative difference beyond the inputs' rounding", faults_pack(kClearance),
         R"({"key": "clearance", "inputs": {"h": "1 m", "s": "1.0000000000000002 m"}})", "INVALID_INPUT",
         "Clearance: with these inputs, clearance (c) would come out as -2.22e-16 m, which is impossible: it must be "
         "zero or more. These inputs cannot all hold at once: check each value and its unit."},
        {"sine of a huge argument under a sign requirement",
         faults_pack(function_relation("sine", "nonnegative", R"({"f": "sin", "a": [{"s": "x"}]})")),
         R"({"key": "sine", "inputs": {"x": 1e300}})", "OUT_OF_SCOPE",
         "F: with these inputs level (y) cannot be computed reliably: nearly equal quantities cancel in the formula. "
         "Give the inputs with more significant digits, or check that they are not almost equal by mistake."},
        // A large argument typed exactly carries no error of its own into the sine.
        {"sine of a large exact argument",
         faults_pack(function_relation("sine", "nonnegative", R"({"f": "sin", "a": [{"s": "x"}]})")),
         R"({"key": "sine", "inputs": {"x": "1e15"}})", "SOLVED", "", 0.8582727931702359},
        // A flat function is exact at any size of argument.
        {"tanh far out, signed", faults_pack(function_relation("flat", "nonnegative", R"({"f": "tanh", "a": [{"s": "x"}]})")),
         R"({"key": "flat", "inputs": {"x": 1e100}})", "SOLVED", "", 1.0},
        {"tanh far out, signless", faults_pack(function_relation("flat", "any", R"({"f": "tanh", "a": [{"s": "x"}]})")),
         R"({"key": "flat", "inputs": {"x": -1e100}})", "SOLVED", "", -1.0},
        // A form that does not solve its relation gives no answer.
        {"wrong form", faults_pack(kWrongForm), R"({"key": "wrong", "inputs": {"y": 100}})", "INVALID_INPUT",
         "Wrong form: with these inputs, no real value of argument (x) satisfies the formula (it would need, for "
         "example, the square root or logarithm of a negative number, or a division by zero). These inputs cannot all "
         "hold at once: check each value and its unit."},
        // No sine reaches 10, whatever the rounding of its argument.
        {"form for a symbol the equation lacks, equation false", faults_pack(foreign_relation("10")),
         R"({"key": "foreign", "inputs": {"x": 1e-20}})", "INVALID_INPUT",
         "Foreign form: with these inputs, no real value of angle (z) satisfies the formula (it would need, for "
         "example, the square root or logarithm of a negative number, or a division by zero). These inputs cannot all "
         "hold at once: check each value and its unit."},
        {"form for a symbol the equation lacks, equation unconfirmable", faults_pack(foreign_relation("0.5")),
         R"({"key": "foreign", "inputs": {"x": 1e-20}})", "OUT_OF_SCOPE",
         "Foreign form: with these inputs the formula gives a value of angle (z), but the equation cannot be evaluated "
         "precisely enough to confirm it, so it is not shown."},
        // Known and kept: the equation holds at the inputs and says nothing of z, so any value passes; the
        // relations fixture documents answers of this kind.
        {"form for a symbol the equation lacks, equation true", faults_pack(foreign_relation("0.5")),
         R"({"key": "foreign", "inputs": {"x": 1.9098593171027443}})", "SOLVED", "", 3.141592653589793},
        // A malformed procedure is refused in words.
        {"no outputs", faults_pack("[]", procedure("P", "[]")), R"({"key": "proc", "inputs": {"V": "1 V"}})",
         "OUT_OF_SCOPE", "Proc: this capability has no outputs, so it cannot compute anything."},
        {"primary not an output",
         faults_pack("[]", procedure("Q", R"j([{"symbol": "P", "kind": "voltage", "expr": {"s": "V"}}])j")),
         R"({"key": "proc", "inputs": {"V": "1 V"}})", "OUT_OF_SCOPE",
         "Proc: this capability's answer Q is not one of its outputs, so it cannot give one."},
        // The message names what happened.
        {"no form for the unknown", faults_pack(kClearance),
         R"({"key": "clearance", "inputs": {"c": "1 m", "s": "2.5 m"}})", "OUT_OF_SCOPE",
         "Clearance: this formula gives no way to compute ceiling height (h) from the other quantities; it can "
         "compute clearance (c)."},
        {"a pure number is shown without the unit 1",
         faults_pack(function_relation("signed", "positive", R"({"s": "x"})")),
         R"({"key": "signed", "inputs": {"y": -1}, "target": "x"})", "INVALID_INPUT",
         "F: level (y) must be greater than zero, but it was given as -1. Check this input."},
    };
    for (const FaultCase& c : cases) {
        const Engine engine = testing::load_test_pack(c.pack);
        auto read = read_request_text(c.request);
        ASSERT_TRUE(read.has_value()) << c.what;
        const Response r = engine_compute(engine, read->key, read->inputs, read->target);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << "\n" << r.message;
        EXPECT_EQ(r.message, c.message) << c.what;
        if (c.value) {
            EXPECT_EQ(r.value, c.value) << c.what;
        }
    }
}

// A residual that reads a name the relation does not have could never check an answer.
TEST(RelationFaults, ResidualReadingAStrangerIsRefusedAtLoad) {
    const std::string pack = faults_pack(R"j([{"key": "stray", "order": ["y", "x"],
      "symbols": {"y": {"kind": "ratio"}, "x": {"kind": "ratio"}}, "forms": {"y": [{"form": {"s": "x"},
      "terms": [], "bounded_terms": []}]}, "residual_terms": [{"s": "y"}, {"*": [{"n": -1}, {"s": "q"}]}],
      "residual_bounded": []}])j");
    const auto engine = load_pack(pack);
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error(), "the residual of stray reads q, which is not one of its symbols");
    const auto bounded = load_pack(faults_pack(R"j([{"key": "stray", "order": ["y"], "symbols": {"y": {"kind": "ratio"}},
      "forms": {}, "residual_terms": [{"s": "y"}], "residual_bounded": [{"s": "w"}]}])j"));
    ASSERT_FALSE(bounded.has_value());
    EXPECT_EQ(bounded.error(), "the residual of stray reads w, which is not one of its symbols");
}

}  // namespace
}  // namespace vo
