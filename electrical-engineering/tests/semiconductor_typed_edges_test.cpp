// The regions of the diodes and transistors decided on the numbers as typed:
// inputs typed on an edge (VDS = VGS - VTH, the load voltage at Vz, VTH at
// VBE, VCE at 0.2 V) and one unit of the last typed digit beside it, at
// many scales, held against exact rational arithmetic on the decimals.
#include <gmpxx.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::compute;
using proc_test::Decimal;
using proc_test::decimal_sum;
using proc_test::dispatch;
using proc_test::refusal;
using proc_test::text_input;

// Which message, if any, a dispatch answered with: the word that names it.
std::string region_of(const vo::NativeResult& r, const std::vector<std::string>& words) {
    const std::string message = refusal(r);
    for (const std::string& w : words)
        if (message.find(w) != std::string::npos) return w;
    return "conducting";
}

// Counts the cases that disagree with the oracle and shows the first few.
struct Tally {
    int compared = 0;
    int wrong = 0;
    void check(const std::string& got, const std::string& expected, const std::string& inputs) {
        ++compared;
        if (got != expected && ++wrong <= 12) ADD_FAILURE() << inputs << ": " << got << ", exactly " << expected;
    }
};

Decimal negated(Decimal d) { return {-d.mantissa, d.exponent}; }
Decimal shifted(Decimal d, int by) { return {d.mantissa, d.exponent + by}; }
Decimal nudged(Decimal d, int units) { return {d.mantissa + units, d.exponent}; }

// The same decimal without trailing zeros in its mantissa, so that a unit
// of its last digit is a unit of the last digit typed.
Decimal trimmed(Decimal d) {
    while (d.mantissa != 0 && d.mantissa % 10 == 0) d = {d.mantissa / 10, d.exponent + 1};
    return d;
}

// A mantissa of 1 to `digits` digits, not ending in 0 so the last digit is the last typed.
std::int64_t mantissa(std::mt19937_64& rng, int digits) {
    std::uniform_int_distribution<int> length(1, digits);
    const int n = length(rng);
    std::int64_t top = 1;
    for (int i = 0; i < n; ++i) top *= 10;
    std::uniform_int_distribution<std::int64_t> pick(1, top - 1);
    std::int64_t m = pick(rng);
    if (m % 10 == 0) m += 1;
    return m;
}

const int kScales[] = {-300, -250, -200, -120, -60, -20, -7, -3, 0, 2, 5, 20, 60, 120, 200, 250, 290};

// ---------------------------------------------------------------- mosfet_saturation

TEST(TypedEdges, MosfetEdgeOfSaturationTypedInAnyUnit) {
    struct Case {
        const char *kn, *VGS, *VTH, *VDS;
        double ID, gm;
    };
    const Case cases[] = {
        {"0.0002", "2.1 V", "0.7 V", "1.4 V", 1.96e-3, 2.8e-3},
        {"0.0002", "1.3 V", "0.6 V", "700 mV", 4.9e-4, 1.4e-3},
        {"0.0001", "1.1 V", "0.4 V", "0.7 V", 2.45e-4, 7e-4},
        {"0.0002", "2100 mV", "0.7 V", "1.4 V", 1.96e-3, 2.8e-3},
        {"0.0002", "2.1 V", "700 mV", "1400 mV", 1.96e-3, 2.8e-3},
        {"0.0002", "2 V", "0.7 V", "1.3 V", 1.69e-3, 2.6e-3},
    };
    for (const Case& c : cases) {
        const vo::Response r = compute("mosfet_saturation", {text_input("kn", c.kn), text_input("WL", "10"),
                                                             text_input("VGS", c.VGS), text_input("VTH", c.VTH),
                                                             text_input("VDS", c.VDS)});
        ASSERT_EQ(r.outcome, "SOLVED") << c.VGS << " " << c.VTH << " " << c.VDS << ": " << r.message;
        for (const auto& [name, value, unit] : r.values) {
            const double x = std::stod(std::string(value.number_text()));
            const double expected = name == "ID" ? c.ID : name == "gm" ? c.gm : x;
            EXPECT_NEAR(x, expected, 1e-15 * expected) << name << " " << c.VGS << " " << c.VTH << " " << c.VDS;
        }
    }
    // One unit of the last digit below the edge is the triode region.
    const vo::Response below = compute("mosfet_saturation", {text_input("kn", "0.0002"), text_input("WL", "10"),
                                                             text_input("VGS", "2.1 V"), text_input("VTH", "0.7 V"),
                                                             text_input("VDS", "1399 mV")});
    EXPECT_EQ(below.outcome, "INVALID_INPUT");
}

