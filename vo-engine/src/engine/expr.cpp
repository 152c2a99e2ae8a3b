// Formula trees: the JSON reader, the complex evaluator, the evaluator with
// an error bound, the analyses built on them and the real Lambert W.
//
// Every floating-point step is written out in the order the formulas give
// it, one named variable per step, so results match the documented digits
// bit for bit.
#include "vo/expr.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include "vo/float_error.h"
#include "vo/json.h"
#include "vo/num.h"

namespace vo {
namespace {

// Turns JSON nodes into ExprNode trees and computes with them over complex doubles, taking
// variable values from a map of bindings. Readers and evaluators recurse through the tree and hand
// failures up as strings in std::expected, so the first failing child ends the whole computation.
// A second evaluator repeats the arithmetic of the plain one and carries an absolute error bound
// beside every value. The analyses at the end combine both evaluators with arithmetic on decimal
// logarithms, which lets them judge size and sign where the plain value overflows or underflows.
// Trees are never modified after reading.
constexpr double kEps = 0x1p-52;        // 2.220446049250313e-16
constexpr double kHalfUlp = 0x1p-51;    // bound per elementary call
constexpr double kTiny = 0x1p-1022;     // keeps divisions finite near zero
constexpr double kLn10 = 2.302585092994046;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;

// ---- reading ------------------------------------------------------------

// The double nearest to a JSON number text; out-of-range texts give the
// infinities or zero as any correct reader does.
std::optional<double> number_value(std::string_view text) {
    // The whole text must be consumed: a number followed by stray characters yields nullopt, never
    // its leading part.
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && ptr == last) return value;
    // from_chars reports overflow and underflow with the same code and leaves the value untouched,
    // so the text is parsed again below to learn which it was: 1e999 becomes infinity and 1e-999
    // becomes 0.
    if (ec != std::errc::result_out_of_range || ptr != last) return std::nullopt;
    // strtod follows the process locale, where the decimal separator may be a comma. A fixed "C"
    // locale rules that out. It is created on the first out-of-range text and kept for the life of
    // the process.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // A string_view need not end in a null character, which strtod_l relies on, hence the copy.
    const std::string whole(text);
    char* end = nullptr;
    double slow = strtod_l(whole.c_str(), &end, c_locale);
    if (end != whole.c_str() + whole.size()) return std::nullopt;
    return slow;
}

// An overflowing text is rejected here because it reads as infinity, while an underflowing one
// passes as 0.
std::optional<double> finite_number(const Json& json) {
    if (!json.is_number()) return std::nullopt;
    auto v = number_value(json.number_text());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

using NodeResult = std::expected<ExprNode, std::string>;
using ListResult = std::expected<std::vector<ExprNode>, std::string>;

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// Declared ahead because lists and nodes read each other recursively.
ListResult read_list(const Json& json, std::size_t depth);

// Matching is case-sensitive, so "Abs" and "LambertW" need their capitals. LambertWLower has no
// name of its own: read_node selects it from the branch argument of LambertW.
std::optional<ExprFunction> function_named(std::string_view name) {
    static constexpr std::pair<std::string_view, ExprFunction> kNames[] = {
        {"sin", ExprFunction::Sin},     {"cos", ExprFunction::Cos},     {"tan", ExprFunction::Tan},
        {"asin", ExprFunction::Asin},   {"acos", ExprFunction::Acos},   {"atan", ExprFunction::Atan},
        {"exp", ExprFunction::Exp},     {"expm1", ExprFunction::Expm1}, {"log", ExprFunction::Log},
        {"log1p", ExprFunction::Log1p}, {"Abs", ExprFunction::Abs},     {"sinh", ExprFunction::Sinh},
        {"cosh", ExprFunction::Cosh},   {"tanh", ExprFunction::Tanh},   {"LambertW", ExprFunction::LambertW},
    };
    for (const auto& [n, f] : kNames)
        if (n == name) return f;
    return std::nullopt;
}

// The two leading entries of a "q" or "c" pair, each as a finite double or its fallback.
std::pair<double, double> pair_entries(const Json::Array& items, double first_default, double second_default) {
    // The caller must have checked that two entries exist. An entry that is not a finite number
    // takes its default without an error, so a "q" pair of a string and 4 reads as 0/4.
    double first = finite_number(items[0]).value_or(first_default);
    double second = finite_number(items[1]).value_or(second_default);
    return {first, second};
}

// The keys are tested in a fixed order and the first usable one decides the node kind, so an
// object holding both "n" and "+" is a number. A "k" that is not a string or a "q" that is not an
// array falls through to the later keys, whereas a malformed "n", "c" or "s" fails at once.
NodeResult read_node(const Json& json, std::size_t depth) {
    // Checked before descending, so hostile or broken nesting ends in an error and not in stack
    // exhaustion. The evaluators recurse along the same tree and have no depth check of their own.
    if (depth > kMaxExprDepth) return fail("expression nested too deeply");
    if (!json.is_object()) return fail("an expression node must be an object");

    if (const Json* n = json.find("n")) {
        auto v = finite_number(*n);
        if (!v) return fail("bad number");
        return ExprNode{ExprNode::Number{*v}};
    }
    if (const Json* k = json.find("k"); k != nullptr && k->is_string()) {
        const std::string& name = k->as_string();
        if (name == "e") return ExprNode{ExprNode::Number{kE}};
        if (name == "pi") return ExprNode{ExprNode::Number{kPi}};
        return fail("unknown constant " + name);
    }
    if (const Json* q = json.find("q"); q != nullptr && q->is_array()) {
        // A ratio needs both of its entries; the pack never writes fewer.
        if (q->as_array().size() < 2) return fail("bad ratio");
        auto [p, d] = pair_entries(q->as_array(), 0.0, 1.0);
        // The two parts are stored undivided. The evaluator divides them later, and
        // cube_root_ratio must still be able to see that an exponent was written as 1/3.
        return ExprNode{ExprNode::Ratio{p, d}};
    }
    if (const Json* c = json.find("c")) {
        if (!c->is_array() || c->as_array().size() < 2) return fail("bad complex");
        auto [re, im] = pair_entries(c->as_array(), 0.0, 0.0);
        return ExprNode{ExprNode::Complex{re, im}};
    }
    if (const Json* s = json.find("s")) {
        if (!s->is_string()) return fail("bad symbol");
        return ExprNode{ExprNode::Variable{s->as_string()}};
    }
    if (const Json* sum = json.find("+")) {
        auto terms = read_list(*sum, depth);
        if (!terms) return std::unexpected(terms.error());
        return ExprNode{ExprNode::Sum{std::move(*terms)}};
    }
    if (const Json* product = json.find("*")) {
        auto factors = read_list(*product, depth);
        if (!factors) return std::unexpected(factors.error());
        return ExprNode{ExprNode::Product{std::move(*factors)}};
    }
    if (const Json* power = json.find("^")) {
        auto operands = read_list(*power, depth);
        if (!operands) return std::unexpected(operands.error());
        if (operands->size() < 2) return fail("bad power");
        // The operands are moved out of two different slots of the vector, so neither move
        // disturbs the other. The pointers are to const nodes, so copies of a Power share their
        // operands without one copy changing another.
        auto base = std::make_shared<const ExprNode>(std::move((*operands)[operands->size() - 2]));
        auto exponent = std::make_shared<const ExprNode>(std::move(operands->back()));
        return ExprNode{ExprNode::Power{std::move(base), std::move(exponent)}};
    }
    const Json* f = json.find("f");
    const Json* a = json.find("a");
    if (f == nullptr || a == nullptr) return fail("unknown expression node");
    std::string name = f->is_string() ? f->as_string() : std::string();
    auto function = function_named(name);
    if (!function) return fail("unsupported function " + name);
    if (*function == ExprFunction::LambertW) {
        // LambertW accepts the argument alone or the argument followed by a branch node of the
        // form {"n": 0} or {"n": -1}.
        if (!a->is_array() || a->as_array().empty() || a->as_array().size() > 2)
            return fail("bad LambertW arguments");
        if (a->as_array().size() == 2) {
            const Json& branch_node = a->as_array()[1];
            const Json* b = branch_node.is_object() ? branch_node.find("n") : nullptr;
            std::optional<double> branch;
            // number_value is used instead of finite_number, so a branch text that overflows is
            // still a number here and is reported as an unsupported branch, not as a bad one.
            if (b != nullptr && b->is_number()) branch = number_value(b->number_text());
            if (!branch) return fail("bad LambertW branch");
            if (*branch == -1.0) {
                function = ExprFunction::LambertWLower;
            } else if (*branch != 0.0) {
                return fail("unsupported LambertW branch " + float_repr_short(*branch));
            }
        }
    }
    // For LambertW with a branch this reads both entries, and the branch node stays in args as a
    // second element. Evaluation looks at the first argument alone, since the branch is already
    // encoded in the function.
    auto args = read_list(*a, depth);
    if (!args) return std::unexpected(args.error());
    // Every function takes an argument; the pack never writes an empty list.
    if (args->empty()) return fail("bad list");
    return ExprNode{ExprNode::Call{*function, std::move(*args)}};
}

// Children sit one level deeper than the list's owner, which is what makes the depth check in
// read_node count nesting. An empty array is a valid result here; callers that need operands check
// the size themselves.
ListResult read_list(const Json& json, std::size_t depth) {
    if (!json.is_array()) return fail("bad list");
    std::vector<ExprNode> nodes;
    nodes.reserve(json.as_array().size());
    for (const Json& item : json.as_array()) {
        auto node = read_node(item, depth + 1);
        if (!node) return std::unexpected(node.error());
        nodes.push_back(std::move(*node));
    }
    return nodes;
}

// ---- evaluation ---------------------------------------------------------

using EvalResult = std::expected<ComplexPair, std::string>;
using BoundResult = std::expected<BoundedValue, std::string>;

ComplexPair multiply(ComplexPair x, ComplexPair y) {
    double a = x.re;
    double b = x.im;
    double c = y.re;
    double d = y.im;
    // Two real factors skip the cross terms. With an infinite factor, a term such as infinity * 0
    // would put NaN into the imaginary part of a result that is plainly real.
    if (b == 0.0 && d == 0.0) {
        double ac = a * c;
        return {ac, 0.0};
    }
    double ac = a * c;
    double bd = b * d;
    double re = ac - bd;
    double ad = a * d;
    double bc = b * c;
    double im = ad + bc;
    return {re, im};
}

ComplexPair add(ComplexPair x, ComplexPair y) {
    double re = x.re + y.re;
    double im = x.im + y.im;
    return {re, im};
}

// (s.re - b, s.im + a) with s the principal square root of 1 - z^2: the
// logarithm inside asin and acos.
ComplexPair asin_log(ComplexPair z) {
    // Forms log(s + iz): since iz = -b + ia, the parts added to s are -b and a. The sign of a zero
    // imaginary part matters. For z = 2 the product -4 * 0 is -0, so the root of -3 - 0i is taken
    // below the branch cut as about -1.732i. The logarithm is then about -1.317 + 1.571i, which
    // complex_asin turns into 1.571 + 1.317i.
    double a = z.re;
    double b = z.im;
    double aa = a * a;
    double bb = b * b;
    double diff = aa - bb;
    double one_minus_re = 1.0 - diff;
    double two_a = -2.0 * a;
    double one_minus_im = two_a * b;
    ComplexPair s = complex_raise({one_minus_re, one_minus_im}, {0.5, 0.0});
    double u = s.re - b;
    double v = s.im + a;
    return complex_log({u, v});
}

// Matches the written form and not the value: 2/6 or the number 0.333 gets no cube root. The
// returned pointer refers into the exponent node and is valid no longer than that node.
const ExprNode::Ratio* cube_root_ratio(const ExprNode& exponent) {
    const auto* r = std::get_if<ExprNode::Ratio>(&exponent.node);
    if (r != nullptr && r->denominator == 3.0 && (r->numerator == 1.0 || r->numerator == -1.0)) return r;
    return nullptr;
}

// base^exponent as the evaluator defines it: an exponent written as the
// ratio 1/3 or -1/3 takes the real cube root of a real base >= 0.
ComplexPair raise(ComplexPair base, ComplexPair exponent, const ExprNode::Ratio* cube_root) {
    // When cube_root is given, the exponent argument is not read at all, so eval_power may pass an
    // empty one.
    if (cube_root != nullptr) {
        if (base.im == 0.0 && base.re >= 0.0) {
            double root = std::cbrt(base.re);
            if (cube_root->numerator == 1.0) return {root, 0.0};
            // A zero base gives 1/0, which is infinity under IEEE arithmetic.
            double reciprocal = 1.0 / root;
            return {reciprocal, 0.0};
        }
        // A negative or complex base takes the principal power, not the real root: (-8)^(1/3)
        // comes out as about 1 + 1.732i and not as -2.
        double third = cube_root->numerator / cube_root->denominator;
        return complex_raise(base, {third, 0.0});
    }
    return complex_raise(base, exponent);
}

// The base is evaluated before the exponent, so its error is the one reported when both fail. A
// cube-root exponent is a ratio of constants and needs no evaluation.
EvalResult eval_power(const ExprNode::Power& power, const ExprBindings& env) {
    const ExprNode::Ratio* cube_root = cube_root_ratio(*power.exponent);
    auto base = expr_eval(*power.base, env);
    if (!base) return base;
    if (cube_root != nullptr) return raise(*base, {}, cube_root);
    auto exponent = expr_eval(*power.exponent, env);
    if (!exponent) return exponent;
    return raise(*base, *exponent, nullptr);
}

EvalResult eval_call(const ExprNode::Call& call, const ExprBindings& env) {
    if (call.args.empty()) return fail("a function call needs an argument");
    const ExprNode& arg = call.args.front();
    // The logarithm of a power is taken apart before the power is formed, because the power may
    // overflow while its logarithm is modest: log(10^400) becomes 400 * 2.302585 = 921.03 where
    // 10^400 itself is infinite. The identity needs a positive real base and a real exponent;
    // otherwise the power is formed and its principal logarithm taken.
    if (call.function == ExprFunction::Log) {
        if (const auto* power = std::get_if<ExprNode::Power>(&arg.node)) {
            auto b = expr_eval(*power->base, env);
            if (!b) return b;
            auto e = expr_eval(*power->exponent, env);
            if (!e) return e;
            if (b->im == 0.0 && b->re > 0.0 && e->im == 0.0) {
                double ln_b = std::log(b->re);
                double product = e->re * ln_b;
                return ComplexPair{product, 0.0};
            }
            return complex_log(complex_raise(*b, *e));
        }
    }
    auto z = expr_eval(arg, env);
    if (!z) return z;
    double x = z->re;
    double y = z->im;
    switch (call.function) {
        case ExprFunction::Sin: return complex_sin(*z);
        case ExprFunction::Cos: return complex_cos(*z);
        // Divides sine by cosine as complex numbers: the numerator is s times the conjugate of c
        // and the denominator is |c|^2.
        case ExprFunction::Tan: {
            ComplexPair s = complex_sin(*z);
            ComplexPair c = complex_cos(*z);
            double ac = s.re * c.re;
            double bd = s.im * c.im;
            double num_re = ac + bd;
            double bc = s.im * c.re;
            double ad = s.re * c.im;
            double num_im = bc - ad;
            double cc = c.re * c.re;
            double dd = c.im * c.im;
            double den = cc + dd;
            double re = num_re / den;
            double im = num_im / den;
            return ComplexPair{re, im};
        }
        case ExprFunction::Asin: return complex_asin(*z);
        case ExprFunction::Acos: return complex_acos(*z);
        case ExprFunction::Atan:
            if (y != 0.0) return fail("complex atan");
            return ComplexPair{std::atan(x), 0.0};
        case ExprFunction::Exp: return complex_exp(*z);
        case ExprFunction::Expm1: {
            // Real arguments use expm1 and log1p because forming exp(x) - 1 or 1 + x first would
            // lose the digits of a small x.
            if (y == 0.0) return ComplexPair{std::expm1(x), 0.0};
            ComplexPair e = complex_exp(*z);
            double re = e.re - 1.0;
            return ComplexPair{re, e.im};
        }
        case ExprFunction::Log: return complex_log(*z);
        case ExprFunction::Log1p: {
            // At x = -1 or below, or off the real line, the principal logarithm takes over: x = -3
            // gives log(-2) = 0.693 + 3.142i, and x = -1 gives minus infinity.
            if (x > -1.0 && y == 0.0) return ComplexPair{std::log1p(x), 0.0};
            double one_plus = 1.0 + x;
            return complex_log({one_plus, y});
        }
        case ExprFunction::Abs: return ComplexPair{complex_abs(*z), 0.0};
        case ExprFunction::Sinh: return ComplexPair{std::sinh(x), 0.0};
        case ExprFunction::Cosh: return ComplexPair{std::cosh(x), 0.0};
        case ExprFunction::Tanh: return ComplexPair{std::tanh(x), 0.0};
        case ExprFunction::LambertW:
        case ExprFunction::LambertWLower: {
            // An imaginary part this small is taken for rounding residue of a complex calculation
            // and dropped. The allowance grows with the argument: 1e-12 up to |x| = 1, and 1e-9 at
            // x = 1000.
            double limit = std::fmax(std::fabs(x), 1.0) * 1e-12;
            if (std::fabs(y) > limit) return fail("LambertW of a complex number");
            auto w = lambert_w(x, call.function == ExprFunction::LambertWLower);
            if (!w) return std::unexpected(w.error());
            return ComplexPair{*w, 0.0};
        }
    }
    return fail("unsupported function");
}

// ---- error bounds -------------------------------------------------------

BoundResult bound_power(const ExprNode::Power& power, const ExprBindings& env, const ExprErrors* errors) {
    auto base = expr_eval_with_error(*power.base, env, errors);
    if (!base) return base;
    auto exponent = expr_eval_with_error(*power.exponent, env, errors);
    if (!exponent) return exponent;
    ComplexPair b = base->value;
    ComplexPair x = exponent->value;
    // The value exactly as the plain evaluator gives it (cube roots included).
    ComplexPair value = raise(b, x, cube_root_ratio(*power.exponent));
    double e_b = base->bound;
    double e_x = exponent->bound;
    double abs_b = complex_abs(b);
    double abs_v = complex_abs(value);
    // With a negative real part in the exponent, a base whose error interval reaches zero could
    // make the power arbitrarily large, so no finite bound holds.
    if (x.re < 0.0 && abs_b <= e_b) return BoundedValue{value, INFINITY};
    double bound = abs_v * kEps;
    if (abs_b > 0.0) {
        double ln_b = std::log(abs_b);
        double exponent_part = e_x * std::fabs(ln_b);
        double abs_x = complex_abs(x);
        double base_scaled = e_b * abs_x;
        double base_part = base_scaled / abs_b;
        double relative = exponent_part + base_part;
        double extra = relative * abs_v;
        bound = bound + extra;
    } else if (e_b > 0.0) {
        // The logarithm cannot be used for a base of 0, but the true base may be as large as e_b,
        // and then the power as large as e_b^x. An error of 1e-3 under the exponent 2 gives 1e-6.
        // A NaN exponent counts as 0, which makes this term 1.
        double re_x = std::isnan(x.re) ? 0.0 : std::fmax(x.re, 0.0);
        double extra = std::pow(e_b, re_x);
        bound = bound + extra;
    }
    // A relative error says nothing once a nonzero base has produced zero or a subnormal. Without
    // this addition an underflowed power could carry the bound 0 and be mistaken for an exact
    // zero.
    if (abs_b > 0.0 && abs_v < kTiny) bound = bound + kLeastDouble;
    return BoundedValue{value, bound};
}

// D * e_a: how far an argument error e_a can move the function's value. The
// slope is taken at the steepest point of the interval a +- e_a, not at a
// alone: a flat stretch (tanh far from zero) then adds nothing however large
// the argument, and a slope that grows across the interval (exp, sinh, log
// near zero) is not underestimated.
double propagated(ExprFunction function, ComplexPair a, double e_a, ComplexPair v) {
    double abs_v = complex_abs(v);
    // For a = 3 and e_a = 1 the nearest point is 2; for a = 0.5 and e_a = 1 the interval contains
    // zero, so it is 0. Tanh and atan are steepest there.
    double reach = std::fabs(a.re) - e_a;
    double nearest = std::fmax(reach, 0.0);  // |t| at the point of a +- e_a nearest to zero
    switch (function) {
        case ExprFunction::Sin:
        case ExprFunction::Cos:
            // On the real line the value moves by no more than the width of its range.
            if (a.im == 0.0) return std::fmin(e_a, 2.0);
            return e_a;
        case ExprFunction::Abs:
            return e_a;
        case ExprFunction::Tanh: {
            double c = std::cosh(nearest);
            double slope = 1.0 / (c * c);
            return std::fmin(e_a * slope, 2.0);
        }
        case ExprFunction::Tan: {
            double sq = abs_v * abs_v;
            double factor = sq + 1.0;
            return e_a * factor;
        }
        case ExprFunction::Asin:
        case ExprFunction::Acos: {
            double ra2 = a.re * a.re;
            double gap = 1.0 - ra2;
            // The slope of asin and acos grows without limit towards 1 and -1, yet the value
            // itself moves by only about sqrt(2 * e_a) there. At a = 1 with e_a = 1e-16 the first
            // estimate is enormous and the second, 1.4e-8, is used. The floor kTiny keeps the
            // division from being by zero.
            double slope = std::fmax(std::sqrt(std::fabs(gap)), kTiny);
            double first = e_a / slope;
            double second = std::sqrt(2.0 * e_a);
            return std::fmin(first, second);
        }
        case ExprFunction::Atan: {
            double n2 = nearest * nearest;
            double den = n2 + 1.0;
            return e_a / den;
        }
        case ExprFunction::Exp:
            // This is the exact growth across the interval: exp(a + e) - exp(a) = exp(a) *
            // expm1(e).
            return abs_v * std::expm1(e_a);
        case ExprFunction::Expm1: {
            // The error of expm1 scales with exp(a), not with the result, which is close to zero
            // for small a.
            double size = std::exp(a.re);
            if (std::isnan(size)) size = abs_v + 1.0;
            return size * std::expm1(e_a);
        }
        case ExprFunction::Log: {
            // The room is the distance from zero to the near end of the interval, where the
            // logarithm is steepest. For a = 0.5 and e_a = 0.1 the bound is 0.1 / 0.4 = 0.25,
            // while the true change is at most 0.223. If the interval touches zero, or the room is
            // NaN, the comparison fails and the bound is infinite.
            double room = complex_abs(a) - e_a;
            return room > 0.0 ? e_a / room : INFINITY;
        }
        case ExprFunction::Log1p: {
            double shifted = a.re + 1.0;
            double room = std::fabs(shifted) - e_a;
            return room > 0.0 ? e_a / room : INFINITY;
        }
        case ExprFunction::Sinh:
        case ExprFunction::Cosh: {
            // cosh(a + e) never exceeds cosh(a) * exp(e), so this slope covers the far end of the
            // interval for either sign of a.
            double slope = std::cosh(a.re) * std::exp(e_a);
            return e_a * slope;
        }
        case ExprFunction::LambertW:
        case ExprFunction::LambertWLower: {
            // The derivative of W is 1 / ((W + 1) * exp(W)), which blows up at W = -1. Near that
            // point W moves like the square root of twice e times the argument's change, so the
            // smaller of the two estimates is taken, as for asin. The factor below is twice kE.
            double w1 = v.re + 1.0;
            double ew = std::exp(v.re);
            double slope_raw = w1 * ew;
            double slope = std::fmax(std::fabs(slope_raw), kTiny);
            double first = e_a / slope;
            double scaled = e_a * 5.43656365691809;
            double second = std::sqrt(scaled);
            return std::fmin(first, second);
        }
    }
    return e_a;
}

// Whether f(a) is exactly 0: each function's only zero that a double can hold.
bool exact_zero(ExprFunction function, ComplexPair a) {
    const bool at_one = a.re == 1.0 && a.im == 0.0;
    const bool at_zero = a.re == 0.0 && a.im == 0.0;
    switch (function) {
        case ExprFunction::Log:
        case ExprFunction::Acos: return at_one;
        case ExprFunction::Exp:
        case ExprFunction::Cos:
        case ExprFunction::Cosh: return false;
        default: return at_zero;
    }
}

// The argument is evaluated with its bound, and then the whole call again by eval_call, so that
// the value agrees bit for bit with the plain evaluator, its log-of-a-power shortcut included. The
// price is that nested calls re-evaluate their inner subtrees at every level.
BoundResult bound_call(const ExprNode::Call& call, const ExprBindings& env, const ExprErrors* errors) {
    if (call.args.empty()) return fail("a function call needs an argument");
    auto a = expr_eval_with_error(call.args.front(), env, errors);
    if (!a) return a;
    auto v = eval_call(call, env);
    if (!v) return std::unexpected(v.error());
    double spread = propagated(call.function, a->value, a->bound, *v);
    // The function's own rounding is charged on top of what the argument's error causes.
    double own = complex_abs(*v) * kHalfUlp;
    double bound = spread + own;
    if (complex_abs(*v) < kTiny && !exact_zero(call.function, a->value)) bound = bound + kLeastDouble;
    return BoundedValue{*v, bound};
}

bool is_finite(ComplexPair v) { return std::isfinite(v.re) && std::isfinite(v.im); }

// A finite real value of a node, when it has one.
std::optional<double> finite_real(const ExprNode& node, const ExprBindings& env) {
    auto v = expr_eval(node, env);
    if (!v || v->im != 0.0 || !std::isfinite(v->re)) return std::nullopt;
    return v->re;
}

// Returns a pointer into the node, or null. A result guarantees at least one argument, so callers
// may use front() directly.
const ExprNode::Call* exp_call(const ExprNode& node) {
    const auto* call = std::get_if<ExprNode::Call>(&node.node);
    if (call != nullptr && call->function == ExprFunction::Exp && !call->args.empty()) return call;
    return nullptr;
}

}  // namespace

// ---- public: reading ----------------------------------------------------

std::expected<ExprNode, std::string> expr_from_json(const Json& json) { return read_node(json, 0); }

// The items of a top-level list start at depth 1, one deeper than a lone expression.
std::expected<std::vector<ExprNode>, std::string> expr_list_from_json(const Json& json) { return read_list(json, 0); }

// ---- public: complex helpers --------------------------------------------

double complex_abs(ComplexPair z) {
    // hypot without spurious overflow or underflow: order the magnitudes by
    // their bits, scale extreme ones, form the squares exactly by splitting.
    std::uint64_t ux = std::bit_cast<std::uint64_t>(z.re) & ~(1ULL << 63);
    std::uint64_t uy = std::bit_cast<std::uint64_t>(z.im) & ~(1ULL << 63);
    if (ux < uy) std::swap(ux, uy);
    int ex = static_cast<int>(ux >> 52);
    int ey = static_cast<int>(uy >> 52);
    double x = std::bit_cast<double>(ux);
    double y = std::bit_cast<double>(uy);
    // After the swap y has the smaller bit pattern, and an infinity's pattern lies below every
    // NaN's. So an infinite part gives infinity even if the other part is NaN, and NaN results if
    // both are NaN or if the other part is finite.
    if (ey == 0x7ff) return y;
    if (ex == 0x7ff || uy == 0) return x;
    // More than 64 binary places apart, y is too small to affect the root, and skipping the
    // squares also avoids scaling such a pair.
    if (ex - ey > 64) return x + y;
    double scale = 1.0;
    // Squares would overflow for large parts and lose bits to underflow for small ones, so both
    // parts are moved by a power of two, which is exact, and the root is moved back at the end. As
    // the exponents differ by at most 64 here, one factor suits both parts.
    if (ex > 0x3ff + 510) {
        scale = 0x1p700;
        x = x * 0x1p-700;
        y = y * 0x1p-700;
    } else if (ey < 0x3ff - 450) {
        scale = 0x1p-700;
        x = x * 0x1p700;
        y = y * 0x1p700;
    }
    // Splits t into a high half th and a remainder tl, whose products fit a double exactly, so
    // that hi + lo equals t^2 without rounding. It depends on every operation being rounded
    // separately and in this order: algebraic simplification would cancel th back to t and make lo
    // useless.
    auto square = [](double t, double& hi, double& lo) {
        double tc = t * 134217729.0;
        double t_minus = t - tc;
        double th = t_minus + tc;
        double tl = t - th;
        hi = t * t;
        double hh = th * th;
        double d1 = hh - hi;
        double two_th = 2.0 * th;
        double cross = two_th * tl;
        double d2 = d1 + cross;
        double ll = tl * tl;
        lo = d2 + ll;
    };
    double hx = 0.0;
    double lx = 0.0;
    double hy = 0.0;
    double ly = 0.0;
    square(x, hx, lx);
    square(y, hy, ly);
    // The low parts are added first, then the smaller square and then the larger, so that the
    // small contributions are not rounded away one at a time.
    double s1 = ly + lx;
    double s2 = s1 + hy;
    double s3 = s2 + hx;
    double root = std::sqrt(s3);
    return scale * root;
}

// A positive real stays exactly real. For a negative real the sign of the zero imaginary part
// picks the side of the cut: +0 gives the angle pi and -0 gives -pi. Zero gives a real part of
// minus infinity.
ComplexPair complex_log(ComplexPair z) {
    if (z.re > 0.0 && z.im == 0.0) return {std::log(z.re), 0.0};
    double modulus = complex_abs(z);
    return {std::log(modulus), std::atan2(z.im, z.re)};
}

ComplexPair complex_exp(ComplexPair z) {
    // Without this case an overflowing real exponential would give infinity * sin(0), which is
    // NaN, as the imaginary part.
    if (z.im == 0.0) return {std::exp(z.re), 0.0};
    double ea = std::exp(z.re);
    double re = ea * std::cos(z.im);
    double im = ea * std::sin(z.im);
    return {re, im};
}

// Uses sin(a + ib) = sin a cosh b + i cos a sinh b; the cosine below is built likewise, with its
// imaginary part negated.
ComplexPair complex_sin(ComplexPair z) {
    if (z.im == 0.0) return {std::sin(z.re), 0.0};
    double re = std::sin(z.re) * std::cosh(z.im);
    double im = std::cos(z.re) * std::sinh(z.im);
    return {re, im};
}

ComplexPair complex_cos(ComplexPair z) {
    if (z.im == 0.0) return {std::cos(z.re), 0.0};
    double re = std::cos(z.re) * std::cosh(z.im);
    double prod = std::sin(z.re) * std::sinh(z.im);
    return {re, -prod};
}

ComplexPair complex_asin(ComplexPair z) {
    // Outside [-1, 1] the real asin is NaN, so the logarithm form takes over: asin z = -i * log(iz
    // + sqrt(1 - z^2)). Multiplying l by -i swaps its parts and negates the new imaginary one.
    if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::asin(z.re), 0.0};
    ComplexPair l = asin_log(z);
    return {l.im, -l.re};
}

