// A text's repr never carries a character that does not print: every code
// point of Unicode, drawn with ICU, is quoted as itself when it prints and by
// its code point ("U+202E") when it does not.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "vo/pyvalue.h"

namespace vo {
namespace {

// What prints, in ICU's own terms: a graphic character or the space, that is
// neither private use nor default ignorable.
bool repr_oracle_prints(UChar32 c) {
    if (c == ' ') return true;
    return u_isgraph(c) && u_charType(c) != U_PRIVATE_USE_CHAR &&
           !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string repr_oracle_utf8(UChar32 c) {
    char buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    return std::string(buf, static_cast<std::size_t>(n));
}

// Whether the text holds, raw, any character that does not print (ASCII
// escapes such as "\x1b" are not raw).
bool repr_holds_raw_hidden(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        UChar32 c = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
        auto at = static_cast<std::int32_t>(i);
        U8_NEXT(bytes, at, static_cast<std::int32_t>(s.size()), c);
        i = static_cast<std::size_t>(at);
        if (c < 0 || !repr_oracle_prints(c)) return true;
    }
    return false;
}

TEST(ReprCodePoints, EveryCodePointIsQuotedAsItselfOrByItsCodePoint) {
    int raw = 0;
    int unnamed = 0;
    int altered = 0;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 text holds a surrogate
        const std::string typed = repr_oracle_utf8(c);
        for (const std::string& text : {typed, "3" + typed + " V", "Vin" + typed}) {
            const std::string quoted = repr_str(text);
            if (repr_holds_raw_hidden(quoted)) ++raw;
            if (repr_oracle_prints(c)) {
                if (quoted.find(typed) == std::string::npos) ++altered;
            } else if (quoted.find(fmt::format("U+{:04X}", static_cast<std::uint32_t>(c))) == std::string::npos) {
                ++unnamed;
            }
        }
    }
    EXPECT_EQ(raw, 0) << "quotes holding a raw character that does not print";
    EXPECT_EQ(unnamed, 0) << "characters that do not print, not named by code point";
    EXPECT_EQ(altered, 0) << "printing characters not quoted as they stand";
}

TEST(ReprCodePoints, AsciiControlsKeepTheirEscapes) {
    for (int c = 0; c < 0x80; ++c) {
        const std::string quoted = repr_str(std::string(1, static_cast<char>(c)));
        EXPECT_FALSE(repr_holds_raw_hidden(quoted)) << c;
    }
    EXPECT_EQ(repr_str("a\u202eb"), "'a<U+202E>b'");
    EXPECT_EQ(repr_str("1\u00a0000"), "'1<U+00A0>000'");
    EXPECT_EQ(repr_str("\u2028\u0085\u200b"), "'<U+2028><U+0085><U+200B>'");
    EXPECT_EQ(repr_str("\U000F0000"), "'<U+F0000>'");
    EXPECT_EQ(repr_str("\u03a9\u00b5"), "'\u03a9\u00b5'");  // printing letters stay as they are
}

}  // namespace
}  // namespace vo
