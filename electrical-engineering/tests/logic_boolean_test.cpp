// The Boolean expression reader, evaluation and assignments, and the two
// capabilities built on them, boolean_evaluate and boolean_equivalence.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic_support.h"
#include "procedures/logic/boolean.h"
#include "procedures/logic/logic.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"

namespace ee {
namespace {

using namespace logic_test;
using vo::Value;

// The leaves of the expected trees, spelled as Python prints a tuple. Trees are compared as text,
// so every quote, comma and blank in these strings counts.
const char* const A = "('var', 'A')";
const char* const B = "('var', 'B')";
const char* const C = "('var', 'C')";
const char* const D = "('var', 'D')";

// Builds the expected text of an operator node, whose operands sit in a list in the order given:
// node("or", {A, B}) is "('or', [('var', 'A'), ('var', 'B')])". An operand may itself be the
// result of node or negation, which is how nested trees are written.
std::string node(const char* tag, std::vector<std::string> operands) {
    std::string out = std::string("('") + tag + "', [";
    // The parentheses around the conditional are needed: without them the + would belong to its
    // last branch, and each operand after the first would add only ", ".
    for (std::size_t i = 0; i < operands.size(); ++i) out += (i ? ", " : "") + operands[i];
    return out + "])";
}

// A negation holds its single operand directly, without the list that node puts around the
// operands of and, or and xor.
std::string negation(const std::string& operand) { return "('not', " + operand + ")"; }

// AND binds tighter than XOR, and XOR tighter than OR. In each text the tighter operator must end
// up deeper in the tree, without parentheses to help it.
TEST(LogicReader, PrecedenceIsNotAndXorOr) {
    EXPECT_EQ(read_tree("A & B | C & D"), node("or", {node("and", {A, B}), node("and", {C, D})}));
    // Here the tighter operator comes second: a reader that only grouped from the left would give
    // (A + B) ^ C.
    EXPECT_EQ(read_tree("A + B ^ C"), node("or", {A, node("xor", {B, C})}));
    EXPECT_EQ(read_tree("A·B ^ C"), node("xor", {node("and", {A, B}), C}));
}

// Operands joined by one operator at the same level share a single flat node instead of nesting in
// pairs. The node records the operation and not its spelling, so & and * can be mixed in one run.
TEST(LogicReader, ARunOfOneOperatorIsOneNode) {
    EXPECT_EQ(read_tree("A ^ B ^ C"), node("xor", {A, B, C}));
    EXPECT_EQ(read_tree("A ⊕ B ⊕ C"), node("xor", {A, B, C}));
    EXPECT_EQ(read_tree("A & B * C"), node("and", {A, B, C}));
    // Parentheses stop the merging: the inner AND stays a node of its own, though its value would
    // be the same if it were flattened.
    EXPECT_EQ(read_tree("A & (B & C)"), node("and", {A, node("and", {B, C})}));
    // Every spelling of AND, keywords in any letter case.
    const std::string ab = node("and", {"('var', 'a')", "('var', 'b')"});
    for (const char* text : {"a and b", "a AND b", "a && b", "a·b", "a * b", "a AnD b"}) EXPECT_EQ(read_tree(text), ab) << text;
    EXPECT_EQ(read_tree("A or B"), node("or", {A, B}));
    EXPECT_EQ(read_tree("A || B"), node("or", {A, B}));
    EXPECT_EQ(read_tree("A Xor B"), node("xor", {A, B}));
}

// Negations are kept as written, one node for each sign, and pairs are not cancelled. Prefix signs
// and the trailing prime give the same node, so "NOT A'" and "~~A" read as the same tree.
TEST(LogicReader, NegationsWrapTheirOperand) {
    EXPECT_EQ(read_tree("NOT(A)"), negation(A));
    EXPECT_EQ(read_tree("~~A"), negation(negation(A)));
    EXPECT_EQ(read_tree("NOT NOT A"), negation(negation(A)));
    EXPECT_EQ(read_tree("!A"), negation(A));
    EXPECT_EQ(read_tree("¬A"), negation(A));
    EXPECT_EQ(read_tree("A''"), negation(negation(A)));
    EXPECT_EQ(read_tree("NOT A'"), negation(negation(A)));
    EXPECT_EQ(read_tree("~(A & B)'"), negation(negation(node("and", {A, B}))));
    // A prime may follow a constant as well as a name. The constant leaf carries the integer 1
    // without quotes, unlike the quoted name in a 'var' leaf.
    EXPECT_EQ(read_tree("1'"), negation("('const', 1)"));
    EXPECT_EQ(read_tree("0"), "('const', 0)");
    EXPECT_EQ(read_tree("  A  "), A);
}

// A keyword counts only when it is the whole word. ANDY, NOTE and OR1 begin with AND, NOT and OR
// but remain single names, and AB is one name, not A followed by B.
TEST(LogicReader, NamesAreWholeWords) {
    EXPECT_EQ(read_tree("AB"), "('var', 'AB')");
    EXPECT_EQ(read_tree("ANDY"), "('var', 'ANDY')");
    EXPECT_EQ(read_tree("_x1"), "('var', '_x1')");
    EXPECT_EQ(read_tree("NOTE | OR1"), node("or", {"('var', 'NOTE')", "('var', 'OR1')"}));
}

TEST(LogicReader, Messages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The quoted excerpt starts where reading stopped, with the blank before the unreadable token,
    // and ends after 12 characters: ' $abcdefghij' is the blank, the $ and ten letters. Operators
    // are taken as long as possible, so "A &&& B" is && followed by &, and the message names the
    // single '&'.
    const Case cases[] = {
        {"", "the expression is empty"},
        {"   ", "the expression is empty"},
        {"\n\n", "the expression is empty"},
        {"A $ B", "cannot read the Boolean expression at ' $ B'"},
        {"A & 10", "cannot read the Boolean expression at ' 10'"},
        {"A & 1.0", "cannot read the Boolean expression at ' 1.0'"},
        {"A & 1A", "cannot read the Boolean expression at ' 1A'"},
        {"A & $abcdefghijklmnop", "cannot read the Boolean expression at ' $abcdefghij'"},
        {"A & $ &", "cannot read the Boolean expression at ' $ &'"},  // tokens before grammar
        {"A B", "an operator is missing between A and B (for example A\u00b7" "B for AND, or A + B for OR)"},
        {"A 1", "an operator is missing between A and 1 (for example A\u00b7" "1 for AND, or A + 1 for OR)"},
        {"A NOT B", "an operator is missing between A and NOT B (for example A\u00b7" "NOT B for AND, or A + NOT B for OR)"},
        {"(A + B)(C + D)", "an operator is missing between (A + B) and (C + D) (for example (A + B)\u00b7" "(C + D) for AND, or (A + B) + (C + D) for OR)"},
        {"A)", "unbalanced parentheses: ')' closes nothing"},
        {"()", "a variable, 0 or 1 is missing before ')'"},
        {"+A", "a variable, 0 or 1 is missing before '+'"},
        {"A & & B", "a variable, 0 or 1 is missing before '&'"},
        {"A &&& B", "a variable, 0 or 1 is missing before '&'"},
        {"'A", "a variable, 0 or 1 is missing before \"'\""},
        {"A'B", "an operator is missing between A' and B (for example A'\u00b7" "B for AND, or A' + B for OR)"},
        {"A &", "the Boolean expression ends too early"},
        {"NOT", "the Boolean expression ends too early"},
        {"(", "the Boolean expression ends too early"},
        {"((A)", "the Boolean expression ends too early"},
        {"(A B)", "an operator is missing between A and B (for example A\u00b7" "B for AND, or A + B for OR)"},
    };
    // read_tree gives a failure as "error: " and the message, so trees and refusals can both be
    // compared as plain strings.
    for (const Case& c : cases) EXPECT_EQ(read_tree(c.text), std::string("error: ") + c.message) << c.text;
}

// ---------------------------------------------------------------- evaluation

Value assignments(const char* text) { return vo::unwrap(vo::run_body([&] { return parse_assignments(Value(text)); })); }

// Evaluates an expression under assignments given as text. The result is the Python repr of the
// value, such as "1", or the error's kind and message, such as "Key: 'B'", so a test can expect
// either with one string comparison.
std::string evaluate(const char* expression, const char* values) {
    // Reading the expression, reading the values and evaluating all take place inside the body, so
    // an error from any of these steps ends up in r. The expression is read before the values.
    const vo::PyResult r =
        vo::run_body([&] { return Value(parse_boolean(Value(expression)).evaluate_boolean(assignments(values))); });
    if (!r) return std::string(vo::err_kind_name(r.error().kind)) + ": " + r.error().message;
    return vo::py_repr(*r);
}

// A name a row has no bit for fails as the row's dict would.
TEST(LogicEvaluation, ANameOutsideTheRowIsAKeyError) {
    const BooleanExpr missing_c = parse_boolean(Value("A + C"));
    // C is left out of the names on purpose. The tree still needs it, because the OR evaluates
    // both operands.
    const std::vector<std::string> names{"A", "B"};
    // This call stands outside run_body: a name without a column is not an error when the shifts
    // are worked out, only when a row is evaluated.
    const std::vector<std::int64_t> shifts = missing_c.shifts(names, 2);
    const vo::PyResult missing = vo::run_body([&] { return Value(missing_c.evaluate_row(2, 2, shifts, 0)); });
    ASSERT_FALSE(missing.has_value());
    // The message is the bare name in quotes, the way Python words a KeyError.
    EXPECT_EQ(missing.error().message, "'C'");
}

// Runs a step under every work limit from none left to one past its units.
// Within them it charges its units and ends in `message` ("" for a value);
// past them the unit that fails is counted and the limit's error wins.
template <class Step>
void expect_stops_at_the_limit(const Step& step, std::uint64_t units, const std::string& message,
                               const std::string& label) {
    // A reference, because the step charges this same shared budget. The step is run units + 2
    // times, so it must do the same work on each run.
    vo::WorkBudget& budget = vo::work_budget();
    const std::string limit_message = vo::work_limit_error().message;
    for (std::uint64_t limit = 0; limit <= units + 1; ++limit) {
        const std::uint64_t start = budget.counter;
        // The counter keeps running from one run to the next, so the limit is set relative to its
        // present value. With limit 0 the very first unit already passes it.
        budget.limit = start + limit;
        const vo::PyResult r = vo::run_body(step);
        const std::uint64_t charged = budget.counter - start;
        // Both results are read before the budget is restored below, since clearing the flag would
        // lose the answer.
        const bool exceeded = budget.exceeded;
        // The budget is opened again before the expectations and the next run. A limit or a flag
        // left behind would carry over into later runs and other tests that use the same budget.
        budget.limit = UINT64_MAX;
        budget.exceeded = false;
        const bool within = limit >= units;
        // For a step of 39 units, limits 39 and 40 both charge 39. Limit 38 also charges 39, the
        // last being the unit that fails, and limit 0 charges 1.
        EXPECT_EQ(charged, within ? units : limit + 1) << label << " limit " << limit;
        EXPECT_EQ(exceeded, !within) << label << " limit " << limit;
        EXPECT_EQ(r ? "" : r.error().message, within ? message : limit_message) << label << " limit " << limit;
    }
}

// A read is charged at its end, but under every work limit it stops as
// charging step by step would: past the limit the unit that fails is
// counted and the limit's error wins; within it the units are the read's.
TEST(LogicReader, StopsAtTheStepThatPassesTheLimit) {
    struct Case {
        const char* text;
        std::uint64_t units;
        const char* message;  // "" for a text that reads
    };
    const Case cases[] = {
        {"A and B or not C", 39, ""},
        {"(A + B)'\u00b7C''", 62, ""},
        {"A +", 16, "the Boolean expression ends too early"},
        {"A + \u00c4", 4, "cannot read the Boolean expression at ' \u00c4'"},
        {"A \u2295\u2295 B", 19, "a variable, 0 or 1 is missing before '\u2295'"},
    };
    for (const Case& c : cases) {
        expect_stops_at_the_limit(
            [&] {
                // The tree is dropped, as only the units and the error matter here. The none value
                // returned below stands for a text that reads.
                parse_boolean(Value(c.text));
                return Value::none();
            },
            c.units, c.message, c.text);
    }
}

// Spaces, letters and digits are Unicode's as the runtime's regular
// expressions see them, with case ignored: a no-break or ideographic space
// separates, the Kelvin sign and the long s are letters of names (they
// match K and s), while other letters, digits and marks are read nowhere.
TEST(LogicReader, TextsBeyondAscii) {
    struct Case {
        const char* text;
        const char* tree;  // or the message
        std::uint64_t units;
    };
    const Case cases[] = {
        {"A\u00a0+ B", "('or', [('var', 'A'), ('var', 'B')])", 23},
        {"A\u3000+\u2003B", "('or', [('var', 'A'), ('var', 'B')])", 23},
        {"A\u0085+B", "('or', [('var', 'A'), ('var', 'B')])", 23},
        {"\u212a + B", "('or', [('var', '\u212a'), ('var', 'B')])", 23},
        {"\u017fx \u00b7 y", "('and', [('var', '\u017fx'), ('var', 'y')])", 21},
        {"AND\u212a", "('var', 'AND\u212a')", 10},
        {"NOT\u017f", "('var', 'NOT\u017f')", 10},
        {"\u00acA\u00b7\u00ac\u00acB", "('and', [('not', ('var', 'A')), ('not', ('not', ('var', 'B')))])", 36},
        {"\u00c4 + B", "error: cannot read the Boolean expression at '\u00c4 + B'", 2},
        {"A + \u00c4", "error: cannot read the Boolean expression at ' \u00c4'", 4},
        {"A\u2003B", "error: " "an operator is missing between A and B (for example A\u00b7" "B for AND, or A + B for OR)", 11},
        {"1\u00b2", "error: cannot read the Boolean expression at '1\u00b2'", 2},
        {"0\u0663", "error: cannot read the Boolean expression at '0\u0663'", 2},
        {"x\u0301", "error: cannot read the Boolean expression at '\u0301'", 3},
        {"A\u200b+B", "error: cannot read the Boolean expression at '<U+200B>+B'", 3},
        {"A\x1c+B", "error: cannot read the Boolean expression at '<U+001C>+B'", 3},
        {"\x1c" "A + B\x1c", "error: cannot read the Boolean expression at '<U+001C>A + B<U+001C>'", 2},
        {"A & \u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc",
         "error: cannot read the Boolean expression at ' \u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df\u00c4\u00d6\u00dc\u00e4'", 4},
        {"\u00a0\u00a0", "error: the expression is empty", 1},
        {"A \u2295\u2295 B", "error: a variable, 0 or 1 is missing before '\u2295'", 19},
        // Bytes that are not UTF-8 are refused in the regular-expression engine's words.
        {"A + \xed\xa0\x80", "error: re.error: UTF-8 error: code points 0xd800-0xdfff are not defined", 1},
        {"A\xc3", "error: re.error: UTF-8 error: 1 byte missing at end", 1},
        {"A + B \xff", "error: re.error: UTF-8 error: illegal byte (0xfe or 0xff)", 1},
    };
    vo::WorkBudget& budget = vo::work_budget();
    for (const Case& c : cases) {
        // The start is taken anew for each text because the counter is not reset between them.
        const std::uint64_t start = budget.counter;
        EXPECT_EQ(read_tree(c.text), c.tree) << c.text;
        EXPECT_EQ(budget.counter - start, c.units) << c.text;
    }
}

// Each expression's value on every row of its truth table, as an
// independent reader gives it (boolean_truth_columns.py prints the rows),
// and the units the rows take together: two for each name of a row, one
// for each negation and one for each operand of an XOR.
TEST(LogicEvaluation, TruthColumns) {
    struct Case {
        const char* text;
        const char* names;
        const char* column;  // row 0 first
        std::uint64_t units;
    };
    // The units follow from the distinct names, however often each occurs. "A and B or not C" has
    // 3 names and 1 negation, so 8 rows x (6 + 1) = 56. The four-term sum has 4 names and 6
    // negations, so 16 x (8 + 6) = 224.
    const Case cases[] = {
        {"A and B or not C", "A, B, C", "10101011", 56},
        {"a AND b OR NOT c xor d", "a, b, c, d", "1001100110011111", 176},
        {"ANDY + ORB", "ANDY, ORB", "0111", 16},
        {"A && B || C", "A, B, C", "01010111", 48},
        {"~A + !B + \u00acC", "A, B, C", "11111110", 72},
        {"A \u2295 B\u2295C", "A, B, C", "01101001", 72},
        {"(A + B)'\u00b7C''", "A, B, C", "01000000", 72},
        {"NOT NOT A", "A", "01", 8},
        {"0 + A\u00b71", "A", "01", 4},
        {"A1 + B_2 \t+ _x", "A1, B_2, _x", "01111111", 48},
        {"A'\u00b7B'\u00b7C' + A'\u00b7B\u00b7D + A\u00b7B'\u00b7D' + A\u00b7B\u00b7C", "A, B, C, D", "1100010110100011", 224},
        {"x XOR y XOR z XOR w", "w, x, y, z", "0110100110010110", 192},
    };
    vo::WorkBudget& budget = vo::work_budget();
    for (const Case& c : cases) {
        const BooleanExpr tree = parse_boolean(Value(c.text));
        // The sorted names fix the order of the columns whatever order the text uses: "x XOR y XOR
        // z XOR w" gets the columns w, x, y, z.
        const std::vector<std::string> names = tree.sorted_variables();
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
        EXPECT_EQ(joined, c.names) << c.text;
        const auto n = static_cast<std::int64_t>(names.size());
        // The shifts depend only on the names, so they are worked out once for all rows, before
        // the counter is read, and are not part of the expected units.
        const std::vector<std::int64_t> shifts = tree.shifts(names, n);
        std::string column;
        const std::uint64_t start = budget.counter;
        // Row r holds the values as bits, with the first name in the highest bit. For A, B, C, row
        // 1 is A=0, B=0, C=1 and row 6 is A=1, B=1, C=0.
        for (std::uint64_t r = 0; r < (std::uint64_t{1} << n); ++r)
            column += std::to_string(tree.evaluate_row(names.size(), n, shifts, r));
        EXPECT_EQ(budget.counter - start, c.units) << c.text;
        EXPECT_EQ(column, c.column) << c.text;
    }
}

TEST(LogicEvaluation, ValuesAreInts) {
    // XOR over several operands is parity, not "exactly one": three ones give 1. The value prints
    // as "1", neither "True" nor "1.0".
    EXPECT_EQ(evaluate("A ^ B ^ C", "A=1, B=1, C=1"), "1");
    EXPECT_EQ(evaluate("A ^ B ^ C", "A=1, B=1, C=0"), "0");
    EXPECT_EQ(evaluate("(A ^ B) ^ C", "A=1, B=1, C=1"), "1");
    // An expression made only of constants needs no assignments, so empty text is accepted for the
    // values.
    EXPECT_EQ(evaluate("NOT 0", ""), "1");
    EXPECT_EQ(evaluate("1 + 0", ""), "1");
    EXPECT_EQ(evaluate("A'", "A=1"), "0");
    EXPECT_EQ(evaluate("A''", "A=1"), "1");
    EXPECT_EQ(evaluate("A", "A=0"), "0");
    // Every operand is evaluated before AND combines them.
    EXPECT_EQ(evaluate("A & B", "A=0"), "Key: 'B'");
}

// The variables member lists each name once, where it first appears, unlike sorted_variables,
// which the truth tables use. The helper puts a blank after each name, hence the one at the end of
// "B A C ".
TEST(LogicEvaluation, VariablesInFirstSeenOrder) {
    auto names = [](const char* text) {
        std::string joined;
        for (const std::string& name : parse_boolean(Value(text)).variables) joined += name + " ";
        return joined;
    };
    EXPECT_EQ(names("B & A + A' + (C ^ B)"), "B A C ");
    EXPECT_EQ(names("1 + 0"), "");
}

// Two trees agree or not under one assignment; a name the assignment lacks
// is the Key error of the first tree that needs it.
TEST(LogicEvaluation, CompareAtAssignment) {
    struct Case {
        const char* first;
        const char* second;
        const char* values;
        const char* result;
    };
    // Agreement is reported as 1.0 and disagreement as 0.0. A ^ B and A + B differ at A=1, B=1,
    // where XOR gives 0 and OR gives 1.
    const Case cases[] = {
        {"A & B", "B & A", "A=1, B=0", "1.0"},
        {"A", "A'", "A=1", "0.0"},
        {"A ^ B", "A + B", "A=1, B=1", "0.0"},
        {"1", "A + A'", "A=0", "1.0"},
        {"A", "C", "A=1", "Key: 'C'"},
        {"C", "D", "A=1", "Key: 'C'"},  // the first tree fails first
        {"A & D", "C", "A=0", "Key: 'D'"},  // every operand is evaluated
    };
    for (const Case& c : cases) {
        // All these texts can be read, so the order in which the compiler evaluates the arguments
        // does not matter. Which missing name is reported depends on compare_at_assignment alone.
        const vo::PyResult r = vo::run_body([&] {
            return compare_at_assignment(parse_boolean(Value(c.first)), assignments(c.values), parse_boolean(Value(c.second)));
        });
        const std::string got =
            r ? vo::py_repr(*r) : std::string(vo::err_kind_name(r.error().kind)) + ": " + r.error().message;
        EXPECT_EQ(got, c.result) << c.first << " vs " << c.second << " at " << c.values;
    }
}

// Pairs are picked out of the text wherever they stand, with commas, semicolons or blanks between
// them. Text that forms no pair, such as "A:1" or "A=", is passed over without an error, and a
// name given twice keeps its last value.
TEST(LogicEvaluation, AssignmentTexts) {
    EXPECT_EQ(vo::py_repr(assignments("A=1, B=0, C=1")), "{'A': 1, 'B': 0, 'C': 1}");
    EXPECT_EQ(vo::py_repr(assignments("A = 1; B=0 C=1")), "{'A': 1, 'B': 0, 'C': 1}");
    EXPECT_EQ(vo::py_repr(assignments("A=1, A=0")), "{'A': 0}");
    EXPECT_EQ(vo::py_repr(assignments("A:1")), "{}");
    EXPECT_EQ(vo::py_repr(assignments("")), "{}");
    EXPECT_EQ(vo::py_repr(assignments("A=")), "{}");
    // The leading digit is skipped and the pair A=1 is found, whereas the expression reader
    // refuses 1A as a whole.
    EXPECT_EQ(vo::py_repr(assignments("1A=1")), "{'A': 1}");
    // Once a pair is found, its whole value must be 0 or 1. "A=01" is refused although it starts
    // with 0, and in "A=1B=0" no separator ends the value after the 1.
    for (const char* bad : {"A=2", "A=1.0", "A=01", "A=true", "A==1", "A=1B=0"}) {
        const vo::PyResult r = vo::run_body([&] { return parse_assignments(Value(bad)); });
        // An assertion rather than an expectation, because the next line reads the error, which is
        // there only if the text was refused.
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message, "A must be 0 or 1") << bad;
    }
}

// ---------------------------------------------------------------- boolean_evaluate

vo::NativeResult evaluate_cap(const char* expression, const char* values) {
    // Sends the request through dispatch, so the result also carries the check's residual, which
    // calling boolean_evaluate directly would not give.
    return dispatch("boolean_evaluate", {{"expression", text(expression)}, {"values", text(values)}});
}

TEST(LogicBooleanEvaluate, WorkedExampleAndFloats) {
    // NOT C is 1, so the parenthesis is 1 and the AND gives 1. The capability returns this as the
    // float 1.0, though the evaluator underneath gives the integer 1.
    const auto r = evaluate_cap("A AND (B OR NOT C)", "A=1, B=0, C=0");
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"value"}));
    EXPECT_EQ(json(r, "value"), "1.0");
    EXPECT_EQ(residual(r), 0.0);
    // Assignments to names the expression lacks are ignored; a false value is 0.0.
    const auto f = evaluate_cap("A AND B", "A=1, B=0, C=1");
    EXPECT_EQ(json(f, "value"), "0.0");
    EXPECT_EQ(residual(f), 0.0);
}

