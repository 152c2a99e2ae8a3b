#include "vo/json.h"
#include "vo/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fmt/format.h>
#include <optional>

#include "json_reading.h"
#include <rapidjson/error/en.h>

#include "vo/defect.h"
#include "vo/num.h"

namespace vo {

// ---------------------------------------------------------------------------
// Value

Json::Json() = default;

Json::Json(Payload payload) : v_(std::move(payload)) {}

Json::Json(ShellOf, const Json& source) {
    switch (source.kind()) {
        case Kind::Array: v_ = Array{}; break;
        case Kind::Object: v_ = Object{}; break;
        default: v_ = source.v_; break;  // scalars copy flat
    }
}

// A deep copy, breadth by breadth: each container is first filled with shells of its
// children, whose addresses then stay put while the shells are filled in turn.
Json::Json(const Json& other) : Json(ShellOf{}, other) {
    std::vector<std::pair<const Json*, Json*>> work;
    if (other.is_array() || other.is_object()) work.emplace_back(&other, this);
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        if (from->is_array()) {
            const Array& src = from->as_array();
            Array& dst = to->as_array();
            dst.reserve(src.size());
            for (const Json& item : src) dst.push_back(Json(ShellOf{}, item));
            for (std::size_t i = 0; i < src.size(); ++i)
                if (src[i].is_array() || src[i].is_object()) work.emplace_back(&src[i], &dst[i]);
        } else {
            const Object& src = from->as_object();
            Object& dst = to->as_object();
            dst.reserve(src.size());
            for (const Member& m : src) dst.emplace_back(m.first, Json(ShellOf{}, m.second));
            for (std::size_t i = 0; i < src.size(); ++i)
                if (src[i].second.is_array() || src[i].second.is_object())
                    work.emplace_back(&src[i].second, &dst[i].second);
        }
    }
}

// A moved-from value is null, so that it never holds half of a tree.
Json::Json(Json&& other) noexcept : v_(std::move(other.v_)) { other.v_ = std::monostate{}; }

Json& Json::operator=(const Json& other) {
    if (this != &other) {
        Json copy(other);
        std::swap(v_, copy.v_);
    }
    return *this;
}

Json& Json::operator=(Json&& other) noexcept {
    Json taken(std::move(other));  // the old content dies with `taken`, without recursion
    std::swap(v_, taken.v_);
    return *this;
}

namespace {

// Moves every non-empty container child of `node` to `out`, leaving nulls behind.
void detach_nested(Json& node, std::vector<Json>& out) {
    auto nested = [](const Json& j) {
        return (j.is_array() && !j.as_array().empty()) || (j.is_object() && !j.as_object().empty());
    };
    if (node.is_array()) {
        for (Json& item : node.as_array())
            if (nested(item)) out.push_back(std::move(item));
    } else if (node.is_object()) {
        for (Json::Member& m : node.as_object())
            if (nested(m.second)) out.push_back(std::move(m.second));
    }
}

}  // namespace

// Deep trees are taken apart level by level, so each node dies with flat children only.
Json::~Json() {
    if (!is_array() && !is_object()) return;
    std::vector<Json> pending;
    detach_nested(*this, pending);
    while (!pending.empty()) {
        Json node = std::move(pending.back());
        pending.pop_back();
        detach_nested(node, pending);
    }
}

Json Json::null() { return Json(); }
Json Json::boolean(bool b) { return Json(Payload(b)); }

Json::NumberText::NumberText(std::string_view text, double from_float) : from(from_float), size_(text.size()) {
    static_assert(kFloatReprMax <= kInline, "a float's text is kept inline");
    char* p = local_;
    if (size_ > kInline) p = heap_ = new char[size_];
    std::memcpy(p, text.data(), size_);
}

Json::NumberText::NumberText(double from_float) : from(from_float) {
    size_ = static_cast<std::size_t>(write_float_repr(local_, from_float) - local_);
}

Json::NumberText& Json::NumberText::operator=(const NumberText& other) {
    if (this != &other) *this = NumberText(other);
    return *this;
}

