#pragma once
// Internal: the closed word classes of the question reader and the small
// operations built on them: the question verb, the asked phrase after it, and
// the word sets of inputs, labels and data descriptions. Every test is exact
// byte equality with lower-case table words; nothing here fails or keeps state.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "search_index.h"
#include "search_words.h"
#include "vo/records.h"

namespace vo::ask {

struct Reading;

// A record's meaning said after "is": "the " and the meaning, or the meaning
// alone when it begins with its own "the" ("the resistance values in ohms").
std::string the_meaning(std::string_view meaning);

bool is_condition_word(std::string_view word);
bool is_question_opening_word(std::string_view word);
bool is_arithmetic_word(std::string_view word);
bool is_question_verb(std::string_view word);
bool is_asked_phrase_filler(std::string_view word);
bool is_qualifier_opener(std::string_view word);
bool is_qualifier_filler(std::string_view word);
bool is_dataset_word(std::string_view word);
// "doubled", "shorted", "removed": the question is about a changed circuit.
bool is_changing_word(std::string_view word);
// "twice", "half", "times": the arithmetic words that scale a stated value.
bool is_scaling_word(std::string_view word);
// ".", "?", "!" or ";": the comma does not end a sentence.
bool is_sentence_end_mark(const QuestionToken& token);

struct VerbPosition {
    std::size_t verb = 0;  // the last question verb, or 0 when there is none
    std::size_t end = 0;   // the first sentence end after it, or the token count
};
VerbPosition find_question_verb(const std::vector<QuestionToken>& tokens);
// Without a question verb, the asked sentence is the one a question mark ends
// ("Resistors ... in parallel. Equivalent?"), else the first: its first token
// and its end.
std::pair<std::size_t, std::size_t> verbless_asked_span(const std::vector<QuestionToken>& tokens,
                                                        const VerbPosition& at);

struct AskedPhrase {
    std::vector<std::string> words;      // at most 8, apostrophes removed, not normalised
    std::vector<std::string> qualifier;  // at most 6, the words after "of", "in", ...
    std::size_t stop = 0;                // the token at which the words end
    std::size_t first = 0;               // the token of the first word
};
AskedPhrase read_asked_phrase(const std::vector<QuestionToken>& tokens, std::size_t start, std::size_t end);

// The asked phrase's words: after the last question verb, or from the first
// word of a question that has no verb and opens like a statement or a request.
// A question that has no verb and ends by asking yes or no has none.
std::vector<std::string> asked_quantity_words(const std::vector<QuestionToken>& tokens);
// The same phrase whole, with its qualifier; empty where it has no words.
AskedPhrase asked_quantity_phrase(const std::vector<QuestionToken>& tokens);

// "Find the collector current and VCE.", "the resonant frequency, the Q
// factor and the bandwidth": the asked phrases after the question verb, when
// they are two or more listed with commas and joined by a last "and"; none
// otherwise. A phrase with a qualifier ("the real part of ...") ends the list.
std::vector<AskedPhrase> asked_phrase_list(const std::vector<QuestionToken>& tokens);
// The same from the question verb at `at` and the first phrase after it, read already.
std::vector<AskedPhrase> asked_phrase_list(const std::vector<QuestionToken>& tokens, const VerbPosition& at,
                                           AskedPhrase first);

// "Wheatstone bridge: ... Is it balanced?": the last sentence of a question
// without a question verb, when it asks yes or no: its first and end tokens.
std::optional<std::pair<std::size_t, std::size_t>> yes_no_sentence(const std::vector<QuestionToken>& tokens);

// The first of the capability's assumptions that uses the word ("load" of
// "no load on the output"), or none, also when the word names one of its
// inputs or results or the capability itself: a question that speaks of it
// states what the capability assumes, which the reader does not read.
const std::string* assumption_using(const Capability& capability, std::string_view word);

// Whether a doubt already says what the word written so does ("'minus' gives
// 10 V a sign this reader does not read"): the word is no asked word then.
bool explained_already(const Reading& reading, std::string_view written);

// The doubt for a question word that one of the capability's assumptions uses.
std::string assumed_word_doubt(std::string_view written, const std::string& assumption);

// Whether the sentence the question mark ends opens with "is", "are", "was"
// or "were": it asks whether something holds, not for a quantity.
bool asks_yes_or_no(const std::vector<QuestionToken>& tokens);

// "a 10 V step applied at t = 0" of an input meant as the "step voltage
// applied at t = 0": a statement at token i ("t = 0") that the two words
// before it lead into as an input's meaning writes them is those words, not
// a value. The last token of the statement, or none.
std::optional<std::size_t> statement_in_meaning(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                                std::size_t i);

// Whether a word of the question says a modifier by its stem, past an
// ending of a verb: "corrects" and "corrected" say "correction" (a stem
// and "-ion", "-ation", "-ive", "-ing" or "-ed"; "represent" says
// "representation"). A stem of fewer than five letters says nothing.
bool said_by_stem(const std::string& modifier, const std::string& word);

// Whether the word is the verb whose noun in "-ation" or "-ion" is a word of
// the capability's name: "represent" of a "Two's complement representation
// ..."; "inverted" says nothing of a "Non-inverting amplifier".
bool says_name_word(const Capability& capability, const std::string& word);

// The word a superlative says of a quantity: "the most power" is its
// "maximum", "the least current" its "minimum". None for another word.
std::optional<std::string_view> superlative_said(std::string_view word);

// The content words of the input's meaning and the normalised pieces of its symbol.
WordSet input_word_set(const InputSpec& input);
// The same, with a hyphenated word of the meaning kept whole: a role such as
// "non-inverting" is not the role "inverting".
WordSet input_role_set(const InputSpec& input);
// The content words of an output's meaning and the pieces of its symbol.
WordSet output_word_set(const OutputSpec& output);

// The words of the question in order: word tokens split at "-", apostrophes removed.
std::vector<std::string> question_words(const std::vector<QuestionToken>& tokens);
std::vector<std::string> label_words(std::string_view text);

// Content words of at least 3 characters, without "-", that are no dataset words.
WordSet dataset_word_set(std::string_view text);
void add_dataset_content_word(WordSet& set, std::string_view word);
// The next word at `pos` of at least 3 characters that is neither a stop word, a
// dataset word nor (when the set is not empty) an excluded word; the words
// passed over are consumed.
std::optional<std::string> next_dataset_content_word(const std::vector<std::string>& words, std::size_t& pos,
                                                     const WordSet& excluded);
// The next word of the walk that `other` lacks and that is not "how".
std::optional<std::string> first_unmatched_word(WordSet::const_iterator& it, WordSet::const_iterator end,
                                                const WordSet& other);

// The piece of a word token, as written, whose lower-cased, apostrophe-free
// and normalised form is `normal` (pieces are split at "-"); none when no
// piece is.
std::optional<std::string> piece_as_written(const QuestionToken& token, std::string_view normal);
// The first word of the text, as written, that has the normalised piece
// `normal`; `normal` itself when none has, so a doubt always names something.
std::string written_as(const std::vector<QuestionToken>& tokens, std::string_view normal);

// "falls to v = 4 V": the word at `i` is followed by "to" and a symbol of one
// of the capability's inputs, so it states that input's value.
bool states_own_input(const std::vector<QuestionToken>& tokens, std::size_t i, const Capability& capability);

// "How long does it take?": the question verb is "how" and the asked words are "long".
bool asks_how_long(const std::vector<QuestionToken>& tokens);

bool capability_has_word(const std::vector<IndexEntry>& entries, std::size_t entry, const std::string& word);
// The same, leaving out the words of the capability's topic: "diode" is a
// word of the topic of a BJT stage, not of the stage.
bool capability_says_word(const std::vector<IndexEntry>& entries, std::size_t entry, const std::string& word);

}  // namespace vo::ask