// The body under every work limit: the expression's read, the names' set
// difference and the evaluation each stop at the unit that passes it.
TEST(LogicBooleanEvaluate, StopsAtTheStepThatPassesTheLimit) {
    struct Case {
        const char* expression;
        const char* values;
        std::uint64_t units;
        const char* message;  // "" for a value
    };
    // Failing requests are priced by how far they get: "A $" stops in the expression after 3
    // units, "A=7" in the values after 21, and the missing names are found only after both texts
    // are read, after 40.
    const Case cases[] = {
        {"A AND (B OR NOT C)", "A=1, B=0, C=0", 54, ""},
        {"A \u2295 B \u2295 NOT C'", "A=1, B=1, C=0", 50, ""},
        {"(A + B)'\u00b7C''", "C=1, B=0, A=0", 66, ""},
        {"1 ^ 0 ^ 1", "", 38, ""},
        {"A\u00b7B' + C", "A=1", 40, "give a value for B, C"},
        {"A & B", "A=7", 21, "A must be 0 or 1"},
        {"A $", "A=1", 3, "cannot read the Boolean expression at ' $'"},
    };
    for (const Case& c : cases) {
        // The body takes its arguments by position, the expression first. It is called here
        // without dispatch, so the units leave out the check.
        const Value args[] = {Value(c.expression), Value(c.values)};
        expect_stops_at_the_limit([&] { return boolean_evaluate(args); }, c.units, c.message, c.expression);
    }
}

