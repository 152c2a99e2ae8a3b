// A declined question's card states only what is true of the question and of
// the capability's own record (its name, inputs, outputs, keywords, documented
// questions and assumptions). Questions come in pairs that differ in one value
// or word: what the card says of one must be as true of the other.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/text.h"

namespace ee {
namespace {

// The lower-cased words of a text, split at every character that is not an
// ASCII letter or digit; each also without a plural "s".
std::set<std::string> card_words(std::string_view text) {
    std::set<std::string> words;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        words.insert(word);
        if (word.size() > 3 && word.back() == 's') words.insert(word.substr(0, word.size() - 1));
        word.clear();
    };
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) word += static_cast<char>(std::tolower(u));
        else flush();
    }
    flush();
    return words;
}

void add_words(std::set<std::string>& set, std::string_view text) { set.merge(card_words(text)); }

// Every word of the capability's record.
std::set<std::string> record_words(const vo::Capability& cap) {
    std::set<std::string> words;
    add_words(words, cap.name);
    add_words(words, cap.topic);
    for (const std::string& k : cap.keywords) add_words(words, k);
    for (const std::string& q : cap.questions) add_words(words, q);
    for (const std::string& a : cap.assumptions) add_words(words, a);
    for (const vo::InputSpec& in : cap.inputs) {
        add_words(words, in.meaning);
        add_words(words, in.symbol);
        for (const std::string& c : in.choices) add_words(words, c);
    }
    for (const vo::OutputSpec& out : cap.outputs) {
        add_words(words, out.meaning);
        add_words(words, out.symbol);
    }
    return words;
}

// The words of one output: its meaning, its symbol and the words of its kind.
std::set<std::string> output_card_words(const vo::OutputSpec& out) {
    std::set<std::string> words = card_words(out.meaning);
    add_words(words, out.symbol);
    add_words(words, out.kind);
    return words;
}

// The doubts a declined card lists, without what it needs and the count of
// values it could not place.
std::vector<std::string> card_doubts(const std::string& message) {
    const std::size_t open = message.find("completely (");
    const std::size_t close = message.rfind("). Check");
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    const std::string list = message.substr(open + 12, close - open - 12);
    std::vector<std::string> doubts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t cut = std::min(list.find("; ", start), list.size());
        const std::string doubt = list.substr(start, cut - start);
        if (!doubt.starts_with("it needs: ") && doubt.find("stated value(s) could not be placed") == std::string::npos)
            doubts.push_back(doubt);
        start = cut + 2;
    }
    return doubts;
}

// The lower-cased words that name what a meaning describes, in order: those
// before its first remark, comma, or word that goes on to say where or of
// what ("maximum power" of "maximum power delivered to the load").
std::vector<std::string> naming_words(std::string_view meaning) {
    static const std::set<std::string> ends = {"of",   "to",   "in",   "at",       "across", "through",  "for",      "from",
                                               "with", "as",   "when", "that",     "between", "relative", "read",
                                               "reaching", "delivered"};
    std::vector<std::string> words;
    std::istringstream in(vo::text::to_lower(meaning.substr(0, meaning.find_first_of("(,"))));
    for (std::string w; in >> w && !ends.contains(w);) words.push_back(w);
    return words;
}

