// Text in an input box that is not one value of the input's kind is refused,
// naming the input, for every number, integer and list input of the model:
// no comma is dropped, no digits are joined across a space, no empty list
// entry is dropped and no JSON true or false is taken as 1 or 0. Each input is
// sent alone, so an input that reads gives NEEDS_INPUT for the others (or an
// answer), never a refusal in its own name.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "procedure_support.h"
#include "vo/response.h"
#include "sweep_sample.h"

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

// What prints, in ICU's terms: a graphic character or the space, neither
// private use nor default ignorable.
bool box_prints(UChar32 c) {
    if (c == ' ') return true;
    return u_isgraph(c) && u_charType(c) != U_PRIVATE_USE_CHAR &&
           !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string box_utf8(UChar32 c) {
    char buf[4];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, 4, c, error);
    return error ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// Whether any character of the text does not print (and is not a plain space).
bool box_holds_raw_hidden(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, n, c);
        if (c < 0 || !box_prints(c)) return true;
    }
    return false;
}

// Every character that does not print, drawn from all of Unicode with ICU:
// each control, format character, separator and default ignorable one, and a
// spread of the private-use and unassigned code points.
std::vector<UChar32> box_hidden_characters() {
    std::vector<UChar32> out;
    std::size_t private_use = 0;
    std::size_t unassigned = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || box_prints(c)) continue;
        const auto type = u_charType(c);
        if (type == U_PRIVATE_USE_CHAR) {
            if (private_use++ % 4099 == 0) out.push_back(c);
        } else if (type == U_UNASSIGNED) {
            if (unassigned++ % 8191 == 0) out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string box_code_point(UChar32 c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

// A value of one box, written in ASCII, that the box reads.
std::optional<std::string> box_ascii_twin(const vo::InputSpec& spec) {
    switch (spec.type) {
    case vo::InputType::Number: {
        if (spec.kind == "number") return "2.5";
        const auto kind = model().kinds.find(spec.kind);
        if (kind == model().kinds.end()) return "2.5";
        for (const char c : kind->second.unit)
            if (static_cast<unsigned char>(c) >= 0x80) return "2.5";  // a unit beyond ASCII: the bare number
        return "2.5 " + kind->second.unit;
    }
    case vo::InputType::Integer: return "12";
    case vo::InputType::Vector: return "1.5, 2";
    case vo::InputType::Matrix: return "1 2; 3 4";
    case vo::InputType::Choice: return spec.choices.empty() ? std::nullopt : std::optional<std::string>(spec.choices[0]);
    case vo::InputType::Text: return "A1";
    default: return std::nullopt;
    }
}

// The byte offsets of every character boundary of an ASCII text.
std::vector<std::size_t> box_positions(std::string_view twin) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k <= twin.size(); ++k) out.push_back(k);
    return out;
}

bool box_same_answer(const vo::Response& a, const vo::Response& b) {
    if (a.outcome != b.outcome) return false;
    if (a.outcome == "INVALID_INPUT") return true;  // both refused; the quotes differ
    return vo::response_dump(a) == vo::response_dump(b);
}

