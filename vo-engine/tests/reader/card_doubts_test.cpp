// Every doubt a declined card states must be true of the question and of the
// capability's own record. The questions are made from each capability's own
// results (their meanings and symbols) and its documented values, so no doubt
// may say that one of them is not the capability's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "asked_output.h"
#include "binding.h"
#include "reader_words.h"
#include "search_index.h"
#include "search_words.h"
#include "shipped_pack.h"
#include "vo/engine.h"
#include "vo/text.h"

namespace {

using namespace vo::ask;

void insert_words(WordSet& set, std::string_view text) {
    for (std::string& w : content_words(text)) {
        for (std::string_view piece : dash_pieces(w)) word_set_insert(set, normalize_word(piece));
        word_set_insert(set, std::move(w));
    }
}

void insert_symbol(WordSet& set, const std::string& symbol) {
    const std::string lower = vo::text::to_lower(symbol);
    word_set_insert(set, normalize_word(lower));
    std::size_t start = 0;
    while (start < lower.size()) {
        const std::size_t cut = std::min(lower.find('_', start), lower.size());
        if (cut > start) word_set_insert(set, normalize_word(lower.substr(start, cut - start)));
        start = cut + 1;
    }
}

// The words of one output: its meaning and its symbol.
WordSet output_record(const vo::OutputSpec& out) {
    WordSet words;
    insert_words(words, out.meaning);
    insert_symbol(words, out.symbol);
    return words;
}

// Every word of the capability's record: name, topic, keywords, documented
// questions, and the meanings, symbols and choices of its inputs and outputs.
WordSet capability_record(const vo::Capability& cap) {
    WordSet words;
    insert_words(words, cap.name);
    insert_words(words, cap.topic);
    for (const std::string& k : cap.keywords) insert_words(words, k);
    for (const std::string& q : cap.questions) insert_words(words, q);
    for (const vo::InputSpec& in : cap.inputs) {
        insert_words(words, in.meaning);
        insert_symbol(words, in.symbol);
        for (const std::string& choice : in.choices) insert_words(words, choice);
    }
    for (const vo::OutputSpec& out : cap.outputs) {
        const WordSet own = output_record(out);
        words.insert(own.begin(), own.end());
    }
    return words;
}

// Whether every content word of a quoted phrase is held by the set.
bool all_held(const WordSet& set, std::string_view phrase) {
    const std::vector<std::string> words = content_words(vo::text::to_lower(phrase));
    return !words.empty() && std::all_of(words.begin(), words.end(), [&](const std::string& w) {
        if (set.contains(w)) return true;
        const std::vector<std::string_view> pieces = dash_pieces(w);
        return pieces.size() > 1 && std::all_of(pieces.begin(), pieces.end(), [&](std::string_view p) {
                   return p.size() < 3 || set.contains(normalize_word(p));
               });
    });
}

// The words that name a result in its meaning: up to a remark in brackets,
// after a comma, or a unit after "in".
std::string naming_phrase(const std::string& meaning) {
    std::string phrase = meaning.substr(0, meaning.find_first_of("(,;"));
    if (const std::size_t in = phrase.find(" in "); in != std::string::npos) phrase.resize(in);
    if (phrase.starts_with("the ")) phrase.erase(0, 4);
    while (!phrase.empty() && phrase.back() == ' ') phrase.pop_back();
    return phrase;
}

// The false things a doubt can say of this question and capability; empty
// when every doubt is true.
std::vector<std::string> false_doubts(const vo::Capability& cap, const Reading& reading, std::string_view question,
                                      bool names_a_result) {
    static const std::regex not_a_word("the asked '([^']*)' is not a word of this capability");
    static const std::regex given_as("(\\S+) is given as '([^']*)', but '([^']*)' could only be (\\S+) too");
    static const std::regex gives_no("the question asks for several results, and this capability gives no '([^']*)'");
    static const std::regex has_value("'[^']*' could only be (\\S+), which has a value already");
    static const std::regex could_be("the asked '[^']*' could be (.*)$|'[^']*' could be (.*)$");
    static const std::regex names_result("the question names the result (.*), which this reader");
    static const std::regex not_of_result("the asked '([^']*)' is not a word of the results? (.*)$");
    static const std::regex is_input("the asked quantity is the input (\\S+)");
    static const std::regex not_mentioned("the question asks about '([^']*)', which this capability does not mention");
    static const std::regex not_named("the question asks about a result of '([^']*)', which this capability does");
    const WordSet record = capability_record(cap);
    auto is_output = [&](const std::string& s) {
        return std::any_of(cap.outputs.begin(), cap.outputs.end(), [&](const vo::OutputSpec& o) { return o.symbol == s; });
    };
    // "P, Q or S": every symbol listed is one of the capability's outputs.
    auto all_outputs = [&](std::string list) {
        list = std::regex_replace(list, std::regex(" or |, "), " ");
        std::istringstream in(list);
        std::string symbol;
        bool all = true;
        while (in >> symbol) all = all && is_output(symbol);
        return all;
    };
    std::vector<std::string> found;
    for (const std::string& doubt : reading.doubts) {
        std::smatch m;
        if (std::regex_search(doubt, m, not_a_word) && all_held(record, m[1].str())) found.push_back(doubt);
        if (std::regex_search(doubt, m, gives_no) &&
            std::any_of(cap.outputs.begin(), cap.outputs.end(),
                        [&](const vo::OutputSpec& out) { return all_held(output_record(out), m[1].str()); }))
            found.push_back(doubt);
        if (std::regex_search(doubt, m, has_value) &&
            std::none_of(reading.inputs.begin(), reading.inputs.end(),
                         [&](const vo::Input& in) { return in.name == m[1].str(); }))
            found.push_back(doubt);
        // The value held is left out of the form, and the question says both.
        if (std::regex_search(doubt, m, given_as) &&
            (m[1].str() != m[4].str() || question.find(m[2].str()) == std::string_view::npos ||
             question.find(m[3].str()) == std::string_view::npos ||
             std::any_of(reading.inputs.begin(), reading.inputs.end(),
                         [&](const vo::Input& in) { return in.name == m[1].str(); })))
            found.push_back(doubt);
        if (std::regex_search(doubt, m, could_be) && !all_outputs(m[1].matched ? m[1].str() : m[2].str()))
            found.push_back(doubt);
        if (std::regex_search(doubt, m, names_result) && !all_outputs(m[1].str())) found.push_back(doubt);
        if (std::regex_search(doubt, m, not_of_result) &&
            (!all_outputs(m[2].str()) || !all_held(record, m[1].str())))
            found.push_back(doubt);
        if (std::regex_search(doubt, m, is_input) &&
            std::none_of(cap.inputs.begin(), cap.inputs.end(),
                         [&](const vo::InputSpec& in) { return in.symbol == m[1].str(); }))
            found.push_back(doubt);
        if ((std::regex_search(doubt, m, not_mentioned) || std::regex_search(doubt, m, not_named)) &&
            all_held(record, m[1].str()))
            found.push_back(doubt);
        if (names_a_result && doubt == "the question does not name a result this capability gives")
            found.push_back(doubt);
    }
    return found;
}

struct Asked {
    std::string question;
    bool names_a_result;
};

// Questions made from the capability's own results: each by its meaning and
// by its symbol, and each pair of neighbours asked together.
std::vector<Asked> result_questions(const vo::Capability& cap) {
    std::vector<Asked> questions;
    std::vector<std::string> phrases;
    for (const vo::OutputSpec& out : cap.outputs) {
        const std::string phrase = naming_phrase(out.meaning);
        // A meaning that is only a formula ("Np/Ns") names its result by its symbol.
        const bool worded = !content_words(phrase).empty() && std::isalpha(static_cast<unsigned char>(phrase[0])) &&
                            phrase.find('/') == std::string::npos;
        if (worded) questions.push_back({"What is the " + phrase + "?", true});
        questions.push_back({"What is " + out.symbol + "?", false});
        // A symbol of several pieces said as words ("crest_factor", "lsb_mV"),
        // and its last piece as the unit asked for ("in mV").
        if (const std::size_t cut = out.symbol.rfind('_'); cut != std::string::npos) {
            std::string said = out.symbol;
            std::replace(said.begin(), said.end(), '_', ' ');
            questions.push_back({"What is the " + said + "?", false});
            questions.push_back({"What is the " + phrase + " in " + out.symbol.substr(cut + 1) + "?", false});
        }
        if (worded) phrases.push_back(phrase);
    }
    for (std::size_t k = 0; k + 1 < phrases.size(); ++k)
        questions.push_back({"What are the " + phrases[k] + " and the " + phrases[k + 1] + "?", false});
    for (const vo::InputSpec& in : cap.inputs) questions.push_back({"What is " + in.symbol + "?", false});
    // Its documented questions, read word by word.
    for (const std::string& q : cap.questions) questions.push_back({q, false});
    return questions;
}

// The false doubts of every capability's readings of the questions made for it.
std::string false_doubts_over(const std::function<std::vector<Asked>(const vo::Capability&)>& questions_of) {
    const vo::Engine& engine = pack_engine();
    const SharedIndex index = ask_index(engine);
    std::size_t asked = 0;
    std::size_t failed = 0;
    std::string shown;
    for (const vo::Capability& cap : engine.procedures)
        for (const Asked& a : questions_of(cap)) {
            const Reading reading = bind_question_values(engine, *index, cap, tokenize_question(a.question));
            ++asked;
            for (const std::string& doubt : false_doubts(cap, reading, a.question, a.names_a_result))
                if (++failed <= 60) shown += cap.key + ": " + a.question + " -> " + doubt + "\n";
        }
    EXPECT_GT(asked, 60u);
    return failed == 0 ? "" : std::to_string(failed) + " false doubts, e.g.\n" + shown;
}

TEST(CardDoubts, NoDoubtDeniesAResultOrWordOfTheCapability) {
    EXPECT_EQ(false_doubts_over(result_questions), "");
}

// The documented values of a capability written as "symbol = value", then one
// value more in the unit of each input that has a unit, said of a load.
std::vector<Asked> value_questions(const vo::Capability& cap) {
    static const std::regex argument("(\\w+)='([^']*)'");
    std::string stated;
    std::vector<std::string> units;
    for (auto it = std::sregex_iterator(cap.structured_example.begin(), cap.structured_example.end(), argument);
         it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[2].str();
        if ((*it)[1].str() == "k" || value.find('[') != std::string::npos) continue;
        if (!stated.empty()) stated += ", ";
        stated += (*it)[1].str() + " = " + value;
        if (const std::size_t blank = value.find(' '); blank != std::string::npos) units.push_back(value.substr(blank));
    }
    std::vector<Asked> questions;
    for (const std::string& unit : units)
        questions.push_back({"With " + stated + " and a 7" + unit + " load, what is the " +
                                 naming_phrase(cap.outputs.front().meaning) + "?",
                             false});
    return questions;
}

TEST(CardDoubts, AValueLeftOutIsSaidAsTheQuestionGivesIt) {
    EXPECT_EQ(false_doubts_over(value_questions), "");
}

}  // namespace

