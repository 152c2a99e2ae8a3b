/*
 * Checks py_cmath_call, which picks a complex function by name and returns either a value or a
 * PyErr. call1 and call2 pack the arguments for it, and expect_complex compares both parts of the
 * answer bit by bit, so the sign of a zero counts as much as the digits. One large table pins
 * results for finite arguments; the tests after it pin branch cuts, logarithms with a base, and
 * the kind and text of refusals. The last test turns to the cmath:: functions, which hand back a
 * plain value or throw. The tests share no state, so they can run in any order.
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

// Compares representations because == would call 0.0 and -0.0 equal, and here that sign shows
// which side of a branch cut was taken. It also lets a NaN match a NaN with the same bits, which
// == would not.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The order of the checks matters: r is dereferenced once has_value holds and read as complex once
// is_complex holds. A failed ASSERT returns from this helper alone, so the calling test goes on
// with its next line.
void expect_complex(const PyResult& r, double re, double im, const std::string& what) {
    ASSERT_TRUE(r.has_value()) << what << ": " << py_err_debug_fmt(r.error());
    ASSERT_TRUE(r->is_complex()) << what << ": " << py_repr(*r);
    const PyComplex z = r->as_complex();
    EXPECT_TRUE(same_bits(z.re, re) && same_bits(z.im, im))
        << what << ": got " << py_repr(*r) << ", want (" << re << ", " << im << ")";
}

// Passes the address of z with a count of one, so no array is needed for a single argument.
PyResult call1(const char* name, const Value& z) { return py_cmath_call(name, {&z, 1}); }

// The local array keeps both arguments side by side and alive until the call returns.
PyResult call2(const char* name, const Value& a, const Value& b) {
    const Value args[] = {a, b};
    return py_cmath_call(name, args);
}

// One table row: the function name, the argument x + yj, and the exact parts re and im it must
// produce.
struct KernelCase {
    const char* name;
    double x;
    double y;
    double re;
    double im;
};

// Finite arguments only (the rest are refused here, not given special values).
// Digits checked once against CPython 3.11's cmath, which uses the same formulas:
// signed zeros on the cuts, rescaling near overflow and underflow.
TEST(PyCmath, KernelsMatchTheirFormulas) {
    // Rows come in groups that share an argument. -2 appears with 0.0 and -0.0 because the sign
    // flips the imaginary part: log gives +pi or -pi. With 1e308 the squared modulus would
    // overflow, and with 1e-310 it would vanish, so a plain sqrt(x*x + y*y) fails both. At
    // 1+1e-160j, log must still yield the real part y*y/2 = 5e-321. exp(-800+2j) underflows to
    // zeros that keep the signs of cos 2 and sin 2. Groups lacking exp, cosh or similar rows have
    // results too large for a double.
    const KernelCase cases[] = {
    {"sqrt", 0.5, -0.3, 0.7358991743046496, -0.2038322711011802},
    {"exp", 0.5, -0.3, 1.5750835902973683, -0.48723045064424825},
    {"log", 0.5, -0.3, -0.5394048306859651, -0.5404195002705842},
    {"log10", 0.5, -0.3, -0.23426054147887249, -0.2347012068804276},
    {"cos", 0.5, -0.3, 0.917370851271881, 0.14599480570180629},
    {"sin", 0.5, -0.3, 0.5011619801599462, -0.2672416992709515},
    {"tan", 0.5, -0.3, 0.48759231649213874, -0.3689103968255638},
    {"cosh", 0.5, -0.3, 1.0772622306471364, -0.15399419236976608},
    {"sinh", 0.5, -0.3, 0.4978213596502317, -0.3332362582744821},
    {"tanh", 0.5, -0.3, 0.4961970657735076, -0.23840508333812332},
    {"acos", 0.5, -0.3, 1.0777570862092782, 0.3342998177749379},
    {"asin", 0.5, -0.3, 0.4930392405856184, -0.3342998177749379},
    {"atan", 0.5, -0.3, 0.49371165990052035, -0.24094826646478956},
    {"acosh", 0.5, -0.3, 0.3342998177749379, -1.0777570862092782},
    {"asinh", 0.5, -0.3, 0.4979029428302877, -0.26955564142495025},
    {"atanh", 0.5, -0.3, 0.48224014768538503, -0.3689075300602324},
    {"sqrt", -2.0, 0.0, 0.0, 1.4142135623730951},
    {"exp", -2.0, 0.0, 0.1353352832366127, 0.0},
    {"log", -2.0, 0.0, 0.6931471805599453, 3.141592653589793},
    {"log10", -2.0, 0.0, 0.30102999566398114, 1.3643763538418412},
    {"cos", -2.0, 0.0, -0.4161468365471424, 0.0},
    {"sin", -2.0, 0.0, -0.9092974268256817, -0.0},
    {"tan", -2.0, 0.0, 2.185039863261519, 0.0},
    {"cosh", -2.0, 0.0, 3.7621956910836314, -0.0},
    {"sinh", -2.0, 0.0, -3.626860407847019, 0.0},
    {"tanh", -2.0, 0.0, -0.9640275800758169, 0.0},
    {"acos", -2.0, 0.0, 3.141592653589793, -1.3169578969248166},
    {"asin", -2.0, 0.0, -1.5707963267948966, 1.3169578969248166},
    {"atan", -2.0, 0.0, -1.1071487177940904, 0.0},
    {"acosh", -2.0, 0.0, 1.3169578969248166, 3.141592653589793},
    {"asinh", -2.0, 0.0, -1.4436354751788103, 0.0},
    {"atanh", -2.0, 0.0, -0.5493061443340549, 1.5707963267948966},
    {"sqrt", -2.0, -0.0, 0.0, -1.4142135623730951},
    {"exp", -2.0, -0.0, 0.1353352832366127, -0.0},
    {"log", -2.0, -0.0, 0.6931471805599453, -3.141592653589793},
    {"log10", -2.0, -0.0, 0.30102999566398114, -1.3643763538418412},
    {"cos", -2.0, -0.0, -0.4161468365471424, -0.0},
    {"sin", -2.0, -0.0, -0.9092974268256817, 0.0},
    {"tan", -2.0, -0.0, 2.185039863261519, -0.0},
    {"cosh", -2.0, -0.0, 3.7621956910836314, 0.0},
    {"sinh", -2.0, -0.0, -3.626860407847019, -0.0},
    {"tanh", -2.0, -0.0, -0.9640275800758169, -0.0},
    {"acos", -2.0, -0.0, 3.141592653589793, 1.3169578969248166},
    {"asin", -2.0, -0.0, -1.5707963267948966, -1.3169578969248166},
    {"atan", -2.0, -0.0, -1.1071487177940904, -0.0},
    {"acosh", -2.0, -0.0, 1.3169578969248166, -3.141592653589793},
    {"asinh", -2.0, -0.0, -1.4436354751788103, -0.0},
    {"atanh", -2.0, -0.0, -0.5493061443340549, -1.5707963267948966},
    {"sqrt", 1e+308, 3e+307, 1.0109477362581745e+154, 1.4837562281428681e+153},
    {"log", 1e+308, 3e+307, 709.2392974902865, 0.2914567944778671},
    {"log10", 1e+308, 3e+307, 308.01871324897024, 0.12657807755494782},
    {"tan", 1e+308, 3e+307, -0.0, 1.0},
    {"tanh", 1e+308, 3e+307, 1.0, -0.0},
    {"acos", 1e+308, 3e+307, 0.2914567944778671, -709.9324446708465},
    {"asin", 1e+308, 3e+307, 1.2793395323170296, 709.9324446708465},
    {"atan", 1e+308, 3e+307, 1.5707963267948966, 2.752293577981654e-309},
    {"acosh", 1e+308, 3e+307, 709.9324446708465, 0.2914567944778671},
    {"asinh", 1e+308, 3e+307, 709.9324446708465, 0.2914567944778671},
    {"atanh", 1e+308, 3e+307, 9.174311926605503e-309, 1.5707963267948966},
    {"sqrt", 1e-310, 1e-310, 1.0986841134678082e-155, 4.550898605622267e-156},
    {"exp", 1e-310, 1e-310, 1.0, 1e-310},
    {"log", 1e-310, 1e-310, -713.4548052378742, 0.7853981633974483},
    {"log10", 1e-310, 1e-310, -309.84948500216797, 0.3410940884604603},
    {"cos", 1e-310, 1e-310, 1.0, -0.0},
    {"sin", 1e-310, 1e-310, 1e-310, 1e-310},
    {"tan", 1e-310, 1e-310, 1e-310, 1e-310},
    {"cosh", 1e-310, 1e-310, 1.0, 0.0},
    {"sinh", 1e-310, 1e-310, 1e-310, 1e-310},
    {"tanh", 1e-310, 1e-310, 1e-310, 1e-310},
    {"acos", 1e-310, 1e-310, 1.5707963267948966, -1.00000000000005e-310},
    {"asin", 1e-310, 1e-310, 1e-310, 1.00000000000005e-310},
    {"atan", 1e-310, 1e-310, 1e-310, 1e-310},
    {"acosh", 1e-310, 1e-310, 1.00000000000005e-310, 1.5707963267948966},
    {"asinh", 1e-310, 1e-310, 1.00000000000005e-310, 1e-310},
    {"atanh", 1e-310, 1e-310, 1e-310, 1e-310},
    {"sqrt", 3.0, 4.0, 2.0, 1.0},
    {"exp", 3.0, 4.0, -13.128783081462158, -15.200784463067954},
    {"log", 3.0, 4.0, 1.6094379124341003, 0.9272952180016122},
    {"log10", 3.0, 4.0, 0.6989700043360187, 0.4027191962733731},
    {"cos", 3.0, 4.0, -27.034945603074224, -3.851153334811777},
    {"sin", 3.0, 4.0, 3.853738037919377, -27.016813258003932},
    {"tan", 3.0, 4.0, -0.0001873462046294784, 0.999355987381473},
    {"cosh", 3.0, 4.0, -6.580663040551157, -7.581552742746545},
    {"sinh", 3.0, 4.0, -6.5481200409110025, -7.61923172032141},
    {"tanh", 3.0, 4.0, 1.000709536067233, 0.00490825806749606},
    {"acos", 3.0, 4.0, 0.9368124611557198, -2.305509031243477},
    {"asin", 3.0, 4.0, 0.6339838656391766, 2.305509031243477},
    {"atan", 3.0, 4.0, 1.4483069952314644, 0.15899719167999918},
    {"acosh", 3.0, 4.0, 2.305509031243477, 0.9368124611557198},
    {"asinh", 3.0, 4.0, 2.2999140408792695, 0.9176168533514787},
    {"atanh", 3.0, 4.0, 0.1175009073114339, 1.4099210495965755},
    {"sqrt", 0.0, 1.5, 0.8660254037844386, 0.8660254037844387},
    {"exp", 0.0, 1.5, 0.0707372016677029, 0.9974949866040544},
    {"log", 0.0, 1.5, 0.4054651081081644, 1.5707963267948966},
    {"log10", 0.0, 1.5, 0.17609125905568124, 0.6821881769209206},
    {"cos", 0.0, 1.5, 2.352409615243247, -0.0},
    {"sin", 0.0, 1.5, 0.0, 2.1292794550948173},
    {"tan", 0.0, 1.5, 0.0, 0.9051482536448664},
    {"cosh", 0.0, 1.5, 0.0707372016677029, 0.0},
    {"sinh", 0.0, 1.5, 0.0, 0.9974949866040544},
    {"tanh", 0.0, 1.5, 0.0, 14.101419947171719},
    {"acos", 0.0, 1.5, 1.5707963267948966, -1.1947632172871094},
    {"asin", 0.0, 1.5, 0.0, 1.1947632172871094},
    {"atan", 0.0, 1.5, 1.5707963267948966, 0.8047189562170501},
    {"acosh", 0.0, 1.5, 1.1947632172871094, 1.5707963267948966},
    {"asinh", 0.0, 1.5, 0.9624236501192069, 1.5707963267948966},
    {"atanh", 0.0, 1.5, 0.0, 0.982793723247329},
    {"sqrt", -800.0, 2.0, 0.03535531143804426, 28.284293344505656},
    {"exp", -800.0, 2.0, -0.0, 0.0},
    {"log", -800.0, 2.0, 6.684614852658162, 3.139092658798107},
    {"log10", -800.0, 2.0, 2.903091344157958, 1.363290619899025},
    {"cos", -800.0, 2.0, -1.6859433992828727, 3.242303122862705},
    {"sin", -800.0, 2.0, -3.3632887584063837, -1.6252959353554646},
    {"tan", -800.0, 2.0, 0.029997330930797327, 1.0217166103219333},
    {"tanh", -800.0, 2.0, -1.0, -0.0},
    {"acos", -800.0, 2.0, 3.1390926568450044, -7.377761642600202},
    {"asin", -800.0, 2.0, -1.5682963300501076, 7.377761642600202},
    {"atan", -800.0, 2.0, -1.5695463352583645, 3.1249755861689224e-06},
    {"acosh", -800.0, 2.0, 7.377761642600202, 3.1390926568450044},
    {"asinh", -800.0, 2.0, -7.377762423835554, 0.0024999928385879004},
    {"atanh", -800.0, 2.0, -0.0012499928385666912, 1.570793201809545},
    {"sqrt", 1.0, 1e-160, 1.0, 5e-161},
    {"exp", 1.0, 1e-160, 2.718281828459045, 2.7182818284590452e-160},
    {"log", 1.0, 1e-160, 5e-321, 1e-160},
    {"log10", 1.0, 1e-160, 2.174e-321, 4.342944819032518e-161},
    {"cos", 1.0, 1e-160, 0.5403023058681398, -8.414709848078966e-161},
    {"sin", 1.0, 1e-160, 0.8414709848078965, 5.403023058681398e-161},
    {"tan", 1.0, 1e-160, 1.5574077246549023, 3.42551882081476e-160},
    {"cosh", 1.0, 1e-160, 1.5430806348152437, 1.1752011936438013e-160},
    {"sinh", 1.0, 1e-160, 1.1752011936438014, 1.543080634815244e-160},
    {"tanh", 1.0, 1e-160, 0.7615941559557649, 4.199743416140262e-161},
    {"acos", 1.0, 1e-160, 1e-80, -1.0000000000000001e-80},
    {"asin", 1.0, 1e-160, 1.5707963267948966, 1.0000000000000001e-80},
    {"atan", 1.0, 1e-160, 0.7853981633974483, 5e-161},
    {"acosh", 1.0, 1e-160, 1.0000000000000001e-80, 1e-80},
    {"asinh", 1.0, 1e-160, 0.881373587019543, 7.071067811865474e-161},
    {"atanh", 1.0, 1e-160, 184.55338102980363, 0.7853981633974483},
    };
    // A wrong row does not stop the loop, so one run reports the failures of the whole table.
    for (const KernelCase& c : cases) {
        // std::to_string prints six decimals, so 1e-310 and 1e-160 both show as 0.000000 in the
        // label. A label of (0.000000, 0.000000) therefore means the 1e-310 group, and (1.000000,
        // 0.000000) the 1+1e-160j group.
        expect_complex(call1(c.name, Value::complex(c.x, c.y)), c.re, c.im,
                       std::string(c.name) + "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    }
}

// A real argument counts as having imaginary part +0.0 and so lands on the upper side of the cut.
// An explicit -0.0 selects the lower side and gives the conjugate result, which is why -4 yields
// 2j in one case and -2j in the other.
TEST(PyCmath, BranchCutsFollowTheSignOfZero) {
    // The real part must be +0.0 exactly; a -0.0 here would fail the bit comparison.
    expect_complex(call1("sqrt", Value(-4)), 0.0, 2.0, "sqrt(-4)");
    expect_complex(call1("sqrt", Value::complex(-4, -0.0)), 0.0, -2.0, "sqrt(-4-0j)");
    expect_complex(call1("sqrt", Value(0)), 0.0, 0.0, "sqrt(0)");
    expect_complex(call1("log", Value(-1)), 0.0, 3.141592653589793, "log(-1)");
    expect_complex(call1("log", Value::complex(-1, -0.0)), 0.0, -3.141592653589793, "log(-1-0j)");
}

// The two-argument form divides the logarithm of the first by the logarithm of the base. For 3+4j
// in base 2-1j that is (1.609+0.927j) / (0.805-0.464j), about 1.003+1.730j.
TEST(PyCmath, LogWithABase) {
    expect_complex(call2("log", Value(100), Value(10)), 2.0, 0.0, "log(100, 10)");
    expect_complex(call2("log", Value::complex(3, 4), Value::complex(2, -1)), 1.0030900331969335,
                   1.7302630971332003, "log(3+4j, 2-1j)");
    // log(1) is 0, so the quotient has a zero divisor. Base 0 fails earlier, when its own
    // logarithm is taken, and so reports a domain error instead.
    expect_err(call2("log", Value(5), Value(1)), PyErr::zero_division(), "log(5, 1)");
    expect_err(call2("log", Value(5), Value(0)), PyErr::value("math domain error"), "log(5, 0)");
    // The third value is a Str on purpose: in second place it would be a type error, so success
    // here shows that it is not even checked.
    const Value three[] = {Value(8), Value(2), Value("ignored")};
    expect_complex(py_cmath_call("log", three), 3.0, 0.0, "log(8, 2, ...) ignores the rest");
    // An empty argument list is a type error for log, while phase with no arguments is reported as
    // unsupported further down. Code that sorts errors by kind must keep the two apart.
    expect_err(py_cmath_call("log", {}), PyErr::type("unsupported operand for log"), "log()");
    expect_err(call2("log", Value(5), Value("e")), PyErr::type("unsupported operand for log"), "log(5, 'e')");
}

// Two kinds of failure are kept apart. A point where the function has no finite value is a domain
// error, and a finite result beyond the double range is an overflow.
TEST(PyCmath, DomainAndOverflowErrors) {
    const PyErr domain = PyErr::value("math domain error");
    expect_err(call1("log", Value(0)), domain, "log(0)");
    expect_err(call1("log10", Value(0.0)), domain, "log10(0)");
    // The poles of atan lie at 1j and -1j, matching those of atanh at 1 and -1, since multiplying
    // by 1j turns one pair into the other.
    expect_err(call1("atan", Value::complex(0, 1)), domain, "atan(1j)");
    expect_err(call1("atan", Value::complex(0, -1)), domain, "atan(-1j)");
    expect_err(call1("atanh", Value(1)), domain, "atanh(1)");
    expect_err(call1("atanh", Value(-1.0)), domain, "atanh(-1)");
    // e**x leaves the double range just above x = 709.78, so 1000 is well past it.
    expect_err(call1("exp", Value(1000)), PyErr::overflow(), "exp(1000)");
    // The sign of the real part does not help cosh, which grows like e**800 / 2 here. exp of the
    // same argument merely underflows to zero, as the table shows.
    expect_err(call1("cosh", Value::complex(-800, 2)), PyErr::overflow(), "cosh(-800+2j)");
    // For sin it is the imaginary part that drives the growth, so a real part as small as 3 still
    // overflows.
    expect_err(call1("sin", Value::complex(3, 1000)), PyErr::overflow(), "sin(3+1000j)");
    // Both parts are finite, but the modulus is about 2.12e308 and the largest double is about
    // 1.80e308.
    expect_err(call1("polar", Value::complex(1.5e308, 1.5e308)), PyErr::overflow(), "polar of a huge modulus");
}

// On the cut itself, 2 has imaginary part +0.0 and gets +pi/2. Next to the pole at 1 the result is
// large but finite: half of ln(2 / 1e-160) is about 184.55, so a tiny distance from 1 must not be
// rounded away into the domain error that atanh(1) gives.
TEST(PyCmath, AtanhNearTheCut) {
    const Value two = Value(2);
    expect_complex(call1("atanh", two), 0.5493061443340549, 1.5707963267948966, "atanh(2)");
    expect_complex(call1("atanh", Value::complex(1, 1e-160)), 184.55338102980363, 0.7853981633974483,
                   "atanh(1+1e-160j)");
}

// Some functions are computed through a hyperbolic relative or through log, and the error names
// the function that made the check, not the one called. cos of nan thus complains about cosh, and
// log10 about log, while sqrt and acos answer under their own names.
TEST(PyCmath, NonFiniteArgumentsAreRefusedByTheCheckingFunction) {
    // checker holds the name expected in the message; it equals name where the function does its
    // own check.
    const struct {
        const char* name;
        Value z;
        const char* checker;
    } cases[] = {
        {"exp", Value::complex(kInf, 0), "exp"},     {"cos", Value(kNan), "cosh"},
        {"sin", Value::complex(0, kInf), "sinh"},    {"tan", Value(-kInf), "tanh"},
        {"asin", Value(kInf), "asinh"},              {"atan", Value::complex(kNan, 0), "atanh"},
        {"log10", Value(kNan), "log"},               {"sqrt", Value::complex(1, kInf), "sqrt"},
        {"acos", Value(kNan), "acos"},               {"acosh", Value(kInf), "acosh"},
        {"cosh", Value::complex(kNan, kNan), "cosh"},
    };
    // The label is the called function, so a failure can be traced to its row even when the
    // message names another.
    for (const auto& c : cases) {
        expect_err(call1(c.name, c.z),
                   PyErr::unsupported("cmath." + std::string(c.checker) + " of an infinite or nan argument"), c.name);
    }
    // The base goes through the same check as the first argument, so a finite 2 does not save the
    // call.
    expect_err(call2("log", Value(2), Value(kInf)), PyErr::unsupported("cmath.log of an infinite or nan argument"),
               "log with an infinite base");
    expect_err(call2("rect", Value(1), Value(kNan)), PyErr::unsupported("cmath.rect of an infinite or nan argument"),
               "rect(1, nan)");
}

// These functions do not all return a complex: phase gives a Float, polar a Tuple of two Floats,
// and isnan a Bool. Unlike the functions above, polar and isnan accept infinite and nan parts.
TEST(PyCmath, PhasePolarRectIsnan) {
    auto phase = call1("phase", Value(-1));
    ASSERT_TRUE(phase && phase->is_float());
    EXPECT_EQ(phase->as_float(), 3.141592653589793);
    // The negative zero puts -1 below the cut, so the angle is -pi instead of pi.
    phase = call1("phase", Value::complex(-1, -0.0));
    ASSERT_TRUE(phase && phase->is_float());
    EXPECT_EQ(phase->as_float(), -3.141592653589793);

    auto polar = call1("polar", Value::complex(3, 4));
    ASSERT_TRUE(polar.has_value());
    // Comparing the repr checks the tuple shape and both Floats at once: modulus 5 for a 3-4-5
    // triangle, and the angle of 4 over 3.
    EXPECT_EQ(py_repr(*polar), "(5.0, 0.9272952180016122)");
    // An infinite part makes the modulus infinite even when the other part is nan, while the angle
    // stays nan. With a finite partner, as in the next case, the modulus is nan too.
    polar = call1("polar", Value::complex(kNan, -kInf));
    ASSERT_TRUE(polar.has_value());
    EXPECT_EQ(py_repr(*polar), "(inf, nan)");
    polar = call1("polar", Value::complex(kNan, 1));
    ASSERT_TRUE(polar.has_value());
    EXPECT_EQ(py_repr(*polar), "(nan, nan)");

    expect_complex(call2("rect", Value(2), Value(0)), 2.0, 0.0, "rect(2, 0)");
    // Both parts are products with r: -0.0 * cos(0) and -0.0 * sin(0) are each -0.0. Replacing the
    // products with a constant zero for r == 0 would lose the signs.
    expect_complex(call2("rect", Value(-0.0), Value(0.0)), -0.0, -0.0, "rect(-0.0, 0.0)");
    expect_complex(call2("rect", Value(2.0), Value(0.5)), 1.7551651237807455, 0.958851077208406, "rect(2, 0.5)");
    // rect wants real numbers and words its type error differently from the functions that take a
    // complex.
    expect_err(call2("rect", Value("2"), Value(0)), PyErr::type("a number is required"), "rect('2', 0)");

    // One nan part is enough for True, whichever part it is. An infinity does not count as nan.
    auto isnan = call1("isnan", Value::complex(0, kNan));
    ASSERT_TRUE(isnan && isnan->is_bool());
    EXPECT_TRUE(isnan->as_bool());
    isnan = call1("isnan", Value::complex(kInf, 0));
    ASSERT_TRUE(isnan && isnan->is_bool());
    EXPECT_FALSE(isnan->as_bool());
}

// An unknown name and a wrong argument count give the same unsupported error carrying the name. An
// argument of the wrong type under a valid name and count is a type error.
TEST(PyCmath, WrongNamesCountsAndArguments) {
    // sqrt insists on its count, unlike log, which ignores what follows the base.
    expect_err(call2("sqrt", Value(1), Value(2)), PyErr::unsupported("cmath.sqrt"), "sqrt with two arguments");
    expect_err(call1("cbrt", Value(8)), PyErr::unsupported("cmath.cbrt"), "cbrt");
    expect_err(call1("rect", Value(1)), PyErr::unsupported("cmath.rect"), "rect with one argument");
    expect_err(py_cmath_call("phase", {}), PyErr::unsupported("cmath.phase"), "phase()");
    expect_err(call1("sqrt", Value("4")), PyErr::type("unsupported operand for sqrt"), "sqrt('4')");
    expect_err(call1("isnan", Value::none()), PyErr::type("unsupported operand for isnan"), "isnan(None)");
    // Fraction and Bool are turned into numbers first: 9/4 has the exact root 1.5, and False
    // counts as 0, so exp gives 1.
    expect_complex(call1("sqrt", new_fraction(BigRational(9, 4))), 1.5, 0.0, "a Fraction converts");
    expect_complex(call1("exp", Value(false)), 1.0, 0.0, "a bool converts");
}

// The cmath:: functions return the value directly, so there is no result to test before use, and
// an error arrives as a PyError exception.
TEST(PyCmath, ThrowingForms) {
    EXPECT_EQ(py_repr(cmath::rect(Value(2), Value(0))), "(2+0j)");
    EXPECT_EQ(py_repr(cmath::phase(Value(-1))), "3.141592653589793");
    EXPECT_THROW(cmath::exp(Value("4")), PyError);
}

}  // namespace
}  // namespace vo
