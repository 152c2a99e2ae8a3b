/*
 * Checks the text and the errors that py_format_text gives for a value and a format specification.
 * Most tests are tables: rows go through run_format_table when text is expected and through
 * run_errors when a PyErr is expected, and both print the failing call in Python notation. Tests
 * that look at a length, a NUL character or the mere presence of a result call the function
 * directly. The last test goes through py_format, which hands back a str Value instead of plain
 * text. The tests share no state, so their order does not matter.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pyfmt.h"

namespace vo {
namespace {

// The wanted text is a C string holding UTF-8 bytes, so it ends at its first NUL. A result that
// contains a NUL cannot be a row here, which is why code point zero has its own test.
struct FormatCase {
    Value value;
    const char* spec;
    const char* want;
};

// The ASSERT leaves this function at the first row that gives an error, because reading *got would
// then be invalid. A wrong text is recorded and the loop goes on. The calling test continues in
// either case.
void run_format_table(std::initializer_list<FormatCase> cases) {
    for (const FormatCase& c : cases) {
        auto got = py_format_text(c.value, c.spec);
        ASSERT_TRUE(got.has_value()) << "format(" << py_repr(c.value) << ", '" << c.spec
                                     << "'): " << py_err_debug_fmt(got.error());
        EXPECT_EQ(*got, c.want) << "format(" << py_repr(c.value) << ", '" << c.spec << "')";
    }
}

struct ErrorCase {
    Value value;
    const char* spec;
    PyErr want;
};

// Compares the whole PyErr, so a row pins the kind of error together with its message. The ASSERT
// has to come first, since got.error() may not be read when there is a value.
void run_errors(std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& c : cases) {
        auto got = py_format_text(c.value, c.spec);
        ASSERT_FALSE(got.has_value()) << "format(" << py_repr(c.value) << ", '" << c.spec << "') gave " << *got;
        EXPECT_EQ(got.error(), c.want) << "format(" << py_repr(c.value) << ", '" << c.spec
                                       << "'): " << py_err_debug_fmt(got.error());
    }
}

// Takes decimal digits as text because the numbers used here do not fit a 64-bit literal.
Value big(const std::string& decimal) { return bigint_to_value(BigInt(decimal)); }

// The worked rows of the format builtin.
TEST(PyFormat, DocumentedExamples) {
    // A sign or prefix counts towards the width: -5 with "+05d" fills five columns as "-0005". "_"
    // groups hexadecimal digits by four, so 1234567, which is 0x12d687, gives "12_d687". A
    // Fraction that rounds to zero keeps its sign, so -1/1000 gives "-0.00".
    run_format_table({
        {Value(5), "08b", "00000101"},
        {Value(255), "#x", "0xff"},
        {Value(255), "X", "FF"},
        {Value(-5), "+05d", "-0005"},
        {Value(5), "+d", "+5"},
        {Value(1234567), ",", "1,234,567"},
        {Value(1234567), "_x", "12_d687"},
        {Value(5), ".2f", "5.00"},  // the integer presentation declines "f"
        {Value(65), "c", "A"},
        {Value(65), "5c", "A    "},
        {Value(3.14159), ".3f", "3.142"},
        {Value(3.14159), "8.3f", "   3.142"},
        {Value(-3.14159), "08.3f", "-003.142"},
        {Value(0.5), "%", "50.000000%"},
        {Value(1234.5678), ".2e", "1.23e+03"},
        {Value(1234.5678), ".2E", "1.23e+03"},  // lower case as well
        {Value(1.0), ".3", "1"},                 // no type: significant digits
        {Value(2.5), ".0f", "2"},                // ties go to even
        {Value(true), "", "True"},
        {Value(true), "d", "1"},
        {frac(1, 3), ".3f", "0.333"},
        {frac(1, 2), ".0f", "0"},
        {frac(-1, 1000), ".2f", "-0.00"},
        {Value::complex(1, 2), ".1f", "1.0+2.0j"},
    });
    // An integer refuses a precision when the type is absent, yet 5 with ".2f" above succeeds
    // through the float presentation. A str refuses even a bare width.
    run_errors({
        {Value(5), ".2", PyErr::value("Precision not allowed in integer format specifier")},
        {Value(255), ",x", PyErr::value("Cannot specify ',' with 'x'.")},
        {Value("text"), "10", PyErr::unsupported("format spec 10 for this value")},
    });
}

// Plain conversion by value type.
TEST(PyFormat, EmptySpecification) {
    // A complex with a zero real part drops it along with the parentheses, so 0+1j prints "1j".
    // The Fraction 4/2 is reduced first and then prints as the integer "2".
    run_format_table({
        {Value(false), "", "False"},
        {Value(-42), "", "-42"},
        {big("123456789012345678901234567890"), "", "123456789012345678901234567890"},
        {Value(0.1), "", "0.1"},
        {Value(1e16), "", "1e+16"},
        {Value(-0.0), "", "-0.0"},
        {Value::complex(1, 2), "", "(1+2j)"},
        {Value::complex(0, 1), "", "1j"},
        {frac(-1, 3), "", "-1/3"},
        {frac(4, 2), "", "2"},
        {Value("héllo"), "", "héllo"},
        {Value::none(), "", "None"},
        {new_list({Value(1), Value("a")}), "", "[1, 'a']"},
    });
}

// Where CPython differs on purpose: zero fill is never grouped, and "0" after
// an explicit alignment changes nothing.
TEST(PyFormat, FillAlignAndWidth) {
    // Width counts characters, not bytes: the three-byte euro sign with "3c" gets two spaces. With
    // "=" the fill goes between the sign or prefix and the digits. For 1234 with "010,d" the
    // grouped text "1,234" is made first, and then five zeros bring it to ten columns.
    run_format_table({
        {Value(42), "*^8d", "***42***"},
        {Value(42), "*^9", "***42****"},  // the odd fill goes right
        {Value(42), "<5", "42   "},
        {Value(42), ">5", "   42"},
        {Value(-42), "0=8d", "-0000042"},
        {Value(-42), "*=+8", "-*****42"},
        {Value(42), "*=+8", "+*****42"},
        {Value(7), "→>5", "→→→→7"},  // a fill is a character, not a byte
        {Value(5), " d", " 5"},
        {Value(-5), " d", "-5"},
        {Value(255), "#010x", "0x000000ff"},
        {Value(1234), "010,d", "000001,234"},  // fill zeros are not grouped
        {Value(5), "<08", "5       "},         // an explicit alignment keeps its fill
        {Value(0x20AC), "c", "€"},
        {Value(0x20AC), "3c", "€  "},
        {Value(0x20AC), ">3c", "  €"},
        {Value(3.5), "*=+10.2f", "+*****3.50"},
        {Value(1.0), " 8.2f", "    1.00"},
        {Value(-1.0), " 8.2f", "   -1.00"},
        {Value(2.25), "*^10.1f", "***2.2****"},
        {Value(2.5), "10", "       2.5"},  // width only: float_repr, padded
        {Value(2.5), "<6", "2.5   "},
        {Value(true), "5", "    1"},
    });
}

TEST(PyFormat, IntegerTypes) {
    // Binary groups by four digits and decimal by three. 0x10FFFF is the last code point and takes
    // four UTF-8 bytes. A bool given a float type counts as 1.0.
    run_format_table({
        {Value(5), "#b", "0b101"},
        {Value(8), "#o", "0o10"},
        {Value(255), "#X", "0XFF"},
        {Value(-255), "#x", "-0xff"},
        {Value(255), "_b", "1111_1111"},
        {Value(-1234567), ",d", "-1,234,567"},
        {Value(1234567), "_", "1_234_567"},
        {Value(1234), "n", "1234"},
        {Value(1234), ",n", "1,234"},
        {Value(0x10FFFF), "c", "\xF4\x8F\xBF\xBF"},
        {Value(5), "%", "500.000000%"},
        {Value(5), ".1e", "5.0e+00"},
        {Value(true), ".1f", "1.0"},
        {big("1000000000000000000000000000000"), ",", "1,000,000,000,000,000,000,000,000,000,000"},
        {big("1000000000000000000000000000000"), "x", "c9f2c9cd04674edea40000000"},
        {big("-1000000000000000000000000000000"), "+,d", "-1,000,000,000,000,000,000,000,000,000,000"},
        {big("1000000000000000000000000000000"), ".3e", "1.000e+30"},
    });
    // The surrogates 0xD800 to 0xDFFF lie below 0x110000 but have no valid UTF-8 form, so they are
    // refused with the same message as values outside the range.
    run_errors({
        {Value(-1), "c", PyErr::value("%c arg not in range(0x110000)")},
        {Value(0x110000), "c", PyErr::value("%c arg not in range(0x110000)")},
        {Value(0xD800), "c", PyErr::value("%c arg not in range(0x110000)")},
        {Value(0xDFFF), "c", PyErr::value("%c arg not in range(0x110000)")},
        {Value(5), ".2d", PyErr::value("Precision not allowed in integer format specifier")},
        {Value(5), ",b", PyErr::value("Cannot specify ',' with 'b'.")},
        {Value(5), ",X", PyErr::value("Cannot specify ',' with 'X'.")},
    });
}

TEST(PyFormat, BigIntegerLimits) {
    const PyErr too_many = PyErr::value(
        "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to "
        "increase the limit");
    // These two are neighbours on either side of the limit: 10**4300 - 1 is the largest number
    // with 4300 digits and 10**4300 is the smallest with 4301.
    const Value d4300 = big(std::string(4300, '9'));
    const Value d4301 = big("1" + std::string(4300, '0'));
    auto ok = py_format_text(d4300, "d");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), 4300u);
    auto grouped = py_format_text(d4300, ",");
    ASSERT_TRUE(grouped.has_value());
    // A separator stands before every third digit from the right except at the very front: (4300 -
    // 1) / 3 = 1433. The separators do not count against the digit limit.
    EXPECT_EQ(grouped->size(), 4300u + 1433u);
    // The limit holds for each decimal spelling, with or without a type. 2**1024 has just 309
    // digits and passes it, but it is past the largest double, so the float types report an
    // overflow instead.
    run_errors({
        {d4301, "", too_many},
        {d4301, "d", too_many},
        {d4301, "n", too_many},
        {d4301, ",", too_many},
        {d4301, ",d", too_many},
        {d4301, "+20", too_many},
        {bigint_to_value(BigInt(1) << 20000), "d", too_many},  // refused before converting
        {bigint_to_value(BigInt(1) << 1024), ".2f", PyErr::overflow()},
        {bigint_to_value(BigInt(1) << 1024), "e", PyErr::overflow()},
    });
    // Other bases have no digit limit.
    auto hex = py_format_text(d4301, "x");
    ASSERT_TRUE(hex.has_value());
    // 10**4300 needs 14285 bits, and at four bits a digit that rounds up to 3572 hexadecimal
    // digits.
    EXPECT_EQ(hex->size(), 3572u);
}

// Rows with an explicit precision and type "f", "e", "%" or "g" were checked
// once against CPython 3.11, which rounds the same way; the no-type rows follow
// this builtin's own significant-digit rule, where CPython differs.
TEST(PyFormat, FloatTypes) {
    // Type "g" turns to an exponent when the decimal exponent is below -4 or not below the
    // precision. 1234567 has exponent 6 and the default precision is 6, so it becomes
    // "1.23457e+06", while 0.0001234 with exponent -4 stays plain. A precision of 0 counts as 1
    // there. The ties 0.125 and 0.375 are exact in binary, so the even last digit decides: 0.12
    // and 0.38.
    run_format_table({
        {Value(0.0), "e", "0.000000e+00"},
        {Value(5e-7), ".0e", "5e-07"},
        {Value(1.5e300), ".2E", "1.50e+300"},
        {Value(0.125), ".2f", "0.12"},  // exact tie to even
        {Value(0.375), ".2f", "0.38"},
        {Value(1e22), "f", "10000000000000000000000.000000"},
        {Value(2.675), ".2f", "2.67"},  // the double is below the half
        {Value(1.0), "F", "1.000000"},
        {Value(0.0001234), "g", "0.0001234"},
        {Value(1e-5), "g", "1e-05"},
        {Value(1234567.0), "g", "1.23457e+06"},
        {Value(1234567.0), "G", "1.23457e+06"},
        {Value(123456.0), ".3g", "1.23e+05"},
        {Value(0.1), ".0g", "0.1"},
        {Value(1.0 / 3.0), "+", "+0.333333333333"},  // no type, no precision: 12 digits
        {Value(1234567.5), ",", "1,234,567.5"},
        {Value(1234567.891), ",.2f", "1,234,567.89"},
        {Value(-1234567.891), ",.2f", "-1,234,567.89"},
        {Value(1234567.0), ",g", "1.23457e+06"},
        {Value(1234567.0), ",e", "1.234567e+06"},  // "e" takes no grouping
        {Value(0.123), ".1%", "12.3%"},
        {Value(-0.5), "+.1%", "-50.0%"},
        {Value(2.0), "+.2f", "+2.00"},
        {Value(2.0), ".+2f", "2.00"},
        {Value(2.0), "n", "2.0"},   // any other one-letter type: float_repr
        {Value(2.0), "xy", "2.0"},  // more than one letter: float_repr
        {Value(-0.0), ".1f", "-0.0"},
    });
}

TEST(PyFormat, NonFiniteFloats) {
    // Precision has no effect on these values, while sign, width, fill and the percent mark still
    // apply. A NaN loses its own minus but takes a requested plus, and zero fill pads it like a
    // number: "08.2f" gives five zeros and "nan".
    run_format_table({
        {Value(kNan), ".2f", "nan"},
        {Value(-kNan), ".2f", "nan"},
        {Value(kInf), "e", "inf"},
        {Value(-kInf), "f", "-inf"},
        {Value(kInf), "%", "inf%"},
        {Value(kNan), "+.2f", "+nan"},
        {Value(kInf), "g", "inf"},
        {Value(-kInf), "8.2f", "    -inf"},
        {Value(kNan), "08.2f", "00000nan"},
        {Value(kInf), "", "inf"},
    });
}

TEST(PyFormat, ComplexAndFraction) {
    // The specification applies to each part of a complex, and the imaginary part carries a sign
    // even when positive. Fractions round ties to even, so 3/2 and 5/2 both give "2" with ".0f".
    run_format_table({
        {Value::complex(1, -2), ".2f", "1.00-2.00j"},
        {Value::complex(-1.5, 0.25), "e", "-1.500000e+00+2.500000e-01j"},
        {frac(3, 2), ".0f", "2"},
        {frac(5, 2), ".0f", "2"},
        {frac(-5, 2), ".0f", "-2"},
        {frac(1, 8), ".+2f", "0.12"},
        {frac(7, 1), ".2f", "7.00"},
        {frac(-123456789, 1000), ".1f", "-123456.8"},
        {frac(1, 3), ".2e", "3.33e-01"},     // not the exact form: float path
        {frac(1, 3), "10.2f", "      0.33"},
        {frac(1, 3), ".2F", "0.33"},
        {frac(1, 3), "", "1/3"},
    });
}

TEST(PyFormat, OtherValuesRefuseASpecification) {
    // These kinds accept just the empty specification. The error quotes the specification as it
    // was written.
    run_errors({
        {Value("abc"), "<5", PyErr::unsupported("format spec <5 for this value")},
        {Value::none(), "5", PyErr::unsupported("format spec 5 for this value")},
        {new_list({}), "d", PyErr::unsupported("format spec d for this value")},
    });
}

// Sizes are bounded: no format string makes a huge text.
TEST(PyFormat, HugeWidthsAndPrecisions) {
    auto widest = py_format_text(Value(5), "1048576");
    ASSERT_TRUE(widest.has_value());
    // The result is all ASCII, so the byte count equals the width of 2**20 columns.
    EXPECT_EQ(widest->size(), 1048576u);
    // One more does not parse; the integer presentation declines and the
    // float presentation reads "d" as a type of its own.
    run_format_table({
        {Value(5), "1048577d", "5.0"},
        {Value(5), "99999999999999999999999999", "5"},
    });
    // For "f", "e" and "%" the first refused precision is 65536; the lengths checked below show
    // that 65535 still works. A precision with far too many digits for an integer gives this same
    // error.
    const PyErr too_big = PyErr::value("precision too big");
    run_errors({
        {Value(1.5), ".65536f", too_big},
        {Value(1.5), ".65536e", too_big},
        {Value(1.5), ".65536%", too_big},
        {Value(1.5), ".65537g", too_big},
        {Value(1.5), ".65537", too_big},
        {Value(1.5), ".99999999999999999999999f", too_big},
        {frac(1, 3), ".65536f", too_big},
        {frac(1, 3), ".99999999999999999999999f", too_big},
        {Value(5), ".65536f", too_big},
    });
    auto longest = py_format_text(Value(1e308), ".65535f");
    ASSERT_TRUE(longest.has_value());
    // 1e308 has 309 digits before the point, then come the point and the 65535 decimals.
    EXPECT_EQ(longest->size(), 309u + 1u + 65535u);
    auto exact = py_format_text(frac(1, 3), ".65535f");
    ASSERT_TRUE(exact.has_value());
    // The exact Fraction path gives "0." and 65535 digits.
    EXPECT_EQ(exact->size(), 65537u);
}

TEST(PyFormat, MalformedSpecificationsNeverFail) {
    // Specs that break the mini-language go to the float presentation, which
    // always produces text.
    for (const char* spec : {".", "..2f", "5.f", "xx", "<<<", "+", ",", "%", "z", "#", "0", "\xE2\x82\xAC"}) {
        // Any text will do here, as only the presence of a result is checked. EXPECT keeps the
        // loop going, so one run reports every specification that fails, and the integer gets the
        // same list as the float.
        auto got = py_format_text(Value(1.25), spec);
        EXPECT_TRUE(got.has_value()) << spec;
        auto got_int = py_format_text(Value(3), spec);
        EXPECT_TRUE(got_int.has_value()) << spec;
    }
}

TEST(PyFormat, CodePointZero) {
    auto nul = py_format_text(Value(0), "c");
    ASSERT_TRUE(nul.has_value());
    // The length is given explicitly, because a string built from the literal "\0" would be empty.
    EXPECT_EQ(*nul, std::string(1, '\0'));
}

TEST(PyFormat, ResultIsAStr) {
    auto r = py_format(Value(255), "#x");
    ASSERT_TRUE(r.has_value());
    // The kind must hold before as_str() is read, hence the ASSERT.
    ASSERT_TRUE(r->is_str());
    EXPECT_EQ(r->as_str(), "0xff");
}

}  // namespace
}  // namespace vo