Json Json::number(std::string_view text) {
    return Json(Payload(std::in_place_type<NumberText>, text, std::numeric_limits<double>::quiet_NaN()));
}

// Built in place, its text written where it is kept: every output number of every answer
// comes this way.
Json::Json(WrittenFrom from) : v_(std::in_place_type<NumberText>, from.finite) {}

Json Json::number(double d) {
    if (!std::isfinite(d)) return Json();
    return Json(WrittenFrom{d});
}

Json Json::number(std::int64_t i) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    return Json(Payload(std::in_place_type<NumberText>, std::string_view(buf, end), std::numeric_limits<double>::quiet_NaN()));
}

Json Json::number_unsigned(std::uint64_t u) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, u);
    return Json(Payload(std::in_place_type<NumberText>, std::string_view(buf, end), std::numeric_limits<double>::quiet_NaN()));
}

Json Json::string(std::string s) { return Json(Payload(std::in_place_type<std::string>, std::move(s))); }
Json Json::array(Array items) { return Json(Payload(std::move(items))); }
Json Json::object(Object members) { return Json(Payload(std::move(members))); }


bool Json::as_bool() const {
    VO_ASSERT(is_bool(), "JSON value read as a Boolean is one");
    return std::get<bool>(v_);
}

std::string_view Json::number_text() const {
    VO_ASSERT(is_number(), "JSON value read as a number is one");
    return std::get<NumberText>(v_).text();
}

std::optional<double> Json::number_written_from() const {
    VO_ASSERT(is_number(), "JSON value read as a number is one");
    const double from = std::get<NumberText>(v_).from;
    if (std::isnan(from)) return std::nullopt;
    return from;
}

const std::string& Json::as_string() const {
    VO_ASSERT(is_string(), "JSON value read as a string is one");
    return std::get<std::string>(v_);
}

const Json::Array& Json::as_array() const {
    VO_ASSERT(is_array(), "JSON value read as an array is one");
    return std::get<Array>(v_);
}

Json::Array& Json::as_array() {
    VO_ASSERT(is_array(), "JSON value read as an array is one");
    return std::get<Array>(v_);
}

const Json::Object& Json::as_object() const {
    VO_ASSERT(is_object(), "JSON value read as an object is one");
    return std::get<Object>(v_);
}

Json::Object& Json::as_object() {
    VO_ASSERT(is_object(), "JSON value read as an object is one");
    return std::get<Object>(v_);
}

const Json* Json::find(std::string_view key) const {
    if (!is_object()) return nullptr;  // a lookup, not a claim about the kind
    for (const Member& m : std::get<Object>(v_))
        if (m.first == key) return &m.second;
    return nullptr;
}

void Json::push(Json item) { as_array().push_back(std::move(item)); }

void Json::set(std::string key, Json value) { as_object().emplace_back(std::move(key), std::move(value)); }

bool operator==(const Json& a, const Json& b) {
    std::vector<std::pair<const Json*, const Json*>> work{{&a, &b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (x->kind() != y->kind()) return false;
        if (x->is_array()) {
            const Json::Array& xs = x->as_array();
            const Json::Array& ys = y->as_array();
            if (xs.size() != ys.size()) return false;
            for (std::size_t i = 0; i < xs.size(); ++i) work.emplace_back(&xs[i], &ys[i]);
        } else if (x->is_object()) {
            const Json::Object& xs = x->as_object();
            const Json::Object& ys = y->as_object();
            if (xs.size() != ys.size()) return false;
            for (std::size_t i = 0; i < xs.size(); ++i) {
                if (xs[i].first != ys[i].first) return false;
                work.emplace_back(&xs[i].second, &ys[i].second);
            }
        } else if (x->v_ != y->v_) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed;
// `prefix` gets the length of its longest valid beginning (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& prefix) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = at(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    prefix = 1;
    if (len == 0) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return 0;
        const unsigned char b = at(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
        prefix = k + 1;
    }
    return len;
}

}  // namespace

namespace {

// Bytes written as they stand without a look: printable ASCII but the quote and the backslash.
constexpr bool is_plain_byte(unsigned char b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; }

// The same test as a table: the short tails of most texts are looked at one byte at a time.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = is_plain_byte(static_cast<unsigned char>(b));
    return table;
}();

// The eight bytes of s at i, in memory order.
std::uint64_t word_at(std::string_view s, std::size_t i) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    return w;
}

