// engine_compute driven through every outcome with a small pack of its own and
// a hand-written dispatcher.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "number_oracles.h"
#include "vo/engine.h"
#include "vo/pack.h"
#include "vo/text.h"

#include "../test_pack.h"

namespace vo {
namespace {

constexpr std::string_view kTestPack = R"pack({
  "model": "test", "distribution": "test-dist", "version": "0.1",
  "kinds": {
    "resistance": {"dim": ["1", "2", "-3", "-2"], "unit": "ohm"},
    "voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"},
    "current": {"dim": ["0", "0", "0", "1"], "unit": "A"},
    "power": {"dim": ["1", "2", "-3"], "unit": "W"},
    "temperature": {"dim": ["0", "0", "0", "0", "1"], "unit": "K"},
    "temperature_difference": {"dim": ["0", "0", "0", "0", "1"], "unit": "K", "difference": true},
    "ratio": {"dim": [], "unit": "1"}
  },
  "relations": [
    {"key": "ohm", "symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": []},
    {"key": "formula_only", "symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": []}
  ],
  "procedures": [
    {"key": "ohm", "name": "Ohm's law", "method": "I = V / R", "primary": "I", "native": true,
     "assumptions": ["linear resistor"],
     "structured_example": "solve('ohm', V='5 V', R='2 ohm')",
     "inputs": [
       {"symbol": "V", "kind": "voltage", "type": "number", "meaning": "applied voltage"},
       {"symbol": "label", "kind": "number", "type": "text", "meaning": "a label", "required": false},
       {"symbol": "R", "kind": "resistance", "type": "number", "meaning": "resistance"},
       {"symbol": "gain", "kind": "number", "type": "number", "meaning": "plain gain", "required": false},
       {"symbol": "mode", "kind": "number", "type": "choice", "choices": ["dc", "ac"], "meaning": "mode",
        "required": false}
     ],
     "outputs": [
       {"symbol": "P", "kind": "power", "meaning": "dissipated power"},
       {"symbol": "I", "kind": "current", "meaning": "current through R"},
       {"symbol": "count", "kind": "number", "meaning": "a count", "whole": true},
       {"symbol": "tally", "kind": "number", "meaning": "a number that is no count"}
     ]},
    {"key": "series", "name": "Series resistance", "method": "sum", "primary": "R_total", "native": true,
     "structured_example": "solve('series', R='1 2 3')",
     "inputs": [{"symbol": "R", "kind": "resistance", "type": "vector", "meaning": "resistors", "min_length": 2}],
     "outputs": [{"symbol": "R_total", "kind": "resistance", "meaning": "total"}]},
    {"key": "free", "name": "No inputs", "primary": "x", "native": true, "inputs": [],
     "outputs": [{"symbol": "x", "kind": "number", "meaning": "a constant"}]},
    {"key": "heat", "name": "Heating", "method": "by formula", "primary": "Q", "native": false,
     "inputs": [
       {"symbol": "T", "kind": "temperature", "meaning": "temperature"},
       {"symbol": "dT", "kind": "temperature_difference", "meaning": "rise"},
       {"symbol": "n", "kind": "integer", "meaning": "count", "required": false},
       {"symbol": "w", "kind": "number", "type": "vector", "meaning": "weights", "required": false},
       {"symbol": "m", "kind": "number", "type": "choice", "choices": ["a"], "meaning": "m", "required": false}
     ],
     "conditions": [{"text": "T > 0", "diff": {"s": "T"}, "op": ">"}],
     "equations": [{"lhs": {"s": "Q"}, "rhs": {"*": [{"n": 2}, {"s": "dT"}]}}],
     "outputs": [
       {"symbol": "Q", "kind": "temperature_difference", "meaning": "twice the rise", "expr": {"*": [{"n": 2}, {"s": "dT"}]}},
       {"symbol": "Tk", "kind": "temperature", "meaning": "temperature", "expr": {"s": "T"}}
     ]},
    {"key": "broken", "name": "Broken", "primary": "y", "native": false,
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "x"}],
     "conditions": [{"text": "x is known", "diff": {"s": "unknown"}, "op": ">"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y", "expr": {"s": "x"}}]},
    {"key": "shapes", "name": "Shapes", "primary": "y", "native": false,
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "x"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y",
                  "expr": {"f": "exp", "a": [{"*": [{"n": -1}, {"s": "x"}]}]}}]},
    {"key": "rooted", "name": "Rooted", "primary": "y", "native": false,
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "x"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y", "expr": {"^": [{"s": "x"}, {"n": 0.5}]}}]},
    {"key": "missing_expr", "name": "Missing", "primary": "y", "native": false, "inputs": [],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]},
    {"key": "off", "name": "Off by much", "primary": "y", "native": false, "inputs": [],
     "equations": [{"lhs": {"s": "y"}, "rhs": {"n": 2}}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y", "expr": {"n": 1}}]},
    {"key": "orphan", "name": "Not in the dispatcher", "primary": "y", "native": true, "inputs": [],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]}
  ]
})pack";

// What the test dispatcher last saw, for checking the arguments it was handed.
InputMap g_last_args;

// Plays the native side of the pack. For "ohm" the optional label input acts as a switch: it
// selects a refusal, an empty answer, a failed check, or an odd shape for P, so one procedure
// reaches many outcomes of engine_compute. A label with no branch here, such as "a" or "first",
// leaves the ordinary Ohm's law answer unchanged.
NativeResult test_dispatch(const std::string& key, const InputMap& args) {
    // Recorded before any branch, so the arguments stay visible even when the call ends in a
    // refusal. Tests that must prove the dispatcher was not reached clear this global first and
    // then look for it empty.
    g_last_args = args;
    if (key == "ohm") {
        const auto v = args.find("V");
        const auto r = args.find("R");
        // With this pack the engine answers NEEDS_INPUT when V or R is missing, so a plain request
        // does not get here without them. The guard keeps the two dereferences below valid
        // whatever the caller passes.
        if (v == args.end() || r == args.end()) return NativeNothing{};
        const double volts = v->second.as_number();
        const double ohms = r->second.as_number();
        // Tested before the division, so R = 0 comes back as a refusal in words and not as an
        // infinite current. The engine puts the procedure's name in front and a full stop behind:
        // "Ohm's law: the resistance must not be zero."
        if (ohms == 0.0) return NativeError{"the resistance must not be zero"};
        const double amps = volts / ohms;
        // The power is V squared over R, so it leaves the range of doubles well before the current
        // does. With R = 1, V = 1e200 gives an infinite power beside a current of 1e200, and V =
        // 1e-160 gives 1e-320, below the normal doubles, beside a current of 1e-160. Many range
        // tests use this gap.
        const double watts = volts * amps;
        double residual = 0.0;
        if (const auto label = args.find("label"); label != args.end()) {
            const std::string& how = label->second.as_text();
            if (how == "nothing") return NativeNothing{};
            // The second field set to true is what turns the refusal into OUT_OF_SCOPE. The other
            // errors in this function leave it out and are reported as INVALID_INPUT.
            if (how == "unresolvable") return NativeError{"the answer is beyond double precision", true};
            // Does not return: the run goes on to the ordinary answer at the end, with correct
            // values but a residual of NaN. A NaN compares false with every tolerance, so the
            // engine has values in hand whose check did not pass.
            if (how == "unchecked") residual = std::nan("");
            // Square V on the way: past 1e154 the square overflows, though what is
            // returned may still be finite.
            const double squared = volts * volts;
            // The comparison with zero depends on the square itself. An infinite square and a
            // subnormal one both count as positive, so V = 1e200 and V = 1e-160 (square 1e-320)
            // are refused here. At V = 1e-200 the square would be 0, and this label would fall
            // through to the ordinary answer.
            if (how == "refuse after squaring" && squared > 0.0) return NativeError{"the square is not wanted"};
            if (how == "nothing after squaring" && squared > 0.0) return NativeNothing{};
            if (how == "finite after squaring")
                return ProcOutput{{{"P", Json::number(1.0 / squared)}, {"I", Json::number(amps)}}, 0.0};
            // Makes P a list of the voltage and the power, in that order. At V = 1e-160 and R = 1
            // the first entry is a normal 1e-160 and the second a subnormal 1e-320, so one output
            // holds a number to keep and one to leave out. Messages count entries from 1, so the
            // power is "entry 2 of P".
            if (how == "list") {
                Json::Array items{Json::number(volts), Json::number(watts)};
                return ProcOutput{{{"P", Json::array(std::move(items))}, {"I", Json::number(amps)}}, 0.0};
            }
            // The same pair as for "list", but as an object, so the message has to name the
            // member: the power is "entry "b" of P".
            if (how == "named") {
                Json::Object members{{"a", Json::number(volts)}, {"b", Json::number(watts)}};
                return ProcOutput{{{"P", Json::object(std::move(members))}, {"I", Json::number(amps)}}, 0.0};
            }
            // A 0 beside: a count's, exact, or a number's that may be lost.
            if (how == "count" || how == "tally")
                return ProcOutput{{{"P", Json::number(watts)}, {"I", Json::number(amps)}, {how, Json::number(0.0)}},
                                  0.0};
        }
        // The ordinary answer. "note" is not declared among the pack's outputs and is text, so it
        // shows how an extra value is passed through: it appears in the dump as ["note","ok",""],
        // with an empty unit.
        return ProcOutput{{{"P", Json::number(watts)}, {"I", Json::number(amps)}, {"note", Json::string("ok")}},
                          residual};
    }
    if (key == "series") {
        double total = 0.0;
        // The lookup throws if R is absent, so this branch relies on the pack declaring R as
        // required with at least two entries. The engine settles both before it calls a procedure.
        for (double r : args.at("R").as_vector()) total += r;
        return ProcOutput{{{"R_total", Json::number(total)}}, 0.0};
    }
    // Handed over as an integer, not as a double, so a native answer of that JSON type is covered
    // as well.
    if (key == "free") return ProcOutput{{{"x", Json::number(std::int64_t{42})}}, 0.0};
    // Reached by a key with no branch above. "orphan" is native in the pack but has no branch
    // here, so it ends as an INTERNAL_ERROR.
    return NativeNothing{};
}

