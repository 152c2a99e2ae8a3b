#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "vo/defect.h"
#include "vo/json.h"

namespace {

using vo::Json;

struct RoundTrip {
    std::string text;
    std::string dumped;
};

// Reading then writing keeps every number text, member order, duplicate key and
// character; only whitespace and escapes that need none change.
TEST(Json, RoundTrips) {
    const RoundTrip cases[] = {
        {"1.50", "1.50"},
        {"-0", "-0"},
        {"-0.0", "-0.0"},
        {"1e400", "1e400"},  // beyond double: the text is all that is kept
        {"-1E+400", "-1E+400"},
        {"1e-400", "1e-400"},
        {"[0.1e309,2.5E-3,100]", "[0.1e309,2.5E-3,100]"},
        // Exponents beyond double where the text is looked at in blocks: at the end of the
        // first sixteen bytes, and at the end of an eight-byte word after them.
        {"[0,0,0,0,0,0,11e400]", "[0,0,0,0,0,0,11e400]"},
        {"[0,0,0,0,0,0,11E+400]", "[0,0,0,0,0,0,11E+400]"},
        {"[0,0,0,0,0,0,0,0,0,0,11e400]", "[0,0,0,0,0,0,0,0,0,0,11e400]"},
        {std::string(400, '7'), std::string(400, '7')},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {" { \"a\" : 1 ,\n\t\"b\" : [ true , null ] }\r\n", R"({"a":1,"b":[true,null]})"},
        {R"({"k":1,"k":2,"j":3,"k":{"k":4}})", R"({"k":1,"k":2,"j":3,"k":{"k":4}})"},
        {R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\/\b\f\n\r\t"])"},
        {R"("\u0041\u001F\u007f\u0000")", "\"A\\u001f\x7f\\u0000\""},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {R"("\u00e9\u20AC\ud83d\ude00")", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\"\xF4\x8F\xBF\xBF\"", "\"\xF4\x8F\xBF\xBF\""},  // U+10FFFF, the last code point
        {R"({"\u00e9":"x","":""})", "{\"\xC3\xA9\":\"x\",\"\":\"\"}"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"\"\"", "\"\""},
        {"0", "0"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[[],{},[[]],{\"a\":[]}]", "[[],{},[[]],{\"a\":[]}]"},
    };
    for (const RoundTrip& c : cases) {
        auto parsed = vo::parse_json(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(parsed->dump(), c.dumped) << c.text;
        auto again = vo::parse_json(parsed->dump());
        ASSERT_TRUE(again) << c.text;
        EXPECT_EQ(*again, *parsed) << c.text;
    }
}

// find() gives the first of duplicate keys; the rest stay in the object.
TEST(Json, DuplicateKeysKeptInOrder) {
    auto j = vo::parse_json(R"({"k":1,"x":null,"k":2})");
    ASSERT_TRUE(j);
    ASSERT_NE(j->find("k"), nullptr);
    EXPECT_EQ(j->find("k")->number_text(), "1");
    EXPECT_EQ(j->find("absent"), nullptr);
    EXPECT_EQ(Json::array().find("k"), nullptr);  // a lookup in anything but an object finds nothing
    EXPECT_EQ(Json::string("k").find("k"), nullptr);
    const Json::Object& members = j->as_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[2].first, "k");
    EXPECT_EQ(members[2].second.number_text(), "2");
}

struct BadText {
    std::string what;
    std::string text;
    std::size_t offset;
    std::string message;
};

// Every malformed text is an error with words and the offset where reading stopped.
TEST(Json, RejectsBadText) {
    const std::string deep_open(100000, '[');
    const BadText cases[] = {
        {"empty", "", 0, "The document is empty."},
        {"only spaces", " \n\t ", 4, "The document is empty."},
        {"truncated array", "[1,2", 4, "Missing a comma or ']' after an array element."},
        {"truncated member", R"({"a":)", 5, "Invalid value."},
        {"truncated key", R"({"a)", 3, "Missing a closing quotation mark in string."},
        {"truncated string", R"(["abc)", 5, "Missing a closing quotation mark in string."},
        {"truncated literal", "tru", 3, "Invalid value."},
        {"truncated escape", R"("\u00)", 1, "Incorrect hex digit after \\u escape in string."},
        {"truncated exponent", "1e", 2, "Miss exponent in number."},
        {"trailing value", "[1] [2]", 4, "The document root must not be followed by other values."},
        {"trailing word", "1 x", 2, "The document root must not be followed by other values."},
        {"trailing brace", "{}}", 2, "The document root must not be followed by other values."},
        {"trailing NUL", std::string("1\0", 2), 1, "The document root must not be followed by other values."},
        {"bad byte", "\"a\xFF\"", 2, "Invalid encoding in string."},
        {"continuation byte", "\"\x80\"", 1, "Invalid encoding in string."},
        {"overlong NUL", "\"ab\xC0\x80\"", 3, "Invalid encoding in string."},
        {"raw surrogate", "\"\xED\xA0\x80\"", 1, "Invalid encoding in string."},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", 1, "Invalid encoding in string."},
        {"cut sequence", "\"\xE2\x82\"", 1, "Invalid encoding in string."},
        {"cut at end", "\"\xE2\x82", 1, "Invalid encoding in string."},
        {"bad byte in key", "{\"\xFE\":1}", 2, "Invalid encoding in string."},
        {"bad byte outside", "\xEF\xBB\xBF{}", 0, "Invalid value."},
        {"lone high surrogate", R"("\ud800")", 1, "The surrogate pair in string is invalid."},
        {"high then letter", R"("\ud800\u0041")", 1, "The surrogate pair in string is invalid."},
        {"lone low surrogate", R"(["ab\udc00"])", 4, "The surrogate pair in string is invalid."},
        {"lone low after pair", R"("\ud83d\ude00\uDFFF")", 13, "The surrogate pair in string is invalid."},
        {"lone low after escapes", R"("\\\"\n\udc00")", 7, "The surrogate pair in string is invalid."},
        {"lone low in key", R"({"x":1,"\udc00":1})", 8, "The surrogate pair in string is invalid."},
        {"lone low alone", R"("\udc00")", 1, "The surrogate pair in string is invalid."},
        {"lone low far in", R"(["0123456789abcdefghij\udc00"])", 22, "The surrogate pair in string is invalid."},
        {"leading zero", "01", 1, "The document root must not be followed by other values."},
        {"bare fraction", "1.", 2, "Miss fraction part in number."},
        {"leading point", ".5", 0, "Invalid value."},
        {"plus sign", "+1", 0, "Invalid value."},
        {"lone minus", "-", 1, "Invalid value."},
        {"NaN", "NaN", 0, "Invalid value."},
        {"Infinity", "[-Infinity]", 2, "Invalid value."},
        {"trailing comma", "[1,]", 3, "Invalid value."},
        {"trailing member comma", R"({"a":1,})", 7, "Missing a name for object member."},
        {"comment", "[1]//", 3, "The document root must not be followed by other values."},
        {"single quotes", "'a'", 0, "Invalid value."},
        {"raw tab in string", "\"a\tb\"", 2, "Invalid escape character in string."},
        {"unknown escape", R"("\x")", 1, "Invalid escape character in string."},
        {"key not a string", "{1:2}", 1, "Missing a name for object member."},
        {"missing colon", R"({"a" 1})", 5, "Missing a colon after a name of object member."},
        {"unclosed 100,000 deep", deep_open, 100000, "Invalid value."},
        {"closing bracket first", " ]", 1, "The document is empty."},
        {"closing brace first", "}", 0, "The document is empty."},
        {"comma first", ",1", 0, "The document is empty."},
        {"colon first", "\n:", 1, "The document is empty."},
    };
    for (const BadText& c : cases) {
        auto parsed = vo::parse_json(c.text);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error().offset, c.offset) << c.what;
        EXPECT_EQ(parsed.error().message, c.message) << c.what;
    }
}

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1.50";
    text.append(depth, '}');
    return text;
}

// Shallow texts and deep ones are read by different means: every error reads the same
// at every depth, around the depth where the means change (256 brackets) and far past it.
TEST(Json, ErrorsReadTheSameAtEveryDepth) {
    struct Case {
        const char* what;
        std::string_view open;  // one level; the text is open * depth + inner + close * depth
        std::string_view inner;
        std::string_view close;
        std::size_t into_inner;  // the error's offset past the last open
        const char* message;
    };
    const Case cases[] = {
        {"bad token", "[", "x", "]", 0, "Invalid value."},
        {"missing comma", "[", "1 2", "]", 2, "Missing a comma or ']' after an array element."},
        {"trailing comma", "[", "1,", "]", 2, "Invalid value."},
        {"unclosed", "[", "1", "", 1, "Missing a comma or ']' after an array element."},
        {"key not a string", R"({"a":)", "{1:1}", "}", 1, "Missing a name for object member."},
        {"missing colon", R"({"a":)", R"({"b" 1})", "}", 5, "Missing a colon after a name of object member."},
        {"missing member comma", R"({"a":)", R"({"b":1 "c":2})", "}", 7,
         "Missing a comma or '}' after an object member."},
        {"closer as a value", R"({"a":)", "]", "}", 0, "Invalid value."},
        {"unclosed object", R"({"a":)", "{", "", 1, "Missing a name for object member."},
        {"bad escape", "[", R"("\x")", "]", 1, "Invalid escape character in string."},
        {"lone low surrogate", "[", R"("\udc00")", "]", 1, "The surrogate pair in string is invalid."},
        {"cut fraction", "[", "1.", "]", 2, "Miss fraction part in number."},
        {"bad byte", "[", "\"\xFF\"", "]", 1, "Invalid encoding in string."},
    };
    for (const Case& c : cases) {
        for (const std::size_t depth : {1, 2, 254, 255, 256, 257, 1000}) {
            std::string text;
            for (std::size_t i = 0; i < depth; ++i) text += c.open;
            text += c.inner;
            for (std::size_t i = 0; i < depth; ++i) text += c.close;
            const auto parsed = vo::parse_json(text);
            ASSERT_FALSE(parsed) << c.what << " at depth " << depth;
            EXPECT_EQ(parsed.error().offset, depth * c.open.size() + c.into_inner) << c.what << " at depth " << depth;
            EXPECT_EQ(parsed.error().message, c.message) << c.what << " at depth " << depth;
        }
    }
    for (const std::size_t depth : {255, 256, 257}) {
        EXPECT_TRUE(vo::parse_json(nested_arrays(depth))) << depth;
        EXPECT_TRUE(vo::parse_json(nested_objects(depth))) << depth;
    }
}

// Depth costs heap, not stack: reading, writing, copying, comparing and destroying
// a value nested 100,000 deep all work (on the default 8 MiB stack).
TEST(Json, DeepNesting) {
    for (const std::string& text : {nested_arrays(100000), nested_objects(100000)}) {
        auto parsed = vo::parse_json(text);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->dump(), text);
        Json copy = *parsed;
        EXPECT_EQ(copy, *parsed);
        Json assigned;
        assigned = copy;
        EXPECT_EQ(assigned, *parsed);
        assigned = Json::null();  // drops the deep tree
        EXPECT_TRUE(assigned.is_null());
    }
    // Differs only at the bottom.
    auto a = vo::parse_json(nested_objects(100000));
    std::string other = nested_objects(100000);
    other.replace(other.find("1.50"), 4, "1.5 ");
    auto b = vo::parse_json(other);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

// A reader of outside text stops at the value past its limit, wherever it
// stands; containers count as values too. Without limits nothing changes.
TEST(Json, LimitsStopAHugeTextWhileReading) {
    const auto list_of = [](std::size_t n) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) text += i ? ",7" : "7";
        return text + "]";
    };
    const vo::JsonLimits limits{100};
    EXPECT_TRUE(vo::parse_json(list_of(99), limits));
    const auto refused = vo::parse_json(list_of(100), limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The text holds more than 100 values.");
    const std::string huge = list_of(1'000'000);
    const auto stopped = vo::parse_json(huge, limits);
    ASSERT_FALSE(stopped);
    EXPECT_LT(stopped.error().offset, 1000u) << "the rest of the list is never read";
    EXPECT_FALSE(vo::parse_json(R"({"a": [[1, 2], [3, 4]], "b": )" + list_of(95) + "}", limits));
    EXPECT_TRUE(vo::parse_json(huge));
}

