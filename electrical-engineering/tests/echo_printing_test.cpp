// What the reader and the engine echo of a typed text holds no character
// that does not print: each code point that Unicode gives no mark of its own
// (judged here from ICU's general category and Default_Ignorable_Code_Point)
// is written into a capability key given with "as", an unknown key and input
// of a request, and a value of a question; every message and card written
// back shows it by its code point, never raw.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/response.h"
#include "vo/text.h"
#include "vo/utf8.h"

namespace ee {
namespace {

// Whether c shows a mark of its own, by its Unicode properties.
bool prints(char32_t c) {
    if (c == 0x20) return true;
    const auto u = static_cast<UChar32>(c);
    const auto type = static_cast<UCharCategory>(u_charType(u));
    const bool hidden = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE ||
                        type == U_PRIVATE_USE_CHAR || type == U_GENERAL_OTHER_TYPES /* Cn */ ||
                        type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || type == U_SPACE_SEPARATOR;
    return !hidden && !u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Every code point but the surrogates that does not print: the assigned
// ones all, and of the unassigned and private-use ones every 61st, which
// ICU judges alike.
std::vector<char32_t> hidden_code_points() {
    std::vector<char32_t> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || prints(c)) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        if ((type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) && c % 61 != 0) continue;
        out.push_back(c);
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    vo::text::append_utf8(out, c);
    return out;
}

// The first character of s that does not print, or none.
std::optional<char32_t> raw_hidden(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = vo::text::next_char(s, i);
        if (!prints(c)) return c;
    }
    return std::nullopt;
}

// c inside a JSON string: a control character escaped.
std::string in_json(char32_t c) { return c < 0x20 ? fmt::format("\\u{:04x}", static_cast<unsigned>(c)) : utf8(c); }

std::string named(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

// Every text member of a reader's answer, at any depth, but the request it
// carries and the form's own inputs, which hold the values as typed for the
// form to show by its own rule.
void texts_of(const vo::Json& j, std::vector<std::string>& out) {
    if (j.is_string()) out.push_back(j.as_string());
    if (j.is_array())
        for (const vo::Json& x : j.as_array()) texts_of(x, out);
    if (j.is_object())
        for (const auto& [name, x] : j.as_object())
            if (name == "message") texts_of(x, out);
}

// The reader's answers to a text holding each hidden code point in turn:
// the messages and cards that show one raw, the first ten reported.
template <class Ask>
int raw_echoes(Ask ask) {
    int failures = 0;
    for (const char32_t c : hidden_code_points()) {
        std::vector<std::string> texts;
        texts_of(ask(utf8(c)), texts);
        for (const std::string& t : texts)
            if (raw_hidden(t) && failures++ < 10) ADD_FAILURE() << named(c) << ": " << t;
    }
    return failures;
}

TEST(EchoPrinting, TheAsMemberIsShownByItsCodePoints) {
    EXPECT_EQ(raw_echoes([](const std::string& c) {
                  return vo::ask_question_as(model(), "A voltage divider has Vin = 12 V", "voltage" + c + "_divider");
              }),
              0);
}

TEST(EchoPrinting, ACardNamesAHiddenCharacterInAValueByItsCodePoint) {
    EXPECT_EQ(raw_echoes([](const std::string& c) {
                  return vo::ask_question(model(), "A voltage divider has Vin = 1" + c + "2 V, R1 = 1 kohm and R2 = 2 kohm");
              }),
              0);
}

TEST(EchoPrinting, UnknownKeysAndInputsAreShownByTheirCodePoints) {
    const vo::Engine& engine = model();
    int failures = 0;
    for (const char32_t c : hidden_code_points()) {
        for (const std::string& line :
             {"{\"key\": \"voltage" + in_json(c) + "_divider\"}",
              "{\"key\": \"voltage_divider\", \"inputs\": {\"V" + in_json(c) + "in\": \"12 V\"}}"}) {
            const auto request = vo::read_request_text(line);
            if (!request) continue;
            const vo::Response r = vo::engine_compute(engine, request->key, request->inputs, request->target);
            if (const auto raw = raw_hidden(r.message); raw && failures++ < 10) ADD_FAILURE() << named(c) << ": " << r.message;
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace ee
