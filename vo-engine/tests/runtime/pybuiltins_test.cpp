// Builtin functions: calls, subscripts, slices, item assignment, `in`, the
// number constructors, abs, len, sum, math.fsum, iteration.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pybuiltins.h"
#include "vo/pympf.h"
#include "vo/pysym.h"
#include "vo/pybudget.h"
#include "vo/pyops.h"

namespace vo {
namespace {

// Checks the engine's Python-style builtins by comparing the text that show() renders with the
// text expected. A value renders as its type name, a colon and its repr, such as int:2. An error
// renders as its kind, with the quoted message if it has one, such as Type("a number is
// required"). The table tests compute each result while the table is being built, and one loop
// compares them afterwards. Behaviour that spans several calls (mutation, object identity, the
// shared work counter, a live iterator) is tested step by step, where the order of statements
// matters. A last sweep feeds a grid of mixed values to many builtins and checks only the form of
// the outcome.
struct BuiltinCase {
    // Streamed into the failure message, so it is what tells one row of a table from another.
    const char* what;
    // Already evaluated when the row is built, so a crash inside a builtin happens before any row
    // is compared and without its label.
    PyResult result;
    // Compared as a whole, so a row pins the result type as well as the value: int:1 and float:1.0
    // are different outcomes.
    std::string expect;
};

// Uses EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
void run_builtin_table(const std::vector<BuiltinCase>& cases) {
    for (const BuiltinCase& c : cases) EXPECT_EQ(show(c.result), c.expect) << c.what;
}

// Six bytes but five characters, which separates character indexing from byte indexing. A hex
// escape in C++ swallows every hex digit after it. The literal works because 'l' is not one; a
// letter from a to f there would need a split literal.
const std::string kHello = "h\xc3\xa9llo";  // h, e with acute accent, l, l, o

// A negative index has the length added once: -1 on 'abc' becomes 2, while -4 becomes -1 and is
// still out of range. An index too large for 64 bits gives Unsupported, not Index. Bool counts as
// an integer index, a float does not, even when it is whole. Dict lookup goes by equality instead,
// so 1.0 finds the key 1.
TEST(PyBuiltins, SubscriptTable) {
    const Value abc = Value("abc");
    const Value dict = new_dict({{Value("a"), Value(1)}, {Value(1), Value("one")}});
    run_builtin_table({
        {"'abc'[-1]", py_getitem(abc, Value(-1)), "str:'c'"},
        {"'abc'[3]", py_getitem(abc, Value(3)), "Index"},
        {"'abc'[-4]", py_getitem(abc, Value(-4)), "Index"},
        {"'abc'[2**70]", py_getitem(abc, big2(70)), "Unsupported(\"an integer beyond 64 bits\")"},
        {"[1, 2][True]", py_getitem(ints({1, 2}), Value(true)), "int:2"},
        {"[1][1.0]", py_getitem(ints({1}), Value(1.0)), "Type(\"an integer is required\")"},
        {"(1, 2)[-2]", py_getitem(tuple({Value(1), Value(2)}), Value(-2)), "int:1"},
        {"{'a': 1}['b'] quotes the key", py_getitem(dict, Value("b")), "Key(\"'b'\")"},
        {"a dict finds 1 by 1.0", py_getitem(dict, Value(1.0)), "str:'one'"},
        {"an accented letter is one character", py_getitem(Value(kHello), Value(1)), "str:'\xc3\xa9'"},
        {"len counts characters", py_len(Value(kHello)), "int:5"},
        {"5[0]", py_getitem(Value(5), Value(0)), "Type(\"object is not subscriptable\")"},
        {"a set is not subscriptable", py_getitem(new_set({Value(1)}), Value(0)),
         "Type(\"object is not subscriptable\")"},
    });
}

// An empty {} stands for an omitted bound or step. In [-1:0:-2] the start becomes 3, the walk
// takes 3 and 1, and the stop at 0 is excluded. Out-of-range bounds clamp instead of failing: -100
// becomes 0 and -2 becomes 2, giving [0, 1]. The operand's type is checked before the step, so
// slicing 1 with step 0 reports the type error. Strings and tuples keep their type, while a dict
// yields a list of keys.
TEST(PyBuiltins, SliceTable) {
    const Value four = ints({0, 1, 2, 3});
    // As a step, this would overflow a 64-bit position if simply added to the start of 1. The
    // matching case with the most negative step cannot be negated in 64 bits either. Both slices
    // must stop after one element.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    run_builtin_table({
        {"[::-1]", py_slice(four, {}, {}, -1), "list:[3, 2, 1, 0]"},
        {"[-1:0:-2]", py_slice(four, -1, 0, -2), "list:[3, 1]"},
        {"'abc'[5:]", py_slice(Value("abc"), 5, {}, {}), "str:''"},
        {"a tuple slice is a tuple", py_slice(tuple({Value(1), Value(2), Value(3)}), 1, {}, {}), "tuple:(2, 3)"},
        {"step 0", py_slice(four, {}, {}, 0), "Value(\"slice step cannot be zero\")"},
        {"not iterable comes first", py_slice(Value(1), {}, {}, 0), "Type(\"object is not iterable\")"},
        {"a str slice by characters", py_slice(Value(kHello), 1, 3, {}), "str:'\xc3\xa9l'"},
        {"a dict slices its keys", py_slice(new_dict({{Value(1), Value(2)}, {Value(3), Value(4)}}), {}, {}, -1),
         "list:[3, 1]"},
        {"huge step", py_slice(four, 1, {}, big), "list:[1]"},
        {"huge negative step", py_slice(four, {}, {}, kMin), "list:[3]"},
        {"bounds beyond both ends", py_slice(four, kMin, big, 2), "list:[0, 2]"},
        {"negative bounds clamp", py_slice(four, -100, -2, {}), "list:[0, 1]"},
        {"reversed empty", py_slice(four, 0, 3, -1), "list:[]"},
    });
}

