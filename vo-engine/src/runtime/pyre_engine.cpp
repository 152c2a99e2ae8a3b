// Engine layer of the regular expressions: translation, compilation into
// four PCRE2 programs, the per-thread cache and searches over byte spans.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "vo/defect.h"
#include "vo/pyre.h"

namespace vo {

// The program held so far is freed before the other is taken over. The self test is needed because
// the free would otherwise destroy the very code being moved. `other` is left with null, which
// pcre2_code_free accepts, so its destructor does nothing.
ReProgram& ReProgram::operator=(ReProgram&& other) noexcept {
    if (this != &other) {
        pcre2_code_free(code_);
        code_ = std::exchange(other.code_, nullptr);
    }
    return *this;
}

ReProgram::~ReProgram() { pcre2_code_free(code_); }

namespace {

ReFailure syntax_failure(std::string text) { return ReFailure{ReFailure::Kind::Syntax, std::move(text)}; }

std::string engine_error_text(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    // A negative result means an unknown code or a buffer that was too small; the number is then
    // all the message can offer.
    if (n < 0) return fmt::format("regular expression engine error {}", code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// "{m}", "{m,}", "{m,n}" and "{,n}" are repetitions; anything else between
// braces is literal text.
bool is_repeat_body(std::string_view body) {
    // "{3}", "{3,}", "{3,5}" and "{,5}" pass. "{}", "{,}" and "{a}" do not: without a comma the
    // body must be digits, and with one at least one side must have them.
    std::size_t comma = body.find(',');
    if (comma == std::string_view::npos) return all_digits(body);
    std::string_view lo = body.substr(0, comma);
    std::string_view hi = body.substr(comma + 1);
    if (lo.empty()) return all_digits(hi);
    return all_digits(lo) && (hi.empty() || all_digits(hi));
}

// Bytes of the UTF-8 sequence that a lead byte opens (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

bool utf8_valid(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // `least` is the smallest code point that needs this many bytes. It exposes overlong
        // forms: C0 80 decodes to 0, which is below 0x80, and is rejected.
        std::uint32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            len = 2, cp = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3, cp = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4, cp = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off at the end is refused before its continuation bytes are read, so the
        // loop below stays inside s.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Surrogates are not valid in UTF-8 although they fit three bytes: ED A0 80 decodes to
        // D800 and fails here.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Where the next search starts after an empty match at `at`: one character
// on, or one byte past the end.
std::size_t step_over_char(std::string_view subject, std::size_t at) {
    // Going one past the end is what stops the callers' loops, which run while pos <= end.
    // Returning `at` would repeat the same empty match forever.
    if (at >= subject.size()) return at + 1;
    std::size_t len = utf8_sequence_length(static_cast<unsigned char>(subject[at]));
    return std::min(at + len, subject.size());
}

// Lets the thread-local unique_ptr free the context when its thread ends.
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* ctx) const { pcre2_compile_context_free(ctx); }
};

// Newline is a line feed alone, whatever the library was built with.
pcre2_compile_context* thread_compile_context() {
    // One context per thread is created on first use and then shared by that thread's
    // compilations, so no lock is needed. The pointer stays owned here; callers must not free it.
    thread_local std::unique_ptr<pcre2_compile_context, CompileContextDeleter> ctx = [] {
        std::unique_ptr<pcre2_compile_context, CompileContextDeleter> c(pcre2_compile_context_create(nullptr));
        VO_ASSERT(c != nullptr, "a compile context for the regular-expression engine");
        pcre2_set_newline(c.get(), PCRE2_NEWLINE_LF);
        return c;
    }();
    return ctx.get();
}

ReOutcome<ReProgram> compile_program(const std::string& text) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    // \C could split a character and leave spans inside one: refused.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C, &error_code,
                                     &error_offset, thread_compile_context());
    // A pattern the engine rejects is an ordinary syntax failure with the engine's own message,
    // not an assertion.
    if (code == nullptr) return std::unexpected(syntax_failure(engine_error_text(error_code)));
    return ReProgram(code);
}

template <class T>
T pattern_info(const pcre2_code* code, std::uint32_t what) {
    // T must be the exact type PCRE2 documents for `what`, since the library writes through an
    // untyped pointer: a 32-bit count, or a pointer for the name table.
    T value{};
    int rc = pcre2_pattern_info(code, what, &value);
    VO_ASSERT(rc == 0, "pattern information of a compiled program");
    return value;
}

std::vector<std::pair<std::string, std::size_t>> read_group_names(const pcre2_code* code) {
    auto count = pattern_info<std::uint32_t>(code, PCRE2_INFO_NAMECOUNT);
    auto entry_size = pattern_info<std::uint32_t>(code, PCRE2_INFO_NAMEENTRYSIZE);
    auto table = pattern_info<PCRE2_SPTR>(code, PCRE2_INFO_NAMETABLE);
    std::vector<std::pair<std::string, std::size_t>> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PCRE2_SPTR entry = table + std::size_t{i} * entry_size;
        // In the 8-bit library each table entry starts with the group number in two bytes, high
        // byte first, followed by the zero-terminated name. Bytes 01 02 mean group 258.
        std::size_t group = (std::size_t{entry[0]} << 8) | entry[1];
        names.emplace_back(std::string(reinterpret_cast<const char*>(entry + 2)), group);
    }
    // The engine lists names alphabetically; callers want group order.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return names;
}

