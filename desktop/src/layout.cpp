#include "layout.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vo/printing.h"

namespace tembro {

Palette palette_for(bool dark) {
    if (dark)
        return {0x121117, 0x17161d, 0x1d1c25, 0x302e3b, 0xe8e6ef, 0xa09dac, 0xff5c93, 0x3dd69b, 0xff8a7a, 0x14131a};
    return {0xf5f4f8, 0xeeecf3, 0xffffff, 0xe0dee8, 0x1d1b26, 0x6b6878, 0xe0306f, 0x128a5e, 0xb43a2a, 0xfaf9fc};
}

ColumnPlacement centred_column(float available) {
    const float width = std::min(available - 14.0f, 1180.0f);
    return {width, std::max(0.0f, (available - width) / 2.0f)};
}

std::string label_text(std::string_view text) {
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        out += vo::text::shown_text(text.substr(from, end == std::string_view::npos ? end : end - from));
        if (end == std::string_view::npos) return out;
        out += '\n';
        from = end + 1;
    }
}

float steady_width(float available, bool scrollbar_shown, float scrollbar_size) {
    return scrollbar_shown ? available : available - scrollbar_size;
}

std::string fit_with_ellipsis(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width_of) {
    if (width_of(text) <= max_width) return std::string(text);
    static constexpr std::string_view kEllipsis = "\u2026";
    // Ends of whole characters; a longer start is never narrower.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    auto shown = [&](std::size_t end) {
        std::string_view start = text.substr(0, end);
        while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
        return std::string(start) + std::string(kEllipsis);
    };
    std::size_t lo = 0, hi = ends.size();  // ends[0, lo) fit; ends[hi, size) do not
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (width_of(shown(ends[mid])) <= max_width)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? std::string(kEllipsis) : shown(ends[lo - 1]);
}

namespace {

enum class AtomKind { Word, Blank, LineFeed };
struct Atom {
    std::size_t run;
    std::string_view text;
    AtomKind kind;
};

AtomKind kind_of(char c) {
    if (c == ' ') return AtomKind::Blank;
    if (c == '\n') return AtomKind::LineFeed;
    return AtomKind::Word;
}

// Each run cut into words, runs of blanks and single line feeds.
std::vector<Atom> atoms_of(const std::vector<TextRun>& runs) {
    std::vector<Atom> atoms;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string_view text = runs[r].text;
        std::size_t i = 0;
        while (i < text.size()) {
            const AtomKind kind = kind_of(text[i]);
            std::size_t j = i + 1;
            if (kind != AtomKind::LineFeed)
                while (j < text.size() && kind_of(text[j]) == kind) ++j;
            atoms.push_back({r, text.substr(i, j - i), kind});
            i = j;
        }
    }
    return atoms;
}

// The end of the longest start of `text` (whole characters) no wider than
// `room`; at least one character when `at_least_one`.
std::size_t fitting_end(std::string_view text, float room, bool at_least_one,
                        const std::function<float(std::string_view)>& width_of) {
    std::vector<std::size_t> ends;  // of whole characters; a longer start is never narrower
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    std::size_t lo = 0, hi = ends.size();  // ends[0, lo) fit; ends[hi, size) do not
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (width_of(text.substr(0, ends[mid])) <= room)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return at_least_one && !ends.empty() ? ends[0] : 0;
    return ends[lo - 1];
}

}  // namespace

