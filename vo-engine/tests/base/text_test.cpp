// The decimal literal reader, with its short form for up to 19 digits and a
// small exponent, against the grammar spelled out and strtod, bit for bit and
// refusal for refusal.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "decimal_oracle.h"
#include "vo/text.h"

namespace vo::text {
namespace {

// Compares refusals before values, so the dereferences below run only when both readers gave a
// number. A failed ASSERT leaves this helper, not the test that called it, so the remaining texts
// are still checked.
void expect_same_reading(const std::string& t) {
    // The reader under test goes first, then the oracle built on strtod, which decides both
    // whether the text is a literal and which double it is.
    const auto quick = parse_decimal_literal(t);
    const auto full = decimal_literal_by_strtod(t);
    ASSERT_EQ(quick.has_value(), full.has_value()) << t;
    if (!full) return;
    // NaN is settled by kind rather than by bits, because two readers may give NaNs with different
    // signs or payloads.
    if (std::isnan(*full)) {
        EXPECT_TRUE(std::isnan(*quick)) << t;
        return;
    }
    // Bits are compared because == holds 0.0 and -0.0 equal, so a lost sign in "-0" or "-1e-400"
    // would pass unseen.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(*full)) << t;
}

TEST(DecimalLiteral, ShortFormReadsAsTheFullReading) {
    // Next to plain refusals the list sits on the edges of rounding: 9007199254740993 is 2^53 + 1,
    // halfway between two doubles; 18446744073709551615 is the last value an unsigned 64-bit
    // integer holds; 2.4703282292062327e-324 is about half the smallest subnormal. 1e22 is the
    // last power of ten a double holds exactly, so 1e23 is its neighbour on the other side.
    const std::vector<std::string> texts = {
        "", "+", "-", ".", "e5", ".e1", "1", "-0", "+0", "-0.0", "0.", ".5", "-.5", "1.", "1e", "1e+", "1e-", "1e-5",
        "1E5", "1e+05", "1.5e+0022", "1e22", "1e23", "1e-22", "1e-23", "-1e-22", "1_000", "1__0", "0x10", " 1",
        "1 ", "1\u00a0", "\u22121", "\uff11", "\u0663", "inf", "-Infinity", "INF", "NaN", "-nan", "nan(1)", "infin",
        "1.2.3", "1e5e5", "++1", "--1", "+-1", "1e1.5", "3.14159", "0.1", "0.2", "0.3", "1591.55", "1e-07",
        "123.456e-3", "2.5e3", "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740991e22",
        "9007199254740993e-22", "1234567890123456789", "12345678901234567890", "18446744073709551615",
        "18446744073709551616", "99999999999999999999", "0000000000000000000001", "00000000000000000001.5",
        "0.0000000000000000000001", "0.00000000000000000000001", "1e-400", "-1e-400", "1e400", "-1e400",
        "1e99999999999999999999", "1e-99999999999999999999", "0e99999999999999999999", "4.9e-324", "2.4703282292062327e-324",
        "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623159e308", "0.1e1", "100e-2",
        std::string(400, '9'), "0." + std::string(400, '3'), std::string(400, '0') + "1", "1" + std::string(22, '0'),
        "1" + std::string(23, '0'), "1." + std::string(30, '0') + "1",
    };
    for (const std::string& t : texts) expect_same_reading(t);
}

// A decimal's exact value written one way: sign, digits without leading or
// trailing zeros, and the power of ten ("-15e2"; "0" for every zero).
std::string canonical_decimal(bool negative, std::string digits, long exponent) {
    // Traced with "01500" and exponent -2: one leading zero goes, then two trailing zeros each
    // raise the exponent by one, which gives "15e0".
    const std::size_t first = digits.find_first_not_of('0');
    // Digits that are empty or all zeros end here, dropping sign and exponent, so "-0" and "0e5"
    // compare equal. A caller that cares about the sign of zero has to check it elsewhere.
    if (first == std::string::npos) return "0";
    digits.erase(0, first);
    // The loop needs no test for an empty string: a digit other than zero is known to be present
    // and stops it.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    return fmt::format("{}{}e{}", negative ? "-" : "", digits, exponent);
}

// The exact value of a literal by the grammar's own parts, for the digits
// the reader hands to exact arithmetic.
std::optional<std::string> canonical_by_grammar(const std::string& t) {
    // Each part is optional here, so "." and "e5" match as well; the test for empty whole and
    // fraction digits below turns those away. Group 4 holds the exponent with its sign.
    static const std::regex literal("([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?");
    std::smatch m;
    // Both conditions are needed: the regex rejects words such as "inf" and "NaN", for which there
    // are no digits to hand out.
    if (!decimal_literal_by_strtod(t) || !std::regex_match(t, m, literal)) return std::nullopt;
    const std::string whole = m[2];
    const std::string fraction = m[3];
    if (whole.empty() && fraction.empty()) return std::nullopt;
    const std::string power = m[4];
    long exponent = 0;
    // The cap keeps the sum from overflowing however long the exponent is: twenty nines stop at
    // 9999999, already far over the limit tested next. Leading zeros cost nothing, so
    // "0000000000005" is 5.
    for (const char c : power)
        if (c >= '0' && c <= '9' && exponent < 1000000) exponent = exponent * 10 + (c - '0');
    // Exponents that no exact reading holds are refused, not clamped.
    if (exponent >= 100000) return std::nullopt;
    // The sign comes after the size test, so the limit is the same on both sides: 1e-99999 passes
    // and -1e-100000 is refused like 1e100000.
    if (!power.empty() && power[0] == '-') exponent = -exponent;
    // Joining whole and fraction digits moves the point right by the length of the fraction.
    // "123.456e-3" becomes 123456 with exponent -3 - 3 = -6.
    exponent -= static_cast<long>(fraction.size());
    return canonical_decimal(m[1] == "-", whole + fraction, exponent);
}

TEST(DecimalLiteral, DigitsHoldTheLiteralExactly) {
    // The exponents 99999 and 100000 stand on either side of the oracle's limit, and
    // 1e0000000000005 has a long exponent with a small value.
    std::vector<std::string> texts = {
        "", "+", "-", ".", "e5", ".e1", "1", "-0", "+0", "-0.0", "0.", ".5", "-.5", "1.", "1e", "1e+", "1e-",
        "1e-5", "1E5", "1e+05", "1.5e+0022", "1_000", "0x10", " 1", "1 ", "inf", "-Infinity", "NaN", "1.2.3",
        "1e5e5", "++1", "1e1.5", "3.14159", "0.1", "-0.3", "1591.55", "123.456e-3", "12345678901234567890.5",
        "0000000000000000000001", "100e-2", "1e-400", "-1e400", "1e99999", "1e-99999", "1e100000", "-1e-100000",
        "1e0000000000005",
        "1e99999999999999999999", "0e99999999999999999999", "4.9e-324", "1.7976931348623159e308",
        std::string(400, '9'), "0." + std::string(400, '3'), "1." + std::string(30, '0') + "1e-7",
    };
    // Exponents from -330 to 328 run past both ends of the double range, where the digits must
    // stay exact although the double becomes infinity or zero.
    for (const char* m : {"1", "0.5", "9007199254740993", ".000123", "4503599627370497.5", "1591.550"})
        for (int e = -330; e <= 330; e += 7)
            for (const char* sign : {"", "-", "+"}) texts.push_back(fmt::format("{}{}e{}", sign, m, e));
    for (const std::string& t : texts) {
        // The digits are checked in two independent ways: against the grammar's exact decimal, and
        // by reading them back as a literal.
        const auto digits = decimal_literal_digits(t);
        const auto expected = canonical_by_grammar(t);
        ASSERT_EQ(digits.has_value(), expected.has_value()) << t;
        if (!digits) continue;
        // Both sides pass through the canonical form, so the reader is free to keep or strip zeros
        // as long as the exact value is the same.
        EXPECT_EQ(canonical_decimal(digits->negative, digits->digits, digits->exponent), *expected) << t;
        // The digits read as a literal are the number the text reads as.
        const auto value = parse_decimal_literal(t);
        // The sign is written back even for zero. The canonical form ignores it, so the comparison
        // of bits below is what catches a "-0" that lost its minus.
        const auto again = parse_decimal_literal(fmt::format("{}{}e{}", digits->negative ? "-" : "", digits->digits,
                                                             digits->exponent));
        ASSERT_TRUE(value && again) << t;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(*again)) << t;
    }
}

// Every short mantissa shape at every exponent near the edges of the short form.
TEST(DecimalLiteral, ShortFormReadsAsTheFullReadingOverExponents) {
    // The mantissas gather around 2^53, where whole numbers stop fitting a double exactly, and
    // 4503599627370497.5 lies halfway between two neighbouring doubles. A fraction also shifts the
    // power of ten in use, so the loop reaches more scales than its exponents show.
    const char* mantissas[] = {"1",   "7",   "0",    "0.5",  "1.25",          "3.3333333", "9007199254740991",
                               "9007199254740992",   "9007199254740993",      "12345.6789", ".000123",
                               "4503599627370497.5", "999999999999999999", "1591.55"};
    for (const char* m : mantissas)
        for (int e = -40; e <= 40; ++e)
            for (const char* sign : {"", "-", "+"}) expect_same_reading(fmt::format("{}{}e{}", sign, m, e));
}

// A shifted literal is the double nearest the decimal with its exponent moved:
// one rounding, where reading and then scaling rounds twice.
TEST(DecimalLiteral, ShiftedLiteralRoundsTheShiftedDecimalOnce) {
    const char* literals[] = {"86",       "0.47",  "33",     "250",   "100",  "-86",   "0.086", "4.7e3",  "1.5E-2",
                              "+700",     "0",     "-0",     ".5",    "1.",   "999.9", "3.3",   "0.1",    "12.5e+1",
                              "9007199254740993",  "12345678901234567890.5",  "0.0000000000000000000000047",
                              "1e300",    "1e-300", "2.5e-320"};
    // Counts the cases where reading and then multiplying gives another double, which shows that
    // the inputs really tell one rounding from two.
    int differs_from_scaling = 0;
    for (const std::string literal : literals)
        for (int shift = -30; shift <= 30; ++shift) {
            // The expected value comes from rewriting the text, so no arithmetic on doubles enters
            // it. "1.5E-2" shifted by 5 splits into "1.5" and -2 and becomes "1.5e3", or 1500.
            // Without a letter, substr to npos keeps the whole literal and the exponent is 0.
            const std::size_t e = literal.find_first_of("eE");
            const std::string mantissa = literal.substr(0, e);
            const long exponent = e == std::string::npos ? 0 : std::stol(literal.substr(e + 1));
            const std::string moved = fmt::format("{}e{}", mantissa, exponent + shift);
            const auto expected = decimal_literal_by_strtod(moved);
            ASSERT_TRUE(expected.has_value()) << moved;
            const auto got = parse_decimal_literal(literal, shift);
            ASSERT_TRUE(got.has_value()) << literal << " shifted " << shift;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*expected))
                << literal << " shifted " << shift;
            // The reader of leading literals must apply the same shift and leave i at the blank
            // before the unit, counting the characters as written rather than those of the moved
            // decimal.
            std::size_t i = 0;
            const std::string with_unit = literal + " mV";
            const auto leading = read_leading_decimal(with_unit, i, shift);
            ASSERT_TRUE(leading.has_value()) << with_unit;
            EXPECT_EQ(i, literal.size()) << with_unit;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*leading), std::bit_cast<std::uint64_t>(*expected)) << with_unit;
            // The power of ten for a negative shift is already rounded, and the product is rounded
            // again.
            if (*got != *parse_decimal_literal(literal) * std::pow(10.0, shift)) ++differs_from_scaling;
        }
    // Scaling the double read rounds twice and misses the nearest double often.
    EXPECT_GT(differs_from_scaling, 50);
    // The first line gives the double nearest 0.086; the second shows that multiplying by 0.001
    // lands on another one.
    EXPECT_EQ(parse_decimal_literal("86", -3), 0.086);
    EXPECT_NE(86 * 0.001, 0.086);
    // A shift past the double range gives infinity and one below it gives zero; neither is a
    // refusal.
    EXPECT_EQ(parse_decimal_literal("1e5", 400), HUGE_VAL);
    EXPECT_EQ(parse_decimal_literal("-1e5", -400), -0.0);
    // The comparison just above would also accept +0.0, so the sign of the underflowed zero is
    // tested by itself.
    EXPECT_TRUE(std::signbit(*parse_decimal_literal("-1e5", -400)));
    EXPECT_FALSE(parse_decimal_literal("86 ", -3).has_value());
}

