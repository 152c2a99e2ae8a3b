#pragma once
// Internal: which output of a capability a worded question asks for, read from
// the asked phrase ("What is the collector current ...").
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader_words.h"
#include "search_words.h"
#include "vo/records.h"

namespace vo::ask {

// The pieces of a symbol split at "_", lower-cased and normalised: "lsb_mV"
// gives "lsb" and "mv".
std::vector<std::string> symbol_pieces(const std::string& symbol);

// The asked phrase of a question read for this capability. "What is the
// value of the two's complement bit pattern 10000000?": a leading "value"
// whose "of" words name an input and no result asks for the value; the "of"
// words, which describe the stated input, are its qualifier.
AskedPhrase asked_phrase_for(const Capability& capability, const std::vector<QuestionToken>& tokens);

// The symbol of the one output the asked words single out; none on a tie or
// when nothing points to an output.
// How outputs that the asked words name equally are told apart. A documented
// question keeps the target its pack answer was written with; a question read
// word by word also lets a main output win over its repeat in another unit
// ("IZ" over "IZ_mA"), lets the place said after the asked words decide
// ("current through R1"), and reads "how long" as the one output of time.
enum class OutputTies { Documented, Read };

std::optional<std::string> find_asked_output(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                             OutputTies ties = OutputTies::Read);
// The same for a question read word by word whose `asked_results` are known.
std::optional<std::string> find_asked_output(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                             const std::vector<std::string>& results);

// "How much current flows through R1?": the output the asked words single
// out once the trailing words that neither the capability nor the model
// (`known`) knows are passed over; none when there are none such.
std::optional<std::string> output_past_unknown_words(const Capability& capability,
                                                     const std::vector<QuestionToken>& tokens,
                                                     const std::unordered_map<std::string, float>* known);

// The output that one asked phrase of a list names by its own words: every
// asked content word of the phrase is a word of that output.
std::optional<std::string> output_named_by_phrase(const Capability& capability, const AskedPhrase& phrase,
                                                  const std::vector<QuestionToken>& tokens);

// "Find the collector current and VCE.": the outputs that the listed asked
// phrases name, one each, in the order asked; empty unless every phrase names
// one by its own words and no quantity is named twice.
std::vector<std::string> asked_results(const Capability& capability, const std::vector<QuestionToken>& tokens);

// The words of a remark in brackets that is only another name for the
// result: "imaginary part of Z (net reactance)" is the net reactance too.
// Empty when the meaning has no such remark.
std::vector<std::string> remark_naming_words(const OutputSpec& out);

// The asked content words that name a quantity in a meaning, its remarks in
// brackets left out: "secondary current" of "secondary (load) current".
std::vector<std::string> meaning_naming_words(std::string_view meaning);

// Whether an output and an input, both of a measured kind, are of one part:
// their meanings share a word that is no word of their kinds ("load current"
// and "load resistance").
bool names_same_part(const OutputSpec& out, const InputSpec& in);

// The outputs that asked words could mean when they single out none: those
// they name equally, else those sharing most of them; the one output they
// single out; or none when they share no word with any output. Only outputs
// of the asked quantity are kept: those whose words hold the asked head word
// or whose kind it names ("power factor" is no reactive power). Trailing
// asked words that neither the capability nor the model (`known`, the
// index's words, when given) knows ("flows" of "the current flows") are
// passed over to find that head word.
std::vector<std::string> outputs_alike(const Capability& capability, const std::vector<std::string>& asked_words,
                                       const std::vector<QuestionToken>& tokens,
                                       const std::unordered_map<std::string, float>* known = nullptr);

// "the stability" of a capability whose yes-or-no result is "stable": the one
// boolean output whose symbol is the adjective of the noun `head` ("-ility"
// to "-le"); none otherwise.
std::optional<std::string> named_as_quality(const Capability& capability, const std::string& head);

// The words of the capability's name that the asked words name when no one
// output answers them ("transfer function"), lower-cased; none otherwise.
std::optional<std::string> asked_name_of_several(const Capability& capability,
                                                 const std::vector<QuestionToken>& tokens);

// "At what frequency does ... give its maximum phase lead?": the head of the
// noun after "what" or "which" when a verb such as "does" or "is" follows it,
// and the kept, normalised words of the condition from that verb to the end
// of the sentence. The last such noun of the question.
struct AskedNoun {
    std::string head;
    std::vector<std::string> condition;
    std::size_t noun = 0;  // the first token of the noun
    std::size_t verb = 0;  // the verb after it
    std::size_t end = 0;   // the end of its sentence
};
std::optional<AskedNoun> find_asked_noun(const std::vector<QuestionToken>& tokens);

// Where the asked phrase after the question verb at `at` ends: at the verb of
// an asked noun that follows it ("What capacitor | raises the power factor
// ..."), else at the end of its sentence.
std::size_t asked_phrase_end(const std::vector<QuestionToken>& tokens, const VerbPosition& at);

// The asked phrase's words normalised, a hyphenated word followed by its
// pieces, stop words and dataset words left out; duplicates kept.
std::vector<std::string> expand_asked_words(const std::vector<std::string>& asked);
// The next word at `pos` that is neither a stop word nor a dataset word,
// moved out of the sequence; the words passed over are consumed.
std::optional<std::string> next_asked_content_word(std::vector<std::string>& words, std::size_t& pos);

// The word that names the asked quantity: the only word, or the last of more
// than one character.
std::optional<std::string> head_word(const std::vector<std::string>& asked_content);

struct OutputWords {
    WordSet words;
    std::string symbol;
};
OutputWords output_words(const OutputSpec& output);
// The words of a meaning that stand in a ratio it gives: those on both sides
// of "over" or "/" ("peak" and "rms" of "peak over rms", "np" and "ns" of
// "Np/Ns"). They name the quantities divided, not the ratio.
WordSet ratio_operand_words(std::string_view meaning);
// The words of an output that can be the asked head word: those of its
// symbol and of the words that name it in its meaning, and the others of its
// meaning only where the asked words say the whole of what they describe: a
// ratio's operands ("peak" of "peak over rms"), or what follows its naming
// words ("final" of "time to reach 10% of the final value"). A word the
// question sets in a ratio with an asked word ("Ns" of "Np/Ns") is asked too.
WordSet head_words(const OutputSpec& output, const std::vector<std::string>& asked,
                   const std::vector<QuestionToken>& question);

// Outputs whose meaning ends in the head word, or one of whose symbol pieces is it.
std::vector<std::size_t> outputs_named_by_head(const std::vector<OutputSpec>& outputs, const std::string& head);

// (score, symbol) of every candidate whose words hold the head word, in candidate order.
std::vector<std::pair<std::size_t, std::string>> head_word_scores(const std::vector<std::size_t>& candidates,
                                                                  const std::vector<OutputWords>& words,
                                                                  const std::string& head,
                                                                  const std::vector<std::string>& asked_content);

}  // namespace vo::ask
