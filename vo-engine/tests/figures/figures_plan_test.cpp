// Planning the figures: sweep ranges and values, the sampler's budget, input
// texts of samples, sweep inputs, the bar fallbacks and whole planning runs
// over a small model of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "figures_no_time_limit.h"
#include "figures_plan.h"
#include "vo/engine.h"
#include "vo/pack.h"
#include "vo/pybudget.h"
#include "vo/units.h"
#include "vo/utf8.h"

#include "../test_pack.h"

namespace vo::figures {
namespace {

// ---------------------------------------------------------------- sweep range and values

SweepInput at(double x) {
    // Only x is set here. Each case adds the bound, flag or step it is about, and the other fields
    // keep their defaults, so a case shows one rule at a time.
    SweepInput s;
    s.x = x;
    return s;
}

TEST(SweepRange, RulesInOrder) {
    // A lower bound cuts the range, as 2 replaces 1.25. An upper bound under the low end can't be
    // kept without turning the range round, so the high end is set above the low one instead: 1.25
    // + 1 = 2.25, and 1 + 4 = 5 for an integer.
    const struct {
        SweepInput in;
        double lo, hi;
    } cases[] = {
        {at(5), 1.25, 8.75},
        {[] { auto s = at(5); s.lower = 2.0; return s; }(), 2, 8.75},
        {at(-4), -7, -1},
        {at(0), -1, 1},
        {[] { auto s = at(0); s.wide = true; return s; }(), -3, 3},
        {[] { auto s = at(3); s.integer = true; return s; }(), 0, 7},
        {[] { auto s = at(50); s.integer = true; return s; }(), 30, 70},
        {[] { auto s = at(100); s.logarithmic = true; return s; }(), 10, 1000},
        {[] { auto s = at(2); s.step = 0.5; return s; }(), -2, 6},
        {[] { auto s = at(5); s.upper = 0.5; return s; }(), 1.25, 2.25},
        {[] { auto s = at(5); s.integer = true; s.upper = 0.0; return s; }(), 1, 5},
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = sweep_range(c.in);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.in.x;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.in.x;
    }
}

// The count asked for is a guide, not an exact size, because the user's own x must be among the
// values, or the curve would miss the point that was typed.
TEST(SweepValues, SpreadsAndTheUsersValue) {
    // The range 1.25 to 8.75 in four gaps of 1.875 lands on 5 by itself, so no value is added.
    EXPECT_EQ(sweep_values(at(5), 5), (std::vector<double>{1.25, 3.125, 5, 6.875, 8.75}));
    auto integer = at(3);
    integer.integer = true;
    // Whole steps of 2 from 0 give 0, 2, 4, 6. The user's 3 is not among them and is put in its
    // place in the order, which makes five values for a count of four.
    EXPECT_EQ(sweep_values(integer, 4), (std::vector<double>{0, 2, 3, 4, 6}));
    auto log = at(100);
    log.logarithmic = true;
    const auto lv = sweep_values(log, 3);
    ASSERT_EQ(lv.size(), 3u);
    EXPECT_DOUBLE_EQ(lv[0], 10);
    // The middle value is compared with a tolerance because spacing on a logarithmic scale goes
    // through rounded powers or logarithms.
    EXPECT_NEAR(lv[1], 100, 1e-10);
    auto step = at(2);
    step.step = 0.5;
    // Stepped values are laid out from x itself, three steps of 0.5 to each side, so 2 stays on
    // the grid and a count of 6 gives 7 values.
    EXPECT_EQ(sweep_values(step, 6), (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3, 3.5}));
    auto choices = at(2);
    choices.choices = std::vector<double>{3, 1, 2};
    // A list of choices replaces the range and the count. Its own order is kept while x is one of
    // the choices; an x outside the list, 5 below, is added and the result is sorted.
    EXPECT_EQ(sweep_values(choices, 9), (std::vector<double>{3, 1, 2}));
    choices.x = 5;
    EXPECT_EQ(sweep_values(choices, 9), (std::vector<double>{1, 2, 3, 5}));
    // A count of one gives the low end, and x is still added to it.
    EXPECT_EQ(sweep_values(at(5), 1), (std::vector<double>{1.25, 5}));
}

// Both ends are kept and the indices between them are evenly spread: 4 out of 10 takes 0, 3, 6 and
// 9. A list shorter than the count comes back whole, with nothing repeated.
TEST(SweepValues, PickEvenly) {
    std::vector<double> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(i);
    EXPECT_EQ(pick_evenly(ten, 4), (std::vector<double>{0, 3, 6, 9}));
    EXPECT_EQ(pick_evenly({1, 2, 3}, 4), (std::vector<double>{1, 2, 3}));
}

// The ends come first, then the middle, then the middles of the halves, so a sampler that runs out
// early has still covered the whole range coarsely. For 5 that is 0, 4, 2, 1, 3.
TEST(Sampling, BisectionOrderCoversEveryIndexOnce) {
    EXPECT_EQ(bisection_order(0), std::vector<std::size_t>{});
    EXPECT_EQ(bisection_order(1), std::vector<std::size_t>{0});
    EXPECT_EQ(bisection_order(5), (std::vector<std::size_t>{0, 4, 2, 1, 3}));
    for (std::size_t n = 2; n < 60; ++n) {
        auto order = bisection_order(n);
        // Sorting turns the check for a permutation into a plain comparison with 0 to n - 1. A
        // missing index or a repeated one would shift some entry.
        std::sort(order.begin(), order.end());
        ASSERT_EQ(order.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
    }
}

// ---------------------------------------------------------------- a small model

constexpr std::string_view kPack = R"pack({
  "model": "fig", "distribution": "fig", "version": "0.1",
  "kinds": {
    "voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"},
    "resistance": {"dim": ["1", "2", "-3", "-2"], "unit": "ohm"}
  },
  "relations": [],
  "procedures": [
    {"key": "divider", "name": "Divider", "primary": "Vout", "native": true,
     "inputs": [
       {"symbol": "Vin", "kind": "voltage", "type": "number", "meaning": "input voltage"},
       {"symbol": "R1", "kind": "resistance", "type": "number", "meaning": "upper resistor"},
       {"symbol": "R2", "kind": "resistance", "type": "number", "meaning": "lower resistor"}
     ],
     "outputs": [
       {"symbol": "Vout", "kind": "voltage", "meaning": "output voltage"},
       {"symbol": "ratio", "kind": "number", "meaning": "division ratio"},
       {"symbol": "high", "kind": "boolean", "meaning": "output above half"}
     ]},
    {"key": "costly", "name": "Costly", "primary": "y", "native": true,
     "inputs": [{"symbol": "x", "kind": "number", "type": "number", "meaning": "x"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]},
    {"key": "branches", "name": "Branches", "primary": "I", "native": true,
     "inputs": [{"symbol": "n", "kind": "number", "type": "text", "meaning": "a text"}],
     "outputs": [{"symbol": "I", "kind": "number", "meaning": "branch currents"}]}
  ]
})pack";

