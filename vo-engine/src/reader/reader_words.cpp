// The word classes of the reader, exactly as the tables list them.
#include "reader_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "vo/text.h"
#include "vo/defect.h"
#include "ask_values.h"
#include "asked_output.h"
#include "reading.h"

namespace vo::ask {

// The blank is part of the test, so "theta" still gets its article, while "The gain" stays as
// written.
std::string the_meaning(std::string_view meaning) {
    if (text::to_lower(meaning.substr(0, 4)) == "the ") return std::string(meaning);
    return "the " + std::string(meaning);
}

namespace {

// read_asked_phrase ends a phrase at one of these after its first word. The five qualifier openers
// are listed here too, because the phrase has to stop at an opener before its qualifier can be
// read, and "and" is here so that it stops between the phrases of a list.
constexpr auto CONDITION_WORDS = word_table<55>(
    "given with when if where using that which whose assuming for from of in at to by on after before under "
    "between while as than and or is are was were be will does do would should can could must has have had "
    "about around over across among within per versus vs into onto through");

constexpr auto QUESTION_OPENING_WORDS = word_table<50>(
    "verify check show prove decide test confirm is are does do can will would should could if given suppose "
    "assume consider let use using with for in a an there we i you they it here this that these those imagine "
    "assess tell say on at after when two three");

constexpr auto ARITHMETIC_WORDS = word_table<30>(
    "divided divide ratio times plus minus multiplied multiply product squared square root twice double "
    "triple half adding add subtract subtracting difference quotient reciprocal inverse percent percentage "
    "fraction proportion total combined");

// "convert", "change" and "translate" are not in this table, so a sentence with one of them and no
// verb from here is read as verbless and goes through converted_to.
constexpr auto QUESTION_VERBS = word_table<14>(
    "how what find give which state obtain compute express predict estimate evaluate calculate determine");

// "do", "does" and "did" open a question as "is" does ("By how much does the
// current fall?"): they are the sentence's verb, not asked words.
constexpr auto ASKED_PHRASE_FILLERS = word_table<32>(
    "a is an be are was the its new were this that will much many their these would value exact total values "
    "needed required expected resulting numerical approximate corresponding do does did");

constexpr auto QUALIFIER_OPENERS = word_table<5>("of in for about around");

// "of" and "for" are condition words too, so read_asked_phrase tests this table first; otherwise
// "of the amplifier for each stage" would lose "stage".
constexpr auto QUALIFIER_FILLERS = word_table<10>("a an of the its for this each these their");

constexpr auto DATASET_WORDS = word_table<26>(
    "set data list item value given score point these those above below entry group sample number series "
    "result figure record dataset reading following collection observation measurement");

// The one-character symbols that end a sentence; a comma does not.
constexpr std::string_view SENTENCE_END_MARKS = ".?!;";

// Inflected arithmetic words and words that change a stated value or the
// circuit itself: the values describe the circuit before the change, so no
// reading of them answers the question.
constexpr auto kChangingWords = word_table<47>(
    "doubled doubles doubling halved halves halving tripled triples tripling quadrupled quadruples "
    "quadrupling multiplies divides squares adds added subtracted subtracts increased increasing decreased "
    "decreasing reduced reduces reducing raised lowered shorted circuited removed swapped interchanged "
    "replaced disconnected bypassed reversed changed altered neglected neglects ignored ignores omitted omits "
    "excluded excludes");

// The request verbs whose sentence asks for what follows its "to" or "into".
constexpr auto kConvertingVerbs = word_table<3>("convert change translate");

// The arithmetic words that scale the quantity they stand before.
constexpr auto kScalingWords = word_table<5>("twice double triple half times");

std::string without_apostrophes(std::string_view word) { return text::replace_all(word, "'", ""); }

void insert_symbol_pieces(WordSet& set, const std::string& symbol) {
    for (std::string& piece : symbol_pieces(symbol)) word_set_insert(set, std::move(piece));
}

}  // namespace

bool is_condition_word(std::string_view word) { return in_table(CONDITION_WORDS, word); }
// The words that open a question asking yes or no.
constexpr auto kYesNoOpeners = word_table<4>("is are was were");

bool is_question_opening_word(std::string_view word) { return in_table(QUESTION_OPENING_WORDS, word); }
bool is_arithmetic_word(std::string_view word) { return in_table(ARITHMETIC_WORDS, word); }
bool is_question_verb(std::string_view word) { return in_table(QUESTION_VERBS, word); }
bool is_asked_phrase_filler(std::string_view word) { return in_table(ASKED_PHRASE_FILLERS, word); }
bool is_qualifier_opener(std::string_view word) { return in_table(QUALIFIER_OPENERS, word); }
bool is_qualifier_filler(std::string_view word) { return in_table(QUALIFIER_FILLERS, word); }
bool is_dataset_word(std::string_view word) { return in_table(DATASET_WORDS, word); }
bool is_changing_word(std::string_view word) { return in_table(kChangingWords, word); }
bool is_scaling_word(std::string_view word) { return in_table(kScalingWords, word); }

// The kind is asked first, so a point that is part of a Number token ends no sentence. The size
// test keeps out an empty or longer symbol before raw[0] is read.
bool is_sentence_end_mark(const QuestionToken& token) {
    return token.kind == TokenKind::Symbol && token.raw.size() == 1 &&
           SENTENCE_END_MARKS.find(token.raw[0]) != std::string_view::npos;
}

// Takes the last question verb, not the first, and ends at the first sentence mark after it: in "A
// lamp glows; find its current." the verb is token 4 and the end is token 7. With no verb in the
// tokens, found.verb keeps its default, so callers look at that token again before they rely on
// it.
VerbPosition find_question_verb(const std::vector<QuestionToken>& tokens) {
    VerbPosition found;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == TokenKind::Word && is_question_verb(tokens[i].text)) found.verb = i;
    found.end = tokens.size();
    for (std::size_t i = found.verb + 1; i < tokens.size(); ++i)
        if (is_sentence_end_mark(tokens[i])) {
            found.end = i;
            break;
        }
    return found;
}

