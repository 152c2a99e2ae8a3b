// Input coercion by declared type, and the display texts of input values.
#include "vo/coerce.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "vo/printing.h"
#include "vo/text.h"
#include "vo/typed_number.h"
#include "vo/units.h"
#include "vo/num.h"
#include "vo/pyvalue.h"

namespace vo {
namespace {

using Items = std::vector<InputValue>;
using Failure = std::unexpected<CoerceFailure>;

Failure fail(std::string message) { return Failure(CoerceFailure{std::move(message)}); }

// The refusal of a number below the normal doubles, naming the input and the
// value as given, in `unit` when it was measured in one.
std::string below_doubles_message(std::string_view name, const InputValue& value, std::string_view unit) {
    return below_normal_doubles(fmt::format("{}: {}", name, input_value_repr(value)), unit);
}

// The number text of a value as given: empty for a double or an integer.
std::string_view typed_text(const InputValue& value) {
    if (value.is_text()) return value.as_text();
    if (!value.is_json()) return {};
    const Json& j = value.as_json();
    if (j.is_string()) return j.as_string();
    if (j.is_number()) return j.number_text();
    return {};
}
Failure fail_shape() { return Failure(CoerceFailure{std::nullopt}); }

}  // namespace

std::string hidden_character_note(const InputValue& value, std::string_view what) {
    const auto c = text::first_hidden_character(typed_text(value));
    if (!c) return {};
    return fmt::format(" (it holds {}, which {} cannot hold)", text::code_point_name(*c), what);
}

namespace {

// Whether a value that read as not finite was typed as a number, digits and
// not the words "inf" or "nan": then it lies past the largest double.
bool typed_past_doubles(const InputValue& value) {
    for (const char c : typed_text(value)) {
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return false;
        if (c >= '0' && c <= '9') return true;
    }
    return false;
}

// The refusal of a number that is not finite, naming the input and the value
// as given: past the largest double when it was typed as digits.
std::string not_finite_message(std::string_view name, const InputValue& value) {
    const std::string what = fmt::format("{}: {}", name, input_value_repr(value));
    return typed_past_doubles(value) ? beyond_largest_double(what) : what + " is not a finite number";
}

const char* bool_repr(bool b) { return b ? "True" : "False"; }

std::string number_text_repr(std::string_view t) {
    if (const auto i = text::json_number_to_i64(t)) return std::to_string(*i);
    const double d = text::json_number_to_double(t);
    // A number past the doubles is shown as written, never as "inf".
    return std::isfinite(d) ? float_repr(d) : std::string(t);
}

// Each scalar of a text as its own Text item ("123" is the row 1, 2, 3).
Items scalar_items(std::string_view s) {
    Items out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        text::next_scalar(s, i);
        out.push_back(InputValue::text(std::string(s.substr(start, i - start))));
    }
    return out;
}

// "[1, 2, 3]", "1 2 3", "1;2;3": one pair of brackets dropped, split at
// white space, "," and ";". Each piece is a run of the text between
// separators, handed out one at a time. A "," or ";" with no entry before it
// since the start or the last such mark, or none after it, stands for an
// empty entry: the pieces stop there and say so, as an entry is never dropped.
// In a text that parts its entries with "," or ";", a blank stands only
// beside a mark: one inside an entry ("2 20" in "100, 2 20, 330") is a typo,
// as it is not known which number was meant. The first such entry is kept for
// a refusal once every piece has been read.
struct VectorPieces {
    std::string_view s;
    std::size_t i = 0;
    bool seen = false;  // an entry has been handed out
    bool mark = false;  // a "," or ";" since the last entry
    bool marked = false;  // the text parts its entries with "," or ";"
    bool empty_entry = false;
    std::optional<std::string_view> blank_entry;  // an entry with a blank inside

    explicit VectorPieces(std::string_view text) : s(text::trim(text)) {
        if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
        marked = s.find_first_of(",;") != std::string_view::npos;
    }

