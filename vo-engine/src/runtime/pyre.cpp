// The runtime's re module over the engine layer: Values in and out,
// character positions at the edges, substitution templates, Match methods.
#include <charconv>

#include <fmt/format.h>

#include "vo/pyre.h"
#include "vo/pyconvert.h"

namespace vo {

namespace {

// Callers pass the bare message; the "re.error: " prefix is added only here, for engine failures
// and template errors alike.
PyErr re_error(std::string_view inner) { return PyErr::other(fmt::format("re.error: {}", inner)); }

// build_pattern leaves the text of a BadFlags failure empty, so that message is made from `flags`,
// which the caller has to supply. Syntax and Engine failures carry their own text and become
// re.error.
PyErr to_py_err(const ReFailure& f, std::int64_t flags) {
    if (f.kind == ReFailure::Kind::BadFlags) return PyErr::unsupported(fmt::format("re flags {}", flags));
    return re_error(f.text);
}

PyErr str_required() { return PyErr::type("a str is required"); }

// Spans are byte offsets with an exclusive end, so {1, 4} gives three bytes. The subject must be
// the text that was searched: a start past its end makes substr throw.
std::string_view span_text(std::string_view subject, const ReSpan& s) {
    return subject.substr(s.start, s.end - s.start);
}

// A group's text, or `absent` when the group did not take part.
Value group_value(std::string_view subject, const std::optional<ReSpan>& span, const Value& absent) {
    // An empty match is not an absent group: a group that took part but matched nothing has start
    // == end and gives "", while an unset span gives `absent`.
    if (!span) return absent;
    return new_str(std::string(span_text(subject, *span)));
}

// The spans come by value so that callers can move them in. They are only offsets, so the match
// has to keep the subject too: Match methods cut their text from m.subject.
std::shared_ptr<const ReMatch> make_match(const RePattern& pattern, CaptureSet spans, const Value& subject) {
    auto m = std::make_shared<ReMatch>();
    m->spans = std::move(spans);
    m->group_names = pattern.group_names;
    m->subject = subject;
    return m;
}

// Character limits to byte offsets: pos clamped into the text, endpos the
// end of the text when absent.
std::pair<std::size_t, std::size_t> byte_limits(std::string_view subject, std::int64_t pos,
                                                std::optional<std::int64_t> endpos) {
    // A negative pos becomes 0 and one beyond the text becomes its size. In "héllo", pos 2 gives
    // byte 3, because é takes two bytes. The pair can come back reversed, as with pos 4 and endpos
    // 1, so callers must cope with end < start.
    std::size_t start = utf8_byte_offset(subject, pos);
    std::size_t end = endpos ? utf8_byte_offset(subject, *endpos) : subject.size();
    return {start, end};
}

// The group a Match method argument selects, or Index.
std::expected<std::size_t, PyErr> group_index(const ReMatch& m, const Value& g) {
    if (g.is_str()) {
        for (const auto& [name, index] : m.group_names)
            if (name == g.as_str()) return index;
        return std::unexpected(PyErr::index());
    }
    if (g.is_int()) {
        std::int64_t i = g.as_int();
        // Callers index m.spans with the result unchecked, so the bounds are settled here. Group 0
        // is the whole match and the last group is included: with two groups 0, 1 and 2 pass,
        // while 3 and -1 are Index errors.
        if (i >= 0 && static_cast<std::uint64_t>(i) <= m.group_count()) return static_cast<std::size_t>(i);
    }
    return std::unexpected(PyErr::index());
}

// ---- substitution templates ------------------------------------------------

std::size_t utf8_length_at(std::string_view s, std::size_t i) {
    // The byte is read without a bounds check, so i must lie inside s.
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character cut off by the end of the text counts only the bytes left, which keeps i plus
    // the result within s.
    return std::min(len, s.size() - i);
}

// "+12" or "12" within 64 bits; anything else is a name.
std::optional<std::uint64_t> group_number(std::string_view ref) {
    // from_chars takes no leading plus, so one is dropped first. In "++1" the second plus fails
    // the digit test, and the reference is treated as a name.
    if (!ref.empty() && ref.front() == '+') ref.remove_prefix(1);
    if (ref.empty()) return std::nullopt;
    for (char c : ref)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), n);
    // Twenty nines pass the digit test but do not fit 64 bits. from_chars then reports an error,
    // and the caller looks the digits up as a group name.
    if (ec != std::errc{} || end != ref.data() + ref.size()) return std::nullopt;
    return n;
}

