#pragma once
// The JSON reader as a template over the handler of its events: RapidJSON runs over a
// text and hands each value straight to a handler of the caller's type, with no call
// through a table. Only the engine's own readers include this: json.cpp, which builds
// trees, and the request reader, which reads requests without one.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// RapidJSON scans strings and white space read in place sixteen bytes at a time.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>

#include "vo/json.h"

namespace vo::json_reading {

inline constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag |
                                        rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseInsituFlag;
// ASCII text is valid UTF-8 whatever it holds, so it is read without checking the encoding.
inline constexpr unsigned kAsciiParseFlags = kParseFlags & ~unsigned{rapidjson::kParseValidateEncodingFlag};

// RapidJSON's recursive reading is faster than its iterative one but takes call stack for
// each level of nesting, so it reads only a text that cannot nest deeper than this: one
// with at most this many '[' and '{' bytes. Any other text is read iteratively.
inline constexpr std::size_t kMostOpensReadRecursively = 256;

std::string message_for(rapidjson::ParseErrorCode code);

// What one pass over a text tells the reader before it starts.
struct TextSurvey {
    bool ascii = true;
    // True when the text holds a byte from 0x18 to 0x1F. RapidJSON's sixteen-byte scan of
    // a string read in place lets 0x1A to 0x1F through (it compares with 0x19), where its
    // byte steps refuse them: such a text, malformed anyway, is read with the encoding
    // checked, which takes the byte steps, so that both readings agree.
    bool low_control = false;
    // False when no number in the text can be one that is_number_beyond_double accepts:
    // that takes more than 300 digits, or an exponent of three digits or more after an
    // optional '+'. Most requests are short and have neither, and skip the masking scan.
    bool may_hold_huge_number = false;
    // True when the text holds a backslash: only an escape can write a lone surrogate.
    bool escapes = false;
    // How many '[' and '{' bytes the text holds, in strings too: a bound on its nesting.
    std::size_t opens = 0;
};

TextSurvey survey(std::string_view text);

// A copy of `text` in which each number too large for RapidJSON is masked, or nothing
// when no number needs it (see json.cpp).
std::optional<std::string> mask_huge_numbers(std::string_view text);

// The errors a handler finds itself, made where they are rare, out of line.
JsonError too_many_values(std::size_t max_values, std::size_t offset);
// The lone low surrogate escape in the string of `seen` whose closing quote is at `close`.
JsonError lone_surrogate_error(std::string_view seen, std::size_t close);
JsonError number_as_binary(std::size_t offset);

inline bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether RapidJSON may read `seen` recursively: its nesting is bounded, and it does not
// start (after white space) with ']', '}', ',' or ':', the one text the two readings
// refuse differently ("The document is empty." iteratively, "Invalid value." recursively).
inline bool read_recursively(std::string_view seen, const TextSurvey& surveyed) {
    if (surveyed.opens > kMostOpensReadRecursively) return false;
    std::size_t first = 0;
    while (first < seen.size() && is_json_space(seen[first])) ++first;
    if (first == seen.size()) return true;
    const char c = seen[first];
    return c != ']' && c != '}' && c != ',' && c != ':';
}

// What every handler of RapidJSON's events shares: the value count against the limit,
// the surrogate check of strings and keys, and the number texts of the caller's text.
// RapidJSON reads in place, and moves its stream past a string or a number only after that
// value's event: an error found in the event is placed where the value ends, found anew.
class ReadBase {
public:
    ReadBase(std::string_view original, const TextSurvey& surveyed, std::string_view seen,
             rapidjson::InsituStringStream& stream, const JsonLimits& limits)
        : original_(original),
          seen_(seen),
          stream_(stream),
          escapes_(surveyed.escapes),
          recursive_(read_recursively(seen, surveyed)),
          max_values_(limits.max_values) {}

    // Whether RapidJSON is to read this text recursively.
    bool recursive() const { return recursive_; }

    // Only RawNumber is called under kParseNumbersAsStringsFlag; the rest satisfy the concept.
    bool Int(int) { return unexpected_event(); }
    bool Uint(unsigned) { return unexpected_event(); }
    bool Int64(std::int64_t) { return unexpected_event(); }
    bool Uint64(std::uint64_t) { return unexpected_event(); }
    bool Double(double) { return unexpected_event(); }