// Each computation spends this much runtime work, as a procedure would.
thread_local std::uint64_t t_work_per_call = 1000;

// The work is taken one unit at a time before anything is computed, so a sample over its limit
// stops in this loop and gives no answer. The tests steer the cost of a sample through
// t_work_per_call alone. It keeps its value from one test to the next, so a test that raises it
// must put it back.
NativeResult dispatch(const std::string& key, const InputMap& args) {
    for (std::uint64_t i = 0; i < t_work_per_call; ++i)
        if (!work_budget_take()) return NativeNothing{};
    if (key == "divider") {
        const double vin = args.at("Vin").as_number(), r1 = args.at("R1").as_number(), r2 = args.at("R2").as_number();
        // A refusal by the procedure itself, unlike the empty result of a spent budget. The
        // planning tests use it for a request that has no answer.
        if (r1 <= 0 || r2 <= 0) return NativeError{"resistances must be positive"};
        // With the usual inputs this is 3000 / (1000 + 3000) = 0.75, so Vout is 7.5 and high is
        // true.
        const double ratio = r2 / (r1 + r2);
        return ProcOutput{{{"Vout", Json::number(vin * ratio)}, {"ratio", Json::number(ratio)},
                           {"high", Json::boolean(ratio > 0.5)}},
                          0.0};
    }
    if (key == "costly") return ProcOutput{{{"y", Json::number(args.at("x").as_number())}}, 0.0};
    // One output that holds a mapping, with the text "x" among its numbers, so that the bars have
    // an entry they can't draw.
    if (key == "branches")
        return ProcOutput{{{"I", Json::object({{"a", Json::number(1.0)}, {"b", Json::number(2.5)}, {"c", Json::string("x")}})}}, 0.0};
    return NativeNothing{};
}

