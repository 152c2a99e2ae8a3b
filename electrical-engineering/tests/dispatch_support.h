#pragma once
// The dispatch table seen from the tests: which keys have rows, what their
// bodies receive. The engine reaches the table only through the procedures
// bind_procedure gives; these read it through the dispatcher's own code.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vo/pyvalue.h"
#include "vo/records.h"

namespace ee {

// The arguments the row of key hands its body, in order, defaults and
// constants included; none for a key without a row or a missing required input.
std::optional<std::vector<vo::Value>> dispatch_arguments(const std::string& key, const vo::InputMap& args);

// What one run of the row of key hands out: the body's arguments and the
// inputs dict its check reads, which holds the very Values the body received
// where no body can change them (numbers, integers, bools, texts) and new
// ones elsewhere; none for a key without a row or a missing required input.
struct DispatchRun {
    std::vector<vo::Value> arguments;
    vo::Value inputs;
};
std::optional<DispatchRun> dispatch_run_inputs(const std::string& key, const vo::InputMap& args);

// One input that a row fetches: its name and whether its absence stops the row.
struct DispatchInput {
    std::string_view name;
    bool required = true;
};
std::vector<DispatchInput> dispatch_inputs(std::string_view key);

// Every key of the table, in table order.
std::vector<std::string_view> dispatch_keys();

}  // namespace ee
