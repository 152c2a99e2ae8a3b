#pragma once
// A JSON value as the text wrote it: numbers keep their decimal text, objects keep
// their members in order and keep duplicate keys (the reader decides what a duplicate means).
//
// Nesting depth is bounded only by memory: copying, comparing, printing and destroying
// walk the tree with an explicit stack, never by recursion, so a value nested 100,000
// deep costs heap, not call stack.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vo {

class Json {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<Json>;
    using Member = std::pair<std::string, Json>;
    using Object = std::vector<Member>;

    Json();  // null
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;
    ~Json();

    static Json null();
    static Json boolean(bool b);
    static Json number(std::string_view text);  // text kept as given
    static Json number(double d);               // text by float_repr (non-finite: null)
    static Json number(std::int64_t i);
    // Any other integer type, so that number(3) is not ambiguous between the two above.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    static Json number(I i) {
        if constexpr (std::is_signed_v<I>)
            return number(static_cast<std::int64_t>(i));
        else
            return number_unsigned(static_cast<std::uint64_t>(i));
    }
    static Json string(std::string s);
    static Json array(Array items = {});
    static Json object(Object members = {});

    // Inline: every walk over a tree and every writer asks them of each value.
    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_number() const { return kind() == Kind::Number; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    // Each accessor asserts the kind (VO_ASSERT): asking a string for its items is a defect.
    bool as_bool() const;
    std::string_view number_text() const;
    // The float a number made by number(double) was written from, so that its reader
    // need not read the text back; nullopt for a number read from text or made from an
    // integer or a text.
    std::optional<double> number_written_from() const;
    const std::string& as_string() const;
    const Array& as_array() const;
    Array& as_array();
    const Object& as_object() const;
    Object& as_object();

    // The first member with that key, or nullptr (also when this is not an object).
    const Json* find(std::string_view key) const;
    void push(Json item);                   // append to an array
    void set(std::string key, Json value);  // append a member to an object

    // Compact text: no whitespace, members in stored order, numbers as their stored text.
    std::string dump() const;

    // Structural: same kinds, same number texts ("1.0" != "1"), same members in the same order.
    friend bool operator==(const Json& a, const Json& b);

private:
    // A number's text, kept inline when it fits (every float's and integer's text does),
    // so that writing a number allocates nothing; a longer text read as written goes to the heap.
    class NumberText {
    public:
        static constexpr std::size_t kInline = 32;
        NumberText(std::string_view text, double from);
        // A finite float's own text, written in place.
        explicit NumberText(double from);
        NumberText(const NumberText& other) : NumberText(other.text(), other.from) {}
        // A move copies the inline bytes whole (a heap text's pointer among them) and leaves
        // the source empty.
        NumberText(NumberText&& other) noexcept : from(other.from), size_(other.size_) {
            std::memcpy(local_, other.local_, kInline);
            other.size_ = 0;
        }
        NumberText& operator=(const NumberText& other);
        NumberText& operator=(NumberText&& other) noexcept {
            if (this == &other) return *this;
            if (size_ > kInline) delete[] heap_;
            from = other.from;
            size_ = other.size_;
            std::memcpy(local_, other.local_, kInline);
            other.size_ = 0;
            return *this;
        }
        ~NumberText() {
            if (size_ > kInline) delete[] heap_;
        }
        std::string_view text() const { return {size_ > kInline ? heap_ : local_, size_}; }
        // Numbers are equal by their text, wherever it came from.
        bool operator==(const NumberText& other) const { return text() == other.text(); }

        double from;  // see number_written_from; NaN when none

    private:
        std::size_t size_;
        union {
            char local_[kInline];
            char* heap_;
        };
    };
    using Payload = std::variant<std::monostate, bool, NumberText, std::string, Array, Object>;

    struct ShellOf {};  // tag: copy the scalar, or an empty container of the same kind
    struct WrittenFrom {
        double finite;
    };
    explicit Json(WrittenFrom from);
    Json(ShellOf, const Json& source);
    explicit Json(Payload payload);

    static Json number_unsigned(std::uint64_t u);

    Payload v_;
};