// The text is refused just past the scalar over the limit, a string's escapes included,
// or at the bracket of the container over it.
TEST(Json, LimitErrorStandsJustPastTheValueOverIt) {
    struct Case {
        std::string text;
        std::size_t offset;
    };
    const Case cases[] = {
        {R"(["a","b\"c","d\u0041e"])", 22},
        {R"(["a", "b", "")", 13},
        {R"([1,2,-3.5e7])", 11},
        {R"([1,2,null])", 9},
        {R"([1,2,true])", 9},
        {R"([1,2,[]])", 5},
        {R"({"a":1,"b":2,"c":{}})", 17},
        {std::string(300, '['), 3},  // deep texts are read by other means
    };
    for (const Case& c : cases) {
        const auto refused = vo::parse_json(c.text, vo::JsonLimits{3});
        ASSERT_FALSE(refused) << c.text;
        EXPECT_EQ(refused.error().message, "The text holds more than 3 values.") << c.text;
        EXPECT_EQ(refused.error().offset, c.offset) << c.text;
    }
}

// A deep tree built in code dies without recursion too.
TEST(Json, DeepValueBuiltInCode) {
    Json root = Json::array();
    for (int i = 0; i < 100000; ++i) {
        Json outer = Json::array();
        outer.push(std::move(root));
        root = std::move(outer);
    }
    EXPECT_EQ(root.dump().size(), 2u * 100001u);
}

