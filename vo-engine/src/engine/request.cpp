// Requests in: a request's JSON read into what the compute entry takes.
//
// [SECTION] the tree path: parse_request_json, read_request, request_fingerprint
// [SECTION] the common shape read straight from the text: read_request_events
// [SECTION] the plain request read by hand: read_plain_request, read_common_request
// [SECTION] read_request_text: the common shape, else the tree path
#include "vo/response.h"

#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "request_read.h"
#include "vo/text.h"

namespace vo {

namespace {

// A JSON number as an input: Int when its text is an integer that fits, else Float (NaN beyond range).
InputValue input_number(std::string_view t) {
    if (const auto i = text::json_number_to_i64(t)) return InputValue::integer(*i);
    const double d = text::json_number_to_double(t);
    return InputValue::floating(std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN());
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

}  // namespace

// ---------------------------------------------------------------- [SECTION] the tree path

InputValue input_value_from_json(const Json& value) {
    if (value.is_string()) return InputValue::text(value.as_string());
    if (value.is_number()) return input_number(value.number_text());
    return InputValue::json(value);
}

std::expected<Json, JsonError> parse_request_json(std::string_view text) {
    return parse_json(text, JsonLimits{kRequestValueLimit});
}

RequestParts read_request(const Json& request) {
    RequestParts parts;
    if (!request.is_object()) return parts;
    if (const Json* key = request.find("key"); key && key->is_string()) parts.key = key->as_string();
    if (const Json* inputs = request.find("inputs")) {
        if (inputs->is_object()) {
            parts.inputs.reserve(inputs->as_object().size());
            for (const auto& [name, value] : inputs->as_object())
                parts.inputs.push_back({name, input_value_from_json(value)});
        } else if (inputs->is_array()) {
            parts.inputs.reserve(inputs->as_array().size());
            for (const Json& element : inputs->as_array()) {
                Input in{"", InputValue::json(Json::null())};
                if (element.is_array()) {
                    const Json::Array& items = element.as_array();
                    if (!items.empty() && items[0].is_string()) in.name = items[0].as_string();
                    if (items.size() >= 2) in.value = input_value_from_json(items[1]);
                }
                parts.inputs.push_back(std::move(in));
            }
        }
    }
    if (const Json* target = request.find("target"); target && target->is_string())
        parts.target = target->as_string();
    if (const Json* budget = request.find("budget"); budget && budget->is_number())
        parts.budget = budget_number(budget->number_text());
    if (const Json* ms = request.find("ms"); ms && ms->is_number()) parts.ms = ms_number(ms->number_text());
    return parts;
}

std::string request_fingerprint(const Json& request) {
    const auto member = [&](std::string_view key) {
        const Json* m = request.is_object() ? request.find(key) : nullptr;
        return m ? *m : Json::null();
    };
    Json triple = Json::array({member("key"), member("inputs"), member("target")});
    return triple.dump();
}

// ---------------------------------------------------------------- [SECTION] the common shape

namespace {

// The request's own members, each read at most once.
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

// [key, inputs, target] as request_fingerprint writes them, `inputs` already written
// ("null" when missing); a target that is null reads as a missing one.
std::string common_fingerprint(const RequestParts& parts, bool has_key, std::string_view inputs) {
    std::string out(1, '[');
    if (has_key) append_json_string(out, parts.key);
    else out += "null";
    out += ',';
    out += inputs;
    out += ',';
    if (parts.target) append_json_string(out, *parts.target);
    else out += "null";
    out += ']';
    return out;
}

// One scalar as the reader hands it over.
struct Scalar {
    Json::Kind kind;
    bool flag = false;      // a Boolean's value
    std::string_view text;  // a number's text, a string's content
};

Json json_of(const Scalar& s) {
    switch (s.kind) {
        case Json::Kind::Bool: return Json::boolean(s.flag);
        case Json::Kind::Number: return Json::number(std::string(s.text));
        case Json::Kind::String: return Json::string(std::string(s.text));
        default: return Json::null();
    }
}

InputValue input_of(const Scalar& s) {
    if (s.kind == Json::Kind::String) return InputValue::text(std::string(s.text));
    if (s.kind == Json::Kind::Number) return input_number(s.text);
    return InputValue::json(json_of(s));
}

// Reads a request of the common shape into RequestParts: an object whose members are
// among key (a string), inputs (an object, or an array of [name, value] pairs), target
// (a string or null), budget and ms (numbers), each at most once. Any other text is
// declined (an event returns false), so that the tree path reads it, duplicates and
// errors included. An input that is null, a Boolean, an array or an object gets the
// tree of its value only.
class CommonRequest final : public JsonEvents {
public:
    CommonRequest(RequestParts& parts, JsonWriter* inputs_echo) : parts_(parts), echo_(inputs_echo) {}