namespace {

// The words of a result's meaning before the asked head word say which of
// similar results it is; a meaning whose head comes first has none to say.
TEST(CardDoubts, ModifiersAreTheWordsBeforeTheAskedHead) {
    struct Case { std::string_view key, question; std::optional<std::string> target; std::vector<std::string> doubts; };
    const std::vector<Case> cases = {
        // "rms value including the offset": "rms" comes first.
        {"rms_waveform", "What is the rms value?", "rms", {}},
        {"rms_waveform", "What is the RMS value of a sine wave?", "rms", {}},
        {"base_conversion", "What is the decimal?", "decimal", {}},
        // "half-power bandwidth", "steady-state speed": the modifier comes first.
        {"series_rlc_resonance", "What is the bandwidth?", "bandwidth",
         {"the result is the 'half' one, which the question does not say"}},
        {"dc_motor", "What is the speed?", "speed", {"the result is the 'steady' one, which the question does not say"}},
    };
    for (const Case& c : cases) {
        const vo::Capability* cap = vo::find_capability(pack_engine().procedures, c.key);
        ASSERT_NE(cap, nullptr) << c.key;
        Reading r = new_reading(cap->key);
        check_asked_result(r, *cap, tokenize_question(c.question));
        EXPECT_EQ(r.target, c.target) << c.question;
        EXPECT_EQ(r.doubts, c.doubts) << c.question;
    }
}

}  // namespace

