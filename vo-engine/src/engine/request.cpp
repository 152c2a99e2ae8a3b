// Requests in: a request's JSON read into what the compute entry takes.
//
// [SECTION] the tree path: parse_request_json, read_request, request_fingerprint
// [SECTION] the common request read by hand: read_common_request
// [SECTION] read_request_text: the common request by hand, else the tree path
#include "vo/response.h"

#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    JsonWriter out;
    out.begin_array();
    for (const std::string_view key : {"key", "inputs", "target"}) {
        const Json* m = request.is_object() ? request.find(key) : nullptr;
        if (m) out.json(*m);
        else out.null();
    }
    out.end_array();
    return out.take();
}


// ---------------------------------------------------------------- [SECTION] the common request read by hand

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

std::optional<RequestParts> read_common_request(std::string_view text, std::string* fingerprint) {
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

// ---------------------------------------------------------------- [SECTION] read_request_text

std::expected<RequestParts, JsonError> read_request_text(std::string_view text, std::string* fingerprint) {
    if (std::optional<RequestParts> parts = read_common_request(text, fingerprint)) return std::move(*parts);
    const auto request = parse_request_json(text);
    if (!request) return std::unexpected(request.error());
    if (fingerprint) *fingerprint = request_fingerprint(*request);
    return read_request(*request);
}

}  // namespace vo