#if defined(__SSE2__)
// True when all sixteen bytes are plain. The comparison is signed, so a high byte (which
// may not be plain) counts as a control byte.
bool plain_block(__m128i x) {
    const __m128i low = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
    const __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(quote, backslash))) == 0;
}
#endif

// True when every byte of the two words is plain. A byte that may not be (a high byte)
// counts as not plain: the byte steps decide.
bool plain_words(std::uint64_t a, std::uint64_t b) {
#if defined(__SSE2__)
    return plain_block(_mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a)));
#else
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const auto has_zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    const auto suspect = [&](std::uint64_t w) {
        return (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | has_zero_byte(w ^ (kOnes * '"')) |
               has_zero_byte(w ^ (kOnes * '\\'));
    };
    return (suspect(a) | suspect(b)) == 0;
#endif
}

constexpr std::uint64_t kPlainWord = 0x2020202020202020u;  // eight spaces: plain filler

bool plain_word(std::uint64_t w) { return plain_words(w, kPlainWord); }

// The end of the run of plain bytes that starts at s[i]. Eight bytes are tested at a
// time; a word with any byte that may not be plain is left to the byte loop.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
    for (; i + 8 <= s.size(); i += 8)
        if (!plain_word(word_at(s, i))) break;
    while (i < s.size() && kPlainBytes[static_cast<unsigned char>(s[i])]) ++i;
    return i;
}

// Appends `before` (unless it is 0), s quoted, then `after` (unless it is 0), all in one
// piece, when s needs no escape; false, with nothing appended, when it does.
bool append_plain_quoted(std::string& out, char before, std::string_view s, char after) {
    if (plain_run_end(s, 0) != s.size()) return false;
    const std::size_t at = out.size();
    const std::size_t total = at + s.size() + 2 + (before != 0) + (after != 0);
    // The size handed to the callback can exceed the one asked for (libstdc++ 12
    // passes the grown capacity), so only `total` is trusted.
    out.resize_and_overwrite(total, [&](char* p, std::size_t) {
        char* q = p + at;
        if (before != 0) *q++ = before;
        *q++ = '"';
        std::memcpy(q, s.data(), s.size());
        q += s.size();
        *q++ = '"';
        if (after != 0) *q = after;
        return total;
    });
    return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (append_plain_quoted(out, 0, s, 0)) return;  // nothing to escape: quotes and text in one piece
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        // Runs of plain bytes go in one piece: most text is nothing else.
        const std::size_t run = plain_run_end(s, i);
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        const char c = s[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // Text from outside (a paste, a direct caller) may hold stray bytes; the
            // written JSON must still read back, so each ill-formed run becomes U+FFFD.
            std::size_t prefix = 1;
            if (const std::size_t len = utf8_sequence(s, i, prefix)) {
                out.append(s.substr(i, len));
                i += len;
            } else {
                out += "\xEF\xBF\xBD";
                i += prefix;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
        }
    }
    out += '"';
}

namespace {

// write_json_string for a text that holds anything but plain bytes, byte by byte where
// it must; p is past the opening quote.
char* write_escaped_text(char* p, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < s.size()) {
        for (; i + 8 <= s.size(); i += 8) {
            const std::uint64_t w = word_at(s, i);
            if (!plain_word(w)) break;
            std::memcpy(p, &w, 8);
            p += 8;
        }
        if (i == s.size()) break;
        const char c = s[i];
        const auto byte = static_cast<unsigned char>(c);
        if (kPlainBytes[byte]) {
            *p++ = c;
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            // As in append_json_string: each ill-formed run becomes U+FFFD.
            std::size_t prefix = 1;
            if (const std::size_t len = utf8_sequence(s, i, prefix)) {
                std::memcpy(p, s.data() + i, len);
                p += len;
                i += len;
            } else {
                std::memcpy(p, "\xEF\xBF\xBD", 3);
                p += 3;
                i += prefix;
            }
            continue;
        }
        ++i;
        *p++ = '\\';
        switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            default:
                std::memcpy(p, "u00", 3);
                p[3] = kHex[byte >> 4];
                p[4] = kHex[byte & 0xF];
                p += 5;
        }
    }
    *p++ = '"';
    return p;
}