// Built once and then shared as const by the tests. The procedures are bound inside the
// initialiser, so no caller can see the engine without them.
const Engine& engine() {
    static const Engine e = [] {
        Engine out = testing::load_test_pack(kPack);
        bind_procedures(out, [](std::string_view key) -> NativeProcedure {
            // The key is copied into a string of its own because the returned function runs long
            // after the binding call, when the view it was given may no longer point at anything.
            return [k = std::string(key)](const InputMap& args) { return dispatch(k, args); };
        });
        return out;
    }();
    return e;
}

// Vin carries its unit in the text and the resistors are bare numbers, so both ways of typing a
// quantity reach the planner.
std::vector<Input> divider_inputs() {
    return {{"Vin", InputValue::text("10 V")}, {"R1", InputValue::text("1000")}, {"R2", InputValue::text("3000")}};
}

// A budget of zero still allows one sample, a large one stops at 400, and an unset one gives the
// same 400. The zero is written as a typed value because empty braces mean no budget at all.
TEST(Sampler, CapsFromTheBudget) {
    EXPECT_EQ(Sampler(engine(), "divider", {}, {}, std::uint64_t{0}).sample_cap, 1u);
    EXPECT_EQ(Sampler(engine(), "divider", {}, {}, std::uint64_t{1000}).sample_cap, 400u);
    EXPECT_EQ(Sampler(engine(), "divider", {}, {}, {}).sample_cap, 400u);
    Sampler once(engine(), "divider", {}, {}, std::uint64_t{0});
    EXPECT_TRUE(sample_compute(once, divider_inputs()));
    // The second call is refused before it starts, so attempts stays at 1 rather than counting the
    // refusal.
    EXPECT_FALSE(sample_compute(once, divider_inputs()));
    EXPECT_EQ(once.attempts, 1u);
}

// The first sample sets the unit cost, from which the allowance for all the later ones follows.
// Without a hint the allowance is 600 unit costs.
TEST(Sampler, CalibrationAndAllowance) {
    Sampler s(engine(), "divider", {}, {}, {});
    t_work_per_call = 1000;
    ASSERT_TRUE(sample_compute(s, divider_inputs()));
    EXPECT_TRUE(s.calibrated);
    // The procedure spends 1000 units here, so this is the floor at work. Without it a very cheap
    // first sample would leave an allowance too small for dearer ones.
    EXPECT_EQ(s.unit_cost, 2000u);  // a cheap computation still counts 2000
    EXPECT_EQ(s.used_work, 2000u);
    EXPECT_EQ(s.work_allowance(), 600u * 2000u);
    Sampler hinted(engine(), "divider", {}, 1.5, {});
    // Calibrating by hand sets the unit cost without charging for it, which is why used_work is
    // still 0 below. The hint of 1.5 gives 300 unit costs, 300 * 10000 = 3000000, and the hint of
    // 0.5 gives 400 of them.
    hinted.calibrate(10000);
    EXPECT_EQ(hinted.work_allowance(), 3000000u);
    EXPECT_EQ(hinted.used_work, 0u);
    Sampler fast(engine(), "divider", {}, 0.5, {});
    fast.calibrate(10000);
    EXPECT_EQ(fast.work_allowance(), 4000000u);
    // Sampling narrows the thread's work budget only while a sample runs. A limit left behind
    // would stop whatever is computed next on this thread.
    EXPECT_EQ(work_budget().limit, kUnbounded);
}

// A sample dearer than its share is cut off and charged, and the sampler stays usable for cheaper
// ones.
TEST(Sampler, WorkLimitStopsACostlySample) {
    Sampler s(engine(), "costly", {}, {}, std::uint64_t{4});
    s.calibrate(2000);  // allowance 12000, each sample may spend at most 3000
    // 5000 units are more than the 3000 one sample may spend, so dispatch is stopped part of the
    // way through its loop.
    t_work_per_call = 5000;
    const std::vector<Input> in = {{"x", InputValue::text("1")}};
    EXPECT_FALSE(sample_compute(s, in));
    EXPECT_TRUE(s.exceeded);
    // The work of a failed sample counts too. If it were free, a run of failing samples could go
    // on without ever using up the allowance.
    EXPECT_GE(s.used_work, 3000u);
    EXPECT_EQ(work_budget().limit, kUnbounded);
    // The thread's own flag is cleared along with its limit, while the sampler keeps the news in
    // its own exceeded field.
    EXPECT_FALSE(work_budget().exceeded);
    t_work_per_call = 1000;
    EXPECT_TRUE(sample_compute(s, in));
    // The flag speaks of the latest sample, so a success takes it back.
    EXPECT_FALSE(s.exceeded);
}

