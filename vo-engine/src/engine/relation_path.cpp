// The relation branch of the compute entry: the inputs read into SI bindings,
// the target and the defaults, the choice of the unknown (or what is still
// needed), the solve, and the answer with its precision check.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmpxx.h>

#include "vo/printing.h"
#include "vo/text.h"
#include "relation.h"
#include "vo/coerce.h"
#include "vo/decimal_fraction.h"
#include "vo/engine.h"
#include "vo/num.h"
#include "vo/pyvalue.h"
#include "vo/units.h"

namespace vo {
namespace relation {
namespace {

// Takes a request from typed inputs to a solved value, or to a Response that says why there is
// none. One Request object is passed along: read_input fills its bindings, error bounds and
// display texts, bind_defaults adds the defaults, and the solver and answer read the result. The
// order matters, because the target is resolved before the defaults are bound and whatever is
// still unbound after them decides the unknown. A step that refuses returns its own Response,
// which ends the request. A solved value still has to pass the residual and precision checks in
// answer before it is shown.
std::string joined(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, ", ")); }

// The pointer refers into engine.kinds and is not owned by the caller; null means the engine has
// no such kind.
const QuantityKind* find_kind(const Engine& engine, std::string_view kind) {
    const auto it = engine.kinds.find(kind);
    return it == engine.kinds.end() ? nullptr : &it->second;
}

// An unknown kind gives an empty string, so the listings built from this need no check of their
// own.
std::string canonical_unit(const Engine& engine, std::string_view kind) {
    const QuantityKind* k = find_kind(engine, kind);
    return k ? k->unit : std::string();
}

// "R (resistance, ohm)", "v0 (speed/initial, m/s)": how "It takes" and "It has" list a symbol.
std::string describe(const Engine& engine, const RelationSymbol& s) {
    const std::string role = s.role == Role::Plain ? std::string() : "/" + engine.role_name(s.role);
    return fmt::format("{} ({}{}, {})", s.name, text::spaced(s.kind), role, canonical_unit(engine, s.kind));
}

// The exact value of a decimal literal ("-1.5e3", "2.", ".5"); none for any other text.
std::optional<mpq_class> decimal_value(std::string_view t) {
    // Longer texts and wider exponents are left to the general bound; these reach
    // past every double, so a value that underflows still counts what it lost.
    constexpr std::size_t kLongest = 800;
    constexpr long kWidest = 1000;
    // The length is tested before the parse, so a very long text never reaches the exact
    // arithmetic.
    if (t.size() > kLongest) return std::nullopt;
    return decimal_fraction(t, kWidest);
}

// How far the SI value si lies from the quantity typed: computed exactly when the
// number is a decimal text or an integer and its unit scales by a power of ten
// (0 when the decimal is a double), otherwise a unit in si's last place. Only
// this error, not the size of a value, can make a result lose digits.
double input_error(const InputValue& value, const NumberWithUnit& split, const Unit& unit, bool shifted, double si) {
    // For a normal double this is at least one unit in the last place: at 3.0 that unit is 2^-51,
    // about 4.4e-16, and the result is 3 * 2^-52, about 6.7e-16.
    const double fallback = std::fabs(si) * 0x1p-52;
    // The exact path below models scaling alone, so a unit whose offset was added to si keeps the
    // general bound. Infinities and NaN have no rational value and must leave before the
    // conversion to mpq_class.
    if (!std::isfinite(si) || (shifted && unit.offset != 0.0)) return fallback;
    const std::string literal = value.is_int() ? std::to_string(value.as_int()) : split.literal;
    const auto typed = decimal_value(literal);
    const auto k = unit.power_of_ten;
    if (!typed || !k) return fallback;
    mpz_class power;
    // GMP takes an unsigned exponent, so the sign of k is dropped here and decides between
    // dividing and multiplying on the next line. With k = 3, "5" means exactly 5000, which a
    // double holds, so the error is 0; with k = -3 it means 5/1000, which no double holds, so a
    // tiny distance remains.
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(*k < 0 ? -*k : *k));
    mpq_class meant = *k < 0 ? mpq_class(*typed / power) : mpq_class(*typed * power);
    // A finite double converts to a rational without rounding, so the subtraction below is exact.
    const mpq_class held(si);
    const mpq_class distance = abs(meant - held);
    // An exact input must leave here, since nextafter would turn its 0 into the smallest positive
    // double.
    if (distance == 0) return 0.0;
    // get_d rounds toward zero, to 0 below the double range: step up to stay a bound.
    return std::nextafter(distance.get_d(), INFINITY);
}