// Work units of a whole request, body and check.
TEST(LogicBooleanEvaluate, EachRequestChargesTheUnitsOfItsSteps) {
    struct Case {
        const char* expression;
        const char* values;
        const char* value;
        std::uint64_t units;
    };
    // The first two requests take 54 and 50 units in the body alone, as the table above shows, and
    // 109 and 101 here with the check. In the last row x4 is not in the expression and is ignored,
    // and x1 and x3 cancel to give 0.0.
    const Case cases[] = {
        {"A AND (B OR NOT C)", "A=1, B=0, C=0", "1.0", 109},
        {"A \u2295 B \u2295 NOT C'", "A=1, B=1, C=0", "0.0", 101},
        {"a && b || NOT c", "a=0, b=1, c=0", "1.0", 83},
        {"A ^ B ^ C ^ D ^ E ^ F ^ G ^ H ^ I ^ J ^ K ^ L",
         "A=1, B=1, C=1, D=0, E=0, F=0, G=1, H=0, I=0, J=0, K=0, L=0", "0.0", 311},
        {"x1 \u2295 x2 \u2295 x3", "x3=1, x1=1, x2=0, x4=1", "0.0", 77},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = vo::work_budget().counter;
        const auto r = evaluate_cap(c.expression, c.values);
        EXPECT_EQ(vo::work_budget().counter - before, c.units) << c.expression;
        EXPECT_EQ(json(r, "value"), c.value) << c.expression;
        EXPECT_EQ(residual(r), 0.0) << c.expression;
    }
}

