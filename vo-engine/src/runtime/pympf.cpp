// Arbitrary-precision floats on MPFR. Operands convert at 64 bits, operations
// compute at 117 bits, and every result comes back as a Float.
//
// MPFR keeps its constants (pi, log 2, ...) in its own per-thread caches, which
// serve as the runtime's per-thread constants cache.
#include "vo/pympf.h"

#include "vo/defect.h"
#include "vo/pyops.h"

#include <cmath>
#include <limits>
#include <string>

namespace vo {

namespace {

// A thread goes from Empty to Borrowed on its first borrow, then alternates between Kept and
// Borrowed, and reaches Ended when its owner object is destroyed. Nothing leads out of Ended.
enum class ConstantsState : unsigned char { Empty, Kept, Borrowed, Ended };

// Plain thread-local state, still readable while the thread's other
// thread-local objects are being destroyed.
thread_local ConstantsState constants_state = ConstantsState::Empty;

// Made on the first borrow in a thread; its end is the thread's end. MPFR
// does not free its per-thread caches by itself, so without this every
// worker thread that took a general power would leak them.
struct ConstantsOwner {
    // Frees only the calling thread's caches. Ended is set so that a borrow made by a later
    // thread-local destructor meets the assert instead of filling the caches again with nobody
    // left to free them.
    ~ConstantsOwner() {
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
        constants_state = ConstantsState::Ended;
    }
};

}  // namespace

// Borrows do not nest: code that holds one must not call a function that takes another, such as
// mpf_from_decimal.
MpfConstantsBorrow::MpfConstantsBorrow() {
    VO_ASSERT(constants_state != ConstantsState::Ended, "the mpf constants are not used while their thread ends");
    VO_ASSERT(constants_state != ConstantsState::Borrowed, "the mpf constants have one user at a time");
    // Control passes this declaration only on the thread's first borrow, which constructs the
    // owner and so registers its destructor for the thread's end.
    if (constants_state == ConstantsState::Empty) {
        thread_local ConstantsOwner owner;
        (void)owner;
    }
    constants_state = ConstantsState::Borrowed;
}

// The caches stay filled for the next borrow; only the right to use them is given back.
MpfConstantsBorrow::~MpfConstantsBorrow() { constants_state = ConstantsState::Kept; }

// NaN, the infinities and zero are answered first because they have no mantissa and exponent to
// take apart. A zero of either sign gives +0.0.
double mpf_to_f64(const MpfValue& m) {
    mpfr_srcptr x = m.get();
    if (mpfr_nan_p(x)) return std::numeric_limits<double>::quiet_NaN();
    if (mpfr_inf_p(x)) return mpfr_sgn(x) > 0 ? HUGE_VAL : -HUGE_VAL;
    if (mpfr_zero_p(x)) return 0.0;
    // Round the mantissa to 53 bits first, then scale by the exponent.
    mpfr_t t;
    mpfr_init2(t, 53);
    mpfr_set(t, x, MPFR_RNDN);
    // As an example, 6.0 comes apart as mantissa 0.75 and exponent 3.
    long e = 0;
    const double mant = mpfr_get_d_2exp(&e, t, MPFR_RNDN);  // exact: 53 bits in [0.5, 1)
    mpfr_clear(t);
    // Finite doubles stay below 2 to the 1024 and the smallest is 2 to the -1074, so both cut-offs
    // lie well outside. They also make the narrowing of e to int below lossless; ldexp settles the
    // cases in between.
    if (e > 2000) return std::copysign(HUGE_VAL, mant);
    if (e < -2000) return std::copysign(0.0, mant);
    return std::ldexp(mant, static_cast<int>(e));
}

Value new_mpf(MpfValue m) { return mpf_value(std::make_shared<const MpfValue>(std::move(m))); }

Value mpf_from_double(double d) {
    MpfValue m(kMpfConvertBits);
    mpfr_set_d(m.get(), d, MPFR_RNDN);
    return new_mpf(std::move(m));
}

// The borrow lasts until the return, so callers must not hold one. The text is copied into a
// std::string because MPFR needs a terminated string.
MpfValue mpf_from_decimal(std::string_view text, mpfr_prec_t bits) {
    const MpfConstantsBorrow constants;
    MpfValue m(bits);
    const int bad = mpfr_set_str(m.get(), std::string(text).c_str(), 10, MPFR_RNDN);
    VO_ASSERT(bad == 0, "a big integer's decimal text reads as an mpf");
    return m;
}

// Kinds without a real value here, Complex among them, give nullopt. An Mpf keeps the precision it
// already has instead of being rounded to kMpfConvertBits.
std::optional<MpfValue> value_to_mpf(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::Bool:
    case K::Int: {
        MpfValue m(kMpfConvertBits);
        // A 64-bit integer and a double's 53-bit mantissa both fit in 64 bits, so these two
        // conversions are exact. A BigInt may be rounded.
        mpfr_set_si(m.get(), static_cast<long>(x.small_int()), MPFR_RNDN);
        return m;
    }
    case K::Float: {
        MpfValue m(kMpfConvertBits);
        mpfr_set_d(m.get(), x.as_float(), MPFR_RNDN);
        return m;
    }
    case K::BigInt: return mpf_from_decimal(x.as_bigint().get_str(10), kMpfConvertBits);
    // Rounding can happen three times: in the numerator, in the denominator and in their quotient.
    case K::Fraction: {
        const BigRational& q = x.as_fraction();
        MpfValue num = mpf_from_decimal(q.get_num().get_str(10), kMpfConvertBits);
        const MpfValue den = mpf_from_decimal(q.get_den().get_str(10), kMpfConvertBits);
        MpfValue m(kMpfConvertBits);
        mpfr_div(m.get(), num.get(), den.get(), MPFR_RNDN);
        return m;
    }
    case K::Mpf: return x.as_mpf();
    default: return std::nullopt;
    }
}