// Copies s, all plain, to p and closes the quotes: false, with p's bytes undefined,
// when s holds anything else. Every byte is tested and copied a word at a time: a
// short text as two overlapping halves, a long one's last part as an overlapping word.
bool write_plain_text(char* p, std::string_view s) {
    const std::size_t n = s.size();
    const char* d = s.data();
#if defined(__SSE2__)
    if (n >= 16) {
        const auto block = [&](std::size_t i) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            if (!plain_block(x)) return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
            return true;
        };
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16)
            if (!block(i)) return false;
        if (i < n && !block(n - 16)) return false;
        p[n] = '"';
        return true;
    }
#endif
    if (n >= 8) {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 8) {
            const std::uint64_t w = word_at(s, i);
            if (!plain_word(w)) return false;
            std::memcpy(p + i, &w, 8);
        }
        // The last eight to sixteen bytes as two words, overlapping where they must.
        const std::uint64_t head = word_at(s, i);
        const std::uint64_t tail = word_at(s, n - 8);
        if (!plain_words(head, tail)) return false;
        std::memcpy(p + i, &head, 8);
        std::memcpy(p + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, d, 4);
        std::memcpy(&tail, d + n - 4, 4);
        if (!plain_word(head | std::uint64_t{tail} << 32)) return false;
        std::memcpy(p, &head, 4);
        std::memcpy(p + n - 4, &tail, 4);
    } else if (n > 0) {
        const auto at = [&](std::size_t k) { return std::uint64_t{static_cast<unsigned char>(d[k])}; };
        constexpr std::uint64_t kFiller = kPlainWord << 24;  // plain above the three bytes
        if (!plain_word(at(0) | at(n / 2) << 8 | at(n - 1) << 16 | kFiller)) return false;
        p[0] = d[0];
        p[n / 2] = d[n / 2];
        p[n - 1] = d[n - 1];
    }
    p[n] = '"';
    return true;
}

}  // namespace

char* write_plain_json_string(char* p, std::string_view s) {
    *p++ = '"';
    if (write_plain_text(p, s)) return p + s.size() + 1;
    return nullptr;
}

char* write_json_string(char* p, std::string_view s) {
    if (char* end = write_plain_json_string(p, s)) return end;
    return write_escaped_text(p + 1, s);
}

void JsonWriter::key(std::string_view k) {
    if (!append_plain_quoted(out_, comma_ ? ',' : 0, k, ':')) {
        separate();
        append_json_string(out_, k);
        out_ += ':';
    }
    comma_ = false;
}

void JsonWriter::number(double d) {
    if (!std::isfinite(d)) return null();
    separate();
    append_float_repr(out_, d);
}

void JsonWriter::string(std::string_view s) {
    if (append_plain_quoted(out_, comma_ ? ',' : 0, s, 0)) {
        comma_ = true;
        return;
    }
    separate();
    append_json_string(out_, s);
}

