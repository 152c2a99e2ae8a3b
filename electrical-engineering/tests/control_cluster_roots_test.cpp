// Roots near a repeated root, against the roots of the polynomial as typed
// computed here in MPFR: every pole and every crossover within 1e-9 of its
// size of a root of den + K num (or of the crossover polynomial) formed
// from the decimals typed, and a real polynomial's complex poles in exact
// conjugate pairs. The polynomials are products of (s - r)^m and of
// (s^2 - 2 a s + a^2 + b^2)^m, at time scales 1e-6 to 1e6, moved by a tiny
// typed gain or by a constant typed as a difference the doubles round.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "control_support.h"
#include "decimal_support.h"
#include "vo/num.h"
#include "sweep_sample.h"

namespace ee {
namespace {

using namespace control_test;
using proc_test::Decimal;

// A polynomial with exact coefficients, highest power first.
using Exact = std::vector<mpq_class>;

Exact multiply(const Exact& a, const Exact& b) {
    Exact out(a.size() + b.size() - 1);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < b.size(); ++k) out[i + k] += a[i] * b[k];
    return out;
}

Exact power(const Exact& a, int m) {
    Exact out{1};
    for (int i = 0; i < m; ++i) out = multiply(out, a);
    return out;
}

// a + b aligned at the constant term.
Exact sum(Exact a, const Exact& b) {
    if (a.size() < b.size()) a.insert(a.begin(), b.size() - a.size(), mpq_class(0));
    for (std::size_t i = 0; i < b.size(); ++i) a[a.size() - b.size() + i] += b[i];
    return a;
}

// A finite decimal as a user types it, with at most 15 digits; none when
// it has more.
std::optional<Decimal> as_decimal(const mpq_class& q) {
    mpq_class x = q;
    int exponent = 0;
    while (x.get_den() != 1) {
        x *= 10;
        --exponent;
        if (exponent < -400) return std::nullopt;
    }
    mpz_class m = x.get_num();
    while (m != 0 && m % 10 == 0) {
        m /= 10;
        ++exponent;
    }
    if (abs(m) >= mpz_class("1000000000000000")) return std::nullopt;
    return Decimal{m.get_si(), exponent};
}

// ---------------------------------------------------------------- the MPFR oracle

constexpr mpfr_prec_t kBits = 256;

// An MPFR complex number.
struct Big {
    mpfr_t re, im;
    Big() {
        mpfr_init2(re, kBits);
        mpfr_init2(im, kBits);
        mpfr_set_zero(re, 1);
        mpfr_set_zero(im, 1);
    }
    Big(const Big& o) : Big() { set(o); }
    Big& operator=(const Big& o) {
        set(o);
        return *this;
    }
    ~Big() {
        mpfr_clear(re);
        mpfr_clear(im);
    }
    void set(const Big& o) {
        mpfr_set(re, o.re, MPFR_RNDN);
        mpfr_set(im, o.im, MPFR_RNDN);
    }
    std::complex<double> value() const { return {mpfr_get_d(re, MPFR_RNDN), mpfr_get_d(im, MPFR_RNDN)}; }
};

void mul(Big& out, const Big& a, const Big& b) {
    Big t;
    mpfr_fmms(t.re, a.re, b.re, a.im, b.im, MPFR_RNDN);
    mpfr_fmma(t.im, a.re, b.im, a.im, b.re, MPFR_RNDN);
    out.set(t);
}

void div(Big& out, const Big& a, const Big& b) {
    Big t;
    mpfr_t d;
    mpfr_init2(d, kBits);
    mpfr_fmma(d, b.re, b.re, b.im, b.im, MPFR_RNDN);
    mpfr_fmma(t.re, a.re, b.re, a.im, b.im, MPFR_RNDN);
    mpfr_fmms(t.im, a.im, b.re, a.re, b.im, MPFR_RNDN);
    mpfr_div(t.re, t.re, d, MPFR_RNDN);
    mpfr_div(t.im, t.im, d, MPFR_RNDN);
    mpfr_clear(d);
    out.set(t);
}

void sub(Big& out, const Big& a, const Big& b) {
    mpfr_sub(out.re, a.re, b.re, MPFR_RNDN);
    mpfr_sub(out.im, a.im, b.im, MPFR_RNDN);
}

// p (highest power first) at z.
Big evaluate(const Exact& p, const Big& z) {
    Big v;
    for (const mpq_class& c : p) {
        mul(v, v, z);
        mpfr_t q;
        mpfr_init2(q, kBits);
        mpfr_set_q(q, c.get_mpq_t(), MPFR_RNDN);
        mpfr_add(v.re, v.re, q, MPFR_RNDN);
        mpfr_clear(q);
    }
    return v;
}

// Every root of p, by the Weierstrass (Durand-Kerner) iteration at 256
// bits from points on a spiral about the roots' sizes, until the largest
// correction is below 2^-230 of its root or stops shrinking (a root
// repeated as typed converges only to about 2^(-256/m) of its size).
std::vector<std::complex<double>> oracle_roots(Exact p) {
    while (!p.empty() && p.front() == 0) p.erase(p.begin());
    if (p.size() < 2) return {};
    std::vector<std::complex<double>> zeros;
    while (p.size() > 1 && p.back() == 0) {
        p.pop_back();
        zeros.push_back(0.0);
    }
    const std::size_t n = p.size() - 1;
    Exact monic;
    for (const mpq_class& c : p) monic.push_back(c / p.front());
    std::vector<Big> z(n);
    Big step;
    mpfr_set_d(step.re, 0.4, MPFR_RNDN);
    mpfr_set_d(step.im, 0.9, MPFR_RNDN);
    // The spiral starts at the geometric mean of the roots' sizes.
    Big spiral;
    mpfr_set_q(spiral.re, mpq_class(abs(p.back() / p.front())).get_mpq_t(), MPFR_RNDN);
    mpfr_rootn_ui(spiral.re, spiral.re, static_cast<unsigned long>(n), MPFR_RNDN);
    for (std::size_t i = 0; i < n; ++i) {
        mul(spiral, spiral, step);
        z[i] = spiral;
    }
    // A root repeated as typed stalls at its last reachable digit: the
    // sweeps stop when the corrections stop shrinking.
    double best = HUGE_VAL;
    int since_best = 0;
    for (int sweep = 0; sweep < 4000 && since_best < 40; ++sweep) {
        double largest = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            Big denominator;
            mpfr_set_ui(denominator.re, 1, MPFR_RNDN);
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                Big gap;
                sub(gap, z[i], z[j]);
                mul(denominator, denominator, gap);
            }
            Big correction = evaluate(monic, z[i]);
            if (mpfr_zero_p(denominator.re) && mpfr_zero_p(denominator.im)) continue;
            div(correction, correction, denominator);
            sub(z[i], z[i], correction);
            const double size = std::abs(z[i].value());
            const double moved = std::abs(correction.value());
            if (size > 0.0) largest = std::max(largest, moved / size);
        }
        if (largest < 0x1p-230) break;
        if (largest < 0.5 * best) {
            best = largest;
            since_best = 0;
        } else if (best < 1e-6) {
            ++since_best;
        }
    }
    std::vector<std::complex<double>> out;
    for (const Big& r : z) out.push_back(r.value());
    out.insert(out.end(), zeros.begin(), zeros.end());
    return out;
}

