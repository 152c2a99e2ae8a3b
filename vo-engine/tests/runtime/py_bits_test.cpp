// Bitwise and shift operators.
#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pyops.h"

namespace vo {
namespace {

// Turns a big integer into a Value, so that the table can use operands no 64-bit integer holds,
// such as pow2(70).
Value big(const BigInt& n) { return bigint_to_value(n); }

using Op = PyResult (*)(const Value&, const Value&);

struct BitCase {
    // The binary operators share one signature, so a plain function pointer can select one per
    // row. The unary py_invert does not fit it and has its own test.
    Op op;
    Value a, b;
    // The text that show gives: type name, colon and repr for a value, or the error kind with its
    // quoted message. The type name tells bool:True apart from int:1.
    std::string expect;
};

TEST(PyBits, Table) {
    // Negative integers act as two's complement with endless sign bits: -4 ends in 100, so -4 ^ 1
    // ends in 101, which is -3. Right shifts round toward minus infinity, so -5 >> 1 is -3. Two
    // bools give a bool, but a bool with an int gives an int. Zero shifted left by 2^70 is still
    // 0, while 1 shifted that far is refused.
    const BitCase cases[] = {
        {py_or, Value(true), Value(false), "bool:True"},
        {py_and, Value(true), Value(false), "bool:False"},
        {py_xor, Value(true), Value(true), "bool:False"},
        {py_or, Value(true), Value(2), "int:3"},
        {py_and, Value(6), Value(3), "int:2"},
        {py_xor, Value(6), Value(3), "int:5"},
        {py_and, Value(-1), Value(255), "int:255"},
        {py_xor, Value(-4), Value(1), "int:-3"},
        {py_or, big(pow2(64)), Value(1), "int:18446744073709551617"},
        {py_and, big(pow2(64) + 5), Value(7), "int:5"},
        {py_and, big(-pow2(70)), big(pow2(70) - 1), "int:0"},
        {py_or, big(-pow2(70)), Value(1), "int:-1180591620717411303423"},
        {py_xor, big(pow2(70)), Value(-1), "int:-1180591620717411303425"},
        {py_or, new_set({Value(1), Value(2)}), new_set({Value(2), Value(3)}), "set:{1, 2, 3}"},
        {py_and, new_set({Value(1), Value(2)}), new_set({Value(2), Value(3)}), "set:{2}"},
        {py_xor, new_set({Value(1), Value(2)}), new_set({Value(2), Value(3)}), "set:{1, 3}"},
        {py_or, new_list({Value(1), Value(1), Value(2)}), new_list({Value(3)}), "set:{1, 2, 3}"},
        {py_or, new_set({Value(1)}), new_list({Value(2)}), "set:{1, 2}"},
        {py_or, new_dict({{Value("a"), Value(1)}, {Value("b"), Value(2)}}),
         new_dict({{Value("b"), Value(3)}, {Value("c"), Value(4)}}), "dict:{'a': 1, 'b': 3, 'c': 4}"},
        {py_and, new_dict({}), new_dict({}), "Type(\"unsupported operand for &\")"},
        {py_xor, new_dict({}), new_dict({}), "Type(\"unsupported operand for ^\")"},
        {py_or, new_set({}), new_dict({}), "Type(\"unsupported operand for |\")"},
        {py_or, Value(1.0), Value(1), "Type(\"unsupported operand for |\")"},
        {py_xor, Value("a"), Value("b"), "Type(\"unsupported operand for ^\")"},
        {py_and, big(pow2(70)), Value(1.0), "Type(\"unsupported operand for &\")"},
        {py_lshift, Value(1), Value(3), "int:8"},
        {py_lshift, Value(1), Value(63), "int:9223372036854775808"},
        {py_lshift, Value(-1), Value(63), "int:-9223372036854775808"},
        {py_lshift, Value(1), Value(4194304), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_lshift, Value(1), big(pow2(70)), "Unsupported(\"an integer beyond 64 bits\")"},
        {py_lshift, Value(0), big(pow2(70)), "int:0"},
        {py_lshift, Value(1), Value(-1), "Value(\"negative shift count\")"},
        {py_rshift, Value(1), Value(-1), "Value(\"negative shift count\")"},
        {py_rshift, Value(1), big(-pow2(70)), "Value(\"negative shift count\")"},
        {py_lshift, Value(1), Value(1.0), "Type(\"unsupported operand for <<\")"},
        {py_rshift, Value(1.0), Value(1), "Type(\"unsupported operand for >>\")"},
        {py_lshift, Value(3), Value(true), "int:6"},
        {py_rshift, Value(-1), Value(100), "int:-1"},
        {py_rshift, Value(5), big(pow2(70)), "int:0"},
        {py_rshift, Value(-5), Value(1), "int:-3"},
        {py_rshift, big(pow2(100)), Value(99), "int:2"},
        {py_rshift, big(-pow2(100) - 1), Value(99), "int:-3"},
        {py_rshift, Value(0), Value(5), "int:0"},
    };
    for (const BitCase& c : cases) EXPECT_EQ(show(c.op(c.a, c.b)), c.expect) << py_repr(c.a) << " , " << py_repr(c.b);
    // The last count before the refusal in the table: 1 << n has n + 1 bits, so 4194303 gives
    // 4194304 bits and a count of 4194304 would need one more.
    auto largest = py_lshift(Value(1), Value(4194303));
    ASSERT_TRUE(largest);
    EXPECT_EQ(bigint_bit_length(largest->as_bigint()), 4194304u);
}

// Inverting gives -x - 1, so 5 becomes -6 and 2^63 becomes -2^63 - 1, just outside 64 bits. A bool
// is inverted as an integer, so True gives -2 and not False.
TEST(PyBits, Invert) {
    EXPECT_EQ(show(py_invert(Value(5))), "int:-6");
    EXPECT_EQ(show(py_invert(Value(-1))), "int:0");
    EXPECT_EQ(show(py_invert(Value(true))), "int:-2");
    EXPECT_EQ(show(py_invert(big(pow2(63)))), "int:-9223372036854775809");
    EXPECT_EQ(show(py_invert(Value(1.5))), "Type(\"unsupported operand for unary ~\")");
}

TEST(PyBits, SetWithItself) {
    // Items are copied out first, so a set may be combined with itself.
    Value s = new_set({Value(1), Value(2)});
    EXPECT_EQ(show(py_xor(s, s)), "set:set()");
    // The union still finds both items, so the xor before it must leave s unchanged.
    EXPECT_EQ(show(py_or(s, s)), "set:{1, 2}");
}

}  // namespace
}  // namespace vo