    static bool separates(char32_t c) { return c == ',' || c == ';' || text::is_white_space(c); }
    std::optional<std::string_view> next() {
        while (i < s.size()) {
            std::size_t after = i;
            const char32_t c = text::next_scalar(s, after);
            if (c == ',' || c == ';') {
                if (mark || !seen) {
                    empty_entry = true;
                    return std::nullopt;
                }
                mark = true;
                i = after;
                continue;
            }
            if (text::is_white_space(c)) {
                i = after;
                continue;
            }
            const std::size_t start = i;
            while (i < s.size()) {
                std::size_t next_i = i;
                if (separates(text::next_scalar(s, next_i))) break;
                i = next_i;
            }
            if (marked && !blank_entry) note_blank_after(start);
            seen = true;
            mark = false;
            return s.substr(start, i - start);
        }
        empty_entry = empty_entry || mark;
        return std::nullopt;
    }
    // Keeps the entry whole up to its mark when the blanks after the piece
    // that starts at `start` end at neither a mark nor the end.
    void note_blank_after(std::size_t start) {
        for (std::size_t k = i; k < s.size();) {
            std::size_t next_k = k;
            const char32_t c = text::next_scalar(s, next_k);
            if (c == ',' || c == ';') return;
            if (!text::is_white_space(c)) {
                const std::size_t end = std::min(s.find_first_of(",;", k), s.size());
                blank_entry = text::trim(s.substr(start, end - start));
                return;
            }
            k = next_k;
        }
    }
};

// The items of a vector text; none when it has an empty entry.
std::optional<Items> split_vector_text(std::string_view s) {
    Items out;
    VectorPieces pieces(s);
    while (const auto piece = pieces.next()) out.push_back(InputValue::text(std::string(*piece)));
    if (pieces.empty_entry) return std::nullopt;
    return out;
}

Failure fail_empty_entry(std::string_view name, const InputValue& value) {
    return fail(fmt::format("{}: {} has an empty entry", name, input_value_repr(value)));
}

// The refusal of a list whose entry holds a blank between its characters.
Failure fail_blank_entry(std::string_view name, const InputValue& value, std::string_view entry) {
    return fail(fmt::format("{}: the entry {} of {} has a blank inside it{}; write one number between each two commas "
                            "or semicolons",
                            name, repr_str(quoted_prefix(entry)), input_value_repr(value),
                            hidden_character_note(InputValue::text(std::string(entry)), "a number")));
}

// Skips White_Space from i; returns where it stopped.
std::size_t skip_white_space(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        std::size_t next = i;
        if (!text::is_white_space(text::next_scalar(s, next))) break;
        i = next;
    }
    return i;
}

// Calls `row` with each row text of a matrix text, in order, and gives false
// when a row between others, or before the first, is empty, as an empty row
// is never dropped. One ";" may end the last row, and a text with no row at
// all gives no rows. Nothing is copied, so a text is measured before it is read.
template <class Row>
bool visit_matrix_rows(std::string_view s, Row&& row) {
    const bool brackets = s.starts_with("[[");
    std::size_t blanks = 0;
    bool seen = false;
    bool last_blank = false;
    const auto piece = [&](std::string_view p) {
        last_blank = text::trim(p).empty();
        if (last_blank) {
            ++blanks;
        } else {
            seen = true;
            row(p);
        }
    };
    if (brackets) {
        while (!s.empty() && (s.front() == '[' || s.front() == ']')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == '[' || s.back() == ']')) s.remove_suffix(1);
        std::size_t row_start = 0;
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] == ']') {
                // A row boundary: "]", white space, at most one ",", white space, "[".
                std::size_t j = skip_white_space(s, i + 1);
                if (j < s.size() && s[j] == ',') j = skip_white_space(s, j + 1);
                if (j < s.size() && s[j] == '[') {
                    piece(s.substr(row_start, i - row_start));
                    row_start = i = j + 1;
                    continue;
                }
            }
            ++i;
        }
        piece(s.substr(row_start));
    } else {
        std::size_t row_start = 0;
        for (std::size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == ';') {
                piece(s.substr(row_start, i - row_start));
                row_start = i + 1;
            }
        }
    }
    const std::size_t allowed = !brackets && last_blank ? 1 : 0;
    return !seen || blanks <= allowed;
}

