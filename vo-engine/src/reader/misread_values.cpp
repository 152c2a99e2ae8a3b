// Values the reader would take for something they are not: a number written
// with a thousands separator ("2,000" is no 2 and no list of 2 and 0), one
// written with a character the tokenizer does not know ("‐0.4" with a
// hyphen, "１2" with a full-width digit, "±0.4"), and a value said to be
// another measure than its input's ("208 V phase voltage" for a
// line-to-line voltage, "325 V peak-to-peak" for a peak amplitude). None is
// read: the value stays out of the form and its input is needed.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "ask_values.h"
#include "binding_steps.h"
#include "reader_words.h"
#include "reading.h"
#include "vo/printing.h"
#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::ask {
namespace {

// The input whose symbol the word is.
const InputSpec* input_with_symbol(const Capability& capability, const QuestionToken& word) {
    if (word.kind != TokenKind::Word) return nullptr;
    const auto named = std::find_if(capability.inputs.begin(), capability.inputs.end(),
                                    [&](const InputSpec& in) { return text::to_lower(in.symbol) == word.text; });
    return named == capability.inputs.end() ? nullptr : &*named;
}

// The input a statement gives the value at token k: "Np = 2,000", "Vin: ±0.4 V".
const InputSpec* stated_input(const Capability& capability, const std::vector<QuestionToken>& tokens, std::size_t k) {
    const bool stated = k >= 2 && tokens[k - 1].kind == TokenKind::Symbol && (tokens[k - 1].raw == "=" || tokens[k - 1].raw == ":");
    return stated ? input_with_symbol(capability, tokens[k - 2]) : nullptr;
}

// How the doubt names a character: drawn over the one before it, never
// seen, without an agreed look, or seen. Only a seen one is quoted.
enum class Look { Mark, Invisible, Unsure, Seen };

Look look_of(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: return Look::Mark;
        case U_SURROGATE: case U_PRIVATE_USE_CHAR: case U_UNASSIGNED: return Look::Unsure;
        default: return text::is_printing(c) ? Look::Seen : Look::Invisible;
    }
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2", "-12", "999": the digits before a thousands separator.
bool leads_thousands(const QuestionToken& t) {
    if (t.kind != TokenKind::Number) return false;
    std::string_view s = t.raw;
    if (s.starts_with('-') || s.starts_with('+')) s.remove_prefix(1);
    return s.size() <= 3 && all_digits(s);
}

// "000", or "500.5" as the last group.
bool is_thousands_group(const QuestionToken& t, bool last) {
    if (t.kind != TokenKind::Number || t.space_before) return false;
    const std::string_view s = t.raw;
    if (s.size() == 3) return all_digits(s);
    return last && s.size() > 4 && s[3] == '.' && all_digits(s.substr(0, 3)) && all_digits(s.substr(4));
}

bool is_tight_comma(const QuestionToken& t) { return t.kind == TokenKind::Symbol && t.raw == "," && !t.space_before; }

// A run of numbers joined by commas without blanks, from token k: "2,000",
// "1,250,000", "2,000.5", "100,220,330". `last` is its last token.
struct TightRun {
    std::size_t last;
    bool thousands;  // read as one number written with thousands separators
};

// Three numbers or more none of whose groups starts with 0 ("100,220,330")
// are read as a list, as a run written without blanks always was; any other
// run is a number with thousands separators.
std::optional<TightRun> tight_run(const std::vector<QuestionToken>& tokens, std::size_t k) {
    if (!leads_thousands(tokens[k])) return std::nullopt;
    std::optional<std::size_t> end;
    std::size_t groups = 1;
    bool zero_led = false;
    while (k + 2 < tokens.size() && is_tight_comma(tokens[k + 1])) {
        const bool last = !(k + 4 < tokens.size() && is_tight_comma(tokens[k + 3]));
        if (!is_thousands_group(tokens[k + 2], last)) break;
        k += 2;
        end = k;
        ++groups;
        zero_led = zero_led || tokens[k].raw.starts_with('0');
        if (tokens[k].raw.size() > 3) break;
    }
    if (!end) return std::nullopt;
    return TightRun{*end, groups < 3 || zero_led};
}

// A bracketed list that writes some of its numbers with thousands separators:
// "[1,000, 2,200]" mixes the separator with the comma between numbers.
bool group_has_thousands(const QuestionToken& t) {
    if (t.kind != TokenKind::Group) return false;
    const std::string_view s = t.raw;
    bool spaced = false, tight = false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] != ',') continue;
        if (k + 1 < s.size() && s[k + 1] == ' ') spaced = true;
        const bool digit_before = k > 0 && s[k - 1] >= '0' && s[k - 1] <= '9';
        const bool three_after = k + 3 < s.size() && all_digits(s.substr(k + 1, 3)) &&
                                 !(k + 4 < s.size() && s[k + 4] >= '0' && s[k + 4] <= '9');
        if (digit_before && three_after) tight = true;
    }
    return spaced && tight;
}