// Each repr check after a failing call shows what that call left behind, so the statements depend
// on their order.
TEST(PyBuiltins, SetItemAndUpdate) {
    // The const covers the handle, not the list behind it: py_setitem changes the elements that
    // later reads through xs see.
    const Value xs = ints({1, 2, 3});
    EXPECT_EQ(show(py_setitem(xs, Value(-1), Value("z"))), "NoneType:None");
    EXPECT_EQ(py_repr(xs), "[1, 2, 'z']");
    // Index 3 is one past the end of three elements. Assignment replaces an element and does not
    // append.
    EXPECT_EQ(show(py_setitem(xs, Value(3), Value(0))), "Index");
    EXPECT_EQ(show(py_setitem(xs, Value("0"), Value(0))), "Type(\"an integer is required\")");
    // Both failed assignments must have left the list as it was.
    EXPECT_EQ(py_repr(xs), "[1, 2, 'z']");

    // A found key keeps the stored key object; a new one goes at the end.
    const Value d = new_dict({{Value(1), Value("a")}});
    // 1.0 equals the stored key 1, so only the value changes, and the repr below still shows the
    // key as 1 rather than 1.0.
    EXPECT_EQ(show(py_setitem(d, Value(1.0), Value("b"))), "NoneType:None");
    EXPECT_EQ(show(py_setitem(d, Value("k"), Value(2))), "NoneType:None");
    EXPECT_EQ(py_repr(d), "{1: 'b', 'k': 2}");
    EXPECT_EQ(show(py_setitem(tuple({Value(1)}), Value(0), Value(2))),
              "Type(\"object does not support item assignment\")");

    // Elements before a bad one stay stored.
    const Value e = new_dict({});
    // The first pair is stored before the one-element tuple is reached, and nothing is rolled
    // back. A caller that gets an error from py_dict_update must expect a partly updated dict.
    EXPECT_EQ(show(py_dict_update(e, list({tuple({Value(1), Value(2)}), tuple({Value(3)})}))),
              "Value(\"dictionary update sequence element has length 1; 2 is required\")");
    EXPECT_EQ(py_repr(e), "{1: 2}");
    // A pair can be any iterable of two items, so the string "ab" supplies the key 'a' and the
    // value 'b'.
    EXPECT_EQ(show(py_dict_update(e, tuple({Value("ab")}))), "NoneType:None");
    EXPECT_EQ(py_repr(e), "{1: 2, 'a': 'b'}");
    // Source and target are the same dict here, so reading and writing overlap. The call has to
    // finish and leave the entries unchanged.
    EXPECT_EQ(show(py_dict_update(e, e)), "NoneType:None");
    EXPECT_EQ(py_repr(e), "{1: 2, 'a': 'b'}");
    // The existing key 1 takes the value 9 but keeps its place at the front; the new key 5 goes
    // last.
    EXPECT_EQ(show(py_dict_update(e, new_dict({{Value(1), Value(9)}, {Value(5), Value(6)}}))), "NoneType:None");
    EXPECT_EQ(py_repr(e), "{1: 9, 'a': 'b', 5: 6}");
    // An argument that is not iterable at all gets the mapping message. In the next check the
    // argument is iterable and its element is not, which gives the other message.
    EXPECT_EQ(show(py_dict_update(e, Value(1))), "Type(\"'object' is not a mapping\")");
    EXPECT_EQ(show(py_dict_update(e, list({Value(1)}))), "Type(\"object is not iterable\")");
}