ReOutcome<RePatternRef> build_pattern(std::string_view source, std::int64_t flags) {
    constexpr std::int64_t known = kReIgnoreCase | kReMultiline | kReDotAll | kReVerbose;
    // Unknown bits are refused before anything is compiled. The failure has no text; the runtime
    // layer words the message from the flags.
    if ((flags & ~known) != 0) return std::unexpected(ReFailure{ReFailure::Kind::BadFlags, {}});
    std::string prefix;
    // The flags become an inline option group in front of the pattern, such as "(?im)" for
    // ignore-case with multiline. With no flags nothing is added, as the prefix stays empty.
    if (flags != 0) {
        prefix = "(?";
        if (flags & kReIgnoreCase) prefix += 'i';
        if (flags & kReMultiline) prefix += 'm';
        if (flags & kReDotAll) prefix += 's';
        if (flags & kReVerbose) prefix += 'x';
        prefix += ')';
    }
    auto translated = re_translate(source, flags);
    if (!translated) return std::unexpected(translated.error());
    const std::string& t = *translated;
    // The order must match the values of ReProgramKind, which select the program. The (?:...)
    // makes an anchor cover all alternatives: without it, a|b would become \Aa|b, anchoring only
    // "a". It captures nothing, so group numbers are the same in all four.
    const std::array<std::string, 4> texts = {
        fmt::format("{}{}", prefix, t),
        fmt::format("{}\\A(?:{})", prefix, t),
        fmt::format("{}\\A(?:{})\\z", prefix, t),
        fmt::format("{}(?:{})\\z", prefix, t),
    };
    auto pattern = std::make_shared<RePattern>();
    // All four texts must compile. The bare one matters for more than searching: "a)(b" is
    // balanced by the added parentheses in the wrapped forms, and only the bare form rejects it.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto program = compile_program(texts[i]);
        if (!program) return std::unexpected(program.error());
        pattern->programs[i] = std::move(*program);
    }
    const pcre2_code* unanchored = pattern->program(ReProgramKind::Unanchored).code();
    // The group count and names are read from one program and hold for the others, whose wrappers
    // add no groups.
    pattern->group_count = pattern_info<std::uint32_t>(unanchored, PCRE2_INFO_CAPTURECOUNT);
    pattern->group_names = read_group_names(unanchored);
    pattern->source = std::string(source);
    pattern->flags = flags;
    return RePatternRef(std::move(pattern));
}

struct CacheKey {
    std::string text;
    std::int64_t flags;
};

// Allows a cache lookup with borrowed text, so a hit does not build a std::string. It must not
// outlive the text it points to.
struct CacheKeyView {
    std::string_view text;
    std::int64_t flags;
};