TEST(TypedEdges, MosfetRegionAgainstTheTypedDecimals) {
    std::mt19937_64 rng(47);
    std::uniform_int_distribution<int> offset(-2, 2);
    std::uniform_int_distribution<int> coin(0, 1);
    const std::vector<std::string> words = {"is off", "triode"};
    Tally tally;
    int edges = 0;
    for (const int scale : kScales)
        for (int i = 0; i < 150; ++i) {
            Decimal VTH{mantissa(rng, 10), scale + offset(rng)};
            if (coin(rng)) VTH = negated(VTH);
            Decimal VGS{mantissa(rng, 10), scale + offset(rng)};
            if (coin(rng)) VGS = negated(VGS);
            if (i % 10 == 0) VGS = VTH;  // on the edge of conduction
            const Decimal VOV = trimmed(decimal_sum(VGS, negated(VTH)));
            for (const int units : {-1, 0, 1}) {
                const Decimal VDS = nudged(VOV, units);
                const mpq_class gs = VGS.exact();
                const mpq_class th = VTH.exact();
                const std::string expected = gs <= th ? "is off" : VDS.exact() < gs - th ? "triode" : "conducting";
                const auto r = dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", 10.0}, {"VGS", VGS.typed()},
                                                              {"VTH", VTH.typed()}, {"VDS", VDS.typed()}});
                tally.check(region_of(r, words), expected, VGS.text() + " " + VTH.text() + " " + VDS.text());
                edges += units == 0 && expected == "conducting";
            }
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.compared;
    EXPECT_GT(tally.compared, 7000);
    EXPECT_GT(edges, 1000);
}

// ---------------------------------------------------------------- zener_regulator

// Resistors a and b (in units of 10^e) whose sum has only the factors 2 and
// 5, so that Vin b / (a + b) is a decimal: the load voltage typed exactly.
struct Divider {
    Decimal R, RL, Vin, v;
};

Divider exact_divider(std::mt19937_64& rng, int resistor_scale, int voltage_scale) {
    const std::int64_t sums[] = {2, 4, 5, 8, 10, 16, 20, 25, 32, 40, 50, 64, 80, 100, 125, 128, 160, 200, 250, 256};
    std::uniform_int_distribution<std::size_t> pick_sum(0, std::size(sums) - 1);
    const std::int64_t sum = sums[pick_sum(rng)];
    std::uniform_int_distribution<std::int64_t> pick_b(1, sum - 1);
    const std::int64_t b = pick_b(rng);
    const Decimal Vin{mantissa(rng, 5), voltage_scale};
    // Vin b / sum, with sum dividing 10^8.
    const std::int64_t v = Vin.mantissa * b * (100000000 / sum);
    return {{sum - b, resistor_scale}, {b, resistor_scale}, Vin, trimmed({v, voltage_scale - 8})};
}