// Reads the asked words, then a qualifier if an opener stands where they stopped. From "the output
// voltage of the amplifier when" it takes "output" and "voltage", stops at "of", and takes
// "amplifier" as the qualifier. A caller that walks a list looks at `stop` for the "," or "and".
AskedPhrase read_asked_phrase(const std::vector<QuestionToken>& tokens, std::size_t start, std::size_t end) {
    constexpr std::size_t kMaxWords = 8;
    constexpr std::size_t kMaxQualifier = 6;
    AskedPhrase phrase;
    const std::size_t bound = std::min(end, tokens.size());
    std::size_t p = start;
    for (; p < bound; ++p) {
        const QuestionToken& t = tokens[p];
        if (phrase.words.empty()) {
            if (t.kind == TokenKind::Number || t.raw == "'" || t.raw == "%") continue;
            if (t.kind != TokenKind::Word) break;
            std::string word = without_apostrophes(t.text);
            // The first word is tested against the fillers alone, so a condition word that is no
            // filler, such as "per", can open a phrase.
            if (is_asked_phrase_filler(word)) continue;
            phrase.first = p;
            phrase.words.push_back(std::move(word));
        } else {
            if (t.kind != TokenKind::Word) break;
            std::string word = without_apostrophes(t.text);
            if (is_condition_word(word)) break;
            phrase.words.push_back(std::move(word));
        }
        // The break skips the loop's own step, so p moves on here; `stop` then lies past the
        // eighth word, as it does after a shorter phrase.
        if (phrase.words.size() == kMaxWords) {
            ++p;
            break;
        }
    }
    phrase.stop = p;
    if (p >= bound || !is_qualifier_opener(tokens[p].text)) return phrase;
    for (std::size_t q = p + 1; q < bound && phrase.qualifier.size() < kMaxQualifier; ++q) {
        if (tokens[q].kind != TokenKind::Word) break;
        std::string word = without_apostrophes(tokens[q].text);
        if (is_qualifier_filler(word)) continue;
        if (is_condition_word(word)) break;
        phrase.qualifier.push_back(std::move(word));
    }
    return phrase;
}

