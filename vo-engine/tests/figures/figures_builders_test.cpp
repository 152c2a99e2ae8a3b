// Figure builders over a small model of their own: choice bars, complex
// roots, truth tables and Karnaugh maps, heat maps, matrix cells, letter
// shifts, points and vectors, and the entries of computed lists. The
// figures of the builders that no worked example of the shipped model
// reaches are recorded in tests/data/builder_figures.jsonl and must stay
// byte for byte the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "figures_no_time_limit.h"
#include "figures_plan.h"
#include "vo/engine.h"
#include "vo/pack.h"
#include "vo/json.h"
#include "vo/pyops.h"

#include "../test_pack.h"

namespace vo::figures {
namespace {

// Moves on by one character after each hit, so overlapping matches are counted separately. The
// search is plain text, which is why callers include a closing quote or tag when a class name
// could also be the start of a longer one.
std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---------------------------------------------------------------- a small model

constexpr std::string_view kBuildersPack = R"pack({
  "model": "fig", "distribution": "fig", "version": "0.1",
  "kinds": {
    "voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"}
  },
  "relations": [],
  "procedures": [
    {"key": "mode", "name": "Mode", "primary": "y", "native": true,
     "inputs": [
       {"symbol": "x", "kind": "number", "type": "number", "meaning": "x"},
       {"symbol": "sel", "kind": "number", "type": "choice", "meaning": "Gain setting", "choices": ["low", "mid", "high"]},
       {"symbol": "on", "kind": "number", "type": "boolean", "meaning": "switch"}
     ],
     "outputs": [{"symbol": "y", "kind": "voltage", "meaning": "output level"}]},
    {"key": "gate", "name": "Gate", "primary": "count", "native": true,
     "inputs": [{"symbol": "bits", "kind": "number", "type": "text", "meaning": "assignment"}],
     "outputs": [{"symbol": "count", "kind": "number", "meaning": "number of true values"}]},
    {"key": "formula", "name": "Formula", "primary": "holds", "native": true,
     "inputs": [{"symbol": "f", "kind": "number", "type": "text", "meaning": "formula"},
                {"symbol": "g", "kind": "number", "type": "text", "meaning": "formula"}],
     "outputs": [{"symbol": "holds", "kind": "boolean", "meaning": "Both formulas hold"},
                 {"symbol": "witness", "kind": "number", "meaning": "a row"}]},
    {"key": "net", "name": "Net", "primary": "n", "native": true,
     "inputs": [{"symbol": "links", "kind": "number", "type": "edges", "meaning": "links"},
                {"symbol": "pts", "kind": "number", "type": "matrix", "meaning": "node positions"},
                {"symbol": "start", "kind": "number", "type": "text", "meaning": "start nodes"}],
     "outputs": [{"symbol": "n", "kind": "number", "meaning": "nodes"}]},
    {"key": "cmp", "name": "Compare", "primary": "d", "native": true,
     "inputs": [{"symbol": "x", "kind": "number", "type": "number", "meaning": "first value"},
                {"symbol": "y", "kind": "number", "type": "number", "meaning": "second value"}],
     "outputs": [{"symbol": "d", "kind": "number", "meaning": "difference"},
                 {"symbol": "above", "kind": "boolean", "meaning": "first above second"}]},
    {"key": "words", "name": "Words", "primary": "score", "native": true,
     "inputs": [{"symbol": "w", "kind": "number", "type": "text", "meaning": "word"},
                {"symbol": "v", "kind": "number", "type": "text", "meaning": "other word"}],
     "outputs": [{"symbol": "score", "kind": "number", "meaning": "Letter score (points)"}]},
    {"key": "cross", "name": "Cross", "primary": "dominant", "native": true,
     "inputs": [{"symbol": "p1", "kind": "number", "type": "text", "meaning": "first parent"},
                {"symbol": "p2", "kind": "number", "type": "text", "meaning": "second parent"}],
     "outputs": [{"symbol": "dominant", "kind": "number", "meaning": "Dominant letters"}]},
    {"key": "cipher", "name": "Cipher", "primary": "a", "native": true,
     "inputs": [{"symbol": "w", "kind": "number", "type": "text", "meaning": "word"}],
     "outputs": [{"symbol": "code", "kind": "number", "meaning": "coded word"},
                 {"symbol": "a", "kind": "voltage", "meaning": "first level"},
                 {"symbol": "b", "kind": "voltage", "meaning": "second level"}]},
    {"key": "quad", "name": "Quadratic", "primary": "r1", "native": true,
     "inputs": [{"symbol": "b", "kind": "number", "type": "number", "meaning": "linear coefficient"},
                {"symbol": "c", "kind": "number", "type": "number", "meaning": "constant coefficient"}],
     "outputs": [{"symbol": "r1", "kind": "number", "meaning": "first root"},
                 {"symbol": "r2", "kind": "number", "meaning": "second root"},
                 {"symbol": "radius", "kind": "number", "meaning": "spectral radius"}]}
  ]
})pack";

// Only the gate, formula and cross branches of builders_dispatch append here. The list outlives
// each test, so a test that reads it clears it just before the step it wants to observe.
std::vector<std::string> t_seen;  // input texts of the computations, in order

// 1 and 0 (or true and false, or A and B) joined by & and |, read left to right.
std::optional<bool> evaluate(const std::string& text) {
    // Stays empty until the first operand, which is then taken as it is, without an operator. A
    // text with no operand at all therefore returns nullopt and counts as no formula.
    std::optional<bool> value;
    char op = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '&' || c == '|') {
            op = c;
            ++i;
            continue;
        }
        // The whole words are tried before the single characters, and each branch moves i past
        // what it has read. Any other character ends the reading with nullopt, so "x" is refused,
        // and so is a variable named C.
        bool bit;
        if (text.compare(i, 4, "true") == 0) bit = true, i += 4;
        else if (text.compare(i, 5, "false") == 0) bit = false, i += 5;
        else if (c == '1' || c == '0') bit = c == '1', ++i;
        else if (c == 'A' || c == 'B') bit = c == 'A', ++i;  // the user's own case: A true, B false
        else return std::nullopt;
        // There is no precedence: each operand is combined at once with the result so far. "1 | 1
        // & 0" is read as (1 | 1) & 0 and gives false, where the usual rule would give true.
        value = !value ? bit : op == '&' ? (*value && bit) : (*value || bit);
    }
    return value;
}

