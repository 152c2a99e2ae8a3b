#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vo/response.h"
#include "vo/text.h"

namespace vo {
namespace {

// An input value in words, exact: floats by their bits, so -0.0 and NaN compare too.
std::string describe(const InputValue& v) {
    if (v.is_text()) return "text " + v.as_text();
    if (v.is_int()) return fmt::format("int {}", v.as_int());
    if (v.is_float()) return fmt::format("float {:#x}", std::bit_cast<std::uint64_t>(v.as_float()));
    return "json " + v.as_json().dump();
}

std::string describe(const RequestParts& p) {
    std::string out = "key " + p.key + "\n";
    for (const Input& in : p.inputs) out += "input " + in.name + " = " + describe(in.value) + "\n";
    out += p.target ? "target " + *p.target + "\n" : "no target\n";
    out += p.budget ? fmt::format("budget {}\n", *p.budget) : "no budget\n";
    out += p.ms ? fmt::format("ms {:#x}\n", std::bit_cast<std::uint64_t>(*p.ms)) : "no ms\n";
    return out;
}

// The tree's reading of a request, the reference for the reader: each member counts where
// it first occurs, and only when it is of the kind that carries it.
RequestParts parts_of(const Json& request) {
    RequestParts parts;
    if (!request.is_object()) return parts;
    if (const Json* key = request.find("key"); key && key->is_string()) parts.key = key->as_string();
    if (const Json* inputs = request.find("inputs"); inputs && inputs->is_object()) {
        for (const auto& [name, value] : inputs->as_object()) parts.inputs.push_back({name, input_value_from_json(value)});
    } else if (inputs && inputs->is_array()) {
        for (const Json& item : inputs->as_array()) {
            Input in{"", InputValue::json(Json::null())};
            if (item.is_array() && !item.as_array().empty() && item.as_array()[0].is_string())
                in.name = item.as_array()[0].as_string();
            if (item.is_array() && item.as_array().size() >= 2) in.value = input_value_from_json(item.as_array()[1]);
            parts.inputs.push_back(std::move(in));
        }
    }
    if (const Json* target = request.find("target"); target && target->is_string()) parts.target = target->as_string();
    // A budget is written in digits only and fits 64 bits; ms is any finite number.
    if (const Json* budget = request.find("budget"); budget && budget->is_number()) {
        const std::string_view t = budget->number_text();
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (error == std::errc() && end == t.data() + t.size() && t.front() != '-') parts.budget = n;
    }
    if (const Json* ms = request.find("ms"); ms && ms->is_number()) {
        const double d = text::json_number_to_double(ms->number_text());
        if (std::isfinite(d)) parts.ms = d;
    }
    return parts;
}

std::string fingerprint_of(const Json& request) {
    std::string out = "[";
    for (const std::string_view key : {"key", "inputs", "target"}) {
        const Json* m = request.is_object() ? request.find(key) : nullptr;
        out += m ? m->dump() : "null";
        out += key == "target" ? "]" : ",";
    }
    return out;
}

// Whether the request holds no member but its own.
bool bare(const Json& request) {
    if (!request.is_object()) return false;
    for (const auto& [name, value] : request.as_object())
        if (name != "key" && name != "inputs" && name != "target" && name != "budget" && name != "ms") return false;
    return true;
}

// What the tree makes of a text: its parts and fingerprint, or its error.
std::string tree_reading(std::string_view text) {
    const auto request = parse_request_json(text);
    if (!request) return fmt::format("error at {}: {}", request.error().offset, request.error().message);
    return describe(parts_of(*request)) + "fingerprint " + fingerprint_of(*request);
}

std::string text_reading(std::string_view text) {
    std::string fingerprint;
    const auto parts = read_request_text(text, &fingerprint);
    if (!parts) return fmt::format("error at {}: {}", parts.error().offset, parts.error().message);
    return describe(*parts) + "fingerprint " + fingerprint;
}

// The reading without a fingerprint asked for, and the fingerprint then left out of `with`.
std::string unprinted_reading(std::string_view text) {
    const auto parts = read_request_text(text);
    if (!parts) return fmt::format("error at {}: {}", parts.error().offset, parts.error().message);
    return describe(*parts);
}
std::string unprinted(const std::string& with) { return with.substr(0, with.find("fingerprint ")); }

std::string repeat(std::string_view piece, std::size_t n, std::string_view separator = ",") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += separator;
        out += piece;
    }
    return out;
}

// A plain request whose input `R` has the string content `s` (written as it stands).
std::string with_input(std::string_view s) {
    return "{\"key\":\"k\",\"inputs\":{\"R\":\"" + std::string(s) + "\"},\"target\":null}";
}