// What a value is said to be the measure of: the peak, rms or average of a
// waveform, or the phase or line voltage of a three-phase supply.
enum class Family { Waveform, ThreePhase };

struct Measure {
    std::string_view words;  // the words as the tokens write them, blank-separated
    Family family;
    std::string_view measure;
    bool in_meaning;   // also names the measure in an input's meaning ("rms line-to-line voltage")
    bool delta_line;   // the voltage across one phase, which a delta load has across its lines
};

constexpr std::array<Measure, 26> kMeasures{{
    {"peak-to-peak", Family::Waveform, "peak-to-peak", true, false},
    {"peak to peak", Family::Waveform, "peak-to-peak", true, false},
    {"pk-pk", Family::Waveform, "peak-to-peak", false, false},
    {"p-p", Family::Waveform, "peak-to-peak", false, false},
    {"pp", Family::Waveform, "peak-to-peak", false, false},
    {"peak", Family::Waveform, "peak", true, false},
    {"pk", Family::Waveform, "peak", false, false},
    {"amplitude", Family::Waveform, "peak", true, false},
    {"rms", Family::Waveform, "rms", true, false},
    {"effective", Family::Waveform, "rms", true, false},
    {"average", Family::Waveform, "average", true, false},
    {"avg", Family::Waveform, "average", false, false},
    {"mean", Family::Waveform, "average", true, false},
    {"line-to-neutral", Family::ThreePhase, "phase", true, false},
    {"line to neutral", Family::ThreePhase, "phase", true, false},
    {"line-neutral", Family::ThreePhase, "phase", true, false},
    {"phase-to-neutral", Family::ThreePhase, "phase", true, false},
    {"phase to neutral", Family::ThreePhase, "phase", true, false},
    {"star voltage", Family::ThreePhase, "phase", true, false},
    {"per-phase", Family::ThreePhase, "phase", false, true},
    {"phase", Family::ThreePhase, "phase", false, true},
    {"line-to-line", Family::ThreePhase, "line", true, false},
    {"line to line", Family::ThreePhase, "line", true, false},
    {"line-line", Family::ThreePhase, "line", true, false},
    {"phase-to-phase", Family::ThreePhase, "line", true, false},
    {"line", Family::ThreePhase, "line", false, false},
}};

// The nouns a measure may name before a value: "a phase voltage of 208 V".
constexpr auto kMeasuredNouns = word_table<8>("voltage value current emf level magnitude supply source");
// The words that join a named measure to its value.
constexpr auto kMeasureLinks = word_table<6>("of is = : equals being");
// An angle said in radians.
constexpr auto kRadianWords = word_table<4>("radians radian rad rads");
// "three phase", "3 phase": a count of phases, not the phase voltage.
constexpr auto kPhaseCounts = word_table<5>("single two three poly multi");

std::vector<std::string_view> measure_words(const Measure& m) {
    std::vector<std::string_view> words;
    for (std::size_t from = 0; from < m.words.size();) {
        const std::size_t blank = std::min(m.words.find(' ', from), m.words.size());
        words.push_back(m.words.substr(from, blank - from));
        from = blank + 1;
    }
    return words;
}

// The measure whose words start at token k, with its token count.
std::optional<std::pair<const Measure*, std::size_t>> measure_at(const std::vector<QuestionToken>& tokens,
                                                                 std::size_t k, bool meaning) {
    for (const Measure& m : kMeasures) {
        if (meaning && !m.in_meaning) continue;
        const std::vector<std::string_view> words = measure_words(m);
        if (k + words.size() > tokens.size()) continue;
        bool same = true;
        for (std::size_t w = 0; w < words.size() && same; ++w) same = tokens[k + w].text == words[w];
        if (!same) continue;
        // "three phase", "3 phase": the count of a supply's phases.
        const bool counted = m.measure == "phase" && words.size() == 1 && k > 0 &&
                             (tokens[k - 1].kind == TokenKind::Number || in_table(kPhaseCounts, tokens[k - 1].text));
        if (!counted) return std::pair{&m, words.size()};
    }
    return std::nullopt;
}