ComplexPair complex_acos(ComplexPair z) {
    if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::acos(z.re), 0.0};
    ComplexPair l = asin_log(z);
    // Uses acos z = pi/2 - asin z with the result of asin_log put in directly, so acos(2) is about
    // 0 - 1.317i.
    double re = kHalfPi - l.im;
    return {re, l.re};
}

// Computes z^w as exp(w * log z) except where real arithmetic can answer. The general form leaves
// rounding residue: i^2 becomes -1 + 1.2e-16i, not exactly -1, and callers that test for an
// imaginary part of 0 will see it as complex.
ComplexPair complex_raise(ComplexPair z, ComplexPair w) {
    double a = z.re;
    double b = z.im;
    double c = w.re;
    double d = w.im;
    if (b == 0.0 && d == 0.0) {
        // pow is right for a positive base, and for a negative one if the exponent is whole:
        // (-2)^3 = -8. A negative base with a fractional exponent falls through to the logarithm,
        // since pow would return NaN.
        if (a > 0.0 || c == std::trunc(c)) return {std::pow(a, c), 0.0};
        if (a == 0.0) return {c > 0.0 ? 0.0 : INFINITY, 0.0};
    } else if (b == 0.0 && a == 0.0) {
        // The logarithm of 0 is infinite and would spoil the products below, so a zero base under
        // a complex exponent is settled here.
        return {c > 0.0 ? 0.0 : NAN, 0.0};
    }
    ComplexPair l = complex_log(z);
    double c_lre = c * l.re;
    double d_lim = d * l.im;
    double p_re = c_lre - d_lim;
    double c_lim = c * l.im;
    double d_lre = d * l.re;
    double p_im = c_lim + d_lre;
    // With an angle of exactly 0 the trigonometric step is skipped here and two lines below. An
    // overflowed modulus times sin(0) would otherwise turn an infinite real result into one with a
    // NaN part.
    if (d == 0.0 && l.im == 0.0) return {std::exp(c_lre), 0.0};
    double r = std::exp(p_re);
    if (p_im == 0.0) return {r, 0.0};
    double re = r * std::cos(p_im);
    double im = r * std::sin(p_im);
    return {re, im};
}