TEST(TypedEdges, ZenerRegulationAgainstTheTypedDecimals) {
    std::mt19937_64 rng(48);
    std::uniform_int_distribution<int> scale_pick(0, static_cast<int>(std::size(kScales)) - 1);
    const std::vector<std::string> words = {"would not reach Vz", "would be exactly Vz"};
    Tally tally;
    int edges = 0;
    for (const int resistor_scale : kScales)
        for (int i = 0; i < 120; ++i) {
            const Divider d = exact_divider(rng, resistor_scale, kScales[scale_pick(rng)]);
            for (const int units : {-1, 0, 1}) {
                const Decimal Vz = nudged(d.v, units);
                const mpq_class R = d.R.exact();
                const mpq_class RL = d.RL.exact();
                // Below Vz, exactly at it (the Zener carries no current) or above.
                const int side = cmp(d.Vin.exact() * RL, Vz.exact() * (R + RL));
                const auto r = dispatch("zener_regulator", {{"Vin", d.Vin.typed()}, {"R", d.R.typed()},
                                                            {"Vz", Vz.typed()}, {"RL", d.RL.typed()}});
                tally.check(region_of(r, words),
                            side < 0 ? "would not reach Vz" : side == 0 ? "would be exactly Vz" : "conducting",
                            d.Vin.text() + " " + d.R.text() + " " + Vz.text() + " " + d.RL.text());
                edges += units == 0;
            }
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.compared;
    EXPECT_GT(tally.compared, 6000);
    EXPECT_GT(edges, 2000);
}

// ---------------------------------------------------------------- bjt_divider_bias

struct Bjt {
    Decimal VCC, R1, R2, RC, RE, beta, VBE;
};

vo::NativeResult dispatch_bjt(const Bjt& b) {
    return dispatch("bjt_divider_bias", {{"VCC", b.VCC.typed()}, {"R1", b.R1.typed()}, {"R2", b.R2.typed()},
                                         {"RC", b.RC.typed()}, {"RE", b.RE.typed()}, {"beta", b.beta.typed()},
                                         {"VBE", b.VBE.typed()}});
}

std::string bjt_text(const Bjt& b) {
    return b.VCC.text() + " " + b.R1.text() + " " + b.R2.text() + " " + b.RC.text() + " " + b.RE.text() + " " +
           b.beta.text() + " " + b.VBE.text();
}

// The region by exact arithmetic on the decimals typed.
std::string bjt_region(const Bjt& b) {
    const mpq_class R1 = b.R1.exact();
    const mpq_class R2 = b.R2.exact();
    const mpq_class RE = b.RE.exact();
    const mpq_class beta = b.beta.exact();
    const mpq_class VTH = b.VCC.exact() * R2 / (R1 + R2);
    const mpq_class drive = VTH - b.VBE.exact();
    if (drive <= 0) return "cut off";
    const mpq_class IB = drive / (R1 * R2 / (R1 + R2) + (beta + 1) * RE);
    const mpq_class VCE = b.VCC.exact() - beta * IB * b.RC.exact() - (beta + 1) * IB * RE;
    return VCE < mpq_class(1, 5) ? "saturated" : "conducting";
}

TEST(TypedEdges, BjtCutOffAgainstTheTypedDecimals) {
    std::mt19937_64 rng(49);
    std::uniform_int_distribution<int> scale_pick(0, static_cast<int>(std::size(kScales)) - 1);
    const std::vector<std::string> words = {"cut off", "saturated"};
    Tally tally;
    for (const int resistor_scale : kScales)
        for (int i = 0; i < 100; ++i) {
            // VBE on the Thevenin voltage VCC R2 / (R1 + R2) as typed.
            const Divider d = exact_divider(rng, resistor_scale, kScales[scale_pick(rng)]);
            for (const int units : {-1, 0, 1}) {
                if (d.v.mantissa + units <= 0) continue;  // VBE must be positive
                // A small RC and RE keep most of these out of saturation.
                const Bjt b{d.Vin, d.R, d.RL, {1, resistor_scale - 5}, {1, resistor_scale - 5}, {100, 0},
                            nudged(d.v, units)};
                tally.check(region_of(dispatch_bjt(b), words), bjt_region(b), bjt_text(b));
            }
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.compared;
    EXPECT_GT(tally.compared, 5000);
}

// The decimal of a fraction whose denominator has only the factors 2 and 5
// and whose digits fit a mantissa; false otherwise.
bool as_decimal(const mpq_class& q, Decimal& out) {
    mpz_class den = q.get_den();
    int twos = 0;
    int fives = 0;
    while (mpz_divisible_ui_p(den.get_mpz_t(), 2)) den /= 2, ++twos;
    while (mpz_divisible_ui_p(den.get_mpz_t(), 5)) den /= 5, ++fives;
    if (den != 1) return false;
    const int places = std::max(twos, fives);
    mpz_class ten_power;
    mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(places));
    const mpz_class digits = q.get_num() * ten_power / q.get_den();
    if (abs(digits) >= mpz_class("100000000000000")) return false;
    out = {digits.get_si(), -places};
    return true;
}

// Circuits of small whole numbers whose collector resistor puts VCE on 0.2 V
// exactly as typed: RC = (VCC - 0.2 - VE) / IC.
std::vector<Bjt> bjt_saturation_edges() {
    std::vector<Bjt> out;
    const std::int64_t betas[] = {1, 3, 4, 9, 19, 24, 49, 99, 124, 199};
    const std::int64_t vbes[] = {25, 5, 6, 7, 65};  // 0.25, 0.5, 0.6, 0.7 and 0.65 V
    for (std::int64_t VCC = 1; VCC <= 15; ++VCC)
        for (std::int64_t R1 = 1; R1 <= 6; ++R1)
            for (std::int64_t R2 = 1; R2 <= 4; ++R2)
                for (const std::int64_t RE : {1, 2, 4, 5})
                    for (const std::int64_t beta : betas)
                        for (const std::int64_t vbe : vbes) {
                            const Decimal VBE = vbe >= 10 ? Decimal{vbe, -2} : Decimal{vbe, -1};
                            Bjt b{{VCC, 0}, {R1, 0}, {R2, 0}, {1, 0}, {RE, 0}, {beta, 0}, VBE};
                            const mpq_class VTH = mpq_class(VCC * R2, R1 + R2);
                            const mpq_class drive = VTH - VBE.exact();
                            if (drive <= 0) continue;
                            const mpq_class IB = drive / (mpq_class(R1 * R2, R1 + R2) + (beta + 1) * RE);
                            const mpq_class RC = (VCC - mpq_class(1, 5) - (beta + 1) * IB * RE) / (beta * IB);
                            if (RC <= 0 || !as_decimal(RC, b.RC)) continue;
                            b.RC = trimmed(b.RC);
                            out.push_back(b);
                        }
    return out;
}

TEST(TypedEdges, BjtSaturationAgainstTheTypedDecimals) {
    const std::vector<Bjt> found = bjt_saturation_edges();
    ASSERT_GT(found.size(), 50u);
    // Some 60 of them, spread over the search.
    std::vector<Bjt> edges;
    for (std::size_t i = 0; i < found.size(); i += found.size() / 60) edges.push_back(found[i]);
    const std::vector<std::string> words = {"cut off", "saturated"};
    Tally tally;
    int on_edge = 0;
    for (const Bjt& edge : edges)
        for (const int scale : {-290, -150, -40, -6, 0, 3, 9, 40, 150, 280})
            for (const int units : {-1, 0, 1}) {
                // Scaling every resistor alike leaves every voltage as it was.
                Bjt b = edge;
                for (Decimal* r : {&b.R1, &b.R2, &b.RC, &b.RE}) *r = shifted(*r, scale);
                b.RC = nudged(b.RC, units);
                const std::string expected = bjt_region(b);
                tally.check(region_of(dispatch_bjt(b), words), expected, bjt_text(b));
                on_edge += expected == "conducting" && units == 0;
            }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.compared;
    EXPECT_GT(tally.compared, 1500);
    EXPECT_EQ(on_edge * 3, tally.compared);
}

// Just above cut-off the drive VTH - VBE is a small difference of nearly
// equal voltages: every output is held to 1e-9 of its own exact value on the
// decimals typed, the divider's voltage 1e-3 to 1e-10 of itself above VBE,
// at several resistor scales.
TEST(TypedEdges, BjtJustAboveCutOffKeepsItsOwnDigits) {
    struct Divider {
        std::int64_t R1, R2;  // kilohms
    };
    const Divider dividers[] = {{9, 1}, {1, 1}, {4, 1}, {19, 1}, {47, 10}, {33, 10}};
    const Decimal vbes[] = {{7, -1}, {65, -2}, {6, -1}, {75, -2}};
    proc_test::Tally tally;
    for (const Divider& d : dividers)
        for (const Decimal& VBE : vbes)
            for (const int scale : {-3, 0, 3, 6})
                for (int exponent = 3; exponent <= 10; ++exponent) {
                    // VCC = VBE (R1 + R2) / R2 (1 + 10^-exponent), typed as one
                    // decimal; R2 is 1 or 10, so the edge is a decimal too.
                    const Decimal edge = proc_test::decimal_product(VBE, {d.R1 + d.R2, d.R2 == 10 ? -1 : 0});
                    const Decimal VCC = decimal_sum(edge, {edge.mantissa, edge.exponent - exponent});
                    const Bjt b{VCC, {d.R1, scale + 3}, {d.R2, scale + 3}, {36, scale + 2}, {1, scale + 3},
                                {100, 0}, VBE};
                    const mpq_class R1 = b.R1.exact(), R2 = b.R2.exact(), RC = b.RC.exact(), RE = b.RE.exact();
                    const mpq_class beta = b.beta.exact();
                    const mpq_class drive = b.VCC.exact() * R2 / (R1 + R2) - VBE.exact();
                    const mpq_class IB = drive / (R1 * R2 / (R1 + R2) + (beta + 1) * RE);
                    const mpq_class IC = beta * IB;
                    const mpq_class IE = (beta + 1) * IB;
                    const mpq_class VE = IE * RE;
                    const mpq_class VC = b.VCC.exact() - IC * RC;
                    const vo::NativeResult r = dispatch_bjt(b);
                    const auto miss = [&](const char* name, const mpq_class& exact) {
                        return proc_test::own_digits_miss(name, proc_test::output(r, name),
                                                          proc_test::nearest_double(exact));
                    };
                    if (refusal(r) != "<not a refusal>") {
                        tally.add(bjt_text(b), refusal(r));
                        continue;
                    }
                    tally.add(bjt_text(b), miss("IC", IC) + miss("IB", IB) + miss("IE", IE) + miss("VE", VE) +
                                               miss("VB", VE + VBE.exact()) + miss("VC", VC) +
                                               miss("VCE", VC - VE));
                }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
    EXPECT_GT(tally.cases, 300);
}

// A supply far above the collector voltage: VC = VCC - IC RC is a small
// difference of nearly equal voltages, as VCE is. Both, and every other
// output, are held to 1e-9 of their own exact values on the decimals typed.
TEST(TypedEdges, BjtOnAHugeSupplyKeepsTheCollectorVoltageDigits) {
    proc_test::Tally tally;
    for (const double VCC : {1e4, 1e5, 1e6, 1e7, 1e8})
        for (const double target : {0.5, 1.0, 3.0, 20.0})
            for (const double RE : {0.001, 0.01}) {
                // A divider of 100 VCC per arm keeps VE near a millivolt.
                const double R1 = 100.0 * VCC, R2 = 100.0 * VCC, beta = 100.0, VBE = 0.7;
                const mpq_class vcc = proc_test::shortest_fraction(VCC), r1 = proc_test::shortest_fraction(R1);
                const mpq_class r2 = proc_test::shortest_fraction(R2), re = proc_test::shortest_fraction(RE);
                const mpq_class b = proc_test::shortest_fraction(beta), vbe = proc_test::shortest_fraction(VBE);
                const mpq_class RTH = r1 * r2 / (r1 + r2);
                const mpq_class IB = (vcc * r2 / (r1 + r2) - vbe) / (RTH + (b + 1) * re);
                // RC puts VC near the target, typed to 12 digits.
                const mpq_class RC_wanted = (vcc - mpq_class(target)) / (b * IB);
                const double RC = std::stod(fmt::format("{:.11e}", proc_test::nearest_double(RC_wanted)));
                const mpq_class rc = proc_test::shortest_fraction(RC);
                const mpq_class VE = (b + 1) * IB * re;
                const mpq_class VC = vcc - b * IB * rc;
                const vo::NativeResult r = dispatch("bjt_divider_bias", {{"VCC", VCC}, {"R1", R1}, {"R2", R2},
                                                                         {"RC", RC}, {"RE", RE}, {"beta", beta},
                                                                         {"VBE", VBE}});
                const std::string what = fmt::format("VCC {} RC {} RE {}", VCC, RC, RE);
                if (refusal(r) != "<not a refusal>") {
                    tally.add(what, refusal(r));
                    continue;
                }
                const auto miss = [&](const char* name, const mpq_class& exact) {
                    const double got = proc_test::output(r, name);
                    return proc_test::own_digits_miss(name, got, proc_test::nearest_double(exact));
                };
                tally.add(what, miss("VC", VC) + miss("VCE", VC - VE) + miss("VE", VE) + miss("IC", b * IB) +
                                    miss("VB", VE + vbe));
            }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee
