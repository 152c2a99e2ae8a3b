#pragma once
// What the control procedures share: coefficient lists as polynomials and
// their evaluation on the imaginary axis, the polynomial root finder, the
// crossover searches of the stability margins, and small runtime steps.
//
// A coefficient list is a runtime list of numbers, highest power of s first.
// Everything here computes on Values through the runtime's operators, takes
// its lists as they are and builds new ones; a bad input is a Value error
// whose message reaches the user.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/control/exact_roots.h"
#include "procedures/real.h"
#include "procedures/steps.h"
#include "vo/pyops.h"

namespace ee::control {

// ---------------------------------------------------------------- steps

// len(x) as a C++ count.
std::size_t length_of(const vo::Value& x);
// d.get(key, fallback) of a dict.
vo::Value get_or(const vo::Value& d, const char* key, const vo::Value& fallback);

// ---------------------------------------------------------------- plain floats

// Real and its operators are in procedures/real.h; the math functions are
// the runtime's, with its errors.
Real exp(Real a);
Real sin(Real a);
Real cos(Real a);
// A Float Value as a Real; any other kind is a defect.
Real real_of(const vo::Value& v);

// ---------------------------------------------------------------- transfer functions

// Floats, leading zeros dropped while more than one coefficient remains.
vo::Value as_polynomial(const vo::Value& coefficients);
// The polynomial, a list of Floats, at a Float or Complex x by Horner's
// rule: complex for a complex x.
vo::Value polyval(const vo::Value& p, const vo::Value& x);
// G(jw) = N(jw)/D(jw); refuses an exact pole on the axis. Where no
// frequency was asked for (the margins), `named` holds k of a search in
// units s = 2^k u, and the refusal names w 2^k in rad/s.
vo::Value frequency_response(const vo::Value& num, const vo::Value& den, const vo::Value& w,
                             std::optional<int> named = std::nullopt);
// The binary exponent e of |G(jw)|, 2^(e-1) <= |G| < 2^e, measured in units
// where neither N nor D leaves the doubles: also where G itself would. None
// where N or D is 0 there. Measuring it charges nothing.
std::optional<int> response_exponent(const vo::Value& num, const vo::Value& den, const vo::Value& w);
// Coefficient-wise a + b of two lists of Floats, aligned at the constant term.
vo::Value characteristic_polynomial(const vo::Value& a, const vo::Value& b);
// The canonical (num, den) after the four rules, as two lists.
std::pair<vo::Value, vo::Value> validate_transfer_function(const vo::Value& num, const vo::Value& den);

// ---------------------------------------------------------------- roots

// Every root by the Aberth-Ehrlich iteration (complex values, unsorted),
// then 0.0 for each root at s = 0.
vo::Value poly_roots(const vo::Value& coefficients);
// The roots of p as poly_roots finds them, where an inclusion disc about
// each shows it within 1e-10 of its size of a root of the polynomial as
// typed that `typed` names (with `closeness` Parts, each part a user reads
// within 9e-10 of that part), the discs apart, real roots real and complex
// ones paired with their conjugates. p is that polynomial as double
// precision formed it (leading zeros dropped), and slack[i] bounds the
// distance of its coefficients from those as typed (highest power first,
// aligned at the constant term, the dropped ones included). Where the
// discs show less, or the iteration fails, the roots come from the
// polynomial as typed (certified_typed_roots): real ones with imaginary part
// 0, complex ones in exact conjugate pairs. Refused with `too_large` where
// that work grows past its bound. The certificate and the exact work charge
// nothing.
vo::Value certified_roots(const vo::Value& p, const std::vector<double>& slack, const TypedPolynomial& typed,
                          const char* too_large, RootCloseness closeness = RootCloseness::Size);
// Whether abs(w) / max(floor, abs(z)) < 1e-16 with the runtime's moduli,
// for z and w whose parts are at most 2^500 and a floor from 2^-250 to 1:
// the test of a converged step, paying through C the units the test takes
// on the moduli. Made for Counting, the policy of the root finder's sweeps.
template <class C>
bool step_below_limit(vo::PyComplex z, vo::PyComplex w, double floor);

// ---------------------------------------------------------------- crossovers

// The jw-coefficients of a list of Floats: entry i is p[i] * j ** (n - i),
// so that their polynomial in w is p at s = jw.
std::vector<vo::PyComplex> poly_jw_coefficients(const vo::Value& p);
// The same of p's Floats already read.
std::vector<vo::PyComplex> poly_jw_coefficients(std::span<const double> p);
// The coefficients of the product of a and b, highest power first.
std::vector<vo::PyComplex> poly_mul(const std::vector<vo::PyComplex>& a, const std::vector<vo::PyComplex>& b);
// Each entry's conjugate, as its conjugate() method gives it.
std::vector<vo::PyComplex> conjugates(const std::vector<vo::PyComplex>& xs);
// A root counts as positive when its real part exceeds this of its own
// size, so that a crossover counts at any time scale.
inline constexpr double POSITIVE_ROOT_FLOOR = 1e-9;
// A root z counts as real when |Im z| <= this * max(|z|, 1e-300).
inline constexpr double REAL_ROOT_TOLERANCE = 1e-7;
// A sorted root within this of itself of the last one kept is the same root.
inline constexpr double ROOT_MERGE_TOLERANCE = 1e-7;
// The central-difference step of a Newton refinement, of its estimate.
inline constexpr double NEWTON_STEP_FACTOR = 1e-7;
// The most Newton steps of one refinement.
inline constexpr int NEWTON_MAX_STEPS = 30;
// A refinement stops once a step is at most this of its estimate.
inline constexpr double NEWTON_STOP_FACTOR = 1e-16;
// The positive real roots of p, ascending, near-equal ones merged.
vo::Value positive_real_roots(const vo::Value& p);
// A bound on the relative rounding error of G(jw) as frequency_response
// computes it, from the sizes of the terms of N(jw) and D(jw) against their
// sums: a G near a zero or a pole of its own is known to fewer digits.
// Infinite where N(jw) or D(jw) is 0. Measuring it charges nothing.
double response_rounding(const vo::Value& num, const vo::Value& den, double w);
// The items of a list of Floats, read in place.
std::vector<double> float_items(const vo::Value& list);
// Bounds on the distance of each coefficient of the real (or imaginary)
// parts of a(jw) conj(b(jw)), as poly_mul forms them from the Floats a and
// b, from the same coefficient formed from the decimals typed: highest
// power first, aligned at the constant term.
std::vector<double> product_slack(const std::vector<double>& a, const std::vector<double>& b, bool imaginary);
// w 2^k in rad/s to three digits, for a w found in units s = 2^k u.
std::string frequency_text(double w, int k = 0);
// Why the exact work at the crossover near w 2^k (rad/s) gave up, in words,
// `crossover` naming its kind ("phase crossover", "gain crossover").
std::string edge_cause(std::string_view crossover, double w, int k, EdgeGiveUp why);
// Frequencies where G(jw) is negative real, refined where the doubles can
// follow G. N and D may be scaled apart by powers of two; typed_num and
// typed_den are N and D as typed.
vo::Value phase_crossovers(const vo::Value& num, const vo::Value& den);
vo::Value phase_crossovers(const vo::Value& num, const vo::Value& den, const vo::Value& typed_num,
                           const vo::Value& typed_den);
// Frequencies where |G(jw)| = 1, refined. A certified crossover that the
// doubles cannot follow (below the normal doubles, where |G| changes
// faster than they resolve, or merged into a near neighbour) is counted
// unrefined; where it would be the only one, it is refused in words. The
// search runs in units s = 2^k u (N and D as scaled for them); the
// refusals give frequencies in rad/s. Where the doubles' count may not be
// that of the coefficients as typed (roots that meet at one double, merge,
// or where G keeps no correct digit), the count as typed decides: a count
// other than one is refused by refuse_gain_crossings.
// typed_num and typed_den are N and D as typed, before the change of units.
vo::Value gain_crossovers(const vo::Value& num, const vo::Value& den);
vo::Value gain_crossovers(const vo::Value& num, const vo::Value& den, int k, const vo::Value& typed_num,
                          const vo::Value& typed_den);
// The refusal of a loop whose |G(jw)| crosses 1 n times, n not one.
[[noreturn]] void refuse_gain_crossings(std::size_t n);

}  // namespace ee::control
