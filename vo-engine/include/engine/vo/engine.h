#pragma once
// The compute entry: every computation of the system runs through
// engine_compute, on whichever thread calls it, against the shared read-only
// Engine. Every failure comes back as a Response with an outcome code;
// nothing is thrown to the caller for bad input.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vo/records.h"
#include "vo/response.h"

namespace vo {

Response engine_compute(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                        const std::optional<std::string>& target);

// A procedure capability: always reports its own primary output. The target, an
// output the request asks for, only decides whether an output below the doubles
// withholds the answer (response_output_below_doubles).
Response run_procedure(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                       const std::optional<std::string>& target = std::nullopt);

// Binds each capability computed by a procedure to the one `bind` gives for
// its key, so that a request runs it without looking it up.
void bind_procedures(Engine& engine, const NativeBinder& bind);

const Capability* find_capability(const std::vector<Capability>& capabilities, std::string_view key);

// A number and its unit text: "3kohm" is 3 and "kohm", "5" is 5 in the
// canonical unit; none when no number starts the text.
struct NumberWithUnit {
    double number = 0.0;
    std::string unit;
    std::string literal;  // the decimal text the number was read from; empty for a JSON number
};
std::optional<NumberWithUnit> split_number_unit(const InputValue& value, std::string_view canonical_unit);

// A dimensionless number from an input: "1 000" is 1000, "3/4" is 0.75,
// true is 1; none when the value is not a number.
std::optional<double> read_plain_number(const InputValue& value);

std::vector<std::string> symbols_except(const std::vector<std::string>& symbols,
                                        const std::optional<std::string>& excluded);

std::vector<std::pair<std::string, double>> si_pairs(const std::vector<std::string>& names,
                                                     const std::unordered_map<std::string, double>& si_values);

}  // namespace vo
