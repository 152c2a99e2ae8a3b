// Requests in: a request's JSON read into what the compute entry takes.
#include "vo/response.h"

#include <cmath>
#include <limits>

#include "vo/text.h"

namespace vo {

InputValue input_value_from_json(const Json& value) {
    if (value.is_string()) return InputValue::text(value.as_string());
    if (value.is_number()) {
        const std::string& t = value.number_text();
        if (const auto i = text::json_number_to_i64(t)) return InputValue::integer(*i);
        const double d = text::json_number_to_double(t);
        return InputValue::floating(std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN());
    }
    return InputValue::json(value);
}

std::expected<Json, JsonError> parse_request_json(std::string_view text) {
    return parse_json(text, JsonLimits{kRequestValueLimit});
}

RequestParts read_request(const Json& request) {
    RequestParts parts;
    if (!request.is_object()) return parts;
    if (const Json* key = request.find("key"); key && key->is_string()) parts.key = key->as_string();
    if (const Json* inputs = request.find("inputs")) {
        if (inputs->is_object()) {
            parts.inputs.reserve(inputs->as_object().size());
            for (const auto& [name, value] : inputs->as_object())
                parts.inputs.push_back({name, input_value_from_json(value)});
        } else if (inputs->is_array()) {
            parts.inputs.reserve(inputs->as_array().size());
            for (const Json& element : inputs->as_array()) {
                Input in{"", InputValue::json(Json::null())};
                if (element.is_array()) {
                    const Json::Array& items = element.as_array();
                    if (!items.empty() && items[0].is_string()) in.name = items[0].as_string();
                    if (items.size() >= 2) in.value = input_value_from_json(items[1]);
                }
                parts.inputs.push_back(std::move(in));
            }
        }
    }
    if (const Json* target = request.find("target"); target && target->is_string())
        parts.target = target->as_string();
    if (const Json* budget = request.find("budget"); budget && budget->is_number()) {
        // Digits only: a sign, a fraction, an exponent or more than 64 bits means no budget.
        std::uint64_t n = 0;
        bool ok = !budget->number_text().empty();
        for (char c : budget->number_text()) {
            const auto d = static_cast<std::uint64_t>(c - '0');
            ok = ok && c >= '0' && c <= '9' && n <= (UINT64_MAX - d) / 10;
            if (!ok) break;
            n = n * 10 + d;
        }
        if (ok) parts.budget = n;
    }
    if (const Json* ms = request.find("ms"); ms && ms->is_number()) {
        const double d = text::json_number_to_double(ms->number_text());
        if (std::isfinite(d)) parts.ms = d;
    }
    return parts;
}

std::string request_fingerprint(const Json& request) {
    const auto member = [&](std::string_view key) {
        const Json* m = request.is_object() ? request.find(key) : nullptr;
        return m ? *m : Json::null();
    };
    Json triple = Json::array({member("key"), member("inputs"), member("target")});
    return triple.dump();
}

}  // namespace vo