// Appends one expansion of a template for one match.
std::expected<void, PyErr> expand_template(std::string_view tpl, const RePattern& pattern,
                                           std::string_view subject, const CaptureSet& groups,
                                           std::string& out) {
    // All three forms of reference, \1, \g<1> and \g<name>, end here, so the range check before
    // the index into `groups` exists once. A group that did not take part adds nothing and is no
    // error.
    auto insert_group = [&](std::uint64_t n) -> std::expected<void, PyErr> {
        if (n > pattern.group_count) return std::unexpected(re_error(fmt::format("invalid group reference {}", n)));
        const auto& span = groups[static_cast<std::size_t>(n)];
        if (span) out += span_text(subject, *span);
        return {};
    };
    std::size_t i = 0;
    while (i < tpl.size()) {
        char c = tpl[i];
        // Copying byte by byte keeps multi-byte characters whole, since no byte of a UTF-8
        // sequence beyond ASCII equals a backslash.
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A lone backslash at the end stands for itself. The test also guards the read of tpl[i +
        // 1] below.
        if (i + 1 == tpl.size()) {
            out += '\\';
            break;
        }
        char e = tpl[i + 1];
        if (e >= '0' && e <= '9') {
            std::uint64_t n = static_cast<std::uint64_t>(e - '0');
            std::size_t next = i + 2;
            // At most two digits are taken, and there is no retreat to one: with a single group,
            // \12 is an invalid reference to group 12, not group 1 followed by "2". That text is
            // written \g<1>2.
            if (next < tpl.size() && tpl[next] >= '0' && tpl[next] <= '9') {
                n = n * 10 + static_cast<std::uint64_t>(tpl[next] - '0');
                ++next;
            }
            if (auto r = insert_group(n); !r) return r;
            i = next;
            continue;
        }
        if (e == 'g') {
            std::size_t close = tpl.find('>', i + 1);
            if (close == std::string_view::npos) return std::unexpected(re_error("missing >"));
            // The character after "g" stands for "<"; the reference follows it.
            std::size_t ref_start = i + 2 < tpl.size() ? i + 2 + utf8_length_at(tpl, i + 2) : tpl.size();
            // "\g>" leaves no room for a name: read as the empty reference.
            std::string_view ref = ref_start <= close ? tpl.substr(ref_start, close - ref_start) : std::string_view{};
            // Numbers win over names. An empty reference is not a number and matches no name, so
            // it ends as an unknown group name.
            if (auto n = group_number(ref)) {
                if (auto r = insert_group(*n); !r) return r;
            } else {
                const std::pair<std::string, std::size_t>* found = nullptr;
                for (const auto& entry : pattern.group_names) {
                    if (entry.first == ref) {
                        found = &entry;
                        break;
                    }
                }
                if (found == nullptr) return std::unexpected(re_error(fmt::format("unknown group name '{}'", ref)));
                if (auto r = insert_group(found->second); !r) return r;
            }
            i = close + 1;
            continue;
        }
        switch (e) {
        case '\\': out += '\\'; break;
        case 'a': out += '\a'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        default:
            // An unknown letter after a backslash is an error. Other characters keep their
            // backslash, so "\." gives both characters.
            if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z'))
                return std::unexpected(re_error(fmt::format("bad escape \\{}", e)));
            out += '\\';
            out += e;  // a multi-byte character continues as plain text
            break;
        }
        i += 2;
    }
    return {};
}

// ---- argument decoding -----------------------------------------------------

struct SearchArgs {
    std::int64_t pos = 0;
    std::optional<std::int64_t> endpos;
};

// string, pos = 0, endpos = None; endpos only from exactly three arguments.
std::expected<SearchArgs, PyErr> search_args(std::span<const Value> args) {
    SearchArgs a;
    if (args.size() >= 2) {
        auto pos = py_to_i64(args[1]);
        if (!pos) return std::unexpected(pos.error());
        a.pos = *pos;
    }
    // None leaves endpos unset, which byte_limits reads as the end of the text.
    if (args.size() == 3 && !args[2].is_none()) {
        auto end = py_to_i64(args[2]);
        if (!end) return std::unexpected(end.error());
        a.endpos = *end;
    }
    return a;
}

bool is_match_method(std::string_view name) { return name == "match" || name == "search" || name == "fullmatch"; }

}  // namespace