// Stands in for the native procedures of the pack and picks the computation by key. A refusal
// comes back as NativeError, an answer as ProcOutput. The key "net" has no branch and ends in
// NativeNothing, since the graph tests hand in their outputs directly.
NativeResult builders_dispatch(const std::string& key, const InputMap& args) {
    if (key == "mode") {
        const std::string sel = args.at("sel").as_text();
        // One choice is refused on purpose, so that a figure over all choices has to show an
        // option without an answer.
        if (sel == "high") return NativeError{"high is refused"};
        // With x = 2 and the switch off, low gives 2 * 1 = 2 and mid gives 2 * 3 = 6, the two
        // numbers the choice bar caption expects.
        const double gain = sel == "low" ? 1 : 3;
        const double y = args.at("x").as_number() * gain * (args.at("on").as_bool() ? 2 : 1);
        return ProcOutput{{{"y", Json::number(y)}}, 0.0};
    }
    if (key == "gate") {
        const std::string& text = args.at("bits").as_text();
        // Recorded before the text is read, in the exact spelling the figure builder produced,
        // because the spelling is what the assignment test compares.
        t_seen.push_back(text);
        double count = 0;
        // Each '=' starts one assignment, and the names to its left are ignored. "A=1, B=0" gives
        // 1 and "A=1, B=t" gives 2.
        for (std::size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1)) {
            std::size_t i = at + 1;
            while (i < text.size() && text[i] == ' ') ++i;
            // The word after the sign is lowered while it is collected, so T, TRUE and tRUE count
            // the same as t and true. The first character that is neither letter nor digit ends
            // it.
            std::string word;
            while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) word += static_cast<char>(std::tolower(text[i++]));
            if (word == "1" || word == "t" || word == "true") count += 1;
        }
        return ProcOutput{{{"count", Json::number(count)}}, 0.0};
    }
    if (key == "formula") {
        const std::string& f = args.at("f").as_text();
        const std::string& g = args.at("g").as_text();
        // Recorded before either text is evaluated, so refused attempts appear in the list as
        // well. The test of refused digits depends on seeing them.
        t_seen.push_back(f + " ; " + g);
        const auto a = evaluate(f), b = evaluate(g);
        // One unreadable formula refuses the whole computation, even when the other one has a
        // value.
        if (!a || !b) return NativeError{"not a formula"};
        // The witness is the fixed row A true, B false, whatever the formulas say. It gives the
        // truth table a known row to ring.
        return ProcOutput{{{"holds", Json::boolean(*a && *b)},
                           {"witness", Json::object({{"A", Json::boolean(true)}, {"B", Json::boolean(false)}})}},
                          0.0};
    }
    if (key == "cmp") {
        const double x = args.at("x").as_number(), y = args.at("y").as_number();
        // The comparison is strict, so equal inputs give d = 0 and above = false.
        return ProcOutput{{{"d", Json::number(x - y)}, {"above", Json::boolean(x > y)}}, 0.0};
    }
    if (key == "words") {
        // Ten points for each letter of w and one for each letter of v, so "abcdefghij" with
        // "xyzw" scores 10 * 10 + 4 = 104. As long as v has fewer than ten letters, each pair of
        // prefix lengths has a score of its own.
        const double score = static_cast<double>(args.at("w").as_text().size() * 10 + args.at("v").as_text().size());
        return ProcOutput{{{"score", Json::number(score)}}, 0.0};
    }
    if (key == "cross") {
        // Capitals are counted over both parents together: "AaBb" and "AaBb" give 4, and changing
        // one gene of the second parent to AA gives 5.
        const std::string both = args.at("p1").as_text() + args.at("p2").as_text();
        t_seen.push_back(args.at("p1").as_text() + " " + args.at("p2").as_text());
        const auto upper = std::count_if(both.begin(), both.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        return ProcOutput{{{"dominant", Json::number(static_cast<double>(upper))}}, 0.0};
    }
    if (key == "cipher") {
        std::string code = args.at("w").as_text();
        // Moves every letter one place on, with z going round to a, so "abcdefgh" becomes
        // "bcdefghi". The coded word keeps its length and can be compared with the input position
        // by position.
        for (char& c : code) c = static_cast<char>(c == 'z' ? 'a' : c + 1);
        const double n = static_cast<double>(code.size());
        // Both levels depend only on the length of the word, n and 2n, so they change steadily as
        // a prefix grows.
        return ProcOutput{{{"code", Json::string(code)}, {"a", Json::number(n)}, {"b", Json::number(2 * n)}}, 0.0};
    }
    if (key == "quad") {
        // The roots of s^2 + b s + c, the first with the larger imaginary part.
        const double b = args.at("b").as_number(), c = args.at("c").as_number();
        // The sign of the discriminant separates real from complex roots. For b = 2, c = 5 it is 4
        // - 20 = -16, half is 2 and the roots are -1 + 2i and -1 - 2i. For b = 3, c = 2 it is 1,
        // half is 0.5 and the roots are -1 and -2.
        const double d = b * b - 4 * c;
        const double half = std::sqrt(std::fabs(d)) / 2;
        const auto root = [](double re, double im) { return Json::object({{"re", Json::number(re)}, {"im", Json::number(im)}}); };
        const Json r1 = d >= 0 ? root(-b / 2 + half, 0) : root(-b / 2, half);
        const Json r2 = d >= 0 ? root(-b / 2 - half, 0) : root(-b / 2, -half);
        // The larger of the two absolute values. Complex roots are conjugates whose product is c,
        // so each has size sqrt(c), and c must be positive when the discriminant is negative. For
        // b = 3, c = 2 the real case gives 1.5 + 0.5 = 2.
        const double radius = d >= 0 ? std::fabs(b) / 2 + half : std::sqrt(c);
        return ProcOutput{{{"r1", r1}, {"r2", r2}, {"radius", Json::number(radius)}}, 0.0};
    }
    return NativeNothing{};
}

const Engine& builders_engine() {
    // Built on the first call and kept until the program ends, so the tests share one engine and
    // may hold pointers to it and into its procedures.
    static const Engine e = [] {
        Engine out = testing::load_test_pack(kBuildersPack);
        bind_procedures(out, [](std::string_view key) -> NativeProcedure {
            // The key arrives as a view, so the closure keeps its own string. It is called long
            // after the binding step, when the viewed text need not exist any more.
            return [k = std::string(key)](const InputMap& args) { return builders_dispatch(k, args); };
        });
        return out;
    }();
    return e;
}

// Takes the value straight after the name, because many tests need neither meaning nor unit, and
// puts the fields back into the order that OutputRecord is initialised in: name, unit, meaning,
// value.
OutputRecord out(std::string name, Json value, std::string meaning = "", std::string unit = "") {
    return OutputRecord{std::move(name), std::move(unit), std::move(meaning), std::move(value)};
}

// The same object shape, re and im, that the quad procedure returns for its roots.
Json complex(double re, double im) { return Json::object({{"re", Json::number(re)}, {"im", Json::number(im)}}); }

Json numbers(std::initializer_list<double> values) {
    Json::Array items;
    for (const double v : values) items.push_back(Json::number(v));
    return Json::array(std::move(items));
}

// ---------------------------------------------------------------- choice bars

TEST(ChoiceBars, EveryOptionTriedAndTheUsersHighlighted) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> inputs = {{"x", InputValue::text("2")}, {"sel", InputValue::text("mid")}, {"on", InputValue::text("false")}};
    const auto figures = plan_figures(builders_engine(), "mode", inputs, {}, {}, {}, nullptr);
    // Found by its title, so the test does not depend on where the planner places this figure
    // among the others.
    const auto it = std::find_if(figures.begin(), figures.end(), [](const Figure& f) { return f.title.find("each choice") != std::string::npos; });
    ASSERT_NE(it, figures.end());
    // The title is put together from the meanings in the pack: "output level" gains a capital at
    // the start, and "Gain setting" loses its capital in the middle of the sentence.
    EXPECT_EQ(it->title, "Output level for each choice of gain setting");
    // The refused option reads "no answer"; the boolean input would come next.
    EXPECT_TRUE(it->caption.starts_with("Output level for every choice of sel, every other input as you entered it "
                                        "(highlighted: your choice). low: 2; mid: 6; high: no answer."))
        << it->caption;
}

