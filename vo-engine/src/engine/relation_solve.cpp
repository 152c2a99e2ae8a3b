// The solver of one relation for one unknown: each solved form gives at most
// one candidate, which is polished by Newton steps on the residual, filtered by
// the unknown's sign and by the residual test, and kept unless it repeats one
// already kept. One value is the answer; none or several is a SolveFailure.
#include <algorithm>
#include <cmath>
#include <limits>

#include "relation.h"

namespace vo::relation {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kMaxNewtonSteps = 6;

bool finite(ComplexPair z) { return std::isfinite(z.re) && std::isfinite(z.im); }

bool breaks_sign(SignRequirement sign, double v) {
    return (sign == SignRequirement::Nonnegative && !(v >= 0)) || (sign == SignRequirement::Positive && !(v > 0));
}

// A forbidden sign for a candidate: negative under "nonnegative", not above zero under "positive".
bool sign_rejects(SignRequirement sign, double x) {
    return (sign == SignRequirement::Nonnegative && x < 0) || (sign == SignRequirement::Positive && x <= 0);
}

std::optional<ComplexPair> finite_value(const ExprNode& node, const ExprBindings& env) {
    const auto v = expr_eval(node, env);
    if (!v || !finite(*v)) return std::nullopt;
    return *v;
}

// The first of the form and its variants whose magnitude can be trusted.
const ExprNode* first_reliable(const RelationForm& f, const ExprBindings& env) {
    if (magnitude_is_reliable(f.form, env)) return &f.form;
    for (const ExprNode& v : f.variants)
        if (magnitude_is_reliable(v, env)) return &v;
    return nullptr;
}

// What the forms leave behind besides values: the reasons to report when no value is kept.
struct Flags {
    std::optional<double> out_of_range;
    bool unreliable = false;
    std::optional<std::pair<double, double>> impossible_sign;  // (sign, magnitude)
};

struct Newton {
    double x;
    double error;
};

// A candidate that could be neither kept nor ruled out, with how far from x its root may lie.
struct Doubt {
    enum Kind { Cancelled, Unverified } kind;
    double x;
    double radius;
};

// Polishes x on the residual terms; the error is what the last difference quotient says is left.
Newton polish(const Relation& relation, const ExprBindings& env, const ExprErrors& errors, const std::string& unknown,
              double x) {
    const auto start = residual_sum_at(relation.residual_terms, env, unknown, x, errors);
    if (!start) return {x, kInf};
    double r = start->first;
    double b = start->second;
    double d = 0.0;
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
        const double h = std::max(std::fabs(x), 1e-300) * 1e-7;
        const auto above = residual_sum_at(relation.residual_terms, env, unknown, x + h, errors);
        if (!above) return {x, kInf};
        const auto below = residual_sum_at(relation.residual_terms, env, unknown, x - h, errors);
        if (!below) return {x, kInf};
        const double rise = above->first - below->first;
        const double run = 2 * h;
        d = rise / run;
        if (r == 0 || std::fabs(r) <= 2 * b || d == 0 || !std::isfinite(d)) break;
        const double shift = r / d;
        const double next = x - shift;
        if (!std::isfinite(next) || std::fabs(next - x) > std::max(std::fabs(x), 1e-300) * 0.001) break;
        const auto there = residual_sum_at(relation.residual_terms, env, unknown, next, errors);
        if (!there) return {x, kInf};
        if (std::fabs(there->first) >= std::fabs(r)) break;
        x = next;
        r = there->first;
        b = there->second;
    }
    if (d == 0 || !std::isfinite(d)) return {x, kInf};
    const double left = b + std::fabs(r);
    return {x, left / std::fabs(d)};
}

struct Solver {
    const Relation& relation;
    const std::string& unknown;
    const ExprBindings& env;
    const ExprErrors& given_errors;
    SignRequirement sign;

    std::vector<double> accepted = {};
    std::vector<double> errors = {};
    std::vector<double> rejected = {};
    std::vector<Doubt> doubts = {};
    Flags flags = {};

    // The candidate of one form, or none when the form only leaves flags.
    const ExprNode* candidate(const RelationForm& f) {
        const auto own = expr_eval(f.form, env);
        if (!own) return nullptr;  // an evaluation error skips the form, variants and all
        if (finite(*own)) return &f.form;
        const ExprNode* variant = nullptr;
        for (const ExprNode& v : f.variants)
            if (finite_value(v, env)) {
                variant = &v;
                break;
            }
        if (f.alt && finite_value(*f.alt, env)) return &*f.alt;
        if (variant) return variant;
        flag_beyond_range(f);
        return nullptr;
    }