std::vector<WrappedLine> wrap_runs(const std::vector<TextRun>& runs, float width) {
    const std::vector<Atom> atoms = atoms_of(runs);
    std::vector<WrappedLine> lines(1);
    float x = 0.0f;
    bool has_word = false;  // on the current line
    std::vector<const Atom*> blanks;  // waiting for the next word: kept unless the line breaks there
    auto place = [&](std::size_t run, std::string_view text) {
        lines.back().push_back({run, text, x});
        x += runs[run].width_of(text);
    };
    auto new_line = [&] {
        lines.emplace_back();
        x = 0.0f;
        has_word = false;
        blanks.clear();
    };
    std::size_t i = 0;
    while (i < atoms.size()) {
        if (atoms[i].kind == AtomKind::LineFeed) {
            new_line();
            ++i;
            continue;
        }
        if (atoms[i].kind == AtomKind::Blank) {
            blanks.push_back(&atoms[i]);
            ++i;
            continue;
        }
        // Words of several runs with no blank between them stay together.
        std::size_t end = i;
        float word_width = 0.0f;
        for (; end < atoms.size() && atoms[end].kind == AtomKind::Word; ++end)
            word_width += runs[atoms[end].run].width_of(atoms[end].text);
        float blank_width = 0.0f;
        for (const Atom* b : blanks) blank_width += runs[b->run].width_of(b->text);
        if (width > 0.0f && has_word && x + blank_width + word_width > width) new_line();
        for (const Atom* b : blanks) place(b->run, b->text);
        blanks.clear();
        has_word = true;
        const bool too_wide = width > 0.0f && x + word_width > width;
        for (; i < end; ++i) {
            std::string_view rest = atoms[i].text;
            const auto& width_of = runs[atoms[i].run].width_of;
            while (too_wide && !rest.empty() && x + width_of(rest) > width) {
                const bool line_empty = lines.back().empty();
                const std::size_t cut = fitting_end(rest, width - x, line_empty, width_of);
                if (cut > 0) place(atoms[i].run, rest.substr(0, cut));
                rest.remove_prefix(cut);
                if (!rest.empty()) {
                    new_line();
                    has_word = true;
                }
            }
            if (!rest.empty()) place(atoms[i].run, rest);
        }
    }
    for (const Atom* b : blanks) place(b->run, b->text);
    return lines;
}

std::vector<std::string_view> wrap_text(std::string_view text, float width,
                                        const std::function<float(std::string_view)>& width_of) {
    std::vector<std::string_view> out;
    for (const WrappedLine& line : wrap_runs({{text, width_of}}, width)) {
        if (line.empty()) {
            out.emplace_back();
            continue;
        }
        const char* first = line.front().text.data();
        const char* last = line.back().text.data() + line.back().text.size();
        out.emplace_back(first, static_cast<std::size_t>(last - first));
    }
    return out;
}

namespace {
int columns(float available, float per) { return std::clamp(static_cast<int>(std::floor(available / per)), 1, 3); }
}  // namespace

int form_columns(float available) { return columns(available, 330.0f); }
int topic_columns(float available) { return columns(available, 360.0f); }
int figures_per_row(float available) { return available >= 900.0f ? 2 : 1; }

int hit_highlight_channel(int channel, bool dark) {
    const double f = dark ? 0.22 : 0.1;
    return std::clamp(static_cast<int>(std::floor(channel * f + 0.5)), 0, 255);
}

DisplaySize figure_display_size(float available, std::uint32_t pixel_width, std::uint32_t pixel_height, double scale) {
    if (pixel_width == 0 || !(scale > 0)) return {0.0f, 0.0f};
    const float w = static_cast<float>(pixel_width);
    // Whole points, so that an image drawn at the size shown lands on whole pixels.
    const float x = std::floor(std::min(available, static_cast<float>(w / scale * 1.6)));
    return {x, std::round(x * static_cast<float>(pixel_height) / w)};
}

double figure_scale_for(float shown_width, float pixels_per_point, std::uint32_t pixel_width, double scale) {
    if (pixel_width == 0 || !(shown_width > 0) || !(pixels_per_point > 0)) return scale;
    return static_cast<double>(shown_width) * pixels_per_point * scale / pixel_width;
}

std::string_view outcome_label(std::string_view outcome) {
    if (outcome == "SOLVED") return "Answer";
    if (outcome == "NO_SOLUTION") return "No admissible answer";
    if (outcome == "UNRECOGNIZED_FORMAT") return "Not understood";
    if (outcome == "AMBIGUOUS") return "More than one reading";
    if (outcome == "OUT_OF_SCOPE") return "Outside this model";
    if (outcome == "MISSING_INPUT") return "A value is missing";
    if (outcome == "INVALID_INPUT") return "An input cannot be used";
    return "Not computed";
}

