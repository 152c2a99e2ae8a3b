#pragma once
// Internal: the words that describe a circuit or a question without changing
// what is computed, read only from written lists (each entry with the reason
// it changes nothing) and only where a guard shows that they hide no
// condition and no role; and a result asked by the name of its unit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "reading.h"
#include "search_words.h"
#include "vo/records.h"
#include "vo/units.h"

namespace vo {
struct Engine;
}

namespace vo::ask {

// Per token: 1 for a word read as harmless. `read_word` tells whether a
// word (lower-cased, without apostrophes) is read by the ordinary rules.
std::vector<std::uint8_t> harmless_tokens(const std::vector<QuestionToken>& tokens, const BindingState& state,
                                          const Engine& engine, const Capability& capability,
                                          const std::function<bool(std::string_view)>& read_word);

// "carries", "is fed from": a verb of state or connection, read only where
// its guard holds.
bool is_state_verb(std::string_view word);

// Whether the word is on one of the lists; where it is read is up to the
// guards of harmless_tokens.
bool is_listed_harmless(std::string_view word);

// The unit a word spells out ("amperes", "kilohms"); none for any other word
// and for a unit without dimensions ("percent").
std::optional<Unit> unit_named_by_word(std::string_view word);

// Whether token `i` is a unit name right after "in" in the asking sentence:
// "Find the collector current in amperes".
bool asks_in_unit_name(const std::vector<QuestionToken>& tokens, std::size_t i);

// A result asked in a unit by its name is read only where the unit is the
// one the result is given in; any other unit is doubted.
void check_asked_unit(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens);

}  // namespace vo::ask