    bool null() override { return scalar({Json::Kind::Null, false, {}}); }
    bool boolean(bool b) override { return scalar({Json::Kind::Bool, b, {}}); }
    bool number(std::string_view text) override { return scalar({Json::Kind::Number, false, text}); }
    bool string(std::string_view s) override { return scalar({Json::Kind::String, false, s}); }

    bool key(std::string_view k) override {
        if (echoing()) echo_->key(k);
        if (!open_.empty()) {
            tree_key_ = k;
            return true;
        }
        if (skip_ > 0) return true;
        if (place_ == Place::InputsObject) {
            name_ = k;
            return true;
        }
        // The request's own members: only those it is read for, each once.
        member_ = member_named(k);
        if (member_ == Member::None) return false;
        const unsigned bit = member_bit(member_);
        if (seen_ & bit) return false;
        seen_ |= bit;
        return true;
    }

    bool begin_object() override { return begin(Json::Kind::Object); }
    bool begin_array() override { return begin(Json::Kind::Array); }
    bool end_object() override { return end(Json::Kind::Object); }
    bool end_array() override { return end(Json::Kind::Array); }

    bool has(Member member) const { return seen_ & member_bit(member); }

private:
    // Where the reader stands outside any value it skips or builds a tree of.
    enum class Place { Before, Top, InputsObject, InputsArray, Pair };

    // Inside the inputs member, its own brackets included: what the fingerprint repeats.
    bool echoing() const {
        return echo_ != nullptr && (place_ == Place::InputsObject || place_ == Place::InputsArray || place_ == Place::Pair);
    }

    bool scalar(const Scalar& s) {
        if (echoing()) echo(s);
        if (!open_.empty()) {
            put(json_of(s));
            return true;
        }
        if (skip_ > 0) return true;
        switch (place_) {
            case Place::Before: return false;
            case Place::Top: return top_member(s);
            case Place::InputsObject: parts_.inputs.push_back({std::move(name_), input_of(s)}); return true;
            case Place::InputsArray: parts_.inputs.push_back({"", InputValue::json(Json::null())}); return true;
            case Place::Pair:
                if (item_ == 0 && s.kind == Json::Kind::String) pair_.name = s.text;
                if (item_ == 1) pair_.value = input_of(s);
                ++item_;
                return true;
        }
        return false;
    }

    bool top_member(const Scalar& s) {
        switch (member_) {
            case Member::Key:
                if (s.kind != Json::Kind::String) return false;
                parts_.key = s.text;
                return true;
            case Member::Target:
                if (s.kind == Json::Kind::String) parts_.target = std::string(s.text);
                return s.kind == Json::Kind::String || s.kind == Json::Kind::Null;
            case Member::Budget:
                if (s.kind != Json::Kind::Number) return false;
                parts_.budget = budget_number(s.text);
                return true;
            case Member::Ms:
                if (s.kind != Json::Kind::Number) return false;
                parts_.ms = ms_number(s.text);
                return true;
            default: return false;
        }
    }

