// The Mpf kind: its nearest double, every operation that meets one, and the
// thread's constants cache.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/defect.h"
#include "vo/num.h"
#include "vo/pyconvert.h"
#include "vo/pyfmt.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymethods.h"
#include "vo/pympf.h"
#include "vo/pyops.h"
#include "vo/pyorder.h"
#include "vo/pysym.h"

namespace vo {
namespace {

// sign * (2^a + 2^b + ...) exactly, at 256 bits; an exponent below -100000
// stands for no term.
MpfValue mpf_of_powers(int sign, std::initializer_list<long> exponents, std::initializer_list<long> minus = {}) {
    // The result is exact only while the highest and lowest bits of the sum lie less than 256
    // places apart. The widest case here, 2^1024 - 2^970 - 2^900, needs 124 bits.
    MpfValue m(256);
    mpfr_set_zero(m.get(), 1);
    mpfr_t t;
    mpfr_init2(t, 256);
    for (long e : exponents) {
        mpfr_set_ui_2exp(t, 1, e, MPFR_RNDN);
        mpfr_add(m.get(), m.get(), t, MPFR_RNDN);
    }
    // Subtracted powers give long runs of ones without listing each bit: 2^1024 - 2^971 is (2^53 -
    // 1) * 2^971, the largest double.
    for (long e : minus) {
        mpfr_set_ui_2exp(t, 1, e, MPFR_RNDN);
        mpfr_sub(m.get(), m.get(), t, MPFR_RNDN);
    }
    mpfr_clear(t);
    // The sign goes on last, so the exponent lists always describe the magnitude. Negating at the
    // same precision changes no bits of the mantissa.
    if (sign < 0) mpfr_neg(m.get(), m.get(), MPFR_RNDN);
    return m;
}

// Comparing words tells +0.0 from -0.0, which the == of doubles cannot do; the underflow cases
// depend on that.
std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

// The largest double is (2^53 - 1) * 2^971.
constexpr long kTop = 1023;

// The mantissa is rounded to 53 bits half to even, the bits below it counting
// as sticky, and then scaled by the exponent: so a value that needs a
// subnormal is rounded twice, once to 53 bits and once by the scaling.
TEST(PyMpf, NearestDoubleRoundingEdges) {
    struct Case {
        const char* what;
        MpfValue value;
        double want;
    };
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<Case> cases;
    cases.push_back({"1 + 2^-53, halfway, goes to the even 1", mpf_of_powers(1, {0, -53}), 1.0});
    // The value lies between 1 + 2^-52, whose last mantissa bit is one, and 1 + 2^-51, whose last
    // bit is zero. Together with the case before it, this shows that ties go to even and not
    // simply down.
    cases.push_back({"1 + 3 * 2^-53, halfway above an odd mantissa, goes up", mpf_of_powers(1, {0, -52, -53}),
                     1.0 + std::ldexp(1.0, -51)});
    // With 64-bit limbs, 2^-63 is the last bit of the leading limb of a number that starts at 2^0,
    // while the 2^-100 of the next case falls in the limb below. A conversion that read only the
    // top limb would pass this case and fail that one.
    cases.push_back({"1 + 2^-53 + 2^-63, above halfway in the leading word", mpf_of_powers(1, {0, -53, -63}),
                     1.0 + std::ldexp(1.0, -52)});
    cases.push_back({"1 + 2^-53 + 2^-100, above halfway only in a lower word",
                     mpf_of_powers(1, {0, -53, -100}), 1.0 + std::ldexp(1.0, -52)});
    cases.push_back({"1 + 2^-53 - 2^-100, just below halfway", mpf_of_powers(1, {0, -53}, {-100}), 1.0});
    cases.push_back({"-(1 + 2^-53), the sign applied after rounding", mpf_of_powers(-1, {0, -53}), -1.0});
    cases.push_back({"-(1 + 2^-53 + 2^-100)", mpf_of_powers(-1, {0, -53, -100}), -(1.0 + std::ldexp(1.0, -52))});
    // kTop + 1 - 53 is 971, the weight of the last mantissa bit of the largest double. Half of
    // that unit is 2^970, so the next two cases subtract 2^970 from 2^1024 to land on the halfway
    // point above it.
    cases.push_back({"the largest double", mpf_of_powers(1, {kTop + 1}, {kTop + 1 - 53}), max});
    cases.push_back({"the largest double + half an ulp - 2^900", mpf_of_powers(1, {kTop + 1}, {kTop + 1 - 54, 900}),
                     max});
    // The largest double has an odd mantissa, so the exact tie goes up to 2^1024, which is out of
    // range and becomes infinity. The 2^900 taken off in the case before is enough to keep the
    // value below the tie.
    cases.push_back({"the largest double + half an ulp rounds past the range",
                     mpf_of_powers(1, {kTop + 1}, {kTop + 1 - 54}), HUGE_VAL});
    cases.push_back({"2^1024", mpf_of_powers(1, {1024}), HUGE_VAL});
    cases.push_back({"-2^5000", mpf_of_powers(-1, {5000}), -HUGE_VAL});
    cases.push_back({"the least normal double", mpf_of_powers(1, {-1022}), std::ldexp(1.0, -1022)});
    cases.push_back({"the least subnormal", mpf_of_powers(1, {-1074}), tiny});
    cases.push_back({"3 * 2^-1075, a subnormal tie, goes to the even 2^-1073", mpf_of_powers(1, {-1074, -1075}),
                     std::ldexp(1.0, -1073)});
    cases.push_back({"2^-1075, half the least subnormal, goes to zero", mpf_of_powers(1, {-1075}), 0.0});
    // The excess lies 60 places under the leading bit, so rounding to 53 bits loses it and leaves
    // exactly 2^-1075, a tie that goes to zero. A single rounding would have given 2^-1074. In the
    // next case the excess is only 40 places down, survives the first rounding and tips the second
    // one up.
    cases.push_back({"2^-1075 + 2^-1135: the first rounding drops the excess, so zero",
                     mpf_of_powers(1, {-1075, -1135}), 0.0});
    cases.push_back({"2^-1075 + 2^-1115: the excess survives 53 bits, so the least subnormal",
                     mpf_of_powers(1, {-1075, -1115}), tiny});
    // A nonzero value that underflows keeps its sign, unlike a true zero, which loses it in the
    // check of special values below.
    cases.push_back({"-2^-1080 underflows to -0.0", mpf_of_powers(-1, {-1080}), -0.0});
    cases.push_back({"-2^-5000 underflows to -0.0", mpf_of_powers(-1, {-5000}), -0.0});
    for (const Case& c : cases)
        EXPECT_EQ(bits_of(mpf_to_f64(c.value)), bits_of(c.want))
            << c.what << ": got " << mpf_to_f64(c.value) << ", want " << c.want;

    MpfValue special(64);
    mpfr_set_zero(special.get(), -1);
    EXPECT_EQ(bits_of(mpf_to_f64(special)), bits_of(0.0)) << "a zero comes back as +0.0 whatever its sign";
    mpfr_set_nan(special.get());
    // A NaN is tested by class and not by its word, since its sign and payload bits are not part
    // of what is checked.
    EXPECT_TRUE(std::isnan(mpf_to_f64(special)));
    mpfr_set_inf(special.get(), -1);
    EXPECT_EQ(mpf_to_f64(special), -HUGE_VAL);
    mpfr_set_inf(special.get(), 1);
    EXPECT_EQ(mpf_to_f64(special), HUGE_VAL);
}

// Where the double range holds the value with its full 53 bits, rounding once
// to the nearest double is what MPFR's own conversion gives; the mantissas
// are drawn near the halfway points, where a rounding fault shows.
TEST(PyMpf, NearestDoubleAgreesWithMpfrInTheNormalRange) {
    // The fixed seed makes each run draw the same values, so a failure can be repeated.
    std::mt19937_64 rng(20261215);
    int wrong = 0;
    int checked = 0;
    mpfr_t tail;
    mpfr_init2(tail, 117);
    for (int i = 0; i < 20000; ++i) {
        // A 53-bit mantissa, then half an ulp nudged by a little, nothing, or a
        // lot, at an exponent anywhere in the normal range.
        MpfValue m(117);
        // The shift leaves 53 random bits and the OR sets the top one, so the integer lies in
        // [2^52, 2^53). Scaled by 2^-52 it is a full 53-bit mantissa in [1, 2).
        mpfr_set_ui_2exp(m.get(), (rng() >> 11) | (std::uint64_t{1} << 52), -52, MPFR_RNDN);
        const int nudge = static_cast<int>(rng() % 5);
        // The last mantissa bit weighs 2^-52, so a tail of 2^-53 puts the sum exactly halfway
        // between two neighbouring doubles.
        mpfr_set_ui_2exp(tail, 1, -53, MPFR_RNDN);
        if (nudge == 1) mpfr_nextabove(tail);
        if (nudge == 2) mpfr_nextbelow(tail);
        // 53 random bits scaled by 2^-106 stay below 2^-53, so this tail falls short of halfway
        // and the sum must round down to the drawn mantissa.
        if (nudge == 3) mpfr_set_ui_2exp(tail, rng() >> 11, -53 - 53, MPFR_RNDN);
        mpfr_add(m.get(), m.get(), tail, MPFR_RNDN);
        // The remainder runs from 0 to 2044, so e runs from -1022 to 1022. With a magnitude
        // between 1 and 2 the scaled value stays between 2^-1022 and 2^1023, inside the normal
        // range even if it rounds up.
        const long e = static_cast<long>(rng() % 2045) - 1022;
        mpfr_mul_2si(m.get(), m.get(), e, MPFR_RNDN);
        if (rng() & 1) mpfr_neg(m.get(), m.get(), MPFR_RNDN);
        const double want = mpfr_get_d(m.get(), MPFR_RNDN);
        // Results under the least normal double must stay out of the comparison: there mpf_to_f64
        // rounds twice and may rightly differ from MPFR, which rounds once.
        if (!std::isfinite(want) || std::fabs(want) < std::numeric_limits<double>::min()) continue;
        ++checked;
        // Mismatches are counted and checked once after the loop, so a broken rounding gives one
        // failure and not thousands.
        if (bits_of(mpf_to_f64(m)) != bits_of(want)) ++wrong;
    }
    mpfr_clear(tail);
    // Without this floor, a filter that skipped nearly everything would let the zero count of
    // mismatches pass while proving nothing.
    EXPECT_GT(checked, 19000);
    EXPECT_EQ(wrong, 0);
}

// 1 + 2^-100 at 117 bits: no double holds it.
Value mpf_above_one() { return new_mpf(mpf_of_powers(1, {0, -100})); }

std::string shown_json(const Value& v) { return value_to_json(v).dump(); }

std::string mpf_row_truth(const Value& v) { return py_truthy(v) ? "true" : "false"; }

std::string mpf_row_equal(const Value& a, const Value& b) { return py_eq(a, b) ? "true" : "false"; }

// The sign of the imaginary part is read with signbit and its size printed through fabs, so a
// negative zero shows as " -0.0" and cannot pass for " +0.0".
std::string complex_pair(const Value& v) {
    const auto z = py_to_complex(v);
    if (!z) return "none";
    return float_repr(z->re) + (std::signbit(z->im) ? " -" : " +") + float_repr(std::fabs(z->im));
}

// An error becomes its debug form, so a row can expect a refused comparison in the same way as an
// order.
std::string ordering(const std::expected<Ordering, PyErr>& o) {
    if (!o) return py_err_debug_fmt(o.error());
    return *o == Ordering::Less ? "Less" : *o == Ordering::Equal ? "Equal" : "Greater";
}

// Every rule that names the Mpf kind, one row each: conversions, text forms,
// truth, JSON, the builtins, the operators beside the hook, equality and
// identity.
TEST(PyMpf, EveryOperationThatMeetsAnMpf) {
    auto m = [](double d) { return mpf_from_double(d); };
    // At 64 bits this value is halfway between 2^64 + 2048 and 2^64 + 2050 and goes to the first.
    // Doubles here are 4096 apart, so 2^64 + 2048 is again a tie and goes to 2^64, while a direct
    // conversion sees 2049, just over half, and goes up to 2^64 + 4096. The rows for mpf(0) + big
    // and float(big) differ for this reason.
    const Value big = bigint_to_value(pow2(64) + 2049);  // 2^64 + 2049 needs 65 bits
    struct Row {
        const char* what;
        std::string got;
        const char* want;
    };
    // The initializer runs every operation before the first comparison, so an exception that
    // escapes from one row ends the test before any row is reported.
    const Row rows[] = {
        {"float(mpf(0.5))", show(py_float(m(0.5))), "float:0.5"},
        {"float of 1 + 2^-100 is its nearest double", show(py_float(mpf_above_one())), "float:1.0"},
        {"complex(mpf(-2.5)) takes +0.0 as its imaginary part", complex_pair(m(-2.5)), "-2.5 +0.0"},
        {"complex(mpf(-2.5)) as a builtin", show(py_complex(m(-2.5))), "complex:(-2.5+0j)"},
        {"repr of mpf(0.1)", py_repr(m(0.1)), "mpf('0.1')"},
        {"repr of mpf(1e-05)", py_repr(m(1e-5)), "mpf('1e-05')"},
        {"repr of 1 + 2^-100 shows its nearest double", py_repr(mpf_above_one()), "mpf('1.0')"},
        {"repr of mpf(-inf)", py_repr(m(-kInf)), "mpf('-inf')"},
        {"repr of mpf(nan)", py_repr(m(kNan)), "mpf('nan')"},
        {"str is repr", py_str(m(2.0)), "mpf('2.0')"},
        {"type name", std::string(type_name(m(1.0))), "mpf"},
        {"mpf(0.0) is false", mpf_row_truth(m(0.0)), "false"},
        {"mpf(-0.0) is false", mpf_row_truth(m(-0.0)), "false"},
        {"mpf(nan) is true", mpf_row_truth(m(kNan)), "true"},
        {"mpf(inf) is true", mpf_row_truth(m(kInf)), "true"},
        {"mpf(1e-300) is true", mpf_row_truth(m(1e-300)), "true"},
        {"JSON of mpf(0.25)", shown_json(m(0.25)), "0.25"},
        {"JSON of mpf(-0.0) is zero", shown_json(m(-0.0)), "0.0"},
        {"JSON of mpf(nan)", shown_json(m(kNan)), "null"},
        {"JSON of mpf(inf)", shown_json(m(kInf)), "null"},
        {"JSON of 1 + 2^-100", shown_json(mpf_above_one()), "1.0"},
        {"abs(mpf(-2.5))", show(py_abs(m(-2.5))), "float:2.5"},
        {"abs(mpf(-inf))", show(py_abs(m(-kInf))), "float:inf"},
        {"abs(mpf(nan))", show(py_abs(m(kNan))), "float:nan"},
        {"int(mpf(-2.5)) truncates", show(py_int(m(-2.5))), "int:-2"},
        {"int(mpf(1e20)) is exact", show(py_int(m(1e20))), "int:100000000000000000000"},
        {"int(mpf(nan))", show(py_int(m(kNan))), "Value(\"cannot convert float NaN to integer\")"},
        {"int(mpf(inf))", show(py_int(m(kInf))), "Overflow"},
        {"sum of ten mpf(0.1) is compensated in doubles",
         show(py_sum(list(std::vector<Value>(10, m(0.1))))), "float:1.0"},
        {"sum([1, mpf(0.5)])", show(py_sum(list({Value(1), m(0.5)}))), "float:1.5"},
        {"sum([mpf(1)], mpf(2))", show(py_sum(list({m(1.0)}), m(2.0))), "float:3.0"},
        {"sum([mpf(0.5), 'a']) adds one by one", show(py_sum(list({m(0.5), Value("a")}))),
         "Type(\"unsupported operand for +\")"},
        {"-mpf(1.5)", show(py_neg(m(1.5))), "float:-1.5"},
        {"-mpf(0.0)", show(py_neg(m(0.0))), "float:-0.0"},
        {"-(1 + 2^-100) is the negated nearest double", show(py_neg(mpf_above_one())), "float:-1.0"},
        {"mpf(1) - (1 + 2^-100) at 117 bits", show(py_sub(m(1.0), mpf_above_one())), "float:-7.888609052210118e-31"},
        {"mpf(0) + (2^64 + 2049): the BigInt is rounded to 64 bits first", show(py_add(m(0.0), big)),
         "float:1.8446744073709552e+19"},
        {"float(2^64 + 2049) rounds once", show(py_float(big)), "float:1.8446744073709556e+19"},
        {"mpf(1) + Fraction(1, 3)", show(py_add(m(1.0), frac(1, 3))), "float:1.3333333333333333"},
        {"mpf(1) + x: the Mpf hook comes before the symbolic one",
         show(py_add(m(1.0), expr_value(Expr::make_symbol("x")))),
         "Type(\"unsupported operand type(s) for +\")"},
        {"x * mpf(1)", show(py_mul(expr_value(Expr::make_symbol("x")), m(1.0))),
         "Type(\"unsupported operand type(s) for *\")"},
        {"mpf(2) ** 10", show(py_pow(m(2.0), Value(10))), "float:1024.0"},
        {"mpf(2) ** -1", show(py_pow(m(2.0), Value(-1))), "float:0.5"},
        {"mpf(2) ** mpf(3)", show(py_pow(m(2.0), m(3.0))), "float:8.0"},
        {"2 ** mpf(0.5)", show(py_pow(Value(2), m(0.5))), "float:1.4142135623730951"},
        {"mpf(0.5) ** Fraction(1, 2)", show(py_pow(m(0.5), frac(1, 2))), "float:0.7071067811865476"},
        {"mpf(0) ** 0.5", show(py_pow(m(0.0), Value(0.5))), "float:0.0"},
        {"mpf(0) ** inf", show(py_pow(m(0.0), Value(kInf))), "float:0.0"},
        {"mpf(0) ** -inf", show(py_pow(m(0.0), Value(-kInf))), "ZeroDivision"},
        {"mpf(0) ** -0.5", show(py_pow(m(0.0), Value(-0.5))), "ZeroDivision"},
        {"mpf(inf) ** 0.5", show(py_pow(m(kInf), Value(0.5))), "float:inf"},
        {"mpf(nan) ** 0.5", show(py_pow(m(kNan), Value(0.5))), "float:nan"},
        {"mpf(-inf) ** 0.5", show(py_pow(m(-kInf), Value(0.5))),
         "Unsupported(\"a complex power (mpc) of a negative mpf\")"},
        {"mpf(-1) ** 1e9 is not an integral power by the small path", show(py_pow(m(-1.0), Value(1e9))),
         "Unsupported(\"a complex power (mpc) of a negative mpf\")"},
        {"mpf(-1) ** 999999999 is", show(py_pow(m(-1.0), Value(999999999))), "float:-1.0"},
        {"mpf(2) ** 1e9 overflows the doubles", show(py_pow(m(2.0), Value(1e9))), "float:inf"},
        {"mpf(1) ** 1e10", show(py_pow(m(1.0), Value(1e10))), "float:1.0"},
        {"mpf(7.5) // 2", show(py_floordiv(m(7.5), Value(2))), "float:3.0"},
        {"mpf(-7.5) % 2", show(py_mod(m(-7.5), Value(2))), "float:0.5"},
        {"mpf(1) % 0", show(py_mod(m(1.0), Value(0))), "ZeroDivision"},
        {"mpf(1) // 'a'", show(py_floordiv(m(1.0), Value("a"))), "Type(\"unsupported operand for //\")"},
        {"mpf(7) % Fraction(2): no rule takes the pair", show(py_mod(m(7.0), frac(2, 1))),
         "Type(\"unsupported operand for %\")"},
        {"a method of an mpf", call(m(1.0), "conjugate"), "!Unsupported(\"method .conjugate\")"},
        {"format(mpf(0.5)) is its str", show(py_format(m(0.5), "")), "str:\"mpf('0.5')\""},
        {"format(mpf(0.5), '.2f')", show(py_format(m(0.5), ".2f")), "Unsupported(\"format spec .2f for this value\")"},
        {"mpf(0.5) == Fraction(1, 2)", mpf_row_equal(m(0.5), frac(1, 2)), "true"},
        {"Fraction(1, 2) == mpf(0.5)", mpf_row_equal(frac(1, 2), m(0.5)), "true"},
        {"1 + 2^-100 == 1 at full precision", mpf_row_equal(mpf_above_one(), Value(1)), "false"},
        {"1.0 == 1 + 2^-100", mpf_row_equal(Value(1.0), mpf_above_one()), "false"},
        {"mpf(1) == True", mpf_row_equal(m(1.0), Value(true)), "true"},
        {"mpf(nan) == mpf(nan)", mpf_row_equal(m(kNan), m(kNan)), "false"},
        {"mpf(1) == '1'", mpf_row_equal(m(1.0), Value("1")), "false"},
        {"mpf(1) == 1+0j: a complex does not convert", mpf_row_equal(m(1.0), Value::complex(1, 0)), "false"},
        {"1+0j == mpf(1)", mpf_row_equal(Value::complex(1, 0), m(1.0)), "false"},
        {"2^64 + 2049 == mpf(2^64 + 2048): the BigInt is rounded to 64 bits",
         mpf_row_equal(big, new_mpf(mpf_of_powers(1, {64, 11}))), "true"},
        {"compare mpf(1) with 2", ordering(py_compare(m(1.0), Value(2))), "Less"},
        {"compare mpf(1) with an Expr", ordering(py_compare(m(1.0), expr_value(Expr::make_number(BigRational(1))))),
         "Unsupported(\"nan or not a number\")"},
        {"an mpf is not itself", py_is(m(1.0), m(1.0)) ? "true" : "false", "false"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
    // The row above compares two separate objects; here both arguments are the same Value, so a
    // shortcut on equal addresses would be caught.
    const Value same = m(1.0);
    EXPECT_FALSE(py_is(same, same)) << "not even one and the same Mpf";
}

TEST(PyMpf, ConstantsCacheHasOneUserAtATime) {
    {
        // The inner block ends this borrow before the next one starts. The refused second borrow
        // must leave the first one's claim as it was, or the cache could not be given back cleanly
        // at the end of the block.
        const MpfConstantsBorrow first;
        EXPECT_THROW(MpfConstantsBorrow second, Defect);
    }
    // Given back, it may be borrowed again, and a general power works.
    { const MpfConstantsBorrow again; }
    EXPECT_EQ(show(py_pow(mpf_from_double(4.0), Value(0.5))), "float:2.0");
}

// What GMP allocates and frees through its memory functions, counted.
std::atomic<long> gmp_live{0};

// The counter holds live blocks, not bytes. It is atomic because the worker thread changes it and
// the main thread resets and reads it.
void* counted_alloc(std::size_t n) {
    ++gmp_live;
    return std::malloc(n);
}
// A resized block is still one live block, so the count stays the same.
void* counted_realloc(void* p, std::size_t, std::size_t n) { return std::realloc(p, n); }
void counted_free(void* p, std::size_t) {
    --gmp_live;
    std::free(p);
}

// A worker thread that takes general powers builds the thread's constants;
// they go with the thread, so a thread per computation leaks nothing.
TEST(PyMpf, ConstantsCacheEndsWithItsThread) {
    void* (*old_alloc)(std::size_t) = nullptr;
    void* (*old_realloc)(void*, std::size_t, std::size_t) = nullptr;
    void (*old_free)(void*, std::size_t) = nullptr;
    // The hooks are global to the process, so the old ones are saved here and put back after the
    // worker ends; later tests then allocate as before.
    mp_get_memory_functions(&old_alloc, &old_realloc, &old_free);
    mp_set_memory_functions(counted_alloc, counted_realloc, counted_free);
    // Zeroed after the hooks are in and before the worker starts, so the count covers what is
    // allocated and freed from here on.
    gmp_live = 0;
    // The string belongs to the main thread and is captured by reference, so it outlives the
    // worker. It may be read only after the join.
    std::string got;
    std::thread worker([&got] {
        got = show(py_pow(mpf_from_double(2.0), Value(0.3)));
        // The second power runs on the same thread after the first, so it meets whatever constants
        // that one left in the cache. Its expected value, 10 ** -2.5, shows that reuse does not
        // disturb the result.
        got += " " + show(py_pow(mpf_from_double(10.0), Value(-2.5)));
    });
    // A join returns only after the destructors of the worker's thread-local objects have run, so
    // the cache must be gone by the next line. Reading the count earlier would take constants
    // still in use for a leak.
    worker.join();
    // The count is taken before the old hooks return, so it reflects only the time the counting
    // functions were in place.
    const long live = gmp_live.load();
    mp_set_memory_functions(old_alloc, old_realloc, old_free);
    EXPECT_EQ(got, "float:1.2311444133449163 float:0.0031622776601683794");
    EXPECT_EQ(live, 0) << "allocations the ended thread left behind";
}

}  // namespace
}  // namespace vo