std::string re_pattern_repr(const RePattern& p) { return fmt::format("re.compile({})", repr_str(p.source)); }

std::string re_match_repr(const ReMatch& m) {
    std::string_view subject = m.subject.as_str();
    // The dereference relies on group 0 being set, which the engine layer's search asserts before
    // it returns a match.
    const ReSpan whole = *m.spans[0];
    // Spans are shown in characters, not bytes: the first "l" of "héllo" sits at bytes {3, 4} and
    // prints as span=(2, 3).
    return fmt::format("<re.Match object; span=({}, {}), match={}>", utf8_char_index(subject, whole.start),
                       utf8_char_index(subject, whole.end), repr_str(span_text(subject, whole)));
}

std::expected<RePatternRef, PyErr> re_compile(std::string_view pattern, std::int64_t flags) {
    auto p = re_compile_cached(pattern, flags);
    // No RePattern exists after a failure, so the flags for the message come from the argument
    // instead of from pattern.flags.
    if (!p) return std::unexpected(to_py_err(p.error(), flags));
    return std::move(*p);
}

PyResult re_run_match(const RePattern& pattern, std::string_view method, const Value& subject,
                      std::int64_t pos, std::optional<std::int64_t> endpos) {
    if (!subject.is_str()) return std::unexpected(str_required());
    if (!is_match_method(method)) return std::unexpected(PyErr::unsupported(fmt::format("re.{}", method)));
    std::string_view text = subject.as_str();
    auto [start, end] = byte_limits(text, pos, endpos);
    // A reversed range cannot match, so pos 4 with endpos 1 gives None. Equal limits go on to the
    // engine, because a pattern may match the empty text there.
    if (end < start) return Value::none();
    // \A holds only at byte 0 of the subject, even if the search begins later, so the two programs
    // that start with it serve only start == 0. For a later start, "match" stays on the unanchored
    // program and its position is checked after the search.
    ReProgramKind kind = ReProgramKind::Unanchored;
    if (start == 0) {
        if (method == "match") kind = ReProgramKind::StartAnchored;
        if (method == "fullmatch") kind = ReProgramKind::FullyAnchored;
    } else if (method == "fullmatch") {
        // The \z in this program makes the engine backtrack until a match ends at `end`. With a|ab
        // over "xab" from 1, the alternative "a" is given up and "ab" is found.
        kind = ReProgramKind::EndAnchored;
    }
    auto found = re_search_bytes(pattern, kind, text, start, end);
    if (!found) return std::unexpected(to_py_err(found.error(), pattern.flags));
    if (!*found) return Value::none();
    // Away from the text start the programs are not anchored at `start`.
    if (start > 0 && method != "search" && (**found)[0]->start != start) return Value::none();
    return match_value(make_match(pattern, std::move(**found), subject));
}

std::expected<std::vector<CaptureSet>, PyErr> re_all_captures(const RePattern& pattern,
                                                              std::string_view subject) {
    auto all = re_all_captures_bytes(pattern, subject);
    if (!all) return std::unexpected(to_py_err(all.error(), pattern.flags));
    return std::move(*all);
}

PyResult py_re_findall(const RePattern& pattern, const Value& subject, std::int64_t pos,
                       std::optional<std::int64_t> endpos) {
    if (!subject.is_str()) return std::unexpected(str_required());
    std::string_view text = subject.as_str();
    auto [start, end] = byte_limits(text, pos, endpos);
    // A narrower range is passed as limits instead of as a cut subject. Lookbehind can then still
    // see the text before `start`, and the spans count from the start of `text` in both cases, as
    // group_value needs.
    auto found = start == 0 && end == text.size() ? re_all_captures_bytes(pattern, text)
                                                  : re_captures_between(pattern, text, start, end);
    if (!found) return std::unexpected(to_py_err(found.error(), pattern.flags));
    const Value empty = new_str(std::string());
    std::vector<Value> items;
    items.reserve(found->size());
    for (const CaptureSet& groups : *found) {
        // The shape of an item depends on the pattern's groups, not on what matched. Over "ab",
        // the pattern ab gives ["ab"], a(b) gives ["b"] and (a)(b) gives [("a", "b")]. An absent
        // group becomes "", where split gives None.
        if (pattern.group_count == 0) {
            items.push_back(group_value(text, groups[0], empty));
        } else if (pattern.group_count == 1) {
            items.push_back(group_value(text, groups[1], empty));
        } else {
            std::vector<Value> texts;
            texts.reserve(pattern.group_count);
            for (std::size_t g = 1; g <= pattern.group_count; ++g) texts.push_back(group_value(text, groups[g], empty));
            items.push_back(new_tuple(std::move(texts)));
        }
    }
    return new_list(std::move(items));
}