    bool begin(Json::Kind kind) {
        const bool ok = open_.empty() && skip_ == 0 ? begin_here(kind) : begin_inside(kind);
        if (ok && echoing()) {
            if (kind == Json::Kind::Object) echo_->begin_object();
            else echo_->begin_array();
        }
        return ok;
    }

    // A container inside a value that is skipped or built as a tree.
    bool begin_inside(Json::Kind kind) {
        if (!open_.empty()) open(kind);
        else ++skip_;
        return true;
    }

    bool begin_here(Json::Kind kind) {
        const bool object = kind == Json::Kind::Object;
        switch (place_) {
            case Place::Before:
                place_ = Place::Top;
                return object;
            case Place::Top:
                if (member_ != Member::Inputs) return false;
                place_ = object ? Place::InputsObject : Place::InputsArray;
                parts_.inputs.reserve(8);  // most capabilities take fewer
                return true;
            case Place::InputsObject: open(kind); return true;
            case Place::InputsArray:
                if (object) {
                    parts_.inputs.push_back({"", InputValue::json(Json::null())});
                    skip_ = 1;
                } else {
                    place_ = Place::Pair;
                    pair_ = Input{"", InputValue::json(Json::null())};
                    item_ = 0;
                }
                return true;
            case Place::Pair:
                if (item_++ == 1) open(kind);
                else skip_ = 1;
                return true;
        }
        return false;
    }

    bool end(Json::Kind kind) {
        if (echoing()) {
            if (kind == Json::Kind::Object) echo_->end_object();
            else echo_->end_array();
        }
        if (!open_.empty()) {
            close();
            return true;
        }
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        switch (place_) {
            case Place::InputsObject:
            case Place::InputsArray: place_ = Place::Top; return true;
            case Place::Pair:
                parts_.inputs.push_back(std::move(pair_));
                place_ = Place::InputsArray;
                return true;
            default: return true;  // the request's own end
        }
    }

    void echo(const Scalar& s) {
        switch (s.kind) {
            case Json::Kind::Null: echo_->null(); break;
            case Json::Kind::Bool: echo_->boolean(s.flag); break;
            case Json::Kind::Number: echo_->number_text(s.text); break;
            default: echo_->string(s.text); break;
        }
    }

    // The tree of one input value, built with a stack of open containers, each with its
    // key in the one around it.
    void open(Json::Kind kind) {
        open_.emplace_back(kind == Json::Kind::Object ? Json::object() : Json::array(), std::move(tree_key_));
        tree_key_.clear();
    }

    void put(Json value) {
        Json& parent = open_.back().first;
        if (parent.is_array()) parent.push(std::move(value));
        else parent.set(std::move(tree_key_), std::move(value));
        tree_key_.clear();
    }

    void close() {
        auto [done, key] = std::move(open_.back());
        open_.pop_back();
        if (!open_.empty()) {
            tree_key_ = std::move(key);
            put(std::move(done));
        } else if (place_ == Place::Pair) {
            pair_.value = InputValue::json(std::move(done));
        } else {
            parts_.inputs.push_back({std::move(name_), InputValue::json(std::move(done))});
        }
    }

