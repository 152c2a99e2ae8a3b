// Bounding the coordinates of a figure before it is drawn.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <random>
#include <string>

#include "svgclean.h"

namespace tembro {
namespace {

// Checks that SVG text comes back with its oversized coordinates bounded and the rest of its bytes
// unchanged. Each CleanCase row passes through the CleanDocument fixture into
// clean_svg_coordinates as a test of its own, while later tests call clip_path_data,
// format_coordinate and clamp_number_token directly. Two treatments are told apart: a path of
// absolute moves and lines is cut at the edges of a box, and other handled numbers are limited to
// 100000 either side of zero. A final test feeds random text through the whole clean-up. The tests
// share no state, so they can run in any order.
struct CleanCase {
    // Serves as printed parameter, failure message and source of the test name, so it must be
    // non-empty and stay unique once case_name has replaced its punctuation.
    const char* what;
    const char* in;
    const char* out;
};

// CTest lists each case with its printed parameter: print the description,
// not the struct's bytes, so the names stay the same from build to build.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.what; }

// The rows are listed under Cases/CleanDocument, which keeps them apart from the plain
// CleanDocument suite of the random test below.
class CleanDocument : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanDocument, Rewrites) {
    const CleanCase& c = GetParam();
    // Compared as exact text, not as numbers: 1e5 must come back as 1e5, and 100000 would fail.
    EXPECT_EQ(clean_svg_coordinates(c.in), c.out) << c.what;
}

// A case is listed under its description, its blanks and signs made underscores.
std::string case_name(const testing::TestParamInfo<CleanCase>& info) {
    std::string name;
    // The cast matters because std::isalnum is undefined for a negative char. "stroke-width
    // untouched" becomes stroke_width_untouched, which GoogleTest accepts as a name.
    for (const char* p = info.param.what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The expected values put the box at x -4000 to 4520 and y -4000 to 4340. For "M0,0 L3,9000" the
// line meets y 4340 at x = 3 * 4340 / 9000 = 1.4467, written 1.45. An attribute name counts only
// after a space character, so one following a newline or a quote leaves its value as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanDocument,
    testing::Values(
        CleanCase{"line running far below", R"(<path d="M100,100 L100,1e9"/>)", R"(<path d="M100,100 L100,4340"/>)"},
        CleanCase{"every point outside and every line missing the box", R"(<path d="M5000,5000 L6000,6000 L9000,5000"/>)",
             R"(<path d="M0,0"/>)"},
        CleanCase{"leaving the box and coming back moves to the re-entry point",
             R"(<path d="M0,0 L0,10000 L100,10000 L100,0"/>)", R"(<path d="M0,0 L0,4340 M100,4340 L100,0"/>)"},
        CleanCase{"further pairs of a move are lines", R"(<path d="M0,0 5000,0"/>)", R"(<path d="M0,0 L4520,0"/>)"},
        CleanCase{"line along the box's edge is kept", R"(<path d="M-5000,4340 L5000,4340"/>)",
             R"(<path d="M-4000,4340 L4520,4340"/>)"},
        CleanCase{"line touching only a corner keeps that point", R"(<path d="M-5000,3340 L-3000,5340"/>)",
             R"(<path d="M-4000,4340 L-4000,4340"/>)"},
        CleanCase{"clipped ends written with two decimals", R"(<path d="M0,0 L3,9000"/>)", R"(<path d="M0,0 L1.45,4340"/>)"},
        CleanCase{"curve is clamped, not clipped", R"(<path d="M0,0 C1,1 2,2 5e6,3"/>)",
             R"(<path d="M0,0 C1,1 2,2 100000,3"/>)"},
        CleanCase{"relative commands are clamped, not clipped", R"(<path d="m0,0 l5e6,-5e6"/>)",
             R"(<path d="m0,0 l100000,-100000"/>)"},
        CleanCase{"close command is clamped, not clipped", R"(<path d="M0,0 L5e6,0 Z"/>)", R"(<path d="M0,0 L100000,0 Z"/>)"},
        CleanCase{"odd count of numbers is clamped, not clipped", R"(<path d="M1,2,5e6"/>)", R"(<path d="M1,2,100000"/>)"},
        CleanCase{"a number before the first command is clamped, not clipped", R"(<path d="7 M1,2 L5e6,0"/>)",
             R"(<path d="7 M1,2 L100000,0"/>)"},
        CleanCase{"small path copied byte for byte", R"(<path d="M 10   20 L2999.999,-3000.0"/>)",
             R"(<path d="M 10   20 L2999.999,-3000.0"/>)"},
        CleanCase{"exponent signs belong to their number", R"(<path d="M1e-3-2E+1L5,5"/>)", R"(<path d="M1e-3-2E+1L5,5"/>)"},
        CleanCase{"large x", R"(<rect x="250000"/>)", R"(<rect x="100000"/>)"},
        CleanCase{"large negative y", R"(<rect y="-7e9"/>)", R"(<rect y="-100000"/>)"},
        CleanCase{"infinite number becomes 0", R"(<rect x="-1e400"/>)", R"(<rect x="0"/>)"},
        CleanCase{"just under the clamp stays as written", R"(<rect x="99999.5"/>)", R"(<rect x="99999.5"/>)"},
        CleanCase{"the clamp itself stays as written", R"(<rect x="1e5"/>)", R"(<rect x="1e5"/>)"},
        CleanCase{"every number of points", R"(<polyline points="0,0 250000,-3e5 4,4"/>)",
             R"(<polyline points="0,0 100000,-100000 4,4"/>)"},
        CleanCase{"stroke-width untouched", R"(<line stroke-width="250000" x1="250000"/>)",
             R"(<line stroke-width="250000" x1="100000"/>)"},
        CleanCase{"font-size untouched", R"(<text font-size="250000"/>)", R"(<text font-size="250000"/>)"},
        CleanCase{"viewBox untouched", R"(<svg viewBox="0 0 250000 340"/>)", R"(<svg viewBox="0 0 250000 340"/>)"},
        CleanCase{"name not after a space", "<rect\nx=\"250000\" y=\"1\"z=\"0\"width=\"250000\"/>",
             "<rect\nx=\"250000\" y=\"1\"z=\"0\"width=\"250000\"/>"},
        CleanCase{"name at the very start", R"(x="250000" )", R"(x="250000" )"},
        CleanCase{"unterminated value keeps the rest", R"(<rect x="250000" y="250000/>)", R"(<rect x="100000" y="250000/>)"},
        CleanCase{"units and words around numbers", R"(<rect width="250000px" height="1em"/>)",
             R"(<rect width="100000px" height="1em"/>)"},
        CleanCase{"a sign after a number starts the next one", R"(<rect x="10-250000"/>)", R"(<rect x="10-100000"/>)"},
        CleanCase{"no attributes at all", "plain text", "plain text"},
        CleanCase{"empty text", "", ""}),
    case_name);

// An empty path is a result holding empty text; a refusal holds no value and would compare unequal
// here.
TEST(ClipPath, EmptyPathIsKept) { EXPECT_EQ(clip_path_data(""), ""); }

TEST(ClipPath, RefusedPathsGiveNothing) {
    // In order: a curve, a relative command, an odd count of numbers, a number before the first
    // command, and two malformed numbers. No value is distinct from an empty path, so a caller can
    // tell that clipping did not apply.
    for (const char* d : {"M0,0 Q1,1 2,2", "M0,0 l1,1", "M1,2,3", "5 M0,0", "M0,0 L1.2.3,4", "M0,0 L1_0,4"})
        EXPECT_FALSE(clip_path_data(d).has_value()) << d;
}

TEST(ClipPath, InfiniteEndStillReachesTheBoxEdge) {
    // 1e999 overflows a double to infinity, yet the line must still end on the edge, unlike a lone
    // infinite number, which clamp_number_token turns into 0.
    EXPECT_EQ(clip_path_data("M100,100 L100,1e999"), "M100,100 L100,4340");
    // With both ends infinite the diagonal leaves at 4340,4340, because the y edge is reached
    // before x gets to 4520.
    EXPECT_EQ(clip_path_data("M-1e999,-1e999 L1e999,1e999"), "M-4000,-4000 L4340,4340");
}

TEST(FormatCoordinate, TwoDecimalsAtMost) {
    // Trailing zeros go only after a decimal point: 4519.996 rounds to 4520.00 and becomes 4520,
    // while 10 and 100000 keep their zeros.
    const std::pair<double, const char*> cases[] = {{2.5, "2.5"},     {10.0, "10"},         {4519.996, "4520"},
                                                    {100000, "100000"}, {0.0, "0"},          {-1.25, "-1.25"},
                                                    {1.001, "1"},      {-4000.0, "-4000"}, {0.1, "0.1"}};
    for (const auto& [x, text] : cases) EXPECT_EQ(format_coordinate(x), text) << x;
}

TEST(ClampToken, OnlyLargeNumbersChange) {
    // Tokens that are not complete numbers, such as "1e" or "+-5", return unchanged. The limit is
    // inclusive: 1e5 keeps its spelling, but 100000.000001 is rewritten.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},          {"250000", "100000"}, {"-7e9", "-100000"}, {"+7e9", "100000"}, {"1e999", "0"},
        {"99999.5", "99999.5"}, {"1e5", "1e5"}, {"1e", "1e"},       {"-", "-"},         {".", "."},
        {"1.2.3", "1.2.3"},   {"+-5", "+-5"},   {"100000.000001", "100000"}};
    for (const auto& [token, text] : cases) EXPECT_EQ(clamp_number_token(token), text) << token;
}

// Whatever the text, the clean-up ends and leaves the text around the
// handled values alone.
TEST(CleanDocument, AnyBytes) {
    // A fixed seed and plain remainders give the same texts on every run and standard library, so
    // a failure can be repeated; the standard distributions may differ between libraries.
    std::mt19937 random(8);
    const std::string pieces[] = {" d=\"", " x=\"", "\"", "M", "L", "C", "e", "E", "-", "+", ".", ",", " ",
                                  "1e999", "9e9", "3001", "0", "\xff", "\xc3", "\xa9", "=", "<", "/>", "\0"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        const std::string cleaned = clean_svg_coordinates(text);
        // No piece contains the letters n, i or f, so "nan" or "inf" in the result could only come
        // from a number written out badly.
        EXPECT_EQ(cleaned.find("nan"), std::string::npos) << text;
        EXPECT_EQ(cleaned.find("inf"), std::string::npos) << text;
        // A second pass must change nothing: clamped numbers and clipped ends already lie within
        // their limits.
        EXPECT_EQ(clean_svg_coordinates(cleaned), cleaned) << text;
    }
}

}  // namespace
}  // namespace tembro