TEST(LogicBooleanEvaluate, MissingValuesAreNamedInOrder) {
    EXPECT_EQ(refusal(evaluate_cap("A AND B", "A=1")), "give a value for B");
    EXPECT_EQ(refusal(evaluate_cap("A·B' + C", "A=1")), "give a value for B, C");
    // Names are case-sensitive, so values for a and b do not supply A and B.
    EXPECT_EQ(refusal(evaluate_cap("A AND B", "a=1, b=1")), "give a value for A, B");
    // The expression is read first, then the values, then the missing names.
    EXPECT_EQ(refusal(evaluate_cap("A $", "A=7")), "cannot read the Boolean expression at ' $'");
    EXPECT_EQ(refusal(evaluate_cap("A & B", "A=7")), "A must be 0 or 1");
}

// ---------------------------------------------------------------- boolean_equivalence

vo::NativeResult equivalence(const char* a, const char* b) {
    return dispatch("boolean_equivalence", {{"expression1", text(a)}, {"expression2", text(b)}});
}

TEST(LogicBooleanEquivalence, Table) {
    struct Case {
        const char* a;
        const char* b;
        const char* equivalent;
        const char* counterexample;
    };
    // The counterexample is the first row, counting up from all zeros, where the two sides differ.
    // For A and B, row 00 agrees and row 01 does not, which gives "A=0, B=1". With "1" and "0"
    // there are no names, so the only row has an empty assignment: the text is "", while "none"
    // means no row differs.
    const Case cases[] = {
        {"(A·B)'", "A' + B'", "true", "none"},
        {"A + B", "A XOR B", "false", "A=1, B=1"},
        {"A", "B", "false", "A=0, B=1"},
        {"A + A'·B", "A + B", "true", "none"},
        {"A", "A·(B + B')", "true", "none"},
        {"b", "B", "false", "B=0, b=1"},      // capitals sort first
        {"A2", "A10", "false", "A10=0, A2=1"},  // byte order, not number order
        {"1", "0", "false", ""},
        {"1", "A + A'", "true", "none"},
    };
    for (const Case& c : cases) {
        const auto r = equivalence(c.a, c.b);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"equivalent", "counterexample"}));
        EXPECT_EQ(json(r, "equivalent"), c.equivalent) << c.a << " vs " << c.b;
        // The expected text goes through json_text because the output is compared in its JSON
        // form, with quotes.
        EXPECT_EQ(json(r, "counterexample"), json_text(c.counterexample)) << c.a << " vs " << c.b;
        EXPECT_EQ(residual(r), 0.0) << c.a << " vs " << c.b;
    }
}

