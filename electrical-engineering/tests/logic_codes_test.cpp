// Two's complement, Gray code, base conversion and the ADC through the
// dispatcher (body, wrapper and self-check together), with the digits of the
// worked examples and the edges of each range.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic_support.h"
#include "procedures/logic/logic.h"
#include "vo/pyboundary.h"
#include "vo/pyconvert.h"

namespace ee {
namespace {

using namespace logic_test;

// The digit count also serves to step just past a limit, as with 65 digits for the decoder or 70
// for base 2. A negative n would become a huge size in the cast, and the string constructor would
// throw.
std::string ones(int n) { return std::string(static_cast<std::size_t>(n), '1'); }

// A one followed by 63 zeros: -2^63 in 64 bits.
std::string lowest_pattern() {
    // Patterns are written with the sign bit first, so index 0 is the digit worth -2^63.
    std::string bits(64, '0');
    bits[0] = '1';
    return bits;
}

// ---------------------------------------------------------------- two's complement

vo::NativeResult encode(std::int64_t value, std::int64_t bits) {
    // The value is a 64-bit integer so that the lowest one, INT64_MIN, can be passed for the
    // widest pattern.
    return dispatch("twos_complement_encode", {{"value", whole(value)}, {"bits", whole(bits)}});
}

TEST(LogicTwosComplement, EncodeTable) {
    struct Case {
        std::int64_t value, bits;
        const char* pattern;
        const char* hexadecimal;
        // Kept as JSON text rather than a number, so the table also fixes that the output is
        // written as a float: "251.0", not "251".
        const char* unsigned_json;
    };
    // A negative value is written as value + 2^bits: -5 in 8 bits is 256 - 5 = 251, which is
    // 11111011 or FB. The hexadecimal text has one digit per started group of four bits, so 5 bits
    // take two digits and 12 bits take three, even for zero.
    const Case cases[] = {
        {-5, 8, "11111011", "FB", "251.0"},
        {127, 8, "01111111", "7F", "127.0"},
        {-128, 8, "10000000", "80", "128.0"},
        {-2, 2, "10", "2", "2.0"},          // one hexadecimal digit for 2 to 4 bits
        {-1, 5, "11111", "1F", "31.0"},     // two for 5 to 8
        {0, 12, "000000000000", "000", "0.0"},
    };
    for (const Case& c : cases) {
        const auto r = encode(c.value, c.bits);
        // The vectors are compared element by element, so the order of the outputs is fixed here
        // as well as their names.
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"pattern", "hexadecimal", "unsigned"}));
        EXPECT_EQ(json(r, "pattern"), json_text(c.pattern)) << c.value;
        EXPECT_EQ(json(r, "hexadecimal"), json_text(c.hexadecimal)) << c.value;
        EXPECT_EQ(json(r, "unsigned"), c.unsigned_json) << c.value;
        EXPECT_EQ(residual(r), 0.0) << c.value;
    }
}

TEST(LogicTwosComplement, SixtyFourBitsStayExact) {
    // 2^64 - 1 is reported as the nearest double, 2^64; the check still gives 0.
    const auto all_ones = encode(-1, 64);
    EXPECT_EQ(json(all_ones, "pattern"), json_text(ones(64)));
    EXPECT_EQ(json(all_ones, "hexadecimal"), "\"FFFFFFFFFFFFFFFF\"");
    EXPECT_EQ(output(all_ones, "unsigned"), 18446744073709551616.0);
    EXPECT_EQ(residual(all_ones), 0.0);
    // The magnitude 2^63 does not fit in a signed 64-bit integer, so this value would overflow in
    // an encoder that simply negated its input.
    const auto lowest = encode(INT64_MIN, 64);
    EXPECT_EQ(json(lowest, "pattern"), json_text(lowest_pattern()));
    EXPECT_EQ(json(lowest, "hexadecimal"), "\"8000000000000000\"");
    // Unlike 2^64 - 1 above, 2^63 is a power of two and a double holds it without rounding.
    EXPECT_EQ(output(lowest, "unsigned"), 9223372036854775808.0);
    EXPECT_EQ(residual(lowest), 0.0);
}