// For a string, `in` is a substring search, so the empty string is found in every string and a
// non-string needle is a type error. For a list the test is equality, so 1.0 is found in [1]. For
// a dict only keys count: 3 is a value of {2: 3}, so it is not found.
TEST(PyBuiltins, CallsAndMembership) {
    // The callable receives its arguments as a span and reads a[0] without checking the size, so
    // it must be called with at least one argument.
    const Value twice = new_function([](std::span<const Value> a) -> PyResult { return py_add(a[0], a[0]); });
    // A named variable because the span below points at it and does not own it.
    const Value arg = Value(21);
    run_builtin_table({
        {"a function", py_call(twice, std::span<const Value>(&arg, 1)), "int:42"},
        {"not a function", py_call(Value(1), {}), "Type(\"object is not callable\")"},
        {"'ab' in 'xaby'", py_contains(Value("xaby"), Value("ab")), "bool:True"},
        {"'' in 'x'", py_contains(Value("x"), Value("")), "bool:True"},
        {"1 in 'x'", py_contains(Value("x"), Value(1)), "Type(\"a str is required\")"},
        {"1.0 in [1]", py_contains(ints({1}), Value(1.0)), "bool:True"},
        {"a dict's keys", py_contains(new_dict({{Value(2), Value(3)}}), Value(3)), "bool:False"},
        {"a tuple", py_contains(tuple({Value("a")}), Value("a")), "bool:True"},
        {"1 in 2", py_contains(Value(2), Value(1)), "Type(\"object is not iterable\")"},
    });
}

// The default '7' keeps the digit count exact: there is no leading zero, which base 0 would
// refuse, and the bit length in base 16 is easy to work out.
std::string digits(std::size_t n, char d = '7') { return std::string(n, d); }

// Surrounding whitespace is dropped, including Unicode spaces, and an underscore is accepted only
// singly between digits. Error messages quote the text given. Fractional values are cut towards
// zero, so -7/2 gives -3 and not -4. Conversion from a float is exact past the 64-bit range:
// 2.0**63 is one more than the largest 64-bit integer and must neither wrap nor saturate. Infinity
// and NaN fail with different error kinds.
TEST(PyBuiltins, IntTable) {
    run_builtin_table({
        {"int(' -1_000 ')", py_int(Value(" -1_000 ")), "int:-1000"},
        {"int('007')", py_int(Value("007")), "int:7"},
        {"int('\\u2003+12\\u00a0')", py_int(Value("\xe2\x80\x83+12\xc2\xa0")), "int:12"},
        {"int('1__0')", py_int(Value("1__0")), "Value(\"invalid literal for int() with base 10: '1__0'\")"},
        {"int('_1')", py_int(Value("_1")), "Value(\"invalid literal for int() with base 10: '_1'\")"},
        {"int('1_')", py_int(Value("1_")), "Value(\"invalid literal for int() with base 10: '1_'\")"},
        {"int('')", py_int(Value("")), "Value(\"invalid literal for int() with base 10: ''\")"},
        {"int('+')", py_int(Value("+")), "Value(\"invalid literal for int() with base 10: '+'\")"},
        {"int('1.5')", py_int(Value("1.5")), "Value(\"invalid literal for int() with base 10: '1.5'\")"},
        // Only ASCII digits read (CPython would accept this Arabic-Indic one).
        {"int of an Arabic-Indic digit", py_int(Value("\xd9\xa1")),
         "Value(\"invalid literal for int() with base 10: '\xd9\xa1'\")"},
        {"int('99999999999999999999')", py_int(Value("99999999999999999999")), "int:99999999999999999999"},
        {"int('-9223372036854775808')", py_int(Value("-9223372036854775808")), "int:-9223372036854775808"},
        {"int(-2.7)", py_int(Value(-2.7)), "int:-2"},
        {"int(1e20) exactly", py_int(Value(1e20)), "int:100000000000000000000"},
        {"int(-2.0**63)", py_int(Value(-9223372036854775808.0)), "int:-9223372036854775808"},
        {"int(2.0**63)", py_int(Value(9223372036854775808.0)), "int:9223372036854775808"},
        {"int(inf)", py_int(Value(kInf)), "Overflow"},
        {"int(nan)", py_int(Value(kNan)), "Value(\"cannot convert float NaN to integer\")"},
        {"int(Fraction(-7, 2))", py_int(frac(-7, 2)), "int:-3"},
        {"int(True)", py_int(Value(true)), "int:1"},
        {"int(2**70)", py_int(big2(70)), "int:1180591620717411303424"},
        {"int(Expr 7/2)", py_int(expr_value(Expr::make_number(BigRational(7, 2)))), "int:3"},
        {"int(Expr x)", py_int(expr_value(Expr::make_symbol("x"))), "Type(\"Cannot convert expression to float\")"},
        {"int(mpf(-2.5))", py_int(mpf_from_double(-2.5)), "int:-2"},
        {"int(None)", py_int(Value::none()), "Type(\"unsupported operand for int\")"},
        {"int(1j)", py_int(Value::complex(0, 1)), "Type(\"unsupported operand for int\")"},
    });
}