// ---- public: evaluation -------------------------------------------------

std::expected<ComplexPair, std::string> expr_eval(const ExprNode& node, const ExprBindings& env) {
    return std::visit(
        [&](const auto& n) -> EvalResult {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ExprNode::Number>) {
                return ComplexPair{n.value, 0.0};
            } else if constexpr (std::is_same_v<T, ExprNode::Ratio>) {
                // A zero denominator is no error: the quotient becomes infinity or NaN and travels
                // on as a value.
                double q = n.numerator / n.denominator;
                return ComplexPair{q, 0.0};
            } else if constexpr (std::is_same_v<T, ExprNode::Complex>) {
                return ComplexPair{n.re, n.im};
            } else if constexpr (std::is_same_v<T, ExprNode::Variable>) {
                auto it = env.find(n.name);
                // A missing variable is an error, never an implied 0.
                if (it == env.end()) return fail("no value for " + n.name);
                return ComplexPair{it->second, 0.0};
            } else if constexpr (std::is_same_v<T, ExprNode::Sum>) {
                // An empty sum is 0 and an empty product, further down, is 1. Terms are added
                // strictly left to right, since another order could change the last digits.
                ComplexPair total{0.0, 0.0};
                for (const ExprNode& term : n.terms) {
                    auto v = expr_eval(term, env);
                    if (!v) return v;
                    total = add(total, *v);
                }
                return total;
            } else if constexpr (std::is_same_v<T, ExprNode::Product>) {
                ComplexPair total{1.0, 0.0};
                for (const ExprNode& factor : n.factors) {
                    auto v = expr_eval(factor, env);
                    if (!v) return v;
                    total = multiply(total, *v);
                }
                return total;
            } else if constexpr (std::is_same_v<T, ExprNode::Power>) {
                return eval_power(n, env);
            } else {
                return eval_call(n, env);
            }
        },
        node.node);
}

