// Arithmetic operators and the work budget.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pyops.h"
#include "vo/pympf.h"

namespace vo {
namespace {

using Op = PyResult (*)(const Value&, const Value&);

// One row applies op to a and b and compares the text show() gives. That text starts with the type
// or is the error's debug form, so "int:1" and "float:1.0" are different answers and a failure can
// be an expected result like any other.
struct ArithCase {
    Op op;
    Value a, b;
    std::string expect;
};

// Rows don't depend on each other, and EXPECT lets the later ones run after a mismatch. The
// message names the operands but not the operator, so rows such as 7 // -2 and 7 % -2 are told
// apart by their expected text. The operands of the whole table are built before the first
// operator runs.
void run_arith_table(const std::vector<ArithCase>& cases) {
    for (const ArithCase& c : cases) EXPECT_EQ(show(c.op(c.a, c.b)), c.expect) << py_repr(c.a) << " , " << py_repr(c.b);
}

TEST(PyOps, BudgetBoundary) {
    BudgetGuard guard;
    // A reference, not a copy: the operators below must see the limits set through it. The steps
    // of this test build on one another, since each charge moves the counter the next check relies
    // on.
    WorkBudget& b = work_budget();
    // A limit equal to the counter makes the next charge fail.
    b.limit = b.counter;
    // The charge is added first and refused when the counter is then above the limit. Reaching the
    // limit exactly is still allowed, as the step from 10 to 11 under a limit of 11 shows below.
    EXPECT_EQ(show(py_add(Value(1), Value(2))), "Unsupported(\"work limit\")");
    EXPECT_TRUE(b.exceeded);

    // Counter 10 and limit 11: one more + succeeds, the next fails. (The
    // counter is only set back here; the runtime never lowers it.)
    b.exceeded = false;
    // Taken after the refused charge above, so that charge is already part of the saved count.
    const std::uint64_t saved = b.counter;
    b.counter = 10;
    b.limit = 11;
    // The same 10 as the counter, kept as an unsigned 64-bit value so the checks below and the
    // final sum can count charges from it.
    const std::uint64_t start = 10;
    EXPECT_EQ(show(py_add(Value(1), Value(2))), "int:3");
    EXPECT_EQ(b.counter, start + 1);
    EXPECT_FALSE(b.exceeded);
    EXPECT_EQ(show(py_add(Value(1), Value(2))), "Unsupported(\"work limit\")");
    EXPECT_EQ(b.counter, start + 2);  // the refused charge is kept
    EXPECT_TRUE(b.exceeded);
    // ** % // and unary minus are never refused.
    EXPECT_EQ(show(py_pow(Value(2), Value(3))), "int:8");
    EXPECT_EQ(show(py_mod(Value(7), Value(2))), "int:1");
    EXPECT_EQ(show(py_floordiv(Value(7), Value(2))), "int:3");
    EXPECT_EQ(show(py_neg(Value(2))), "int:-2");
    // The counter has not moved, so these four operators skip the budget altogether; they are not
    // charged and then let through.
    EXPECT_EQ(b.counter, start + 2);
    // The operators charge before they look at their operands.
    EXPECT_EQ(show(py_sub(Value("a"), Value(1))), "Unsupported(\"work limit\")");
    EXPECT_EQ(show(py_mul(Value(1.0), Value(1.0))), "Unsupported(\"work limit\")");
    // With budget left this would be ZeroDivision, and the str minus int above a Type error.
    // Getting the work limit instead shows that the charge comes before operand checks.
    EXPECT_EQ(show(py_truediv(Value(1), Value(0))), "Unsupported(\"work limit\")");
    // The C++ operators on Value have no PyResult to return, so a refused charge leaves them as a
    // thrown PyError.
    EXPECT_THROW(Value(1.0) * Value(2.0), PyError);
    // The difference is the number of charges made since the counter was set to 10. For example, a
    // saved count of 100 and a counter now at 15 give 105.
    b.counter = saved + (b.counter - start);  // the thread's own count, with these charges
}

// The main thread is put at its limit first. If the budget were shared, the addition on the second
// thread would be refused and would also move this thread's counter.
TEST(PyOps, BudgetBelongsToItsThread) {
    BudgetGuard guard;
    WorkBudget& mine = work_budget();
    mine.limit = mine.counter;  // this thread is out of work
    const std::uint64_t before = mine.counter;
    // The second thread writes these three through references, and they are read here only after
    // join(), which is what makes the unsynchronised access well defined.
    WorkBudget seen;
    std::string result;
    std::uint64_t charged = 0;
    std::thread other([&] {
        // The copy is made before the addition, which is why it must still show a counter of 0
        // while charged, read afterwards, shows 1.
        seen = work_budget();  // a fresh thread starts at 0, unbounded
        result = show(py_add(Value(1), Value(2)));
        charged = work_budget().counter;
    });
    other.join();
    EXPECT_EQ(seen.counter, 0u);
    EXPECT_EQ(seen.limit, UINT64_MAX);
    EXPECT_FALSE(seen.exceeded);
    EXPECT_EQ(result, "int:3");
    EXPECT_EQ(charged, 1u);
    EXPECT_EQ(mine.counter, before);  // the other thread's charge is not counted here
}

// Charges are measured as differences, because the thread's counter carries over from whatever ran
// earlier. The results are thrown away: the table is about cost, including the operators that cost
// nothing.
TEST(PyOps, EachOperatorChargesOnce) {
    WorkBudget& b = work_budget();
    struct Charge { Op op; Value a, b; std::uint64_t units; };
    const Charge cases[] = {
        {py_add, Value(1), Value(2), 1},
        {py_add, frac(1, 2), Value(0.25), 2},  // the Fraction-Float rule adds the Floats again
        {py_sub, Value(1.0), Value(2), 1},
        {py_mul, Value("ab"), Value(3), 1},
        {py_truediv, Value(1), Value(2), 1},
        {py_pow, Value(2), Value(2), 0},
        {py_mod, Value(2.5), Value(2), 0},
        {py_floordiv, Value(2.5), Value(2), 0},
        {py_or, Value(1), Value(2), 0},
    };
    for (const Charge& c : cases) {
        // Read again for each row, so one row with a wrong cost does not shift the rows after it.
        const std::uint64_t before = b.counter;
        (void)c.op(c.a, c.b);
        EXPECT_EQ(b.counter - before, c.units) << py_repr(c.a) << " , " << py_repr(c.b);
    }
    // Inversion takes one operand and does not fit the Op signature, so it is measured outside the
    // table.
    const std::uint64_t before = b.counter;
    (void)py_invert(Value(5));  // through its subtraction
    EXPECT_EQ(b.counter - before, 1u);
}

// Results that leave the 64-bit range become big integers, and results that come back into it
// become small ones again. show() prints both as "int:", so the table proves the digits and the
// is_bigint and is_int checks after it prove the storage.
TEST(PyOps, IntegerPromotion) {
    run_arith_table({
        {py_add, Value(kMax), Value(1), "int:9223372036854775808"},
        {py_sub, Value(kMin), Value(1), "int:-9223372036854775809"},
        {py_mul, Value(std::int64_t{1} << 62), Value(4), "int:18446744073709551616"},
        {py_add, big2(64), Value(-1), "int:18446744073709551615"},
        {py_sub, big2(64), big2(64), "int:0"},
        {py_add, Value(true), Value(true), "int:2"},
        {py_mul, Value(true), Value(3), "int:3"},
    });
    // The 64-bit range has one more negative number than positive ones: the negation of
    // -9223372036854775808 is one past the largest value and needs a big integer.
    EXPECT_TRUE(py_neg(Value(kMin))->is_bigint());
    EXPECT_EQ(show(py_neg(Value(kMin))), "int:9223372036854775808");
    // The same edge from the other side: 2^63 does not fit in 64 bits but its negation does, so
    // the result must shrink.
    EXPECT_TRUE(py_neg(big2(63))->is_int());
    EXPECT_EQ(show(py_neg(big2(63))), "int:-9223372036854775808");
    EXPECT_TRUE(py_sub(big2(64), big2(64))->is_int());
    EXPECT_EQ(show(py_neg(Value(true))), "int:-1");
    EXPECT_EQ(show(py_neg(Value(false))), "int:0");
    // Negation has to flip the sign bit. Computing 0.0 - x would give 0.0 here and lose the sign.
    EXPECT_EQ(show(py_neg(Value(0.0))), "float:-0.0");
    EXPECT_EQ(show(py_neg(frac(1, 2))), "Fraction:Fraction(-1, 2)");
    EXPECT_EQ(show(py_neg(Value("a"))), "Type(\"unsupported operand for unary -\")");
}

// Floor division rounds towards minus infinity and the remainder takes the divisor's sign: 7 / -2
// is -3.5, so the quotient is -4 and the remainder 7 - (-4)(-2) = -1. Zero remainders follow the
// same rule, which is why 0.0 % -1 is -0.0.
TEST(PyOps, Division) {
    // 2^2000 is too large for a double, yet 2^2000 / 2^1999 must give 2.0, so big integers can't
    // be divided by converting both sides first; only a quotient out of range is Overflow. A tiny
    // negative float modulo 1e300 rounds up to the divisor itself.
    run_arith_table({
        {py_truediv, Value(7), Value(2), "float:3.5"},
        {py_truediv, Value(1), Value(0), "ZeroDivision"},
        {py_truediv, Value(1), Value(0.0), "ZeroDivision"},
        {py_truediv, Value(1.0), Value(-0.0), "ZeroDivision"},
        {py_truediv, Value(1.0), Value(kNan), "float:nan"},
        {py_truediv, big2(64), Value(3), "float:6.148914691236517e+18"},
        {py_truediv, big2(2000), Value(1), "Overflow"},
        {py_truediv, big2(2000), big2(1999), "float:2.0"},
        {py_truediv, frac(1, 2), Value(0), "ZeroDivision"},
        {py_truediv, Value(1), frac(1, 3), "Fraction:Fraction(3, 1)"},
        {py_truediv, frac(1, 2), Value(0.25), "float:2.0"},
        {py_truediv, Value("a"), Value(1), "Type(\"unsupported operand for /\")"},
        {py_mod, Value(1.0), Value(0), "ZeroDivision"},
        {py_floordiv, Value(7), Value(-2), "int:-4"},
        {py_mod, Value(7), Value(-2), "int:-1"},
        {py_mod, Value(-7), Value(2), "int:1"},
        {py_floordiv, Value(7.5), Value(2), "float:3.0"},
        {py_mod, Value(-7.5), Value(2), "float:0.5"},
        {py_mod, Value(0.0), Value(-1), "float:-0.0"},
        {py_floordiv, frac(7, 2), Value(1), "int:3"},
        {py_mod, frac(7, 2), Value(1), "Fraction:Fraction(1, 2)"},
        {py_mod, frac(4, 2), Value(1), "Fraction:Fraction(0, 1)"},
        {py_floordiv, Value(kMin), Value(-1), "int:9223372036854775808"},
        {py_mod, Value(kMin), Value(-1), "int:0"},
        {py_floordiv, big2(64), Value(-3), "int:-6148914691236517206"},
        {py_mod, bigint_to_value(-pow2(64)), Value(3), "int:2"},
        {py_mod, Value(5), Value(0), "ZeroDivision"},
        {py_floordiv, big2(70), Value(0), "ZeroDivision"},
        {py_mod, Value("a"), Value(1), "Type(\"unsupported operand for %\")"},
        {py_floordiv, Value::complex(1, 1), Value(1), "Type(\"unsupported operand for //\")"},
        {py_floordiv, Value(-1.0), Value(3.0), "float:-1.0"},
        {py_mod, Value(-1e-300), Value(1e300), "float:1e+300"},
    });
}

TEST(PyOps, Fractions) {
    // Integers and Fractions stay exact, and a whole result such as 2/3 * 3/2 remains a Fraction
    // instead of turning into an int. A Float or complex operand moves the sum to its own type.
    run_arith_table({
        {py_add, frac(1, 2), Value(0.25), "float:0.75"},
        {py_add, frac(1, 2), Value(1), "Fraction:Fraction(3, 2)"},
        {py_mul, frac(2, 3), frac(3, 2), "Fraction:Fraction(1, 1)"},
        {py_sub, Value(1), frac(1, 3), "Fraction:Fraction(2, 3)"},
        {py_add, frac(1, 2), Value::complex(0, 1), "complex:(0.5+1j)"},
    });
}

// An int power is refused by the size of its result, not by the exponent alone. Bases 1 and -1
// never grow, so they accept exponents like 2^70, and for -1 the exponent's parity decides: 2^40
// gives 1 and 2^40 + 1 gives -1.
TEST(PyOps, Powers) {
    // The exponent's type matters as well as its value: 2 ** -1 is the float 0.5, but with the
    // whole Fraction -1 the answer is the exact 1/2. A zero exponent or a base of 1.0 gives 1.0
    // even when the other operand is NaN.
    run_arith_table({
        {py_pow, Value(2), Value(10), "int:1024"},
        {py_pow, Value(2), Value(64), "int:18446744073709551616"},
        {py_pow, Value(2), Value(-1), "float:0.5"},
        {py_pow, Value(0), Value(-1), "ZeroDivision"},
        {py_pow, Value(-1), Value(std::int64_t{1} << 40), "int:1"},
        {py_pow, Value(-1), Value((std::int64_t{1} << 40) + 1), "int:-1"},
        {py_pow, Value(0), Value(0), "int:1"},
        {py_pow, Value(2), Value(std::int64_t{1} << 32), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, Value(2), Value(4194305), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, Value(-3), Value(3), "int:-27"},
        {py_pow, Value(3), Value(40), "int:12157665459056928801"},
        {py_pow, big2(64), Value(2), "int:340282366920938463463374607431768211456"},
        {py_pow, Value(2), big2(64), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, Value(1), big2(70), "int:1"},
        {py_pow, Value(-1), big2(70), "int:1"},
        {py_pow, Value(2), bigint_to_value(-pow2(70)), "float:0.0"},
        {py_pow, frac(2, 3), Value(-2), "Fraction:Fraction(9, 4)"},
        {py_pow, frac(2, 3), Value(100001), "Unsupported(\"an exact power beyond 100000\")"},
        {py_pow, frac(0, 1), Value(-1), "ZeroDivision"},
        {py_pow, Value(4), frac(1, 2), "float:2.0"},
        {py_pow, Value(2), frac(3, 1), "int:8"},
        {py_pow, Value(2), frac(-1, 1), "Fraction:Fraction(1, 2)"},
        {py_pow, Value(2.0), frac(3, 1), "float:8.0"},
        {py_pow, Value(0.0), Value(-1.0), "ZeroDivision"},
        {py_pow, Value(10.0), Value(400), "Overflow"},
        {py_pow, Value(kNan), Value(0), "float:1.0"},
        {py_pow, Value(1.0), Value(kNan), "float:1.0"},
        {py_pow, Value(2.0), Value(kNan), "float:nan"},
        {py_pow, Value::complex(0, 1), Value(2), "complex:(-1+0j)"},
        {py_pow, Value::complex(0, 0), Value(-1), "ZeroDivision"},
        {py_pow, Value::complex(0, 0), Value(0.5), "complex:0j"},
        {py_pow, Value::complex(0, 0), Value::complex(0, 1), "ZeroDivision"},
        {py_pow, Value::complex(1e300, 1e300), Value(2), "Overflow"},
        {py_pow, Value("a"), Value(2), "Type(\"unsupported operand for **\")"},
        {py_pow, Value("a"), frac(1, 2), "Type(\"unsupported operand for **\")"},
    });
    // A negative float with a fractional exponent gives the principal complex root, not the real
    // root -2: modulus 2 at 60 degrees, which is 1 + 1.732j. The tolerance allows for rounding.
    auto c = py_pow(Value(-8.0), Value(1.0 / 3.0));
    ASSERT_TRUE(c && c->is_complex());
    EXPECT_NEAR(c->as_complex().re, 1.0, 1e-12);
    EXPECT_NEAR(c->as_complex().im, std::sqrt(3.0), 1e-12);
    // The largest power that is still computed.
    auto big = py_pow(Value(2), Value(4194304));
    ASSERT_TRUE(big);
    // 2^4194304 is a one followed by 4194304 zero bits. The product 2^2097152 * 2^2097152 is the
    // same number, and FloatsAndBigInts expects that one to be refused, so ** and * have different
    // edges.
    EXPECT_EQ(bigint_bit_length(big->as_bigint()), 4194305u);
}

// An exact power whose numerator or denominator would pass the integer size
// limit is refused before it is built (GMP would abort on the allocation).
TEST(PyOps, ExactPowersStayWithinTheIntegerLimit) {
    // About 332193 bits. Raising it to the power 1 is still accepted, so the refusal depends on
    // the size of the result and not on the size of the base.
    const Value huge = new_fraction(*fraction_from_str("1e100000"));
    // The edge lies at 4194304 bits: 41 * 100000 = 4100000 is below it and 42 * 100000 = 4200000
    // above. Powers of two share no factor with 3, so reducing the fraction does not change these
    // sizes.
    const Value small_num = new_fraction(BigRational(pow2(41), BigInt(3)));  // 42 bits: 41 * 100000 fits
    const Value large_num = new_fraction(BigRational(pow2(42), BigInt(3)));  // 43 bits: 42 * 100000 does not
    // The large part sits below the line here. A positive exponent grows the denominator and a
    // negative one swaps it into the numerator, so both signs must be refused.
    const Value large_den = new_fraction(BigRational(BigInt(3), pow2(42)));
    run_arith_table({
        {py_pow, huge, Value(100000), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, large_num, Value(100000), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, large_den, Value(100000), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, large_den, Value(-100000), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, big2(70), frac(-100000, 1), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_pow, huge, Value(1), "Fraction:" + py_repr(huge)},
    });
    PyResult fits = py_pow(small_num, Value(100000));
    ASSERT_TRUE(fits) << show(fits);
    EXPECT_EQ(bigint_bit_length(fits->as_fraction().get_num()), 4100001u);
    // The negative exponent swaps the parts, giving 3^100000 over 2^100000, and that denominator
    // has 100001 bits. 100000 is also the largest exponent taken for an exact power; Powers has
    // 100001 refused.
    PyResult thirds = py_pow(frac(2, 3), Value(-100000));
    ASSERT_TRUE(thirds) << show(thirds);
    EXPECT_EQ(bigint_bit_length(thirds->as_fraction().get_den()), 100001u);
}

TEST(PyOps, ComplexArithmetic) {
    // With parts of 1e308 the scaled divisor overflows to infinity: the real part becomes inf /
    // inf, a NaN, and the imaginary part 0 / inf, a zero. A result of 0-2j prints as "-2j" because
    // a positive zero real part is left out.
    run_arith_table({
        {py_mul, Value::complex(1, 2), Value::complex(3, 4), "complex:(-5+10j)"},
        {py_truediv, Value::complex(1, 2), Value::complex(3, 4), "complex:(0.44+0.08j)"},
        {py_truediv, Value(1), Value::complex(0, 0), "ZeroDivision"},
        {py_truediv, Value::complex(1, 1), Value::complex(kNan, 0), "complex:(nan+nanj)"},
        {py_truediv, Value::complex(1e308, 1e308), Value::complex(1e308, 1e308), "complex:(nan+0j)"},
        {py_add, Value::complex(1, 2), Value(1), "complex:(2+2j)"},
        {py_sub, Value(1), Value::complex(1, 2), "complex:-2j"},
    });
}

// Complex division gives CPython's bits (complex_quotient_cases.py made the
// table): both of Smith's branches, signed zeros, no overflow of the scaled
// parts, infinities and NaNs.
TEST(PyOps, ComplexQuotientGivesCPythonsBits) {
    const double kInf = std::numeric_limits<double>::infinity();
    // Plain == would accept 0.0 for -0.0 and reject NaN against NaN. Comparing bits keeps zeros
    // apart, while NaNs match whatever their payload.
    const auto same_bits = [](double x, double y) {
        return std::isnan(x) ? std::isnan(y) : std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    };
    // Rows hold dividend, divisor and quotient. The divisor's larger part picks the branch, so
    // 3+4j and 4+3j take different ones. For (1+2j) / (4+3j) the ratio is 0.75 and the scaled
    // divisor 4 + 3 * 0.75 = 6.25, giving 2.5 / 6.25 = 0.4 and 1.25 / 6.25 = 0.2.
    const PyComplex cases[][3] = {
        {{1.0, 2.0}, {3.0, 4.0}, {0.44, 0.08}},
        {{1.0, 2.0}, {4.0, 3.0}, {0.4, 0.2}},
        {{-3.5, 0.25}, {2.0, 2.0}, {-0.8125, 0.9375}},
        {{-3.5, 0.25}, {-2.0, 2.0}, {0.9375, 0.8125}},
        {{-3.5, 0.25}, {2.0, -2.0}, {-0.9375, -0.8125}},
        {{1.0, 2.0}, {1.0, 2.0}, {1.0, 0.0}},
        {{-1.0, -2.0}, {1.0, 2.0}, {-1.0, 0.0}},
        {{2.0, 1.0}, {2.0, 1.0}, {1.0, 0.0}},
        {{1.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}},
        {{-0.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}},
        {{0.0, -0.0}, {-0.0, 2.0}, {-0.0, 0.0}},
        {{-0.0, -0.0}, {0.0, -1.5}, {-0.0, -0.0}},
        {{0.0, 0.0}, {-7.0, -0.0}, {-0.0, -0.0}},
        {{-0.0, 0.0}, {7.0, 0.0}, {0.0, 0.0}},
        {{3.0, -4.0}, {0.0, -1.5}, {2.6666666666666665, 2.0}},
        {{1e+308, -1e+308}, {1e+308, 1e+308}, {0.0, kNan}},
        {{1e+308, 1e+308}, {1e-308, 1e+308}, {1.0, -1.0}},
        {{5e-324, 1.0}, {1e-310, 1.0}, {1.0, 9.9999999999995e-311}},
        {{1.0, 5e-324}, {1.0, -1e-310}, {1.0, 1.00000000000005e-310}},
        {{1e-300, 1e-300}, {3e-300, -4e-300}, {-0.03999999999999999, 0.27999999999999997}},
        {{kInf, 1.0}, {3.0, 4.0}, {kInf, -kInf}},
        {{1.0, kInf}, {4.0, 3.0}, {kInf, kInf}},
        {{1.0, 2.0}, {kInf, 1.0}, {0.0, 0.0}},
        {{1.0, 2.0}, {1.0, kInf}, {0.0, -0.0}},
        {{kNan, 2.0}, {3.0, 4.0}, {kNan, kNan}},
        {{1.0, 2.0}, {kNan, 1.0}, {kNan, kNan}},
        {{1.0, 2.0}, {1.0, kNan}, {kNan, kNan}},
    };
    for (const auto& [a, b, q] : cases) {
        const PyComplex got = complex_quotient(a, b);
        EXPECT_TRUE(same_bits(got.re, q.re) && same_bits(got.im, q.im))
            << "(" << a.re << ", " << a.im << ") / (" << b.re << ", " << b.im << ") gave (" << got.re << ", "
            << got.im << ")";
    }
}

TEST(PyOps, Sequences) {
    Value ab("ab");
    // A count of zero or less gives an empty result. Bools and big integers are not accepted as
    // counts, though a bool works as a number in arithmetic. An empty sequence may be repeated
    // kMax times, since its result needs no memory.
    run_arith_table({
        {py_mul, ab, Value(3), "str:'ababab'"},
        {py_mul, Value(3), ab, "str:'ababab'"},
        {py_mul, ab, Value(0), "str:''"},
        {py_mul, ab, Value(-1), "str:''"},
        {py_mul, ab, Value(true), "Type(\"unsupported operand for *\")"},
        {py_mul, ab, big2(70), "Type(\"unsupported operand for *\")"},
        {py_mul, new_list({Value(1), Value(2)}), Value(2), "list:[1, 2, 1, 2]"},
        {py_mul, new_tuple({Value(1)}), Value(2), "Type(\"unsupported operand for *\")"},
        {py_add, ab, Value("c"), "str:'abc'"},
        {py_add, new_list({Value(1)}), new_list({Value(2)}), "list:[1, 2]"},
        {py_add, new_tuple({Value(1)}), new_tuple({Value(2)}), "tuple:(1, 2)"},
        {py_add, new_list({Value(1)}), new_tuple({Value(2)}), "Type(\"unsupported operand for +\")"},
        {py_add, ab, Value(1), "Type(\"unsupported operand for +\")"},
        {py_sub, ab, Value(1), "Type(\"unsupported operand for -\")"},
        // A huge repetition is refused, never allocated.
        {py_mul, ab, Value(kMax), "Unsupported(\"a repetition too large for memory\")"},
        {py_mul, new_list({Value(1)}), Value(kMax), "Unsupported(\"a repetition too large for memory\")"},
        {py_mul, new_list({}), Value(kMax), "list:[]"},
        {py_mul, Value(""), Value(kMax), "str:''"},
    });
    // Repetition copies the items: the new list is a different object.
    Value l = new_list({Value(1)});
    // A count of 1 is the case where handing back the same list would look right. Lists are shared
    // by copies, so a later write to one would then show up in the other.
    Value twice = *py_mul(l, Value(1));
    EXPECT_NE(twice.identity(), l.identity());
}

TEST(PyOps, Collections) {
    auto list = [](std::initializer_list<Value> v) { return new_list(v); };
    auto set = [](std::initializer_list<Value> v) { return new_set(v); };
    // Results keep the order of first appearance, so [3, 1] | [1, 2] is {3, 1, 2}. For dicts the
    // right side's value wins while the key keeps its place on the left.
    run_arith_table({
        {py_sub, list({Value(1), Value(2), Value(2), Value(3)}), list({Value(2)}), "set:{1, 3}"},
        {py_sub, set({Value(1), Value(2)}), list({Value(2)}), "set:{1}"},
        {py_or, list({Value(3), Value(1)}), list({Value(1), Value(2)}), "set:{3, 1, 2}"},
        {py_or, new_dict({{Value(1), Value("a")}}), new_dict({{Value(1), Value("b")}, {Value(2), Value("c")}}),
         "dict:{1: 'b', 2: 'c'}"},
        {py_sub, new_dict({{Value(1), Value("a")}}), new_dict({{Value(1), Value("a")}}),
         "Type(\"unsupported operand for -\")"},
    });
}

TEST(PyOps, FloatsAndBigInts) {
    // Float arithmetic that passes the double range gives inf, but a big integer that can't be
    // converted to a double is Overflow, on either side of the operator.
    run_arith_table({
        {py_add, Value(1e308), Value(1e308), "float:inf"},
        {py_mul, Value(1e308), Value(10), "float:inf"},
        {py_add, big2(2000), Value(0.5), "Overflow"},
        {py_add, Value(0.5), big2(2000), "Overflow"},
        {py_add, big2(64), Value(0.5), "float:1.8446744073709552e+19"},
        {py_add, Value(0.1), Value(0.2), "float:0.30000000000000004"},
        {py_mul, big2(2097152), big2(2097152), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_sub, Value(), Value(1.0), "Type(\"unsupported operand for -\")"},
    });
    // The exponents add up to 4194303, and that power of two has 4194304 bits. Doubling it once
    // more gives the refused product in the table.
    auto p = py_mul(big2(2097151), big2(2097152));  // exactly 4194304 bits
    ASSERT_TRUE(p);
    EXPECT_EQ(bigint_bit_length(p->as_bigint()), 4194304u);
}

TEST(PyOps, FloatDivmod) {
    struct ArithCase { double x, y, q, r; };
    // x is q * y + r with q floored: -7.5 / 2 is -3.75, so q is -4 and r is 0.5. For 1.0 and 0.1
    // the quotient is 9, not 10, because the double nearest 0.1 is slightly larger than 0.1.
    const ArithCase cases[] = {
        {7.5, 2.0, 3.0, 1.5},
        {-7.5, 2.0, -4.0, 0.5},
        {7.5, -2.0, -4.0, -0.5},
        {0.0, -1.0, -0.0, -0.0},
        {-0.0, 1.0, -0.0, 0.0},
        {1.0, 0.1, 9.0, 0.09999999999999995},
    };
    for (const ArithCase& c : cases) {
        auto r = float_divmod(c.x, c.y);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->first, c.q) << c.x << " " << c.y;
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign of a zero needs its own check.
        EXPECT_EQ(std::signbit(r->first), std::signbit(c.q)) << c.x << " " << c.y;
        EXPECT_EQ(r->second, c.r) << c.x << " " << c.y;
        EXPECT_EQ(std::signbit(r->second), std::signbit(c.r)) << c.x << " " << c.y;
    }
    EXPECT_EQ(float_divmod(1.0, 0.0).error(), PyErr::zero_division());
}

TEST(PyOps, VectorNorm) {
    struct ArithCase { std::vector<double> v; double expect; };
    // Squaring 1e300 would overflow and squaring 1e-320 would vanish to zero, so these rows fail
    // unless the norm is scaled before the squares are summed.
    const ArithCase cases[] = {
        {{3.0, 4.0}, 5.0},
        {{1e300, 1e300}, 1.4142135623730952e+300},
        {{1e-320, 1e-320}, 1.414e-320},
        {{1.0, 1.0, 1.0}, 1.7320508075688772},
        {{0.1, 0.2, 0.3}, 0.3741657386773941},
        {{5.0}, 5.0},
    };
    for (const ArithCase& c : cases) {
        std::vector<double> v = c.v;
        double max = 0;
        // vector_norm relies on its caller for the largest magnitude and for the flag that says a
        // NaN is present; the rows hold no NaN, hence false.
        for (double x : v) max = std::max(max, std::fabs(x));
        EXPECT_EQ(vector_norm(v, max, false), c.expect);
    }
    std::vector<double> v{1.0, kNan};
    EXPECT_TRUE(std::isnan(vector_norm(v, 1.0, true)));
    std::vector<double> w{1.0, INFINITY, kNan};
    // Infinity wins over NaN: the result is infinite even though the NaN flag is set.
    EXPECT_EQ(vector_norm(w, INFINITY, true), INFINITY);
}

TEST(PyOps, MpfOperands) {
    Value m = mpf_from_double(1.5);
    // A negative mpf with a fractional exponent is refused, where a plain float gives a complex
    // number; whole exponents still work, as -2.0 ** 3 shows.
    run_arith_table({
        {py_add, m, Value(1), "float:2.5"},
        {py_mul, m, Value("a"), "Type(\"unsupported operand type(s) for *\")"},
        {py_truediv, m, Value(0), "ZeroDivision"},
        {py_add, m, Value::complex(0, 1), "complex:(1.5+1j)"},  // not the hook's: the complex rule
        {py_pow, mpf_from_double(-2.0), Value(0.5), "Unsupported(\"a complex power (mpc) of a negative mpf\")"},
        {py_pow, mpf_from_double(-2.0), Value(3), "float:-8.0"},
        {py_pow, mpf_from_double(0.0), Value(-1), "ZeroDivision"},
        {py_pow, mpf_from_double(2.0), Value(0.5), "float:1.4142135623730951"},
        {py_pow, mpf_from_double(0.0), Value(0.5), "float:0.0"},
        {py_truediv, Value(1), mpf_from_double(3.0), "float:0.3333333333333333"},
    });
    EXPECT_EQ(show(py_neg(m)), "float:-1.5");
    // The 117-bit sum comes back as the nearest double.
    EXPECT_EQ(show(py_add(mpf_from_double(std::ldexp(1.0, -60)), Value(1))), "float:1.0");
    // Doubles just above 1 are 2^-52 apart. Adding 2^-60 is less than half that step and rounds
    // back to 1.0, while adding 2^-52 lands on the next double.
    EXPECT_EQ(show(py_add(mpf_from_double(std::ldexp(1.0, -52)), Value(1))), "float:1.0000000000000002");
}

TEST(PyOps, OperatorsOnValues) {
    Value rf(10e3), rin(1e3), vin(0.5);
    // 10000.0 / 1000.0 is 10.0, so the gain is -10.0 and the output -10.0 * 0.5 = -5.0. Values
    // chain like plain numbers because the operators return a Value and not a PyResult.
    Value gain = -(rf / rin);
    Value vout = gain * vin;
    EXPECT_EQ(py_repr(vout), "-5.0");
    EXPECT_EQ(py_repr(Value(7) % Value(3)), "1");
    EXPECT_EQ(py_repr(pow(Value(2), Value(5))), "32");
    EXPECT_EQ(py_repr(floordiv(Value(7), Value(2))), "3");
    // EXPECT_THROW would check just the exception's type; catching it by hand lets the error it
    // carries be compared too.
    try {
        (void)(Value(1) / Value(0));
        FAIL() << "division by zero did not throw";
    } catch (const PyError& e) {
        EXPECT_EQ(e.err(), PyErr::zero_division());
    }
}

}  // namespace
}  // namespace vo