// A matrix or edges element: a text is one item per character, anything else
// must be a list.
std::optional<Items> row_items(const InputValue& element) {
    if (element.is_text()) return scalar_items(element.as_text());
    return as_value_list(element);
}

bool is_dash(char32_t c) { return c == '-' || c == 0x2013; }

// Non-empty runs of characters that are neither white space nor excluded.
struct Scan {
    std::string_view s;
    std::size_t i = 0;

    bool at_end() const { return i >= s.size(); }
    char32_t peek() const {
        std::size_t k = i;
        return text::next_scalar(s, k);
    }
    void advance() { text::next_scalar(s, i); }
    std::size_t skip_space() {
        std::size_t n = 0;
        while (!at_end() && text::is_white_space(peek())) advance(), ++n;
        return n;
    }
    std::string_view run(bool stop_at_dash) {
        const std::size_t start = i;
        while (!at_end()) {
            const char32_t c = peek();
            if (text::is_white_space(c) || (stop_at_dash && is_dash(c))) break;
            advance();
        }
        return s.substr(start, i - start);
    }
};

bool is_decimal_digit(char32_t c) { return c < 0x80 ? (c >= '0' && c <= '9') : u_isdigit(static_cast<UChar32>(c)); }

// [-+−]?[\d.]+(?:[eE][-+−]?\d+)? over the whole text, any minus sign for "-".
bool is_weight(std::string_view w) {
    Scan sc{w};
    if (!sc.at_end() && (sc.peek() == '+' || text::is_minus_sign(sc.peek()))) sc.advance();
    std::size_t mantissa = 0;
    while (!sc.at_end() && (is_decimal_digit(sc.peek()) || sc.peek() == '.')) sc.advance(), ++mantissa;
    if (mantissa == 0) return false;
    if (sc.at_end()) return true;
    if (sc.peek() != 'e' && sc.peek() != 'E') return false;
    sc.advance();
    if (!sc.at_end() && (sc.peek() == '+' || text::is_minus_sign(sc.peek()))) sc.advance();
    std::size_t exponent = 0;
    while (!sc.at_end() && is_decimal_digit(sc.peek())) sc.advance(), ++exponent;
    return exponent > 0 && sc.at_end();
}

// The rest after the two node names: nothing, or white space and a weight.
// Returns false when the rest does not fit; sets weight when there is one.
bool read_weight_tail(Scan& sc, std::optional<std::string_view>& weight) {
    const std::size_t spaces = sc.skip_space();
    if (sc.at_end()) return true;
    if (spaces == 0) return false;
    const std::string_view w = sc.run(false);
    sc.skip_space();
    if (!sc.at_end() || !is_weight(w)) return false;
    weight = w;
    return true;
}

// The row of the edge from u to v, with the weight that may end the piece;
// none when v is empty or anything else is left.
std::optional<Items> edge_of(Scan& sc, std::string_view u, std::string_view v) {
    if (v.empty()) return std::nullopt;
    std::optional<std::string_view> weight;
    if (!read_weight_tail(sc, weight)) return std::nullopt;
    Items out{InputValue::text(std::string(u)), InputValue::text(std::string(v))};
    if (weight) out.push_back(InputValue::text(std::string(*weight)));
    return out;
}

// The dash form: \s*([^\s\-–]+)\s*[-–]\s*([^\s\-–]+)(?:\s+(weight))?\s*
std::optional<Items> match_dash_form(std::string_view piece) {
    Scan sc{piece};
    sc.skip_space();
    const std::string_view u = sc.run(true);
    if (u.empty()) return std::nullopt;
    sc.skip_space();
    if (sc.at_end() || !is_dash(sc.peek())) return std::nullopt;
    sc.advance();
    sc.skip_space();
    return edge_of(sc, u, sc.run(true));
}

