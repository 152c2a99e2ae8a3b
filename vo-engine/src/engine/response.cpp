// Responses out: the builders that make every answer and its JSON form.
#include "vo/response.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vo/explain.h"
#include "vo/num.h"
#include "vo/printing.h"

#include "vo/text.h"
#include "vo/defect.h"

namespace vo {

Response response_clone(const Response& r) { return r; }

std::vector<Input> clone_inputs(const std::vector<Input>& inputs) { return inputs; }

Response response_error(std::string_view outcome, std::string message) {
    Response r;
    r.outcome = std::string(outcome);
    r.message = std::move(message);
    return r;
}

Response response_invalid_input(const Capability& cap, std::vector<std::pair<std::string, double>> si,
                                std::string_view message) {
    Response r;
    r.outcome = std::string(outcome::kInvalidInput);
    r.message = cap.name + ": " + std::string(message) + ".";
    r.solved_for = cap.primary;
    r.si = std::move(si);
    return r;
}

Response response_out_of_scope(const Capability& cap, std::vector<std::pair<std::string, double>> si,
                               std::string_view message) {
    Response r = response_invalid_input(cap, std::move(si), message);
    r.outcome = std::string(outcome::kOutOfScope);
    return r;
}

Response response_beyond_range(const Capability& cap, std::vector<std::pair<std::string, double>> si) {
    return response_out_of_scope(cap, std::move(si),
                                 "with these inputs the computation reaches values beyond what this calculator can "
                                 "compute with (larger than about 1.8e308)");
}


Response response_internal_error() {
    return response_error(outcome::kInternalError,
                          "Internal error: this is a defect in the engine, not a property of your question. "
                          "Please report it with the question.");
}

std::string kind_unit(const Engine& engine, std::string_view kind) {
    if (kind == "number") return {};
    const auto it = engine.kinds.find(kind);
    return it == engine.kinds.end() ? std::string() : it->second.unit;
}

namespace {

const OutputSpec* first_output(const Capability& cap, std::string_view symbol) {
    for (const OutputSpec& o : cap.outputs)
        if (o.symbol == symbol) return &o;
    return nullptr;
}

// The unit an output is shown in, settled when the pack was loaded; none for a
// name the capability does not declare.
const std::string& output_unit(const OutputSpec* spec) {
    static const std::string none;
    return spec ? spec->unit : none;
}

}  // namespace

std::optional<double> finite_output_number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    // The float it was written from reads back from its text unchanged: no need to read it.
    const std::optional<double> from = value.number_written_from();
    const double d = from ? *from : text::json_number_to_double(value.number_text());
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

namespace {

// Whether a finite number of the value, through lists and dicts, is one that `is` holds of.
template <class Test>
bool holds_number(const Json& value, const Test& is) {
    if (value.is_array())
        return std::ranges::any_of(value.as_array(), [&](const Json& item) { return holds_number(item, is); });
    if (value.is_object())
        return std::ranges::any_of(value.as_object(), [&](const auto& pair) { return holds_number(pair.second, is); });
    const auto x = value.is_number() ? finite_output_number(value) : std::nullopt;
    return x && is(*x);
}

// Not 0, but below the smallest normal double.
bool holds_below_normal(const Json& value) {
    return holds_number(value, [](double x) { return x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min(); });
}

bool holds_zero(const Json& value) {
    return holds_number(value, [](double x) { return x == 0.0; });
}

}  // namespace

std::string entry_name(std::string_view output, std::size_t entry) {
    return "entry " + std::to_string(entry + 1) + " of " + std::string(output);
}

std::string member_name(std::string_view output, std::string_view member) {
    return "entry \"" + text::shown_text(member) + "\" of " + std::string(output);
}

namespace {

// A number of an output below the doubles: the output itself, or one entry
// of a list output, or one member of an output of named values ("2" of
// node_voltages), each an output too. A complex number is one number.
struct BelowPart {
    std::size_t output;
    std::optional<std::size_t> entry;
    bool member = false;
};

// The name a part is told by: the output's, or its entry's or member's.
std::string part_name(const std::pair<std::string, Json>& output, const BelowPart& part) {
    if (!part.entry) return output.first;
    if (!part.member) return entry_name(output.first, *part.entry);
    return member_name(output.first, output.second.as_object()[*part.entry].first);
}

// The part's own value in the outputs.
Json& part_value(std::vector<std::pair<std::string, Json>>& outputs, const BelowPart& part) {
    Json& value = outputs[part.output].second;
    if (!part.entry) return value;
    return part.member ? value.as_object()[*part.entry].second : value.as_array()[*part.entry];
}

}  // namespace

std::optional<Response> response_output_below_doubles(const Capability& cap,
                                                      std::vector<std::pair<std::string, Json>>& outputs,
                                                      std::vector<std::pair<std::string, double>>& si,
                                                      const std::optional<std::string>& asked, bool checked,
                                                      std::string& note) {
    std::vector<BelowPart> below;
    // Whether a part not below stands beside those that are.
    bool stands = false;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Json& value = outputs[i].second;
        if (value.is_array() && !value.as_array().empty()) {
            const Json::Array& entries = value.as_array();
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if (holds_below_normal(entries[k])) below.push_back({i, k});
                else stands = true;
            }
        } else if (value.is_object() && !value.as_object().empty() && !is_complex_record(value)) {
            const auto& members = value.as_object();
            for (std::size_t k = 0; k < members.size(); ++k) {
                if (holds_below_normal(members[k].second)) below.push_back({i, k, true});
                else stands = true;
            }
        } else if (holds_below_normal(value)) {
            below.push_back({i, std::nullopt});
        } else {
            stands = true;
        }
    }
    if (below.empty()) return std::nullopt;
    // The output a request asks for is its target when that names an output,
    // and the primary one in any case: the answer's value is the primary.
    const auto is_asked = [&](const std::string& name) {
        return name == cap.primary || (asked && *asked == name);
    };
    const auto unit_of = [&](const BelowPart& part) -> const std::string& {
        return output_unit(first_output(cap, outputs[part.output].first));
    };
    const auto refusal = [&](const BelowPart& part) {
        return response_out_of_scope(
            cap, std::move(si), below_normal_doubles(part_name(outputs[part.output], part), unit_of(part)));
    };
    // A 0 beside it may be a value lost below the doubles that its procedure
    // did not hand on as such: there the answer is refused as a whole. A
    // count's 0 is exact.
    const bool zero_beside = std::ranges::any_of(outputs, [&](const auto& pair) {
        const OutputSpec* spec = first_output(cap, pair.first);
        return !(spec && spec->whole) && holds_zero(pair.second);
    });
    if (!checked || zero_beside || !stands) return refusal(below.front());
    for (const BelowPart& part : below)
        if (is_asked(outputs[part.output].first)) return refusal(part);
    std::string clauses;
    for (const BelowPart& part : below) {
        if (!clauses.empty()) clauses += "; ";
        clauses += left_out_below_doubles(part_name(outputs[part.output], part), unit_of(part));
    }
    for (const BelowPart& part : below) part_value(outputs, part) = Json::null();
    note = cap.name + ": " + clauses + ".";
    return std::nullopt;
}

