#pragma once
// Internal: a worded question read with one procedure into one reading: the
// values bound to its inputs, what it needs, what it leaves unread, and every
// reason to doubt it. Nothing here computes or fails.
#include <cstdint>
#include <string>
#include <vector>

#include "reading.h"
#include "search_index.h"
#include "search_words.h"
#include "vo/records.h"

namespace vo::ask {

// `wording` holds the doubts the whole question's wording raises, which every
// reading of it takes after its own.
Reading bind_question_values(const Engine& engine, const AskIndex& index, const Capability& capability,
                             const std::vector<QuestionToken>& tokens, const std::vector<std::string>& wording = {});

// The bound inputs in input order; required ones without a value as needs;
// optional ones that the question mentions by a rare word but got no value as
// doubts, and as needs where a stated value was not placed or one of its kind is.
void collect_bound_inputs(Reading& reading, BindingState& state, const Engine& engine, const Capability& capability,
                          const AskIndex& index, const std::vector<QuestionToken>& tokens);

// The target, and whether the question says the words that single it out.
// With the index, an asked word the model does not know at all ("flows") is
// no quantity the asked words could name.
void check_asked_result(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens,
                        const AskIndex* index = nullptr);
// The reading's fit, and whether the asked words are this capability's words.
void check_asked_quantity(Reading& reading, const Capability& capability, const CapabilityWords& words,
                          const std::vector<QuestionToken>& tokens);
// The same for a capability read without an index, its words read here.
void check_asked_quantity(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens);
// Whether a place after the asked words ("across the top resistor") is one the
// target's meaning holds, and whether a condition after them ("if R2 is
// doubled") uses words the model does not know.
void check_asked_conditions(Reading& reading, const Capability& capability, const AskIndex& index,
                            const std::vector<QuestionToken>& tokens);
// Capitals, arithmetic words, operators and rare words this capability never uses.
void check_foreign_words(Reading& reading, const Capability& capability, const AskIndex& index,
                         const std::vector<QuestionToken>& tokens);
// Capabilities with the same inputs that the question does not tell from this one.
void check_siblings(Reading& reading, const Engine& engine, const Capability& capability, const AskIndex& index,
                    const std::vector<QuestionToken>& tokens);

// A bound value whose unit is that of another kind of the same dimensions
// ("10 kVA" for a real power in W) is doubted.
void check_bound_units(Reading& reading, const Engine& engine, const Capability& capability);

// Whether a result defined against a reference ("relative to the right
// midpoint") or per part ("per phase") is asked as this capability gives it.
void check_asked_reference(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens);

// "the gain at the cutoff frequency", "the voltage at steady state", "at f =
// fc": a point named in words sets an input to a value the reader does not
// compute, whatever value the question states for it; that value is doubted.
void check_asked_point(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens);

// Every word of the question must be a stated value, a word of this
// capability, an asked word or a function word; the first run of other words
// is quoted in a doubt.
void check_every_word_read(Reading& reading, const BindingState& state, const Engine& engine,
                           const Capability& capability, const AskIndex& index,
                           const std::vector<QuestionToken>& tokens);
// A value that a word this capability does not read is said of ("X = 12 ohm
// per phase, leading", "Xc = 12 ohm", "pf 0.85") may mean another sign,
// measure or role than the number as typed: it is doubted, naming the word.
void leave_out_values_of_unread_words(Reading& reading, const BindingState& state, const Engine& engine,
                                      const Capability& capability, const AskIndex& index,
                                      const std::vector<QuestionToken>& tokens);
// Per token: 1 for a word that check_every_word_read finds unread.
std::vector<std::uint8_t> unread_words(const BindingState& state, const Engine& engine, const Capability& capability,
                                       const AskIndex& index, const std::vector<QuestionToken>& tokens);

// "if Vin is doubled", "when R2 is open", "when the damping ratio is
// halved": the inputs that a changing word, or a word this capability does
// not read, says something of, named by their symbol or by the words of
// their meaning. A reading that is declined leaves them out.
std::vector<std::string> inputs_changed(const BindingState& state, const Engine& engine, const Capability& capability,
                                        const AskIndex& index, const std::vector<QuestionToken>& tokens);

// The unit the question writes after each value the reading leaves out of
// its form, where that is one unit of the input's kind ("R2 = ２ kohm"): the
// form keeps it, so that the number typed again is read in it.
void keep_units_of_left_out_values(Reading& reading, const BindingState& state, const Engine& engine,
                                   const Capability& capability, const std::vector<QuestionToken>& tokens);

}  // namespace vo::ask
