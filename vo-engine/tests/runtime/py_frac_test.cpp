// The Fraction builtin and its text reader.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vo/pyops.h"
#include "vo/pympf.h"

namespace vo {
namespace {

// Feeds text and runtime values to the Fraction builtin and checks the printed outcome, then
// checks how Mpf numbers convert, compare and round to a double. The helper folds a result into
// one string, the value's repr on success and the error's debug form on failure, so one table can
// hold both kinds of outcome. The text table goes through py_fraction, while the cases at the
// exponent limit call fraction_from_str directly and look only at success. The Mpf tests build
// values with mpf_from_double or raw MPFR calls and read them back with mpf_to_f64, mpfr_cmp_d or
// mpf_compare.
std::string repr_or_error(const PyResult& r) {
    if (!r) return py_err_debug_fmt(r.error());
    return py_repr(*r);
}

TEST(PyFraction, FromText) {
    struct Case { const char* text; const char* expect; };
    const Case cases[] = {
        {"3/4", "Fraction(3, 4)"},
        {" -6/8 ", "Fraction(-3, 4)"},
        {"+0.25", "Fraction(1, 4)"},
        {"1.", "Fraction(1, 1)"},
        {".5", "Fraction(1, 2)"},
        {"1e-3", "Fraction(1, 1000)"},
        {"2.50E+2", "Fraction(250, 1)"},
        {"00012", "Fraction(12, 1)"},
        {"-0", "Fraction(0, 1)"},
        {"\u00a0\u30007/2\t\n", "Fraction(7, 2)"},  // Unicode white space around
        {"1/0", "ZeroDivision"},
        {"/2", "Value(\"Invalid literal for Fraction: '/2'\")"},
        {"1/", "Value(\"Invalid literal for Fraction: '1/'\")"},
        {"1/-2", "Value(\"Invalid literal for Fraction: '1/-2'\")"},
        {"1/2/3", "Value(\"Invalid literal for Fraction: '1/2/3'\")"},
        {"1 / 2", "Value(\"Invalid literal for Fraction: '1 / 2'\")"},
        {"1 /2", "Value(\"Invalid literal for Fraction: '1 /2'\")"},
        {".", "Value(\"Invalid literal for Fraction: '.'\")"},
        {"", "Value(\"Invalid literal for Fraction: ''\")"},
        {"1_000", "Value(\"Invalid literal for Fraction: '1_000'\")"},
        {"inf", "Value(\"Invalid literal for Fraction: 'inf'\")"},
        {"nan", "Value(\"Invalid literal for Fraction: 'nan'\")"},
        {"1e", "Value(\"Invalid literal for Fraction: '1e'\")"},
        {"1e+", "Value(\"Invalid literal for Fraction: '1e+'\")"},
        {"1e5.5", "Value(\"Invalid literal for Fraction: '1e5.5'\")"},
        {"--1", "Value(\"Invalid literal for Fraction: '--1'\")"},
        {" 1.2.3", "Value(\"Invalid literal for Fraction: ' 1.2.3'\")"},
        {"1e99999999999999999999", "Value(\"Invalid literal for Fraction: '1e99999999999999999999'\")"},
        {"1e100001", "Unsupported(\"a decimal exponent beyond 100000\")"},
        {"1e-100001", "Unsupported(\"a decimal exponent beyond 100000\")"},
        {"1.5e-100000", "Unsupported(\"a decimal exponent beyond 100000\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(repr_or_error(py_fraction(Value(c.text))), c.expect) << c.text;
    // Exponents at the limit still read.
    EXPECT_TRUE(fraction_from_str("1e100000"));
    // The limit applies after the fraction digits are taken off the exponent: 0.5e100001 is 5 *
    // 10^100000 and passes, while 1.5e-100000 in the table is 15 * 10^-100001 and is refused.
    EXPECT_TRUE(fraction_from_str("0.5e100001"));
    EXPECT_TRUE(fraction_from_str("1.5e100001"));
}

TEST(PyFraction, FromValues) {
    // A float converts exactly, with no search for a simple ratio: the double nearest 0.1 is
    // 3602879701896397 / 2^55.
    EXPECT_EQ(repr_or_error(py_fraction(Value(0.1))), "Fraction(3602879701896397, 36028797018963968)");
    EXPECT_EQ(repr_or_error(py_fraction(Value(true))), "Fraction(1, 1)");
    EXPECT_EQ(repr_or_error(py_fraction(Value(-7))), "Fraction(-7, 1)");
    EXPECT_EQ(repr_or_error(py_fraction(new_fraction(BigRational(2, 4)))), "Fraction(1, 2)");
    EXPECT_EQ(repr_or_error(py_fraction(Value::complex(0, 1))),
              "Type(\"argument should be a string or a Rational instance\")");
    // An Mpf is refused with the same type error as a complex, though it is a real number.
    EXPECT_EQ(repr_or_error(py_fraction(mpf_from_double(1.0))),
              "Type(\"argument should be a string or a Rational instance\")");
    EXPECT_EQ(repr_or_error(py_fraction(Value())), "Type(\"argument should be a string or a Rational instance\")");
    EXPECT_EQ(repr_or_error(py_fraction(Value(std::numeric_limits<double>::quiet_NaN()))),
              "Value(\"cannot convert NaN to integer ratio\")");
    EXPECT_EQ(repr_or_error(py_fraction(Value(-std::numeric_limits<double>::infinity()))), "Overflow");
}

TEST(PyMpf, ConversionsAndOrder) {
    // Big integers convert rounded to 64 bits.
    BigInt n;
    mpz_ui_pow_ui(n.get_mpz_t(), 2, 64);
    // 2^64 + 1 needs 65 bits. At 64 bits it lies halfway between 2^64 and 2^64 + 2, and the tie
    // goes to the even 2^64.
    auto m = value_to_mpf(bigint_to_value(n + 1));
    ASSERT_TRUE(m);
    EXPECT_EQ(mpfr_cmp_d(m->get(), std::ldexp(1.0, 64)), 0);
    auto third = value_to_mpf(new_fraction(BigRational(1, 3)));
    ASSERT_TRUE(third);
    EXPECT_EQ(mpf_to_f64(*third), 1.0 / 3.0);
    EXPECT_FALSE(value_to_mpf(Value("1")));
    EXPECT_EQ(mpf_compare(mpf_from_double(1.0), Value(2)), Ordering::Less);
    // A NaN has no order and a string does not convert; both come back as an empty optional, not
    // as an error.
    EXPECT_EQ(mpf_compare(mpf_from_double(1.0), Value(std::nan(""))), std::nullopt);
    EXPECT_EQ(mpf_compare(mpf_from_double(1.0), Value("a")), std::nullopt);
}

TEST(PyMpf, NearestDouble) {
    // The sums below span 2^0 to 2^-100, so the precision must be at least 101 bits for them to
    // stay exact.
    MpfValue m(kMpfArithBits);
    mpfr_set_d(m.get(), -0.0, MPFR_RNDN);
    EXPECT_FALSE(std::signbit(mpf_to_f64(m)));  // a zero comes back as +0.0
    // 1 + 2**-53 + 2**-100: above the halfway point, so it rounds up.
    mpfr_set_ui(m.get(), 1, MPFR_RNDN);
    mpfr_t t;
    mpfr_init2(t, kMpfArithBits);
    mpfr_set_ui_2exp(t, 1, -53, MPFR_RNDN);
    mpfr_add(m.get(), m.get(), t, MPFR_RNDN);
    EXPECT_EQ(mpf_to_f64(m), 1.0);  // exactly halfway: ties to even
    mpfr_set_ui_2exp(t, 1, -100, MPFR_RNDN);
    mpfr_add(m.get(), m.get(), t, MPFR_RNDN);
    EXPECT_EQ(mpf_to_f64(m), 1.0 + std::ldexp(1.0, -52));
    mpfr_set_ui_2exp(m.get(), 1, 5000, MPFR_RNDN);
    EXPECT_EQ(mpf_to_f64(m), HUGE_VAL);
    // This comparison takes +0.0 and -0.0 as equal, so it fixes the size of the result but not its
    // sign.
    mpfr_set_si_2exp(m.get(), -1, -5000, MPFR_RNDN);
    EXPECT_EQ(mpf_to_f64(m), 0.0);
    // 3 * 2^-1075 is one and a half times the least subnormal 2^-1074; the tie goes to the even
    // count, two of them, which is 2^-1073.
    mpfr_set_ui_2exp(m.get(), 3, -1075, MPFR_RNDN);
    EXPECT_EQ(mpf_to_f64(m), std::ldexp(1.0, -1073));
    mpfr_clear(t);
}

}  // namespace
}  // namespace vo