std::vector<OutputValue> attach_output_units(const Capability& cap, std::vector<std::pair<std::string, Json>> outputs) {
    std::vector<OutputValue> out;
    out.reserve(outputs.size());
    for (auto& [name, value] : outputs) {
        const OutputSpec* spec = first_output(cap, name);
        out.emplace_back(std::move(name), std::move(value), output_unit(spec));
    }
    return out;
}

Response response_solved(const Capability& cap, std::vector<OutputValue> values,
                         std::vector<std::pair<std::string, double>> si, const std::vector<NumberUsed>& numbers,
                         const std::vector<std::pair<std::string, std::string>>& text_values,
                         double residual) {
    const OutputSpec* primary_spec = first_output(cap, cap.primary);

    std::optional<double> primary_number;
    for (const OutputValue& v : values) {
        if (v.name != cap.primary) continue;
        primary_number = finite_output_number(v.value);
        break;
    }

    const bool accepted = residual_accepted(residual);
    Response r;
    r.outcome = accepted ? outcome::kSolved : outcome::kInternalError;
    if (!accepted) r.message = "I computed a value but it did not pass the checks, so I am not showing it.";
    if (accepted) r.value = primary_number;
    r.unit.emplace(output_unit(primary_spec));
    r.solved_for = cap.primary;
    r.target = cap.primary;
    r.si = std::move(si);
    if (accepted) r.values = std::move(values);
    r.texts = cap.answer_texts;

    r.inputs_used.reserve(numbers.size() + text_values.size());
    for (const NumberUsed& n : numbers) r.inputs_used.emplace_back(n.name, n.unit, n.si, std::string());
    for (const auto& [name, value] : text_values)
        r.inputs_used.emplace_back(name, std::string(), std::numeric_limits<double>::quiet_NaN(), value);
    return r;
}

