// Every worked example of the pack with its numbers at the edges of the
// doubles: each numeric input alone, each pair of them and all of them
// together set to 1e-300 ... 1e300 in the input's own unit, tiny and huge
// mixed, and lists and matrices scaled by such factors. Each request is
// answered or refused in words: never an internal error, never a failed
// self-check, and never a solved 0 for an output whose exact value, worked
// out with MPFR from the inputs, is not 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "../../vo-engine/tests/big_float.h"
#include "ee/model.h"
#include "vo/engine.h"
#include "worked_examples.h"

namespace ee {
namespace {

using namespace examples;
using vo::testing::Big;

constexpr double kEdges[] = {1e-300, 1e-200, 1e-100, 1e100, 1e200, 1e300};
// Pairs meet the outer edges only, each with each: 16 per pair.
constexpr double kPairEdges[] = {1e-300, 1e-200, 1e200, 1e300};
// Opposite extremes: one input at the bottom of the normal doubles and
// another at the top, each in its own unit, for every ordered pair.
constexpr double kTinyEnds[] = {0x1p-1022, 1e-300};
constexpr double kHugeEnds[] = {1e300, 1.7976931348623157e308};

struct SweepCase {
    std::string key;
    std::string group;  // "key: R1 R2", the inputs set
    std::string label;  // the group with the values set
    std::vector<vo::Input> inputs;
};

bool sweep_scalar(const ExampleArg& arg) { return arg.spec->type == vo::InputType::Number; }
bool sweep_list(const ExampleArg& arg) {
    return arg.spec->type == vo::InputType::Vector || arg.spec->type == vo::InputType::Matrix;
}

// The example with the named scalar inputs set to the values (or the named
// lists scaled by them), the others as written.
SweepCase sweep_case(const Example& ex, const std::vector<std::pair<std::string, double>>& set) {
    SweepCase c{ex.key, ex.key + ":", ex.key + ":", {}};
    for (const auto& [name, x] : set) {
        c.group += " " + name;
        c.label += " " + name + "=" + shortest(x);
    }
    for (const ExampleArg& arg : ex.args) {
        std::string text = arg.text;
        for (const auto& [name, x] : set)
            if (name == arg.name) text = sweep_list(arg) ? scaled_text(arg, x) : scaled_text(arg, 1.0, x);
        c.inputs.push_back(as_input(arg, text));
    }
    return c;
}

// The example with the named scalar inputs multiplied by the factors, the
// others as written: the ratios the example sets stay, and only the sizes
// move.
SweepCase scaled_sweep_case(const Example& ex, const std::vector<std::pair<std::string, double>>& factors) {
    SweepCase c{ex.key, ex.key + ":", ex.key + ":", {}};
    for (const auto& [name, f] : factors) {
        c.group += " " + name + "*";
        c.label += " " + name + "*" + shortest(f);
    }
    for (const ExampleArg& arg : ex.args) {
        std::string text = arg.text;
        for (const auto& [name, f] : factors)
            if (name == arg.name) text = scaled_text(arg, f);
        c.inputs.push_back(as_input(arg, text));
    }
    return c;
}

// Intermediates past the doubles while the answer is not: each set of the
// scalar inputs moved by one factor, the others left as written or moved by
// its reciprocal, so that a product or a square on the way passes 1e308 or
// falls below 1e-308 while quotients, and often the answer, stay in range
// (a square law of a huge device and a tiny overdrive, a capacitance from a
// tiny supply, a resonance whose lower edge drops below the doubles).
constexpr double kApartFactors[] = {1e150, 1e160, 1e-150, 1e-160};

std::vector<SweepCase> sets_apart(const Example& ex, const std::vector<std::string>& names) {
    std::vector<SweepCase> cases;
    const std::size_t n = names.size();
    for (std::size_t mask = 1; mask + 1 < (std::size_t{1} << n); ++mask)
        for (const double f : kApartFactors)
            for (const bool reciprocal : {false, true}) {
                std::vector<std::pair<std::string, double>> factors;
                for (std::size_t i = 0; i < n; ++i) {
                    if ((mask >> i) & 1)
                        factors.emplace_back(names[i], f);
                    else if (reciprocal)
                        factors.emplace_back(names[i], 1.0 / f);
                }
                cases.push_back(scaled_sweep_case(ex, factors));
            }
    return cases;
}

// Tiny and huge mixed at random over all the scalar inputs, a power of ten
// from 1e-307 to 1e307 in place of about half of them. The generator's raw
// words are used, so the cases are the same with every library.
std::vector<SweepCase> random_mixes(const Example& ex, const std::vector<std::string>& names, std::mt19937_64& gen) {
    std::vector<SweepCase> cases;
    for (int k = 0; k < 12; ++k) {
        std::vector<std::pair<std::string, double>> set;
        for (const std::string& n : names) {
            const std::uint64_t word = gen();
            if (word % 2 == 0) continue;
            const int exponent = static_cast<int>((word >> 8) % 615) - 307;
            set.emplace_back(n, std::pow(10.0, exponent));
        }
        if (!set.empty()) cases.push_back(sweep_case(ex, set));
    }
    return cases;
}

// The ends of the doubles and zero mixed at random over all the scalar
// inputs, in place of about half of them, 24 times.
std::vector<SweepCase> random_ends(const Example& ex, const std::vector<std::string>& names, std::mt19937_64& gen) {
    constexpr double kEnds[] = {0.0, 0x1p-1022, 1e-300, 1e300, 1.7976931348623157e308};
    std::vector<SweepCase> cases;
    for (int k = 0; k < 24; ++k) {
        std::vector<std::pair<std::string, double>> set;
        for (const std::string& n : names) {
            const std::uint64_t word = gen();
            if (word % 2 == 0) continue;
            set.emplace_back(n, kEnds[(word >> 8) % std::size(kEnds)]);
        }
        if (!set.empty()) cases.push_back(sweep_case(ex, set));
    }
    return cases;
}

std::vector<SweepCase> sweep_cases() {
    std::vector<SweepCase> cases;
    std::mt19937_64 gen(47);
    std::mt19937_64 ends(53);
    // Cases found by hand that the grid passes by, in the units of the examples.
    const std::multimap<std::string, std::vector<std::pair<std::string, double>>> chosen{
        {"max_power_transfer", {{"Vth", 1e-170}, {"Rth", 1e-300}}},
        {"current_divider", {{"I", 1e-87}, {"R1", 1e-110}, {"R2", 1e-283}}},
        {"delta_to_wye", {{"Rab", 1e-120}, {"Rbc", 1e308}, {"Rca", 1e308}}},
        {"delta_to_wye", {{"Rab", 1e288}, {"Rbc", 1e87}, {"Rca", 1}}},
        {"zener_regulator", {{"Vin", 9.90001485}, {"R", 0.15}, {"Vz", 9.9}, {"RL", 100000.00000000001}}},
        // A drop IR R, a bridge difference and a term of the diode's linear
        // loop that left the doubles in units chosen for the others.
        {"zener_regulator", {{"Vin", 1.7976931348623157e308}, {"R", 1e200}}},
        {"wheatstone_bridge", {{"Vs", 0x1p-1022}, {"R1", 1e-200}, {"R2", 1e-150}, {"R3", 3}, {"R4", 1e150}}},
        {"diode_circuit", {{"Vs", 1e300}, {"R", 1.7976931348623157e308}, {"Is", 1e300}, {"VT", 1e10}}},
        {"diode_circuit", {{"Vs", 1e160}, {"R", 1e160}, {"Is", 1.7976931348623157e308}, {"n", 1e150}}},
        // Is more than 2^2000 below Vs/R: the current and VD are in range.
        {"diode_circuit", {{"Vs", 1e300}, {"Is", 0x1p-1022}}},
        {"dc_motor", {{"V", 0}, {"R", 1e-300}, {"Kt", 0.3}, {"Ke", 1e308}, {"T", 0.005}, {"b", 1}}},
        {"series_rlc_step", {{"R", 1e5}, {"L", 3.3e-6}, {"C", 1.7976931348623157e302}, {"V", 10}, {"t", 0}}},
        {"mosfet_saturation", {{"kn", 0.45}, {"WL", 0.3}, {"VGS", 2e-300}, {"VTH", 1e-300}, {"VDS", 3.3}}},
        // Answers in range, or just below the doubles, whose intermediates
        // are not: a square of the overdrive, of the supply, of w0.
        {"mosfet_saturation", {{"kn", 1e5}, {"WL", 1e160}, {"VGS", 1e-160}, {"VTH", 1e-300}, {"VDS", 1e-160}}},
        {"power_factor_correction",
         {{"P", 1e-200}, {"V", 1e-160}, {"f", 1}, {"pf_initial", 0.7}, {"pf_target", 0.95}}},
        {"series_rlc_resonance", {{"R", 1e150}, {"L", 1}, {"C", 1e200}}},
        {"parallel_rlc_resonance", {{"R", 1e-150}, {"L", 1e200}, {"C", 1}}},
        {"difference_amplifier",
         {{"V1", 1e-160}, {"V2", -2.2250738585072014e-40}, {"R1", 1e-3}, {"R2", 1e-278}, {"R3", 1e305},
          {"R4", 4.7e9}}},
    };
    for (const vo::Capability& cap : model().procedures) {
        const auto ex = read_example(cap);
        EXPECT_TRUE(ex.has_value()) << cap.key << ": " << cap.structured_example;
        if (!ex) continue;
        std::vector<std::string> numbers;
        for (const ExampleArg& arg : ex->args) {
            if (sweep_scalar(arg)) numbers.push_back(arg.name);
            if (!sweep_scalar(arg) && !sweep_list(arg)) continue;
            for (const double edge : kEdges) cases.push_back(sweep_case(*ex, {{arg.name, edge}}));
        }
        for (std::size_t i = 0; i < numbers.size(); ++i)
            for (std::size_t j = i + 1; j < numbers.size(); ++j)
                for (const double x : kPairEdges)
                    for (const double y : kPairEdges)
                        cases.push_back(sweep_case(*ex, {{numbers[i], x}, {numbers[j], y}}));
        for (const std::string& tiny : numbers)
            for (const std::string& huge : numbers)
                for (const double x : kTinyEnds)
                    for (const double y : kHugeEnds)
                        if (tiny != huge) cases.push_back(sweep_case(*ex, {{tiny, x}, {huge, y}}));
        if (numbers.size() > 2) {
            // All together: one edge for all, and tiny and huge in turn.
            for (const double edge : kEdges) {
                std::vector<std::pair<std::string, double>> same, turns;
                for (std::size_t i = 0; i < numbers.size(); ++i) {
                    same.emplace_back(numbers[i], edge);
                    turns.emplace_back(numbers[i], i % 2 == 0 ? edge : 1.0 / edge);
                }
                cases.push_back(sweep_case(*ex, same));
                cases.push_back(sweep_case(*ex, turns));
            }
        }
        for (SweepCase& c : sets_apart(*ex, numbers)) cases.push_back(std::move(c));
        for (SweepCase& c : random_mixes(*ex, numbers, gen)) cases.push_back(std::move(c));
        for (SweepCase& c : random_ends(*ex, numbers, ends)) cases.push_back(std::move(c));
        const auto [from, to] = chosen.equal_range(cap.key);
        for (auto it = from; it != to; ++it) cases.push_back(sweep_case(*ex, it->second));
    }
    return cases;
}

// ---------------------------------------------------------------- exact values

// The SI values of the numeric inputs as MPFR numbers.
struct ExactInputs {
    std::map<std::string, Big> in;
    const Big& operator[](const std::string& name) const { return in.at(name); }
};

Big sweep_sqrt(const Big& x) { return x.map(mpfr_sqrt); }
Big sweep_pi() {
    Big r;
    mpfr_const_pi(r.get(), MPFR_RNDN);
    return r;
}

// The capacitor voltage and the loop current of a series RLC circuit at
// rest, t after a step V, by the closed form of its damping regime (within
// 1e-9 of critical damping counts as critical, as the capability defines it).
// Just after the step, or heavily overdamped, the closed forms take small
// differences of numbers near 1: each is worked at more bits until two runs
// agree to 1e-30, or 16384 bits are reached.
// Working numbers of a given precision, freed together.
class Scratch {
public:
    Scratch(mpfr_prec_t bits, std::size_t count) : x_(count) {
        for (mpfr_t& x : x_) mpfr_init2(x, bits);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        for (mpfr_t& x : x_) mpfr_clear(x);
    }
    mpfr_ptr operator[](std::size_t k) { return x_[k]; }

private:
    std::vector<mpfr_t> x_;
};

std::pair<Big, Big> rlc_step_at(const Big& R_in, const Big& L_in, const Big& C_in, const Big& V_in, const Big& t_in,
                                mpfr_prec_t bits) {
    const mpfr_rnd_t n = MPFR_RNDN;
    Scratch w(bits, 25);
    mpfr_ptr R = w[0], L = w[1], C = w[2], V = w[3], t = w[4], alpha = w[5], w0_sq = w[6], w0 = w[7], zeta = w[8];
    mpfr_ptr share = w[9], current = w[10], a = w[11], b = w[12], c = w[13], d = w[14], e = w[15];
    mpfr_set(R, R_in.get(), n);
    mpfr_set(L, L_in.get(), n);
    mpfr_set(C, C_in.get(), n);
    mpfr_set(V, V_in.get(), n);
    mpfr_set(t, t_in.get(), n);
    mpfr_div(alpha, R, L, n);
    mpfr_div_2ui(alpha, alpha, 1, n);
    mpfr_mul(w0_sq, L, C, n);
    mpfr_ui_div(w0_sq, 1, w0_sq, n);
    mpfr_sqrt(w0, w0_sq, n);
    mpfr_div(zeta, alpha, w0, n);
    mpfr_sub_ui(a, zeta, 1, n);
    const bool critical = mpfr_cmpabs(a, Big(1e-9).get()) <= 0;
    if (critical) {
        // 1 - (1 + alpha t) e^(-alpha t), and (V / L) t e^(-alpha t).
        mpfr_mul(a, alpha, t, n);
        mpfr_neg(b, a, n);
        mpfr_expm1(c, b, n);  // e^(-at) - 1
        mpfr_exp(e, b, n);
        mpfr_mul(d, a, e, n);
        mpfr_add(share, c, d, n);
        mpfr_neg(share, share, n);
        mpfr_div(current, V, L, n);
        mpfr_mul(current, current, t, n);
        mpfr_mul(current, current, e, n);
    } else if (mpfr_cmp(zeta, Big(1.0).get()) < 0) {
        // 1 - e^(-alpha t) (cos wd t + alpha / wd sin wd t), and
        // V / (wd L) e^(-alpha t) sin wd t.
        mpfr_ptr wd = w[16], phase = w[17], sine = w[18], cosine = w[19], decay = w[20];
        mpfr_sqr(a, alpha, n);
        mpfr_sub(wd, w0_sq, a, n);
        mpfr_sqrt(wd, wd, n);
        mpfr_mul(phase, wd, t, n);
        mpfr_sin_cos(sine, cosine, phase, n);
        mpfr_mul(a, alpha, t, n);
        mpfr_neg(a, a, n);
        mpfr_exp(decay, a, n);
        mpfr_div(b, alpha, wd, n);
        mpfr_mul(b, b, sine, n);
        mpfr_add(b, b, cosine, n);
        mpfr_mul(b, b, decay, n);
        mpfr_ui_sub(share, 1, b, n);
        mpfr_mul(current, wd, L, n);
        mpfr_div(current, V, current, n);
        mpfr_mul(current, current, decay, n);
        mpfr_mul(current, current, sine, n);
    } else {
        // Roots s1 = -w0^2 / (alpha + s) and s2 = -alpha - s, s the root of
        // alpha^2 - w0^2; (s2 (e^(s1 t) - 1) - s1 (e^(s2 t) - 1)) / (s1 - s2),
        // and V / (L (s1 - s2)) (e^(s1 t) - e^(s2 t)).
        mpfr_ptr s = w[16], s1 = w[17], s2 = w[18], e1 = w[19], e2 = w[20], spread = w[21];
        mpfr_sqr(a, alpha, n);
        mpfr_sub(s, a, w0_sq, n);
        mpfr_sqrt(s, s, n);
        mpfr_add(a, alpha, s, n);
        mpfr_div(s1, w0_sq, a, n);
        mpfr_neg(s1, s1, n);
        mpfr_neg(s2, a, n);
        mpfr_mul(a, s1, t, n);
        mpfr_expm1(e1, a, n);
        mpfr_mul(b, s2, t, n);
        mpfr_expm1(e2, b, n);
        mpfr_sub(spread, s1, s2, n);
        mpfr_mul(c, s2, e1, n);
        mpfr_mul(d, s1, e2, n);
        mpfr_sub(share, c, d, n);
        mpfr_div(share, share, spread, n);
        mpfr_sub(e, e1, e2, n);
        mpfr_mul(current, L, spread, n);
        mpfr_div(current, V, current, n);
        mpfr_mul(current, current, e, n);
    }
    mpfr_mul(share, share, V, n);
    Big vC, i;
    mpfr_set(vC.get(), share, n);
    mpfr_set(i.get(), current, n);
    return {vC, i};
}

bool agree(const Big& x, const Big& y) {
    if (mpfr_equal_p(x.get(), y.get())) return true;
    const Big gap = x - y;
    Big size(1e-30);
    mpfr_mul(size.get(), size.get(), x.get(), MPFR_RNDN);
    return mpfr_cmpabs(gap.get(), size.get()) <= 0;
}

std::pair<Big, Big> rlc_step_exact(const Big& R, const Big& L, const Big& C, const Big& V, const Big& t) {
    std::pair<Big, Big> last = rlc_step_at(R, L, C, V, t, 256);
    for (mpfr_prec_t bits = 512; bits <= 16384; bits *= 2) {
        std::pair<Big, Big> next = rlc_step_at(R, L, C, V, t, bits);
        const bool settled = agree(next.first, last.first) && agree(next.second, last.second);
        last = next;
        if (settled) break;
    }
    return last;
}

// The typed phase difference in degrees, exactly, and its cosine and sine.
std::pair<Big, Big> cosine_sine_of_degrees(const Big& degrees) {
    const Big angle = degrees * sweep_pi() / Big(180.0);
    return {angle.map(mpfr_cos), angle.map(mpfr_sin)};
}

using ExactForm = std::function<std::map<std::string, Big>(const ExactInputs&)>;

// The outputs with a closed form that is a product or quotient of the
// inputs: each is 0 exactly when a factor is, so a solved 0 in their place
// is right only then.
const std::map<std::string, ExactForm>& exact_forms() {
    static const std::map<std::string, ExactForm> forms{
        {"voltage_divider",
         [](const ExactInputs& g) {
             const Big sum = g["R1"] + g["R2"];
             return std::map<std::string, Big>{{"Vout", g["Vin"] * g["R2"] / sum}, {"I", g["Vin"] / sum}};
         }},
        {"current_divider",
         [](const ExactInputs& g) {
             const Big sum = g["R1"] + g["R2"];
             return std::map<std::string, Big>{{"I1", g["I"] * g["R2"] / sum}, {"I2", g["I"] * g["R1"] / sum}};
         }},
        {"delta_to_wye",
         [](const ExactInputs& g) {
             const Big S = g["Rab"] + g["Rbc"] + g["Rca"];
             return std::map<std::string, Big>{
                 {"Ra", g["Rab"] * g["Rca"] / S}, {"Rb", g["Rab"] * g["Rbc"] / S}, {"Rc", g["Rbc"] * g["Rca"] / S}};
         }},
        {"wye_to_delta",
         [](const ExactInputs& g) {
             const Big s = g["Ra"] * g["Rb"] + g["Rb"] * g["Rc"] + g["Rc"] * g["Ra"];
             return std::map<std::string, Big>{{"Rab", s / g["Rc"]}, {"Rbc", s / g["Ra"]}, {"Rca", s / g["Rb"]}};
         }},
        {"wheatstone_bridge",
         [](const ExactInputs& g) { return std::map<std::string, Big>{{"R4_balance", g["R2"] * g["R3"] / g["R1"]}}; }},
        {"max_power_transfer",
         [](const ExactInputs& g) {
             return std::map<std::string, Big>{{"RL", g["Rth"]}, {"Pmax", g["Vth"] * g["Vth"] / (Big(4) * g["Rth"])}};
         }},
        {"inductor_energy",
         [](const ExactInputs& g) {
             return std::map<std::string, Big>{{"energy", Big(0.5) * g["L"] * g["I"] * g["I"]},
                                               {"flux_linkage", g["L"] * g["I"]}};
         }},
        {"transformer",
         [](const ExactInputs& g) {
             const Big n = g["Np"] / g["Ns"];
             const Big Vs = g["Vp"] / n;
             return std::map<std::string, Big>{{"Vs", Vs}, {"Is", Vs / g["RL"]}, {"Ip", Vs / g["RL"] / n},
                                               {"Rin", g["RL"] * n * n}, {"turns_ratio", n}};
         }},
        {"rc_filter",
         [](const ExactInputs& g) {
             const Big fc = Big(1) / (Big(2) * sweep_pi() * g["R"] * g["C"]);
             const Big x = g["f"] / fc;
             return std::map<std::string, Big>{{"fc", fc}, {"gain", Big(1) / sweep_sqrt(Big(1) + x * x)}};
         }},
        {"series_rlc_resonance",
         [](const ExactInputs& g) {
             const Big w0 = Big(1) / sweep_sqrt(g["L"] * g["C"]);
             return std::map<std::string, Big>{{"f0", w0 / (Big(2) * sweep_pi())},
                                               {"Q", w0 * g["L"] / g["R"]},
                                               {"bandwidth", g["R"] / g["L"] / (Big(2) * sweep_pi())}};
         }},
        {"parallel_rlc_resonance",
         [](const ExactInputs& g) {
             const Big w0 = Big(1) / sweep_sqrt(g["L"] * g["C"]);
             return std::map<std::string, Big>{{"f0", w0 / (Big(2) * sweep_pi())},
                                               {"Q", w0 * g["R"] * g["C"]},
                                               {"bandwidth", Big(1) / (g["R"] * g["C"]) / (Big(2) * sweep_pi())}};
         }},
        {"series_rlc_impedance",
         [](const ExactInputs& g) {
             const Big w = Big(2) * sweep_pi() * g["f"];
             return std::map<std::string, Big>{{"XL", w * g["L"]}, {"XC", Big(1) / (w * g["C"])}, {"real", g["R"]}};
         }},
        {"parallel_rlc_impedance",
         [](const ExactInputs& g) {
             const Big w = Big(2) * sweep_pi() * g["f"];
             return std::map<std::string, Big>{{"XL", w * g["L"]}, {"XC", Big(1) / (w * g["C"])}};
         }},
        {"series_rlc_step",
         [](const ExactInputs& g) {
             const auto [vC, i] = rlc_step_exact(g["R"], g["L"], g["C"], g["V"], g["t"]);
             return std::map<std::string, Big>{{"alpha", g["R"] / (Big(2) * g["L"])},
                                               {"omega0", Big(1) / sweep_sqrt(g["L"] * g["C"])},
                                               {"vC", vC},
                                               {"i", i},
                                               {"i_mA", Big(1000) * i}};
         }},
        {"complex_power",
         [](const ExactInputs& g) {
             const Big S = g["V"] * g["I"];
             const auto [cosine, sine] = cosine_sine_of_degrees(g["V_phase"] - g["I_phase"]);
             return std::map<std::string, Big>{
                 {"P", S * cosine}, {"Q", S * sine}, {"S", S}, {"power_factor", cosine}};
         }},
        {"inverting_amplifier",
         [](const ExactInputs& g) {
             const Big gain = -(g["Rf"] / g["Rin"]);
             return std::map<std::string, Big>{{"gain", gain}, {"Vout", gain * g["Vin"]}};
         }},
        {"opamp_integrator",
         [](const ExactInputs& g) { return std::map<std::string, Big>{{"slope", -(g["Vin"] / (g["R"] * g["C"]))}}; }},
        {"noninverting_amplifier",
         [](const ExactInputs& g) {
             const Big gain = Big(1) + g["Rf"] / g["Rg"];
             return std::map<std::string, Big>{{"gain", gain}, {"Vout", gain * g["Vin"]}};
         }},
        {"difference_amplifier",
         [](const ExactInputs& g) {
             const Big inverting = -(g["R2"] / g["R1"]);
             const Big noninverting = g["R4"] / (g["R3"] + g["R4"]) * (Big(1) + g["R2"] / g["R1"]);
             return std::map<std::string, Big>{{"gain_inverting", inverting},
                                               {"gain_noninverting", noninverting},
                                               {"Vout", noninverting * g["V2"] + inverting * g["V1"]}};
         }},
        {"first_order_transient",
         [](const ExactInputs& g) {
             const Big decay = (-(g["t"] / g["tau"])).map(mpfr_exp);
             return std::map<std::string, Big>{{"v", g["Vf"] + (g["V0"] - g["Vf"]) * decay},
                                               {"fraction_complete", Big(1) - decay}};
         }},
        {"first_order_time_to_value",
         [](const ExactInputs& g) {
             const Big time_constants = ((g["Vf"] - g["V0"]) / (g["Vf"] - g["v"])).map(mpfr_log);
             return std::map<std::string, Big>{{"time_constants", time_constants}, {"t", g["tau"] * time_constants}};
         }},
        {"second_order_step",
         [](const ExactInputs& g) {
             const Big root = sweep_sqrt(Big(1) - g["zeta"] * g["zeta"]);
             const Big overshoot = (-(sweep_pi() * g["zeta"] / root)).map(mpfr_exp);
             return std::map<std::string, Big>{{"overshoot", overshoot},
                                               {"percent_overshoot", Big(100) * overshoot},
                                               {"peak_time", sweep_pi() / (g["wn"] * root)},
                                               {"damped_frequency", g["wn"] * root}};
         }},
        {"power_factor_correction",
         [](const ExactInputs& g) {
             const auto tangent = [](const Big& pf) { return sweep_sqrt(Big(1) - pf * pf) / pf; };
             const Big Q1 = g["P"] * tangent(g["pf_initial"]);
             const Big Q2 = g["P"] * tangent(g["pf_target"]);
             const Big C = (Q1 - Q2) / (Big(2) * sweep_pi() * g["f"] * g["V"] * g["V"]);
             return std::map<std::string, Big>{{"Q_initial", Q1}, {"Q_final", Q2}, {"Qc", Q1 - Q2},
                                               {"C", C}, {"C_uF", Big(1e6) * C}};
         }},
        {"lead_compensator",
         [](const ExactInputs& g) {
             const Big share = (g["p"] - g["z"]) / (g["p"] + g["z"]);
             return std::map<std::string, Big>{{"phase_max_deg", share.map(mpfr_asin) * Big(180) / sweep_pi()},
                                               {"w_max", sweep_sqrt(g["z"] * g["p"])}};
         }},
        {"zener_regulator",
         [](const ExactInputs& g) {
             const Big IZ = (g["RL"] * (g["Vin"] - g["Vz"]) - g["R"] * g["Vz"]) / (g["R"] * g["RL"]);
             return std::map<std::string, Big>{{"IR", (g["Vin"] - g["Vz"]) / g["R"]},
                                               {"IL", g["Vz"] / g["RL"]},
                                               {"IZ", IZ},
                                               {"IZ_mA", Big(1000) * IZ},
                                               {"PZ", g["Vz"] * IZ}};
         }},
        {"mosfet_saturation",
         [](const ExactInputs& g) {
             const Big VOV = g["VGS"] - g["VTH"];
             const Big ID = g["kn"] * g["WL"] * VOV * VOV / Big(2);
             return std::map<std::string, Big>{
                 {"VOV", VOV}, {"ID", ID}, {"ID_mA", Big(1000) * ID}, {"gm", g["kn"] * g["WL"] * VOV}};
         }},
        {"dc_motor",
         [](const ExactInputs& g) {
             const Big damping = g["Kt"] * g["Ke"] + g["R"] * g["b"];
             const Big speed = (g["Kt"] * g["V"] - g["R"] * g["T"]) / damping;
             const Big current = (g["Ke"] * g["T"] + g["b"] * g["V"]) / damping;
             return std::map<std::string, Big>{{"speed", speed},
                                               {"rpm", speed * Big(30) / sweep_pi()},
                                               {"current", current},
                                               {"input_power", g["V"] * current},
                                               {"output_power", g["T"] * speed}};
         }},
    };
    return forms;
}

// The inputs of a request as the procedures read them: each number's
// shortest decimal, in SI units, as an exact fraction.
std::map<std::string, mpq_class> typed_si(const vo::Response& r);

using RationalForm = std::function<std::map<std::string, mpq_class>(const std::map<std::string, mpq_class>&)>;

// The outputs whose closed form is rational in the inputs and cancels so far
// that no float of fixed precision keeps it: a collector-emitter voltage of
// 1e151 V less 1e151 V is worked out exactly.
const std::map<std::string, RationalForm>& rational_forms() {
    static const std::map<std::string, RationalForm> forms{
        {"bjt_divider_bias",
         [](const std::map<std::string, mpq_class>& g) {
             const mpq_class sum = g.at("R1") + g.at("R2");
             const mpq_class drive = g.at("VCC") * g.at("R2") / sum - g.at("VBE");
             const mpq_class beta1 = g.at("beta") + 1;
             const mpq_class IB = drive / (g.at("R1") * g.at("R2") / sum + beta1 * g.at("RE"));
             const mpq_class IC = g.at("beta") * IB;
             const mpq_class VE = beta1 * IB * g.at("RE");
             const mpq_class VC = g.at("VCC") - IC * g.at("RC");
             return std::map<std::string, mpq_class>{{"IB", IB}, {"IC", IC}, {"IC_mA", 1000 * IC},
                                                     {"IE", beta1 * IB}, {"VE", VE}, {"VB", VE + g.at("VBE")},
                                                     {"VC", VC}, {"VCE", VC - VE}};
         }},
    };
    return forms;
}

// The exact outputs of a response by its rational or its MPFR form; empty
// when there is neither, or an optional input was left out.
std::map<std::string, Big> exact_outputs(const std::string& key, const vo::Response& r);

// The decimal a user typed for x, its shortest spelling, as the procedures
// read it: 0.1 as one tenth, not as the binary fraction of its double.
Big typed_big(double x) {
    Big r;
    mpfr_set_str(r.get(), shortest(x).c_str(), 10, MPFR_RNDN);
    return r;
}

// The first output solved as 0 whose exact value is not 0, or solved more
// than 1e-9 away from an exact value in the normal range, described; empty
// when there is none. The exact values are those of the decimals typed.
std::map<std::string, Big> exact_outputs(const std::string& key, const vo::Response& r) {
    std::map<std::string, Big> exact;
    try {
        if (const auto rational = rational_forms().find(key); rational != rational_forms().end()) {
            for (const auto& [name, q] : rational->second(typed_si(r))) {
                Big b;
                mpfr_set_q(b.get(), q.get_mpq_t(), MPFR_RNDN);
                exact.emplace(name, b);
            }
            return exact;
        }
        const auto form = exact_forms().find(key);
        if (form == exact_forms().end()) return {};
        ExactInputs g;
        for (const auto& [name, x] : r.si) g.in.emplace(name, typed_big(x));
        return form->second(g);
    } catch (const std::out_of_range&) {
        return {};  // an optional input left out
    }
}

std::string false_value(const std::string& key, const vo::Response& r) {
    const std::map<std::string, Big> exact = exact_outputs(key, r);
    for (const vo::OutputValue& v : r.values) {
        const auto e = exact.find(v.name);
        if (e == exact.end() || !v.value.is_number()) continue;
        const double x = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
        char exact_text[40];
        mpfr_snprintf(exact_text, sizeof exact_text, "%.6Rg", e->second.get());
        if (x == 0.0 && mpfr_zero_p(e->second.get()) == 0) return "zero: " + v.name + " = 0, exactly " + exact_text;
        const double want = e->second.to_double();
        const bool normal = std::isfinite(want) && std::fabs(want) >= 0x1p-1022;
        if (normal && !(std::fabs(x - want) <= 1e-9 * std::fabs(want)))
            return "value: " + v.name + " = " + shortest(x) + ", exactly " + exact_text;
    }
    return {};
}

// The built-in model's capability of this key, or null.
const vo::Capability* capability_of(const std::string& key) {
    for (const vo::Capability& c : model().procedures)
        if (c.key == key) return &c;
    return nullptr;
}

// A capability's worked example as a sweep case, and its response, which
// must be SOLVED.
void solve_worked_example(const std::string& key, SweepCase& c, vo::Response& r) {
    const vo::Capability* cap = capability_of(key);
    ASSERT_NE(cap, nullptr) << key;
    const auto ex = read_example(*cap);
    ASSERT_TRUE(ex.has_value()) << key;
    c = sweep_case(*ex, {});
    r = vo::engine_compute(model(), key, c.inputs, std::nullopt);
    ASSERT_EQ(r.outcome, vo::outcome::kSolved) << key;
}

// A refusal of an output below the normal doubles names an output, and one
// whose exact value, where it has one, lies below them (or within a rounding
// of their edge): described when it does not, empty otherwise.
std::string below_refusal_fault(const std::string& key, const vo::Response& r) {
    const std::string marker = " is below the smallest normal double";
    const std::size_t at = r.message.find(marker);
    if (r.outcome != vo::outcome::kOutOfScope || at == std::string::npos) return {};
    const std::size_t from = r.message.rfind(": ", at);
    if (from == std::string::npos) return {};
    const std::string named = r.message.substr(from + 2, at - from - 2);
    const vo::Capability* cap = capability_of(key);
    bool an_output = false;
    for (const vo::OutputSpec& o : cap->outputs) an_output = an_output || o.symbol == named;
    // A refusal that names something else (an input, a step) is the
    // procedure's own words, checked elsewhere.
    if (!an_output) return {};
    const auto exact = exact_outputs(key, r);
    const auto e = exact.find(named);
    if (e == exact.end()) return {};
    const double want = e->second.to_double();
    if (std::fabs(want) < 0x1p-1022 * (1 + 1e-9)) return {};
    char exact_text[40];
    mpfr_snprintf(exact_text, sizeof exact_text, "%.6Rg", e->second.get());
    return named + " refused as below the doubles, exactly " + exact_text;
}

// What is wrong with a response, by kind: "failed check", "internal error",
// "internal text", "unexplained refusal", "false zero", "false value"; empty
// when nothing is.
std::pair<std::string, std::string> sweep_fault(const SweepCase& c, const vo::Response& r) {
    if (r.outcome == vo::outcome::kInternalError && r.message.find("did not pass the checks") != std::string::npos)
        return {"failed check", r.message};
    const std::string fault = fault_of(r);
    if (!fault.empty()) return {fault.substr(0, fault.find(':')), fault};
    if (r.outcome == vo::outcome::kSolved) {
        const std::string wrong = false_value(c.key, r);
        if (!wrong.empty()) return {"false " + wrong.substr(0, wrong.find(':')), wrong.substr(wrong.find(':') + 2)};
    }
    const std::string below = below_refusal_fault(c.key, r);
    if (!below.empty()) return {"false refusal", below};
    return {};
}

// Faults the sweep still finds, each by the inputs it sets and the kind of
// fault, with the reason; all are being fixed. Each is still checked to be
// what it is: a case of the group shows that fault, and no other.
struct SweepKnownFault {
    const char* group;
    const char* kind;
    const char* reason;
};

// None at present.
const std::vector<SweepKnownFault> kKnownFaults = {};

const SweepKnownFault* sweep_known_fault(const std::string& group, const std::string& kind) {
    for (const SweepKnownFault& k : kKnownFaults)
        if (group == k.group && kind == k.kind) return &k;
    return nullptr;
}

TEST(FloatEdgeSweep, AnsweredOrRefusedInWordsNeverAFalseZero) {
    const std::vector<SweepCase> cases = sweep_cases();
    EXPECT_GT(cases.size(), 4000u);
    std::vector<std::string> failures;
    std::map<std::string, std::pair<int, std::string>> known_seen;  // group and kind -> count, an example
    for (const SweepCase& c : cases) {
        const vo::Response r = vo::engine_compute(model(), c.key, c.inputs, std::nullopt);
        const auto [kind, fault] = sweep_fault(c, r);
        if (kind.empty()) continue;
        if (sweep_known_fault(c.group, kind) != nullptr) {
            auto& seen = known_seen[c.group + " / " + kind];
            if (seen.first++ == 0) seen.second = c.label + " -> " + fault;
            continue;
        }
        failures.push_back(c.label + " -> " + kind + ": " + fault);
    }
    for (const SweepKnownFault& k : kKnownFaults) {
        const auto seen = known_seen.find(std::string(k.group) + " / " + k.kind);
        if (seen == known_seen.end()) {
            ADD_FAILURE() << "known fault no longer seen, remove it from the table: " << k.group << " / " << k.kind;
            continue;
        }
        std::printf("[ KNOWN    ] %s / %s (%d cases; %s): %s\n", k.group, k.kind, seen->second.first, k.reason,
                    seen->second.second.c_str());
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The RLC step's worked example with L, C and t times one factor from
// 1e-300 to 1e300, a change of the unit of time: vC, i and zeta stay as they
// are and alpha and omega0 are divided by the factor, so every answer is in
// range while the squares of the rates are not. Over the four regimes, early
// and late, each is answered within 1e-9 of its exact value in MPFR.
TEST(FloatEdgeSweep, SeriesRlcStepInAnyUnitOfTime) {
    const vo::Capability* cap = capability_of("series_rlc_step");
    ASSERT_NE(cap, nullptr);
    const auto ex = read_example(*cap);
    ASSERT_TRUE(ex.has_value());
    // Under, critically, over and heavily over damped.
    const double resistances[] = {10.0, 63.245553203367585, 100.0, 1e5};
    const double times[] = {1e-6, 0.005, 0.05, 1.0};
    const double factors[] = {1e-300, 1e-200, 1e-100, 1e-10, 1.0, 1e10, 1e100, 1e200, 1e300};
    int cases = 0;
    int wrong = 0;
    for (const double R : resistances)
        for (const double t : times)
            for (const double s : factors) {
                ++cases;
                const SweepCase c = sweep_case(*ex, {{"R", R}, {"L", 0.1 * s}, {"C", 1e-4 * s}, {"t", t * s}});
                const vo::Response r = vo::engine_compute(model(), c.key, c.inputs, std::nullopt);
                std::string fault = r.outcome == vo::outcome::kSolved ? false_value(c.key, r) : r.message;
                if (fault.empty() && exact_outputs(c.key, r).count("vC") == 0) fault = "no exact value";
                if (fault.empty()) continue;
                ADD_FAILURE() << c.label << " -> " << fault;
                ++wrong;
            }
    EXPECT_EQ(cases, 144);
    EXPECT_EQ(wrong, 0);
}

// The exact forms find a false zero and a false value: an output set to 0,
// or moved by 1e-8 of itself, is found, and a right answer is not.
TEST(FloatEdgeSweep, AFalseZeroIsFound) {
    std::vector<std::string> keys;
    for (const auto& [key, form] : exact_forms()) keys.push_back(key);
    for (const auto& [key, form] : rational_forms()) keys.push_back(key);
    for (const std::string& key : keys) {
        SweepCase c;
        vo::Response r;
        ASSERT_NO_FATAL_FAILURE(solve_worked_example(key, c, r));
        EXPECT_EQ(sweep_fault(c, r).first, "") << key;
        for (const auto& [name, exact] : exact_outputs(key, r)) {
            vo::Response wrong = vo::response_clone(r);
            bool found = false;
            for (vo::OutputValue& v : wrong.values)
                if (v.name == name) {
                    v.value = vo::Json::number(0.0);
                    found = true;
                }
            EXPECT_TRUE(found) << key << " " << name;
            EXPECT_EQ(sweep_fault(c, wrong).first, "false zero") << key << " " << name;
            for (vo::OutputValue& v : wrong.values)
                if (v.name == name) v.value = vo::Json::number(exact.to_double() * (1 + 1e-8));
            EXPECT_EQ(sweep_fault(c, wrong).first, "false value") << key << " " << name;
        }
    }
}

// ---------------------------------------------------------------- edges

// The decimal text as an exact fraction: "-1.25e-3" is -1/800.
mpq_class decimal_fraction(const std::string& text) {
    const std::size_t e = text.find_first_of("eE");
    std::string digits = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    const std::size_t dot = digits.find('.');
    if (dot != std::string::npos) {
        exponent -= static_cast<int>(digits.size() - dot - 1);
        digits.erase(dot, 1);
    }
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (negative) digits.insert(0, "-");
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(exponent)));
    mpq_class q{mpz_class(digits, 10)};
    if (exponent >= 0) return q * ten;
    q /= ten;
    q.canonicalize();
    return q;
}

// The decimal one unit of its 17th significant digit above (step 1) or
// below (step -1) the short decimal typed, written out: 18 gives
// 18000000000000001e-15 and 17999999999999999e-15.
std::string seventeenth_digit_off(const std::string& typed, int step) {
    std::string digits = typed;
    int exponent = 0;
    const std::size_t dot = digits.find('.');
    if (dot != std::string::npos) {
        exponent -= static_cast<int>(digits.size() - dot - 1);
        digits.erase(dot, 1);
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    mpz_class mantissa(digits, 10);
    const mpz_class ten_16("10000000000000000");
    while (abs(mantissa) < ten_16) {
        mantissa *= 10;
        --exponent;
    }
    mantissa += step;
    return mantissa.get_str() + "e" + std::to_string(exponent);
}

std::map<std::string, mpq_class> typed_si(const vo::Response& r) {
    std::map<std::string, mpq_class> in;
    for (const auto& [name, x] : r.si) in.emplace(name, decimal_fraction(shortest(x)));
    return in;
}

// A decision of a capability at one of its edges: the inputs set there (in
// the units of the worked example), and the answer the decimals typed call
// for: the words of the refusal, or "" for an answer; or, for a decision
// that is an output, what is wrong with the answer.
struct DecisionEdge {
    std::string key;
    std::vector<std::pair<std::string, std::string>> at;
    std::function<std::string(const std::map<std::string, mpq_class>&)> region;
    std::function<std::string(const vo::Response&)> answer_fault = nullptr;
};

std::string zener_region(const std::map<std::string, mpq_class>& g) {
    const mpq_class surplus = g.at("Vin") * g.at("RL") - g.at("Vz") * (g.at("R") + g.at("RL"));
    // Exactly 0 is the edge, where the Zener would carry no current.
    if (surplus == 0) return "would be exactly Vz";
    return surplus > 0 ? "" : "would not reach Vz";
}

std::string mosfet_region(const std::map<std::string, mpq_class>& g) {
    const mpq_class VOV = g.at("VGS") - g.at("VTH");
    if (VOV <= 0) return "the transistor is off";
    return g.at("VDS") < VOV ? "triode region" : "";
}

std::string bjt_region(const std::map<std::string, mpq_class>& g) {
    const mpq_class sum = g.at("R1") + g.at("R2");
    const mpq_class drive = g.at("VCC") * g.at("R2") / sum - g.at("VBE");
    if (drive <= 0) return "cut off";
    const mpq_class RTH = g.at("R1") * g.at("R2") / sum;
    const mpq_class IB = drive / (RTH + (g.at("beta") + 1) * g.at("RE"));
    const mpq_class VCE = g.at("VCC") - g.at("beta") * IB * g.at("RC") - (g.at("beta") + 1) * IB * g.at("RE");
    return VCE < mpq_class(1, 5) ? "saturated" : "";
}

std::string reach_region(const std::map<std::string, mpq_class>& g) {
    const mpq_class &V0 = g.at("V0"), &Vf = g.at("Vf"), &v = g.at("v");
    if (V0 == Vf) return "nothing changes";
    const bool between = (V0 <= v && v < Vf) || (Vf < v && v <= V0);
    return between ? "" : "never reached";
}

std::string adc_region(const std::map<std::string, mpq_class>& g) {
    return g.at("Vin") < 0 || g.at("Vref") < g.at("Vin") ? "between 0 and Vref" : "";
}

// The code against floor(Vin 2^bits / Vref) on the decimals typed, the top
// code at Vref itself; the binary code shows the bits.
std::string adc_fault(const vo::Response& r) {
    const auto g = typed_si(r);
    unsigned long bits = 0;
    for (const vo::OutputValue& v : r.values)
        if (v.name == "binary" && v.value.is_string()) bits = v.value.as_string().size();
    mpz_class levels;
    mpz_ui_pow_ui(levels.get_mpz_t(), 2, bits);
    const mpq_class share = g.at("Vin") * levels / g.at("Vref");
    mpz_class code = share.get_num() / share.get_den();
    if (code == levels) code -= 1;
    for (const vo::OutputValue& v : r.values)
        if (v.name == "code" && v.value.is_number() &&
            std::strtod(std::string(v.value.number_text()).c_str(), nullptr) != code.get_d())
            return "code " + std::string(v.value.number_text()) + ", for the decimals typed " + code.get_str();
    return {};
}

std::string pf_region(const std::map<std::string, mpq_class>& g) {
    if (g.at("pf_initial") > 1 || g.at("pf_target") > 1) return "between 0 and 1";
    return g.at("pf_target") <= g.at("pf_initial") ? "higher than the present one" : "";
}

std::string lead_region(const std::map<std::string, mpq_class>& g) {
    return g.at("z") < g.at("p") ? "" : "zero below its pole";
}

// The balance the bridge reports against the arms as typed.
std::string bridge_fault(const vo::Response& r) {
    const auto g = typed_si(r);
    const bool balanced = g.at("R1") * g.at("R4") == g.at("R2") * g.at("R3");
    for (const vo::OutputValue& v : r.values)
        if (v.name == "balanced" && v.value.is_bool() && v.value.as_bool() != balanced)
            return std::string("balanced is ") + (balanced ? "false" : "true") + " for the arms typed";
    return {};
}

const std::vector<DecisionEdge>& decision_edges() {
    static const std::vector<DecisionEdge> edges{
        {"zener_regulator", {{"Vin", "18"}, {"R", "1000"}, {"Vz", "12"}, {"RL", "2000"}}, zener_region},
        {"zener_regulator", {{"Vin", "0.45"}, {"R", "0.1"}, {"Vz", "0.3"}, {"RL", "0.2"}}, zener_region},
        {"mosfet_saturation", {{"VGS", "0.7"}, {"VTH", "0.7"}, {"VDS", "5"}}, mosfet_region},
        {"mosfet_saturation", {{"VGS", "2"}, {"VTH", "0.7"}, {"VDS", "1.3"}}, mosfet_region},
        {"mosfet_saturation", {{"VGS", "0.3"}, {"VTH", "0.1"}, {"VDS", "0.2"}}, mosfet_region},
        {"bjt_divider_bias", {{"VCC", "10"}, {"R1", "9000"}, {"R2", "1000"}, {"VBE", "1"}}, bjt_region},
        {"bjt_divider_bias",
         {{"VCC", "10"}, {"R1", "9000"}, {"R2", "1000"}, {"RC", "4795"}, {"RE", "100"}, {"beta", "20"}, {"VBE", "0.7"}},
         bjt_region},
        {"first_order_time_to_value", {{"V0", "1"}, {"Vf", "10"}, {"v", "1"}}, reach_region},
        {"first_order_time_to_value", {{"V0", "1"}, {"Vf", "10"}, {"v", "10"}}, reach_region},
        {"first_order_time_to_value", {{"V0", "10"}, {"Vf", "10"}, {"v", "5"}}, reach_region},
        {"first_order_time_to_value", {{"V0", "0.3"}, {"Vf", "0.1"}, {"v", "0.1"}}, reach_region},
        {"adc_conversion", {{"Vin", "2.56"}, {"Vref", "2.56"}}, adc_region, adc_fault},
        {"adc_conversion", {{"Vin", "1.21"}, {"Vref", "2.56"}}, adc_region, adc_fault},
        {"adc_conversion", {{"Vin", "0.3"}, {"Vref", "5.12"}}, adc_region, adc_fault},
        {"wheatstone_bridge", {{"R1", "0.1"}, {"R2", "0.3"}, {"R3", "0.3"}, {"R4", "0.9"}}, nullptr, bridge_fault},
        {"power_factor_correction", {{"pf_initial", "0.8"}, {"pf_target", "0.8"}}, pf_region},
        {"power_factor_correction", {{"pf_initial", "0.7"}, {"pf_target", "1"}}, pf_region},
        {"lead_compensator", {{"z", "3.3"}, {"p", "3.3"}}, lead_region},
    };
    return edges;
}

// The worked example with the named inputs written as the texts given, each
// in the example's unit.
SweepCase edge_case(const Example& ex, const std::vector<std::pair<std::string, std::string>>& set) {
    SweepCase c{ex.key, ex.key + ": edge", ex.key + ":", {}};
    for (const auto& [name, text] : set) c.label += " " + name + "=" + text;
    for (const ExampleArg& arg : ex.args) {
        std::string text = arg.text;
        for (const auto& [name, value] : set)
            if (name == arg.name) {
                const std::size_t space = text.find(' ');
                text = value + (space == std::string::npos ? "" : text.substr(space));
            }
        c.inputs.push_back(as_input(arg, text));
    }
    return c;
}

// Each decision at its edge and with each input one unit of its 17th
// significant digit either side: the answer the decimals read call for (an
// answer, or the refusal of the right region), and nothing the sweep
// forbids. A decimal that reads as the edge's own double is decided on that
// double's shortest decimal, as the procedures read every input.
TEST(FloatEdgeSweep, JustOffEachEdgeInTheSeventeenthDigit) {
    std::vector<std::string> failures;
    int count = 0;
    for (const DecisionEdge& edge : decision_edges()) {
        const vo::Capability* cap = capability_of(edge.key);
        ASSERT_NE(cap, nullptr) << edge.key;
        const auto ex = read_example(*cap);
        ASSERT_TRUE(ex.has_value()) << edge.key;
        std::vector<std::vector<std::pair<std::string, std::string>>> sets{edge.at};
        for (std::size_t i = 0; i < edge.at.size(); ++i)
            for (const int step : {-1, 1}) {
                auto set = edge.at;
                set[i].second = seventeenth_digit_off(set[i].second, step);
                sets.push_back(set);
            }
        for (const auto& set : sets) {
            const SweepCase c = edge_case(*ex, set);
            const vo::Response r = vo::engine_compute(model(), c.key, c.inputs, std::nullopt);
            ++count;
            const auto [kind, fault] = sweep_fault(c, r);
            if (sweep_known_fault(c.group, kind) != nullptr) continue;
            if (!kind.empty()) {
                failures.push_back(c.label + " -> " + kind + ": " + fault);
                continue;
            }
            if (edge.answer_fault && r.outcome == vo::outcome::kSolved) {
                const std::string wrong = edge.answer_fault(r);
                if (!wrong.empty()) failures.push_back(c.label + " -> " + wrong);
            }
            if (!edge.region) continue;
            const std::string want = edge.region(typed_si(r));
            const bool solved = r.outcome == vo::outcome::kSolved;
            if (want.empty() && !solved) failures.push_back(c.label + " -> refused, wants an answer: " + r.message);
            if (!want.empty() && (solved || r.message.find(want) == std::string::npos))
                failures.push_back(c.label + " -> wants \"" + want + "\", gets " + r.outcome + ": " + r.message);
        }
    }
    EXPECT_GT(count, 100);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}


// ---------------------------------------------------------------- devices and networks at the extremes

// The divider, the bridge, the delta-wye transformation, the diode and Zener
// circuits and the integrator are answered wherever every exact output lies
// in the normal doubles, whatever their steps meet on the way; an output
// below them is refused by the engine's rule, by its name; one beyond them
// is refused in words. Each exact output comes with the scale its error is
// measured against: its own size, or that of the terms a difference
// cancels (the supply of a bridge, V0 and the ramp of an integrator).
struct ScaledExact {
    Big value;
    Big scale;
};

Big sweep_abs(const Big& x) { return x.map(mpfr_abs); }
Big sweep_max(const Big& a, const Big& b) { return mpfr_cmp(a.get(), b.get()) < 0 ? b : a; }

// The current of a source Vs through R into a diode of saturation current
// Is and n VT: the root of Vs - I R - n VT ln(1 + I/Is), which falls as I
// grows. Its bracket is found by steps of 2^-64 down from Vs/R, then closed
// geometrically and lastly by halving.
Big diode_root(const Big& Vs, const Big& R, const Big& Is, const Big& nVT) {
    const auto f = [&](const Big& I) { return Vs - I * R - nVT * (I / Is).map(mpfr_log1p); };
    Big hi = Vs / R;
    Big lo = hi;
    for (int k = 0; k < 400 && mpfr_sgn(f(lo).get()) <= 0; ++k) {
        hi = lo;
        lo = lo * Big(0x1p-64);
    }
    for (int k = 0; k < 20 && mpfr_cmp(hi.get(), (lo * Big(2.0)).get()) > 0; ++k) {
        const Big mid = sweep_sqrt(lo * hi);
        (mpfr_sgn(f(mid).get()) > 0 ? lo : hi) = mid;
    }
    for (int k = 0; k < 330; ++k) {
        const Big mid = (lo + hi) * Big(0.5);
        (mpfr_sgn(f(mid).get()) > 0 ? lo : hi) = mid;
    }
    return lo;
}

const std::set<std::string>& extreme_keys() {
    static const std::set<std::string> keys{"voltage_divider", "wheatstone_bridge", "delta_to_wye",
                                            "diode_circuit",   "zener_regulator",   "opamp_integrator"};
    return keys;
}

std::map<std::string, ScaledExact> scaled_exact(const std::string& key, const vo::Response& r) {
    std::map<std::string, ScaledExact> out;
    for (const auto& [name, value] : exact_outputs(key, r)) out.insert({name, {value, sweep_abs(value)}});
    ExactInputs g;
    for (const auto& [name, x] : r.si) g.in.emplace(name, typed_big(x));
    try {
        if (key == "wheatstone_bridge") {
            // The difference of the two sides over a common denominator:
            // sides within 1e-300 of 1 would cancel in any fixed precision.
            const Big share =
                (g["R2"] * g["R3"] - g["R1"] * g["R4"]) / ((g["R1"] + g["R2"]) * (g["R3"] + g["R4"]));
            out.insert({"Vout", {g["Vs"] * share, sweep_abs(g["Vs"])}});
        } else if (key == "opamp_integrator") {
            const Big d = g["Vin"] * g["t"] / (g["R"] * g["C"]);
            out.insert({"Vout", {g["V0"] - d, sweep_max(sweep_abs(g["V0"]), sweep_abs(d))}});
        } else if (key == "difference_amplifier") {
            // Vout is the difference of the two inputs' shares.
            const Big ratio = g["R2"] / g["R1"];
            const Big plus = g["R4"] / (g["R3"] + g["R4"]) * (Big(1) + ratio) * g["V2"];
            const Big minus = ratio * g["V1"];
            out.insert_or_assign("Vout", ScaledExact{plus - minus, sweep_max(sweep_abs(plus), sweep_abs(minus))});
        } else if (key == "bjt_divider_bias") {
            // VC is VCC less the collector drop, which may nearly reach it.
            const Big VCC = g["VCC"];
            const Big drop = out.at("IC").value * g["RC"];
            out.at("VC").scale = sweep_max(sweep_abs(VCC), sweep_abs(drop));
        } else if (key == "diode_circuit") {
            const Big nVT = g["n"] * g["VT"];
            const Big I = diode_root(g["Vs"], g["R"], g["Is"], nVT);
            const Big VD = nVT * (I / g["Is"]).map(mpfr_log1p);
            for (auto& [name, value] : std::map<std::string, Big>{
                     {"I", I}, {"I_mA", Big(1000) * I}, {"VD", VD}, {"VR", I * g["R"]}})
                out.insert({name, {value, sweep_abs(value)}});
        }
    } catch (const std::out_of_range&) {
        return {};  // an input left out
    }
    return out;
}

// Where an exact value lies: 0 in the normal doubles (or exactly 0), -1
// below them, 1 beyond them, 2 within a rounding of either edge.
int double_range_of(const Big& x) {
    if (mpfr_zero_p(x.get())) return 0;
    const Big size = sweep_abs(x);
    const auto near = [&](double edge) {
        const Big gap = sweep_abs(size - Big(edge)) / Big(edge);
        return gap.to_double() <= 1e-9;
    };
    if (near(DBL_MIN) || near(DBL_MAX)) return 2;
    if (mpfr_cmp_d(size.get(), DBL_MIN) < 0) return -1;
    return mpfr_cmp_d(size.get(), DBL_MAX) > 0 ? 1 : 0;
}

// The regions a device's answer is refused outside of, decided on the
// decimals typed: the words of each refusal, the number of inputs and those
// that may be 0 or negative.
struct RegionRule {
    std::function<std::string(const std::map<std::string, mpq_class>&)> region;
    std::vector<std::string> words;
    std::size_t inputs;
    std::set<std::string> signed_inputs;
};

const std::map<std::string, RegionRule>& region_rules() {
    static const std::map<std::string, RegionRule> rules{
        {"zener_regulator", {zener_region, {"would not reach Vz", "would be exactly Vz"}, 4, {}}},
        {"mosfet_saturation", {mosfet_region, {"the transistor is off", "triode region"}, 5, {"VGS", "VTH", "VDS"}}},
        {"bjt_divider_bias", {bjt_region, {"cut off", "saturated"}, 7, {}}},
    };
    return rules;
}

// What is wrong with a response of one of these capabilities beyond what
// sweep_fault finds; empty when nothing is.
std::string extreme_fault(const SweepCase& c, const vo::Response& r) {
    const auto [kind, fault] = sweep_fault(c, r);
    if (!kind.empty()) return kind + ": " + fault;
    // An input below the normal doubles is refused where it is read.
    for (const auto& [name, x] : r.si)
        if (x != 0.0 && std::fabs(x) < DBL_MIN) return {};
    // A region is decided only on inputs that are valid: zero and negative
    // ones are refused by name before anything is decided.
    if (const auto rule = region_rules().find(c.key); rule != region_rules().end()) {
        bool valid = r.si.size() == rule->second.inputs;
        for (const auto& [name, x] : r.si)
            valid = valid && (x > 0.0 || rule->second.signed_inputs.count(name) != 0);
        // Refused by name; the exact forms would divide by 0.
        if (!valid) return {};
        {
            const std::string want = rule->second.region(typed_si(r));
            bool refused_region = false;
            for (const std::string& words : rule->second.words)
                refused_region = refused_region || r.message.find(words) != std::string::npos;
            if ((want.empty() && refused_region) || (!want.empty() && r.message.find(want) == std::string::npos))
                return "region decided against the decimals typed: " + r.outcome + ": " + r.message;
            if (!want.empty()) return {};
        }
    }
    const std::map<std::string, ScaledExact> exact = scaled_exact(c.key, r);
    if (exact.empty()) return {};
    bool below = false, beyond = false, edge = false;
    for (const auto& [name, e] : exact) {
        const int where = double_range_of(e.value);
        below = below || where == -1;
        beyond = beyond || where == 1;
        edge = edge || where == 2;
    }
    const auto text_of = [](const Big& x) {
        char buffer[40];
        mpfr_snprintf(buffer, sizeof buffer, "%.6Rg", x.get());
        return std::string(buffer);
    };
    if (r.outcome == vo::outcome::kSolved) {
        for (const vo::OutputValue& v : r.values) {
            const auto e = exact.find(v.name);
            if (e == exact.end() || !v.value.is_number()) continue;
            const double got = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
            const Big gap = sweep_abs(Big(got) - e->second.value);
            const int where = double_range_of(e->second.value);
            const int scale_where = double_range_of(e->second.scale);
            if (scale_where != 0 && scale_where != 2 && where != 0) {
                if (where == -1) return "answered " + v.name + " = " + shortest(got) + ", exactly " +
                                        text_of(e->second.value) + ", below the doubles";
                continue;
            }
            if (mpfr_cmp(gap.get(), (Big(1e-9) * e->second.scale).get()) > 0)
                return "false value: " + v.name + " = " + shortest(got) + ", exactly " + text_of(e->second.value);
        }
        return {};
    }
    const std::string& m = r.message;
    const bool below_words = m.find("below the smallest normal double") != std::string::npos;
    const bool beyond_words = m.find("beyond the largest number double precision holds") != std::string::npos ||
                              m.find("larger than about 1.8e308") != std::string::npos;
    // Below or beyond, in the procedure's own words.
    const bool outside_words = m.find("outside the range of double precision") != std::string::npos;
    if (!below_words && !beyond_words && !outside_words) return {};
    if (edge) return {};
    if (!below && !beyond) return "false refusal, every output in range: " + m;
    if (outside_words && !beyond) return "refused outside the doubles in its own words: " + m;
    if (below_words && !beyond) {
        // Below the doubles only by the engine's rule, naming an output.
        const std::size_t at = m.find(" is below the smallest normal double");
        const std::size_t from = m.rfind(": ", at);
        const std::string named = from == std::string::npos ? "" : m.substr(from + 2, at - from - 2);
        const auto e = exact.find(named);
        if (e == exact.end()) return "refused below the doubles in its own words: " + m;
    }
    if (beyond_words && !beyond) return "refused as beyond the doubles, though no output is: " + m;
    return {};
}

// Extremes combined at random over every numeric input: the ends of the
// normal doubles, a subnormal, powers of ten whose squares leave the
// doubles and everyday sizes, with either sign where an input may be
// negative, and 0 where it may be 0.
std::vector<SweepCase> extreme_mixes(const Example& ex, std::mt19937_64& gen) {
    constexpr double kSizes[] = {0x1p-1022, 1e-310, 1e-300, 1e-200, 1e-160, 1e-150, 1e-10, 1.0, 3.0,
                                 1e10,      1e150,  1e160,  1e200,  1e300,  1.7976931348623157e308};
    const std::set<std::string> signed_inputs{"Vin", "Vs", "V0", "V1", "V2", "VGS", "VTH", "I", "Vth"};
    std::vector<SweepCase> cases;
    for (int k = 0; k < 400; ++k) {
        std::vector<std::pair<std::string, double>> set;
        for (const ExampleArg& arg : ex.args) {
            if (!sweep_scalar(arg)) continue;
            const std::uint64_t word = gen();
            if (word % 3 == 0) continue;
            double x = kSizes[(word >> 8) % std::size(kSizes)];
            const bool may_be_negative =
                signed_inputs.count(arg.name) != 0 && !(ex.key == "zener_regulator" || ex.key == "diode_circuit");
            if (may_be_negative && ((word >> 20) & 1) != 0) x = -x;
            if ((arg.name == "V0" || arg.name == "t") && ((word >> 24) % 5) == 0) x = 0.0;
            set.emplace_back(arg.name, x);
        }
        if (!set.empty()) cases.push_back(sweep_case(ex, set));
    }
    return cases;
}

// The other DC circuits, devices and amplifiers of scalar inputs, judged in
// the same way: the transistors' regions on the decimals typed too.
const std::set<std::string>& more_extreme_keys() {
    static const std::set<std::string> keys{"current_divider",       "wye_to_delta",         "max_power_transfer",
                                            "bjt_divider_bias",      "mosfet_saturation",    "inverting_amplifier",
                                            "noninverting_amplifier", "difference_amplifier"};
    return keys;
}

// The general sweep's cases of the capabilities and random mixes of
// extremes, each judged; every fault is counted by capability and kind.
void sweep_extremes(const std::set<std::string>& keys, std::uint64_t seed) {
    std::vector<SweepCase> cases;
    for (SweepCase& c : sweep_cases())
        if (keys.count(c.key) != 0) cases.push_back(std::move(c));
    std::mt19937_64 gen(seed);
    for (const vo::Capability& cap : model().procedures) {
        if (keys.count(cap.key) == 0) continue;
        const auto ex = read_example(cap);
        ASSERT_TRUE(ex.has_value()) << cap.key;
        for (SweepCase& c : extreme_mixes(*ex, gen)) cases.push_back(std::move(c));
    }
    std::map<std::string, int> failed;
    for (const SweepCase& c : cases) {
        const vo::Response r = vo::engine_compute(model(), c.key, c.inputs, std::nullopt);
        const std::string fault = extreme_fault(c, r);
        if (fault.empty()) continue;
        if (failed[c.key]++ < 6 || std::getenv("SWEEP_ALL")) ADD_FAILURE() << c.label << " -> " << fault;
        ++failed[c.key + " / " + fault.substr(0, fault.find(':'))];
    }
    for (const auto& [what, n] : failed) ADD_FAILURE() << what << ": " << n << " cases wrong";
    std::printf("[ SWEEP    ] %zu cases\n", cases.size());
}

TEST(FloatEdgeSweep, DevicesAndNetworksAnsweredWhereverTheirAnswerIs) { sweep_extremes(extreme_keys(), 61); }

TEST(FloatEdgeSweep, AmplifiersAndTransistorsAnsweredWhereverTheirAnswerIs) {
    sweep_extremes(more_extreme_keys(), 67);
}


// The sweep's judge finds a wrong answer: each output of a worked example
// set to 0 or moved by a part in a million, and an answer in range refused
// as beyond the doubles.
TEST(FloatEdgeSweep, TheDevicesAndNetworksJudgeFindsAWrongAnswer) {
    std::set<std::string> keys = extreme_keys();
    keys.insert(more_extreme_keys().begin(), more_extreme_keys().end());
    for (const std::string& key : keys) {
        SweepCase c;
        vo::Response r;
        ASSERT_NO_FATAL_FAILURE(solve_worked_example(key, c, r));
        EXPECT_EQ(extreme_fault(c, r), "") << key;
        const std::map<std::string, ScaledExact> exact = scaled_exact(key, r);
        EXPECT_FALSE(exact.empty()) << key;
        for (const auto& [name, e] : exact) {
            for (const double factor : {0.0, 1 + 1e-6}) {
                vo::Response wrong = vo::response_clone(r);
                for (vo::OutputValue& v : wrong.values)
                    if (v.name == name) v.value = vo::Json::number(e.value.to_double() * factor);
                EXPECT_NE(extreme_fault(c, wrong), "") << key << " " << name << " " << factor;
            }
        }
        vo::Response refused = vo::response_clone(r);
        refused.outcome = vo::outcome::kOutOfScope;
        refused.message = "with these inputs the computation reaches values beyond what this calculator can compute "
                          "with (larger than about 1.8e308)";
        EXPECT_NE(extreme_fault(c, refused), "") << key;
    }
}

// ---------------------------------------------------------------- lists at the extremes

// The capabilities of lists of numbers (series and parallel combinations,
// the summing amplifier) with their items drawn at random from the ends of
// the doubles to everyday sizes, judged as above: each output within 1e-9
// of its exact value (a sum against the sum of its terms' sizes), or the
// answer refused naming an output whose exact value lies outside the
// doubles; never a failed check, never a refusal in the general words with
// every output in range.
struct ListExact {
    std::map<std::string, ScaledExact> outputs;  // by name; list items as "gains[k]"
};

// The resistances joined by +, by ||, or the first in series with the
// others in parallel, as `form` is below 1/3, 2/3 or above.
std::string network_text(const std::vector<double>& xs, double form) {
    const char* join = form < 2.0 / 3.0 && form >= 1.0 / 3.0 ? " || " : " + ";
    std::string text = shortest(xs.front());
    if (form >= 2.0 / 3.0) text += " + (";
    for (std::size_t k = 1; k < xs.size(); ++k)
        text += (form >= 2.0 / 3.0 ? (k == 1 ? "" : " || ") : join) + shortest(xs[k]);
    return form >= 2.0 / 3.0 ? text + ")" : text;
}

std::string list_text(const std::vector<double>& xs) {
    std::string text;
    for (const double x : xs) text += (text.empty() ? "" : ", ") + shortest(x);
    return text;
}

ListExact list_exact(const std::string& key, const std::vector<double>& xs, const std::vector<double>& ys,
                     double scalar) {
    ListExact out;
    Big sum(0.0), size(0.0);
    if (key == "summing_amplifier") {
        // The sum in exact fractions, rounded once: terms of 1 + 1e-350 - 1
        // keep their 1e-350.
        mpq_class exact_sum = 0;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const Big gain = -(typed_big(scalar) / typed_big(ys[k]));
            out.outputs.insert({"gains[" + std::to_string(k) + "]", {gain, sweep_abs(gain)}});
            size = size + sweep_abs(gain * typed_big(xs[k]));
            exact_sum -= decimal_fraction(shortest(scalar)) / decimal_fraction(shortest(ys[k])) *
                         decimal_fraction(shortest(xs[k]));
        }
        mpfr_set_q(sum.get(), exact_sum.get_mpq_t(), MPFR_RNDN);
        out.outputs.insert({"Vout", {sum, size}});
        return out;
    }
    if (key == "resistor_network") {
        // The network network_text writes: all in series, all in parallel,
        // or the first in series with the others in parallel.
        const auto parallel = [](std::size_t from, const std::vector<double>& r) {
            Big conductance(0.0);
            for (std::size_t k = from; k < r.size(); ++k) conductance = conductance + Big(1) / typed_big(r[k]);
            return Big(1) / conductance;
        };
        Big equivalent(0.0);
        if (ys.front() < 1.0 / 3.0) {
            for (const double x : xs) equivalent = equivalent + typed_big(x);
        } else {
            equivalent = ys.front() < 2.0 / 3.0 ? parallel(0, xs) : typed_big(xs.front()) + parallel(1, xs);
        }
        out.outputs.insert({"equivalent", {equivalent, equivalent}});
        return out;
    }
    const bool reciprocal = key == "parallel_resistance" || key == "parallel_inductance" ||
                            key == "series_capacitance";
    for (const double x : xs) sum = sum + (reciprocal ? Big(1) / typed_big(x) : typed_big(x));
    const Big equivalent = reciprocal ? Big(1) / sum : sum;
    out.outputs.insert({"equivalent", {equivalent, equivalent}});
    return out;
}

// What is wrong with the response to a list case; empty when nothing is.
std::string list_fault(const SweepCase& c, const vo::Response& r, const ListExact& exact) {
    const auto [kind, fault] = sweep_fault(c, r);
    if (!kind.empty()) return kind + ": " + fault;
    bool below = false, beyond = false, edge = false;
    for (const auto& [name, e] : exact.outputs) {
        const int where = double_range_of(e.value);
        below = below || where == -1;
        beyond = beyond || where == 1;
        edge = edge || where == 2;
    }
    if (r.outcome == vo::outcome::kSolved) {
        for (const vo::OutputValue& v : r.values) {
            std::vector<std::pair<std::string, const vo::Json*>> numbers;
            if (v.value.is_number()) numbers.emplace_back(v.name, &v.value);
            if (v.value.is_array())
                for (std::size_t k = 0; k < v.value.as_array().size(); ++k)
                    numbers.emplace_back(v.name + "[" + std::to_string(k) + "]", &v.value.as_array()[k]);
            for (const auto& [name, json] : numbers) {
                const auto e = exact.outputs.find(name);
                if (e == exact.outputs.end() || !json->is_number()) continue;
                const double got = std::strtod(std::string(json->number_text()).c_str(), nullptr);
                if (double_range_of(e->second.scale) == 2) continue;
                const Big gap = sweep_abs(Big(got) - e->second.value);
                if (mpfr_cmp(gap.get(), (Big(1e-9) * e->second.scale).get()) > 0)
                    return "false value: " + name + " = " + shortest(got) + ", exactly " +
                           shortest(e->second.value.to_double());
            }
        }
        return {};
    }
    const std::string& m = r.message;
    const bool below_words = m.find("below the smallest normal double") != std::string::npos;
    const bool beyond_words = m.find("beyond the largest number double precision holds") != std::string::npos ||
                              m.find("larger than about 1.8e308") != std::string::npos;
    if (!below_words && !beyond_words) return {};
    if (edge) return {};
    if (!below && !beyond) return "false refusal, every output in range: " + m;
    if (below_words && !below && !beyond) return "refused below the doubles, though no output is: " + m;
    if (beyond_words && !beyond) return "refused as beyond the doubles, though no output is: " + m;
    return {};
}

TEST(FloatEdgeSweep, ListsAnsweredWhereverTheirAnswerIs) {
    constexpr double kSizes[] = {0x1p-1022, 1e-300, 1e-200, 1e-160, 1e-150, 1e-10, 1.0, 3.0,
                                 1e10,      1e150,  1e160,  1e200,  1e300,  1.7976931348623157e308};
    const std::vector<std::string> keys{"series_resistance",  "parallel_resistance", "series_capacitance",
                                        "parallel_capacitance", "series_inductance",  "parallel_inductance",
                                        "summing_amplifier",  "resistor_network"};
    std::mt19937_64 gen(71);
    const auto draw = [&](bool may_be_negative) {
        const std::uint64_t word = gen();
        const double x = kSizes[(word >> 8) % std::size(kSizes)];
        return may_be_negative && ((word >> 20) & 1) != 0 ? -x : x;
    };
    // Lists whose reciprocals fall below the doubles or whose sum of
    // reciprocals passes them, at the top and the bottom of the doubles.
    constexpr double kTop = 1.7976931348623157e308;
    constexpr double kBottom = 0x1p-1022;
    const std::vector<std::vector<double>> chosen{
        {kTop, kTop},
        {kTop, 1e300, 1e300},
        {kBottom, kBottom, kBottom, kBottom},
        {kBottom, kBottom, 1e-300},
        {1.0, kBottom, kBottom, kBottom, kBottom}};
    std::map<std::string, int> failed;
    int count = 0;
    for (const std::string& key : keys) {
        const vo::Capability* cap = capability_of(key);
        ASSERT_NE(cap, nullptr) << key;
        const auto ex = read_example(*cap);
        ASSERT_TRUE(ex.has_value()) << key;
        for (std::size_t k = 0; k < 300 + chosen.size(); ++k) {
            const std::size_t n = 2 + gen() % 3;
            std::vector<double> xs, ys;
            for (std::size_t i = 0; i < n; ++i) {
                xs.push_back(draw(key == "summing_amplifier"));
                ys.push_back(draw(false));
            }
            double scalar = draw(false);
            if (k >= 300) {
                xs = chosen[k - 300];
                ys = xs;
                scalar = 1.0;
            }
            // The network's form, from a fresh draw; the chosen lists as the
            // first resistance in series with the others in parallel.
            if (key == "resistor_network") ys.front() = k >= 300 ? 0.9 : static_cast<double>(gen() % 3) / 3.0 + 0.1;
            SweepCase c{key, key + ": lists", key + ":", {}};
            for (const ExampleArg& arg : ex->args) {
                std::string text = arg.text;
                if (key == "resistor_network") text = network_text(xs, ys.front());
                else if (arg.name == "R" && key == "summing_amplifier") text = list_text(ys);
                else if (sweep_list(arg)) text = list_text(xs);
                else if (arg.name == "Rf") text = shortest(scalar) + " ohm";
                c.label += " " + arg.name + "=" + text;
                c.inputs.push_back(as_input(arg, text));
            }
            const vo::Response r = vo::engine_compute(model(), key, c.inputs, std::nullopt);
            ++count;
            const std::string fault = list_fault(c, r, list_exact(key, xs, ys, scalar));
            if (fault.empty()) continue;
            if (failed[key]++ < 6 || std::getenv("SWEEP_ALL")) ADD_FAILURE() << c.label << " -> " << fault;
            ++failed[key + " / " + fault.substr(0, fault.find(':'))];
        }
    }
    for (const auto& [what, n] : failed) ADD_FAILURE() << what << ": " << n << " cases wrong";
    std::printf("[ SWEEP    ] %d list cases\n", count);
}

}  // namespace
}  // namespace ee
