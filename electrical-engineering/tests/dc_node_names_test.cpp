// Names typed in a netlist and in the terminals beside it, and the unit text
// of the combinations: a character the reader does not know is refused, named
// by its code point, and never echoed; a character it knows gives the answer
// of the ASCII netlist. The characters come from all of Unicode, classified by
// ICU here, never from the product's own list.
#include <unicode/uchar.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "procedure_support.h"
#include "vo/json.h"
#include "vo/response.h"
#include "vo/utf8.h"
#include "sweep_sample.h"

namespace ee::node_names_test {
namespace {

using proc_test::compute;
using proc_test::response_number;

// A text input as typed, NUL characters included.
vo::Input text_input(const char* name, const std::string& text) { return {name, vo::InputValue::text(text)}; }

std::string node_char_text(char32_t c) {
    std::string out;
    vo::text::append_utf8(out, c);
    return out;
}

UCharCategory category_of(char32_t c) { return static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c))); }

// Every control, format character, separator, mark, decimal digit and
// default-ignorable character, every character below U+0800, and a fixed
// pseudo-random share of the rest, unassigned and private-use code points
// included. A surrogate has no UTF-8 form, and a request holding a lone one
// is refused whole by the JSON reader, so none reaches a name.
const std::vector<char32_t>& sampled_characters() {
    static const std::vector<char32_t> sample = [] {
        std::vector<char32_t> out;
        std::mt19937 rng(81005);
        std::uniform_int_distribution<int> one_in(0, 499);
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const UCharCategory type = category_of(c);
            const bool whole_class = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SPACE_SEPARATOR ||
                                     type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
                                     type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
                                     type == U_COMBINING_SPACING_MARK || type == U_DECIMAL_DIGIT_NUMBER ||
                                     u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
            if (type == U_SURROGATE) continue;
            if (c < 0x800 || whole_class || one_in(rng) == 0) out.push_back(c);
        }
        return out;
    }();
    return sample;
}

// How a netlist reads a character: one of its own separators (left out of
// these tables), a blank that parts fields (Unicode White_Space), a visible
// ASCII character that a name may hold, or a character no name holds.
enum class Reading { Separator, Blank, Known, Unknown };

Reading reading_of(char32_t c) {
    if (c == ';' || c == '\n') return Reading::Separator;
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) return Reading::Blank;
    if (c < 0x80 && u_isgraph(static_cast<UChar32>(c))) return Reading::Known;
    return Reading::Unknown;
}

