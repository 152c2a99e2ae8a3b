// The pack's documented questions read into shapes with value slots, each
// slot located in the question and confirmed by the form's check questions.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "ask_forms.h"
#include "ask_values.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

// Cut from the front of a question by question_span. An empty second entry marks a one-word
// phrase, and "what" is cut only together with "is" or "are".
constexpr std::array<std::array<std::string_view, 2>, 19> COURTESY_PHRASES{{
    {"please", ""}, {"can", "you"}, {"could", "you"}, {"what", "is"}, {"what", "are"},
    {"what's", ""}, {"whats", ""}, {"find", ""}, {"compute", ""}, {"calculate", ""},
    {"determine", ""}, {"evaluate", ""}, {"give", ""}, {"get", ""}, {"obtain", ""},
    {"tell", "me"}, {"work", "out"}, {"me", ""}, {"the", ""},
}};

// Checks past the first 32 neither confirm nor refute an input.
constexpr std::size_t kMaxChecks = 32;

// One place in the question that an input's documented value may have come from. A name can have
// several until accepted() judges them; element is set only for a single item of a list.
struct Candidate {
    std::string name;
    std::size_t token;
    std::optional<std::size_t> element;
    SlotReader reader;
};

// A JSON number written as an integer within the signed or unsigned 64-bit range.
bool is_whole(const Json& value) {
    const std::string_view t = value.number_text();
    const std::size_t digits = t.size() - (!t.empty() && (t[0] == '-' || t[0] == '+'));
    if (digits == 0 || !std::all_of(t.end() - static_cast<std::ptrdiff_t>(digits), t.end(),
                                    [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (text::parse_i64(t)) return true;
    if (t[0] == '-') return false;
    std::uint64_t u = 0;
    // std::from_chars takes no leading plus, so it is stepped over. 18446744073709551615 still
    // fits here, while one more is out of range and does not count as whole.
    const char* first = t.data() + (t[0] == '+');
    return std::from_chars(first, t.data() + t.size(), u).ec == std::errc{};
}

// A number after "^" is an exponent and belongs to the wording. It is not offered as a slot, nor
// does accepted() count it as a second copy of a value.
bool after_caret(const std::vector<QuestionToken>& tokens, std::size_t i) { return i > 0 && tokens[i - 1].raw == "^"; }

// A relation's documented input is an object whose "si" member holds the value in SI units. The
// typed number is converted with the unit after it and compared with that: "5 km" gives 5 * 1000 =
// 5000 and matches an "si" of 5000. The slot keeps the unit's text for later questions.
void locate_relation(const Engine& engine, const Relation& relation, const std::vector<QuestionToken>& tokens,
                     std::size_t i, const std::string& name, const Json& value, std::vector<Candidate>& out) {
    if (tokens[i].kind != TokenKind::Number) return;
    const RelationSymbol* symbol = nullptr;
    for (const RelationSymbol& s : relation.symbols)
        if (s.name == name) symbol = &s;
    const auto kind = symbol ? engine.kinds.find(symbol->kind) : engine.kinds.end();
    const Json* si = value.is_object() ? value.find("si") : nullptr;
    const auto x = si ? finite_number(*si) : std::nullopt;
    if (kind == engine.kinds.end() || !x) return;
    const bool kind_dimensionless = std::all_of(kind->second.dim.begin(), kind->second.dim.end(),
                                                [](const Frac& f) { return f.num == 0; });
    const double t = tokens[i].value;
    const auto unit = read_unit_after(tokens, i);
    Unit kind_unit;
    kind_unit.dim = kind->second.dim;
    double v = 0.0;
    std::string suffix;
    if (unit && same_dimension(unit->unit, kind_unit)) {
        // A difference takes no offset: a rise of 10 °C is 10 K, while a temperature of 10 °C is
        // 283.15 K.
        v = t * unit->unit.scale + (kind->second.difference ? 0.0 : unit->unit.offset);
        suffix = unit->text;
    } else if (kind_dimensionless) {
        // The bare number counts, even when a unit of another dimension follows it; the suffix
        // then stays empty.
        v = t;
    } else {
        return;
    }
    // The question may state only the size of a negative input, such as a drop of 5 for -5. The
    // second test finds that and marks the slot negated, so that read_slot puts the minus back.
    if (close_enough(v, *x, 1e-9)) out.push_back({name, i, std::nullopt, reader::Verbatim{suffix, false}});
    else if (close_enough(-v, *x, 1e-9)) out.push_back({name, i, std::nullopt, reader::Verbatim{suffix, true}});
}

void locate(const std::vector<QuestionToken>& tokens, std::size_t i, const std::string& name, const Json& value,
            bool found_before, std::vector<Candidate>& out) {
    const QuestionToken& tok = tokens[i];
    const double t = tok.value;
    if (tok.kind == TokenKind::Number && value.is_number()) {
        const auto x = finite_number(value);
        if (!x) return;
        // The first reading that fits wins. With "5 %" documented as 5 the slot is Numeric and the
        // "%" is plain wording; documented as 0.05 it is Percent, from 5 / 100.
        if (close_enough(t, *x, 1e-9)) {
            out.push_back({name, i, std::nullopt, reader::Numeric{is_whole(value)}});
        } else if (i + 1 < tokens.size() && tokens[i + 1].raw == "%" && close_enough(t / 100.0, *x, 1e-9)) {
            out.push_back({name, i, std::nullopt, reader::Percent{}});
        } else if (const auto unit = read_unit_after(tokens, i);
                   unit && close_enough(t * unit->unit.scale + unit->unit.offset, *x, 1e-9)) {
            out.push_back({name, i, std::nullopt, reader::WithUnit{unit->text}});
        }
        return;
    }
    if (tok.kind == TokenKind::Number && value.is_string()) {
        const auto parts = tokenize_question(value.as_string());
        // The text must open with the same number and go on with the unit read from the question,
        // as "10 m/s" does. A number alone gives no candidate, because rest is empty.
        if (parts.empty() || parts.front().kind != TokenKind::Number || !close_enough(parts.front().value, t, 1e-9))
            return;
        const std::string_view whole_text = text::trim(value.as_string());
        if (!whole_text.starts_with(parts.front().raw)) return;
        const std::string_view rest = text::trim(whole_text.substr(parts.front().raw.size()));
        const auto unit = read_unit_after(tokens, i);
        if (!rest.empty() && unit && unit->text == rest)
            out.push_back({name, i, std::nullopt, reader::Verbatim{std::string(rest), false}});
        return;
    }
    if (tok.kind != TokenKind::Group) return;
    const auto list = read_number_list(tok.raw);
    if (value.is_string()) {
        const std::string documented(text::trim(value.as_string()));
        const bool bracketed = documented.starts_with("[");
        const auto doc_list = read_number_list(bracketed ? documented : "[" + documented + "]");
        if (list && doc_list && numbers_agree(*list, *doc_list))
            out.push_back({name, i, std::nullopt, reader::ListText{bracketed}});
        return;
    }
    if (value.is_array()) {
        if (list && numbers_agree(*list, value)) out.push_back({name, i, std::nullopt, reader::WholeList{}});
        return;
    }
    // Items are searched only while no earlier token gave this input a candidate. A value that
    // occurs twice, as 3 in [1, 3, 3], yields two candidates, and accepted() turns both down.
    if (!found_before && value.is_number() && list) {
        const auto x = finite_number(value);
        if (!x) return;
        const auto& items = list->as_array();
        for (std::size_t k = 0; k < items.size(); ++k)
            if (const auto e = finite_number(items[k]); e && close_enough(*e, *x, 1e-9))
                out.push_back({name, i, k, reader::ListElement{k, is_whole(value)}});
    }
}

// An input whose candidates are all turned down keeps its documented value as a fixed slot in
// read_pack_forms.
bool accepted(const Candidate& c, const std::vector<Candidate>& all, const std::vector<QuestionToken>& tokens) {
    // The candidate counts itself, so 1 means it is alone. Items 0 and 1 of one list do not
    // collide, but a reading of the whole token collides with a reading of an item in it.
    const auto same_place = std::count_if(all.begin(), all.end(), [&](const Candidate& d) {
        return d.token == c.token && (d.element == c.element || !d.element || !c.element);
    });
    const auto same_name = std::count_if(all.begin(), all.end(), [&](const Candidate& d) { return d.name == c.name; });
    if (same_place != 1 || same_name != 1) return false;
    for (std::size_t j = 0; j < tokens.size(); ++j) {
        if (j == c.token || after_caret(tokens, j)) continue;
        // The same text at a second place leaves open where the value came from: in "2 m by 2 m"
        // neither 2 becomes a slot.
        if (tokens[j].kind == tokens[c.token].kind && tokens[j].text == tokens[c.token].text) return false;
    }
    return true;
}

std::vector<std::size_t> differing_positions(const std::vector<QuestionToken>& a, const std::vector<QuestionToken>& b) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i].raw != b[i].raw) positions.push_back(i);
    return positions;
}