std::vector<std::string> cases() {
    std::vector<std::string> c = {
        // The shapes the desktop and the worked examples send.
        R"({"key":"wye_to_delta","inputs":{"Ra":"10 ohm","Rb":"20 ohm","Rc":"30 ohm"},"target":"Rab"})",
        R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000"},"target":null})",
        " {\n\t\"target\" : \"V\" ,\r\n \"inputs\" : { \"R\" : \"10 ohm\" , \"I\" : 2 } , \"key\" : \"ohm\" } \n",
        "{\"inputs\":{\"a b\" :\t\"c : d , e\" ,\"f\":null,\"g\":\ntrue\r,\"h\":false ,\"i\":-1.5e-7}}",
        R"({})",
        R"({"key":"k"})",
        R"({"inputs":{}})",
        R"({"inputs":[]})",
        R"({"key":"","inputs":{"":""},"target":""})",
        R"({"key":"k","inputs":{"a":"x"},"budget":12,"ms":0.5,"target":"t"})",
        "{\"key\":\"k\x7f\",\"inputs\":{\"~\":\" !#$%&'()*+,-./:;<=>?@[]^_`{|}~\"}}",
        // Numbers short and long, with exponents of every size.
        R"({"inputs":{"a":1e99,"b":-1E-99,"c":1e+05,"d":12345678901234567890123456789012}})",
        R"({"inputs":{"a":1e100}})",
        R"({"inputs":{"a":1e-100}})",
        R"({"inputs":{"a":1e005}})",
        R"({"inputs":{"a":123456789012345678901234567890123}})",
        R"({"budget":1e100,"ms":1e-100})",
        // Inputs of every kind; arrays, objects, Booleans and null are kept as JSON.
        R"({"key":"k","inputs":{"a":null,"b":true,"c":false,"d":[1,2.50,"x",[],{}],"e":{"b":1,"a":{"c":[null]}},"f":{},"g":[]}})",
        R"({"key":"k","inputs":{"R":1,"R":"2","R":[3]}})",  // inputs keep every duplicate, in order
        R"({"inputs":[["R","10 ohm"],["C"],5,{"a":1},[1,"x"],[],["N",[1,[2,{"k":[3]}]],"extra",[4,{"z":0}]],[{"n":1},2],[null,null],["L",{"q":[true]}]]})",
        R"({"inputs":[[["x"],1],["S","t",{"skip":[1,2]}],"s",null,true,[]]})",
        // Numbers at the edges of Int and Float.
        R"({"inputs":{"a":0,"b":-0,"c":3,"d":3.0,"e":3e0,"f":1E2,"g":-0.0,"h":0e-5}})",
        R"({"inputs":{"a":9223372036854775807,"b":9223372036854775808,"c":-9223372036854775808,"d":-9223372036854775809}})",
        R"({"inputs":{"a":1e400,"b":-1e400,"c":1e-400,"d":1.7976931348623157e308,"e":1.7976931348623159e308}})",
        R"({"inputs":{"a":4.9e-324,"b":2.2250738585072014e-308,"c":0.1,"d":123456789012345678901234567890,"e":1e+308}})",
        R"({"inputs":[["x",1e400],["y",-0],["z",1E-7]],"target":"x"})",
        "{\"inputs\":{\"long\":1" + std::string(400, '0') + ",\"frac\":0." + std::string(400, '1') + "}}",
        "{\"inputs\":{\"exp\":1e" + std::string(30, '9') + ",\"neg\":-2e-" + std::string(30, '9') + "}}",
        // Escapes and text beyond ASCII, in keys, names and values.
        R"({"key":"k\u00e9\n","inputs":{"\u03a9":"\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t \u0000 \u001f","µF":"Ω"},"target":"\u00b5"})",
        "{\"key\":\"\xE2\x82\xAC\",\"inputs\":[[\"\xF0\x9F\x98\x80\",\"\xC3\xA9\"]]}",
        "{\"key\":\"\xE2\x82\xAC\",\"inputs\":{\"\xF0\x9F\x98\x80\":\"1 k\xCE\xA9\",\"C\":\"\xC2\xB5" "F\"},\"target\":\"\xC3\xA9\"}",
        R"({"inputs":{"d":{"\u0041":"\u00e9","x\ny":[" "]}}})",
        // Figure budgets.
        R"({"key":"k","budget":18446744073709551615,"ms":2.5e2})",
        R"({"budget":18446744073709551616,"ms":1e400})",
        R"({"budget":-1,"ms":-0})",
        R"({"budget":2.0,"ms":0.5})",
        R"({"budget":1e3})",
        R"({"budget":-0})",
        R"({"budget":0})",
        // Members read elsewhere or not of the kind that carries them, duplicates (the first
        // counts), the request's names deeper down, and texts that are not objects.
        R"({"inputs":[["a",1]],"inputs":{"b":2},"key":"k"})",
        R"({"inputs":{"b":2},"inputs":[["a",1]],"target":"t","target":"u"})",
        R"({"key":["k",{"key":"x"}],"inputs":{"a":{"inputs":{"b":1},"key":"y"},"c":[["d",2]]},"target":{"t":"u"}})",
        R"({"x":{"key":"k","inputs":{"a":1},"target":"t","budget":3,"ms":1},"inputs":{"b":"2"}})",
        R"({"inputs":[[{"n":"x"},1],[["y"],2,3],[3,"z"],["w",{"a":[1,["b"]]},["skip"]],[[],[]]]})",
        R"([{"key":"k","inputs":{"a":1}}])",
        R"({"inputs":5,"inputs":{"a":1}})",
        R"({"key":"a","key":"b"})",
        R"({"key":"a","inputs":{"x":1},"inputs":{"y":2}})",
        R"({"target":"a","target":"b"})",
        R"({"key":"a","ask":"x"})",
        R"({"figures":{"key":"k"}})",
        R"({"search":"ohm","limit":3})",
        R"({"key":5})",
        R"({"key":null,"inputs":{"a":1}})",
        R"({"key":["a"]})",
        R"({"key":"k","target":3})",
        R"({"key":"k","target":["V"]})",
        R"({"key":"k","target":true})",
        R"({"inputs":"R=1"})",
        R"({"inputs":5})",
        R"({"inputs":null})",
        R"({"budget":"5","ms":"5"})",
        R"({"ms":[1]})",
        R"([1,2])",
        R"("key")",
        R"(5)",
        R"(null)",
        // Malformed texts: the error, its offset and message.
        "",
        " ",
        "{",
        R"({"key":)",
        R"({"key":"a"} x)",
        R"({"key":"a"}})",
        R"({'key':1})",
        R"({"key":"a",})",
        R"({"inputs":{"a":[1,]}})",
        R"({"inputs":{"a":01}})",
        R"({"inputs":{"a":1.}})",
        R"({"inputs":{"a":.5}})",
        R"({"inputs":{"a":-}})",
        R"({"inputs":{"a":+1}})",
        R"({"inputs":{"a":1e}})",
        R"({"inputs":{"a":NaN}})",
        R"({"inputs":{"a":"x)",
        "{\"inputs\":{\"a\":\"\x01\"}}",
        R"({"key":"\udc00"})",
        R"({"inputs":{"\udc00":1}})",
        R"({"inputs":[["a","x\udfff"]]})",
        R"({"inputs":{"a":"\ud800"}})",
        R"({"inputs":{"a":"\ud800\u0041"}})",
        "{\"key\":\"\xFF\"}",
        "{\"key\":\"\xC0\xAF\"}",
        "{\"inputs\":{\"a\":\"\xE2\x82\"}}",
        "{\"inputs\":{\"a\":1e400,\"b\":\"\xED\xA0\x80\"}}",
        R"({"key":"k","inputs":{"a":1e400} 1e400)",
        R"({"key":"k","inputs":{"a":tru}})",
    };
    // The value limit: a request holds at most kRequestValueLimit values, counted at any depth.
    const std::size_t room = kRequestValueLimit - 4;  // the request, its key, inputs and the list
    const std::string at_limit = "{\"key\":\"k\",\"inputs\":{\"L\":[" + repeat("0", room) + "]}}";
    const std::string over_limit = "{\"key\":\"k\",\"inputs\":{\"L\":[" + repeat("0", room + 1) + "]}}";
    c.push_back(at_limit);
    c.push_back(over_limit);
    c.push_back("{\"inputs\":[" + repeat("[\"a\",1]", kRequestValueLimit / 3 - 1) + "]}");
    c.push_back("{\"inputs\":[" + repeat("[\"a\",1]", kRequestValueLimit / 3 + 1) + "]}");
    c.push_back("{\"inputs\":{" + repeat("\"a\":\"x\"", kRequestValueLimit) + "}}");
    c.push_back("{\"inputs\":{" + repeat("\"a\":\"x\"", kRequestValueLimit - 2) + "}}");
    c.push_back("{\"inputs\":{" + repeat("\"a\":\"x\"", kRequestValueLimit - 1) + "}}");
    // Strings of every length around sixteen-byte blocks, as the reader scans them, each
    // with an escape, a byte beyond ASCII, a control byte or a broken sequence at every
    // place, in an input's value and in the key.
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string plain(length, 'a');
        c.push_back(with_input(plain));
        c.push_back("{\"key\":\"" + plain + "\"}");
        for (std::size_t at = 0; at <= length; ++at) {
            const auto put = [&](std::string_view piece) { return plain.substr(0, at) + std::string(piece) + plain.substr(at); };
            // Well-formed UTF-8 at the edges of each length and range.
            for (std::string_view text : {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                          "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xC2\xB5"}) {
                c.push_back(with_input(put(text)));
                c.push_back("{\"key\":\"" + put(text) + "\"}");
            }
            for (std::string_view escape : {"\\\"", "\\\\", "\\n", "\\u0041", "\\/", "\\ud83d\\ude00"}) {
                c.push_back(with_input(put(escape)));
                c.push_back("{\"key\":\"" + put(escape) + "\"}");
            }
            for (std::string_view wrong : {"\x01", "\x1f", "\t", "\\x", "\\u00g", "\\udc00", "\xFF", "\xC2", "\x80", "\xC0\xAF",
                                           "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82", "\xE2\x28\xA1",
                                           "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x9F\x98"}) {
                c.push_back(with_input(put(wrong)));
                c.push_back("{\"key\":\"" + put(wrong) + "\"}");
            }
            c.push_back(with_input(put(std::string_view("\0", 1))));
        }
    }
    // Every beginning of a plain request is malformed, and so is one with anything after it.
    const std::string whole = R"({"key":"rc_filter","inputs":{"R":"1000 ohm","N":-1.5e3,"B":true},"target":null})";
    for (std::size_t n = 0; n < whole.size(); ++n) c.push_back(whole.substr(0, n));
    for (std::string_view tail : std::initializer_list<std::string_view>{"x", "}", ",", "\"", "0", std::string_view("\0", 1), "\f"})
        c.push_back(whole + std::string(tail));
    // Deep nesting inside an input costs no call stack.
    c.push_back("{\"inputs\":{\"deep\":" + std::string(4000, '[') + std::string(4000, ']') + "}}");
    c.push_back("{\"inputs\":[[\"deep\"," + std::string(4000, '[') + std::string(4000, ']') + "]]}");
    return c;
}

