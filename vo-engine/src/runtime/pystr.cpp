// Methods of a Str receiver. Texts are UTF-8 and every length, position and
// width counts characters; case mappings and character classes come from ICU.
//
//   [text kernels]   case mapping, strip, split, replace on string views
//   [methods]        argument handling of each of the 24 names
//   [dispatch]       str_method
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "vo/utf8.h"
#include "vo/pymethods.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

using text::append_utf8;
using text::char_count;
using text::chars_before;
using text::next_char;

// ---- Unicode tables and full case mappings ---------------------------------

std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    // A UTF-8 sequence of one to three bytes gives one UTF-16 unit and one of four bytes gives
    // two, so the byte count is an upper bound on the units and the string need not grow.
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = next_char(s, pos);
        if (c >= 0x10000) {
            // Splits the 20 bits above 0x10000 into a high and a low surrogate of ten bits each.
            // U+1F600 leaves 0xF600, whose top bits 0x3D give 0xD83D and whose low bits 0x200 give
            // 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string from_utf16(std::u16string_view s) {
    std::string out;
    // Only a first guess: one unit may need three bytes in UTF-8, so the string can still grow
    // past it.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate is joined only with a low one right behind it; the bound on i + 1 is
        // tested before that unit is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Reverses the split in to_utf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra ++i then keeps the low half from being read again as a lone
            // surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // stands in for it.
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

enum class CaseMap { Upper, Lower };

// Whole-text mapping in the root locale, so context rules such as the final
// sigma apply and no locale of the machine changes the result.
std::string map_case(std::string_view text, CaseMap which) {
    if (text.empty()) return {};
    // An ASCII text maps letter by letter, as the root locale maps it.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        const char from = which == CaseMap::Upper ? 'a' : 'A';
        // The cases of an ASCII letter differ only in bit 0x20: 'a' is 0x61 and 'A' is 0x41. The
        // range test keeps digits, punctuation and letters already in the wanted case from being
        // flipped.
        for (char& c : out)
            if (c >= from && c <= from + 25) c = static_cast<char>(c ^ 0x20);
        return out;
    }
    const std::u16string src = to_utf16(text);
    // A full mapping can lengthen the text, as "ß" becomes "SS" in upper case; the 16 spare units
    // let most small growth fit at the first attempt.
    std::u16string dst(src.size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt, because an ICU call returns at once when it is handed a status
        // that already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n =
            which == CaseMap::Upper
                ? u_strToUpper(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                               reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "",
                               &status)
                : u_strToLower(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                               reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "",
                               &status);
        // On overflow ICU still returns the full length needed, so the second attempt gets a
        // buffer of exactly n units. A result that fills it with no room for a terminator is only
        // a warning, which U_SUCCESS accepts.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            dst.assign(static_cast<std::size_t>(n), u'\0');
            continue;
        }
        VO_ASSERT(U_SUCCESS(status), "ICU case mapping of a well-formed UTF-16 text succeeds");
        // Cuts off the unused tail of the buffer, which would otherwise come out as NUL
        // characters.
        dst.resize(static_cast<std::size_t>(n));
        return from_utf16(dst);
    }
    VO_ASSERT(false, "ICU case mapping fits the buffer it asked for");
    return {};
}