// The owning key is hashed through its view, so both key types give equal hashes for equal
// contents. Lookup by view depends on that.
struct CacheHash {
    using is_transparent = void;
    std::size_t operator()(const CacheKeyView& k) const {
        std::size_t h = std::hash<std::string_view>{}(k.text);
        // The flags are mixed in, so one text under different flags usually falls into different
        // buckets; CacheEq decides the rest.
        return h ^ (std::hash<std::int64_t>{}(k.flags) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
    std::size_t operator()(const CacheKey& k) const { return (*this)(CacheKeyView{k.text, k.flags}); }
};

struct CacheEq {
    using is_transparent = void;
    static CacheKeyView view(const CacheKey& k) { return {k.text, k.flags}; }
    static CacheKeyView view(const CacheKeyView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        CacheKeyView x = view(a);
        CacheKeyView y = view(b);
        return x.flags == y.flags && x.text == y.text;
    }
};

using RegexCache = std::unordered_map<CacheKey, RePatternRef, CacheHash, CacheEq>;

// Each thread has its own map, which makes locking unnecessary; a pattern used on two threads is
// compiled on each.
RegexCache& thread_cache() {
    thread_local RegexCache cache;
    return cache;
}

struct MatchContextDeleter {
    void operator()(pcre2_match_context* ctx) const { pcre2_match_context_free(ctx); }
};

pcre2_match_context* thread_match_context() {
    thread_local std::unique_ptr<pcre2_match_context, MatchContextDeleter> ctx = [] {
        std::unique_ptr<pcre2_match_context, MatchContextDeleter> c(pcre2_match_context_create(nullptr));
        VO_ASSERT(c != nullptr, "a match context for the regular-expression engine");
        // The limit bounds backtracking. When it is reached, pcre2_match returns a negative code
        // other than "no match", and search reports an Engine failure instead of pretending that
        // nothing matched.
        pcre2_set_match_limit(c.get(), kReMatchLimit);
        return c;
    }();
    return ctx.get();
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* md) const { pcre2_match_data_free(md); }
};

using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Match data sized for one program, reused by the searches of one operation.
MatchData match_data_for(const RePattern& pattern, ReProgramKind kind) {
    const pcre2_code* code = pattern.program(kind).code();
    VO_ASSERT(code != nullptr, "a compiled program");
    // Sizing from the pattern gives the offset vector room for the whole match and every group, so
    // a result is not cut short.
    MatchData md(pcre2_match_data_create_from_pattern(code, nullptr));
    VO_ASSERT(md != nullptr, "match data for a compiled program");
    return md;
}

// One search; `checked` says the subject is known to be valid UTF-8.
ReOutcome<std::optional<CaptureSet>> search(const RePattern& pattern, ReProgramKind kind, pcre2_match_data* md,
                                            std::string_view subject, std::size_t start, std::size_t end,
                                            bool checked) {
    VO_ASSERT(end <= subject.size() && start <= end, "a search range inside its subject");
    static const char empty[] = "";
    // An empty view may hold a null pointer, so a real address is passed instead.
    const char* text = subject.empty() ? empty : subject.data();
    // `end` is given as the subject's length, so \z and lookahead treat it as the end of the text.
    // `start` is only an offset, so lookbehind can see what comes before it. If `checked` is
    // false, PCRE2 tests the UTF-8 itself and may return an error.
    int rc = pcre2_match(pattern.program(kind).code(), reinterpret_cast<PCRE2_SPTR>(text), end, start,
                         checked ? PCRE2_NO_UTF_CHECK : 0, md, thread_match_context());
    if (rc == PCRE2_ERROR_NOMATCH) return std::optional<CaptureSet>{};
    if (rc < 0) return std::unexpected(ReFailure{ReFailure::Kind::Engine, engine_error_text(rc)});
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    std::uint32_t pairs = pcre2_get_ovector_count(md);
    CaptureSet spans(pattern.group_count + 1);
    // rc is one more than the highest group that was set. For (a)|(b)|(c) on "b" it is 3: group 1
    // is marked unset in the vector, and group 3 lies beyond rc and keeps its empty optional.
    std::size_t set = std::min<std::size_t>({static_cast<std::size_t>(rc), pairs, spans.size()});
    for (std::size_t g = 0; g < set; ++g) {
        if (ov[2 * g] == PCRE2_UNSET || ov[2 * g + 1] == PCRE2_UNSET) continue;
        // The offsets are copied out because the next search with the same match data overwrites
        // them.
        spans[g] = ReSpan{ov[2 * g], ov[2 * g + 1]};
    }
    VO_ASSERT(spans[0] && spans[0]->start <= spans[0]->end, "a match with a whole-match span");
    return spans;
}

}  // namespace