// The measure said of the value at token t: right after its unit ("208 V
// phase voltage", "325 V (peak-to-peak)"), or before it with a noun and a
// joining word ("a phase voltage of 208 V", "the peak value is 10 V").
// The asked words name the result, not a value.
std::optional<std::pair<const Measure*, std::string>> measure_said(const std::vector<QuestionToken>& tokens,
                                                                  const std::vector<std::uint8_t>& in_unit,
                                                                  std::size_t t, std::size_t asked_from,
                                                                  std::size_t asked_to) {
    auto written = [&](std::size_t from, std::size_t count) {
        std::string out;
        for (std::size_t q = from; q < from + count; ++q) out += (q == from ? "" : " ") + tokens[q].typed;
        return out;
    };
    auto outside_asked = [&](std::size_t k) { return k < asked_from || k >= asked_to; };
    std::size_t after = t + 1;
    while (after < tokens.size() && in_unit[after]) ++after;
    if (after < tokens.size() && tokens[after].raw == "(") ++after;
    if (after < tokens.size() && outside_asked(after))
        if (const auto m = measure_at(tokens, after, false)) return std::pair{m->first, written(after, m->second)};
    std::size_t k = t;
    if (k > 0 && in_table(kMeasureLinks, tokens[k - 1].text)) --k;
    // The measure ends before the value, or before a noun that names what it measures.
    std::vector<std::size_t> ends{k};
    if (k > 0 && tokens[k - 1].kind == TokenKind::Word && in_table(kMeasuredNouns, tokens[k - 1].text))
        ends.push_back(k - 1);
    for (std::size_t end : ends)
        for (std::size_t from = end; from-- > 0 && end - from <= 3;) {
            if (!outside_asked(from)) break;
            if (const auto m = measure_at(tokens, from, false); m && from + m->second == end)
                return std::pair{m->first, written(from, m->second)};
        }
    return std::nullopt;
}

// The measure of each family that an input's meaning names first.
std::optional<std::string_view> meaning_measure(const InputSpec& input, Family family) {
    const std::vector<QuestionToken> meaning = tokenize_question(input.meaning);
    for (std::size_t k = 0; k < meaning.size(); ++k)
        if (const auto m = measure_at(meaning, k, true); m && m->first->family == family) return m->first->measure;
    return std::nullopt;
}

bool binds_label(const BindingState& state, std::string_view label) {
    return std::any_of(state.bound.begin(), state.bound.end(), [&](const auto& entry) {
        return entry.second.is_text() && entry.second.as_text() == label;
    });
}

}  // namespace

void check_thousands_numbers(Reading& reading, BindingState& state, const Capability& capability,
                             const std::vector<QuestionToken>& tokens) {
    bool said = false;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        std::optional<std::size_t> end;
        if (group_has_thousands(tokens[k])) {
            end = k;
        } else if (const auto run = tight_run(tokens, k)) {
            if (!run->thousands) {
                k = run->last;
                continue;
            }
            end = run->last;
        }
        if (!end) continue;
        std::string written;
        for (std::size_t q = k; q <= *end; ++q) written += tokens[q].typed;
        const std::string doubt =
            fmt::format("'{}' is written with a thousands separator, which this reader does not read", written);
        for (std::size_t q = k; q <= *end; ++q) state.used[q] = 1;
        // "Np = 2,000": the statement's input is left empty and needed.
        if (const InputSpec* named = stated_input(capability, tokens, k)) {
            doubt_value(reading, named->symbol, doubt);
            state.unread_value_tokens.insert_or_assign(named->symbol, *end);
        } else if (!said) {
            reading.doubts.push_back(doubt);
        }
        said = true;
        k = *end;
    }
}