TEST(ChoiceBars, ValueTexts) {
    // The first value is rounded for display, from 1.23456 to 1.235. An option without a value
    // keeps its place in the list and gets words in place of a number.
    EXPECT_EQ(choice_value_texts({"a", "b"}, {1.23456, std::nullopt}), (std::vector<std::string>{"a: 1.235", "b: no answer"}));
}

// ---------------------------------------------------------------- complex roots

PlanContext context_with(std::vector<OutputRecord> outputs, const std::vector<Input>* inputs) {
    // Builds the least a figure function needs. Plans, series and primary are left for the test to
    // fill in.
    PlanContext ctx;
    ctx.engine = &builders_engine();
    // No procedure of the pack has this key, so the context suits figures drawn from the given
    // outputs alone. Tests whose figure computes samples replace it with a real key.
    ctx.key = "none";
    ctx.outputs = std::move(outputs);
    // Only the address is passed on, so the caller's vector has to live as long as the context.
    // This is why the tests name an empty vector instead of passing a temporary one.
    ctx.inputs = inputs;
    return ctx;
}

TEST(ComplexRoots, EqualScalesAroundTheAnswerAndTheOrigin) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> none;
    // The plain number gain is no complex value and has to stay out of both the drawing and the
    // caption.
    const PlanContext ctx = context_with({out("p1", complex(1, 2)), out("p2", complex(1, -2)), out("gain", Json::number(3))}, &none);
    Sampler sampler(builders_engine(), "none", {}, {}, {});
    const auto content = figure_complex_roots(ctx, sampler);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->title, "The roots in the complex plane");
    // Both axes use about 50.4 pixels a unit: re 1 lies 0.5 right of the centre, 25.2 pixels, and
    // im 2 lies 100.9 pixels above it. The second point is at y 261.9; its label would be 8
    // higher, at 253.9, and the extra 16 brings it to 269.9.
    EXPECT_EQ(content->caption, "Your inputs give p1 = 1 + 2i, p2 = 1 - 2i.");
    // Window: h = 0.58 * 4, centred at (0.5, 0); re 0.5 lies at x 300 and im 0 at y 161.
    EXPECT_NE(content->body.find("<circle class=\"vop-m\" cx=\"325.2\" cy=\"60.1\" r=\"6\"/><text class=\"vop-mt\" x=\"334.2\" y=\"52.1\">p1 = 1 + 2i</text>"),
              std::string::npos)
        << content->body;
    // The second label sits 16 lower than it would at the same point.
    EXPECT_NE(content->body.find("x=\"334.2\" y=\"269.9\">p2 = 1 - 2i</text>"), std::string::npos);
    // The roots come from the outputs in the context, so no sample may be spent on this figure.
    EXPECT_EQ(sampler.attempts, 0u);
}

TEST(ComplexRoots, OnlyObjectsWithBothPartsAndTheRadiusCircle) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> none;
    Sampler sampler(builders_engine(), "none", {}, {}, {});
    // An object with re but no im is not taken as a root, and with no root left there is no
    // figure.
    EXPECT_FALSE(figure_complex_roots(context_with({out("p", Json::object({{"re", Json::number(1)}}))}, &none), sampler));
    // Five values with both parts, each with an extra tag member that must not disqualify it. The
    // first carries the meaning "spectral radius", which is what calls for the dashed unit circle.
    std::vector<OutputRecord> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(out(std::string("z").append(std::to_string(i)), Json::object({{"re", Json::number(i)}, {"im", Json::number(1)}, {"tag", Json::string("x")}}),
                           i == 0 ? "spectral radius" : ""));
    const auto content = figure_complex_roots(context_with(five, &none), sampler);
    ASSERT_TRUE(content);
    EXPECT_EQ(occurrences(content->body, "class=\"vop-m\""), 4u);
    EXPECT_NE(content->body.find("<circle class=\"vop-c4\" stroke-dasharray=\"5 4\""), std::string::npos);
    EXPECT_TRUE(content->caption.ends_with(" Dashed: the unit circle.")) << content->caption;
}

// ---------------------------------------------------------------- truth tables

TEST(TruthTable, TwoVariableGeometry) {
    // The cells are pairs of a presence flag and a value, in counting order of A and B: 00 gives
    // 0, 01 gives 1, 10 is absent and 11 gives -2. The row to ring is index 2, which is A = 1, B =
    // 0.
    const std::string body =
        draw_truth_table({"A", "B"}, {{"Y", {{true, 0}, {true, 1}, {false, 0}, {true, -2}}}}, true, 2, "");
    EXPECT_NE(body.find("<text class=\"vop-bt\" x=\"188.0\" y=\"141.3\" text-anchor=\"middle\" font-size=\"14\">A</text>"),
              std::string::npos)
        << body;
    // Rows are 24 high, so the first data row has its text 24 below the header's, 141.3 + 24 =
    // 165.3.
    EXPECT_NE(body.find("y=\"165.3\" text-anchor=\"middle\" font-size=\"14\">0</text>"), std::string::npos);
    // The rule between the variables and the results runs from 124 to 244, five rows of 24: the
    // header and four assignments.
    EXPECT_NE(body.find("<line class=\"vop-g\" x1=\"296.0\" y1=\"124.0\" x2=\"296.0\" y2=\"244.0\"/>"), std::string::npos);
    // The header takes the first 24 pixels from y 124, so row index 2 starts at 124 + 3 * 24 =
    // 196. The ring goes round that whole row.
    EXPECT_NE(body.find("<rect class=\"vop-k\" x=\"150.0\" y=\"196.0\" width=\"220.0\" height=\"24.0\"/>"), std::string::npos);
    // Zero and non-zero cells differ in class; an absent cell reads "-".
    EXPECT_EQ(occurrences(body, "class=\"vop-b4\""), 1u);
    // The closing quote in the pattern keeps vop-b4 out of the count, which leaves the cells 1 and
    // -2: the class depends on being non-zero and not on the sign.
    EXPECT_EQ(occurrences(body, "<rect class=\"vop-b\""), 2u);
    EXPECT_EQ(occurrences(body, ">-</text>"), 1u);
}

TEST(TruthTable, FourVariablesAndLongNames) {
    const std::string body = draw_truth_table({"A", "B", "C", "D"}, {{"a_long_name", {}}}, false, 0, "");
    // The size is written with all its digits, so even a tiny change in the arithmetic behind it
    // shows up here.
    EXPECT_NE(body.find("font-size=\"12.705882352941178\""), std::string::npos);
    const std::string two = draw_truth_table({"A"}, {{"abcdefghijkl", {}}}, false, 0, "");
    // A name of twelve letters is cut to its first seven, followed by three dots.
    EXPECT_NE(two.find(">abcdefg...</text>"), std::string::npos) << two;
}

