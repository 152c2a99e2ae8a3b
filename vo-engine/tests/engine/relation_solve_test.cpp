// Formula capabilities through engine_compute, on a pack of relations written
// for these tests: the request path, the solver and the failure reports.
#include <gtest/gtest.h>

#include "../relations_pack.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "relation.h"
#include "vo/engine.h"

namespace vo {
namespace {

// Tests below pick relations out of this pack by position as well as by key: the first is
// ohms_law, index 2 is free_fall, 3 the voltage difference, 4 the clearance, 5 the growth
// relation, and the last one has dimensions that do not agree. Inserting or reordering records in
// the pack breaks those tests even though every request by key still works.
const Engine& pack() { return testing::relations_pack(); }

// Runs a JSON request the whole way: text to request parts, then parts to the engine. The read is
// checked with EXPECT because gtest's ASSERT macros return without a value and so only compile in
// a void function.
Response compute_in_pack(std::string_view request_text) {
    auto read = read_request_text(request_text);
    EXPECT_TRUE(read.has_value()) << request_text;
    // A request that could not be read becomes an empty one, so the optional is not dereferenced
    // and the test goes on to report its other rows; the failure is already recorded above.
    const RequestParts parts = read ? std::move(*read) : RequestParts{};
    return engine_compute(pack(), parts.key, parts.inputs, parts.target);
}

// One request and the exact answer to it. The message is compared whole, so a change of wording,
// spacing or number format in the engine must be repeated in these tables; a solved row would have
// an empty message.
struct Case {
    const char* request;
    const char* outcome;
    const char* message;
};

void expect_cases(const std::vector<Case>& cases) {
    // Both checks are EXPECT, so one wrong row does not hide the rest. An outcome mismatch also
    // prints the message received, which usually tells which step of the engine answered instead.
    for (const Case& c : cases) {
        const Response r = compute_in_pack(c.request);
        EXPECT_EQ(r.outcome, c.outcome) << c.request << "\n" << r.message;
        EXPECT_EQ(r.message, c.message) << c.request;
    }
}

// The request path: inputs, target, defaults, the unknown, and what is still needed.
TEST(RelationPath, Refusals) {
    // The rows go from reading inputs to choosing the unknown. Bare numbers such as "V": 1 are
    // accepted, which lets the later rows reach the target checks. In the last row g is also given
    // as an input, yet the complaint is about the name: a target must resolve to a symbol before
    // it can be compared with the inputs. A symbol joined to a label, 'g/gravity', is no name,
    // whereas the kind with its label, 'acceleration/gravity', is one.
    expect_cases({
        {R"({"key": "ohms_law", "inputs": {"P": "3 W"}})", "INVALID_INPUT",
         "'P' is not an input of ohms_law. It takes: V (voltage, V), I (current, A), R (resistance, ohm)."},
        {R"({"key": "ohms_law", "inputs": {"R": "2 V"}})", "INVALID_INPUT",
         "R is a resistance: its unit must be like ohm, not 'V'."},
        {R"({"key": "ohms_law", "inputs": {"R": "abc"}})", "INVALID_INPUT",
         "cannot read R='abc': give a number and a unit of resistance (e.g. '3 ohm')."},
        // A symbol whose kind the model lacks cannot have its value read.
        {R"({"key": "odd_kind", "inputs": {"z": 1}})", "INVALID_INPUT",
         "z cannot be read: its kind 'flux_capacity' is not a quantity kind of this model."},
        {R"({"key": "ohms_law", "inputs": {"V": 1}, "target": "P"})", "INVALID_INPUT",
         "target 'P' is not a quantity of ohms_law. It has: V (voltage, V), I (current, A), R (resistance, ohm)."},
        {R"({"key": "ohms_law", "inputs": {"V": 1}, "target": "V"})", "INVALID_INPUT",
         "V is given as an input and asked for as the target."},
        {R"({"key": "ohms_law", "inputs": {"V": 1, "I": 1, "R": 1}})", "INVALID_INPUT",
         "every quantity of ohms_law is given; leave out the one to compute (or pass target=)."},
        {R"({"key": "free_fall", "inputs": {"g": "9 m/s^2"}, "target": "g/gravity"})", "INVALID_INPUT",
         "target 'g/gravity' is not a quantity of free_fall. It has: h (length, m), g (acceleration/gravity, "
         "m/s^2), t (time, s)."},
    });
}

// A number that is not finite, or whose SI value is not, is refused where it is
// read, as a procedure's input is, whether the formula uses it or not: never
// echoed as null beside an answer.
TEST(RelationPath, NonFiniteInputsAreRefusedUsedOrNot) {
    // Two limits are told apart. 1e309 and 1e400 do not fit a double as typed, so the first
    // message applies with or without a unit, quoted or not. 1e308 km does fit as typed, but
    // scaling to metres gives 1e311, so it gets the message about SI units.
    expect_cases({
        {R"({"key": "spring", "inputs": {"k": "2 N/m", "x": "2 m", "c": "1e309"}})", "INVALID_INPUT",
         "c: '1e309' is beyond the largest number double precision holds (about 1.8e308)."},
        {R"({"key": "spring", "inputs": {"k": "2 N/m", "x": "1e309 m", "c": "2"}})", "INVALID_INPUT",
         "x: '1e309 m' is beyond the largest number double precision holds (about 1.8e308)."},
        {R"({"key": "spring", "inputs": {"k": "2 N/m", "x": "2 m", "c": 1e400}})", "INVALID_INPUT",
         "c: '1e400' is beyond the largest number double precision holds (about 1.8e308)."},
        {R"({"key": "spring", "inputs": {"k": "2 N/m", "x": "1e308 km", "c": "2"}})", "INVALID_INPUT",
         "x: '1e308 km' is beyond the largest number in SI units (about 1.8e308 m)."},
    });
    // The same three inputs with finite values are solved, which shows that the refusals above
    // come from the size of the numbers and not from giving k, x and c together.
    const Response solved = compute_in_pack(R"({"key": "spring", "inputs": {"k": "2 N/m", "x": "2 m", "c": "2"}})");
    EXPECT_EQ(solved.outcome, "SOLVED") << solved.message;
}

// A unit that the model gives to another kind of the same dimensions is
// refused here as in a procedure's form.
TEST(RelationPath, UnitOfAnotherKindIsRefused) {
    // The pack is read from disk as text and not taken from pack(), because this test needs a
    // model with one more kind and must leave the shared engine as the other tests expect it.
    std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/relations_pack.json", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    const std::string kinds = R"("kinds": {)";
    // Without this stop a missing marker would go unnoticed: npos plus the marker's length wraps
    // round to a small offset, and the new kind would be inserted in the middle of unrelated JSON.
    ASSERT_NE(text.find(kinds), std::string::npos);
    // The new kind goes right after the opening brace and ends in a comma, so it relies on at
    // least one kind following it. Its dimensions, mass 1, length 2, time -2, are those of energy,
    // which is what makes Nm and J indistinguishable by dimensions alone.
    text.insert(text.find(kinds) + kinds.size(), R"("torque": {"dim": ["1", "2", "-2"], "unit": "Nm"},)");
    const Engine engine = testing::load_test_pack(text);
    // Only the energy's text varies between the two calls. The speed stays at 2 m/s and no target
    // is passed, so the mass is the one quantity missing and becomes the unknown.
    auto compute = [&](const char* value) {
        return engine_compute(engine, "kinetic_energy",
                              {{"E", InputValue::text(value)}, {"v", InputValue::text("2 m/s")}}, std::nullopt);
    };
    // A check of dimensions alone would accept 8 Nm as 8 J and return a mass. The refusal has to
    // come from the model listing Nm as the unit of another kind, and the message names that kind.
    const Response refused = compute("8 Nm");
    EXPECT_EQ(refused.outcome, "INVALID_INPUT");
    EXPECT_EQ(refused.message, "E is an energy: its unit must be like J, not 'Nm', which is a unit of torque.");
    const Response solved = compute("8 J");
    EXPECT_EQ(solved.outcome, "SOLVED") << solved.message;
    // m = 2*E/v^2 = 2*8/4 = 4. Each number here is held exactly in a double, so the comparison can
    // be exact.
    EXPECT_EQ(*solved.value, 4.0);
}

// What is reported as needed depends on the quantity to be computed. With no target and several
// quantities missing, the report is written for computing the lhs: V is left out of the example
// even when it was given. With target I, only R is listed as needed, but the example repeats V so
// that it is a complete call. In the spring row k has a usable default, so it appears in the
// example without being listed as needed.
TEST(RelationPath, NeedsInput) {
    expect_cases({
        // Two missing and the lhs not among them: no unknown.
        {R"({"key": "ohms_law", "inputs": {"V": "5 V"}})", "NEEDS_INPUT",
         "ohms_law needs I (current through the resistor, A), R (resistance, ohm). "
         "Example: solve('ohms_law', I='... A', R='... ohm')."},
        // The lhs is missing, but so is another.
        {R"({"key": "ohms_law", "inputs": {}})", "NEEDS_INPUT",
         "ohms_law needs I (current through the resistor, A), R (resistance, ohm). "
         "Example: solve('ohms_law', I='... A', R='... ohm')."},
        {R"({"key": "ohms_law", "inputs": {"V": "5 V"}, "target": "I"})", "NEEDS_INPUT",
         "ohms_law needs R (resistance, ohm). Example: solve('ohms_law', V='... V', R='... ohm')."},
        // A default whose unit does not read leaves its symbol missing.
        {R"({"key": "spring", "inputs": {"x": "2 m"}})", "NEEDS_INPUT",
         "spring needs c (safety factor, 1). Example: solve('spring', k='... N/m', x='... m', c='... 1')."},
    });
}

TEST(RelationPath, SolvedAnswerCarriesEveryField) {
    const Response r = compute_in_pack(R"({"key": "ohms_law", "inputs": {"V": "10 V", "I": "2 A"}})");
    // The whole serialized answer is compared, so the order of the fields, the form of numbers
    // (5.0, not 5) and the values in si are all pinned. R = 10/2 = 5.
    EXPECT_EQ(response_dump(r),
              R"({"outcome":"SOLVED","message":"","value":5.0,"unit":"ohm","solved_for":"R",)"
              R"("si":[["V",10.0],["I",2.0]],"target":"R","phrase":"resistance",)"
              R"("assumptions":["the resistor is linear"],"name":"Ohm's law","equation":"V = I*R"})");
    // The dump does not contain inputs_used, so it is checked by itself. The size is asserted
    // first because indexing a shorter vector would be undefined behaviour. Each entry keeps both
    // the number and the text the user typed.
    ASSERT_EQ(r.inputs_used.size(), 2u);
    EXPECT_EQ(r.inputs_used[0].name, "V");
    EXPECT_EQ(r.inputs_used[0].unit, "V");
    EXPECT_EQ(r.inputs_used[0].value, 10.0);
    EXPECT_EQ(r.inputs_used[0].text, "10 V");
}

TEST(RelationPath, ExactlyOneMissingIsTheUnknown) {
    const Response r = compute_in_pack(R"({"key": "ohms_law", "inputs": {"I": "2 mA", "R": "3 kohm"}})");
    EXPECT_EQ(r.outcome, "SOLVED");
    EXPECT_EQ(*r.solved_for, "V");
    EXPECT_DOUBLE_EQ(*r.value, 6.0);
}

// Later value counts; the first position is kept in si and inputs_used.
TEST(RelationPath, RepeatedInput) {
    // Inputs are written as a list of pairs here so that V can occur twice with a defined order.
    // The second V replaces 1 by 8, giving R = 8/2 = 4; had the first counted, the answer would be
    // 0.5.
    const Response r = compute_in_pack(R"({"key": "ohms_law", "inputs": [["V", "1 V"], ["I", "2 A"], ["V", "8 V"]]})");
    EXPECT_EQ(r.si, (std::vector<std::pair<std::string, double>>{{"V", 8.0}, {"I", 2.0}}));
    EXPECT_EQ(*r.value, 4.0);
    EXPECT_EQ(r.inputs_used[0].text, "8 V");
}

// Users may name a quantity by words instead of its symbol. The accepted and rejected spellings
// below together fix how loose the match is, so a looser or stricter rule shows up in one of the
// two lists.
TEST(RelationPath, NamesResolveByKindLabelAndDescription) {
    struct Named {
        const char* name;
        const char* symbol;
    };
    // Surrounding blanks and capitals are ignored for a kind name or a whole description. A kind
    // may carry a label after a slash, and an empty label, as in "current/", counts the same as
    // none.
    const Named cases[] = {{"current", "I"},         {"current/plain", "I"}, {"current/", "I"},
                           {" Current ", "I"},       {"terminal voltage", "V"}, {"Resistance", "R"},
                           {"Current Through The Resistor", "I"}};
    const Relation& ohm = pack().relations.front();
    for (const Named& n : cases)
        EXPECT_EQ(relation::resolve_relation_symbol(ohm.symbols, pack(), n.name), n.symbol) << n.name;
    // The refused names mark the limits: a label the symbol does not have, a kind with a capital
    // when a label follows, only the beginning of a description, the empty name, and the name of a
    // unit. Each gives nullopt, not a nearest guess.
    for (const char* none : {"current/initial", "Current/plain", "voltage across", "", "amps"})
        EXPECT_EQ(relation::resolve_relation_symbol(ohm.symbols, pack(), none), std::nullopt) << none;
    const Relation& fall = pack().relations[2];
    EXPECT_EQ(relation::resolve_relation_symbol(fall.symbols, pack(), "acceleration/gravity"), "g");
    EXPECT_EQ(relation::resolve_relation_symbol(fall.symbols, pack(), "acceleration due to gravity"), "g");
    const Response r = compute_in_pack(R"({"key": "ohms_law", "inputs": {"current": "2 A", "terminal voltage": "6 V"}})");
    EXPECT_EQ(*r.value, 3.0);
    EXPECT_EQ(r.si, (std::vector<std::pair<std::string, double>>{{"I", 2.0}, {"V", 6.0}}));
}

TEST(RelationPath, DefaultsAndRequiredSituations) {
    const Response r = compute_in_pack(R"({"key": "free_fall", "inputs": {"t": "2 s"}})");
    // Only t is given. g comes from its default and is placed after the given input in si, and h =
    // 9.80665 * 2^2 / 2 = 19.6133. The default's description and the situation the formula
    // requires both appear among the assumptions, so the user can see what was taken for granted.
    EXPECT_EQ(response_dump(r),
              R"({"outcome":"SOLVED","message":"","value":19.6133,"unit":"m","solved_for":"h",)"
              R"("si":[["t",2.0],["g",9.80665]],"target":"h","phrase":"height fallen",)"
              R"("assumptions":["standard gravity","the situation is: uniform field"],)"
              R"("name":"Free fall","equation":"h = g*t^2/2"})");
    EXPECT_EQ(r.inputs_used[1].text, "default: standard gravity");
    // The target is never bound from its default.
    const Response g = compute_in_pack(R"({"key": "free_fall", "inputs": {"t": "2 s", "h": "19.6133 m"}, "target": "g"})");
    // With h and t given, g = 2*19.6133/2^2 = 9.80665, the same number as its default. The
    // division may round, so the value is compared to within a few units in the last place.
    EXPECT_EQ(g.outcome, "SOLVED");
    EXPECT_DOUBLE_EQ(*g.value, 9.80665);
}

// Every kind of solver failure reaches the user as the report of its kind.
TEST(RelationFailures, ThroughTheComputeEntry) {
    // Values outside the double range are reported by the power of ten at or below them, since the
    // solver works with their logarithm. e^1000 is 10^434.3 and reads 1e434; e^-1000 is 10^-434.3
    // and reads 1e-435; e^-720 is 10^-312.7 and reads 1e-313. A value of impossible sign is
    // INVALID_INPUT even when it is also too large, as in the decay row with k = 1000. Given
    // values are echoed in the user's unit, -2 kohm and not -2000 ohm.
    expect_cases({
        {R"({"key": "ohms_law", "inputs": {"V": "1 V", "R": "-2 kohm"}})", "INVALID_INPUT",
         "Ohm's law: resistance (R) must be greater than zero, but it was given as -2 kohm. Check this input."},
        {R"({"key": "ohms_law", "inputs": {"V": "1 V", "R": "0 ohm"}})", "INVALID_INPUT",
         "Ohm's law: resistance (R) must be greater than zero, but it was given as 0 ohm. Check this input."},
        {R"({"key": "ohms_law", "inputs": {"V": "1 V", "R": "-1234567 ohm"}})", "INVALID_INPUT",
         "Ohm's law: resistance (R) must be greater than zero, but it was given as -1.23457e+06 ohm. "
         "Check this input."},
        // A number beyond the double range reads as NaN, which is refused as read.
        {R"({"key": "ohms_law", "inputs": {"V": 1, "R": 1e400}})", "INVALID_INPUT", "R: '1e400' is beyond the largest number double precision holds (about 1.8e308)."},
        {R"({"key": "kinetic_energy", "inputs": {"E": "-2 J", "m": "1 kg"}})", "INVALID_INPUT",
         "Kinetic energy: kinetic energy (E) must be zero or more, but it was given as -2 J. Check this input."},
        // A defaulted symbol is shown by its default.
        {R"({"key": "spring", "inputs": {"x": "2 m", "c": 1}})", "INVALID_INPUT",
         "Spring: spring constant (k) must be greater than zero, but it was given as default: a preloaded spring. "
         "Check this input."},
        {R"({"key": "clearance", "inputs": {"h": "2 m", "s": "2.5 m"}})", "INVALID_INPUT",
         "Clearance: with these inputs, clearance (c) would come out as -0.5 m, which is impossible: it must be "
         "zero or more. These inputs cannot all hold at once: check each value and its unit."},
        // A unit "1" is not shown.
        {R"({"key": "decay", "inputs": {"k": 0}})", "INVALID_INPUT",
         "Signed decay: with these inputs, level (y) would come out as -1, which is impossible: it must be greater "
         "than zero. These inputs cannot all hold at once: check each value and its unit."},
        {R"({"key": "gain", "inputs": {"a": "1 V", "b": "0 V"}})", "INVALID_INPUT",
         "Voltage gain: with these inputs, no real value of voltage gain (G) satisfies the formula (it would need, "
         "for example, the square root or logarithm of a negative number, or a division by zero). These inputs "
         "cannot all hold at once: check each value and its unit."},
        {R"({"key": "gain", "inputs": {"a": "-4 V", "G": 1}, "target": "b"})", "INVALID_INPUT",
         "Voltage gain: with these inputs, no real value of input voltage (b) satisfies the formula (it would need, "
         "for example, the square root or logarithm of a negative number, or a division by zero). These inputs "
         "cannot all hold at once: check each value and its unit."},
        {R"({"key": "kinetic_energy", "inputs": {"E": "8 J", "m": "4 kg"}})", "AMBIGUOUS",
         "Kinetic energy: these inputs allow 2 values of velocity (v): 2 m/s, -2 m/s. The formula alone cannot "
         "choose between them; use a capability or a condition that tells them apart."},
        {R"({"key": "growth", "inputs": {"k": 1000}})", "OUT_OF_SCOPE",
         "Growth: with these inputs, growth factor (y) comes out at about 1e434, larger than the largest number this "
         "program can represent (about 1e308)."},
        {R"({"key": "growth", "inputs": {"k": -1000}})", "OUT_OF_SCOPE",
         "Growth: with these inputs, growth factor (y) comes out at about 1e-435, smaller than the smallest number "
         "this program can represent (about 1e-308): it is effectively zero."},
        // A subnormal result is out of range whatever the sign requirement.
        {R"({"key": "growth", "inputs": {"k": -720}})", "OUT_OF_SCOPE",
         "Growth: with these inputs, growth factor (y) comes out at about 1e-313, smaller than the smallest number "
         "this program can represent (about 1e-308): it is effectively zero."},
        {R"({"key": "decay", "inputs": {"k": 1000}})", "INVALID_INPUT",
         "Signed decay: with these inputs, level (y) would come out at about -1e434, which is impossible: it must be "
         "greater than zero. These inputs cannot all hold at once: check each value and its unit."},
        {R"({"key": "ohms_law", "inputs": {"V": "1e308 V", "I": "1e-307 A"}})", "OUT_OF_SCOPE",
         "Ohm's law: with these inputs, resistance (R) comes out at about 1e615 ohm, larger than the largest number "
         "this program can represent (about 1e308)."},
        {R"({"key": "ohms_law", "inputs": {"V": "1e-300 V", "I": "1e300 A"}})", "OUT_OF_SCOPE",
         "Ohm's law: with these inputs, resistance (R) comes out at about 1e-600 ohm, smaller than the smallest "
         "number this program can represent (about 1e-308): it is effectively zero."},
    });
    // The failure response names the unknown and carries the known values, nothing else.
    const Response r = compute_in_pack(R"({"key": "kinetic_energy", "inputs": {"E": "8 J", "m": "4 kg"}})");
    // v = sqrt(2*8/4) gives 2 and -2, and both satisfy the formula. The response still says which
    // quantity was sought and which SI values went in, so a caller can explain the refusal without
    // repeating the request.
    EXPECT_EQ(*r.solved_for, "v");
    EXPECT_EQ(r.si, (std::vector<std::pair<std::string, double>>{{"E", 8.0}, {"m", 4.0}}));
    EXPECT_FALSE(r.value || r.unit || r.target);
    EXPECT_TRUE(r.assumptions.empty() && r.name.empty() && r.inputs_used.empty());
}

// These requests leave out one symbol of the same relation at a time, so each of them exercises a
// different list of forms.
TEST(RelationSolve, FormsVariantsAndAlt) {
    // A failing form is skipped with its variants; a duplicate root counts once; a root
    // that fails the residual test is dropped.
    const Response x = compute_in_pack(R"({"key": "picky", "inputs": {"a": "3 m", "y": 1, "z": 1, "w": 1}})");
    // SOLVED is the point of this check, not just the 3: a duplicate root counted twice, or a
    // false root kept, would leave several values and turn the outcome into AMBIGUOUS.
    EXPECT_EQ(x.outcome, "SOLVED") << x.message;
    EXPECT_EQ(*x.value, 3.0);
    // An infinite form falls back to alt when alt is finite, else to its first finite variant.
    const Response y = compute_in_pack(R"({"key": "picky", "inputs": {"a": "3 m", "x": "3 m", "z": 1, "w": 1}})");
    EXPECT_EQ(*y.value, 3.0);
    const Response w = compute_in_pack(R"({"key": "picky", "inputs": {"a": "3 m", "x": "3 m", "y": 1, "z": 1}})");
    EXPECT_EQ(*w.value, 2.0);
}

// A value whose bound swallows it is set to 0; without a sign requirement that
// is no answer of 0 but every digit cancelled.
TEST(RelationSolve, SwallowedValueIsNoZero) {
    // The nearest double to 1.0000000000000002 lies about 2.2e-17 away from it, which is a tenth
    // of the difference 2.2e-16. Showing either that difference or a 0 would present rounding as a
    // result.
    expect_cases({
        {R"({"key": "difference", "inputs": {"a": "1.0000000000000002 V", "b": "1 V"}})", "OUT_OF_SCOPE",
         "Voltage difference: with these inputs difference (d) cannot be computed reliably: nearly equal quantities "
         "cancel in the formula. Give the inputs with more significant digits, or check that they are not almost "
         "equal by mistake."},
    });
    // Equal inputs give a difference computed as exactly 0, which stands.
    const Response same = compute_in_pack(R"({"key": "difference", "inputs": {"a": "1 V", "b": "1 V"}})");
    EXPECT_EQ(same.outcome, "SOLVED");
    // 1 is held exactly in a double, so neither input brings an error and the 0 is the true
    // difference.
    EXPECT_EQ(*same.value, 0.0);
}

TEST(RelationSolve, CancellationLeavesFewDigits) {
    // 1.0000000000001 is held 8e-17 off, which is 8e-4 of the difference.
    const Response r = compute_in_pack(R"({"key": "difference", "inputs": {"a": "1.0000000000001 V", "b": "1 V"}})");
    // The number of certain digits follows from the relative error: 8e-4 is 10^-3.1, which leaves
    // 3. The approximate value in the message is cut to the same number of digits, 9.99e-14, so it
    // does not show more than is known.
    EXPECT_EQ(r.outcome, "OUT_OF_SCOPE");
    EXPECT_EQ(r.message,
              "Voltage difference: with these inputs only about 3 significant digits of difference (d) are certain "
              "(nearly equal quantities cancel in the formula): difference ≈ 9.99e-14 V. Give the inputs with more "
              "significant digits, or check that they are not almost equal by mistake.");
    EXPECT_EQ(*r.solved_for, "d");
    EXPECT_EQ(r.si.size(), 2u);
    // 1.00000000001 is held 8e-19 off: the difference keeps seven digits and is shown.
    const Response kept = compute_in_pack(R"({"key": "difference", "inputs": {"a": "1.00000000001 V", "b": "1 V"}})");
    EXPECT_EQ(kept.outcome, "SOLVED") << kept.message;
    // The expected value is the difference of the doubles, not the 1e-11 typed: the excess of
    // about 8.3e-19 is the rounding of the input. Relative to the difference it is 8.3e-8, hence
    // the seven digits.
    EXPECT_EQ(kept.value, 1.000000082740371e-11);
}

// The check is called directly here, because through a request the error bound follows from the
// inputs and cannot be placed on either side of the limit at will.
TEST(RelationSolve, PrecisionCheckThresholds) {
    const Relation& diff = pack().relations[3];
    struct Check {
        double x;
        // The bound is an absolute error in the same unit as x; what decides is its ratio to the
        // modulus of x.
        double bound;
        const char* message;  // empty: the value is shown
    };
    // With x = 1, a bound of 1e-4 leaves 4 digits and is refused, while 1e-5 leaves 5 and passes.
    // A bound of 0.2 leaves no whole digit, so the text drops the count and the approximate value.
    // 0.005 is 10^-2.3 and leaves 2; that row uses x = -1 to show that the sign does not affect
    // the count but is kept in the message.
    const Check checks[] = {
        {1.0, 1e-4,
         "Voltage difference: with these inputs only about 4 significant digits of difference (d) are certain "
         "(nearly equal quantities cancel in the formula): difference ≈ 1 V. Give the inputs with more significant "
         "digits, or check that they are not almost equal by mistake."},
        {1.0, 1e-5, ""},
        {1.0, 0.2,
         "Voltage difference: with these inputs difference (d) cannot be computed reliably: nearly equal quantities "
         "cancel in the formula. Give the inputs with more significant digits, or check that they are not almost "
         "equal by mistake."},
        {-1.0, 0.005,
         "Voltage difference: with these inputs only about 2 significant digits of difference (d) are certain "
         "(nearly equal quantities cancel in the formula): difference ≈ -1 V. Give the inputs with more significant "
         "digits, or check that they are not almost equal by mistake."},
        {0.0, 1.0, ""},  // computed as 0: nothing to cancel
    };
    for (const Check& c : checks) {
        // No refusal is returned as an empty optional, which value_or turns into the empty message
        // of the rows that pass.
        const auto refusal = relation::precision_refusal(diff, pack(), "d", {c.x, c.bound});
        EXPECT_EQ(refusal.value_or(""), c.message) << c.x << " " << c.bound;
    }
    // A relation whose dimensions do not agree is never refused for precision; its answer is an internal error.
    EXPECT_FALSE(relation::precision_refusal(pack().relations.back(), pack(), "V", {1.0, 0.5}).has_value());
}

// The formula can be evaluated for I = 2 A, but a number whose unit cannot be right must not reach
// the user. The value is therefore withheld, while the unit of the unknown remains in the
// response.
TEST(RelationSolve, InconsistentDimensionsSayWhy) {
    const Response r = compute_in_pack(R"({"key": "mixed_units", "inputs": {"I": "2 A"}})");
    EXPECT_EQ(r.outcome, "INTERNAL_ERROR");
    EXPECT_EQ(r.message, "Mixed units: the units of this formula do not agree (its dimensions are inconsistent), so "
                         "its result is not shown.");
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(*r.unit, "V");
}

// The report texts, each kind with the relation's own words, and the short
// fallbacks when the failure names no symbol.
TEST(RelationReport, Texts) {
    using namespace relation;
    // These relations differ in the sign they require, and the texts follow it: R and y must be
    // greater than zero, c zero or more, and V, which has no such requirement, falls back to the
    // word "valid".
    const Relation& ohm = pack().relations.front();
    const Relation& clear = pack().relations[4];
    const Relation& growth = pack().relations[5];
    struct Text {
        // A reference, not a copy: it points into the shared pack, which outlives this table.
        const Relation& relation;
        SolveFailure failure;
        const char* text;
    };
    // Values are written with four significant digits, so 1234.5678 reads 1235. When several
    // values are inadmissible only the first is named, -0.1235 and not -3. OutOfRange and
    // ImpossibleSign carry a base-ten logarithm that is rounded down: -320.4 reads 1e-321, 400.7
    // reads 1e400, 512.9 reads 1e512. ImpossibleSign holds the sign separately, as a logarithm
    // cannot carry it.
    const Text texts[] = {
        {ohm, SignViolation{"R", -2000.0},
         "resistance (R) must be greater than zero, but it was given as -2000 ohm. Check this input."},
        {clear, Inadmissible{"c", {-0.123456, -3.0}},
         "with these inputs, clearance (c) would come out as -0.1235 m, which is impossible: it must be zero or more. "
         "These inputs cannot all hold at once: check each value and its unit."},
        {ohm, Ambiguous{"R", {1234.5678, 2.0, 3e-7}},
         "these inputs allow 3 values of resistance (R): 1235 ohm, 2 ohm, 3e-07 ohm. The formula alone cannot choose "
         "between them; use a capability or a condition that tells them apart."},
        {ohm, OutOfRange{-320.4, "R"},
         "with these inputs, resistance (R) comes out at about 1e-321 ohm, smaller than the smallest number this "
         "program can represent (about 1e-308): it is effectively zero."},
        {growth, OutOfRange{400.7, "y"},
         "with these inputs, growth factor (y) comes out at about 1e400, larger than the largest number this program "
         "can represent (about 1e308)."},
        {ohm, Unreliable{"I"},
         "with these inputs current through the resistor (I) cannot be computed reliably: nearly equal quantities "
         "cancel in the formula and no digit of the result survives in double precision. Check each value and its "
         "unit."},
        {growth, ImpossibleSign{1.0, 512.9, "y"},
         "with these inputs, growth factor (y) would come out at about 1e512, which is impossible: it must be greater "
         "than zero. These inputs cannot all hold at once: check each value and its unit."},
        {ohm, ImpossibleSign{-1.0, 400.0, "V"},
         "with these inputs, voltage across the resistor (V) would come out at about -1e400 V, which is impossible: "
         "it must be valid. These inputs cannot all hold at once: check each value and its unit."},
    };
    // The empty last argument means that no wording of the given values is available, so the
    // report formats the SI number with the unit of the symbol's kind. The relation's name is not
    // part of this text; it is added in front when the response is built.
    for (const Text& t : texts) EXPECT_EQ(solve_failure_report(t.relation.symbols, pack(), t.failure, {}), t.text);
    EXPECT_EQ(solve_failure_report(ohm.symbols, pack(), SignViolation{"R", -2.0}, {{"R", "-2 ohm"}}),
              "resistance (R) must be greater than zero, but it was given as -2 ohm. Check this input.");
    // Q is not a symbol of ohms_law, so there is no description or sign rule to write with, and
    // the report is empty. That empty text is the case in which the short fallbacks below are
    // used.
    EXPECT_EQ(solve_failure_report(ohm.symbols, pack(), NoValue{"Q"}, {}), "");

    struct Fallback {
        SolveFailure failure;
        const char* outcome;
        const char* message;
    };
    // Some kinds share a text, so the outcome has to tell them apart: OutOfRange is OUT_OF_SCOPE,
    // while NoValue and ImpossibleSign with the same words are INVALID_INPUT. The quotes in the
    // first row are empty because an unknown symbol has no sign rule to cite, and the values in
    // the ambiguous row have no unit for the same reason.
    const Fallback fallbacks[] = {
        {SignViolation{"Q", -2.5}, "INVALID_INPUT", "Ohm's law: Q = -2.5 violates ''."},
        {Inadmissible{"Q", {-1.0}}, "INVALID_INPUT", "Ohm's law: no admissible real value for Q."},
        {NoValue{"Q"}, "INVALID_INPUT", "Ohm's law: no admissible real value for Q."},
        {Ambiguous{"Q", {1.0, 2.0}}, "AMBIGUOUS",
         "Ohm's law: 2 admissible values for Q (1, 2); the branch is not determined."},
        {OutOfRange{400.0, "Q"}, "OUT_OF_SCOPE", "Ohm's law: no admissible real value for Q."},
        {Unreliable{"Q"}, "OUT_OF_SCOPE", "Ohm's law: Q cannot be computed reliably."},
        {ImpossibleSign{-1.0, 400.0, "Q"}, "INVALID_INPUT", "Ohm's law: no admissible real value for Q."},
    };
    for (const Fallback& f : fallbacks) {
        // The unknown's name and the known values are passed in separately from the failure, and
        // they must appear in the response even when the failure names a symbol the relation
        // lacks.
        const Response r = solve_failure_response(ohm, pack(), f.failure, {}, "Q", {{"V", 1.0}});
        EXPECT_EQ(r.outcome, f.outcome) << f.message;
        EXPECT_EQ(r.message, f.message);
        EXPECT_EQ(*r.solved_for, "Q");
        EXPECT_EQ(r.si.size(), 1u);
    }
    // An empty unit adds nothing after the number, not even a blank. The two formatters differ in
    // precision: four significant digits here, six in the list below, where 1234.5678 becomes
    // 1234.57.
    EXPECT_EQ(value_with_unit(1234.5678, ""), "1235");
    EXPECT_EQ(format_values_6({1234.5678, -0.5}), (std::vector<std::string>{"1234.57", "-0.5"}));
}

}  // namespace
}  // namespace vo
