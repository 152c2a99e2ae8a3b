// Runtime values: text forms, truth, conversions, equality and sharing.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"
#include "vo/pympf.h"
#include "vo/pysym.h"

namespace vo {
namespace {

TEST(PyValue, StaysSmall) {
    // The scalar paths copy Values by the dozen; keep them three words.
    EXPECT_EQ(sizeof(Value), 24u);
}

TEST(PyValue, ComplexRepr) {
    struct Case { double re, im; const char* text; };
    const Case cases[] = {
        {0.0, 1.0, "1j"},
        {-0.0, 1.0, "(-0+1j)"},
        {1.0, -0.0, "(1-0j)"},
        {2.0, 0.5, "(2+0.5j)"},
        {kNan, kInf, "(nan+infj)"},
        {1.0, 2.0, "(1+2j)"},
        {1.0, -kInf, "(1-infj)"},
        {0.0, 0.0, "0j"},
    };
    for (const Case& c : cases) EXPECT_EQ(py_repr(Value::complex(c.re, c.im)), c.text) << c.text;
}

TEST(PyValue, ReprStrQuoting) {
    struct Case { std::string_view in; const char* out; };
    const Case cases[] = {
        {"abc", "'abc'"},
        {"it's", "\"it's\""},
        {"it's \"x\"", "'it\\'s \"x\"'"},   // both quotes: single quotes, the single one escaped
        {"a\tb", "'a\\tb'"},
        {"\x1b", "'\\x1b'"},
        {"\x7f", "'\\x7f'"},
        {"a\\b\n\r", "'a\\\\b\\n\\r'"},
        {"Ωmega", "'Ωmega'"},               // non-ASCII is copied
        {"say \"hi\"", "'say \"hi\"'"},
        {"", "''"},
    };
    for (const Case& c : cases) EXPECT_EQ(repr_str(c.in), c.out) << c.out;
}

TEST(PyValue, ContainerRepr) {
    EXPECT_EQ(py_repr(new_tuple({Value("a")})), "('a',)");
    EXPECT_EQ(py_repr(new_tuple({})), "()");
    EXPECT_EQ(py_repr(new_tuple({Value(1), Value(2.5)})), "(1, 2.5)");
    EXPECT_EQ(py_repr(new_set({})), "set()");
    EXPECT_EQ(py_repr(new_set({Value(3), Value(1)})), "{3, 1}");
    EXPECT_EQ(py_repr(new_dict({})), "{}");
    EXPECT_EQ(py_repr(new_dict({{Value(1), Value("x")}})), "{1: 'x'}");
    EXPECT_EQ(py_repr(new_list({Value(), Value(true), Value(false), Value(-7)})), "[None, True, False, -7]");
    EXPECT_EQ(py_repr(new_function([](std::span<const Value>) -> PyResult { return Value(); })), "<function>");
}

TEST(PyValue, NumberText) {
    EXPECT_EQ(py_repr(Value(0.1)), "0.1");
    EXPECT_EQ(py_repr(Value(1e16)), "1e+16");
    EXPECT_EQ(py_repr(Value(2.0)), "2.0");
    EXPECT_EQ(py_repr(frac(-1, 3)), "Fraction(-1, 3)");
    EXPECT_EQ(py_str(frac(-1, 3)), "-1/3");
    EXPECT_EQ(py_str(frac(4, 2)), "2");  // stored reduced
    EXPECT_EQ(py_repr(frac(4, 2)), "Fraction(2, 1)");
    EXPECT_EQ(py_str(Value("x")), "x");
    EXPECT_EQ(py_repr(Value("x")), "'x'");
    EXPECT_EQ(py_repr(bigint_to_value(pow2(70))), "1180591620717411303424");
    EXPECT_EQ(py_repr(mpf_from_double(0.5)), "mpf('0.5')");
}

TEST(PyValue, BigIntDigitLimit) {
    BigInt n4300;
    mpz_ui_pow_ui(n4300.get_mpz_t(), 10, 4299);  // 4300 digits
    auto text = bigint_to_decimal(n4300);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 4300u);
    EXPECT_EQ(py_repr(bigint_to_value(n4300)).size(), 4300u);