PyResult py_re_split(const RePattern& pattern, const Value& subject, std::int64_t maxsplit) {
    if (!subject.is_str()) return std::unexpected(str_required());
    std::string_view text = subject.as_str();
    auto found = re_all_captures_bytes(pattern, text);
    if (!found) return std::unexpected(to_py_err(found.error(), pattern.flags));
    std::vector<Value> pieces;
    std::size_t piece_start = 0;
    std::int64_t used = 0;
    for (const CaptureSet& groups : *found) {
        // A maxsplit of zero or less means no limit. It counts matches used, not items in the
        // list, which captured groups make longer.
        if (maxsplit >= 1 && used == maxsplit) break;
        ++used;
        const ReSpan whole = *groups[0];
        pieces.push_back(new_str(std::string(text.substr(piece_start, whole.start - piece_start))));
        // Captured separators go between the pieces: splitting "a,b" at (,) gives ["a", ",", "b"].
        for (std::size_t g = 1; g < groups.size(); ++g) pieces.push_back(group_value(text, groups[g], Value::none()));
        piece_start = whole.end;
    }
    // The tail is added even when it is empty, so "a," split at "," gives ["a", ""]. Without a
    // match the list holds the whole text.
    pieces.push_back(new_str(std::string(text.substr(piece_start))));
    return new_list(std::move(pieces));
}

PyResult py_re_sub(const RePattern& pattern, const Value& repl, const Value& subject, std::int64_t count) {
    if (!subject.is_str()) return std::unexpected(str_required());
    std::string_view text = subject.as_str();
    auto found = re_all_captures_bytes(pattern, text);
    if (!found) return std::unexpected(to_py_err(found.error(), pattern.flags));
    // The subject itself comes back when nothing matches. This happens before `repl` is looked at,
    // so a wrong type for it shows only when there is something to replace.
    if (found->empty()) return subject;
    std::string out;
    std::size_t done = 0;  // end of the last replaced match
    std::int64_t replaced = 0;
    for (CaptureSet& groups : *found) {
        if (count >= 1 && replaced == count) break;
        // This has to be a copy: the function branch moves `groups` into the match object, and
        // whole.end is still needed after that.
        const ReSpan whole = *groups[0];
        out += text.substr(done, whole.start - done);
        if (repl.is_str()) {
            // The template is read again for each match. On an error the partly built `out` is
            // discarded with it.
            if (auto r = expand_template(repl.as_str(), pattern, text, groups, out); !r)
                return std::unexpected(r.error());
        } else if (repl.is_function()) {
            const Value arg = match_value(make_match(pattern, std::move(groups), subject));
            PyResult r = repl.as_function().call(std::span<const Value>(&arg, 1));
            if (!r) return r;
            out += py_str(*r);
        } else {
            return std::unexpected(PyErr::type("repl must be a str or a function"));
        }
        // Text between matches is copied from `done`. Replacing "a" by "-" in "banana" with count
        // 1 writes "b-", sets done to 2, and the tail "nana" completes "b-nana".
        done = whole.end;
        ++replaced;
    }
    out += text.substr(done);
    return new_str(std::move(out));
}