struct JsonError {
    std::string message;  // what is wrong, in words
    std::size_t offset;   // byte offset in the text where the reader stopped
};

// Strict RFC 8259 text; UTF-8 validated (a lone surrogate escape is an error too); trailing
// non-space text rejected. Nesting of any depth is handled: a text that may nest deeper
// than a few hundred levels is read without recursion.
std::expected<Json, JsonError> parse_json(std::string_view text);

// What a reader of untrusted text accepts beyond the grammar: a text holding more than
// max_values values (at any depth) is refused as soon as the value past the limit is read,
// so a huge list costs no more than the limit to refuse.
struct JsonLimits {
    std::size_t max_values = std::numeric_limits<std::size_t>::max();
};
std::expected<Json, JsonError> parse_json(std::string_view text, const JsonLimits& limits);

// Builds values from the events of a text, as parse_json builds its tree: finished values
// wait on a stack until their container ends, and the end says how many it takes, so each
// container is built at its final size.
class JsonBuilder {
public:
    void null() { values_.emplace_back(); }
    void boolean(bool b) { values_.push_back(Json::boolean(b)); }
    void number(std::string_view text) { values_.push_back(Json::number(text)); }
    void string(std::string_view s) { values_.push_back(Json::string(std::string(s))); }
    void key(std::string_view k) { keys_.emplace_back(k); }
    // A container is built only when it ends.
    void begin_object() {}
    void end_object(std::size_t members);
    void begin_array() {}
    void end_array(std::size_t items);

    // The last value finished, off the stack.
    Json take();
    // Empties the stacks; the storage of a huge text is given back.
    void clear();

private:
    std::vector<Json> values_;        // finished values not yet in their container
    std::vector<std::string> keys_;  // keys of the members among them
};

// Appends s as a JSON string literal with the standard minimal escaping: \" \\ \n \r \t \b \f,
// other control characters below 0x20 as \u00XX (lower-case hex); everything else, non-ASCII
// UTF-8 included, written as it stands. Ill-formed UTF-8 is written as U+FFFD (one per maximal
// ill-formed run), so that the text always reads back.
void append_json_string(std::string& out, std::string_view s);

// The most bytes a text of n bytes takes as a JSON string literal: each byte may become \u00XX.
constexpr std::size_t json_string_room(std::size_t n) { return 6 * n + 2; }
// Writes s at p exactly as append_json_string appends it and returns the end; p has room
// for json_string_room(s.size()) bytes. Plain text is copied eight bytes at a time.
char* write_json_string(char* p, std::string_view s);
// The same for a text that needs no escape, with room for s.size() + 2 bytes; nullptr,
// with those bytes undefined, for a text that may need one.
char* write_plain_json_string(char* p, std::string_view s);

// Compact JSON text written piece by piece, exactly as Json::dump writes the same tree:
// commas and colons are placed here, the caller keeps the nesting right. For writing a
// record without building its tree first.
class JsonWriter {
public:
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);  // the next value is this member's
    void null() { scalar("null"); }
    void boolean(bool b) { scalar(b ? "true" : "false"); }
    void number(double d);  // as Json::number(d) writes it (non-finite: null)
    void number_text(std::string_view text) { scalar(text); }
    void string(std::string_view s);
    void json(const Json& j);  // a whole value

    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    std::string take() { return std::move(out_); }

private:
    void separate() {
        if (comma_) out_ += ',';
        comma_ = true;
    }
    void scalar(std::string_view text) {
        separate();
        out_ += text;
    }
    void open(char bracket) {
        separate();
        out_ += bracket;
        comma_ = false;
    }
    void close(char bracket) {
        out_ += bracket;
        comma_ = true;
    }

    std::string out_;
    bool comma_ = false;  // a value was written at this level: the next one needs a comma
};

}  // namespace vo