// Built on first use and then shared by the tests as a constant. A test that needs another pack,
// or slots left unbound, builds its own Engine. The state that does carry over from one test to
// the next is g_last_args and the floating-point flags.
const Engine& test_engine() {
    static const Engine engine = [] {
        Engine out = testing::load_test_pack(kTestPack);
        // The binder returns a callable for whichever key it is asked about, so it does not report
        // a key as unknown; that is left to test_dispatch. The key is copied into a std::string
        // because the closure stays in the engine and is called later, when the characters behind
        // the string_view need not exist any more.
        bind_procedures(out, [](std::string_view key) -> NativeProcedure {
            return [k = std::string(key)](const InputMap& args) { return test_dispatch(k, args); };
        });
        return out;
    }();
    return engine;
}

// Takes a request the way a caller writes it, as JSON text, through the reader and into
// engine_compute. The expectation does not stop the test: text that cannot be parsed is reported,
// and the call goes on with an empty key, which the engine answers as an unknown capability. Every
// request given to this helper therefore has to be readable.
Response compute(std::string_view request_text) {
    auto read = read_request_text(request_text);
    EXPECT_TRUE(read.has_value()) << request_text;
    const RequestParts parts = read ? std::move(*read) : RequestParts{};
    return engine_compute(test_engine(), parts.key, parts.inputs, parts.target);
}

// Compares the answer as serialized text, so a test using it also fixes the order of the fields,
// how numbers are written (1.0, 1e+200), and which fields are absent.
std::string dump(std::string_view request_text) { return response_dump(compute(request_text)); }

// 10 V over 2000 ohm gives 0.005 A, and 10 times 0.005 gives 0.05 W. The request names P as
// target, yet value, unit, solved_for and target are those of the primary output I; only the
// phrase is taken from P's meaning. The values keep P before I.
TEST(Compute, SolvedThroughTheDispatcher) {
    EXPECT_EQ(dump(R"({"key": "ohm", "inputs": {"V": "10 V", "R": "2 kohm"}, "target": "P"})"),
              R"({"outcome":"SOLVED","message":"","value":0.005,"unit":"A","solved_for":"I",)"
              R"("si":[["V",10.0],["R",2000.0]],)"
              R"("values":[["P",0.05,"W"],["I",0.005,"A"],["note","ok",""]],)"
              R"("target":"I","phrase":"dissipated power","assumptions":["linear resistor"],)"
              R"("name":"Ohm's law","equation":"I = V / R"})");
    // The dispatcher works in canonical units: 2 kohm has already become 2000 when it arrives, so
    // a native procedure has no prefixes to handle.
    EXPECT_EQ(g_last_args.at("R").as_number(), 2000.0);
}

// Three spellings of a bare number pass: a JSON number, digits in a string, and a plain number for
// an input whose kind has no unit. The inputs come as a list of pairs here, the other form the
// reader accepts. 6 V over 3 ohm gives 2 A.
TEST(Compute, NumbersWithoutUnitAreInTheCanonicalUnit) {
    const Response r = compute(R"({"key": "ohm", "inputs": [["V", 6], ["R", "3"], ["gain", "1000"]]})");
    EXPECT_EQ(r.outcome, "SOLVED");
    EXPECT_EQ(*r.value, 2.0);
    EXPECT_EQ(g_last_args.at("gain").as_number(), 1000.0);
}

TEST(Compute, PlainNumbers) {
    struct Case {
        const char* gain;
        double expected;
    };
    // White space may stand at the ends and on either side of the slash, also as a no-break space
    // or a thin space. A quotient is divided after both parts are read, so "1e308/2" gives 5e307.
    const Case cases[] = {{"\" 1000 \"", 1000.0}, {"\"3/4\"", 0.75}, {"\"1e308/2\"", 5e307}, {"\" 3 / 4 \"", 0.75},
                          {"\"\\u00a03\\u00a0/\\u20094\"", 0.75}, {"2.5", 2.5}, {"\"-1e3\"", -1000.0},
                          {"\"\\u00a05\"", 5.0}};
    for (const Case& c : cases) {
        const Response r =
            compute(std::string(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "gain": )") + c.gain + "}}");
        EXPECT_EQ(r.outcome, "SOLVED") << c.gain << " " << r.message;
        EXPECT_EQ(g_last_args.at("gain").as_number(), c.expected) << c.gain;
    }
    // Digits apart are not joined into one number, and a JSON true or false is no number.
    for (const char* bad : {"\"1/0\"", "\"\"", "\"0x10\"", "null", "[1]", "\"1/x\"", "\"2 V\"", "\"info\"",
                            "\"nanometre\"", "\"1 000\"", "\"3 0\"", "\"1\\u00a0000\"", "\"1\\u2009000\"", "\"- 5\"",
                            "\"1 2/4\"", "\"1/2 4\"", "true", "false"}) {
        const Response r = compute(std::string(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "gain": )") + bad + "}}");
        EXPECT_EQ(r.outcome, "INVALID_INPUT") << bad;
        // Only the two ends of the message are compared, because the middle shows the refused
        // value and differs from case to case. The two checks after the loop fix that middle for a
        // text and for a list.
        EXPECT_TRUE(r.message.starts_with("gain=") && r.message.ends_with(" is not a number.")) << r.message;
    }
    // V and R are missing from these requests too, yet the complaint is about gain: a value that
    // cannot be read is reported before inputs that are absent. Text is shown in single quotes,
    // also inside a list.
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"gain": "abc"}})").message, "gain='abc' is not a number.");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"gain": [1, "a"]}})").message, "gain=[1, 'a'] is not a number.");
}