namespace {

bool word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Where `name` first stands in `text` as a whole word, or npos.
std::size_t find_word(std::string_view text, std::string_view name) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !word_character(text[at - 1])) && (end == text.size() || !word_character(text[end])))
            return at;
    }
    return std::string_view::npos;
}

// Whether a clause of a refusal is about the one input `name`, in one of the
// forms the engine and the procedures write: "R1: ...", "R1='x' is not a
// number", "cannot read R1='x': ...", "R1 is a resistance: its unit ...",
// "R1 cannot be read: ...", "R1 = -3 violates ...", "the resistance (R1)
// must be ..., but it was given as ...", and a procedure's "R1 must be ..."
// or "the gain K must be ..." that names no other input of the form.
bool clause_about(std::string_view clause, std::string_view name, const InputForm& form) {
    const auto after = [&](std::string_view lead) -> std::optional<std::string_view> {
        if (!clause.starts_with(lead) || !clause.substr(lead.size()).starts_with(name)) return std::nullopt;
        return clause.substr(lead.size() + name.size());
    };
    if (const auto rest = after("cannot read "); rest && rest->starts_with('=')) return true;
    if (const auto rest = after("")) {
        for (const std::string_view form_of_one : {":", "=", " = ", " is ", " cannot be read"})
            if (rest->starts_with(form_of_one)) return true;
    }
    if (clause.find(fmt::format("({}) must be ", name)) != std::string_view::npos &&
        clause.find(", but it was given as ") != std::string_view::npos)
        return true;
    const std::size_t at = find_word(clause, name);
    if (at == std::string_view::npos || !clause.substr(at + name.size()).starts_with(" must be ")) return false;
    return std::none_of(form.rows.begin(), form.rows.end(), [&](const InputRow& row) {
        return row.symbol != name && find_word(clause, row.symbol) != std::string_view::npos;
    });
}

// "'Rx' is not an input of ...": an input the capability does not have.
bool names_an_unknown_input(std::string_view clause) {
    if (!clause.starts_with('\'')) return false;
    const std::size_t close = clause.find('\'', 1);
    return close != std::string_view::npos && clause.substr(close + 1).starts_with(" is not an input of ");
}

bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A word folded so that the noun of a part and of its quantity meet:
// "resistors" and "resistance" both give "resist", "amplitudes" "amplitude".
std::string stem(std::string word) {
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const std::string_view ending : {"ances", "ance", "ors", "or"})
        if (word.size() > ending.size() + 2 && word.ends_with(ending))
            return word.substr(0, word.size() - ending.size());
    if (word.size() > 3 && word.ends_with('s') && !word.ends_with("ss")) word.pop_back();
    return word;
}

// The stems of the words of a text, split at anything but a letter or digit.
std::vector<std::string> stems_of(std::string_view text) {
    std::vector<std::string> stems;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !letter_or_digit(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && letter_or_digit(text[end]))
            ++end;
        if (end > at) stems.push_back(stem(std::string(text.substr(at, end - at))));
        at = end;
    }
    return stems;
}

// The words that join a noun phrase to what qualifies it, and the articles before it.
bool joining_word(std::string_view word) {
    static constexpr std::string_view kJoining[] = {"in",     "of", "at",  "after", "from", "to",   "about", "between",
                                                    "around", "on", "per", "by",    "for",  "with", "when"};
    return std::find(std::begin(kJoining), std::end(kJoining), word) != std::end(kJoining);
}
bool article(std::string_view word) { return word == "the" || word == "a" || word == "an"; }

void append_word(std::string& phrase, std::string_view word) {
    if (!phrase.empty()) phrase += ' ';
    phrase += word;
}

