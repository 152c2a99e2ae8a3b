// Matching a question against a documented question's shape, and checking a
// shape's slots with the form's check questions.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ask_forms.h"
#include "ask_values.h"
#include "binding_steps.h"
#include "vo/coerce.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

// Follows the first item only: a number has depth 0, [1, 2] has 1, [[1, 2], [3, 4]] has 2, and an
// empty list counts as 1.
std::size_t depth_of(const Json& v) {
    if (!v.is_array()) return 0;
    const auto& items = v.as_array();
    return 1 + (items.empty() ? 0 : depth_of(items.front()));
}

// Up to 9e15, just below 2^53, a double holds each whole number exactly, so the cast loses
// nothing. A 4.5 typed where the form documents a whole number gives none, and the question does
// not match.
std::optional<InputValue> whole_or_float(double v, bool whole) {
    if (!std::isfinite(v)) return std::nullopt;
    if (!whole) return InputValue::floating(v);
    if (v != std::trunc(v) || std::fabs(v) > 9e15) return std::nullopt;
    return InputValue::integer(static_cast<std::int64_t>(v));
}

// The list of the question token, when the form's token also reads as a list of the same depth.
std::optional<Json> list_of_same_depth(const QuestionToken& form_token, const QuestionToken& q) {
    auto list = read_number_list(q.raw);
    const auto form_list = read_number_list(form_token.raw);
    if (!list || !form_list || depth_of(*list) != depth_of(*form_list)) return std::nullopt;
    return list;
}

// f is the form's token and q the question's at the same position. None makes the whole match
// fail, whereas a number meant for the engine to refuse is passed on as text.
std::optional<InputValue> read_slot(const SlotReader& r, const QuestionToken& f, const QuestionToken& q) {
    const double v = q.value;
    if (const auto* n = std::get_if<reader::Numeric>(&r)) {
        // Below the normal doubles or past the largest one the number goes as
        // typed, for the engine to refuse in words naming it.
        if (lost_below_doubles(v, q.raw) || std::isinf(v)) return InputValue::text(q.raw);
        return whole_or_float(v, n->whole);
    }
    // The percentage and a unit's power of ten shift the decimal as typed, rounded once.
    if (std::holds_alternative<reader::Percent>(r)) return number_as_written(typed_percent(q), q);
    if (const auto* vb = std::get_if<reader::Verbatim>(&r)) {
        std::string s = q.raw;
        if (vb->negate) {
            std::string negated = "-";
            // Leading plus signs are dropped behind the new minus, so "+5" becomes "-5".
            negated.append(s, std::min(s.find_first_not_of('+'), s.size()));
            s = std::move(negated);
        }
        // A typed "-5" has become "--5" under negation; the two signs cancel and leave "5".
        s = text::replace_all(s, "--", "");
        if (!vb->suffix.empty()) s += " " + vb->suffix;
        return InputValue::text(std::move(s));
    }
    if (const auto* wu = std::get_if<reader::WithUnit>(&r)) {
        const auto unit = parse_unit(wu->unit);
        if (!unit) return std::nullopt;
        const double si = typed_in_si(q, *unit);
        // A number lost below the normal doubles, or past the largest one once
        // in SI units, goes as typed, with its unit, for the engine to refuse;
        // an offset keeps what it is added to.
        if ((unit->offset == 0.0 && lost_below_doubles(si, q.raw)) || std::isinf(si))
            return InputValue::text(q.raw + " " + wu->unit);
        // The offset is added after scaling, since typed_in_si leaves it out.
        return InputValue::floating(si + unit->offset);
    }
    if (const auto* le = std::get_if<reader::ListElement>(&r)) {
        const auto list = read_number_list(q.raw);
        if (!list || le->index >= list->as_array().size()) return std::nullopt;
        const auto x = finite_number(list->as_array()[le->index]);
        if (!x) return std::nullopt;
        return whole_or_float(*x, le->whole);
    }
    if (std::holds_alternative<reader::WholeList>(r)) {
        if (f.kind != TokenKind::Group) return std::nullopt;
        auto list = list_of_same_depth(f, q);
        if (!list) return std::nullopt;
        return InputValue::json(std::move(*list));
    }
    const auto& lt = std::get<reader::ListText>(r);
    if (!list_of_same_depth(f, q)) return std::nullopt;
    const std::string_view trimmed = text::trim(q.raw);
    // The outer pair of brackets is cut whatever its kind, so "(1, 2)" comes back as "[1, 2]" or
    // "1, 2", whichever way the form documents it.
    std::string inner(trimmed.substr(1, trimmed.size() >= 2 ? trimmed.size() - 2 : 0));
    return InputValue::text(lt.bracketed ? "[" + inner + "]" : inner);
}

