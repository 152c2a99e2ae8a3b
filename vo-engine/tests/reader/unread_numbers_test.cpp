// The tokenizer reads a number only when it knows every character in and
// beside it: a character of another kind leaves the whole number unread (one
// Symbol token holding it as typed), never drops out of it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "search_words.h"

#include "../unread_characters.h"

namespace {

using namespace vo::ask;
using vo::testing::utf8_char;

// A token as these tests compare it: its kind, its value, and whether it is an unread number.
struct UnreadTok {
    TokenKind kind;
    double value;
    bool unread;
};

std::vector<UnreadTok> unread_toks(const std::string& text) {
    std::vector<UnreadTok> out;
    for (const QuestionToken& t : tokenize_question(text)) out.push_back({t.kind, t.value, is_unread_number(t)});
    return out;
}

bool same_toks(const std::vector<UnreadTok>& a, const std::vector<UnreadTok>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const UnreadTok& x, const UnreadTok& y) {
        return x.kind == y.kind && x.unread == y.unread && (x.value == y.value || (std::isnan(x.value) && std::isnan(y.value)));
    });
}

// Where a character goes: before, inside and after "0.4", and set apart before it.
const std::vector<std::string> kUnreadFixtures = {"Vin = {}0.4 V", "Vin = 0{}.4 V", "Vin = 0.{}4 V", "Vin = 1{}2 V",
                                                  "Vin = 0.4{} V", "Vin = {} 0.4 V", "Vin = 4e{}3 V"};

// The fixture puts its character glued before digits or a point and after no digit.
bool lone_angle_mark(const std::string& fixture) {
    const std::size_t at = fixture.find("{}");
    const char after = at + 2 < fixture.size() ? fixture[at + 2] : ' ';
    const char before = at > 0 ? fixture[at - 1] : ' ';
    return (std::isdigit(static_cast<unsigned char>(after)) || after == '.') &&
           !std::isdigit(static_cast<unsigned char>(before));
}

TEST(UnreadNumbers, EveryCharacterBesideANumberIsReadOrLeavesItUnread) {
    // Every character of the listed classes, every 61st of the rest.
    const std::vector<char32_t> swept = vo::testing::characters_beside_numbers(61, 4099);
    ASSERT_GT(swept.size(), 2500u);
    std::size_t failures = 0;
    for (char32_t c : swept) {
        for (const std::string& fixture : kUnreadFixtures) {
            const std::string text = fmt::format(fmt::runtime(fixture), utf8_char(c));
            const std::vector<QuestionToken> tokens = tokenize_question(text);
            const auto look = vo::testing::read_as_ascii().find(c);
            bool ok = true;
            if (look != vo::testing::read_as_ascii().end()) {
                // Read with its meaning: as the ASCII text it looks like.
                ok = same_toks(unread_toks(text), unread_toks(fmt::format(fmt::runtime(fixture), look->second)));
            } else if (c == 0x2220 && lone_angle_mark(fixture)) {
                // The angle mark stands after a phasor's magnitude: glued
                // before digits anywhere else, it leaves them unread.
                ok = std::any_of(tokens.begin(), tokens.end(), [](const QuestionToken& t) {
                    return is_unread_number(t) && t.unread == "\u2220";
                });
            } else if (vo::testing::is_known_symbol(c)) {
                // A symbol of its own: the numbers are those the text has with a blank in its place.
                std::vector<UnreadTok> spaced = unread_toks(fmt::format(fmt::runtime(fixture), " "));
                std::vector<UnreadTok> got = unread_toks(text);
                std::erase_if(got, [](const UnreadTok& t) { return t.kind != TokenKind::Number; });
                std::erase_if(spaced, [](const UnreadTok& t) { return t.kind != TokenKind::Number; });
                ok = same_toks(got, spaced);
            } else {
                // Unknown: no number is read, and one unread token holds the character as typed.
                const bool number = std::any_of(tokens.begin(), tokens.end(),
                                                [](const QuestionToken& t) { return t.kind == TokenKind::Number; });
                const auto held = std::find_if(tokens.begin(), tokens.end(), [&](const QuestionToken& t) {
                    return is_unread_number(t) && t.raw.find(utf8_char(c)) != std::string::npos &&
                           t.unread == utf8_char(c) && t.kind == TokenKind::Symbol && std::isnan(t.value);
                });
                ok = !number && held != tokens.end();
            }
            if (!ok && ++failures <= 20) ADD_FAILURE() << fmt::format("U+{:04X} in '{}'", static_cast<std::uint32_t>(c), text);
        }
    }
    EXPECT_EQ(failures, 0u);
}