// What one doubt says that is false of the question or of the record; empty
// when it is true.
std::string false_card_doubt(const vo::Capability& cap, const std::string& question, const std::string& doubt) {
    static const std::regex could_be("^the asked '(.*)' could be (.*)$");
    static const std::regex optional_input("^the question mentions '([^']*)' of the optional input (\\S+),");
    static const std::regex unknown_word(
        "^the question asks about '([^']*)', which this capability does not mention$|"
        "^the question asks about a result of '([^']*)', which this capability does not name$|"
        "^the asked '([^']*)' is not a word of this capability$");
    static const std::regex topic_word(
        "^the question asks about a result of '([^']*)', which this capability names only in its topic$");
    static const std::regex needs_unit("^(\\S+) needs a unit of its kind$");
    static const std::regex several("^the question asks for the (\\w+), which this capability gives as several");
    static const std::regex describe_result(
        "^(.+) near (\\S+) (?:is a word|are words) of the result (\\S+), not of (\\S+)$");
    static const std::regex no_place(
        "^the question asks for the result \\w+ '([^']*)', which this capability does not give$");
    static const std::regex symbol_asked("^the asked quantity is written as the symbol '([^']*)'$");
    static const std::regex no_one_of_kind(
        "^the question asks for the (.+) described by '(.*)', and no one result of that kind fits those words$");
    const std::set<std::string> record = record_words(cap);
    std::smatch m;
    if (std::regex_search(doubt, m, could_be)) {
        // The head of the asked words is the last one the record knows.
        const std::vector<std::string> in_order = [&] {
            std::vector<std::string> words;
            std::string phrase = vo::text::to_lower(m[1].str());
            std::regex word("[a-z0-9]+");
            for (auto it = std::sregex_iterator(phrase.begin(), phrase.end(), word); it != std::sregex_iterator(); ++it)
                words.push_back(it->str());
            return words;
        }();
        std::string head = in_order.empty() ? "" : in_order.back();
        for (auto it = in_order.rbegin(); it != in_order.rend(); ++it)
            if (record.contains(*it)) {
                head = *it;
                break;
            }
        // The asked words are quoted as the question writes them.
        if (vo::text::to_lower(question).find(vo::text::to_lower(m[1].str())) == std::string::npos)
            return "'" + m[1].str() + "' is not written in the question";
        std::string list = std::regex_replace(m[2].str(), std::regex(" or |, "), " ");
        std::istringstream symbols(list);
        for (std::string symbol; symbols >> symbol;) {
            const auto out = std::find_if(cap.outputs.begin(), cap.outputs.end(),
                                          [&](const vo::OutputSpec& o) { return o.symbol == symbol; });
            if (out == cap.outputs.end()) return symbol + " is no result";
            if (!output_card_words(*out).contains(head)) return symbol + " is no '" + head + "'";
        }
    }
    if (std::regex_search(doubt, m, optional_input)) {
        const auto in = std::find_if(cap.inputs.begin(), cap.inputs.end(),
                                     [&](const vo::InputSpec& i) { return i.symbol == m[2].str(); });
        const std::string word = vo::text::to_lower(m[1].str());
        if (in == cap.inputs.end() || in->required || !card_words(in->meaning).contains(word))
            return "no optional input has that word";
        if (card_words(cap.name).contains(word)) return "the word is of the capability's name";
        if (word.size() < 2) return "a letter names no input";
    }
    if (std::regex_search(doubt, m, unknown_word)) {
        const std::string quoted = m[1].matched ? m[1].str() : m[2].matched ? m[2].str() : m[3].str();
        const std::set<std::string> words = card_words(quoted);
        auto known = [&](const std::string& w) { return record.contains(w); };
        if (!words.empty() && std::all_of(words.begin(), words.end(), known))
            return "the record has the word";
        // "What value does the pattern represent?": "does" is the sentence's verb.
        static const std::set<std::string> auxiliaries = {"do", "does", "did", "is", "are", "was", "were"};
        if (auxiliaries.contains(vo::text::to_lower(quoted))) return "the word is the sentence's verb";
    }
    if (std::regex_search(doubt, m, topic_word)) {
        // The word is the topic's and of no other part of the record.
        std::set<std::string> rest;
        add_words(rest, cap.name);
        for (const std::string& k : cap.keywords) add_words(rest, k);
        for (const std::string& q : cap.questions) add_words(rest, q);
        for (const vo::InputSpec& in : cap.inputs) add_words(rest, in.meaning);
        for (const vo::OutputSpec& out : cap.outputs) add_words(rest, out.meaning);
        const std::set<std::string> word = card_words(m[1].str());
        if (word.empty()) return "no word is quoted";
        for (const std::string& w : word) {
            if (!card_words(cap.topic).contains(w)) return "'" + w + "' is not of the topic";
            if (rest.contains(w)) return "'" + w + "' is a word of the record beside the topic";
        }
    }
    // A yes-or-no question, and one that asks "what code does it give", say what they ask.
    if (doubt == "the question does not say which quantity it asks for") {
        std::string last = question.substr(0, question.find_last_of("?") == std::string::npos ? question.size()
                                                                                              : question.rfind('?'));
        last = last.substr(last.find_last_of(".!?") == std::string::npos ? 0 : last.find_last_of(".!?") + 1);
        static const std::regex yes_no("^\\s*(Is|Are|Was|Were)\\b");
        static const std::regex what_noun("\\b(What|what|Which|which) \\w+ (does|do)\\b");
        if (std::regex_search(last, yes_no)) return "the question asks yes or no";
        if (std::regex_search(question, what_noun)) return "the question names its quantity before the verb";
    }
    if (std::regex_search(doubt, m, needs_unit) &&
        std::regex_search(question, std::regex("\\b" + m[1].str() + " = [-0-9.]+\u2220[-0-9.]+\u00B0 [A-Za-z]")))
        return "the unit is written after the angle";
    if (std::regex_search(doubt, m, several) &&
        std::regex_search(vo::text::to_lower(question), std::regex("\\b" + m[1].str() + " (number |value )?[0-9]")))
        return "the word says what a stated value is";
    if (std::regex_search(doubt, m, describe_result)) {
        // The word right before the number names another input ("numerator 1").
        std::smatch w;
        const std::string number = std::regex_replace(m[2].str(), std::regex("[.]"), "\\.");
        const std::regex before("(\\w+),? " + number + "\\b");
        if (std::regex_search(question, w, before))
            for (const vo::InputSpec& in : cap.inputs)
                if (in.symbol != m[4].str() && card_words(in.meaning).contains(vo::text::to_lower(w[1].str())))
                    return "'" + w[1].str() + "' names " + in.symbol;
        // Each quoted word is the question's, of the result's meaning and not
        // of the input's.
        const auto out = std::find_if(cap.outputs.begin(), cap.outputs.end(),
                                      [&](const vo::OutputSpec& o) { return o.symbol == m[3].str(); });
        const auto in = std::find_if(cap.inputs.begin(), cap.inputs.end(),
                                     [&](const vo::InputSpec& i) { return i.symbol == m[4].str(); });
        if (out == cap.outputs.end()) return m[3].str() + " is no result";
        if (in == cap.inputs.end()) return m[4].str() + " is no input";
        std::set<std::string> input_words = card_words(in->meaning);
        add_words(input_words, in->symbol);
        const std::set<std::string> asked = card_words(question);
        const std::string quoted = m[1].str();
        static const std::regex in_quotes("'([^']+)'");
        int words = 0;
        for (auto it = std::sregex_iterator(quoted.begin(), quoted.end(), in_quotes);
             it != std::sregex_iterator(); ++it, ++words) {
            const std::string word = (*it)[1].str();
            const std::set<std::string> own = card_words(word);
            auto in_set = [&](const std::set<std::string>& set) {
                return std::any_of(own.begin(), own.end(), [&](const std::string& x) { return set.contains(x); });
            };
            if (!in_set(asked)) return "'" + word + "' is not the question's";
            if (!in_set(output_card_words(*out))) return "'" + word + "' is no word of " + out->symbol;
            if (in_set(input_words)) return "'" + word + "' is a word of " + in->symbol + " too";
        }
        if (words == 0) return "no word is quoted";
    }
    // "Convert FF to decimal": what is converted to a result is stated, not asked.
    if (std::regex_search(doubt, m, symbol_asked) &&
        std::regex_search(question, std::regex("\\b" + m[1].str() + " (to|into) ")))
        return "'" + m[1].str() + "' is converted, not asked";
    // One result whose meaning ends in the asked noun's last word is of its kind.
    if (std::regex_search(doubt, m, no_one_of_kind)) {
        const std::string noun = m[1].str();
        const std::string last = noun.substr(noun.find_last_of(' ') == std::string::npos ? 0 : noun.rfind(' ') + 1);
        std::vector<std::string> of_kind;
        for (const vo::OutputSpec& out : cap.outputs) {
            const std::vector<std::string> words = naming_words(out.meaning);
            if (vo::text::to_lower(out.symbol) == last || (!words.empty() && words.back() == last))
                of_kind.push_back(out.symbol);
        }
        // A word before it that the record has and that result lacks ("binary"
        // of a Gray-code decoder's "binary number") may say another result.
        const auto out = std::find_if(cap.outputs.begin(), cap.outputs.end(), [&](const vo::OutputSpec& o) {
            return of_kind.size() == 1 && o.symbol == of_kind.front();
        });
        const std::set<std::string> before = card_words(noun.substr(0, noun.size() - last.size()));
        const bool other = out != cap.outputs.end() && std::any_of(before.begin(), before.end(), [&](const std::string& w) {
            return record.contains(w) && !output_card_words(*out).contains(w);
        });
        if (of_kind.size() == 1 && !other) return of_kind.front() + " is the one result of that kind";
    }
    if (std::regex_search(doubt, m, no_place)) {
        // An input whose meaning's words name a result too ("load" of the load
        // resistance and of the load current) names where that result is.
        const auto in = std::find_if(cap.inputs.begin(), cap.inputs.end(),
                                     [&](const vo::InputSpec& i) { return i.symbol == m[1].str(); });
        if (in != cap.inputs.end()) {
            std::set<std::string> part;
            for (const std::string& w : naming_words(in->meaning)) add_words(part, w);
            for (const std::string& w : card_words(in->kind)) part.erase(w);
            for (const vo::OutputSpec& out : cap.outputs) {
                if (out.kind == "number" || out.kind == "text" || out.kind == "boolean") continue;
                // Only the words before the result's kind say its part ("load"
                // of "load current"), not those after ("right" of "voltage of
                // the left midpoint relative to the right midpoint").
                std::set<std::string> named;
                for (const std::string& w : naming_words(out.meaning)) {
                    if (card_words(out.kind).contains(w)) break;
                    add_words(named, w);
                }
                if (std::any_of(part.begin(), part.end(), [&](const std::string& w) { return named.contains(w); }))
                    return "the place is the part of " + out.symbol;
            }
        }
    }
    return "";
}

