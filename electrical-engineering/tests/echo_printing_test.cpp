// What the reader and the engine echo of a typed text holds no character
// that does not print: each code point that Unicode gives no mark of its own
// (judged here from ICU's general category and Default_Ignorable_Code_Point)
// is written into a capability key given with "as", an unknown key and input
// of a request, and a value of a question; every message, card and figure
// written back shows it by its code point, never raw.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/figures.h"
#include "vo/json.h"
#include "vo/response.h"
#include "vo/text.h"
#include "vo/utf8.h"
#include "figures_no_time_limit.h"
#include "sweep_sample.h"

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
// ones all, and of the unassigned and private-use ones, which ICU judges
// alike, every rare_step-th.
std::vector<char32_t> hidden_code_points(char32_t rare_step = 61) {
    std::vector<char32_t> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || prints(c)) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        if ((type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) && c % rare_step != 0) continue;
        out.push_back(c);
    }
    return sweep::sampled(out);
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

// A hidden code point inside an asked word, glued to a stated name and
// before a phasor's value: every card quoting those words shows it by its
// code point. The code points take the three questions in turn.
TEST(EchoPrinting, EveryCardQuotingTheQuestionShowsItsCodePoints) {
    const char* questions[] = {"What angle does the complex nu{}mber -3 - j3 have?",
                               ("A load is fed from V{} = 240\u22200\u00b0 V and draws I = 8\u2220-36.87\u00b0 A. "
                                "Find the reactive power."),
                               "Convert{} 10\u22200.5\u00b0 to rectangular form."};
    std::size_t turn = 0;
    EXPECT_EQ(raw_echoes([&](const std::string& c) {
                  return vo::ask_question(model(), fmt::format(fmt::runtime(questions[turn++ % 3]), c));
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

// A matrix of a question holding each hidden code point: the form holds no
// value that shows one raw, and a matrix left out of the form is named by
// the code point that left it out.
TEST(EchoPrinting, AFormValueOfAQuestionHoldsNoHiddenCharacter) {
    const std::string questions[] = {
        "Is the system with A = [[0{}, 1], [-2, -3]], B = [0, 1], C = [1, 0] controllable and observable?",
        "Find the transfer function of the state-space model A = [[0, 1], [-4{}, -2]], B = [0, 1], C = [3, 0], D = 0.",
    };
    int failures = 0;
    for (const char32_t c : hidden_code_points())
        for (const std::string& question : questions) {
            const vo::Json answer = vo::ask_question(model(), fmt::format(fmt::runtime(question), utf8(c)));
            const vo::Json* inputs = answer.find("inputs");
            const vo::Json* matrix = inputs && inputs->is_object() ? inputs->find("A") : nullptr;
            std::string fault;
            if (matrix) {
                if (matrix->is_string() && raw_hidden(matrix->as_string())) fault = "the form holds it raw";
            } else if (const vo::Json* message = answer.find("message");
                       !message || !message->is_string() || message->as_string().find(named(c)) == std::string::npos) {
                fault = "the matrix is left out without its code point";
            }
            if (!fault.empty() && failures++ < 10) ADD_FAILURE() << named(c) << ": " << fault << "\n" << answer.dump();
        }
    EXPECT_EQ(failures, 0);
}

// Every character with Unicode's White_Space property, from all of Unicode,
// between two digits of a stated value: the card quotes the value with the
// blank by its code point, as every other hidden character is shown.
TEST(EchoPrinting, ACardQuotesABlankBetweenDigitsByItsCodePoint) {
    int failures = 0, blanks = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == 0x20 || !u_isUWhiteSpace(static_cast<UChar32>(c))) continue;
        ++blanks;
        const vo::Json answer =
            vo::ask_question(model(), "A voltage divider has Vin = 5" + utf8(c) + "000 V, R1 = 1 kohm and R2 = 2 kohm. What is Vout?");
        const vo::Json* message = answer.find("message");
        const std::string quoted = "'5<" + named(c) + ">000' is written with a blank between its digits";
        if ((!message || !message->is_string() || message->as_string().find(quoted) == std::string::npos) && failures++ < 10)
            ADD_FAILURE() << named(c) << ": " << answer.dump();
    }
    EXPECT_GT(blanks, 20);
    EXPECT_EQ(failures, 0);
}

// A Boolean expression with each character that is White_Space or does not
// print between two of its names: a blank is read as a blank, any other is
// refused and named by its code point.
TEST(EchoPrinting, ABooleanExpressionReadsOnlyWhiteSpaceAsBlank) {
    const vo::Engine& engine = model();
    const auto minimal = [&](const std::string& expression) -> std::optional<std::string> {
        const vo::Response r = vo::engine_compute(engine, "truth_table_sop", {{"expression", vo::InputValue::text(expression)}}, std::nullopt);
        if (r.outcome != "SOLVED") return std::nullopt;
        return vo::response_to_json(r).dump();
    };
    const std::optional<std::string> plain = minimal("A \u00b7B + A\u00b7B'");
    ASSERT_TRUE(plain);
    std::vector<char32_t> characters = hidden_code_points();
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c)
        if (u_isUWhiteSpace(static_cast<UChar32>(c)) && prints(c)) characters.push_back(c);
    int failures = 0;
    for (const char32_t c : characters) {
        const std::string expression = "A" + utf8(c) + "\u00b7B + A\u00b7B'";
        const vo::Response r = vo::engine_compute(engine, "truth_table_sop", {{"expression", vo::InputValue::text(expression)}}, std::nullopt);
        std::string fault;
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
            if (minimal(expression) != plain) fault = "a blank not read as one";
        } else if (r.outcome == "SOLVED" || r.message.find(named(c)) == std::string::npos || raw_hidden(r.message)) {
            fault = "not refused by its code point";
        }
        if (!fault.empty() && failures++ < 10) ADD_FAILURE() << named(c) << ": " << fault << ": " << r.message;
    }
    EXPECT_EQ(failures, 0);
}