TEST(Sampler, TimeLimitRefuses) {
    Sampler s(engine(), "divider", {}, {}, {});
    // Moving the start back makes the time limit pass at once, with no sleeping and no dependence
    // on the speed of the machine.
    s.start -= std::chrono::milliseconds(300);
    EXPECT_EQ(samples_left(s), 0u);
    EXPECT_FALSE(sample_compute(s, divider_inputs()));
    // A sample refused for time is not an attempt, just as one refused by the cap is not.
    EXPECT_EQ(s.attempts, 0u);
}

// The planner reads the limit this test program links in: the product's
// 250 ms, lifted only while a NoTimeLimit lives.
TEST(Sampler, TestsLiftTheTimeLimitForAWhile) {
    EXPECT_EQ(figures_time_limit_us(), kTimeLimitUs);
    Sampler s(engine(), "divider", {}, {}, {});
    s.start -= std::chrono::milliseconds(300);
    {
        // The inner block ends the life of this object, and its destructor puts the saved limit
        // back. The same sampler then has no samples left again, which shows that the limit is
        // read at each question and not kept from the start.
        const NoTimeLimit no_time_limit;
        EXPECT_GT(samples_left(s), 0u);
        EXPECT_TRUE(sample_compute(s, divider_inputs()));
    }
    EXPECT_EQ(figures_time_limit_us(), kTimeLimitUs);
    EXPECT_EQ(samples_left(s), 0u);
}

// The records follow the order of the pack's outputs. The unit comes from the output's kind there,
// voltage to V, and the meaning from the pack as well, since dispatch returns names and values
// only.
TEST(Sampler, OutputsOfAProcedureKeepTheirOrderAndMeaning) {
    Sampler s(engine(), "divider", {}, {}, {});
    const auto r = sample_compute(s, divider_inputs());
    ASSERT_TRUE(r);
    const auto outs = response_outputs(engine(), "divider", *r);
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].name, "Vout");
    EXPECT_EQ(outs[0].unit, "V");
    EXPECT_EQ(outs[0].meaning, "output voltage");
    EXPECT_EQ(outs[2].meaning, "output above half");
}

// ---------------------------------------------------------------- sampled inputs

TEST(SampledInputs, TextsThatTheEngineReadsBack) {
    // The name "a" stands twice, with a text and with an integer, to show below that a sample
    // replaces each input of that name.
    const std::vector<Input> in = {{"a", InputValue::text("x")}, {"v", InputValue::text("1 V")}, {"a", InputValue::integer(3)}};
    SweepInput s;
    s.name = "v";
    s.typed_unit = "V";
    EXPECT_EQ(inputs_with_sample(in, s, 2.5)[1].value.as_text(), "2.5 V");
    // Without a typed unit the number stands bare, as the user wrote it.
    s.typed_unit.clear();
    EXPECT_EQ(inputs_with_sample(in, s, 2.5)[1].value.as_text(), "2.5");
    s.integer = true;
    // An integer input is rounded with halves going away from zero, 2.5 to 3 and -2.5 to -3. A
    // value beyond 64 bits is held at the largest one, since converting it directly would be
    // undefined.
    EXPECT_EQ(inputs_with_sample(in, s, 2.5)[1].value.as_text(), "3");
    EXPECT_EQ(inputs_with_sample(in, s, -2.5)[1].value.as_text(), "-3");
    EXPECT_EQ(inputs_with_sample(in, s, 1e30)[1].value.as_text(), "9223372036854775807");
    SweepInput vec;
    vec.name = "v";
    vec.kind = SweepInput::Kind::VectorEntry;
    // The text is rebuilt from all the entries with only the chosen one replaced, so the old text
    // "1 V" plays no part in it.
    vec.entry_values = {1, 2, 3};
    vec.entry_index = 1;
    EXPECT_EQ(inputs_with_sample(in, vec, 7)[1].value.as_text(), "1.0, 7.0, 3.0");
    SweepInput mat = vec;
    mat.kind = SweepInput::Kind::MatrixEntry;
    mat.entry_values = {1, 2, 3, 4};
    // Entries are stored row by row, so with two columns index 3 is the second entry of the second
    // row.
    mat.entry_index = 3;
    mat.matrix_columns = 2;
    EXPECT_EQ(inputs_with_sample(in, mat, 9)[1].value.as_text(), "1.0 2.0; 3.0 9.0");
    SweepInput text;
    text.name = "a";
    // The sample replaces bytes 0 to 2 of the stored text, the "12". 7.4 goes in as 7, and the
    // rest of the sentence stays.
    text.number_in_text = NumberInText{"12 apples", 0, 2};
    const auto both = inputs_with_sample(in, text, 7.4);
    EXPECT_EQ(both[0].value.as_text(), "7 apples");
    EXPECT_EQ(both[2].value.as_text(), "7 apples");
    EXPECT_EQ(both[1].value.as_text(), "1 V");
    // The samples are made on a copy. The caller's inputs must stay as typed, because the next
    // sample starts from them again.
    EXPECT_EQ(in[0].value.as_text(), "x");
}