// The literal at the start of a text, found and read in one pass, reads as the
// whole-literal reader reads the text up to where it ends.
void expect_leading_literal(const std::string& t, std::size_t from, std::optional<std::size_t> end) {
    // The index goes in as the start and comes out as the end. When nothing is read it must stay
    // where it was, so a caller can try another reading from the same place.
    std::size_t i = from;
    const auto got = read_leading_decimal(t, i);
    if (!end) {
        EXPECT_FALSE(got.has_value()) << t;
        EXPECT_EQ(i, from) << t;
        return;
    }
    ASSERT_TRUE(got.has_value()) << t;
    EXPECT_EQ(i, *end) << t;
    // The end is an index into the text, not a length: for "x = 12.5 V" with 4 and 8 the part read
    // is the four characters "12.5".
    const auto whole = parse_decimal_literal(std::string_view(t).substr(from, *end - from));
    ASSERT_TRUE(whole.has_value()) << t;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*whole)) << t;
}

TEST(DecimalLiteral, LeadingLiteralReadsAsTheWholeLiteral) {
    struct Case {
        std::string text;
        std::size_t from;
        std::optional<std::size_t> end;  // none: no literal there
    };
    // An exponent letter belongs to the literal only when digits follow it: "3e+" ends after the
    // 3, while "1.e5" is read whole. A second point or a second exponent ends the literal, and
    // leading white space is not skipped.
    const std::vector<Case> cases = {
        {"", 0, {}}, {"+", 0, {}}, {"-", 0, {}}, {".", 0, {}}, {".e5", 0, {}}, {"e5", 0, {}}, {"+.e1", 0, {}},
        {"kohm", 0, {}}, {"inf", 0, {}}, {"nan", 0, {}}, {" 5", 0, {}}, {"-x", 0, {}}, {"5 V", 1, {}},
        {"5", 0, 1}, {"1000 ohm", 0, 4}, {"1e-07 F", 0, 5}, {"1591.55 Hz", 0, 7}, {"3kohm", 0, 1}, {"3e", 0, 1},
        {"3e+", 0, 1}, {"3e-x", 0, 1}, {"3E5", 0, 3}, {"3e+05V", 0, 5}, {"1.e5", 0, 4}, {"1.", 0, 2}, {"1.x", 0, 2},
        {".5 s", 0, 2}, {"-.5e-3 V", 0, 6}, {"+2.5e3", 0, 6}, {"-2. m", 0, 3}, {"1.2.3", 0, 3}, {"1e5e5", 0, 3},
        {"1e400 V", 0, 5}, {"1e-400", 0, 6}, {"1e99999999999999999999", 0, 22}, {"0e99999999999999999999 A", 0, 22},
        {"x = 12.5 V", 4, 8}, {"9007199254740993 V", 0, 16}, {"12345678901234567890", 0, 20},
        {"1.5e+0022 W", 0, 9}, {"1e23", 0, 4}, {"1e-23", 0, 5}, {std::string(400, '9') + " V", 0, 400},
        {"0." + std::string(400, '3'), 0, 402}, {"1" + std::string(23, '0') + "e-1", 0, 27},
    };
    for (const Case& c : cases) expect_leading_literal(c.text, c.from, c.end);
    const char* mantissas[] = {"1", "0", "0.5", "1.25", ".000123", "9007199254740993", "4503599627370497.5",
                               "999999999999999999", "1591.55"};
    for (const char* m : mantissas)
        for (int e = -40; e <= 40; ++e)
            for (const char* sign : {"", "-", "+"}) {
                // The blank before the unit cannot continue a number, so the literal must end
                // exactly at its own length.
                const std::string literal = fmt::format("{}{}e{}", sign, m, e);
                expect_leading_literal(literal + " V", 0, literal.size());
            }
}