// A number that is not finite is refused where it is read, whichever way it is
// written and whichever path reads it, before the dispatcher sees it.
TEST(Compute, NumbersBeyondRangeAreRefusedWhereTheyAreRead) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    // The messages separate two cases: digits too large for a double, and a written inf or nan.
    // "1e308/1e-10" belongs to the first, since both parts are finite and only the quotient,
    // 1e318, is not. A bare JSON 1e400 is quoted as it was typed, which is possible only if the
    // reader keeps the number's text.
    const Case cases[] = {
        {"gain", R"("1e999")", "gain: '1e999' is beyond the largest number double precision holds (about 1.8e308)."},
        {"gain", R"("-1E400")", "gain: '-1E400' is beyond the largest number double precision holds (about 1.8e308)."},
        {"gain", R"("inf")", "gain: 'inf' is not a finite number."},
        {"gain", R"(" -Infinity ")", "gain: ' -Infinity ' is not a finite number."},
        {"gain", R"("NaN")", "gain: 'NaN' is not a finite number."},
        {"gain", R"("inf/2")", "gain: 'inf/2' is not a finite number."},
        {"gain", R"("1e308/1e-10")", "gain: '1e308/1e-10' is beyond the largest number double precision holds (about 1.8e308)."},
        {"gain", "1e400", "gain: '1e400' is beyond the largest number double precision holds (about 1.8e308)."},
        {"V", R"("1e999 V")", "V: '1e999 V' is beyond the largest number double precision holds (about 1.8e308)."},
        {"V", R"("-1e400 V")", "V: '-1e400 V' is beyond the largest number double precision holds (about 1.8e308)."},
        {"V", R"("1e999")", "V: '1e999' is beyond the largest number double precision holds (about 1.8e308)."},
        {"V", R"("inf V")", "V: 'inf V' is not a finite number."},
        {"V", R"("nan")", "V: 'nan' is not a finite number."},
        {"V", "-1e400", "V: '-1e400' is beyond the largest number double precision holds (about 1.8e308)."},
        // Finite as written, but not once in volts.
        {"V", R"("1e306 kV")", "V: '1e306 kV' is beyond the largest number in SI units (about 1.8e308 V)."},
        {"R", R"("1e999 ohm")", "R: '1e999 ohm' is beyond the largest number double precision holds (about 1.8e308)."},
    };
    for (const Case& c : cases) {
        // Without this the arguments of an earlier run would still be stored, and the emptiness
        // check at the end of the loop would say nothing about this request.
        g_last_args.clear();
        // V and R are set to 1 first so that nothing required is missing, and then the input under
        // test is added. When that input is V or R, its name stands twice in the object, and the
        // later, bad value has to be the one that counts. Doubled braces are literal braces to
        // fmt.
        const std::string request =
            fmt::format(R"({{"key": "ohm", "inputs": {{"V": 1, "R": 1, "{}": {}}}}})", c.name, c.value);
        const Response r = compute(request);
        EXPECT_EQ(r.outcome, "INVALID_INPUT") << request;
        EXPECT_EQ(r.message, c.message) << request;
        EXPECT_TRUE(g_last_args.empty()) << request;
    }
    // Elements of a list go through coercion, which gives the same message.
    EXPECT_EQ(compute(R"({"key": "series", "inputs": {"R": "10, 1e999"}})").message,
              "R: '1e999' is beyond the largest number double precision holds (about 1.8e308).");
    EXPECT_EQ(compute(R"({"key": "series", "inputs": {"R": [10, 1e400]}})").message,
              "R: '1e400' is beyond the largest number double precision holds (about 1.8e308).");
    // The largest finite numbers still pass (a current of 1 A, and a power
    // at the largest double, keep their digits).
    const Response largest = compute(
        R"({"key": "ohm", "inputs": {"V": "1.7976931348623157e308 V", "R": "1.7976931348623157e308 ohm",
            "gain": "-1.7976931348623157e308"}})");
    // V and R are the same number, so the current is exactly 1 and the power equals V, the largest
    // double, without overflowing. This holds because no label is given: test_dispatch squares the
    // voltage only when there is one, and that square would overflow.
    EXPECT_EQ(largest.outcome, "SOLVED") << largest.message;
    // Against 1 V the current is below the normal doubles: read, and refused
    // by the output's name.
    const Response small = compute(
        R"({"key": "ohm", "inputs": {"V": 1, "R": "1.7976931348623157e308 ohm", "gain": "-1.7976931348623157e308"}})");
    // 1 over 1.8e308 is about 5.6e-309, under the 2.2e-308 where normal doubles end. The inputs
    // themselves are accepted, so the outcome is OUT_OF_SCOPE and not INVALID_INPUT.
    EXPECT_EQ(small.outcome, "OUT_OF_SCOPE") << small.message;
}

// A run that overflows inside gives no SOLVED answer, even when what it
// returns looks finite; a refusal in the procedure's own words stands.
// Ohm's law with the given inputs: its outcome and message, and no values
// unless it is solved.
struct OhmCase {
    // The members that go between the braces of "inputs", without the braces.
    const char* inputs;
    const char* outcome;
    // A borrowed pointer. Several cases point into std::string locals of the test, so these
    // strings must outlive the call to expect_ohm_cases.
    const char* message;
};

// Runs each case against the shared engine and compares outcome and message in full. For an
// outcome other than SOLVED it also requires an empty list of values, so a refused number cannot
// slip out beside the refusal. The request text is printed on failure to show which case it was.
void expect_ohm_cases(std::span<const OhmCase> cases) {
    for (const OhmCase& c : cases) {
        const std::string request = fmt::format(R"({{"key": "ohm", "inputs": {{{}}}}})", c.inputs);
        const Response r = compute(request);
        EXPECT_EQ(r.outcome, c.outcome) << request;
        EXPECT_EQ(r.message, c.message) << request;
        if (r.outcome != "SOLVED") {
            EXPECT_TRUE(r.values.empty()) << request;
        }
    }
}

TEST(Compute, OverflowInsideARunIsBeyondRange) {
    const std::string beyond =
        "Ohm's law: with these inputs the computation reaches values beyond what this calculator can compute with "
        "(larger than about 1.8e308).";
    // In the first case the current itself overflows: 1e200 / 1e-200 = 1e400. With R = 1 the
    // current stays at 1e200 and only the power and the square overflow, so the returned numbers
    // give no hint. Even an empty answer is put down to the overflow here, where otherwise it
    // would be a defect. The last two cases repeat labels at 1e100, whose square 1e200 fits, to
    // show that the labels alone cause no refusal.
    const OhmCase cases[] = {
        {R"("V": "1e200 V", "R": "1e-200 ohm")", "OUT_OF_SCOPE", beyond.c_str()},
        {R"("V": "1e200 V", "R": 1, "label": "finite after squaring")", "OUT_OF_SCOPE", beyond.c_str()},
        {R"("V": "1e200 V", "R": 1, "label": "nothing after squaring")", "OUT_OF_SCOPE", beyond.c_str()},
        {R"("V": "1e200 V", "R": "1e-200 ohm", "label": "list")", "OUT_OF_SCOPE", beyond.c_str()},
        {R"("V": "1e200 V", "R": 1, "label": "refuse after squaring")", "INVALID_INPUT",
         "Ohm's law: the square is not wanted."},
        {R"("V": "1e100 V", "R": 1, "label": "finite after squaring")", "SOLVED", ""},
        {R"("V": "1e100 V", "R": 1, "label": "list")", "SOLVED", ""},
    };
    expect_ohm_cases(cases);
    // The refusal still carries solved_for and the inputs in SI units, so a reader sees what was
    // computed from what. Value and unit are null.
    EXPECT_EQ(dump(R"({"key": "ohm", "inputs": {"V": "1e200 V", "R": "1e-200 ohm"}})"),
              R"({"outcome":"OUT_OF_SCOPE","message":")" + beyond +
                  R"(","value":null,"unit":null,"solved_for":"I","si":[["V",1e+200],["R",1e-200]]})");
}