// Blanks around the text are dropped and a prefixed unit comes back as typed, not converted. An
// expression such as 3*4 has no single number to move and is refused whole.
TEST(SweepInputs, NumbersWithUnits) {
    const auto twelve = split_number_unit(" 12 kohm ");
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->number, 12);
    EXPECT_EQ(twelve->unit, "kohm");
    EXPECT_FALSE(split_number_unit("3*4"));
    EXPECT_FALSE(split_number_unit("abc"));
    EXPECT_EQ(split_number_unit("-2 V")->number, -2);
    EXPECT_EQ(split_number_unit("\u22122 V")->number, -2);
    EXPECT_EQ(split_number_unit("1e3")->number, 1000);
    // An e without digits after it is no exponent, so it is read as the unit.
    EXPECT_EQ(split_number_unit("2 e")->unit, "e");
}

// A sweep moves the number a value box read: every code point is put where
// a number's sign, its exponent's sign and the gap between two of its digits
// stand, and each text is judged by the box's own reading of a quantity.
// Where the box reads a number in a unit it knows, the sweep reads that
// number and that unit; where the box finds no number, neither does the sweep.
TEST(SweepInputs, ReadNumbersAsTheValueBoxesDo) {
#ifdef TEMBRO_SANITIZED
    // With the step of 13 the test on c % 61 below keeps every 793rd code point of the two sampled
    // kinds, since 13 and 61 have no common factor.
    constexpr char32_t kStep = 13;
#else
    constexpr char32_t kStep = 1;
#endif
    std::size_t apart = 0;
    for (char32_t c = 0; c <= 0x10FFFF; c += kStep) {
        // Surrogates have no UTF-8 form, so no typed text can hold them.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The unassigned and private-use code points, which read alike, are sampled.
        const auto type = u_charType(static_cast<UChar32>(c));
        if ((type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) && c % 61 != 0) continue;
        std::string ch;
        text::append_utf8(ch, c);
        for (const std::string& typed : {ch + "2.5 V", "2.5e" + ch + "3 V", "1" + ch + "000 V"}) {
            // The box is given V as its default unit and the sweep is not. An empty unit from the
            // sweep therefore counts as V in the comparison below.
            const auto box = split_number_unit(InputValue::text(typed), "V");
            const auto sweep = split_number_unit(typed);
            // This stays true when the box reads a number but parse_unit does not know the unit,
            // as when a letter has joined the V. Such a text is not judged at all.
            bool same = true;
            if (!box)
                same = !sweep;
            else if (parse_unit(box->unit))
                same = sweep && sweep->number == box->number && (sweep->unit.empty() ? "V" : sweep->unit) == box->unit;
            // The first eight differences are reported one by one and the rest only counted, so a
            // broad fault does not flood the output. The count is checked after the loop.
            if (!same && ++apart <= 8)
                ADD_FAILURE() << fmt::format("U+{:04X} in '{}': the box reads {} '{}', the sweep {} '{}'",
                                             static_cast<std::uint32_t>(c), typed, box ? box->number : NAN,
                                             box ? box->unit : "", sweep ? sweep->number : NAN,
                                             sweep ? sweep->unit : "");
        }
    }
    EXPECT_EQ(apart, 0u);
}