struct Asked {
    std::string outcome;
    std::string capability;
    std::string message;
    std::optional<double> value;  // the asked output's value, or the headline's
};

Asked ask_card(const std::string& question) {
    const vo::Json r = vo::ask_question(model(), question);
    Asked a;
    a.outcome = r.find("outcome")->as_string();
    if (const vo::Json* c = r.find("capability"); c && c->is_string()) a.capability = c->as_string();
    if (const vo::Json* m = r.find("message"); m && m->is_string()) a.message = m->as_string();
    const vo::Json* answer = r.find("answer");
    const vo::Json* target = r.find("target");
    const vo::Json* value = answer ? answer->find("value") : nullptr;
    const vo::Json* values = answer ? answer->find("values") : nullptr;
    if (values && values->is_array() && target && target->is_string())
        for (const vo::Json& v : values->as_array())
            if (v.as_array().at(0).as_string() == target->as_string()) value = &v.as_array().at(1);
    if (value && value->is_number()) a.value = vo::text::json_number_to_double(value->number_text());
    return a;
}

// The false doubts of a question's card, one line each.
std::string false_doubts_of(const std::string& question) {
    const Asked a = ask_card(question);
    const vo::Capability* cap = vo::find_capability(model().procedures, a.capability);
    if (!cap) return "";
    std::string found;
    for (const std::string& doubt : card_doubts(a.message))
        if (const std::string why = false_card_doubt(*cap, question, doubt); !why.empty())
            found += "  '" + doubt + "': " + why + "\n";
    return found;
}