struct Equality {
    std::string a;
    std::string b;
    bool equal;
};

// Equality is structural over the text as written.
TEST(Json, Equality) {
    const Equality cases[] = {
        {"1.0", "1", false},  // number texts, not values
        {"1", "1", true},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},  // member order counts
        {R"({"a":1,"a":1})", R"({"a":1})", false},
        {R"([1,[2,{"x":null}]])", R"([1,[2,{"x":null}]])", true},
        {R"([1,[2,{"x":null}]])", R"([1,[2,{"x":false}]])", false},
        {R"("1")", "1", false},
        {"[]", "{}", false},
        {"[[]]", "[[],[]]", false},
    };
    for (const Equality& c : cases) {
        auto a = vo::parse_json(c.a);
        auto b = vo::parse_json(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(*a == *b, c.equal) << c.a << " vs " << c.b;
    }
}

// Numbers made from floats use the shortest text that reads back; non-finite is null.
TEST(Json, NumbersFromCode) {
    const std::pair<Json, std::string> cases[] = {
        {Json::number(0.1), "0.1"},
        {Json::number(100.0), "100.0"},
        {Json::number(1e16), "1e+16"},
        {Json::number(-0.0), "-0.0"},
        {Json::number(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Json::number(-std::numeric_limits<double>::infinity()), "null"},
        {Json::number(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json::number(3), "3"},
        {Json::number(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json::number(std::string("1.50")), "1.50"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.dump(), text);
}

TEST(Json, BuildAndDump) {
    Json j = Json::object();
    j.set("outcome", Json::string("SOLVED"));
    j.set("values", Json::array({Json::number(std::int64_t{1}), Json::boolean(false), Json::null()}));
    j.set("empty", Json::object());
    j.as_object()[1].second.push(Json::string("a\"b"));
    EXPECT_EQ(j.dump(), R"({"outcome":"SOLVED","values":[1,false,null,"a\"b"],"empty":{}})");
    EXPECT_EQ(j.find("outcome")->as_string(), "SOLVED");
}

// Asking a value for the wrong kind is a program defect, not a user error.
TEST(Json, WrongKindIsDefect) {
    EXPECT_THROW((void)Json::null().as_bool(), vo::Defect);
    EXPECT_THROW((void)Json::string("1").number_text(), vo::Defect);
    EXPECT_THROW((void)Json::array().as_object(), vo::Defect);
    EXPECT_THROW((void)Json::number(1).as_string(), vo::Defect);
    EXPECT_THROW(Json::object().push(Json()), vo::Defect);
    EXPECT_THROW(Json::array().set("k", Json()), vo::Defect);
}

// Control characters are escaped, the short forms where JSON has them; all else stands.
TEST(Json, StringEscaping) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\xCE\xA9 \xF0\x9F\x98\x80", "\"\xCE\xA9 \xF0\x9F\x98\x80\""},
    };
    for (const auto& [raw, literal] : cases) {
        std::string out = "x";
        vo::append_json_string(out, raw);
        EXPECT_EQ(out, "x" + literal);
    }
}