// The space form: \s*(\S+)\s+(\S+)(?:\s+(weight))?\s*
std::optional<Items> match_space_form(std::string_view piece) {
    Scan sc{piece};
    sc.skip_space();
    const std::string_view u = sc.run(false);
    if (u.empty() || sc.skip_space() == 0) return std::nullopt;
    return edge_of(sc, u, sc.run(false));
}

std::expected<std::vector<Items>, CoerceFailure> read_edge_text(std::string_view name, std::string_view s) {
    s = text::trim(s);
    std::vector<Items> rows;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != ';' && s[i] != ',') continue;
        const std::string_view piece = s.substr(start, i - start);
        start = i + 1;
        const std::string_view trimmed = text::trim(piece);
        if (trimmed.empty()) continue;
        auto items = match_dash_form(piece);
        if (!items) items = match_space_form(piece);
        if (!items)
            return fail(fmt::format("{}: cannot read the edge {}{}; write 'A-B 4' or 'A B 4'", name, repr_str(trimmed),
                                    hidden_character_note(InputValue::text(std::string(trimmed)), "an edge")));
        rows.push_back(std::move(*items));
    }
    return rows;
}

std::string row_repr(const Items& row) {
    std::vector<std::string> parts;
    for (const InputValue& item : row) parts.push_back(input_value_repr(item));
    std::string out = "[";
    out += text::join(parts, ", ");
    return out + "]";
}

// `what` names what was counted: the entries of a list, the characters of a text.
std::optional<Failure> check_length(const InputSpec& spec, std::uint64_t count, std::string_view what = "entries") {
    if (spec.min_length && count < *spec.min_length)
        return fail(fmt::format("{}: needs at least {} {}, got {}", spec.symbol, *spec.min_length, what, count));
    if (spec.max_length && count > *spec.max_length)
        return fail(fmt::format("{}: allows at most {} {}, got {}", spec.symbol, *spec.max_length, what, count));
    return std::nullopt;
}

std::expected<std::vector<double>, CoerceFailure> read_numbers(const InputSpec& spec, const Items& items) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const InputValue& item : items) {
        auto x = read_input_number(item, spec.symbol);
        if (!x) return fail(std::move(x.error()));
        out.push_back(*x);
    }
    return out;
}

std::expected<CoercedArg, CoerceFailure> coerce_text(const InputSpec& spec, const InputValue& value) {
    if (value.is_text()) {
        // Its characters are counted only when the input bounds them.
        if (spec.min_length || spec.max_length)
            if (auto bad = check_length(spec, text::count_scalars(value.as_text()), "characters")) return *bad;
        return CoercedArg::text(value.as_text());
    }
    if (value.is_json() && value.as_json().is_string()) return CoercedArg::text(value.as_json().as_string());
    return fail(fmt::format("{}: expected text, got {}", spec.symbol, input_value_repr(value)));
}

std::expected<CoercedArg, CoerceFailure> coerce_integer(const InputSpec& spec, const InputValue& value) {
    const std::string& name = spec.symbol;
    const auto not_exact = [&] {
        return fail(fmt::format("{}: expected a whole number written exactly, got {}", name, input_value_repr(value)));
    };
    std::int64_t n = 0;
    if (value.is_json() && value.as_json().is_bool()) {
        return fail(fmt::format("{}: expected a whole number, got {}", name, bool_repr(value.as_json().as_bool())));
    } else if (const auto digits = value.is_text() ? text::typed_whole_number(value.as_text()) : std::nullopt) {
        // Read exactly, every digit kept.
        const auto i = text::parse_i64(*digits);
        if (!i) return not_exact();
        n = *i;
    } else if (value.is_int()) {
        n = value.as_int();
    } else if (const std::optional<std::int64_t> i =
                   value.is_json() && value.as_json().is_number() ? text::json_number_to_i64(value.as_json().number_text())
                                                                  : std::nullopt) {
        n = *i;
    } else {
        auto x = read_input_number(value, name);
        if (!x) return fail(std::move(x.error()));
        if (std::isnan(*x) || *x != std::trunc(*x) || std::fabs(*x) > 9007199254740992.0) return not_exact();
        n = static_cast<std::int64_t>(*x);
    }
    const double as_double = static_cast<double>(n);
    if (spec.min && spec.min->value > as_double)
        return fail(fmt::format("{}: must be at least {}, got {}", name, spec.min->text, format_significant(6, as_double)));
    if (spec.max && as_double > spec.max->value)
        return fail(fmt::format("{}: must be at most {}, got {}", name, spec.max->text, format_significant(6, as_double)));
    return CoercedArg::integer(n);
}