// G(jw) = N(jw) / D(jw) in MPFR.
Big oracle_big_response(const Exact& num, const Exact& den, const mpq_class& w) {
    Big s;
    mpfr_set_q(s.im, w.get_mpq_t(), MPFR_RNDN);
    Big g;
    div(g, evaluate(num, s), evaluate(den, s));
    return g;
}

std::complex<double> oracle_response(const Exact& num, const Exact& den, const mpq_class& w) {
    return oracle_big_response(num, den, w).value();
}

// p at x exactly, p highest power first.
mpq_class exact_value(const Exact& p, const mpq_class& x) {
    mpq_class v = 0;
    for (const mpq_class& c : p) v = v * x + c;
    return v;
}

// The root of p nearest w, a root the doubles round to w: its change of
// sign bracketed within 2^-30 of w and halved exactly to 2^-230 of it; w
// itself where no change of sign lies there.
mpq_class root_near(const Exact& p, double w) {
    const mpq_class centre(w);
    mpq_class a = centre - centre / mpq_class(mpz_class(1) << 30);
    mpq_class b = centre + centre / mpq_class(mpz_class(1) << 30);
    const int sign_a = sgn(exact_value(p, a));
    if (sign_a == 0 || sign_a * sgn(exact_value(p, b)) >= 0) return centre;
    for (int step = 0; step < 200; ++step) {
        const mpq_class middle = (a + b) / 2;
        const int sign_m = sgn(exact_value(p, middle));
        if (sign_m == 0) return middle;
        (sign_m == sign_a ? a : b) = middle;
    }
    return (a + b) / 2;
}

// p(jw) as two real polynomials in w, highest power first.
std::pair<Exact, Exact> at_jw(const Exact& p) {
    const std::size_t n = p.size() - 1;
    Exact re(p.size()), im(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::size_t k = n - i;
        const mpq_class c = k % 4 < 2 ? p[i] : mpq_class(-p[i]);
        (k % 2 == 0 ? re : im)[i] = c;
    }
    return {re, im};
}

// The positive real roots of p in w, ascending.
std::vector<double> oracle_positive_real(const Exact& p) {
    std::vector<double> out;
    for (const std::complex<double> w : oracle_roots(p))
        if (w.real() > 0.0 && std::fabs(w.imag()) <= 1e-25 * std::abs(w)) out.push_back(w.real());
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------- the cases

std::vector<double> typed(const Exact& p) {
    std::vector<double> out;
    // A decimal of more digits than as_decimal writes is read as the double
    // nearest it, which its user typing it gives too.
    for (const mpq_class& c : p) {
        const std::optional<Decimal> d = as_decimal(c);
        out.push_back(d ? d->typed() : proc_test::nearest_double(c));
    }
    return out;
}

std::string shown(const Exact& p) {
    std::string out;
    for (const mpq_class& c : p) out += (out.empty() ? "" : ", ") + as_decimal(c)->text();
    return out;
}

bool typable(const Exact& p) {
    for (const mpq_class& c : p)
        if (!as_decimal(c)) return false;
    return true;
}

// A loop whose den + K num, or whose margins' polynomials, lie near a
// repeated root.
struct Loop {
    Exact num;
    Exact den;
    mpq_class K;
    std::string label;
};

// s - r scaled by 10^e, and s^2 - 2 a s + a^2 + b^2.
Exact linear(const mpq_class& r) { return {1, -r}; }
Exact quadratic(const mpq_class& a, const mpq_class& b) { return {1, -2 * a, a * a + b * b}; }

mpq_class ten_to(int e) {
    mpz_class t;
    mpz_ui_pow_ui(t.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(e)));
    return e >= 0 ? mpq_class(t) : mpq_class(1, 1) / mpq_class(t);
}

