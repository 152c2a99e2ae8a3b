/*
 * Turns what the App holds after a question into the texts and link targets of two cards: one for
 * a question that was not read, one for a page that a reading opened. The two card functions only
 * read the App and give nullopt when their card does not apply. Links are built from search hits
 * as a model id and key, and a picked suggestion passes such a pair on to open_capability.
 */
#include "question_cards.h"

#include <algorithm>

#include <fmt/format.h>

#include "compute.h"
#include "vo/printing.h"

namespace tembro {
namespace {

bool is_page(const HitRow& hit, std::string_view model_id, std::string_view key) {
    return hit.model_id == model_id && hit.key == key;
}

// The model id is copied out of the hit's view, so a link owns both halves of its target.
CardLink link_to(const HitRow& hit, std::string text) {
    return {std::move(text), CapRef{std::string(hit.model_id), hit.key}};
}

}  // namespace

std::string question_line(std::string_view ask_text) {
    // On one line, as typed: a line feed in it is shown by its code point too.
    return fmt::format("Your question: {}", vo::text::shown_text(trim_white_space(ask_text)));
}

std::string read_input_text(const ReadInput& input) {
    if (input.unit.empty()) return fmt::format("{} = {}", input.name, input.value);
    return fmt::format("{} = {} {}", input.name, input.value, input.unit);
}

std::optional<NotReadCard> not_read_card(const App& app) {
    if (!app.ask_failure) return std::nullopt;
    NotReadCard card{question_line(app.ask_failure->question), app.ask_failure->message, {}};
    for (const HitRow& hit : app.ask_failure->suggestions)
        card.suggestions.push_back(link_to(hit, fmt::format("{} ({})", hit.name, hit.model_name)));
    return card;
}

std::optional<ReadingCard> reading_card(const App& app) {
    const CapabilityPage* page = capability_page(app);
    if (!page || !app.ask_reading || !app.reading_target) return std::nullopt;
    const std::string_view model_id = page->form.model_id;
    // The reading belongs to one page: with any other page open there is no card, even if that
    // page is among the alternatives.
    if (*app.reading_target != CapRef{std::string(model_id), page->key}) return std::nullopt;
    const QuestionReading& r = *app.ask_reading;
    const bool same = is_page(r.capability, model_id, page->key);
    const bool among_alternatives = std::any_of(r.alternatives.begin(), r.alternatives.end(),
                                                [&](const HitRow& hit) { return is_page(hit, model_id, page->key); });
    if (!same && !among_alternatives) return std::nullopt;

    ReadingCard card;
    card.name = page->name;
    card.your_choice = !same;
    card.question = question_line(r.question);
    // A picked reading that read the question as its own capability tells
    // what it read as the question's own reading does.
    const QuestionReading* own = same ? &r : page->own_reading ? &*page->own_reading : nullptr;
    // A picked page without a reading of its own shows neither a message nor values, since those
    // in `r` were read for another capability. An answered reading shows no message even if it
    // carries one.
    if (own && !own->answered && !own->message.empty()) card.message = own->message;
    if (!same && page->takes_no_question_value)
        card.unfit = "This reading took none of the question's values; type them below.";
    if (own && !own->inputs.empty()) {
        std::string joined;
        for (const ReadInput& input : own->inputs) joined += (joined.empty() ? "" : ", ") + read_input_text(input);
        card.read_values = fmt::format("Read from the question: {}.", joined);
    }
    // The read capability comes first, then the alternatives in their order, less the open page:
    // with A read and B and C as alternatives, the page of B offers A and C.
    std::vector<const HitRow*> readings{&r.capability};
    for (const HitRow& hit : r.alternatives) readings.push_back(&hit);
    for (const HitRow* hit : readings) {
        if (is_page(*hit, model_id, page->key)) continue;
        card.others.push_back(
            link_to(*hit, hit->model_id == model_id ? hit->name : fmt::format("{} ({})", hit->name, hit->model_name)));
    }
    return card;
}

void pick_suggestion(App& app, const Host& host, const CapRef& pick) {
    // This also destroys the failure's suggestions; `pick` outlives them when it comes from a
    // card, whose links hold their own copies.
    app.ask_failure.reset();
    open_capability(app, host, pick.first, pick.second, true);
}

}  // namespace tembro