// The noun phrase an input's meaning starts with, the text in brackets left
// out: "angular frequency" of "angular frequency in rad/s", "present power
// factor" of "present (lagging) power factor".
std::string head_of(std::string_view meaning) {
    std::string plain;
    int depth = 0;
    for (const char c : meaning) {
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0)
            plain += c;
    }
    plain = plain.substr(0, plain.find_first_of(":,;"));
    std::string head;
    std::size_t at = 0;
    while (at < plain.size()) {
        while (at < plain.size() && plain[at] == ' ')
            ++at;
        const std::size_t end = std::min(plain.find(' ', at), plain.size());
        const std::string_view word = std::string_view(plain).substr(at, end - at);
        if (joining_word(word)) break;
        if (!word.empty() && !(head.empty() && article(word))) append_word(head, word);
        at = end;
    }
    return head;
}

bool ends_with_words(const std::vector<std::string>& words, const std::vector<std::string>& tail) {
    return !tail.empty() && tail.size() <= words.size() && std::equal(tail.rbegin(), tail.rend(), words.rbegin());
}

// A clause that says what one thing must be or is: "the damping ratio must
// be ...", "every capacitor must be ...", "the expression is empty", and
// "give at least two capacitors", which asks for more of them.
struct Statement {
    std::string subject;
    std::string_view rest;  // what follows the verb
    bool requirement;       // "must" or "give": a demand on the thing named
};

std::optional<Statement> statement_of(std::string_view clause) {
    if (clause.starts_with("give at least two "))
        return Statement{std::string(clause.substr(18, clause.find_first_of(".;:", 18) - 18)), {}, true};
    static constexpr std::string_view kVerbs[] = {"must", "needs", "is", "are", "has", "ends"};
    std::string subject;
    std::size_t at = 0;
    for (int words = 0; at < clause.size() && words < 6; ++words) {
        const std::size_t end = std::min(clause.find(' ', at), clause.size());
        const std::string_view word = clause.substr(at, end - at);
        if (std::find(std::begin(kVerbs), std::end(kVerbs), word) != std::end(kVerbs)) {
            if (subject.empty() || end == clause.size()) return std::nullopt;
            return Statement{subject, clause.substr(end + 1), word == "must"};
        }
        const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return letter_or_digit(c) || c == '-' || c == '\'';
        });
        if (!plain || word == "and" || word == "or") return std::nullopt;
        const bool determiner = word == "the" || word == "every" || word == "each" || word == "a" || word == "an";
        if (!(subject.empty() && determiner)) append_word(subject, word);
        at = end + 1;
    }
    return std::nullopt;
}

// A word of a refusal and the input it stands for.
struct WordForInput {
    std::string_view word;
    std::string_view symbol;
};
// What a refusal calls some inputs by what they hold rather than by their
// meanings: the circuit is the one its netlist describes.
constexpr WordForInput kHeldThings[] = {{"circuit", "netlist"}};
// The inputs that bound what a word counts: a minterm's number runs from 0
// to 2 to the power of the variables, less one.
constexpr WordForInput kCountedBy[] = {{"minterm", "variables"}};

bool has_stem(const std::vector<std::string>& stems, std::string_view word) {
    return std::find(stems.begin(), stems.end(), stem(std::string(word))) != stems.end();
}