std::vector<Loop> clustered_loops() {
    struct Base {
        Exact factor;
        const char* name;
    };
    const mpq_class tenth(1, 10);
    const std::vector<Base> bases = {
        {linear(-1), "s+1"},
        {linear(mpq_class(-1, 10)), "s+0.1"},
        {linear(mpq_class(-37, 100)), "s+0.37"},
        {linear(mpq_class(-3, 2)), "s+1.5"},
        {linear(-2), "s+2"},
        {linear(mpq_class(1, 2)), "s-0.5"},
        {quadratic(0, 2), "s^2+4"},
        {quadratic(mpq_class(-1, 2), 2), "s^2+s+4.25"},
        {quadratic(mpq_class(-3, 10), mpq_class(1, 10)), "s^2+0.6s+0.1"},
    };
    std::vector<Loop> out;
    for (const Base& base : bases)
        for (int m = 2; m <= 7; ++m)
            for (const int e : {-6, 0, 6}) {
                if (base.factor.size() == 3 && m > 4) continue;
                // The factor at time scale 10^e: its roots times 10^e.
                Exact f = base.factor;
                for (std::size_t i = 1; i < f.size(); ++i) f[i] *= ten_to(e * static_cast<int>(i));
                const Exact den = power(f, m);
                const int degree = static_cast<int>(den.size()) - 1;
                const mpq_class unit = ten_to(e * degree);
                const std::string name = "(" + std::string(base.name) + ")^" + std::to_string(m) + " at 1e" +
                                         std::to_string(e);
                // Moved by a tiny gain, 1e-24 to 1e-12 of the constant's units.
                for (const int g : {-24, -12})
                    out.push_back({{unit}, den, ten_to(g), name + " + 1e" + std::to_string(g)});
                // Exactly the power, its constant typed as c - 1 and the 1 as num:
                // the doubles round the difference.
                Exact shifted = den;
                shifted.back() -= unit;
                out.push_back({{unit}, shifted, 1, name + " as c - 1 + 1"});
            }
    std::vector<Loop> kept;
    for (Loop& l : out)
        if (typable(l.den) && typable(l.num) && as_decimal(l.K)) kept.push_back(std::move(l));
    return kept;
}

// A loop's answer, its poles and the roots of its den + K num as typed, or
// what went wrong before they could be compared.
struct LoopAnswer {
    vo::NativeResult r;
    std::vector<std::complex<double>> poles;
    std::vector<std::complex<double>> roots;
    std::string fault;
};

LoopAnswer answer_and_roots(const Loop& loop) {
    LoopAnswer out{dispatch("closed_loop_poles", {{"num", typed(loop.num)},
                                                {"den", typed(loop.den)},
                                                {"K", as_decimal(loop.K)->typed()}}),
                 {}, {}, {}};
    const vo::NativeResult& r = out.r;
    if (std::holds_alternative<vo::NativeError>(r)) out.fault = "refused: " + refusal(r);
    else if (!std::holds_alternative<vo::ProcOutput>(r)) out.fault = "no answer";
    else if (!(residual(r) <= 1e-9)) out.fault = "failed its check";
    if (!out.fault.empty()) return out;
    for (const vo::Json& p : json_output(r, "poles").as_array())
        out.poles.push_back(p.is_object() ? std::complex<double>(number(*p.find("re")), number(*p.find("im")))
                                          : std::complex<double>(number(p), 0.0));
    out.roots = oracle_roots(sum(loop.den, multiply({loop.K}, loop.num)));
    if (out.roots.size() != out.poles.size()) out.fault = "pole count";
    return out;
}

// What went wrong with one answer, or nothing.
std::string poles_fault(const Loop& loop) {
    LoopAnswer answered = answer_and_roots(loop);
    if (!answered.fault.empty()) return answered.fault;
    const std::vector<std::complex<double>>& poles = answered.poles;
    std::vector<std::complex<double>>& roots = answered.roots;
    double scale = 0.0;
    for (const auto z : roots) scale = std::max(scale, std::abs(z));
    for (const auto pole : poles) {
        // A complex pole beside its exact conjugate.
        if (pole.imag() != 0.0 && std::count(poles.begin(), poles.end(), std::conj(pole)) !=
                                      std::count(poles.begin(), poles.end(), pole))
            return "a complex pole without its conjugate";
        auto nearest = std::min_element(roots.begin(), roots.end(), [&](auto a, auto b) {
            return std::abs(a - pole) < std::abs(b - pole);
        });
        const double size = std::max(std::abs(*nearest), 1e-300 * scale);
        if (!(std::abs(*nearest - pole) <= 1e-9 * size))
            return "a pole " + std::to_string(std::abs(*nearest - pole) / size) + " of its size off";
        roots.erase(nearest);
    }
    return {};
}

TEST(ControlClusteredRoots, PolesAreTheRootsAsTypedWithTheirConjugates) {
    int faults = 0;
    int cases = 0;
    std::string listed;
    for (const Loop& loop : sweep::sampled(clustered_loops())) {
        ++cases;
        const std::string fault = poles_fault(loop);
        if (fault.empty()) continue;
        ++faults;
        if (faults <= 20) listed += loop.label + " (den " + shown(loop.den) + "): " + fault + "\n";
    }
    EXPECT_GE(cases, 250 / static_cast<int>(sweep::kSanitizedStride));
    EXPECT_EQ(faults, 0) << "of " << cases << "\n" << listed;
}

