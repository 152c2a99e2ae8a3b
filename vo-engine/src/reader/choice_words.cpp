// Choice inputs read from the labels the question writes: exactly one written
// label of an input is its value; two or more are a doubt.
#include <fmt/format.h>

#include <algorithm>

#include "binding_steps.h"
#include "reader_words.h"
#include "reading.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

// The label's words stand in the question as one run, in order.
bool is_written(const std::vector<std::string>& label, const std::vector<std::string>& question) {
    if (label.empty() || label.size() > question.size()) return false;
    return std::search(question.begin(), question.end(), label.begin(), label.end()) != question.end();
}

}  // namespace

void bind_choices(Reading& reading, BindingState& state, const Capability& capability,
                  const std::vector<QuestionToken>& tokens) {
    const std::vector<std::string> words = question_words(tokens);
    // "low-pass" is the label "lowpass" written with its hyphen.
    std::vector<std::string> joined;
    for (const QuestionToken& t : tokens)
        if (t.kind == TokenKind::Word && t.text.find('-') != std::string::npos)
            joined.push_back(text::replace_all(text::replace_all(t.text, "-", ""), "'", ""));
    std::size_t position = 0;
    while (const InputSpec* input = next_unbound_choice_input(capability.inputs, position, state.bound)) {
        const std::string* written = nullptr;
        std::size_t count = 0;
        for (const std::string& label : input->choices) {
            const std::vector<std::string> label_as_words = label_words(label);
            if (!is_written(label_as_words, words) && !is_written(label_as_words, joined)) continue;
            if (!written) written = &label;
            ++count;
        }
        if (count == 1)
            state.bound.insert_or_assign(input->symbol, InputValue::text(*written));
        else if (count > 1)
            reading.doubts.push_back(fmt::format("several values of {} are written", input->symbol));
    }
}

}  // namespace vo::ask
