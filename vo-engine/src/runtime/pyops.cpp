// Arithmetic operators of the runtime: one numeric tower, tried in a fixed
// order per operator after the arbitrary-precision and symbolic hooks.
//
// [SECTIONS] helpers / + - * / / power / % and // / collections / norm
#include <bit>
#include <cmath>
#include <limits>

#include "vo/float_error.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"
#include "vo/pympf.h"
#include "vo/pysym.h"

namespace vo {

namespace {

// ---------------------------------------------------------------- helpers

// The largest result of a repetition: beyond it the count is refused before
// anything is allocated.
constexpr std::size_t kMaxRepeatBytes = std::size_t{1} << 30;
// Lists are limited by item count, 67,108,864 at most, where text is limited by bytes.
constexpr std::size_t kMaxRepeatItems = std::size_t{1} << 26;

PyErr repeat_too_large() { return PyErr::unsupported("a repetition too large for memory"); }

// GMP's class has constructors for long but none for long long, hence the cast; it keeps the value
// only where long has 64 bits.
BigInt big(std::int64_t i) { return BigInt(static_cast<long>(i)); }

bool is_numeric_or_mpf(const Value& x) { return x.is_integer() || x.is_float() || x.is_mpf(); }

// The arbitrary-precision hook is asked first, and the symbolic one only when an operand is an
// Expr or a Poly. An engaged result is final even if it holds an error; nullopt sends the operator
// on to its own rules.
std::optional<PyResult> run_hooks(const Value& a, const Value& b, std::string_view op) {
    if (auto r = mpf_binop_hook(a, b, op)) return r;
    if (!a.is_expr() && !a.is_poly() && !b.is_expr() && !b.is_poly()) return std::nullopt;
    return symbolic_services().binop(a, b, op);
}

// py_to_float of a, then of b; the first failure is the result.
std::expected<std::pair<double, double>, PyErr> two_floats(const Value& a, const Value& b) {
    auto x = py_to_float(a);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = py_to_float(b);
    if (!y) return std::unexpected(std::move(y.error()));
    return std::pair{*x, *y};
}

// The callback gets two plain doubles and may return whatever converts to a PyResult. It is not
// called when a conversion fails.
template <class F>
PyResult float_rule(const Value& a, const Value& b, F op) {
    auto xy = two_floats(a, b);
    if (!xy) return std::unexpected(std::move(xy.error()));
    return op(xy->first, xy->second);
}

PyComplex cmul(PyComplex a, PyComplex b) { return complex_mul(a, b); }

// A Float with a Bool or Int on either side, as the two doubles float_rule
// would give: none of the steps before it applies to such a pair.
bool float_with_small_int(const Value& a, const Value& b, double& x, double& y) {
    if (a.is_float() && b.is_small_int()) {
        x = a.as_float();
        y = static_cast<double>(b.small_int());
        return true;
    }
    if (a.is_small_int() && b.is_float()) {
        x = static_cast<double>(a.small_int());
        y = b.as_float();
        return true;
    }
    return false;
}

// Two inline numbers of which one is Complex, both promoted: what
// both_complex gives such a pair, found before the hooks.
bool inline_complex_pair(const Value& a, const Value& b, PyComplex& x, PyComplex& y) {
    if (!(a.is_complex() || b.is_complex()) || !a.is_inline_number() || !b.is_inline_number()) return false;
    x = a.promoted_complex();
    y = b.promoted_complex();
    return true;
}

// True needs at least one BigInt, since pairs of small integers are handled earlier by both_ints.
// Callers rely on this test when they dereference py_to_bigint without checking it.
bool both_integers_big(const Value& a, const Value& b) {
    return (a.is_bigint() || b.is_bigint()) && a.is_integer() && b.is_integer();
}

// The size product is not checked here; repeat has to bound it before calling.
Value repeat_text(const std::string& text, std::int64_t count) {
    std::string out;
    if (count <= 0 || text.empty()) return Value(std::move(out));
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) out += text;
    return Value(std::move(out));
}

// The sequence must be a str or a list, as whatever is not a str is read as a list. A zero or
// negative count gives an empty result.
PyResult repeat(const Value& seq, std::int64_t count) {
    if (seq.is_str()) {
        const std::string& text = seq.as_str();
        // Dividing the limit avoids a product that could overflow. For a 3-byte text the limit is
        // 357,913,941 repetitions, and one more is refused. The emptiness test before it also
        // prevents a division by zero.
        if (count > 0 && !text.empty() && static_cast<std::uint64_t>(count) > kMaxRepeatBytes / text.size())
            return std::unexpected(repeat_too_large());
        return repeat_text(text, count);
    }
    auto items = seq.as_list().read();
    std::vector<Value> out;
    if (count > 0 && !items->empty()) {
        if (static_cast<std::uint64_t>(count) > kMaxRepeatItems / items->size())
            return std::unexpected(repeat_too_large());
        out.reserve(items->size() * static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) out.insert(out.end(), items->begin(), items->end());
    }
    return new_list(std::move(out));
}

std::vector<Value> concat(const std::vector<Value>& x, const std::vector<Value>& y) {
    std::vector<Value> out;
    out.reserve(x.size() + y.size());
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), y.begin(), y.end());
    return out;
}

}  // namespace

