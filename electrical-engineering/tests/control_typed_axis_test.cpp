// The frequency-domain answers against their exact values for the decimals
// as typed: poles and zeros on the imaginary axis, gains of exactly 1, and
// stability margins at the edge of stability and of lightly damped loops.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "control_support.h"
#include "procedure_support.h"
#include "procedures/control/frequency.h"

namespace ee {
namespace {

using proc_test::Decimal;
using proc_test::decimal_product;
using proc_test::decimal_sum;
using Q = mpq_class;

const std::string kPole = "G(s) has a pole on the imaginary axis at this frequency";
const std::string kZero = "G(jw) = 0 at this frequency";

int uniform(std::mt19937_64& rng, int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

std::string list_text(const std::vector<Decimal>& p) {
    std::string text;
    for (const Decimal& c : p) text += (text.empty() ? "" : ", ") + c.text();
    return text;
}

// The decimal a user typed for the double a list item reads as.
Q typed(const Decimal& d) { return proc_test::shortest_fraction(d.typed()); }

// p(jw) exactly for p as typed, highest power first.
std::pair<Q, Q> at_jw(const std::vector<Decimal>& p, const Q& w) {
    Q re = 0;
    Q im = 0;
    for (const Decimal& c : p) {
        Q next = typed(c) - im * w;
        im = re * w;
        re = std::move(next);
    }
    return {re, im};
}

// An MPFR number at 4000 bits.
struct Big {
    mpfr_t x;
    Big() { mpfr_init2(x, 4000); }
    explicit Big(const Q& q) : Big() { mpfr_set_q(x, q.get_mpq_t(), MPFR_RNDN); }
    ~Big() { mpfr_clear(x); }
    Big(const Big&) = delete;
    double d() const { return mpfr_get_d(x, MPFR_RNDN); }
};

// 20 log10(1 + x) and 10 log10(1 + x) for an exact x.
double decibels_of_ratio(const Q& x, double factor) {
    Big v(x);
    mpfr_log1p(v.x, v.x, MPFR_RNDN);
    Big ten(Q(10));
    mpfr_log(ten.x, ten.x, MPFR_RNDN);
    mpfr_div(v.x, v.x, ten.x, MPFR_RNDN);
    mpfr_mul_d(v.x, v.x, factor, MPFR_RNDN);
    return v.d();
}

bool within(double got, double exact, double of_itself) {
    if (exact == 0.0) return got == 0.0;
    return std::fabs(got - exact) <= of_itself * std::fabs(exact);
}

double value_of(const vo::Response& r, const std::string& name) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == name) return v.value.is_null() ? NAN : std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
    return NAN;
}

vo::Response request(const char* key, const std::string& num, const std::string& den, const std::string& w = "") {
    std::string text = std::string(R"({"key": ")") + key + R"(", "inputs": {"num": ")" + num + R"(", "den": ")" + den +
                       "\"";
    if (!w.empty()) text += R"(, "w": ")" + w + "\"";
    return proc_test::compute_request(text + "}}");
}

bool refused_in_words(const vo::Response& r) {
    return r.outcome != vo::outcome::kSolved && r.outcome != vo::outcome::kInternalError && !r.message.empty();
}

