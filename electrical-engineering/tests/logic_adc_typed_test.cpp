// The ADC's code for inputs typed on and beside the code boundaries k x Vref / 2^n,
// in volts and in millivolts, on the common references: held against
// floor(Vin x 2^n / Vref) computed exactly from the texts typed.
#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decimal_support.h"

#include <fmt/format.h>

#include "procedure_support.h"

namespace ee {
namespace {

using proc_test::compute;
using proc_test::text_input;

// A decimal N x 10^-scale as exact text ("86" with scale 3 is "0.086"), trailing zeros dropped.
std::string adc_decimal_text(const mpz_class& n, long scale) {
    std::string digits = n.get_str();
    if (scale <= 0) return digits + std::string(static_cast<std::size_t>(-scale), '0');
    const auto s = static_cast<std::size_t>(scale);
    if (digits.size() <= s) digits.insert(0, s - digits.size() + 1, '0');
    std::string text = digits.substr(0, digits.size() - s) + "." + digits.substr(digits.size() - s);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// The exact value of a decimal text: digits with an optional point and exponent.
mpq_class adc_exact(const std::string& text) {
    const auto e = text.find('e');
    if (e != std::string::npos) {
        const long exponent = std::stol(text.substr(e + 1));
        mpz_class ten_power;
        mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
        const mpq_class mantissa = adc_exact(text.substr(0, e));
        return exponent < 0 ? mpq_class(mantissa / ten_power) : mpq_class(mantissa * ten_power);
    }
    const auto point = text.find('.');
    if (point == std::string::npos) return mpq_class(mpz_class(text, 10));
    const std::string digits = text.substr(0, point) + text.substr(point + 1);
    mpz_class ten_power;
    mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, text.size() - point - 1);
    mpq_class q(mpz_class(digits, 10), ten_power);
    q.canonicalize();
    return q;
}

// The number of significant digits of a decimal N x 10^-scale.
std::size_t adc_significant(const mpz_class& n) {
    std::string digits = n.get_str();
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits.size();
}

// N rounded down or up to `keep` significant digits.
mpz_class adc_round(const mpz_class& n, std::size_t keep, bool up) {
    const std::size_t size = n.get_str().size();
    if (size <= keep) return n;
    mpz_class unit;
    mpz_ui_pow_ui(unit.get_mpz_t(), 10, size - keep);
    mpz_class q = n / unit;
    if (up && q * unit != n) q += 1;
    return q * unit;
}

struct AdcCase {
    std::string vin;  // as typed, with its unit
    std::string vref;
    int bits;
    long code;  // exact, from the typed texts
};

// Typed in volts and in millivolts: the same decimal with the point moved.
std::vector<std::string> adc_spellings(const mpz_class& n, long scale) {
    return {adc_decimal_text(n, scale) + " V", adc_decimal_text(n, scale - 3) + " mV"};
}

std::vector<AdcCase> adc_boundary_cases() {
    // References as integer x 10^-scale.
    const std::pair<long, long> references[] = {{1024, 3}, {2048, 3}, {25, 1}, {33, 1}, {4096, 3}, {5, 0}};
    std::mt19937_64 rng(40);
    std::vector<AdcCase> out;
    for (const auto& [ref_digits, ref_scale] : references) {
        const std::string vref = adc_decimal_text(ref_digits, ref_scale);
        const mpq_class vref_exact = adc_exact(vref);
        for (int n = 8; n <= 16; ++n) {
            const long top = (1L << n) - 1;
            std::vector<long> ks = {0, 1, 2, 43, 85, 86, top / 2, top - 1, top, top + 1};
            std::uniform_int_distribution<long> pick(1, top);
            for (int i = 0; i < 24; ++i) ks.push_back(pick(rng));
            for (const long k : ks) {
                // k x Vref / 2^n = k x ref_digits x 5^n x 10^-(ref_scale + n), exactly.
                mpz_class five_power;
                mpz_ui_pow_ui(five_power.get_mpz_t(), 5, static_cast<unsigned long>(n));
                const mpz_class boundary = mpz_class(k) * ref_digits * five_power;
                const long scale = ref_scale + n;
                std::vector<mpz_class> typed;
                if (adc_significant(boundary) <= 15) typed.push_back(boundary);
                for (const std::size_t keep : {3u, 4u, 6u, 9u, 12u}) {
                    typed.push_back(adc_round(boundary, keep, false));
                    typed.push_back(adc_round(boundary, keep, true));
                }
                std::sort(typed.begin(), typed.end());
                typed.erase(std::unique(typed.begin(), typed.end()), typed.end());
                for (const mpz_class& t : typed) {
                    const mpq_class vin_exact = adc_exact(adc_decimal_text(t, scale));
                    if (vin_exact > vref_exact) continue;
                    const mpq_class ratio = vin_exact * (mpz_class(1) << n) / vref_exact;
                    const mpz_class floor_ratio = ratio.get_num() / ratio.get_den();
                    const long code = std::min(floor_ratio.get_si(), top);
                    for (const std::string& vin : adc_spellings(t, scale)) out.push_back({vin, vref + " V", n, code});
                }
            }
        }
    }
    return out;
}

double adc_code(const vo::Response& r) {
    for (const auto& [name, value, unit] : r.values)
        if (name == "code") return value.is_number() ? std::stod(std::string(value.number_text())) : -1.0;
    return -1.0;
}

TEST(AdcTyped, CodeBoundariesTypedAsDecimalsGiveTheExactCode) {
    const std::vector<AdcCase> cases = adc_boundary_cases();
    ASSERT_GT(cases.size(), 10000u);
    int wrong = 0;
    for (const AdcCase& c : cases) {
        const vo::Response r = compute("adc_conversion", {text_input("Vin", c.vin.c_str()),
                                                          text_input("Vref", c.vref.c_str()),
                                                          text_input("bits", std::to_string(c.bits).c_str())});
        const bool right = r.outcome == "SOLVED" && adc_code(r) == static_cast<double>(c.code);
        if (!right && ++wrong <= 20)
            ADD_FAILURE() << c.vin << " on " << c.vref << ", " << c.bits << " bits: " << r.outcome << " "
                          << r.message << " code " << adc_code(r) << ", exact " << c.code;
    }
    EXPECT_EQ(wrong, 0) << "of " << cases.size();
}

// Inputs given as doubles a few units in the last place from a boundary, and
// typed as their shortest decimals: the code of that decimal against the
// reference as typed. The double nearest a boundary of at most 15 digits has
// that boundary for its shortest decimal, and takes its code, though the
// double itself lies below it; a double that is itself a boundary of more
// digits may have a shortest decimal below it, and takes the code below. The
// self-check accepts each.
TEST(AdcTyped, DoublesBesideABoundaryTakeTheBoundaryTheyRoundFrom) {
    const char* references[] = {"1.024", "2.048", "2.5", "3.3", "4.096", "5", "10", "54700", "0.001"};
    const int resolutions[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 22, 24, 28, 32};
    std::mt19937_64 rng(41);
    int compared = 0;
    int bumped = 0;
    for (const char* vref_text : references)
        for (const int n : resolutions) {
            const double vref = std::stod(vref_text);
            const mpq_class vref_exact = adc_exact(vref_text);
            const mpz_class full_scale = mpz_class(1) << n;
            const long top = (1L << n) - 1;
            std::uniform_int_distribution<long> pick(1, top);
            for (int i = 0; i < 12; ++i) {
                const long k = i == 0 ? top : pick(rng);
                double vin = proc_test::nearest_double(mpq_class(k) * vref_exact / full_scale);
                for (int step = 0; step < 3; ++step) vin = std::nextafter(vin, 0.0);
                for (int step = 0; step < 7; ++step, vin = std::nextafter(vin, HUGE_VAL)) {
                    if (vin > vref) continue;
                    const mpq_class ratio = proc_test::shortest_fraction(vin) * full_scale / vref_exact;
                    const mpz_class code = ratio.get_num() / ratio.get_den();
                    const mpq_class binary_ratio = mpq_class(vin) * full_scale / vref_exact;
                    if (code != binary_ratio.get_num() / binary_ratio.get_den()) ++bumped;
                    const double expected = static_cast<double>(std::min(code.get_si(), top));
                    const std::vector<vo::Input> inputs = {{"Vin", vo::InputValue::floating(vin)},
                                                           {"Vref", vo::InputValue::floating(vref)},
                                                           {"bits", vo::InputValue::integer(n)}};
                    const std::string vin_text = fmt::format("{} V", vin);
                    const std::vector<vo::Input> typed = {text_input("Vin", vin_text.c_str()),
                                                          text_input("Vref", vref_text), inputs[2]};
                    const vo::Response answers[] = {compute("adc_conversion", inputs),
                                                    compute("adc_conversion", typed)};
                    for (const vo::Response& r : answers) {
                        EXPECT_EQ(r.outcome, "SOLVED") << fmt::format("{} on {}, {} bits: {}", vin, vref, n, r.message);
                        EXPECT_EQ(adc_code(r), expected) << fmt::format("{} on {}, {} bits", vin, vref, n);
                        ++compared;
                    }
                }
            }
        }
    EXPECT_GT(compared, 2000);
    EXPECT_GT(bumped, 100);
}

TEST(AdcTyped, BoundaryExamplesAndFullScaleInAnotherUnit) {
    struct Case {
        const char* vin;
        const char* vref;
        const char* bits;
        double code;
    };
    const Case cases[] = {
        {"0.086 V", "4.096 V", "12", 86},    {"86 mV", "4.096 V", "12", 86},   {"0.043 V", "1.024 V", "10", 43},
        {"3300 mV", "3.3 V", "10", 1023},    {"3.3 V", "3300 mV", "10", 1023}, {"4.002 V", "4.096 V", "12", 4002},
        {"4.095 V", "4.096 V", "12", 4095},  {"4.094 V", "4.096 V", "12", 4094}, {"2.5 V", "5 V", "1", 1},
        {"1.2", "5", "8", 61},
    };
    for (const Case& c : cases) {
        const vo::Response r = compute("adc_conversion",
                                       {text_input("Vin", c.vin), text_input("Vref", c.vref), text_input("bits", c.bits)});
        EXPECT_EQ(r.outcome, "SOLVED") << c.vin << " on " << c.vref << ": " << r.message;
        EXPECT_EQ(adc_code(r), c.code) << c.vin << " on " << c.vref;
    }
}

// An input of 16 digits whose double is itself a code boundary: its shortest
// decimal, the one typed, lies below that boundary and takes the code below.
TEST(AdcTyped, SixteenDigitInputOnABoundaryDoubleTakesTheCodeTyped) {
    const vo::Response r = compute("adc_conversion", {text_input("Vin", "49045.06375789642 V"),
                                                      text_input("Vref", "54700 V"), text_input("bits", "22")});
    EXPECT_EQ(r.outcome, "SOLVED") << r.message;
    EXPECT_EQ(adc_code(r), 3760692.0);
}

}  // namespace
}  // namespace ee