namespace {

// "the asked quantity is the input X" only where the asked words name that
// input better than the result read; the capability's own name, said after
// the asked words, names no input.
TEST(CardDoubts, TheAskedQuantityIsAnInputOnlyWhereItsWordsSaySo) {
    struct Case { std::string_view key, question; bool input_doubt; };
    const std::vector<Case> cases = {
        {"wheatstone_bridge", "What is the output voltage of a Wheatstone bridge?", false},
        {"wheatstone_bridge", "What is the voltage of the supply of a Wheatstone bridge?", true},
        {"voltage_divider", "What is the output voltage of a voltage divider?", false},
        {"voltage_divider", "What is the input voltage of a voltage divider?", true},
    };
    const vo::Engine& engine = pack_engine();
    const SharedIndex index = ask_index(engine);
    for (const Case& c : cases) {
        const vo::Capability* cap = vo::find_capability(engine.procedures, c.key);
        ASSERT_NE(cap, nullptr) << c.key;
        const Reading r = bind_question_values(engine, *index, *cap, tokenize_question(c.question));
        const bool input_doubt = std::any_of(r.doubts.begin(), r.doubts.end(), [](const std::string& d) {
            return d.starts_with("the asked quantity is the input ");
        });
        EXPECT_EQ(input_doubt, c.input_doubt) << c.question;
    }
}

}  // namespace