TEST(LogicTwosComplement, EncodeRefusals) {
    // The range is -2^(bits-1) to 2^(bits-1) - 1. For 8 bits the top is 127, so 128 is the first
    // value refused, while -128 in the table above still fits.
    EXPECT_EQ(refusal(encode(128, 8)), "128 does not fit in 8-bit two's complement (range -128 to 127)");
    EXPECT_EQ(refusal(encode(-200, 8)), "-200 does not fit in 8-bit two's complement (range -128 to 127)");
    EXPECT_EQ(refusal(encode(-3, 2)), "-3 does not fit in 2-bit two's complement (range -2 to 1)");
    // The width is tested before the range.
    EXPECT_EQ(refusal(encode(1000, 1)), "the width must be 2 to 64 bits");
    // Zero fits in any width, so this refusal can come only from the width.
    EXPECT_EQ(refusal(encode(0, 65)), "the width must be 2 to 64 bits");
}

vo::NativeResult decode(const char* pattern) { return dispatch("twos_complement_decode", {{"pattern", text(pattern)}}); }

TEST(LogicTwosComplement, DecodeTable) {
    struct Case {
        std::string pattern;
        double value, bits;
    };
    // The leading digit counts negatively: 11111011 is 251 - 256 = -5. A single "1" is therefore a
    // sign bit alone, worth -1, so decoding takes a width of 1 although encoding needs at least 2.
    // The blank and the newline around 0101 are not counted in its width of 4.
    const Case cases[] = {
        {"11111011", -5.0, 8.0},
        {"1111", -1.0, 4.0},  // the width is the number of digits written
        {"1", -1.0, 1.0},
        {"0", 0.0, 1.0},
        {" 0101\n", 5.0, 4.0},
        {ones(64), -1.0, 64.0},
        {lowest_pattern(), -9223372036854775808.0, 64.0},
    };
    for (const Case& c : cases) {
        const auto r = decode(c.pattern.c_str());
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"value", "bits"}));
        EXPECT_EQ(output(r, "value"), c.value) << c.pattern;
        EXPECT_EQ(output(r, "bits"), c.bits) << c.pattern;
        EXPECT_EQ(residual(r), 0.0) << c.pattern;
    }
}

TEST(LogicTwosComplement, DecodeRefusesAnythingButOneTo64BinaryDigits) {
    // Blanks around the digits are accepted in the table above, but a blank between them is not.
    // Prefixes and underscores, which the base conversion reads, are refused here, and so is a
    // sign, because the sign is already in the first digit. The last entry is one digit over the
    // limit.
    for (const std::string& bad : std::vector<std::string>{"", "   ", "1011 0110", "0b101", "1012", "-101", "1_0", ones(65)})
        EXPECT_EQ(refusal(decode(bad.c_str())), "the pattern must be 1 to 64 binary digits") << bad;
}

// ---------------------------------------------------------------- Gray code

vo::NativeResult gray(const char* value, const char* direction) {
    return dispatch("gray_code", {{"value", text(value)}, {"direction", text(direction)}});
}

TEST(LogicGrayCode, BothDirections) {
    struct Case {
        const char* value;
        const char* direction;
        const char* result;
        // The value of the result pattern, not of the input: 1011 is 11, but its Gray code 1110
        // reads as 14.
        double decimal;
    };
    // To Gray is x ^ (x >> 1): 1011 ^ 0101 = 1110. Back to binary, each digit is the XOR of the
    // Gray digits up to and including its position, so 1000 gives 1111 and 0110 gives 0100. That
    // running parity is why 32 ones turn into the alternating pattern. The result keeps the width
    // of the input.
    const Case cases[] = {
        {"1011", "to_gray", "1110", 14.0},
        {"1110", "to_binary", "1011", 11.0},
        {"1000", "to_binary", "1111", 15.0},
        {"0110", "to_binary", "0100", 4.0},
        {"0001", "to_gray", "0001", 1.0},  // leading zeros stay
        {"0000", "to_gray", "0000", 0.0},
        {"0000", "to_binary", "0000", 0.0},
        {"1", "to_gray", "1", 1.0},
        {"1", "to_binary", "1", 1.0},
        {"  1011  ", "to_gray", "1110", 14.0},
        {"11111111111111111111111111111111", "to_gray", "10000000000000000000000000000000", 2147483648.0},
        {"11111111111111111111111111111111", "to_binary", "10101010101010101010101010101010", 2863311530.0},
    };
    for (const Case& c : cases) {
        const auto r = gray(c.value, c.direction);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"result", "decimal"}));
        EXPECT_EQ(json(r, "result"), json_text(c.result)) << c.value << " " << c.direction;
        EXPECT_EQ(output(r, "decimal"), c.decimal) << c.value;
        EXPECT_EQ(residual(r), 0.0) << c.value << " " << c.direction;
    }
}

