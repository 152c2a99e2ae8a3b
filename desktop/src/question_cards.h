#pragma once
// What the two question cards of the central column say and what their links
// open, decided from the App alone; the drawing code only draws these.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace tembro {

struct CardLink {
    std::string text;
    CapRef target;  // (model id, capability key)
    friend bool operator==(const CardLink&, const CardLink&) = default;
};

// "Not read": the last question that no capability read.
struct NotReadCard {
    std::string question;              // "Your question: …"
    std::string message;               // why, in the failure colour
    std::vector<CardLink> suggestions;  // after "Closest capabilities:"
    friend bool operator==(const NotReadCard&, const NotReadCard&) = default;
};

// The question card of a page that a reading of the question opened.
struct ReadingCard {
    std::string name;                        // the page's name, after "Read as:"
    bool your_choice = false;                // the user picked this reading: "(your choice)"
    std::string question;                    // "Your question: …"
    std::optional<std::string> message;      // the reader's message, in the failure colour
    std::optional<std::string> unfit;        // why nothing was computed: the reading took no value of the question
    std::optional<std::string> read_values;  // "Read from the question: …."
    std::vector<CardLink> others;            // after "Or read as:"
    friend bool operator==(const ReadingCard&, const ReadingCard&) = default;
};

// "Your question: " and the question that was read, without its outer blanks;
// what the box holds since then does not change it.
std::string question_line(std::string_view question);
// "name = value unit", or "name = value" without a unit.
std::string read_input_text(const ReadInput& input);

std::optional<NotReadCard> not_read_card(const App& app);
// Shown only when the open page is the reading's target and is the read
// capability or one of the alternatives.
std::optional<ReadingCard> reading_card(const App& app);

// A suggestion of the "Not read" card picked: the card goes and the
// capability opens and computes its worked example.
void pick_suggestion(App& app, const Host& host, const CapRef& pick);

}  // namespace tembro