    const std::optional<JsonError>& error() const { return error_; }

protected:
    // Where a string or a number RapidJSON hands over starts in the text: `str` points into
    // the reader's copy, where a string is decoded from its first byte on.
    std::size_t offset_of(const char* str) const { return static_cast<std::size_t>(str - stream_.head_); }

    // The text of a number, from the caller's text.
    std::string_view number_text(const char* str, rapidjson::SizeType length) {
        return original_.substr(offset_of(str), length);
    }

    // Just past the closing quote of the string whose decoded bytes start at `str`.
    std::size_t string_end(const char* str) const {
        std::size_t i = offset_of(str);
        while (seen_[i] != '"') i += seen_[i] == '\\' ? 2 : 1;
        return i + 1;
    }

    // One more value; past the limit the text is refused where that value ends, end().
    template <class End>
    bool count_one(End end) {
        if (++values_read_ <= max_values_) return true;
        error_ = too_many_values(max_values_, end());
        return false;
    }
    // A value that ends where the stream stands: a null, a Boolean, the start of a container.
    bool count_one() {
        return count_one([this] { return stream_.Tell(); });
    }
    // A container, refused at its bracket: the recursive reading has stepped past it when
    // it hands the start over, the iterative one has not.
    bool count_open() {
        return count_one([this] { return stream_.Tell() - (recursive_ ? 1 : 0); });
    }
    bool count_string(const char* str) {
        return count_one([&] { return string_end(str); });
    }
    bool count_number(const char* str, rapidjson::SizeType length) {
        return count_one([&] { return offset_of(str) + length; });
    }

    // The reader checks that a high surrogate escape is followed by a low one, but lets a
    // lone low surrogate through as the three bytes ED B0..BF xx. Such bytes cannot come
    // from the validated source text itself, so finding them means that escape, and a
    // text without a backslash has none to look for.
    bool check_surrogates(const char* s, rapidjson::SizeType length) {
        if (length == 0 || !escapes_) return true;
        const char* const end = s + length;
        for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, 0xED, static_cast<std::size_t>(end - p))));
             ++p) {
            if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0) {
                error_ = lone_surrogate_error(seen_, string_end(s) - 1);
                return false;
            }
        }
        return true;
    }

private:
    bool unexpected_event() {
        error_ = number_as_binary(stream_.Tell());
        return false;
    }

    std::string_view original_;  // the caller's text: number texts come from here
    std::string_view seen_;      // the text the reader sees (huge numbers masked)
    rapidjson::InsituStringStream& stream_;  // where the reader stands
    bool escapes_;  // whether the text holds a backslash
    bool recursive_;  // see read_recursively
    std::optional<JsonError> error_;
    std::size_t max_values_;
    std::size_t values_read_ = 0;
};

// Hands RapidJSON's events on to a sink under the checks every reading shares: a
// JsonBuilder, which builds the tree, or a reader of the caller's own.
template <class Sink>
class Relay : public ReadBase {
public:
    Relay(std::string_view original, const TextSurvey& surveyed, std::string_view seen,
          rapidjson::InsituStringStream& stream, const JsonLimits& limits, Sink& sink)
        : ReadBase(original, surveyed, seen, stream, limits), sink_(sink) {}

    // Scalars are counted before they are handed on, containers when they open.
    bool Null() { return count_one() && (sink_.null(), true); }
    bool Bool(bool b) { return count_one() && (sink_.boolean(b), true); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        return count_number(str, length) && (sink_.number(number_text(str, length)), true);
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        return check_surrogates(s, length) && count_string(s) && (sink_.string(std::string_view(s, length)), true);
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        return check_surrogates(s, length) && (sink_.key(std::string_view(s, length)), true);
    }
    bool StartObject() { return count_open() && (sink_.begin_object(), true); }
    bool EndObject(rapidjson::SizeType count) { return sink_.end_object(count), true; }
    bool StartArray() { return count_open() && (sink_.begin_array(), true); }
    bool EndArray(rapidjson::SizeType count) { return sink_.end_array(count), true; }

    Sink& sink() { return sink_; }

private:
    Sink& sink_;
};

// What a thread keeps between texts, so that reading one allocates only the tree: the
// reader's stack and the builder's stacks, empty between uses.
struct ReadScratch {
    rapidjson::Reader reader;
    JsonBuilder builder;
    std::string copy;      // the text, for reading in place
    std::string own_copy;  // a long text, given back after it