// Finds the last sentence if it asks yes or no and something comes before it: "A bulb glows. Is it
// bright?" gives {4, 7}, from "Is" up to the "?". A question verb anywhere in the tokens rules it
// out.
std::optional<std::pair<std::size_t, std::size_t>> yes_no_sentence(const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    if (tokens.empty() || (tokens[at.verb].kind == TokenKind::Word && is_question_verb(tokens[at.verb].text)))
        return std::nullopt;
    std::size_t end = tokens.size();
    while (end > 0 && is_sentence_end_mark(tokens[end - 1])) --end;
    // `end` is now the first mark of the closing run, so "?!" passes and "!?" does not. If nothing
    // closes the text, `end` equals the size and must be caught before tokens[end] is read.
    if (end == tokens.size() || tokens[end].raw != "?") return std::nullopt;
    std::size_t start = end;
    while (start > 0 && !is_sentence_end_mark(tokens[start - 1])) --start;
    // "Is ...?" and "Are ...?" ask whether a result holds, not for a quantity.
    if (start == end || start == 0 || tokens[start].kind != TokenKind::Word ||
        !in_table(kYesNoOpeners, tokens[start].text))
        return std::nullopt;
    return std::pair{start, end};
}

// The result points into capability.assumptions, so it holds only while that capability lives
// unchanged. Null means that no assumption has the word, or that the capability also uses it
// elsewhere.
const std::string* assumption_using(const Capability& capability, std::string_view word) {
    const std::string w = normalize_word(text::to_lower(word));
    auto in = [&](std::string_view text) {
        const std::vector<std::string> words = content_words(text);
        return std::find(words.begin(), words.end(), w) != words.end();
    };
    // A word that also names an input, a result or the capability is not
    // one only its assumptions speak of.
    if (in(capability.name) || std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& i) {
            return in(i.meaning) || input_word_set(i).contains(w);
        }) || std::any_of(capability.outputs.begin(), capability.outputs.end(), [&](const OutputSpec& o) {
            return in(o.meaning) || normalize_word(text::to_lower(o.symbol)) == w;
        }))
        return nullptr;
    for (const std::string& assumption : capability.assumptions) {
        const std::vector<std::string> words = content_words(assumption);
        if (std::find(words.begin(), words.end(), w) != words.end()) return &assumption;
    }
    return nullptr;
}

// Depends on the wording of the doubts: one counts if it opens with the word in single quotes and
// a blank. The closing quote keeps 'volt' from matching a doubt about 'voltage'.
bool explained_already(const Reading& reading, std::string_view written) {
    const std::string quoted = fmt::format("'{}' ", written);
    return std::any_of(reading.doubts.begin(), reading.doubts.end(),
                       [&](const std::string& d) { return d.starts_with(quoted); });
}

std::string assumed_word_doubt(std::string_view written, const std::string& assumption) {
    return fmt::format("the question speaks of '{}', and this capability assumes '{}'", written, assumption);
}

// Looks for five tokens that an input's meaning has as well: two lead tokens, a name, "=" and a
// value. If a meaning holds "at time t = 0" and the question says the same, with i at "t", the
// result is the position of the 0. A value with a unit after it is not taken.
std::optional<std::size_t> statement_in_meaning(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                                std::size_t i) {
    constexpr std::size_t kLeadWords = 2;
    if (i < kLeadWords || i + 2 >= tokens.size() || tokens[i + 1].raw != "=" || read_unit_after(tokens, i + 2))
        return std::nullopt;
    // In the asking part ("Find the output voltage at t = 0") it names the asked point.
    if (i >= find_question_verb(tokens).verb) return std::nullopt;
    for (const InputSpec& in : capability.inputs) {
        const std::vector<QuestionToken> meaning = tokenize_question(in.meaning);
        // The window runs from m - 2 to m + 2, and these bounds keep it inside the meaning; the
        // first test on i does the same for the question.
        for (std::size_t m = kLeadWords; m + 2 < meaning.size(); ++m) {
            bool same = true;
            for (std::size_t d = 0; d <= kLeadWords + 2 && same; ++d) {
                const QuestionToken& q = tokens[i - kLeadWords + d];
                const QuestionToken& w = meaning[m - kLeadWords + d];
                same = q.kind == w.kind && (q.kind == TokenKind::Number ? q.raw == w.raw : q.text == w.text);
            }
            if (same) return i + 2;
        }
    }
    return std::nullopt;
}