std::expected<BoundedValue, std::string> expr_eval_with_error(const ExprNode& node, const ExprBindings& env,
                                                              const ExprErrors* errors) {
    return std::visit(
        [&](const auto& n) -> BoundResult {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ExprNode::Number>) {
                // A whole number a double holds is read exactly; any other may be off by its last place.
                const bool whole = std::fabs(n.value) <= 0x1p53 && std::trunc(n.value) == n.value;
                double bound = whole ? 0.0 : std::fabs(n.value) * kEps;
                return BoundedValue{{n.value, 0.0}, bound};
            } else if constexpr (std::is_same_v<T, ExprNode::Ratio>) {
                double q = n.numerator / n.denominator;
                double bound = std::fabs(q) * kEps;
                return BoundedValue{{q, 0.0}, bound};
            } else if constexpr (std::is_same_v<T, ExprNode::Complex>) {
                ComplexPair v{n.re, n.im};
                double bound = complex_abs(v) * kEps;
                return BoundedValue{v, bound};
            } else if constexpr (std::is_same_v<T, ExprNode::Variable>) {
                auto it = env.find(n.name);
                if (it == env.end()) return fail("no value for " + n.name);
                if (errors) {
                    const auto known = errors->find(n.name);
                    // A supplied error replaces the default completely, even when it is 0 or
                    // smaller than the default. Without one, even a whole-valued variable is
                    // charged its last place.
                    if (known != errors->end()) return BoundedValue{{it->second, 0.0}, known->second};
                }
                double bound = std::fabs(it->second) * kEps;
                return BoundedValue{{it->second, 0.0}, bound};
            } else if constexpr (std::is_same_v<T, ExprNode::Sum>) {
                // Each addition rounds by at most a unit of its own result, so a
                // difference of exact terms is exact however large they are; only
                // the terms' own errors can swamp a small result.
                ComplexPair total{0.0, 0.0};
                double bounds = 0.0;
                // The magnitudes of the running totals after the first are summed, as each stands
                // for one rounding. In 1e15 + 0.5 - 1e15 they come to about 1e15, so the rounding
                // bound is 0.22 against a value of 0.5.
                double partials = 0.0;
                bool first = true;
                for (const ExprNode& term : n.terms) {
                    auto t = expr_eval_with_error(term, env, errors);
                    if (!t) return t;
                    total = add(total, t->value);  // the first addition, to 0, is exact
                    bounds = bounds + t->bound;
                    if (!first) partials = partials + complex_abs(total);
                    first = false;
                }
                double rounding = kEps * partials;
                double bound = bounds + rounding;
                return BoundedValue{total, bound};
            } else if constexpr (std::is_same_v<T, ExprNode::Product>) {
                std::vector<BoundedValue> parts;
                parts.reserve(n.factors.size());
                ComplexPair total{1.0, 0.0};
                bool exact = true;
                for (const ExprNode& factor : n.factors) {
                    auto f = expr_eval_with_error(factor, env, errors);
                    if (!f) return f;
                    // A real product that fits its double exactly adds no rounding.
                    const bool real = total.im == 0.0 && f->value.im == 0.0;
                    // This must be computed before total is updated, since the exactness test
                    // concerns the step from the old total to the new one. One inexact or complex
                    // step makes the whole product count as rounded.
                    const double product = total.re * f->value.re;
                    exact = exact && real && product_exact(total.re, f->value.re, product);
                    total = multiply(total, f->value);
                    parts.push_back(*f);
                }
                double relative = exact ? 0.0 : kEps;
                double zeros = 0.0;
                for (std::size_t j = 0; j < parts.size(); ++j) {
                    double modulus = complex_abs(parts[j].value);
                    if (modulus > 0.0) {
                        // Relative errors of factors add up: 3 times 2.5 with a bound of 0.01 has
                        // the share 0.004, which gives 0.03 on the product 7.5.
                        double share = parts[j].bound / modulus;
                        relative = relative + share;
                        continue;
                    }
                    // A zero (or NaN) factor: its own error times the others' size.
                    double others = 1.0;
                    for (std::size_t k = 0; k < parts.size(); ++k)
                        if (k != j) others = others * complex_abs(parts[k].value);
                    // Relative shares vanish when the product is 0, so the bound then rests on
                    // these contributions: a factor 0 with error e beside a factor 5 adds 5e. With
                    // two zero factors each contribution is 0.
                    double contribution = parts[j].bound * others;
                    zeros = zeros + contribution;
                }
                double scaled = relative * complex_abs(total);
                double bound = scaled + zeros;
                // Nonzero factors whose product falls below the normal range lose it to underflow.
                bool zero_factor = false;
                for (const BoundedValue& part : parts) zero_factor = zero_factor || complex_abs(part.value) == 0.0;
                if (!zero_factor && complex_abs(total) < kTiny) bound = bound + kLeastDouble;
                return BoundedValue{total, bound};
            } else if constexpr (std::is_same_v<T, ExprNode::Power>) {
                return bound_power(n, env, errors);
            } else {
                return bound_call(n, env, errors);
            }
        },
        node.node);
}