std::expected<CoercedArg, CoerceFailure> coerce_boolean(const InputSpec& spec, const InputValue& value) {
    if (value.is_json() && value.as_json().is_bool()) return CoercedArg::boolean(value.as_json().as_bool());
    const std::string t = text::to_lower(text::trim(input_value_text(value)));
    if (t == "1" || t == "yes" || t == "true") return CoercedArg::boolean(true);
    if (t == "0" || t == "no" || t == "false") return CoercedArg::boolean(false);
    return fail(fmt::format("{}: expected true or false, got {}{}", spec.symbol, input_value_repr(value),
                            hidden_character_note(value, "true or false")));
}

std::expected<CoercedArg, CoerceFailure> coerce_choice(const InputSpec& spec, const InputValue& value) {
    const std::string t = text::to_lower(text::trim(input_value_text(value)));
    for (const std::string& choice : spec.choices)
        if (text::to_lower(choice) == t) return CoercedArg::text(choice);
    return fail(fmt::format("{}: one of {}; got {}{}", spec.symbol, text::join(spec.choices, ", "),
                            input_value_repr(value), hidden_character_note(value, "a choice")));
}

// A vector text is read item by item; once it holds more items than the input
// allows, the rest is only counted, so a megabyte list is refused without
// reading its numbers.
std::expected<CoercedArg, CoerceFailure> coerce_vector_text(const InputSpec& spec, const InputValue& value) {
    std::vector<double> numbers;
    VectorPieces pieces(value.as_text());
    while (const auto piece = pieces.next()) {
        if (spec.max_length && numbers.size() == *spec.max_length) {
            std::uint64_t count = numbers.size() + 1;
            while (pieces.next()) ++count;
            return *check_length(spec, count);
        }
        auto x = read_input_number(InputValue::text(std::string(*piece)), spec.symbol);
        if (!x) return fail(std::move(x.error()));
        numbers.push_back(*x);
    }
    if (pieces.empty_entry) return fail_empty_entry(spec.symbol, value);
    if (pieces.blank_entry) return fail_blank_entry(spec.symbol, value, *pieces.blank_entry);
    if (auto bad = check_length(spec, numbers.size())) return *bad;
    return CoercedArg::vector(std::move(numbers));
}

std::expected<CoercedArg, CoerceFailure> coerce_vector(const InputSpec& spec, const InputValue& value) {
    if (value.is_text()) return coerce_vector_text(spec, value);
    const auto items = as_value_list(value);
    if (!items) return fail_shape();
    auto numbers = read_numbers(spec, *items);
    if (!numbers) return std::unexpected(std::move(numbers.error()));
    if (auto bad = check_length(spec, numbers->size())) return *bad;
    return CoercedArg::vector(std::move(*numbers));
}

// The rows of a list whose every element is itself a row; none when the value
// is not such a list.
std::optional<std::vector<Items>> rows_of_list(const InputValue& value) {
    auto list = as_value_list(value);
    if (!list) return std::nullopt;
    std::vector<Items> rows;
    for (const InputValue& element : *list) {
        auto items = row_items(element);
        if (!items) return std::nullopt;
        rows.push_back(std::move(*items));
    }
    return rows;
}

// The entries of a matrix text are counted before any is read, and a text of
// more than kMatrixEntryLimit entries refused: no capability takes a matrix
// anywhere near that size, as no request holds more JSON values.
inline constexpr std::uint64_t kMatrixEntryLimit = kRequestValueLimit;