// A check that fails, or a run that breaks off, is a defect whatever the size
// of the inputs and whether or not a value underflowed on the way: only an
// answer that itself lies below the normal doubles explains a failed check.
// A current that rounds to zero is still the answer.
TEST(Compute, OnlyAnAnswerBelowTheNormalDoublesExplainsAFailedCheck) {
    const std::string below =
        "Ohm's law: I is below the smallest normal double (about 2.2e-308 A), where too few of its digits are kept.";
    const std::string unchecked = "I computed a value but it did not pass the checks, so I am not showing it.";
    const std::string defect =
        "Internal error: this is a defect in the engine, not a property of your question. Please report it with "
        "the question.";
    // Three sizes of current are told apart. 1e-160 / 1e150 = 1e-310 is subnormal and is refused
    // by name. 1e-200 / 1e200 = 1e-400 rounds to 0, which is an exact-looking answer and passes
    // when its check passes. Currents from 1e-150 to 1e150 are normal, so a failed check there is
    // a defect. In the last case the current rounds to 0, but the square 1e-320 is still positive,
    // so the refusal is spoken.
    const OhmCase cases[] = {
        // The current 1e-310 A is subnormal: its digits are gone, and the
        // refusal names it, whether its check failed or passed.
        {R"("V": "1e-160 V", "R": "1e150 ohm", "label": "unchecked")", "OUT_OF_SCOPE", below.c_str()},
        {R"("V": "1e-160 V", "R": "1e150 ohm")", "OUT_OF_SCOPE", below.c_str()},
        // The power underflowed to 0 on the way, but the answer holds no
        // subnormal number: the failure is not explained.
        {R"("V": "1e-200 V", "R": "1e200 ohm", "label": "unchecked")", "INTERNAL_ERROR", unchecked.c_str()},
        {R"("V": "1e-200 V", "R": "1e200 ohm", "label": "nothing")", "INTERNAL_ERROR", defect.c_str()},
        {R"("V": "1e-200 V", "R": "1e200 ohm")", "SOLVED", ""},
        {R"("V": 1, "R": 1, "label": "unchecked")", "INTERNAL_ERROR", unchecked.c_str()},
        {R"("V": 1, "R": 1, "label": "nothing")", "INTERNAL_ERROR", defect.c_str()},
        // Inputs of extreme size explain nothing either.
        {R"("V": "1e150 V", "R": 1, "label": "unchecked")", "INTERNAL_ERROR", unchecked.c_str()},
        {R"("V": "1e-150 V", "R": 1, "label": "nothing")", "INTERNAL_ERROR", defect.c_str()},
        {R"("V": "1e99 V", "R": 1, "label": "unchecked")", "INTERNAL_ERROR", unchecked.c_str()},
        // A refusal in words stands, underflow or not.
        {R"("V": "1e-160 V", "R": "1e200 ohm", "label": "refuse after squaring")", "INVALID_INPUT",
         "Ohm's law: the square is not wanted."},
    };
    expect_ohm_cases(cases);
    // A flag left raised by an earlier run or by the caller explains nothing.
    std::feraiseexcept(FE_UNDERFLOW);
    // The underflow flag is up when this run starts, but the run itself, 1 V over 1 ohm, does not
    // underflow. An engine that read the flag without separating its own run from the caller's
    // state could take it as an excuse for the failed check.
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "label": "unchecked"}})").outcome,
              "INTERNAL_ERROR");
    // The caller's flag has to survive the run as well: the engine may set it aside while it
    // computes but must put it back.
    EXPECT_NE(std::fetestexcept(FE_UNDERFLOW), 0);
    // Lowered again because the flags belong to the thread and would carry over into the tests
    // that run after this one.
    std::feclearexcept(FE_UNDERFLOW);
}

// An output below the doubles that is not the one asked for never withholds
// the rest: it is written null and the message names it. The answer is
// refused by its name where it is the primary output or the target, where a
// check did not confirm the run, or where it is the only number.
TEST(Compute, AnOutputBelowTheDoublesIsLeftOutWhereAnotherIsAsked) {
    const std::string power_left_out =
        "Ohm's law: P is below the smallest normal double (about 2.2e-308 W), where too few of its digits are kept: "
        "it is not 0, and is not shown.";
    const std::string power_refused =
        "Ohm's law: P is below the smallest normal double (about 2.2e-308 W), where too few of its digits are kept.";
    const std::string current_refused =
        "Ohm's law: I is below the smallest normal double (about 2.2e-308 A), where too few of its digits are kept.";
    // A member of an output of named values too, by its name.
    const std::string member_left_out =
        "Ohm's law: entry \"b\" of P is below the smallest normal double (about 2.2e-308 W), where too few of its "
        "digits are kept: it is not 0, and is not shown.";
    // An entry of a list is an output too: only it is left out, by its name.
    const std::string entry_left_out =
        "Ohm's law: entry 2 of P is below the smallest normal double (about 2.2e-308 W), where too few of its digits "
        "are kept: it is not 0, and is not shown.";
    struct Case {
        // Everything after the key, not only the inputs, because some cases add a target.
        const char* members;
        const char* outcome;
        // Points to one of the message strings above, which several cases share.
        const std::string* message;
    };
    const Case cases[] = {
        // P = 1e-320 W beside I = 1e-160 A, the primary output.
        {R"("inputs": {"V": "1e-160 V", "R": 1})", "SOLVED", &power_left_out},
        {R"("inputs": {"V": "1e-160 V", "R": 1}, "target": "I")", "SOLVED", &power_left_out},
        {R"("inputs": {"V": "1e-160 V", "R": 1, "label": "list"})", "SOLVED", &entry_left_out},
        {R"("inputs": {"V": "1e-160 V", "R": 1, "label": "named"})", "SOLVED", &member_left_out},
        // A count's 0 beside is exact; another number's may be a value lost.
        {R"("inputs": {"V": "1e-160 V", "R": 1, "label": "count"})", "SOLVED", &power_left_out},
        {R"("inputs": {"V": "1e-160 V", "R": 1, "label": "tally"})", "OUT_OF_SCOPE", &power_refused},
        {R"("inputs": {"V": "1e-160 V", "R": 1}, "target": "P")", "OUT_OF_SCOPE", &power_refused},
        {R"("inputs": {"V": "1e-160 V", "R": 1, "label": "unchecked"})", "OUT_OF_SCOPE", &power_refused},
        {R"("inputs": {"V": "1e-160 V", "R": "1e150 ohm"})", "OUT_OF_SCOPE", &current_refused},
    };
    for (const Case& c : cases) {
        const std::string request = fmt::format(R"({{"key": "ohm", {}}})", c.members);
        const Response r = compute(request);
        EXPECT_EQ(r.outcome, c.outcome) << request;
        EXPECT_EQ(r.message, *c.message) << request;
        if (r.outcome != "SOLVED") {
            EXPECT_TRUE(r.values.empty()) << request;
            continue;
        }
        // The current stands with its digits, the power is null.
        EXPECT_EQ(r.value, 1e-160) << request;
        ASSERT_GE(r.values.size(), 2u) << request;
        if (r.values[0].value.is_array()) {
            // The list keeps its entry in range.
            ASSERT_EQ(r.values[0].value.as_array().size(), 2u) << request;
            EXPECT_EQ(r.values[0].value.as_array()[0].number_text(), "1e-160") << request;
            EXPECT_TRUE(r.values[0].value.as_array()[1].is_null()) << request;
        } else if (r.values[0].value.is_object()) {
            // So do the members in range.
            ASSERT_EQ(r.values[0].value.as_object().size(), 2u) << request;
            EXPECT_EQ(r.values[0].value.as_object()[0].second.number_text(), "1e-160") << request;
            EXPECT_TRUE(r.values[0].value.as_object()[1].second.is_null()) << request;
        } else {
            EXPECT_TRUE(r.values[0].value.is_null()) << request;
        }
        EXPECT_EQ(r.values[1].value.number_text(), "1e-160") << request;
    }
    // Here the tiny numbers are the inputs, not an output. They are refused as INVALID_INPUT, not
    // answered with a sum that has lost its digits.
    EXPECT_EQ(compute(R"({"key": "series", "inputs": {"R": "1e-320, 1e-320"}})").outcome, "INVALID_INPUT");
}

// A procedure's refusal of sound inputs whose answer double precision cannot
// resolve is out of scope, not the user's mistake.
TEST(Compute, UnresolvableAnswerIsOutOfScope) {
    // This label makes the dispatcher set the second field of NativeError. The wording gets the
    // same treatment as an ordinary refusal, with the procedure's name before it and a full stop
    // after it; only the outcome differs.
    const Response r = compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "label": "unresolvable"}})");
    EXPECT_EQ(r.outcome, "OUT_OF_SCOPE");
    EXPECT_EQ(r.message, "Ohm's law: the answer is beyond double precision.");
}

// The overflow flag a caller had raised before a run is still raised after it,
// and a run's own overflow does not leak into the next run.
TEST(Compute, OverflowFlagOfTheCallerIsKept) {
    // Clearing and then raising gives a known starting state. The harmless run that follows must
    // be solved although the overflow flag is already up, so a run may be judged only by an
    // overflow of its own.
    std::feclearexcept(FE_OVERFLOW);
    std::feraiseexcept(FE_OVERFLOW);
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1}})").outcome, "SOLVED");
    EXPECT_NE(std::fetestexcept(FE_OVERFLOW), 0);
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": "1e200 V", "R": "1e-200 ohm"}})").outcome, "OUT_OF_SCOPE");
    std::feclearexcept(FE_OVERFLOW);
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1}})").outcome, "SOLVED");
}

