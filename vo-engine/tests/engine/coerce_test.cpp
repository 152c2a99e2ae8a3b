/*
 * Checks how typed text, JSON and native numbers become input values, and the exact words of each
 * refusal that has a message. Small helpers build a value and a spec, coerce_input turns the pair
 * into a typed argument or an error, and failure() flattens that outcome to one string that the
 * tables compare. The number readers are also tested directly, against an oracle that follows the
 * grammar and against numbers generated before they are written as text. Tests share no state, so
 * each can run alone and in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "number_oracles.h"
#include "vo/coerce.h"
#include "vo/text.h"

namespace vo {
namespace {

// Shares its name with the namespace vo::text, which stays reachable because a name before "::" is
// looked up among namespaces and types, not functions.
InputValue text(std::string s) { return InputValue::text(std::move(s)); }
// A text that does not parse is reported without stopping, and a default Json takes its place.
// EXPECT is needed because a fatal ASSERT cannot be used in a function that returns a value.
InputValue json(std::string_view t) {
    auto j = parse_json(t);
    EXPECT_TRUE(j.has_value()) << t;
    return InputValue::json(j ? std::move(*j) : Json());
}

InputSpec spec(std::string symbol, std::string type) {
    InputSpec s;
    s.symbol = std::move(symbol);
    // The type has to be looked up before the next line moves the name away. The name is kept as
    // well, since the refusal of an unknown type quotes it.
    s.type = input_type_of(type);
    s.type_name = std::move(type);
    return s;
}

// The two bracketed strings stand for outcomes without a message, so a single comparison tells
// acceptance, a refusal with words and a refusal without words apart.
std::string failure(const InputSpec& s, const InputValue& v) {
    auto r = coerce_input(s, v);
    if (r) return "<accepted>";
    return r.error().message ? *r.error().message : "<no message>";
}

TEST(ParseFloatText, Table) {
    struct Case {
        const char* text;
        double value;
    };
    const Case ok[] = {{"  -1_000.5e-3 ", -1.0005}, {"+.5", 0.5}, {"1.", 1.0}, {"1e5", 1e5},
                       {"-inf", -INFINITY},         {"Infinity", INFINITY}, {"1_000", 1000.0}, {"\u00a07\u3000", 7.0}};
    for (const Case& c : ok) {
        const auto d = parse_float_text(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(*d, c.value) << c.text;
    }
    EXPECT_TRUE(std::isnan(*parse_float_text("nan")));
    // An underscore counts only singly and between two digits, and digits from other scripts are
    // refused although they are digits in Unicode.
    for (const char* bad : {"1__0", "_1", "1_", "--1", "0x10", "1e", "", "   ", "1.2.3", "1e5.0", ".", "e5", "1_e5", "+-1",
                            "١"})
        EXPECT_FALSE(parse_float_text(bad).has_value()) << bad;
}

// Digits, points, exponents and signs read where they stand read as the grammar reads them.
TEST(ParseFloatText, ShortWayReadsAsTheFullWay) {
    // Mixes texts of plain digits, points, exponents and signs with ones that need more care, such
    // as underscores, words and Unicode spaces, so both kinds are held to the same oracle.
    const char* texts[] = {"", "   ", "+", "-", ".", "e", "E5", "e5", "5e", "1e5", "1E-5", "-1e+05", "+.5", "-.5e-3", "1.",
                           "0", "-0", "+0", "500", "-30", "0.0002", "1591.55", "1.2.3", "1e5.0", "1e5e5", "--1", "+-1",
                           "-+1", "1-", "1+2", "12345678901234567890", "9007199254740993", "1e400", "-1e-400",
                           " 7 ", "\t-2\n", "\u00a07\u3000", "1_000", "_1", "1_", "1__0", "inf", "-Infinity", "NaN",
                           "0x10", "1 0", "\u0661", "1,5"};
    for (const char* t : texts) {
        const auto quick = parse_float_text(t);
        const auto full = float_text_by_grammar(t);
        // Agreement on refusal comes first; only then may either result be dereferenced.
        ASSERT_EQ(quick.has_value(), full.has_value()) << t;
        if (full && std::isnan(*full)) {
            EXPECT_TRUE(std::isnan(*quick)) << t;
        } else if (full) {
            // Comparing bits keeps "-0" and the underflowing "-1e-400" from passing as positive
            // zero.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(*full)) << t;
        }
    }
}

TEST(ReadInputNumber, Table) {
    // The second argument is the label that opens each refusal, as in "x: ...".
    EXPECT_EQ(*read_input_number(InputValue::integer(3), "x"), 3.0);
    EXPECT_EQ(*read_input_number(text("1,000"), "x"), 1000.0) << "a thousands separator";
    EXPECT_EQ(read_input_number(text("1,5"), "x").error(), "x: '1,5' is not a number") << "a comma is never dropped";
    EXPECT_EQ(*read_input_number(text("\u22122.5"), "x"), -2.5);
    // A JSON string is read as typed text would be, while a JSON true is refused below rather than
    // counted as 1.
    EXPECT_EQ(*read_input_number(json("\"4\""), "x"), 4.0);
    EXPECT_EQ(*read_input_number(json("2.5e1"), "x"), 25.0);
    EXPECT_EQ(read_input_number(json("true"), "x").error(), "x: expected a number, got True");
    EXPECT_EQ(read_input_number(json("null"), "x").error(), "x: None is not a number");
    EXPECT_EQ(read_input_number(json("[1]"), "x").error(), "x: [1] is not a number");
    // An overflow has its own message, apart from the one for a typed "inf", and shows the number
    // as it was written. The JSON number appears without quotes and the text with them.
    EXPECT_EQ(read_input_number(json("1e400"), "x").error(), "x: 1e400 is beyond the largest number double precision holds (about 1.8e308)");
    EXPECT_EQ(read_input_number(text("-1e999"), "x").error(), "x: '-1e999' is beyond the largest number double precision holds (about 1.8e308)");
    EXPECT_EQ(read_input_number(text("abc"), "x").error(), "x: 'abc' is not a number");
    EXPECT_EQ(read_input_number(text("inf"), "x").error(), "x: 'inf' is not a finite number");
    EXPECT_EQ(read_input_number(InputValue::floating(NAN), "x").error(), "x: nan is not a finite number");
}

TEST(DisplayText, ReprOfValues) {
    // The quotes switch to double ones when the text holds an apostrophe, so nothing needs
    // escaping. Control characters are escaped in the repr, but input_value_text leaves them as
    // they are.
    EXPECT_EQ(input_value_repr(text("it's")), "\"it's\"");
    EXPECT_EQ(input_value_repr(text("a\tb")), "'a\\tb'");
    EXPECT_EQ(input_value_text(text("a\tb")), "a\tb");
    EXPECT_EQ(input_value_repr(InputValue::integer(-4)), "-4");
    EXPECT_EQ(input_value_repr(InputValue::floating(7.0)), "7.0");
    EXPECT_EQ(input_value_repr(InputValue::floating(1e-5)), "1e-05");
    // Numbers are shown by value, so -0 becomes 0 and 2.50 becomes 2.5. 1e400 keeps its written
    // form, as no finite double could stand for it.
    EXPECT_EQ(json_value_repr(*parse_json(R"([null, true, false, 3, -0, 2.50, 1e400, "x", {"k": [1]}])")),
              "[None, True, False, 3, 0, 2.5, 1e400, 'x', {'k': [1]}]");
    EXPECT_EQ(json_value_repr(*parse_json("{}")), "{}");
}

// A value nested far deeper than any stack frame budget is still shown, as
// far as a message quotes it.
TEST(DisplayText, DeepNestingDoesNotRecurse) {
    // Parsing has to survive the depth too, not just the display: the test goes on only if
    // parse_json returns a value for 100000 nested lists.
    std::string deep(100000, '[');
    deep.append(100000, ']');
    auto j = parse_json(deep);
    ASSERT_TRUE(j.has_value());
    // The output is cut while the brackets are still opening, so no closing bracket appears before
    // the ellipsis.
    EXPECT_EQ(json_value_repr(*j), std::string(kQuotedLength, '[') + "\u2026");
}

// A refusal of a huge text quotes a short prefix of it, cut between characters.
TEST(DisplayText, LongValuesAreQuotedByAPrefix) {
    const std::string longest(kQuotedLength, 'x');
    // A text exactly at the limit stays whole and unmarked; one character more brings the
    // ellipsis.
    EXPECT_EQ(quoted_prefix(longest), longest);
    EXPECT_EQ(quoted_prefix(longest + "y"), longest + "\u2026");
    EXPECT_EQ(quoted_prefix(std::string(10'000'000, 'z')), std::string(kQuotedLength, 'z') + "\u2026");
    std::string omegas;
    // The loop runs to kQuotedLength inclusive, making one character too many. Each omega takes
    // two bytes in UTF-8, so the expected text drops two bytes: the limit counts characters, not
    // bytes.
    for (std::size_t i = 0; i <= kQuotedLength; ++i) omegas += "Ω";
    EXPECT_EQ(quoted_prefix(omegas), omegas.substr(0, omegas.size() - 2) + "\u2026");
    // The closing quote follows the ellipsis, and the unit at the far end of the text is lost with
    // the rest.
    EXPECT_EQ(input_value_repr(text(std::string(10'000'000, 'k') + " ohm")),
              "'" + std::string(kQuotedLength, 'k') + "\u2026'");
    std::string list = "[";
    for (int i = 0; i < 100000; ++i) list += "1, ";
    list += "1]";
    const std::string shown = json_value_repr(*parse_json(list));
    // The limit covers the whole rendering of the list, brackets and commas included; the extra
    // one is the ellipsis, which counts as a single scalar.
    EXPECT_EQ(text::count_scalars(shown), kQuotedLength + 1);
    EXPECT_TRUE(shown.starts_with("[1, 1, "));
}

TEST(CoerceText, LengthsCountScalarsAndTextIsNotTrimmed) {
    InputSpec s = spec("netlist", "text");
    s.max_length = 20;
    // The blanks on both sides survive, unlike in numbers and choices, where the text around the
    // value is trimmed.
    EXPECT_EQ(coerce_input(s, text(" ab "))->as_text(), " ab ");
    EXPECT_EQ(failure(s, text(std::string(21, 'x'))), "netlist: allows at most 20 characters, got 21");
    s.min_length = 3;
    // Two omegas are four bytes, so a count of bytes would have let this text past the minimum of
    // 3.
    EXPECT_EQ(failure(s, text("ΩΩ")), "netlist: needs at least 3 characters, got 2");
    EXPECT_EQ(coerce_input(s, json("\"a\""))->as_text(), "a") << "a JSON string skips the length bounds";
    EXPECT_EQ(failure(s, InputValue::integer(5)), "netlist: expected text, got 5");
    EXPECT_EQ(failure(s, json("null")), "netlist: expected text, got None");
}

TEST(CoerceInteger, Accepted) {
    const InputSpec s = spec("n", "integer");
    struct Case {
        InputValue value;
        std::int64_t expected;
    };
    // A point or an exponent is allowed as long as the value is whole: "3.0" is 3 and "3e2" is
    // 300. The last text has a magnitude one above INT64_MAX, so it can be held only together with
    // its sign.
    const Case cases[] = {{text("1,000"), 1000}, {text("1_000"), 1000},   {text(" +12 "), 12},
                          {text("\u22125"), -5}, {text("3.0"), 3},         {text("3e2"), 300},
                          {InputValue::floating(7.0), 7}, {InputValue::integer(-9), -9}, {json("42"), 42},
                          {json("4.0"), 4},      {text("-9223372036854775808"), INT64_MIN}};
    for (const Case& c : cases) {
        auto r = coerce_input(s, c.value);
        // The streamed message is evaluated only when the assertion fails, which is when r holds
        // an error to read.
        ASSERT_TRUE(r.has_value()) << input_value_repr(c.value) << " " << *r.error().message;
        EXPECT_EQ(r->as_int(), c.expected) << input_value_repr(c.value);
    }
}

TEST(CoerceInteger, Refused) {
    const InputSpec s = spec("n", "integer");
    EXPECT_EQ(failure(s, text("2.5")), "n: expected a whole number written exactly, got '2.5'");
    // 1e20 is whole but exceeds INT64_MAX, about 9.2e18, and gets the same words as a fraction.
    EXPECT_EQ(failure(s, text("1e20")), "n: expected a whole number written exactly, got '1e20'");
    EXPECT_EQ(failure(s, text("99999999999999999999")),
              "n: expected a whole number written exactly, got '99999999999999999999'");
    // This is 2^53 + 2. From 2^53 upward neighbouring doubles are at least 2 apart, so such a
    // double no longer pins down one whole number, and it is refused although it has no fraction.
    EXPECT_EQ(failure(s, InputValue::floating(9007199254740994.0)),
              "n: expected a whole number written exactly, got 9007199254740994.0");
    EXPECT_EQ(failure(s, text("abc")), "n: 'abc' is not a number");
    EXPECT_EQ(failure(s, text("inf")), "n: 'inf' is not a finite number");
    EXPECT_EQ(failure(s, json("true")), "n: expected a whole number, got True");
    EXPECT_EQ(failure(s, json("[1]")), "n: [1] is not a number");
}

TEST(CoerceInteger, BoundsAreInclusive) {
    InputSpec bits = spec("bits", "integer");
    // A bound carries a number together with its text.
    bits.min = InputBound{1.0, "1"};
    bits.max = InputBound{32.0, "32"};
    EXPECT_EQ(failure(bits, InputValue::integer(0)), "bits: must be at least 1, got 0");
    EXPECT_EQ(failure(bits, InputValue::integer(40)), "bits: must be at most 32, got 40");
    // The message shows the refused value to six significant digits, so 1234567 appears as
    // 1.23457e+06 and not as it was typed.
    EXPECT_EQ(failure(bits, text("1234567")), "bits: must be at most 32, got 1.23457e+06");
    EXPECT_EQ(coerce_input(bits, InputValue::integer(32))->as_int(), 32);
    EXPECT_EQ(coerce_input(bits, InputValue::integer(1))->as_int(), 1);
}

TEST(CoerceBoolean, Table) {
    const InputSpec s = spec("flag", "boolean");
    // Case and surrounding blanks do not matter for the words, but the set of words is closed:
    // "on" is refused below.
    EXPECT_TRUE(coerce_input(s, text(" YES "))->as_bool());
    EXPECT_TRUE(coerce_input(s, InputValue::integer(1))->as_bool());
    EXPECT_FALSE(coerce_input(s, text("False"))->as_bool());
    EXPECT_FALSE(coerce_input(s, json("false"))->as_bool());
    EXPECT_EQ(failure(s, text("on")), "flag: expected true or false, got 'on'");
    EXPECT_EQ(failure(s, InputValue::integer(2)), "flag: expected true or false, got 2");
    // The integer 1 is accepted above while the floating 1.0 is not, so the kind of number matters
    // as well as its value.
    EXPECT_EQ(failure(s, InputValue::floating(1.0)), "flag: expected true or false, got 1.0");
}

TEST(CoerceChoice, MatchesIgnoringCaseAndGivesThePackSpelling) {
    InputSpec base = spec("base", "choice");
    base.choices = {"2", "8", "10", "16"};
    // A number is matched through its written form, so the integer 16 finds the choice "16" and
    // the result is text.
    EXPECT_EQ(coerce_input(base, InputValue::integer(16))->as_text(), "16");
    EXPECT_EQ(coerce_input(base, text(" 16 "))->as_text(), "16");
    InputSpec filter = spec("filter", "choice");
    filter.choices = {"lowpass", "highpass"};
    EXPECT_EQ(coerce_input(filter, text("LowPass"))->as_text(), "lowpass");
    EXPECT_EQ(failure(filter, text("bandpass")), "filter: one of lowpass, highpass; got 'bandpass'");
    // With no choices listed every value is refused, and the list in the message is simply blank.
    EXPECT_EQ(failure(spec("c", "choice"), text("x")), "c: one of ; got 'x'");
}

TEST(CoerceVector, Shapes) {
    InputSpec s = spec("v", "vector");
    const std::vector<double> one_two_three{1, 2, 3};
    // Brackets, commas, semicolons and blanks all lead to the same vector, and a JSON list may mix
    // numbers with numeric strings.
    for (const InputValue& v : {text("[1, 2, 3]"), text("1 2 3"), text("1;2;3"), json(R"([1, "2", 3])")})
        EXPECT_EQ(coerce_input(s, v)->as_vector(), one_two_three) << input_value_repr(v);
    EXPECT_EQ(failure(s, text("1,,2,3")), "v: '1,,2,3' has an empty entry");
    // In a vector the comma separates, giving 1 and 5, whereas read_input_number refuses the same
    // text as a single number.
    EXPECT_EQ(coerce_input(s, text("1,5"))->as_vector(), (std::vector<double>{1, 5}));
    // A JSON object contributes its keys, here 3 and 4; its values 0 and 1 are ignored.
    EXPECT_EQ(coerce_input(s, json(R"({"3": 0, "4": 1})"))->as_vector(), (std::vector<double>{3, 4}));
    // Round brackets are not list marks, so the first one stays attached to its entry and spoils
    // the number.
    EXPECT_EQ(failure(s, text("(1, 2)")), "v: '(1' is not a number");
    // A value that is no list at all is refused without a message, unlike a list with a bad entry,
    // so callers must not count on one being there.
    EXPECT_EQ(failure(s, InputValue::integer(5)), "<no message>");
    EXPECT_EQ(failure(s, json("null")), "<no message>");
    EXPECT_TRUE(coerce_input(s, text(""))->as_vector().empty());
}

// A list text has an entry between every two marks: a "," or ";" with no
// entry before or after it is an empty entry, refused rather than dropped, in
// a vector and in a row of a matrix. White space around a mark is no entry.
TEST(CoerceVector, AnEmptyEntryIsRefusedNotDropped) {
    InputSpec v = spec("v", "vector");
    const InputSpec a = spec("A", "matrix");
    for (const char* empty : {"1,,2", ",1", "1,", "1;;2", "1, ,2", "1 ,\u00a0, 2", "[1,,2]", "[,]", ",", "1,;2",
                              "[1;2,,abc, 3]"}) {
        // The whole text is quoted through its repr, not just the place where the entry is
        // missing.
        EXPECT_EQ(failure(v, text(empty)), "v: " + input_value_repr(text(empty)) + " has an empty entry");
        // A matrix text is cut into rows at ";" first.
        if (std::string_view(empty).find(';') != std::string_view::npos) continue;
        // The good second row has the two entries a matrix could take, so the refusal has to come
        // from the empty entry in the first row.
        const std::string row = std::string(empty) + "; 1 2";
        EXPECT_EQ(failure(a, text(row)), "A: " + input_value_repr(text(row)) + " has an empty entry");
    }
    const std::vector<double> one_two{1, 2};
    // A run of white space separates once, so two blanks make no empty entry, while each "," or
    // ";" must have an entry on both sides.
    for (const char* listed : {"1, 2", "1 ,2", "1 , 2", "[1, 2]", "[ 1 ; 2 ]", "1;2", " 1\u00a0,\t2 ", "1  2"})
        EXPECT_EQ(coerce_input(v, text(listed))->as_vector(), one_two) << listed;
    EXPECT_TRUE(coerce_input(v, text(""))->as_vector().empty());
    EXPECT_TRUE(coerce_input(v, text("[]"))->as_vector().empty());
    EXPECT_EQ(coerce_input(a, text("[[1, 2], [3, 4]]"))->as_matrix(), (CoercedArg::Matrix{{1, 2}, {3, 4}}));
    // An empty row is an empty entry too; one ";" may end the last row.
    for (const char* empty_row : {"1 2;; 3 4", "; 1 2; 3 4", "1 2; ;3 4", "1 2; 3 4;;", "[[1, 2], [], [3, 4]]"})
        EXPECT_EQ(failure(a, text(empty_row)), "A: " + input_value_repr(text(empty_row)) + " has an empty entry");
    // The closing ";" may be followed by white space without starting a third row.
    EXPECT_EQ(coerce_input(a, text("1 2; 3 4; "))->as_matrix(), (CoercedArg::Matrix{{1, 2}, {3, 4}}));
    v.max_length = 1;
    // With a limit of one entry, what comes first in the text decides. In "1,,2" the gap is met
    // before a second entry; in "1, 2,," the 2 already passes the limit, and the gaps after it are
    // neither reported nor counted.
    EXPECT_EQ(failure(v, text("1,,2")), "v: '1,,2' has an empty entry");
    EXPECT_EQ(failure(v, text("1, 2,,")), "v: allows at most 1 entries, got 2");
}

// A comma in one number is read only as a thousands separator (groups of three
// after a first group of one to three digits not led by 0), in an integer
// input and in a number read from a list; anywhere else the text is refused,
// never read with the comma dropped.
TEST(CoerceInteger, ACommaIsReadOnlyAsAThousandsSeparator) {
    const InputSpec n = spec("n", "integer");
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // Signs, including U+2212, and outer blanks may surround the grouped digits.
    const Case grouped[] = {{"1,000", 1000},       {"12,345,678", 12345678}, {"-1,000", -1000},
                            {"\u22121,000", -1000}, {"+999,999", 999999},    {" 1,000 ", 1000}};
    for (const Case& c : grouped) {
        EXPECT_EQ(coerce_input(n, text(c.text))->as_int(), c.expected) << c.text;
        EXPECT_EQ(*read_input_number(text(c.text), "x"), static_cast<double>(c.expected)) << c.text;
    }
    // A fraction or an exponent may follow the groups: 1,000e3 is 1000 times 1000.
    EXPECT_EQ(*read_input_number(text("1,000.5"), "x"), 1000.5);
    EXPECT_EQ(*read_input_number(text("1,000e3"), "x"), 1e6);
    for (const char* bad : {"3,2", "1,2", "1,,2", "8,", ",8", "0,5", "0,500", "1,000,0", "1,0000", "12345,678", "1,00",
                            "1,000_000", "1_000,000", "-,100", "8_", "1__0", "1,000,", "1 000"}) {
        // The same texts go through the integer input, the plain number reader and a JSON string,
        // so the comma rule cannot differ between the ways in.
        EXPECT_EQ(failure(n, text(bad)), "n: " + input_value_repr(text(bad)) + " is not a number") << bad;
        EXPECT_FALSE(read_input_number(text(bad), "x").has_value()) << bad;
        EXPECT_FALSE(read_input_number(json("\"" + std::string(bad) + "\""), "x").has_value()) << bad;
    }
    // Underscores may group digits too, as long as they are not mixed with commas, as in the
    // refused "1,000_000".
    EXPECT_EQ(coerce_input(n, text("1_000_000"))->as_int(), 1000000);
}

// Every whole number from one digit to nineteen, written in groups of three,
// reads as itself; the same digits with one comma moved by a place, or with
// a digit taken out of a group, are refused, never read with the comma
// dropped. The oracle is the number the digits were made from.
std::string grouped_in_thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Working from the right keeps the positions still to be used unchanged. For 1234567, k = 7
    // inserts at 4 and k = 4 inserts at 1, giving "1,234,567". Stopping at k = 3 avoids a comma in
    // front of 123456.
    for (std::size_t k = digits.size(); k > 3; k -= 3) digits.insert(k - 3, 1, ',');
    return digits;
}

TEST(CoerceInteger, GroupedDigitsOverEveryScale) {
    const InputSpec n = spec("n", "integer");
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 rng(20261215);
    for (int length = 1; length <= 19; ++length) {
        std::uint64_t low = 1;
        // Leaves low at 10^(length - 1), the smallest number of that many digits, so each length
        // gets its own forty draws instead of being swamped by the long ones.
        for (int k = 1; k < length; ++k) low *= 10;
        // The largest number of nineteen digits is beyond a signed 64-bit integer, so the last
        // range ends at INT64_MAX. That also makes the negation below representable.
        const std::uint64_t high = length == 19 ? static_cast<std::uint64_t>(INT64_MAX) : low * 10 - 1;
        for (int trial = 0; trial < 40; ++trial) {
            const std::uint64_t x = std::uniform_int_distribution<std::uint64_t>(low, high)(rng);
            const std::string typed = grouped_in_thousands(x);
            const auto read = coerce_input(n, text(typed));
            ASSERT_TRUE(read.has_value()) << typed;
            EXPECT_EQ(read->as_int(), static_cast<std::int64_t>(x)) << typed;
            EXPECT_EQ(coerce_input(n, text("-" + typed))->as_int(), -static_cast<std::int64_t>(x)) << typed;
            // The cast rounds to the nearest double once x passes 2^53, and the reader must reach
            // that same double from the text.
            EXPECT_EQ(*read_input_number(text(typed), "x"), static_cast<double>(x)) << typed;
            for (std::size_t comma = typed.find(','); comma != std::string::npos; comma = typed.find(',', comma + 1)) {
                // Moving a comma by one place always breaks a group of three: "1,234" becomes
                // ",1234" or "12,34". A comma is never at index 0, so comma - 1 does not wrap.
                for (const std::size_t to : {comma - 1, comma + 1}) {
                    std::string moved = typed;
                    moved.erase(comma, 1);
                    moved.insert(to, 1, ',');
                    EXPECT_EQ(failure(n, text(moved)), "n: " + input_value_repr(text(moved)) + " is not a number");
                    EXPECT_FALSE(read_input_number(text(moved), "x").has_value()) << moved;
                }
                std::string short_group = typed;
                // Takes the first digit after the comma, so "1,234" becomes "1,34", whose last
                // group is one digit short.
                short_group.erase(comma + 1, 1);
                EXPECT_FALSE(read_input_number(text(short_group), "x").has_value()) << short_group;
            }
        }
    }
}

TEST(CoerceVector, LengthBounds) {
    InputSpec r = spec("R", "vector");
    r.min_length = 2;
    EXPECT_EQ(failure(r, text("100")), "R: needs at least 2 entries, got 1");
    EXPECT_EQ(failure(r, text("100 abc")), "R: 'abc' is not a number") << "items are read before lengths";
    r.max_length = 2;
    EXPECT_EQ(failure(r, text("1 2 3")), "R: allows at most 2 entries, got 3");
}

// A vector text past its longest is refused when its items pass the limit: the
// items beyond it are counted, never read as numbers.
TEST(CoerceVector, TextPastTheLongestIsCountedNotRead) {
    InputSpec r = spec("R", "vector");
    r.max_length = 2;
    // The limit is passed at the third item, so "abc" is only counted. The message still gives the
    // full count of 4, which means the scan goes on to the end of the text.
    EXPECT_EQ(failure(r, text("1 2 3 abc")), "R: allows at most 2 entries, got 4");
    EXPECT_EQ(failure(r, text("[1;2,abc, 3]")), "R: allows at most 2 entries, got 4");
    EXPECT_EQ(failure(r, text("1 abc 3")), "R: 'abc' is not a number") << "items within the limit are read in order";
    EXPECT_EQ(coerce_input(r, text(" [1,\u00a02] "))->as_vector(), (std::vector<double>{1, 2}));
    std::string huge;
    // Five million entries and one "x" give the count of 5000001 below; the "x" would be refused
    // if it were read as a number.
    for (int i = 0; i < 5'000'000; ++i) huge += "1 ";
    EXPECT_EQ(failure(r, text(huge + "x")), "R: allows at most 2 entries, got 5000001");
}

TEST(CoerceMatrix, Shapes) {
    const InputSpec s = spec("A", "matrix");
    const CoercedArg::Matrix two_by_two{{1, 2}, {3, 4}};
    // Rows may be split by ";" or by brackets, with or without commas between them. In the JSON
    // list of strings each character is an entry, so "12" is the row 1, 2.
    for (const InputValue& v : {text("1 2; 3 4"), text("[1,2];[3,4]"), text("[[1, 2], [3, 4]]"), text("[[1 2] [3 4]]"),
                                json("[[1, 2], [3, 4]]"), json(R"(["12", "34"])"), text("1 2; 3 4;")})
        EXPECT_EQ(coerce_input(s, v)->as_matrix(), two_by_two) << input_value_repr(v);
    const std::string rect = "A: expected a rectangular matrix (rows of equal length)";
    EXPECT_EQ(failure(s, text("1 2; 3")), rect);
    EXPECT_EQ(failure(s, text("[[1, 2], [3]]")), rect);
    // A matrix with no rows, or with one empty row, falls under the same refusal as rows of
    // unequal length.
    EXPECT_EQ(failure(s, text("")), rect);
    EXPECT_EQ(failure(s, json("[]")), rect);
    EXPECT_EQ(failure(s, json("[[]]")), rect);
    // A stray letter between two rows stays attached to the entry before it, so it surfaces as a
    // number that cannot be read.
    EXPECT_EQ(failure(s, text("[[1, 2]x [3, 4]]")), "A: '2]x' is not a number");
    // A flat list has no rows, which is a wrong shape and not a bad entry, hence no message.
    EXPECT_EQ(failure(s, json("[1, 2]")), "<no message>");
    EXPECT_EQ(failure(s, InputValue::floating(1.0)), "<no message>");
}

TEST(CoerceEdges, Readings) {
    const InputSpec s = spec("E", "edges");
    const CoercedArg::Edges weighted{{"A", "B", 4.0}, {"B", "C", 2.0}};
    // Pairs may be joined by a hyphen, an en dash or a blank. The last form has U+2212 before its
    // 4, which is a minus sign on the weight and not a join.
    for (const InputValue& v : {text("A-B 4, B-C 2"), text("A B 4; B C 2"), json(R"([["A", "B", 4], ["B", "C", 2]])"),
                                text(" A – B 4 ;B-C   2"), text("A-B \u22124, B-C 2")}) {
        auto r = coerce_input(s, v);
        ASSERT_TRUE(r.has_value()) << input_value_repr(v) << " " << r.error().message.value_or("");
        // The form with the minus sign cannot equal the shared expectation, so only its first
        // weight is checked. is_text comes first because the JSON form has no text to search.
        if (v.is_text() && v.as_text().find("\u2212") != std::string::npos)
            EXPECT_EQ(r->as_edges()[0].weight, -4.0);
        else
            EXPECT_EQ(r->as_edges(), weighted) << input_value_repr(v);
    }
    EXPECT_EQ(coerce_input(s, text("A-B;"))->as_edges(), (CoercedArg::Edges{{"A", "B", std::nullopt}}));
    EXPECT_EQ(coerce_input(s, text("A–B"))->as_edges(), (CoercedArg::Edges{{"A", "B", std::nullopt}}));
    // The second word is no number, so it is not a weight: the two words become the two nodes, and
    // the hyphen stays inside the first name.
    EXPECT_EQ(coerce_input(s, text("A-B x"))->as_edges(), (CoercedArg::Edges{{"A-B", "x", std::nullopt}}));
    EXPECT_EQ(coerce_input(s, json(R"(["AB", "BC"])"))->as_edges(),
              (CoercedArg::Edges{{"A", "B", std::nullopt}, {"B", "C", std::nullopt}}));
    // A string in a JSON list is taken character by character as node, node and weight, so "AB5"
    // is an edge from A to B of weight 5.
    EXPECT_EQ(coerce_input(s, json(R"(["AB5"])"))->as_edges(), (CoercedArg::Edges{{"A", "B", 5.0}}));
    EXPECT_TRUE(coerce_input(s, text(""))->as_edges().empty());
}

TEST(CoerceEdges, Refusals) {
    InputSpec s = spec("E", "edges");
    // The second edge has a weight and the first has none; an edge list must be weighted
    // throughout or not at all.
    EXPECT_EQ(failure(s, text("A-B, B-C 2")), "E: give a weight for every edge or for none");
    EXPECT_EQ(failure(s, text("A")), "E: cannot read the edge 'A'; write 'A-B 4' or 'A B 4'");
    EXPECT_EQ(failure(s, text("A B C")), "E: cannot read the edge 'A B C'; write 'A-B 4' or 'A B 4'");
    EXPECT_EQ(failure(s, text("A-B 1.2.3, B")), "E: cannot read the edge 'B'; write 'A-B 4' or 'A B 4'")
        << "every piece is read before any weight";
    EXPECT_EQ(failure(s, text("A-B 1.2.3")), "E: '1.2.3' is not a number");
    EXPECT_EQ(failure(s, json(R"([["A"]])")), "E: each edge is (u, v) or (u, v, weight); got ['A']");
    // A name made of blanks counts as missing, although the pair has the right length.
    EXPECT_EQ(failure(s, json(R"([["A", " "]])")), "E: an edge needs two node names; got ['A', ' ']");
    EXPECT_EQ(failure(s, json(R"([["A", "B", true]])")), "E: expected a number, got True");
    EXPECT_EQ(failure(s, json("[5]")), "<no message>");
    // For edges the limit counts edges, not nodes: two edges against one allowed.
    s.max_length = 1;
    EXPECT_EQ(failure(s, text("A-B, B-C")), "E: allows at most 1 entries, got 2");
}

TEST(CoerceInput, UnknownTypes) {
    // The spec is built without complaint; the unknown name is refused only when a value is
    // coerced, even though the value itself is a plain integer.
    EXPECT_EQ(failure(spec("x", "number"), InputValue::integer(1)), "x: unknown input type 'number'");
    EXPECT_EQ(failure(spec("x", ""), InputValue::integer(1)), "x: unknown input type ''");
}

TEST(ResponseUnreadableQuantity, Message) {
    // The message words the kind with a blank for its underscore and takes K for the example unit.
    const QuantityKind k{"temperature_difference", "K", {}, true};
    EXPECT_EQ(response_unreadable_quantity("dT", text("warm"), k.name, k).message,
              "cannot read dT='warm': give a number and a unit of temperature difference (e.g. '3 K').");
}

// Arbitrary bytes, valid UTF-8 or not, never crash a reader.
TEST(CoerceInput, InvalidUtf8IsJustText) {
    // The bytes 0xff and 0xfe occur nowhere in UTF-8, 0xc3 lacks the byte that should follow it,
    // and the text ends inside a three-byte character, where a careless decoder would read past
    // the end.
    const std::string junk = "\xff\xfe 1 \xc3 \xe2\x88";
    for (const char* type : {"text", "integer", "boolean", "choice", "vector", "matrix", "edges"}) {
        // Acceptance or refusal does not matter here, since "text" may well take these bytes; the
        // check is that each call returns.
        auto r = coerce_input(spec("x", type), text(junk));
        (void)r;
    }
    EXPECT_FALSE(parse_float_text(junk).has_value());
}

}  // namespace
}  // namespace vo