ReOutcome<std::string> re_translate(std::string_view p, std::int64_t flags) {
    const bool multiline = (flags & kReMultiline) != 0;
    std::string out;
    out.reserve(p.size() + 16);
    bool in_class = false;
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\') {
            // Without a character after the backslash there is nothing to copy, and p[i + 1] would
            // be out of range.
            if (i + 1 >= p.size()) return std::unexpected(syntax_failure("bad escape (end of pattern)"));
            char next = p[i + 1];
            // PCRE2's own \Z also matches before a final newline, while \z holds only at the very
            // end. Copying both characters of other escapes together keeps an escaped bracket,
            // brace or dollar from being handled as syntax.
            if (!in_class && next == 'Z') {
                out += "\\z";
            } else {
                out += c;
                out += next;
            }
            i += 2;
            continue;
        }
        if (in_class) {
            // A bare "[" inside a class could open a POSIX class such as [:alpha:] in PCRE2, so it
            // is escaped to stay a literal character.
            if (c == '[') {
                out += "\\[";
            } else {
                out += c;
                if (c == ']') in_class = false;
            }
            ++i;
            continue;
        }
        switch (c) {
        case '$':
            // Outside multiline mode "$" matches at the end or before a final newline. The
            // lookahead leaves that newline out of the match: a$ on "a\n" gives {0, 1}.
            out += multiline ? "$" : "(?:\\z|(?=\\n\\z))";
            ++i;
            break;
        case '[':
            out += '[';
            in_class = true;
            ++i;
            if (i < p.size() && p[i] == '^') {
                out += '^';
                ++i;
            }
            // A "]" directly after "[" or "[^" is a member of the class, not its end. It is
            // consumed here so that in_class stays true: "[]a]" becomes "[\]a]".
            if (i < p.size() && p[i] == ']') {
                out += "\\]";
                ++i;
            }
            break;
        case '{': {
            std::size_t close = p.find('}', i + 1);
            std::string_view body =
                close == std::string_view::npos ? std::string_view{} : p.substr(i + 1, close - i - 1);
            // Only the brace is escaped and passed; the text after it goes through the loop as
            // usual. "a{b}" becomes "a\{b\}".
            if (close == std::string_view::npos || !is_repeat_body(body)) {
                out += "\\{";
                ++i;
                break;
            }
            out += '{';
            // The omitted lower bound is written out, so "x{,3}" becomes "x{0,3}". A body that
            // passed is_repeat_body is never empty, which makes front() valid.
            if (body.front() == ',') out += '0';
            out += body;
            out += '}';
            i = close + 1;
            break;
        }
        case '}':
            out += "\\}";
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
    }
    return out;
}

// Pattern text and flags together form the key. A hit returns a shared handle to the compiled
// pattern; a miss builds one and stores it.
ReOutcome<RePatternRef> re_compile_cached(std::string_view pattern, std::int64_t flags) {
    {
        RegexCache& cache = thread_cache();
        auto hit = cache.find(CacheKeyView{pattern, flags});
        if (hit != cache.end()) return hit->second;
    }
    // The cache is not held across compilation.
    auto built = build_pattern(pattern, flags);
    // Failures are not stored, so a bad pattern is translated and compiled again on each call.
    if (!built) return built;
    // try_emplace keeps an entry that is already there, and the return uses the stored one, so
    // callers share one compiled pattern per key.
    auto [slot, inserted] = thread_cache().try_emplace(CacheKey{std::string(pattern), flags}, *built);
    (void)inserted;
    return slot->second;
}

std::size_t re_cache_size() { return thread_cache().size(); }