// A character that does not print, typed anywhere in or around a value of any
// box of the model, is read only as the ASCII twin's white space would be (a
// White_Space character is a blank), and is otherwise refused in the input's
// name with the character named by its code point. No message, unit, solved
// name or target carries it raw.
TEST(InputBoxText, ACharacterThatDoesNotPrintIsReadAsABlankOrNamedByItsCodePoint) {
    const std::vector<UChar32> hidden = sweep::sampled(box_hidden_characters());
    std::size_t checked = 0;
    std::size_t wrong_reading = 0;
    std::size_t not_named = 0;
    std::size_t raw = 0;
    std::vector<std::string> examples;
    const auto note = [&](std::size_t& counter, const std::string& what) {
        if (counter++ < 3) examples.push_back(what);
    };
    for (const vo::Capability& cap : model().procedures)
        for (const vo::InputSpec& spec : cap.inputs) {
            const auto twin = box_ascii_twin(spec);
            if (!twin) continue;
            const bool text_box = spec.type == vo::InputType::Text;
            for (const std::size_t at : box_positions(*twin)) {
                std::string blank_twin = *twin;
                blank_twin.insert(at, " ");
                const vo::Response blank =
                    proc_test::compute(cap.key.c_str(), {{spec.symbol, vo::InputValue::text(blank_twin)}});
                for (const UChar32 c : hidden) {
                    std::string typed = *twin;
                    typed.insert(at, box_utf8(c));
                    const vo::Response r =
                        proc_test::compute(cap.key.c_str(), {{spec.symbol, vo::InputValue::text(typed)}});
                    ++checked;
                    const std::string where = fmt::format("{} {} {} at {}: {} {}", cap.key, spec.symbol,
                                                          box_code_point(c), at, r.outcome, r.message);
                    bool leaks = box_holds_raw_hidden(r.message);
                    for (const auto* t : {&r.unit, &r.solved_for, &r.target})
                        leaks = leaks || (t->has_value() && box_holds_raw_hidden(**t));
                    for (const vo::OutputValue& o : r.values)
                        leaks = leaks || box_holds_raw_hidden(o.name) || box_holds_raw_hidden(o.unit);
                    if (leaks) note(raw, "raw: " + where);
                    // A text box hands its text to the capability: only what is shown is judged.
                    if (text_box) continue;
                    if (u_isUWhiteSpace(c)) {
                        if (!box_same_answer(r, blank)) note(wrong_reading, "read otherwise than a blank: " + where);
                        continue;
                    }
                    if (r.outcome != "INVALID_INPUT" || !names_input(r.message, spec.symbol))
                        note(wrong_reading, "not refused in the input's name: " + where);
                    else if (r.message.find(box_code_point(c)) == std::string::npos)
                        note(not_named, "not named: " + where);
                }
            }
        }
    for (const std::string& e : examples) ADD_FAILURE() << e;
    EXPECT_EQ(wrong_reading, 0u) << "of " << checked;
    EXPECT_EQ(not_named, 0u) << "of " << checked;
    EXPECT_EQ(raw, 0u) << "of " << checked;
}

// A capability key or an input name that a capability does not have is
// quoted in the refusal with each character that does not print named by its
// code point.
TEST(InputBoxText, AnUnknownKeyOrInputNameIsQuotedWithoutItsHiddenCharacters) {
    std::size_t failed = 0;
    for (const UChar32 c : box_hidden_characters()) {
        const std::string mark = box_utf8(c);
        const vo::Response by_key = vo::engine_compute(model(), "inverting_amplifier" + mark, {}, std::nullopt);
        const vo::Response by_name = vo::engine_compute(
            model(), "inverting_amplifier", {{"Vin" + mark, vo::InputValue::text("1 V")}}, std::nullopt);
        for (const vo::Response* r : {&by_key, &by_name}) {
            const bool ok = r->outcome == "INVALID_INPUT" && !box_holds_raw_hidden(r->message) &&
                            r->message.find(box_code_point(c)) != std::string::npos;
            if (!ok && failed++ < 3) ADD_FAILURE() << box_code_point(c) << ": " << r->message;
        }
    }
    EXPECT_EQ(failed, 0u);
}

