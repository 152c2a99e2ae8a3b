#pragma once
// What the tests of worded questions share: the tables of questions under
// tests/data/ask.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ee/model.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/text.h"

namespace ee::ask_test {

// The rows of a table of questions, one JSON object a line.
inline std::vector<vo::Json> question_table(const std::string& file) {
    std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/ask/" + file);
    EXPECT_TRUE(in) << file << " is missing";
    std::vector<vo::Json> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto row = vo::parse_json(line);
        EXPECT_TRUE(row.has_value()) << line;
        if (row) rows.push_back(std::move(*row));
    }
    return rows;
}

// The value an answer gives for one output; none when it gives no number.
inline std::optional<double> answered_value(const vo::Json& response, const std::string& output) {
    const vo::Json* answer = response.find("answer");
    if (const vo::Json* values = answer ? answer->find("values") : nullptr; values && values->is_array())
        for (const vo::Json& v : values->as_array())
            if (v.as_array().at(0).as_string() == output && v.as_array().at(1).is_number())
                return vo::text::json_number_to_double(v.as_array().at(1).number_text());
    return std::nullopt;
}

// A text field of a response, or empty.
inline std::string text_field(const vo::Json& response, const char* name) {
    const vo::Json* field = response.find(name);
    return field && field->is_string() ? field->as_string() : std::string();
}

// The inputs a reading hands back: those it read, then the request's.
inline std::vector<const vo::Json*> handed_back_inputs(const vo::Json& response) {
    const vo::Json* request = response.find("request");
    std::vector<const vo::Json*> out;
    for (const vo::Json* inputs : {response.find("inputs"), request ? request->find("inputs") : nullptr})
        if (inputs) out.push_back(inputs);
    return out;
}

// What Compute gives for one output on the form a declined question hands
// back, when the form is complete; none when the form needs an input.
inline std::optional<double> form_computed(const vo::Json& response, const std::string& output) {
    const vo::Json* needs = response.find("needs");
    const vo::Json* request = response.find("request");
    const vo::Json* inputs = request ? request->find("inputs") : nullptr;
    if ((needs && needs->is_array() && !needs->as_array().empty()) || !inputs || !inputs->is_object())
        return std::nullopt;
    std::vector<vo::Input> form;
    for (const auto& [name, value] : inputs->as_object()) form.push_back({name, vo::input_value_from_json(value)});
    const vo::Response computed =
        vo::engine_compute(model(), response.find("capability")->as_string(), form, std::nullopt);
    for (const vo::OutputValue& v : computed.values)
        if (v.name == output && v.value.is_number()) return vo::text::json_number_to_double(v.value.number_text());
    return std::nullopt;
}

}  // namespace ee::ask_test