// Requests whose figures quote a typed text: a sweep's title names the
// number in a text with the whole text beside it, and a truth table's
// caption quotes the values. "{}" is where a character goes: at the text's
// start, in its middle and at its end.
constexpr const char* kRequests[] = {
    R"({{"key":"boolean_evaluate","inputs":{{"expression":"A & B","values":"{}A=1, B=0"}}}})",
    R"({{"key":"boolean_evaluate","inputs":{{"expression":"A & B","values":"A=1,{}B=0"}}}})",
    R"({{"key":"boolean_evaluate","inputs":{{"expression":"A & B","values":"A=1, B=0;{}"}}}})",
    R"({{"key":"resistor_network","inputs":{{"network":"{}100 + 200 || 300"}}}})",
    R"({{"key":"resistor_network","inputs":{{"network":"100 +{}200 || 300"}}}})",
    R"({{"key":"resistor_network","inputs":{{"network":"100 + 200 || 300{}"}}}})",
};

// Each hidden code point in each request: every figure drawn holds none raw
// in its title, caption or SVG, and its title or its own caption (before the
// inputs the planner lists) shows it by its code point.
// The engine refuses some of them in some texts, and then nothing is drawn;
// each request draws figures for some.
// The planner's time limit is lifted, so that the figures drawn do not
// depend on how fast this build runs.
TEST(EchoPrinting, FiguresQuotingATypedTextShowItsCodePoints) {
    const vo::figures::NoTimeLimit no_time_limit;
    int failures = 0;
    std::vector<int> drawn(std::size(kRequests), 0);
    for (const char32_t c : hidden_code_points(2003)) {
        const std::string name = named(c);
        for (std::size_t r = 0; r < std::size(kRequests); ++r) {
            const std::string request = fmt::format(fmt::runtime(kRequests[r]), in_json(c));
            const auto records = vo::parse_json(vo::figures_json(model(), request, {}));
            ASSERT_TRUE(records && records->is_array()) << request;
            for (const vo::Json& record : records->as_array()) {
                ++drawn[r];
                const std::string& caption = record.find("caption")->as_string();
                const std::string quoting = record.find("title")->as_string() + " " + caption.substr(0, caption.find(" Your inputs: "));
                bool sound = quoting.find("<" + name + ">") != std::string::npos;
                for (const char* member : {"title", "caption", "svg"})
                    sound = sound && !raw_hidden(record.find(member)->as_string());
                if (!sound && failures++ < 10) ADD_FAILURE() << name << " in " << request << ": " << quoting;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    for (std::size_t r = 0; r < std::size(kRequests); ++r) EXPECT_GT(drawn[r], 0) << kRequests[r];
}

}  // namespace
}  // namespace ee