// A failed conversion is dropped and reported as nullopt, so the operator carries on with its
// later rules and their error.
std::optional<std::pair<PyComplex, PyComplex>> both_complex(const Value& a, const Value& b) {
    if (!a.is_complex() && !b.is_complex()) return std::nullopt;
    auto x = py_to_complex(a);
    if (!x) return std::nullopt;
    auto y = py_to_complex(b);
    if (!y) return std::nullopt;
    return std::pair{*x, *y};
}

// At least one operand must already be a Fraction; two integers give nullopt, so they never turn
// into a Fraction by this rule.
std::optional<std::pair<BigRational, BigRational>> both_rational(const Value& a, const Value& b) {
    if (!a.is_fraction() && !b.is_fraction()) return std::nullopt;
    auto x = py_to_rational(a);
    if (!x) return std::nullopt;
    auto y = py_to_rational(b);
    if (!y) return std::nullopt;
    return std::pair{std::move(*x), std::move(*y)};
}

// Both halves come back as Float values, so an operator that calls itself with them finishes
// without coming back to this rule.
std::optional<std::pair<Value, Value>> fraction_float_pair(const Value& a, const Value& b) {
    if (!((a.is_fraction() && b.is_float()) || (a.is_float() && b.is_fraction()))) return std::nullopt;
    auto x = py_to_float(a);
    auto y = py_to_float(b);
    if (!x || !y) return std::nullopt;
    return std::pair{Value(*x), Value(*y)};
}

// ---------------------------------------------------------------- + - * /

PyResult py_add(const Value& a, const Value& b) {
    // The budget is charged once per call and before any work. A Fraction with a Float is charged
    // twice, because the operator calls itself with the converted pair.
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    // The commonest numeric pairs are settled before the hooks run. These early tests are
    // shortcuts and must give what the later rules would.
    if (a.is_float() && b.is_float()) return Value(a.as_float() + b.as_float());
    if (double x, y; float_with_small_int(a, b, x, y)) return Value(x + y);
    if (PyComplex x, y; inline_complex_pair(a, b, x, y)) return Value(PyComplex{x.re + y.re, x.im + y.im});
    // On overflow the sum is recomputed from the two operands, not from the wrapped value:
    // 9223372036854775807 + 1 becomes the BigInt 9223372036854775808.
    if (auto ints = both_ints(a, b)) {
        std::int64_t sum;
        if (!__builtin_add_overflow(ints->first, ints->second, &sum)) return Value(sum);
        return bigint_to_value(big(ints->first) + big(ints->second));
    }
    // The hooks must come before the float rule below, which accepts an Mpf and would add it as a
    // plain double.
    if (auto r = run_hooks(a, b, "+")) return std::move(*r);
    if (both_integers_big(a, b)) return bigint_to_value(*py_to_bigint(a) + *py_to_bigint(b));
    if (auto c = both_complex(a, b)) return Value(PyComplex{c->first.re + c->second.re, c->first.im + c->second.im});
    if (auto q = both_rational(a, b)) return new_fraction(q->first + q->second);
    if (auto f = fraction_float_pair(a, b)) return py_add(f->first, f->second);
    // What remains is a mixed pair such as a Float and a BigInt. If the big integer does not
    // convert to a double, that error is the result.
    if (is_numeric_or_mpf(a) && is_numeric_or_mpf(b))
        return float_rule(a, b, [](double x, double y) { return Value(x + y); });
    if (a.is_str() && b.is_str()) return Value(a.as_str() + b.as_str());
    // Concatenation builds a new list from copies of the items, so neither operand changes, even
    // when both are the same list.
    if (a.is_list() && b.is_list()) {
        auto x = a.as_list().read();
        auto y = b.as_list().read();
        return new_list(concat(*x, *y));
    }
    if (a.is_tuple() && b.is_tuple()) return new_tuple(concat(a.as_tuple().items, b.as_tuple().items));
    return std::unexpected(unsupported_operand("+"));
}

PyResult py_sub(const Value& a, const Value& b) {
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    if (a.is_float() && b.is_float()) return Value(a.as_float() - b.as_float());
    if (double x, y; float_with_small_int(a, b, x, y)) return Value(x - y);
    if (PyComplex x, y; inline_complex_pair(a, b, x, y)) return Value(PyComplex{x.re - y.re, x.im - y.im});
    if (auto ints = both_ints(a, b)) {
        std::int64_t diff;
        if (!__builtin_sub_overflow(ints->first, ints->second, &diff)) return Value(diff);
        return bigint_to_value(big(ints->first) - big(ints->second));
    }
    if (auto r = run_hooks(a, b, "-")) return std::move(*r);
    // Subtraction has one step more than addition: two collections give a set difference. For
    // numbers set_binop returns nullopt and the numeric rules follow.
    if (auto r = set_binop(a, b, "-")) return std::move(*r);
    if (both_integers_big(a, b)) return bigint_to_value(*py_to_bigint(a) - *py_to_bigint(b));
    if (auto c = both_complex(a, b)) return Value(PyComplex{c->first.re - c->second.re, c->first.im - c->second.im});
    if (auto q = both_rational(a, b)) return new_fraction(q->first - q->second);
    if (auto f = fraction_float_pair(a, b)) return py_sub(f->first, f->second);
    if (!is_numeric_or_mpf(a) || !is_numeric_or_mpf(b)) return std::unexpected(unsupported_operand("-"));
    return float_rule(a, b, [](double x, double y) { return Value(x - y); });
}