Failure fail_matrix_size(const InputSpec& spec, std::uint64_t entries) {
    return fail(fmt::format("{}: allows at most {} entries, got {}", spec.symbol, kMatrixEntryLimit, entries));
}

std::expected<CoercedArg, CoerceFailure> coerce_matrix(const InputSpec& spec, const InputValue& value) {
    std::vector<Items> rows;
    std::optional<std::string_view> blank_entry;
    if (value.is_text()) {
        const std::string_view s = text::trim(value.as_text());
        std::uint64_t entries = 0;
        bool empty_entry = false;
        const bool rows_kept = visit_matrix_rows(s, [&](std::string_view row) {
            VectorPieces pieces(row);
            while (pieces.next()) ++entries;
            empty_entry = empty_entry || pieces.empty_entry;
            if (!blank_entry) blank_entry = pieces.blank_entry;
        });
        if (!rows_kept || empty_entry) return fail_empty_entry(spec.symbol, value);
        if (entries > kMatrixEntryLimit) return fail_matrix_size(spec, entries);
        visit_matrix_rows(s, [&](std::string_view row) { rows.push_back(*split_vector_text(row)); });
    } else {
        // A text element is one entry per character: counted before it is split.
        if (value.is_json() && value.as_json().is_array()) {
            std::uint64_t entries = 0;
            for (const Json& element : value.as_json().as_array())
                entries += element.is_string() ? text::count_scalars(element.as_string())
                           : element.is_array() ? element.as_array().size()
                                                : 1;
            if (entries > kMatrixEntryLimit) return fail_matrix_size(spec, entries);
        }
        auto list_rows = rows_of_list(value);
        if (!list_rows) return fail_shape();
        rows = std::move(*list_rows);
    }
    CoercedArg::Matrix matrix;
    for (const Items& row : rows) {
        auto numbers = read_numbers(spec, row);
        if (!numbers) return std::unexpected(std::move(numbers.error()));
        matrix.push_back(std::move(*numbers));
    }
    if (blank_entry) return fail_blank_entry(spec.symbol, value, *blank_entry);
    bool rectangular = !matrix.empty() && !matrix.front().empty();
    for (const auto& row : matrix) rectangular = rectangular && row.size() == matrix.front().size();
    if (!rectangular) return fail(fmt::format("{}: expected a rectangular matrix (rows of equal length)", spec.symbol));
    return CoercedArg::matrix(std::move(matrix));
}

std::expected<CoercedArg, CoerceFailure> coerce_edges(const InputSpec& spec, const InputValue& value) {
    const std::string& name = spec.symbol;
    std::vector<Items> rows;
    if (value.is_text()) {
        auto read = read_edge_text(name, value.as_text());
        if (!read) return std::unexpected(std::move(read.error()));
        rows = std::move(*read);
    } else {
        auto list_rows = rows_of_list(value);
        if (!list_rows) return fail_shape();
        rows = std::move(*list_rows);
    }
    CoercedArg::Edges edges;
    for (const Items& row : rows) {
        if (row.size() != 2 && row.size() != 3)
            return fail(fmt::format("{}: each edge is (u, v) or (u, v, weight); got {}", name, row_repr(row)));
        Edge e;
        e.u = std::string(text::trim(input_value_text(row[0])));
        e.v = std::string(text::trim(input_value_text(row[1])));
        if (e.u.empty() || e.v.empty())
            return fail(fmt::format("{}: an edge needs two node names; got {}", name, row_repr(row)));
        if (row.size() == 3) {
            auto w = read_input_number(row[2], name);
            if (!w) return fail(std::move(w.error()));
            e.weight = *w;
        }
        edges.push_back(std::move(e));
    }
    bool some_weighted = false;
    bool some_bare = false;
    for (const Edge& e : edges) (e.weight ? some_weighted : some_bare) = true;
    if (some_weighted && some_bare) return fail(fmt::format("{}: give a weight for every edge or for none", name));
    if (auto bad = check_length(spec, edges.size())) return *bad;
    return CoercedArg::edges(std::move(edges));
}

}  // namespace