TEST(LogicBooleanEquivalence, TwelveVariablesAtMost) {
    // The names of both expressions count together, here 6 + 6 = 12. Row 0 gives 0 on both sides,
    // and row 1, where only L is 1, makes the OR 1 and the AND 0, so the search ends there.
    const auto twelve = equivalence("A & B & C & D & E & F", "G | H | I | J | K | L");
    EXPECT_EQ(json(twelve, "equivalent"), "false");
    EXPECT_EQ(json(twelve, "counterexample"), "\"A=0, B=0, C=0, D=0, E=0, F=0, G=0, H=0, I=0, J=0, K=0, L=1\"");
    const auto same = equivalence("A ^ B ^ C ^ D ^ E ^ F ^ G ^ H ^ I ^ J ^ K ^ L", "L ^ K ^ J ^ I ^ H ^ G ^ F ^ E ^ D ^ C ^ B ^ A");
    EXPECT_EQ(json(same, "equivalent"), "true");  // all 4096 rows, twice
    EXPECT_EQ(residual(same), 0.0);
    // Seven names and six more make 13. Neither expression passes the limit alone.
    EXPECT_EQ(refusal(equivalence("A & B & C & D & E & F & G", "H | I | J | K | L | M")), "at most 12 variables");
    // The first expression's error wins.
    EXPECT_EQ(refusal(equivalence("A &", "$")), "the Boolean expression ends too early");
}