// Tells whether a modifier is built on the stem of a word: "saturated" loses "ed", "saturation"
// starts with "saturat", and the rest "ion" is accepted. Any rest but the five endings is refused,
// an empty one included.
bool said_by_stem(const std::string& modifier, const std::string& word) {
    constexpr std::size_t kMinStem = 5;
    std::string_view stem = word;
    // At most one ending comes off, and "es" has to be tried before "s": "saturates" must give
    // "saturat", since "saturation" does not start with "saturate".
    for (std::string_view ending : {"ing", "ed", "es", "s"})
        if (stem.ends_with(ending)) {
            stem.remove_suffix(ending.size());
            break;
        }
    if (stem.size() < kMinStem || !modifier.starts_with(stem)) return false;
    const std::string_view rest = std::string_view(modifier).substr(stem.size());
    return rest == "ion" || rest == "ation" || rest == "ive" || rest == "ing" || rest == "ed";
}

// Strips nothing from the word, unlike said_by_stem: "transform" matches a name word
// "transformation", but "saturate" does not match "saturation".
bool says_name_word(const Capability& capability, const std::string& word) {
    constexpr std::size_t kMinStem = 5;
    if (word.size() < kMinStem) return false;
    const std::vector<std::string> name = content_words(capability.name);
    return std::any_of(name.begin(), name.end(),
                       [&](const std::string& n) { return n == word + "ation" || n == word + "ion"; });
}

std::optional<std::string_view> superlative_said(std::string_view word) {
    if (word == "most") return "maximum";
    if (word == "least") return "minimum";
    return std::nullopt;
}

// The same walk as in yes_no_sentence, but a question verb does not rule the sentence out and it
// may be the first one: "Is it bright?" is true here and gives nothing there.
bool asks_yes_or_no(const std::vector<QuestionToken>& tokens) {
    std::size_t end = tokens.size();
    while (end > 0 && is_sentence_end_mark(tokens[end - 1])) --end;
    if (end == tokens.size() || tokens[end].raw != "?") return false;
    std::size_t start = end;
    while (start > 0 && !is_sentence_end_mark(tokens[start - 1])) --start;
    return start < end && tokens[start].kind == TokenKind::Word && in_table(kYesNoOpeners, tokens[start].text);
}

namespace {

// "Convert the hexadecimal number FF to decimal." asks for what it is
// converted to; what comes before "to" is the stated value. The last "to" or
// "into" of a verbless asking sentence that opens with a converting verb.
std::optional<std::size_t> converted_to(const std::vector<QuestionToken>& tokens, const VerbPosition& at) {
    if (tokens.empty() || tokens.front().kind != TokenKind::Word || is_question_opening_word(tokens.front().text) ||
        yes_no_sentence(tokens))
        return std::nullopt;
    const auto [start, end] = verbless_asked_span(tokens, at);
    if (tokens[start].kind != TokenKind::Word || !in_table(kConvertingVerbs, tokens[start].text)) return std::nullopt;
    // Runs from the last token of the span down to the one after the verb; the decrement in the
    // condition makes `to` the position to look at. In "Convert the number FF to decimal." it
    // stops at 4. A "to" with a number after it is passed over.
    for (std::size_t to = end; to-- > start + 1;)
        if ((tokens[to].text == "to" || tokens[to].text == "into") && to + 1 < end && tokens[to + 1].kind == TokenKind::Word)
            return to;
    return std::nullopt;
}

}  // namespace