// ASCII characters are answered without a property look-up: White_Space is
// tab to carriage return and the space, the letters are A-Z and a-z.
bool is_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
bool is_upper(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}
bool is_lower(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}
bool is_alpha(char32_t c) {
    if (c < 0x80) return is_upper(c) || is_lower(c);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// ---- text kernels of the Str methods ---------------------------------------

// The characters of a text with the byte offset of each (and of the end).
struct Chars {
    std::vector<char32_t> cp;
    std::vector<std::size_t> at;  // cp.size() + 1 entries
};

// Decodes once so that callers can slice by character: "aé" gives two code points and the offsets
// 0, 1 and 3.
Chars split_chars(std::string_view s) {
    Chars c;
    c.cp.reserve(s.size());
    c.at.reserve(s.size() + 1);
    for (std::size_t pos = 0; pos < s.size();) {
        c.at.push_back(pos);
        c.cp.push_back(next_char(s, pos));
    }
    // The closing offset lets at[i + 1] - at[i] give the byte length of the last character too,
    // and leaves an empty text with the single entry 0.
    c.at.push_back(s.size());
    return c;
}

// Character index of the first occurrence of sub at or after byte `from`, or -1.
std::int64_t find_from(std::string_view text, std::string_view sub, std::size_t from) {
    // The search runs on bytes, which is enough because a well-formed UTF-8 sequence never matches
    // in the middle of another character. The hit is then turned into characters: "a" in "éa" is
    // found at byte 2 and reported as 1.
    const std::size_t hit = text.find(sub, from);
    if (hit == std::string_view::npos) return -1;
    return static_cast<std::int64_t>(chars_before(text, hit));
}

// Non-overlapping occurrences of sub in text; an empty sub occurs at every
// character boundary.
std::int64_t count_in(std::string_view text, std::string_view sub) {
    // "abc" gives 4. The case must leave before the loop below, which advances by sub.size() and
    // would stay on one spot forever with an empty sub.
    if (sub.empty()) return static_cast<std::int64_t>(char_count(text)) + 1;
    std::int64_t n = 0;
    // Resuming behind the whole match is what keeps occurrences apart: "aa" is counted twice in
    // "aaaa", not three times.
    for (std::size_t pos = text.find(sub); pos != std::string_view::npos; pos = text.find(sub, pos + sub.size())) ++n;
    return n;
}

// Works on the pieces between single U+0020 characters: the first character of a piece goes to
// upper case and the rest to lower. Other white space does not start a new word here.
std::string title_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        const std::string_view piece =
            text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        // Two spaces in a row, or one at either end, give an empty piece; it adds nothing, but its
        // spaces are still copied, so the spacing of the text is kept.
        if (!piece.empty()) {
            std::size_t first_end = 0;
            // Called for its effect on first_end, which moves to the end of the first character,
            // however many bytes that takes.
            next_char(piece, first_end);
            const std::string_view first = piece.substr(0, first_end);
            out += map_case(first, CaseMap::Upper);
            // Lower the whole word so context rules (final sigma) see the
            // first letter, then drop that letter's own lower form.
            const std::string lowered = map_case(piece, CaseMap::Lower);
            const std::string first_lowered = map_case(first, CaseMap::Lower);
            // For "ΑΣ" the whole word lowers to "ας" and dropping "α" leaves the final sigma,
            // while "Σ" lowered by itself would give "σ". Should the first letter's own lower form
            // not be a prefix of the lowered word, nothing can be cut off reliably and the rest is
            // lowered alone.
            if (lowered.starts_with(first_lowered))
                out.append(lowered, first_lowered.size());
            else
                out += map_case(piece.substr(first_end), CaseMap::Lower);
        }
        // Tested before the space is appended, so the last piece gets no space that the text did
        // not have.
        if (space == std::string_view::npos) break;
        out += ' ';
        start = space + 1;
    }
    return out;
}

enum class Ends { Both, Left, Right };

// Walks the text once, character by character, without taking it apart.
template <class Pred>
std::string_view strip_text(std::string_view text, Ends ends, Pred strip_it) {
    // The result is a view into text, so it is valid only as long as the caller's bytes are.
    std::size_t pos = 0;
    if (ends != Ends::Right) {
        while (pos < text.size()) {
            // The character is read through a copy of pos, so the first one that stays is not
            // skipped when the loop breaks.
            std::size_t next = pos;
            if (!strip_it(next_char(text, next))) break;
            pos = next;
        }
    }
    const std::size_t begin = pos;
    if (ends == Ends::Left) return text.substr(begin);
    // Starting at begin makes a text of nothing but stripped characters come out empty.
    std::size_t end = begin;  // just after the last character that stays
    // Goes on from begin and moves end behind each character that stays, so inner matches survive
    // and only the trailing run is left out. "  a b " has begin 2, end goes to 3 and then 5, and
    // "a b" remains.
    while (pos < text.size())
        if (!strip_it(next_char(text, pos))) end = pos;
    return text.substr(begin, end - begin);
}

// Runs of white space count as one separator and no empty piece is produced: "  a  b " gives "a"
// and "b", and a blank text gives an empty list. The pieces are views into text.
std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    std::size_t word = std::string_view::npos;  // start of the word being read
    while (pos < text.size()) {
        // Kept because next_char moves pos past the character, while a word starts or ends at the
        // character's first byte.
        const std::size_t at = pos;
        const bool space = is_space(next_char(text, pos));
        if (space && word != std::string_view::npos) {
            out.push_back(text.substr(word, at - word));
            word = std::string_view::npos;
        } else if (!space && word == std::string_view::npos) {
            word = at;
        }
    }
    // A word that reaches the end of the text has no white space behind it to close it in the
    // loop.
    if (word != std::string_view::npos) out.push_back(text.substr(word));
    return out;
}