// Splitting takes the longest number at the start and leaves the rest as the unit; the second
// argument is the unit used when nothing is left. In "3e" no digit follows the e, so it is a unit
// and not an exponent. "1e400 V" splits into infinity and V: this step does not refuse numbers out
// of range, and the caller has to.
TEST(Compute, SplitNumberUnit) {
    struct Case {
        const char* text;
        double number;
        const char* unit;
    };
    const Case cases[] = {{"3kohm", 3, "kohm"}, {"2.5e3 V", 2500, "V"}, {"5", 5, "ohm"}, {"3e", 3, "e"},
                          {".5 s", 0.5, "s"},   {" -2. m ", -2, "m"},   {"1e400 V", INFINITY, "V"},
                          {"\t\n\r 5 V", 5, "V"}, {"\u00a0\u2003 5 V\u00a0", 5, "V"}, {" \u3000.5", 0.5, "ohm"}};
    for (const Case& c : cases) {
        const auto s = split_number_unit(InputValue::text(c.text), "ohm");
        ASSERT_TRUE(s.has_value()) << c.text;
        EXPECT_EQ(s->number, c.number) << c.text;
        EXPECT_EQ(s->unit, c.unit) << c.text;
    }
    for (const char* bad : {"-", "", "   ", "kohm", "e5", ".", "+.e1", "\u00a0", " \u2003\t", "\x1f" "5 V", "\u200b5 V"})
        EXPECT_FALSE(split_number_unit(InputValue::text(bad), "ohm").has_value()) << bad;
    // A JSON integer has no unit of its own and takes the fallback. A boolean does not split at
    // all, so true is not read as 1.
    EXPECT_EQ(split_number_unit(InputValue::integer(7), "V")->unit, "V");
    EXPECT_FALSE(split_number_unit(InputValue::json(Json::boolean(true)), "V").has_value());
}

// A plain number over many scales reads as its decimal text reads, with
// white space at its ends and around a "/"; the same digits with any white
// space between two of them are refused, never joined into another number.
TEST(Compute, PlainNumberDigitsApartAreNeverJoined) {
    // A fixed seed, so a failure comes back with the same numbers when the test is run again with
    // the same standard library.
    std::mt19937_64 rng(151226);
    const char* spaces[] = {" ", "\u00a0", "\u2009", "\u202f", "\t", "\u3000"};
    for (int exponent = -30; exponent <= 30; exponent += 3) {
        for (int trial = 0; trial < 20; ++trial) {
            const std::uint64_t mantissa = std::uniform_int_distribution<std::uint64_t>(1, 999999999)(rng);
            const std::string typed = fmt::format("{}e{}", mantissa, exponent);
            // The mantissa is followed by a bare exponent, as in "123e-3", which is a valid
            // decimal literal, so the dereference has a value. This reading is the reference for
            // the padded spellings.
            const double exact = *text::parse_decimal_literal(typed);
            for (const char* space : spaces) {
                const std::string padded = std::string(space) + typed + space;
                EXPECT_EQ(read_plain_number(InputValue::text(padded)), exact) << padded;
                const std::string quotient = typed + space + "/" + space + "4";
                // Dividing by 4 changes only the exponent of a double of this size, so the
                // quotient can be compared exactly, with no tolerance.
                EXPECT_EQ(read_plain_number(InputValue::text(quotient)), exact / 4) << quotient;
                const std::string digits = std::to_string(mantissa);
                // Tries each gap between two digits: 123 gives "1 23" and "12 3", each with the
                // exponent put back. A mantissa of one digit has no gap and skips the loop. The
                // same text with "/4" behind it checks that the numerator of a quotient is held to
                // the same rule.
                for (std::size_t cut = 1; cut < digits.size(); ++cut) {
                    const std::string apart = digits.substr(0, cut) + space + digits.substr(cut) + "e" +
                                              std::to_string(exponent);
                    EXPECT_FALSE(read_plain_number(InputValue::text(apart)).has_value()) << apart;
                    EXPECT_FALSE(read_plain_number(InputValue::text(apart + "/4")).has_value()) << apart;
                }
            }
        }
    }
}

// A plain number read the short way for plain ASCII reads as the plain steps read it.
TEST(Compute, PlainNumberShortWayReadsAsTheFullWay) {
    // Chosen around the points where a shortcut could part from plain_number_by_steps: incomplete
    // exponents, double signs, words for infinity, integers too long for 64 bits, 9007199254740993
    // (2^53 + 1, halfway between two doubles), values beyond either end of the range, and
    // characters that are not ASCII.
    std::vector<std::string> texts = {
        "", "0", "500", "-30", "+2", "0.0002", "1e-3", "1E3", "2.5e+3", ".5", "5.", "1e", "e", "E5", "1e5e5", "--1",
        "1.2.3", "inf", "-Infinity", "nan", "NaN", "0x10", "1_000", "12345678901234567890", "1e400", "-1e-400",
        "9007199254740993", std::string(400, '7'), "1 000", " 5", "5\t", "3/4", "inf/2", "1/0", "1/x", "a/2",
        "2 V", "1\u00a0000", "\u22121", "\u00b5", "1\u00b5", "\u0663", "5\x01", "\x7f", "abc", "1k", "k1"};
    // Adds each ASCII character from 1 to 127 alone and between two digits. This covers the
    // meaningful ones without listing them: "1e2", "1.2" and "1/2" are numbers, while "1 2" is
    // not. Zero is left out.
    for (int c = 1; c < 0x80; ++c) {
        texts.push_back(std::string(1, static_cast<char>(c)));
        texts.push_back(std::string{'1', static_cast<char>(c), '2'});
    }
    for (const std::string& t : texts) {
        const auto quick = read_plain_number(InputValue::text(t));
        const auto full = plain_number_by_steps(t);
        // Both must agree on whether there is a number before either is dereferenced, so a
        // mismatch ends the test here.
        ASSERT_EQ(quick.has_value(), full.has_value()) << t;
        // NaN is unequal to itself and has many bit patterns, so only the fact that both are NaN
        // is compared. For other values the comparison of bits is stricter than ==, since it also
        // tells -0.0 from 0.0.
        if (full && std::isnan(*full)) {
            EXPECT_TRUE(std::isnan(*quick)) << t;
        } else if (full) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(*full)) << t;
        }
    }
}

// Two failures are kept apart: a unit that is known but of the wrong dimension ("2 kV" for a
// resistance), and text that gives no number with a known unit. "2 Ohm" falls into the second
// because unit names are case-sensitive. V is missing in these requests too, but the bad value is
// reported first.
TEST(Compute, UnitsAndKinds) {
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"R": "2 kV"}})").message,
              "R is a resistance: its unit must be like ohm, not 'kV'.");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"R": "2 Ohm"}})").message,
              "cannot read R='2 Ohm': give a number and a unit of resistance (e.g. '3 ohm').");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"R": "abc"}})").message,
              "cannot read R='abc': give a number and a unit of resistance (e.g. '3 ohm').");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"R": true}})").message,
              "cannot read R=True: give a number and a unit of resistance (e.g. '3 ohm').");
    EXPECT_EQ(compute(R"({"key": "heat", "inputs": {"dT": "3 m"}})").message,
              "dT is a temperature difference: its unit must be like K, not 'm'.");
}