std::vector<AskedPhrase> asked_phrase_list(const std::vector<QuestionToken>& tokens) {
    VerbPosition at = find_question_verb(tokens);
    if (at.verb >= tokens.size() || tokens[at.verb].kind != TokenKind::Word || !is_question_verb(tokens[at.verb].text)) {
        // "Convert 1011 to decimal, octal and hexadecimal" lists after its "to".
        const auto to = converted_to(tokens, at);
        if (!to) return {};
        // The "to" takes the place of the verb, so the code below reads the phrases after it as it
        // does those after "find".
        at = {*to, verbless_asked_span(tokens, at).second};
    }
    // Most asking sentences join nothing: no phrase is read for them.
    const auto joins = [](const QuestionToken& t) { return t.text == "and" || t.raw == ","; };
    if (std::none_of(tokens.begin() + static_cast<std::ptrdiff_t>(at.verb) + 1,
                     tokens.begin() + static_cast<std::ptrdiff_t>(at.end), joins))
        return {};
    return asked_phrase_list(tokens, at, read_asked_phrase(tokens, at.verb + 1, at.end));
}

// The phrase after "and" is the last: "find the current, the power and the voltage" gives three. A
// list with no "and" gives nothing, because the loop then reaches at.end. `first` must be the
// phrase read right after at.verb.
std::vector<AskedPhrase> asked_phrase_list(const std::vector<QuestionToken>& tokens, const VerbPosition& at,
                                           AskedPhrase first) {
    constexpr std::size_t kMaxPhrases = 8;
    std::vector<AskedPhrase> phrases;
    std::size_t start = at.verb + 1;
    for (bool last = false; !last;) {
        AskedPhrase phrase = phrases.empty() ? std::move(first) : read_asked_phrase(tokens, start, at.end);
        // The limit is on the phrases before the closing one, which is read after the loop. Past
        // it the whole list is given up, not cut short.
        if (phrase.words.empty() || phrases.size() == kMaxPhrases) return {};
        std::size_t next = phrase.stop;
        phrases.push_back(std::move(phrase));
        if (next >= at.end) return {};
        // A phrase that stopped at "of" fails here, so a qualifier inside a list gives no list;
        // the closing phrase may have one. A comma followed by "and" is taken as one join.
        if (tokens[next].raw == ",") ++next;
        else if (tokens[next].text != "and") return {};
        if (next < at.end && tokens[next].text == "and") {
            ++next;
            last = true;
        }
        start = next;
    }
    phrases.push_back(read_asked_phrase(tokens, start, at.end));
    if (phrases.back().words.empty()) return {};
    return phrases;
}

// Takes the sentence of the last "?", without the mark: "The bulb is on. Resulting current?" gives
// {5, 7}. A "?" right after another mark gives an empty span whose start is the "?" itself, so
// tokens[start] can still be read.
std::pair<std::size_t, std::size_t> verbless_asked_span(const std::vector<QuestionToken>& tokens,
                                                        const VerbPosition& at) {
    std::size_t mark = tokens.size();
    while (mark > 0 && tokens[mark - 1].raw != "?") --mark;
    if (mark == 0) return {0, at.end};
    std::size_t start = mark - 1;
    while (start > 0 && !is_sentence_end_mark(tokens[start - 1])) --start;
    return {start, mark - 1};
}

// Reads after the question verb if there is one, else from the verbless sentence. That one must
// not open with a question opening word, neither in the first token nor at the start of the span,
// so "Verify the current" asks for no quantity.
AskedPhrase asked_quantity_phrase(const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    AskedPhrase phrase;
    if (at.verb < tokens.size() && tokens[at.verb].kind == TokenKind::Word && is_question_verb(tokens[at.verb].text)) {
        phrase = read_asked_phrase(tokens, at.verb + 1, asked_phrase_end(tokens, at));
    } else {
        if (tokens.empty() || tokens.front().kind != TokenKind::Word ||
            is_question_opening_word(tokens.front().text) || yes_no_sentence(tokens))
            return {};
        auto [start, end] = verbless_asked_span(tokens, at);
        if (tokens[start].kind != TokenKind::Word || is_question_opening_word(tokens[start].text)) return {};
        if (const auto to = converted_to(tokens, at)) start = *to + 1;
        phrase = read_asked_phrase(tokens, start, end);
    }
    // A fresh phrase is returned, so that a qualifier or stop position read without asked words
    // does not reach the caller.
    if (phrase.words.empty()) return {};
    return phrase;
}