TEST(LogicGrayCode, ConversionsUndoEachOther) {
    for (int x = 0; x < 64; ++x) {
        std::string bits;
        // Six digits, highest first and padded with zeros, so x = 5 gives 000101. The padding
        // matters because the round trip below compares text, not numbers.
        for (int b = 5; b >= 0; --b) bits += ((x >> b) & 1) ? '1' : '0';
        const auto g = gray(bits.c_str(), "to_gray");
        std::string code = json(g, "result");
        // The JSON text carries its quotation marks; they are cut off so that the digits can be
        // fed back as an input.
        code = code.substr(1, code.size() - 2);
        EXPECT_EQ(json(gray(code.c_str(), "to_binary"), "result"), json_text(bits));
        // Neighbouring numbers differ in one bit of their Gray codes.
        const int here = static_cast<int>(output(g, "decimal"));
        // XOR of the Gray codes of x and x + 1, both worked out here by the formula. For x = 3 the
        // codes are 010 and 110, which leaves 100, a single one.
        const int next = x ^ (x >> 1) ^ ((x + 1) ^ ((x + 1) >> 1));
        EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(next)), 1) << x << " " << here;
    }
}

TEST(LogicGrayCode, RefusesWhatIsNotOneTo32BinaryDigits) {
    // 33 digits is the first width over the limit. Only outer blanks are dropped, so "10 11" is
    // refused although "  1011  " is read.
    for (const std::string& bad : std::vector<std::string>{std::string(33, '1'), "", "  ", "1012", "10 11"})
        EXPECT_EQ(refusal(gray(bad.c_str(), "to_gray")), "the value must be 1 to 32 binary digits") << bad;
}

// ---------------------------------------------------------------- base conversion

vo::NativeResult convert(const char* value, const char* base) {
    return dispatch("base_conversion", {{"value", text(value)}, {"base", text(base)}});
}

TEST(LogicBaseConversion, ReadsEveryBase) {
    struct Case {
        const char* value;
        const char* base;
        double decimal;
        const char* binary;
        const char* octal;
        const char* hexadecimal;
    };
    // Blanks are removed wherever they stand and an underscore between digits is skipped, so " 1_0
    // 11 " is read as 1011, which is 11. Prefixes and hexadecimal digits are read in either case.
    // Leading zeros are lost, unlike in the Gray code, and zero itself still gives one digit in
    // each base.
    const Case cases[] = {
        {"1011", "2", 11.0, "1011", "13", "B"},
        {"0x1F", "16", 31.0, "11111", "37", "1F"},
        {"0X1f", "16", 31.0, "11111", "37", "1F"},
        {"1f", "16", 31.0, "11111", "37", "1F"},
        {" 1_0 11 ", "2", 11.0, "1011", "13", "B"},
        {"0 x1F", "16", 31.0, "11111", "37", "1F"},  // blanks go before the prefix test
        {"0007", "8", 7.0, "111", "7", "7"},
        {"0010", "10", 10.0, "1010", "12", "A"},
        {"0", "10", 0.0, "0", "0", "0"},
        {"0o17", "8", 15.0, "1111", "17", "F"},
        {"0b11", "2", 3.0, "11", "3", "3"},
    };
    for (const Case& c : cases) {
        const auto r = convert(c.value, c.base);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"decimal", "binary", "octal", "hexadecimal"}));
        EXPECT_EQ(output(r, "decimal"), c.decimal) << c.value;
        EXPECT_EQ(json(r, "binary"), json_text(c.binary)) << c.value;
        EXPECT_EQ(json(r, "octal"), json_text(c.octal)) << c.value;
        EXPECT_EQ(json(r, "hexadecimal"), json_text(c.hexadecimal)) << c.value;
        EXPECT_EQ(residual(r), 0.0) << c.value;
    }
}