    RequestParts& parts_;
    JsonWriter* echo_;  // gets the inputs member again, for the fingerprint
    Place place_ = Place::Before;
    Member member_ = Member::None;  // the request member whose value comes next
    unsigned seen_ = 0;             // the members met, one bit each
    std::string name_;              // the name of the next input of an inputs object
    Input pair_{"", InputValue::json(Json::null())};  // the [name, value] pair being read
    std::size_t item_ = 0;                              // the index of the pair's next item
    std::size_t skip_ = 0;                              // depth inside a value that is not kept
    std::vector<std::pair<Json, std::string>> open_;    // an input's tree being built
    std::string tree_key_;                              // the key of its next member
};

}  // namespace

std::optional<RequestParts> read_request_events(std::string_view text, std::string* fingerprint) {
    RequestParts parts;
    std::optional<JsonWriter> inputs;
    if (fingerprint) inputs.emplace();
    CommonRequest reader(parts, fingerprint ? &*inputs : nullptr);
    if (!read_json_events(text, JsonLimits{kRequestValueLimit}, reader)) return std::nullopt;
    if (fingerprint)
        *fingerprint = common_fingerprint(parts, reader.has(Member::Key),
                                          reader.has(Member::Inputs) ? inputs->take() : std::string("null"));
    return parts;
}

// ---------------------------------------------------------------- [SECTION] the plain request

namespace {

// Most bytes are past ' ': one comparison tells them.
bool is_space(char c) { return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r'); }

using text::is_ascii_digit;

// A byte a string may hold as it stands and that JSON text writes back unchanged:
// printable ASCII but the quote and the backslash. (Text beyond ASCII, well formed,
// is written back unchanged too, but is looked at sequence by sequence.)
bool is_plain(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
}

// The first byte at or after p that is not plain, or end.
const char* plain_end(const char* p, const char* end) {
#if defined(__SSE2__)
    // The comparison is signed: a byte from 0x80 up counts as below 0x20.
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop =
            _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
        if (const int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p != end && is_plain(*p)) ++p;
    return p;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at p, or 0: the
// sequences the reader's check of the encoding lets through.
[[gnu::noinline]] std::size_t utf8_length(const char* p, const char* end) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(p[k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    if (length == 0 || static_cast<std::size_t>(end - p) < length || at(1) < lo || at(1) > hi) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((at(k) & 0xC0) != 0x80) return 0;
    return length;
}

// Where the hand reader stands in the text. Each read returns nothing for text it does
// not take, which need not be wrong: the events read it then.
class PlainCursor {
public:
    explicit PlainCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    const char* at() const { return p_; }
    bool at_end() {
        skip_space();
        return p_ == end_;
    }
    char peek() {
        skip_space();
        return p_ == end_ ? '\0' : *p_;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }

    // A string of plain bytes and well-formed UTF-8 beyond ASCII.
    std::optional<std::string_view> string() {
        if (!take('"')) return std::nullopt;
        const char* start = p_;
        p_ = plain_end(p_, end_);
        while (p_ != end_ && *p_ != '"') {
            const std::size_t length = utf8_length(p_, end_);  // 0 for an escape or a control byte
            if (length == 0) return std::nullopt;
            p_ = plain_end(p_ + length, end_);
        }
        if (p_ == end_) return std::nullopt;
        return std::string_view(start, static_cast<std::size_t>(p_++ - start));
    }

    // A number as JSON writes it, of at most 32 bytes with at most two exponent digits:
    // the reader takes every such number as it stands, none beyond its range.
    std::optional<std::string_view> number() {
        skip_space();
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ != end_ && *p_ == '0') ++p_;
        else if (!digits()) return std::nullopt;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return std::nullopt;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            const char* exponent = p_;
            if (!digits() || p_ - exponent > 2) return std::nullopt;
        }
        if (p_ - start > 32) return std::nullopt;
        return std::string_view(start, static_cast<std::size_t>(p_ - start));
    }

    bool word(std::string_view w) {
        skip_space();
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
        p_ += w.size();
        return true;
    }

private:
    void skip_space() {
        while (p_ != end_ && is_space(*p_)) ++p_;
    }
    bool digits() {
        const char* start = p_;
        while (p_ != end_ && is_ascii_digit(*p_)) ++p_;
        return p_ != start;
    }

    const char* p_;
    const char* end_;
};

// One input's value, a string, a number, a Boolean or null, put in `value` (null).
bool plain_input(PlainCursor& in, InputValue& value) {
    switch (in.peek()) {
        case '"':
            if (const auto s = in.string()) {
                value.v.emplace<std::string>(*s);
                return true;
            }
            return false;
        case 'n': return in.word("null");
        case 't':
            if (!in.word("true")) return false;
            value = InputValue::json(Json::boolean(true));
            return true;
        case 'f':
            if (!in.word("false")) return false;
            value = InputValue::json(Json::boolean(false));
            return true;
        default:
            if (const auto n = in.number()) {
                value = input_number(*n);
                return true;
            }
            return false;
    }
}

// The inputs object; `values` counts each value read.
bool plain_inputs(PlainCursor& in, std::vector<Input>& inputs, std::size_t& values) {
    if (!in.take('{')) return false;
    inputs.reserve(8);  // most capabilities take fewer
    if (in.take('}')) return true;
    do {
        const auto name = in.string();
        if (!name || !in.take(':')) return false;
        Input& input = inputs.emplace_back();  // built in place: most are short texts
        input.name = *name;
        if (!plain_input(in, input.value)) return false;
        ++values;
    } while (in.take(','));
    return in.take('}');
}

// The inputs object as JSON writes it compactly: its text without the space between
// tokens (its strings hold no escape, so each quote opens or closes one).
std::string compact(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    bool in_string = false;
    for (const char c : json) {
        if (c == '"') in_string = !in_string;
        else if (!in_string && is_space(c)) continue;
        out += c;
    }
    return out;
}

}  // namespace

std::optional<RequestParts> read_plain_request(std::string_view text, std::string* fingerprint) {
    PlainCursor in(text);
    RequestParts parts;
    unsigned seen = 0;
    std::size_t values = 1;  // the request itself
    std::string_view inputs_text = "null";
    if (!in.take('{')) return std::nullopt;
    if (!in.take('}')) {
        do {
            const auto name = in.string();
            if (!name || !in.take(':')) return std::nullopt;
            const Member member = member_named(*name);
            if (member == Member::None || (seen & member_bit(member))) return std::nullopt;
            seen |= member_bit(member);
            ++values;
            switch (member) {
                case Member::Key: {
                    const auto key = in.string();
                    if (!key) return std::nullopt;
                    parts.key = *key;
                    break;
                }
                case Member::Target:
                    if (in.word("null")) break;
                    if (const auto target = in.string()) parts.target = std::string(*target);
                    else return std::nullopt;
                    break;
                case Member::Budget:
                case Member::Ms: {
                    const auto number = in.number();
                    if (!number) return std::nullopt;
                    if (member == Member::Budget) parts.budget = budget_number(*number);
                    else parts.ms = ms_number(*number);
                    break;
                }
                case Member::Inputs: {
                    in.peek();  // past the space before it
                    const char* start = in.at();
                    if (!plain_inputs(in, parts.inputs, values)) return std::nullopt;
                    inputs_text = std::string_view(start, static_cast<std::size_t>(in.at() - start));
                    break;
                }
                case Member::None: return std::nullopt;
            }
        } while (in.take(','));
        if (!in.take('}')) return std::nullopt;
    }
    // A text over the value limit is refused by the events.
    if (!in.at_end() || values > kRequestValueLimit) return std::nullopt;
    if (fingerprint) {
        const bool has_inputs = seen & member_bit(Member::Inputs);
        *fingerprint = common_fingerprint(parts, seen & member_bit(Member::Key),
                                          has_inputs ? compact(inputs_text) : std::string("null"));
    }
    return parts;
}

std::optional<RequestParts> read_common_request(std::string_view text, std::string* fingerprint) {
    if (std::optional<RequestParts> parts = read_plain_request(text, fingerprint)) return parts;
    return read_request_events(text, fingerprint);
}

// ---------------------------------------------------------------- [SECTION] read_request_text

std::expected<RequestParts, JsonError> read_request_text(std::string_view text, std::string* fingerprint) {
    if (std::optional<RequestParts> parts = read_common_request(text, fingerprint)) return std::move(*parts);
    const auto request = parse_request_json(text);
    if (!request) return std::unexpected(request.error());
    if (fingerprint) *fingerprint = request_fingerprint(*request);
    return read_request(*request);
}

}  // namespace vo