std::vector<std::string_view> split_on(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> out;
    // An empty separator matches at every character boundary, both ends included: "ab" gives "",
    // "a", "b" and "". It has its own path because the search below would never advance.
    if (sep.empty()) {
        const Chars c = split_chars(text);
        out.push_back(text.substr(0, 0));
        for (std::size_t i = 0; i < c.cp.size(); ++i) out.push_back(text.substr(c.at[i], c.at[i + 1] - c.at[i]));
        out.push_back(text.substr(text.size()));
        return out;
    }
    std::size_t start = 0;
    for (std::size_t hit = text.find(sep); hit != std::string_view::npos; hit = text.find(sep, start)) {
        out.push_back(text.substr(start, hit - start));
        start = hit + sep.size();
    }
    // The remainder is added even when empty, so there is one piece more than there are
    // separators: "a," gives "a" and "", and an empty text gives one empty piece.
    out.push_back(text.substr(start));
    return out;
}

std::string replace_text(std::string_view text, std::string_view old, std::string_view with) {
    std::string out;
    // An empty old puts the new text before each character and at the end: "ab" with "-" becomes
    // "-a-b-", which is the 2 + 3 * 1 bytes reserved.
    if (old.empty()) {
        const Chars c = split_chars(text);
        out.reserve(text.size() + (c.cp.size() + 1) * with.size());
        out += with;
        for (std::size_t i = 0; i < c.cp.size(); ++i) {
            out += text.substr(c.at[i], c.at[i + 1] - c.at[i]);
            out += with;
        }
        return out;
    }
    std::size_t start = 0;
    // The search goes on in the original text behind the match, never in the inserted text, so
    // replacing "a" with "aa" in "aa" ends with "aaaa".
    for (std::size_t hit = text.find(old); hit != std::string_view::npos; hit = text.find(old, start)) {
        out += text.substr(start, hit - start);
        out += with;
        start = hit + old.size();
    }
    out += text.substr(start);
    return out;
}

// ---- methods ---------------------------------------------------------------

using Args = std::span<const Value>;

PyResult new_text(std::string s) { return new_str(std::move(s)); }

PyResult list_of(const std::vector<std::string_view>& pieces) {
    std::vector<Value> items;
    items.reserve(pieces.size());
    for (std::string_view p : pieces) items.emplace_back(p);
    return new_list(std::move(items));
}

// A text of `bytes` bytes would be too large to build.
bool too_large(std::size_t bytes) { return bytes > kMaxMethodTextBytes; }
PyErr text_too_large() { return PyErr::unsupported("a text too large for memory"); }

PyResult m_join(std::string_view sep, Args args) {
    if (args.empty()) return std::unexpected(PyErr::type("join"));
    auto items = py_iter_to_vec(args[0]);
    if (!items) return std::unexpected(std::move(items.error()));
    std::size_t bytes = 0;
    for (const Value& item : *items) {
        if (!item.is_str()) return std::unexpected(PyErr::type("a str is required"));
        // Counts one separator per item, one more than is written, so the sum is an upper bound:
        // three one-byte items with ", " count 9 bytes and take 7.
        bytes += item.as_str().size() + sep.size();
    }
    // Checked after all items have been seen, so an item that is not a str is reported first, and
    // before anything is allocated for the result.
    if (too_large(bytes)) return std::unexpected(text_too_large());
    std::string out;
    out.reserve(bytes);
    for (std::size_t i = 0; i < items->size(); ++i) {
        if (i > 0) out += sep;
        out += (*items)[i].as_str();
    }
    return new_text(std::move(out));
}

enum class Search { Find, Index, Count };

// Shared by find, index and count, which differ mainly in how a miss is reported: -1, a value
// error or 0.
PyResult m_search(std::string_view text, Args args, Search what) {
    auto sub = method_str_arg(args, 0);
    if (!sub) return std::unexpected(std::move(sub.error()));
    auto slice = start_slice(text, args);
    if (!slice) return std::unexpected(std::move(slice.error()));
    // start_slice can fail, or succeed without a slice; in the second case there is nothing to
    // search, and even an empty sub counts as not found.
    if (!*slice) {
        if (what == Search::Index) return std::unexpected(PyErr::value("substring not found"));
        return Value(what == Search::Find ? -1 : 0);
    }
    const StartSlice& s = **slice;
    if (what == Search::Count) return Value(count_in(s.rest, *sub));
    const std::int64_t at = find_from(s.rest, *sub, 0);
    if (at < 0) {
        if (what == Search::Index) return std::unexpected(PyErr::value("substring not found"));
        return Value(-1);
    }
    // The hit is relative to the slice, so the start is added back to give a position in the whole
    // text: start 2 and a hit at 1 give 3.
    return Value(s.start + at);
}

