// A card quotes the question as the user typed it. The reader takes a
// look-alike character ("·", "×", "−", "’", "≤") as the ASCII one it stands
// for, but a doubt that quotes the token shows the character typed, never the
// stand-in; and the reading itself is that of the ASCII twin.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

#include "../../vo-engine/tests/unread_characters.h"

namespace ee::typed_quotes_test {
namespace {

// A question with "{}" where the look-alike goes, the ASCII text it stands
// for, and the quote the card must hold with "{}" in the same place.
struct QuoteFixture {
    std::string question;
    std::string stands_for;
    std::string quote;
};

const std::vector<QuoteFixture>& quote_fixtures() {
    static const std::vector<QuoteFixture> table = {
        {"Find the voltage across R2 in a voltage divider with Vin = 10 V, R1 = 2{}R2, R2 = 1 kohm.", "*",
         "the question asks about '{}', which"},
        {"What is the gain for Rf = 10 kohm and Rin = 2 {} 1 kohm?", "*", "the question asks about '{}', which"},
        {"Find the voltage across R2 in a voltage divider with Vin = 10 V, R1 {} 10 kohm, R2 = 1 kohm.", "-",
         "'{}' before 10 kohm is not read"},
        {"Find the output of a voltage divider with Vin = 12 V, R1 = 1 kohm, R2 = 2 kohm for a low{}noise design.",
         "-", "the question says 'low{}noise' in a condition"},
        {"A balanced three-phase load has VL = 400 V, R = 30 ohm and X = {}40 ohm inductive per phase, wye "
         "connected. Find the total reactive power.",
         "-", "{}40 ohm is said to be 'inductive'"},
        {"A balanced three-phase load has VL = 400 V, R = 30 ohm and X = {} 40 ohm inductive per phase, wye "
         "connected. Find the total reactive power.",
         "-", "{}40 ohm is said to be 'inductive'"},
        {"A balanced three-phase load has VL = 400 V, R = 30 ohm and X = 40 ohm leading{}ish per phase, wye "
         "connected. Find the total reactive power.",
         "-", "'leading{}ish' is said of 40 ohm"},
        {"Find Thevenin{}s output of a voltage divider with Vin = 12 V, R1 = 1 kohm, R2 = 2 kohm.", "'",
         "the question asks about 'Thevenin{}s', which"},
        {"Find the output of a voltage divider with Vin = 12 V, R1 = 1 kohm, R2 {} 2 kohm.", "<=",
         "'{} 2' is written with '{}'"},
        {"Find the output of a voltage divider with Vin = 12 V, R1 = 1 kohm, R2 {} 2 kohm.", ">=",
         "'{} 2' is written with '{}'"},
    };
    return table;
}

struct QuoteAsked {
    std::string outcome;
    std::string form;
    std::string message;
};

QuoteAsked ask_with(const QuoteFixture& f, const std::string& written) {
    const std::string question = vo::text::replace_all(f.question, "{}", written);
    const vo::Json r = vo::ask_question(model(), question);
    QuoteAsked a;
    if (const vo::Json* outcome = r.find("outcome"); outcome && outcome->is_string()) a.outcome = outcome->as_string();
    if (const vo::Json* message = r.find("message"); message && message->is_string()) a.message = message->as_string();
    if (const vo::Json* request = r.find("request")) a.form = request->dump();
    return a;
}

// Every look-alike in every fixture of its stand-in: the card quotes the
// character typed and not the stand-in, and says what the ASCII twin's card
// says with the character in the stand-in's place.
TEST(AskTypedQuotes, ACardQuotesTheCharacterTyped) {
    for (const auto& [c, ascii] : vo::testing::read_as_ascii()) {
        // No doubt quotes a lone quotation mark: it is a symbol no reading takes.
        if (ascii == "\"") continue;
        const std::string ch = vo::testing::utf8_char(c);
        for (const QuoteFixture& f : quote_fixtures()) {
            if (f.stands_for != ascii) continue;
            const QuoteAsked typed = ask_with(f, ch);
            const QuoteAsked twin = ask_with(f, ascii);
            const std::string label = fmt::format("U+{:04X} in {}", static_cast<std::uint32_t>(c), f.question);
            const std::string quote = vo::text::replace_all(f.quote, "{}", ch);
            const std::string stand_in = vo::text::replace_all(f.quote, "{}", ascii);
            ASSERT_NE(twin.message.find(stand_in), std::string::npos) << label << "\n" << twin.message;
            EXPECT_NE(typed.message.find(quote), std::string::npos) << label << "\n" << typed.message;
            EXPECT_EQ(typed.message.find(stand_in), std::string::npos) << label << "\n" << typed.message;
            EXPECT_EQ(typed.outcome, twin.outcome) << label;
            EXPECT_EQ(typed.form, twin.form) << label;
            // Every quote of the token shows it typed. The bounds are also
            // named by their code point, which the twin has not.
            if (ascii.size() == 1) {
                EXPECT_EQ(vo::text::replace_all(typed.message, ch, ascii), twin.message) << label;
            }
        }
    }
}

}  // namespace
}  // namespace ee::typed_quotes_test