// The check of the poles allows the distance of the double coefficients
// from those as typed (1 - 0.999999999999 keeps 1e-4 of rounding), so the
// poles of the polynomial as typed pass it; a wrong pole still fails it.
// In a cluster of twelve that rounding alone moves a root by its twelfth
// root, 5 % of the pole's size: a pole 100 % off fails.
TEST(ControlClusteredRoots, TheCheckPassesThePolesAsTypedAndFailsWrongOnes) {
    using Z = std::complex<double>;
    const auto residual_of = listed_poles_residual;
    // (s + 0.1)^12 as typed, its constant 1e-12 typed as 1 - 0.999999999999.
    const Vec twelve{1, 12e-1, 66e-2, 22e-2, 495e-4, 792e-5, 924e-6, 792e-7, 495e-8, 22e-8, 66e-10, 12e-11,
                     -999999999999e-12};
    std::vector<Z> right(12, Z(-0.1));
    EXPECT_LE(residual_of({1}, twelve, 1.0, right), 1e-9);
    std::vector<Z> wrong = right;
    wrong[0] = -0.2;
    EXPECT_GT(residual_of({1}, twelve, 1.0, wrong), 1e-9);
    wrong = right;
    wrong.pop_back();
    EXPECT_GT(residual_of({1}, twelve, 1.0, wrong), 1e-9);
    // (s + 0.37)(s + 1.5)(s + 2) + 0.1: simple poles, every coefficient
    // rounded; one pole moved by 1e-7 of its size fails.
    const Vec den{1, 3.87, 4.805, 1.11};
    const vo::NativeResult r = dispatch("closed_loop_poles", {{"num", Vec{1}}, {"den", den}, {"K", 0.1}});
    std::vector<Z> poles;
    for (const vo::Json& p : json_output(r, "poles").as_array())
        poles.push_back(p.is_object() ? Z(number(*p.find("re")), number(*p.find("im"))) : Z(number(p), 0.0));
    ASSERT_EQ(poles.size(), 3u);
    EXPECT_LE(residual_of({1}, den, 0.1, poles), 1e-9);
    for (std::size_t i = 0; i < poles.size(); ++i) {
        if (poles[i].imag() != 0.0) continue;
        std::vector<Z> moved = poles;
        moved[i] *= 1 + 1e-7;
        EXPECT_GT(residual_of({1}, den, 0.1, moved), 1e-9) << i;
    }
}

// ---------------------------------------------------------------- margins

// The margins of K / den for the clustered dens: the phase crossovers are
// the positive real roots of Im N(jw) conj(D(jw)) as typed where G is
// negative real, the gain crossovers those of |N(jw)|^2 - |D(jw)|^2.
std::string margin_fault(const char* key, const Loop& loop) {
    const auto [nr, ni] = at_jw(loop.num);
    const auto [dr, di] = at_jw(loop.den);
    Exact polynomial;
    if (std::string(key) == "gain_margin")
        polynomial = sum(multiply(ni, dr), multiply({-1}, multiply(nr, di)));
    else
        polynomial = sum(sum(multiply(nr, nr), multiply(ni, ni)),
                         multiply({-1}, sum(multiply(dr, dr), multiply(di, di))));
    // G is taken at each root itself, not at the double nearest it, where
    // near a pole beside the axis its sign and size can differ.
    std::vector<double> crossings;
    std::vector<mpq_class> roots;
    for (const double w : oracle_positive_real(polynomial)) {
        const mpq_class root = root_near(polynomial, w);
        if (std::string(key) == "phase_margin" || mpfr_sgn(oracle_big_response(loop.num, loop.den, root).re) < 0) {
            crossings.push_back(w);
            roots.push_back(root);
        }
    }
    const vo::NativeResult r = dispatch(key, {{"num", typed(loop.num)}, {"den", typed(loop.den)}});
    if (std::holds_alternative<vo::NativeError>(r)) {
        const std::string text = refusal(r);
        // A count of crossings must be the count as typed; any other
        // refusal must say why the doubles cannot tell.
        if (text.find("cannot") != std::string::npos || text.find("double") != std::string::npos) return {};
        const std::size_t count = crossings.size();
        // Where G is real at every w as typed (the phase-crossover polynomial
        // 0), a pole on the axis, about which G is negative real on a band,
        // is named; D as typed has one there.
        if (std::string(key) == "gain_margin" && text.find("has a pole on the imaginary axis") != std::string::npos &&
            std::ranges::all_of(polynomial, [](const mpq_class& c) { return c == 0; }))
            return std::ranges::any_of(oracle_roots(loop.den),
                                       [](std::complex<double> z) {
                                           return z.imag() != 0.0 && std::fabs(z.real()) <= 1e-20 * std::abs(z);
                                       })
                       ? std::string()
                       : "refused: " + text + " where D has no pole on the axis";
        const bool right = count == 0 ? text.find("never") != std::string::npos ||
                                            text.find("nowhere") != std::string::npos
                                      : text.find(" " + std::to_string(count) + " times") != std::string::npos;
        return right ? std::string() : "refused: " + text + " where " + std::to_string(count) + " crossings";
    }
    if (!std::holds_alternative<vo::ProcOutput>(r)) return "no answer";
    // A margin below the normal doubles is handed on there for the engine to
    // refuse by its name, whatever its check made of it: right only where
    // the one crossing as typed has a margin below them too.
    if (const double gm = std::string(key) == "gain_margin" ? output(r, "gain_margin") : 1.0;
        gm != 0.0 && std::fabs(gm) < DBL_MIN) {
        const bool below =
            crossings.size() == 1 && 1.0 / std::abs(oracle_response(loop.num, loop.den, roots[0])) < DBL_MIN;
        return below ? std::string() : "a margin handed on below the doubles where it is not";
    }
    if (!(residual(r) <= 1e-9)) return "failed its check";
    if (crossings.size() != 1) return "answered where " + std::to_string(crossings.size()) + " crossings";
    const double w = crossings[0];
    const std::complex<double> G = oracle_response(loop.num, loop.den, roots[0]);
    const bool gain = std::string(key) == "gain_margin";
    const double found_w = output(r, gain ? "phase_crossover" : "gain_crossover");
    if (!(std::fabs(found_w - w) <= 1e-9 * w)) return "crossover " + std::to_string(found_w / w - 1) + " off";
    if (gain) {
        const double gm = 1.0 / std::abs(G);
        if (!(std::fabs(output(r, "gain_margin") - gm) <= 1e-9 * gm)) return "gain margin off";
    } else {
        const double pm = std::fmod(std::arg(G) * 180.0 / std::numbers::pi + 360.0, 360.0) - 180.0;
        if (!(std::fabs(output(r, "phase_margin") - pm) <= 1e-9 * 180.0)) return "phase margin off";
    }
    return {};
}

