// Each token keeps the text the user typed beside the text the reader reads:
// a look-alike character is read as its ASCII stand-in and kept as typed, so
// that a doubt can quote what the question says.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "search_words.h"
#include "vo/text.h"

#include "../unread_characters.h"

namespace {

using namespace vo::ask;

// The texts typed over all tokens, one blank between tokens set apart.
std::string joined_typed(const std::vector<QuestionToken>& tokens) {
    std::string out;
    for (const QuestionToken& t : tokens) out += (t.space_before ? " " : "") + t.typed;
    return out;
}

// Every look-alike in words, numbers, number lists and symbols: the tokens
// read as those of the ASCII twin, and their typed texts are the twin's with
// the look-alike in the stand-in's place.
TEST(TypedTokens, ALookAlikeIsReadAsItsStandInAndKeptAsTyped) {
    const std::vector<std::string> texts = {
        "R1 = 2{}R2", "Rin = 2 {} 1 kohm", "R1 {} 10 kohm", "a low{}noise design", "X = {}40 ohm",
        "X = {} 40 ohm", "num = ({}1, 2, 3)", "den [1, {}2]", "Thevenin{}s output", "R2 {} 2 kohm", "{}flux{}",
    };
    for (const auto& [c, ascii] : vo::testing::read_as_ascii()) {
        const std::string ch = vo::testing::utf8_char(c);
        for (const std::string& text : texts) {
            const std::string typed_text = vo::text::replace_all(text, "{}", ch);
            const std::string label = fmt::format("U+{:04X} in '{}'", static_cast<std::uint32_t>(c), typed_text);
            const std::vector<QuestionToken> typed = tokenize_question(typed_text);
            const std::vector<QuestionToken> twin = tokenize_question(vo::text::replace_all(text, "{}", ascii));
            ASSERT_EQ(typed.size(), twin.size()) << label;
            for (std::size_t k = 0; k < typed.size(); ++k) {
                EXPECT_EQ(typed[k].kind, twin[k].kind) << label;
                EXPECT_EQ(typed[k].space_before, twin[k].space_before) << label;
                // An unread number holds its characters as typed in every field.
                if (is_unread_number(typed[k])) {
                    EXPECT_EQ(typed[k].typed, typed[k].raw) << label;
                    continue;
                }
                EXPECT_EQ(typed[k].raw, twin[k].raw) << label;
                EXPECT_EQ(typed[k].text, twin[k].text) << label;
                EXPECT_TRUE(typed[k].value == twin[k].value || (std::isnan(typed[k].value) && std::isnan(twin[k].value)))
                    << label;
            }
            EXPECT_EQ(vo::text::replace_all(joined_typed(typed), ch, ascii), joined_typed(twin)) << label;
            EXPECT_NE(joined_typed(typed).find(ch), std::string::npos) << label;
        }
    }
}

// A token made of plain ASCII is typed as it is read, a number list in its canonical spacing.
TEST(TypedTokens, PlainTextIsTypedAsRead) {
    for (const QuestionToken& t : tokenize_question("Find Vout for num = (1,2 , 3), R1 = - 2.5 kohm and [[1, 2], [3, 4]]."))
        EXPECT_EQ(t.typed, t.raw) << t.raw;
}

}  // namespace