    // No finite candidate: why, judged on the first node whose magnitude is trustworthy.
    void flag_beyond_range(const RelationForm& f) {
        const ExprNode* n = first_reliable(f, env);
        if (!n) {
            if (contains_log1p(f.form)) flags.unreliable = true;
            return;
        }
        const auto m = decimal_magnitude(*n, env);
        if (!m || !(*m > 307)) return;
        const auto s = expr_sign(*n, env);
        if (!s) flags.unreliable = true;
        else if (sign_rejects(sign, *s)) flags.impossible_sign = {{*s, *m}};
        else flags.out_of_range = *m;
    }

    static double relative_bound(const BoundedValue& v) {
        const double size = complex_abs(v.value);
        return size == 0 ? kInf : v.bound / size;
    }

    // The variant with the smallest relative bound, the candidate itself on ties.
    const ExprNode* best_variant(const RelationForm& f, const ExprNode* c) {
        for (const ExprNode& v : f.variants) {
            const auto current = expr_eval_with_error(*c, env, &given_errors);
            const auto other = expr_eval_with_error(v, env, &given_errors);
            if (!current || !other) continue;
            if (!finite(other->value) || complex_abs(other->value) == 0) continue;
            if (relative_bound(*other) < relative_bound(*current)) c = &v;
        }
        if (!magnitude_is_reliable(*c, env))
            for (const ExprNode& v : f.variants)
                if (magnitude_is_reliable(v, env) && finite_value(v, env)) return &v;
        return c;
    }

    void form(const RelationForm& f) {
        const ExprNode* c = candidate(f);
        if (!c) return;
        c = best_variant(f, c);
        const ComplexPair z = *expr_eval(*c, env);
        double x = z.re;
        const double y = z.im;
        if (y == 0 && x != 0 && std::fpclassify(x) == FP_SUBNORMAL) {
            flags.out_of_range = std::log10(std::fabs(x));
            return;
        }
        if (x == 0 && y == 0 && !zero_may_stand(f, *c)) return;
        if (std::fabs(y) > std::max(std::fabs(x), 1.0) * 1e-9) return;

        const auto own = expr_eval_with_error(*c, env, &given_errors);
        const double own_bound = own ? own->bound : kInf;
        // A value inside its own bound has neither a size nor a sign: it is no
        // zero and no forbidden sign, only a value this precision cannot tell.
        if (own && x != 0 && own->bound >= std::fabs(x)) {
            doubt(Doubt::Cancelled, x, own->bound);
            return;
        }
        double error = kInf;
        if (x != 0) {
            const Newton polished = polish(relation, env, given_errors, unknown, x);
            x = polished.x;
            error = polished.error;
        }
        if (sign_rejects(sign, x)) {
            rejected.push_back(x);
            return;
        }
        ExprBindings trial = env;
        trial.insert_or_assign(unknown, x);
        const auto residual = relation_residual(relation, trial, given_errors);
        if (!residual || residual_refutes(*residual)) return;
        if (!residual_confirms(*residual)) {
            doubt(Doubt::Unverified, x, error);
            return;
        }
        for (double kept : accepted)
            if (std::fabs(x - kept) <= std::max(std::fabs(kept), 1.0) * 1e-6) return;
        accepted.push_back(x);
        errors.push_back(std::isnan(error) ? own_bound : std::min(error, own_bound));
    }

    void doubt(Doubt::Kind kind, double x, double radius) {
        doubts.push_back({kind, x, std::isnan(radius) ? kInf : radius});
    }

    // A doubtful candidate that may be a root of its own, apart from the one value kept.
    const Doubt* doubt_apart_from(double kept) const {
        for (const Doubt& d : doubts) {
            const double reach = std::max(d.radius, std::max(std::fabs(kept), 1.0) * 1e-6);
            if (!(std::fabs(kept - d.x) <= reach)) return &d;
        }
        return nullptr;
    }

    SolveFailure doubt_failure(const Doubt& d) const {
        if (d.kind == Doubt::Cancelled) return Cancelled{unknown};
        return Unverified{unknown};
    }

    // A zero candidate: for a "positive" unknown it only says the value is too small to show.
    bool zero_may_stand(const RelationForm& f, const ExprNode& c) {
        if (!magnitude_is_reliable(c, env) && contains_log1p(c)) {
            const ExprNode* n = first_reliable(f, env);
            if (!n) {
                flags.unreliable = true;
                return false;
            }
            if (sign == SignRequirement::Positive) {
                const auto m = decimal_magnitude(*n, env);
                if (m && *m < -307) flags.out_of_range = *m;
                else flags.unreliable = true;
                return false;
            }
        }
        // A zero that stands for a value below the double range is no answer of 0, whatever the sign.
        const auto m = decimal_magnitude(c, env);
        if (m && *m < -307) {
            flags.out_of_range = *m;
            return false;
        }
        return true;
    }