// The list elements that ListElement slots at this token do not read must be
// written alike, and the question's list must be flat.
bool list_elements_agree(const DocumentedForm& form, std::size_t i, const QuestionToken& f, const QuestionToken& q) {
    const auto fl = read_number_list(f.raw);
    const auto ql = read_number_list(q.raw);
    // Example: with a slot on item 1 of [1, 2, 3], the question's [1, 7, 3] passes and [1, 7, 4]
    // does not, because item 2 belongs to the wording.
    if (!fl || !ql || fl->as_array().size() != ql->as_array().size()) return false;
    const auto& fa = fl->as_array();
    const auto& qa = ql->as_array();
    for (std::size_t k = 0; k < qa.size(); ++k) {
        if (!qa[k].is_number()) return false;
        bool read = false;
        for (const FormSlot& s : form.slots)
            if (const auto* ts = std::get_if<TokenSlot>(&s.value))
                if (const auto* le = std::get_if<reader::ListElement>(&ts->reader))
                    read = read || (ts->token == i && le->index == k);
        if (!read && !numbers_agree(fa[k], qa[k])) return false;
    }
    return true;
}

// Ordinary words are compared by kind and text, symbol-like ones by raw spelling, so "Vs" and "VS"
// stay apart. Groups get a second chance with whitespace removed: "[1,2]" matches "[1, 2]".
bool words_match(bool exact, const QuestionToken& f, const QuestionToken& q) {
    const bool by_raw = exact || is_symbol_like_word(f) || is_symbol_like_word(q);
    if (by_raw ? f.raw == q.raw : (f.kind == q.kind && f.text == q.text)) return true;
    return f.kind == TokenKind::Group && q.kind == TokenKind::Group &&
           text::remove_whitespace(f.text) == text::remove_whitespace(q.text);
}

}  // namespace

bool is_symbol_like_word(const QuestionToken& token) {
    if (token.kind != TokenKind::Word || is_stop_word(token.text)) return false;
    // Words of one or two characters count whatever their case. In longer ones the first character
    // is skipped, since a capital there may only open a sentence: "Find" is no symbol, "VCC" is.
    if (text::count_scalars(token.raw) < 3) return true;
    std::size_t i = 0;
    text::next_scalar(token.raw, i);
    while (i < token.raw.size()) {
        const char32_t c = text::next_scalar(token.raw, i);
        if ((c >= 'A' && c <= 'Z') || u_isUUppercase(static_cast<UChar32>(c))) return true;
    }
    return false;
}