void JsonWriter::json(const Json& root) {
    struct Frame {
        const Json* node;
        std::size_t next;  // index of the next child to write
    };
    std::vector<Frame> open;

    // Writes a scalar whole, or opens a container and leaves its children to the loop.
    auto begin = [&](const Json& j) {
        switch (j.kind()) {
            case Json::Kind::Null: null(); break;
            case Json::Kind::Bool: boolean(j.as_bool()); break;
            case Json::Kind::Number: number_text(j.number_text()); break;
            case Json::Kind::String: string(j.as_string()); break;
            case Json::Kind::Array:
                begin_array();
                open.push_back({&j, 0});
                break;
            case Json::Kind::Object:
                begin_object();
                open.push_back({&j, 0});
                break;
        }
    };

    begin(root);
    while (!open.empty()) {
        const Json* node = open.back().node;
        const std::size_t i = open.back().next;
        const bool is_array = node->is_array();
        const std::size_t size = is_array ? node->as_array().size() : node->as_object().size();
        if (i == size) {
            if (is_array) end_array();
            else end_object();
            open.pop_back();
            continue;
        }
        open.back().next = i + 1;  // before begin(), which may grow `open`
        if (is_array) {
            begin(node->as_array()[i]);
        } else {
            const Json::Member& m = node->as_object()[i];
            key(m.first);
            begin(m.second);
        }
    }
}

std::string Json::dump() const {
    JsonWriter out;
    out.json(*this);
    return out.take();
}

// ---------------------------------------------------------------------------
// Reading

namespace json_reading {

using text::is_ascii_digit;

std::string message_for(rapidjson::ParseErrorCode code) { return rapidjson::GetParseError_En(code); }


// True when `t` is exactly one RFC 8259 number, and that number lies so far outside the
// double range that RapidJSON would refuse it (it checks the range even when it hands
// numbers over as text). The bounds here are generous: masking a number that would
// have passed does no harm.
static bool is_number_beyond_double(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t int_start = i;
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else {
        if (i >= t.size() || !is_ascii_digit(t[i])) return false;
        while (i < t.size() && is_ascii_digit(t[i])) ++i;
    }
    const std::size_t int_digits = i - int_start;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (i >= t.size() || !is_ascii_digit(t[i])) return false;
        while (i < t.size() && is_ascii_digit(t[i])) ++i;
    }
    bool exp_negative = false;
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
        if (i >= t.size() || !is_ascii_digit(t[i])) return false;
        while (i < t.size() && is_ascii_digit(t[i])) exponent = std::min(exponent * 10 + (t[i++] - '0'), 100000L);
    }
    if (i != t.size()) return false;
    return int_digits > 300 || (!exp_negative && exponent > 250);
}

// A copy of `text` in which each number too large for RapidJSON is replaced by a zero
// of the same length ("1e400" -> "0e000"), or nothing when no number needs it. Offsets
// stay the same, and the tree takes number texts from the original, so the masking
// changes nothing but RapidJSON's view. Strings are skipped; in malformed text the scan
// may go astray only after the place where RapidJSON stops with an error anyway.
std::optional<std::string> mask_huge_numbers(std::string_view text) {
    std::optional<std::string> masked;
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            ++i;
        } else if (c == '"') {
            in_string = true;
            ++i;
        } else if (c == '-' || is_ascii_digit(c)) {
            std::size_t end = i;
            while (end < text.size() && (is_ascii_digit(text[end]) || text[end] == '-' || text[end] == '+' ||
                                         text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
                ++end;
            if (is_number_beyond_double(text.substr(i, end - i))) {
                if (!masked) masked.emplace(text);
                std::size_t k = i;
                if ((*masked)[k] == '-') ++k;
                (*masked)[k++] = '0';
                (*masked)[k++] = 'e';
                while (k < end) (*masked)[k++] = '0';
            }
            i = end;
        } else {
            ++i;
        }
    }
    return masked;
}

// Whether an exponent that is_number_beyond_double may accept starts at the 'e' or 'E' at
// text[i]: three digits after an optional '+'.
static bool huge_exponent_at(std::string_view text, std::size_t i) {
    std::size_t k = i + 1;
    if (text[k] == '+') ++k;
    return k + 3 <= text.size() && is_ascii_digit(text[k]) && is_ascii_digit(text[k + 1]) && is_ascii_digit(text[k + 2]);
}