std::vector<std::string> asked_quantity_words(const std::vector<QuestionToken>& tokens) {
    return asked_quantity_phrase(tokens).words;
}

WordSet input_word_set(const InputSpec& input) {
    WordSet set;
    for (std::string& word : content_words(input.meaning)) word_set_insert(set, std::move(word));
    insert_symbol_pieces(set, input.symbol);
    return set;
}

WordSet output_word_set(const OutputSpec& output) {
    std::vector<std::string> meaning = content_words(output.meaning);
    WordSet words(meaning.begin(), meaning.end());
    const std::string symbol = text::to_lower(output.symbol);
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = std::min(symbol.find('_', start), symbol.size());
        // The symbol is cut at underscores, so "v_out" is added as two words. A leading or doubled
        // underscore makes no empty word, since cut equals start there.
        if (cut > start) word_set_insert(words, normalize_word(std::string_view(symbol).substr(start, cut - start)));
        if (cut == symbol.size()) break;
        start = cut + 1;
    }
    return words;
}

WordSet input_role_set(const InputSpec& input) {
    WordSet set;
    for (const QuestionToken& t : tokenize_question(input.meaning)) {
        if (t.kind != TokenKind::Word) continue;
        const std::string whole = without_apostrophes(t.text);
        std::string word = normalize_word(whole);
        // Either form being a stop word is enough to drop it, the one before normalizing or the
        // one after.
        if (!is_stop_word(whole) && !is_stop_word(word)) word_set_insert(set, std::move(word));
    }
    insert_symbol_pieces(set, input.symbol);
    return set;
}

// Dashes split a word here: "short-circuit" gives "short" and "circuit". The words are not
// normalized, and numbers and symbols are left out.
std::vector<std::string> question_words(const std::vector<QuestionToken>& tokens) {
    std::vector<std::string> words;
    for (const QuestionToken& t : tokens) {
        if (t.kind != TokenKind::Word) continue;
        for (std::string_view piece : dash_pieces(t.text))
            if (!piece.empty()) words.push_back(without_apostrophes(piece));
    }
    return words;
}

// Underscores and dashes become blanks before the text is split into tokens, so "supply_voltage"
// gives "supply" and "voltage".
std::vector<std::string> label_words(std::string_view label) {
    std::string lower = text::to_lower(label);
    std::replace(lower.begin(), lower.end(), '-', ' ');
    std::replace(lower.begin(), lower.end(), '_', ' ');
    return question_words(tokenize_question(lower));
}

// Length is counted in characters, not bytes, so a two-letter word in another script is dropped
// like an English one. A word with a dash is left out whole.
WordSet dataset_word_set(std::string_view description) {
    WordSet set;
    for (std::string& word : content_words(description))
        if (text::count_scalars(word) >= 3 && word.find('-') == std::string::npos && !is_dataset_word(word))
            word_set_insert(set, std::move(word));
    return set;
}

void add_dataset_content_word(WordSet& set, std::string_view word) {
    std::string normal = normalize_word(word);
    if (is_stop_word(normal) || is_dataset_word(normal)) return;
    word_set_insert(set, std::move(normal));
}

// `pos` belongs to the caller and is left just past the word returned, so repeated calls walk the
// list once. `excluded` is compared with the words as given, without normalizing.
std::optional<std::string> next_dataset_content_word(const std::vector<std::string>& words, std::size_t& pos,
                                                     const WordSet& excluded) {
    while (pos < words.size()) {
        const std::string& word = words[pos++];
        if (text::count_scalars(word) < 3 || is_stop_word(word) || is_dataset_word(word)) continue;
        if (!excluded.empty() && excluded.contains(word)) continue;
        return word;
    }
    return std::nullopt;
}

// The iterator keeps the place between calls, as *it++ hands out the word and steps past it; the
// set it walks must not lose that element in between.
std::optional<std::string> first_unmatched_word(WordSet::const_iterator& it, WordSet::const_iterator end,
                                                const WordSet& other) {
    for (; it != end; ++it)
        if (!other.contains(*it) && *it != "how") return *it++;
    return std::nullopt;
}