namespace {

// The text of a number in `values` written from exactly the float x, if one is: the
// primary's value is written again under "value" without formatting it twice.
std::optional<std::string_view> text_written_from(const std::vector<OutputValue>& values, double x) {
    for (const OutputValue& v : values) {
        if (!v.value.is_number()) continue;
        const std::optional<double> from = v.value.number_written_from();
        if (from && std::bit_cast<std::uint64_t>(*from) == std::bit_cast<std::uint64_t>(x)) return v.value.number_text();
    }
    return std::nullopt;
}

// The last keys of a response, those of its capability's answer texts: each written
// when it is not empty.
template <class Out>
void write_answer_texts(Out& out, const std::string& phrase, const std::vector<std::string>& assumptions,
                        const std::string& name, const std::string& equation) {
    if (!phrase.empty()) {
        out.key("phrase");
        out.string(phrase);
    }
    if (!assumptions.empty()) {
        out.key("assumptions");
        out.begin_array();
        for (const std::string& a : assumptions) out.string(a);
        out.end_array();
    }
    if (!name.empty()) {
        out.key("name");
        out.string(name);
    }
    if (!equation.empty()) {
        out.key("equation");
        out.string(equation);
    }
}

// The one description of a response's JSON form: its keys in their fixed order and
// which of them appear. `Out` receives it as JsonWriter calls: TextOut for the text,
// TreeOut for the tree. A number may come with a text already written from it.
template <class Out>
void write_response(const Response& r, Out& out) {
    out.begin_object();
    out.key("outcome");
    out.string(r.outcome);
    out.key("message");
    out.string(r.message);
    out.key("value");
    if (r.value) out.number(*r.value, text_written_from(r.values, *r.value));
    else out.null();
    out.key("unit");
    if (r.unit) out.string(*r.unit);
    else out.null();
    if (r.solved_for) {
        out.key("solved_for");
        out.string(*r.solved_for);
    }
    if (!r.si.empty()) {
        out.key("si");
        out.begin_array();
        for (const auto& [name, value] : r.si) {
            out.begin_array();
            out.string(name);
            out.number(value);
            out.end_array();
        }
        out.end_array();
    }
    if (!r.values.empty()) {
        out.key("values");
        out.begin_array();
        for (const OutputValue& v : r.values) {
            out.begin_array();
            out.string(v.name);
            out.json(v.value);
            out.string(v.unit);
            out.end_array();
        }
        out.end_array();
    }
    if (r.target) {
        out.key("target");
        out.string(*r.target);
    }
    if (r.phrase.empty() && r.assumptions.empty() && r.name.empty() && r.equation.empty() && r.texts)
        out.answer_texts(*r.texts);
    else
        write_answer_texts(out, r.phrase_text(), r.assumption_texts(), r.name_text(), r.equation_text());
    out.end_object();
}

// Writes the text the way JsonWriter does, straight into one buffer: each piece first
// makes room for the most it can take, then is written without further checks. The
// buffer starts at an estimate that fits most responses whole.
class TextOut {
public:
    // `after_value`: the text goes on after a value already written, so it starts with a comma.
    explicit TextOut(std::size_t estimate, bool after_value = false) : comma_(after_value) {
        // Left unfilled: every byte up to at_ is written before take(). The size the callback
        // is handed may be the grown capacity, so the estimate is given back.
        buf_.resize_and_overwrite(estimate, [estimate](char*, std::size_t) { return estimate; });
        at_ = buf_.data();
        end_ = at_ + buf_.size();
    }
    // It points into its own buffer, which may lie within it.
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // Keys are this file's own plain words: written as they stand.
    template <std::size_t N>
    void key(const char (&k)[N]) {
        char* p = room(N + 3);
        if (comma_) *p++ = ',';
        *p++ = '"';
        std::memcpy(p, k, N - 1);
        p += N - 1;
        *p++ = '"';
        *p++ = ':';
        end_at(p);
        comma_ = false;
    }
    void null() { scalar("null"); }
    // Room for the text as it stands first; the room for every escape only when it has one.
    void string(std::string_view s) {
        if (s.empty()) return scalar(R"("")");  // a message or a unit often is
        char* p = separate(s.size() + 2);
        if (char* end = write_plain_json_string(p, s)) return end_at(end);
        const auto comma = static_cast<std::size_t>(p - at_);  // the one separate() wrote, if any
        end_at(write_json_string(room(comma + json_string_room(s.size())) + comma, s));
    }
    void number(double d, std::optional<std::string_view> written = std::nullopt) {
        if (!std::isfinite(d)) return null();
        if (written) return scalar(*written);
        end_at(write_float_repr(separate(kFloatReprMax), d));
    }
    // Shared texts come written already: an answer has them whole or not at all.
    void answer_texts(const AnswerTexts& t) {
        if (t.json.empty()) return;
        char* p = room(t.json.size());
        std::memcpy(p, t.json.data(), t.json.size());
        end_at(p + t.json.size());
        comma_ = true;
    }
    void json(const Json& j) {
        switch (j.kind()) {
            case Json::Kind::Null: return null();
            case Json::Kind::Bool: return scalar(j.as_bool() ? "true" : "false");
            case Json::Kind::Number: return scalar(j.number_text());
            case Json::Kind::String: return string(j.as_string());
            case Json::Kind::Array:
            case Json::Kind::Object: {
                JsonWriter whole;
                whole.json(j);
                return scalar(whole.take());
            }
        }
    }