// Solves w * exp(w) = x for real w. The upper branch accepts x >= -1/e and the lower one -1/e <= x
// < 0; other input is an error. The special cases come first, then a starting value chosen by
// region, then the iteration.
std::expected<double, std::string> lambert_w(double x, bool lower_branch) {
    if (std::isnan(x)) return fail("LambertW of NaN");
    constexpr double e_hi = 2.718281828459045;
    constexpr double e_lo = 1.4456468917292502e-16;
    // p = 1 + e * x measures the distance from the branch point, where nearly all digits of e * x
    // cancel. Hence e is held as a sum of two doubles, and the low part is added after the 1 has
    // cancelled the high part.
    double hi_part = e_hi * x;
    double shifted = hi_part + 1.0;
    double lo_part = e_lo * x;
    double p = shifted + lo_part;
    if (p < 0.0) {
        // A result this slightly negative is within rounding of the branch point, where both
        // branches equal -1.
        if (p >= -0x1p-49) return -1.0;
        return fail("LambertW below -1/e has no real value");
    }
    if (lower_branch && x >= 0.0) return fail("the lower branch of LambertW is real only for -1/e <= x < 0");
    if (x == 0.0) return 0.0;
    if (x == INFINITY) return INFINITY;

    // Near the branch point W is a power series in sqrt(2p); the positive root leads to the upper
    // branch and the negative one to the lower.
    double q = std::sqrt(2.0 * p);
    double r = lower_branch ? -q : q;
    auto series = [](double t) {
        double t2 = t * t;
        double t3 = t2 * t;
        double t4 = t3 * t;
        double c2 = t2 / 3.0;
        double c3 = (11.0 / 72.0) * t3;
        double c4 = (43.0 / 540.0) * t4;
        double s = -1.0 + t;
        s = s - c2;
        s = s + c3;
        s = s - c4;
        return s;
    };
    // This close to the branch point the series is already accurate, with a next term of order
    // t^5, below 1e-15. The iteration would do worse here because it divides by w + 1, which is
    // nearly 0.
    if (q < 0.001) return series(r);
    double w = 0.0;
    if (q < 0.5) {
        w = series(r);
    } else if (lower_branch) {
        // Here x lies between about -0.322 and 0, so log(-x) is below -1 and the second logarithm
        // is defined. For x = -0.1 the start is -3.499 and the root -3.577.
        double l1 = std::log(-x);
        double l2 = std::log(-l1);
        double d = l1 - l2;
        double ratio = l2 / l1;
        w = d + ratio;
    } else if (x < 3.0) {
        double one_plus = 1.0 + x;
        // log(1 + x) serves the middle range, where the nested logarithm below would fail or be
        // poor: log(log(x)) needs x > 1. From 3 upwards it is defined, and x = 10 starts at 1.831
        // for the root 1.746.
        w = std::log(one_plus);
    } else {
        double l1 = std::log(x);
        double l2 = std::log(l1);
        double d = l1 - l2;
        double ratio = l2 / l1;
        w = d + ratio;
    }
    // Halley's iteration, which corrects Newton's slope by a curvature term and converges
    // cubically. For x = 1 the start 0.6931 has f = 0.3863 and d = 3.0791, so the first step
    // already reaches 0.5677, against the root 0.5671.
    for (int step = 0; step < 64; ++step) {
        double ew = std::exp(w);
        double wew = w * ew;
        double f = wew - x;
        double w1 = w + 1.0;
        double slope = ew * w1;
        double w2 = w + 2.0;
        double curvature_num = w2 * f;
        double curvature_den = 2.0 * w1;
        double curvature = curvature_num / curvature_den;
        double d = slope - curvature;
        // A useless denominator ends the loop instead of poisoning w; the residual test below then
        // decides whether the current w is acceptable.
        if (d == 0.0 || !std::isfinite(d)) break;
        double delta = f / d;
        w = w - delta;
        double tolerance = (std::fabs(w) + 1.0) * 0x1p-50;
        if (std::fabs(delta) <= tolerance) return w;
    }
    double ew = std::exp(w);
    double wew = w * ew;
    double residual = std::fabs(wew - x);
    // Reached after a break or when the steps keep flickering above the tolerance. w still counts
    // if it reproduces x to 1e-13 relative; the floor 1e-300 keeps the limit above 0 for extremely
    // small x.
    double limit = std::fmax(std::fabs(x), 1e-300) * 1e-13;
    if (std::isfinite(w) && residual <= limit) return w;
    return fail("LambertW did not converge");
}

