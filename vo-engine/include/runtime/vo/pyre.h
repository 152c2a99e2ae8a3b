#pragma once
// The runtime's regular expressions, on PCRE2.
//
// Patterns are written in the runtime's own syntax (named groups (?P<name>...),
// "\Z", "{,n}", "$" before a final newline, ...) and translated once into
// PCRE2 syntax; each compiled pattern carries four programs so that match,
// fullmatch and search never compile at call time. Compiled patterns are
// cached per thread by (text, flags) and never evicted.
//
// Inside this layer every position is a byte offset into UTF-8 text; only the
// Value-facing functions speak in characters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vo/pyvalue.h"

struct pcre2_real_code_8;

namespace vo {

// The four flag bits the runtime understands; any other bit is refused.
inline constexpr std::int64_t kReIgnoreCase = 2;
inline constexpr std::int64_t kReMultiline = 8;
inline constexpr std::int64_t kReDotAll = 16;
inline constexpr std::int64_t kReVerbose = 64;

// Steps of backtracking before a search gives up with the engine's error.
inline constexpr std::uint32_t kReMatchLimit = 1'000'000;

// Why a pattern could not be compiled or run. BadFlags carries no text (the
// caller writes the flags); Syntax and Engine carry the inner text that is
// shown inside "re.error: {}".
struct ReFailure {
    enum class Kind {
        BadFlags,  // a flag bit other than 2, 8, 16, 64
        Syntax,    // the pattern or template language, or the engine refused the pattern
        Engine,    // the engine stopped during a search (backtracking limit, ...)
    };
    Kind kind;
    std::string text;
};

template <class T>
using ReOutcome = std::expected<T, ReFailure>;

// A half-open byte range of a subject.
struct ReSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ReSpan&, const ReSpan&) = default;
};

// What one match yields: the spans of groups 0..group_count; a group that did
// not take part has none. Group 0 is always present.
using CaptureSet = std::vector<std::optional<ReSpan>>;

// One compiled PCRE2 program; owns its code.
class ReProgram {
public:
    ReProgram() = default;
    explicit ReProgram(pcre2_real_code_8* code) : code_(code) {}
    ReProgram(ReProgram&& other) noexcept : code_(std::exchange(other.code_, nullptr)) {}
    ReProgram& operator=(ReProgram&& other) noexcept;
    ReProgram(const ReProgram&) = delete;
    ReProgram& operator=(const ReProgram&) = delete;
    ~ReProgram();

    const pcre2_real_code_8* code() const { return code_; }

private:
    pcre2_real_code_8* code_ = nullptr;
};

// The programs of one pattern, in the order they are compiled.
enum class ReProgramKind : std::size_t {
    Unanchored = 0,     // search; match from a position other than 0; findall, split, sub
    StartAnchored = 1,  // match from position 0
    FullyAnchored = 2,  // fullmatch from position 0
    EndAnchored = 3,    // fullmatch from a position other than 0
};

// A compiled pattern: built once, shared, never changed.
struct RePattern {
    std::array<ReProgram, 4> programs;
    std::string source;  // the text as the caller gave it, before translation
    std::vector<std::pair<std::string, std::size_t>> group_names;  // in group-index order
    std::int64_t flags = 0;
    std::size_t group_count = 0;  // capturing groups, not counting group 0

    const ReProgram& program(ReProgramKind kind) const { return programs[static_cast<std::size_t>(kind)]; }
};

using RePatternRef = std::shared_ptr<const RePattern>;

// ---- engine layer (bytes) -------------------------------------------------

// The runtime's pattern syntax rewritten for PCRE2; fails only on a
// backslash at the end of the pattern.
ReOutcome<std::string> re_translate(std::string_view pattern, std::int64_t flags);

// Compiles through the calling thread's cache: a hit returns the cached
// pattern without any check; a failure is not cached.
ReOutcome<RePatternRef> re_compile_cached(std::string_view pattern, std::int64_t flags);