// Questions that differ from a twin in one value or word. Each keeps the
// twin's capability; none says what `untrue` says; the one that is declined
// says `said`, which is true of it; and every doubt of either card holds.
TEST(AskCardDoubts, PairsDifferingInOneValueOrWordStateOnlyTrueDoubts) {
    struct Pair {
        std::string capability, twin, changed;
        std::string untrue;  // a doubt the changed question's card must not state
        std::string said;    // what the changed question's card says instead, or empty when it is answered
    };
    const std::vector<Pair> pairs = {
        // A could-be list names results of the asked quantity only.
        {"power_factor_correction", "A load draws 10 kW from a 230 V, 50 Hz supply. What is the reactive power?",
         "A load draws 10 kW from a 230 V, 50 Hz supply. What is the power factor?", "could be Qc",
         "the question does not name a result this capability gives"},
        {"rms_waveform", "What is the rms voltage of a sine wave with amplitude = 10 V?",
         "What is the rms current of a sine wave with amplitude = 10 V?", "crest_factor",
         "the asked 'current' is not a word of this capability"},
        {"opamp_integrator",
         "Find the output voltage of the op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 1 V, t = 1 ms, V0 = 0 V.",
         "Find the voltage gain of the op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 1 V, t = 1 ms, V0 = 0 V.",
         "could be Vout", "the question does not name a result this capability gives"},
        // The capability's own name names no optional input.
        {"closed_loop_poles", "Find the closed-loop poles of G(s) = 2/(s^2 + 3s).",
         "Find the closed-loop poles of G(s) = 6/(s^2 + 5s).", "of the optional input K", "it needs: num, den;"},
        // A yes-or-no question stays declined, and says so.
        {"wheatstone_bridge",
         "Is the bridge with Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm, R4 = 300 ohm balanced?",
         "Is the bridge with Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm, R4 = 250 ohm balanced?",
         "does not say which quantity", "the question asks yes or no, which this reader does not answer"},
        {"adc_conversion", "An 8-bit ADC with a 5 V reference converts an input of 2.5 V. Find the output code.",
         "An 8-bit ADC with a 5 V reference converts an input of 2.5 V. What code does it give?",
         "does not say which quantity", "it needs: Vin; 1 stated value(s) could not be placed"},
        // A phasor is written with its unit after the angle.
        {"complex_power", "Find the real power for V = 120∠10° V and I = 5∠40° A.",
         "Find the real power for V = 120∠10° V and I = 5∠45° A.", "needs a unit of its kind",
         "V is written as a phasor with '\u2220', which this reader does not take apart"},
        // "binary number 1100" says what the stated value is.
        {"gray_code", "Convert the binary number 1011 to Gray code.", "Convert the binary number 1100 to Gray code.",
         "asks for the binary", "1 stated value(s) could not be placed"},
        // A word of an assumption is the capability's word.
        {"thevenin_equivalent",
         "Find the Thevenin equivalent between nodes 2 and 0 of the circuit: V1 1 0 12; R1 1 2 1000; R2 2 0 2000.",
         "Find the Thevenin equivalent of the source between nodes 2 and 0 of the circuit: V1 1 0 12; R1 1 2 1000; "
         "R2 2 0 2000.",
         "does not name",
         "the question speaks of 'source', and this capability assumes 'no ideal voltage source directly across the "
         "terminals'"},
        {"steady_state_error", "Find the steady-state error for num = 10, den = 1, 3, 2 and a step input.",
         "Find the steady-state error of the closed loop for num = 10, den = 1, 3, 2 and a step input.",
         "does not mention", "the question speaks of 'closed', and this capability assumes 'a stable closed loop'"},
        // Asked as a documented question asks, a question names that result.
        {"first_order_transient",
         "Find the first-order transient value with V0 = 0 V, Vf = 10 V, tau = 1 ms, t = 2 ms.",
         "Find the first-order transient value with V0 = 0 V, Vf = minus 10 V, tau = 1 ms, t = 2 ms.",
         "does not name a result", "'minus' gives 10 V a sign this reader does not read"},
        {"polar_to_rectangular", "Convert 10∠30° to rectangular form.", "Convert 10∠0.5 rad to rectangular form.",
         "does not name a result", "2 stated value(s) could not be placed"},
        // A sign word said of a value is no asked word.
        {"polar_to_rectangular", "Convert 3∠45° to rectangular form.", "Convert minus 3∠45° to rectangular form.",
         "the asked 'minus'", "'minus' is said of 3, which is not placed"},
        // A word near a value that is also a word of a result's meaning is
        // quoted, not taken for a description of that result: "a 9 V source
        // with 50 ohm internal resistance" describes no efficiency.
        {"max_power_transfer", "A source has Vth = 9 V and Rth = 50 ohm. What load resistance takes the most power?",
         "Which load resistance draws the most power from a 9 V source with 50 ohm internal resistance?",
         "describe a result", "'source' near 50 is a word of the result efficiency, not of Rth"},
        // A lone number after a word of a list input's meaning is said of that input.
        {"closed_loop_poles", "What are the closed-loop poles for numerator 1, denominator 1, 3, 2?",
         "What are the closed-loop poles for numerator 1, denominator 1, 3, 0?", "of the result",
         "the words before 1 name num, not K"},
        // A value said of a load the capability assumes away is no second R2.
        {"voltage_divider",
         "A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 2 kohm. What is the output voltage?",
         "A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 2 kohm, with a 2 kohm load across R2. What is the "
         "output voltage?",
         "R2 is given twice", "'2 kohm' is said of 'load', and this capability assumes 'no load on the output'"},
        // The current in RL is the load current.
        {"zener_regulator",
         "A Zener regulator has an input voltage of 20 V, a series resistor of 1 kohm, a Zener voltage of 12 V and "
         "RL = 2 kohm. What is the current in R?",
         "A Zener regulator has an input voltage of 20 V, a series resistor of 1 kohm, a Zener voltage of 12 V and "
         "RL = 2 kohm. What is the current in RL?",
         "which this capability does not give", ""},
    };
    for (const Pair& p : pairs) {
        for (const std::string& question : {p.twin, p.changed}) {
            const Asked a = ask_card(question);
            EXPECT_EQ(a.capability, p.capability) << question << "\n" << a.message;
            EXPECT_EQ(false_doubts_of(question), "") << question << "\n" << a.message;
        }
        const Asked changed = ask_card(p.changed);
        EXPECT_EQ(changed.message.find(p.untrue), std::string::npos) << p.changed << "\n" << changed.message;
        EXPECT_EQ(changed.outcome, p.said.empty() ? "SOLVED" : "NEEDS_INPUT") << p.changed << "\n" << changed.message;
        if (!p.said.empty()) {
            EXPECT_NE(changed.message.find(p.said), std::string::npos) << p.changed << "\n" << changed.message;
        }
    }
}