std::set<std::string> slots_at_position(const ReadPositions& positions, std::size_t p) {
    std::set<std::string> names;
    for (const auto& [name, slot] : positions)
        if (slot.token == p) names.insert(name);
    return names;
}

// An input that only one side has counts as different too. Both arguments must be JSON objects.
std::set<std::string> differing_inputs(const Json& form_inputs, const Json& check_inputs, bool si_mode) {
    std::set<std::string> names;
    for (const auto& [name, value] : form_inputs.as_object()) {
        const Json* other = check_inputs.find(name);
        if (!other || !values_agree(value, *other, si_mode)) names.insert(name);
    }
    for (const auto& [name, value] : check_inputs.as_object())
        if (!form_inputs.find(name)) names.insert(name);
    return names;
}

// A located input survives only when a check confirmed it and none refuted it.
void keep_confirmed(ReadPositions& positions, const std::set<std::string>& verified,
                    const std::set<std::string>& refuted) {
    std::erase_if(positions, [&](const auto& entry) {
        return !verified.contains(entry.first) || refuted.contains(entry.first);
    });
}

// Treats a check as an experiment that changes one token. The inputs read from that token, and no
// others, must then differ in the check's answer, and reading the new token must give the check's
// values. With the form "area of 3 by 4" and the check "area of 5 by 4", only the input at the
// first number may change, and it must become 5.
void confirm_with_checks(const Engine& engine, const std::string& key, const Json& inputs, const Json& checks,
                         const std::vector<QuestionToken>& tokens, ReadPositions& positions) {
    const bool si_mode = find_relation(engine, key) != nullptr;
    std::set<std::string> verified;
    std::set<std::string> refuted;
    const auto& entries = checks.as_array();
    for (std::size_t c = 0; c < entries.size() && c < kMaxChecks; ++c) {
        const Json& check = entries[c];
        const Json* q = check.is_object() ? check.find("q") : nullptr;
        const Json* check_inputs = check.is_object() ? check.find("inputs") : nullptr;
        if (!q || !q->is_string() || !check_inputs || !check_inputs->is_object()) continue;
        const auto check_tokens = span_tokens(tokenize_question(q->as_string()));
        // A check with another length, several changed tokens or a change outside the slots cannot
        // test one slot, so it is passed over and says nothing either way.
        if (check_tokens.size() != tokens.size()) continue;
        const auto differ = differing_positions(tokens, check_tokens);
        if (differ.size() != 1) continue;
        const auto names = slots_at_position(positions, differ.front());
        if (names.empty()) continue;
        const auto diff = differing_inputs(inputs, *check_inputs, si_mode);
        // Equal counts, together with verify_form_slots finding each name in diff, make the two
        // sets equal. Inputs read from one list stand or fall together: a check that changes only
        // one of two such items refutes both.
        const bool ok = names.size() == diff.size() &&
                        verify_form_slots(names, diff, positions, engine, key, check_tokens, *check_inputs, si_mode);
        (ok ? verified : refuted).insert(names.begin(), names.end());
    }
    keep_confirmed(positions, verified, refuted);
}

}  // namespace