PyResult m_strip(std::string_view text, Args args, Ends ends) {
    if (args.empty()) return new_text(std::string(strip_text(text, ends, is_space)));
    auto chars = method_str_arg(args, 0);
    if (!chars) return std::unexpected(std::move(chars.error()));
    // The argument is a set of characters, not a prefix or suffix: stripping "yx" from "xyaxy"
    // leaves "a". It is decoded first so that characters of several bytes are compared whole; an
    // empty set strips nothing.
    std::vector<char32_t> set;
    for (std::size_t pos = 0; pos < chars->size();) set.push_back(next_char(*chars, pos));
    auto in_set = [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); };
    return new_text(std::string(strip_text(text, ends, in_set)));
}

PyResult m_split(std::string_view text, Args args) {
    // The two forms treat runs differently: "a  b" gives two pieces without an argument and three,
    // the middle one empty, with " ".
    if (args.empty()) return list_of(split_whitespace(text));
    auto sep = method_str_arg(args, 0);
    if (!sep) return std::unexpected(std::move(sep.error()));
    return list_of(split_on(text, *sep));
}

PyResult m_replace(std::string_view text, Args args) {
    auto old = method_str_arg(args, 0);
    if (!old) return std::unexpected(std::move(old.error()));
    auto with = method_str_arg(args, 1);
    if (!with) return std::unexpected(std::move(with.error()));
    // Refuse before building: the result may be far larger than the inputs.
    const std::size_t hits = static_cast<std::size_t>(count_in(text, *old));
    // Compares the growth per hit with the room left divided by the hits, so no product can
    // overflow. With a limit of 100, a text of 40 bytes and 4 bytes of growth, 15 hits pass as 60
    // / 15 is 4, and 16 are refused as 60 / 16 is 3. The min keeps the subtraction from wrapping,
    // and hits > 0 guards the division.
    if (with->size() > old->size() && hits > 0 &&
        (with->size() - old->size()) > (kMaxMethodTextBytes - std::min(text.size(), kMaxMethodTextBytes)) / hits)
        return std::unexpected(text_too_large());
    return new_text(replace_text(text, *old, *with));
}

// The width argument of zfill, center, ljust and rjust; `missing` is the
// one-word text of a call without it.
std::expected<std::int64_t, PyErr> width_arg(Args args, const char* missing) {
    if (args.empty()) return std::unexpected(PyErr::type(missing));
    return py_to_i64(args[0]);
}

PyResult m_zfill(std::string_view text, Args args) {
    auto width = width_arg(args, "zfill");
    if (!width) return std::unexpected(std::move(width.error()));
    const std::int64_t len = static_cast<std::int64_t>(char_count(text));
    // Also covers zero and negative widths, so the difference below is positive when it is cast to
    // an unsigned type.
    if (*width <= len) return new_text(std::string(text));
    const std::size_t n = static_cast<std::size_t>(*width - len);
    // n is tested alone first, so a huge width is refused before the sum is formed.
    if (too_large(n) || too_large(n + text.size())) return std::unexpected(text_too_large());
    // A leading sign stays in front of the zeros: "-5" at width 5 has n = 3 and becomes "-0005".
    // The sign is one byte, so cutting at 1 below falls on a character boundary.
    const bool signed_text = !text.empty() && (text[0] == '+' || text[0] == '-');
    std::string out;
    out.reserve(text.size() + n);
    if (signed_text) out += text[0];
    out.append(n, '0');
    out += text.substr(signed_text ? 1 : 0);
    return new_text(std::move(out));
}

// Names the side on which the text ends up, not the side that is filled: Left puts all the fill
// behind the text.
enum class Pad { Center, Left, Right };