// Number of patterns in the calling thread's cache.
std::size_t re_cache_size();

// The leftmost match of one program in subject[0, end) at or after byte
// `start`. "\A" and "^" match only at byte 0, "\z" and "$" at `end`.
ReOutcome<std::optional<CaptureSet>> re_search_bytes(const RePattern& pattern, ReProgramKind kind,
                                                     std::string_view subject, std::size_t start,
                                                     std::size_t end);

// All successive matches over the whole text (an empty match right after the
// previous match is skipped); an engine failure in any search fails all.
ReOutcome<std::vector<CaptureSet>> re_all_captures_bytes(const RePattern& pattern,
                                                         std::string_view subject);

// Matches from `start` within subject[0, end), each counted (no empty match
// skipped), until the position passes `end`.
ReOutcome<std::vector<CaptureSet>> re_captures_between(const RePattern& pattern, std::string_view subject,
                                                       std::size_t start, std::size_t end);

// ---- character positions --------------------------------------------------

// Number of characters (Unicode scalar values) of a UTF-8 text.
std::size_t utf8_char_count(std::string_view text);

// The character position of a byte offset.
std::int64_t utf8_char_index(std::string_view text, std::size_t byte_offset);

// The byte offset of a character position, clamped to 0..length: negative
// counts as 0, at or beyond the length as the end of the text.
std::size_t utf8_byte_offset(std::string_view text, std::int64_t char_pos);

// ---- Value-facing ----------------------------------------------------------
//
// Positions that procedures see (pos, endpos, start, end, span) count
// characters. Errors: Unsupported "re flags {}" for unknown flag bits, Other
// "re.error: {}" for the pattern and template languages and the engine.

// A successful match: built once, shared, never changed. It keeps the whole
// subject (the same Str, not a copy) alive.
struct ReMatch {
    CaptureSet spans;  // byte spans of groups 0..group_count
    std::vector<std::pair<std::string, std::size_t>> group_names;
    Value subject;  // a Str

    std::size_t group_count() const { return spans.size() - 1; }
};

// Through the calling thread's cache.
std::expected<RePatternRef, PyErr> re_compile(std::string_view pattern, std::int64_t flags);

// "match", "search" or "fullmatch" of a Str from character pos up to
// character endpos (the end when absent): a Match value or None.
PyResult re_run_match(const RePattern& pattern, std::string_view method, const Value& subject,
                      std::int64_t pos, std::optional<std::int64_t> endpos);

// The capture sets of all successive matches over the whole text.
std::expected<std::vector<CaptureSet>, PyErr> re_all_captures(const RePattern& pattern,
                                                              std::string_view subject);

PyResult py_re_findall(const RePattern& pattern, const Value& subject, std::int64_t pos,
                       std::optional<std::int64_t> endpos);
// maxsplit 0 or less: no limit.
PyResult py_re_split(const RePattern& pattern, const Value& subject, std::int64_t maxsplit);
// repl is a template Str or a Function; count 0 or less: no limit.
PyResult py_re_sub(const RePattern& pattern, const Value& repl, const Value& subject, std::int64_t count);

// pattern.name(args...) for match, search, fullmatch, findall, split, sub.
PyResult py_pattern_method(const RePattern& pattern, std::string_view name, std::span<const Value> args);
// match.name(args...) for group, groups, groupdict, start, end, span.
PyResult py_match_method(const ReMatch& match, std::string_view name, std::span<const Value> args);
// re.name(pattern, args..., flags): pattern is a Str (compiled with flags) or
// a Pattern (flags ignored); "compile" gives the Pattern.
PyResult py_re_call(std::string_view name, const Value& pattern, std::span<const Value> args,
                    std::int64_t flags);

// One group of a match by name (Str) or index (Int): its text, or None when
// it did not take part; Index for anything else. Also serves m[g].
PyResult re_match_group(const ReMatch& match, const Value& group);

}  // namespace vo