// Work units of a whole request, body and check: the rows are evaluated on
// plain trees charged as the runtime's evaluation of the same trees.
TEST(LogicBooleanEquivalence, EachRequestChargesTheUnitsOfItsSteps) {
    struct Case {
        const char* a;
        const char* b;
        std::uint64_t units;
    };
    const Case cases[] = {
        {"(A·B)'", "A' + B'", 274},
        {"A + B", "A XOR B", 117},
        {"A ^ B ^ C ^ D ^ E ^ F ^ G ^ H ^ I ^ J ^ K ^ L", "L ^ K ^ J ^ I ^ H ^ G ^ F ^ E ^ D ^ C ^ B ^ A", 394070},
        {"A & B & C & D & E & F", "G | H | I | J | K | L", 329},
        {"(A + B')·(C XOR NOT D)", "A·C·D' + A·C'·D + B'·C·D' + B'·C'·D", 527},
        {"a && b || NOT c", "(a || !c) && (b || !c)", 512},
        {"Ä·B + C", "C + B·Ä", 2},
        {"x1 ⊕ x2 ⊕ x3", "(x1 ⊕ x2) ⊕ x3", 453},
        {"1", "0", 41},
        {"1", "A + A'", 128},
        {"A & B & C & D & E & F & G", "H | I | J | K | L | M", 152},
        {"A &", "$", 14},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = vo::work_budget().counter;
        // The answer is dropped because some of these requests are refused, and a refusal has its
        // cost compared like any other result.
        equivalence(c.a, c.b);
        EXPECT_EQ(vo::work_budget().counter - before, c.units) << c.a << " vs " << c.b;
    }
}