// Signs, bounds and direction marks: the unread token as typed and what leaves it unread.
struct UnreadCase {
    std::string text;
    std::string raw;    // the unread token, as typed
    std::string cause;  // what leaves it unread
};

// The question holds no number read as one and exactly one unread number,
// written and caused as the case says; that token, or nothing.
std::optional<QuestionToken> expect_one_unread_token(const UnreadCase& c) {
    const std::vector<QuestionToken> tokens = tokenize_question(c.text);
    std::vector<const QuestionToken*> unread;
    for (const QuestionToken& t : tokens) {
        EXPECT_NE(t.kind, TokenKind::Number) << c.text << ": " << t.raw << " is read";
        if (is_unread_number(t)) unread.push_back(&t);
    }
    if (unread.size() != 1) {
        ADD_FAILURE() << c.text << ": " << unread.size() << " unread numbers";
        return std::nullopt;
    }
    EXPECT_EQ(unread.front()->raw, c.raw) << c.text;
    EXPECT_EQ(unread.front()->unread, c.cause) << c.text;
    return *unread.front();
}

TEST(UnreadNumbers, BoundsBothSignsAndDirectionMarks) {
    const std::vector<UnreadCase> cases = {
        {"Vin = -+0.4 V", "-+0.4", "-+"},
        {"Vin = +-0.4 V", "+-0.4", "+-"},
        {"Vin = +/-0.4 V", "+/-0.4", "+/-"},
        {"Vin = +/- 0.4 V", "+/- 0.4", "+/-"},
        {"Vin = \u00b1 0.4 V", "\u00b1 0.4", "\u00b1"},
        {"Vin = \u2213 0.4 V", "\u2213 0.4", "\u2213"},
        {"Vin > 0.5 V", "> 0.5", ">"},
        {"Vin<0.5 V", "<0.5", "<"},
        {"Vin >= 0.5 V", ">= 0.5", ">="},
        {"Vin \u2265 0.5 V", "\u2265 0.5", "\u2265"},
        {"Vin = \u2264-0.5 V", "\u2264-0.5", "\u2264"},
        {"0.5 < t", "0.5 <", "<"},
        {"Vin = 0.4 \u00b1 0.1 V", "0.4 \u00b1 0.1", "\u00b1"},
        {"Vin = 0.4\u2030", "0.4\u2030", "\u2030"},
        {"Vin = 0\u2264.4 V", "0\u2264.4", "\u2264"},
        {"Vin = 2\u00b3 V", "2\u00b3", "\u00b3"},
        {"Vin = \u00bd V", "\u00bd", "\u00bd"},
        {"Vin = \u0661\u0662 V", "\u0661\u0662", "\u0661"},
        {"Vin = 1\u200b000 V", "1\u200b000", "\u200b"},
        {"Vin = 5\u0301 V", "5\u0301", "\u0301"},
        {"Vin = \u0001 5 V", "\u0001 5", "\u0001"},
        {"Vin = 1e\u00ad3 V", "1e\u00ad3", "\u00ad"},
        {"R = [1, 2]\u207b", "[1, 2]\u207b", "\u207b"},
        // What a direction mark does to the text after it is not what is read.
        {"\u202eVin = 21 V", "21", "\u202e"},
        {"Vin = \u2067 21 V", "\u2067 21", "\u2067"},
    };
    for (const UnreadCase& c : cases) {
        const std::optional<QuestionToken> token = expect_one_unread_token(c);
        if (token) {
            EXPECT_EQ(token->kind, TokenKind::Symbol) << c.text;
        }
    }
}