// The inputs a statement names by its meaning, as one thing: the one whose
// meaning's noun phrase ends as the subject does ("the frequency" for
// "angular frequency"), failing that the other way round ("the Boolean
// expression" for "the expression");
// for a requirement, failing that, the one whose meaning shares the most
// words with the subject ("the friction coefficient" for "viscous friction");
// failing that, the input the subject's thing is held in ("the circuit" of
// a netlist), or every input whose noun is the subject's own, one of which a
// singular subject names ("the Boolean expression" of a first and a second
// expression). None when no input fits, or when several fit by the whole
// subject or by shared words, or by the noun of a plural subject.
std::optional<std::vector<std::size_t>> inputs_named(const Statement& s, const std::vector<std::size_t>& rows,
                                                     const InputForm& form) {
    const std::vector<std::string> subject = stems_of(s.subject);
    std::vector<std::size_t> fits;
    for (const bool subject_last : {true, false}) {
        for (const std::size_t i : rows) {
            const std::vector<std::string> head = stems_of(head_of(form.rows[i].meaning));
            if (subject_last ? ends_with_words(head, subject) : ends_with_words(subject, head)) fits.push_back(i);
        }
        if (!fits.empty()) break;
    }
    if (fits.empty() && s.requirement) {
        std::size_t most = 0;
        for (const std::size_t i : rows) {
            const std::vector<std::string> meaning = stems_of(form.rows[i].meaning);
            const auto shared =
                static_cast<std::size_t>(std::count_if(subject.begin(), subject.end(), [&](const std::string& w) {
                    return !article(w) && !joining_word(w) &&
                           std::find(meaning.begin(), meaning.end(), w) != meaning.end();
                }));
            if (shared == 0 || shared < most) continue;
            if (shared > most) fits.clear();
            most = shared;
            fits.push_back(i);
        }
    }
    if (fits.size() == 1) return fits;
    if (!fits.empty() || subject.empty()) return std::nullopt;
    for (const WordForInput& held : kHeldThings)
        if (subject.size() == 1 && subject.front() == stem(std::string(held.word)))
            for (const std::size_t i : rows)
                if (form.rows[i].symbol == held.symbol) return std::vector<std::size_t>{i};
    const std::string_view last_word = std::string_view(s.subject).substr(s.subject.rfind(' ') + 1);
    if (last_word.ends_with('s') && !last_word.ends_with("ss")) return std::nullopt;
    for (const std::size_t i : rows) {
        const std::vector<std::string> head = stems_of(head_of(form.rows[i].meaning));
        if (!head.empty() && head.back() == subject.back()) fits.push_back(i);
    }
    if (fits.empty()) return std::nullopt;
    return fits;
}

// Whether the rest of a statement brings in something besides its subject:
// a second demand, a comparison, another input by its name or its meaning,
// or the input that bounds what the subject counts.
bool weighs_others(const Statement& s, const std::vector<std::size_t>& named, const std::vector<std::size_t>& rows,
                   const InputForm& form) {
    const std::string_view rest = s.rest;
    if (rest.find(" must ") != std::string_view::npos || rest.find(" than ") != std::string_view::npos) return true;
    const std::vector<std::string> subject = stems_of(s.subject);
    for (const WordForInput& counted : kCountedBy)
        if (has_stem(subject, counted.word) && std::any_of(rows.begin(), rows.end(), [&](std::size_t i) {
                return form.rows[i].symbol == counted.symbol;
            }))
            return true;
    std::string lower(rest);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::any_of(rows.begin(), rows.end(), [&](std::size_t i) {
        if (std::find(named.begin(), named.end(), i) != named.end()) return false;
        const InputRow& row = form.rows[i];
        const std::string head = head_of(row.meaning);
        return find_word(rest, row.symbol) != std::string_view::npos ||
               (!head.empty() && find_word(lower, "the " + head) != std::string_view::npos);
    });
}

// The texts a refusal quotes: 'R1' in "element 'R1': ...", not the
// apostrophe of "two's".
std::vector<std::string_view> quoted_texts(std::string_view text) {
    std::vector<std::string_view> quoted;
    for (std::size_t open = text.find('\''); open != std::string_view::npos; open = text.find('\'', open + 1)) {
        if (open > 0 && text[open - 1] != ' ' && text[open - 1] != '(') continue;
        const std::size_t close = text.find('\'', open + 1);
        if (close == std::string_view::npos) break;
        if (close + 1 < text.size() && letter_or_digit(text[close + 1])) continue;
        if (close > open + 1) quoted.push_back(text.substr(open + 1, close - open - 1));
        open = close;
    }
    return quoted;
}

// Whether what a refusal quotes stands in the value of one input alone.
bool quotes_one_value(std::string_view message, const std::vector<std::size_t>& rows, const InputForm& form) {
    std::optional<std::size_t> holder;
    for (const std::string_view quote : quoted_texts(message))
        for (const std::size_t i : rows) {
            if (form.rows[i].value.find(quote) == std::string::npos) continue;
            if (holder && *holder != i) return false;
            holder = i;
        }
    return holder.has_value();
}