std::expected<CoercedArg, CoerceFailure> coerce_input(const InputSpec& spec, const InputValue& value) {
    switch (spec.type) {
    case InputType::Text: return coerce_text(spec, value);
    case InputType::Integer: return coerce_integer(spec, value);
    case InputType::Boolean: return coerce_boolean(spec, value);
    case InputType::Choice: return coerce_choice(spec, value);
    case InputType::Vector: return coerce_vector(spec, value);
    case InputType::Matrix: return coerce_matrix(spec, value);
    case InputType::Edges: return coerce_edges(spec, value);
    case InputType::Number:
    case InputType::Unknown: break;
    }
    return fail(fmt::format("{}: unknown input type {}", spec.symbol, repr_str(spec.type_name)));
}

std::expected<double, std::string> read_input_number(const InputValue& value, std::string_view name) {
    const auto not_a_number = [&] {
        return std::unexpected(
            fmt::format("{}: {} is not a number{}", name, input_value_repr(value), hidden_character_note(value, "a number")));
    };
    double x = 0.0;
    if (value.is_int()) {
        x = static_cast<double>(value.as_int());
    } else if (value.is_float()) {
        x = value.as_float();
    } else if (value.is_text() || (value.is_json() && value.as_json().is_string())) {
        const auto d = text::parse_typed_number(value.is_text() ? value.as_text() : value.as_json().as_string());
        if (!d) return not_a_number();
        x = *d;
    } else {
        const Json& j = value.as_json();
        if (j.is_bool()) return std::unexpected(fmt::format("{}: expected a number, got {}", name, bool_repr(j.as_bool())));
        if (!j.is_number()) return not_a_number();
        x = text::json_number_to_double(j.number_text());
    }
    if (!std::isfinite(x)) return std::unexpected(not_finite_message(name, value));
    if (lost_below_doubles(x, typed_text(value))) return std::unexpected(below_doubles_message(name, value, {}));
    return x;
}