// Stray bytes never make the written text unreadable: each ill-formed run is U+FFFD.
TEST(Json, IllFormedUtf8IsWrittenAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE2\x88", r},                        // truncated three-byte sequence
        {"\xE2\x88x", r + "x"},
        {"\xC0\xAF", r + r},                    // overlong
        {"\xED\xA0\x80", r + r + r},            // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},   // beyond U+10FFFF
        {"\x80\xCE\xA9", r + "\xCE\xA9"},
        {"\xF0\x9F\x98", r},
        {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},  // well formed, kept
    };
    for (const auto& [raw, written] : cases) {
        std::string out;
        vo::append_json_string(out, raw);
        EXPECT_EQ(out, "\"" + written + "\"");
        const Json value = Json::object({{raw, Json::string(raw)}});
        const auto back = vo::parse_json(value.dump());
        ASSERT_TRUE(back.has_value()) << value.dump();
        EXPECT_EQ(back->as_object()[0].second.as_string(), written);
    }
}

// Writing into a buffer gives exactly the text append_json_string appends, wherever a
// byte that needs a look stands: in the words copied whole, in the overlapping last word,
// in a short text's halves. Plain texts only are written by the plain writer.
TEST(Json, StringWrittenInPlaceMatchesAppended) {
    const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", "\xCE\xA9",
                                    "\xFF", "\xE2\x88", "\xF0\x9F\x98\x80", "\xED\xA0\x80", " ", "~"};
    std::vector<std::string> texts = {"", "ohm", "SOLVED", "Wye-to-delta (T-to-Pi) resistor transformation"};
    for (std::size_t length = 1; length <= 40; ++length)
        for (const std::string& special : specials)
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text.replace(at, 1, special);
                texts.push_back(std::move(text));
            }
    for (const std::string& text : texts) {
        std::string appended;
        vo::append_json_string(appended, text);
        std::string room(vo::json_string_room(text.size()), '\0');
        char* end = vo::write_json_string(room.data(), text);
        EXPECT_EQ(std::string(room.data(), end), appended);

        std::string plain_room(text.size() + 2, '\0');
        char* plain_end = vo::write_plain_json_string(plain_room.data(), text);
        const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
        });
        if (plain) {
            ASSERT_NE(plain_end, nullptr) << appended;
            EXPECT_EQ(std::string(plain_room.data(), plain_end), appended);
        } else {
            EXPECT_EQ(plain_end, nullptr) << "a text with an escape or a high byte is left to the full writer";
        }
    }
}

