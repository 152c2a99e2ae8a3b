// The Fraction builtin and its text reader.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vo/pyops.h"

namespace vo {
namespace {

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
    EXPECT_TRUE(fraction_from_str("0.5e100001"));
    EXPECT_TRUE(fraction_from_str("1.5e100001"));
}

TEST(PyFraction, FromValues) {
    EXPECT_EQ(repr_or_error(py_fraction(Value(0.1))), "Fraction(3602879701896397, 36028797018963968)");
    EXPECT_EQ(repr_or_error(py_fraction(Value(true))), "Fraction(1, 1)");
    EXPECT_EQ(repr_or_error(py_fraction(Value(-7))), "Fraction(-7, 1)");
    EXPECT_EQ(repr_or_error(py_fraction(new_fraction(BigRational(2, 4)))), "Fraction(1, 2)");
    EXPECT_EQ(repr_or_error(py_fraction(Value::complex(0, 1))),
              "Type(\"argument should be a string or a Rational instance\")");
    EXPECT_EQ(repr_or_error(py_fraction(Value())), "Type(\"argument should be a string or a Rational instance\")");
    EXPECT_EQ(repr_or_error(py_fraction(Value(std::numeric_limits<double>::quiet_NaN()))),
              "Value(\"cannot convert NaN to integer ratio\")");
    EXPECT_EQ(repr_or_error(py_fraction(Value(-std::numeric_limits<double>::infinity()))), "Overflow");
}

}  // namespace
}  // namespace vo
