#pragma once
// The rows of the dispatch table and how a row fetches its body's
// arguments. The dispatcher runs them; the model's tests read the table and
// the fetched arguments through the same code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "procedures/wrapper.h"
#include "vo/pyvalue.h"
#include "vo/records.h"

namespace ee::dispatch {

// How one argument of a body is found.
enum class Fetch : std::uint8_t {
    Required,      // from the input map; absent gives no answer
    OptionalFloat, // from the input map, else the float `fallback`
    OptionalNone,  // from the input map, else None
    DictEntry,     // a pair of the one dict argument, only when given
    RequiredEntry, // the same, for an input the engine makes sure is given
    True,          // the constant true (no input)
    False,         // the constant false (no input)
};

struct Arg {
    std::string_view name;
    Fetch fetch = Fetch::Required;
    double fallback = 0.0;
};

inline constexpr std::size_t kMaxArgs = 7;

struct Row {
    std::string_view key;
    std::array<Arg, kMaxArgs> args;
    Body body;
    Check check;
};

constexpr bool is_empty_arg(const Arg& a) { return a.name.empty() && a.fetch == Fetch::Required; }

// Every row, in table order.
std::span<const Row> rows();

// The row of key, or null; the table is read once per key, when the model
// is loaded.
const Row* find_row(std::string_view key);

// The arguments of one run as the body receives them, and what of them the
// check's inputs dict may take over (one per entry of the input map).
struct Fetched {
    std::array<vo::Value, kMaxArgs> values;
    std::size_t count = 0;
    std::array<MadeInput, kMaxArgs> made{};
    bool made_fits = false;  // false: the map has more entries than made holds
};

// Fills fetched with the body's arguments in row order; false when a required
// input is missing.
bool fetch_arguments(const Row& row, const vo::InputMap& args, Fetched& fetched);

// What of the fetched arguments the check's inputs dict may take over: one
// per entry of the input map, or none where the map has too many entries.
std::span<const MadeInput> made_inputs(const Fetched& fetched, const vo::InputMap& args);

}  // namespace ee::dispatch