PyResult m_pad(std::string_view text, Args args, Pad how) {
    auto width = width_arg(args, "width");
    if (!width) return std::unexpected(std::move(width.error()));
    std::string_view fill = " ";
    if (args.size() >= 2) {
        auto given = method_str_arg(args, 1);
        if (!given) return std::unexpected(std::move(given.error()));
        // An empty fill keeps the space, and of a longer one only the first character is used, so
        // each unit of padding is one character wide.
        if (!given->empty()) {
            std::size_t end = 0;
            next_char(*given, end);
            fill = given->substr(0, end);
        }
    }
    const std::int64_t len = static_cast<std::int64_t>(char_count(text));
    if (*width <= len) return new_text(std::string(text));
    const std::size_t n = static_cast<std::size_t>(*width - len);
    // The limit is on bytes while n counts characters, hence the factor fill.size(); n is tested
    // alone before the product is formed.
    if (too_large(n) || too_large(n * fill.size() + text.size())) return std::unexpected(text_too_large());
    std::size_t left = 0;
    if (how == Pad::Right) left = n;
    // When the padding is odd, the extra character goes left for an odd width and right for an
    // even one. "ab" at width 5 gets 2 left and 1 right; "abc" at width 6 gets 1 left and 2 right.
    if (how == Pad::Center) left = n / 2 + ((n % 2 == 1 && *width % 2 != 0) ? 1 : 0);
    std::string out;
    out.reserve(n * fill.size() + text.size());
    for (std::size_t i = 0; i < left; ++i) out += fill;
    out += text;
    for (std::size_t i = left; i < n; ++i) out += fill;
    return new_text(std::move(out));
}

PyResult m_endswith(std::string_view text, Args args) {
    if (args.empty()) return std::unexpected(PyErr::type("missing argument"));
    std::string_view hay = text;
    if (args.size() == 1 && !args[0].is_tuple()) {
        if (!args[0].is_str()) return std::unexpected(PyErr::type("a str is required"));
        return Value(hay.ends_with(args[0].as_str()));
    }
    if (args.size() >= 2) {
        auto slice = start_slice(text, args);
        if (!slice) return std::unexpected(std::move(slice.error()));
        if (!*slice) return Value(false);
        hay = (*slice)->rest;
    }
    const Value& suffix = args[0];
    // A single suffix is seen as a span of one, so a str and a tuple of them go through the same
    // loop.
    std::span<const Value> candidates(&suffix, 1);
    if (suffix.is_tuple()) candidates = suffix.as_tuple().items;
    // Candidates are checked one at a time and the first match returns, so a wrong type behind a
    // match raises no error. An empty tuple gives false.
    for (const Value& c : candidates) {
        if (!c.is_str()) return std::unexpected(PyErr::type("a str is required"));
        if (hay.ends_with(c.as_str())) return Value(true);
    }
    return Value(false);
}

// The surrogate range is left out because those code points are not characters and have no UTF-8
// form.
bool is_scalar_value(std::int64_t v) { return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

PyResult m_translate(std::string_view text, Args args) {
    auto table = method_arg(args, 0, "translate");
    if (!table) return std::unexpected(std::move(table.error()));
    // Returns before the table is looked at, so an empty text comes back whatever type the table
    // has.
    if (text.empty()) return new_text({});
    if (!table->is_dict()) return std::unexpected(unsupported_operand("translate"));
    const DictPayload& dict = table->as_dict();
    // Hands each character's replacement to emit, in order, with whether a
    // str mapping gave it; emit returns false when the text grows too large.
    const auto walk = [&](auto&& emit) -> std::optional<PyErr> {
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t begin = pos;
            const Value code(static_cast<std::int64_t>(next_char(text, pos)));
            std::optional<Value> mapped;
            {
                // The matching value is copied into mapped and pairs ends with this block, so the
                // replacement is emitted without the read view being held. The scan is linear, so
                // the cost is characters times entries.
                auto pairs = dict.read();
                for (const ValuePair& kv : *pairs)
                    if (py_eq(kv.first, code)) {
                        mapped = kv.second;
                        break;
                    }
            }
            if (!mapped) {
                // An unmapped character is passed on as its original bytes. With {97: "xy", 98:
                // None}, "abc" becomes "xyc".
                emit(text.substr(begin, pos - begin), false);
            } else if (mapped->is_none()) {
                // dropped
            } else if (mapped->is_int()) {
                if (!is_scalar_value(mapped->as_int())) return PyErr::value("chr() arg not in range");
                std::string one;
                append_utf8(one, static_cast<char32_t>(mapped->as_int()));
                emit(one, false);
            } else if (mapped->is_str()) {
                if (!emit(mapped->as_str(), true)) return text_too_large();
            } else {
                return PyErr::type("character mapping must return integer, None or str");
            }
        }
        return std::nullopt;
    };
    // The first walk only measures, so that a text too large for memory is
    // refused before any of it is built.
    std::size_t bytes = 0;
    const auto measure = [&](std::string_view piece, bool from_str) {
        // The limit is tested for str replacements, which can have any length; the other pieces
        // are single characters of at most four bytes.
        if (from_str && too_large(bytes + piece.size())) return false;
        bytes += piece.size();
        return true;
    };
    if (std::optional<PyErr> refused = walk(measure)) return std::unexpected(std::move(*refused));
    std::string out;
    out.reserve(bytes);
    walk([&](std::string_view piece, bool) {
        out += piece;
        return true;
    });
    return new_text(std::move(out));
}

