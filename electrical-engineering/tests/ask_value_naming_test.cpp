// A value that something touches is left out, and the card names that
// character: the first one that touches the value and is no separator, or
// the one inside it that breaks its grammar. Each case puts one character,
// drawn from all of Unicode, into or over every place of a value, and the
// test finds the character to blame by its own grammar of a value: an
// optional sign, digits with an optional point and exponent, a unit of the
// input's kind glued or after a blank; then a blank, or clause punctuation
// followed by a blank.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

#include "../../vo-engine/tests/unread_characters.h"
#include "sweep_sample.h"

namespace ee::value_naming_test {
namespace {

// A question with one value written as "{}", and the names of its input's unit.
struct NamingFixture {
    std::string question;
    std::u32string value;
    std::vector<std::u32string> units;  // none: the input takes a pure number
};

const std::vector<NamingFixture>& naming_fixtures() {
    static const std::vector<NamingFixture> table = {
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = {}. Find the output voltage.", U"-0.45 V",
         {U"V", U"mV", U"kV", U"uV"}},
        {"Find the output of a voltage divider with Vin = 12 V, R1 = {} and R2 = 2 kohm.", U"1.5 kohm",
         {U"ohm", U"kohm", U"Mohm", U"\u03a9", U"k\u03a9", U"M\u03a9"}},
        {"Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = {}, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.", U"12",
         {}},
    };
    return table;
}

bool naming_blank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool naming_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool naming_sign(char32_t c) { return c == '-' || c == '+'; }
bool naming_clause_mark(char32_t c) { return std::u32string_view(U",;:.!?").find(c) != std::u32string_view::npos; }
// A letter of a word: alphabetic and drawn on its own.
bool naming_letter(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    const auto type = u_charType(u);
    const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) && !mark;
}

std::u32string naming_u32(std::string_view s) {
    std::u32string out;
    for (std::size_t pos = 0; pos < s.size();) out += vo::text::next_scalar(s, pos);
    return out;
}

std::string naming_utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) vo::text::append_utf8(out, c);
    return out;
}

// A character the reader knows: printable ASCII, a letter, a blank, the degree sign, the angle mark.
bool naming_known(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || naming_letter(c) || naming_blank(c) || vo::testing::is_known_symbol(c);
}

// The character to blame, and the unit word it stands in when it stands in one.
struct NamingBlame {
    std::size_t at;
    std::u32string word = {};
};

// Where in the question, by the grammar, the value written at [begin, end)
// is broken: the character to blame, or none when the value is whole or
// what is in doubt is a word, not a character (a name such as "B12", or a
// word after the digits that may be a unit of another kind).
std::optional<NamingBlame> naming_blame(const std::u32string& s, std::size_t begin, std::size_t end,
                                        const std::vector<std::u32string>& units) {
    auto at = [&](std::size_t k) { return k < s.size() ? s[k] : char32_t{0}; };
    // A separator after the value: a blank, the end, or clause punctuation followed by either.
    auto separates = [&](std::size_t k) {
        return k >= s.size() || naming_blank(s[k]) || (naming_clause_mark(s[k]) && (k + 1 >= s.size() || naming_blank(s[k + 1])));
    };
    std::size_t d = begin;
    while (d < end && !naming_digit(s[d])) ++d;
    if (d == end) return std::nullopt;
    std::size_t b = d;
    if (b > 0 && s[b - 1] == '.') --b;
    if (b > 0 && naming_sign(s[b - 1])) --b;
    std::size_t e = d;
    while (naming_digit(at(e))) ++e;
    // A letter followed by digits alone is a name.
    if (b == d && naming_letter(at(b - 1)) && separates(e)) return std::nullopt;
    // Before the value: a blank (the question's own "= " ends in one).
    if (!naming_blank(at(b - 1))) return NamingBlame{b - 1};
    const bool point = b < d && s[d - 1] == '.';
    if (at(e) == '.' && naming_digit(at(e + 1))) {
        for (++e; naming_digit(at(e));) ++e;
    } else if (!point && at(e) == '.' && !separates(e)) {
        // A point glued to the digits is the value's: what follows it breaks the value.
        return NamingBlame{e + 1};
    }
    if (at(e) == 'e' || at(e) == 'E') {
        std::size_t x = e + 1;
        if (naming_sign(at(x))) ++x;
        if (naming_digit(at(x))) {
            while (naming_digit(at(x))) ++x;
            e = x;
        }
    }
    // A pure number may be a percentage.
    if (units.empty() && at(e) == '%') ++e;
    if (!separates(e)) {
        // A letter glued to the digits starts a unit, which may be of another kind.
        if (naming_letter(at(e))) return std::nullopt;
        return NamingBlame{e};
    }
    if (units.empty() || !naming_blank(at(e))) return std::nullopt;
    std::size_t u = e;
    while (naming_blank(at(u))) ++u;
    std::size_t w = u;
    while (w < s.size() && !naming_blank(s[w]) && !(naming_clause_mark(s[w]) && separates(w + 1))) ++w;
    const std::u32string word = s.substr(u, w - u);
    if (std::find(units.begin(), units.end(), word) != units.end())
        return separates(w) ? std::nullopt : std::optional<NamingBlame>(NamingBlame{w});
    for (std::size_t k = u; k < w; ++k)
        if (!naming_known(s[k])) return NamingBlame{k, word};
    return std::nullopt;
}