std::optional<std::vector<Input>> match_documented_form(const DocumentedForm& form,
                                                        const std::vector<QuestionToken>& question) {
    // The question must already be cut the way span_tokens cuts form.tokens, because position i of
    // one is compared with position i of the other.
    if (question.size() != form.tokens.size()) return std::nullopt;
    // "3 - 4j" read through "3 + 4j": the minus goes to the number after it.
    std::vector<std::uint8_t> negated(question.size(), 0);
    // Only a Numeric slot can take over the minus, because the sign is applied to token.value,
    // while text readers such as Verbatim work from the raw spelling.
    auto numeric_slot_at = [&](std::size_t k) {
        return std::any_of(form.slots.begin(), form.slots.end(), [&](const FormSlot& s) {
            const auto* ts = std::get_if<TokenSlot>(&s.value);
            return ts && ts->token == k && std::holds_alternative<reader::Numeric>(ts->reader);
        });
    };
    for (std::size_t i = 0; i < question.size(); ++i) {
        const QuestionToken& f = form.tokens[i];
        const QuestionToken& q = question[i];
        bool slotted = false;
        bool element_slot = false;
        for (const FormSlot& s : form.slots)
            if (const auto* ts = std::get_if<TokenSlot>(&s.value); ts && ts->token == i) {
                slotted = true;
                element_slot = element_slot || std::holds_alternative<reader::ListElement>(ts->reader);
            }
        if (slotted) {
            // At a slot the text is free, and only the kind of token has to agree.
            if (f.kind != q.kind) return std::nullopt;
            if (element_slot && !list_elements_agree(form, i, f, q)) return std::nullopt;
        } else if (f.raw == "+" && q.raw == "-" && i + 1 < question.size() && numeric_slot_at(i + 1) &&
                   question[i + 1].kind == TokenKind::Number && !question[i + 1].raw.starts_with('-')) {
            // A number that already carries a minus does not get here: in "3 - -4j" the changed
            // sign is an ordinary mismatch and the question is turned down.
            negated[i + 1] = 1;
        } else if (!words_match(i < form.exact.size() && form.exact[i] != 0, f, q)) {
            return std::nullopt;
        }
    }
    // Values are read only after the whole wording has matched.
    std::vector<Input> inputs;
    for (const FormSlot& s : form.slots) {
        if (const auto* fixed = std::get_if<Json>(&s.value)) {
            inputs.push_back(Input{s.name, input_value_from_json(*fixed)});
            continue;
        }
        const auto& ts = std::get<TokenSlot>(s.value);
        // A copy, so the sign change does not touch the caller's question.
        QuestionToken token = question[ts.token];
        if (negated[ts.token]) token.value = -token.value;
        auto value = read_slot(ts.reader, form.tokens[ts.token], token);
        if (!value) return std::nullopt;
        inputs.push_back(Input{s.name, std::move(*value)});
    }
    return inputs;
}

// The pointer leads into engine.relations and is good only while that container is unchanged.
// confirm_with_checks also takes a non-null result as its cue to compare inputs by their SI
// values.
const Relation* find_relation(const Engine& engine, std::string_view key) {
    for (const Relation& r : engine.relations)
        if (r.key == key) return &r;
    return nullptr;
}

// Reads each changed input from the check's question with the form's reader and compares it with
// the check's documented value. One miss fails the whole set.
bool verify_form_slots(const std::set<std::string>& changed_names, const std::set<std::string>& changed_inputs,
                       const ReadPositions& read_positions, const Engine& engine, const std::string& key,
                       const std::vector<QuestionToken>& check_tokens, const Json& check_inputs, bool si_mode) {
    const Relation* relation = find_relation(engine, key);
    for (const std::string& name : changed_names) {
        if (!changed_inputs.contains(name)) return false;
        const auto pos = read_positions.find(name);
        if (pos == read_positions.end()) return false;
        DocumentedForm one;
        // The check's own tokens serve as form and question at once, so the wording matches itself
        // and only the reader of this one slot is put to the test.
        one.tokens = check_tokens;
        one.exact.assign(check_tokens.size(), 0);
        one.outcome = "SOLVED";
        one.key = key;
        one.slots.push_back(FormSlot{name, pos->second});
        const auto read = match_documented_form(one, check_tokens);
        if (!read) return false;
        const InputValue& value = read->front().value;
        Json compared;
        if (relation) {
            const RelationSymbol* symbol = nullptr;
            for (const RelationSymbol& s : relation->symbols)
                if (s.name == name) symbol = &s;
            const auto kind = symbol ? engine.kinds.find(symbol->kind) : engine.kinds.end();
            // locate_relation creates only Verbatim slots, so a relation's value is expected as
            // text.
            if (kind == engine.kinds.end() || !value.is_text()) return false;
            const auto tokens = tokenize_question(value.as_text());
            if (tokens.empty() || tokens.front().kind != TokenKind::Number) return false;
            double v = tokens.front().value;
            // The text is converted the same way as in locate_relation: "5 km" becomes 5 * 1000 =
            // 5000 and is wrapped as {"si": 5000}, the shape values_agree looks for.
            if (const auto unit = read_unit_after(tokens, 0))
                v = v * unit->unit.scale + (kind->second.difference ? 0.0 : unit->unit.offset);
            compared = Json::object();
            compared.set("si", Json::number(v));
        } else {
            compared = input_value_to_json(value);
        }
        const Json* expected = check_inputs.is_object() ? check_inputs.find(name) : nullptr;
        if (!expected || !values_agree(*expected, compared, si_mode)) return false;
    }
    return true;
}

}  // namespace vo::ask
