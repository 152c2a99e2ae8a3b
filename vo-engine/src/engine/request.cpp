// Requests in: a request's JSON text read into what the compute entry takes, straight
// from the reader's events, without the text's tree.
#include "vo/response.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>

#include "json_reading.h"
#include "vo/coerce.h"
#include "vo/text.h"

namespace vo {

namespace {

// A JSON number as an input: Int when its text is an integer that fits, else Float.
// Below the normal doubles or past the largest one it stays the text it was,
// for the input to refuse as typed.
InputValue input_number(std::string_view t) {
    if (const auto i = text::json_number_to_i64(t)) return InputValue::integer(*i);
    const double d = text::json_number_to_double(t);
    if (lost_below_doubles(d, t) || !std::isfinite(d)) return InputValue::text(std::string(t));
    return InputValue::floating(d);
}

// Digits only: a sign, a fraction, an exponent or more than 64 bits means no budget.
std::optional<std::uint64_t> budget_number(std::string_view t) {
    std::uint64_t n = 0;
    bool ok = !t.empty();
    for (char c : t) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        ok = ok && c >= '0' && c <= '9' && n <= (UINT64_MAX - d) / 10;
        if (!ok) break;
        n = n * 10 + d;
    }
    if (!ok) return std::nullopt;
    return n;
}

std::optional<double> ms_number(std::string_view t) {
    const double d = text::json_number_to_double(t);
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// The request's own members; each counts where it first occurs.
enum class Member : unsigned { None, Key, Inputs, Target, Budget, Ms };

Member member_named(std::string_view k) {
    if (k == "key") return Member::Key;
    if (k == "inputs") return Member::Inputs;
    if (k == "target") return Member::Target;
    if (k == "budget") return Member::Budget;
    if (k == "ms") return Member::Ms;
    return Member::None;
}

unsigned member_bit(Member m) { return 1u << static_cast<unsigned>(m); }

// Reads a request from its text's events. At depth 1 stand the request's members; inputs
// given as an object hold their values at depth 2, inputs given as a list hold their
// [name, value] items at depth 2 and the parts of each item at depth 3. An input value
// that is neither a string nor a number is kept as JSON: a container is built from its
// events, and only it. The first key, inputs and target are written again as compact
// text for the fingerprint, when one is asked for.
class RequestReader {
public:
    explicit RequestReader(bool fingerprinted) : fingerprinted_(fingerprinted) {}

    RequestParts parts;

    // Whether the text was an object holding no member but the request's own.
    bool bare() const { return object_ && !foreign_; }

    std::string fingerprint() { return request_fingerprint(written_[0].take(), written_[1].take(), written_[2].take()); }

    void null() {
        if (echo_) echo_->null();
        if (building_) return builder_.null();
        if (InputValue* v = input_value()) *v = InputValue::json(Json::null());
        value_done();
    }
    void boolean(bool b) {
        if (echo_) echo_->boolean(b);
        if (building_) return builder_.boolean(b);
        if (InputValue* v = input_value()) *v = InputValue::json(Json::boolean(b));
        value_done();
    }
    void number(std::string_view text) {
        if (echo_) echo_->number_text(text);
        if (building_) return builder_.number(text);
        if (depth_ == 1 && member_ == Member::Budget) parts.budget = budget_number(text);
        else if (depth_ == 1 && member_ == Member::Ms) parts.ms = ms_number(text);
        else if (InputValue* v = input_value()) *v = input_number(text);
        value_done();
    }
    void string(std::string_view s) {
        if (echo_) echo_->string(s);
        if (building_) return builder_.string(s);
        if (depth_ == 1 && member_ == Member::Key) parts.key = s;
        else if (depth_ == 1 && member_ == Member::Target) parts.target.emplace(s);
        else if (depth_ == 3 && in_item_ && item_part_ == 0) {
            parts.inputs.back().name = s;
            item_part_ = 1;
        } else if (InputValue* v = input_value()) v->v.emplace<std::string>(s);
        value_done();
    }
    void key(std::string_view k) {
        if (echo_) echo_->key(k);
        if (building_) return builder_.key(k);
        if (depth_ == 1) return member(k);
        if (depth_ == 2 && inputs_ == Inputs::Object) parts.inputs.emplace_back().name = k;
    }
    void begin_object() { begin(Inputs::Object); }
    void end_object(std::size_t members) {
        if (echo_) echo_->end_object();
        if (building_) builder_.end_object(members);
        end();
    }
    void begin_array() { begin(Inputs::List); }
    void end_array(std::size_t items) {
        if (echo_) echo_->end_array();
        if (building_) builder_.end_array(items);
        end();
    }

private:
    enum class Inputs { None, Object, List };

    void member(std::string_view k) {
        const Member m = member_named(k);
        inputs_ = Inputs::None;  // the inputs read are over
        foreign_ = foreign_ || m == Member::None;
        member_ = m != Member::None && !(seen_ & member_bit(m)) ? m : Member::None;
        seen_ |= member_bit(m);
        if (!fingerprinted_) return;
        if (member_ == Member::Key) echo_ = &written_[0];
        else if (member_ == Member::Inputs) echo_ = &written_[1];
        else if (member_ == Member::Target) echo_ = &written_[2];
    }

    // Where the scalar or container starting now goes as an input's value, if anywhere:
    // an input's value in the object, or the second part of an item in the list (an
    // item's first part, its name, is taken only as a string).
    InputValue* input_value() {
        if (depth_ == 2 && inputs_ == Inputs::Object) return &parts.inputs.back().value;
        if (depth_ == 2 && inputs_ == Inputs::List) parts.inputs.emplace_back();  // an item that is not a list
        if (depth_ == 3 && in_item_ && item_part_++ == 1) return &parts.inputs.back().value;
        return nullptr;
    }

    void begin(Inputs kind) {
        if (echo_) kind == Inputs::Object ? echo_->begin_object() : echo_->begin_array();
        if (!building_) {
            if (depth_ == 0) object_ = kind == Inputs::Object;
            else if (depth_ == 1 && member_ == Member::Inputs) {
                inputs_ = kind;
                parts.inputs.reserve(8);  // most capabilities take fewer
            } else if (depth_ == 2 && inputs_ == Inputs::List && kind == Inputs::List) {
                parts.inputs.emplace_back();
                in_item_ = true;
                item_part_ = 0;
            } else if (InputValue* v = input_value()) {
                building_ = v;
                build_depth_ = depth_;
            }
        }
        ++depth_;
    }

    void end() {
        --depth_;
        if (building_ && depth_ == build_depth_) {
            *building_ = InputValue::json(builder_.take());
            building_ = nullptr;
        }
        if (!building_ && depth_ == 2) in_item_ = false;
        value_done();
    }

    // A member's value is over when the reading is back among the members.
    void value_done() {
        if (depth_ == 1) echo_ = nullptr;
    }

    bool fingerprinted_;
    std::size_t depth_ = 0;  // containers open
    bool object_ = false;    // the text is an object
    bool foreign_ = false;   // it holds a member that is not the request's
    unsigned seen_ = 0;      // the members met, by member_bit
    Member member_ = Member::None;  // the member being read, when it is the first of its name
    Inputs inputs_ = Inputs::None;  // how the first inputs are given
    bool in_item_ = false;   // in an item of the inputs list that is a list
    std::size_t item_part_ = 0;  // the index of the next part of that item
    InputValue* building_ = nullptr;  // the input value being built from its container's events
    std::size_t build_depth_ = 0;     // the depth its container started at
    JsonBuilder builder_;
    JsonWriter written_[3];  // key, inputs, target
    JsonWriter* echo_ = nullptr;  // the one of them being written
};

struct ReadRequest {
    RequestParts parts;
    bool bare = false;
};

std::expected<ReadRequest, JsonError> read(std::string_view text, const JsonLimits& limits, std::string* fingerprint) {
    RequestReader reader(fingerprint != nullptr);
    if (std::optional<JsonError> error = json_reading::read_events(text, limits, reader)) return std::unexpected(std::move(*error));
    if (fingerprint) *fingerprint = reader.fingerprint();
    return ReadRequest{std::move(reader.parts), reader.bare()};
}

}  // namespace

std::string request_fingerprint(std::string_view key, std::string_view inputs, std::string_view target) {
    std::string out(1, '[');
    for (const std::string_view member : {key, inputs, target}) {
        out += member.empty() ? "null" : member;
        out += ',';
    }
    out.back() = ']';
    return out;
}

InputValue input_value_from_json(const Json& value) {
    if (value.is_string()) return InputValue::text(value.as_string());
    if (value.is_number()) return input_number(value.number_text());
    return InputValue::json(value);
}

std::expected<Json, JsonError> parse_request_json(std::string_view text) {
    return parse_json(text, JsonLimits{kRequestValueLimit});
}

std::expected<RequestParts, JsonError> read_request_text(std::string_view text, std::string* fingerprint) {
    auto read_text = read(text, JsonLimits{kRequestValueLimit}, fingerprint);
    if (!read_text) return std::unexpected(std::move(read_text.error()));
    return std::move(read_text->parts);
}

std::optional<RequestParts> read_bare_request(std::string_view text) {
    auto read_text = read(text, JsonLimits{kRequestValueLimit}, nullptr);
    if (!read_text || !read_text->bare) return std::nullopt;
    return std::move(read_text->parts);
}

LineRead read_request_line(std::istream& in, std::string& line, std::size_t most) {
    line.clear();
    std::streambuf* const buf = in.rdbuf();
    constexpr int kEnd = std::char_traits<char>::eof();
    bool took = false;
    for (int c = buf->sbumpc(); c != kEnd; c = buf->sbumpc()) {
        took = true;
        if (c == '\n') return LineRead::Line;
        if (line.size() == most) {
            // Past the limit: the rest of the line is read and dropped.
            while (c != kEnd && c != '\n') c = buf->sbumpc();
            line.clear();
            line.shrink_to_fit();
            return LineRead::TooLong;
        }
        // The line's room grows by doubling, never past the limit.
        if (line.size() == line.capacity()) line.reserve(std::min(most, std::max<std::size_t>(64, 2 * line.capacity())));
        line.push_back(static_cast<char>(c));
    }
    in.setstate(std::ios::eofbit);
    return took ? LineRead::Line : LineRead::End;
}

std::string request_line_too_long() {
    return "the line is longer than " + std::to_string(kRequestLineLimit) + " bytes, the most a request may take";
}

}  // namespace vo
