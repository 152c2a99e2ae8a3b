/*
 * Looks up a row of the dispatch table by its key and reports what it would fetch from an input
 * map, so tests can see a body's arguments. The plain argument list is taken from a full run, so
 * both come from one fetch, while the two listing functions walk the table itself.
 */
#include "dispatch_support.h"

#include <cstddef>

#include "lib/dispatch_rows.h"

namespace ee {

std::optional<std::vector<vo::Value>> dispatch_arguments(const std::string& key, const vo::InputMap& args) {
    const auto run = dispatch_run_inputs(key, args);
    if (!run) return std::nullopt;
    return run->arguments;
}

std::optional<DispatchRun> dispatch_run_inputs(const std::string& key, const vo::InputMap& args) {
    const dispatch::Row* row = dispatch::find_row(key);
    if (row == nullptr) return std::nullopt;
    dispatch::Fetched fetched;
    if (!dispatch::fetch_arguments(*row, args, fetched)) return std::nullopt;
    DispatchRun run;
    // Only the first count entries of fetched.values are arguments.
    run.arguments.assign(fetched.values.begin(), fetched.values.begin() + static_cast<std::ptrdiff_t>(fetched.count));
    run.inputs = inputs_dict(args, dispatch::made_inputs(fetched, args));
    return run;
}

std::vector<DispatchInput> dispatch_inputs(std::string_view key) {
    using dispatch::Fetch;
    std::vector<DispatchInput> out;
    for (const dispatch::Row& row : dispatch::rows()) {
        if (row.key != key) continue;
        for (const dispatch::Arg& arg : row.args) {
            // An empty arg marks the end of the row's arguments.
            if (dispatch::is_empty_arg(arg)) break;
            // These constants fill an argument place but read no input.
            if (arg.fetch == Fetch::True || arg.fetch == Fetch::False) continue;
            out.push_back({arg.name, arg.fetch == Fetch::Required || arg.fetch == Fetch::RequiredEntry});
        }
    }
    return out;
}

std::vector<std::string_view> dispatch_keys() {
    std::vector<std::string_view> out;
    for (const dispatch::Row& row : dispatch::rows()) out.push_back(row.key);
    return out;
}

}  // namespace ee