// A unit of another kind of the same dimensions is refused: "10 kVA" typed for
// a real power would be computed as 10 kW, though it says nothing of the real
// power. Units of the input's own kind, and units of no other kind, pass.
TEST(Compute, UnitOfAnotherKindWithTheSameDimensions) {
    // A pack of its own is needed because the shared one has a single kind for each of these
    // dimensions, apart from the two temperatures, and so has no rival kind to refuse. All inputs
    // are optional, so each case can give just the one under test.
    const Engine engine = testing::load_test_pack(R"pack({
      "model": "test", "distribution": "test-dist", "version": "0.1",
      "kinds": {
        "power": {"dim": ["1", "2", "-3"], "unit": "W"},
        "apparent_power": {"dim": ["1", "2", "-3"], "unit": "VA"},
        "reactive_power": {"dim": ["1", "2", "-3"], "unit": "var"},
        "energy": {"dim": ["1", "2", "-2"], "unit": "J"},
        "torque": {"dim": ["1", "2", "-2"], "unit": "N*m"}
      },
      "relations": [],
      "procedures": [
        {"key": "loads", "name": "Loads", "primary": "y", "native": false,
         "inputs": [{"symbol": "P", "kind": "power", "meaning": "real power", "required": false},
                    {"symbol": "S", "kind": "apparent_power", "meaning": "apparent power", "required": false},
                    {"symbol": "Q", "kind": "reactive_power", "meaning": "reactive power", "required": false},
                    {"symbol": "T", "kind": "torque", "meaning": "torque", "required": false},
                    {"symbol": "E", "kind": "energy", "meaning": "energy", "required": false}],
         "outputs": [{"symbol": "y", "kind": "number", "meaning": "y", "expr": {"s": "P"}}]}
      ]
    })pack");
    // When refusal is set, the si field is not looked at. The accepted cases are exact: 2 Wh is 2
    // * 3600 = 7200 J, and 3 J/s passes as a power of 3 W because that compound belongs to no
    // other kind.
    const struct {
        const char* symbol;
        const char* value;
        const char* refusal;  // none: read, and its SI value is `si`
        double si;
    } cases[] = {
        {"P", "10 kVA", "P is a power: its unit must be like W, not 'kVA', which is a unit of apparent power.", 0},
        {"P", "2 MVA", "P is a power: its unit must be like W, not 'MVA', which is a unit of apparent power.", 0},
        {"P", "10 var", "P is a power: its unit must be like W, not 'var', which is a unit of reactive power.", 0},
        {"P", "10 kVAr", "P is a power: its unit must be like W, not 'kVAr', which is a unit of reactive power.", 0},
        {"S", "10 kW", "S is an apparent power: its unit must be like VA, not 'kW', which is a unit of power.", 0},
        {"S", "5 mvar",
         "S is an apparent power: its unit must be like VA, not 'mvar', which is a unit of reactive power.", 0},
        {"Q", "1 VA", "Q is a reactive power: its unit must be like var, not 'VA', which is a unit of apparent power.",
         0},
        {"T", "5 J", "T is a torque: its unit must be like N*m, not 'J', which is a unit of energy.", 0},
        {"P", "10 kW", nullptr, 10000},
        {"P", "1 mW", nullptr, 0.001},
        {"P", "2 hp", nullptr, 2 * 745.6998715822702},
        {"P", "3 J/s", nullptr, 3},
        {"P", "4", nullptr, 4},
        {"S", "10 kVA", nullptr, 10000},
        {"Q", "2 kvar", nullptr, 2000},
        {"Q", "2 kVAr", nullptr, 2000},
        {"T", "5 N*m", nullptr, 5},
        {"T", "5 Nm", nullptr, 5},
        {"E", "5 J", nullptr, 5},
        {"E", "2 Wh", nullptr, 7200},
    };
    for (const auto& c : cases) {
        // The output y is simply P, so P has to be present for a run to be solved and is supplied
        // as 1 W. When P itself is under test the filler is dropped, so the value tested is the
        // only one given.
        std::vector<Input> inputs{{"P", InputValue::text("1 W")}};
        if (std::string_view(c.symbol) == "P") inputs.clear();
        inputs.push_back({c.symbol, InputValue::text(c.value)});
        const Response r = engine_compute(engine, "loads", inputs, std::nullopt);
        if (c.refusal) {
            EXPECT_EQ(r.outcome, "INVALID_INPUT") << c.value;
            EXPECT_EQ(r.message, c.refusal) << c.value;
            continue;
        }
        ASSERT_EQ(r.outcome, "SOLVED") << c.symbol << " = " << c.value << ": " << r.message;
        // Searched by name because the filler P stands in front of the input under test. The
        // assertion after it guards the dereference.
        const auto si = std::find_if(r.si.begin(), r.si.end(), [&](const auto& p) { return p.first == c.symbol; });
        ASSERT_NE(si, r.si.end()) << c.value;
        EXPECT_EQ(si->second, c.si) << c.value;
    }
}

// Degrees Celsius: a temperature takes scale and offset, a difference the scale only.
TEST(Compute, OffsetOnlyForAbsoluteKinds) {
    // 25 °C becomes 25 + 273.15 = 298.15 K for T, while dT stays 25 K, and Q is twice dT, so 50.
    // If the offset were added to dT as well, Q would be 596.3. The two spellings of the unit,
    // "°C" and "degC", are read alike.
    const Response r = compute(R"({"key": "heat", "inputs": {"T": "25 °C", "dT": "25 degC"}})");
    ASSERT_EQ(r.outcome, "SOLVED") << r.message;
    EXPECT_EQ(r.si, (std::vector<std::pair<std::string, double>>{{"T", 298.15}, {"dT", 25.0}}));
    EXPECT_EQ(*r.value, 50.0);
    EXPECT_EQ(*r.unit, "K");
}

// An unknown key is refused before there is a procedure to describe, so the answer has neither
// solved_for nor si. A request with no key at all reads as an empty key and ends the same way.
TEST(Compute, UnknownCapabilityAndInput) {
    EXPECT_EQ(dump(R"({"key": "nope", "inputs": {}})"),
              R"({"outcome":"INVALID_INPUT","message":"unknown capability 'nope'","value":null,"unit":null})");
    EXPECT_EQ(compute(R"({"inputs": {}})").message, "unknown capability ''");
    // The first bad input is reported, even when a later one is worse.
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"X": 1, "R": "junk"}})").message,
              "'X' is not an input of ohm. It takes: V (applied voltage), label (a label), R (resistance), "
              "gain (plain gain), mode (mode).");
}

// The label given here is not one of the missing inputs, and V and R are listed together in one
// answer, so the user is not asked for them one at a time. The symbols and their meanings follow
// the same order, and the example is the pack's structured_example.
TEST(Compute, NeedsInputListsEveryMissingRequiredInPackOrder) {
    const Response r = compute(R"({"key": "ohm", "inputs": {"label": "x"}})");
    EXPECT_EQ(response_dump(r),
              R"({"outcome":"NEEDS_INPUT","message":"ohm needs V, R (applied voltage; resistance). )"
              R"(Example: solve('ohm', V='5 V', R='2 ohm').","value":null,"unit":null})");
    EXPECT_EQ(compute(R"({"key": "ohm"})").outcome, "NEEDS_INPUT");
    EXPECT_EQ(compute(R"({"key": "free"})").outcome, "SOLVED") << "no required inputs: straight to the dispatcher";
    // A bad input is reported before anything missing.
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": "x"}})").outcome, "INVALID_INPUT");
}

// The pair form of inputs lets a name appear twice. V is first 1 V and later 8 V: the current is 8
// / 4 = 2 A, while V still stands before R in the SI list.
TEST(Compute, RepeatedInputKeepsFirstPositionAndLastValue) {
    const Response r = compute(R"({"key": "ohm", "inputs": [["V", "1 V"], ["R", 4], ["V", "8 V"]]})");
    EXPECT_EQ(r.si, (std::vector<std::pair<std::string, double>>{{"V", 8.0}, {"R", 4.0}}));
    EXPECT_EQ(*r.value, 2.0);
}

// Vector, text and choice inputs are converted by type and not by unit. The mode "AC" reaches the
// dispatcher as "ac". The text "100" is a valid vector of one entry and fails only on min_length,
// whereas the JSON number 5 is not a vector at all. The text "[1, 2, 3.5]" is read as a list and
// sums to 6.5.
TEST(Compute, CoercionPath) {
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "mode": "AC"}})").outcome, "SOLVED");
    EXPECT_EQ(g_last_args.at("mode").as_text(), "ac");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"mode": "rf"}})").message, "mode: one of dc, ac; got 'rf'.");
    EXPECT_EQ(compute(R"({"key": "series", "inputs": {"R": "100"}})").message, "R: needs at least 2 entries, got 1.");
    EXPECT_EQ(compute(R"({"key": "series", "inputs": {"R": 5}})").message, "R: expected a vector, got 5.");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"label": 5}})").message, "label: expected text, got 5.");
    const Response r = compute(R"({"key": "series", "inputs": {"R": "[1, 2, 3.5]"}})");
    EXPECT_EQ(r.outcome, "SOLVED");
    EXPECT_EQ(*r.value, 6.5);
    EXPECT_TRUE(r.si.empty()) << "coerced values never enter the SI list";
    EXPECT_EQ(*r.unit, "ohm");
}

// The label comes first in the request but is listed last, after the two numbers, with its content
// in the text field. Both numbers carry their kind's unit although the request gave them none.
TEST(Compute, TextInputsAreKeptAsInputsUsed) {
    const Response r = compute(R"({"key": "ohm", "inputs": {"label": "first", "V": 1, "R": 1}})");
    ASSERT_EQ(r.inputs_used.size(), 3u);
    EXPECT_EQ(r.inputs_used[0].name, "V");
    EXPECT_EQ(r.inputs_used[0].unit, "V");
    EXPECT_EQ(r.inputs_used[2].name, "label");
    EXPECT_EQ(r.inputs_used[2].text, "first");
}

