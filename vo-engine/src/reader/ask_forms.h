#pragma once
// Internal: the model's documented questions as the reader holds them, read
// once while the reading index is built, and the shape matcher that reads a
// question worded like one of them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "search_words.h"
#include "vo/json.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::ask {

namespace reader {
struct Numeric { bool whole = false; };
struct Percent {};
struct Verbatim { std::string suffix; bool negate = false; };
struct WithUnit { std::string unit; };
struct ListElement { std::size_t index = 0; bool whole = false; };
struct WholeList {};
struct ListText { bool bracketed = false; };
}  // namespace reader

// How a slot's value is read from the question's token at its position.
using SlotReader = std::variant<reader::Numeric, reader::Percent, reader::Verbatim, reader::WithUnit,
                                reader::ListElement, reader::WholeList, reader::ListText>;

struct TokenSlot {
    std::size_t token;
    SlotReader reader;
};

// One input of a documented answer: a fixed value, or a token read by a reader.
struct FormSlot {
    std::string name;
    std::variant<Json, TokenSlot> value;
};

struct DocumentedForm {
    std::vector<QuestionToken> tokens;
    std::vector<std::uint8_t> exact;  // set: the question's raw text must be identical
    std::string outcome;
    std::string key;                  // empty unless the outcome is SOLVED
    std::vector<FormSlot> slots;
    std::optional<std::string> target;
};

using ReadPositions = std::map<std::string, TokenSlot>;

// The tokens left when leading courtesy phrases and trailing ". ? !" are cut.
std::pair<std::size_t, std::size_t> question_span(const std::vector<QuestionToken>& tokens);
std::vector<QuestionToken> span_tokens(const std::vector<QuestionToken>& tokens);

// None: the pack entry is left out of the index.
std::optional<DocumentedForm> read_pack_forms(const Engine& engine, const Json& form);

// The inputs a question worded like the form gives, in slot order; none when
// it is not worded like it.
std::optional<std::vector<Input>> match_documented_form(const DocumentedForm& form,
                                                        const std::vector<QuestionToken>& question);

// "R1", "VCC", "Vs": words whose letter case carries meaning.
bool is_symbol_like_word(const QuestionToken& token);

bool verify_form_slots(const std::set<std::string>& changed_names, const std::set<std::string>& changed_inputs,
                       const ReadPositions& read_positions, const Engine& engine, const std::string& key,
                       const std::vector<QuestionToken>& check_tokens, const Json& check_inputs, bool si_mode);

// A relation of the engine with this key, or none.
const Relation* find_relation(const Engine& engine, std::string_view key);

}  // namespace vo::ask