TEST(KarnaughMap, GrayOrderedLabelsAndCells) {
    std::vector<CellValue> cells;
    // Each cell holds its own row number, so the number printed in a square tells which row of the
    // truth table ended up there. Five variables need 2^5 = 32 rows.
    for (int q = 0; q < 32; ++q) cells.push_back({true, static_cast<double>(q)});
    const std::string body = draw_karnaugh_map({"A", "B", "C", "D", "E"}, cells, true, 29, "");
    std::vector<std::string> column_labels;
    // The column labels are recognised by their common baseline, y 68, and collected from left to
    // right as they appear in the text of the drawing.
    for (std::size_t at = body.find("y=\"68.0\" text-anchor=\"middle\">"); at != std::string::npos;
         at = body.find("y=\"68.0\" text-anchor=\"middle\">", at + 1)) {
        // The label is the text between the end of this tag and the start of the next one.
        const std::size_t start = body.find('>', at) + 1;
        column_labels.push_back(body.substr(start, body.find('<', start) - start));
    }
    // In Gray order neighbouring columns differ in one bit, and so do the last and the first, 100
    // and 000. Row 29 is 11101 in binary: A and B give the map row 11, and C, D and E give the
    // column 101.
    EXPECT_EQ(column_labels, (std::vector<std::string>{"000", "001", "011", "010", "110", "111", "101", "100"}));
    // Row 11 (third row, y 169) and column 101 (seventh, x 405) hold row 29.
    EXPECT_NE(body.find("<rect class=\"vop-b\" x=\"405.0\" y=\"169.0\" width=\"45.5\" height=\"45.5\"/><text class=\"vop-bt\" "
                        "x=\"427.8\" y=\"197.7\" text-anchor=\"middle\" font-size=\"14\">29</text>"),
              std::string::npos)
        << body;
    // The ring stands 2 pixels outside its cell on every side: 405 - 2 = 403, 169 - 2 = 167 and
    // 45.5 + 4 = 49.5.
    EXPECT_NE(body.find("<rect class=\"vop-k\" x=\"403.0\" y=\"167.0\" width=\"49.5\" height=\"49.5\"/>"), std::string::npos);
    const std::string empty = draw_karnaugh_map({"A", "B", "C", "D", "E", "F"}, {}, false, 0, "");
    // Six variables make 64 squares, and with no cell values given each of them is drawn as an
    // empty outline.
    EXPECT_EQ(occurrences(empty, "class=\"vop-f\""), 64u);
    // Digits run from the most significant bit and are padded with zeros to the asked width.
    EXPECT_EQ(bit_digits(5, 4), "0101");
}

TEST(TruthTable, AssignmentRowsKeepTheUsersSpelling) {
    const NoTimeLimit no_time_limit;
    // Each case lists the texts the builder has to compute, in counting order and without the
    // user's own assignment, whose answer is already known. "A=1, B=0" therefore leaves 00, 01 and
    // 11. Every variable follows its own style, True with False and F with T, while the irregular
    // tRUE falls back to lower case.
    const struct {
        std::string text;
        std::vector<std::string> samples;
    } cases[] = {
        {"A=1, B=0", {"A=0, B=0", "A=0, B=1", "A=1, B=1"}},
        {"A: True ; B=F", {"A: False ; B=F", "A: False ; B=T", "A: True ; B=T"}},
        {"A=TRUE, B=tRUE", {"A=FALSE, B=false", "A=FALSE, B=true", "A=TRUE, B=false"}},
    };
    for (const auto& c : cases) {
        t_seen.clear();
        const std::vector<Input> inputs = {{"bits", InputValue::text(c.text)}};
        Sampler sampler(builders_engine(), "gate", {}, {}, {});
        // Confirms that the user's own input has an answer before the next line dereferences the
        // result of the same call.
        ASSERT_TRUE(sample_compute(sampler, inputs));
        PlanContext ctx = context_with(response_outputs(builders_engine(), "gate", *sample_compute(sampler, inputs)), &inputs);
        ctx.key = "gate";
        ctx.primary = "count";
        // The last field is the pointer to the input's specification, which plan_of fills in; this
        // figure is drawn without it.
        ctx.plans = {InputPlan{"bits", "assignment", InputType::Text, "", {}, {}, {}, nullptr}};
        // Preparing the context has itself run the gate procedure, so the list is emptied once
        // more and afterwards holds only what the truth table asked for.
        t_seen.clear();
        const auto content = figure_truth_table(sampler, ctx);
        ASSERT_TRUE(content) << c.text;
        // Compares the order as well as the spelling, so visiting the rows in another order fails
        // too.
        EXPECT_EQ(t_seen, c.samples) << c.text;
    }
}

TEST(TruthTable, AssignmentFormTexts) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> inputs = {{"bits", InputValue::text("A=1, B=0")}};
    const auto figures = plan_figures(builders_engine(), "gate", inputs, {}, {}, {}, nullptr);
    ASSERT_FALSE(figures.empty());
    // Here the whole planner runs, and the truth table must come first. Of the four rows only A=0,
    // B=0 gives a count of zero, which makes the "3 of 4" in the caption.
    EXPECT_EQ(figures[0].title, "Truth table: count for every value of A, B");
    EXPECT_TRUE(figures[0].caption.starts_with(
        "Number of true values for each of the 4 assignments of 0 and 1 to A, B, each computed with that assignment as bits "
        "and your other inputs as entered; 3 of 4 give a nonzero value. Ringed row: your bits (A=1, B=0) gives count = 1."))
        << figures[0].caption;
    // The user's A=1, B=0 is row index 2, so the ring is at the same y 196 as in the two-variable
    // geometry test.
    EXPECT_NE(figures[0].svg.find("<rect class=\"vop-k\" x=\"150.0\" y=\"196.0\""), std::string::npos);
}

TEST(TruthTable, FormulaFormColumnsAndTheRingedCounterexample) {
    const NoTimeLimit no_time_limit;
    // With A true and B false, f is false and g is true, so the user's own case does not hold.
    // Both formulas hold only where A and B are both 1, hence "1 of 4 rows". The ringed row is the
    // fixed witness of the formula procedure.
    const std::vector<Input> inputs = {{"f", InputValue::text("A & B")}, {"g", InputValue::text("A | B")}};
    const auto figures = plan_figures(builders_engine(), "formula", inputs, {}, {}, {}, nullptr);
    ASSERT_FALSE(figures.empty());
    EXPECT_EQ(figures[0].title, "Truth table of f and g over A, B");
    EXPECT_EQ(figures[0].caption,
              "Every assignment of true (1) and false (0) to A, B (4 rows), each computed with the variables of f and g "
              "replaced by those values. Columns f, g: each formula's value in that row; column holds (both formulas hold): "
              "the answer for that row's values alone; 1 of 4 rows give true. Ringed: witness (A = 1, B = 0). Your inputs: "
              "f = A & B, g = A | B.");
}