PyResult py_pattern_method(const RePattern& pattern, std::string_view name, std::span<const Value> args) {
    const bool findall = name == "findall";
    if (is_match_method(name) || findall) {
        if (args.empty()) return std::unexpected(PyErr::type(fmt::format("{}()", name)));
        // Testing the subject before search_args makes a wrong subject win over a wrong pos or
        // endpos.
        if (!args[0].is_str()) return std::unexpected(str_required());
        auto a = search_args(args);
        if (!a) return std::unexpected(a.error());
        if (findall) return py_re_findall(pattern, args[0], a->pos, a->endpos);
        return re_run_match(pattern, name, args[0], a->pos, a->endpos);
    }
    if (name == "split") {
        if (args.empty()) return std::unexpected(PyErr::type("split()"));
        if (!args[0].is_str()) return std::unexpected(str_required());
        std::int64_t maxsplit = 0;
        if (args.size() >= 2) {
            auto n = py_to_i64(args[1]);
            if (!n) return std::unexpected(n.error());
            maxsplit = *n;
        }
        return py_re_split(pattern, args[0], maxsplit);
    }
    if (name == "sub") {
        if (args.size() < 2) return std::unexpected(PyErr::type("sub()"));
        // Here the subject is the second argument, after the replacement; in the other methods it
        // is the first.
        if (!args[1].is_str()) return std::unexpected(str_required());
        std::int64_t count = 0;
        if (args.size() == 3) {
            auto n = py_to_i64(args[2]);
            if (!n) return std::unexpected(n.error());
            count = *n;
        }
        return py_re_sub(pattern, args[0], args[1], count);
    }
    return std::unexpected(PyErr::unsupported(fmt::format("re.{}", name)));
}

PyResult re_match_group(const ReMatch& m, const Value& group) {
    auto g = group_index(m, group);
    if (!g) return std::unexpected(g.error());
    return group_value(m.subject.as_str(), m.spans[*g], Value::none());
}

PyResult py_match_method(const ReMatch& m, std::string_view name, std::span<const Value> args) {
    std::string_view text = m.subject.as_str();
    if (name == "group") {
        if (args.empty()) return group_value(text, m.spans[0], Value::none());
        if (args.size() == 1) return re_match_group(m, args[0]);
        // Two or more arguments give a tuple in argument order, repeats included. The first
        // reference that selects no group fails the whole call.
        std::vector<Value> items;
        items.reserve(args.size());
        for (const Value& a : args) {
            PyResult r = re_match_group(m, a);
            if (!r) return r;
            items.push_back(std::move(*r));
        }
        return new_tuple(std::move(items));
    }
    if (name == "groups") {
        const Value absent = args.empty() ? Value::none() : args[0];
        std::vector<Value> items;
        items.reserve(m.group_count());
        for (std::size_t g = 1; g <= m.group_count(); ++g) items.push_back(group_value(text, m.spans[g], absent));
        return new_tuple(std::move(items));
    }
    if (name == "groupdict") {
        const Value absent = args.empty() ? Value::none() : args[0];
        std::vector<ValuePair> pairs;
        pairs.reserve(m.group_names.size());
        // The pairs follow group order, because read_group_names sorts the names by group number.
        for (const auto& [group_name, index] : m.group_names)
            pairs.emplace_back(new_str(group_name), group_value(text, m.spans[index], absent));
        return new_dict(std::move(pairs));
    }
    if (name == "start" || name == "end" || name == "span") {
        std::size_t g = 0;
        if (!args.empty()) {
            auto index = group_index(m, args[0]);
            if (!index) return std::unexpected(index.error());
            g = *index;
        }
        const auto& span = m.spans[g];
        // -1 marks a group that did not take part. An empty match still has a real position, with
        // start equal to end.
        const std::int64_t start = span ? utf8_char_index(text, span->start) : -1;
        const std::int64_t end = span ? utf8_char_index(text, span->end) : -1;
        if (name == "start") return Value(start);
        if (name == "end") return Value(end);
        return new_tuple({Value(start), Value(end)});
    }
    return std::unexpected(PyErr::unsupported(fmt::format("Match.{}", name)));
}

PyResult py_re_call(std::string_view name, const Value& pattern, std::span<const Value> args,
                    std::int64_t flags) {
    // `flags` matters only for a str pattern; a compiled one keeps the flags it was built with.
    if (pattern.is_pattern()) {
        if (name == "compile") return pattern;
        return py_pattern_method(pattern.as_pattern(), name, args);
    }
    if (!pattern.is_str()) return std::unexpected(str_required());
    // Compilation comes before the method name is looked at, so a bad pattern is reported even if
    // the name is unsupported too.
    auto compiled = re_compile(pattern.as_str(), flags);
    if (!compiled) return std::unexpected(compiled.error());
    if (name == "compile") return pattern_value(*compiled);
    return py_pattern_method(**compiled, name, args);
}

}  // namespace vo