    // Empties the stacks; the storage of a huge text is given back.
    void clear() {
        builder.clear();
        std::string().swap(own_copy);
    }
};

// This thread's scratch.
ReadScratch& read_scratch();

// RapidJSON's reading of `stream` with the flags its survey calls for: recursively or not
// as the handler says.
template <class Handler>
rapidjson::ParseResult parse_as_surveyed(rapidjson::Reader& reader, rapidjson::InsituStringStream& stream,
                                         Handler& handler, const TextSurvey& surveyed) {
    constexpr unsigned kIterative = rapidjson::kParseIterativeFlag;
    const bool ascii = surveyed.ascii && !surveyed.low_control;
    if (handler.recursive())
        return ascii ? reader.Parse<kAsciiParseFlags>(stream, handler) : reader.Parse<kParseFlags>(stream, handler);
    return ascii ? reader.Parse<kAsciiParseFlags | kIterative>(stream, handler)
                 : reader.Parse<kParseFlags | kIterative>(stream, handler);
}

// Runs RapidJSON over `text` with the handler that make(surveyed, seen, stream, scratch) returns,
// and then done(handler, error) with the error, if any, that stops the text. RapidJSON
// reads a copy of the text and decodes strings in it, in place: no string is copied to
// its stack first, and plain text is scanned sixteen bytes at a time.
template <class Make, class Done>
auto read_text(std::string_view text, Make make, Done done) {
    // Masking changes digits only, so the masked text is ASCII exactly when the text is.
    const TextSurvey surveyed = survey(text);
    const std::optional<std::string> masked =
        surveyed.may_hold_huge_number ? mask_huge_numbers(text) : std::nullopt;
    const std::string_view seen = masked ? std::string_view(*masked) : text;

    // The stacks are emptied when the reading ends, also when it throws, so they are empty
    // when the next one starts.
    ReadScratch& scratch = read_scratch();
    struct ClearOnExit {
        ReadScratch& scratch;
        ~ClearOnExit() { scratch.clear(); }
    } clear_on_exit{scratch};
    // The reader's stack grows with the text and is never given back: a long text gets a
    // reader (and a copy) of its own.
    constexpr std::size_t kSharedReaderLimit = 4096;
    const bool long_text = text.size() > kSharedReaderLimit;
    std::optional<rapidjson::Reader> own_reader;
    if (long_text) own_reader.emplace();
    rapidjson::Reader& reader = own_reader ? *own_reader : scratch.reader;

    // RapidJSON stops at a NUL: one inside the text ends it early, and the text is then
    // refused as it would be anyway.
    std::string& copy = long_text ? scratch.own_copy : scratch.copy;
    // Its sixteen-byte loads are aligned and may run past the end: room for them.
    copy.reserve(seen.size() + 16);
    copy.assign(seen);
    rapidjson::InsituStringStream stream(copy.data());
    auto handler = make(surveyed, seen, stream, scratch);
    const rapidjson::ParseResult result = parse_as_surveyed(reader, stream, handler, surveyed);
    if (result.IsError()) {
        if (handler.error()) return done(handler, *handler.error());
        return done(handler, JsonError{message_for(result.Code()), result.Offset()});
    }
    std::size_t rest = stream.Tell();
    while (rest < text.size() && is_json_space(text[rest])) ++rest;
    if (rest < text.size())
        return done(handler, JsonError{message_for(rapidjson::kParseErrorDocumentRootNotSingular), rest});
    return done(handler, std::nullopt);
}

// Reads `text` as parse_json(text, limits) does, handing its values to `handler` instead
// of building a tree: null(), boolean(b), number(text as written), string(s), key(k),
// begin_object(), end_object(members), begin_array(), end_array(items), in text order.
// A view is good only during its call. The error parse_json would return, if any: the
// events up to it have been handed over.
template <class Handler>
std::optional<JsonError> read_events(std::string_view text, const JsonLimits& limits, Handler& handler) {
    return read_text(
        text,
        [&](const TextSurvey& surveyed, std::string_view seen, rapidjson::InsituStringStream& stream, ReadScratch&) {
            return Relay<Handler>(text, surveyed, seen, stream, limits, handler);
        },
        [](Relay<Handler>&, std::optional<JsonError> error) { return error; });
}

}  // namespace vo::json_reading