TEST(TruthTable, TrueTextsWhenDigitsAreRefused) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> inputs = {{"f", InputValue::text("A & B")}, {"g", InputValue::text("x")}};
    t_seen.clear();
    Sampler sampler(builders_engine(), "formula", {}, {}, {});
    // The output is written by hand, because the procedure refuses these inputs and could not
    // supply one.
    PlanContext ctx = context_with({out("holds", Json::boolean(true))}, &inputs);
    ctx.key = "formula";
    ctx.primary = "holds";
    ctx.plans = {InputPlan{"f", "formula", InputType::Text, "", {}, {}, {}, nullptr}, InputPlan{"g", "formula", InputType::Text, "", {}, {}, {}, nullptr}};
    // "x" is no formula; its value stays and every sample is refused: no figure.
    EXPECT_FALSE(figure_truth_table(sampler, ctx));
    // Two attempts and no more: one with the digit, then one with the word. After both are
    // refused, no row of the table is tried.
    ASSERT_EQ(t_seen.size(), 2u);
    EXPECT_EQ(t_seen[0], "1 ; x");
    EXPECT_EQ(t_seen[1], "true ; x");
}

// ---------------------------------------------------------------- heat map and matrices

TEST(HeatMap, TwoByTwo) {
    // The largest absolute value, 4, sets the scale. The expected opacities fit 0.12 + 0.78 * |v|
    // / 4: 0 gives 0.12, 1 gives 0.32 after rounding, -2 gives 0.51 and 4 gives 0.90. The sign
    // picks the class, vop-hp or vop-hn.
    const std::string body = draw_heat_map({{1, -2}, {0, 4}}, {"a", "b"}, {"alpha", "beta"}, "");
    EXPECT_NE(body.find("<rect class=\"vop-hp\" x=\"237.0\" y=\"52.0\" width=\"69.0\" height=\"69.0\" fill-opacity=\"0.32\"/>"
                        "<text class=\"vop-ht\" x=\"272.0\" y=\"91.9\" text-anchor=\"middle\" font-size=\"14\">1</text>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("class=\"vop-hn\" x=\"307.0\" y=\"52.0\" width=\"69.0\" height=\"69.0\" fill-opacity=\"0.51\""), std::string::npos);
    EXPECT_NE(body.find("fill-opacity=\"0.12\""), std::string::npos);
    EXPECT_NE(body.find("fill-opacity=\"0.90\""), std::string::npos);
}

TEST(HeatMap, NumbersOnlyForSmallGridsAndOutlinesForNaN) {
    const auto grid = [](std::size_t r, std::size_t c) { return std::vector<std::vector<double>>(r, std::vector<double>(c, 1.0)); };
    // 12 x 12 makes 144 cells and still shows its numbers, while one more row, 156 cells, shows
    // none. The test fixes both sides of that limit.
    EXPECT_EQ(occurrences(draw_heat_map(grid(12, 12), {}, {}, ""), "vop-ht"), 144u);
    EXPECT_EQ(occurrences(draw_heat_map(grid(13, 12), {}, {}, ""), "vop-ht"), 0u);
    EXPECT_NE(draw_heat_map({{NAN, 1}}, {}, {}, "").find("<rect class=\"vop-f\""), std::string::npos);
    // Forty columns: every third label, three characters each.
    std::vector<std::string> labels(40, "alpha");
    const std::string wide = draw_heat_map(grid(1, 40), {}, labels, "");
    // Labels at columns 0, 3, 6 and so on up to 39 make fourteen, and "alpha" is shortened to two
    // dots and its last letter.
    EXPECT_EQ(occurrences(wide, ">..a</text>"), 14u);
}

TEST(JsonMatrix, Shapes) {
    // A matrix is a non-empty list of rows of equal length that hold numbers only. The cases after
    // this one each break one rule: no rows, uneven rows, text entries, and 41 rows or 41 columns.
    EXPECT_TRUE(json_matrix(Json::array({numbers({1})})));
    EXPECT_FALSE(json_matrix(Json::array({})));
    EXPECT_FALSE(json_matrix(Json::array({numbers({1, 2}), numbers({1})})));
    EXPECT_FALSE(json_matrix(Json::array({Json::array({Json::string("a")})})));
    Json::Array rows41(41, numbers({1}));
    EXPECT_FALSE(json_matrix(Json::array(rows41)));
    Json::Array wide(41, Json::number(1));
    EXPECT_FALSE(json_matrix(Json::array({Json::array(wide)})));
}

TEST(MatrixCells, TitleAndSkippedOutputs) {
    const std::vector<Input> none;
    // A single cell passes json_matrix but is not worth a figure, so the builder has a stricter
    // rule of its own.
    EXPECT_FALSE(figure_matrix_cells(context_with({out("M", Json::array({numbers({1})}))}, &none)));
    const auto c = figure_matrix_cells(context_with(
        {out("edges", Json::array({numbers({1, 2})})), out("M", Json::array({numbers({1, 2})}), "gain matrix")}, &none));
    // The output named edges is a proper 1 x 2 matrix and comes first, yet it is passed over and M
    // is drawn.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "The computed gain matrix (1 x 2)");
    EXPECT_EQ(c->caption, "Each cell is one entry of M for your inputs (row by row; shade by size and sign).");
}

TEST(LetterShifts, ShiftsModuloTheAlphabet) {
    const std::vector<Input> inputs = {{"msg", InputValue::text("Hello, World")}};
    // Both candidates have 12 characters like the message, but in "bad" a space stands where the
    // message has its comma, so letters no longer face letters. It is skipped although it comes
    // first.
    PlanContext ctx = context_with({out("bad", Json::string("Uryyb Jbeyqx")), out("code", Json::string("Uryyb, Jbeyq"))}, &inputs);
    ctx.plans = {InputPlan{"msg", "message", InputType::Text, "", {}, {}, {}, nullptr}};
    const auto c = figure_letter_shifts(ctx);
    ASSERT_TRUE(c);
    // One bar for each of the ten letters; the comma and the space get none.
    EXPECT_EQ(occurrences(c->body, "class=\"vop-b\""), 10u);
    // The label joins the letter before and the letter after: H moves 13 places to U.
    EXPECT_NE(c->body.find(">HU</text>"), std::string::npos);
    EXPECT_EQ(c->caption, "For each letter of msg and the same position of code: how many places along the alphabet "
                          "(A to Z, wrapping round) it moved.");
    // Counted forward, Z to A is 1 place round the end of the alphabet and A to Z is 25, so the
    // two letters differ in their shift.
    const std::vector<Input> za = {{"msg", InputValue::text("ZA")}};
    PlanContext wrap = context_with({out("o", Json::string("AZ"))}, &za);
    wrap.plans = ctx.plans;
    const auto w = figure_letter_shifts(wrap);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "How far each letter of msg moves");
}

// ---------------------------------------------------------------- entries

TEST(Entries, RisingListWithAPartner) {
    const std::vector<Input> none;
    // The rising list t serves as the horizontal axis, and v, of the same length, is drawn against
    // it. The title comes from their meanings and the caption from their symbols.
    const auto c = figure_entries(context_with({out("t", numbers({0, 1, 2, 3}), "time"), out("v", numbers({0.5, 1.5, 2.5, 3.5}), "speed")}, &none));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "Speed against time");
    EXPECT_EQ(c->caption, "The computed v plotted against t (4 points, from your inputs).");
    EXPECT_EQ(occurrences(c->body, "<circle class=\"vop-d\""), 4u);
}