template <class Pred>
bool all_chars(std::string_view text, Pred pred) {
    // An empty text gives true, which is why callers that need at least one character test for
    // that themselves.
    for (std::size_t pos = 0; pos < text.size();)
        if (!pred(next_char(text, pos))) return false;
    return true;
}

template <class Pred>
bool any_char(std::string_view text, Pred pred) {
    // Some character satisfies pred exactly when not all of them fail it; an empty text therefore
    // gives false.
    return !all_chars(text, [&](char32_t c) { return !pred(c); });
}

// Characters that are not letters do not count against the text, but one letter is required: "A1"
// passes as upper case, "12" does not.
bool is_cased_without(std::string_view text, bool (*forbidden)(char32_t)) {
    return any_char(text, is_alpha) && !any_char(text, forbidden);
}

}  // namespace

// ---- kernels for callers that read a text without making Strs --------------

std::string_view str_strip_view(std::string_view text) { return strip_text(text, Ends::Both, is_space); }

std::string_view str_rstrip_view(std::string_view text, char32_t c) {
    return strip_text(text, Ends::Right, [c](char32_t x) { return x == c; });
}

// The pieces point into the caller's text, which has to outlive them.
std::vector<std::string_view> str_split_view(std::string_view text) { return split_whitespace(text); }

std::string str_upper(std::string_view text) { return map_case(text, CaseMap::Upper); }

// ---- dispatch --------------------------------------------------------------

PyResult str_method(const Value& self, std::string_view name, std::span<const Value> args) {
    // The methods work on this view of the receiver's text and build new values, so self has to
    // stay alive and unchanged for the whole call.
    const std::string_view t = self.as_str();
    if (name == "join") return m_join(t, args);
    if (name == "find") return m_search(t, args, Search::Find);
    if (name == "index") return m_search(t, args, Search::Index);
    if (name == "count") return m_search(t, args, Search::Count);
    if (name == "upper") return new_text(map_case(t, CaseMap::Upper));
    if (name == "lower") return new_text(map_case(t, CaseMap::Lower));
    if (name == "title") return new_text(title_text(t));
    if (name == "strip") return m_strip(t, args, Ends::Both);
    if (name == "lstrip") return m_strip(t, args, Ends::Left);
    if (name == "rstrip") return m_strip(t, args, Ends::Right);
    if (name == "split") return m_split(t, args);
    if (name == "replace") return m_replace(t, args);
    if (name == "zfill") return m_zfill(t, args);
    if (name == "center") return m_pad(t, args, Pad::Center);
    if (name == "ljust") return m_pad(t, args, Pad::Left);
    if (name == "rjust") return m_pad(t, args, Pad::Right);
    if (name == "endswith") return m_endswith(t, args);
    if (name == "translate") return m_translate(t, args);
    if (name == "isdigit") return Value(!t.empty() && all_chars(t, [](char32_t c) { return c >= '0' && c <= '9'; }));
    // Has no test for an empty text, unlike its neighbours, so "" counts as ASCII.
    if (name == "isascii") return Value(all_chars(t, [](char32_t c) { return c < 0x80; }));
    if (name == "isalpha") return Value(!t.empty() && all_chars(t, is_alpha));
    // Passes the opposite case as the forbidden one: upper case means some letter and no
    // lower-case character.
    if (name == "isupper") return Value(is_cased_without(t, is_lower));
    if (name == "islower") return Value(is_cased_without(t, is_upper));
    if (name == "isspace") return Value(!t.empty() && all_chars(t, is_space));
    return std::unexpected(PyErr::unsupported(fmt::format("str.{}", name)));
}

}  // namespace vo
