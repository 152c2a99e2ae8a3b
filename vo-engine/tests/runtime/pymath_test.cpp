/*
 * Checks the math functions that are reached by name through py_math_call, along with
 * py_math_hypot, the throwing forms in the math namespace and sin_pi. Float results go through
 * expect_float, which compares bits, and failures go through expect_err with the exact PyErr.
 * Tables cover ordinary values, domain errors and overflows, while separate tests handle results
 * that are integers or bools and arguments too large for a double. The throwing forms are turned
 * back into a PyResult so that the same two helpers can judge them. The tests share no state.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pymath.h"

namespace vo {
namespace {

// Bit for bit, so that the sign of a zero counts.
void expect_float(const PyResult& r, double want, const std::string& what) {
    // A failed ASSERT leaves this helper alone, so a table loop in the caller carries on with its
    // next row.
    ASSERT_TRUE(r.has_value()) << what << ": " << py_err_debug_fmt(r.error());
    ASSERT_TRUE(r->is_float()) << what << ": " << py_repr(*r);
    // A NaN is accepted with whatever sign and payload it has. Other values must match in all 64
    // bits, so a result that is off by one unit in the last place fails.
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(r->as_float())) << what;
    } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r->as_float()), std::bit_cast<std::uint64_t>(want))
            << what << ": got " << py_repr(*r) << ", want " << want;
    }
}

Value big(const char* decimal) { return bigint_to_value(BigInt(decimal)); }

// Spells 10**n as a one and n zeros. With n = 400 the number is far past the largest double, about
// 1.8e308, which is what several tests need.
std::string ten_to(int n) { return std::string("1").append(static_cast<std::size_t>(n), '0'); }

struct FloatCase {
    const char* name;
    double x;
    double want;
};

// Digits checked once against CPython 3.11 (same C library, same gamma code).
TEST(PyMath, ValuesMatchTheLibraryAndTheLanczosKernels) {
    // Several rows sit where a simple formula goes wrong. expm1(1e-10) is x + x*x/2 =
    // 1.00000000005e-10, digits that exp(x) - 1 would lose. exp(-745.2) is less than half the
    // smallest subnormal and becomes 0.0 without an error. gamma(-180.3) underflows too, but keeps
    // the minus sign gamma has between -181 and -180. The gamma rows at 4.9999 and 5.0001 lie just
    // beside the integer 5, whose result is exactly 24.
    const FloatCase cases[] = {
        {"exp", 1.0, 2.718281828459045},
        {"exp", -745.2, 0.0},
        {"expm1", 1e-10, 1.00000000005e-10},
        {"log", 10.0, 2.302585092994046},
        {"log", 1e-300, -690.7755278982137},
        {"log2", 3.0, 1.584962500721156},
        {"log2", 1e-310, -1029.7977094150824},
        {"log10", 2.0, 0.3010299956639812},
        {"log1p", -0.5, -0.6931471805599453},
        {"sqrt", 2.0, 1.4142135623730951},
        {"sin", 1e+22, -0.8522008497671888},
        {"cos", 3.0, -0.9899924966004454},
        {"tan", 1.5, 14.101419947171719},
        {"asin", 0.5, 0.5235987755982989},
        {"acos", -0.3, 1.8754889808102941},
        {"atan", 7.0, 1.4288992721907328},
        {"sinh", 2.5, 6.0502044810397875},
        {"cosh", -3.0, 10.067661995777765},
        {"tanh", 0.7, 0.6043677771171636},
        {"asinh", -2.0, -1.4436354751788103},
        {"acosh", 3.0, 1.762747174039086},
        {"atanh", 0.5, 0.5493061443340548},
        {"erf", 0.3, 0.3286267594591274},
        {"erfc", 4.0, 1.541725790028002e-08},
        {"gamma", 0.5, 1.7724538509055159},
        {"gamma", -1.5, 2.3632718012073544},
        {"gamma", 7.3, 1271.4236336639085},
        {"gamma", 150.25, 1.3321507761951633e+261},
        {"gamma", -180.3, -0.0},
        {"gamma", 1e-25, 9.9999999999999988e+24},
        {"gamma", 170.5, 5.5620924145599999e+305},
        {"gamma", -170.5, -3.3127395215386069e-308},
        {"gamma", 4.9999, 23.996385616343904},
        {"gamma", 5.0001, 24.003614981187308},
        {"lgamma", 0.5, 0.5723649429247004},
        {"lgamma", -2.5, -0.05624371649767457},
        {"lgamma", 100.3, 360.51470572905816},
        {"lgamma", 1e+300, 6.897755278982137e+302},
        {"lgamma", -201.5, -870.04407725206636},
        {"fabs", -2.0, 2.0},
        {"radians", 180.0, 3.141592653589793},
        {"degrees", 1.0, 57.29577951308232},
    };
    for (const FloatCase& c : cases) expect_float(py_math_call(c.name, Value(c.x)), c.want, c.name);
}

// Results of the edge rows that are not errors.
TEST(PyMath, EdgeValues) {
    // These rows need the bitwise comparison, since 0.0 == -0.0 would hide a lost sign.
    expect_float(py_math_call("sqrt", Value(-0.0)), -0.0, "sqrt(-0.0) keeps the sign");
    expect_float(py_math_call("log", Value(kNan)), kNan, "log(nan)");
    expect_float(py_math_call("sin", Value(kNan)), kNan, "sin(nan)");
    expect_float(py_math_call("exp", Value(-kInf)), 0.0, "exp(-inf)");
    expect_float(py_math_call("exp", Value(kInf)), kInf, "exp(inf)");
    expect_float(py_math_call("cosh", Value(-kInf)), kInf, "cosh(-inf)");
    expect_float(py_math_call("exp", Value(kNan)), kNan, "exp(nan)");
    expect_float(py_math_call("gamma", Value(5)), 24.0, "gamma(5) is exact");
    // 22! is the largest factorial that a double holds exactly, so nothing but the exact value is
    // accepted.
    expect_float(py_math_call("gamma", Value(23)), 1124000727777607680000.0, "gamma(23) is 22!");
    // Between -202 and -201 gamma is positive, so the underflow gives +0.0, unlike the -0.0 for
    // -180.3 in the table above.
    expect_float(py_math_call("gamma", Value(-201.5)), 0.0, "gamma(-201.5) underflows to a signed zero");
    expect_float(py_math_call("gamma", Value(kInf)), kInf, "gamma(inf)");
    expect_float(py_math_call("lgamma", Value(1)), 0.0, "lgamma(1)");
    expect_float(py_math_call("lgamma", Value(2.0)), 0.0, "lgamma(2)");
    expect_float(py_math_call("lgamma", Value(-kInf)), kInf, "lgamma(-inf)");
    // Close to zero gamma(x) behaves like 1/x, so its logarithm is -log(x) to the last bit.
    expect_float(py_math_call("lgamma", Value(1e-30)), -std::log(1e-30), "lgamma(1e-30)");
    expect_float(py_math_call("sqrt", Value(true)), 1.0, "a bool is a number");
    expect_float(py_math_call("sqrt", new_fraction(BigRational(9, 4))), 1.5, "a Fraction converts");

    auto nan_test = py_math_call("isnan", Value(kNan));
    // The predicates answer with a Bool, which expect_float would refuse, so the kind and the
    // value are checked by hand.
    ASSERT_TRUE(nan_test && nan_test->is_bool());
    EXPECT_TRUE(nan_test->as_bool());
    auto finite_test = py_math_call("isfinite", Value(kInf));
    ASSERT_TRUE(finite_test && finite_test->is_bool());
    EXPECT_FALSE(finite_test->as_bool());
}

TEST(PyMath, DomainErrors) {
    const PyErr domain = PyErr::value("math domain error");
    // The rows are poles, arguments outside the range and infinities without a limit. NaN depends
    // on the function: asin and acos refuse it, while sin and log hand it back, as the edge values
    // show. Likewise gamma refuses -inf but lgamma gives +inf for it.
    const struct {
        const char* name;
        Value x;
    } cases[] = {
        {"log", Value(0)},          {"log", Value(-1)},           {"log2", Value(0.0)},
        {"log10", Value(-0.0)},     {"log1p", Value(-1)},         {"sqrt", Value(-1e-300)},
        {"acosh", Value(0.5)},      {"atanh", Value(1)},          {"atanh", Value(-1.0)},
        {"asin", Value(1.0000001)}, {"asin", Value(kNan)},        {"acos", Value(kNan)},
        {"sin", Value(kInf)},       {"cos", Value(-kInf)},        {"tan", Value(kInf)},
        {"gamma", Value(0)},        {"gamma", Value(-0.0)},       {"gamma", Value(-2)},
        {"gamma", Value(-kInf)},    {"lgamma", Value(0)},         {"lgamma", Value(-3)},
    };
    for (const auto& c : cases) expect_err(py_math_call(c.name, c.x), domain, std::string(c.name) + "(" + py_repr(c.x) + ")");
}

TEST(PyMath, OverflowErrors) {
    // Some rows lie close to the border: exp passes the largest double a little below 710, and
    // gamma does so near 171.6, so 171.7 fails. gamma(-1e-320) is about -1e320. lgamma(1e308)
    // would be about 7e310, while lgamma(1e300) in the value table still fits. An infinity has no
    // integer value, so floor and ceil report it as an overflow, whereas NaN gives a value error.
    const struct {
        const char* name;
        Value x;
    } cases[] = {
        {"exp", Value(710)},     {"expm1", Value(710.0)}, {"cosh", Value(1000)},
        {"sinh", Value(-1000)},  {"gamma", Value(172)},   {"gamma", Value(201)},
        {"gamma", Value(171.7)}, {"floor", Value(kInf)},  {"ceil", Value(-kInf)},
        {"gamma", Value(-1e-320)}, {"lgamma", Value(1e308)},
        {"isinf", big(ten_to(400).c_str())},  // the conversion overflows
    };
    for (const auto& c : cases) expect_err(py_math_call(c.name, c.x), PyErr::overflow(), c.name);
}

TEST(PyMath, FloorCeilTruncGiveIntegers) {
    // The kind is compared as well as the repr, because a 64-bit integer and a big one could print
    // the same digits.
    auto check = [](const char* name, const Value& x, const Value& want) {
        auto r = py_math_call(name, x);
        ASSERT_TRUE(r.has_value()) << name << "(" << py_repr(x) << ")";
        EXPECT_EQ(r->kind(), want.kind()) << name << "(" << py_repr(x) << ") = " << py_repr(*r);
        EXPECT_EQ(py_repr(*r), py_repr(want)) << name << "(" << py_repr(x) << ")";
    };
    check("floor", Value(2.5), Value(2));
    check("ceil", Value(-2.5), Value(-2));
    check("trunc", Value(-2.7), Value(-2));
    check("floor", Value(-0.5), Value(-1));
    check("floor", Value(true), Value(1));
    // This must not pass through a double, which would round 2**63 - 1 up to 2**63. The same goes
    // for 10**30 below, which no double holds exactly.
    check("ceil", Value(9223372036854775807), Value(9223372036854775807));
    check("floor", big(ten_to(30).c_str()), big(ten_to(30).c_str()));
    check("floor", new_fraction(BigRational(7, 2)), Value(3));
    check("ceil", new_fraction(BigRational(-7, 2)), Value(-3));
    check("trunc", new_fraction(BigRational(-7, 2)), Value(-3));
    // -2**63 is the lowest 64-bit integer and still fits, while +2**63 on the next row is one past
    // the highest and has to become a big integer.
    check("floor", Value(-9223372036854775808.0), Value(INT64_MIN));
    check("floor", Value(9223372036854775808.0), big("9223372036854775808"));
    BigInt e300;
    // The double 1e300 is not exactly 10**300. mpz_set_d takes the integer the double really
    // holds, which is the value floor must return.
    mpz_set_d(e300.get_mpz_t(), 1e300);
    check("floor", Value(1e300), bigint_to_value(e300));

    expect_err(py_math_call("floor", Value(kNan)), PyErr::value("cannot convert float NaN to integer"), "floor(nan)");
}

TEST(PyMath, LogarithmsOfBigIntegers) {
    // 10**400 does not fit a double, yet its logarithm does: 400 * ln(10) is about 921.03. An
    // ordinary conversion of the argument would end in an overflow, as the isinf row in the
    // overflow table shows.
    const Value googol4 = big(ten_to(400).c_str());
    expect_float(py_math_call("log", googol4), 921.0340371976182, "log(10**400)");
    expect_float(py_math_call("log10", googol4), 400.0, "log10(10**400)");
    expect_float(py_math_call("log2", googol4), 1328.771237954945, "log2(10**400)");
    BigInt p1024 = BigInt(1) << 1024;
    expect_float(py_math_call("log", bigint_to_value(p1024)), 709.782712893384, "log(2**1024)");
    BigInt p1100 = BigInt(1) << 1100;
    // Written as m * 2**e with m from 0.5 up to 1, this is 0.5 * 2**1101, and -1 + 1101 gives
    // exactly 1100.
    expect_float(py_math_call("log2", bigint_to_value(p1100)), 1100.0, "log2(2**1100): m rounds to 0.5");
    // The sign has to be noticed even at this size, so the answer is a domain error and not an
    // overflow.
    expect_err(py_math_call("log", bigint_to_value(-BigInt(ten_to(400)))), PyErr::value("math domain error"),
               "log of a negative big int");
    // Inside the float range a big int converts first.
    expect_float(py_math_call("log", big("100000000000000000000")), std::log(1e20), "log(10**20)");
}

TEST(PyMath, UnknownNamesAndUnconvertibleArguments) {
    // The argument converts without trouble here, so the error can come just from the name.
    expect_err(py_math_call("cbrt", Value(8)), PyErr::unsupported("math.cbrt"), "cbrt(8)");
    // The conversion comes before the name.
    expect_err(py_math_call("cbrt", Value("8")), PyErr::type("a number is required"), "cbrt('8')");
    expect_err(py_math_call("sqrt", Value::none()), PyErr::type("a number is required"), "sqrt(None)");
    expect_err(py_math_call("sqrt", Value::complex(1, 1)), PyErr::type("a number is required"), "sqrt(1+1j)");
}

TEST(PyMath, Hypot) {
    const Value three_four[] = {Value(3), Value(-4)};
    expect_float(py_math_hypot(three_four), 5.0, "hypot(3, -4)");
    // No arguments at all give zero, not an error.
    expect_float(py_math_hypot({}), 0.0, "hypot()");
    const Value one[] = {Value(-2.5)};
    expect_float(py_math_hypot(one), 2.5, "hypot(-2.5)");
    // Squaring 1e300 directly would give infinity, although the result itself fits.
    const Value huge[] = {Value(1e300), Value(1e300)};
    expect_float(py_math_hypot(huge), 1.4142135623730952e+300, "no overflow on the way");
    // The squares of these subnormals would all be zero, so an unscaled sum would give 0.0.
    const Value tiny[] = {Value(1e-320), Value(1e-320), Value(1e-320)};
    expect_float(py_math_hypot(tiny), 1.732e-320, "no underflow on the way");
    const Value three[] = {Value(1.5), Value(2.5), Value(3.5)};
    expect_float(py_math_hypot(three), 4.55521678957215, "three values");
    // The NaN comes first, so the function may not settle on it before it has seen the infinity.
    const Value inf_nan[] = {Value(kNan), Value(-kInf)};
    expect_float(py_math_hypot(inf_nan), kInf, "an infinity wins over NaN");
    const Value with_str[] = {Value(3), Value("4")};
    expect_err(py_math_hypot(with_str), PyErr::type("a number is required"), "hypot(3, '4')");
}

TEST(PyMath, ThrowingFormsCarryTheError) {
    EXPECT_EQ(math::sqrt(Value(16)).as_float(), 4.0);
    try {
        math::log(Value(0));
        // Reached only if the call above returned normally.
        ADD_FAILURE() << "log(0) did not throw";
    } catch (const PyError& e) {
        EXPECT_EQ(e.err(), PyErr::value("math domain error"));
    }
}

TEST(PyMath, FloatFormsMatchTheValueForms) {
    // Pairs the form that takes and returns a bare double with the one that works on Values, so
    // that both can run on the same input.
    struct Form {
        const char* name;
        double (*plain)(double);
        Value (*boxed)(const Value&);
    };
    const Form forms[] = {{"exp", math::float_exp, math::exp}, {"sin", math::float_sin, math::sin},
                          {"cos", math::float_cos, math::cos}};
    // 709.7 and 710.0 lie on either side of the point where exp overflows. The infinities make sin
    // and cos fail but not exp, so both outcomes occur.
    const double xs[] = {0.0, -0.0, 1.0, -2.5, 709.7, 710.0, -1e308, 1e22, 3.141592653589793, kInf, -kInf, kNan};
    // Turns a thrown PyError into the error side of a PyResult, so a form that throws and one that
    // returns can be compared alike.
    const auto outcome = [](auto run) -> PyResult {
        try {
            return run();
        } catch (const PyError& e) {
            return std::unexpected(e.err());
        }
    };
    for (const Form& f : forms)
        for (double x : xs) {
            const PyResult boxed = outcome([&] { return f.boxed(Value(x)); });
            const PyResult plain = outcome([&] { return Value(f.plain(x)); });
            const std::string what = std::string(f.name) + "(" + std::to_string(x) + ")";
            // The boxed form sets the expectation: the plain one must give the same bits, or fail
            // with the same error.
            if (boxed)
                expect_float(plain, boxed->as_float(), what);
            else
                expect_err(plain, boxed.error(), what);
        }
}

// Two values from the subnormals to the largest double, each sum of squares
// scaled by the power of two of the larger one: bit for bit.
TEST(PyMath, HypotAcrossTheExponents) {
    // Each row holds x, y and the wanted result, written in hexadecimal so that the bits are
    // exact. The first is 3, 4, 5. The smallest subnormal with itself gives 1.41 units, which
    // rounds back to one unit. Next to 2**1023 a 1 vanishes, and the largest double stays as it is
    // instead of overflowing.
    const double cases[][3] = {
        {0x1.8p+1, 0x1p+2, 0x1.4p+2},
        {0x0.012688b70e62bp-1022, 0x0.03739a252b281p-1022, 0x0.03a365ff2ea11p-1022},
        {0x0.0000000000001p-1022, 0x0.0000000000001p-1022, 0x0.0000000000001p-1022},
        {0x1p-1022, 0x0.730d67819e8d2p-1022, 0x1.18aa5531c5089p-1022},
        {0x1.1ccf385ebc8ap+1023, 0x1.c7b1f3cac7433p+1019, 0x1.1e3ade934a14bp+1023},
        {0x1p+1023, 0x1p+0, 0x1p+1023},
        {0x1.fffffffffffffp+1023, 0x1.7e43c8800759cp+996, 0x1.fffffffffffffp+1023},
        {0x1p-1, 0x1p-2, 0x1.1e3779b97f4a8p-1},
        {0x1p+0, 0x1.56e1fc2f8f359p-997, 0x1p+0},
        {0x1.999999999999ap-4, 0x1.999999999999ap-3, 0x1.c9f25c5bfeddap-3},
        {0x1.e240c9fbe76c9p+16, -0x1.5097c80841edep-12, 0x1.e240c9fbe76c9p+16},
        {-0x1.632b4634f9074p-662, 0x1.12566421dad5fp-666, 0x1.639529e22df67p-662},
        {0x1.fffffffffffffp-1022, 0x1.fffffffffffffp-1022, 0x1.6a09e667f3bccp-1021},
        {0x1.0000000000001p+0, 0x1.5798ee2308c3ap-27, 0x1.0000000000001p+0},
    };
    for (const auto& c : cases) {
        const Value xy[] = {Value(c[0]), Value(c[1])};
        expect_float(py_math_hypot(xy), c[2], "hypot(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")");
    }
}

TEST(PyMath, SinPiReducesExactly) {
    // The result must be exactly zero; computing sin of the double nearest to pi would give about
    // 1.2e-16.
    EXPECT_EQ(sin_pi(1.0), 0.0);
    EXPECT_EQ(sin_pi(0.5), 1.0);
    EXPECT_EQ(sin_pi(-0.5), -1.0);
    EXPECT_EQ(sin_pi(1.5), -1.0);
    // 201.5 less 200, a whole number of periods, is 1.5, where the sine is -1, and the negative
    // argument turns that into +1.
    EXPECT_EQ(sin_pi(-201.5), 1.0);
}

}  // namespace
}  // namespace vo