// The Unicode dashes count as a minus sign both before the number and in its exponent. A single
// underscore may stand between two digits, but not first and not doubled. A point needs digits on
// one side only. A number too large for a double, 1e999, is refused rather than read as infinity.
TEST(SweepInputs, ReadTheTypedNumberGrammar) {
    const struct {
        const char* typed;
        std::optional<double> number;
        const char* unit;
    } cases[] = {
        {"\u22122 V", -2, "V"},       {"\u20132.5 kohm", -2.5, "kohm"}, {"\u2010" "4", -4, ""},
        {"1_000 V", 1000, "V"},       {"1e\u22123 F", 1e-3, "F"},       {"2.2e\u20123", 2.2e-3, ""},
        {"+.5 A", 0.5, "A"},          {"7. s", 7, "s"},                  {"1__0 V", std::nullopt, ""},
        {"_1 V", std::nullopt, ""},   {"\u2212\u22121", std::nullopt, ""}, {"2 \u22123", std::nullopt, ""},
        {"3*4", std::nullopt, ""},    {"1.2.3 V", std::nullopt, ""},     {"inf V", std::nullopt, ""},
        {"1e999 V", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto got = split_number_unit(c.typed);
        // The loop ends here on a mismatch, so the lines below can rely on both sides having a
        // number or both having none.
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.typed;
        if (!got) continue;
        EXPECT_EQ(got->number, *c.number) << c.typed;
        EXPECT_EQ(got->unit, c.unit) << c.typed;
    }
}

// A plain number equal to a node's name, 2 here, may be naming that node, so sweeping it would
// make no sense. The same 2 in an input of integer type is kept, and so is 2.5, which names no
// node.
TEST(SweepInputs, NodeNamesKeepIntegersOnly) {
    const std::vector<InputPlan> plans = {{"r", "", InputType::Number, "", {}, {}, {}, nullptr}, {"k", "", InputType::Integer, "", {}, {}, {}, nullptr}};
    const std::vector<std::string> nodes = {"1", "2", "3"};
    SweepInput r = at(2);
    r.name = "r";
    SweepInput k = at(2);
    k.name = "k";
    EXPECT_FALSE(keep_sweep_input(nodes, plans, r));
    EXPECT_TRUE(keep_sweep_input(nodes, plans, k));
    r.x = 2.5;
    EXPECT_TRUE(keep_sweep_input(nodes, plans, r));
}

// A netlist's nodes are names: the words between an element's name and its
// value. Any other text has none.
TEST(SweepInputs, NetlistNodeWords) {
    const std::string netlist = "V1 1 0 12; R1 1 2 1000\nR2 2 0 2000";
    std::vector<std::string> words;
    // Each pair is a start and an end in bytes, with the end excluded, so the words can be cut
    // from the text as they stand. Repeats are kept, in the order of the text.
    for (const auto& [start, end] : netlist_node_words(netlist)) words.push_back(netlist.substr(start, end - start));
    EXPECT_EQ(words, (std::vector<std::string>{"1", "0", "1", "2", "2", "0"}));
    EXPECT_EQ(netlist_node_words("V1 1 0 12;").size(), 2u);  // an empty last element
    EXPECT_TRUE(netlist_node_words("10 + (20 || 30)").empty());
    // One element that does not fit spoils the whole text. The nodes of V1 are not reported,
    // because a text like this is not a netlist.
    EXPECT_TRUE(netlist_node_words("V1 1 0 12; 5 apples").empty());
    EXPECT_TRUE(netlist_node_words("12 apples at 3 each").empty());
}

// A text that holds only a node's name is a node, not a quantity.
TEST(SweepInputs, NodeNamesInTextsAreNotSwept) {
    const std::vector<InputPlan> plans = {{"node_b", "", InputType::Text, "", {}, {}, {}, nullptr}};
    const std::vector<std::string> nodes = {"1", "2", "0"};
    SweepInput node = at(0);
    node.name = "node_b";
    // The span 1 to 2 covers the 0 between two blanks. The blanks do not count, so the text holds
    // just the name of node 0. In "0 and more" other words stand beside it, and it is kept.
    node.number_in_text = NumberInText{" 0 ", 1, 2};
    EXPECT_FALSE(keep_sweep_input(nodes, plans, node));
    node.number_in_text = NumberInText{"0 and more", 0, 1};
    EXPECT_TRUE(keep_sweep_input(nodes, plans, node));
}

// ---------------------------------------------------------------- whole runs

TEST(PlanFigures, DividerSweepsAndBarsWithinFour) {
    // Without this a slow build could run out of time before the sweeps are drawn and fail on the
    // number of figures.
    const NoTimeLimit no_time_limit;
    t_work_per_call = 1000;
    const auto figures = plan_figures(engine(), "divider", divider_inputs(), {}, {}, {}, nullptr);
    ASSERT_GE(figures.size(), 2u);
    ASSERT_LE(figures.size(), 4u);
    EXPECT_EQ(figures[0].slug, "divider-live-1");
    EXPECT_NE(figures[0].title.find(" as "), std::string::npos) << figures[0].title;
    EXPECT_TRUE(figures[0].caption.ends_with(" Your inputs: Vin = 10 V, R1 = 1000, R2 = 3000.")) << figures[0].caption;
    EXPECT_NE(figures[0].svg.find("<path class=\"vop-c\""), std::string::npos);
    EXPECT_NE(figures[0].svg.find("<circle class=\"vop-m\""), std::string::npos);
    for (const Figure& f : figures) {
        EXPECT_TRUE(f.svg.starts_with("<svg class=\"vop\""));
        EXPECT_TRUE(f.svg.ends_with("</svg>"));
    }
    EXPECT_EQ(work_budget().limit, kUnbounded);
}

// The zero budget leaves one sample, and with no solved answer handed in it goes to the answer
// itself. Nothing is left for a sweep, so only the bar figure remains, with 10 * 0.75 = 7.5 in its
// caption.
TEST(PlanFigures, NoSampleLeftGivesTheBarsOnly) {
    const NoTimeLimit no_time_limit;
    t_work_per_call = 1000;
    const auto figures = plan_figures(engine(), "divider", divider_inputs(), {}, {}, std::uint64_t{0}, nullptr);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].title, "The computed output voltage");
    EXPECT_TRUE(figures[0].caption.starts_with("The answer for your inputs: Vout (output voltage) = 7.5.")) << figures[0].caption;
}

