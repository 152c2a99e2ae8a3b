#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vo/response.h"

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

// What the tree path makes of a text: its parts and fingerprint, or its error.
std::string tree_reading(std::string_view text) {
    const auto request = parse_request_json(text);
    if (!request) return fmt::format("error at {}: {}", request.error().offset, request.error().message);
    return describe(read_request(*request)) + "fingerprint " + request_fingerprint(*request);
}

std::string text_reading(std::string_view text) {
    std::string fingerprint;
    const auto parts = read_request_text(text, &fingerprint);
    if (!parts) return fmt::format("error at {}: {}", parts.error().offset, parts.error().message);
    return describe(*parts) + "fingerprint " + fingerprint;
}

std::string repeat(std::string_view piece, std::size_t n, std::string_view separator = ",") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += separator;
        out += piece;
    }
    return out;
}

struct Case {
    std::string text;
    bool common;  // read by hand, without the tree
};

// A plain request whose input `R` has the string content `s` (written as it stands).
std::string with_input(std::string_view s) {
    return "{\"key\":\"k\",\"inputs\":{\"R\":\"" + std::string(s) + "\"},\"target\":null}";
}

std::vector<Case> cases() {
    std::vector<Case> c = {
        // The shapes the desktop and the worked examples send.
        {R"({"key":"wye_to_delta","inputs":{"Ra":"10 ohm","Rb":"20 ohm","Rc":"30 ohm"},"target":"Rab"})", true},
        {R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000"},"target":null})", true},
        {" {\n\t\"target\" : \"V\" ,\r\n \"inputs\" : { \"R\" : \"10 ohm\" , \"I\" : 2 } , \"key\" : \"ohm\" } \n", true},
        {"{\"inputs\":{\"a b\" :\t\"c : d , e\" ,\"f\":null,\"g\":\ntrue\r,\"h\":false ,\"i\":-1.5e-7}}", true},
        {R"({})", true},
        {R"({"key":"k"})", true},
        {R"({"inputs":{}})", true},
        {R"({"inputs":[]})", false},
        {R"({"key":"","inputs":{"":""},"target":""})", true},
        {R"({"key":"k","inputs":{"a":"x"},"budget":12,"ms":0.5,"target":"t"})", true},
        {"{\"key\":\"k\x7f\",\"inputs\":{\"~\":\" !#$%&'()*+,-./:;<=>?@[]^_`{|}~\"}}", true},
        // Short numbers are read by hand; an exponent of three digits or a long number by the tree.
        {R"({"inputs":{"a":1e99,"b":-1E-99,"c":1e+05,"d":12345678901234567890123456789012}})", true},
        {R"({"inputs":{"a":1e100}})", false},
        {R"({"inputs":{"a":1e-100}})", false},
        {R"({"inputs":{"a":1e005}})", false},
        {R"({"inputs":{"a":123456789012345678901234567890123}})", false},
        {R"({"budget":1e100,"ms":1e-100})", false},
        // Inputs of every kind; only arrays, objects, Booleans and null keep their tree.
        {R"({"key":"k","inputs":{"a":null,"b":true,"c":false,"d":[1,2.50,"x",[],{}],"e":{"b":1,"a":{"c":[null]}},"f":{},"g":[]}})", false},
        {R"({"key":"k","inputs":{"R":1,"R":"2","R":[3]}})", false},  // inputs keep every duplicate, in order
        {R"({"inputs":[["R","10 ohm"],["C"],5,{"a":1},[1,"x"],[],["N",[1,[2,{"k":[3]}]],"extra",[4,{"z":0}]],[{"n":1},2],[null,null],["L",{"q":[true]}]]})", false},
        {R"({"inputs":[[["x"],1],["S","t",{"skip":[1,2]}],"s",null,true,[]]})", false},
        // Numbers at the edges of Int and Float.
        {R"({"inputs":{"a":0,"b":-0,"c":3,"d":3.0,"e":3e0,"f":1E2,"g":-0.0,"h":0e-5}})", true},
        {R"({"inputs":{"a":9223372036854775807,"b":9223372036854775808,"c":-9223372036854775808,"d":-9223372036854775809}})", true},
        {R"({"inputs":{"a":1e400,"b":-1e400,"c":1e-400,"d":1.7976931348623157e308,"e":1.7976931348623159e308}})", false},
        {R"({"inputs":{"a":4.9e-324,"b":2.2250738585072014e-308,"c":0.1,"d":123456789012345678901234567890,"e":1e+308}})", false},
        {R"({"inputs":[["x",1e400],["y",-0],["z",1E-7]],"target":"x"})", false},
        {"{\"inputs\":{\"long\":1" + std::string(400, '0') + ",\"frac\":0." + std::string(400, '1') + "}}", false},
        {"{\"inputs\":{\"exp\":1e" + std::string(30, '9') + ",\"neg\":-2e-" + std::string(30, '9') + "}}", false},
        // Escapes and text beyond ASCII, in keys, names and values.
        {R"({"key":"k\u00e9\n","inputs":{"\u03a9":"\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t \u0000 \u001f","µF":"Ω"},"target":"\u00b5"})", false},
        {"{\"key\":\"\xE2\x82\xAC\",\"inputs\":[[\"\xF0\x9F\x98\x80\",\"\xC3\xA9\"]]}", false},
        {"{\"key\":\"\xE2\x82\xAC\",\"inputs\":{\"\xF0\x9F\x98\x80\":\"1 k\xCE\xA9\",\"C\":\"\xC2\xB5" "F\"},\"target\":\"\xC3\xA9\"}", true},
        {R"({"inputs":{"d":{"\u0041":"\u00e9","x\ny":[" "]}}})", false},
        // Figure budgets.
        {R"({"key":"k","budget":18446744073709551615,"ms":2.5e2})", true},
        {R"({"budget":18446744073709551616,"ms":1e400})", false},
        {R"({"budget":-1,"ms":-0})", true},
        {R"({"budget":2.0,"ms":0.5})", true},
        {R"({"budget":1e3})", true},
        {R"({"budget":-0})", true},
        {R"({"budget":0})", true},
        // Left to the tree: members read elsewhere or not of the kind that carries them,
        // duplicates (the first counts), and texts that are not objects.
        {R"({"key":"a","key":"b"})", false},
        {R"({"key":"a","inputs":{"x":1},"inputs":{"y":2}})", false},
        {R"({"target":"a","target":"b"})", false},
        {R"({"key":"a","ask":"x"})", false},
        {R"({"figures":{"key":"k"}})", false},
        {R"({"search":"ohm","limit":3})", false},
        {R"({"key":5})", false},
        {R"({"key":null,"inputs":{"a":1}})", false},
        {R"({"key":["a"]})", false},
        {R"({"key":"k","target":3})", false},
        {R"({"key":"k","target":["V"]})", false},
        {R"({"key":"k","target":true})", false},
        {R"({"inputs":"R=1"})", false},
        {R"({"inputs":5})", false},
        {R"({"inputs":null})", false},
        {R"({"budget":"5","ms":"5"})", false},
        {R"({"ms":[1]})", false},
        {R"([1,2])", false},
        {R"("key")", false},
        {R"(5)", false},
        {R"(null)", false},
        // Malformed texts: the tree path's error, offset and message.
        {"", false},
        {" ", false},
        {"{", false},
        {R"({"key":)", false},
        {R"({"key":"a"} x)", false},
        {R"({"key":"a"}})", false},
        {R"({'key':1})", false},
        {R"({"key":"a",})", false},
        {R"({"inputs":{"a":[1,]}})", false},
        {R"({"inputs":{"a":01}})", false},
        {R"({"inputs":{"a":1.}})", false},
        {R"({"inputs":{"a":.5}})", false},
        {R"({"inputs":{"a":-}})", false},
        {R"({"inputs":{"a":+1}})", false},
        {R"({"inputs":{"a":1e}})", false},
        {R"({"inputs":{"a":NaN}})", false},
        {R"({"inputs":{"a":"x)", false},
        {"{\"inputs\":{\"a\":\"\x01\"}}", false},
        {R"({"key":"\udc00"})", false},
        {R"({"inputs":{"\udc00":1}})", false},
        {R"({"inputs":[["a","x\udfff"]]})", false},
        {R"({"inputs":{"a":"\ud800"}})", false},
        {R"({"inputs":{"a":"\ud800\u0041"}})", false},
        {"{\"key\":\"\xFF\"}", false},
        {"{\"key\":\"\xC0\xAF\"}", false},
        {"{\"inputs\":{\"a\":\"\xE2\x82\"}}", false},
        {"{\"inputs\":{\"a\":1e400,\"b\":\"\xED\xA0\x80\"}}", false},
        {R"({"key":"k","inputs":{"a":1e400} 1e400)", false},
        {R"({"key":"k","inputs":{"a":tru}})", false},
    };
    // The value limit: a request holds at most kRequestValueLimit values, counted at any depth.
    const std::size_t room = kRequestValueLimit - 4;  // the request, its key, inputs and the list
    const std::string at_limit = "{\"key\":\"k\",\"inputs\":{\"L\":[" + repeat("0", room) + "]}}";
    const std::string over_limit = "{\"key\":\"k\",\"inputs\":{\"L\":[" + repeat("0", room + 1) + "]}}";
    c.push_back({at_limit, false});
    c.push_back({over_limit, false});
    c.push_back({"{\"inputs\":[" + repeat("[\"a\",1]", kRequestValueLimit / 3 - 1) + "]}", false});
    c.push_back({"{\"inputs\":[" + repeat("[\"a\",1]", kRequestValueLimit / 3 + 1) + "]}", false});
    c.push_back({"{\"inputs\":{" + repeat("\"a\":\"x\"", kRequestValueLimit) + "}}", false});
    c.push_back({"{\"inputs\":{" + repeat("\"a\":\"x\"", kRequestValueLimit - 2) + "}}", true});
    c.push_back({"{\"inputs\":{" + repeat("\"a\":\"x\"", kRequestValueLimit - 1) + "}}", false});
    // Strings of every length around the sixteen-byte blocks the hand reader scans, each
    // with an escape, a byte beyond ASCII, a control byte or a broken sequence at every
    // place, in an input's value and in the key.
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string plain(length, 'a');
        c.push_back({with_input(plain), true});
        c.push_back({"{\"key\":\"" + plain + "\"}", true});
        for (std::size_t at = 0; at <= length; ++at) {
            const auto put = [&](std::string_view piece) { return plain.substr(0, at) + std::string(piece) + plain.substr(at); };
            // Well-formed UTF-8 at the edges of each length and range.
            for (std::string_view text : {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                          "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xC2\xB5"}) {
                c.push_back({with_input(put(text)), true});
                c.push_back({"{\"key\":\"" + put(text) + "\"}", true});
            }
            for (std::string_view escape : {"\\\"", "\\\\", "\\n", "\\u0041", "\\/", "\\ud83d\\ude00"}) {
                c.push_back({with_input(put(escape)), false});
                c.push_back({"{\"key\":\"" + put(escape) + "\"}", false});
            }
            for (std::string_view wrong : {"\x01", "\x1f", "\t", "\\x", "\\u00g", "\\udc00", "\xFF", "\xC2", "\x80", "\xC0\xAF",
                                           "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82", "\xE2\x28\xA1",
                                           "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x9F\x98"}) {
                c.push_back({with_input(put(wrong)), false});
                c.push_back({"{\"key\":\"" + put(wrong) + "\"}", false});
            }
            c.push_back({with_input(put(std::string_view("\0", 1))), false});
        }
    }
    // Every beginning of a plain request is malformed, and so is one with anything after it.
    const std::string whole = R"({"key":"rc_filter","inputs":{"R":"1000 ohm","N":-1.5e3,"B":true},"target":null})";
    for (std::size_t n = 0; n < whole.size(); ++n) c.push_back({whole.substr(0, n), false});
    for (std::string_view tail : std::initializer_list<std::string_view>{"x", "}", ",", "\"", "0", std::string_view("\0", 1), "\f"})
        c.push_back({whole + std::string(tail), false});
    // Deep nesting inside an input costs no call stack on either path.
    c.push_back({"{\"inputs\":{\"deep\":" + std::string(4000, '[') + std::string(4000, ']') + "}}", false});
    c.push_back({"{\"inputs\":[[\"deep\"," + std::string(4000, '[') + std::string(4000, ']') + "]]}", false});
    return c;
}