TEST(Entries, GroupsAndCaptions) {
    const std::vector<Input> none;
    // Two unrelated names are not drawn together: only alpha, the first list, gets the figure.
    const auto alone = figure_entries(context_with({out("alpha", numbers({1, 2})), out("beta", numbers({3, 4}))}, &none));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->caption, "Every entry of alpha as computed for your inputs (2 entries: 1, 2).");
    // The names x1 and x2 differ only in their number and are shown as one group. The caption
    // lists the first eight entries of x1 and cuts off the ninth.
    const auto group = figure_entries(context_with({out("x1", numbers({1, 2, 3, 4, 5, 6, 7, 8, 9})), out("x2", numbers({1, 2, 3, 4, 5, 6, 7, 8, 9}))}, &none));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title, "The computed x1, x2");
    EXPECT_EQ(group->caption, "Every entry of x1, x2 as computed for your inputs (9 entries, x1 first: 1, 2, 3, 4, 5, 6, 7, 8, ...).");
    // A list with a single entry gives no figure.
    EXPECT_FALSE(figure_entries(context_with({out("one", numbers({1}))}, &none)));
}

// ---------------------------------------------------------------- graph

InputPlan plan_of(std::string_view key, std::string_view name) {
    // The key has to be one from kBuildersPack, because the result is used directly. An unknown
    // input name, in contrast, gives an empty plan.
    const Capability* cap = find_capability(builders_engine().procedures, key);
    // Iterates by reference, so the address stored in the plan is that of the capability's own
    // entry and not of a copy that ends with the loop.
    for (const InputSpec& spec : cap->inputs)
        if (spec.symbol == name) return InputPlan{spec.symbol, spec.meaning, spec.type, "", {}, {}, {}, &spec};
    return {};
}

PlanContext net_context(std::vector<OutputRecord> outputs, const std::vector<Input>* inputs) {
    PlanContext ctx = context_with(std::move(outputs), inputs);
    // All three plans are present even when a test gives no value for some of them, so a builder
    // has to look at the inputs to know what was entered.
    ctx.plans = {plan_of("net", "links"), plan_of("net", "pts"), plan_of("net", "start")};
    return ctx;
}

TEST(Graph, OneEdgeOnTheEllipse) {
    // Two nodes sit opposite each other, the first at the top, y 56, and the second at the bottom,
    // y 274. The line joins their centres, and the label's baseline is 4.5 below the centre of its
    // node.
    const std::vector<Input> inputs = {{"links", InputValue::text("A-B")}};
    const auto c = figure_graph(net_context({}, &inputs));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "The network of links (2 nodes, 1 edges)");
    EXPECT_EQ(c->caption, "The 1 edges as given, drawn with the nodes on a circle.");
    EXPECT_NE(c->body.find("<line class=\"vop-k\" x1=\"300.0\" y1=\"56.0\" x2=\"300.0\" y2=\"274.0\"/>"), std::string::npos) << c->body;
    EXPECT_NE(c->body.find("<circle class=\"vop-d4\" cx=\"300.0\" cy=\"56.0\" r=\"13\"/><text class=\"vop-bt\" x=\"300.0\" y=\"60.5\" text-anchor=\"middle\">A</text>"),
              std::string::npos);
}

TEST(Graph, FilledRingedAndPerNodeValues) {
    const std::vector<Input> inputs = {{"links", InputValue::text("A-B 1, B-C 2.5")}, {"start", InputValue::text("A, C")}};
    // best and nearest both name node B, and the caption lists an answer for each of them, so B
    // appears twice. dist has three entries for three nodes and is therefore written under them.
    const auto c = figure_graph(net_context({out("best", Json::string("B")), out("nearest", Json::string("B")),
                                             out("dist", numbers({0, 1.5, 2}))},
                                            &inputs));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->caption, "The 2 edges as given (weights written on them), drawn with the nodes on a circle. Filled: nodes named by "
                          "the answer (B, B). Ringed: nodes named in the inputs (A, C). Under each node: its dist.");
    // The two larger circles are the rings round A and C.
    EXPECT_EQ(occurrences(c->body, "r=\"18.0\""), 2u);
    // Two edge weights and three dist values share this class, which makes five.
    EXPECT_EQ(occurrences(c->body, "class=\"vop-vt\""), 5u);
    // X is no node of this network, and one stranger is enough for the whole input not to count as
    // a list of nodes: A is not ringed either.
    const std::vector<Input> stranger = {{"links", InputValue::text("A-B, B-C")}, {"start", InputValue::text("A, X")}};
    EXPECT_EQ(figure_graph(net_context({}, &stranger))->caption.find("Ringed"), std::string::npos);
}

TEST(Graph, CoordinatesAndComputedEdges) {
    // Three rows of coordinates match the three nodes 0, 1 and 2, so their positions replace the
    // circle.
    const std::vector<Input> placed = {{"links", InputValue::text("0-1, 1-2")}, {"pts", InputValue::text("0 0; 1 0; 0 1")}};
    const auto c = figure_graph(net_context({}, &placed));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->caption.ends_with("drawn at the given coordinates.")) << c->caption;
    // The pairs repeat after ten, and none joins a node to itself. The expected 60 edges show both
    // that repeats are not merged and that the drawing stops at a fixed number.
    Json::Array pairs;
    for (int i = 0; i < 100; ++i)
        pairs.push_back(Json::array({Json::string(std::to_string(i % 10)), Json::string(std::to_string((i * 3 + 1) % 10))}));
    const std::vector<Input> none;
    const auto computed = figure_graph(net_context({out("tree_edges", Json::array(pairs))}, &none));
    ASSERT_TRUE(computed);
    EXPECT_EQ(computed->title, "The computed tree_edges as a graph");
    EXPECT_TRUE(computed->caption.starts_with("The 60 edges as given, drawn with")) << computed->caption;
    // An entry with one end only is no edge, so the output gives no graph although its name fits.
    EXPECT_FALSE(figure_graph(net_context({out("edges", Json::array({Json::array({Json::string("A")})}))}, &none)));
}

// ---------------------------------------------------------------- category map

TEST(CategoryMap, LabelsOfTwoInputsAroundTheUsersValues) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> inputs = {{"x", InputValue::text("1")}, {"y", InputValue::text("1")}};
    Sampler sampler(builders_engine(), "cmp", {}, {}, {});
    auto base = sample_compute(sampler, inputs);
    ASSERT_TRUE(base);
    PlanContext ctx = context_with(response_outputs(builders_engine(), "cmp", *base), &inputs);
    ctx.key = "cmp";
    SweepInput a, b;
    // category names the boolean output that is mapped over the two inputs; it is set on the first
    // sweep input only.
    a.name = "x", a.x = 1, a.label = "first value", a.category = "above";
    b.name = "y", b.x = 1, b.label = "second value";
    const auto c = figure_category_map(sampler, ctx, a, b);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->title.starts_with("First above second over ")) << c->title;
    EXPECT_NE(c->caption.find("combinations of"), std::string::npos);
    EXPECT_TRUE(c->caption.ends_with("which give no. Blank cells admit no answer.")) << c->caption;
    // The vop-k class is also the one used for the ring in the truth tables and Karnaugh maps.
    EXPECT_NE(c->body.find("<circle class=\"vop-k\""), std::string::npos);
    EXPECT_NE(c->body.find("class=\"vop-b2\""), std::string::npos);
    // Too few samples left for a 5 x 5 grid.
    Sampler tight(builders_engine(), "cmp", {}, {}, std::uint64_t{20});
    // The sampler was given 20 computations, and the smallest grid has 25 cells, so no map is
    // drawn rather than one with gaps.
    EXPECT_FALSE(figure_category_map(tight, ctx, a, b));
}