// Denominators and numerators with a pair s^2 + b on the axis at the w typed
// (b = w^2 in its own digits), and beside it, over scales 1e-150..1e150:
// b's pair alone, times s, times a second pair, and with the pair's
// coefficients scaled by c. A pole as typed is refused by its name, a zero
// as typed gives the message of G = 0, and every other answer is within
// 1e-9 of |G| as typed.
TEST(ControlTypedAxis, PolesAndZerosOnTheAxisAreDecidedAsTyped) {
    std::mt19937_64 rng(7301);
    int wrong = 0;
    int cases = 0;
    int poles = 0;
    int zeros = 0;
    for (int k = 0; k < 1200; ++k) {
        const int e = k % 4 == 0 ? uniform(rng, -150, 148) : uniform(rng, -6, 6);
        const Decimal w{uniform(rng, 1, 99), e};
        const Decimal b = decimal_product(w, w);
        const Decimal c{uniform(rng, 1, 99), uniform(rng, -3, 3)};
        // On the axis, or beside it by a part in 1e3..1e12 of b.
        const bool on = k % 3 != 2;
        const Decimal shift{on ? 0 : uniform(rng, 1, 9), b.exponent + (b.mantissa >= 100 ? 1 : 0) - uniform(rng, 3, 12)};
        const Decimal pair_b = decimal_sum(b, shift);
        std::vector<Decimal> pair;
        switch (k % 4) {
        case 0: pair = {{1, 0}, {0, 0}, pair_b}; break;
        case 1: pair = {{1, 0}, {0, 0}, pair_b, {0, 0}}; break;
        case 2: pair = {c, {0, 0}, decimal_product(c, pair_b)}; break;
        default: {
            // (s^2 + b)(s^2 + v), v a decade above b.
            const Decimal v{uniform(rng, 1, 99), b.exponent + 2};
            pair = {{1, 0}, {0, 0}, decimal_sum(pair_b, v), {0, 0}, decimal_product(pair_b, v)};
        }
        }
        const bool as_zero = k % 5 == 4;
        const std::vector<Decimal> other{{1, 0}, {uniform(rng, 1, 9), e}, decimal_product(b, {uniform(rng, 2, 5), 0})};
        const std::vector<Decimal>& num = as_zero ? pair : std::vector<Decimal>{{uniform(rng, 1, 99), 0}};
        const std::vector<Decimal>& den = as_zero ? other : pair;
        if (num.size() > den.size()) continue;
        const Q at = typed(w);
        const auto [nr, ni] = at_jw(num, at);
        const auto [dr, di] = at_jw(den, at);
        const bool pole = dr == 0 && di == 0;
        const bool zero = !pole && nr == 0 && ni == 0;
        const vo::Response r = request("bode_point", list_text(num), list_text(den), w.text());
        ++cases;
        poles += pole;
        zeros += zero;
        bool right = false;
        if (pole) right = r.message.find(kPole) != std::string::npos;
        else if (zero) right = r.message.find(kZero) != std::string::npos;
        else if (r.outcome == vo::outcome::kSolved) {
            const Q size = (nr * nr + ni * ni) / (dr * dr + di * di);
            Big magnitude(size);
            mpfr_sqrt(magnitude.x, magnitude.x, MPFR_RNDN);
            right = within(value_of(r, "magnitude"), magnitude.d(), 1e-9);
        } else {
            right = refused_in_words(r) && r.message.find(kPole) == std::string::npos;
        }
        if (!right && ++wrong <= 8)
            ADD_FAILURE() << "num " << list_text(num) << " den " << list_text(den) << " w " << w.text()
                          << ": pole " << pole << " zero " << zero << "; answered " << r.outcome << " " << r.message
                          << " |G| " << value_of(r, "magnitude");
    }
    std::printf("[ AXIS     ] %d of %d failed, %d poles and %d zeros as typed\n", wrong, cases, poles, zeros);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(poles, 300);
    EXPECT_GT(zeros, 60);
}

// 1/(s^2 + c) at w where c is typed as the double nearest w^2 as the
// doubles square w: D(jw) = c - w^2 is 0 to the doubles but not as typed,
// and G is 1/(c - w^2) for the decimals typed, answered to 1e-9 of itself.
TEST(ControlTypedAxis, ADenominatorTheDoublesLoseIsTakenAsTyped) {
    std::mt19937_64 rng(7307);
    int wrong = 0;
    int cases = 0;
    for (int k = 0; k < 400 && cases < 100; ++k) {
        const Decimal w{uniform(rng, 11, 999), -uniform(rng, 1, 3) + 3 * uniform(rng, -30, 30)};
        const double wd = w.typed();
        const double c = wd * wd;
        const Q exact = typed(Decimal(proc_test::shortest_decimal(c))) - typed(w) * typed(w);
        // Only where the doubles lose D: -w^2 + c is exactly 0 for them,
        // and c's decimal is not w^2.
        if (exact == 0 || -(wd * wd) + c != 0.0) continue;
        const Decimal cd = proc_test::shortest_decimal(c);
        const vo::Response r = request("bode_point", "1", "1, 0, " + cd.text(), w.text());
        ++cases;
        const double want = std::fabs(proc_test::nearest_double(1 / exact));
        const bool right = r.outcome == vo::outcome::kSolved ? within(value_of(r, "magnitude"), want, 1e-9)
                                                              : std::fabs(want) > 1e308 && refused_in_words(r);
        if (!right && ++wrong <= 8)
            ADD_FAILURE() << "den 1, 0, " << cd.text() << " w " << w.text() << ": |G| as typed " << want
                          << "; answered " << r.outcome << " " << value_of(r, "magnitude") << " " << r.message;
    }
    std::printf("[ LOST D   ] %d of %d failed\n", wrong, cases);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(cases, 50);
}

