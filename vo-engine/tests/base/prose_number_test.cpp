// A number in running text, as the questions read one: scanned at every place
// of texts mixing the characters of numbers with characters from all of
// Unicode, against the grammar spelled out.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "vo/decimal_scan.h"

namespace vo::text {
namespace {

// A sign, digits with a point only before more digits (or a point and digits
// alone), an exponent only where digits follow its letter. No "_", no groups.
const std::regex kProseNumber(R"(^([+-]?)(\d+(\.\d+)?|\.\d+)([eE][+-]?\d+)?)");

char32_t draw_character(std::mt19937& rng) {
    static const std::u32string kNumberCharacters = U"0123456789..eE+-_, ";
    if (std::uniform_int_distribution<int>(0, 9)(rng) < 6)
        return kNumberCharacters[std::uniform_int_distribution<std::size_t>(0, kNumberCharacters.size() - 1)(rng)];
    for (;;) {
        const auto c = static_cast<char32_t>(std::uniform_int_distribution<std::uint32_t>(0, 0x10FFFF)(rng));
        if (c < 0xD800 || c > 0xDFFF) return c;
    }
}

TEST(ProseNumber, ScanEndsWhereTheGrammarEnds) {
    std::mt19937 rng(20261216);
    int numbers = 0;
    for (int round = 0; round < 20000; ++round) {
        std::u32string text;
        const int length = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < length; ++i) text.push_back(draw_character(rng));
        // One byte per character: any character outside ASCII is none of the grammar's.
        std::string ascii;
        for (const char32_t c : text) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '#');
        for (std::size_t at = 0; at < text.size(); ++at) {
            const DecimalScan scan = scan_decimal<NumberForm::Prose>(text, at);
            std::smatch m;
            const std::string rest = ascii.substr(at);
            const bool found = std::regex_search(rest, m, kProseNumber);
            ASSERT_EQ(scan.count > 0, found) << ascii << " at " << at;
            if (!found) continue;
            ++numbers;
            ASSERT_EQ(scan.end - at, static_cast<std::size_t>(m.length(0))) << ascii << " at " << at;
            ASSERT_EQ(scan.mantissa_begin - at, static_cast<std::size_t>(m.length(1))) << ascii << " at " << at;
            ASSERT_EQ(scan.mantissa_end - scan.mantissa_begin, static_cast<std::size_t>(m.length(2)))
                << ascii << " at " << at;
            ASSERT_EQ(scan.negative, m.str(1) == "-") << ascii << " at " << at;
        }
    }
    EXPECT_GT(numbers, 10000);
}

}  // namespace
}  // namespace vo::text