// A number made from a float keeps it; one read from text or made from an integer does not.
// Numbers are equal by their text alone.
TEST(Json, NumberKeepsTheFloatItWasWrittenFrom) {
    for (double x : {17.5, 0.1 + 0.2, 5e-324, -0.0, 1e16, 1e-7, -1.7976931348623157e308})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*Json::number(x).number_written_from()), std::bit_cast<std::uint64_t>(x));
    EXPECT_FALSE(Json::number(std::string("17.5")).number_written_from());
    EXPECT_FALSE(Json::number(3).number_written_from());
    EXPECT_FALSE(vo::parse_json("17.5")->number_written_from());
    EXPECT_EQ(Json::number(17.5), *vo::parse_json("17.5"));
    EXPECT_NE(Json::number(17.5), *vo::parse_json("17.50"));
}

// A number's text is the same whether it is kept inline or on the heap, through every
// copy, move and assignment, and numbers stay equal by their texts.
TEST(Json, NumberTextsOfEveryLengthSurviveCopyAndMove) {
    const std::string digits = "12345678901234567890123456789012345678901234567890";
    for (std::size_t n : {1, 16, 17, 31, 32, 33, 50}) {
        const std::string text = digits.substr(0, n);
        const std::string other = "-" + digits.substr(0, n);
        const Json made = Json::number(text);
        const auto read = vo::parse_json(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->number_text(), text);
        EXPECT_EQ(made, *read) << text;
        Json copy = made;
        EXPECT_EQ(copy.number_text(), text);
        Json moved = std::move(copy);
        EXPECT_EQ(moved.number_text(), text);
        Json target = Json::number(other);
        target = made;
        EXPECT_EQ(target.number_text(), text);
        target = Json::number(other);
        EXPECT_EQ(target.number_text(), other);
        EXPECT_NE(target, made);
        target = std::move(moved);
        EXPECT_EQ(target.number_text(), text);
        EXPECT_EQ(Json::array({made, Json::number(other)}).dump(), "[" + text + "," + other + "]");
    }
}

}  // namespace