TEST(ReadRequestText, EveryTextReadsAsItsTreeReads) {
    for (const std::string& text : cases()) {
        const std::string label = text.substr(0, 120);
        const std::string expected = tree_reading(text);
        EXPECT_EQ(text_reading(text), expected) << label;
        EXPECT_EQ(unprinted_reading(text), unprinted(expected)) << "a fingerprint changes nothing else: " << label;
        const auto tree = parse_request_json(text);
        const std::optional<RequestParts> alone = read_bare_request(text);
        EXPECT_EQ(alone.has_value(), tree && bare(*tree)) << label;
        if (alone) {
            EXPECT_EQ(describe(*alone), unprinted(expected)) << label;
        }
        if (tree) {
            EXPECT_EQ(text_reading(tree->dump()), expected) << "its tree's compact text reads the same: " << label;
        }
    }
}

TEST(ReadRequestText, NumbersKeepTheirKindAndBits) {
    const RequestParts p = *read_request_text(R"({"inputs":{"i":-0,"f":-0.0,"big":9223372036854775808,"inf":1e400}})");
    ASSERT_EQ(p.inputs.size(), 4u);
    EXPECT_EQ(p.inputs[0].value.as_int(), 0) << "-0 written as an integer is the Int 0";
    EXPECT_TRUE(std::signbit(p.inputs[1].value.as_float())) << "-0.0 keeps its sign";
    EXPECT_EQ(p.inputs[2].value.as_float(), 9.223372036854776e18) << "an integer past int64 is a Float";
    EXPECT_EQ(p.inputs[3].value.as_text(), "1e400") << "beyond the float range it stays the text it was";
}