// ---------------------------------------------------------------- text prefixes

TEST(TextPrefix, SpreadPositions) {
    // The lengths run evenly from 1 to n with both ends included: 10 in 4 steps by 3, and for 4 in
    // 3 the middle value 2.5 becomes 2. Asking for more positions than letters gives each length
    // once, asking for one gives the full length, and an empty text gives none.
    const struct {
        std::size_t n, count;
        std::vector<std::size_t> lengths;
    } cases[] = {{10, 4, {1, 4, 7, 10}}, {5, 9, {1, 2, 3, 4, 5}}, {7, 1, {7}}, {3, 3, {1, 2, 3}}, {4, 3, {1, 2, 4}}, {0, 5, {}}};
    for (const auto& c : cases) EXPECT_EQ(spread_positions(c.n, c.count), c.lengths) << c.n << " " << c.count;
    // A prefix of six letters is still written out, while one of eight shows two dots and its last
    // four letters.
    EXPECT_EQ(prefix_labels({1, 6, 8}, "abcdefgh"), (std::vector<std::string>{"a", "abcdef", "..efgh"}));
}

TEST(TextPrefix, QualifyingTexts) {
    const struct {
        std::string text;
        bool qualifies;
    } cases[] = {{"ab", false}, {"abc", true}, {std::string(401, 'a'), false}, {"two words", true}, {"a1b", false},
                 {"a-b", false}, {"a,b", false}, {"a\tb", false}, {"über", true}, {"a\u00a0b", false}};
    for (const auto& c : cases) {
        const std::vector<Input> inputs = {{"w", InputValue::text(c.text)}};
        PlanContext ctx = context_with({}, &inputs);
        ctx.plans = {plan_of("words", "w")};
        EXPECT_EQ(letter_text_inputs(ctx, 2).size(), c.qualifies ? 1u : 0u) << c.text;
    }
}

TEST(TextPrefix, SeriesAndGrid) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> inputs = {{"w", InputValue::text("abcdefghij")}, {"v", InputValue::text("xyzw")}};
    const auto figures = plan_figures(builders_engine(), "words", inputs, {}, {}, {}, nullptr);
    const auto grid = std::find_if(figures.begin(), figures.end(), [](const Figure& f) { return f.title.find("prefixes") != std::string::npos; });
    ASSERT_NE(grid, figures.end());
    EXPECT_EQ(grid->title, "Letter score for the prefixes of w and v");
    EXPECT_TRUE(grid->caption.starts_with("Each cell: letter score for the first letters of w (row, its last letters shown) and of v "
                                          "(column); the bottom-right cell is your full input."))
        << grid->caption;
    // The label of the last row, the full word of ten letters, cut to its last four.
    EXPECT_NE(grid->svg.find(">..ghij</text>"), std::string::npos);

    Sampler sampler(builders_engine(), "words", {}, {}, {});
    // 104 is what the words procedure gives for these inputs, 10 * 10 + 4, so the last point
    // agrees with the sampled ones.
    PlanContext ctx = context_with({out("score", Json::number(104), "Letter score (points)")}, &inputs);
    ctx.key = "words";
    const auto series = figure_prefix_series(ctx, sampler, {"score", std::nullopt}, {"w", "abcdefghij"});
    ASSERT_TRUE(series);
    // The "(points)" in the output's meaning is left out of the running text.
    EXPECT_EQ(series->title, "Letter score for growing prefixes of w");
    EXPECT_EQ(series->caption, "Letter score for the first 1, 2, ... letters of w; the last point is your full input (score = 104).");
    EXPECT_EQ(sampler.attempts, 9u);  // every length but the user's own
}

TEST(TextPrefix, TwoFiguresLeaveNoRoomForFallbackBars) {
    const NoTimeLimit no_time_limit;
    const auto figures = plan_figures(builders_engine(), "cipher", {{"w", InputValue::text("abcdefgh")}}, {}, {}, {}, nullptr);
    // The coded word gives the letter shifts and the primary output a gives the prefix series. The
    // exact count shows that nothing is added after them.
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].title, "How far each letter of w moves");
    EXPECT_EQ(figures[1].title, "First level for growing prefixes of w");
}

// ---------------------------------------------------------------- genotypes

TEST(Genotypes, BarsPerGeneAndTheGridOfFirstGenes) {
    const NoTimeLimit no_time_limit;
    // The spaces round the second genotype are deliberate: the samples and the caption must show
    // it trimmed.
    const std::vector<Input> inputs = {{"p1", InputValue::text("AaBb")}, {"p2", InputValue::text(" AaBb ")}};
    Sampler sampler(builders_engine(), "cross", {}, {}, {});
    PlanContext ctx = context_with({out("dominant", Json::number(4), "Dominant letters")}, &inputs);
    ctx.key = "cross";
    ctx.series = {{"dominant", std::nullopt}};
    ctx.plans = {plan_of("cross", "p1"), plan_of("cross", "p2")};
    t_seen.clear();
    const auto figures = figure_factor_bars(sampler, ctx);
    ASSERT_EQ(figures.size(), 2u);
    const std::vector<std::string> bar_samples(t_seen.begin(), t_seen.begin() + 4);
    // Two bars are computed for each gene of p2, the two forms that the user does not have: AA and
    // aa, then BB and bb. The unchanged genotype needs no sample.
    EXPECT_EQ(bar_samples, (std::vector<std::string>{"AaBb AABb", "AaBb aaBb", "AaBb AaBB", "AaBb Aabb"}));
    EXPECT_EQ(figures[0].title, "Dominant letters for each genotype of each gene of p2");
    EXPECT_EQ(figures[0].caption, "Each bar: dominant letters with one gene of p2 changed to the genotype under it, every other gene and "
                                  "input as you entered them. Highlighted: your p2 = AaBb, which gives dominant = 4.");
    EXPECT_EQ(figures[1].title, "Dominant letters for every genotype of the first gene of p1 and p2");
    EXPECT_NE(figures[1].body.find(">p1 AA</text>"), std::string::npos);
    // Four samples for the bars, then the grid: three genotypes of the first gene for each parent
    // make nine cells, and the user's own is already known.
    EXPECT_EQ(t_seen.size(), 4u + 8u);
}