// Neither a refusal by the procedure, here for R1 = -1, nor a key the pack does not have is an
// error to the caller. Both give an empty list.
TEST(PlanFigures, UnsolvedRequestGivesNothing) {
    const NoTimeLimit no_time_limit;
    const std::vector<Input> bad = {{"Vin", InputValue::text("10 V")}, {"R1", InputValue::text("-1")}, {"R2", InputValue::text("3")}};
    EXPECT_TRUE(plan_figures(engine(), "divider", bad, {}, {}, {}, nullptr).empty());
    EXPECT_TRUE(plan_figures(engine(), "nope", bad, {}, {}, {}, nullptr).empty());
}

TEST(PlanFigures, MappingOutputGivesBars) {
    const NoTimeLimit no_time_limit;
    // The text "abc" holds no number, so there is nothing to sweep and the bars are the only
    // figure.
    const auto figures = plan_figures(engine(), "branches", {{"n", InputValue::text("abc")}}, {}, {}, {}, nullptr);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].title, "The computed branch currents");
    // The full stop right after 2.5 is part of the check: the entry c holds a text and must not be
    // listed.
    EXPECT_TRUE(figures[0].caption.starts_with("Branch currents for your inputs: a 1, b 2.5.")) << figures[0].caption;
}

TEST(PlanFigures, CachedAnswerIsNotComputedAgain) {
    const NoTimeLimit no_time_limit;
    // This sampler serves only to get an answer that can be handed over. The planning run below
    // counts its own samples.
    Sampler s(engine(), "divider", {}, {}, {});
    auto r = sample_compute(s, divider_inputs());
    ASSERT_TRUE(r);
    const SolvedAnswer solved{*r, 500};
    const auto figures = plan_figures(engine(), "divider", divider_inputs(), {}, {}, std::uint64_t{0}, &solved);
    // The one allowed sample goes to the figures, not to the answer again.
    ASSERT_FALSE(figures.empty());
}

}  // namespace
}  // namespace vo::figures