// No ordering exists when an operand does not convert or is NaN. The NaN tests must come before
// mpfr_cmp, which returns 0 for NaN and would make it look equal.
std::optional<Ordering> mpf_compare(const Value& a, const Value& b) {
    auto x = value_to_mpf(a);
    if (!x || mpfr_nan_p(x->get())) return std::nullopt;
    auto y = value_to_mpf(b);
    if (!y || mpfr_nan_p(y->get())) return std::nullopt;
    const int c = mpfr_cmp(x->get(), y->get());
    return c < 0 ? Ordering::Less : (c > 0 ? Ordering::Greater : Ordering::Equal);
}

namespace {

// a to the n (n >= 0) by repeated squaring, each product rounded at 117 bits.
MpfValue power_by_squaring(const MpfValue& a, std::uint64_t n) {
    MpfValue result(kMpfArithBits);
    mpfr_set_ui(result.get(), 1, MPFR_RNDN);
    MpfValue current(kMpfArithBits);
    mpfr_set(current.get(), a.get(), MPFR_RNDN);
    while (n) {
        if (n & 1) mpfr_mul(result.get(), result.get(), current.get(), MPFR_RNDN);
        n >>= 1;
        // The squaring is skipped once no bits are left. For n = 5, result takes a, current grows
        // to the 4th power, and result ends as the 5th.
        if (n) mpfr_mul(current.get(), current.get(), current.get(), MPFR_RNDN);
    }
    return result;
}

PyResult mpf_power(const MpfValue& a, const MpfValue& b) {
    mpfr_srcptr x = a.get();
    mpfr_srcptr y = b.get();
    // Whole exponents below 1e9 in size go through squaring, which also handles a negative base.
    // The conversion to double and then to an integer is exact in that range.
    if (mpfr_number_p(y) && mpfr_integer_p(y)) {
        const double nd = mpfr_get_d(y, MPFR_RNDN);
        if (std::fabs(nd) < 1e9) {
            const auto n = static_cast<std::int64_t>(nd);
            if (mpfr_zero_p(x) && n < 0) return std::unexpected(PyErr::zero_division());
            if (n >= 0) return Value(mpf_to_f64(power_by_squaring(a, static_cast<std::uint64_t>(n))));
            // A negative exponent raises first and inverts afterwards: for -3 this is 1 divided by
            // the cube. The zero base was refused above.
            const MpfValue p = power_by_squaring(a, static_cast<std::uint64_t>(-n));
            MpfValue r(kMpfArithBits);
            mpfr_ui_div(r.get(), 1, p.get(), MPFR_RNDN);
            return Value(mpf_to_f64(r));
        }
    }
    // A zero base gets here with the exponents the squaring path did not take, such as 0.5 or an
    // infinity.
    if (mpfr_zero_p(x)) {
        if ((mpfr_inf_p(y) && mpfr_sgn(y) < 0) || (mpfr_number_p(y) && mpfr_sgn(y) < 0))
            return std::unexpected(PyErr::zero_division());
        return Value(0.0);
    }
    // Zero is already gone, so this turns away exactly the negative bases, negative infinity
    // included.
    const bool general = mpfr_nan_p(x) || (mpfr_inf_p(x) && mpfr_sgn(x) > 0) || (mpfr_number_p(x) && mpfr_sgn(x) > 0);
    if (!general) return std::unexpected(PyErr::unsupported("a complex power (mpc) of a negative mpf"));
    MpfValue r(kMpfArithBits);
    {
        // The block ends the borrow as soon as mpfr_pow returns, as it is the one call here that
        // needs the constants.
        const MpfConstantsBorrow constants;
        mpfr_pow(r.get(), x, y, MPFR_RNDN);
    }
    return Value(mpf_to_f64(r));
}

}  // namespace

// The outer nullopt means the hook does not apply and the operator should try its own rules; an
// engaged result, even an error, is final. A Complex operand is left to the complex rules.
std::optional<PyResult> mpf_binop_hook(const Value& a, const Value& b, std::string_view op) {
    if (!a.is_mpf() && !b.is_mpf()) return std::nullopt;
    if (a.is_complex() || b.is_complex()) return std::nullopt;
    auto x = value_to_mpf(a);
    auto y = value_to_mpf(b);
    if (!x || !y) return PyResult(std::unexpected(PyErr::type(std::string("unsupported operand type(s) for ") + std::string(op))));
    MpfValue r(kMpfArithBits);
    if (op == "+") {
        mpfr_add(r.get(), x->get(), y->get(), MPFR_RNDN);
    } else if (op == "-") {
        mpfr_sub(r.get(), x->get(), y->get(), MPFR_RNDN);
    } else if (op == "*") {
        mpfr_mul(r.get(), x->get(), y->get(), MPFR_RNDN);
    } else if (op == "/") {
        // MPFR would quietly return an infinity or NaN here, so the zero divisor has to be caught
        // beforehand.
        if (mpfr_zero_p(y->get())) return PyResult(std::unexpected(PyErr::zero_division()));
        mpfr_div(r.get(), x->get(), y->get(), MPFR_RNDN);
    } else if (op == "**") {
        return mpf_power(*x, *y);
    } else {
        return std::nullopt;
    }
    return PyResult(Value(mpf_to_f64(r)));
}

}  // namespace vo