    const BigInt n4301 = n4300 * 10;  // 4301 digits
    auto err = bigint_to_decimal(n4301);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error(), PyErr::value("Exceeds the limit (4300 digits) for integer string conversion; use "
                                        "sys.set_int_max_str_digits() to increase the limit"));
    EXPECT_EQ(py_repr(bigint_to_value(n4301)), "<int of 14285 bits>");
    // The sign is not counted as a digit.
    EXPECT_TRUE(bigint_to_decimal(-n4300));
    EXPECT_EQ(py_repr(bigint_to_value(-n4301)), "<int of 14285 bits>");
    // Past 14288 bits the text is refused without converting.
    EXPECT_EQ(py_repr(bigint_to_value(pow2(14288))), "<int of 14289 bits>");
    // Between 14285 and 14288 bits the digits are counted.
    EXPECT_EQ(py_repr(bigint_to_value(pow2(14287))), "<int of 14288 bits>");
    EXPECT_EQ(py_repr(bigint_to_value(pow2(14284))).size(), 4300u);
}

TEST(PyValue, IntegersAreNormalised) {
    EXPECT_TRUE(Value(std::size_t{5}).is_int());
    EXPECT_EQ(py_repr(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_TRUE(bigint_to_value(BigInt(5)).is_int());
    EXPECT_TRUE(bigint_to_value(pow2(63) - 1).is_int());
    EXPECT_TRUE(bigint_to_value(pow2(63)).is_bigint());
    EXPECT_TRUE(bigint_to_value(-pow2(63)).is_int());
    EXPECT_TRUE(bigint_to_value(-pow2(63) - 1).is_bigint());
    EXPECT_TRUE(capped_bigint_value(pow2(4194303)).has_value());  // 4194304 bits
    EXPECT_EQ(capped_bigint_value(pow2(4194304)).error(), PyErr::unsupported("an integer beyond 64 bits"));
}

TEST(PyValue, Truthiness) {
    struct Case { Value v; bool truth; };
    const Case cases[] = {
        {Value(), false},
        {Value(kNan), true},
        {Value(0.0), false},
        {Value(-0.0), false},
        {Value::complex(0.0, -0.0), false},
        {Value::complex(0.0, kNan), true},
        {Value(0), false},
        {Value(3), true},
        {bigint_to_value(pow2(64)), true},
        {frac(0, 1), false},
        {frac(1, 2), true},
        {Value(""), false},
        {Value("a"), true},
        {new_list({}), false},
        {new_tuple({Value()}), true},
        {new_dict({}), false},
        {new_set({Value(0)}), true},
        {expr_value(Expr::make_number(0)), false},  // x - x is the number 0
        {expr_value(Expr::make_symbol("x")), true},
    };
    for (const Case& c : cases) EXPECT_EQ(py_truthy(c.v), c.truth) << py_repr(c.v);
}

TEST(PyValue, Equality) {
    struct Case { Value a, b; bool eq; };
    const Case cases[] = {
        {Value(1), Value(1.0), true},
        {Value(true), Value(1), true},
        {bigint_to_value(pow2(70)), Value(std::ldexp(1.0, 70)), true},
        {expr_value(Expr::make_number(BigRational(1, 2))), frac(1, 2), true},
        {Value(0.1), frac(1, 10), false},                               // the double's exact value is compared
        {expr_value(Expr::make_number(BigRational(1, 10))), Value(0.1), false},
        {new_list({Value(1)}), new_tuple({Value(1)}), false},
        {Value(kNan), Value(kNan), false},
        {Value("1"), Value(1), false},
        {Value(), Value(), true},
        {Value(), Value(0), false},
        {new_dict({{Value(1), Value("a")}}), new_list({Value(1)}), false},
        {new_dict({{Value(1), Value("a")}, {Value(2), Value("b")}}),
         new_dict({{Value(2), Value("b")}, {Value(1.0), Value("a")}}), true},
        {new_set({Value(1), Value(2)}), new_set({Value(2), Value(1)}), true},
        {Value::complex(1.0, 0.0), Value(1), true},
        {Value::complex(1.0, 1.0), Value(1), false},
        {frac(2, 1), Value(2), true},
        {frac(1, 2), Value(0.5), true},
        {mpf_from_double(0.5), Value(0.5), true},
        {Value(0.5), mpf_from_double(0.5), true},
        {Value("é"), Value("é"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(py_eq(c.a, c.b), c.eq) << py_repr(c.a) << " == " << py_repr(c.b);
    // Items are compared by value only: a list holding a NaN is not equal to itself.
    Value with_nan = new_list({Value(kNan)});
    EXPECT_FALSE(py_eq(with_nan, with_nan));
}

TEST(PyValue, SetKeepsFirstOfEquals) {
    auto s = py_set(new_list({Value(1), Value(1.0), Value(true), Value(2)}));
    ASSERT_TRUE(s);
    EXPECT_EQ(py_repr(*s), "{1, 2}");
    EXPECT_TRUE(s->as_set().read()->front().is_int());
    EXPECT_EQ(py_set(Value(3)).error(), PyErr::type("object is not iterable"));
}

TEST(PyValue, IterToVec) {
    auto keys = py_iter_to_vec(new_dict({{Value("a"), Value(1)}, {Value("b"), Value(2)}}));
    ASSERT_TRUE(keys);
    EXPECT_EQ(py_repr(new_list(*keys)), "['a', 'b']");
    auto chars = py_iter_to_vec(Value("aéb"));  // é takes two bytes
    ASSERT_TRUE(chars);
    ASSERT_EQ(chars->size(), 3u);
    EXPECT_EQ((*chars)[1].as_str(), "é");
    EXPECT_EQ(py_iter_to_vec(Value(1.5)).error(), PyErr::type("object is not iterable"));
}

TEST(PyValue, ToFloat) {
    EXPECT_EQ(py_to_float(bigint_to_value(pow2(1024))).error(), PyErr::overflow());
    EXPECT_EQ(py_repr(Value(*py_to_float(bigint_to_value(pow2(1023))))), "8.98846567431158e+307");
    // Rounded to nearest, ties to even, not truncated.
    EXPECT_EQ(*py_to_float(bigint_to_value(pow2(64) - 1)), 18446744073709551616.0);
    EXPECT_EQ(*py_to_float(bigint_to_value(pow2(53) * 4 + 3)), std::ldexp(1.0, 55) + 4.0);
    EXPECT_EQ(*py_to_float(frac(1, 3)), 1.0 / 3.0);
    EXPECT_EQ(*py_to_float(frac(2, 3)), 2.0 / 3.0);
    EXPECT_EQ(*py_to_float(Value(true)), 1.0);
    // A tiny fraction rounds once, into the subnormal range.
    EXPECT_EQ(*py_to_float(new_fraction(BigRational(BigInt(3), pow2(1075)))), std::ldexp(1.0, -1074) * 2);
    EXPECT_EQ(py_to_float(Value("1")).error(), PyErr::type("a number is required"));
    EXPECT_EQ(py_to_float(Value::complex(1, 0)).error(), PyErr::type("a number is required"));
    EXPECT_EQ(py_to_float(expr_value(Expr::make_symbol("x"))).error(),
              PyErr::type("Cannot convert expression to float"));
}

TEST(PyValue, ToIntegerAndText) {
    EXPECT_EQ(*py_to_i64(Value(true)), 1);
    EXPECT_EQ(py_to_i64(Value(2.0)).error(), PyErr::type("an integer is required"));
    EXPECT_EQ(py_to_i64(bigint_to_value(pow2(64))).error(), PyErr::unsupported("an integer beyond 64 bits"));
    EXPECT_EQ(*py_expect_str(Value("a")), "a");
    EXPECT_EQ(py_expect_str(Value(1)).error(), PyErr::type("a str is required"));
    EXPECT_FALSE(py_to_rational(Value(0.5)));
    EXPECT_EQ(*py_to_rational(Value(3)), BigRational(3));
}

TEST(PyValue, FloatToRational) {
    EXPECT_EQ(*float_to_rational(0.1), BigRational(BigInt(3602879701896397), pow2(55)));
    EXPECT_EQ(*float_to_rational(std::ldexp(1.0, -1074)), BigRational(BigInt(1), pow2(1074)));
    EXPECT_EQ(float_to_rational(kNan).error(), PyErr::value("cannot convert NaN to integer ratio"));
    EXPECT_EQ(float_to_rational(-kInf).error(), PyErr::overflow());
}

TEST(PyValue, ExactCompare) {
    EXPECT_EQ(*exact_compare(frac(1, 3), Value(kInf)), Ordering::Less);
    EXPECT_EQ(*exact_compare(Value(-kInf), frac(1, 3)), Ordering::Less);
    EXPECT_EQ(*exact_compare(frac(1, 3), Value(kNan)), std::nullopt);
    EXPECT_EQ(exact_compare(frac(1, 3), Value("a")).error(), PyErr::type("unsupported operand for <"));
    EXPECT_EQ(*exact_compare(frac(1, 3), Value(1.0 / 3.0)), Ordering::Greater);
    EXPECT_EQ(*exact_compare(bigint_to_value(pow2(70)), Value(std::ldexp(1.0, 70))), Ordering::Equal);
}

TEST(PyValue, TypeNames) {
    EXPECT_EQ(type_name(Value()), "NoneType");
    EXPECT_EQ(type_name(bigint_to_value(pow2(70))), "int");
    EXPECT_EQ(type_name(frac(1, 2)), "Fraction");
    EXPECT_EQ(type_name(mpf_from_double(1)), "mpf");
    EXPECT_EQ(type_name(new_set({})), "set");
}

// A Str made from a view of a text holds exactly its bytes: part of a longer
// text, a text past the short-string size, an embedded NUL, no text at all.
// A copy keeps the payload when the first Value lets go of it.
TEST(PyValue, StrFromTextView) {
    const std::string whole("percent_overshoot and more\0tail", 31);
    const std::string_view cases[] = {
        std::string_view(whole).substr(0, 7),
        std::string_view(whole).substr(0, 17),
        std::string_view(whole).substr(22),
        std::string_view(),
    };
    for (const std::string_view text : cases) {
        Value s(text);
        const Value copy = s;
        s = Value();
        ASSERT_TRUE(copy.is_str());
        EXPECT_EQ(copy.as_str(), std::string(text));
    }
}

// The count of a shared payload, read through its identity.
std::size_t count_of(const Value& v) { return static_cast<const RcBox*>(v.identity())->refs; }

// A lasting Str reads as a new Str of its text, and nothing done with it
// writes its payload: the count stays as it was through copies, moves,
// swaps with a counted Str and releases, while the counted Str beside it
// counts as ever.
TEST(PyValue, LastingStrIsNeverCounted) {
    // Lasting Strs are never freed, so the cases are the program's own
    // constant ones rather than new ones each run.
    struct Case { const Value& lasting; std::string_view text; };
    const Case cases[] = {
        {constant_str<"">(), ""},
        {constant_str<"t">(), "t"},
        {constant_str<"percent_overshoot">(), "percent_overshoot"},
        {constant_str<"a\0b">(), std::string_view("a\0b", 3)},
    };
    for (const auto& [lasting, text] : cases) {
        const std::size_t before = count_of(lasting);
        const Value counted(text);
        {
            Value copy = lasting;
            Value moved = std::move(copy);
            Value other = counted;
            EXPECT_EQ(count_of(counted), 2u);
            other.swap(moved);
            EXPECT_EQ(other.identity(), lasting.identity());
            moved = other;
            EXPECT_EQ(count_of(counted), 1u);
            const std::vector<Value> many(50, lasting);
            EXPECT_EQ(count_of(lasting), before);
        }
        EXPECT_EQ(count_of(lasting), before);
        EXPECT_EQ(count_of(counted), 1u);
        ASSERT_TRUE(lasting.is_str());
        EXPECT_EQ(lasting.as_str(), std::string(text));
        EXPECT_TRUE(py_eq(lasting, counted));
        // Either one finds the other's entry in a dict.
        EXPECT_TRUE(py_eq(*py_getitem(new_dict({{counted, Value(1)}}), lasting), Value(1)));
        EXPECT_TRUE(py_eq(*py_getitem(new_dict({{lasting, Value(2)}}), counted), Value(2)));
    }
}

// Every caller on every thread gets the one constant Str, and threads
// copying it at once leave its payload as it was.
TEST(PyValue, ConstantStrIsSharedUntouched) {
    const Value& shared = constant_str<"settling_time">();
    const std::size_t before = count_of(shared);
    std::vector<const void*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            for (int k = 0; k < 20000; ++k) {
                const Value copy = constant_str<"settling_time">();
                seen[t] = copy.identity();
            }
        });
    for (std::thread& t : threads) t.join();
    for (const void* id : seen) EXPECT_EQ(id, shared.identity());
    EXPECT_EQ(count_of(shared), before);
    EXPECT_EQ(shared.as_str(), "settling_time");
    EXPECT_NE(constant_str<"settling">().identity(), shared.identity());
}

TEST(PyValue, ErrorDebugForm) {
    EXPECT_EQ(py_err_debug_fmt(PyErr::zero_division()), "ZeroDivision");
    EXPECT_EQ(py_err_debug_fmt(PyErr::value("bad \"x\"\\\t\n")), "Value(\"bad \\\"x\\\"\\\\\\t\\n\")");
    EXPECT_EQ(py_err_debug_fmt(PyErr::other(std::string("a\x01", 2))), "Other(\"a\\u{1}\")");
}

TEST(PyValue, CopiesShareContainers) {
    Value a = new_list({Value(1)});
    Value b = a;
    a.as_list().write()->push_back(Value(2));
    EXPECT_EQ(py_repr(b), "[1, 2]");
    EXPECT_EQ(a.identity(), b.identity());
}

TEST(PyValue, BorrowConflictIsADefect) {
    Value a = new_list({Value(1)});
    auto reading = a.as_list().read();
    EXPECT_THROW(a.as_list().write(), Defect);
    EXPECT_EQ(reading->size(), 1u);
}

// Dicts and the pairs they hold, made and released in one thread: nested
// dicts, more dicts than a thread keeps, one with much storage.
void make_and_release_dicts() {
    for (int round = 0; round < 3; ++round) {
        std::vector<Value> held;
        for (int k = 0; k < 40; ++k) {
            const Value inner = new_dict({{Value("x"), Value(k)}});
            held.push_back(new_dict({{Value("inner"), inner}, {Value("k"), Value(k)}}));
        }
        std::vector<ValuePair> many;
        for (int k = 0; k < 100; ++k) many.emplace_back(Value(k), new_list({Value(k)}));
        held.push_back(new_dict(std::move(many)));
        held.clear();

        EXPECT_EQ(py_repr(new_empty_dict(3)), "{}");
        EXPECT_EQ(py_repr(new_dict({})), "{}");
        const Value d = new_dict({{Value("a"), Value(1)}, {Value("b"), Value(2.5)}});
        EXPECT_EQ(py_repr(d), "{'a': 1, 'b': 2.5}");
        std::vector<ValuePair> wide;
        for (int k = 0; k < 50; ++k) wide.emplace_back(Value(k), Value(k));
        const Value w = new_dict(std::move(wide));
        EXPECT_EQ(w.as_dict().read()->size(), 50u);
        EXPECT_EQ((*w.as_dict().read())[49].second.as_int(), 49);
        const Value filled = new_empty_dict(2);
        filled.as_dict().write()->emplace_back(Value("z"), Value(true));
        EXPECT_EQ(py_repr(filled), "{'z': True}");
    }
}

// A released dict's payload is kept, emptied, for the thread's next dict: a
// new dict never shows what an earlier one held, in this thread or another,
// and a thread that ends takes its kept payloads with it.
TEST(PyValue, NewDictsNeverShowEarlierContents) {
    make_and_release_dicts();
    std::thread other(make_and_release_dicts);
    other.join();
    make_and_release_dicts();
}

}  // namespace
}  // namespace vo
