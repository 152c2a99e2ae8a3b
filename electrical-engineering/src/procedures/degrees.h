#pragma once
// Angles typed in degrees, placed on the unit circle. Every capability and
// self-check that turns an angle in degrees into a point takes it from here,
// so that an angle of 90 degrees has a cosine of 0, not 6.1e-17, wherever it
// is used: a purely reactive load takes no real power.
#include <gmpxx.h>

#include "vo/pyvalue.h"

namespace ee {

// From 2^25 degrees on, the double of a phase may miss the decimal typed by
// more than 1e-10 of a radian (2.0025664726564813e15 by 0.05 degrees, and
// from 2^53 on by whole degrees): there its turns come off the decimal.
inline constexpr double kTypedTurnsFrom = 0x1p25;

// The angle with its whole turns taken off, keeping its sign, and one inside
// a turn left as it is. fmod is exact on the double, which below
// kTypedTurnsFrom is the decimal typed to far below the answer's digits;
// from there on the turns are taken off the decimal itself, exactly. Like a
// change of units it is no step of the formula and charges nothing.
vo::Value within_one_turn(const vo::Value& degrees);

// The cosine and sine of an angle.
struct CosSin {
    vo::Value cos;
    vo::Value sin;
};

// The cosine and sine of an angle given exactly in degrees: it is reduced
// exactly by whole quarter turns, and the runtime's cos and sin of the
// remainder, within 45 degrees, are turned by them, so that each part keeps
// its own digits however near it lies to 0. Charges nothing.
vo::PyComplex point_of_typed_degrees(const mpq_class& degrees);

// cos and sin of math.radians(degrees), as the runtime takes them, except
// where the decimal typed for the angle (as typed_fraction reads it),
// reduced exactly to within one turn, is a whole multiple of 30 degrees:
// there those that are 0, 1/2 or 1 in size are exact, and the others the
// runtime's cos(radians(30)) with their sign, as at 30 degrees. A part that
// the rounding of the angle in radians leaves farther than OWN_DIGITS of
// itself (one near 0, beside a quarter turn) is point_of_typed_degrees' of
// the decimal typed. Charges nothing, as cos and sin do not.
CosSin cos_sin_of_degrees(const vo::Value& degrees);

// cmath.rect(r, math.radians(degrees)), at a multiple of 30 degrees, and
// for a part near 0, r times the cosine and sine above. Charges nothing, as rect does not; refuses
// what rect refuses.
vo::Value rect_of_degrees(const vo::Value& r, const vo::Value& degrees);

// cmath.exp(j * math.radians(degrees)), the product charged as the runtime
// charges it, at a multiple of 30 degrees, and for a part near 0, the
// cosine and sine above.
vo::Value unit_phasor_of_degrees(const vo::Value& degrees);

}  // namespace ee