bool lost_below_doubles(double x, std::string_view typed) {
    if (std::fpclassify(x) == FP_SUBNORMAL) return true;
    if (x != 0.0) return false;
    // A digit other than 0 before the exponent, a unit or a quotient's divisor.
    for (const char c : typed) {
        if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '/') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

bool si_lost_below_doubles(double si, double offset, std::string_view typed) {
    return offset == 0.0 ? lost_below_doubles(si, typed) : std::fpclassify(si) == FP_SUBNORMAL;
}

std::optional<std::vector<InputValue>> as_value_list(const InputValue& value) {
    if (!value.is_json()) return std::nullopt;
    const Json& j = value.as_json();
    std::vector<InputValue> out;
    if (j.is_array()) {
        for (const Json& item : j.as_array()) out.push_back(input_value_from_json(item));
        return out;
    }
    if (j.is_object()) {
        for (const auto& [key, unused] : j.as_object()) out.push_back(InputValue::text(key));
        return out;
    }
    return std::nullopt;
}

std::string quoted_prefix(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < kQuotedLength && end < text.size(); ++n) text::next_scalar(text, end);
    if (end == text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "\u2026";
}

std::string input_value_repr(const InputValue& value) {
    if (value.is_text()) return repr_str(quoted_prefix(value.as_text()));
    if (value.is_int()) return std::to_string(value.as_int());
    if (value.is_float()) return float_repr(value.as_float());
    return json_value_repr(value.as_json());
}

std::string input_value_text(const InputValue& value) {
    if (value.is_text()) return value.as_text();
    return input_value_repr(value);
}

// Iterative, so that a value nested to any depth is shown without running out
// of stack.
std::string json_value_repr(const Json& root) {
    struct Frame {
        const Json* container;
        std::size_t next;
    };
    std::string out;
    std::vector<Frame> stack;
    const auto open = [&](const Json& j) {
        switch (j.kind()) {
        case Json::Kind::Null: out += "None"; return;
        case Json::Kind::Bool: out += bool_repr(j.as_bool()); return;
        case Json::Kind::Number: out += number_text_repr(j.number_text()); return;
        case Json::Kind::String: out += repr_str(quoted_prefix(j.as_string())); return;
        case Json::Kind::Array: out += '['; break;
        case Json::Kind::Object: out += '{'; break;
        }
        stack.push_back({&j, 0});
    };
    open(root);
    while (!stack.empty()) {
        if (out.size() > 4 * kQuotedLength) break;  // past what is quoted in any encoding
        Frame& top = stack.back();
        const Json& c = *top.container;
        const std::size_t size = c.is_array() ? c.as_array().size() : c.as_object().size();
        if (top.next == size) {
            out += c.is_array() ? ']' : '}';
            stack.pop_back();
            continue;
        }
        if (top.next > 0) out += ", ";
        const std::size_t k = top.next++;
        if (c.is_array()) {
            open(c.as_array()[k]);
        } else {
            const auto& [key, item] = c.as_object()[k];
            out += repr_str(quoted_prefix(key));
            out += ": ";
            open(item);
        }
    }
    return quoted_prefix(out);
}

Response response_unreadable_quantity(std::string_view name, const InputValue& value, std::string_view kind_name,
                                      const QuantityKind& kind) {
    return response_error(outcome::kInvalidInput,
                          fmt::format("cannot read {}={}{}: give a number and a unit of {} (e.g. '3 {}').", name,
                                      input_value_repr(value), hidden_character_note(value, "a number with a unit"),
                                      text::spaced(kind_name), kind.unit));
}

// No procedure or formula is written for such a value: it is refused where
// it is read, as coercion refuses one.
Response response_not_finite(std::string_view name, const InputValue& value) {
    return response_error(outcome::kInvalidInput, not_finite_message(name, value) + ".");
}

// A finite number whose SI value is not: say so, rather than call it not finite.
Response response_beyond_si(std::string_view name, const InputValue& value, const QuantityKind& kind) {
    return response_error(outcome::kInvalidInput,
                          fmt::format("{}: {} is beyond the largest number in SI units (about 1.8e308 {}).", name,
                                      input_value_repr(value), kind.unit));
}

Response response_below_doubles(std::string_view name, const InputValue& value, const QuantityKind* kind) {
    return response_error(outcome::kInvalidInput,
                          below_doubles_message(name, value, kind ? std::string_view(kind->unit) : "") + ".");
}

const QuantityKind* kind_named_by_unit(const Engine& engine, const QuantityKind& own, std::string_view unit) {
    const auto named = named_symbol(unit);
    if (!named) return nullptr;
    const auto own_symbol = named_symbol(own.unit);
    if (own_symbol && own_symbol->name == named->name) return nullptr;
    // Of several such kinds the first by name, so that the message never
    // depends on the order of a hash map.
    const QuantityKind* found = nullptr;
    for (const auto& [name, kind] : engine.kinds) {
        if (kind.dim != own.dim || name == own.name) continue;
        const auto symbol = named_symbol(kind.unit);
        if (symbol && symbol->name == named->name && (!found || name < found->name)) found = &kind;
    }
    return found;
}

std::optional<Response> refuse_unit(const Engine& engine, std::string_view name, const QuantityKind& kind,
                                    const Unit& unit, std::string_view text) {
    const std::string must = fmt::format("{} is {}: its unit must be like {}, not '{}'", name,
                                         text::with_article(text::spaced(kind.name)), kind.unit, text::shown_text(text));
    if (unit.dim != kind.dim) return response_error(outcome::kInvalidInput, must + ".");
    if (const QuantityKind* other = kind_named_by_unit(engine, kind, text))
        return response_error(outcome::kInvalidInput,
                              fmt::format("{}, which is a unit of {}.", must, text::spaced(other->name)));
    return std::nullopt;
}

}  // namespace vo
