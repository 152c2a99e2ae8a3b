// Decimal literals as exact fractions: a table of texts, and the shortest
// texts of doubles at every scale, each of which must round back to its
// double under MPFR.
#include "vo/decimal_fraction.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <mpfr.h>

namespace vo {
namespace {

TEST(DecimalFraction, LiteralsAreExactFractions) {
    const struct {
        const char* text;
        const char* fraction;  // none when empty
    } cases[] = {
        {"1.5e3", "1500"},  {"-0.125", "-1/8"}, {".5", "1/2"},    {"2.", "2"},           {"+7", "7"},
        {"-0", "0"},        {"1e-3", "1/1000"}, {"0.1", "1/10"},  {"12.50e-1", "5/4"},   {"1e1000", "1e1000"},
        {"1e1001", ""},     {"1e-1001", ""},    {"abc", ""},      {"1e", ""},            {"inf", ""},
        {"nan", ""},        {"", ""},           {"1.2.3", ""},    {"1_000", ""},         {" 1", ""},
    };
    for (const auto& c : cases) {
        const auto got = decimal_fraction(c.text, 1000);
        ASSERT_EQ(got.has_value(), *c.fraction != '\0') << c.text;
        if (!got) continue;
        mpq_class want;
        if (std::string(c.fraction) == "1e1000") {
            mpz_class power;
            mpz_ui_pow_ui(power.get_mpz_t(), 10, 1000);
            want = power;
        } else {
            want = mpq_class(c.fraction);
        }
        EXPECT_EQ(*got, want) << c.text;
    }
}

TEST(DecimalFraction, ShortestTextsOfDoublesRoundBack) {
    std::mt19937_64 gen(7);
    mpfr_t x;
    mpfr_init2(x, 53);
    for (int i = 0; i < 20000; ++i) {
        // Any sign and significand at any normal exponent.
        const std::uint64_t exponent = (gen() % 2046 + 1) << 52;
        const double d = std::bit_cast<double>((gen() & ~(std::uint64_t{0x7ff} << 52)) | exponent);
        char text[40];
        const char* end = std::to_chars(text, text + sizeof text, d).ptr;
        const auto q = decimal_fraction(std::string_view(text, static_cast<std::size_t>(end - text)), 400);
        ASSERT_TRUE(q.has_value()) << text;
        mpfr_set_q(x, q->get_mpq_t(), MPFR_RNDN);
        EXPECT_EQ(mpfr_get_d(x, MPFR_RNDN), d) << text;
    }
    mpfr_clear(x);
}

}  // namespace
}  // namespace vo