// Whether a clause starts with an input's symbol made plural ("values up to
// 2^53 - 1 are supported" of the input "value") and names no other input.
bool starts_with_plural_symbol(std::string_view clause, const std::vector<std::size_t>& rows, const InputForm& form) {
    const std::string_view first = clause.substr(0, clause.find(' '));
    if (first.size() < 2 || !first.ends_with('s')) return false;
    const std::string_view singular = first.substr(0, first.size() - 1);
    const auto symbol_is = [&](std::size_t i, std::string_view name) { return form.rows[i].symbol == name; };
    if (std::none_of(rows.begin(), rows.end(), [&](std::size_t i) { return symbol_is(i, singular); })) return false;
    return std::none_of(rows.begin(), rows.end(), [&](std::size_t i) {
        return !symbol_is(i, singular) && find_word(clause, form.rows[i].symbol) != std::string_view::npos;
    });
}

// Whether a statement's subject is a name that one input alone gives a
// value to: "A must be 0 or 1" beside the values "A=1, B=0".
bool names_an_entry_of_one_value(const Statement& s, const std::vector<std::size_t>& rows, const InputForm& form) {
    if (s.subject.empty() || s.subject.find(' ') != std::string::npos) return false;
    const auto gives = [&](std::size_t i) {
        const std::string_view value = form.rows[i].value;
        for (std::size_t at = find_word(value, s.subject); at != std::string_view::npos;) {
            const std::size_t after = value.find_first_not_of(' ', at + s.subject.size());
            if (after != std::string_view::npos && value[after] == '=') return true;
            const std::size_t next = find_word(value.substr(at + 1), s.subject);
            at = next == std::string_view::npos ? next : at + 1 + next;
        }
        return false;
    };
    return std::count_if(rows.begin(), rows.end(), gives) == 1;
}

}  // namespace

std::string_view outcome_heading(std::string_view outcome, std::string_view message, const InputForm& form) {
    // A value below the doubles is within the model: only its number is too
    // small for the doubles to hold.
    if (outcome == "OUT_OF_SCOPE" && message.find(" is below the smallest normal double") != std::string_view::npos)
        return kBelowDoublesHeading;
    if (outcome != "INVALID_INPUT") return outcome_label(outcome);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < form.rows.size(); ++i)
        if (!form.rows[i].symbol.empty() && !(form.target && form.rows[i].symbol == *form.target)) rows.push_back(i);
    // A form of one input can only be refused for that input.
    if (rows.size() == 1 || quotes_one_value(message, rows, form)) return outcome_label(outcome);
    const auto about_one = [&](std::string_view clause) {
        if (names_an_unknown_input(clause)) return true;
        if (std::any_of(rows.begin(), rows.end(),
                        [&](std::size_t i) { return clause_about(clause, form.rows[i].symbol, form); }))
            return true;
        if (starts_with_plural_symbol(clause, rows, form)) return true;
        const std::optional<Statement> statement = statement_of(clause);
        if (!statement) return false;
        if (names_an_entry_of_one_value(*statement, rows, form)) return true;
        const std::optional<std::vector<std::size_t>> named = inputs_named(*statement, rows, form);
        return named && !weighs_others(*statement, *named, rows, form);
    };
    // The engine writes a clause alone or after the capability's name and
    // ": ", and a name may hold ": " itself.
    if (about_one(message)) return outcome_label(outcome);
    for (std::size_t colon = message.find(": "); colon != std::string_view::npos; colon = message.find(": ", colon + 2))
        if (about_one(message.substr(colon + 2))) return outcome_label(outcome);
    return "These inputs cannot be used";
}

std::string elapsed_text(double ms) {
    if (ms < 1.0) return fmt::format("{:.2f} ms", ms);
    if (ms < 100.0) return fmt::format("{:.1f} ms", ms);
    return fmt::format("{:.0f} ms", ms);
}