// K/(s (s + a)) at w with w^2 + a^2 = h^2, a Pythagorean triple at scales
// 1e-100..1e100: |G| = K/(w h), exactly 1 for K = w h, and 1 + x for K a
// part in 1e3..1e15 above it. The gain in decibels is 0 exactly at 1 and
// within 1e-9 of its own value beside it; the magnitude is 1.0 at 1.
TEST(ControlTypedAxis, AGainOfExactlyOneIsZeroDecibels) {
    std::mt19937_64 rng(7302);
    int wrong = 0;
    int cases = 0;
    for (int k = 0; k < 600; ++k) {
        const int m = uniform(rng, 2, 40);
        const int n = uniform(rng, 1, m - 1);
        const int e = k % 3 == 0 ? uniform(rng, -100, 100) : uniform(rng, -4, 4);
        const Decimal w{static_cast<std::int64_t>(m) * m - static_cast<std::int64_t>(n) * n, e};
        const Decimal a{2LL * m * n, e};
        const Decimal h{static_cast<std::int64_t>(m) * m + static_cast<std::int64_t>(n) * n, e};
        Decimal K = decimal_product(w, h);
        if (k % 2 == 1) {
            const int q = uniform(rng, 3, 9);
            std::int64_t ten = 1;
            for (int i = 0; i < q; ++i) ten *= 10;
            K = decimal_sum(decimal_product(K, {ten, -q}), decimal_product(K, {uniform(rng, 1, 9), -q}));
        }
        if (K.mantissa <= 0 || std::llabs(K.mantissa) >= 10000000000000000LL) continue;
        const std::vector<Decimal> den{{1, 0}, a, {0, 0}};
        const vo::Response r = request("bode_point", K.text(), list_text(den), w.text());
        ++cases;
        const auto [dr, di] = at_jw(den, typed(w));
        const Q gain = typed(K);
        const Q x = gain * gain / (dr * dr + di * di) - 1;
        const double db = decibels_of_ratio(x, 10.0);
        const bool right = r.outcome == vo::outcome::kSolved && within(value_of(r, "magnitude_db"), db, 1e-9) &&
                           (x != 0 || value_of(r, "magnitude") == 1.0);
        if (!right && ++wrong <= 8)
            ADD_FAILURE() << "num " << K.text() << " den " << list_text(den) << " w " << w.text() << ": exact " << db
                          << " dB; answered " << r.outcome << " " << value_of(r, "magnitude_db") << " dB, |G| "
                          << value_of(r, "magnitude");
    }
    std::printf("[ UNIT GAIN] %d of %d failed\n", wrong, cases);
    EXPECT_EQ(wrong, 0);
}