// Builds the outputs by hand, so the check can be given claims that are wrong, such as a
// counterexample at which both expressions agree.
Value outputs_of(bool equivalent, const char* counterexample) {
    return vo::new_dict({{Value("equivalent"), Value(equivalent)}, {Value("counterexample"), Value(counterexample)}});
}

double equivalence_check(const char* a, const char* b, const Value& outputs) {
    const Value inputs = vo::new_dict({{Value("expression1"), Value(a)}, {Value("expression2"), Value(b)}});
    const vo::PyResult r = vo::run_body([&] { return boolean_equivalence_check(inputs, outputs); });
    // If the check itself fails, the result is NaN, which equals no expected residual, so the
    // comparison in the test cannot pass by accident.
    return r ? vo::py_to_float(*r).value() : kNaN;
}

// The check tests the row it is given, with the units of the request's
// reads, its evaluations and, for a claim of equivalence, the whole table.
TEST(LogicBooleanEquivalence, CheckTestsTheClaimedRow) {
    struct Case {
        const char* a;
        const char* b;
        bool equivalent;
        const char* counterexample;
        double residual;
        std::uint64_t units;
    };
    // The residual is 0.0 for a claim that holds and 1.0 otherwise. At A=0, B=1 both A + B and A ^
    // B are 1, so that row proves nothing. A row lacking a name is rejected too, instead of the
    // name being taken as 0. The last pair is equivalent, so no row could support the claim that
    // it differs.
    const Case cases[] = {
        {"A + B", "A ^ B", false, "A=1, B=1", 0.0, 47},
        {"A + B", "A ^ B", false, "A=0, B=1", 1.0, 47},  // they agree there
        {"A + B", "A ^ B", false, "A=1", 1.0, 45},       // B left out
        {"A + B", "A ^ B", false, "B=1", 1.0, 45},       // A left out, in the first
        {"A + B", "A ^ B", true, "none", 1.0, 115},
        {"A", "A''", true, "none", 0.0, 69},
        {"A \u2295 NOT B", "(A + B')\u00b7(A' + B)", false, "B=0, A=1", 1.0, 115},
    };
    vo::WorkBudget& budget = vo::work_budget();
    for (const Case& c : cases) {
        const std::uint64_t start = budget.counter;
        EXPECT_EQ(equivalence_check(c.a, c.b, outputs_of(c.equivalent, c.counterexample)), c.residual)
            << c.a << " vs " << c.b << " at " << c.counterexample;
        EXPECT_EQ(budget.counter - start, c.units) << c.a << " vs " << c.b << " at " << c.counterexample;
    }
    // The integer 1 is not accepted in place of true. The claim is rejected although the two
    // expressions are identical.
    const Value not_a_bool =
        vo::new_dict({{Value("equivalent"), Value(1)}, {Value("counterexample"), Value("none")}});
    EXPECT_EQ(equivalence_check("A", "A", not_a_bool), 1.0);
}

}  // namespace
}  // namespace ee