// A prefix is skipped only if it fits the base, and one underscore may follow it. Otherwise its
// letter is a digit: '0b1' in base 16 is 11*16 + 1 = 177, and '0x10' in base 36 is 33*1296 + 36 =
// 42804. Base 0 picks the base from the prefix and takes unprefixed text as decimal, where a
// leading zero is allowed only if all digits are zero. The base is converted to an integer before
// the operand is looked at, so int(12, 1.5) reports the base.
TEST(PyBuiltins, IntBaseTable) {
    run_builtin_table({
        {"int('0x1F', 16)", py_int_base(Value("0x1F"), Value(16)), "int:31"},
        {"int('0x1F', 0)", py_int_base(Value("0x1F"), Value(0)), "int:31"},
        {"int('0X_1f', 0)", py_int_base(Value("0X_1f"), Value(0)), "int:31"},
        {"int('-0o17', 0)", py_int_base(Value(" -0o17 "), Value(0)), "int:-15"},
        {"int('0b_101', 2)", py_int_base(Value("0b_101"), Value(2)), "int:5"},
        // A prefix that does not match the base is read as digits.
        {"int('0b1', 16)", py_int_base(Value("0b1"), Value(16)), "int:177"},
        {"int('0x10', 36)", py_int_base(Value("0x10"), Value(36)), "int:42804"},
        {"int('z', 36)", py_int_base(Value("z"), Value(36)), "int:35"},
        {"int('ZZ', 36)", py_int_base(Value("ZZ"), Value(36)), "int:1295"},
        {"int('000', 0)", py_int_base(Value("000"), Value(0)), "int:0"},
        {"int('0_0', 0)", py_int_base(Value("0_0"), Value(0)), "int:0"},
        {"int('1_0', 0)", py_int_base(Value("1_0"), Value(0)), "int:10"},
        {"int('010', 0)", py_int_base(Value("010"), Value(0)), "Value(\"invalid literal for int() with base 0: '010'\")"},
        {"int('0_7', 0)", py_int_base(Value("0_7"), Value(0)), "Value(\"invalid literal for int() with base 0: '0_7'\")"},
        {"int('0x', 16)", py_int_base(Value("0x"), Value(16)), "Value(\"invalid literal for int() with base 16: '0x'\")"},
        {"int('0x_', 16)", py_int_base(Value("0x_"), Value(16)), "Value(\"invalid literal for int() with base 16: '0x_'\")"},
        {"int('0x__1', 16)", py_int_base(Value("0x__1"), Value(16)),
         "Value(\"invalid literal for int() with base 16: '0x__1'\")"},
        {"int('9', 8)", py_int_base(Value("9"), Value(8)), "Value(\"invalid literal for int() with base 8: '9'\")"},
        {"int('12', 1)", py_int_base(Value("12"), Value(1)), "Value(\"int() base must be >= 2 and <= 36, or 0\")"},
        {"int('12', 37)", py_int_base(Value("12"), Value(37)), "Value(\"int() base must be >= 2 and <= 36, or 0\")"},
        {"int(12, 10)", py_int_base(Value(12), Value(10)), "Type(\"int() can't convert non-string with explicit base\")"},
        {"int(12, 1.5): the base first", py_int_base(Value(12), Value(1.5)), "Type(\"an integer is required\")"},
        {"int('1', 2**70)", py_int_base(Value("1"), big2(70)), "Unsupported(\"an integer beyond 64 bits\")"},
        {"int('10', True) is base 1", py_int_base(Value("10"), Value(true)),
         "Value(\"int() base must be >= 2 and <= 36, or 0\")"},
    });
}

TEST(PyBuiltins, IntTextLimits) {
    // The count in the message covers digits only, so the negative text below, one character
    // longer, still reports 4301.
    const std::string limit_msg =
        "Value(\"Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits; "
        "use sys.set_int_max_str_digits() to increase the limit\")";
    // 4300 digits read; 4301 do not, in base 10 only.
    EXPECT_TRUE(py_int(Value(digits(4300))));
    EXPECT_EQ(show(py_int(Value(digits(4301)))), limit_msg);
    EXPECT_EQ(show(py_int(Value("-" + digits(4301)))), limit_msg);
    EXPECT_EQ(show(py_int_base(Value(digits(4301)), Value(10))), limit_msg);
    // Without a prefix, base 0 resolves to decimal, so the decimal limit applies here too.
    EXPECT_EQ(show(py_int_base(Value(digits(4301)), Value(0))), limit_msg);
    PyResult hex = py_int_base(Value(digits(4301)), Value(16));
    ASSERT_TRUE(hex);
    // Each hex digit holds four bits, but the leading 7 is 0111 and loses one: 4301*4 - 1 = 17203.
    EXPECT_EQ(bigint_bit_length(hex->as_bigint()), 4301u * 4u - 1u);
    // Underscores are not digits.
    std::string grouped = digits(4300);
    // Turns the text into 7_777..., which is 4301 characters but still 4300 digits, so it has to
    // pass.
    grouped.insert(1, "_");
    EXPECT_TRUE(py_int(Value(grouped)));

    // 4194304 bits read in base 2; one more is refused.
    const std::string at_limit = "1" + std::string(4194303, '0');
    PyResult ok = py_int_base(Value(at_limit), Value(2));
    ASSERT_TRUE(ok);
    EXPECT_EQ(bigint_bit_length(ok->as_bigint()), 4194304u);
    // One more zero doubles the value and needs 4194305 bits.
    EXPECT_EQ(show(py_int_base(Value(at_limit + "0"), Value(2))), "Unsupported(\"an integer beyond 64 bits\")");
}