// The faults among the margins of the clustered loops, listed.
int clustered_margin_faults(int& cases, std::string& listed) {
    int faults = 0;
    for (const Loop& base : sweep::sampled(clustered_loops())) {
        // The den of the margins is den + K num of the clustered loop, the
        // power itself or the power moved by its tiny gain, and the loop
        // gain a few times its constant, so that crossovers are in reach.
        if (base.den.size() < 4) continue;
        Loop loop = base;
        loop.den = sum(base.den, multiply({base.K}, base.num));
        for (const int gain : {3, 10}) {
            loop.num = {loop.den.back() * gain};
            if (!typable(loop.den) || !typable(loop.num)) continue;
            for (const char* key : {"gain_margin", "phase_margin"}) {
                ++cases;
                const std::string fault = margin_fault(key, loop);
                if (fault.empty()) continue;
                ++faults;
                if (faults <= 20)
                    listed += std::string(key) + " " + loop.label + " K " + std::to_string(gain) + ": " + fault + "\n";
            }
        }
    }
    return faults;
}

// A decimal as typed, "m.ffffe±x", exactly.
mpq_class decimal_text(const std::string& text) {
    const std::size_t e = text.find_first_of("eE");
    std::string digits = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    if (const std::size_t dot = digits.find('.'); dot != std::string::npos) {
        exponent -= static_cast<int>(digits.size() - dot - 1);
        digits.erase(dot, 1);
    }
    return mpq_class(mpz_class(digits)) * ten_to(exponent);
}

Exact decimal_list(std::initializer_list<const char*> texts) {
    Exact out;
    for (const char* t : texts) out.push_back(decimal_text(t));
    return out;
}

// ---------------------------------------------------------------- poles part by part

// A pole's parts are read one by one: a small real part beside a large
// imaginary part, or a small imaginary part beside a large real part, is
// each within 1e-9 of itself, the largest real part with it, and the
// verdict is the sign of the largest real part as typed.
std::string parts_fault(const Loop& loop) {
    LoopAnswer answered = answer_and_roots(loop);
    if (!answered.fault.empty()) return answered.fault;
    const vo::NativeResult& r = answered.r;
    const std::vector<std::complex<double>>& poles = answered.poles;
    std::vector<std::complex<double>>& roots = answered.roots;
    // The oracle leaves a part that is 0 as typed far below 1e-50 of its
    // root; every other part here is above 1e-22 of it.
    for (auto& z : roots) {
        if (std::fabs(z.real()) <= 1e-50 * std::abs(z)) z.real(0.0);
        if (std::fabs(z.imag()) <= 1e-50 * std::abs(z)) z.imag(0.0);
    }
    const auto off = [](double got, double want) {
        return want == 0.0 ? got != 0.0 : !(std::fabs(got - want) <= 1e-9 * std::fabs(want));
    };
    double largest = -HUGE_VAL;
    for (const auto z : roots) largest = std::max(largest, z.real());
    for (const auto pole : poles) {
        auto nearest = std::min_element(roots.begin(), roots.end(), [&](auto a, auto b) {
            return std::abs(a - pole) < std::abs(b - pole);
        });
        const std::complex<double> root = *nearest;
        roots.erase(nearest);
        char text[160];
        std::snprintf(text, sizeof text, "pole %.17g%+.17gj where %.17g%+.17gj", pole.real(), pole.imag(), root.real(),
                      root.imag());
        if (off(pole.real(), root.real())) return std::string("real part: ") + text;
        // The tidy step shows a root within 1e-9 of its size of the real
        // axis as real.
        const bool shown_real = std::fabs(root.imag()) <= 0.9e-9 * std::abs(root);
        if (pole.imag() != 0.0 ? off(pole.imag(), root.imag()) : !shown_real && !(std::fabs(root.imag()) <= 1.1e-9 * std::abs(root)))
            return std::string("imaginary part: ") + text;
    }
    const double max_real = output(r, "max_real_part");
    if (off(max_real, largest)) return "max_real_part " + std::to_string(max_real) + " where " + std::to_string(largest);
    const bool stable = json_output(r, "stable").as_bool();
    if (stable != (largest < 0.0)) return "verdict";
    return {};
}