ReOutcome<std::optional<CaptureSet>> re_search_bytes(const RePattern& pattern, ReProgramKind kind,
                                                     std::string_view subject, std::size_t start,
                                                     std::size_t end) {
    end = std::min(end, subject.size());
    // A start beyond the limit counts as no match; it must not reach search, which asserts the
    // order.
    if (start > end) return std::optional<CaptureSet>{};
    // Only the part the engine is shown is validated; bytes from `end` on play no role.
    bool checked = utf8_valid(subject.substr(0, end));
    MatchData md = match_data_for(pattern, kind);
    return search(pattern, kind, md.get(), subject, start, end, checked);
}

ReOutcome<std::vector<CaptureSet>> re_all_captures_bytes(const RePattern& pattern, std::string_view subject) {
    // One validation covers the whole scan. Left to the engine, the UTF-8 check could be repeated
    // for each match of a long text.
    const bool checked = utf8_valid(subject);
    const std::size_t end = subject.size();
    MatchData md = match_data_for(pattern, ReProgramKind::Unanchored);
    std::vector<CaptureSet> found;
    std::optional<std::size_t> previous_end;
    std::size_t pos = 0;
    while (pos <= end) {
        auto m = search(pattern, ReProgramKind::Unanchored, md.get(), subject, pos, end, checked);
        // A failure part-way drops the matches found so far: callers get the complete list or an
        // error.
        if (!m) return std::unexpected(std::move(m.error()));
        if (!*m) break;
        const ReSpan whole = *(**m)[0];
        // pos moves on before the `continue` below; otherwise a skipped empty match would be found
        // again without end.
        pos = whole.end > whole.start ? whole.end : step_over_char(subject, whole.end);
        // An empty match touching the end of the previous one is skipped. With x* over "xa", {0,
        // 1} is kept, {1, 1} is dropped because previous_end is 1, and {2, 2} at the end is kept.
        if (whole.start == whole.end && previous_end == whole.end) continue;
        previous_end = whole.end;
        found.push_back(std::move(**m));
    }
    return found;
}

ReOutcome<std::vector<CaptureSet>> re_captures_between(const RePattern& pattern, std::string_view subject,
                                                       std::size_t start, std::size_t end) {
    end = std::min(end, subject.size());
    // search asserts start <= end, so a reversed range becomes an empty one at `start`.
    if (end < start) end = start;
    // Cutting the tail makes `end` the end of the text for the engine and for step_over_char. The
    // front stays, so offsets still count from the start of the subject.
    const std::string_view prefix = subject.substr(0, end);
    const bool checked = utf8_valid(prefix);
    MatchData md = match_data_for(pattern, ReProgramKind::Unanchored);
    std::vector<CaptureSet> found;
    std::size_t pos = start;
    // pos == end is still searched, since an empty match can lie at the very end.
    while (pos <= end) {
        auto m = search(pattern, ReProgramKind::Unanchored, md.get(), prefix, pos, end, checked);
        if (!m) return std::unexpected(std::move(m.error()));
        if (!*m) break;
        const ReSpan whole = *(**m)[0];
        pos = whole.end > whole.start ? whole.end : step_over_char(prefix, whole.end);
        found.push_back(std::move(**m));
    }
    return found;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), one for each character of valid
// UTF-8. "é" has two bytes and counts once.
std::size_t utf8_char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Inverse of utf8_byte_offset for offsets on character boundaries: byte 3 of "héllo" has "hé"
// before it and gives 2. Offsets past the end count as the end. It scans from the start, so the
// cost grows with the offset.
std::int64_t utf8_char_index(std::string_view text, std::size_t byte_offset) {
    return static_cast<std::int64_t>(utf8_char_count(text.substr(0, std::min(byte_offset, text.size()))));
}

std::size_t utf8_byte_offset(std::string_view text, std::int64_t char_pos) {
    if (char_pos <= 0) return 0;
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The test runs before the count goes up, so the result is the first byte of a
            // character, never the middle of one. The engine needs this when its own UTF-8 check
            // is switched off.
            if (seen == char_pos) return i;
            ++seen;
        }
    }
    return text.size();
}

}  // namespace vo