// complex(a, b) computes a + b*1j even when both parts are complex: 1j + 1j*1j is -1+1j. Strings
// are parsed by float but rejected by complex. 2**70 converts exactly, while 2**1024 lies just
// above the largest double and must give Overflow instead of infinity. The message quotes text the
// way repr does, so a string with an apostrophe appears in double quotes.
TEST(PyBuiltins, FloatAndComplexTable) {
    run_builtin_table({
        {"float(' 1_000.5 ')", py_float(Value(" 1_000.5 ")), "float:1000.5"},
        {"float('1_.5')", py_float(Value("1_.5")), "Value(\"could not convert string to float: '1_.5'\")"},
        {"float('1e')", py_float(Value("1e")), "Value(\"could not convert string to float: '1e'\")"},
        {"float('-inf')", py_float(Value("-inf")), "float:-inf"},
        {"float('Infinity')", py_float(Value("Infinity")), "float:inf"},
        {"float('nan')", py_float(Value("nan")), "float:nan"},
        {"float('+.5')", py_float(Value("+.5")), "float:0.5"},
        {"float(\"it's\") quotes by repr", py_float(Value("it's")), "Value(\"could not convert string to float: \\\"it's\\\"\")"},
        {"float(2**70)", py_float(big2(70)), "float:1.1805916207174113e+21"},
        {"float(2**1024)", py_float(big2(1024)), "Overflow"},
        {"float(Fraction(1, 3))", py_float(frac(1, 3)), "float:0.3333333333333333"},
        {"float(None)", py_float(Value::none()), "Type(\"a number is required\")"},
        {"complex(1, 2)", py_complex(Value(1), Value(2)), "complex:(1+2j)"},
        {"complex(1j, 1j)", py_complex(Value::complex(0, 1), Value::complex(0, 1)), "complex:(-1+1j)"},
        {"complex(2.5)", py_complex(Value(2.5)), "complex:(2.5+0j)"},
        {"complex(Fraction(1, 2), True)", py_complex(frac(1, 2), Value(true)), "complex:(0.5+1j)"},
        {"complex('1')", py_complex(Value("1")), "Type(\"unsupported operand for complex\")"},
        {"complex(1, '1')", py_complex(Value(1), Value("1")), "Type(\"unsupported operand for complex\")"},
    });
}

// The magnitude of the most negative 64-bit integer is 2**63, which does not fit in 64 bits, so
// abs has to move to a big integer. For complex values, 1e308+1e308j has a result that fits
// although the squares of its parts do not; with 1.5e308 the result itself is too large. An
// infinite part wins over NaN. The set built from 1, 1.0 and 2 has length 2, since equal elements
// collapse.
TEST(PyBuiltins, AbsLenRealImagTable) {
    run_builtin_table({
        {"abs(most negative Int)", py_abs(Value(kMin)), "int:9223372036854775808"},
        {"abs(-3)", py_abs(Value(-3)), "int:3"},
        {"abs(True)", py_abs(Value(true)), "int:1"},
        {"abs(-2**70)", py_abs(bigint_to_value(-pow2(70))), "int:1180591620717411303424"},
        {"abs(-(2**63))", py_abs(bigint_to_value(-pow2(63))), "int:9223372036854775808"},
        {"abs(-0.0)", py_abs(Value(-0.0)), "float:0.0"},
        {"abs(Fraction(-1, 3))", py_abs(frac(-1, 3)), "Fraction:Fraction(1, 3)"},
        {"abs(3+4j)", py_abs(Value::complex(3, 4)), "float:5.0"},
        {"abs(1.5e308+1.5e308j)", py_abs(Value::complex(1.5e308, 1.5e308)), "Overflow"},
        {"abs(1e308+1e308j)", py_abs(Value::complex(1e308, 1e308)), "float:1.4142135623730951e+308"},
        {"abs(nan+infj)", py_abs(Value::complex(kNan, kInf)), "float:inf"},
        {"abs(nan+1j)", py_abs(Value::complex(kNan, 1)), "float:nan"},
        {"abs(mpf(-2.5))", py_abs(mpf_from_double(-2.5)), "float:2.5"},
        {"abs('a')", py_abs(Value("a")), "Type(\"unsupported operand for abs\")"},
        {"len([1, 2])", py_len(ints({1, 2})), "int:2"},
        {"len of a dict", py_len(new_dict({{Value(1), Value(2)}})), "int:1"},
        {"len of a set", py_len(new_set({Value(1), Value(1.0), Value(2)})), "int:2"},
        {"len(5)", py_len(Value(5)), "Type(\"object has no len()\")"},
        {"True.real", py_real(Value(true)), "int:1"},
        {"2.5.real", py_real(Value(2.5)), "float:2.5"},
        {"(1+2j).real", py_real(Value::complex(1, 2)), "float:1.0"},
        {"'a'.real", py_real(Value("a")), "Type(\"object has no attribute 'real'\")"},
        {"(2**70).imag", py_imag(big2(70)), "int:0"},
        {"2.5.imag", py_imag(Value(2.5)), "float:0.0"},
        {"(1+2j).imag", py_imag(Value::complex(1, 2)), "float:2.0"},
        {"Fraction.imag", py_imag(frac(1, 2)), "Type(\"object has no attribute 'imag'\")"},
    });
}