// Pairs beside the imaginary axis, their real part 1e-20 to 1e-3 of their
// imaginary part, on either side of it, at time scales 1e-6 to 1e6; pairs
// far from it, their imaginary part 1e-8 to 1e-3 of their real part; and
// loops around the gain on the edge of stability, typed one unit in the
// last place either side of it.
std::vector<Loop> part_loops() {
    std::vector<Loop> out;
    const auto d = [](const char* t) { return decimal_text(t); };
    for (const int t : {-6, -3, 0, 3, 6}) {
        const mpq_class a = ten_to(t);
        const std::string scale = " at 1e" + std::to_string(t);
        for (int e = 3; e <= 20; ++e)
            for (const int sign : {1, -1}) {
                // (s + a)(s^2 + a^2) + K a^3: the pair at +-j a moves off the
                // axis by K a / 4 to first order.
                out.push_back({{a * a * a}, {1, a, a * a, a * a * a}, sign * ten_to(-e),
                               "(s+a)(s^2+a^2) K " + std::to_string(sign) + "e-" + std::to_string(e) + scale});
                // (s + a)(s + 2a)(s^2 + 4a^2) + K 8a^4: a quartic, one pair.
                if (e % 3 == 0)
                    out.push_back({{8 * a * a * a * a}, {1, 3 * a, 6 * a * a, 12 * a * a * a, 8 * a * a * a * a},
                                   sign * ten_to(-e), "(s+a)(s+2a)(s^2+4a^2) K " + std::to_string(sign) + "e-" +
                                                          std::to_string(e) + scale});
            }
        // (s + a)(s^2 + 2 r a s + a^2): the real part -r a typed in the den.
        for (int e = 3; e <= 14; ++e) {
            const mpq_class r = ten_to(-e);
            out.push_back({{a * a * a}, {1, a * (1 + 2 * r), a * a * (1 + 2 * r), 0}, 1,
                           "(s+a)(s^2+2ras+a^2), r 1e-" + std::to_string(e) + scale});
        }
        // (s + a)^2 + K with K = (r a)^2: the pair -a +- j r a, beside
        // (s + 1) in a cubic.
        for (int e = 3; e <= 8; ++e) {
            const mpq_class K = ten_to(-2 * e) * a * a;
            out.push_back({{1}, {1, 2 * a, a * a}, K, "(s+a)^2 + (1e-" + std::to_string(e) + " a)^2" + scale});
            out.push_back({{1, 1}, {1, 2 * a + 1, a * a + 2 * a, a * a}, K,
                           "(s+1)((s+a)^2 + (1e-" + std::to_string(e) + " a)^2)" + scale});
        }
        // s(s + a)(s + 2a) + K a^3: marginal at K = 6, typed one unit in
        // the last place either side of it.
        for (const char* K : {"5.999999999999999", "6", "6.000000000000001", "5.99999999", "6.00000001"})
            out.push_back({{a * a * a}, {1, 3 * a, 2 * a * a, 0}, d(K), std::string("s(s+a)(s+2a) K ") + K + scale});
    }
    out.push_back({{1}, {1, 2 * ten_to(5), ten_to(10)}, 1, "(s+1e5)^2 + 1"});
    out.push_back({{1}, {1, 1, 1, 1}, d("1e-20"), "(s+1)(s^2+1) + 1e-20"});
    out.push_back({{1}, {1, 1, 1, 1}, 0, "(s+1)(s^2+1)"});
    std::vector<Loop> kept;
    for (Loop& l : out)
        if (typable(l.den) && typable(l.num) && as_decimal(l.K)) kept.push_back(std::move(l));
    return kept;
}

TEST(ControlClusteredRoots, EachPartOfAPoleIsWithinItsOwnDigits) {
    int faults = 0;
    int cases = 0;
    std::string listed;
    for (const Loop& loop : part_loops()) {
        ++cases;
        const std::string fault = parts_fault(loop);
        if (fault.empty()) continue;
        ++faults;
        if (faults <= 30) listed += loop.label + ": " + fault + "\n";
    }
    EXPECT_GE(cases, 300);
    EXPECT_EQ(faults, 0) << "of " << cases << "\n" << listed;
    // s^2 + s + 1e245 - 1: the real part -1/2 lies 1e-123 below the
    // poles' size, past the oracle's digits; the formula gives it.
    const vo::NativeResult r = poles({1e219}, {1, 1, -1}, 1e26);
    EXPECT_EQ(output(r, "max_real_part"), -0.5) << answer_text(r);
    for (const vo::Json& p : json_output(r, "poles").as_array())
        EXPECT_LE(std::fabs(std::fabs(number(*p.find("im"))) / std::sqrt(1e245) - 1.0), 1e-15) << answer_text(r);
}

// The characteristic is den + K num as typed, formed exactly and rounded
// once: its coefficients against the nearest doubles of the exact sums.
TEST(ControlClusteredRoots, TheCharacteristicIsTheSumAsTyped) {
    const std::vector<Loop> loops = {
        {{1}, decimal_list({"1", "12e-1", "66e-2", "22e-2", "495e-4", "792e-5", "924e-6", "792e-7", "495e-8", "22e-8",
                            "66e-10", "12e-11", "-999999999999e-12"}),
         1, "(s + 0.1)^12 typed with c - 1"},
        {decimal_list({"0.3", "0.7"}), decimal_list({"1", "0.1", "0.2"}), decimal_text("0.1"), "0.1 (0.3 s + 0.7)"},
        {decimal_list({"1", "2"}), decimal_list({"1", "3", "0"}), 4, "the worked example"},
        {decimal_list({"1.1"}), decimal_list({"1", "2.2", "-3.30000000000001"}), decimal_text("3"), "3 1.1 - 3.30000000000001"},
    };
    int faults = 0;
    std::string listed;
    for (const Loop& loop : loops) {
        const vo::NativeResult r = dispatch("closed_loop_poles", {{"num", typed(loop.num)},
                                                                  {"den", typed(loop.den)},
                                                                  {"K", as_decimal(loop.K)->typed()}});
        const Vec got = list(r, "characteristic");
        const Exact want = sum(loop.den, multiply({loop.K}, loop.num));
        bool right = got.size() == want.size();
        for (std::size_t i = 0; right && i < got.size(); ++i) right = got[i] == proc_test::nearest_double(want[i]);
        if (right) continue;
        ++faults;
        listed += loop.label + ":";
        for (const double c : got) listed += " " + std::to_string(c);
        listed += "\n";
    }
    EXPECT_EQ(faults, 0) << listed;
}