namespace ee {
namespace {

// Two operands side by side are named in the user's own text, through each
// capability that reads an expression, with an example of the missing
// operator; so are operators typed where an operand must come.
TEST(LogicReader, AMissingOperatorIsNamedAsTyped) {
    using proc_test::text_input;
    struct Case {
        const char* key;
        std::vector<vo::Input> inputs;
        const char* message;
    };
    // The first message is given with the title that starts it, the others only by their ending.
    // Each ends in a full stop that the reader's own message lacks. In "A'B + AB'" the gap is
    // between A' and B, since AB is a single name. In "a && || b" the second operator is quoted
    // whole, as '||'.
    const Case cases[] = {
        {"boolean_evaluate", {text_input("expression", "A B"), text_input("values", "A=1, B=0")},
         "Evaluate a Boolean expression: an operator is missing between A and B (for example A\u00b7" "B for AND, or "
         "A + B for OR)."},
        {"boolean_equivalence", {text_input("expression1", "A 0"), text_input("expression2", "A")},
         "an operator is missing between A and 0 (for example A\u00b7" "0 for AND, or A + 0 for OR)."},
        {"truth_table_sop", {text_input("expression", "A'B + AB'")},
         "an operator is missing between A' and B (for example A'\u00b7" "B for AND, or A' + B for OR)."},
        {"truth_table_sop", {text_input("expression", "a && || b")}, "a variable, 0 or 1 is missing before '||'."},
    };
    for (const Case& c : cases) {
        const vo::Response r = proc_test::compute(c.key, c.inputs);
        EXPECT_EQ(r.outcome, "INVALID_INPUT") << c.key;
        // Only the end is compared, so the words a capability puts before the reader's message can
        // differ from one key to another.
        EXPECT_TRUE(r.message.ends_with(c.message)) << r.message;
    }
}

}  // namespace
}  // namespace ee