    std::string take() {
        buf_.resize(static_cast<std::size_t>(at_ - buf_.data()));
        return std::move(buf_);
    }

private:
    // Room for n more bytes, at the end of what is written.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) [[unlikely]]
            grow(n);
        return at_;
    }
    // Whatever lies past at_ (a comma just written) is kept too.
    [[gnu::noinline]] void grow(std::size_t n) {
        const auto at = static_cast<std::size_t>(at_ - buf_.data());
        buf_.resize(std::max(2 * buf_.size(), at + n));
        at_ = buf_.data() + at;
        end_ = buf_.data() + buf_.size();
    }
    // Room for a comma and n bytes, the comma written when one is due.
    char* separate(std::size_t n) {
        char* p = room(n + 1);
        if (comma_) *p++ = ',';
        comma_ = true;
        return p;
    }
    void end_at(char* p) { at_ = p; }
    void scalar(std::string_view text) {
        char* p = separate(text.size());
        std::memcpy(p, text.data(), text.size());
        end_at(p + text.size());
    }
    void open(char bracket) {
        char* p = separate(1);
        *p = bracket;
        end_at(p + 1);
        comma_ = false;
    }
    void close(char bracket) {
        char* p = room(1);
        *p = bracket;
        end_at(p + 1);
        comma_ = true;
    }

    std::string buf_;
    char* at_;   // the end of what is written
    char* end_;  // the end of the buffer
    bool comma_;  // a value was written at this level: the next one needs a comma
};

// Enough room for the text of most responses: their strings as they stand, numbers at
// their longest, and the keys.
std::size_t text_estimate(const Response& r) {
    std::size_t total = 0;
    const auto text = [&](std::size_t n) { total += n + 3; };
    text(r.outcome.size());
    text(r.message.size());
    if (r.unit) text(r.unit->size());
    if (r.solved_for) text(r.solved_for->size());
    for (const auto& [name, value] : r.si) {
        text(name.size());
        total += kFloatReprMax + 3;
    }
    for (const OutputValue& v : r.values) {
        text(v.name.size());
        text(v.unit.size());
        total += v.value.is_string() ? v.value.as_string().size() : kFloatReprMax;
        total += 3;
    }
    if (r.target) text(r.target->size());
    if (r.texts) total += r.texts->json.size();
    text(r.phrase.size());
    for (const std::string& a : r.assumptions) text(a.size());
    text(r.name.size());
    text(r.equation.size());
    constexpr std::size_t kKeysAndValue = 160;  // every key, brackets and "value"'s number
    return total + kKeysAndValue;
}

// Takes the writer's calls and builds the tree they describe.
class TreeOut {
public:
    void begin_object() { open_.push_back({Json::object(), take_key()}); }
    void begin_array() { open_.push_back({Json::array(), take_key()}); }
    void end_object() { close(); }
    void end_array() { close(); }
    void key(std::string_view k) { key_ = std::string(k); }
    void null() { add(Json::null()); }
    void number(double d, std::optional<std::string_view> = std::nullopt) { add(Json::number(d)); }
    void string(std::string_view s) { add(Json::string(std::string(s))); }
    void json(const Json& j) { add(Json(j)); }
    void answer_texts(const AnswerTexts& t) { write_answer_texts(*this, t.phrase, t.assumptions, t.name, t.equation); }

    Json take_root() { return std::move(root_); }

private:
    struct Open {
        Json node;
        std::string key;  // its key in the enclosing object
    };

    std::string take_key() { return std::exchange(key_, {}); }

    void add(Json value) {
        if (open_.empty()) root_ = std::move(value);
        else if (open_.back().node.is_array()) open_.back().node.push(std::move(value));
        else open_.back().node.set(take_key(), std::move(value));
    }

    void close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        key_ = std::move(done.key);
        add(std::move(done.node));
    }

    std::vector<Open> open_;
    std::string key_;
    Json root_;
};

}  // namespace

Json response_to_json(const Response& r) {
    TreeOut out;
    write_response(r, out);
    return out.take_root();
}

std::string response_dump(const Response& r) {
    TextOut out(text_estimate(r));
    write_response(r, out);
    return out.take();
}

std::shared_ptr<const AnswerTexts> answer_texts_of(const Capability& cap) {
    AnswerTexts t{cap.outputs.empty() ? std::string() : cap.outputs.front().meaning, cap.assumptions, cap.name,
                  cap.method, {}};
    // "outcome" always comes before them.
    TextOut out(0, true);
    write_answer_texts(out, t.phrase, t.assumptions, t.name, t.equation);
    t.json = out.take();
    return std::make_shared<const AnswerTexts>(std::move(t));
}

}  // namespace vo