// Eight bytes at a time: the high bits for ASCII, the bytes 0x18 to 0x1F, backslashes, the
// '[' and '{' bytes (one bit apart: with 0x20 set, both are '{'; the count may run high,
// never low), and each 'e' or 'E' followed by a digit-like byte or '+', each then looked
// at (a flagged byte may be a false alarm, never a miss). A word is read with the byte after it, so the loop
// stops nine bytes short of the end and the rest is looked at byte by byte. Where SSE2 is
// at hand, the same tests run on sixteen bytes at a time before that.
TextSurvey survey(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    // The high bit of each byte of x that is zero (and perhaps of a byte above one that is).
    const auto zero_bytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    const auto huge_exponent = [&](std::size_t at) {
        return (text[at] == 'e' || text[at] == 'E') && at + 3 < text.size() && huge_exponent_at(text, at);
    };
    TextSurvey out;
    out.may_hold_huge_number = text.size() > 300;
    std::uint64_t high = 0;
    std::uint64_t low_control = 0;
    std::uint64_t backslash = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time first, the same tests with one flag bit per byte.
    const auto flagged = [](__m128i x, char c) { return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))); };
    const __m128i case_bit = _mm_set1_epi8(0x20);
    __m128i opens = _mm_setzero_si128();  // the count of each half, a byte sum at a time
    for (; i + 17 <= text.size(); i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
        high |= static_cast<unsigned>(_mm_movemask_epi8(x)) ? kHigh : 0;
        low_control |= flagged(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xF8))), 0x18);
        backslash |= flagged(x, '\\');
        const __m128i open = _mm_cmpeq_epi8(_mm_or_si128(x, case_bit), _mm_set1_epi8('{'));
        opens = _mm_add_epi64(opens, _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), open), _mm_setzero_si128()));
        if (out.may_hold_huge_number) continue;
        const int e = flagged(_mm_or_si128(x, case_bit), 'e');
        const int digit_after = flagged(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xF0))), 0x30) | flagged(next, '+');
        for (unsigned flags = static_cast<unsigned>(e & digit_after); flags != 0; flags &= flags - 1)
            if (huge_exponent(i + static_cast<std::size_t>(__builtin_ctz(flags)))) out.may_hold_huge_number = true;
    }
    out.opens = static_cast<std::size_t>(_mm_cvtsi128_si64(opens) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(opens, opens)));
#endif
    for (; i + 9 <= text.size(); i += 8) {
        std::uint64_t w, next;
        std::memcpy(&w, text.data() + i, 8);
        std::memcpy(&next, text.data() + i + 1, 8);
        high |= w;
        low_control |= zero_bytes((w & (kOnes * 0xF8)) ^ (kOnes * 0x18));  // 0x18 to 0x1F become 0
        backslash |= zero_bytes(w ^ (kOnes * '\\'));
        // One per flagged byte, summed by the multiplication into the top byte.
        out.opens += static_cast<std::size_t>(((zero_bytes((w | (kOnes * 0x20)) ^ (kOnes * '{')) >> 7) * kOnes) >> 56);
        if (out.may_hold_huge_number) continue;
        const std::uint64_t e = zero_bytes((w | (kOnes * 0x20)) ^ (kOnes * 'e'));  // 'e' and 'E' become 0
        // Digits (with ':' to '?') and '+' become 0, in the byte after each byte of w.
        const std::uint64_t digit_after = zero_bytes((next & (kOnes * 0xF0)) ^ (kOnes * 0x30)) | zero_bytes(next ^ (kOnes * '+'));
        for (std::uint64_t flags = e & digit_after; flags != 0; flags &= flags - 1)
            if (huge_exponent(i + static_cast<std::size_t>(__builtin_ctzll(flags)) / 8)) out.may_hold_huge_number = true;
    }
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        high |= b;
        low_control |= (b & 0xF8) == 0x18;
        backslash |= b == '\\';
        out.opens += (b | 0x20) == '{';
        if (huge_exponent(i)) out.may_hold_huge_number = true;
    }
    out.ascii = (high & kHigh) == 0;
    out.low_control = low_control != 0;
    out.escapes = backslash != 0;
    return out;
}