// The margins of the clustered loops, and of loops whose G(jw) leaves the
// doubles near a crossover or whose crossover sits where D(jw) cancels to
// nothing: an answer as typed or a refusal that names the cause, never a
// defect or a failed check.
TEST(ControlClusteredRoots, MarginsAreAsTypedOrRefusedInWords) {
    int cases = 0;
    std::string listed;
    int faults = clustered_margin_faults(cases, listed);
    EXPECT_GE(cases, 100 / static_cast<int>(sweep::kSanitizedStride));
    const std::vector<Loop> loops = {
        {decimal_list({"1e-300"}),
         decimal_list({"1", "4.00000000004e10", "6.00000000016e20", "4.00000000024e30", "1.00000000016e40",
                       "4.00000000056e39", "1.40000000016e39", "4.00000000016e38", "4e37"}),
         1, "1e-300 over a quartic pair"},
        {decimal_list({"1e100"}),
         decimal_list({"1", "12e-25", "66e-50", "22e-74", "495e-100", "792e-125", "924e-150", "792e-175", "495e-200",
                       "22e-224", "66e-250", "12e-275", "1e-300"}),
         1, "1e100 over (s + 1e-25)^12"},
        {decimal_list({"0.1", "-5", "0.1"}),
         decimal_list({"0.5", "1.7976931348623157e57", "2.2250738585072014e-28", "4.7"}), 1, "a pole beside the axis"},
        {decimal_list({"1e-200"}), decimal_list({"1", "3e-100", "3e-200", "1e-300"}), 1, "1e-200 over (s + 1e-100)^3"},
        {decimal_list({"1e250"}), decimal_list({"1", "3e-50", "3e-100", "1e-150"}), 1, "1e250 over (s + 1e-50)^3"},
    };
    for (const Loop& loop : loops)
        for (const char* key : {"gain_margin", "phase_margin"}) {
            const std::string fault = margin_fault(key, loop);
            if (fault.empty()) continue;
            ++faults;
            listed += std::string(key) + " of " + loop.label + ": " + fault + "\n";
        }
    EXPECT_EQ(faults, 0) << listed;
}

// ---------------------------------------------------------------- margins at the edge

// G(jw) at the one positive real root of `polynomial` in w, refined in
// MPFR by Newton's method from the oracle's double: at the edge of
// stability a margin is G's small difference from -1, which the double
// nearest the crossover would not show.
std::optional<Big> response_at_crossover(const Exact& polynomial, const Exact& num, const Exact& den) {
    const std::vector<double> found = oracle_positive_real(polynomial);
    if (found.size() != 1) return std::nullopt;
    Exact slope;
    for (std::size_t i = 0; i + 1 < polynomial.size(); ++i)
        slope.push_back(polynomial[i] * static_cast<unsigned long>(polynomial.size() - 1 - i));
    Big w;
    mpfr_set_d(w.re, found[0], MPFR_RNDN);
    for (int step = 0; step < 40; ++step) {
        Big step_size;
        div(step_size, evaluate(polynomial, w), evaluate(slope, w));
        sub(w, w, step_size);
    }
    Big s;
    mpfr_set(s.im, w.re, MPFR_RNDN);
    Big G;
    div(G, evaluate(num, s), evaluate(den, s));
    return G;
}

// What a margin should be, each output within 1e-9 of itself or exactly 0.
struct EdgeMargins {
    double gain_margin;
    double gain_margin_db;
    double phase_margin;
};

std::optional<EdgeMargins> oracle_margins(const Exact& num, const Exact& den) {
    const auto [nr, ni] = at_jw(num);
    const auto [dr, di] = at_jw(den);
    const Exact phase = sum(multiply(ni, dr), multiply({-1}, multiply(nr, di)));
    const Exact gain =
        sum(sum(multiply(nr, nr), multiply(ni, ni)), multiply({-1}, sum(multiply(dr, dr), multiply(di, di))));
    const auto at_phase = response_at_crossover(phase, num, den);
    const auto at_gain = response_at_crossover(gain, num, den);
    if (!at_phase || !at_gain) return std::nullopt;
    mpfr_t x, y;
    mpfr_inits2(kBits, x, y, static_cast<mpfr_ptr>(nullptr));
    // 1 / |G| and -20 log10 |G|; 0 dB where |G| is 1 to far below the
    // margins' digits.
    mpfr_hypot(x, at_phase->re, at_phase->im, MPFR_RNDN);
    mpfr_log10(y, x, MPFR_RNDN);
    mpfr_mul_si(y, y, -20, MPFR_RNDN);
    mpfr_ui_div(x, 1, x, MPFR_RNDN);
    EdgeMargins out{mpfr_get_d(x, MPFR_RNDN), mpfr_get_d(y, MPFR_RNDN), 0.0};
    if (std::fabs(out.gain_margin_db) < 1e-60) out.gain_margin_db = 0.0;
    // The angle of -G in degrees.
    mpfr_neg(x, at_gain->re, MPFR_RNDN);
    mpfr_atan2(y, at_gain->im, x, MPFR_RNDN);
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_div(y, y, x, MPFR_RNDN);
    mpfr_mul_si(y, y, -180, MPFR_RNDN);
    out.phase_margin = mpfr_get_d(y, MPFR_RNDN);
    if (std::fabs(out.phase_margin) < 1e-60) out.phase_margin = 0.0;
    mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
    return out;
}