// How a refusal names a character.
std::string named_code_point(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

// Every text of a response a user reads: the message, and each text and key
// of the values with their units.
void collect_texts(const vo::Json& value, std::string& out) {
    if (value.is_string()) out += value.as_string() + "\n";
    if (value.is_array())
        for (const vo::Json& item : value.as_array()) collect_texts(item, out);
    if (value.is_object())
        for (const auto& [key, item] : value.as_object()) {
            out += key + "\n";
            collect_texts(item, out);
        }
}

std::string shown_texts(const vo::Response& r) {
    std::string out = r.message + "\n";
    for (const vo::OutputValue& v : r.values) {
        out += v.name + "\n" + v.unit + "\n";
        collect_texts(v.value, out);
    }
    return out;
}

// Whether a character shows as itself: not a control, format, surrogate,
// private-use or unassigned code point, not a line, paragraph or space
// separator but U+0020, and not default ignorable.
bool prints_as_itself(char32_t c) {
    if (c == ' ') return true;
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
    switch (category_of(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_GENERAL_OTHER_TYPES:  // unassigned
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return false;
        default: return true;
    }
}


// Whether every character of a text shows as itself (line feeds part the
// texts collected from one response).
bool all_printing(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = vo::text::next_char(text, pos);
        if (c != '\n' && !prints_as_itself(c)) return false;
    }
    return true;
}

// A node name with a character put before it, inside it or after it.
enum class Place { Before, Inside, After };
constexpr Place kPlaces[] = {Place::Before, Place::Inside, Place::After};

std::string placed(std::string_view name, const std::string& x, Place place) {
    switch (place) {
        case Place::Before: return x + std::string(name);
        case Place::Inside: return std::string(name.substr(0, 1)) + x + std::string(name.substr(1));
        case Place::After: break;
    }
    return std::string(name) + x;
}

// The worked circuit with its middle node named `mid` and the ground of R2
// written `ground`: Vth = 12 * 2000 / 3000 = 8 V, Rth = 1000 * 2000 / 3000 ohm.
std::string divider_netlist(const std::string& mid, const std::string& ground = "0") {
    return "V1 1 0 12; R1 1 " + mid + " 1000; R2 " + mid + " " + ground + " 2000";
}

constexpr double kVth = 8.0;
constexpr double kRth = 2000.0 / 3.0;

vo::Response thevenin(const std::string& netlist, const std::string& node_a) {
    return compute("thevenin_equivalent", {text_input("netlist", netlist), text_input("node_a", node_a),
                                           text_input("node_b", "0")});
}

// The answer of the ASCII divider, each value within 1e-12 of its closed form.
bool divider_answer(const vo::Response& r) {
    if (r.outcome != vo::outcome::kSolved) return false;
    return std::fabs(response_number(r, "Vth") - kVth) <= 1e-12 * kVth &&
           std::fabs(response_number(r, "Rth") - kRth) <= 1e-12 * kRth;
}

// A refusal that names the character by its code point and shows only
// characters that print as themselves, so never one that hides.
bool refused_naming(const vo::Response& r, char32_t c) {
    return r.outcome == vo::outcome::kInvalidInput && r.message.find(named_code_point(c)) != std::string::npos &&
           r.message.find('\n') == std::string::npos && all_printing(shown_texts(r));
}

std::string describe(char32_t c, Place place, std::string_view where) {
    static constexpr const char* kPlaceNames[] = {"before", "inside", "after"};
    return fmt::format("U+{:04X} {} {}", static_cast<std::uint32_t>(c), kPlaceNames[static_cast<int>(place)], where);
}

// Asks with each sampled character that `taken` takes at each place and
// counts the responses that miss their one reading, showing the first few.
template <class Taken, class Ask, class Judge>
void expect_each_reading(std::string_view where, std::span<const Place> places, Taken taken, Ask ask, Judge judge) {
    int misses = 0;
    int cases = 0;
    for (const char32_t c : sweep::sampled(sampled_characters())) {
        if (!taken(c)) continue;
        const std::string x = node_char_text(c);
        for (const Place place : places) {
            const vo::Response r = ask(x, place);
            ++cases;
            if (judge(c, place, r)) continue;
            if (++misses <= 8) ADD_FAILURE() << describe(c, place, where) << " -> " << r.outcome << ": " << r.message;
        }
    }
    EXPECT_EQ(misses, 0) << "of " << cases << " cases";
}

bool not_a_separator(char32_t c) { return reading_of(c) != Reading::Separator; }

constexpr Place kEnds[] = {Place::Before, Place::After};
constexpr Place kNotFirst[] = {Place::Inside, Place::After};

// The circuit: a zero-width space after node 2 made a second node 2
// and the answer 0 V and 2000 ohm; it is refused, naming U+200B, and the
// netlist without it gives the closed form.
TEST(DcNodeNames, ZeroWidthSpaceInTheWorkedCircuitIsRefused) {
    const vo::Response glued = thevenin("V1 1 0 12; R1 1 2\u200b 1000; R2 2 0 2000", "2");
    EXPECT_TRUE(refused_naming(glued, 0x200B)) << glued.outcome << ": " << glued.message;
    const vo::Response plain = thevenin("V1 1 0 12; R1 1 2 1000; R2 2 0 2000", "2");
    EXPECT_TRUE(divider_answer(plain)) << plain.outcome << ": " << plain.message;
    EXPECT_NEAR(response_number(plain, "Vth"), 8.0, 1e-12);
    EXPECT_NEAR(response_number(plain, "Rth"), 666.6666666666666, 1e-9);
}

// The characters the issue names, each refused in words that show the name
// with the character by its code point and name that code point.
TEST(DcNodeNames, NamedCharactersAreRefusedInWords) {
    struct Case {
        const char* mid;
        const char* message;
    };
    const Case cases[] = {
        {"2\u200b", "element 'R1': node '2<U+200B>' holds U+200B, which a node name cannot hold"},
        {"\u202e2", "element 'R1': node '<U+202E>2' holds U+202E, which a node name cannot hold"},
        {"2\u001b", "element 'R1': node '2<U+001B>' holds U+001B, which a node name cannot hold"},
        {"2\u00ad", "element 'R1': node '2<U+00AD>' holds U+00AD, which a node name cannot hold"},
        {"\uff12", "element 'R1': node '\uff12' holds U+FF12, which a node name cannot hold"},
        {"e\u0301", "element 'R1': node 'e\u0301' holds U+0301, which a node name cannot hold"},
        {"\u00e9", "element 'R1': node '\u00e9' holds U+00E9, which a node name cannot hold"},
    };
    for (const Case& c : cases) {
        const vo::Response r = thevenin(divider_netlist(c.mid), c.mid);
        EXPECT_EQ(r.outcome, vo::outcome::kInvalidInput) << c.mid;
        EXPECT_TRUE(r.message.ends_with(std::string(": ") + c.message + ".")) << r.message;
    }
    // A NUL in a node, and a full-width zero that is not ground.
    const vo::Response nul = thevenin(divider_netlist(std::string("2\0", 2)), "2");
    EXPECT_TRUE(nul.message.ends_with(": element 'R1': node '2<U+0000>' holds U+0000, which a node name cannot hold."))
        << nul.message;
    const vo::Response zero = thevenin(divider_netlist("2", "\uff10"), "2");
    EXPECT_TRUE(zero.message.ends_with(": element 'R2': node '\uff10' holds U+FF10, which a node name cannot hold."))
        << zero.message;
    // A terminal and a source name are read so too.
    const vo::Response terminal = thevenin(divider_netlist("2"), "2\u2028");
    EXPECT_TRUE(terminal.message.ends_with(": node '2<U+2028>' holds U+2028, which a node name cannot hold."))
        << terminal.message;
    const vo::Response source = compute("dc_node_voltages", {text_input("netlist", "V1\u202e 1 0 12; R1 1 0 10")});
    EXPECT_TRUE(source.message.ends_with(": element name 'V1<U+202E>' holds U+202E, which an element name cannot hold."))
        << source.message;
}

// The same character before, inside or after every writing of the middle
// node, in the netlist and the terminal alike: a visible ASCII character makes
// another name for the same node, a blank parts fields where it stands, and
// any other character is refused by its code point.
TEST(DcNodeNames, CharacterInEveryWritingOfANodeIsReadOrNamed) {
    const auto ask = [](const std::string& x, Place place) {
        const std::string mid = placed("22", x, place);
        return thevenin(divider_netlist(mid), mid);
    };
    const auto judge = [](char32_t c, Place place, const vo::Response& r) {
        switch (reading_of(c)) {
            case Reading::Known: return divider_answer(r);
            case Reading::Blank:
                // Inside, the blank parts the node into two fields and the
                // element cannot be read. At an end the netlist reads without
                // it; the terminal is read without it as well or refused by
                // its code point, never taken as another node.
                if (place != Place::Inside) return divider_answer(r) || refused_naming(r, c);
                return c == ' ' ? r.outcome == vo::outcome::kInvalidInput : refused_naming(r, c);
            default: return refused_naming(r, c);
        }
    };
    expect_each_reading("node 22 everywhere", kPlaces, not_a_separator, ask, judge);
}

// A character only in the terminal: a visible ASCII character makes a node
// the circuit does not have; any other is refused by its code point, but for
// a blank at an end, which may be read as no part of the terminal.
TEST(DcNodeNames, CharacterInTheTerminalAloneIsReadOrNamed) {
    const auto ask = [](const std::string& x, Place place) { return thevenin(divider_netlist("22"), placed("22", x, place)); };
    const auto judge = [](char32_t c, Place place, const vo::Response& r) {
        switch (reading_of(c)) {
            case Reading::Known:
                return r.outcome == vo::outcome::kInvalidInput &&
                       r.message.ends_with("node " + placed("22", node_char_text(c), place) + " is not in the circuit.");
            case Reading::Blank: return divider_answer(r) || refused_naming(r, c);
            default: return refused_naming(r, c);
        }
    };
    expect_each_reading("terminal 22", kPlaces, not_a_separator, ask, judge);
}

// Beside the ground node: "0" with any other character is no longer ground.
// A visible ASCII character makes R2 end at a node of its own, so that R2
// carries no current: 12 V behind R1 alone. A blank beside it parts fields
// and leaves ground as it is; any other character is refused by its code
// point, never read as a node.
TEST(DcNodeNames, CharacterBesideGroundIsReadOrNamed) {
    const auto ask = [](const std::string& x, Place place) {
        return thevenin(divider_netlist("22", placed("0", x, place)), "22");
    };
    const auto judge = [](char32_t c, Place, const vo::Response& r) {
        switch (reading_of(c)) {
            case Reading::Known:
                return r.outcome == vo::outcome::kSolved && std::fabs(response_number(r, "Vth") - 12.0) <= 1e-12 * 12.0 &&
                       std::fabs(response_number(r, "Rth") - 1000.0) <= 1e-12 * 1000.0;
            case Reading::Blank: return divider_answer(r);
            default: return refused_naming(r, c);
        }
    };
    expect_each_reading("ground", kEnds, not_a_separator, ask, judge);
}

// The name of a voltage source is a key of the answer: it may hold any
// character that prints as itself, kept in the key with the same current; a
// blank parts fields; any other character is refused by its code point.
TEST(DcNodeNames, CharacterInASourceNameIsKeptOrNamed) {
    const auto ask = [](const std::string& x, Place place) {
        const std::string netlist = placed("V1", x, place) + " 1 0 12; R1 1 22 1000; R2 22 0 2000";
        return compute("dc_node_voltages", {text_input("netlist", netlist)});
    };
    // The current of the source under its name: -12 V / 3000 ohm.
    const auto current_under = [](const vo::Response& r, const std::string& key) {
        if (r.outcome != vo::outcome::kSolved) return false;
        for (const vo::OutputValue& v : r.values)
            if (v.name == "source_currents" && v.value.is_object())
                for (const auto& [k, item] : v.value.as_object())
                    if (k == key && item.is_number())
                        return std::fabs(std::stod(std::string(item.number_text())) + 0.004) <= 1e-15;
        return false;
    };
    const auto judge = [&](char32_t c, Place place, const vo::Response& r) {
        if (reading_of(c) == Reading::Blank) {
            if (place != Place::Inside) return current_under(r, "V1");
            return c == ' ' ? r.outcome == vo::outcome::kInvalidInput : refused_naming(r, c);
        }
        if (!prints_as_itself(c)) return refused_naming(r, c);
        return current_under(r, placed("V1", node_char_text(c), place)) && all_printing(shown_texts(r));
    };
    expect_each_reading("source name V1", kNotFirst, not_a_separator, ask, judge);
}

// A unit text is handed back with the answer: one holding a character that
// does not print as itself (a control, a direction mark, a line or paragraph
// separator, a format or default-ignorable character, a space other than
// U+0020, a private-use, unassigned or surrogate code point) is refused,
// naming it by its code point; any other text is answered with the unit as
// typed or refused as no unit of the quantity, as before.
TEST(DcNodeNames, UnitTextWithACharacterThatDoesNotPrintIsRefusedByCodePoint) {
    struct Member {
        const char* key;
        const char* values;
        const char* unit;
    };
    const Member members[] = {
        {"series_capacitance", "C", "uF"},
        {"parallel_capacitance", "C", "uF"},
        {"series_inductance", "L", "mH"},
        {"parallel_inductance", "L", "mH"},
    };
    for (const Member& m : members) {
        const auto ask = [&](const std::string& x, Place place) {
            return compute(m.key, {text_input(m.values, "3, 6"), text_input("unit", placed(m.unit, x, place))});
        };
        const auto judge = [&](char32_t c, Place place, const vo::Response& r) {
            if (!prints_as_itself(c)) return refused_naming(r, c);
            if (r.outcome != vo::outcome::kSolved)
                return r.outcome == vo::outcome::kInvalidInput && r.message.find("unit must be a unit of") != std::string::npos;
            const std::string unit = placed(m.unit, node_char_text(c), place);
            return std::any_of(r.values.begin(), r.values.end(), [&](const vo::OutputValue& v) {
                return v.name == "unit" && v.value.is_string() && v.value.as_string() == unit;
            });
        };
        expect_each_reading(fmt::format("{} unit", m.key), kPlaces, [](char32_t) { return true; }, ask, judge);
    }
}

}  // namespace
}  // namespace ee::node_names_test