// What the card says leaves the value unread: the text after "is written with".
std::optional<std::string> naming_said(const std::string& message) {
    const std::string lead = "is written with ";
    const std::size_t from = message.find(lead);
    if (from == std::string::npos) return std::nullopt;
    const std::size_t to = message.find(", which", from);
    return message.substr(from + lead.size(), to - from - lead.size());
}

// How a card may name the character: quoted as it is, or by its code point.
bool naming_names(const std::string& said, char32_t c) {
    const std::string quoted = "'" + vo::testing::utf8_char(c) + "'";
    return said == quoted || said.starts_with(quoted + " (U+") ||
           said.ends_with(fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)));
}

// A card without "written with" names the character when it quotes it, or
// the unit word it stands in, or the word it ends glued to a dash ("'I-'
// before 0.45 V").
bool naming_quotes(const std::string& message, char32_t c, const std::u32string& word) {
    const std::string glyph = vo::testing::utf8_char(c);
    return message.find("'" + glyph + "'") != std::string::npos ||
           message.find(fmt::format("U+{:04X}", static_cast<std::uint32_t>(c))) != std::string::npos ||
           message.find("'" + glyph + "-' before") != std::string::npos ||
           (!word.empty() && message.find("'" + naming_utf8(word) + "'") != std::string::npos);
}

// Every ASCII character but blanks and digits, the characters read as ASCII
// text, a few a value's neighbours meet, and every 4999th code point.
std::vector<char32_t> naming_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0; c < 0x80; ++c)
        if (!naming_blank(c) && !naming_digit(c)) out.push_back(c);
    for (const auto& [c, text] : vo::testing::read_as_ascii()) out.push_back(c);
    for (char32_t c : {0xADu, 0xB0u, 0xB1u, 0xB2u, 0xB5u, 0x2126u, 0x03A9u, 0x03BCu, 0x0301u, 0x20D2u, 0x2248u, 0x200Bu,
                       0x202Eu, 0x0661u, 0xFF11u, 0x2160u, 0x041Eu, 0x0456u, 0x03FCu, 0x2220u, 0x2030u, 0xFFFDu})
        out.push_back(c);
    for (char32_t c = 0x80; c <= 0x10FFFF; c += 4999)
        if (!naming_blank(c)) out.push_back(c);
    return out;
}

TEST(AskValueNaming, TheCardNamesTheCharacterThatBreaksTheValue) {
    std::size_t failures = 0, cases = 0, judged = 0, k = 0;
    for (char32_t c : sweep::sampled(naming_characters())) {
        const NamingFixture& f = naming_fixtures()[k++ % naming_fixtures().size()];
        const std::size_t slot = f.question.find("{}");
        const std::u32string before = naming_u32(f.question.substr(0, slot));
        const std::u32string after = naming_u32(f.question.substr(slot + 2));
        std::vector<std::u32string> placed;
        for (std::size_t p = 0; p <= f.value.size(); ++p) placed.push_back(f.value.substr(0, p) + c + f.value.substr(p));
        for (std::size_t p = 0; p < f.value.size(); ++p) {
            std::u32string over = f.value;
            over[p] = c;
            placed.push_back(over);
        }
        for (const std::u32string& written : placed) {
            ++cases;
            // Characters that look like ASCII text are judged as that text ("≤" as its "<").
            std::u32string judged_value;
            for (char32_t v : written) {
                const auto look = vo::testing::read_as_ascii().find(v);
                judged_value += look == vo::testing::read_as_ascii().end() ? v : static_cast<char32_t>(look->second[0]);
            }
            const std::optional<NamingBlame> blame =
                naming_blame(before + judged_value + after, before.size(), before.size() + written.size(), f.units);
            if (!blame || blame->at < before.size() || blame->at >= before.size() + written.size()) continue;
            ++judged;
            const char32_t named = written[blame->at - before.size()];
            const std::string question = f.question.substr(0, slot) + naming_utf8(written) + f.question.substr(slot + 2);
            const vo::Json r = vo::ask_question(model(), question);
            const vo::Json* found = r.find("message");
            const std::string message = found && found->is_string() ? found->as_string() : std::string();
            const std::optional<std::string> said = naming_said(message);
            const bool right = said ? naming_names(*said, named) : naming_quotes(message, named, blame->word);
            if (!right && ++failures <= 30)
                ADD_FAILURE() << fmt::format("U+{:04X}: '{}' should name U+{:04X}; the card says: {}",
                                             static_cast<std::uint32_t>(c), question, static_cast<std::uint32_t>(named),
                                             message);
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << judged << " judged cases, " << cases << " in all";
    EXPECT_GT(judged, cases / 2);
}

}  // namespace
}  // namespace ee::value_naming_test