// The working state of one request.
struct Request {
    ExprBindings bindings;
    ExprErrors errors;  // of the given values only; defaults keep the general bound
    std::vector<std::string> known;  // in the order they became known
    // Needs an entry for every name in known, because answer looks the texts up with at().
    DisplayTexts display;
    // Starts as the relation's own assumptions; bind_defaults and then answer append to it.
    std::vector<std::string> assumptions;

    // The second member of the result is true only for a new key, so binding a name again replaces
    // its value but does not list it twice in known.
    void bind(const std::string& name, double si) {
        if (bindings.insert_or_assign(name, si).second) known.push_back(name);
    }
};

// Returns nothing when the input is accepted and the refusal otherwise. req is written only after
// the last check, so a refused input leaves no trace in it.
std::optional<Response> read_input(const Engine& engine, const Relation& relation, const Input& in,
                                   const std::string& description, Request& req) {
    // The name as typed, for the messages.
    const std::string shown = text::shown_text(quoted_prefix(in.name));
    const auto name = resolve_relation_symbol(relation.symbols, engine, in.name);
    // A text that fits no symbol and one that fits several both end here, since the resolver gives
    // no name for either.
    if (!name)
        return response_error(outcome::kInvalidInput, fmt::format("'{}' is not an input of {}. It takes: {}.", shown,
                                                                  relation.key, description));
    // The name was taken from relation.symbols, so the lookup is dereferenced without a test.
    const RelationSymbol& symbol = *find_symbol(relation, *name);
    const QuantityKind* kind = find_kind(engine, symbol.kind);
    if (!kind)
        return response_error(outcome::kInvalidInput,
                              fmt::format("{} cannot be read: its kind '{}' is not a quantity kind of this model.",
                                          shown, symbol.kind));
    const auto split = split_number_unit(in.value, kind->unit);
    if (!split) return response_unreadable_quantity(shown, in.value, kind->name, *kind);
    // Refused as the procedures refuse one, whether the formula uses it or not.
    const auto unit = parse_unit(split->unit);
    if (!unit) return response_unreadable_quantity(shown, in.value, kind->name, *kind);
    if (auto refused = refuse_unit(engine, shown, *kind, *unit, split->unit)) return refused;
    const double scaled = scaled_to_si(*unit, split->number, split->literal);
    // An offset cancels in a difference: a rise of 10 °C is 10 K, while a temperature of 10 °C is
    // 283.15 K.
    const double si = kind->difference ? scaled : scaled + unit->offset;
    // If the typed number was itself finite, the conversion to SI overflowed; otherwise the number
    // was already infinite or NaN. The two cases get different messages.
    if (!std::isfinite(si))
        return std::isfinite(split->number) ? response_beyond_si(shown, in.value, *kind) : response_not_finite(shown, in.value);
    // The offset passed is the one that went into si, hence zero for a difference kind.
    if (si_lost_below_doubles(si, kind->difference ? 0.0 : unit->offset, split->literal))
        return response_below_doubles(shown, in.value, kind);
    // If two inputs resolve to the same symbol, the later one replaces the value, the error and
    // the display text together, so the three stay in step.
    req.bind(*name, si);
    req.errors.insert_or_assign(*name, input_error(in.value, *split, *unit, !kind->difference, si));
    // A pure number is shown bare: "-1", not "-1 1".
    const std::string shown_unit = split->unit == "1" ? std::string() : split->unit;
    // The trim removes the space left at the end when there is no unit to show.
    req.display.insert_or_assign(*name,
                                 std::string(text::trim(format_significant(6, split->number) + " " + shown_unit)));
    return std::nullopt;
}