PyResult py_mul(const Value& a, const Value& b) {
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    if (a.is_float() && b.is_float()) return Value(a.as_float() * b.as_float());
    if (double x, y; float_with_small_int(a, b, x, y)) return Value(x * y);
    if (PyComplex x, y; inline_complex_pair(a, b, x, y)) return Value(cmul(x, y));
    if (auto ints = both_ints(a, b)) {
        std::int64_t prod;
        // The builtin reports whether the exact product fits 64 bits. If not, the product is
        // formed again from the operands in BigInt.
        if (!__builtin_mul_overflow(ints->first, ints->second, &prod)) return Value(prod);
        return bigint_to_value(big(ints->first) * big(ints->second));
    }
    if (auto r = run_hooks(a, b, "*")) return std::move(*r);
    if (both_integers_big(a, b)) {
        const BigInt x = *py_to_bigint(a);
        const BigInt y = *py_to_bigint(b);
        // Refuse before multiplying what could not be kept anyway.
        if (bigint_bit_length(x) + bigint_bit_length(y) > kMaxIntBits + 1) return std::unexpected(integer_too_large());
        // The product of nonzero numbers of m and n bits has m + n - 1 or m + n bits: 4 * 4 = 16
        // takes 5 bits and 7 * 7 = 49 takes 6. So the test above refuses only products sure to
        // pass kMaxIntBits, and a sum of exactly kMaxIntBits + 1 still gets here.
        return capped_bigint_value(x * y);
    }
    if (auto c = both_complex(a, b)) return Value(cmul(c->first, c->second));
    if (auto q = both_rational(a, b)) return new_fraction(q->first * q->second);
    if (auto f = fraction_float_pair(a, b)) return py_mul(f->first, f->second);
    // The sequence may stand on either side, so "ab" * 3 and 3 * "ab" reach repeat with the same
    // arguments.
    if ((a.is_str() || a.is_list()) && b.is_int()) return repeat(a, b.as_int());
    if (a.is_int() && (b.is_str() || b.is_list())) return repeat(b, a.as_int());
    if (!is_numeric_or_mpf(a) || !is_numeric_or_mpf(b)) return std::unexpected(unsupported_operand("*"));
    return float_rule(a, b, [](double x, double y) { return Value(x * y); });
}

Value add_or_throw(const Value& a, const Value& b) { return unwrap(py_add(a, b)); }
Value sub_or_throw(const Value& a, const Value& b) { return unwrap(py_sub(a, b)); }
Value mul_or_throw(const Value& a, const Value& b) { return unwrap(py_mul(a, b)); }
Value div_or_throw(const Value& a, const Value& b) { return unwrap(py_truediv(a, b)); }

// Only a divisor with both parts zero is refused, and negative zeros count as zero. Both
// py_truediv and complex_pow depend on this check.
std::expected<PyComplex, PyErr> complex_div(PyComplex a, PyComplex b) {
    if (b.re == 0.0 && b.im == 0.0) return std::unexpected(PyErr::zero_division());
    return complex_quotient(a, b);
}

PyResult py_truediv(const Value& a, const Value& b) {
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    if (a.is_float() && b.is_float()) {
        // Floating-point division by zero gives an infinity or NaN and no error, so each path
        // tests its divisor first. The comparison also catches -0.0.
        if (b.as_float() == 0.0) return std::unexpected(PyErr::zero_division());
        return Value(a.as_float() / b.as_float());
    }
    if (double x, y; float_with_small_int(a, b, x, y)) {
        if (y == 0.0) return std::unexpected(PyErr::zero_division());
        return Value(x / y);
    }
    if (PyComplex x, y; inline_complex_pair(a, b, x, y)) {
        auto q = complex_div(x, y);
        if (!q) return std::unexpected(std::move(q.error()));
        return Value(*q);
    }
    if (auto ints = both_ints(a, b)) {
        if (ints->second == 0) return std::unexpected(PyErr::zero_division());
        // The result is a Float even when the division comes out even: 6 / 3 is 2.0.
        return Value(static_cast<double>(ints->first) / static_cast<double>(ints->second));
    }
    if (auto r = run_hooks(a, b, "/")) return std::move(*r);
    if (a.is_complex() || b.is_complex()) {
        auto x = py_to_complex(a);
        auto y = py_to_complex(b);
        if (x && y) {
            auto q = complex_div(*x, *y);
            if (!q) return std::unexpected(std::move(q.error()));
            return Value(*q);
        }
    }
    if (auto q = both_rational(a, b)) {
        // GMP does not report a zero divisor as an error value; it raises a fatal arithmetic
        // signal, so the test has to come first.
        if (sgn(q->second) == 0) return std::unexpected(PyErr::zero_division());
        return new_fraction(q->first / q->second);
    }
    if (auto f = fraction_float_pair(a, b)) return py_truediv(f->first, f->second);
    if (both_integers_big(a, b)) {
        const BigInt y = *py_to_bigint(b);
        if (sgn(y) == 0) return std::unexpected(PyErr::zero_division());
        // The quotient is formed exactly and rounded once at the end. Operands beyond the range of
        // a double therefore still divide: 10 to the 400 over 10 to the 399 gives 10.0. The
        // fraction must be canonical before other GMP rational functions use it.
        BigRational q(*py_to_bigint(a), y);
        q.canonicalize();
        const double d = rational_to_double_nearest(q);
        // An infinity here means that the exact quotient itself is too large for a double.
        if (std::isinf(d)) return std::unexpected(PyErr::overflow());
        return Value(d);
    }
    if (!is_numeric_or_mpf(a) || !is_numeric_or_mpf(b)) return std::unexpected(unsupported_operand("/"));
    // The divisor is converted and tested before the dividend, so a zero divisor is reported even
    // when the dividend would not fit in a double.
    auto y = py_to_float(b);
    if (!y) return std::unexpected(std::move(y.error()));
    if (*y == 0.0) return std::unexpected(PyErr::zero_division());
    auto x = py_to_float(a);
    if (!x) return std::unexpected(std::move(x.error()));
    return Value(*x / *y);
}

