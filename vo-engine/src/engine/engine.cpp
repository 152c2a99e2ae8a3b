// The compute entry and the procedure run: inputs read and checked one at a
// time in request order, so the answer names the first problem of the first
// bad input; then the dispatcher (or the outputs' expressions) and the answer.
#include "vo/engine.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "vo/printing.h"
#include "vo/text.h"
#include "vo/typed_number.h"
#include "vo/coerce.h"
#include "vo/defect.h"
#include "vo/expr.h"
#include "vo/num.h"
#include "vo/units.h"
#include "relation.h"

namespace vo {
namespace {

const Relation* find_relation(const std::vector<Relation>& relations, std::string_view key) {
    for (const Relation& r : relations)
        if (r.key == key) return &r;
    return nullptr;
}

const InputSpec* find_input(const Capability& cap, std::string_view symbol) {
    for (const InputSpec& in : cap.inputs)
        if (in.symbol == symbol) return &in;
    return nullptr;
}

// split_number_unit, its unit text a view into the value or canonical_unit.
struct NumberWithUnitView {
    double number = 0.0;
    std::string_view unit;
    std::string_view literal;
};
std::optional<NumberWithUnitView> split_number_unit_view(const InputValue& value, std::string_view canonical_unit);

// The working state of one run, discarded when it returns.
struct Run {
    InputMap args;
    std::vector<NumberUsed> numbers;  // first position kept
    std::vector<std::pair<std::string, std::string>> text_values;  // first position kept
    std::uint64_t seen = 0;  // bit i: the capability's input i has been set; past 64 inputs a name is looked for

    // True once for each of the capability's first 64 inputs: its name is set
    // nowhere yet, as a name belongs to one input.
    bool first_time(std::size_t input) {
        if (input >= 64) return false;
        const std::uint64_t bit = std::uint64_t{1} << input;
        const bool first = (seen & bit) == 0;
        seen |= bit;
        return first;
    }

    // True when the capability's input i has been set (false past 64 inputs,
    // and for an input whose name an earlier input of the same name took).
    bool was_set(std::size_t input) const { return input < 64 && (seen & (std::uint64_t{1} << input)) != 0; }

    // `unit` is the canonical unit of the input's kind, empty for a plain number.
    void set_number(const std::string& name, double value, std::string_view unit, bool first) {
        if (first) {
            NumberUsed& n = numbers.emplace_back();
            n.name = name;
            n.si = value;
            n.unit = unit;
            args.append(name, CoercedArg::number(value));
            return;
        }
        NumberUsed* found = nullptr;
        for (NumberUsed& n : numbers)
            if (n.name == name) found = &n;
        if (found) found->si = value;
        else numbers.push_back({name, value, std::string(unit)});
        args.insert_or_assign(name, CoercedArg::number(value));
    }
    void set_text(const std::string& name, const std::string& value, bool first) {
        if (!first)
            for (auto& [n, v] : text_values)
                if (n == name) {
                    v = value;
                    return;
                }
        text_values.emplace_back(name, value);
    }
    void set_arg(const std::string& name, CoercedArg arg, bool first) {
        if (first) args.append(name, std::move(arg));
        else args.insert_or_assign(name, std::move(arg));
    }

