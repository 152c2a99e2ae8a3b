// Explanation templates: placeholders are read one "{" at a time; anything
// that is not a well-formed placeholder stays ordinary text. A template fills
// only when every placeholder finds a value, except that a sentence needing an
// output left out below the doubles is dropped while the others stand.
#include "vo/explain.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

#include "vo/json.h"
#include "vo/num.h"
#include "vo/text.h"

namespace vo {

bool is_complex_record(const Json& value) {
    if (!value.is_object()) return false;
    const auto& members = value.as_object();
    if (members.size() != 2) return false;
    return (members[0].first == "re" && members[1].first == "im") ||
           (members[0].first == "im" && members[1].first == "re");
}

namespace {

// The double nearest to a JSON number text (out-of-range texts give the
// infinities or zero).
double number_value(std::string_view text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && ptr == last) return value;
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(std::string(text).c_str(), nullptr, c_locale);
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

bool valid_name(std::string_view name) {
    if (name.empty() || !is_name_start(name.front())) return false;
    for (char c : name)
        if (!is_name_char(c)) return false;
    return true;
}

const Json* member_object(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullptr;
    const Json* member = record.find(key);
    return member != nullptr && member->is_object() ? member : nullptr;
}

const Json* entry_in(const Json* table, std::string_view name) {
    return table == nullptr ? nullptr : table->find(name);
}

// The unit shown after a value; "1" (a dimensionless kind) shows nothing.
std::string unit_of(const Json& entry) {
    const Json* unit = entry.find("unit");
    if (unit == nullptr || unit->is_null()) return {};
    std::string text = unit->is_string() ? unit->as_string() : unit->dump();
    if (text == "1") return {};
    return text;
}

std::optional<std::string> format_complex(const Json& value) {
    const Json* re = value.find("re");
    const Json* im = value.find("im");
    if (!re->is_number() || !im->is_number()) return std::nullopt;
    double x = number_value(re->number_text());
    double y = number_value(im->number_text());
    std::string out = format_significant(6, x);
    out += std::signbit(y) ? " - " : " + ";
    out += format_significant(6, std::fabs(y));
    out += 'i';
    return out;
}

// Text of a value that is not a list or a plain object; nothing for null.
std::optional<std::string> format_leaf(const Json& value) {
    switch (value.kind()) {
        case Json::Kind::Null:
            return std::nullopt;
        case Json::Kind::Bool:
            return std::string(value.as_bool() ? "yes" : "no");
        case Json::Kind::Number: {
            const std::string_view text = value.number_text();
            if (text.find_first_of(".eE") == std::string::npos) return std::string(text == "-0" ? "0" : text);
            return format_significant(6, number_value(text));
        }
        case Json::Kind::String:
            return value.as_string();
        case Json::Kind::Array:
        case Json::Kind::Object:
            break;
    }
    return format_complex(value);
}

// A Boolean in a sentence reads as the property it names: "stable" when
// true, "not stable" when false, where "yes" and "no" would not read.
std::string property_words(std::string_view name) {
    std::string words;
    for (const char c : name) words += c == '_' ? ' ' : c;
    return words;
}

std::string truth_words(std::string_view name, bool holds) {
    return (holds ? "" : "not ") + property_words(name);
}

// Two properties joined by "and" each keep a clause of their own, so that
// "not A and B" never leaves open which one the "not" belongs to.
std::string both_truths(std::string_view a, bool a_holds, std::string_view b, bool b_holds) {
    const std::string first = property_words(a);
    const std::string second = property_words(b);
    if (a_holds && b_holds) return first + " and " + second;
    if (!a_holds && !b_holds) return "neither " + first + " nor " + second;
    return truth_words(a, a_holds) + ", but " + truth_words(b, b_holds);
}

// The entry a placeholder names: "in" looks among the inputs, "out" among
// the outputs, every other prefix among the outputs and then the inputs.
const Json* entry_for(std::string_view prefix, std::string_view name, const Json* inputs, const Json* outputs) {
    if (prefix == "in") return entry_in(inputs, name);
    const Json* entry = entry_in(outputs, name);
    if (prefix == "out" || entry != nullptr) return entry;
    return entry_in(inputs, name);
}

// A Boolean holds when true, a number when it is above 0: a section can
// then tell a sum that cancels, or a power that flows back, from the rest.
std::optional<bool> truth_of(const Json* entry) {
    if (entry == nullptr || !entry->is_object()) return std::nullopt;
    const Json* value = entry->find("value");
    if (value == nullptr) return std::nullopt;
    if (value->is_bool()) return value->as_bool();
    if (!value->is_number()) return std::nullopt;
    const double x = number_value(value->number_text());
    if (std::isnan(x)) return std::nullopt;
    return x > 0.0;
}

// An output the answer leaves out below the doubles: the sentences that need
// it are dropped rather than the whole template.
bool is_left_out(const Json* entry) {
    if (entry == nullptr || !entry->is_object()) return false;
    const Json* mark = entry->find("left_out");
    return mark != nullptr && mark->is_bool() && mark->as_bool();
}

// A full stop, question or exclamation mark ends a sentence where white space,
// a placeholder or the end of the template follows it, not inside "2.5".
bool ends_sentence(std::string_view tmpl, std::size_t at) {
    const char c = tmpl[at];
    if (c != '.' && c != '!' && c != '?') return false;
    if (at + 1 == tmpl.size()) return true;
    const char next = tmpl[at + 1];
    return next == ' ' || next == '\n' || next == '\t' || next == '{';
}

// "a" or "an" standing as a word right before a filled placeholder follows
// what was written there: "an 8-bit word", "a critically damped response".
void fit_article(std::string& result, std::string_view filled) {
    if (result.size() < 2 || result.back() != ' ') return;
    const std::size_t word_end = result.size() - 1;
    const std::size_t space = result.rfind(' ', word_end - 1);
    const std::size_t word_start = space == std::string::npos ? 0 : space + 1;
    const std::string_view word = std::string_view(result).substr(word_start, word_end - word_start);
    if (word != "a" && word != "an" && word != "A" && word != "An") return;
    std::string article = text::takes_an(filled) ? "an" : "a";
    if (word.front() == 'A') article.front() = 'A';
    result.replace(word_start, word.size(), article);
}

}  // namespace

std::optional<ExplainPlaceholder> explain_split_placeholder(std::string_view after_brace) {
    std::size_t colon = after_brace.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view prefix = after_brace.substr(0, colon);
    if (prefix != "in" && prefix != "out" && prefix != "val" && prefix != "unit" && prefix != "if" &&
        prefix != "unless" && prefix != "end")
        return std::nullopt;
    std::size_t close = after_brace.find('}', colon + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = after_brace.substr(colon + 1, close - colon - 1);
    if (!valid_name(name)) return std::nullopt;
    return ExplainPlaceholder{prefix, name, close + 1};
}

std::optional<std::string> explain_format_value(const Json& value) {
    // Lists and objects nest to any depth: walk them with an explicit stack.
    struct Frame {
        const Json* container;
        std::size_t next;
    };
    std::vector<Frame> stack;
    std::string out;
    auto open = [&](const Json& v) -> bool {
        if (v.is_array()) {
            out += '[';
            stack.push_back({&v, 0});
            return true;
        }
        if (v.is_object() && !is_complex_record(v)) {
            out += '{';
            stack.push_back({&v, 0});
            return true;
        }
        // An entry of a list output, or a member of an output of named
        // values, left out below the doubles is said as such.
        if (v.is_null() && stack.size() == 1) {
            out += "not shown";
            return true;
        }
        auto text = format_leaf(v);
        if (!text) return false;
        out += *text;
        return true;
    };
    if (!open(value)) return std::nullopt;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Json* child = nullptr;
        if (top.container->is_array()) {
            const auto& items = top.container->as_array();
            if (top.next == items.size()) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (top.next > 0) out += ", ";
            child = &items[top.next];
        } else {
            const auto& members = top.container->as_object();
            if (top.next == members.size()) {
                out += '}';
                stack.pop_back();
                continue;
            }
            if (top.next > 0) out += ", ";
            out += members[top.next].first;
            out += ": ";
            child = &members[top.next].second;
        }
        ++top.next;  // before open(): it may grow the stack and move `top`
        if (!open(*child)) return std::nullopt;
    }
    return out;
}

std::optional<std::string> explain_fill(std::string_view tmpl, const Json& values) {
    const Json* inputs = member_object(values, "inputs");
    const Json* outputs = member_object(values, "outputs");
    // The open sections, innermost last; their text is written only while
    // every one of them is kept.
    struct Section {
        std::string_view name;
        bool keep;
    };
    std::vector<Section> sections;
    bool dropping = false;
    std::string result;
    bool all_filled = true;
    // Where the sentence being written began in the result, and whether it
    // needs an output that is left out.
    std::size_t sentence_start = 0;
    bool sentence_left_out = false;
    bool any_left_out = false;
    auto end_sentence = [&] {
        if (sentence_left_out) result.resize(sentence_start);
        sentence_left_out = false;
        sentence_start = result.size();
    };
    // Writes template text from `from` to `to`, closing each sentence it ends.
    auto write = [&](std::size_t from, std::size_t to) {
        if (dropping) return;
        for (std::size_t at = from; at < to; ++at) {
            result += tmpl[at];
            if (ends_sentence(tmpl, at)) end_sentence();
        }
    };
    auto leave_out_sentence = [&] {
        sentence_left_out = true;
        any_left_out = true;
    };
    std::size_t pos = 0;
    while (pos < tmpl.size()) {
        std::size_t brace = tmpl.find('{', pos);
        if (brace == std::string_view::npos) {
            write(pos, tmpl.size());
            break;
        }
        write(pos, brace);
        auto placeholder = explain_split_placeholder(tmpl.substr(brace + 1));
        if (!placeholder) {
            write(brace, brace + 1);
            pos = brace + 1;
            continue;
        }
        pos = brace + 1 + placeholder->length;
        const std::string_view prefix = placeholder->prefix;
        const std::string_view name = placeholder->name;

        if (prefix == "if" || prefix == "unless") {
            const Json* entry = entry_for(prefix, name, inputs, outputs);
            const std::optional<bool> holds = truth_of(entry);
            if (!holds && is_left_out(entry)) {
                // A section that opens a sentence of its own goes alone; one
                // inside a sentence takes that sentence with it.
                const bool inside = result.find_first_not_of(" \n\t", sentence_start) != std::string::npos;
                if (!dropping && inside) leave_out_sentence();
                any_left_out = true;
            } else if (!holds) {
                all_filled = false;
            }
            sections.push_back({name, holds && *holds == (prefix == "if")});
            dropping = dropping || !sections.back().keep;
            continue;
        }
        if (prefix == "end") {
            if (sections.empty() || sections.back().name != name) {
                all_filled = false;
                continue;
            }
            sections.pop_back();
            dropping = std::any_of(sections.begin(), sections.end(), [](const Section& s) { return !s.keep; });
            continue;
        }
        if (dropping) continue;

        const Json* entry = entry_for(prefix, name, inputs, outputs);
        if (is_left_out(entry)) {
            leave_out_sentence();
            continue;
        }
        if (entry == nullptr || !entry->is_object()) {
            all_filled = false;
            continue;
        }
        std::string unit = unit_of(*entry);
        if (prefix == "unit") {
            if (unit.empty()) all_filled = false;
            result += unit;
            continue;
        }
        const Json* value = entry->find("value");
        if (value == nullptr) {
            all_filled = false;
            continue;
        }
        std::string text;
        if (value->is_bool()) {
            text = truth_words(name, value->as_bool());
            // "{A} and {B}" of two Booleans is written as one phrase.
            static constexpr std::string_view kAnd = " and {";
            if (tmpl.substr(pos).starts_with(kAnd)) {
                const std::size_t next_at = pos + kAnd.size();
                const auto next = explain_split_placeholder(tmpl.substr(next_at));
                const bool names_value = next && (next->prefix == "in" || next->prefix == "out" || next->prefix == "val");
                // Only a Boolean joins: "not stable and 5 V" stays two phrases.
                const Json* next_entry = names_value ? entry_for(next->prefix, next->name, inputs, outputs) : nullptr;
                const Json* next_value = next_entry && next_entry->is_object() ? next_entry->find("value") : nullptr;
                const std::optional<bool> other =
                    next_value && next_value->is_bool() ? std::optional<bool>(next_value->as_bool()) : std::nullopt;
                if (other) {
                    text = both_truths(name, value->as_bool(), next->name, *other);
                    pos = next_at + next->length;
                }
            }
        } else {
            auto formatted = explain_format_value(*value);
            if (!formatted) {
                all_filled = false;
                continue;
            }
            text = std::move(*formatted);
            if (!unit.empty()) {
                text += ' ';
                text += unit;
            }
        }
        fit_article(result, text);
        result += text;
    }
    if (!sections.empty()) all_filled = false;
    if (!all_filled) return std::nullopt;
    end_sentence();
    if (!any_left_out) return result;
    // A dropped first sentence leaves the space that followed it.
    const std::size_t first = result.find_first_not_of(" \n\t");
    if (first == std::string::npos) return std::nullopt;
    return result.substr(first);
}

}  // namespace vo
