#include "procedures/typed.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "procedures/wrapper.h"
#include "vo/decimal_fraction.h"
#include "vo/float_error.h"
#include "vo/num.h"
#include "vo/pyconvert.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyops.h"

namespace ee {

using vo::Value;

namespace {

// Whether a 2^p = b 2^q for positive a and b.
bool same_scaled(unsigned __int128 a, int p, unsigned __int128 b, int q) {
    const int shift = p - q;
    if (shift < 0) return same_scaled(b, q, a, p);
    if (shift > 0 && (shift >= 127 || (a >> (127 - shift)) != 0)) return false;
    return (a << shift) == b;
}

// Whether p 10^shift = q for p and q below 10^34.
bool same_shifted(unsigned __int128 p, int shift, unsigned __int128 q) {
    if (shift < 0) return same_shifted(q, -shift, p);
    // Each step keeps p at most q times 10, within 128 bits.
    for (; shift > 0 && p <= q; --shift) p *= 10;
    return shift == 0 && p == q;
}

}  // namespace

bool typed_exactly(double x) {
    if (x == 0.0 || !std::isfinite(x)) return true;
    // Below 2^53 every whole number is a double, so no shorter decimal
    // reads as a whole x: its shortest spelling is x itself.
    if (std::fabs(x) <= 0x1p53 && x == std::trunc(x)) return true;
    const vo::ShortestDecimal typed = vo::shortest_decimal(x);
    const std::uint64_t digits = typed.digits;
    const int ten = typed.exponent;
    // digits 10^ten against m 2^e, both sides as integers times powers of two.
    // A decimal of at most 17 digits that a double holds exactly has no more
    // than 25 factors of five to spare, so a wider exponent is never exact.
    int e = 0;
    const double fraction = std::frexp(std::fabs(x), &e);
    const auto m = static_cast<unsigned __int128>(std::ldexp(fraction, 53));
    e -= 53;
    const int fives = ten < 0 ? -ten : ten;
    if (fives > 25) return false;
    unsigned __int128 five_power = 1;
    for (int i = 0; i < fives; ++i) five_power *= 5;
    return ten >= 0 ? same_scaled(digits * five_power, ten, m, e) : same_scaled(digits, ten, m * five_power, e);
}

double typed_error(double x) {
    if (typed_exactly(x)) return 0.0;
    const double magnitude = std::fabs(x);
    const double down = magnitude - std::nextafter(magnitude, 0.0);
    // Past the largest double the next step would be 2^1024, as far above
    // as its neighbour lies below.
    const double up = magnitude == DBL_MAX ? down : std::nextafter(magnitude, HUGE_VAL) - magnitude;
    // Among the subnormals half the gap is no double: the least one bounds it.
    return std::fmax((up > down ? up : down) / 2, vo::kLeastDouble);
}

namespace {

// The refusal of a double that is not finite where an exact number is needed.
[[noreturn]] void refuse_not_finite(double x, std::string_view what) {
    if (std::isnan(x)) refuse_unreliable(std::string(what) + " is not a number: a step of the computation passed the "
                                                              "largest double and left no value");
    refuse_unreliable(vo::beyond_largest_double(what));
}

}  // namespace

mpq_class finite_fraction(double x, std::string_view what) {
    if (!std::isfinite(x)) refuse_not_finite(x, what);
    return mpq_class(x);
}

mpq_class typed_fraction(double x) {
    if (!std::isfinite(x)) refuse_not_finite(x, "a value the computation reached");
    const vo::ShortestDecimal typed = vo::shortest_decimal(x);
    return vo::decimal_fraction(typed.negative, mpz_class(static_cast<unsigned long>(typed.digits)), typed.exponent);
}

Value typed_difference(const Value& a, const Value& b) {
    Value d = a - b;
    const double rounding = typed_error(a.as_float()) + typed_error(b.as_float());
    if (rounding > std::fabs(d.as_float()) * 0x1p-40)
        d = vo::unwrap(vo::py_float(typed_fraction(a) - typed_fraction(b)));
    return d;
}

Value typed_fraction(const Value& x) {
    if (x.is_float() && std::isfinite(x.as_float())) return vo::new_fraction(typed_fraction(x.as_float()));
    return vo::unwrap(vo::py_fraction(x));
}

bool order_unsettled(double a, double b, double scale, double roundings) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    if (!(scale < HUGE_VAL) || !(roundings < HUGE_VAL)) return true;
    // Among the subnormals a rounding moves a number by up to half the
    // smallest one, whatever its size.
    const double unit = vo::kUnitRoundoff * scale + vo::kLeastDouble;
    // A bound past the largest double holds every gap. It is not formed:
    // its overflow would refuse an answer that lies within the doubles.
    if (unit > 1.0 && roundings > DBL_MAX / unit) return true;
    const double bound = roundings * unit;
    // Of opposite signs the gap is at least the larger size, which is taken
    // for it: a - b itself might pass the largest double.
    if ((a < 0.0) != (b < 0.0)) return std::fmax(std::fabs(a), std::fabs(b)) <= bound;
    return std::fabs(a - b) <= bound;
}

bool order_unsettled(const Value& a, const Value& b, std::initializer_list<Value> from, double roundings) {
    const auto finite = [](const Value& x) { return x.is_float() && std::isfinite(x.as_float()); };
    if (!finite(a) || !finite(b)) return false;
    double scale = 0.0;
    for (const Value& x : from) {
        if (!finite(x)) return false;
        scale = std::fmax(scale, std::fabs(x.as_float()));
    }
    return order_unsettled(a.as_float(), b.as_float(), scale, roundings);
}

bool digits_unsettled(double a, double b, double scale, double roundings) {
    return order_unsettled(a, b, scale, roundings > DBL_MAX * OWN_DIGITS ? HUGE_VAL : roundings / OWN_DIGITS);
}

double typed_output(const mpq_class& exact, double computed) {
    if (sgn(exact) == 0) return computed == 0.0 ? computed : 0.0;
    const double nearest = vo::rational_to_double_nearest(exact);
    if (nearest != 0.0) return nearest;
    return sgn(exact) < 0 ? -vo::kLeastDouble : vo::kLeastDouble;
}

bool normal_float(const Value& x) { return x.is_float() && std::isnormal(x.as_float()); }

bool normal_product(const Value& a, const Value& b) {
    if (!normal_float(a) || !normal_float(b)) return false;
    int ea = 0;
    int eb = 0;
    std::frexp(a.as_float(), &ea);
    std::frexp(b.as_float(), &eb);
    // |a b| lies in [2^(ea + eb - 2), 2^(ea + eb)).
    return ea + eb - 2 >= DBL_MIN_EXP - 1 && ea + eb <= DBL_MAX_EXP;
}

bool typed_products_equal(double a, double b, double c, double d) {
    const vo::ShortestDecimal da = vo::shortest_decimal(a), db = vo::shortest_decimal(b);
    const vo::ShortestDecimal dc = vo::shortest_decimal(c), dd = vo::shortest_decimal(d);
    const auto left = static_cast<unsigned __int128>(da.digits) * db.digits;
    const auto right = static_cast<unsigned __int128>(dc.digits) * dd.digits;
    return same_shifted(left, (da.exponent + db.exponent) - (dc.exponent + dd.exponent), right);
}

}  // namespace ee