TEST(ReadRequestText, EveryTextReadsAsTheTreePathReadsIt) {
    for (const Case& c : cases()) {
        const std::string label = c.text.substr(0, 120);
        EXPECT_EQ(text_reading(c.text), tree_reading(c.text)) << label;
        std::string fingerprint;
        const std::optional<RequestParts> common = read_common_request(c.text, &fingerprint);
        EXPECT_EQ(common.has_value(), c.common) << label;
        if (common) {
            EXPECT_EQ(describe(*common) + "fingerprint " + fingerprint, tree_reading(c.text)) << label;
            const std::optional<RequestParts> unprinted = read_common_request(c.text);
            ASSERT_TRUE(unprinted.has_value()) << label;
            EXPECT_EQ(describe(*unprinted), describe(*common)) << "a fingerprint changes nothing else: " << label;
        }
    }
}

TEST(ReadRequestText, NumbersKeepTheirKindAndBits) {
    const RequestParts p = *read_request_text(R"({"inputs":{"i":-0,"f":-0.0,"big":9223372036854775808,"inf":1e400}})");
    ASSERT_EQ(p.inputs.size(), 4u);
    EXPECT_EQ(p.inputs[0].value.as_int(), 0) << "-0 written as an integer is the Int 0";
    EXPECT_TRUE(std::signbit(p.inputs[1].value.as_float())) << "-0.0 keeps its sign";
    EXPECT_EQ(p.inputs[2].value.as_float(), 9.223372036854776e18) << "an integer past int64 is a Float";
    EXPECT_TRUE(std::isnan(p.inputs[3].value.as_float())) << "beyond the float range is NaN";
}

}  // namespace
}  // namespace vo
