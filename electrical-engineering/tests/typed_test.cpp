// The helpers that read a double as the decimal typed for it, against exact
// fractions: the shortest decimal found by trying each digit count in turn
// (the correctly rounded digits printf gives, read back by strtod), and the
// double's own value and its neighbours' from GMP.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "decimal_support.h"
#include "procedures/typed.h"
#include "vo/pyvalue.h"

namespace ee {
namespace {

using proc_test::Decimal;

// The fewest significant digits whose correctly rounded decimal reads back
// as x, as the fraction that decimal stands for.
mpq_class shortest_oracle(double x) {
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, x);
        if (std::strtod(text, nullptr) == x) break;
    }
    const std::string s(text);
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    int exponent = std::atoi(s.c_str() + e + 1);
    if (const std::size_t point = mantissa.find('.'); point != std::string::npos) {
        exponent -= static_cast<int>(mantissa.size() - point - 1);
        mantissa.erase(point, 1);
    }
    return Decimal{std::stoll(mantissa), exponent}.exact();
}

// Half the distance from x to its farther neighbour, where every text that
// reads as x lies; above the largest double the neighbour is 2^1024.
mpq_class half_farther_gap(double x) {
    const double size = std::fabs(x);
    const mpq_class here(size);
    const double above = std::nextafter(size, HUGE_VAL);
    const mpq_class next = std::isinf(above) ? mpq_class(mpz_class(1) << 1024) : mpq_class(above);
    const mpq_class up = next - here;
    const mpq_class down = here - mpq_class(std::nextafter(size, 0.0));
    return (up > down ? up : down) / 2;
}

// Each helper's view of x against the oracle's.
void expect_typed_reading(double x) {
    const mpq_class typed = shortest_oracle(x);
    const mpq_class exact(x);
    EXPECT_EQ(typed_fraction(x), typed) << x;
    const vo::Value as_value = typed_fraction(vo::Value(x));
    ASSERT_TRUE(as_value.is_fraction()) << x;
    EXPECT_EQ(as_value.as_fraction(), typed) << x;
    EXPECT_EQ(typed_exactly(x), typed == exact) << x;
    const double error = typed_error(x);
    if (typed == exact) {
        EXPECT_EQ(error, 0.0) << x;
    } else {
        ASSERT_TRUE(std::isfinite(error)) << x;
        // Half the least subnormal is no double: the least one stands for it.
        const mpq_class half_gap = half_farther_gap(x);
        EXPECT_EQ(mpq_class(error), half_gap < mpq_class(DBL_TRUE_MIN) ? mpq_class(DBL_TRUE_MIN) : half_gap) << x;
        EXPECT_LE(abs(typed - exact), mpq_class(error)) << x;
    }
}

TEST(Typed, NamedDoublesReadAsTheirShortestDecimal) {
    const double cases[] = {
        0.1,    0.5,       -0.7,    1e22,          1e23,    std::numeric_limits<double>::denorm_min(),
        DBL_MAX, -DBL_MAX, DBL_MIN, 1e-310,        3e-324,  2.2250738585072014e-308,
        1.0,    1e-300,    123.456, 9007199254740993.0, 0.3, 1.7976931348623155e308,
    };
    for (const double x : cases) expect_typed_reading(x);
    EXPECT_EQ(typed_fraction(0.1), mpq_class(1, 10));
    EXPECT_TRUE(typed_exactly(1e22));
    EXPECT_FALSE(typed_exactly(1e23));
    EXPECT_FALSE(typed_exactly(5e-324));
    EXPECT_EQ(typed_fraction(5e-324), (Decimal{5, -324}.exact()));
    EXPECT_EQ(typed_fraction(DBL_MAX), (Decimal{17976931348623157, 292}.exact()));
    EXPECT_EQ(typed_error(DBL_MAX), 0x1p970);
}

TEST(Typed, ZeroAndOtherValuesAreTheirOwnFractions) {
    EXPECT_TRUE(typed_exactly(0.0));
    EXPECT_EQ(typed_error(-0.0), 0.0);
    EXPECT_EQ(typed_fraction(-0.0), 0);
    const vo::Value whole = typed_fraction(vo::Value(std::int64_t{-7}));
    ASSERT_TRUE(whole.is_fraction());
    EXPECT_EQ(whole.as_fraction(), -7);
}