// ---- public: analyses ---------------------------------------------------

std::optional<double> decimal_magnitude_by_value(const ExprNode& node, const ExprBindings& env) {
    // Gives log10 of the modulus when the plain value is finite and nonzero. A computed 0 has no
    // magnitude here, since it may be an underflow.
    auto v = expr_eval(node, env);
    if (!v || !is_finite(*v)) return std::nullopt;
    double modulus = complex_abs(*v);
    if (!(modulus > 0.0)) return std::nullopt;
    return std::log10(modulus);
}

// Works on log10 of sizes, so it can answer where the value itself leaves the double range. A
// product adds magnitudes, a power multiplies by its exponent and exp divides by ln 10: exp(1000)
// has magnitude 434.29. No result means that the size is unknown or the value is zero.
std::optional<double> decimal_magnitude(const ExprNode& node, const ExprBindings& env) {
    if (const auto* sum = std::get_if<ExprNode::Sum>(&node.node)) {
        // A sum is taken by value if possible, because cancellation between terms shows only
        // there. The fallback compares term sizes: 10^400 + 10^300 overflows, but the gap of 100
        // decades leaves 400 as the answer. Two terms of similar size might cancel, so they give
        // no result.
        if (auto by_value = decimal_magnitude_by_value(node, env)) return by_value;
        std::vector<double> magnitudes;
        magnitudes.reserve(sum->terms.size());
        for (const ExprNode& term : sum->terms) {
            auto m = decimal_magnitude(term, env);
            if (!m) return std::nullopt;
            magnitudes.push_back(*m);
        }
        if (magnitudes.empty()) return std::nullopt;
        std::size_t top = 0;
        for (std::size_t i = 1; i < magnitudes.size(); ++i)
            if (magnitudes[i] > magnitudes[top]) top = i;
        // The largest must stand alone, more than 17 decades above every other term.
        for (std::size_t i = 0; i < magnitudes.size(); ++i) {
            if (i == top) continue;
            double gap = magnitudes[top] - magnitudes[i];
            if (!(gap > 17.0)) return std::nullopt;
        }
        return magnitudes[top];
    }
    if (const auto* product = std::get_if<ExprNode::Product>(&node.node)) {
        // Adding logarithms also rescues products whose factors leave the range in opposite
        // directions: 10^400 * 10^-400 gives 0, the magnitude of 1, where the plain evaluator
        // meets infinity * 0. A factor without a magnitude, such as 0, leaves the product without
        // one.
        double total = 0.0;
        for (const ExprNode& factor : product->factors) {
            auto m = decimal_magnitude(factor, env);
            if (!m) return std::nullopt;
            total = total + *m;
        }
        return total;
    }
    if (const auto* power = std::get_if<ExprNode::Power>(&node.node)) {
        // The exponent must be a finite real value, but the base may be out of range itself:
        // (10^400)^2 gives 2 * 400 = 800.
        auto x = finite_real(*power->exponent, env);
        if (!x) return std::nullopt;
        auto base = decimal_magnitude(*power->base, env);
        if (!base) return std::nullopt;
        return *x * *base;
    }
    if (const auto* call = exp_call(node)) {
        auto a = finite_real(call->args.front(), env);
        if (!a) return std::nullopt;
        return *a / kLn10;
    }
    if (auto by_value = decimal_magnitude_by_value(node, env)) return by_value;
    // |x|, and each function that is x to first order near 0, is as large as
    // x there: a 0 it shows for an x lost below the doubles keeps the
    // magnitude x has, so that it is not taken for an answer of 0.
    const auto* call = std::get_if<ExprNode::Call>(&node.node);
    if (call == nullptr || call->args.size() != 1) return std::nullopt;
    switch (call->function) {
        case ExprFunction::Abs: return decimal_magnitude(call->args.front(), env);
        case ExprFunction::Sin:
        case ExprFunction::Tan:
        case ExprFunction::Asin:
        case ExprFunction::Atan:
        case ExprFunction::Sinh:
        case ExprFunction::Tanh:
        case ExprFunction::Expm1:
        case ExprFunction::Log1p: {
            const auto m = decimal_magnitude(call->args.front(), env);
            // Below 1e-20 the next term of each of these functions is at least 20 decades smaller
            // than x, so the argument's magnitude can stand for the result's: sin(10^-400)
            // evaluates to 0 but gets -400. For larger arguments the lost value had another cause
            // and no claim is made.
            if (m && *m < -20.0) return m;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

bool value_is_determined(const ExprNode& node, const ExprBindings& env) {
    auto r = expr_eval_with_error(node, env);
    if (!r || !is_finite(r->value) || !std::isfinite(r->bound)) return false;
    double modulus = complex_abs(r->value);
    double half = modulus / 2.0;
    // An error of at most half the modulus leaves the value between 0.5 and 1.5 times what was
    // computed, so its decimal magnitude is off by about 0.3 at most. A zero passes only if its
    // bound is exactly 0.
    return r->bound <= half || (modulus == 0.0 && r->bound == 0.0);
}

// Asks whether the result of decimal_magnitude can be relied on, and follows the same split by
// node kind: wherever the magnitude is derived from parts, the parts are checked instead of the
// value, which may have overflowed.
bool magnitude_is_reliable(const ExprNode& node, const ExprBindings& env) {
    if (const auto* sum = std::get_if<ExprNode::Sum>(&node.node)) {
        if (value_is_determined(node, env)) return true;
        // Getting past this line means the magnitude exists though the value is uncertain. The
        // terms must then be reliable themselves, or the choice of the dominant one could be
        // wrong.
        if (!decimal_magnitude(node, env)) return false;
        return std::all_of(sum->terms.begin(), sum->terms.end(),
                           [&](const ExprNode& term) { return magnitude_is_reliable(term, env); });
    }
    if (const auto* product = std::get_if<ExprNode::Product>(&node.node)) {
        return std::all_of(product->factors.begin(), product->factors.end(),
                           [&](const ExprNode& factor) { return magnitude_is_reliable(factor, env); });
    }
    if (const auto* power = std::get_if<ExprNode::Power>(&node.node)) {
        auto x = expr_eval_with_error(*power->exponent, env);
        if (!x || x->value.im != 0.0 || !std::isfinite(x->value.re) || !std::isfinite(x->bound)) return false;
        if (!magnitude_is_reliable(*power->base, env)) return false;
        // A base can be reliable and still have no magnitude, namely when it is exactly 0. It then
        // counts as 0, which makes the spread 0 as well.
        double l = decimal_magnitude(*power->base, env).value_or(0.0);
        double spread = x->bound * std::fabs(l);
        double size = std::fabs(x->value.re * l);
        // The exponent's error, measured in decades of the result, may reach half a decade or one
        // part in 1e9 of the magnitude, whichever is larger.
        double allowed = std::fmax(size * 1e-9, 0.5);
        return spread <= allowed;
    }
    if (const auto* call = exp_call(node)) {
        auto a = expr_eval_with_error(call->args.front(), env);
        if (!a || a->value.im != 0.0 || !std::isfinite(a->value.re) || !std::isfinite(a->bound)) return false;
        // For exp the argument's error divided by ln 10 is the uncertainty in decades. An argument
        // of 100 with a bound of 5 spreads over 2.17 decades, more than the 0.5 allowed, and is
        // rejected.
        double spread = a->bound / kLn10;
        double decades = a->value.re / kLn10;
        double allowed = std::fmax(std::fabs(decades) * 1e-9, 0.5);
        return spread <= allowed;
    }
    return value_is_determined(node, env);
}

// Only the sign of the returned number carries meaning; its size may be the node's value, a term's
// value, a product of such values or plain 1. No result means that the sign could not be settled.
std::optional<double> expr_sign(const ExprNode& node, const ExprBindings& env) {
    if (const auto* sum = std::get_if<ExprNode::Sum>(&node.node)) {
        auto v = expr_eval(node, env);
        if (v && v->im == 0.0 && std::isfinite(v->re) && v->re != 0.0) return v->re;
        auto m = decimal_magnitude(node, env);
        if (!m) return std::nullopt;
        // When the sum has no usable value, its sign is that of the dominant term. The exact
        // comparison works because decimal_magnitude returns that term's own magnitude unchanged,
        // and computing it again gives the same double.
        for (const ExprNode& term : sum->terms) {
            auto tm = decimal_magnitude(term, env);
            if (tm && *tm == *m) return expr_sign(term, env);
        }
        return std::nullopt;
    }
    if (const auto* product = std::get_if<ExprNode::Product>(&node.node)) {
        double sign = 1.0;
        for (const ExprNode& factor : product->factors) {
            auto s = expr_sign(factor, env);
            if (!s) return std::nullopt;
            sign = sign * *s;
        }
        return sign;
    }
    if (const auto* power = std::get_if<ExprNode::Power>(&node.node)) {
        auto base = expr_sign(*power->base, env);
        if (base && *base > 0.0) return 1.0;
        auto x = expr_eval(*power->exponent, env);
        if (!x || x->im != 0.0 || x->re != std::trunc(x->re)) return std::nullopt;
        // The remainder is compared with 0, not 1, because fmod keeps the sign of its first
        // argument: an exponent of -3 gives -1, which is odd all the same.
        return std::fmod(x->re, 2.0) == 0.0 ? 1.0 : -1.0;
    }
    // Answered without evaluating, so an exponential that underflows to 0 still counts as
    // positive.
    if (exp_call(node) != nullptr) return 1.0;
    auto v = expr_eval(node, env);
    if (v && v->im == 0.0 && std::isfinite(v->re) && v->re != 0.0) return v->re;
    return std::nullopt;
}

// Searches both operands of powers and every call argument, and stops at the first match.
bool contains_log1p(const ExprNode& node) {
    return std::visit(
        [](const auto& n) -> bool {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ExprNode::Sum>) {
                return std::any_of(n.terms.begin(), n.terms.end(), [](const ExprNode& t) { return contains_log1p(t); });
            } else if constexpr (std::is_same_v<T, ExprNode::Product>) {
                return std::any_of(n.factors.begin(), n.factors.end(),
                                   [](const ExprNode& t) { return contains_log1p(t); });
            } else if constexpr (std::is_same_v<T, ExprNode::Power>) {
                return contains_log1p(*n.base) || contains_log1p(*n.exponent);
            } else if constexpr (std::is_same_v<T, ExprNode::Call>) {
                if (n.function == ExprFunction::Log1p) return true;
                return std::any_of(n.args.begin(), n.args.end(), [](const ExprNode& t) { return contains_log1p(t); });
            } else {
                return false;
            }
        },
        node.node);
}

namespace {
// A name is added on its first appearance, depth first and with a power's base before its
// exponent, so the list has no duplicates and the same tree gives the same order each time. The
// linear search makes the cost grow with the number of distinct names.
void collect_variables(const ExprNode& node, std::vector<std::string>& names) {
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ExprNode::Variable>) {
                if (std::find(names.begin(), names.end(), n.name) == names.end()) names.push_back(n.name);
            } else if constexpr (std::is_same_v<T, ExprNode::Sum>) {
                for (const ExprNode& t : n.terms) collect_variables(t, names);
            } else if constexpr (std::is_same_v<T, ExprNode::Product>) {
                for (const ExprNode& t : n.factors) collect_variables(t, names);
            } else if constexpr (std::is_same_v<T, ExprNode::Power>) {
                collect_variables(*n.base, names);
                collect_variables(*n.exponent, names);
            } else if constexpr (std::is_same_v<T, ExprNode::Call>) {
                for (const ExprNode& t : n.args) collect_variables(t, names);
            }
        },
        node.node);
}
}  // namespace

std::vector<std::string> expr_variables(const ExprNode& node) {
    std::vector<std::string> names;
    collect_variables(node, names);
    return names;
}

}  // namespace vo