// The judge of doubts fails on a false one: it is no weaker than the card.
// A record's meaning that begins with "the" is said after "is" with one
// "the": "R is the resistance values in ohms", not "is the the".
TEST(AskCardDoubts, AMeaningBeginningWithTheIsSaidWithOneThe) {
    const std::string question = "What is the total resistance of 10, 20, 30 kohm in series?";
    const Asked a = ask_card(question);
    EXPECT_EQ(a.message.find("the the "), std::string::npos) << question << "\n" << a.message;
    EXPECT_NE(a.message.find("R is the resistance values in ohms"), std::string::npos) << question << "\n" << a.message;
}

// A word the question says a result is of, which the capability's record
// has in its topic only ("network" of "network transformations"), is not
// said to be a word the capability does not name.
TEST(AskCardDoubts, AWordOfTheTopicAloneIsSaidToBeTheTopics) {
    const std::string question = "Find the wye resistances of a delta network with Rab = 10 ohm, Rbc = 20 ohm, Rca = 30 ohm.";
    const Asked a = ask_card(question);
    EXPECT_EQ(a.capability, "delta_to_wye");
    EXPECT_EQ(false_doubts_of(question), "") << a.message;
    EXPECT_NE(a.message.find("'network', which this capability names only in its topic"), std::string::npos) << a.message;
    const vo::Capability* star = vo::find_capability(model().procedures, "delta_to_wye");
    ASSERT_TRUE(star);
    const std::string topic_only = "the question asks about a result of '{}', which this capability names only in its topic";
    EXPECT_NE(false_card_doubt(*star, question, fmt::format(fmt::runtime(topic_only), "delta")), "");
    EXPECT_NE(false_card_doubt(*star, question, fmt::format(fmt::runtime(topic_only), "bridge")), "");
}