PyResult py_neg(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    // Negating a Bool gives an Int: True becomes -1 and False becomes 0.
    case K::Bool: return Value(x.as_bool() ? std::int64_t{-1} : std::int64_t{0});
    case K::Int:
        // The smallest 64-bit integer has no positive counterpart in 64 bits, and negating it
        // directly would be undefined behaviour. It is negated as a BigInt instead.
        if (x.as_int() == std::numeric_limits<std::int64_t>::min()) return bigint_to_value(-big(x.as_int()));
        return Value(-x.as_int());
    case K::BigInt: return bigint_to_value(-x.as_bigint());
    case K::Float: return Value(-x.as_float());
    case K::Complex: return Value(PyComplex{-x.as_complex().re, -x.as_complex().im});
    case K::Fraction: return new_fraction(-x.as_fraction());
    case K::Expr: return symbolic_services().expr_neg(x.as_expr());
    case K::Poly: return symbolic_services().poly_neg(x.as_poly());
    // Like the results of the arithmetic hook, a negated Mpf comes back as a Float.
    case K::Mpf: return Value(-mpf_to_f64(x.as_mpf()));
    default: return std::unexpected(unsupported_operand("unary -"));
    }
}

// ---------------------------------------------------------------- power

PyResult float_pow(double x, double y) {
    // The order of these tests decides the NaN cases: anything to the power 0 is 1.0, NaN
    // included, and 1.0 to the power NaN is 1.0. Other NaN operands come through as NaN.
    if (y == 0.0) return Value(1.0);
    if (std::isnan(x)) return Value(x);
    if (std::isnan(y)) return Value(x == 1.0 ? 1.0 : y);
    // Only finite negative exponents are an error for a zero base; negative infinity goes on to
    // std::pow, which returns infinity.
    if (std::isfinite(y) && y < 0.0 && x == 0.0) return std::unexpected(PyErr::zero_division());
    // A negative base with a fractional exponent has no real result, so the answer is Complex:
    // -1.0 to the 0.5 is about 1j.
    if (std::isfinite(y) && x < 0.0 && std::floor(y) != y) {
        auto c = complex_pow(PyComplex{x, 0.0}, PyComplex{y, 0.0});
        if (!c) return std::unexpected(std::move(c.error()));
        return Value(*c);
    }
    const double r = std::pow(x, y);
    // An infinity counts as overflow only if both operands were finite, as in 10.0 ** 400.0. An
    // infinite base may rightly give an infinite result.
    if (std::isfinite(x) && std::isfinite(y) && std::isinf(r)) return std::unexpected(PyErr::overflow());
    return Value(r);
}

std::expected<PyComplex, PyErr> complex_pow(PyComplex a, PyComplex b) {
    // Turns a result with an infinite or NaN part into an overflow error, unless an operand
    // already had such a part, in which case the result stands.
    auto finish = [&](PyComplex r) -> std::expected<PyComplex, PyErr> {
        const bool bad = !std::isfinite(r.re) || !std::isfinite(r.im);
        const bool inputs_finite =
            std::isfinite(a.re) && std::isfinite(a.im) && std::isfinite(b.re) && std::isfinite(b.im);
        if (bad && inputs_finite) return std::unexpected(PyErr::overflow());
        return r;
    };
    // Whole real exponents up to 100 in size use repeated multiplication, so squaring 1j gives
    // exactly -1 without the rounding of sine and cosine. A NaN exponent fails the floor test.
    if (b.im == 0.0 && std::floor(b.re) == b.re && std::fabs(b.re) <= 100.0) {
        const auto n = static_cast<std::int64_t>(b.re);
        auto power = [](PyComplex base, std::uint64_t e) {
            PyComplex result{1.0, 0.0};
            PyComplex current = base;
            while (e) {
                if (e & 1) result = cmul(result, current);
                e >>= 1;
                if (e) current = cmul(current, current);
            }
            return result;
        };
        // Zero is not taken here but by the reciprocal path below, where power returns 1 and the
        // quotient is 1, for a zero base too.
        if (n > 0) return finish(power(a, static_cast<std::uint64_t>(n)));
        const PyComplex denom = power(a, static_cast<std::uint64_t>(-n));
        if (denom.re == 0.0 && denom.im == 0.0) return std::unexpected(PyErr::zero_division());
        auto q = complex_div(PyComplex{1.0, 0.0}, denom);
        if (!q) return q;
        return finish(*q);
    }
    // A zero base has no logarithm or angle to work with. A positive real exponent gives 0; a
    // negative or complex one is an error.
    if (a.re == 0.0 && a.im == 0.0) {
        if (b.re >= 0.0 && b.im == 0.0) return PyComplex{0.0, 0.0};
        return std::unexpected(PyErr::zero_division());
    }
    // The power is computed in polar form from the base's length and angle. For base 1j and
    // exponent 0.5 the length stays 1, the angle of pi/2 is halved to pi/4, and both parts come
    // out near 0.7071.
    const double vabs = std::hypot(a.re, a.im);
    double len = std::pow(vabs, b.re);
    const double at = std::atan2(a.im, a.re);
    double phase = at * b.re;
    // An imaginary exponent part b.im shrinks the length by exp(angle * b.im) and turns the result
    // by b.im * log(length).
    if (b.im != 0.0) {
        const double at_im = at * b.im;
        len = len / std::exp(at_im);
        const double log_term = b.im * std::log(vabs);
        phase = phase + log_term;
    }
    const double re = len * std::cos(phase);
    const double im = len * std::sin(phase);
    return finish(PyComplex{re, im});
}