// A known character where the grammar of a value does not give it: between
// the minus and the digits, glued before the number or after the value,
// inside the digits, or inside the word after it.
TEST(UnreadNumbers, KnownCharactersOutOfPlaceLeaveTheValueUnread) {
    const std::vector<UnreadCase> cases = {
        {"Vin = -(0.35 V).", "-(0.35 V)", "("},
        {"Vin = -'0.35 V", "-'0.35", "'"},
        {"Vin = -\u00b00.75 V", "-\u00b00.75", "\u00b0"},
        {"R1 = l.5 kohm and", "l.5", "l"},
        {"R1 = \u041e.5 kohm and", "\u041e.5", "\u041e"},
        {"Vin = %0.4 V", "%0.4", "%"},
        {"Vin = =0.4 V", "=0.4", "="},
        {"Vin = \u201c0.4 V", "\u201c0.4", "\u201c"},
        {"zeta = 0.3^5", "0.3^5", "^"},
        {"Vin = 0.4 V%", "0.4 V%", "%"},
        {"Vin = 0.4 V\u00b1 and", "0.4 V\u00b1", "\u00b1"},
        {"zeta = 0,35", "0,35", ","},
        {"at -36,87 degrees", "-36,87", ","},
        {"zeta = 0.3a5", "0.3a5", "a"},
        {"Np = 2 400, Ns", "2 400", " "},
        {"R2 = 56 k\u00adohm.", "56 k\u00adohm", "\u00ad"},
        {"Vin = -\u03fc0.75 V", "-\u03fc0.75", "\u03fc"},
        {"10-20 V", "10-20", "-"},
        // The character named is the first that touches the value, or the
        // one inside it that breaks its grammar: never the value's own sign
        // or point.
        {"Vin = A-0.45 V", "A-0.45", "A"},
        {"Vin = \u2126-0.45 V", "\u2126-0.45", "\u2126"},
        {"Vin = !-0.45 V", "!-0.45", "!"},
        {"Vin = -S.45 V", "-S.45", "S"},
        {"Vin = C0.45 V", "C0.45", "C"},
        {"Vin = -0.B45 V", "-0.B45", "B"},
        {"Vin = -0.45?5 V", "-0.45?5", "?"},
        {"WL = \u222012,", "\u222012", "\u2220"},
        {"R1 = 1%5 kohm", "1%5", "%"},
        {"Vin = 0.45 V\uff11.", "0.45 V\uff11", "\uff11"},
    };
    for (const UnreadCase& c : cases) (void)expect_one_unread_token(c);
}

// Plain numbers, ranges, exponents, angles and expressions keep their tokens.
TEST(UnreadNumbers, KnownCharactersKeepTheirNumbers) {
    const std::vector<std::pair<std::string, std::vector<double>>> cases = {
        {"Vin = \u22120.4 V", {-0.4}},
        {"Vin = \u20100.4 V", {-0.4}},
        {"Vin = \u2796 0.4 V", {-0.4}},
        {"V = 230\u22200\u00b0 V and I = 10\u2220-30\u00b0 A", {230, 0, 10, -30}},
        {"20\u00b0C", {20}},
        {"R1 = 2.2 k\u03a9, R2 = 3.3 k\u03a9", {2.2, 3.3}},
        {"tau = 47 \u00b5s", {47}},
        {"1.5e-3 s", {1.5e-3}},
        {"G(s) = 10/(s+1)", {10, 1}},
        {"Vin = 5 V \u2014 what is the output", {5}},
        // Separators: "=" or ":" after a word, clause punctuation and a blank,
        // brackets around the whole value, the end.
        {"Vin = (0.35 V). Rin=10kohm, Vin=-0.4V; I = 800 mA: what", {0.35, 10, -0.4, 800}},
        {"(R1 = 2 kohm), R2: 3 ohm!", {2, 3}},
        // A compound word, a complex number, an expression of a symbol, an
        // ordinal and a thousands group are read by the steps that know them.
        {"a 12-bit ADC, 3+4j, 2*R2 = 4 kohm, the 2nd stage, Np = 2,000", {12, 3, 4, 2, 4, 2, 2, 0}},
    };
    for (const auto& [text, values] : cases) {
        std::vector<double> got;
        for (const QuestionToken& t : tokenize_question(text)) {
            EXPECT_FALSE(is_unread_number(t)) << text << ": " << t.raw;
            if (t.kind == TokenKind::Number) got.push_back(t.value);
        }
        EXPECT_EQ(got, values) << text;
    }
}

}  // namespace