// The first word of a whole number said in English: "eight" for 8 and 800,
// "eleven" for 11 and 11000, "one" for 110 and 1100.
std::string first_spoken_word(std::uint64_t n) {
    // Indexed by the number itself, so the entries have to stay in order from 0 to 19.
    static const char* const small[] = {"zero",    "one",     "two",       "three",    "four",
                                        "five",    "six",     "seven",     "eight",    "nine",
                                        "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                        "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    while (n >= 1000) n /= 1000;  // the leading group is said first
    // Hundreds must be handled before tens: 110 / 10 is 11, past the end of the tens table, while
    // 110 / 100 picks "one".
    if (n >= 100) return small[n / 100];
    // The two empty entries in the table are not reached, since n is at least 20 here; 85 picks
    // "eighty".
    if (n >= 20) return tens[n / 10];
    return small[n];
}

TEST(Article, WordsByTheirFirstSound) {
    struct Case {
        std::string_view word;
        bool an;
    };
    // "unity", "usual" and "European" begin with a vowel letter but a consonant sound, so a test
    // of the first letter alone would fail. "-8" takes "a" although 8 takes "an".
    const Case cases[] = {
        {"angular frequency", true}, {"inductance", true}, {"energy", true},     {"impulse", true},
        {"underdamped", true},       {"overdamped", true}, {"Integer", true},    {"resistance", false},
        {"critically damped", false}, {"voltage", false},  {"unity", false},     {"unit", false},
        {"one", false},              {"usual", false},     {"European", false},  {"", false},
        {"-8", false},               {"sine", false},      {"square", false},    {"temperature difference", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(takes_an(c.word), c.an) << c.word;
        // An empty word still gets its article, giving "a " with the blank kept.
        EXPECT_EQ(with_article(c.word), std::string(c.an ? "an " : "a ") + std::string(c.word)) << c.word;
    }
}

TEST(Article, WholeNumbersAsTheyAreSaid) {
    // The range covers 8, 11, 18 and the eighties both alone and as the leading group of
    // thousands, such as 11000 and 18500, next to 110 and 1100, which start with "one".
    for (std::uint64_t n = 0; n <= 200000; ++n) {
        const std::string word = first_spoken_word(n);
        // "one" starts with a w sound.
        const bool vowel = word != "one" && std::string_view("aeiou").find(word[0]) != std::string_view::npos;
        const std::string text = std::to_string(n);
        ASSERT_EQ(takes_an(text), vowel) << text << " said " << word;
        // A unit or a fraction after the number does not change how it starts.
        ASSERT_EQ(takes_an(text + ".5 V"), vowel) << text;
        // The hyphen here follows the digits, so it must not be taken for a sign or change the
        // reading of the number.
        ASSERT_EQ(takes_an(text + "-bit"), vowel) << text;
    }
}

}  // namespace
}  // namespace vo::text