TEST(Genotypes, WhatIsNoGenotype) {
    const NoTimeLimit no_time_limit;
    // In turn: the genes of the parents in a different order, pairs that mix two letters, a digit,
    // an odd number of letters, and nine pairs of the same letter.
    const struct {
        std::string a, b;
    } none[] = {{"AaBb", "BbAa"}, {"AbBa", "AbBa"}, {"Aa1b", "AaBb"}, {"AaB", "AaB"}, {std::string(18, 'a'), std::string(18, 'a')}};
    for (const auto& c : none) {
        const std::vector<Input> inputs = {{"p1", InputValue::text(c.a)}, {"p2", InputValue::text(c.b)}};
        Sampler sampler(builders_engine(), "cross", {}, {}, {});
        PlanContext ctx = context_with({out("dominant", Json::number(4))}, &inputs);
        ctx.key = "cross";
        ctx.series = {{"dominant", std::nullopt}};
        ctx.plans = {plan_of("cross", "p1"), plan_of("cross", "p2")};
        EXPECT_TRUE(figure_factor_bars(sampler, ctx).empty()) << c.a << " " << c.b;
    }
    // The heterozygote keeps the user's spelling.
    const std::vector<Input> inputs = {{"p1", InputValue::text("aA")}, {"p2", InputValue::text("aA")}};
    Sampler sampler(builders_engine(), "cross", {}, {}, {});
    PlanContext ctx = context_with({out("dominant", Json::number(2))}, &inputs);
    ctx.key = "cross";
    ctx.series = {{"dominant", std::nullopt}};
    ctx.plans = {plan_of("cross", "p1"), plan_of("cross", "p2")};
    const auto figures = figure_factor_bars(sampler, ctx);
    ASSERT_FALSE(figures.empty());
    // The label reads aA as entered, not the usual order with the capital first.
    EXPECT_NE(figures[0].body.find(">aA</text>"), std::string::npos);
}

// ---------------------------------------------------------------- vectors

TEST(Vectors, AnswerVectorsOfOneUnit) {
    const std::vector<Input> none;
    // The first output's unit, V, decides which vectors belong together, so c in A is left out.
    // The zero vector z has no direction to draw and is only named in the caption.
    const auto c = figure_points(context_with({out("a", numbers({3, 4}), "", "V"), out("b", numbers({1, 0}), "", "V"),
                                               out("c", numbers({5, 5}), "", "A"), out("z", numbers({0, 0}), "", "V")},
                                              &none));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "The vectors in the plane");
    EXPECT_EQ(c->caption, "Each vector drawn from the origin: a = (3, 4), b = (1, 0) (answers drawn bold). Zero (not drawn): z.");
    // One vector alone gives no figure.
    EXPECT_FALSE(figure_points(context_with({out("a", numbers({3, 4}))}, &none)));
    // A network's inputs are drawn as a graph, never as vectors.
    const std::vector<Input> links = {{"links", InputValue::text("A-B")}};
    EXPECT_FALSE(figure_points(net_context({out("a", numbers({3, 4})), out("b", numbers({1, 0}))}, &links)));
    // The same plans and outputs as the line before, but without a value for links: it is the
    // entered network that rules the vectors out, not the procedure.
    EXPECT_TRUE(figure_points(net_context({out("a", numbers({3, 4})), out("b", numbers({1, 0}))}, &none)));
}

// ---------------------------------------------------------------- recorded figures

// Plans that reach the roots traced along a sweep, both truth-table forms
// and the Karnaugh map, the category map, the genotype figures and the
// prefix figures, none of which a worked example of the shipped model draws.
const struct {
    // The position of an entry is written into its recorded lines, so inserting or moving one
    // changes the file for all that follow.
    std::string key;
    std::vector<Input> inputs;
} kRecordedPlans[] = {
    {"quad", {{"b", InputValue::text("2")}, {"c", InputValue::text("5")}}},
    {"quad", {{"b", InputValue::text("3")}, {"c", InputValue::text("2")}}},
    {"formula", {{"f", InputValue::text("A & B")}, {"g", InputValue::text("A | B")}}},
    {"formula", {{"f", InputValue::text("A & B | C & D | E")}, {"g", InputValue::text("A")}}},
    {"gate", {{"bits", InputValue::text("A=1, B=0, C=t, D=f, E=1")}}},
    {"cmp", {{"x", InputValue::text("3")}, {"y", InputValue::text("17")}}},
    {"cross", {{"p1", InputValue::text("AaBb")}, {"p2", InputValue::text("aaBb")}}},
    {"words", {{"w", InputValue::text("abcdefghij")}, {"v", InputValue::text("xyzw")}}},
};

// No budget, none left, a few samples, a small and the planner's full allowance.
const std::optional<std::uint64_t> kRecordedBudgets[] = {std::nullopt, 0, 7, 40, 1000};

// Runs the whole planner for one plan and one budget and puts everything a reader would see of its
// figures on a single line, in the order the planner returned them.
std::string recorded_line(std::size_t plan, std::optional<std::uint64_t> budget) {
    const auto& p = kRecordedPlans[plan];
    Json figures = Json::array();
    for (const Figure& f : plan_figures(builders_engine(), p.key, p.inputs, {}, {}, budget, nullptr))
        figures.push(Json::object({{"slug", Json::string(f.slug)},
                                        {"title", Json::string(f.title)},
                                        {"caption", Json::string(f.caption)},
                                        {"svg", Json::string(f.svg)}}));
    // The test on budget asks whether there is one, not whether it is zero: no budget is written
    // as null and an empty one as 0, so the two cases stay apart in the file.
    Json line = Json::object({{"plan", Json::number(static_cast<std::int64_t>(plan))},
                              {"key", Json::string(p.key)},
                              {"budget", budget ? Json::number(static_cast<std::int64_t>(*budget)) : Json::null()},
                              {"figures", std::move(figures)}});
    return line.dump();
}

// To record the file again after a change meant to alter these figures, run
// the test with TEMBRO_RECORD_BUILDER_FIGURES set to the file's path, and
// read the difference before committing it.
TEST(BuilderFigures, DrawnAsRecorded) {
    const NoTimeLimit no_time_limit;
    std::vector<std::string> drawn;
    for (std::size_t plan = 0; plan < std::size(kRecordedPlans); ++plan)
        for (const std::optional<std::uint64_t> budget : kRecordedBudgets) drawn.push_back(recorded_line(plan, budget));
    if (const char* path = std::getenv("TEMBRO_RECORD_BUILDER_FIGURES")) {
        std::ofstream out(path);
        for (const std::string& line : drawn) out << line << '\n';
        // Skipping also leaves the test here, so a recording run never compares the new lines with
        // the stored file.
        GTEST_SKIP() << "recorded " << drawn.size() << " lines in " << path;
    }
    std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/builder_figures.jsonl");
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) recorded.push_back(line);
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists. A
    // file that cannot be opened ends here too, with 0 lines against 40.
    ASSERT_EQ(recorded.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // The first differing character, and the text around it, say where a figure changed.
        const std::size_t at = std::mismatch(drawn[i].begin(), drawn[i].end(), recorded[i].begin(), recorded[i].end()).first -
                               drawn[i].begin();
        // Carries on after a difference, so one run reports every changed line, with up to 80
        // characters before the change and the text that follows it.
        EXPECT_EQ(drawn[i], recorded[i]) << "line " << i + 1 << " differs at " << at << ": "
                                         << drawn[i].substr(at > 80 ? at - 80 : 0, 160);
    }
}

}  // namespace
}  // namespace vo::figures