TEST(LogicBaseConversion, LargestValueIsTwoToThe53MinusOne) {
    const auto top = convert("9007199254740991", "10");
    EXPECT_EQ(output(top, "decimal"), 9007199254740991.0);
    // 2^53 - 1 is 53 ones in binary. Past 2^53 a double can no longer hold every whole number, so
    // the decimal output could not stay exact.
    EXPECT_EQ(json(top, "binary"), json_text(ones(53)));
    EXPECT_EQ(residual(top), 0.0);
    EXPECT_EQ(output(convert("1FFFFFFFFFFFFF", "16"), "decimal"), 9007199254740991.0);
    // 2 * 16^13 is 2^53, the first value refused; the next line gives the same number in decimal.
    EXPECT_EQ(refusal(convert("20000000000000", "16")), "values up to 2^53 - 1 are supported");
    EXPECT_EQ(refusal(convert("9007199254740992", "10")), "values up to 2^53 - 1 are supported");
    // Seventy digits are a big int, refused by size and not by overflow.
    EXPECT_EQ(refusal(convert(ones(70).c_str(), "2")), "values up to 2^53 - 1 are supported");
}

TEST(LogicBaseConversion, Refusals) {
    struct Case {
        const char* value;
        const char* base;
        const char* message;
    };
    // A prefix is tested against the base before the digits are read, and the message repeats it
    // in the case typed. "0x" matches its base but leaves no digits. Signs are refused, even a
    // plus.
    const Case cases[] = {
        {"0b101", "8", "the prefix 0b does not match base 8"},
        {"0B12", "16", "the prefix 0B does not match base 16"},  // a prefix, though 0B12 is hexadecimal
        {"0x", "16", "'0x' is not a whole number in base 16"},
        {"1021", "2", "'1021' is not a whole number in base 2"},
        {"-5", "10", "'-5' is not a whole number in base 10"},
        {"+5", "10", "'+5' is not a whole number in base 10"},
        {"1.5", "10", "'1.5' is not a whole number in base 10"},
        {" 12a ", "10", "' 12a ' is not a whole number in base 10"},  // quoted as received
        {"1\t0", "2", "'1<U+0009>0' is not a whole number in base 2"},  // a tab is never removed, nor shown raw
        {"_0x1F_", "16", "'_0x1F_' is not a whole number in base 16"},       // an underscore only between digits
        {"0x_1F", "16", "'0x_1F' is not a whole number in base 16"},
        {"", "10", "'' is not a whole number in base 10"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(convert(c.value, c.base)), c.message) << c.value;
}

// Unlike the refusals above, this outcome has no message to compare, so it is tested with
// no_answer.
TEST(LogicBaseConversion, AStrayBaseGivesNoAnswer) {
    // The engine keeps the base to its choices; below it a stray text is a
    // Key error of the table.
    EXPECT_TRUE(no_answer(convert("11", "3")));
}

TEST(LogicBaseConversion, TheBaseTableIsBuiltOncePerThread) {
    // Identity is compared, not content: a second table with equal entries would not do.
    EXPECT_EQ(allowed_bases().identity(), allowed_bases().identity());
}

// ---------------------------------------------------------------- ADC

vo::NativeResult adc(double vin, double vref, std::int64_t bits) {
    return dispatch("adc_conversion", {{"Vin", number(vin)}, {"Vref", number(vref)}, {"bits", whole(bits)}});
}

TEST(LogicAdc, WorkedExampleAndEdges) {
    const auto r = adc(1.2, 5.0, 8);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"code", "binary", "lsb", "lsb_mV", "quantized"}));
    // The LSB is 5 / 2^8 = 0.01953125 and 1.2 / 0.01953125 = 61.44, cut down to 61. The quantized
    // value is 61 steps, 1.19140625. The step is an exact binary fraction, so exact comparison
    // works here.
    EXPECT_EQ(output(r, "code"), 61.0);
    EXPECT_EQ(json(r, "binary"), "\"00111101\"");
    EXPECT_EQ(output(r, "lsb"), 0.01953125);
    EXPECT_EQ(output(r, "lsb_mV"), 19.53125);
    EXPECT_EQ(output(r, "quantized"), 1.19140625);
    EXPECT_EQ(residual(r), 0.0);

    // Vref itself gives the top code, accepted by the check as the top.
    const auto top = adc(5.0, 5.0, 8);
    // Vref / LSB is 256, which would need a ninth bit, so the code stops at 255. The quantized
    // value is then one LSB below Vref.
    EXPECT_EQ(output(top, "code"), 255.0);
    EXPECT_EQ(json(top, "binary"), "\"11111111\"");
    EXPECT_EQ(output(top, "quantized"), 4.98046875);
    EXPECT_EQ(residual(top), 0.0);

    const auto zero = adc(0.0, 5.0, 4);
    EXPECT_EQ(output(zero, "code"), 0.0);
    // The binary text is padded to the resolution, four digits here.
    EXPECT_EQ(json(zero, "binary"), "\"0000\"");
    EXPECT_EQ(output(zero, "quantized"), 0.0);

    // The LSB is 5 / 2 = 2.5, so the input lies exactly on a step and takes the upper code.
    const auto one_bit = adc(2.5, 5.0, 1);
    EXPECT_EQ(output(one_bit, "code"), 1.0);
    EXPECT_EQ(json(one_bit, "binary"), "\"1\"");
    EXPECT_EQ(output(one_bit, "lsb"), 2.5);

    const auto fine = adc(1.2, 5.0, 32);
    // 32 digits plus the two quotation marks of the JSON text.
    EXPECT_EQ(json(fine, "binary").size(), 34u);
    EXPECT_EQ(output(fine, "lsb"), 1.1641532182693481e-09);
    EXPECT_EQ(output(fine, "lsb_mV"), 1.1641532182693481e-06);
    EXPECT_LE(residual(fine), 1e-9);
}

