#pragma once
// Internal: a worded question read as a formula capability. The question's
// situation (its tags, stated values, implied values and the named asked
// quantity) is read once from the pack's terms and labels; each well-ranked
// relation then gets at most one reading from it. Nothing here fails: what
// cannot be read becomes a note, a need or a doubt.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reading.h"
#include "search_index.h"
#include "search_rank.h"
#include "value_context.h"
#include "vo/records.h"

namespace vo::ask {

struct StatedValue {
    std::string text;             // "12 V" when a unit follows the number, else the number as typed
    std::vector<NearWord> near;
    Dims dimension{};             // all zero without a unit
};

struct AskedLabel {
    std::string kind;
    Role role = Role::Plain;
    std::vector<std::string> words;
};

struct QuestionContext {
    std::vector<std::string> notes;
    std::set<std::string> tags;
    std::vector<StatedValue> values;
    std::vector<std::string> words;
    std::optional<AskedLabel> asked_label;
    WordSet asked_words;
    std::vector<std::string> unmatched_words;  // ascending bytes
};

// True when the phrase words stand one after the other in `words`.
bool phrase_in_words(const std::vector<std::string>& phrase, const std::vector<std::string>& words);

QuestionContext question_context(const Engine& engine, const std::vector<QuestionToken>& tokens);

std::optional<Reading> read_relation(const Engine& engine, const QuestionContext& context, const AskIndex& index,
                                     const Relation& relation, float score);

struct RelationReadings {
    std::vector<Reading> readings;
    std::vector<std::string> notes;
};

// The context of the question, then a reading of each of the first 40 ranked
// candidates that is a relation.
RelationReadings read_question_context(const Engine& engine, const AskIndex& index,
                                       const std::vector<QuestionToken>& tokens,
                                       const std::vector<RankedCapability>& candidates);

}  // namespace vo::ask