std::string clipped_display(std::string_view display) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < display.size(); ++i) {
        if ((static_cast<unsigned char>(display[i]) & 0xC0) == 0x80) continue;
        if (chars == 1500) return std::string(display.substr(0, i)) + " \u2026";
        ++chars;
    }
    return std::string(display);
}

std::string copy_text(const ResultRow& row) {
    // A row left out below the doubles copies the sentence that says so, its unit inside it.
    if (row.left_out || row.unit.empty()) return row.exact;
    return row.exact + " " + row.unit;
}

std::string group_thousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t from_end = digits.size() - i;
        if (i > 0 && from_end % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::vector<std::size_t> visible_rows(const InputForm& form) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < form.rows.size(); ++i)
        if (!form.target || form.rows[i].symbol != *form.target) out.push_back(i);
    return out;
}

bool takes_unit(const InputRow& row) { return !row.kind_unit.empty() && row.kind_unit != "1"; }

std::string form_help(const InputForm& form) {
    if (form.solve_for)
        return "Choose the quantity to find, fill in the others (any unit of the right kind), then press Compute.";
    // Only a form that still holds its worked example says so.
    const bool example = form.target == form.example_target &&
                         std::all_of(form.rows.begin(), form.rows.end(), [](const InputRow& r) {
                             return r.value == r.example_value && r.unit == r.example_unit;
                         });
    return example ? "Fill in the inputs (prefilled with a worked example), then press Compute."
                   : "Fill in the inputs, then press Compute.";
}

std::string target_shown_text(const InputForm& form) {
    if (!form.target || form.target->empty()) return {};
    for (const InputRow& row : form.rows)
        if (row.symbol == *form.target) return vo::text::shown_text(fmt::format("{} \u2014 {}", row.symbol, row.meaning));
    return vo::text::shown_text(*form.target);
}

std::string choice_shown_text(const InputRow& row) {
    if (!row.value.empty()) return vo::text::shown_text(row.value);
    return row.required ? "\u2014 choose \u2014" : "\u2014 default \u2014";
}

std::string value_hint(const InputRow& row) {
    if (row.input_type == vo::InputType::Vector) return "e.g. 1, 2, 3";
    if (row.input_type == vo::InputType::Matrix) return "e.g. [[1, 2], [3, 4]]";
    return row.required || row.needed ? std::string() : "leave empty for the default";
}

std::string_view figures_heading(bool earlier_inputs) {
    return earlier_inputs ? "Figures for the earlier inputs" : "Figures for these inputs";
}

std::string input_caption(const InputRow& row) {
    if (row.required) return row.meaning;
    return row.meaning + (row.needed ? " (needed: the question gives it)" : " (optional)");
}

namespace {
// Their documented questions state values with units and are read and
// answered in full; the last is short enough for the narrowest window.
constexpr std::string_view kHintCapabilities[] = {"inductor_energy", "resistor_network", "polar_to_rectangular"};
}  // namespace

std::vector<std::string> ask_hint_questions(const ModelIndex* index) {
    std::vector<std::string> questions;
    for (const std::string_view key : kHintCapabilities)
        if (const CapData* data = index ? index->find_cap(key) : nullptr; data && !data->question.empty())
            questions.push_back(data->question);
    return questions;
}

std::string ask_hint(const ModelIndex* index, float room, const std::function<float(std::string_view)>& width_of) {
    const std::vector<std::string> questions = ask_hint_questions(index);
    if (questions.empty()) return "Ask in words";
    for (const std::string_view lead : {"Ask in words, e.g. ", "e.g. "})
        for (const std::string& q : questions) {
            std::string hint = fmt::format("{}{}", lead, q);
            if (width_of(hint) <= room) return hint;
        }
    return fmt::format("e.g. {}", questions.back());
}

namespace {
std::size_t total_rows(const Catalogue& cat) {
    std::size_t total = 0;
    for (const IndexModel& m : cat) total += row_count(m);
    return total;
}
}  // namespace