// 6/(s^3 + 3 s^2 + 2 s + c) with c from +-1e-300 to +-1e-100: the phase
// crossover is sqrt(2), where G = 6/(c - 6), so the gain margin is 1 - c/6,
// in decibels 20 log10(1 - c/6). The gain crossover is sqrt(u), u the root
// near 2 of u^3 + 5u^2 + (4 - 6c) u + c^2 - 36, and the phase margin the
// angle of -G there. Each margin within 1e-9 of its own value, never the
// doubles' 0.
TEST(ControlTypedMargins, ALastCoefficientNearZeroGivesItsOwnMargins) {
    std::mt19937_64 rng(7303);
    int wrong = 0;
    int cases = 0;
    for (int k = 0; k < 40; ++k) {
        const Decimal c{(k % 2 == 0 ? 1 : -1) * uniform(rng, 1, 99), k < 4 ? -300 - (k % 2) : -uniform(rng, 100, 300)};
        const std::string den = "1, 3, 2, " + c.text();
        const Q cq = typed(c);
        ++cases;
        // The gain margin.
        const vo::Response g = request("gain_margin", "6", den);
        const double gm_db = decibels_of_ratio(Q(-cq / 6), 20.0);
        const bool gm_right = g.outcome == vo::outcome::kSolved && within(value_of(g, "gain_margin_db"), gm_db, 1e-9);
        // The phase margin: Newton on the cubic in u from 2, at 4000 bits.
        Big u(Q(2));
        {
            Big f, d, t;
            const Q lin = 4 - 6 * cq;
            const Q cst = cq * cq - 36;
            Big linb(lin), cstb(cst);
            for (int i = 0; i < 20; ++i) {
                // f = ((u + 5) u + lin) u + cst, d = (3u + 10) u + lin.
                mpfr_add_ui(f.x, u.x, 5, MPFR_RNDN);
                mpfr_mul(f.x, f.x, u.x, MPFR_RNDN);
                mpfr_add(f.x, f.x, linb.x, MPFR_RNDN);
                mpfr_mul(f.x, f.x, u.x, MPFR_RNDN);
                mpfr_add(f.x, f.x, cstb.x, MPFR_RNDN);
                mpfr_mul_ui(d.x, u.x, 3, MPFR_RNDN);
                mpfr_add_ui(d.x, d.x, 10, MPFR_RNDN);
                mpfr_mul(d.x, d.x, u.x, MPFR_RNDN);
                mpfr_add(d.x, d.x, linb.x, MPFR_RNDN);
                mpfr_div(t.x, f.x, d.x, MPFR_RNDN);
                mpfr_sub(u.x, u.x, t.x, MPFR_RNDN);
            }
        }
        // D(jw) = c - 3u + j w (2 - u); G = 6/D, and -G has the angle of -D's
        // conjugate: atan2(w (2 - u), 3u - c) in degrees.
        Big wb, re, im, angle, cb(cq);
        mpfr_sqrt(wb.x, u.x, MPFR_RNDN);
        mpfr_ui_sub(im.x, 2, u.x, MPFR_RNDN);
        mpfr_mul(im.x, im.x, wb.x, MPFR_RNDN);
        mpfr_mul_ui(re.x, u.x, 3, MPFR_RNDN);
        mpfr_sub(re.x, re.x, cb.x, MPFR_RNDN);
        mpfr_atan2(angle.x, im.x, re.x, MPFR_RNDN);
        Big pi;
        mpfr_const_pi(pi.x, MPFR_RNDN);
        mpfr_mul_ui(angle.x, angle.x, 180, MPFR_RNDN);
        mpfr_div(angle.x, angle.x, pi.x, MPFR_RNDN);
        const double pm = angle.d();
        const vo::Response p = request("phase_margin", "6", den);
        const bool pm_right = p.outcome == vo::outcome::kSolved && within(value_of(p, "phase_margin"), pm, 1e-9);
        if (!(gm_right && pm_right) && ++wrong <= 8)
            ADD_FAILURE() << "den " << den << ": exact " << gm_db << " dB and " << pm << " degrees; answered "
                          << g.outcome << " " << value_of(g, "gain_margin_db") << " " << g.message << " and "
                          << p.outcome << " " << value_of(p, "phase_margin") << " " << p.message;
    }
    std::printf("[ EDGE     ] %d of %d failed\n", wrong, cases);
    EXPECT_EQ(wrong, 0);
}