// "Convert the binary number 101101 to decimal" opens as the capability's
// documented questions do: "Convert" is the sentence's verb, and the card
// does not say it is an asked word.
TEST(AskCardDoubts, AVerbOpeningTheSentenceAsDocumentedQuestionsDoIsNotAsked) {
    for (const std::string question :
         {"Convert the binary number 101101 to decimal.", "Convert the octal number 777 to binary."}) {
        const Asked a = ask_card(question);
        EXPECT_EQ(a.capability, "base_conversion") << question;
        EXPECT_EQ(a.message.find("the asked 'Convert'"), std::string::npos) << question << "\n" << a.message;
        EXPECT_EQ(false_doubts_of(question), "") << question << "\n" << a.message;
    }
}

// "the value of the two's complement bit pattern", "What value does the
// pattern represent?" and "Convert FF to decimal" ask for the value or the
// base converted to; the pattern and FF are what the question states.
TEST(AskCardDoubts, AValueOfAStatedInputAndWhatItIsConvertedToAreAsked) {
    struct Row {
        const char* question;
        const char* capability;
        const char* untrue;
    };
    const Row rows[] = {
        {"What is the value of the two's complement bit pattern 10000000?", "twos_complement_decode", "could be bits"},
        {"What is the value of the two's complement bit pattern 11111110?", "twos_complement_decode", "could be bits"},
        {"What decimal value does the 8-bit two's complement pattern 11111110 represent?", "twos_complement_decode",
         "no one result of that kind"},
        {"What value does the two's complement pattern 11111110 represent?", "twos_complement_decode",
         "the asked 'does'"},
        {"Convert the hexadecimal number FF to decimal.", "base_conversion", "written as the symbol 'FF'"},
        {"Convert FF to decimal.", "base_conversion", "written as the symbol 'FF'"},
        {"Convert the hexadecimal number 1A to binary.", "base_conversion", "written as the symbol"},
    };
    for (const Row& row : rows) {
        const Asked a = ask_card(row.question);
        EXPECT_EQ(a.capability, row.capability) << row.question;
        EXPECT_EQ(a.message.find(row.untrue), std::string::npos) << row.question << "\n" << a.message;
        EXPECT_EQ(false_doubts_of(row.question), "") << row.question << "\n" << a.message;
    }
    // The asked words are quoted as the question writes them.
    const std::string typed = "A 230 V supply feeds a load at a power factor of 0.8 that draws 10 kW. Find the Reactive Power.";
    EXPECT_NE(ask_card(typed).message.find("the asked 'Reactive Power' could be"), std::string::npos)
        << ask_card(typed).message;
    // Asked of the one result it is converted to, the documented conversion
    // gives that result, not the number it was given.
    const vo::Json r = vo::ask_question(model(), "Convert 255 to hexadecimal.");
    EXPECT_EQ(r.find("target")->dump(), "\"hexadecimal\"") << r.dump();
    // Asked for several bases, it singles none out: the whole answer answers.
    for (const char* several : {"Convert the binary number 1011 to decimal, octal and hexadecimal.",
                                "Convert the binary number 1101 to decimal, octal and hexadecimal."}) {
        const vo::Json all = vo::ask_question(model(), several);
        EXPECT_EQ(all.find("target")->dump(), "null") << several << "\n" << all.dump();
    }
    const vo::Json g = vo::ask_question(model(), "Convert the binary number 1011 to Gray code.");
    EXPECT_EQ(g.find("outcome")->as_string(), "SOLVED") << g.dump();
}