PyResult bigint_pow(const BigInt& base, std::uint64_t e) {
    // A number of n bits is at least 2 to the n - 1, so its power has more than (n - 1) * e bits.
    // For 10 to the 100 the estimate is 3 * 100 = 300 and the real size 333 bits. What the
    // estimate refuses is therefore certain to be too large, and nothing has been allocated by
    // then.
    const std::uint64_t bits = bigint_bit_length(base);
    if (bits > 1) {
        std::uint64_t estimate;
        if (__builtin_mul_overflow(bits - 1, e, &estimate) || estimate > kMaxIntBits)
            return std::unexpected(integer_too_large());
    }
    if (bits <= 1) {
        // 0, 1, -1: no growth; e is at most a 64-bit count.
        if (e == 0) return Value(1);
        // The exponent 0 was answered just before, so a zero base gives 0 here while 0 to the 0 is
        // 1.
        if (sgn(base) == 0) return Value(0);
        if (sgn(base) > 0) return Value(1);
        return Value(e % 2 ? -1 : 1);
    }
    BigInt r;
    mpz_pow_ui(r.get_mpz_t(), base.get_mpz_t(), static_cast<unsigned long>(e));
    return bigint_to_value(r);
}

PyResult rational_pow(const BigRational& q0, std::int64_t n) {
    // The bound also makes the later negation of n and its casts to unsigned types lossless.
    if (n > 100000 || n < -100000) return std::unexpected(PyErr::unsupported("an exact power beyond 100000"));
    BigRational q = q0;
    if (n < 0) {
        if (sgn(q) == 0) return std::unexpected(PyErr::zero_division());
        // A negative exponent inverts the base and then raises it: 2/3 to the -2 becomes 3/2 to
        // the 2, which is 9/4. Zero was refused because it has no inverse.
        q = 1 / q;
        q.canonicalize();
        n = -n;
    }
    // The same size estimate as an integer power: a huge numerator or
    // denominator raised this far would not fit in memory (GMP aborts).
    for (const BigInt& part : {q.get_num(), q.get_den()}) {
        const std::uint64_t bits = bigint_bit_length(part);
        std::uint64_t estimate;
        if (bits > 1 && (__builtin_mul_overflow(bits - 1, static_cast<std::uint64_t>(n), &estimate) ||
                         estimate > kMaxIntBits))
            return std::unexpected(integer_too_large());
    }
    BigInt num, den;
    // Powers of two numbers without a common factor have none either, so the result needs no
    // reduction as long as q is in lowest terms.
    mpz_pow_ui(num.get_mpz_t(), q.get_num_mpz_t(), static_cast<unsigned long>(n));
    mpz_pow_ui(den.get_mpz_t(), q.get_den_mpz_t(), static_cast<unsigned long>(n));
    return new_fraction(BigRational(num, den));
}

// Only the numerator is read, so the caller must have checked that the denominator is 1.
std::expected<std::int64_t, PyErr> fraction_exponent(const BigRational& q) {
    const mpz_srcptr num = q.get_num_mpz_t();
    if (!mpz_fits_slong_p(num)) return std::unexpected(integer_too_large());
    return static_cast<std::int64_t>(mpz_get_si(num));
}