// Defaults bind every symbol still free except the target; a default whose unit
// does not read is passed over.
void bind_defaults(const Engine& engine, const Relation& relation, const std::optional<std::string>& target,
                   Request& req) {
    for (const RelationSymbol& s : relation.symbols) {
        // A given value takes precedence over the default, and the target stays free even when it
        // has one; otherwise nothing would be left to solve for.
        if (!s.default_value || req.bindings.contains(s.name) || (target && *target == s.name)) continue;
        const SymbolDefault& d = *s.default_value;
        const auto unit = parse_unit(d.unit);
        if (!unit) continue;
        // kind may be null here; such a symbol is treated as an ordinary quantity and gets the
        // unit's offset.
        const QuantityKind* kind = find_kind(engine, s.kind);
        const double scaled = scaled_to_si(*unit, d.value);
        // A difference kind skips the offset here as it does for a given input.
        req.bind(s.name, kind && kind->difference ? scaled : scaled + unit->offset);
        req.display.insert_or_assign(s.name, "default: " + d.assumption.value_or(std::string()));
        // A default without a stated assumption is still reported, as "default" and the symbol's
        // name, so the answer shows that it was used.
        req.assumptions.push_back(d.assumption ? *d.assumption : "default " + s.name);
    }
}

// others holds the free symbols that still need a value; unknown is empty when no quantity to
// compute could be chosen.
Response needs_input(const Engine& engine, const Relation& relation, const std::vector<std::string>& others,
                     const std::optional<std::string>& unknown) {
    std::vector<std::string> needed;
    for (const std::string& name : others) {
        const RelationSymbol& s = *find_symbol(relation, name);
        needed.push_back(
            fmt::format("{} ({}, {})", s.name, s.desc.empty() ? s.kind : s.desc, canonical_unit(engine, s.kind)));
    }
    std::vector<std::string> all;
    for (const RelationSymbol& s : relation.symbols) all.push_back(s.name);
    std::vector<std::string> example;
    // The example call leaves out the quantity to be computed, or the left-hand side when none is
    // chosen. It lists all the other symbols, including those already given.
    for (const std::string& name : symbols_except(all, unknown ? *unknown : relation.lhs))
        example.push_back(fmt::format("{}='... {}'", name, canonical_unit(engine, find_symbol(relation, name)->kind)));
    const std::string list =
        needed.empty() ? std::string("to know which quantity to compute (pass target=)") : joined(needed);
    return response_error(outcome::kNeedsInput, fmt::format("{} needs {}. Example: solve({}, {}).", relation.key, list,
                                                             repr_str(relation.key), joined(example)));
}

// The leading space is part of the suffix, so it can be put straight after a number, and a unit of
// "1" or none adds nothing.
std::string unit_suffix(const Engine& engine, const RelationSymbol& s) {
    const std::string unit = canonical_unit(engine, s.kind);
    return unit.empty() || unit == "1" ? std::string() : " " + unit;
}

// Checks the solved value once more before building the response. si is moved into whichever
// Response is returned, and each branch that moves it returns at once.
Response answer(const Engine& engine, const Relation& relation, const RelationSymbol& u, Request& req,
                std::vector<std::pair<std::string, double>> si, const Solved& solved) {
    const double x = solved.value;
    // The value goes into a copy, so req.bindings keeps holding just the inputs and defaults.
    ExprBindings with_value = req.bindings;
    with_value.insert_or_assign(u.name, x);
    const auto residual = relation_residual(relation, with_value, req.errors);
    if (!residual) return solve_failure_response(relation, engine, NoValue{u.name}, req.display, u.name, std::move(si));
    // A residual that merely fails to refute the value is not enough: it must confirm it, or the
    // value is withheld as Unverified.
    if (!residual_confirms(*residual))
        return solve_failure_response(relation, engine, Unverified{u.name}, req.display, u.name, std::move(si));
    if (auto refusal = precision_refusal(relation, engine, u.name, solved)) {
        Response r = response_error(outcome::kOutOfScope, std::move(*refusal));
        r.solved_for = u.name;
        r.si = std::move(si);
        return r;
    }
    // Added after the refusals above, so it appears only in a response that describes the solved
    // formula.
    if (!relation.requires_.empty()) {
        std::vector<std::string> situations;
        for (const std::string& s : relation.requires_) situations.push_back(text::spaced(s));
        req.assumptions.push_back("the situation is: " + joined(situations));
    }
    // A formula with inconsistent dimensions still fills in the equation, inputs and unit below,
    // but its outcome is an internal error and the value is left unset.
    const bool solved_ok = relation.dimensions_consistent;
    Response r;
    r.outcome = std::string(solved_ok ? outcome::kSolved : outcome::kInternalError);
    if (!relation.dimensions_consistent)
        r.message = fmt::format("{}: the units of this formula do not agree (its dimensions are inconsistent), so "
                                "its result is not shown.",
                                relation.name);
    if (solved_ok) r.value = x;
    r.unit = canonical_unit(engine, u.kind);
    r.solved_for = u.name;
    r.target = u.name;
    r.si = std::move(si);
    r.phrase = phrase_of(u);
    r.assumptions = std::move(req.assumptions);
    r.name = relation.name;
    r.equation = relation.equation;
    // Follows the order of binding: the given inputs first, then the defaults in symbol order.
    for (const std::string& name : req.known)
        r.inputs_used.push_back({name, canonical_unit(engine, find_symbol(relation, name)->kind),
                                 req.bindings.at(name), req.display.at(name)});
    return r;
}

}  // namespace