// The range is half-open. "Please find the area of 3 by 4?" has tokens 0 to 8; three go at the
// front and the "?" at the end, giving {3, 8}.
std::pair<std::size_t, std::size_t> question_span(const std::vector<QuestionToken>& tokens) {
    std::size_t start = 0;
    for (bool cut = true; cut;) {
        cut = false;
        for (const auto& phrase : COURTESY_PHRASES) {
            const std::size_t k = phrase[1].empty() ? 1 : 2;
            // A phrase is cut only if at least one token remains after it.
            if (tokens.size() - start <= k) continue;
            bool same = true;
            for (std::size_t w = 0; w < k; ++w)
                same = same && tokens[start + w].kind == TokenKind::Word && tokens[start + w].text == phrase[w];
            if (same) {
                start += k;
                cut = true;
                // The search starts over, since cutting one phrase can bring another to the front,
                // as in "please tell me the".
                break;
            }
        }
    }
    std::size_t end = tokens.size();
    while (end > start && tokens[end - 1].kind == TokenKind::Symbol &&
           (tokens[end - 1].text == "." || tokens[end - 1].text == "?" || tokens[end - 1].text == "!"))
        --end;
    return {start, end};
}

std::vector<QuestionToken> span_tokens(const std::vector<QuestionToken>& tokens) {
    const auto [start, end] = question_span(tokens);
    return {tokens.begin() + static_cast<std::ptrdiff_t>(start), tokens.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::optional<DocumentedForm> read_pack_forms(const Engine& engine, const Json& pack_form) {
    const Json* q = pack_form.is_object() ? pack_form.find("q") : nullptr;
    if (!q || !q->is_string()) return std::nullopt;
    DocumentedForm form;
    form.tokens = span_tokens(tokenize_question(q->as_string()));
    const std::size_t n = form.tokens.size();
    form.exact.assign(n, 0);
    if (const Json* o = pack_form.find("outcome"); o && o->is_string()) form.outcome = o->as_string();
    if (form.outcome != "SOLVED") return form;

    const Json* key = pack_form.find("key");
    const Json* inputs = pack_form.find("inputs");
    if (!key || !key->is_string() || key->as_string().empty() || !inputs || !inputs->is_object()) return std::nullopt;
    form.key = key->as_string();
    const Relation* relation = find_relation(engine, form.key);

    std::vector<Candidate> candidates;
    // All candidates are gathered before any is judged, because accepted() must also see rivals
    // from later tokens.
    for (std::size_t i = 0; i < n; ++i) {
        const TokenKind kind = form.tokens[i].kind;
        if (after_caret(form.tokens, i) || (kind != TokenKind::Number && kind != TokenKind::Group)) continue;
        for (const auto& [name, value] : inputs->as_object()) {
            if (relation) {
                locate_relation(engine, *relation, form.tokens, i, name, value, candidates);
                continue;
            }
            const bool found_before = std::any_of(candidates.begin(), candidates.end(),
                                                  [&](const Candidate& c) { return c.name == name; });
            locate(form.tokens, i, name, value, found_before, candidates);
        }
    }
    ReadPositions positions;
    for (const Candidate& c : candidates)
        if (accepted(c, candidates, form.tokens)) positions.insert_or_assign(c.name, TokenSlot{c.token, c.reader});

    // With a checks array, even an empty one, an input stays a slot only if a check confirms it.
    // Without the array the positions stand as located.
    if (const Json* checks = pack_form.find("checks"); checks && checks->is_array())
        confirm_with_checks(engine, form.key, *inputs, *checks, form.tokens, positions);

    // Slots follow the order of the pack's inputs, and match_documented_form returns its values in
    // that order.
    for (const auto& [name, value] : inputs->as_object()) {
        if (const auto pos = positions.find(name); pos != positions.end()) {
            const TokenSlot& slot = pos->second;
            const auto* vb = std::get_if<reader::Verbatim>(&slot.reader);
            const auto* wu = std::get_if<reader::WithUnit>(&slot.reader);
            // These readers attach the documented unit to the number without looking at the
            // question's own, so its tokens are pinned to the same spelling.
            if ((vb && !vb->suffix.empty()) || (wu && !wu->unit.empty())) {
                // The unit must then be written exactly as documented.
                if (const auto unit = read_unit_after(form.tokens, slot.token))
                    for (std::size_t j = slot.token + 1; j <= slot.token + unit->tokens && j < n; ++j)
                        form.exact[j] = 1;
            }
            form.slots.push_back(FormSlot{name, slot});
        } else if (relation) {
            const Json* si = value.is_object() ? value.find("si") : nullptr;
            // A relation's input is fixed as its bare SI number, not as the object around it.
            // Without a finite one the entry is left out.
            if (!si || !finite_number(*si)) return std::nullopt;
            form.slots.push_back(FormSlot{name, *si});
        } else {
            form.slots.push_back(FormSlot{name, value});
        }
    }
    if (const Json* target = pack_form.find("target"); target && target->is_string()) form.target = target->as_string();
    return form;
}

}  // namespace vo::ask
