// The engine's figure entry: a request text read into the planner's question,
// and the planned figures written back as JSON records.
#include <utility>

#include "vo/figures.h"
#include "vo/json.h"
#include "vo/response.h"

namespace vo {

// Reads a request text, has its figures planned and writes them as a JSON array. Reading comes
// first because it fills in the fingerprint, by which figures_json looks up an answer that may
// already be solved. That answer, if found, goes to the planner along with the request.
std::optional<FigureRequest> read_figure_request(std::string_view request_text) {
    FigureRequest plan;
    auto read = read_request_text(request_text, &plan.fingerprint);
    if (!read) return std::nullopt;
    RequestParts& parts = *read;
    plan.key = std::move(parts.key);
    // Inputs past the limit are dropped from the end.
    if (parts.inputs.size() > kFigureInputLimit) parts.inputs.resize(kFigureInputLimit);
    plan.inputs = std::move(parts.inputs);
    // Zero, negative and NaN times fail this test and leave ms unset.
    if (parts.ms && *parts.ms > 0.0) plan.ms = parts.ms;
    plan.target = std::move(parts.target);
    plan.budget = parts.budget;
    return plan;
}

std::string figure_records_json(const std::vector<Figure>& figures) {
    Json list = Json::array();
    for (const Figure& figure : figures) {
        Json record = Json::object();
        record.set("slug", Json::string(figure.slug));
        record.set("title", Json::string(figure.title));
        record.set("svg", Json::string(figure.svg));
        record.set("caption", Json::string(figure.caption));
        list.push(std::move(record));
    }
    return list.dump();
}

std::string figures_json(const Engine& engine, std::string_view request_text, const CachedSolveLookup& cached) {
    const std::optional<FigureRequest> plan = read_figure_request(request_text);
    // An unreadable request still gives a valid, empty array.
    if (!plan) return "[]";
    // The planner gets a pointer into this local, or null without a cached answer, so it must
    // outlive the call.
    std::optional<SolvedAnswer> solved;
    if (cached) solved = cached(plan->fingerprint);
    return figure_records_json(
        plan_figures(engine, plan->key, plan->inputs, plan->ms, plan->target, plan->budget, solved ? &*solved : nullptr));
}

}  // namespace vo