namespace {

// The bytes [begin, end) of a word's raw text, as typed. The pre-pass turns one
// character of a word into one, so the same characters stand at the same places.
std::string typed_piece(const QuestionToken& token, std::size_t begin, std::size_t end) {
    // Byte offsets in raw do not fit typed, where a "-" may have been typed as the three-byte "−",
    // so they are turned into character counts. For raw "a-b" and the piece "b", two characters
    // are skipped in typed, which may be four bytes, and one is returned.
    const std::size_t first = text::count_scalars(std::string_view(token.raw).substr(0, begin));
    const std::size_t count = text::count_scalars(std::string_view(token.raw).substr(begin, end - begin));
    const std::size_t from = first_chars(token.typed, first).size();
    return first_chars(std::string_view(token.typed).substr(from), count);
}

}  // namespace

// Walks the pieces of text and raw side by side with a cursor for each, because lower-casing can
// change the byte length of a character. The piece of `text` is compared, and the typed spelling
// of the same piece is returned, apostrophes included.
std::optional<std::string> piece_as_written(const QuestionToken& token, std::string_view normal) {
    if (token.kind != TokenKind::Word) return std::nullopt;
    // Lower-casing never adds or removes a "-", so the pieces of the text and
    // of the raw word stand in the same order.
    std::size_t lower = 0;
    std::size_t raw = 0;
    // The test is <=, so the piece after the last dash is read too; past it both cursors are size
    // + 1 and the loop ends.
    while (lower <= token.text.size() && raw <= token.raw.size()) {
        const std::size_t lower_dash = std::min(token.text.find('-', lower), token.text.size());
        const std::size_t raw_dash = std::min(token.raw.find('-', raw), token.raw.size());
        const std::string piece = without_apostrophes(std::string_view(token.text).substr(lower, lower_dash - lower));
        if (!piece.empty() && (piece == normal || normalize_word(piece) == normal))
            return typed_piece(token, raw, raw_dash);
        lower = lower_dash + 1;
        raw = raw_dash + 1;
    }
    return std::nullopt;
}

std::string written_as(const std::vector<QuestionToken>& tokens, std::string_view normal) {
    for (const QuestionToken& t : tokens)
        if (auto written = piece_as_written(t, normal)) return std::move(*written);
    return std::string(normal);
}

// Token i itself is not looked at: what counts is "to" after it and then an input's symbol, as in
// "equal to Vin" with i at "equal".
bool states_own_input(const std::vector<QuestionToken>& tokens, std::size_t i, const Capability& capability) {
    if (i + 2 >= tokens.size() || tokens[i + 1].text != "to" || tokens[i + 2].kind != TokenKind::Word) return false;
    return std::any_of(capability.inputs.begin(), capability.inputs.end(),
                       [&](const InputSpec& in) { return text::to_lower(in.symbol) == tokens[i + 2].text; });
}

// The phrase must be "long" and nothing else. "How long does it take?" passes, since "does" is a
// condition word and ends the phrase; "How long a wire" gives three words and fails.
bool asks_how_long(const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    if (at.verb >= tokens.size() || tokens[at.verb].text != "how") return false;
    const std::vector<std::string> asked = asked_quantity_words(tokens);
    return asked.size() == 1 && asked.front() == "long";
}

bool capability_has_word(const std::vector<IndexEntry>& entries, std::size_t entry, const std::string& word) {
    VO_ASSERT(entry < entries.size(), "a capability position taken from another reading index");
    const std::vector<TermSet>& sets = entries[entry].terms;
    return std::any_of(sets.begin(), sets.end(), [&](const TermSet& s) { return s.words.contains(word); });
}

// Leaves out the sets marked topic, so a word found in a topic set alone is true for
// capability_has_word and false here.
bool capability_says_word(const std::vector<IndexEntry>& entries, std::size_t entry, const std::string& word) {
    VO_ASSERT(entry < entries.size(), "a capability position taken from another reading index");
    const std::vector<TermSet>& sets = entries[entry].terms;
    return std::any_of(sets.begin(), sets.end(), [&](const TermSet& s) { return !s.topic && s.words.contains(word); });
}

}  // namespace vo::ask