// Loops at the edge of stability, c / den with the marginal c (where G is
// -1 at the phase crossover) typed as it is, a unit in the last place
// either side of it, and 1e-12 to 1e-3 of it either side: each margin
// within 1e-9 of itself with its sign, and exactly 1, 0 dB or 0 degrees
// where the loop is marginal as typed. Time scales 1e-60 to 1e60.
TEST(ControlClusteredRoots, MarginsAtTheEdgeOfStabilityKeepTheirOwnDigits) {
    struct Family {
        const char* name;
        Exact (*den)(const mpq_class& a);
        int marginal;  // c = marginal a^3
    };
    const std::vector<Family> families = {
        {"s(s+a)(s+2a)", [](const mpq_class& a) { return Exact{1, 3 * a, 2 * a * a, 0}; }, 6},
        {"(s+a)^3", [](const mpq_class& a) { return Exact{1, 3 * a, 3 * a * a, a * a * a}; }, 8},
        {"s(s+a)^2", [](const mpq_class& a) { return Exact{1, 2 * a, a * a, 0}; }, 2},
    };
    const std::vector<std::pair<const char*, mpq_class>> moves = {
        {"exactly", 1},
        {"one ulp below", 0},  // filled per family below
        {"one ulp above", 0},
        {"1e-12 below", 1 - ten_to(-12)},
        {"1e-12 above", 1 + ten_to(-12)},
        {"1e-8 below", 1 - ten_to(-8)},
        {"1e-8 above", 1 + ten_to(-8)},
        {"1e-4 below", 1 - ten_to(-4)},
        {"1e-4 above", 1 + ten_to(-4)},
        {"1e-3 below", 1 - ten_to(-3)},
        {"1e-3 above", 1 + ten_to(-3)},
    };
    int cases = 0;
    int faults = 0;
    std::string listed;
    const auto off = [](double got, double want) {
        return want == 0.0 ? got != 0.0 : !(std::fabs(got - want) <= 1e-9 * std::fabs(want));
    };
    for (const Family& family : families)
        for (const int t : {-60, -3, 0, 3, 60}) {
            const mpq_class a = ten_to(t);
            const Exact den = family.den(a);
            for (std::size_t m = 0; m < moves.size(); ++m) {
                // The marginal c, or its double's neighbours typed as their
                // shortest decimals.
                const double marginal = proc_test::nearest_double(family.marginal * a * a * a);
                mpq_class c = family.marginal * a * a * a * moves[m].second;
                if (m == 1 || m == 2) {
                    const double next = std::nextafter(marginal, m == 1 ? 0.0 : HUGE_VAL);
                    char text[40];
                    std::snprintf(text, sizeof text, "%.17g", next);
                    for (int digits = 1; digits <= 17; ++digits) {
                        std::snprintf(text, sizeof text, "%.*g", digits, next);
                        if (std::strtod(text, nullptr) == next) break;
                    }
                    c = decimal_text(text);
                }
                const Exact num{c};
                if (!typable(den)) continue;
                // c has at most 17 digits: its nearest double reads back as it.
                const Vec typed_num{proc_test::nearest_double(c)};
                const auto want = oracle_margins(num, den);
                const std::string label = std::string(family.name) + " at 1e" + std::to_string(t) + ", c " +
                                          moves[m].first + " the edge";
                if (!want) {
                    ADD_FAILURE() << "no oracle for " << label;
                    continue;
                }
                const vo::NativeResult gm = dispatch("gain_margin", {{"num", typed_num}, {"den", typed(den)}});
                const vo::NativeResult pm = dispatch("phase_margin", {{"num", typed_num}, {"den", typed(den)}});
                cases += 2;
                std::string fault;
                if (!std::holds_alternative<vo::ProcOutput>(gm) || !(residual(gm) <= 1e-9)) {
                    fault += " gain margin " + answer_text(gm);
                } else {
                    char text[200];
                    std::snprintf(text, sizeof text, " gain margin %.17g (%.17g dB) where %.17g (%.17g dB)",
                                  output(gm, "gain_margin"), output(gm, "gain_margin_db"), want->gain_margin,
                                  want->gain_margin_db);
                    if (off(output(gm, "gain_margin"), want->gain_margin) ||
                        off(output(gm, "gain_margin_db"), want->gain_margin_db))
                        fault += text;
                }
                if (!std::holds_alternative<vo::ProcOutput>(pm) || !(residual(pm) <= 1e-9)) {
                    fault += " phase margin " + answer_text(pm);
                } else if (off(output(pm, "phase_margin"), want->phase_margin)) {
                    char text[120];
                    std::snprintf(text, sizeof text, " phase margin %.17g where %.17g", output(pm, "phase_margin"),
                                  want->phase_margin);
                    fault += text;
                }
                if (fault.empty()) continue;
                faults += 1;
                if (faults <= 30) listed += label + ":" + fault + "\n";
            }
        }
    EXPECT_GE(cases, 300);
    EXPECT_EQ(faults, 0) << "of " << cases << "\n" << listed;
}

}  // namespace
}  // namespace ee
