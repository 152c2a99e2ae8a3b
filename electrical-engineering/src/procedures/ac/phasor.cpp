// AC circuits: single phasors and ideal parts.
//
// [SECTION] helpers
// [SECTION] inductor_energy: W = L I^2 / 2 and the flux linkage L I
// [SECTION] polar_to_rectangular: M cos(theta), M sin(theta)
// [SECTION] rectangular_to_polar: hypot and atan2, the quadrant kept
// [SECTION] phasor_sum: sinusoids of one frequency added as phasors
// [SECTION] transformer: ideal transformer with a resistive load
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/ac/phasor.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "procedures/degrees.h"
#include "procedures/rising_precision.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/num.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"
#include "vo/pymath.h"
#include "vo/pympf.h"
#include "vo/pyorder.h"

namespace ee {
namespace {

using vo::Value;
namespace math = vo::math;
namespace cmath = vo::cmath;

// [SECTION] helpers

double to_float(const Value& x) {
    auto f = vo::py_to_float(x);
    if (!f) vo::throw_py(std::move(f.error()));
    return *f;
}

// Phasors as typed: each amplitude and phase read as its shortest decimal,
// the phase as a whole number `step` of 1/`turn` turns, in [0, turn), with
// one `turn` for all of them. Degrees typed as decimals leave a turn with no
// prime factor but 2, 3 and 5.
struct TypedPhasors {
    std::vector<mpq_class> amplitudes;
    std::vector<mpz_class> steps;
    mpz_class turn = 1;
};

TypedPhasors typed_phasors(const std::vector<Value>& amps, const std::vector<Value>& phases) {
    TypedPhasors typed;
    std::vector<mpq_class> turns;
    for (std::size_t k = 0; k < amps.size() && k < phases.size(); ++k) {
        typed.amplitudes.push_back(typed_fraction(to_float(amps[k])));
        turns.push_back(typed_fraction(to_float(phases[k])) / 360);
        mpz_lcm(typed.turn.get_mpz_t(), typed.turn.get_mpz_t(), turns.back().get_den_mpz_t());
    }
    for (const mpq_class& t : turns) {
        mpz_class step = t.get_num() * (typed.turn / t.get_den());
        mpz_fdiv_r(step.get_mpz_t(), step.get_mpz_t(), typed.turn.get_mpz_t());
        typed.steps.push_back(step);
    }
    return typed;
}

// The cyclotomic polynomial Phi_n, lowest coefficient first: x^n - 1 divided
// by Phi_d for every proper divisor d of n.
std::vector<mpz_class> cyclotomic(unsigned n) {
    std::vector<mpz_class> p(n + 1);
    p[0] = -1;
    p[n] = 1;
    for (unsigned d = 1; d < n; ++d) {
        if (n % d != 0) continue;
        const std::vector<mpz_class> divisor = cyclotomic(d);
        const std::size_t m = divisor.size() - 1;
        std::vector<mpz_class> quotient(p.size() - m);
        for (std::size_t i = p.size(); i-- > m;) {
            const mpz_class c = p[i];
            quotient[i - m] = c;
            for (std::size_t j = 0; j <= m; ++j) p[i - m + j] -= c * divisor[j];
        }
        p = quotient;
    }
    return p;
}

// Whether the sum of c zeta^e over the terms (c, e) is exactly 0, zeta the
// turn-th root of unity e^(2 pi i / turn). With r the product of the primes
// of turn, zeta^0 ... zeta^(turn/r - 1) are a basis over the r-th roots of
// unity, so the sum is 0 just when, for each e mod turn/r, the terms' sum over
// those roots is; and that is a polynomial in the primitive r-th root, 0 when
// Phi_r divides it. No turn of decimal degrees needs more than Phi_30.
bool vanishes(const std::vector<std::pair<mpq_class, mpz_class>>& terms, const mpz_class& turn) {
    unsigned r = 1;
    mpz_class block = turn;
    for (const unsigned prime : {2U, 3U, 5U}) {
        if (mpz_divisible_ui_p(turn.get_mpz_t(), prime) == 0) continue;
        r *= prime;
        block /= prime;
    }
    std::map<mpz_class, std::vector<mpq_class>> blocks;
    for (const auto& [c, e] : terms) {
        mpz_class within;
        mpz_fdiv_r(within.get_mpz_t(), e.get_mpz_t(), block.get_mpz_t());
        const mpz_class power = (e - within) / block;
        std::vector<mpq_class>& p = blocks[within];
        p.resize(r);
        p[power.get_ui()] += c;
    }
    const std::vector<mpz_class> phi = cyclotomic(r);
    const std::size_t m = phi.size() - 1;
    for (auto& [within, p] : blocks) {
        for (std::size_t i = p.size(); i-- > m;) {
            const mpq_class c = p[i];
            for (std::size_t j = 0; j <= m; ++j) p[i - m + j] -= c * phi[j];
        }
        for (std::size_t i = 0; i < m && i < p.size(); ++i)
            if (p[i] != 0) return false;
    }
    return true;
}

// An MPFR number of a given precision that frees itself.
class Wide {
public:
    explicit Wide(mpfr_prec_t bits) { mpfr_init2(x_, bits); }
    Wide(const Wide&) = delete;
    Wide& operator=(const Wide&) = delete;
    ~Wide() { mpfr_clear(x_); }
    mpfr_ptr get() { return x_; }
    mpfr_srcptr get() const { return x_; }

private:
    mpfr_t x_;
};

// The real and imaginary parts of the typed phasors' sum at the precision of
// `re`, and a bound on the error of each: every amplitude, pi, angle, sine,
// cosine and product is rounded once, which keeps each term within
// 17 roundings of its amplitude, and each of the n additions adds one
// rounding of the amplitudes' total; (32 + 2n) of them are allowed for.
void wide_sum(const TypedPhasors& typed, Wide& re, Wide& im, Wide& bound) {
    const mpfr_prec_t bits = mpfr_get_prec(re.get());
    Wide pi(bits), amplitude(bits), angle(bits), cosine(bits), sine(bits), term(bits);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    mpfr_set_zero(re.get(), 1);
    mpfr_set_zero(im.get(), 1);
    mpfr_set_zero(bound.get(), 1);
    for (std::size_t k = 0; k < typed.amplitudes.size(); ++k) {
        mpfr_set_q(amplitude.get(), typed.amplitudes[k].get_mpq_t(), MPFR_RNDN);
        mpq_class twice_turns(2 * typed.steps[k], typed.turn);
        twice_turns.canonicalize();
        mpfr_mul_q(angle.get(), pi.get(), twice_turns.get_mpq_t(), MPFR_RNDN);
        mpfr_sin_cos(sine.get(), cosine.get(), angle.get(), MPFR_RNDN);
        mpfr_mul(term.get(), amplitude.get(), cosine.get(), MPFR_RNDN);
        mpfr_add(re.get(), re.get(), term.get(), MPFR_RNDN);
        mpfr_mul(term.get(), amplitude.get(), sine.get(), MPFR_RNDN);
        mpfr_add(im.get(), im.get(), term.get(), MPFR_RNDN);
        mpfr_add_q(bound.get(), bound.get(), typed.amplitudes[k].get_mpq_t(), MPFR_RNDU);
    }
    const auto roundings = static_cast<unsigned long>(32 + 2 * typed.amplitudes.size());
    mpfr_mul_ui(bound.get(), bound.get(), roundings, MPFR_RNDU);
    mpfr_mul_2si(bound.get(), bound.get(), -bits, MPFR_RNDU);
}

// The precisions of the sum: its parts, rounded to doubles, are the digits
// that the answers pin.
constexpr Precisions kPhasorPrecisions{.first = 256, .growth = 4, .last = 16384};

// x as the nearest double. One that is not 0 but lies below the normal
// doubles keeps at least the least double of its sign, for the engine to
// refuse by the output's name.
Value wide_double(mpfr_srcptr x) {
    const double nearest = mpfr_get_d(x, MPFR_RNDN);
    if (nearest != 0.0 || mpfr_zero_p(x)) return Value(nearest);
    return Value(std::copysign(std::numeric_limits<double>::denorm_min(), mpfr_sgn(x)));
}

// The phasor sum of amplitudes and phases as typed, for a sum that the
// doubles leave within its rounding bound. Each part is taken in MPFR, with
// more bits until it lies 2^60 times beyond its error bound; a part that does
// not is decided exactly, and is 0 only when it is 0 for the decimals typed.
// The real part is half the sum of each phasor and its conjugate, the
// imaginary part their difference over 2j. This is no step of the formula and
// charges nothing.
Value typed_phasor_sum(const std::vector<Value>& amps, const std::vector<Value>& phases) {
    // MPFR's pi and its sine and cosine keep per-thread caches: borrowed,
    // they are freed when the thread ends.
    const vo::MpfConstantsBorrow constants;
    const TypedPhasors typed = typed_phasors(amps, phases);
    std::vector<std::pair<mpq_class, mpz_class>> parts_terms[2];
    for (std::size_t k = 0; k < typed.amplitudes.size(); ++k) {
        mpz_class conjugate = typed.turn - typed.steps[k];
        if (conjugate == typed.turn) conjugate = 0;
        parts_terms[0].emplace_back(typed.amplitudes[k], typed.steps[k]);
        parts_terms[0].emplace_back(typed.amplitudes[k], conjugate);
        parts_terms[1].emplace_back(typed.amplitudes[k], typed.steps[k]);
        parts_terms[1].emplace_back(-typed.amplitudes[k], conjugate);
    }
    bool zero[2] = {false, false};
    bool decided[2] = {false, false};
    const auto sum_at = [&](mpfr_prec_t bits) -> std::optional<Value> {
        Wide re(bits), im(bits), bound(64), margin(64);
        wide_sum(typed, re, im, bound);
        mpfr_mul_2si(margin.get(), bound.get(), 60, MPFR_RNDU);
        mpfr_ptr parts[2] = {re.get(), im.get()};
        bool settled = true;
        for (int i = 0; i < 2; ++i) {
            if (zero[i] || mpfr_cmpabs(parts[i], margin.get()) > 0) continue;
            if (!decided[i]) {
                decided[i] = true;
                zero[i] = vanishes(parts_terms[i], typed.turn);
            }
            settled = settled && zero[i];
        }
        if (!settled) return std::nullopt;
        for (int i = 0; i < 2; ++i)
            if (zero[i]) mpfr_set_zero(parts[i], 1);
        Wide size(bits);
        mpfr_hypot(size.get(), re.get(), im.get(), MPFR_RNDN);
        const Value amplitude = wide_double(size.get());
        if (std::isinf(amplitude.as_float()))
            refuse_unreliable(vo::beyond_largest_double("the amplitude of the sum"));
        const Value real = wide_double(re.get());
        const Value imag = wide_double(im.get());
        const Value phase_deg =
            mpfr_zero_p(size.get()) ? Value(0.0) : degrees_of_angle(Value::complex(real.as_float(), imag.as_float()));
        return dict_of(
            {{"amplitude"_key, amplitude}, {"phase_deg"_key, phase_deg}, {"real"_key, real}, {"imag"_key, imag}});
    };
    return settled_at_rising_precision(kPhasorPrecisions, sum_at,
                                       "the phasors as typed cancel so nearly that their sum is too small beside the "
                                       "amplitudes to compute");
}

}  // namespace

// [SECTION] inductor_energy

Value inductor_energy(std::span<const Value> args) {
    const Value& L = args[0];
    const Value& I = args[1];
    // The current may have either sign, or be zero.
    require_positive({{"L", L}});
    Value half_L = Value(0.5) * L;
    Value half_LI = half_L * I;
    Value energy = half_LI * I;
    Value flux_linkage = L * I;
    energy = beyond_refused(energy, I, "the stored energy", "J");
    flux_linkage = beyond_refused(flux_linkage, I, "the flux linkage", "");
    return dict_of({{"energy"_key, energy}, {"flux_linkage"_key, flux_linkage}});
}

// The energy against the reported flux linkage, then the flux linkage against L I.
Value inductor_energy_check(const Value& inputs, const Value& outputs) {
    Value energy = item(outputs, "energy");
    Value flux_linkage = item(outputs, "flux_linkage");
    Value half_flux = Value(0.5) * flux_linkage;
    Value expected_energy = half_flux * item(inputs, "I");
    Value t1 = rel_diff(energy, expected_energy);
    Value L = item(inputs, "L");
    Value LI = L * item(inputs, "I");
    Value t2 = rel_diff(flux_linkage, LI);
    return t1 + t2;
}

// [SECTION] polar_to_rectangular

void require_placeable_angle(std::string_view what, const Value& degrees) {
    // An infinite angle is left to the steps that refuse it already.
    const double x = to_float(degrees);
    if (std::isfinite(x) && std::fabs(x) > 1e9)
        refuse_unreliable(std::string(what) +
                          " is too large to place on the circle in double precision: take whole turns of 360 "
                          "degrees off it (at most 1e9 degrees)");
}

Value polar_to_rectangular(std::span<const Value> args) {
    const Value& magnitude = args[0];
    const Value& angle_deg = args[1];
    const bool finite = vo::truthy(math::isfinite(magnitude)) && vo::truthy(math::isfinite(angle_deg));
    if (!finite) refuse("magnitude and angle must be finite");
    // -0.0 is not below 0 and passes.
    if (magnitude < Value(0)) refuse("the magnitude must not be negative");
    require_placeable_angle("the angle", angle_deg);
    // The angle is not reduced: 390 and 30 degrees give the same point.
    const CosSin point = cos_sin_of_degrees(angle_deg);
    Value real = magnitude * point.cos;
    Value imag = magnitude * point.sin;
    return dict_of({{"real"_key, real}, {"imag"_key, imag}});
}

// The point read back in polar form: the magnitude relative to max(1, M), the
// angle wrapped into [-180, 180) as a fraction of a half turn.
Value polar_to_rectangular_check(const Value& inputs, const Value& outputs) {
    Value M = item(inputs, "magnitude");
    Value A = item(inputs, "angle_deg");
    Value z = complex_of(item(outputs, "real"), item(outputs, "imag"));
    Value d(0.0);
    if (Value(0) < abs_of(z)) {
        Value returned = math::degrees(cmath::phase(z));
        Value diff = returned - A;
        Value shifted = diff + Value(180);
        Value wrapped = shifted % Value(360);
        d = wrapped - Value(180);
    }
    Value gap = abs_of(z) - M;
    Value e = abs_of(gap) / largest({Value(1.0), M});
    // A zero magnitude has no angle to check.
    if (Value(0) < M) {
        Value angle_term = abs_of(d) / Value(180);
        return e + angle_term;
    }
    return e + Value(0.0);
}

// [SECTION] rectangular_to_polar

Value rectangular_to_polar(std::span<const Value> args) {
    const Value& real = args[0];
    const Value& imag = args[1];
    if (real == Value(0) && imag == Value(0)) refuse("the phasor 0 has no angle");
    const Value parts[] = {real, imag};
    Value magnitude = math::hypot(parts);
    const double y = to_float(imag);
    const double x = to_float(real);
    const Value angle_deg = degrees_of_angle(Value::complex(x, y));
    return dict_of({{"magnitude"_key, magnitude}, {"angle_deg"_key, angle_deg}});
}

// The polar form turned back into the given point, relative to max(1, |z|),
// plus 1 for an angle outside (-180, 180].
Value rectangular_to_polar_check(const Value& inputs, const Value& outputs) {
    Value M = item(outputs, "magnitude");
    const CosSin point = cos_sin_of_degrees(item(outputs, "angle_deg"));
    Value z = complex_of(item(inputs, "real"), item(inputs, "imag"));
    Value x = M * point.cos;
    Value y = M * point.sin;
    Value w = complex_of(x, y);
    Value gap = abs_of(w - z);
    Value r = gap / largest({Value(1.0), abs_of(z)});
    Value angle = item(outputs, "angle_deg");
    bool in_range = -Value(180) < angle;
    if (in_range) in_range = angle <= Value(180);
    return r + Value(!in_range);
}

// [SECTION] phasor_sum

Value phasor_sum(std::span<const Value> args) {
    const Value& amplitudes = args[0];
    const Value& phases_deg = args[1];
    Value count = vo::unwrap(vo::py_len(amplitudes));
    Value phase_count = vo::unwrap(vo::py_len(phases_deg));
    // Nothing is truncated or padded.
    if (!(count == phase_count)) refuse("give one phase for every amplitude");
    if (vo::unwrap(vo::py_len(amplitudes)) < Value(2)) refuse("give at least two phasors");

    const std::vector<Value> amps = items_of(amplitudes);
    std::vector<bool> negative;
    negative.reserve(amps.size());
    for (const Value& a : amps) negative.push_back(a < Value(0));
    for (const bool n : negative)
        if (n) refuse("amplitudes must not be negative");

    // The amplitudes are taken in units of the largest one's power of two:
    // the sum keeps its digits and stays in range wherever they lie, the
    // plain steps' digits while those stay in the normal range.
    LargestSize largest;
    for (const Value& a : amps) largest.add(to_float(a));
    const int e = largest.exponent();
    const std::vector<Value> phases = items_of(phases_deg);
    std::vector<Value> phasors;
    phasors.reserve(amps.size());
    // Whether a phasor's part, not 0, fell below the normal doubles in those
    // units: a small phasor beside a large one, or a part of one near the
    // axes, whose digits the sum has then lost. Measuring charges nothing.
    bool term_lost = false;
    const auto normal = [](double x) { return std::fabs(x) >= std::numeric_limits<double>::min(); };
    for (std::size_t k = 0; k < amps.size() && k < phases.size(); ++k) {
        Value unit = unit_phasor_of_degrees(within_one_turn(phases[k]));
        const Value scaled = times_two_to(amps[k], -e);
        phasors.push_back(scaled * unit);
        const vo::PyComplex u = unit.as_complex();
        const vo::PyComplex term = phasors.back().as_complex();
        const bool amplitude_lost = !normal(to_float(scaled));
        const bool part_lost = (u.re != 0.0 && !normal(term.re)) || (u.im != 0.0 && !normal(term.im));
        term_lost = term_lost || (to_float(amps[k]) != 0.0 && (amplitude_lost || part_lost));
    }
    Value total = vo::unwrap(vo::py_sum(vo::new_list(std::move(phasors))));

    // Phasors that cancel leave rounding residue: that is reported as an exact
    // 0, but only within the sum's own rounding error bound. Each phasor
    // carries the rounding of its amplitude and phase as typed, of the phase's
    // conversion to radians (which grows with the angle) and of exp; the
    // running sum adds one rounding per term. The bound and the sizes it is
    // compared with are taken in the same units, so that the bound stays
    // inside the doubles wherever the amplitudes are (1e307 at 0 and at 90
    // degrees).
    Value size = abs_of(total);
    Value floor(0.0);
    for (std::size_t k = 0; k < amps.size() && k < phases.size(); ++k) {
        // From kTypedTurnsFrom on the turns come off the decimal typed,
        // exactly: only the angle left carries a rounding.
        const bool typed_turns = std::fabs(to_float(phases[k])) >= kTypedTurnsFrom;
        Value angle = abs_of(math::radians(typed_turns ? within_one_turn(phases[k]) : phases[k]));
        Value per_unit = count + Value(8) + Value(4) * angle;
        floor = floor + per_unit * times_two_to(amps[k], -e);
    }
    floor = kUnitRoundoff * floor;
    // A bound as large as the amplitudes themselves leaves no digit of the
    // sum: the phases as typed cannot be placed on the circle. Measuring
    // charges nothing.
    double reach = 0.0;
    for (const Value& a : amps) reach += std::ldexp(std::fabs(to_float(a)), -e);
    if (reach > 0.0 && to_float(floor) >= reach)
        refuse_unreliable("the phases are too large to place on the circle in double precision: take whole turns "
                          "of 360 degrees off them");
    // Within the bound the doubles cannot tell the sum from 0, nor a part of
    // it from 0 (10 at 45 and 10 at 135 degrees leave a real part of 8.9e-16),
    // and within the bound over OWN_DIGITS they leave a part fewer digits of
    // its own (1 at 10 and 1 at -10.00000001 degrees): it is taken on the
    // amplitudes and phases as typed, which a non-finite one is not.
    // Measuring the parts charges nothing.
    bool finite = true;
    for (std::size_t k = 0; k < amps.size() && k < phases.size(); ++k)
        finite = finite && std::isfinite(to_float(amps[k])) && std::isfinite(to_float(phases[k]));
    const vo::PyComplex parts = total.promoted_complex();
    const double own_reach = to_float(floor) / OWN_DIGITS;
    const bool part_unsettled = std::fabs(parts.re) <= own_reach || std::fabs(parts.im) <= own_reach;
    if ((size <= floor || part_unsettled) && finite) return typed_phasor_sum(amps, phases);
    Value amplitude = times_two_to(abs_of(total), e);
    if (std::isinf(amplitude.as_float())) refuse_unreliable(vo::beyond_largest_double("the amplitude of the sum"));
    Value phase_deg = degrees_of_angle(total);
    const Value real_scaled = vo::unwrap(vo::py_real(total));
    const Value imag_scaled = vo::unwrap(vo::py_imag(total));
    Value real = times_two_to(real_scaled, e);
    Value imag = times_two_to(imag_scaled, e);
    // A part below the normal doubles has lost its digits, or is the
    // rounding residue of a part that is 0: either is taken on the values as
    // typed, which give it exactly or hand it on below the doubles.
    const auto lost = [&](const Value& scaled, const Value& part) {
        return scaled.as_float() != 0.0 && !(std::fabs(part.as_float()) >= std::numeric_limits<double>::min());
    };
    if ((term_lost || lost(real_scaled, real) || lost(imag_scaled, imag)) && finite)
        return typed_phasor_sum(amps, phases);
    return dict_of({{"amplitude"_key, amplitude}, {"phase_deg"_key, phase_deg}, {"real"_key, real}, {"imag"_key, imag}});
}

// In the time domain: the given sum of cosines against the reported single
// cosine at eight instants, the worst deviation relative to the sum of the
// amplitudes (absolute when they are all zero).
// The amplitudes, and A, are taken in units of the largest amplitude's power
// of two, which leaves each ratio as it was and keeps their sum in range.
Value phasor_sum_check(const Value& inputs, const Value& outputs) {
    LargestSize sizes;
    for (const Value& a : items_of(item(inputs, "amplitudes"))) sizes.add(to_float(a));
    const int unit = sizes.exponent();
    std::vector<Value> scaled_amps;
    for (const Value& a : items_of(item(inputs, "amplitudes"))) scaled_amps.push_back(times_two_to(a, -unit));
    Value A = times_two_to(item(outputs, "amplitude"), -unit);
    Value phi = math::radians(item(outputs, "phase_deg"));
    Value scale = vo::unwrap(vo::py_sum(vo::new_list(scaled_amps)));
    if (!vo::truthy(scale)) scale = Value(1.0);
    Value worst(0.0);
    for (int k = 0; k < 8; ++k) {
        Value two_pi = Value(2) * kPi;
        Value angle = two_pi * Value(k);
        Value eighth = angle / Value(8);
        Value t = eighth + Value(0.1);
        const std::vector<Value> phases = items_of(item(inputs, "phases_deg"));
        std::vector<Value> terms;
        terms.reserve(scaled_amps.size());
        for (std::size_t i = 0; i < scaled_amps.size() && i < phases.size(); ++i) {
            Value at = t + math::radians(within_one_turn(phases[i]));
            terms.push_back(scaled_amps[i] * math::cos(at));
        }
        Value direct = vo::unwrap(vo::py_math_fsum(vo::new_list(std::move(terms))));
        Value single = A * math::cos(t + phi);
        Value gap = abs_of(direct - single);
        Value e = gap / scale;
        // A NaN e leaves worst as it was.
        worst = largest({worst, e});
    }
    return worst;
}

// [SECTION] transformer

Value transformer(std::span<const Value> args) {
    const Value& Np = args[0];
    const Value& Ns = args[1];
    const Value& Vp = args[2];
    const Value& RL = args[3];
    // Vp may be zero or negative.
    require_positive({{"Np", Np}, {"Ns", Ns}, {"RL", RL}});
    Value Vs = product_over(Vp, Ns, Np);
    Value Is = Vs / RL;
    Value Ip = product_over(Is, Ns, Np);
    Value ratio = Np / Ns;
    // RL times the square of the ratio, each near 1 times its power of two,
    // so that the square does not leave the float range before Rin does.
    const int eL = binary_exponent({RL});
    const int er = binary_exponent({ratio});
    Value Rin = times_two_to(times_two_to(RL, -eL) * vo::pow(times_two_to(ratio, -er), Value(2)), eL + 2 * er);
    Value turns_ratio = Np / Ns;
    Vs = beyond_refused(Vs, Vp, "the secondary voltage Vs", "V");
    Is = beyond_refused(Is, Vp, "the secondary current Is", "A");
    Ip = beyond_refused(Ip, Vp, "the primary current Ip", "A");
    Rin = beyond_refused(Rin, RL, "the reflected resistance Rin", "ohm");
    turns_ratio = beyond_refused(turns_ratio, Np, "the turns ratio", "");
    return dict_of({{"Vs"_key, Vs}, {"Is"_key, Is}, {"Ip"_key, Ip}, {"Rin"_key, Rin}, {"turns_ratio"_key, turns_ratio}});
}

// The voltage ratio, Ohm's law on the secondary, the power balance and the
// reflected resistance; the first three relative to one side only.
// The two products of each of the first and third relations are equal, and
// are taken in the units of the right-hand one's factors' powers of two, so
// that neither leaves the doubles while the outputs are in range; each
// relation's share is as it was. Measuring charges nothing.
Value transformer_check(const Value& inputs, const Value& outputs) {
    const Value tiny(1e-300);
    const int eVp = binary_exponent({item(inputs, "Vp")});
    const int eNs = binary_exponent({item(inputs, "Ns")});
    const int eVs = binary_exponent({item(outputs, "Vs")});
    const int eIs = binary_exponent({item(outputs, "Is")});
    const auto in_units = [](const Value& x, int e) { return times_two_to(x, -e); };
    // The floor that keeps 0 / 0 away where both products are 0, in the same units.
    const auto floor = [&](int e) {
        const Value f = in_units(tiny, e);
        return f.as_float() > 0.0 ? f : tiny;
    };

    Value Vs_Np = in_units(item(outputs, "Vs"), eVp) * in_units(item(inputs, "Np"), eNs);
    Value Vp_Ns = in_units(item(inputs, "Vp"), eVp) * in_units(item(inputs, "Ns"), eNs);
    Value gap1 = abs_of(Vs_Np - Vp_Ns);
    Value Vp_Ns_again = in_units(item(inputs, "Vp"), eVp) * in_units(item(inputs, "Ns"), eNs);
    Value t1 = gap1 / largest({abs_of(Vp_Ns_again), floor(eVp + eNs)});

    Value Is_RL = item(outputs, "Is") * item(inputs, "RL");
    Value gap2 = abs_of(Is_RL - item(outputs, "Vs"));
    Value t2 = gap2 / largest({abs_of(item(outputs, "Vs")), tiny});

    Value Vp_Ip = in_units(item(inputs, "Vp"), eVs) * in_units(item(outputs, "Ip"), eIs);
    Value Vs_Is = in_units(item(outputs, "Vs"), eVs) * in_units(item(outputs, "Is"), eIs);
    Value gap3 = abs_of(Vp_Ip - Vs_Is);
    Value Vs_Is_again = in_units(item(outputs, "Vs"), eVs) * in_units(item(outputs, "Is"), eIs);
    Value t3 = gap3 / largest({abs_of(Vs_Is_again), floor(eVs + eIs)});

    Value Rin_Ip = item(outputs, "Rin") * item(outputs, "Ip");
    Value t4 = rel_diff(Rin_Ip, item(inputs, "Vp"));

    Value s = t1 + t2;
    s = s + t3;
    return s + t4;
}

}  // namespace ee