std::string about_size_line(const Catalogue& cat) {
    if (cat.size() == 1)
        return fmt::format("{} capabilities in {} topics (model version {}). ", group_thousands(total_rows(cat)),
                           cat[0].topics.size(), cat[0].version) +
               "The maker offers the app with every model on its website.";
    return fmt::format("{} models, {} capabilities.", cat.size(), group_thousands(total_rows(cat)));
}

std::string model_count_line(const IndexModel& model) {
    return fmt::format("{} capabilities in {} topics \u00b7 version {}", row_count(model), model.topics.size(),
                       model.version);
}

std::string overview_link_text(const IndexModel& model) {
    return fmt::format("Overview \u00b7 {} capabilities", row_count(model));
}

std::string header_model_line(const Catalogue& cat, std::string_view model_id, std::string_view topic) {
    const IndexModel* model = find_model(cat, model_id);
    const std::string name = model ? model->display : std::string(model_id);
    return upper_ascii(fmt::format("{} \u00b7 {}", name, topic));
}

namespace {
// The gap between a text box and its tooltip, and the least room kept
// between a tooltip and the window's edges.
constexpr float kTooltipGap = 4.0f;
constexpr float kTooltipMargin = 4.0f;
constexpr float kScrollLine = 40.0f;
}  // namespace

WindowPlacement first_window_placement(const DisplayArea& usable, const FrameBorders& borders) {
    const int room_width = std::max(usable.width - borders.left - borders.right, 1);
    const int room_height = std::max(usable.height - borders.top - borders.bottom, 1);
    WindowPlacement p{};
    p.width = std::min(kWindowWidth, room_width);
    p.height = std::min(kWindowHeight, room_height);
    p.x = usable.x + borders.left + (room_width - p.width) / 2;
    p.y = usable.y + borders.top + (room_height - p.height) / 2;
    p.min_width = std::min(kMinimumWidth, p.width);
    p.min_height = std::min(kMinimumHeight, p.height);
    return p;
}

ScreenPoint box_tooltip_position(const ScreenRect& box, float width, float height, const ScreenRect& window) {
    const float farthest_x = window.right - kTooltipMargin - width;
    const float x = std::max(std::min(box.left, farthest_x), window.left + kTooltipMargin);
    const float above = box.top - kTooltipGap - height;
    const float y = above >= window.top + kTooltipMargin ? above : box.bottom + kTooltipGap;
    return {x, std::max(y, window.top)};
}

float tooltip_wrap_position(float font_size, float window_width, float padding) {
    const float room = window_width - 2.0f * kTooltipMargin - padding;
    return std::max(1.0f, std::min(font_size * 40.0f, room));
}

PageScroll scroll_by_keys(PageScroll at, const ScrollRange& range, const PageKeys& keys) {
    const float page = std::max(kScrollLine, range.view_height - kScrollLine);
    float dy = 0.0f;
    if (keys.down) dy += kScrollLine;
    if (keys.up) dy -= kScrollLine;
    if (keys.page_down) dy += page;
    if (keys.page_up) dy -= page;
    float dx = 0.0f;
    if (keys.right) dx += kScrollLine;
    if (keys.left) dx -= kScrollLine;
    float y = at.y + dy;
    if (keys.home) y = 0.0f;
    if (keys.end) y = range.max.y;
    const float max_x = std::max(range.max.x, 0.0f);
    const float max_y = std::max(range.max.y, 0.0f);
    return {std::clamp(at.x + dx, 0.0f, max_x), std::clamp(y, 0.0f, max_y)};
}

std::optional<std::size_t> next_stop(std::size_t count, std::optional<std::size_t> current, bool backward) {
    if (count == 0) return std::nullopt;
    if (!current || *current >= count) return backward ? count - 1 : 0;
    if (backward) return *current == 0 ? count - 1 : *current - 1;
    return *current + 1 == count ? 0 : *current + 1;
}

std::optional<std::size_t> stop_index(const std::vector<TabStop>& stops, std::uint32_t id) {
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].id == id) return i;
    return std::nullopt;
}

bool shows_no_figure_label(bool has_figures, const ResultView* result, bool busy) {
    return !has_figures && result && result->solved && !busy;
}

}  // namespace tembro
