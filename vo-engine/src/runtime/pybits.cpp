// Bitwise and shift operators: integers as infinite two's-complement bit
// strings (GMP's mpz_and/ior/xor already work that way), lists and sets as
// sets, and | merging dicts.
#include <limits>

#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

enum class BitOp { Or, And, Xor };

// Tries the operand kinds from the most special to the plainest. The set step is told the
// operation only through text, while the integer steps go by op, so the two arguments must name
// the same operator.
PyResult bit_binop(const Value& a, const Value& b, BitOp op, std::string_view text) {
    if (auto r = set_binop(a, b, text)) return std::move(*r);
    // Two Bools stay a Bool. A Bool with an Int goes on to the integer step below and gives an
    // Int: True | 2 is 3.
    if (a.is_bool() && b.is_bool()) {
        const bool x = a.as_bool();
        const bool y = b.as_bool();
        switch (op) {
        case BitOp::Or: return Value(x || y);
        case BitOp::And: return Value(x && y);
        case BitOp::Xor: return Value(x != y);
        }
    }
    if ((a.is_bigint() || b.is_bigint()) && a.is_integer() && b.is_integer()) {
        const BigInt x = *py_to_bigint(a);
        const BigInt y = *py_to_bigint(b);
        BigInt r;
        switch (op) {
        case BitOp::Or: mpz_ior(r.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t()); break;
        case BitOp::And: mpz_and(r.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t()); break;
        case BitOp::Xor: mpz_xor(r.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t()); break;
        }
        // The result can be small although an operand was big, as (2^64 + 5) & 7 gives 5, so it is
        // brought back to the inline form where it fits.
        return bigint_to_value(r);
    }
    if (auto ints = both_ints(a, b)) {
        const auto [x, y] = *ints;
        // None of the three can overflow 64 bits, and negative numbers need no special care: -4 &
        // 6 is 4.
        switch (op) {
        case BitOp::Or: return Value(x | y);
        case BitOp::And: return Value(x & y);
        case BitOp::Xor: return Value(x ^ y);
        }
    }
    return std::unexpected(unsupported_operand(text));
}

}  // namespace

PyResult py_or(const Value& a, const Value& b) { return bit_binop(a, b, BitOp::Or, "|"); }
PyResult py_and(const Value& a, const Value& b) { return bit_binop(a, b, BitOp::And, "&"); }
PyResult py_xor(const Value& a, const Value& b) { return bit_binop(a, b, BitOp::Xor, "^"); }

// Uses the two's-complement identity ~a = -a - 1, so ~5 is -6, and leaves the range of the result
// to the arithmetic operators.
PyResult py_invert(const Value& a) {
    if (!a.is_integer()) return std::unexpected(unsupported_operand("unary ~"));
    auto negated = py_neg(a);
    if (!negated) return negated;
    return py_sub(*negated, Value(1));
}

// Checks both operands of a shift and returns the number with a count that is never negative. The
// left side is checked first, so its error wins when both are wrong.
std::expected<std::pair<BigInt, std::uint64_t>, PyErr> shift_operands(const Value& a, const Value& b,
                                                                      std::string_view op) {
    auto x = py_to_bigint(a);
    if (!x) return std::unexpected(unsupported_operand(op));
    std::uint64_t count;
    if (b.is_bool()) {
        count = b.as_bool() ? 1 : 0;
    } else if (b.is_int()) {
        if (b.as_int() < 0) return std::unexpected(PyErr::value("negative shift count"));
        count = static_cast<std::uint64_t>(b.as_int());
    } else if (b.is_bigint()) {
        if (sgn(b.as_bigint()) < 0) return std::unexpected(PyErr::value("negative shift count"));
        // The exact count no longer matters at this size. The largest signed 64-bit value stands
        // in for it: a left shift of a nonzero number refuses it as too large, and a right shift
        // moves every bit out.
        count = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    } else {
        return std::unexpected(unsupported_operand(op));
    }
    return std::pair{std::move(*x), count};
}

PyResult py_lshift(const Value& a, const Value& b) {
    auto ops = shift_operands(a, b, "<<");
    if (!ops) return std::unexpected(std::move(ops.error()));
    const auto& [x, count] = *ops;
    // Zero stays zero for any count, so it is answered before the size limit could refuse it.
    if (sgn(x) == 0) return Value(0);
    const std::uint64_t bits = bigint_bit_length(x);
    // A left shift adds count bits to the length: 5 << 3 is 40, with 3 + 3 = 6 bits. Testing this
    // sum beforehand keeps an oversized result from ever being allocated.
    if (count > kMaxIntBits || bits + count > kMaxIntBits) return std::unexpected(integer_too_large());
    BigInt r;
    mpz_mul_2exp(r.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(count));
    return bigint_to_value(r);
}

PyResult py_rshift(const Value& a, const Value& b) {
    auto ops = shift_operands(a, b, ">>");
    if (!ops) return std::unexpected(std::move(ops.error()));
    const auto& [x, count] = *ops;
    // Once all bits are shifted out, rounding down leaves 0 or -1: 5 >> 3 is 0 and -5 >> 3 is -1.
    // Huge counts end here as well.
    if (count >= bigint_bit_length(x)) return Value(sgn(x) < 0 ? -1 : 0);
    // For -5 >> 1 the quotient -2.5 becomes -3, where cutting off the fraction would give -2.
    BigInt r;
    // Floor division by a power of two rounds toward minus infinity.
    mpz_fdiv_q_2exp(r.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(count));
    return bigint_to_value(r);
}

}  // namespace vo