TEST(PyBuiltins, SumTable) {
    std::vector<Value> tenths(10, Value(0.1));
    // Twenty items, so that fsum goes past the sixteen mentioned in the table below.
    const std::vector<Value> twenty_tenths(20, Value(0.1));
    std::vector<Value> cancelling;
    // Each round of 1, 1e100, 1, -1e100 adds exactly 2, so five rounds give 10. A plain running
    // total would lose every 1 next to 1e100 and end at 0.
    for (int k = 0; k < 5; ++k)
        for (double d : {1.0, 1e100, 1.0, -1e100}) cancelling.emplace_back(d);
    // Plain addition of 0.1, 0.2 and 0.3 gives 0.6000000000000001, so the 0.6 row shows that sum
    // carries the rounding error along. In fsum([1e-16, 1, 1e16]) doubles near 1e16 are 2 apart:
    // adding 1 lands on a tie, and the tiny 1e-16 must survive to push the result up. An integer
    // too large for a double fails with Overflow once a float joins the sum.
    run_builtin_table({
        {"sum([1, 2, 3])", py_sum(ints({1, 2, 3})), "int:6"},
        // Compensated: ten tenths make exactly one.
        {"sum of ten 0.1", py_sum(list(tenths)), "float:1.0"},
        {"sum([0.1, 0.2, 0.3])", py_sum(list({Value(0.1), Value(0.2), Value(0.3)})), "float:0.6"},
        {"sum([1, 0.5])", py_sum(list({Value(1), Value(0.5)})), "float:1.5"},
        {"sum(['a', 'b'], '')", py_sum(list({Value("a"), Value("b")}), Value("")), "str:'ab'"},
        {"sum([[1], [2]], [])", py_sum(list({ints({1}), ints({2})}), list({})), "list:[1, 2]"},
        {"sum([])", py_sum(list({})), "int:0"},
        {"sum([], 2.5) is the start itself", py_sum(list({}), Value(2.5)), "float:2.5"},
        {"sum([True, True])", py_sum(list({Value(true), Value(true)})), "int:2"},
        {"sum grows into a BigInt", py_sum(list({Value(std::numeric_limits<std::int64_t>::max()), Value(1)})),
         "int:9223372036854775808"},
        // A Bool start is not an integer accumulator: the rest is summed as floats.
        {"sum([1], True)", py_sum(ints({1}), Value(true)), "float:2.0"},
        {"sum of Fractions stays exact", py_sum(list({frac(1, 2), frac(1, 3)})), "Fraction:Fraction(5, 6)"},
        {"sum with a complex", py_sum(list({Value(1), Value::complex(0, 1)})), "complex:(1+1j)"},
        {"sum([2**1024, 0.5])", py_sum(list({big2(1024), Value(0.5)})), "Overflow"},
        {"sum(['a'])", py_sum(list({Value("a")})), "Type(\"unsupported operand for +\")"},
        {"sum(5)", py_sum(Value(5)), "Type(\"object is not iterable\")"},
        {"fsum([1e100, 1.0, -1e100])", py_math_fsum(list({Value(1e100), Value(1.0), Value(-1e100)})), "float:1.0"},
        {"fsum([])", py_math_fsum(list({})), "float:0.0"},
        {"fsum of ten 0.1", py_math_fsum(list(tenths)), "float:1.0"},
        {"fsum([1e-16, 1, 1e16])", py_math_fsum(list({Value(1e-16), Value(1), Value(1e16)})),
         "float:1.0000000000000002e+16"},
        {"fsum(['a'])", py_math_fsum(list({Value("a")})), "Type(\"a number is required\")"},
        // Past sixteen items the partials no longer fit the short buffer.
        {"fsum of twenty 0.1", py_math_fsum(list(twenty_tenths)), "float:2.0"},
        {"fsum([1.0, 1e100, 1.0, -1e100] * 5)", py_math_fsum(list(cancelling)), "float:10.0"},
        {"fsum of a tuple", py_math_fsum(new_tuple(twenty_tenths)), "float:2.0"},
        {"fsum([0.5, ..., 'a']) fails late", py_math_fsum(list({Value(0.5), Value(1.0), Value("a")})),
         "Type(\"a number is required\")"},
    });
}