    std::expected<Solved, SolveFailure> decide() const {
        if (accepted.size() == 1) {
            const double x = accepted.front();
            const double e = errors.front();
            if (const Doubt* d = doubt_apart_from(x)) return std::unexpected(doubt_failure(*d));
            if (x == 0 || e < std::fabs(x) || std::isinf(e) || std::isnan(e)) return Solved{x, e};
            // Polishing left the value inside its bound.
            return std::unexpected(SolveFailure{Cancelled{unknown}});
        }
        if (accepted.size() > 1) return std::unexpected(SolveFailure{Ambiguous{unknown, accepted}});
        if (flags.out_of_range) return std::unexpected(SolveFailure{OutOfRange{*flags.out_of_range, unknown}});
        if (flags.impossible_sign)
            return std::unexpected(
                SolveFailure{ImpossibleSign{flags.impossible_sign->first, flags.impossible_sign->second, unknown}});
        if (flags.unreliable) return std::unexpected(SolveFailure{Unreliable{unknown}});
        if (!doubts.empty()) return std::unexpected(doubt_failure(doubts.front()));
        if (!rejected.empty()) return std::unexpected(SolveFailure{Inadmissible{unknown, rejected}});
        return std::unexpected(SolveFailure{NoValue{unknown}});
    }
};

}  // namespace

const RelationSymbol* find_symbol(const Relation& relation, std::string_view name) {
    for (const RelationSymbol& s : relation.symbols)
        if (s.name == name) return &s;
    return nullptr;
}

std::expected<Solved, SolveFailure> solve_relation(const Relation& relation, const std::string& unknown,
                                                   const ExprBindings& bindings, const ExprErrors& errors) {
    const RelationSymbol* u = find_symbol(relation, unknown);
    const SignRequirement sign = u ? u->sign : SignRequirement::Any;
    for (const RelationSymbol& s : relation.symbols) {
        const auto it = bindings.find(s.name);
        if (it != bindings.end() && breaks_sign(s.sign, it->second))
            return std::unexpected(SolveFailure{SignViolation{s.name, it->second}});
    }
    const auto forms = relation.forms.find(unknown);
    if (forms == relation.forms.end() || forms->second.empty())
    {
        std::vector<std::string> computable;
        for (const RelationSymbol& s : relation.symbols)
            if (const auto it = relation.forms.find(s.name); it != relation.forms.end() && !it->second.empty())
                computable.push_back(s.name);
        return std::unexpected(SolveFailure{NoForm{unknown, std::move(computable)}});
    }
    Solver solver{relation, unknown, bindings, errors, sign};
    for (const RelationForm& f : forms->second) solver.form(f);
    return solver.decide();
}

bool residual_confirms(const Residual& residual) { return residual.r <= 1e-9 && residual.b <= 1e-9; }

bool residual_refutes(const Residual& residual) { return residual.r > 4 * residual.b && residual.r > 1e-9; }

std::optional<Residual> relation_residual(const Relation& relation, const ExprBindings& bindings,
                                          const ExprErrors& errors) {
    ComplexPair sum{0.0, 0.0};
    double bounds = 0.0;
    double moduli = 0.0;
    for (const ExprNode& term : relation.residual_terms) {
        const auto v = expr_eval_with_error(term, bindings, &errors);
        if (!v || !finite(v->value)) return std::nullopt;
        sum.re += v->value.re;
        sum.im += v->value.im;
        bounds += v->bound;
        moduli += complex_abs(v->value);
    }
    double bounded_moduli = 0.0;
    for (const ExprNode& term : relation.residual_bounded) {
        const auto v = finite_value(term, bindings);
        if (!v) return std::nullopt;
        bounded_moduli += complex_abs(*v);
    }
    const double scale = std::isnan(bounded_moduli) ? moduli : std::max(moduli, bounded_moduli);
    // Terms that all come out as 0 confirm nothing unless they are exactly 0.
    if (!(scale > 0)) return Residual{0.0, bounds > 0 ? kInf : 0.0};
    return Residual{complex_abs(sum) / scale, bounds / scale};
}

std::optional<std::pair<double, double>> residual_sum_at(const std::vector<ExprNode>& terms,
                                                         const ExprBindings& bindings, const std::string& unknown,
                                                         double x, const ExprErrors& errors) {
    ExprBindings trial = bindings;
    trial.insert_or_assign(unknown, x);
    double sum = 0.0;
    double bounds = 0.0;
    for (const ExprNode& term : terms) {
        const auto v = expr_eval_with_error(term, trial, &errors);
        if (!v || !std::isfinite(v->value.re) || v->value.im != 0) return std::nullopt;
        sum += v->value.re;
        bounds += v->bound;
    }
    return std::pair{sum, bounds};
}

}  // namespace vo::relation
