#pragma once
// Questions in words: the reader's answer turned into a reading to open and
// fill, or a failure with capabilities to offer instead.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "search.h"
#include "vo/json.h"

namespace tembro {

struct ReadInput {
    std::string name;
    std::string value;  // as it goes into the form's value box
    std::string unit;   // as it goes into the unit box; may be empty
};

struct QuestionReading {
    std::string question;  // as it was read, without its outer blanks
    HitRow capability;
    std::vector<ReadInput> inputs;
    std::vector<HitRow> alternatives;  // at most 6, without the capability, no repeats
    std::string outcome;
    std::string message;
    std::vector<std::string> needs;
    // The unit the question wrote for a value the reader left out, by input name.
    std::vector<std::pair<std::string, std::string>> units;
    std::optional<std::string> target;
    bool answered = false;  // not AMBIGUOUS, and the reader computed an answer
};

struct QuestionFailure {
    std::string question;  // as it was read, without its outer blanks
    std::string message;
    std::vector<HitRow> suggestions;  // at most 6
};

using QuestionResult = std::variant<QuestionReading, QuestionFailure>;

// "4 m/s" gives ("4", "m/s"); a text that is not a number, a blank and a unit stays whole.
std::pair<std::string, std::string> split_number_and_unit(std::string_view text);

// What the desktop needs of the model to read a question.
struct QuestionServices {
    std::function<vo::Json(std::string_view question)> ask;
    // The question read as one capability alone.
    std::function<vo::Json(std::string_view question, std::string_view key)> ask_as;
    std::function<std::string(std::string_view query, std::size_t limit)> search_json;
    std::function<std::vector<HitRow>(std::string_view query, std::size_t limit)> search_hits;
};

QuestionResult read_question_with(const QuestionServices& services, std::string_view question);

// The same over the built-in model.
QuestionResult read_question(std::string_view question);

// The question read as the capability `key` alone, when that reading takes
// every value the question states; none otherwise.
std::optional<QuestionReading> read_question_as_with(const QuestionServices& services, std::string_view question,
                                                     std::string_view key);
std::optional<QuestionReading> read_question_as(std::string_view question, std::string_view key);

struct App;
struct Host;

// Reads the question in the question box and acts on it: a reading opens its
// capability, a failure is kept for the page to show.
void ask_in_words(App& app, const Host& host);

// Opens a capability and applies the pending reading: its values go into the
// form, then either a computation starts or the focus goes to a missing value.
void open_with_reading(App& app, const Host& host, std::string_view model_id, std::string_view key);

}  // namespace tembro
