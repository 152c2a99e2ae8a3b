#include "procedures/degrees.h"

#include <cmath>
#include <optional>
#include <utility>

#include <gmpxx.h>

#include "procedures/typed.h"
#include "vo/float_error.h"
#include "vo/num.h"
#include "vo/pyboundary.h"
#include "vo/pyconvert.h"
#include "vo/pymath.h"
#include "vo/pyops.h"

namespace ee {

using vo::Value;
namespace math = vo::math;
namespace cmath = vo::cmath;

namespace {

double float_of(const Value& x) {
    auto f = vo::py_to_float(x);
    if (!f) vo::throw_py(std::move(f.error()));
    return *f;
}

// x, finite and at least a turn in size, with its whole turns taken off.
double off_whole_turns(double x) {
    if (std::fabs(x) < kTypedTurnsFrom) return std::fmod(x, 360.0);
    const mpq_class typed = typed_fraction(x);
    mpz_class turns;
    mpz_tdiv_q(turns.get_mpz_t(), typed.get_num_mpz_t(), mpz_class(typed.get_den() * 360).get_mpz_t());
    const mpq_class left = typed - mpq_class(turns * 360);
    return vo::rational_to_double_nearest(left);
}

// cos(radians(30)) as the runtime takes it. Every multiple of 30 degrees
// whose cosine or sine is not 0, 1/2 or 1 in size has this for it, with its
// sign: the points are then symmetric, 120 and 240 degrees cancel exactly,
// and each lies on the circle to the last digit, as at 30 degrees.
constexpr double kThirtyCosine = 0.8660254037844387;

// The cosine of k twelfths of a turn; the sine of k twelfths is the cosine
// of k - 3.
constexpr double kCosine[12] = {1.0,  kThirtyCosine,  0.5,  0.0, -0.5, -kThirtyCosine,
                                -1.0, -kThirtyCosine, -0.5, 0.0, 0.5,  kThirtyCosine};

// The point of an angle typed in degrees, where the decimal typed, reduced
// exactly to within one turn, is a whole multiple of 30 degrees. Below 2^53
// degrees the decimal typed is a whole number just when its double is, and
// is then that double; from there on the whole turns come off the decimal
// itself. An angle of 0 is left to the runtime, its cos and sin already
// exact and keeping the sign of its zero. Deciding charges nothing.
std::optional<vo::PyComplex> twelfth_of_turn(const Value& degrees) {
    const double x = float_of(degrees);
    if (x == 0.0 || !std::isfinite(x)) return std::nullopt;
    const double within = std::fabs(x) < 360.0 ? x : off_whole_turns(x);
    if (within != std::trunc(within) || std::fmod(within, 30.0) != 0.0) return std::nullopt;
    int twelfths = static_cast<int>(within) / 30;
    if (twelfths < 0) twelfths += 12;
    return vo::PyComplex{kCosine[twelfths], kCosine[(twelfths + 9) % 12]};
}

// The point of an angle from the decimal typed, reduced exactly by whole
// quarter turns, where a part of it as the runtime takes it from its double
// in radians (r cos and r sin, re and im) may lie farther than OWN_DIGITS of
// its own value: near a quarter turn one of them is the sine of a small
// remainder, while the rounding of the decimal typed and of its conversion
// to radians is that of the whole angle. Both parts are then taken from the
// reduced angle, so that the point stays on the circle.
std::optional<vo::PyComplex> unsettled_point(const Value& degrees, double theta, double re, double im,
                                             double r = 1.0) {
    // Two roundings of the angle in radians for the decimal's rounding into
    // its double, and two for its conversion (the constant's and the
    // product's); the cosine and sine themselves round each part relative
    // to itself. A NaN or infinite part is left as it is.
    const double bound = 8 * vo::kUnitRoundoff * std::fabs(theta) * std::fabs(r);
    if (bound <= OWN_DIGITS * std::fabs(re) && bound <= OWN_DIGITS * std::fabs(im)) return std::nullopt;
    const double x = float_of(degrees);
    if (!std::isfinite(x) || !std::isfinite(re) || !std::isfinite(im)) return std::nullopt;
    return point_of_typed_degrees(typed_fraction(x));
}

}  // namespace

vo::PyComplex point_of_typed_degrees(const mpq_class& degrees) {
    // The nearest whole number of quarter turns, and what is left, within
    // 45 degrees of 0, as a double.
    const mpq_class doubled = degrees / 45 + 1;
    mpz_class quarters;
    mpz_fdiv_q(quarters.get_mpz_t(), doubled.get_num_mpz_t(), mpz_class(2 * doubled.get_den()).get_mpz_t());
    const mpq_class left = degrees - mpq_class(quarters * 90);
    const Value theta = math::radians(Value(vo::rational_to_double_nearest(left)));
    const double c = float_of(math::cos(theta));
    const double s = float_of(math::sin(theta));
    switch (mpz_fdiv_ui(quarters.get_mpz_t(), 4)) {
        case 0: return {c, s};
        case 1: return {-s, c};
        case 2: return {-c, -s};
        default: return {s, -c};
    }
}

Value within_one_turn(const Value& degrees) {
    const double x = float_of(degrees);
    if (!std::isfinite(x) || std::fabs(x) < 360.0) return degrees;
    return Value(off_whole_turns(x));
}

CosSin cos_sin_of_degrees(const Value& degrees) {
    if (const auto point = twelfth_of_turn(degrees)) return {Value(point->re), Value(point->im)};
    const Value theta = math::radians(degrees);
    CosSin point{math::cos(theta), math::sin(theta)};
    if (const auto reduced = unsettled_point(degrees, theta.as_float(), point.cos.as_float(), point.sin.as_float()))
        return {Value(reduced->re), Value(reduced->im)};
    return point;
}

Value rect_of_degrees(const Value& r, const Value& degrees) {
    const auto point = twelfth_of_turn(degrees);
    // rect refuses an infinite or NaN modulus.
    if (point && std::isfinite(float_of(r))) {
        const double m = float_of(r);
        return Value::complex(m * point->re, m * point->im);
    }
    const Value theta = math::radians(degrees);
    const Value z = cmath::rect(r, theta);
    const vo::PyComplex w = z.as_complex();
    const double m = float_of(r);
    const auto reduced = unsettled_point(degrees, theta.as_float(), w.re, w.im, m);
    if (!reduced) return z;
    // As rect takes them: r times each part.
    return Value::complex(m * reduced->re, m * reduced->im);
}

Value unit_phasor_of_degrees(const Value& degrees) {
    const Value j = Value::complex(0.0, 1.0);
    // The product is the formula's step, charged at every angle.
    Value jphi = j * math::radians(degrees);
    if (const auto point = twelfth_of_turn(degrees)) return Value(*point);
    const Value z = cmath::exp(jphi);
    const vo::PyComplex w = z.as_complex();
    const auto reduced = unsettled_point(degrees, jphi.as_complex().im, w.re, w.im);
    return reduced ? Value(*reduced) : z;
}

}  // namespace ee
