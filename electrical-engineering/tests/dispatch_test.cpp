/*
 * Checks the dispatch table against the pack's capabilities, then what its rows hand to the
 * procedure bodies for given input maps. Most tests stop at the fetched arguments, through the
 * helpers of dispatch_support; a few go on to native_dispatch and look at which alternative its
 * result holds. Later tests sweep near misses of the keys and compare the inputs dict of a run
 * with one built afresh. The last test is about the engine model, which two threads ask for at
 * once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dispatch_support.h"
#include "ee/model.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"

namespace ee {
namespace {

using vo::CoercedArg;
using vo::InputMap;
using vo::Value;

// The set collapses repeated keys, so its size matches the count only when no key occurs twice.
// The length bounds of 8 and 29 are inclusive, and a new capability whose key falls outside them
// fails here.
TEST(Dispatch, TableHasOneDistinctKeyPerCapability) {
    const auto keys = dispatch_keys();
    EXPECT_EQ(keys.size(), kCapabilityCount);
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), kCapabilityCount);
    for (std::string_view k : keys) {
        EXPECT_GE(k.size(), 8u) << k;
        EXPECT_LE(k.size(), 29u) << k;
    }
}

// Every capability of the pack has a row that fetches its inputs in pack
// order, optional exactly where the pack says so.
TEST(Dispatch, RowsFollowThePackRecords) {
    const auto keys = dispatch_keys();
    for (const vo::Capability& cap : model().procedures) {
        ASSERT_NE(std::find(keys.begin(), keys.end(), cap.key), keys.end()) << cap.key;
        const auto row = dispatch_inputs(cap.key);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(row.size(), cap.inputs.size()) << cap.key;
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i].name, cap.inputs[i].symbol) << cap.key;
            EXPECT_EQ(row[i].required, cap.inputs[i].required) << cap.key << " " << cap.inputs[i].symbol;
        }
    }
}

TEST(Dispatch, KeysMatchExactly) {
    const InputMap none;
    // Only byte-for-byte equal keys have a row; a 24-character key never does.
    for (const std::string key : {"DC_MOTOR", " dc_motor", "dc_motor ", "", "abcdefghijklmnopqrstuvwx", "Inverting_amplifier"}) {
        EXPECT_FALSE(dispatch_arguments(key, none).has_value()) << key;
        // Alternative 0 is the result that carries no answer; a row that lacks a required input
        // gives it too.
        EXPECT_EQ(native_dispatch(key, none).index(), 0u) << key;
    }
}

InputMap numbers(std::initializer_list<std::pair<const char*, double>> items) {
    InputMap out;
    for (const auto& [name, x] : items) out.emplace(name, CoercedArg::number(x));
    return out;
}

TEST(Dispatch, OptionalInputsGetTheirDefaults) {
    // K is left out, so the third argument must be the default 1.0, as a float and not an integer.
    // The size is checked first because reading [2] of a shorter vector is undefined.
    InputMap poles;
    poles.emplace("num", CoercedArg::vector({1.0}));
    poles.emplace("den", CoercedArg::vector({1.0, 2.0}));
    auto a = dispatch_arguments("closed_loop_poles", poles);
    ASSERT_TRUE(a && a->size() == 3);
    EXPECT_TRUE((*a)[2].is_float());
    EXPECT_EQ((*a)[2].as_float(), 1.0);

    InputMap rms;
    rms.emplace("shape", CoercedArg::text("sine"));
    rms.emplace("amplitude", CoercedArg::number(2.0));
    a = dispatch_arguments("rms_waveform", rms);
    ASSERT_TRUE(a && a->size() == 3);
    EXPECT_TRUE((*a)[2].is_float());
    EXPECT_EQ((*a)[2].as_float(), 0.0);

    // Here the default is None and not a number, so an omitted input stays distinct from any
    // number given.
    InputMap sop;
    sop.emplace("minterms", CoercedArg::vector({1.0, 3.0}));
    sop.emplace("variables", CoercedArg::text("A, B"));
    a = dispatch_arguments("minterms_to_sop", sop);
    ASSERT_TRUE(a && a->size() == 3);
    EXPECT_TRUE((*a)[2].is_none());

    // A given optional input is fetched like any other.
    poles.emplace("K", CoercedArg::number(4.0));
    // The same map now holds K, so the third argument changes from 1.0 to 4.0.
    a = dispatch_arguments("closed_loop_poles", poles);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)[2].as_float(), 4.0);
}

// Lists the keys in the dict's own order, so the comparisons below check the order as well as the
// names.
std::vector<std::string> dict_keys(const Value& d) {
    std::vector<std::string> out;
    for (const auto& [k, v] : *d.as_dict().read()) out.push_back(k.as_str());
    return out;
}

// These rows hand the body a single dict in place of separate arguments. An entry that was not
// given is absent from it, not filled in with None, and even an empty input map still yields one
// argument.
TEST(Dispatch, KeywordDictRowsPassOneDictOfTheGivenEntries) {
    InputMap c;
    c.emplace("C", CoercedArg::vector({1e-6, 2e-6}));
    auto a = dispatch_arguments("series_capacitance", c);
    ASSERT_TRUE(a && a->size() == 1);
    EXPECT_EQ(dict_keys((*a)[0]), (std::vector<std::string>{"C"}));

    c.emplace("unit", CoercedArg::text("uF"));
    a = dispatch_arguments("series_capacitance", c);
    ASSERT_TRUE(a);
    EXPECT_EQ(dict_keys((*a)[0]), (std::vector<std::string>{"C", "unit"}));
    EXPECT_TRUE(vo::py_getitem((*a)[0], Value("unit"))->is_str());

    InputMap unit_only;
    unit_only.emplace("unit", CoercedArg::text("uF"));
    a = dispatch_arguments("parallel_inductance", unit_only);
    ASSERT_TRUE(a);
    EXPECT_EQ(dict_keys((*a)[0]), (std::vector<std::string>{"unit"}));

    // No R at all: an empty dict, and the body decides.
    a = dispatch_arguments("series_resistance", InputMap{});
    ASSERT_TRUE(a && a->size() == 1);
    EXPECT_TRUE(dict_keys((*a)[0]).empty());
}

// The fourth argument is a constant of the row, true for series and false for parallel, and no
// input supplies it. The first three come from R, L and C and must be equal in both.
TEST(Dispatch, ResonanceRowsDifferOnlyInTheirLastArgument) {
    const InputMap rlc = numbers({{"R", 10.0}, {"L", 1e-3}, {"C", 1e-6}});
    auto series = dispatch_arguments("series_rlc_resonance", rlc);
    auto parallel = dispatch_arguments("parallel_rlc_resonance", rlc);
    ASSERT_TRUE(series && parallel);
    ASSERT_EQ(series->size(), 4u);
    ASSERT_EQ(parallel->size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(vo::py_eq((*series)[i], (*parallel)[i]));
    EXPECT_TRUE((*series)[3].is_bool() && (*series)[3].as_bool());
    EXPECT_TRUE((*parallel)[3].is_bool() && !(*parallel)[3].as_bool());
}

TEST(Dispatch, AMissingRequiredInputGivesNothing) {
    // This map leaves out b, and the amplifier's below leaves out Vin.
    const InputMap motor = numbers({{"V", 12.0}, {"R", 1.0}, {"Kt", 0.01}, {"Ke", 0.01}, {"T", 0.0}});
    EXPECT_FALSE(dispatch_arguments("dc_motor", motor).has_value());
    const InputMap amp = numbers({{"Rin", 1000.0}, {"Rf", 2000.0}});
    EXPECT_EQ(native_dispatch("inverting_amplifier", amp).index(), 0u);
}

// Each value is the place its input should take: R is 1, C is 2, Vin is 3, t is 4 and V0 is 5.
// They are listed backwards, so following the listing would give 5 first, and the size check fails
// if extra gets through as a sixth.
TEST(Dispatch, ArgumentsFollowRowOrderNotMapOrder) {
    const InputMap in = numbers({{"V0", 5.0}, {"t", 4.0}, {"Vin", 3.0}, {"C", 2.0}, {"R", 1.0}, {"extra", 9.0}});
    auto a = dispatch_arguments("opamp_integrator", in);
    ASSERT_TRUE(a && a->size() == 5);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*a)[i].as_float(), static_cast<double>(i + 1));
}

TEST(Dispatch, AnExtraInputIsIgnoredByTheBody) {
    InputMap in = numbers({{"Rin", 10000.0}, {"Rf", 47000.0}, {"Vin", 0.5}});
    const vo::NativeResult plain = native_dispatch("inverting_amplifier", in);
    in.emplace("bogus", CoercedArg::text("x"));
    const vo::NativeResult extra = native_dispatch("inverting_amplifier", in);
    // Alternative 2 holds the outputs and the residual. Both results are checked before
    // std::get<2>, which throws when another alternative is held.
    ASSERT_EQ(plain.index(), 2u);
    ASSERT_EQ(extra.index(), 2u);
    EXPECT_EQ(std::get<2>(plain).outputs, std::get<2>(extra).outputs);
    EXPECT_EQ(std::get<2>(extra).residual, 0.0);
}

// Every key finds its own row, and no text one byte off any key finds one.
TEST(Dispatch, EveryKeyFindsItsRowAndNearMissesNone) {
    const auto keys = dispatch_keys();
    const std::set<std::string_view> known(keys.begin(), keys.end());
    for (std::string_view key : keys) {
        InputMap all;
        // Optional inputs are filled in too, and the number 1.0 serves for each whatever its kind,
        // since only the fetch is under test. A near miss is then not refused for lack of this
        // key's own inputs.
        for (const DispatchInput& in : dispatch_inputs(key)) all.emplace(in.name, CoercedArg::number(1.0));
        EXPECT_TRUE(dispatch_arguments(std::string(key), all).has_value()) << key;
        // For gray_code these are gray_codes, ray_code and gray_cod.
        std::vector<std::string> near{std::string(key) + "s", std::string(key.substr(1)),
                                      std::string(key.substr(0, key.size() - 1))};
        for (std::size_t i = 0; i < key.size(); ++i) {
            std::string flipped(key);
            // Flipping this bit changes the case of a letter, so d (0x64) becomes D (0x44); an
            // underscore (0x5F) becomes 0x7F. The length stays the same, so a lookup that compared
            // only sizes or some of the bytes could be caught.
            flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
            near.push_back(flipped);
        }
        for (const std::string& miss : near) {
            // An altered key may happen to be another real key, which rightly has a row.
            if (known.contains(miss)) continue;
            EXPECT_FALSE(dispatch_arguments(miss, all).has_value()) << miss;
        }
    }
}

// The check's inputs dict made from the body's Values reads exactly as the
// one made afresh from the input map, and shares no list with the body.
TEST(Dispatch, TheInputsDictOfARunMatchesTheFreshOne) {
    // Takes the map by value, so the texts are added to a copy that is then returned.
    auto texts = [](InputMap args, std::initializer_list<std::pair<const char*, const char*>> items) {
        for (const auto& [name, t] : items) args.emplace(name, CoercedArg::text(t));
        return args;
    };
    InputMap edges;
    edges.emplace("network", CoercedArg::text("series(10, 20)"));
    // The second edge has no value, so the comparison covers an absent number inside a list.
    edges.emplace("extra_edges", CoercedArg::edges({{"a", "b", 2.0}, {"b", "c", std::nullopt}}));
    InputMap lists;
    lists.emplace("den", CoercedArg::vector({1.0, 3.0, 0.0}));
    lists.emplace("num", CoercedArg::vector({1.0}));
    lists.emplace("K", CoercedArg::integer(4));
    InputMap matrix;
    matrix.emplace("b", CoercedArg::vector({5.0, 0.0}));
    matrix.emplace("A", CoercedArg::matrix({{2.0, -1.0}, {-1.0, 3.0}}));
    matrix.emplace("flag", CoercedArg::boolean(true));
    InputMap keyword;
    keyword.emplace("unit", CoercedArg::text("uF"));
    keyword.emplace("C", CoercedArg::vector({1.0, 2.0}));
    InputMap many = numbers({{"V", 12.0}, {"R", 1.0}, {"Kt", 0.01}, {"Ke", 0.01}, {"T", 0.0}, {"b", 1e-4}});
    many.emplace("x1", CoercedArg::text("over"));
    many.emplace("x2", CoercedArg::integer(-3));
    // The cases vary the order of the inputs and their kinds, and include an empty text, a
    // negative zero, a NaN and inputs the row does not use. The last case lacks Vin, so both ways
    // of fetching must give nothing.
    const struct {
        const char* key;
        InputMap args;
    } cases[] = {
        {"rc_filter", texts(numbers({{"R", 1000.0}, {"C", 1e-7}, {"f", 2000.0}}), {{"filter", "lowpass"}})},
        {"rc_filter", texts(numbers({{"f", 2000.0}, {"R", 1000.0}, {"C", 1e-7}}), {{"filter", "highpass"}})},
        {"rms_waveform", texts(numbers({{"amplitude", 10.0}}), {{"shape", "sine"}})},
        {"rms_waveform", texts(numbers({{"offset", -0.0}, {"amplitude", 1e308}}), {{"shape", ""}})},
        {"thevenin_equivalent", texts({}, {{"node_b", "0"}, {"netlist", "V1 1 0 12; R1 1 0 100"}, {"node_a", "1"}})},
        {"gray_code", texts({}, {{"value", "1011"}, {"direction", "to_gray"}})},
        // texts of one slot hash (size, first, middle and last byte), at and past the shared length
        {"norton_equivalent", texts({}, {{"node_a", "axbyc"}, {"node_b", "azbwc"}, {"netlist", "abcdefghijklmno"}})},
        {"norton_equivalent", texts({}, {{"node_a", "azbwc"}, {"node_b", "axbyc"}, {"netlist", "abcdefghijklmnop"}})},
        {"resistor_network", edges},
        {"closed_loop_poles", lists},
        {"mesh_currents", matrix},
        {"series_capacitance", keyword},
        {"parallel_resistance", keyword},
        {"dc_motor", many},
        {"inverting_amplifier", numbers({{"Rin", 1.0}, {"Rf", 2.0}, {"Vin", std::nan("")}, {"bogus", 1.0}})},
        {"inverting_amplifier", numbers({{"Rin", 1.0}, {"Rf", 2.0}})},
    };
    for (const auto& c : cases) {
        const auto run = dispatch_run_inputs(c.key, c.args);
        const auto fetched = dispatch_arguments(c.key, c.args);
        ASSERT_EQ(run.has_value(), fetched.has_value()) << c.key;
        if (!run) continue;
        // Comparing the printed forms is stricter than comparing values where it matters: 0.0
        // equals -0.0 but prints differently, as do 4 and 4.0, while a NaN is unequal to itself
        // yet prints the same.
        EXPECT_EQ(vo::py_repr(run->inputs), vo::py_repr(inputs_dict(c.args))) << c.key;
        ASSERT_EQ(run->arguments.size(), fetched->size()) << c.key;
        for (std::size_t i = 0; i < fetched->size(); ++i)
            EXPECT_EQ(vo::py_repr(run->arguments[i]), vo::py_repr((*fetched)[i])) << c.key;
        // Collects what the body can reach: its arguments and, for keyword rows, the values one
        // level inside their dict. The loop walks run->arguments and not handed, because push_back
        // may move the elements of the vector it grows.
        std::vector<Value> handed = run->arguments;
        for (const Value& a : run->arguments)
            if (a.is_dict())
                for (const auto& [k, v] : *a.as_dict().read()) handed.push_back(v);
        for (const auto& [k, v] : *run->inputs.as_dict().read()) {
            // Numbers and texts may be shared, since a body cannot change them. A shared list
            // would let a body's change show up in the inputs that the check reads afterwards.
            if (!v.is_list()) continue;
            for (const Value& a : handed) EXPECT_NE(v.identity(), a.identity()) << c.key << " shares a list";
        }
    }
}

TEST(Model, TwoThreadsShareOneBuild) {
    // Each thread writes only its own slot, and both are joined before the slots are read, so no
    // lock is needed here.
    const vo::Engine* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &model(); });
    std::thread b([&] { seen[1] = &model(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    // Forcing the model after it is built must keep the same object, or references taken earlier
    // would no longer point to the current engine.
    force_model();
    EXPECT_EQ(seen[0], &model());
}

}  // namespace
}  // namespace ee