// Each number used carries the canonical unit of its input's kind (none for a plain
// number) and its SI value; a repeated input keeps its first place and its last value.
TEST(Compute, NumbersUsedCarryTheUnitOfTheirKind) {
    // gain stands between V and R in the request, while the pack puts it after R, so the expected
    // order V, gain, R can come only from the request.
    const Response r = compute(R"({"key": "ohm", "inputs": [["V", "1 V"], ["gain", 3], ["R", "2 kohm"], ["V", "8 V"]]})");
    ASSERT_EQ(r.inputs_used.size(), 3u);
    const std::pair<std::string, std::string> names_units[] = {{"V", "V"}, {"gain", ""}, {"R", "ohm"}};
    const double values[] = {8.0, 3.0, 2000.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.inputs_used[i].name, names_units[i].first);
        EXPECT_EQ(r.inputs_used[i].unit, names_units[i].second);
        EXPECT_EQ(r.inputs_used[i].value, values[i]);
        EXPECT_EQ(r.inputs_used[i].text, "");
    }
}

// "heat" and "broken" are computed from the expressions in the pack, without test_dispatch. The
// vector w and the choice m are refused although the required T and dT are missing as well. In
// "broken" the condition refers to a symbol that is no input, so it has no value, and the run is
// refused instead of going ahead unchecked.
TEST(Compute, NonNativeCapabilities) {
    EXPECT_EQ(compute(R"({"key": "heat", "inputs": {"w": "1 2"}})").message,
              "w: a vector input is not supported by this build.");
    EXPECT_EQ(compute(R"({"key": "heat", "inputs": {"m": "b"}})").message, "m: one of a; got 'b'.")
        << "a choice is coerced even without the dispatcher";
    EXPECT_EQ(compute(R"({"key": "heat", "inputs": {"T": "-1 K", "dT": 1}})").message,
              "Heating: the condition T > 0 does not hold for these inputs.");
    EXPECT_EQ(compute(R"({"key": "broken", "inputs": {"x": 1}})").message,
              "Broken: the condition x is known does not hold for these inputs.")
        << "a condition that cannot be evaluated fails";
}

// The value 2.5 is read without complaint and already stands in the si list of the refusal, so the
// test for a whole number comes after the inputs are read. The si list keeps the order of the
// request: n, T, dT.
TEST(Compute, WholeNumberKind) {
    EXPECT_EQ(compute(R"({"key": "heat", "inputs": {"T": 300, "dT": 1, "n": 2.5}})").message,
              "Heating: n must be a whole number.");
    const Response r = compute(R"({"key": "heat", "inputs": {"T": 300, "dT": 1, "n": 3}})");
    EXPECT_EQ(r.outcome, "SOLVED");
    EXPECT_EQ(response_dump(compute(R"({"key": "heat", "inputs": {"n": 2.5, "T": 300, "dT": 1}})")),
              R"({"outcome":"INVALID_INPUT","message":"Heating: n must be a whole number.","value":null,"unit":null,)"
              R"("solved_for":"Q","si":[["n",2.5],["T",300.0],["dT",1.0]]})");
}

// "rooted" takes x to the power 0.5, which has no real value at -4. "shapes" computes exp(-x): at
// x = 1000 the decimal exponent is -1000 / 2.302585 = -434.29, rounded down to 1e-435, so the
// message can give a size that no double can hold.
TEST(Compute, OutputsByExpression) {
    EXPECT_EQ(compute(R"({"key": "rooted", "inputs": {"x": -4}})").message,
              "Rooted: y has no real value for these inputs.");
    EXPECT_EQ(*compute(R"({"key": "rooted", "inputs": {"x": 4}})").value, 2.0);
    EXPECT_EQ(compute(R"({"key": "shapes", "inputs": {"x": 1000}})").message,
              "Shapes: with these inputs, y comes out at about 1e-435, smaller than the smallest number this program "
              "can represent (about 1e-308): it is effectively zero.");
    // An exponent beyond any integer type is written with every digit.
    EXPECT_EQ(compute(R"({"key": "shapes", "inputs": {"x": 1e308}})").message,
              "Shapes: with these inputs, y comes out at about 1e-4342944819032517667472543854755518333437241271911"
              "0582741635972047892631615330320327212915175866943813194241067970029550428553547824440331288016493009"
              "4369881482251141247408046961028927630481282402462702190255838972119511784427602283141531911490826247"
              "13961017912695545335498148933117053369894627506936549998592, smaller than the smallest number this "
              "program can represent (about 1e-308): it is effectively zero.");
    EXPECT_EQ(compute(R"({"key": "shapes", "inputs": {"x": -1000}})").outcome, "INTERNAL_ERROR") << "not finite";
    EXPECT_EQ(compute(R"({"key": "missing_expr"})").outcome, "INTERNAL_ERROR");
    // The expression gives y = 1 while the pack's equation demands y = 2, so the equation does not
    // hold for the computed value, and the value is withheld.
    const Response off = compute(R"({"key": "off"})");
    EXPECT_EQ(off.outcome, "INTERNAL_ERROR");
    EXPECT_EQ(off.message, "I computed a value but it did not pass the checks, so I am not showing it.");
}

// R = 0 is accepted as an input and refused by the procedure, so the answer still lists both SI
// values. The other three, an empty answer, a NaN residual and a key without a branch, cannot be
// blamed on the input and are INTERNAL_ERROR.
TEST(Compute, DispatcherAnswers) {
    const Response refused = compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 0}})");
    EXPECT_EQ(response_dump(refused),
              R"({"outcome":"INVALID_INPUT","message":"Ohm's law: the resistance must not be zero.","value":null,)"
              R"("unit":null,"solved_for":"I","si":[["V",1.0],["R",0.0]]})");
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "label": "nothing"}})").message,
              "Internal error: this is a defect in the engine, not a property of your question. Please report it "
              "with the question.");
    const Response unchecked = compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1, "label": "unchecked"}})");
    EXPECT_EQ(unchecked.outcome, "INTERNAL_ERROR");
    // A failed check must hide the number everywhere, both as the main value and in the list of
    // outputs.
    EXPECT_FALSE(unchecked.value.has_value());
    EXPECT_TRUE(unchecked.values.empty());
    EXPECT_EQ(compute(R"({"key": "orphan"})").outcome, "INTERNAL_ERROR");
}

TEST(Compute, EmptyDispatcherSlotIsADefectNotACrash) {
    // Loads the pack without bind_procedures, so "free" is declared native but no callable is
    // behind it. It has no inputs, so nothing stops the run before it reaches the empty slot.
    Engine e = *load_pack(kTestPack);
    EXPECT_EQ(engine_compute(e, "free", {}, std::nullopt).outcome, "INTERNAL_ERROR");
}

// "ohm" stands in both lists of the pack, and its relation is empty, so only the procedure can
// give a solved answer. "formula_only" is a relation alone and shows the other route.
TEST(Compute, ProcedureWinsOverRelationOfTheSameKey) {
    EXPECT_EQ(compute(R"({"key": "ohm", "inputs": {"V": 1, "R": 1}})").outcome, "SOLVED");
    // A formula capability goes to relation solving, which finds nothing to compute in it.
    EXPECT_EQ(compute(R"({"key": "formula_only"})").message,
              "every quantity of formula_only is given; leave out the one to compute (or pass target=).");
}

// The procedure path alone: what engine_compute answers for a procedure key,
// whatever the target; a key that only a relation has is unknown to it.
TEST(Compute, RunProcedureIsTheProcedurePathOfCompute) {
    const std::vector<Input> inputs{{"V", InputValue::text("10 V")}, {"R", InputValue::text("2 kohm")}};
    // Run once without a target and once with P. run_procedure takes no target, so equal text in
    // both rounds shows that the target does not change what engine_compute answers for this
    // procedure.
    for (const std::optional<std::string>& target : {std::optional<std::string>(), std::optional<std::string>("P")})
        EXPECT_EQ(response_dump(run_procedure(test_engine(), "ohm", inputs)),
                  response_dump(engine_compute(test_engine(), "ohm", inputs, target)));
    EXPECT_EQ(response_dump(run_procedure(test_engine(), "formula_only", {})),
              R"({"outcome":"INVALID_INPUT","message":"unknown capability 'formula_only'","value":null,"unit":null})");
    EXPECT_EQ(run_procedure(test_engine(), "ohm", {{"V", InputValue::text("1 V")}}).outcome, "NEEDS_INPUT");
}

// The lookup compares keys exactly, including case. A miss gives a null pointer, so callers have
// to test the result before they use it.
TEST(Compute, FindCapability) {
    EXPECT_EQ(find_capability(test_engine().procedures, "series")->name, "Series resistance");
    EXPECT_EQ(find_capability(test_engine().procedures, "Series"), nullptr);
}

