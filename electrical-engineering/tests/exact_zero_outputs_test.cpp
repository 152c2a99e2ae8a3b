// Outputs that are differences of typed terms, against exact fractions of the
// decimals typed. Where the terms cancel exactly the output is 0, and so is
// every output that follows from it, at every scale of the inputs; where they
// nearly cancel it has its exact sign, and where the doubles' rounding would
// leave that sign open it is the exact value rounded once. Each table counts
// its wrong cases, so that a fault shows how widely it reaches.
#include <cmath>
#include <cstdint>
#include <random>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "procedures/control/frequency.h"
#include "procedures/control/response.h"
#include "procedures/opamp/opamp.h"

namespace ee::control_test {
namespace {

using proc_test::Decimal;
using proc_test::nearest_double;

constexpr double kUnit = 0x1p-53;

// a 10^k, the same digits.
Decimal shifted(Decimal a, int k) { return {a.mantissa, a.exponent + k}; }
// a moved away from 0 by one unit k places below its leading digit: by
// about 10^-k of itself, k + 1 digits at most. Spelt as its double's shortest
// decimal, which is what the system reads as typed: 9805999999.999028 is
// read as 9805999999.999027.
Decimal nudged(Decimal a, int k) {
    int top = a.exponent;
    for (std::int64_t m = a.mantissa < 0 ? -a.mantissa : a.mantissa; m >= 10; m /= 10) ++top;
    return proc_test::shortest_decimal(proc_test::decimal_sum(a, {a.mantissa < 0 ? -1 : 1, top - k}).typed());
}

// The decimal typed for the double `steps` doubles above a's, its shortest
// spelling: a difference the doubles can barely tell.
Decimal neighbour(Decimal a, int steps) {
    double x = a.typed();
    for (; steps > 0; --steps) x = std::nextafter(x, HUGE_VAL);
    for (; steps < 0; ++steps) x = std::nextafter(x, -HUGE_VAL);
    return proc_test::shortest_decimal(x);
}

// The offsets of the nearly cancelling cases: decimals 10^-k off, and the
// neighbouring doubles.
constexpr int kOffsets[] = {6, 9, 12, 14};
constexpr int kSteps[] = {-2, -1, 1, 2};

// An output against its exact value: 0 where that is 0; the exact value
// rounded once where it lies within half a rounding of the terms' size, inside
// any bound the doubles carry; elsewhere its exact sign, within `roundings`
// roundings of that size and within 1e-9 of itself, however much the terms
// cancelled.
std::string misjudged(double got, const mpq_class& exact, double size, double roundings) {
    std::ostringstream why;
    why << std::setprecision(17);
    const double want = nearest_double(exact);
    if (sgn(exact) == 0) {
        if (got != 0.0) why << "got " << got << " for an exact 0";
    } else if (std::fabs(want) <= kUnit * size / 2) {
        if (got != want) why << "got " << got << " for " << want << ", rounding left its sign open";
    } else if (got == 0.0 || (got < 0.0) != (sgn(exact) < 0)) {
        why << "got " << got << " for " << want << ": the wrong sign";
    } else if (!(std::fabs(got - want) <= roundings * kUnit * size)) {
        why << "got " << got << " for " << want << ", beyond the rounding of terms of size " << size;
    } else if (!(std::fabs(got - want) <= 1e-9 * std::fabs(want))) {
        why << "got " << got << " for " << want << ", not within 1e-9 of itself";
    }
    return why.str();
}

// The wrong cases of one table: each reported (the first few in full), and
// the count checked at the end.
class Tally {
public:
    explicit Tally(std::string table) : table_(std::move(table)) {}
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;
    ~Tally() {
        std::printf("[ tally    ] %s: %d of %d cases wrong\n", table_.c_str(), wrong_, cases_);
        EXPECT_EQ(wrong_, 0) << table_ << ": " << wrong_ << " of " << cases_ << " cases wrong";
    }
    void judge(const std::string& what, std::initializer_list<std::string> faults) {
        ++cases_;
        std::string all;
        for (const std::string& f : faults)
            if (!f.empty()) all += (all.empty() ? "" : "; ") + f;
        if (all.empty()) return;
        if (++wrong_ <= 5) ADD_FAILURE() << table_ << ", " << what << ": " << all;
    }

private:
    std::string table_;
    int cases_ = 0;
    int wrong_ = 0;
};

// Random whole digits from 1 to `most` and decades from -spread to spread.
class Draws {
public:
    Draws(std::uint64_t seed, int most, int spread) : rng_(seed), digits_(1, most), decades_(-spread, spread) {}
    int digits() { return digits_(rng_); }
    int decade() { return decades_(rng_); }

private:
    std::mt19937_64 rng_;
    std::uniform_int_distribution<int> digits_;
    std::uniform_int_distribution<int> decades_;
};

std::string checked(const vo::NativeResult& r) {
    if (!std::holds_alternative<vo::ProcOutput>(r)) return "refused: " + refusal(r);
    const double residual = solved(r).residual;
    return residual <= 1e-9 ? "" : "residual " + std::to_string(residual);
}

std::string text_of(std::initializer_list<Decimal> xs) {
    std::string out;
    for (const Decimal& x : xs) out += x.text() + " ";
    return out;
}

std::vector<int> decades(int from, int to, int step = 1) {
    std::vector<int> out;
    for (int k = from; k <= to; k += step) out.push_back(k);
    return out;
}

// ---------------------------------------------------------------- difference_amplifier

// Vout = R4/(R3 + R4) (1 + R2/R1) V2 - R2/R1 V1: its first term carries five
// typed inputs and six steps, its second three and two.
void judge_difference(Tally& tally, Decimal V1, Decimal V2, Decimal R1, Decimal R2, Decimal R3, Decimal R4) {
    const mpq_class p = R4.exact() / (R3.exact() + R4.exact()) * (1 + R2.exact() / R1.exact()) * V2.exact();
    const mpq_class n = R2.exact() / R1.exact() * V1.exact();
    const auto r = dispatch("difference_amplifier", {{"V1", V1.typed()}, {"V2", V2.typed()}, {"R1", R1.typed()},
                                                     {"R2", R2.typed()}, {"R3", R3.typed()}, {"R4", R4.typed()}});
    const double size = std::fabs(p.get_d()) + std::fabs(n.get_d());
    tally.judge(text_of({V1, V2, R1, R2, R3, R4}),
                {checked(r), misjudged(output(r, "Vout"), mpq_class(p - n), size, 18)});
}

TEST(ExactZeroOutputs, DifferenceAmplifierCancelsAtEveryScale) {
    Tally tally("difference_amplifier, the cancelling examples scaled");
    struct Case {
        Decimal V1, V2, R1, R2, R3, R4;
    };
    // V1 = V2 on matched 15 k / 22 k pairs; V2 3/2 of V1 on R4 = 3 R3.
    const Case cases[] = {{{12, -1}, {12, -1}, {15, 3}, {22, 3}, {15, 3}, {22, 3}},
                          {{33, -1}, {22, -1}, {1, 4}, {1, 4}, {1, 4}, {3, 4}}};
    for (const Case& c : cases)
        for (const int v : decades(-6, 6))
            for (const int left : decades(-6, 6))
                for (const int right : decades(-6, 6))
                    judge_difference(tally, shifted(c.V1, v), shifted(c.V2, v), shifted(c.R1, left),
                                     shifted(c.R2, left), shifted(c.R3, right), shifted(c.R4, right));
}

TEST(ExactZeroOutputs, DifferenceAmplifierRandomCancellingAndNearlyCancelling) {
    Tally zeros("difference_amplifier, random cancelling inputs");
    Tally near("difference_amplifier, V2 nudged off cancelling by 10^-k");
    Draws draw(6502, 9999, 6);
    for (int i = 0; i < 600; ++i) {
        const Decimal R1{draw.digits(), draw.decade()}, R2{draw.digits(), draw.decade()};
        const int k = 1 + i % 9;
        const int shift = draw.decade();
        const Decimal R3{k * R1.mantissa, R1.exponent + shift}, R4{k * R2.mantissa, R2.exponent + shift};
        const Decimal V{(i % 2 ? -1 : 1) * draw.digits(), draw.decade()};
        judge_difference(zeros, V, V, R1, R2, R3, R4);
        // R1 = R2 = R3 = r and R4 = 3 r: V2 sees a gain of 3/2, V1 of 1.
        const Decimal r{draw.digits(), draw.decade()};
        const Decimal V2{2 * V.mantissa, V.exponent}, V1{3 * V.mantissa, V.exponent};
        judge_difference(zeros, V1, V2, r, r, r, {3 * r.mantissa, r.exponent});
        for (const int off : kOffsets) {
            judge_difference(near, V, nudged(V, off), R1, R2, R3, R4);
            judge_difference(near, V1, nudged(V2, off), r, r, r, {3 * r.mantissa, r.exponent});
        }
        for (const int step : kSteps) {
            judge_difference(near, V, neighbour(V, step), R1, R2, R3, R4);
            judge_difference(near, V1, neighbour(V2, step), r, r, r, {3 * r.mantissa, r.exponent});
        }
    }
    // The example of a near answer: 1.2 V against 1.2000000001 V.
    judge_difference(near, {12, -1}, {12000000001, -10}, {15, 3}, {22, 3}, {15, 3}, {22, 3});
}

// ---------------------------------------------------------------- summing_amplifier

// Vout = -sum Rf/R_k V_k, each term three typed inputs and two steps.
void judge_summing(Tally& tally, const std::vector<Decimal>& V, const std::vector<Decimal>& R, Decimal Rf) {
    mpq_class sum = 0;
    double size = 0.0;
    Vec v, rs;
    std::string text;
    for (std::size_t k = 0; k < V.size(); ++k) {
        const mpq_class term = Rf.exact() / R[k].exact() * V[k].exact();
        sum += term;
        size += std::fabs(term.get_d());
        v.push_back(V[k].typed());
        rs.push_back(R[k].typed());
        text += V[k].text() + "/" + R[k].text() + " ";
    }
    const auto r = dispatch("summing_amplifier", {{"V", v}, {"R", rs}, {"Rf", Rf.typed()}});
    tally.judge(text + Rf.text(), {checked(r), misjudged(output(r, "Vout"), mpq_class(-sum), size, 7)});
}

TEST(ExactZeroOutputs, SummingAmplifierCancelsAtEveryScale) {
    Tally tally("summing_amplifier, the cancelling examples scaled");
    // 1.1 + 2.2 - 3.3 on equal resistors; 0.7 V on 2 k against -0.35 V on 1 k.
    const std::vector<std::vector<Decimal>> voltages = {{{11, -1}, {22, -1}, {-33, -1}}, {{7, -1}, {-35, -2}}};
    const std::vector<std::vector<Decimal>> resistors = {{{1, 3}, {1, 3}, {1, 3}}, {{2, 3}, {1, 3}}};
    for (std::size_t c = 0; c < voltages.size(); ++c)
        for (const int v : decades(-6, 6))
            for (const int r : decades(-6, 6))
                for (const int f : decades(-6, 6)) {
                    std::vector<Decimal> V, R;
                    for (const Decimal& x : voltages[c]) V.push_back(shifted(x, v));
                    for (const Decimal& x : resistors[c]) R.push_back(shifted(x, r));
                    judge_summing(tally, V, R, shifted({1, 5}, f));
                }
}

TEST(ExactZeroOutputs, SummingAmplifierRandomCancellingAndNearlyCancelling) {
    Tally zeros("summing_amplifier, random cancelling inputs");
    Tally near("summing_amplifier, the last input nudged off cancelling by 10^-k");
    Draws draw(741, 9999, 6);
    for (int i = 0; i < 600; ++i) {
        // a + b - (a + b) on equal resistors, and x on r against -k x on k r.
        const Decimal a{draw.digits(), draw.decade()}, b{-draw.digits(), draw.decade()};
        const Decimal r{draw.digits(), draw.decade()}, Rf{draw.digits(), draw.decade()};
        const Decimal c = proc_test::decimal_sum(a, b);
        const Decimal minus_c{-c.mantissa, c.exponent};
        judge_summing(zeros, {a, b, minus_c}, {r, r, r}, Rf);
        const int k = 1 + i % 9;
        const Decimal x{draw.digits(), draw.decade()};
        judge_summing(zeros, {x, {-k * x.mantissa, x.exponent}}, {r, {k * r.mantissa, r.exponent}}, Rf);
        const Decimal minus_kx{-k * x.mantissa, x.exponent};
        const Decimal kr{k * r.mantissa, r.exponent};
        for (const int off : kOffsets) {
            if (minus_c.mantissa != 0) judge_summing(near, {a, b, nudged(minus_c, off)}, {r, r, r}, Rf);
            judge_summing(near, {x, nudged(minus_kx, off)}, {r, kr}, Rf);
        }
        for (const int step : kSteps) {
            if (minus_c.mantissa != 0) judge_summing(near, {a, b, neighbour(minus_c, step)}, {r, r, r}, Rf);
            judge_summing(near, {x, neighbour(minus_kx, step)}, {r, kr}, Rf);
        }
    }
}

// ---------------------------------------------------------------- opamp_integrator

// Vout = V0 - Vin t/(R C): the ramp carries four typed inputs and three steps.
void judge_integrator(Tally& tally, Decimal R, Decimal C, Decimal Vin, Decimal t, Decimal V0) {
    const mpq_class ramp = Vin.exact() * t.exact() / (R.exact() * C.exact());
    const auto r = dispatch("opamp_integrator",
                            {{"R", R.typed()}, {"C", C.typed()}, {"Vin", Vin.typed()}, {"t", t.typed()}, {"V0", V0.typed()}});
    const double size = std::fabs(V0.exact().get_d()) + std::fabs(ramp.get_d());
    tally.judge(text_of({R, C, Vin, t, V0}), {checked(r), misjudged(output(r, "Vout"), V0.exact() - ramp, size, 10)});
}

TEST(ExactZeroOutputs, IntegratorRampCancelsV0AtEveryScale) {
    Tally tally("opamp_integrator, the cancelling example scaled");
    // 0.1 V for 3 ms through 1 kohm into 1 uF ramps by 0.3 V.
    for (const int v : decades(-6, 6))
        for (const int r : decades(-6, 6))
            for (const int c : decades(-6, 6))
                judge_integrator(tally, {1, 3 + r}, {1, -6 + c}, {1, -1 + v}, {3, -3 + r + c}, {3, -1 + v});
}

TEST(ExactZeroOutputs, IntegratorRandomCancellingAndNearlyCancelling) {
    Tally zeros("opamp_integrator, random cancelling inputs");
    Tally near("opamp_integrator, V0 nudged off cancelling by 10^-k");
    Draws draw(1957, 999, 6);
    const int factors[] = {1, 2, 4, 5, 8};
    for (int i = 0; i < 600; ++i) {
        const int rf = factors[i % 5], cf = factors[(i / 5) % 5];
        const Decimal R{rf, draw.decade()}, C{cf, draw.decade()};
        const Decimal Vin{(i % 2 ? -1 : 1) * draw.digits(), draw.decade()}, t{draw.digits(), draw.decade()};
        // Vin t / (R C) as one decimal: 10^6 / (rf cf) is whole.
        const Decimal V0{Vin.mantissa * t.mantissa * (1000000 / (rf * cf)),
                         Vin.exponent + t.exponent - R.exponent - C.exponent - 6};
        judge_integrator(zeros, R, C, Vin, t, V0);
        for (const int off : kOffsets) judge_integrator(near, R, C, Vin, t, nudged(V0, off));
        for (const int step : kSteps) judge_integrator(near, R, C, Vin, t, neighbour(V0, step));
    }
}

// ---------------------------------------------------------------- dc_motor

// At stall (Kt V = R T) the motor does not turn: speed, rpm, output power and
// efficiency are 0, and the current is T/Kt = V/R. Off stall the speed is
// (Kt V - R T)/(Kt Ke + R b), the output power T times it.
void judge_motor(Tally& tally, Decimal V, Decimal R, Decimal Kt, Decimal Ke, Decimal T, Decimal b) {
    const mpq_class drive = Kt.exact() * V.exact() - R.exact() * T.exact();
    const mpq_class damping = Kt.exact() * Ke.exact() + R.exact() * b.exact();
    const mpq_class speed = drive / damping;
    const double size = (std::fabs(mpq_class(Kt.exact() * V.exact()).get_d()) + std::fabs(mpq_class(R.exact() * T.exact()).get_d())) /
                        damping.get_d();
    const auto r = dispatch("dc_motor", {{"V", V.typed()}, {"R", R.typed()}, {"Kt", Kt.typed()}, {"Ke", Ke.typed()},
                                         {"T", T.typed()}, {"b", b.typed()}});
    const double rpm_size = size * 60 / (2 * M_PI);
    const mpq_class current = (T.exact() + b.exact() * speed) / Kt.exact();
    const mpq_class output_power = T.exact() * speed;
    // The current is T/Kt plus the friction's share, which may cancel T.
    const double current_size = (std::fabs(T.exact().get_d()) + std::fabs(mpq_class(b.exact() * speed).get_d())) /
                                std::fabs(Kt.exact().get_d());
    std::string faults[] = {checked(r), misjudged(output(r, "speed"), speed, size, 12),
                            misjudged(output(r, "output_power"), output_power, std::fabs(T.exact().get_d()) * size, 14),
                            misjudged(output(r, "current"), current, current_size, 14), ""};
    // rpm and efficiency share the speed's sign and zero.
    if (sgn(speed) == 0) {
        if (output(r, "rpm") != 0.0) faults[4] = "rpm not 0 at stall";
        if (output(r, "efficiency") != 0.0) faults[4] += " efficiency not 0 at stall";
    } else if ((output(r, "rpm") < 0.0) != (sgn(speed) < 0) || output(r, "rpm") == 0.0) {
        faults[4] = "rpm of the wrong sign";
    }
    (void)rpm_size;
    tally.judge(text_of({V, R, Kt, Ke, T, b}), {faults[0], faults[1], faults[2], faults[3], faults[4]});
}

TEST(ExactZeroOutputs, MotorAtStallDoesNotTurnAtAnyScale) {
    Tally tally("dc_motor, the stall example scaled");
    // 30 V across 0.4 ohm, Kt = Ke = 0.21, 15.75 N m: Kt V = R T = 6.3.
    for (const int a : decades(-6, 6, 2))
        for (const int k : decades(-6, 6, 2))
            for (const int e : decades(-6, 6, 2))
                for (const int f : decades(-6, 6, 2))
                    judge_motor(tally, {30, a}, {4, -1 + a}, {21, -2 + k}, {21, -2 + e}, {1575, -2 + k}, {1, -4 + f});
}

TEST(ExactZeroOutputs, MotorRandomStallAndNearStall) {
    Tally zeros("dc_motor, random stalls");
    Tally near("dc_motor, T nudged off stall by 10^-k");
    Draws draw(1888, 999, 4);
    const int factors[] = {1, 2, 4, 5, 8};
    for (int i = 0; i < 600; ++i) {
        const int rf = factors[i % 5];
        const Decimal R{rf, draw.decade()}, Kt{draw.digits(), draw.decade()}, V{(i % 2 ? -1 : 1) * draw.digits(), draw.decade()};
        const Decimal Ke{draw.digits(), draw.decade()}, b{i % 7 == 0 ? 0 : draw.digits(), draw.decade()};
        // T = Kt V / R as one decimal: 1000 / rf is whole.
        const Decimal T{Kt.mantissa * V.mantissa * (1000 / rf), Kt.exponent + V.exponent - R.exponent - 3};
        judge_motor(zeros, V, R, Kt, Ke, T, b);
        for (const int off : kOffsets) judge_motor(near, V, R, Kt, Ke, nudged(T, off), b);
        for (const int step : kSteps) judge_motor(near, V, R, Kt, Ke, neighbour(T, step), b);
    }
}

// ---------------------------------------------------------------- bode_point

// G(jw) = N(jw)/(c - a w^2 + j b w) for den (a, b, c), num (n0) or (n1, 0):
// with c = a w^2, 1/(j b w) has no real part and j w/(j b w) no imaginary part.
void judge_bode(Tally& tally, const std::vector<Decimal>& num, Decimal a, Decimal b, Decimal c, Decimal w) {
    const mpq_class W = w.exact();
    const mpq_class dr = c.exact() - a.exact() * W * W, di = b.exact() * W;
    const mpq_class nr = num.size() == 1 ? num[0].exact() : mpq_class(0);
    const mpq_class ni = num.size() == 1 ? mpq_class(0) : num[0].exact() * W;
    const mpq_class size2 = dr * dr + di * di;
    const mpq_class re = (nr * dr + ni * di) / size2, im = (ni * dr - nr * di) / size2;
    Vec n;
    for (const Decimal& x : num) n.push_back(x.typed());
    const auto r = dispatch("bode_point", {{"num", n}, {"den", Vec{a.typed(), b.typed(), c.typed()}}, {"w", w.typed()}});
    const double G = std::hypot(re.get_d(), im.get_d());
    // Horner's terms against D's size magnify its rounding.
    const double terms = (std::fabs(c.exact().get_d()) + std::fabs(mpq_class(a.exact() * W * W).get_d()) +
                          std::fabs(di.get_d())) / std::sqrt(size2.get_d());
    tally.judge(text_of({num[0], a, b, c, w}), {checked(r), misjudged(output(r, "real"), re, G * terms, 64),
                                                 misjudged(output(r, "imag"), im, G * terms, 64)});
}

TEST(ExactZeroOutputs, BodePointPartsCancelAtEveryScale) {
    Tally tally("bode_point, 1/(0.01 s^2 + 0.2 s + 1) at 10 rad/s scaled");
    for (const int p : decades(-6, 6))
        for (const int q : decades(-6, 6))
            for (const int r : decades(-3, 3)) {
                // c = a w^2 = 0.01 10^p (10^(1 + r))^2.
                const Decimal a{1, -2 + p}, b{2, -1 + q}, w{1, 1 + r}, c{1, p + 2 * r};
                judge_bode(tally, {{1, 0}}, a, b, c, w);
                judge_bode(tally, {{3, q}}, a, b, c, w);
                judge_bode(tally, {{7, -p}, {0, 0}}, a, b, c, w);
            }
}

TEST(ExactZeroOutputs, BodePointRandomCancellingAndNearlyCancelling) {
    Tally zeros("bode_point, random resonances");
    Tally near("bode_point, c nudged off resonance by 10^-k");
    Draws draw(1932, 999, 4);
    for (int i = 0; i < 600; ++i) {
        const Decimal a{draw.digits(), draw.decade()}, b{draw.digits(), draw.decade()}, w{draw.digits(), draw.decade()};
        const Decimal c = proc_test::decimal_product(a, proc_test::decimal_product(w, w));
        const std::vector<Decimal> num = i % 2 ? std::vector<Decimal>{{draw.digits(), draw.decade()}}
                                               : std::vector<Decimal>{{draw.digits(), draw.decade()}, {0, 0}};
        judge_bode(zeros, num, a, b, c, w);
        for (const int off : kOffsets) judge_bode(near, num, a, b, nudged(c, off), w);
        for (const int step : kSteps) judge_bode(near, num, a, b, neighbour(c, step), w);
    }
}

// ---------------------------------------------------------------- wheatstone_bridge

// Vout = Vs (R2/(R1 + R2) - R4/(R3 + R4)) just off balance: each side carries
// two typed arms and two steps, and the product with Vs one more.
void judge_bridge(Tally& tally, Decimal Vs, Decimal R1, Decimal R2, Decimal R3, Decimal R4) {
    const mpq_class left = R2.exact() / (R1.exact() + R2.exact()), right = R4.exact() / (R3.exact() + R4.exact());
    const auto r = dispatch("wheatstone_bridge", {{"Vs", Vs.typed()}, {"R1", R1.typed()}, {"R2", R2.typed()},
                                                  {"R3", R3.typed()}, {"R4", R4.typed()}});
    const double size = std::fabs(Vs.exact().get_d()) * std::fmax(left.get_d(), right.get_d());
    tally.judge(text_of({Vs, R1, R2, R3, R4}),
                {checked(r), misjudged(output(r, "Vout"), mpq_class(Vs.exact() * (left - right)), size, 10)});
}

TEST(ExactZeroOutputs, BridgeJustOffBalanceHasItsExactSign) {
    Tally zeros("wheatstone_bridge, random balanced arms");
    Tally near("wheatstone_bridge, R4 nudged off balance by 10^-k");
    Draws draw(1843, 999, 4);
    for (int i = 0; i < 600; ++i) {
        const int x = draw.digits(), y = draw.digits(), z = draw.digits(), w = draw.digits();
        const int e1 = draw.decade(), e2 = draw.decade(), e3 = draw.decade();
        const Decimal R1{x * y, e1}, R2{x * z, e2}, R3{y * w, e3}, R4{z * w, e2 + e3 - e1};
        const Decimal Vs{(i % 2 ? -1 : 1) * draw.digits(), draw.decade()};
        judge_bridge(zeros, Vs, R1, R2, R3, R4);
        for (const int off : kOffsets) judge_bridge(near, Vs, R1, R2, R3, nudged(R4, off));
        for (const int step : kSteps) judge_bridge(near, Vs, R1, R2, R3, neighbour(R4, step));
    }
}

// ---------------------------------------------------------------- self-checks

// The checks pass an exact 0 and fail an answer 1e-9 off: off by 1e-9 of the
// size of the terms that cancel in it, a residual just above the limit.
TEST(ExactZeroOutputs, ChecksPassTheExactZeroAndFailOneOffByTheLimit) {
    using proc_test::floats;
    {
        // p = n = 1.2 22/15 = 1.76; the check measures currents against
        // V1/R1 + v/R1 + v/R2, v = 1.2 22/37.
        const vo::Value in = floats({{"V1", 1.2}, {"V2", 1.2}, {"R1", 15e3}, {"R2", 22e3}, {"R3", 15e3}, {"R4", 22e3}});
        const auto outputs = [](double Vout) {
            return floats({{"Vout", Vout}, {"gain_inverting", -22e3 / 15e3}, {"gain_noninverting", 22e3 / 15e3}});
        };
        const double v = 1.2 * 22 / 37;
        const double off = 1.01e-9 * 22e3 * (1.2 / 15e3 + v / 15e3 + v / 22e3);
        EXPECT_LE(difference_amplifier_check(in, outputs(0.0)).as_float(), 1e-15);
        EXPECT_GT(difference_amplifier_check(in, outputs(off)).as_float(), 1e-9);
        EXPECT_GT(difference_amplifier_check(in, outputs(-off)).as_float(), 1e-9);
    }
    {
        // The flows 1.1, 2.2 and -3.3 mA against their sum of sizes.
        const vo::Value V = vo::new_float_list(std::vector<double>{1.1, 2.2, -3.3});
        const vo::Value R = vo::new_float_list(std::vector<double>{1e3, 1e3, 1e3});
        const vo::Value in = vo::new_dict({{vo::Value("V"), V}, {vo::Value("R"), R}, {vo::Value("Rf"), vo::Value(1e5)}});
        const auto outputs = [](double Vout) {
            return vo::new_dict({{vo::Value("Vout"), vo::Value(Vout)},
                                 {vo::Value("gains"), vo::new_float_list(std::vector<double>{-100.0, -100.0, -100.0})}});
        };
        const double off = 1.01e-9 * 1e5 * 6.6e-3;
        EXPECT_LE(summing_amplifier_check(in, outputs(0.0)).as_float(), 1e-15);
        EXPECT_GT(summing_amplifier_check(in, outputs(off)).as_float(), 1e-9);
        EXPECT_GT(summing_amplifier_check(in, outputs(-off)).as_float(), 1e-9);
    }
    {
        // Vout = 0 from V0 = 0.3: the ramp is measured against V0.
        const vo::Value in = floats({{"R", 1e3}, {"C", 1e-6}, {"Vin", 0.1}, {"t", 3e-3}, {"V0", 0.3}});
        const auto outputs = [](double Vout) { return floats({{"Vout", Vout}, {"slope", -100.0}}); };
        EXPECT_LE(opamp_integrator_check(in, outputs(0.0)).as_float(), 1e-15);
        EXPECT_GT(opamp_integrator_check(in, outputs(1.01e-9 * 0.3)).as_float(), 1e-9);
        EXPECT_GT(opamp_integrator_check(in, outputs(-1.01e-9 * 0.3)).as_float(), 1e-9);
    }
    {
        // At stall the back-emf Ke w is measured against the supply.
        const vo::Value in =
            floats({{"V", 30.0}, {"R", 0.4}, {"Kt", 0.21}, {"Ke", 0.21}, {"T", 15.75}, {"b", 1e-4}});
        const auto outputs = [](double w) {
            return floats({{"speed", w}, {"rpm", w * 60 / (2 * M_PI)}, {"current", 75.0}, {"input_power", 2250.0},
                           {"output_power", 15.75 * w}, {"efficiency", 15.75 * w / 2250.0}});
        };
        const double off = 1.01e-9 * 30.0 / 0.21;
        EXPECT_LE(dc_motor_check(in, outputs(0.0)).as_float(), 1e-15);
        EXPECT_GT(dc_motor_check(in, outputs(off)).as_float(), 1e-9);
        EXPECT_GT(dc_motor_check(in, outputs(-off)).as_float(), 1e-9);
    }
    {
        // G(j10) = -0.5j of 1/(0.01 s^2 + 0.2 s + 1), whose doubles give a
        // real part of -5.2e-18: each part and the phase are measured
        // against |G| and 180 degrees.
        const vo::Value in = vo::new_dict({{vo::Value("num"), vo::new_float_list(std::vector<double>{1.0})},
                                           {vo::Value("den"), vo::new_float_list(std::vector<double>{0.01, 0.2, 1.0})},
                                           {vo::Value("w"), vo::Value(10.0)}});
        const auto outputs = [](double re, double phase) {
            return floats({{"magnitude", 0.5}, {"magnitude_db", 20 * std::log10(0.5)}, {"phase_deg", phase},
                           {"real", re}, {"imag", -0.5}});
        };
        EXPECT_EQ(bode_point_check(in, outputs(0.0, -90.0)).as_float(), 0.0);
        EXPECT_GT(bode_point_check(in, outputs(1.01e-9 * 0.5, -90.0)).as_float(), 1e-9);
        EXPECT_GT(bode_point_check(in, outputs(-1.01e-9 * 0.5, -90.0)).as_float(), 1e-9);
        EXPECT_GT(bode_point_check(in, outputs(0.0, -90.0 + 1.01e-9 * 180)).as_float(), 1e-9);
    }
}

}  // namespace
}  // namespace ee::control_test