std::optional<std::string> precision_refusal(const Relation& relation, const Engine& engine,
                                             const std::string& unknown, const Solved& solved) {
    const RelationSymbol* u = find_symbol(relation, unknown);
    const double x = solved.value;
    // A zero has no relative error, so the division is skipped and the value passes.
    const double rel = x == 0 ? 0.0 : solved.bound / std::fabs(x);
    // Inconsistent dimensions give no refusal here, which lets answer report that problem with its
    // own message.
    if (!(rel > 1e-5) || !relation.dimensions_consistent) return std::nullopt;
    // A relative bound of 3e-4 gives 3.52, so 3 digits; 0.02 gives 1.7, so 1 digit. A bound as
    // large as the value or larger gives zero or less, which is set to 0 before it could be cast
    // to unsigned.
    const double exact_digits = std::floor(-std::log10(rel));
    const unsigned digits = exact_digits > 0 ? static_cast<unsigned>(exact_digits) : 0u;
    const std::string phrase = u ? phrase_of(*u) : unknown;
    // With one digit or none the number is not shown at all; from two digits on, the message
    // quotes it rounded to the digits that are certain.
    if (digits <= 1) return fmt::format("{}: {}", relation.name, cancellation_text(phrase, unknown));
    return fmt::format("{}: with these inputs only about {} significant digits of {} ({}) are certain (nearly equal "
                       "quantities cancel in the formula): {} ≈ {}{}. Give the inputs with more significant digits, or "
                       "check that they are not almost equal by mistake.",
                       relation.name, digits, phrase, unknown, phrase, format_significant(digits, x),
                       u ? unit_suffix(engine, *u) : std::string());
}