namespace {

PyResult float_rule_pow(const Value& a, const Value& b) {
    auto xy = two_floats(a, b);
    if (!xy) return std::unexpected(std::move(xy.error()));
    return float_pow(xy->first, xy->second);
}

PyResult small_int_pow(std::int64_t base, std::int64_t n) {
    // A negative exponent gives a Float, as in 2 ** -1 = 0.5.
    if (n < 0) {
        if (base == 0) return std::unexpected(PyErr::zero_division());
        return float_pow(static_cast<double>(base), static_cast<double>(n));
    }
    // The bases -1, 0 and 1 never grow, so they are answered before the exponent limit and accept
    // any exponent that gets here. For base 0 the exponent 0 gives 1.
    if (base == -1) return Value(n % 2 ? -1 : 1);
    if (base == 0) return Value(n == 0 ? 1 : 0);
    if (base == 1) return Value(1);
    // The base is now at least 2 in size, so the result would need more than 2 to the 32 bits.
    if (n >= (std::int64_t{1} << 32)) return std::unexpected(integer_too_large());
    std::int64_t result = 1;
    std::int64_t current = base;
    std::uint64_t e = static_cast<std::uint64_t>(n);
    while (e) {
        if (e & 1) {
            // A failed multiplication has already stored a wrapped value in result, so the work
            // starts over in BigInt from the untouched base and n.
            if (__builtin_mul_overflow(result, current, &result))
                return bigint_pow(big(base), static_cast<std::uint64_t>(n));
        }
        e >>= 1;
        // Squaring only while bits remain avoids a false overflow: 2 ** 32 ends with current at 2
        // to the 32, and one more square would not fit although the result does.
        if (e && __builtin_mul_overflow(current, current, &current))
            return bigint_pow(big(base), static_cast<std::uint64_t>(n));
    }
    return Value(result);
}

}  // namespace

// The order of the rules decides the result's type: small integers, then the hooks, Complex,
// Fraction, big integers, and last the float power. Each rule relies on the earlier ones having
// taken their operands.
PyResult py_pow(const Value& a, const Value& b) {
    if (auto ints = both_ints(a, b)) return small_int_pow(ints->first, ints->second);
    if (auto r = run_hooks(a, b, "**")) return std::move(*r);
    // 1. Complex.
    if (a.is_complex() || b.is_complex()) {
        auto x = py_to_complex(a);
        auto y = py_to_complex(b);
        if (x && y) {
            auto c = complex_pow(*x, *y);
            if (!c) return std::unexpected(std::move(c.error()));
            return Value(*c);
        }
    }
    // 2. Fractions.
    if (a.is_fraction() || b.is_fraction()) {
        // Holds the exponent if it is a whole number that can be raised exactly: a small integer,
        // or a Fraction with denominator 1 such as 4/1. It stays empty for 1/2.
        std::optional<std::int64_t> n;
        if (b.is_small_int()) {
            n = b.small_int();
        } else if (b.is_fraction() && b.as_fraction().get_den() == 1) {
            auto e = fraction_exponent(b.as_fraction());
            if (!e) return std::unexpected(std::move(e.error()));
            n = *e;
        }
        if (n) {
            if (a.is_integer()) {
                // Here the exponent was a whole Fraction. Calling again with a plain integer keeps
                // the result an integer, so 2 to the 3/1 is 8.
                if (*n >= 0) return py_pow(a, Value(*n));
                // A negative whole Fraction as exponent stays exact: 2 to the -3/1 is the Fraction
                // 1/8, where the plain integer exponent -3 gives the Float 0.125.
                return rational_pow(*py_to_rational(a), *n);
            }
            if (a.is_float() || a.is_mpf()) return float_rule_pow(a, b);
            if (a.is_fraction()) return rational_pow(a.as_fraction(), *n);
            return std::unexpected(unsupported_operand("**"));
        }
        // Without a whole exponent the power is taken in doubles, so 1/4 to the 1/2 is 0.5.
        if (a.is_real() || a.is_mpf()) return float_rule_pow(a, b);
        return std::unexpected(unsupported_operand("**"));
    }
    // 4. Big integers.
    if (both_integers_big(a, b)) {
        const BigInt base = *py_to_bigint(a);
        const BigInt e = *py_to_bigint(b);
        // As with small integers, a negative exponent leaves exact arithmetic and gives a Float or
        // a conversion error.
        if (sgn(e) < 0) return float_rule_pow(a, b);
        // These bases are answered before the exponent's size is tested, because their powers stay
        // small: -1 to the 10 ** 30 is 1.
        if (sgn(base) == 0) return Value(0);
        if (base == 1) return Value(1);
        if (base == -1) return Value(mpz_odd_p(e.get_mpz_t()) ? -1 : 1);
        // A base of at least 2 in size with an exponent beyond unsigned long could not be stored.
        if (!mpz_fits_ulong_p(e.get_mpz_t())) return std::unexpected(integer_too_large());
        return bigint_pow(base, mpz_get_ui(e.get_mpz_t()));
    }
    if (!is_numeric_or_mpf(a) || !is_numeric_or_mpf(b)) return std::unexpected(unsupported_operand("**"));
    return float_rule_pow(a, b);
}

// ---------------------------------------------------------------- % and //