// The float phase of sum and all of fsum count no work; the integer phase does.
TEST(PyBuiltins, SumBudget) {
    // Held by reference, so later reads of b.counter see the work done by the calls in between.
    WorkBudget& b = work_budget();
    // Work done by earlier tests stays in the counter, so only differences from this reading mean
    // anything.
    std::uint64_t before = b.counter;
    ASSERT_TRUE(py_sum(list({Value(0.5), Value(1.5), Value(2.5)})));
    // The items are integers on purpose: fsum leaves the counter alone even for them.
    ASSERT_TRUE(py_math_fsum(ints({1, 2, 3})));
    EXPECT_EQ(b.counter, before);
    ASSERT_TRUE(py_sum(ints({1, 2, 3})));
    // One unit for each of the three items added. Building the argument list must cost nothing, or
    // the difference would not be exactly 3.
    EXPECT_EQ(b.counter, before + 3);
}

TEST(PyBuiltins, InPlaceAdd) {
    const Value x = ints({1, 2});
    // A second handle on the same list. Reading through it proves that the list itself was
    // extended, not a copy rebound to x.
    const Value holder = x;
    // The list is both source and target. Only the two elements present at the start may be
    // copied; following the growing end would never finish.
    PyResult r = py_iadd(x, x);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->identity(), x.identity());
    EXPECT_EQ(py_repr(holder), "[1, 2, 1, 2]");
    ASSERT_TRUE(py_iadd(x, tuple({Value(3)})));
    EXPECT_EQ(py_repr(holder), "[1, 2, 1, 2, 3]");
    // Integers cannot change in place, so the result is an ordinary sum.
    EXPECT_EQ(show(py_iadd(Value(1), Value(2))), "int:3");
    EXPECT_EQ(show(py_iadd(x, Value("a"))), "Type(\"unsupported operand for +\")");
}

// The results are complete lists, not lazy iterators. zip stops at its shortest input.
// combinations works by position and keeps input order; r = 0 gives one empty tuple, while r above
// the length gives none. True is accepted as r = 1, but 1.0 is not.
TEST(PyBuiltins, IterationTable) {
    run_builtin_table({
        {"zip([1, 2, 3], 'ab')", py_zip(std::vector<Value>{ints({1, 2, 3}), Value("ab")}), "list:[(1, 'a'), (2, 'b')]"},
        {"zip()", py_zip({}), "list:[]"},
        {"zip(1)", py_zip(std::vector<Value>{Value(1)}), "Type(\"object is not iterable\")"},
        {"enumerate('ab')", py_enumerate(Value("ab")), "list:[(0, 'a'), (1, 'b')]"},
        {"reversed((1, 2))", py_reversed(tuple({Value(1), Value(2)})), "list:[2, 1]"},
        {"combinations([1, 2, 3], 2)", py_combinations(ints({1, 2, 3}), Value(2)), "list:[(1, 2), (1, 3), (2, 3)]"},
        {"combinations('abcd', 3)", py_combinations(Value("abcd"), Value(3)),
         "list:[('a', 'b', 'c'), ('a', 'b', 'd'), ('a', 'c', 'd'), ('b', 'c', 'd')]"},
        {"combinations([1], 2)", py_combinations(ints({1}), Value(2)), "list:[]"},
        {"combinations([1, 2], 0)", py_combinations(ints({1, 2}), Value(0)), "list:[()]"},
        {"combinations([1, 2], True)", py_combinations(ints({1, 2}), Value(true)), "list:[(1,), (2,)]"},
        {"combinations([1, 2], -1)", py_combinations(ints({1, 2}), Value(-1)), "Value(\"r must be non-negative\")"},
        {"combinations([1], 2**70)", py_combinations(ints({1}), big2(70)), "Unsupported(\"an integer beyond 64 bits\")"},
        {"combinations([1], None)", py_combinations(ints({1}), Value::none()),
         "Type(\"unsupported operand for combinations\")"},
        {"combinations([1], 1.0)", py_combinations(ints({1}), Value(1.0)), "Type(\"an integer is required\")"},
        {"combinations(1, 1)", py_combinations(Value(1), Value(1)), "Type(\"object is not iterable\")"},
    });
}

TEST(PyBuiltins, CombinationsLimit) {
    std::vector<Value> items;
    for (int i = 0; i < 100; ++i) items.push_back(Value(i));
    const Value hundred = list(items);
    // C(100, 50) is far beyond ten million tuples.
    EXPECT_EQ(show(py_combinations(hundred, Value(50))), "Unsupported(\"an integer beyond 64 bits\")");
    // C(100, 96) = 3921225 tuples is within the count, but 96 items each would
    // not fit in memory: refused the same way on purpose.
    EXPECT_EQ(show(py_combinations(hundred, Value(96))), "Unsupported(\"an integer beyond 64 bits\")");
    // A large r is not refused for itself: C(100, 99) is only 100 tuples, or 9900 items.
    PyResult r = py_combinations(hundred, Value(99));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->as_list().read()->size(), 100u);
    // Choosing 5 of the first 30 items gives C(30, 5) = 142506 tuples, a sizeable result that
    // still has to be built.
    PyResult five = py_combinations(py_slice(hundred, {}, 30, {}).value(), Value(5));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->as_list().read()->size(), 142506u);
}