// Every declined card of the question tables and of the capabilities'
// documented questions and templates, traps and their plain twins alike,
// states nothing the judge finds false.
TEST(AskCardDoubts, NoDeclinedCardOfTheTablesStatesAFalseDoubt) {
    std::set<std::string> questions;
    for (const char* table : {"plain_questions.jsonl", "trap_questions.jsonl", "heldout_plain.jsonl",
                              "heldout_traps.jsonl", "heldout2_plain.jsonl", "heldout2_traps.jsonl"})
        for (const vo::Json& row : ask_test::question_table(table))
            for (const char* field : {"q", "trap", "plain"})
                if (const vo::Json* q = row.find(field); q && q->is_string()) questions.insert(q->as_string());
    for (const vo::Capability& cap : model().procedures) {
        questions.insert(cap.questions.begin(), cap.questions.end());
        questions.insert(cap.templates.begin(), cap.templates.end());
    }
    std::size_t declined = 0;
    for (const std::string& question : questions) {
        const Asked a = ask_card(question);
        if (a.outcome != "NEEDS_INPUT") continue;
        ++declined;
        EXPECT_EQ(false_doubts_of(question), "") << question << "\n" << a.message;
    }
    // The tables hold declined questions of every kind; none was skipped unread.
    EXPECT_GT(declined, 500U);
}

TEST(AskCardDoubts, TheJudgeOfDoubtsFindsFalseOnes) {
    const vo::Capability* pfc = vo::find_capability(model().procedures, "power_factor_correction");
    const vo::Capability* cl = vo::find_capability(model().procedures, "closed_loop_poles");
    const vo::Capability* thevenin = vo::find_capability(model().procedures, "thevenin_equivalent");
    const vo::Capability* bridge = vo::find_capability(model().procedures, "wheatstone_bridge");
    const vo::Capability* zener = vo::find_capability(model().procedures, "zener_regulator");
    ASSERT_TRUE(pfc && cl && thevenin && bridge && zener);
    const std::string q = "What is it?";
    EXPECT_NE(false_card_doubt(*pfc, q, "the asked 'power factor' could be Qc, Q_initial or Q_final"), "");
    EXPECT_EQ(false_card_doubt(*pfc, "What is the reactive power?", "the asked 'reactive power' could be Q_initial or Q_final"),
              "");
    EXPECT_NE(false_card_doubt(*cl, q, "the question mentions 'loop' of the optional input K, which is not read"), "");
    const std::string numerator = "Find the closed-loop poles for numerator 1, denominator 1, 3, 0.";
    EXPECT_NE(false_card_doubt(*cl, numerator, "'poles' near 1 is a word of the result poles, not of K"), "");
    EXPECT_EQ(false_card_doubt(*cl, "Find the closed-loop poles 1.", "'poles' near 1 is a word of the result poles, not of K"),
              "");
    EXPECT_NE(false_card_doubt(*cl, "Find the closed-loop poles 1.", "'gain' near 1 is a word of the result poles, not of K"),
              "");
    EXPECT_EQ(false_card_doubt(*cl, q, "the question mentions 'gain' of the optional input K, which is not read"), "");
    const std::string of_result = "the question asks about a result of '{}', which this capability does not name";
    EXPECT_NE(false_card_doubt(*thevenin, q, fmt::format(fmt::runtime(of_result), "source")), "");
    EXPECT_EQ(false_card_doubt(*thevenin, q, fmt::format(fmt::runtime(of_result), "motor")), "");
    const std::string unsaid = "the question does not say which quantity it asks for";
    EXPECT_NE(false_card_doubt(*bridge, "Is the bridge balanced?", unsaid), "");
    EXPECT_EQ(false_card_doubt(*bridge, "Find it", unsaid), "");
    const vo::Capability* decode = vo::find_capability(model().procedures, "twos_complement_decode");
    const vo::Capability* base = vo::find_capability(model().procedures, "base_conversion");
    ASSERT_TRUE(decode && base);
    const std::string bit_pattern = "What is the value of the two's complement bit pattern 10000000?";
    EXPECT_NE(false_card_doubt(*decode, bit_pattern, "the asked 'of the twos complement bit pattern' could be bits"), "");
    EXPECT_NE(false_card_doubt(*decode, bit_pattern, "the asked 'of the two's complement bit pattern' could be bits"), "");
    EXPECT_NE(false_card_doubt(*decode, q, "the asked 'does' is not a word of this capability"), "");
    EXPECT_EQ(false_card_doubt(*decode, q, "the asked 'torque' is not a word of this capability"), "");
    const std::string symbol = "the asked quantity is written as the symbol '{}'";
    EXPECT_NE(false_card_doubt(*base, "Convert FF to decimal.", fmt::format(fmt::runtime(symbol), "FF")), "");
    EXPECT_EQ(false_card_doubt(*base, "What is FF?", fmt::format(fmt::runtime(symbol), "FF")), "");
    const std::string of_kind = "the question asks for the {} described by 'does it represent', and no one result of "
                                "that kind fits those words";
    EXPECT_NE(false_card_doubt(*decode, q, fmt::format(fmt::runtime(of_kind), "decimal value")), "");
    EXPECT_EQ(false_card_doubt(*zener, q, fmt::format(fmt::runtime(of_kind), "decimal value")), "");
    const std::string in_part = "the question asks for the result in '{}', which this capability does not give";
    EXPECT_NE(false_card_doubt(*zener, q, fmt::format(fmt::runtime(in_part), "RL")), "");
    EXPECT_EQ(false_card_doubt(*zener, q, fmt::format(fmt::runtime(in_part), "Vin")), "");
}