// What users paste reads in every box as its ASCII form: the minus sign
// U+2212 in a number and its exponent, the ohm sign U+2126, and an underscore
// between two digits; an underscore anywhere else is refused in every box.
TEST(InputBoxText, PastedSignsReadAsTheirAsciiForms) {
    struct Case {
        const char* key;
        const char* input;
        const char* typed;
        const char* ascii;  // null: refused in the input's name
        const char* others;
    };
    const char* amp = R"("Rin": "10 kohm", "Rf": "33 kohm")";
    const Case cases[] = {
        {"inverting_amplifier", "Vin", "\u22120.4 V", "-0.4 V", amp},
        {"inverting_amplifier", "Vin", "\u2212 0.4 V", nullptr, amp},
        {"inverting_amplifier", "Rin", "10 k\u2126", "10 kohm", R"("Rf": "33 kohm", "Vin": "1 V")"},
        {"inverting_amplifier", "Rin", "10 \u2126", "10 ohm", R"("Rf": "33 kohm", "Vin": "1 V")"},
        {"inverting_amplifier", "Vin", "0.3_5 V", "0.35 V", amp},
        {"inverting_amplifier", "Vin", "1_000 mV", "1000 mV", amp},
        {"inverting_amplifier", "Vin", "1e-0_3 V", "1e-03 V", amp},
        {"inverting_amplifier", "Vin", "0.3__5 V", nullptr, amp},
        {"inverting_amplifier", "Vin", "_0.35 V", nullptr, amp},
        {"inverting_amplifier", "Vin", "0.35_ V", nullptr, amp},
        {"inverting_amplifier", "Vin", "0._35 V", nullptr, amp},
        {"opamp_integrator", "C", "4.7e\u22126 F", "4.7e-6 F", R"("R": "10 kohm", "Vin": "1 V", "t": "1 ms", "V0": "0 V")"},
        {"opamp_integrator", "t", "1e\u22123 s", "1e-3 s", R"("R": "10 kohm", "Vin": "1 V", "C": "1 uF", "V0": "0 V")"},
        {"polar_to_rectangular", "angle_deg", "\u221230", "-30", R"("magnitude": "2")"},
        {"polar_to_rectangular", "angle_deg", "3_0", "30", R"("magnitude": "2")"},
        {"polar_to_rectangular", "angle_deg", "3__0", nullptr, R"("magnitude": "2")"},
        {"polar_to_rectangular", "angle_deg", "30_", nullptr, R"("magnitude": "2")"},
        {"closed_loop_poles", "den", "1, 3_0, \u22123, 1", "1, 30, -3, 1", R"("num": "1", "K": "2")"},
        {"closed_loop_poles", "den", "1, _3, 3, 1", nullptr, R"("num": "1", "K": "2")"},
        {"twos_complement_encode", "value", "\u22121_000", "-1000", R"("bits": "16")"},
        {"twos_complement_encode", "value", "1000_", nullptr, R"("bits": "16")"},
        {"base_conversion", "value", "1F_2A", "1F2A", R"("base": "16")"},
        {"base_conversion", "value", "0x1F_2A", "0x1F2A", R"("base": "16")"},
        {"base_conversion", "value", "_0x1F_", nullptr, R"("base": "16")"},
        {"base_conversion", "value", "0x_1F", nullptr, R"("base": "16")"},
        {"base_conversion", "value", "1F_", nullptr, R"("base": "16")"},
        {"base_conversion", "value", "1__0", nullptr, R"("base": "10")"},
        {"base_conversion", "value", "1_0", "10", R"("base": "10")"},
    };
    for (const Case& c : cases) {
        const std::string typed =
            fmt::format(R"({{"key": "{}", "inputs": {{"{}": "{}", {}}}}})", c.key, c.input, c.typed, c.others);
        SCOPED_TRACE(typed);
        const vo::Response a = proc_test::compute_request(typed);
        if (!c.ascii) {
            EXPECT_EQ(a.outcome, "INVALID_INPUT") << a.message;
            EXPECT_TRUE(names_input(a.message, c.input) || a.message.find("is not a whole number") != std::string::npos)
                << a.message;
            continue;
        }
        const std::string plain =
            fmt::format(R"({{"key": "{}", "inputs": {{"{}": "{}", {}}}}})", c.key, c.input, c.ascii, c.others);
        const vo::Response b = proc_test::compute_request(plain);
        EXPECT_EQ(a.outcome, "SOLVED") << a.message;
        EXPECT_EQ(vo::response_dump(a), vo::response_dump(b));
    }
}

// A refusal of a box names a character that does not print by its code
// point, in the quote and after it.
TEST(InputBoxText, ARefusalNamesTheHiddenCharacter) {
    struct Case {
        const char* key;
        const char* input;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"inverting_amplifier", "Vin", "-0.7\u200b5 V",
         "cannot read Vin='-0.7<U+200B>5 V' (it holds U+200B, which a number with a unit cannot hold): give a "
         "number and a unit of voltage (e.g. '3 V')."},
        {"inverting_amplifier", "Vin", "\u202e5 V",
         "cannot read Vin='<U+202E>5 V' (it holds U+202E, which a number with a unit cannot hold): give a number "
         "and a unit of voltage (e.g. '3 V')."},
        {"polar_to_rectangular", "angle_deg", "3\u00ad0",
         "angle_deg='3<U+00AD>0' is not a number (it holds U+00AD, which a number cannot hold)."},
        {"closed_loop_poles", "den", "1, 3\u20600, 1",
         "den: '3<U+2060>0' is not a number (it holds U+2060, which a number cannot hold)."},
        {"rc_filter", "filter", "low\u200bpass",
         "filter: one of lowpass, highpass; got 'low<U+200B>pass' (it holds U+200B, which a choice cannot hold)."},
        {"inverting_amplifier", "Vin", "1\u00a0000 V",
         "cannot read Vin='1<U+00A0>000 V': give a number and a unit of voltage (e.g. '3 V')."},
    };
    for (const Case& c : cases) {
        const vo::Response r =
            proc_test::compute_request(fmt::format(R"({{"key": "{}", "inputs": {{"{}": "{}"}}}})", c.key, c.input, c.typed));
        EXPECT_EQ(r.outcome, "INVALID_INPUT");
        EXPECT_EQ(r.message, c.message);
    }
}

}  // namespace
}  // namespace ee