// Every builtin on every kind of value gives a value or an error, and an error
// of a kind that carries a message has one.
TEST(PyBuiltins, EveryKindGivesAValueOrAnError) {
    // Covers empty and non-empty containers, numbers of several kinds including NaN and an
    // infinity, numeric and other text, a callable and symbolic values. Adding an entry adds a
    // full row and a full column of pairs below.
    const std::vector<Value> grid = {
        Value::none(), Value(true), Value(-1), Value(0), Value(3), big2(70), Value(2.5), Value(kNan),
        Value(-kInf), Value::complex(1, -1), frac(-7, 2), Value(""), Value(kHello), Value("12"),
        ints({}), ints({3, 1, 2}), tuple({Value("a"), Value(1)}), new_dict({{Value(1), Value("x")}}),
        new_set({Value(2.0), Value("b")}), new_function([](std::span<const Value>) -> PyResult { return Value(); }),
        expr_value(Expr::make_number(BigRational(1, 2))), expr_value(Expr::make_symbol("x")),
        mpf_from_double(-1.5), list({Value::complex(0, 1), ints({1})}),
    };
    std::size_t checked = 0;
    // Any value is accepted without looking at it; only errors are examined.
    auto check = [&checked](const PyResult& r, const std::string& what) {
        ++checked;
        if (r) return;
        const PyErrKind k = r.error().kind;
        // Kinds that carry no message. The comparison below works in both directions: these must
        // have an empty message, and every other kind must have some text.
        const bool silent = k == PyErrKind::ZeroDivision || k == PyErrKind::Overflow || k == PyErrKind::Index;
        EXPECT_EQ(r.error().message.empty(), silent) << what << ": " << py_err_debug_fmt(r.error());
    };
    for (const Value& x : grid) {
        // Taken once for the row. The list rows are extended during the inner loop, so this label
        // shows the contents from before that.
        const std::string w = py_repr(x);
        check(py_int(x), "int " + w);
        check(py_float(x), "float " + w);
        check(py_complex(x), "complex " + w);
        check(py_abs(x), "abs " + w);
        check(py_len(x), "len " + w);
        check(py_real(x), "real " + w);
        check(py_imag(x), "imag " + w);
        check(py_sum(x), "sum " + w);
        check(py_math_fsum(x), "fsum " + w);
        check(py_reversed(x), "reversed " + w);
        check(py_enumerate(x), "enumerate " + w);
        // The value is passed as its own single argument, which is enough for the callable in the
        // grid.
        check(py_call(x, std::span<const Value>(&x, 1)), "call " + w);
        check(py_slice(x, -2, {}, -1), "slice " + w);
        // Every ordered pair is tried, including a value with itself, so each builtin sees both
        // argument orders and aliased operands.
        for (const Value& y : grid) {
            const std::string wy = w + " , " + py_repr(y);
            check(py_getitem(x, y), "getitem " + wy);
            check(py_contains(x, y), "in " + wy);
            check(py_int_base(x, y), "int base " + wy);
            check(py_complex(x, y), "complex " + wy);
            check(py_sum(x, y), "sum start " + wy);
            check(py_combinations(x, y), "combinations " + wy);
            check(py_zip(std::vector<Value>{x, y}), "zip " + wy);
            // When x is a list, this extends the grid's own list in place, so later pairs and rows
            // work on longer lists. Coming last in the body, it leaves the other calls for the
            // same pair unaffected.
            check(py_iadd(x, y), "iadd " + wy);
        }
    }
    // Guards against a grid or loop that shrinks unnoticed. With 24 values there are 24*13 single
    // checks and 576*8 pair checks, 4920 in all.
    EXPECT_GT(checked, 4000u);
}

TEST(PyBuiltins, LiveListIteratorSeesAppends) {
    const Value xs = ints({1, 2});
    auto it = py_iter(xs);
    ASSERT_TRUE(it);
    std::vector<std::int64_t> seen;
    while (auto v = py_iter_next(*it)) {
        seen.push_back(v->as_int());
        // The append happens once, after the first value, so the loop still ends. The iterator
        // must compare its position with the current length at each step; a length saved at the
        // start would miss the 3. The handle from write() lasts only for this statement and is
        // gone before the next step reads the list.
        if (seen.size() == 1) xs.as_list().write()->emplace_back(3);
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));

    // Anything else is taken once, when the iterator is made.
    auto chars = py_iter(Value("ab"));
    ASSERT_TRUE(chars);
    EXPECT_EQ(py_repr(*py_iter_next(*chars)), "'a'");
    EXPECT_EQ(py_repr(*py_iter_next(*chars)), "'b'");
    // Running out is an empty result, the same signal that ends the while loop above.
    EXPECT_FALSE(py_iter_next(*chars));
    const Value one = Value(1);
    // The error comes from making the iterator, not from its first step, so callers must check
    // py_iter before calling py_iter_next.
    auto none = py_iter(one);
    ASSERT_FALSE(none);
    EXPECT_EQ(py_err_debug_fmt(none.error()), "Type(\"object is not iterable\")");
}

}  // namespace
}  // namespace vo