// Goes from the strictest reading to the loosest: exact name, kind with role, kind, label,
// description. An empty result means no match or no single match.
std::optional<std::string> resolve_relation_symbol(const std::vector<RelationSymbol>& symbols, const Engine& engine,
                                                   std::string_view text) {
    // Compared exactly as typed, before any lowercasing, because symbols may differ only in case,
    // such as "T" and "t".
    for (const RelationSymbol& s : symbols)
        if (s.name == text) return s.name;
    // Gives a name only when exactly one symbol fits. A second match returns nothing, so an
    // ambiguous text is never settled by symbol order.
    const auto one = [&](auto&& pred) -> std::optional<std::string> {
        const RelationSymbol* found = nullptr;
        for (const RelationSymbol& s : symbols) {
            if (!pred(s)) continue;
            if (found) return std::nullopt;
            found = &s;
        }
        return found ? std::optional<std::string>(found->name) : std::nullopt;
    };
    const auto count = [&](auto&& pred) { return std::count_if(symbols.begin(), symbols.end(), pred); };
    // A text with a slash is decided here alone and does not fall through to labels or
    // descriptions.
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const std::string_view kind = text.substr(0, slash);
        // Nothing after the slash is read as the plain role, so "speed/" means the same as
        // "speed/plain".
        const std::string_view role = slash + 1 == text.size() ? std::string_view("plain") : text.substr(slash + 1);
        return one([&](const RelationSymbol& s) { return s.kind == kind && engine.role_name(s.role) == role; });
    }
    // Labels and descriptions are compared with spaces, kinds with underscores, so both spellings
    // are prepared: " Kinetic_Energy" becomes "kinetic energy" here and "kinetic_energy" below.
    const std::string t = text::replace_all(text::to_lower(text::trim(text)), "_", " ");
    const std::string as_kind = text::replace_all(t, " ", "_");
    // When several symbols share the kind this gives nothing, and the search goes on, since a
    // label can also carry the role that tells them apart.
    if (auto by_kind = one([&](const RelationSymbol& s) { return s.kind == as_kind; })) return by_kind;
    if (const auto label = engine.labels.find(t); label != engine.labels.end()) {
        const Label& l = label->second;
        const auto kind_and_role = [&](const RelationSymbol& s) { return s.kind == l.kind && s.role == l.role; };
        if (count(kind_and_role) == 1) return one(kind_and_role);
        // If no symbol has the label's role, its kind alone is enough, provided one symbol has it.
        // Several symbols with both kind and role are refused below.
        if (count(kind_and_role) == 0) return one([&](const RelationSymbol& s) { return s.kind == l.kind; });
        return std::nullopt;
    }
    return one([&](const RelationSymbol& s) { return text::to_lower(s.desc) == t; });
}

}  // namespace relation

Response run_relation(const Engine& engine, const Relation& relation, const std::vector<Input>& inputs,
                      const std::optional<std::string>& target) {
    using namespace relation;
    std::vector<std::string> descriptions;
    for (const RelationSymbol& s : relation.symbols) descriptions.push_back(describe(engine, s));
    const std::string description = joined(descriptions);

    Request req;
    req.assumptions = relation.assumptions;
    for (const Input& in : inputs)
        if (auto refused = read_input(engine, relation, in, description, req)) return std::move(*refused);

    std::optional<std::string> wanted;
    if (target) {
        wanted = resolve_relation_symbol(relation.symbols, engine, *target);
        if (!wanted)
            return response_error(outcome::kInvalidInput, fmt::format("target '{}' is not a quantity of {}. It has: {}.",
                                                                      text::shown_text(quoted_prefix(*target)), relation.key, description));
        // Tested before the defaults are bound, so only a value the user gave can conflict with
        // the target.
        if (req.bindings.contains(*wanted))
            return response_error(outcome::kInvalidInput,
                                  fmt::format("{} is given as an input and asked for as the target.", *wanted));
    }
    // Has to run after the target is known and before the free symbols are collected.
    bind_defaults(engine, relation, wanted, req);

    std::vector<std::string> missing;
    for (const RelationSymbol& s : relation.symbols)
        if (!req.bindings.contains(s.name)) missing.push_back(s.name);
    // Happens only without a target: a target that was given has been refused above, and
    // bind_defaults leaves it free.
    if (missing.empty())
        return response_error(outcome::kInvalidInput,
                              fmt::format("every quantity of {} is given; leave out the one to compute (or pass "
                                          "target=).",
                                          relation.key));
    // The target comes first, then the only free symbol, then the left-hand side if it is free.
    // For F = m a with only m given, F is chosen and a is asked for; with only F given, m and a
    // are both free and nothing is chosen.
    std::optional<std::string> unknown = wanted;
    if (!unknown && missing.size() == 1) unknown = missing.front();
    if (!unknown && std::find(missing.begin(), missing.end(), relation.lhs) != missing.end()) unknown = relation.lhs;
    const std::vector<std::string> others = symbols_except(missing, unknown);
    // The solver runs only when the unknown is the single symbol without a value.
    if (!unknown || !others.empty()) return needs_input(engine, relation, others, unknown);

    // Collected before the solve, so a failure response carries the SI values too.
    auto si = si_pairs(req.known, req.bindings);
    const auto solved = solve_relation(relation, *unknown, req.bindings, req.errors);
    if (!solved) return solve_failure_response(relation, engine, solved.error(), req.display, *unknown, std::move(si));
    return answer(engine, relation, *find_symbol(relation, *unknown), req, std::move(si), *solved);
}

}  // namespace vo