// The last case uses the smallest positive double: it passes as a positive Vref, yet dividing it
// by 2^8 rounds to zero.
TEST(LogicAdc, RefusalsInTheirOrder) {
    EXPECT_EQ(refusal(adc(6.0, 5.0, 8)), "the input must be between 0 and Vref");
    EXPECT_EQ(refusal(adc(-0.1, 5.0, 8)), "the input must be between 0 and Vref");
    // Comparisons with NaN are false, so a test for "below 0 or above Vref" would let it through;
    // the range has to be tested as "not inside".
    EXPECT_EQ(refusal(adc(kNaN, 5.0, 8)), "the input must be between 0 and Vref");
    // Vref before Vin, the resolution before both.
    EXPECT_EQ(refusal(adc(-1.0, 0.0, 8)), "Vref must be positive");
    EXPECT_EQ(refusal(adc(1.0, -5.0, 8)), "Vref must be positive");
    EXPECT_EQ(refusal(adc(-1.0, -5.0, 0)), "the resolution must be 1 to 32 bits");
    EXPECT_EQ(refusal(adc(1.0, 5.0, 33)), "the resolution must be 1 to 32 bits");
    // A subnormal Vref makes the LSB 0.0: a division by zero, no answer.
    EXPECT_TRUE(no_answer(adc(0.0, 5e-324, 8)));
}

// Builds a dict from name and value pairs in the order given. It serves for the inputs of the
// check as well as for its outputs.
vo::Value adc_outputs(std::vector<std::pair<const char*, vo::Value>> entries) {
    std::vector<vo::ValuePair> pairs;
    for (auto& [k, v] : entries) pairs.emplace_back(vo::Value(k), v);
    return vo::new_dict(std::move(pairs));
}

TEST(LogicAdc, CheckReadsTheCodeNotItsPadding) {
    const vo::Value inputs = adc_outputs({{"Vin", vo::Value(1.2)}, {"Vref", vo::Value(5.0)}, {"bits", vo::Value(8)}});
    // Calls the check directly instead of through the dispatcher, so that it can be handed outputs
    // the body would not produce. The LSB entries stay at the right values for 5 V and 8 bits; the
    // three arguments vary.
    auto check = [&](const char* binary, double code, double quantized) {
        const vo::Value outputs = adc_outputs({{"code", vo::Value(code)},
                                               {"binary", vo::Value(binary)},
                                               {"lsb", vo::Value(0.01953125)},
                                               {"lsb_mV", vo::Value(19.53125)},
                                               {"quantized", vo::Value(quantized)}});
        const vo::PyResult r = vo::run_body([&] { return adc_conversion_check(inputs, outputs); });
        // A check that fails to give a result becomes NaN, which equals nothing, so the
        // comparisons below fail instead of passing by chance.
        return r ? vo::py_to_float(*r).value() : kNaN;
    };
    // Vin / LSB is 61.44, so 61 is the code whose step holds the input; 60 and 62 below miss it on
    // either side.
    EXPECT_EQ(check("00111101", 61.0, 1.19140625), 0.0);
    EXPECT_EQ(check("111101", 61.0, 1.19140625), 0.0);   // no padding: the value still agrees
    EXPECT_EQ(check("00111101", 61.0, 99.0), 0.0);       // quantized is not read
    EXPECT_EQ(check("00111100", 60.0, 1.171875), 1.0);   // a code below the bracket
    EXPECT_EQ(check("00111101", 62.0, 1.2109375), 2.0);  // above it, and the text disagrees
}

}  // namespace
}  // namespace ee
