#pragma once
// Internal: the first four steps of reading a question's values into one
// procedure: stated assignments ("R1 = 470 ohm"), lists, free numbers and
// choice labels. Each step adds to the reading's doubts and unread count and
// claims tokens and inputs in the shared state, so a later step never takes
// what an earlier one took.
#include <vector>

#include "search_words.h"
#include "value_context.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::ask {

struct Reading;
struct BindingState;
struct AskIndex;

// A number as the engine takes it: the float, or, when that is not finite or
// is a 0 for a number typed as not 0, the number's text as typed, so that the
// request shows what was written and the engine refuses it.
InputValue number_as_written(double value, const QuestionToken& token);

// "2,000", "1,250,000": a number written with thousands separators is read
// neither as its first group nor as a list; its tokens are taken, and the
// input a statement gives it to ("Np = 2,000") is doubted. Runs first.
void check_thousands_numbers(Reading& reading, BindingState& state, const Capability& capability,
                             const std::vector<QuestionToken>& tokens);

// A number the tokenizer left unread for a character it does not know
// ("Vin = ‐0.4 V" with a hyphen, "１2", "±0.4", "> 0.5") is read as no
// value: the input a statement gives it to is doubted, else the reading is.
// Runs first.
void check_unread_numbers(Reading& reading, BindingState& state, const Capability& capability,
                          const std::vector<QuestionToken>& tokens);

// "symbol = value" and "symbol: value". Reads nothing in fewer than 3 tokens.
void bind_stated_assignments(Reading& reading, BindingState& state, const Engine& engine,
                             const Capability& capability, const AskIndex& index,
                             const std::vector<QuestionToken>& tokens);

// "Vin = m 0.25 V", "Rin = ( 4.7 kohm": a letter or a mark set apart
// between a statement's symbol and its value is a word there, and the value
// is not read. Runs after the numbers are placed.
void check_stated_gaps(Reading& reading, const BindingState& state, const Capability& capability,
                       const AskIndex& index, const std::vector<QuestionToken>& tokens);

// A symbol named away from its value ("with R2 at the top") must not be
// described by the words of another input.
void check_symbol_roles(Reading& reading, const BindingState& state, const Capability& capability,
                        const std::vector<QuestionToken>& tokens);

// A number bound by the words around it is doubted when a place said right
// after it ("a 12 V step on the capacitor", "a load of 2 kohm across the
// input") belongs to another input or a result and not to its own input;
// `after` is the token after its unit.
void check_placed_value(Reading& reading, BindingState& state, const Capability& capability, const std::vector<QuestionToken>& tokens,
                        std::size_t after, const InputSpec& bound);

// "with a diode across the load", "with the feedback resistor to ground": a
// part added to the circuit, or one of its parts placed where its meaning
// does not put it, is doubted.
void check_parts_placed(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens);

// Bracketed lists and runs of three or more numbers joined by commas and "and",
// to the vector, matrix and edges inputs.
void bind_lists(Reading& reading, BindingState& state, const Capability& capability, const AskIndex& index,
                const std::vector<QuestionToken>& tokens);

// A list input takes its numbers as they stand, so a unit after a list
// ("[10, 20] kohm", "10, 20 and 30 mS") is read only where the input's
// meaning names it; any other unit doubts the list.
void check_list_units(Reading& reading, const BindingState& state, const Capability& capability,
                      const std::vector<QuestionToken>& tokens);

// "ΠM(1, 3, 5, 7)", "maxterms 1, 3", "the zeros of the function": rows where
// the function is 0 are no minterms, so a minterm input read from them is doubted.
void check_complement_terms(Reading& reading, const BindingState& state, const Capability& capability,
                            const std::vector<QuestionToken>& tokens);

// The free numbers to the number and integer inputs, by unit and by the words around them.
void bind_numbers(Reading& reading, BindingState& state, const Engine& engine, const Capability& capability,
                  const AskIndex& index, const std::vector<QuestionToken>& tokens);

// A number said to be another measure than its input's meaning gives ("208 V
// phase voltage" for an rms line-to-line voltage, "a peak-to-peak value of
// 325 V" for a peak amplitude) is doubted, and so is a peak or peak-to-peak
// value of an input that names no measure, and an angle given in radians for
// one in degrees. Runs after the choices, since a delta load's phase voltage
// is its line voltage.
void check_value_measures(Reading& reading, const BindingState& state, const Capability& capability,
                          const std::vector<QuestionToken>& tokens);

// "X = 40 ohm capacitive", "I_phase = 30 degrees lagging", "Vin = minus 12
// V", "Xc = 40 ohm": a number a sign word describes, or another
// capability's symbol whose meaning says one, takes the sign its input's
// meaning gives the word, or is doubted when the meaning gives none.
void check_sign_words(Reading& reading, BindingState& state, const Engine& engine, const Capability& capability,
                      const std::vector<QuestionToken>& tokens);

// The choice inputs, by the one label of each that the question writes.
void bind_choices(Reading& reading, BindingState& state, const Capability& capability,
                  const std::vector<QuestionToken>& tokens);

}  // namespace vo::ask