    const NumberUsed* number(std::string_view name) const {
        for (const NumberUsed& n : numbers)
            if (n.name == name) return &n;
        return nullptr;
    }
    // The numbers by name, for expressions; built only when there are any to evaluate.
    ExprBindings bindings() const {
        ExprBindings env;
        env.reserve(numbers.size());
        for (const NumberUsed& n : numbers) env.emplace(n.name, n.si);
        return env;
    }
    std::vector<std::pair<std::string, double>> si_pairs() const {
        std::vector<std::pair<std::string, double>> out;
        out.reserve(numbers.size());
        for (const NumberUsed& n : numbers) out.emplace_back(n.name, n.si);
        return out;
    }
};

// A number in `unit` as an SI value of the kind.
double si_value(const QuantityKind& kind, const Unit& unit, const NumberWithUnitView& split) {
    const double scaled = scaled_to_si(unit, split.number, split.literal);
    return kind.difference ? scaled : scaled + unit.offset;
}

// The refusal of a number whose SI value is not finite. The SI value decides,
// so "1e310 ms" is read; a number past the doubles as typed that stays past
// them in SI is named so.
Response past_si(std::string_view name, const InputValue& value, const QuantityKind& kind, double number) {
    return std::isfinite(number) ? response_beyond_si(name, value, kind) : response_not_finite(name, value);
}

// "inf", "-Infinity" or "NaN", alone or before a unit: the words the number
// readers leave unread are still a number that is not finite.
bool names_non_finite(const InputValue& value) {
    if (!value.is_text()) return false;
    std::string_view t = text::trim(value.as_text());
    if (t.starts_with('+') || t.starts_with('-')) t.remove_prefix(1);
    for (const std::string_view word : {"infinity", "inf", "nan"}) {
        if (t.size() < word.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size(); ++i) same = same && (t[i] | 0x20) == word[i];
        if (!same) continue;
        std::size_t next = word.size();
        return next == t.size() || text::is_white_space(text::next_scalar(t, next));
    }
    return false;
}

// The number path: a plain number, or a number with a unit of the input's kind.
// A number that is finite as written but not once in SI units is refused too.
std::optional<Response> read_number_input(const Engine& engine, const InputReading& reading, const Input& in, Run& run,
                                         bool first) {
    const InputValue& value = in.value;
    if (!reading.kind) {
        const auto x = read_plain_number(value);
        if (!x) {
            if (names_non_finite(value)) return response_not_finite(in.name, in.value);
            return response_error(outcome::kInvalidInput,
                                  fmt::format("{}={} is not a number{}.", in.name, input_value_repr(in.value),
                                              hidden_character_note(in.value, "a number")));
        }
        if (!std::isfinite(*x)) return response_not_finite(in.name, in.value);
        if (lost_below_doubles(*x, value.is_text() ? std::string_view(value.as_text()) : std::string_view()))
            return response_below_doubles(in.name, in.value, nullptr);
        run.set_number(in.name, *x, {}, first);
        return std::nullopt;
    }
    const QuantityKind& kind = *reading.kind;
    const auto split = split_number_unit_view(value, kind.unit);
    if (!split) {
        if (names_non_finite(value)) return response_not_finite(in.name, in.value);
        return response_unreadable_quantity(in.name, in.value, kind.name, kind);
    }
    // The kind's own unit was read, and held to the kind, when the model was built.
    if (reading.unit_fits && split->unit == kind.unit) {
        const double si = si_value(kind, *reading.unit, *split);
        if (!std::isfinite(si)) return past_si(in.name, in.value, kind, split->number);
        if (si_lost_below_doubles(si, kind.difference ? 0.0 : reading.unit->offset, split->literal))
            return response_below_doubles(in.name, in.value, &kind);
        run.set_number(in.name, si, kind.unit, first);
        return std::nullopt;
    }
    const auto unit = parse_unit(split->unit);
    if (!unit) return response_unreadable_quantity(in.name, in.value, kind.name, kind);
    if (auto refused = refuse_unit(engine, in.name, kind, *unit, quoted_prefix(split->unit))) return refused;
    const double si = si_value(kind, *unit, *split);
    if (!std::isfinite(si)) return past_si(in.name, in.value, kind, split->number);
    if (si_lost_below_doubles(si, kind.difference ? 0.0 : unit->offset, split->literal))
        return response_below_doubles(in.name, in.value, &kind);
    run.set_number(in.name, si, kind.unit, first);
    return std::nullopt;
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A choice given as ASCII text, matched as coerce_input matches it (trimmed,
// lower-cased) against the choices lowered when the model was built: the index
// of the first that matches, or none (anything else takes coerce_input).
std::optional<std::size_t> ascii_choice(const InputReading& reading, const InputValue& value) {
    if (!value.is_text()) return std::nullopt;
    const std::string_view t = text::trim(value.as_text());
    if (!is_ascii(t)) return std::nullopt;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t k = 0; k < reading.lowered_choices.size(); ++k) {
        const std::string& choice = reading.lowered_choices[k];
        if (choice.size() != t.size()) continue;
        std::size_t i = 0;
        while (i < t.size() && choice[i] == lower(t[i])) ++i;
        if (i == t.size()) return k;
    }
    return std::nullopt;
}

std::optional<Response> coerce_other_input(const InputSpec& spec, const InputReading& reading, const Input& in,
                                           Run& run, bool first) {
    if (reading.path == InputReading::Path::Choice) {
        if (const auto k = ascii_choice(reading, in.value)) {
            const std::string& choice = spec.choices[*k];
            run.set_text(in.name, choice, first);
            run.set_arg(in.name, CoercedArg::text(choice), first);
            return std::nullopt;
        }
    }
    auto arg = coerce_input(spec, in.value);
    if (!arg) {
        if (arg.error().message) return response_error(outcome::kInvalidInput, *arg.error().message + ".");
        return response_error(outcome::kInvalidInput,
                              fmt::format("{}: expected {}, got {}.", in.name, text::with_article(spec.type_name),
                                          input_value_repr(in.value)));
    }
    if (arg->kind() == CoercedArg::Kind::Text) run.set_text(in.name, arg->as_text(), first);
    run.set_arg(in.name, std::move(*arg), first);
    return std::nullopt;
}

// x > 0 style test of a condition's difference; a NaN never holds.
bool condition_holds(const Condition& c, const ExprBindings& env) {
    double x = std::numeric_limits<double>::quiet_NaN();
    if (const auto z = expr_eval(c.diff, env)) {
        const double limit = std::max(std::fabs(z->re), 1.0) * 1e-12;
        if (std::fabs(z->im) <= limit) x = z->re;
    }
    switch (c.op) {
    case ConditionOp::Greater: return x > 0;
    case ConditionOp::Less: return x < 0;
    case ConditionOp::GreaterOrEqual: return x >= 0;
    case ConditionOp::LessOrEqual: return x <= 0;
    case ConditionOp::NotEqual: return std::fabs(x) > 1e-12;
    case ConditionOp::Unknown: return false;
    }
    return false;
}

// The largest disagreement of the capability's equations once the outputs are
// known; +inf when a side cannot be evaluated.
double equations_residual(const Capability& cap, ExprBindings env, const std::vector<OutputValue>& outputs) {
    for (const OutputValue& o : outputs) {
        env.insert_or_assign(o.name, finite_output_number(o.value).value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    double residual = 0.0;
    for (const Equation& eq : cap.equations) {
        const auto lhs = expr_eval(eq.lhs, env);
        if (!lhs) return std::numeric_limits<double>::infinity();
        const auto rhs = expr_eval(eq.rhs, env);
        if (!rhs) return std::numeric_limits<double>::infinity();
        const double gap = complex_abs({lhs->re - rhs->re, lhs->im - rhs->im});
        const double size = complex_abs(*lhs) + complex_abs(*rhs);
        const double score = gap / std::max(1.0, size);
        if (!std::isnan(score)) residual = std::max(residual, score);
    }
    return residual;
}

Response outputs_by_expression(const Capability& cap, const Run& run,
                               const std::vector<std::pair<std::string, double>>& si) {
    // Such a capability answers with its primary output: a pack that gives it none
    // describes nothing this engine can compute.
    const auto is_primary = [&](const OutputSpec& o) { return o.symbol == cap.primary; };
    if (std::none_of(cap.outputs.begin(), cap.outputs.end(), is_primary))
        return response_error(outcome::kOutOfScope,
                              cap.outputs.empty()
                                  ? fmt::format("{}: this capability has no outputs, so it cannot compute anything.",
                                                cap.name)
                                  : fmt::format("{}: this capability's answer {} is not one of its outputs, so it "
                                                "cannot give one.",
                                                cap.name, cap.primary));
    const ExprBindings env = run.bindings();
    std::vector<OutputValue> values;
    for (const OutputSpec& out : cap.outputs) {
        if (!out.expr) return response_internal_error();
        const auto z = expr_eval(*out.expr, env);
        if (!z || !std::isfinite(z->re) || !std::isfinite(z->im)) return response_internal_error();
        if (std::fabs(z->im) > std::max(std::fabs(z->re), 1.0) * 1e-12)
            return response_invalid_input(cap, si, fmt::format("{} has no real value for these inputs", out.symbol));
        if (z->re == 0.0 || std::fpclassify(z->re) == FP_SUBNORMAL) {
            const auto e = decimal_magnitude(*out.expr, env);
            if (e && std::isfinite(*e) && *e < -307) {
                // Every digit of the whole exponent: it may lie far outside any integer type.
                return response_invalid_input(
                    cap, si,
                    fmt::format("with these inputs, {} comes out at about 1e{:.0f}, smaller than the smallest number "
                                "this program can represent (about 1e-308): it is effectively zero",
                                out.symbol, std::floor(*e)));
            }
        }
        values.push_back({out.symbol, Json::number(z->re + 0.0), out.unit});
    }
    const double residual = equations_residual(cap, env, values);
    return response_solved(cap, std::move(values), si, run.numbers, run.text_values, residual);
}

// Watches one run for floating-point overflow, whose flag each thread keeps.
// A value that passed the largest double went on as infinity, and nothing
// computed from it can be trusted, even where it comes out finite. Underflow
// is not watched: it is often harmless (e^-800 is 0 to every digit), and a
// flag raised somewhere in a run does not say that the answer needed the
// value that underflowed. A flag the caller had raised before is raised
// again at the end.
class RangeWatch {
public:
    // Only raised flags are saved and cleared: clearing rewrites the whole
    // floating-point environment, too dear to pay on every request.
    RangeWatch() {
        caller_had_ = std::fetestexcept(kWatched);
        if (caller_had_ == 0) return;
        std::fegetexceptflag(&caller_, kWatched);
        std::feclearexcept(kWatched);
    }
    RangeWatch(const RangeWatch&) = delete;
    RangeWatch& operator=(const RangeWatch&) = delete;
    ~RangeWatch() {
        if (caller_had_ != 0) std::fesetexceptflag(&caller_, kWatched);
    }
    bool overflowed() const { return std::fetestexcept(FE_OVERFLOW) != 0; }

private:
    static constexpr int kWatched = FE_OVERFLOW;
    std::fexcept_t caller_{};
    int caller_had_ = 0;
};

// Whether some leaf of an output (a number, or null for a float that was not
// finite) passes the test, through lists and dicts.
template <class Test>
bool any_leaf(const Json& value, const Test& test) {
    if (value.is_array())
        return std::ranges::any_of(value.as_array(), [&](const Json& item) { return any_leaf(item, test); });
    if (value.is_object())
        return std::ranges::any_of(value.as_object(), [&](const auto& pair) { return any_leaf(pair.second, test); });
    return (value.is_number() || value.is_null()) && test(value);
}

template <class Test>
bool any_output_leaf(const std::vector<std::pair<std::string, Json>>& outputs, const Test& test) {
    return std::ranges::any_of(outputs, [&](const auto& pair) { return any_leaf(pair.second, test); });
}

// Whether every number of the outputs is finite; a float that was not is written as null.
bool all_finite(const std::vector<std::pair<std::string, Json>>& outputs) {
    return !any_output_leaf(outputs,
                            [](const Json& leaf) { return leaf.is_null() || !finite_output_number(leaf).has_value(); });
}

// The capability of a key, by the place the pack loader settled for it.
const Capability* procedure_of(const Engine& engine, std::string_view key) {
    const auto it = engine.procedure_at.find(key);
    return it == engine.procedure_at.end() ? nullptr : &engine.procedures[it->second];
}

}  // namespace

Response engine_compute(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                        const std::optional<std::string>& target) {
    // A procedure always reports its own primary output: the target only says
    // which output is asked for.
    if (procedure_of(engine, key)) return run_procedure(engine, key, inputs, target);
    if (const Relation* relation = find_relation(engine.relations, key))
        return run_relation(engine, *relation, inputs, target);
    return response_error(outcome::kInvalidInput, fmt::format("unknown capability '{}'", text::shown_text(quoted_prefix(key))));
}

Response run_procedure(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                       const std::optional<std::string>& target) {
    const Capability* found = procedure_of(engine, key);
    if (!found) return response_error(outcome::kInvalidInput, fmt::format("unknown capability '{}'", text::shown_text(quoted_prefix(key))));
    const Capability& cap = *found;
    Run run;
    // A capability's inputs bound the arguments and numbers: one allocation each.
    run.args.reserve(cap.inputs.size());
    run.numbers.reserve(cap.inputs.size());

    for (const Input& in : inputs) {
        const InputSpec* spec = find_input(cap, in.name);
        if (!spec) {
            std::vector<std::string> takes;
            for (const InputSpec& s : cap.inputs) takes.push_back(fmt::format("{} ({})", s.symbol, s.meaning));
            return response_error(outcome::kInvalidInput, fmt::format("'{}' is not an input of {}. It takes: {}.",
                                                                      text::shown_text(quoted_prefix(in.name)), cap.key,
                                                                      text::join(takes, ", ")));
        }
        const std::size_t index = static_cast<std::size_t>(spec - cap.inputs.data());
        const InputReading& reading = spec->reading;
        const bool first = run.first_time(index);
        switch (reading.path) {
        case InputReading::Path::Number:
            if (auto refused = read_number_input(engine, reading, in, run, first)) return std::move(*refused);
            break;
        case InputReading::Path::Choice:
        case InputReading::Path::Coerced:
            if (auto refused = coerce_other_input(*spec, reading, in, run, first)) return std::move(*refused);
            break;
        case InputReading::Path::Unsupported:
            return response_error(outcome::kInvalidInput,
                                  fmt::format("{}: {} input is not supported by this build.", in.name,
                                              text::with_article(spec->type_name)));
        }
    }

    std::vector<std::string> missing;
    std::vector<std::string> meanings;
    for (std::size_t i = 0; i < cap.inputs.size(); ++i) {
        const InputSpec& s = cap.inputs[i];
        if (s.required && !run.was_set(i) && !run.args.contains(s.symbol)) {
            missing.push_back(s.symbol);
            meanings.push_back(s.meaning);
        }
    }
    if (!missing.empty())
        return response_error(outcome::kNeedsInput, fmt::format("{} needs {} ({}). Example: {}.", cap.key,
                                                                text::join(missing, ", "), text::join(meanings, "; "),
                                                                cap.structured_example));

    auto si = run.si_pairs();

    for (std::size_t i = 0; i < cap.inputs.size(); ++i) {
        const InputSpec& s = cap.inputs[i];
        if (!s.reading.whole) continue;
        const NumberUsed* n = run.number(s.symbol);
        if (!n) continue;
        const double v = n->si;
        if (std::isnan(v) || v != std::trunc(v))
            return response_invalid_input(cap, si, fmt::format("{} must be a whole number", s.symbol));
    }

    if (!cap.conditions.empty()) {
        const ExprBindings env = run.bindings();
        for (const Condition& c : cap.conditions)
            if (!condition_holds(c, env))
                return response_invalid_input(cap, si,
                                              fmt::format("the condition {} does not hold for these inputs", c.text));
    }

    if (!cap.native) return outputs_by_expression(cap, run, si);

    if (!cap.procedure) return response_internal_error();
    NativeResult result;
    bool overflowed = false;
    {
        const RangeWatch watch;
        result = cap.procedure(run.args);
        overflowed = watch.overflowed();
    }
    // A refusal in the procedure's own words stands; any other answer computed
    // through an overflow, or holding a number that is not finite, is beyond range.
    if (auto* error = std::get_if<NativeError>(&result))
        return error->unreliable ? response_out_of_scope(cap, std::move(si), error->message)
                                 : response_invalid_input(cap, std::move(si), error->message);
    auto* out = std::get_if<ProcOutput>(&result);
    // A finite answer with an output below the doubles is refused by its name
    // where that output is the one asked for, or where the run overflowed or
    // the check did not pass; otherwise the other outputs stand and a note
    // names the one left out.
    const bool finite = out && all_finite(out->outputs);
    std::string below_note;
    if (finite)
        if (auto below = response_output_below_doubles(cap, out->outputs, si, target,
                                                       !overflowed && residual_accepted(out->residual), below_note))
            return std::move(*below);
    if (overflowed || (out && !finite)) return response_beyond_range(cap, std::move(si));
    // A run that broke off, or an answer that failed its own check, is a
    // defect, whatever the size of the inputs: a procedure that meets a value
    // double precision cannot hold says so in words. The cause the engine
    // sees itself is an input below the normal doubles, where a number has
    // lost its own digits.
    const bool failed = !out || !residual_accepted(out->residual);
    if (failed) {
        for (const auto& [name, x] : si)
            if (x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min())
                return response_out_of_scope(
                    cap, std::move(si),
                    below_normal_doubles(fmt::format("{} = {:g}", name, x)));
    }
    if (!out) return response_internal_error();
    Response solved = response_solved(cap, attach_output_units(cap, std::move(out->outputs)), std::move(si),
                                      run.numbers, run.text_values, out->residual);
    if (solved.outcome == outcome::kSolved) solved.message = std::move(below_note);
    return solved;
}

void bind_procedures(Engine& engine, const NativeBinder& bind) {
    for (Capability& cap : engine.procedures)
        if (cap.native) cap.procedure = bind(cap.key);
}

const Capability* find_capability(const std::vector<Capability>& capabilities, std::string_view key) {
    for (const Capability& c : capabilities)
        if (c.key == key) return &c;
    return nullptr;
}

std::optional<NumberWithUnit> split_number_unit(const InputValue& value, std::string_view canonical_unit) {
    const auto split = split_number_unit_view(value, canonical_unit);
    if (!split) return std::nullopt;
    return NumberWithUnit{split->number, std::string(split->unit), std::string(split->literal)};
}

namespace {

std::optional<NumberWithUnitView> split_number_unit_view(const InputValue& value, std::string_view canonical_unit) {
    if (value.is_int()) return NumberWithUnitView{static_cast<double>(value.as_int()), canonical_unit, {}};
    if (value.is_float()) return NumberWithUnitView{value.as_float(), canonical_unit, {}};
    if (!value.is_text()) return std::nullopt;
    const std::string_view s = value.as_text();
    // An ASCII byte is a scalar of its own, white space only from tab to
    // carriage return and the space.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x80) {
            if (!((byte >= 0x09 && byte <= 0x0D) || byte == 0x20)) break;
            ++i;
            continue;
        }
        std::size_t next = i;
        if (!text::is_white_space(text::next_scalar(s, next))) break;
        i = next;
    }
    const std::size_t start = i;
    const auto number = text::read_leading_decimal(s, i);
    if (!number) return std::nullopt;
    std::string_view unit = text::trim(s.substr(i));
    if (unit.empty()) unit = canonical_unit;
    return NumberWithUnitView{*number, unit, s.substr(start, i - start)};
}

bool holds_white_space(std::string_view t) {
    for (std::size_t i = 0; i < t.size();)
        if (text::is_white_space(text::next_scalar(t, i))) return true;
    return false;
}

// A whole text as a box reads it, or the words inf, infinity and nan, which
// are a number that is not finite.
std::optional<double> read_literal(std::string_view t) {
    if (const auto d = text::parse_typed_decimal(t)) return d;
    return text::parse_decimal_literal(t);
}

// Any text: a quotient of two literals, or one literal with no letter other
// than an exponent's. White space may stand only at the ends and around the
// "/": digits apart ("1 000", "3 0") are never joined into one number.
std::optional<double> read_any_number_text(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) return std::nullopt;
    if (const auto slash = t.find('/'); slash != std::string_view::npos) {
        const std::string_view top = text::trim(t.substr(0, slash));
        const std::string_view bottom = text::trim(t.substr(slash + 1));
        if (holds_white_space(top) || holds_white_space(bottom)) return std::nullopt;
        const auto numerator = read_literal(top);
        const auto denominator = read_literal(bottom);
        if (!numerator || !denominator || *denominator == 0.0) return std::nullopt;
        const double quotient = *numerator / *denominator;
        return quotient;
    }
    if (holds_white_space(t)) return std::nullopt;
    for (std::size_t i = 0; i < t.size();) {
        const char32_t c = text::next_scalar(t, i);
        if (c != 'e' && c != 'E' && text::is_alphabetic(c)) return std::nullopt;
    }
    return read_literal(t);
}

}  // namespace

std::optional<double> read_plain_number(const InputValue& value) {
    if (value.is_float()) return value.as_float();
    if (value.is_int()) return static_cast<double>(value.as_int());
    // A JSON true or false is no number: taken as 1 or 0 it would be a value nobody typed.
    if (value.is_json()) return std::nullopt;
    // ASCII without white space or a slash is read where it stands: its letters
    // are the ASCII ones.
    const std::string_view s = value.as_text();
    bool plain = true;
    bool letter = false;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        plain = plain && b > ' ' && b < 0x80 && c != '/';
        letter = letter || (((b | 0x20) >= 'a' && (b | 0x20) <= 'z') && (b | 0x20) != 'e');
    }
    if (!plain) return read_any_number_text(s);
    if (letter || s.empty()) return std::nullopt;
    return read_literal(s);
}

std::vector<std::string> symbols_except(const std::vector<std::string>& symbols,
                                        const std::optional<std::string>& excluded) {
    std::vector<std::string> out;
    for (const std::string& s : symbols)
        if (!excluded || s != *excluded) out.push_back(s);
    return out;
}

std::vector<std::pair<std::string, double>> si_pairs(const std::vector<std::string>& names,
                                                     const std::unordered_map<std::string, double>& si_values) {
    std::vector<std::pair<std::string, double>> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        const auto it = si_values.find(name);
        VO_ASSERT(it != si_values.end(), "every numeric name has an SI value");
        out.emplace_back(name, it->second);
    }
    return out;
}

}  // namespace vo
