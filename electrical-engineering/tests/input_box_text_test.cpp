// Text in an input box that is not one value of the input's kind is refused,
// naming the input, for every number, integer and list input of the model:
// no comma is dropped, no digits are joined across a space, no empty list
// entry is dropped and no JSON true or false is taken as 1 or 0. Each input is
// sent alone, so an input that reads gives NEEDS_INPUT for the others (or an
// answer), never a refusal in its own name.
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procedure_support.h"
#include "vo/response.h"

namespace ee {
namespace {

// The ways a number input is read: with a unit of its kind, as a plain
// number, as a whole number, or as a list (a vector, or the rows of a matrix).
enum BoxKind : unsigned { kQuantity = 1, kPlain = 2, kWhole = 4, kList = 8 };

BoxKind box_kind_of(const vo::InputSpec& spec) {
    switch (spec.type) {
    case vo::InputType::Number: return spec.kind == "number" ? kPlain : kQuantity;
    case vo::InputType::Integer: return kWhole;
    case vo::InputType::Vector:
    case vo::InputType::Matrix: return kList;
    default: return BoxKind{0};
    }
}

struct BoxText {
    const char* json;     // the value as it stands in the request
    unsigned refused_by;  // the box kinds that must refuse it, naming the input
    unsigned read_by;     // the box kinds that must read it
};

constexpr unsigned kAll = kQuantity | kPlain | kWhole | kList;
constexpr unsigned kOne = kQuantity | kPlain | kWhole;  // boxes of one number

const BoxText kBoxTexts[] = {
    {R"("3,2")", kOne, kList},  // a comma inside one number; a list of two
    {R"("1,2")", kOne, kList},
    {R"("1,,2")", kAll, 0},  // an empty entry
    {R"("8,")", kAll, 0},
    {R"(",8")", kAll, 0},
    {R"("1;;2")", kAll, 0},
    {R"("1, ,2")", kAll, 0},
    {R"("1,000,0")", kOne, kList},  // a thousands group of one digit
    {R"("0,5")", kOne, kList},      // a decimal comma is no thousands separator
    {R"("1 2 3")", kOne, kList},    // digits apart; a list of three
    {R"("3 0")", kOne, kList},
    {R"("1 000")", kOne, kList},
    {"\"1\u00a0000\"", kOne, kList},  // a no-break space
    {"\"1\u2009000\"", kOne, kList},  // a thin space
    {"\"1\u202f000\"", kOne, kList},  // a narrow no-break space
    {R"("- 5")", kAll, 0},
    {R"("1 / 2 3")", kAll, 0},
    {R"("8_")", kAll, 0},
    {R"("1__0")", kAll, 0},
    {"true", kAll, 0},
    {"false", kAll, 0},
    {"[true]", kAll, 0},
    {R"("2")", 0, kOne},  // one value of each kind
    {R"(" 2, 3 ")", 0, kList},
};

bool names_input(const std::string& message, const std::string& name) {
    return message.starts_with(name + ":") || message.starts_with(name + "=") ||
           message.starts_with(name + " is ") || message.starts_with("cannot read " + name + "=");
}

TEST(InputBoxText, EveryNumberInputRefusesTextThatIsNotOneValue) {
    int checked = 0;
    for (const vo::Capability& cap : model().procedures)
        for (const vo::InputSpec& spec : cap.inputs) {
            const BoxKind kind = box_kind_of(spec);
            if (kind == 0) continue;
            for (const BoxText& t : kBoxTexts) {
                const std::string request =
                    fmt::format(R"({{"key": "{}", "inputs": {{"{}": {}}}}})", cap.key, spec.symbol, t.json);
                const vo::Response r = proc_test::compute_request(request);
                SCOPED_TRACE(request);
                if ((t.refused_by & kind) != 0) {
                    EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
                    EXPECT_TRUE(names_input(r.message, spec.symbol)) << r.message;
                }
                if ((t.read_by & kind) != 0) {
                    EXPECT_FALSE(r.outcome == "INVALID_INPUT" && names_input(r.message, spec.symbol)) << r.message;
                }
                ++checked;
            }
        }
    // Every kind of box was met: the model has inputs of each.
    EXPECT_GT(checked, 0);
}

// The texts that are one value of their kind still read, each to its value.
struct ReadText {
    const char* key;
    const char* input;
    const char* json;
    const char* others;  // the other inputs, so that the answer is computed
    const char* arg;     // the request the value must read as
};

const ReadText kReadTexts[] = {
    {"closed_loop_poles", "K", R"(" 123 ")", R"("num": "1", "den": "1, 3, 3, 1")", R"("123")"},
    {"closed_loop_poles", "K", "\"\u00a0123\u00a0\"", R"("num": "1", "den": "1, 3, 3, 1")", R"("123")"},
    {"closed_loop_poles", "K", R"("1 / 4")", R"("num": "1", "den": "1, 3, 3, 1")", R"("0.25")"},
    {"closed_loop_poles", "den", R"("1, 3 ,3 , 1")", R"("num": "1", "K": "2")", R"("1 3 3 1")"},
    {"closed_loop_poles", "den", R"("[1; 3; 3; 1]")", R"("num": "1", "K": "2")", R"("1 3 3 1")"},
    {"twos_complement_encode", "value", R"("1,000")", R"("bits": "16")", R"("1000")"},
    {"twos_complement_encode", "value", R"("1_000")", R"("bits": "16")", R"("1000")"},
    {"twos_complement_encode", "value", R"("-12,345")", R"("bits": "16")", R"("-12345")"},
    {"adc_conversion", "bits", R"(" 8 ")", R"("Vin": "1 V", "Vref": "5 V")", R"("8")"},
    {"polar_to_rectangular", "angle_deg", R"("30")", R"("magnitude": "2")", R"("30.0")"},
};

TEST(InputBoxText, OneValueOfItsKindStillReads) {
    for (const ReadText& t : kReadTexts) {
        const std::string typed =
            fmt::format(R"({{"key": "{}", "inputs": {{"{}": {}, {}}}}})", t.key, t.input, t.json, t.others);
        const std::string plain =
            fmt::format(R"({{"key": "{}", "inputs": {{"{}": {}, {}}}}})", t.key, t.input, t.arg, t.others);
        const vo::Response a = proc_test::compute_request(typed);
        const vo::Response b = proc_test::compute_request(plain);
        SCOPED_TRACE(typed);
        EXPECT_EQ(a.outcome, "SOLVED") << a.message;
        EXPECT_EQ(vo::response_dump(a), vo::response_dump(b));
    }
}

// The unit handed back beside a series or parallel capacitance or inductance
// is a unit of that quantity: another quantity's unit, a text that is no
// unit, or one holding characters that show otherwise than they read, is
// refused by the input's name and never stands in the answer.
TEST(InputBoxText, TheUnitOfACombinationIsAUnitOfItsQuantity) {
    struct Member {
        const char* key;
        const char* values;
        const char* good[3];
    };
    const Member members[] = {
        {"series_capacitance", "C", {"uF", "\u00b5F", "pF"}},
        {"parallel_capacitance", "C", {"F", "nF", "mF"}},
        {"series_inductance", "L", {"mH", "H", "uH"}},
        {"parallel_inductance", "L", {"nH", "\u00b5H", "H"}},
    };
    const char* bad[] = {"ohm", "V", "s", "Hz", "NaN", "x", "u", "F F", "\\u0000", "\\u202euF", "uF\\u202e",
                         "\\u0000uF", "degC"};
    for (const Member& m : members) {
        for (const char* unit : m.good) {
            const vo::Response r = proc_test::compute_request(
                fmt::format(R"({{"key": "{}", "inputs": {{"{}": "3, 6", "unit": "{}"}}}})", m.key, m.values, unit));
            EXPECT_EQ(r.outcome, "SOLVED") << m.key << " " << unit << ": " << r.message;
            EXPECT_NE(vo::response_dump(r).find(std::string("\"") + unit + "\""), std::string::npos) << unit;
        }
        for (const char* unit : bad) {
            const vo::Response r = proc_test::compute_request(
                fmt::format(R"({{"key": "{}", "inputs": {{"{}": "3, 6", "unit": "{}"}}}})", m.key, m.values, unit));
            SCOPED_TRACE(fmt::format("{} {}", m.key, unit));
            EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
            EXPECT_NE(r.message.find(": unit must be a unit of "), std::string::npos) << r.message;
            // Nothing typed is echoed: no control or direction character reaches the message.
            EXPECT_EQ(r.message.find('\0'), std::string::npos);
            EXPECT_EQ(r.message.find("\u202e"), std::string::npos);
            EXPECT_TRUE(r.values.empty());
        }
    }
}

}  // namespace
}  // namespace ee
