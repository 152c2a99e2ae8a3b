// The math-text reader's work is bounded: a text of many fractional powers of
// large numbers is read (or refused) with a bounded count of big-number
// allocations, and the trial division that splits perfect powers agrees with
// dividing by every divisor in turn.
#include <cstdlib>
#include <random>
#include <string>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "vo/sym.h"
#include "vo/symparse.h"

namespace vo {
namespace {

// Dividing out d**q for every d from 2 while d*d <= rest and d < 100000, then
// the q-th root of what is left.
std::pair<mpz_class, mpz_class> work_oracle_split(const mpz_class& n, unsigned long q) {
    mpz_class outside = 1;
    mpz_class rest = n;
    for (unsigned long d = 2; d < 100000 && mpz_class(d) * d <= rest; ++d) {
        mpz_class dq;
        mpz_ui_pow_ui(dq.get_mpz_t(), d, q);
        while (mpz_divisible_p(rest.get_mpz_t(), dq.get_mpz_t())) {
            rest /= dq;
            outside *= d;
        }
    }
    mpz_class t;
    if (mpz_root(t.get_mpz_t(), rest.get_mpz_t(), q) != 0) {
        outside *= t;
        rest = 1;
    }
    return {outside, rest};
}

TEST(MathTextWork, PerfectPowerSplitAgreesWithEveryTrialDivisor) {
    std::mt19937_64 rng(20261216);
    gmp_randclass draw(gmp_randinit_default);
    draw.seed(20261216);
    int checked = 0;
    for (int k = 0; k < 300; ++k) {
        const unsigned long q = 2 + rng() % 5;
        // Smooth parts with repeated small and composite-looking factors, times a random cofactor.
        mpz_class n = 1;
        for (int f = 0; f < 6; ++f) {
            mpz_class p;
            mpz_ui_pow_ui(p.get_mpz_t(), 2 + rng() % 400, 1 + rng() % (q + 2));
            n *= p;
        }
        n *= draw.get_z_bits(static_cast<mp_bitcnt_t>(rng() % 40)) + 1;
        if (rng() % 4 == 0) {
            mpz_class big;
            mpz_ui_pow_ui(big.get_mpz_t(), 99991, q);
            n *= big;
        }
        const auto [out, in] = perfect_power_split(BigInt(n), q);
        const auto [want_out, want_in] = work_oracle_split(n, q);
        EXPECT_EQ(mpz_class(out), want_out) << n << " " << q;
        EXPECT_EQ(mpz_class(in), want_in) << n << " " << q;
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

// The big-number allocations GMP makes while the reader reads `text`: a
// count of work that is the same on every machine.
std::size_t work_gmp_allocations = 0;
void* work_counting_alloc(std::size_t n) {
    ++work_gmp_allocations;
    return std::malloc(n);
}
void* work_counting_realloc(void* p, std::size_t, std::size_t n) { return std::realloc(p, n); }
void work_counting_free(void* p, std::size_t) { std::free(p); }

std::size_t work_allocations_reading(const std::string& text) {
    void* (*alloc)(std::size_t) = nullptr;
    void* (*resize)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&alloc, &resize, &release);
    work_gmp_allocations = 0;
    mp_set_memory_functions(work_counting_alloc, work_counting_realloc, work_counting_free);
    (void)parse_math_text(text);
    mp_set_memory_functions(alloc, resize, release);
    return work_gmp_allocations;
}

TEST(MathTextWork, ManyFractionalPowersOfLargeNumbersTakeBoundedWork) {
    // The fuzz target's text, then the worst the length limit allows: a product
    // of eighteen square roots of eleven-digit numbers, each product step
    // taking every root again. A trial division that made a big number per
    // divisor made millions.
    std::string product;
    for (int k = 0; k < 18; ++k) product += (k ? "*" : "") + std::to_string(12345678901LL + 2 * k) + "**.5";
    const std::string texts[] = {std::string(100, '1') + "010^ 0.7ttttttttttttee^30.7e33", product};
    for (const std::string& text : texts) EXPECT_LT(work_allocations_reading(text), 100000u) << text;
    EXPECT_EQ(parse_math_text(texts[0]).error(), "exponents are limited to 64 in size");
    EXPECT_TRUE(parse_math_text(texts[1]).has_value());
}

}  // namespace
}  // namespace vo
