// Every box reads a typed number by one grammar: a character of any kind put
// anywhere in a number gives the number the text means, with its sign, or a
// refusal that names the input, each judged against the true reading.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../../vo-engine/tests/typed_numbers.h"
#include "procedure_support.h"
#include "vo/json.h"
#include "vo/response.h"

namespace ee {
namespace {

using namespace vo::testing;

// A plain number box also reads a quotient of two numbers.
std::optional<double> true_plain_reading(const Typed& typed) {
    const auto ascii = as_ascii(typed, is_blank);
    if (!ascii) return std::nullopt;
    const std::size_t slash = ascii->find('/');
    if (slash == std::string::npos) return ascii_reading(*ascii, false);
    const auto trim_ascii = [](std::string s) {
        while (!s.empty() && is_blank(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
        while (!s.empty() && is_blank(static_cast<unsigned char>(s.back()))) s.pop_back();
        return s;
    };
    const auto a = ascii_reading(trim_ascii(ascii->substr(0, slash)), false);
    const auto b = ascii_reading(trim_ascii(ascii->substr(slash + 1)), false);
    if (!a || !b || *b == 0.0) return std::nullopt;
    return *a / *b;
}

// A number in an output that is a dict, by its key.
std::optional<double> dict_number(const vo::Response& r, const std::string& output, const std::string& key) {
    for (const auto& [name, value, unit] : r.values) {
        if (name != output || !value.is_object()) continue;
        for (const auto& [k, v] : value.as_object())
            if (k == key && v.is_number()) return std::strtod(std::string(v.number_text()).c_str(), nullptr);
    }
    return std::nullopt;
}

std::optional<double> si_of(const vo::Response& r, const std::string& name) {
    for (const auto& [n, x] : r.si)
        if (n == name) return x;
    return std::nullopt;
}

std::optional<double> output_of(const vo::Response& r, const std::string& name) {
    const double x = proc_test::response_number(r, name);
    if (std::isnan(x)) return std::nullopt;
    return x;
}

// A kind of box: the request that holds the typed text, the input it names,
// the number the answer shows for it, and that number for a true reading.
struct Box {
    const char* kind;
    std::vector<const char*> named_by;  // words of which a refusal holds one
    bool commas_part = false;            // a comma or semicolon makes another entry
    std::function<vo::Response(const std::string&)> compute;
    std::function<std::optional<double>(const vo::Response&)> shown;
    std::function<std::optional<double>(const Typed&)> reading;
    std::function<double(double)> expected;
};

vo::Input in(const char* name, const std::string& text) { return {name, vo::InputValue::text(text)}; }

const std::vector<Box>& boxes() {
    static const std::vector<Box> all = {
        {"a value with its unit", {"Vin"}, false,
         [](const std::string& t) {
             return proc_test::compute("voltage_divider", {in("Vin", t + " V"), in("R1", "1 kohm"), in("R2", "1 kohm")});
         },
         [](const vo::Response& r) { return si_of(r, "Vin"); },
         [](const Typed& t) { return true_reading(t, false); }, [](double x) { return x; }},
        {"a plain number", {"real"}, false,
         [](const std::string& t) { return proc_test::compute("rectangular_to_polar", {in("real", t), in("imag", "1")}); },
         [](const vo::Response& r) { return si_of(r, "real"); }, true_plain_reading, [](double x) { return x; }},
        {"a list", {"V"}, true,
         [](const std::string& t) {
             return proc_test::compute("summing_amplifier", {in("V", t + ", 0"), in("R", "1, 1"), in("Rf", "1 ohm")});
         },
         [](const vo::Response& r) { return output_of(r, "Vout"); },
         [](const Typed& t) { return true_reading(t, false); }, [](double x) { return -x; }},
        {"a matrix", {"A"}, true,
         [](const std::string& t) {
             return proc_test::compute("nodal_voltages", {in("A", "[[1, " + t + "], [0, 1]]"), in("b", "1, 1")});
         },
         [](const vo::Response& r) { return output_of(r, "first"); },
         [](const Typed& t) { return true_reading(t, false); }, [](double x) { return 1.0 - x; }},
        {"a whole number", {"value", "does not fit"}, false,
         [](const std::string& t) { return proc_test::compute("twos_complement_encode", {in("value", t), in("bits", "16")}); },
         [](const vo::Response& r) { return output_of(r, "unsigned"); },
         [](const Typed& t) -> std::optional<double> {
             const auto x = true_reading(t, true);
             if (!x || *x != std::trunc(*x) || std::fabs(*x) > 32767) return std::nullopt;
             return x;
         },
         [](double x) { return x < 0 ? x + 65536 : x; }},
        {"a netlist value", {"netlist"}, false,
         [](const std::string& t) {
             return proc_test::compute("dc_node_voltages", {in("netlist", "V1 1 0 " + t + "; R1 1 0 1000")});
         },
         [](const vo::Response& r) { return dict_number(r, "node_voltages", "1"); },
         [](const Typed& t) -> std::optional<double> {
             // A netlist parts its elements at ";" and line feeds, and an
             // element may end in a full stop, as a sentence does.
             Typed element = t;
             if (!element.empty() && (element.back() == ';' || element.back() == '\n')) element.pop_back();
             for (const char32_t c : element)
                 if (c == ';' || c == '\n') return std::nullopt;
             while (!element.empty() && is_blank(element.back())) element.pop_back();
             while (!element.empty() && element.back() == '.') element.pop_back();
             return true_reading(element, true);
         },
         [](double x) { return x; }},
    };
    return all;
}

// A comma or semicolon in an entry of a list or a matrix makes another entry,
// which the procedure counts: such a text is no test of the number grammar.
bool parts_entries(const Box& box, const Typed& typed) {
    return box.commas_part && typed.find_first_of(U",;") != Typed::npos;
}

bool expect_true_reading(const Box& box, const Typed& typed) {
    if (parts_entries(box, typed)) return true;
    const std::string text = utf8(typed);
    const vo::Response r = box.compute(text);
    const auto reading = box.reading(typed);
    std::string codes;
    for (const char32_t c : typed) codes += fmt::format(" U+{:04X}", static_cast<std::uint32_t>(c));
    SCOPED_TRACE(fmt::format("{}: '{}' ({})", box.kind, text, codes));
    if (reading) {
        const auto shown = box.shown(r);
        EXPECT_EQ(r.outcome, "SOLVED") << r.message;
        EXPECT_EQ(shown, box.expected(*reading));
        return r.outcome == "SOLVED" && shown == box.expected(*reading);
    }
    const bool named = std::any_of(box.named_by.begin(), box.named_by.end(),
                                   [&](const char* word) { return r.message.find(word) != std::string::npos; });
    EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
    EXPECT_TRUE(named) << r.message;
    return r.outcome == "INVALID_INPUT" && named;
}

TEST(TypedValueGrammar, EveryCharacterAtEveryPlaceOfANumberInEveryBox) {
    const std::vector<char32_t> characters = sampled_characters();
    const Typed decimal = U"-12.5e-3";
    const Typed whole = U"-125";
    for (const Box& box : boxes()) {
        const Typed& number = std::string_view(box.kind) == "a whole number" ? whole : decimal;
        int wrong = 0;
        for (const char32_t c : characters)
            for (const Typed& typed : texts_with(number, c))
                if (!expect_true_reading(box, typed) && ++wrong > 10) break;
    }
}

// The signs, exponents, separators and blanks the issue met, each with its
// one reading in every box that takes a number.
TEST(TypedValueGrammar, SignsExponentsAndSeparatorsReadAlike) {
    const std::vector<Typed> texts = {
        U"\u22120.4", U"\u20130.4", U"\u20140.4", U"1_000", U"4.7e\u22126", U"1.2e\u22121", U"\u2212\u200912",
        U"\u2212 0.4", U"- 0.4", U"+0.4", U"1__0", U"_1", U"1_", U"1e1_0", U"1,000", U"1,0", U"0,500",
        U"\u00a00.25\u3000", U"0.2\u00a05", U"1.e2", U".5", U"5.", U"\u2212.5e\u22121", U"\u2013\u22125",
        U"12,345.5", U"1,2345", U"\uff0d5", U"\u22125\u2212", U"\u2212\u2212" U"5", U"e5", U"1e", U"1e\u2212",
    };
    for (const Box& box : boxes())
        for (const Typed& t : texts) expect_true_reading(box, t);
}

// A list parted by commas or semicolons refuses an entry with a blank inside
// it, naming that entry; a list parted by blanks alone reads each number.
TEST(TypedValueGrammar, ABlankInsideAListEntryIsRefusedByName) {
    struct Case {
        const char* text;
        std::optional<double> sum;  // none: refused, naming `entry`
        const char* entry;
    };
    const Case cases[] = {
        {"100, 2 20, 330", {}, "'2 20'"},
        {"100; 2 20; 330", {}, "'2 20'"},
        {"[100, 2\u00a020, 330]", {}, "'2"},
        {"1\u202f000, 2\u202f200", {}, "'1"},
        {"100 ,20 , 330", 450, ""},
        {"100 20 330", 450, ""},
        {"[100 20 330]", 450, ""},
        {"100, 20, 330", 450, ""},
        {"100,20,330", 450, ""},
        {"\u2212100, 200, 350", {}, "positive"},  // read, and refused as negative
        {"100, 20, 3 30", {}, "'3 30'"},
        {"1 00, 20, 330", {}, "'1 00'"},
    };
    for (const Case& c : cases) {
        const vo::Response r = proc_test::compute("series_resistance", {in("R", c.text)});
        SCOPED_TRACE(c.text);
        if (c.sum) {
            ASSERT_EQ(r.outcome, "SOLVED") << r.message;
            EXPECT_EQ(proc_test::response_number(r, "equivalent"), *c.sum);
        } else {
            EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
            EXPECT_NE(r.message.find(c.entry), std::string::npos) << r.message;
        }
    }
    const vo::Response routh = proc_test::compute("routh_hurwitz", {in("coefficients", "1, 2, 3\u00a04, 5")});
    EXPECT_EQ(routh.outcome, "INVALID_INPUT");
    EXPECT_NE(routh.message.find("the entry '3"), std::string::npos) << routh.message;
    const vo::Response matrix = proc_test::compute("nodal_voltages", {in("A", "[[1, 0 5], [0, 1]]"), in("b", "1, 1")});
    EXPECT_EQ(matrix.outcome, "INVALID_INPUT");
    EXPECT_NE(matrix.message.find("the entry '0 5'"), std::string::npos) << matrix.message;
}

// A value with an SI prefix is judged on its SI value: past the doubles as
// typed is no fault when the prefix brings it back, and below them neither.
TEST(TypedValueGrammar, TheSIValueDecides) {
    struct Case {
        const char* tau;
        std::optional<double> si;  // none: refused
    };
    const Case cases[] = {
        {"1.7976931348623159e308 ms", 1.7976931348623159e305},
        {"1e310 ms", 1e307},
        {"1e311 us", 1e305},
        {"\u22121e310 ms", {}},  // read, and refused as a negative time constant
        {"1e-310 ks", 1e-307},
        {"1e-305 ms", {}},
        {"3e-305 ms", 3e-308},
        {"1e400 ms", {}},
        {"1e309 s", {}},
        {"2e305 ks", {}},
        {"1e-310 ms", {}},
    };
    for (const Case& c : cases) {
        const vo::Response r = proc_test::compute(
            "first_order_transient", {in("V0", "0 V"), in("Vf", "1 V"), in("tau", c.tau), in("t", "0 s")});
        SCOPED_TRACE(c.tau);
        if (c.si) {
            EXPECT_EQ(si_of(r, "tau"), *c.si) << r.outcome << " " << r.message;
        } else {
            EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
            EXPECT_NE(r.message.find("tau"), std::string::npos) << r.message;
        }
    }
}

}  // namespace
}  // namespace ee