// Offset of the escape that wrote a lone low surrogate (\uDC00 to \uDFFF) into the string
// that ends just before `close` (the offset of its closing quote) in `text`.
static std::size_t lone_surrogate_offset(std::string_view text, std::size_t close) {
    // The opening quote is the nearest quote before `close` that is not escaped, that is,
    // preceded by an even run of backslashes (a quote cannot occur inside a UTF-8 sequence).
    std::size_t open = close;
    while (open > 0) {
        --open;
        if (text[open] != '"') continue;
        std::size_t backslashes = 0;
        while (backslashes < open && text[open - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) break;
    }
    auto hex4 = [&](std::size_t at) {
        unsigned value = 0;
        std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
        return value;
    };
    for (std::size_t i = open + 1; i < close; ++i) {
        if (text[i] != '\\') continue;
        if (text[i + 1] != 'u') {
            ++i;  // a one-letter escape
            continue;
        }
        const unsigned unit = hex4(i + 2);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return i;
        i += unit >= 0xD800 && unit <= 0xDBFF ? 11 : 5;  // a pair, checked by the reader, or one unit
    }
    return open;  // not reached for a string the reader accepted
}

JsonError too_many_values(std::size_t max_values, std::size_t offset) {
    return JsonError{fmt::format("The text holds more than {} values.", max_values), offset};
}

JsonError lone_surrogate_error(std::string_view seen, std::size_t close) {
    return JsonError{message_for(rapidjson::kParseErrorStringUnicodeSurrogateInvalid), lone_surrogate_offset(seen, close)};
}

JsonError number_as_binary(std::size_t offset) { return JsonError{"The reader reported a number as a binary value.", offset}; }

ReadScratch& read_scratch() {
    thread_local ReadScratch scratch;
    return scratch;
}

}  // namespace json_reading

std::expected<Json, JsonError> parse_json(std::string_view text) { return parse_json(text, JsonLimits{}); }

std::expected<Json, JsonError> parse_json(std::string_view text, const JsonLimits& limits) {
    using namespace json_reading;
    return read_text(
        text,
        [&](const TextSurvey& surveyed, std::string_view seen, rapidjson::InsituStringStream& stream,
            ReadScratch& scratch) {
            return Relay<JsonBuilder>(text, surveyed, seen, stream, limits, scratch.builder);
        },
        [](Relay<JsonBuilder>& relay, std::optional<JsonError> error) -> std::expected<Json, JsonError> {
            if (error) return std::unexpected(std::move(*error));
            return relay.sink().take();  // a finished document is one value
        });
}

void JsonBuilder::end_object(std::size_t members) {
    VO_ASSERT(members <= values_.size() && members <= keys_.size(), "the reader closes only what it opened");
    Json::Object object;
    object.reserve(members);
    const std::size_t first_value = values_.size() - members;
    const std::size_t first_key = keys_.size() - members;
    for (std::size_t i = 0; i < members; ++i)
        object.emplace_back(std::move(keys_[first_key + i]), std::move(values_[first_value + i]));
    values_.resize(first_value);
    keys_.resize(first_key);
    values_.push_back(Json::object(std::move(object)));
}

void JsonBuilder::end_array(std::size_t items) {
    VO_ASSERT(items <= values_.size(), "the reader closes only what it opened");
    const auto first = values_.end() - static_cast<std::ptrdiff_t>(items);
    Json::Array array(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
    values_.erase(first, values_.end());
    values_.push_back(Json::array(std::move(array)));
}

Json JsonBuilder::take() {
    VO_ASSERT(!values_.empty(), "a value was finished");
    Json last = std::move(values_.back());
    values_.pop_back();
    return last;
}

void JsonBuilder::clear() {
    constexpr std::size_t kKept = 256;
    if (values_.capacity() > kKept) std::vector<Json>().swap(values_);
    else values_.clear();
    if (keys_.capacity() > kKept) std::vector<std::string>().swap(keys_);
    else keys_.clear();
}

}  // namespace vo