namespace {

// A could-be list names only results of the asked quantity: results whose
// words hold the asked head word or whose kind it names. A trailing word the
// model does not know ("flows") is no head word.
TEST(CardDoubts, ACouldBeListNamesOnlyResultsOfTheAskedQuantity) {
    struct Case { std::string_view key, question; std::vector<std::string> alike; };
    const std::vector<Case> cases = {
        {"thevenin_equivalent", "What is the Thevenin equivalent?", {"Vth"}},
        {"thevenin_equivalent", "What is the Norton equivalent?", {}},
        {"power_factor_correction", "What is the reactive power?", {"Q_initial", "Q_final"}},
        {"power_factor_correction", "What is the power factor?", {}},
        {"rms_waveform", "What is the rms voltage?", {"rms", "ac_rms"}},
        {"rms_waveform", "What is the rms current?", {}},
        {"opamp_integrator", "What is the output voltage?", {"Vout"}},
        {"opamp_integrator", "What is the voltage gain?", {}},
        {"zener_regulator", "How much current flows?", {"IR", "IL", "IZ", "IZ_mA"}},
    };
    const vo::Engine& engine = pack_engine();
    const SharedIndex index = ask_index(engine);
    for (const Case& c : cases) {
        const vo::Capability* cap = vo::find_capability(engine.procedures, c.key);
        ASSERT_NE(cap, nullptr) << c.key;
        const std::vector<QuestionToken> tokens = tokenize_question(c.question);
        EXPECT_EQ(outputs_alike(*cap, asked_quantity_words(tokens), tokens, &index->idf), c.alike) << c.question;
    }
}

}  // namespace