std::string unread_number_doubt(const QuestionToken& token) {
    std::string quoted;
    std::size_t pos = 0;
    while (pos < token.raw.size()) {
        const std::size_t from = pos;
        // A blank other than U+0020 is quoted by its code point where it stands.
        if (const char32_t c = text::next_scalar(token.raw, pos); look_of(c) == Look::Seen || text::is_white_space(c))
            quoted += text::shown_text(std::string_view(token.raw).substr(from, pos - from));
    }
    const std::string& cause = token.unread;
    pos = 0;
    const char32_t first = text::next_scalar(cause, pos);
    const auto code = static_cast<std::uint32_t>(first);
    std::string named;
    // A control character is named by its code point, never written raw.
    if (cause == " ") {
        named = "a blank between its digits";
    } else if (pos < cause.size() || (first >= 0x20 && first < 0x7F)) {
        named = fmt::format("'{}'", cause);  // "+-", "<", "<="
    } else {
        switch (look_of(first)) {
            case Look::Mark: named = fmt::format("the combining mark U+{:04X}", code); break;
            case Look::Invisible: named = fmt::format("the invisible character U+{:04X}", code); break;
            case Look::Unsure: named = fmt::format("the character U+{:04X}", code); break;
            case Look::Seen: named = fmt::format("'{}' (U+{:04X})", cause, code); break;
        }
    }
    return fmt::format("'{}' is written with {}, which this reader does not read", text::trim(quoted), named);
}

void check_unread_numbers(Reading& reading, BindingState& state, const Capability& capability,
                          const std::vector<QuestionToken>& tokens) {
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (!is_unread_number(tokens[k])) continue;
        state.used[k] = 1;
        std::string doubt = unread_number_doubt(tokens[k]);
        // "Vin = ±0.4 V" or "Vin > 0.5 V": the input the value is stated for is left empty and needed.
        const InputSpec* named = stated_input(capability, tokens, k);
        if (!named && k >= 1) named = input_with_symbol(capability, tokens[k - 1]);
        if (named) {
            doubt_value(reading, named->symbol, std::move(doubt));
            state.unread_value_tokens.insert_or_assign(named->symbol, k);
            continue;
        }
        // A value of the question this reading does not take: an optional
        // input the question mentions is needed, not left at its default.
        ++reading.unread;
        if (std::find(reading.doubts.begin(), reading.doubts.end(), doubt) == reading.doubts.end())
            reading.doubts.push_back(std::move(doubt));
    }
}

void check_value_measures(Reading& reading, const BindingState& state, const Capability& capability,
                          const std::vector<QuestionToken>& tokens) {
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    const VerbPosition at = find_question_verb(tokens);
    const bool verb = at.verb < tokens.size() && tokens[at.verb].kind == TokenKind::Word &&
                      is_question_verb(tokens[at.verb].text);
    const std::size_t asked_from = verb ? at.verb : 0;
    const std::size_t asked_to = verb ? read_asked_phrase(tokens, at.verb + 1, at.end).stop : 0;
    for (const InputSpec& input : capability.inputs) {
        const auto value = state.value_tokens.find(input.symbol);
        if (value == state.value_tokens.end() || !state.bound.contains(input.symbol)) continue;
        // "an angle of 1.2 radians" for an angle in degrees.
        if (const std::size_t k = value->second + 1; k < tokens.size() && in_table(kRadianWords, tokens[k].text) &&
                                                     text::to_lower(input.meaning).find("degree") != std::string::npos) {
            doubt_value(reading, input.symbol, fmt::format("{} is {}, but {} is given in '{}'", input.symbol,
                                                           the_meaning(input.meaning), tokens[value->second].typed,
                                                           tokens[k].typed));
            continue;
        }
        const auto said = measure_said(tokens, in_unit, value->second, asked_from, asked_to);
        if (!said) continue;
        const Measure& m = *said->first;
        const std::optional<std::string_view> own = meaning_measure(input, m.family);
        // A peak, peak-to-peak, rms or average value is no value of an input
        // that names no measure: "a Thevenin voltage of 20 V peak" is not
        // 20 V, and "Vin = 0.1 V rms" is not a steady 0.1 V.
        const bool measured = m.family == Family::Waveform && m.words != "amplitude";
        if (!own && !measured) continue;
        if (own && *own == m.measure) continue;
        // A delta load's phases lie across its lines: its phase voltage is
        // the line-to-line voltage.
        if (m.delta_line && own && *own == "line" && binds_label(state, "delta")) continue;
        std::size_t end = value->second + 1;
        while (end < tokens.size() && in_unit[end]) ++end;
        std::string value_written;
        for (std::size_t q = value->second; q < end; ++q)
            value_written += (q == value->second ? "" : " ") + tokens[q].typed;
        doubt_value(reading, input.symbol, fmt::format("{} is {}, but {} is given as a '{}' value", input.symbol,
                                                       the_meaning(input.meaning), value_written, said->second));
    }
}

}  // namespace vo::ask