// Lines read from a stream with a limit of 8 bytes: each line up to the
// limit as it stands (a last one without its newline too), each longer one
// refused once, dropped to its newline, and the lines after it read on.
TEST(RequestLine, ALineIsRefusedPastItsLimitAndTheNextOneIsRead) {
    const struct {
        std::string stream;
        std::vector<std::string> reads;  // each line, or "<long>"
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"abc", {"abc"}},
        {"12345678\n12345678", {"12345678", "12345678"}},
        {"123456789\nok\n", {"<long>", "ok"}},
        {"123456789", {"<long>"}},
        {std::string(100000, 'x') + "\n\nnext\r\n", {"<long>", "", "next\r"}},
        {"a\n" + std::string(9, '\0') + "\n" + std::string(8, '\0'), {"a", "<long>", std::string(8, '\0')}},
        {"123456789\n123456789\n", {"<long>", "<long>"}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.stream);
        std::vector<std::string> got;
        std::string line;
        for (LineRead read; (read = read_request_line(in, line, 8)) != LineRead::End;) {
            got.push_back(read == LineRead::TooLong ? "<long>" : line);
            EXPECT_LE(line.capacity(), std::max<std::size_t>(line.size(), 64));
        }
        EXPECT_EQ(got, c.reads) << c.stream.substr(0, 40);
    }
}

}  // namespace
}  // namespace vo