// K/(s (s^2 + a s + b)) with damping ratios a / (2 sqrt(b)) from 1e-16 to
// 1e-9 and b = w0^2 from 1e-8 to 1e8: the phase crosses -180 degrees at
// sqrt(b), where G = -K/(a b), so the gain margin is a b / K exactly. Each
// answer within 1e-9 of it, or refused in words; none an internal error.
TEST(ControlTypedMargins, LightlyDampedLoopsGiveTheirGainMargin) {
    std::mt19937_64 rng(7304);
    int wrong = 0;
    int cases = 0;
    int answered = 0;
    for (int k = 0; k < 300; ++k) {
        const Decimal w0{uniform(rng, 1, 99), uniform(rng, -5, 3)};
        const Decimal b = decimal_product(w0, w0);
        // a = 2 zeta w0, zeta = m 10^-z.
        const Decimal a = decimal_product(decimal_product({2, 0}, w0), {uniform(rng, 1, 99), -uniform(rng, 11, 18)});
        // K = a b g, so that the gain margin is 1/g.
        const Decimal K = decimal_product(decimal_product(a, b), {uniform(rng, 1, 99), -1});
        const Q gm = typed(a) * typed(b) / typed(K);
        const std::vector<Decimal> den{{1, 0}, a, b, {0, 0}};
        const vo::Response r = request("gain_margin", K.text(), list_text(den));
        ++cases;
        bool right = false;
        if (r.outcome == vo::outcome::kSolved) {
            ++answered;
            right = within(value_of(r, "gain_margin"), proc_test::nearest_double(gm), 1e-9);
        } else {
            right = refused_in_words(r);
        }
        if (!right && ++wrong <= 8)
            ADD_FAILURE() << "num " << K.text() << " den " << list_text(den) << ": exact "
                          << proc_test::nearest_double(gm) << "; answered " << r.outcome << " "
                          << value_of(r, "gain_margin") << " " << r.message;
    }
    std::printf("[ DAMPED   ] %d of %d failed, %d answered\n", wrong, cases, answered);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(answered, cases);
}


// The check of a lightly damped loop's gain margin judges it against the
// margin as typed, a b / K: that passes, one 2e-9 off of itself does not.
TEST(ControlTypedMargins, TheGainMarginCheckRefusesAMarginOffItsOwnValue) {
    std::mt19937_64 rng(7306);
    int wrong = 0;
    int checked = 0;
    for (int k = 0; k < 60; ++k) {
        const Decimal w0{uniform(rng, 1, 99), uniform(rng, -3, 3)};
        const Decimal b = decimal_product(w0, w0);
        const Decimal a = decimal_product(decimal_product({2, 0}, w0), {uniform(rng, 1, 99), -uniform(rng, 11, 15)});
        const Decimal K = decimal_product(decimal_product(a, b), {uniform(rng, 1, 99), -1});
        const std::vector<double> num{K.typed()};
        const std::vector<double> den{1.0, a.typed(), b.typed(), 0.0};
        const vo::NativeResult r = control_test::dispatch("gain_margin", {{"num", num}, {"den", den}});
        if (!std::holds_alternative<vo::ProcOutput>(r)) continue;
        ++checked;
        const auto value = [&](const char* name) { return control_test::output(r, name); };
        const vo::Value inputs =
            vo::new_dict({{vo::Value("num"), control_test::floats(num)}, {vo::Value("den"), control_test::floats(den)}});
        // The margin as typed, a b / K.
        const double exact = proc_test::nearest_double(typed(a) * typed(b) / typed(K));
        const auto residual = [&](double gm) {
            const vo::Value outputs = vo::new_dict({{vo::Value("gain_margin"), vo::Value(gm)},
                                                    {vo::Value("gain_margin_db"), vo::Value(20 * std::log10(gm))},
                                                    {vo::Value("phase_crossover"), vo::Value(value("phase_crossover"))}});
            return gain_margin_check(inputs, outputs).as_float();
        };
        const double right = residual(exact);
        const double off = residual(exact * (1 + 2e-9));
        if (!(right <= 1e-9 && off > 1e-9) && ++wrong <= 8)
            ADD_FAILURE() << "num " << K.text() << " den 1, " << a.text() << ", " << b.text() << ", 0: residual "
                          << right << " of the margin as typed and " << off << " of one 2e-9 off";
    }
    std::printf("[ DAMPED CK] %d of %d failed\n", wrong, checked);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace ee