// Doubles of every size, subnormals among them, and short decimals as typed.
TEST(Typed, DoublesOfEverySizeReadAsTheirShortestDecimal) {
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 3000; ++i) {
        std::uint64_t bits = random() & ~(std::uint64_t{0x7FF} << 52);
        bits |= (random() % 0x7FF) << 52;  // any exponent but that of inf and nan
        double x = 0.0;
        static_assert(sizeof x == sizeof bits);
        std::memcpy(&x, &bits, sizeof x);
        expect_typed_reading(x);
    }
    std::uniform_int_distribution<std::int64_t> mantissa(1, 999999);
    std::uniform_int_distribution<int> exponent(-330, 303);
    for (int i = 0; i < 3000; ++i) {
        const double x = Decimal{mantissa(random), exponent(random)}.typed();
        if (x != 0.0) expect_typed_reading(x);
    }
}

// a b = c d on the decimals as typed, at every size, against GMP: products
// of one integer split two ways, and the same one unit off.
TEST(Typed, ProductsOfShortDecimalsCompareAsTyped) {
    std::mt19937_64 random(51);
    std::uniform_int_distribution<std::int64_t> factor(1, 99999);
    std::uniform_int_distribution<int> exponent(-160, 150);
    int equal = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::int64_t p = factor(random), q = factor(random), r = factor(random);
        const int ea = exponent(random), eb = exponent(random), shift = exponent(random) / 4;
        const Decimal a{p * q, ea}, b{r, eb};
        // c d = p q r 10^(ea + eb), or one unit of d away from it.
        const Decimal c{p, ea + shift};
        const Decimal d{q * r + (i % 3 == 0 ? (i % 2 == 0 ? 1 : -1) : 0), eb - shift};
        if (d.mantissa <= 0) continue;
        const double da = a.typed(), db = b.typed(), dc = c.typed(), dd = d.typed();
        const bool expected = shortest_oracle(da) * shortest_oracle(db) == shortest_oracle(dc) * shortest_oracle(dd);
        equal += expected;
        EXPECT_EQ(typed_products_equal(da, db, dc, dd), expected)
            << a.text() << " " << b.text() << " " << c.text() << " " << d.text();
    }
    EXPECT_GT(equal, 1000);
    EXPECT_TRUE(typed_products_equal(0.1, 0.3, 0.3, 0.1));
    EXPECT_TRUE(typed_products_equal(1e-200, 1e200, 1.0, 1.0));
}

// A product called normal from the exponents is one, exactly.
TEST(Typed, ANormalProductIsNormalExactly) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1080, 1030);
    const mpq_class least_normal(DBL_MIN), largest(DBL_MAX);
    for (int i = 0; i < 4000; ++i) {
        const double a = std::ldexp(unit(random), exponent(random));
        const double b = std::ldexp(unit(random), exponent(random));
        if (!normal_product(vo::Value(a), vo::Value(b))) continue;
        const mpq_class product = abs(mpq_class(a) * mpq_class(b));
        EXPECT_TRUE(product >= least_normal && product <= largest) << a << " " << b;
    }
}

// A difference of two decimals keeps their digits however near they lie:
// within 2^-38 of the difference of the decimals read, and the doubles'
// own difference where that already is.
TEST(Typed, DifferencesKeepTheDigitsOfTheDecimalsTyped) {
    std::mt19937_64 random(57);
    std::uniform_int_distribution<std::int64_t> digits(1, 99999999);
    std::uniform_int_distribution<int> exponent(-290, 290);
    std::uniform_int_distribution<int> place(0, 8);
    int typed = 0;
    for (int i = 0; i < 4000; ++i) {
        // a has up to 8 digits, b is a moved by one unit of its 9th to 17th.
        const Decimal a{digits(random) * 1000000000, exponent(random)};
        std::int64_t unit = 1;
        for (int j = place(random); j > 0; --j) unit *= 10;
        const Decimal b{a.mantissa + (i % 2 == 0 ? unit : -unit), a.exponent};
        const double da = a.typed(), db = b.typed();
        const vo::Value d = typed_difference(vo::Value(da), vo::Value(db));
        ASSERT_TRUE(d.is_float()) << a.text() << " " << b.text();
        const mpq_class want = shortest_oracle(da) - shortest_oracle(db);
        const double got = d.as_float();
        EXPECT_LE(abs(mpq_class(got) - want), abs(want) / mpq_class(mpz_class(1) << 38)) << a.text() << " " << b.text();
        typed += got != da - db;
    }
    EXPECT_GT(typed, 500);
    EXPECT_EQ(typed_difference(vo::Value(9.90001485), vo::Value(9.9)).as_float(), 1.485e-05);
    EXPECT_EQ(typed_difference(vo::Value(20.0), vo::Value(12.0)).as_float(), 8.0);
}

}  // namespace
}  // namespace ee
