// What the user reads when the solver gives no value: a sentence built from the
// relation's own description of the quantity, or a short fallback when the
// failure names no symbol of the relation; and the response that carries it.
#include <cmath>

#include <fmt/format.h>

#include "vo/text.h"
#include "relation.h"
#include "vo/num.h"

namespace vo::relation {
namespace {

// Turns a solver failure into an outcome and a sentence and packs both into a Response.
// solve_failure_response drives this: it asks solve_failure_report for the full sentence and turns
// to fallback_text when that comes back empty. The report tests the alternatives of SolveFailure
// one after another and treats whatever is left as ImpossibleSign, so a new alternative needs a
// branch before that end and a decision in failure_outcome.
constexpr std::string_view kCannotAllHold = "These inputs cannot all hold at once: check each value and its unit.";

// The words are chosen to follow "must be" in the report sentences.
std::string requirement_word(SignRequirement sign) {
    switch (sign) {
    case SignRequirement::Nonnegative: return "zero or more";
    case SignRequirement::Positive: return "greater than zero";
    case SignRequirement::Any: return "valid";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path.
    return "valid";
}

// A decimal exponent without a fraction: -320.4 is written -321.
std::string whole_exponent(double m) { return fmt::format("{:.0f}", std::floor(m)); }

// Compiles only while each alternative has a member called name. The reference points into failure
// and must not outlive it.
const std::string& failure_name(const SolveFailure& failure) {
    return std::visit([](const auto& f) -> const std::string& { return f.name; }, failure);
}

// Whatever is not listed counts as invalid input: a broken sign requirement, no admissible value,
// no real value, or an impossible sign. A new alternative falls into that group unless it is added
// here.
std::string_view failure_outcome(const SolveFailure& failure) {
    if (std::holds_alternative<Ambiguous>(failure)) return outcome::kAmbiguous;
    if (std::holds_alternative<OutOfRange>(failure) || std::holds_alternative<Unreliable>(failure) ||
        std::holds_alternative<NoForm>(failure) || std::holds_alternative<Cancelled>(failure) ||
        std::holds_alternative<Unverified>(failure))
        return outcome::kOutOfScope;
    return outcome::kInvalidInput;
}


std::string fallback_text(const std::vector<RelationSymbol>& symbols, const SolveFailure& failure) {
    if (const auto* f = std::get_if<SignViolation>(&failure)) {
        std::string_view sign;
        for (const RelationSymbol& s : symbols)
            if (s.name == f->name) {
                sign = sign_name(s.sign);
                break;
            }
        return fmt::format("{} = {} violates '{}'.", f->name, format_significant(6, f->value), sign);
    }
    if (const auto* f = std::get_if<Ambiguous>(&failure))
        return fmt::format("{} admissible values for {} ({}); the branch is not determined.", f->values.size(), f->name,
                           text::join(format_values_6(f->values), ", "));
    if (const auto* f = std::get_if<Unreliable>(&failure)) return fmt::format("{} cannot be computed reliably.", f->name);
    if (const auto* f = std::get_if<Cancelled>(&failure)) return fmt::format("{} cannot be computed reliably.", f->name);
    if (const auto* f = std::get_if<NoForm>(&failure)) return fmt::format("no formula gives {}.", f->name);
    if (const auto* f = std::get_if<Unverified>(&failure))
        return fmt::format("no value of {} can be confirmed.", f->name);
    // Serves the remaining alternatives: Inadmissible, NoValue, OutOfRange and ImpossibleSign.
    return fmt::format("no admissible real value for {}.", failure_name(failure));
}

}  // namespace

std::string phrase_of(const RelationSymbol& s) { return s.desc.empty() ? text::spaced(s.kind) : s.desc; }

// Used both for a Cancelled failure and by precision_refusal, so the two cases read alike. It
// begins in lower case because the relation's name and a colon are put before it.
std::string cancellation_text(std::string_view phrase, std::string_view name) {
    return fmt::format("with these inputs {} ({}) cannot be computed reliably: nearly equal quantities cancel in the "
                       "formula. Give the inputs with more significant digits, or check that they are not almost "
                       "equal by mistake.",
                       phrase, name);
}

// The unit is printed as passed, even "1", so a caller that wants a pure number bare has to clear
// it first.
std::string value_with_unit(double x, std::string_view unit) {
    std::string out = format_significant(4, x);
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    return out;
}

std::vector<std::string> format_values_6(const std::vector<double>& values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(format_significant(6, v));
    return out;
}

// An empty result signals that the failure names no symbol of the relation. The sentences leave
// out the relation's name, which solve_failure_response puts in front.
std::string solve_failure_report(const std::vector<RelationSymbol>& symbols, const Engine& engine,
                                 const SolveFailure& failure, const DisplayTexts& display) {
    const RelationSymbol* s = nullptr;
    for (const RelationSymbol& candidate : symbols)
        if (candidate.name == failure_name(failure)) {
            s = &candidate;
            break;
        }
    if (!s) return {};
    const std::string phrase = phrase_of(*s);
    const auto kind = engine.kinds.find(s->kind);
    std::string unit = kind == engine.kinds.end() ? std::string() : kind->second.unit;
    // Cleared before suffix is built, so a pure number appears without a unit both there and in
    // value_with_unit.
    if (unit == "1") unit.clear();
    const std::string suffix = unit.empty() ? std::string() : " " + unit;
    const std::string requirement = requirement_word(s->sign);
    const std::string& name = s->name;

    // The text recorded from the input is preferred, because users recognise "5 km/h" more easily
    // than the converted "1.389 m/s"; the SI value is used when no text was recorded.
    if (const auto* f = std::get_if<SignViolation>(&failure)) {
        const auto shown = display.find(name);
        return fmt::format("{} ({}) must be {}, but it was given as {}. Check this input.", phrase, name, requirement,
                           shown != display.end() ? shown->second : value_with_unit(f->value, unit));
    }
    // Quotes the first rejected candidate, so rejected must hold at least one value.
    if (const auto* f = std::get_if<Inadmissible>(&failure))
        return fmt::format("with these inputs, {} ({}) would come out as {}, which is impossible: it must be {}. {}",
                           phrase, name, value_with_unit(f->rejected.front(), unit), requirement, kCannotAllHold);
    if (std::holds_alternative<NoValue>(failure))
        return fmt::format("with these inputs, no real value of {} ({}) satisfies the formula (it would need, for "
                           "example, the square root or logarithm of a negative number, or a division by zero). {}",
                           phrase, name, kCannotAllHold);
    if (const auto* f = std::get_if<Ambiguous>(&failure)) {
        std::vector<std::string> values;
        for (double v : f->values) values.push_back(value_with_unit(v, unit));
        return fmt::format("these inputs allow {} values of {} ({}): {}. The formula alone cannot choose between them; "
                           "use a capability or a condition that tells them apart.",
                           f->values.size(), phrase, name, text::join(values, ", "));
    }
    if (const auto* f = std::get_if<OutOfRange>(&failure)) {
        // The sign of the decimal magnitude tells the cases apart: -320.4 is an underflow shown as
        // 1e-321, while 400.7 is an overflow shown as 1e400.
        if (f->magnitude < 0)
            return fmt::format("with these inputs, {} ({}) comes out at about 1e{}{}, smaller than the smallest number "
                               "this program can represent (about 1e-308): it is effectively zero.",
                               phrase, name, whole_exponent(f->magnitude), suffix);
        return fmt::format("with these inputs, {} ({}) comes out at about 1e{}{}, larger than the largest number this "
                           "program can represent (about 1e308).",
                           phrase, name, whole_exponent(f->magnitude), suffix);
    }
    if (std::holds_alternative<Unreliable>(failure))
        return fmt::format("with these inputs {} ({}) cannot be computed reliably: nearly equal quantities cancel in "
                           "the formula and no digit of the result survives in double precision. Check each value and "
                           "its unit.",
                           phrase, name);
    if (const auto* f = std::get_if<NoForm>(&failure)) {
        std::vector<std::string> others;
        // The names are looked up among the symbols to get their phrases, and one without a
        // matching symbol is dropped. If none remain, the sentence says that the formula computes
        // none of them.
        for (const std::string& other : f->computable)
            for (const RelationSymbol& o : symbols)
                if (o.name == other) others.push_back(fmt::format("{} ({})", phrase_of(o), o.name));
        return fmt::format("this formula gives no way to compute {} ({}) from the other quantities; {}.", phrase, name,
                           others.empty() ? std::string("it computes none of them")
                                          : "it can compute " + text::join(others, ", "));
    }
    if (std::holds_alternative<Cancelled>(failure)) return cancellation_text(phrase, name);
    if (std::holds_alternative<Unverified>(failure))
        return fmt::format("with these inputs the formula gives a value of {} ({}), but the equation cannot be "
                           "evaluated precisely enough to confirm it, so it is not shown.",
                           phrase, name);
    // The last alternative left. For any other type std::get throws std::bad_variant_access, so
    // the branches above must cover the rest.
    const auto& f = std::get<ImpossibleSign>(failure);
    // Only the sign and the power of ten are known, not a value: sign -1 with magnitude 310.6 is
    // written "-1e310".
    return fmt::format("with these inputs, {} ({}) would come out at about {}1e{}{}, which is impossible: it must be "
                       "{}. {}",
                       phrase, name, f.sign < 0 ? "-" : "", whole_exponent(f.magnitude), suffix, requirement,
                       kCannotAllHold);
}

Response solve_failure_response(const Relation& relation, const Engine& engine, const SolveFailure& failure,
                                const DisplayTexts& display, const std::string& unknown,
                                std::vector<std::pair<std::string, double>> si) {
    std::string text = solve_failure_report(relation.symbols, engine, failure, display);
    // The report is empty only when the name matched no symbol, and the fallback can do without a
    // phrase or unit.
    if (text.empty()) text = fallback_text(relation.symbols, failure);
    Response r = response_error(failure_outcome(failure), fmt::format("{}: {}", relation.name, text));
    // This is the quantity that was asked for, which may differ from the one the failure names: a
    // SignViolation is about a given value.
    r.solved_for = unknown;
    r.si = std::move(si);
    return r;
}

}  // namespace vo::relation