std::expected<std::pair<double, double>, PyErr> float_divmod(double x, double y) {
    if (y == 0.0) return std::unexpected(PyErr::zero_division());
    // fmod gives a remainder with the sign of x, while the result must follow the sign of y. For
    // -7.0 and 3.0, mod is -1.0 and div is -2.0; the adjustment below turns them into 2.0 and
    // -3.0.
    double mod = std::fmod(x, y);
    const double x_minus_mod = x - mod;
    double div = x_minus_mod / y;
    if (mod != 0.0) {
        if ((mod < 0.0) != (y < 0.0)) {
            mod = mod + y;
            div = div - 1.0;
        }
    } else {
        // A zero remainder takes the sign of the divisor, so 6.0 with -3.0 leaves -0.0.
        mod = std::copysign(0.0, y);
    }
    double q;
    if (div != 0.0) {
        q = std::floor(div);
        // In exact arithmetic div would be whole. If rounding left it just under a whole number,
        // floor drops nearly 1, and this step puts it back.
        if (div - q > 0.5) q = q + 1.0;
    } else {
        // A zero quotient keeps the sign of the true quotient.
        q = std::copysign(0.0, x / y);
    }
    return std::pair{q, mod};
}

namespace {

enum class DivPart { Quotient, Remainder };

// Both operators share these rules so that quotient and remainder always round the same way,
// towards negative infinity. No hook runs here: an Mpf is divided as a double, and symbolic
// operands end in the unsupported operand error.
PyResult floor_div_mod(const Value& a, const Value& b, DivPart part) {
    const std::string_view op = part == DivPart::Quotient ? "//" : "%";
    if (auto ints = both_ints(a, b)) {
        const auto [x, y] = *ints;
        if (y == 0) return std::unexpected(PyErr::zero_division());
        // Dividing the smallest 64-bit integer by -1 overflows, and taking its remainder is
        // undefined too, so neither is computed. The remainder is 0 for every x, and py_neg widens
        // the quotient when needed.
        if (y == -1) {
            // The one quotient that leaves 64 bits.
            if (part == DivPart::Remainder) return Value(0);
            return py_neg(Value(x));
        }
        // C++ division truncates towards zero. For -7 and 3 it gives q = -2 and r = -1; as the
        // signs of r and y differ, they become -3 and 2.
        std::int64_t q = x / y;
        std::int64_t r = x % y;
        if (r != 0 && ((r < 0) != (y < 0))) {
            r += y;
            q -= 1;
        }
        return Value(part == DivPart::Quotient ? q : r);
    }
    if (both_integers_big(a, b)) {
        const BigInt x = *py_to_bigint(a);
        const BigInt y = *py_to_bigint(b);
        if (sgn(y) == 0) return std::unexpected(PyErr::zero_division());
        BigInt out;
        // The fdiv functions of GMP already round down, so no sign correction follows.
        if (part == DivPart::Quotient) mpz_fdiv_q(out.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
        else mpz_fdiv_r(out.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
        return bigint_to_value(out);
    }
    if (auto q = both_rational(a, b)) {
        if (sgn(q->second) == 0) return std::unexpected(PyErr::zero_division());
        // For 7/2 and 2/3 the ratio is 21/4 and its floor 5. The quotient is that integer, and the
        // remainder is the Fraction 7/2 - 10/3 = 1/6.
        const BigRational ratio = q->first / q->second;
        BigInt fl;
        mpz_fdiv_q(fl.get_mpz_t(), ratio.get_num_mpz_t(), ratio.get_den_mpz_t());
        if (part == DivPart::Quotient) return bigint_to_value(fl);
        const BigRational times = q->second * BigRational(fl);
        return new_fraction(q->first - times);
    }
    if (auto f = fraction_float_pair(a, b)) return floor_div_mod(f->first, f->second, part);
    if (!is_numeric_or_mpf(a) || !is_numeric_or_mpf(b)) return std::unexpected(unsupported_operand(op));
    auto xy = two_floats(a, b);
    if (!xy) return std::unexpected(std::move(xy.error()));
    auto dm = float_divmod(xy->first, xy->second);
    if (!dm) return std::unexpected(std::move(dm.error()));
    return Value(part == DivPart::Quotient ? dm->first : dm->second);
}

}  // namespace

PyResult py_mod(const Value& a, const Value& b) { return floor_div_mod(a, b, DivPart::Remainder); }
PyResult py_floordiv(const Value& a, const Value& b) { return floor_div_mod(a, b, DivPart::Quotient); }

// ---------------------------------------------------------------- collections

namespace {

// Membership goes by py_eq and a linear scan, so set_binop takes time proportional to the product
// of both sizes.
bool has_eq(const std::vector<Value>& items, const Value& x) {
    for (const Value& item : items)
        if (py_eq(item, x)) return true;
    return false;
}

// The argument must be a list or a set. The items are copied, so no read handle is kept while
// set_binop compares them.
std::vector<Value> items_of(const Value& x) {
    if (x.is_list()) return *x.as_list().read();
    return *x.as_set().read();
}

// Later pairs replace the value of an equal key in place, new keys append.
void merge_pairs(std::vector<ValuePair>& into, const std::vector<ValuePair>& from) {
    for (const auto& [k, v] : from) {
        bool found = false;
        for (auto& pair : into) {
            if (py_eq(pair.first, k)) {
                // The key and its position stay those of the first occurrence. Merging {1: a, 2:
                // b} with {1: c, 3: d} gives {1: c, 2: b, 3: d}.
                pair.second = v;
                found = true;
                break;
            }
        }
        if (!found) into.emplace_back(k, v);
    }
}

}  // namespace

// Lists count as collections next to sets, and the result of two collections is a set. Two dicts
// know only the union. Other operands and operators give nullopt, which lets py_sub go on to its
// numeric rules.
std::optional<PyResult> set_binop(const Value& a, const Value& b, std::string_view op) {
    if (a.is_dict() && b.is_dict()) {
        if (op != "|") return std::nullopt;
        std::vector<ValuePair> pairs;
        merge_pairs(pairs, *a.as_dict().read());
        merge_pairs(pairs, *b.as_dict().read());
        return PyResult(new_dict(std::move(pairs)));
    }
    const auto collection = [](const Value& x) { return x.is_list() || x.is_set(); };
    if (!collection(a) || !collection(b)) return std::nullopt;
    const std::vector<Value> x = items_of(a);
    const std::vector<Value> y = items_of(b);
    // Items keep the order of the left operand, followed by those taken from the right: 1, 2, 3 ^
    // 3, 4 gives 1, 2, 4. Duplicates within one operand are not removed in these loops.
    std::vector<Value> out;
    if (op == "-") {
        for (const Value& v : x)
            if (!has_eq(y, v)) out.push_back(v);
    } else if (op == "&") {
        for (const Value& v : x)
            if (has_eq(y, v)) out.push_back(v);
    } else if (op == "|") {
        out = x;
        for (const Value& v : y)
            if (!has_eq(x, v)) out.push_back(v);
    } else if (op == "^") {
        for (const Value& v : x)
            if (!has_eq(y, v)) out.push_back(v);
        for (const Value& v : y)
            if (!has_eq(x, v)) out.push_back(v);
    } else {
        return std::nullopt;
    }
    return PyResult(new_set(std::move(out)));
}

// ---------------------------------------------------------------- norm

namespace {

// a + b and its error, for |a| >= |b|.
TwoTerms dl_fast_sum(double a, double b) {
    // hi is the rounded sum and lo the part that rounding lost: 1.0 and 2 to the -60 give hi = 1.0
    // and lo = 2 to the -60. The steps must run as written; a build that reorders floating-point
    // arithmetic would cancel lo to zero.
    const double hi = a + b;
    const double a_minus_hi = a - hi;
    const double lo = a_minus_hi + b;
    return {hi, lo};
}

// ldexp(1.0, e), built from its bits where it is a normal double.
double power_of_two(int e) {
    // A normal double stores its exponent plus 1023 above the 52 mantissa bits, so e = 0 gives the
    // bits of 1.0. Exponents outside the normal range, such as -1024 for the largest norms, go to
    // ldexp.
    if (e < -1022 || e > 1023) return std::ldexp(1.0, e);
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

}  // namespace

// The caller passes the largest absolute value and whether a NaN was seen; neither is checked
// here. Infinity wins over NaN because it is tested first. The values may be changed in place.
double vector_norm(std::span<double> values, double max_abs, bool found_nan) {
    if (std::isinf(max_abs)) return max_abs;
    if (found_nan) return std::numeric_limits<double>::quiet_NaN();
    // A single value is its own norm. Returning early for all zeros also avoids a division by a
    // zero h further down.
    if (values.size() < 2 || max_abs == 0.0) return max_abs;
    const int max_e = frexp_exponent(max_abs);
    // For numbers this small the scale factor would exceed the largest double. All values are
    // multiplied by 2 to the 1022, which makes the maximum normal, so the recursion goes one level
    // deep; the norm is then scaled back.
    if (max_e < -1023) {
        const double up = std::ldexp(1.0, 1022);
        for (double& v : values) v *= up;
        const double norm = vector_norm(values, max_abs * up, found_nan);
        return norm * std::ldexp(1.0, -1022);
    }
    // Scaling by a power of two brings the maximum to at least 0.5 and below 1, so no square
    // overflows, and the scaling adds no rounding error to values that stay normal.
    const double scale = power_of_two(-max_e);
    // Starting at 1.0 keeps csum at least as large as each square, which dl_fast_sum requires. The
    // 1.0 is subtracted again before the root.
    double csum = 1.0;
    double frac1 = 0.0;
    double frac2 = 0.0;
    for (double v : values) {
        const double x = v * scale;
        const TwoTerms pr = two_product(x, x);
        const TwoTerms sm = dl_fast_sum(csum, pr.value);
        csum = sm.value;
        // The rounding errors of the squares and of the running sum are collected separately and
        // added back in at the end.
        frac1 += pr.error;
        frac2 += sm.error;
    }
    const double fracs = frac1 + frac2;
    const double base = csum - 1.0;
    // For 3 and 4 the scale is 1/8, the squares are 0.140625 and 0.25, and h is the root of
    // 0.390625, which is 0.625. Dividing by the scale gives 5.
    double h = std::sqrt(base + fracs);
    // Subtracts the square of h from the same running sum, so x becomes what the first root
    // missed. Adding x / (2h) is one Newton step towards the exact root.
    const TwoTerms pr = two_product(-h, h);
    const TwoTerms sm = dl_fast_sum(csum, pr.value);
    csum = sm.value;
    frac1 += pr.error;
    frac2 += sm.error;
    const double fracs2 = frac1 + frac2;
    const double base2 = csum - 1.0;
    const double x = base2 + fracs2;
    const double twice_h = 2.0 * h;
    h = h + x / twice_h;
    return h / scale;
}

}  // namespace vo
