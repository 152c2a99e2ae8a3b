// What the window trims and shows of a text, over all of Unicode: a box is
// trimmed of White_Space as the engine trims it, and a label, a choice, the
// "Find" row and the question line show every character that does not print
// by its code point. Each character is judged from ICU's properties here,
// never from the window's or the engine's own lists.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "compute.h"
#include "layout.h"
#include "question_cards.h"
#include "vo/utf8.h"

namespace tembro {
namespace {

#ifdef TEMBRO_SANITIZED
// Every 13th code point, and every 7th last byte, under the sanitizers.
constexpr char32_t kStep = 13;
constexpr unsigned kByteStep = 7;
#else
constexpr char32_t kStep = 1;
constexpr unsigned kByteStep = 1;
#endif

std::string utf8(char32_t c) {
    std::string out;
    vo::text::append_utf8(out, c);
    return out;
}

std::string hex(const std::string& bytes) {
    std::string out;
    for (const char b : bytes) out += fmt::format("{:02X}", static_cast<unsigned char>(b));
    return out;
}

bool white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Whether c shows a mark of its own, by its Unicode properties: no control,
// format, surrogate, private-use, unassigned or separator character but the
// space, and not default ignorable.
bool prints(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    constexpr std::uint32_t hidden = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK | U_GC_CN_MASK |
                                     U_GC_ZL_MASK | U_GC_ZP_MASK | U_GC_ZS_MASK;
    return c == 0x20 || ((U_GET_GC_MASK(u) & hidden) == 0 && !u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT));
}

// c as a label shows it.
std::string seen(char32_t c) { return prints(c) ? utf8(c) : fmt::format("<U+{:04X}>", static_cast<std::uint32_t>(c)); }

// Every assigned scalar value, and every 61st of the unassigned and
// private-use ones, which ICU judges alike; the surrogates are no characters
// of a UTF-8 text.
const std::vector<char32_t>& scalars() {
    static const std::vector<char32_t> all = [] {
        std::vector<char32_t> out;
        for (char32_t c = 0; c <= 0x10FFFF; c += kStep) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const auto type = u_charType(static_cast<UChar32>(c));
            if ((type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) && c % 61 != 0) continue;
            out.push_back(c);
        }
        return out;
    }();
    return all;
}

// Reports the first few cases that differ, then how many did.
struct Misses {
    std::size_t count = 0;
    void check(bool same, const std::string& what) {
        if (!same && ++count <= 8) ADD_FAILURE() << what;
    }
};

TEST(WindowText, BoxesTrimTheWhiteSpaceOfUnicode) {
    Misses misses;
    for (const char32_t c : scalars()) {
        const std::string ch = utf8(c);
        const std::string ends = ch + "4.7" + ch;
        const std::string middle = "4" + ch + "7";
        const std::string trimmed(trim_white_space(ends));
        misses.check(trimmed == (white_space(c) ? "4.7" : ends), fmt::format("U+{:04X} at both ends", +c));
        misses.check(trim_white_space(middle) == middle, fmt::format("U+{:04X} inside", +c));
    }
    EXPECT_EQ(misses.count, 0u);
}

// The text trimmed of the White_Space characters that ICU reads at its ends;
// an ill-formed sequence is no character, so never White_Space.
std::string icu_trimmed(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    std::vector<std::pair<std::int32_t, bool>> starts;  // each character's start, and whether it is White_Space
    for (std::int32_t at = 0; at < size;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, size, c);
        starts.emplace_back(start, c >= 0 && white_space(static_cast<char32_t>(c)));
    }
    std::size_t first = 0, last = starts.size();
    while (first < last && starts[first].second) ++first;
    while (last > first && starts[last - 1].second) --last;
    const std::int32_t begin = first < starts.size() ? starts[first].first : size;
    const std::int32_t end = last < starts.size() ? starts[last].first : size;
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(std::max(end - begin, 0)));
}

// Every sequence of two bytes from a non-ASCII one, and of three from a lead
// of three, at either end: an overlong space ("\xC0\xA0") or a cut sequence is
// no White_Space and stays, a byte after it may be.
TEST(WindowText, BoxesKeepIllFormedBytesAtTheirEnds) {
    Misses misses;
    const auto check = [&](const std::string& bytes) {
        for (const std::string& text : {bytes + "x", "x" + bytes})
            misses.check(std::string(trim_white_space(text)) == icu_trimmed(text), "bytes " + hex(text));
    };
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const std::string two{static_cast<char>(lead), static_cast<char>(second)};
            check(two);
            if (lead < 0xE0 || lead > 0xEF || second < 0x80 || second > 0xBF) continue;
            for (unsigned third = 0; third <= 0xFF; third += kByteStep) check(two + static_cast<char>(third));
        }
    EXPECT_EQ(misses.count, 0u);
}

TEST(WindowText, LabelsShowEveryHiddenCharacterByItsCodePoint) {
    Misses misses;
    for (const char32_t c : scalars()) {
        const std::string ch = utf8(c);
        const std::string want = c == '\n' ? "\n" : seen(c);
        misses.check(label_text("a" + ch + "b") == "a" + want + "b", fmt::format("U+{:04X} inside", +c));
        misses.check(label_text(ch + ch) == want + want, fmt::format("U+{:04X} alone, twice", +c));
    }
    EXPECT_EQ(misses.count, 0u);
    EXPECT_EQ(label_text("R1\n\u202Eevil\u2028 = 1\u00a0k\xC0"), "R1\n<U+202E>evil<U+2028> = 1<U+00A0>k\uFFFD");
    EXPECT_EQ(label_text(std::string("a\0b", 3)), "a<U+0000>b");
}

// What the user typed or the reader read reaches the choice box, the "Find"
// row and the question card as a label shows it, on one line.
TEST(WindowText, ChoicesTargetsAndQuestionsShowHiddenCharacters) {
    Misses misses;
    for (const char32_t c : scalars()) {
        const std::string ch = utf8(c);
        InputRow row;
        row.symbol = "mode";
        row.meaning = "the mode" + ch + ".";
        row.required = true;
        row.value = "on" + ch + "off";
        misses.check(choice_shown_text(row) == "on" + seen(c) + "off", fmt::format("U+{:04X} in a choice", +c));
        InputForm form;
        form.rows = {row};
        form.target = "mode";
        misses.check(target_shown_text(form) == "mode \u2014 the mode" + seen(c) + ".",
                     fmt::format("U+{:04X} in the Find row", +c));
        form.target = "m" + ch + "x";
        misses.check(target_shown_text(form) == "m" + seen(c) + "x", fmt::format("U+{:04X} in a target", +c));
        misses.check(question_line("Find R" + ch + "2.") == "Your question: Find R" + seen(c) + "2.",
                     fmt::format("U+{:04X} in the question", +c));
    }
    EXPECT_EQ(misses.count, 0u);
}

}  // namespace
}  // namespace tembro