// Questions the cards no longer decline for a false reason are answered with
// the closed form, over everyday ranges of their values; an unanswered one
// has no value, which is no number near the closed form.
TEST(AskCardDoubts, QuestionsNowReadAreAnsweredRight) {
    for (double vin : {15.0, 20.0, 24.0, 36.0})
        for (double rl_k : {1.5, 2.0, 4.7, 10.0}) {
            const double vz = 12.0, r = 1000.0, rl = rl_k * 1000.0;
            // In regulation only: the series current exceeds the load's.
            if ((vin - vz) / r <= vz / rl) continue;
            const Asked a = ask_card(fmt::format(
                "A Zener regulator has an input voltage of {} V, a series resistor of 1 kohm, a Zener voltage of 12 V "
                "and RL = {} kohm. What is the current in RL?",
                vin, rl_k));
            EXPECT_NEAR(a.value.value_or(std::nan("")), vz / rl, 1e-12 * vz / rl)
                << vin << " " << rl_k << "\n" << a.message;
        }
    for (double ra : {1.0, 4.0, 47.0})
        for (double rb : {2.0, 6.0, 100.0})
            for (double rc : {3.0, 12.0, 220.0}) {
                const Asked a = ask_card(fmt::format(
                    "Convert a wye with Ra = {} ohm, Rb = {} ohm and Rc = {} ohm to a delta.", ra, rb, rc));
                    // The headline is Rab = (Ra Rb + Rb Rc + Rc Ra) / Rc.
                const double rab = (ra * rb + rb * rc + rc * ra) / rc;
                EXPECT_NEAR(a.value.value_or(std::nan("")), rab, 1e-12 * rab)
                    << ra << " " << rb << " " << rc << "\n" << a.message;
            }
    for (double v0 : {-5.0, 0.0, 5.0})
        for (double vf : {0.0, 3.3, 12.0})
            for (double t_ms : {0.5, 1.0, 4.0}) {
                const Asked a = ask_card(fmt::format(
                    "Find the first-order transient value with V0 = {} V, Vf = {} V, tau = 1 ms and t = {} ms.", v0,
                    vf, t_ms));
                    const double v = vf + (v0 - vf) * std::exp(-t_ms);
                EXPECT_NEAR(a.value.value_or(std::nan("")), v, 1e-12 * std::max(1.0, std::abs(v)))
                    << v0 << " " << vf << " " << t_ms << "\n" << a.message;
            }
}

}  // namespace
}  // namespace ee