// The excluded symbol is removed wherever it occurs, not just at the first place, and the others
// keep their order. With no symbol to exclude the list comes back as it was. si_pairs follows the
// order of the names it is given, not the order of the values.
TEST(Compute, SymbolsExceptAndSiPairs) {
    EXPECT_EQ(symbols_except({"a", "b", "a", "c"}, "a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(symbols_except({"a", "b"}, std::nullopt), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(si_pairs({"b", "a"}, {{"a", 1.0}, {"b", 2.0}}),
              (std::vector<std::pair<std::string, double>>{{"b", 2.0}, {"a", 1.0}}));
}

// A choice is matched trimmed and in lower case, and handed on in the pack's
// spelling. The pack also offers a choice whose lower case is ASCII though it
// is not ("\u212Aw", Kelvin sign) and one that is not ASCII at all.
TEST(Compute, ChoicesMatchInLowerCaseAndAnswerInThePacksSpelling) {
    std::string pack(kTestPack);
    const std::string choices = R"("choices": ["dc", "ac"])";
    pack.replace(pack.find(choices), choices.size(), R"("choices": ["dc", "ac", "\u212Aw", "\u00C4B", "Ac"])");
    Engine engine = testing::load_test_pack(pack);
    bind_procedures(engine, [](std::string_view key) -> NativeProcedure {
        return [k = std::string(key)](const InputMap& args) { return test_dispatch(k, args); };
    });
    // Matching lowers both sides, so "kw" and "KW" find the choice written with the Kelvin sign,
    // and the dispatcher gets the pack's characters, not the user's. White space is trimmed at the
    // ends only: "d c" is refused.
    const struct {
        const char* given;
        const char* handed_on;  // none: refused
    } cases[] = {
        {"dc", "dc"}, {"DC", "dc"}, {" Dc\t", "dc"}, {"AC", "ac"}, {"kw", "\u212Aw"}, {"KW", "\u212Aw"},
        {"\u212AW", "\u212Aw"}, {"\u00e4b", "\u00C4B"}, {"\u00e4B ", "\u00C4B"}, {"d c", nullptr}, {"", nullptr},
        {"dcx", nullptr},
    };
    for (const auto& c : cases) {
        // Cleared so that the mode read afterwards must come from this run. If the engine dropped
        // it, the lookup would throw instead of finding an old value.
        g_last_args = {};
        const Response r = engine_compute(
            engine, "ohm", {{"V", InputValue::integer(1)}, {"R", InputValue::integer(1)}, {"mode", InputValue::text(c.given)}},
            std::nullopt);
        if (!c.handed_on) {
            EXPECT_EQ(r.outcome, "INVALID_INPUT") << c.given;
            continue;
        }
        ASSERT_EQ(r.outcome, "SOLVED") << c.given;
        EXPECT_EQ(g_last_args.at("mode").as_text(), c.handed_on) << c.given;
    }
}

// A value nested far deeper than any recursion could follow is refused in words: as
// deep as a request may hold (kRequestValueLimit values, the request's own among them).
TEST(Compute, DeeplyNestedValueIsRefused) {
    // Each opening bracket is one value. The ten left over make room for the values of the request
    // around it, so the text stays within the reader's limit and the engine, not the reader, has
    // to refuse it.
    const std::size_t depth = kRequestValueLimit - 10;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // The four names are read by different routes: a number with a unit, a plain number, a text
    // and a choice. The vector route is tried separately below with "series". Each has to report
    // the value without following its nesting by recursion.
    for (const char* name : {"R", "gain", "label", "mode"}) {
        const Response r = compute(fmt::format(R"({{"key": "ohm", "inputs": {{"{}": {}}}}})", name, deep));
        EXPECT_EQ(r.outcome, "INVALID_INPUT") << name;
    }
    const Response r = compute(fmt::format(R"({{"key": "series", "inputs": {{"R": {}}}}})", deep));
    EXPECT_EQ(r.outcome, "INVALID_INPUT");
}

// Hostile inputs of every shape answer with an outcome; none crashes.
TEST(Compute, HostileInputsNeverCrash) {
    // Each entry is valid JSON, because compute expects the request to be readable. The oddity
    // lies in the value: the ends of the number ranges, a NUL character, nesting, a huge exponent
    // on a number or on a unit, a long run of spaces.
    const char* values[] = {"null", "true", "1e308", "-1e400", "9223372036854775807", "\"\\u0000\"", "\"\\ud83d\\ude00\"",
                            "[[[[[]]]]]", "{\"a\": {\"b\": 1}}", "\"1e999999999 V\"", "\"5 m^9223372036854775807\"",
                            "\"                                                                      1\"",
                            "\"--5\"", "\"5 V V\""};
    // Crosses every key with every name, so many requests name an input the procedure does not
    // have. They cover the refusal of unknown inputs with the same values.
    for (const char* key : {"ohm", "series", "heat", "free", "shapes"}) {
        for (const char* name : {"V", "R", "label", "mode", "gain", "T", "n", "w", "x", "zz"}) {
            for (const char* v : values) {
                const std::string req =
                    fmt::format(R"({{"key": "{}", "inputs": {{"{}": {}}}}})", key, name, v);
                const Response r = compute(req);
                // Which outcome comes back is left open, since it differs between combinations.
                // The test asks only that there is one and that the response can be serialized.
                EXPECT_FALSE(r.outcome.empty()) << req;
                EXPECT_FALSE(response_dump(r).empty());
            }
        }
    }
}

// Inputs built directly (not through the JSON reader) may hold any bytes.
TEST(Compute, InvalidUtf8InputsAnswerInWords) {
    const std::string junk = "\xff\xfe\xc3 5 \xe2\x88";
    for (const char* name : {"V", "R", "label", "mode", "gain", "\xff"}) {
        // The last name is itself an invalid byte, so the refusal has to quote a name, and not
        // just a value, that is not UTF-8. For label the text is accepted, and the answer is then
        // about the missing V and R.
        const Response r = engine_compute(test_engine(), "ohm", {{name, InputValue::text(junk)}}, std::nullopt);
        // A text input takes any text; the others refuse it.
        EXPECT_EQ(r.outcome, std::string(name) == "label" ? "NEEDS_INPUT" : "INVALID_INPUT") << name;
        EXPECT_TRUE(parse_json(response_dump(r)).has_value()) << name;  // the worker reads it back
    }
    const Response r = engine_compute(test_engine(), "series", {{"R", InputValue::text(junk)}}, std::nullopt);
    EXPECT_EQ(r.outcome, "INVALID_INPUT");
}

// Byte-level mutations of valid requests: whatever still parses is answered.
TEST(Compute, MutatedRequestsNeverCrash) {
    const std::string seeds[] = {
        R"({"key": "ohm", "inputs": {"V": "10 V", "R": "2 kohm", "mode": "dc", "label": "a"}})",
        R"({"key": "series", "inputs": {"R": "[1, 2, 3.5e2]"}})",
        R"({"key": "heat", "inputs": [["T", "25 °C"], ["dT", "3 K"], ["n", 2]]})",
        R"({"key": "shapes", "inputs": {"x": "1/3"}})",
    };
    // Drawn byte by byte, so the degree sign and the minus sign, which take several bytes, are
    // usually inserted in part, which makes broken UTF-8. The index below uses sizeof minus one to
    // leave out the closing NUL.
    const char alphabet[] = "0123456789.eE+-/ []{},:\"\\kmuVAKsohm°−\t";
    // State of a small xorshift generator. The fixed start makes the 4000 rounds the same on each
    // run, whatever the standard library. It must not be zero: shifts and exclusive ors of zero
    // stay zero.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::size_t answered = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[next() % std::size(seeds)];
        // One to four edits per round, each replacing, inserting or erasing one byte. The seeds
        // are far longer than four bytes, so the text cannot become empty and the modulo by its
        // size is never by zero.
        for (int k = 1 + static_cast<int>(next() % 4); k > 0; --k) {
            const std::size_t at = next() % text.size();
            const char c = alphabet[next() % (sizeof(alphabet) - 1)];
            switch (next() % 3) {
            case 0: text[at] = c; break;
            case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            default: text.erase(at, 1); break;
            }
        }
        // Calls the reader directly and not through compute, because here unreadable text is
        // expected and must not count as a failure.
        auto read = read_request_text(text);
        if (!read) continue;
        const RequestParts& parts = *read;
        const Response r = engine_compute(test_engine(), parts.key, parts.inputs, parts.target);
        EXPECT_FALSE(r.outcome.empty()) << text;
        ++answered;
    }
    // Keeps the test from passing without testing anything: if nearly all mutated texts were
    // rejected by the reader, the engine would hardly have been called.
    EXPECT_GT(answered, 100u);
}

}  // namespace
}  // namespace vo
