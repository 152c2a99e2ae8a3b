#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vo/num.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Repr {
    double x;
    std::string text;
};

// Shortest round-trip digits; fixed from 1e-4 up to below 1e16, exponent form outside
// with at least two exponent digits.
TEST(Num, FloatRepr) {
    const Repr cases[] = {
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.5, "-2.5"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {kNaN, "nan"},
        {-kNaN, "nan"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {2.0, "2.0"},
        {1e15, "1000000000000000.0"},
        {1.5e16, "1.5e+16"},
        {0.00012345, "0.00012345"},
        {0.000099999, "9.9999e-05"},
        {-1.2345e-7, "-1.2345e-07"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
    };
    for (const Repr& c : cases) EXPECT_EQ(vo::float_repr(c.x), c.text) << c.text;
}

// Every text reads back to the float it came from.
TEST(Num, FloatReprReadsBack) {
    for (double x : {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-5, 9.999999999999999e15, 1e16, 4.35, 5e-324, 1e308, 6.02214076e23})
        for (double sign : {1.0, -1.0}) {
            const double v = sign * x;
            EXPECT_EQ(std::strtod(vo::float_repr(v).c_str(), nullptr), v) << vo::float_repr(v);
        }
}

// write_float_repr writes most floats straight from to_chars' fixed text; the general
// layout from the scientific digits must agree on every float, at the edges of that
// path above all.
TEST(Num, FloatReprDirectMatchesGeneral) {
    const auto text = [](char* (*write)(char*, double), double x) {
        char buf[vo::kFloatReprMax];
        return std::string(buf, write(buf, x));
    };
    std::vector<double> cases = {
        0.0, -0.0, kNaN, kInf, -kInf, 5e-324, 2.2250738585072014e-308, 2.225073858507201e-308,
        1e-5, 0.0001, std::nextafter(0.0001, 0.0), std::nextafter(0.0001, 1.0), 0.000099999, 0.00012345678901234567,
        0.1, 0.5, 1.0 / 3.0, 8.646647167633873, 0.1 + 0.2, 123.456, 2.5, 100.0, 1e15,
        0x1p52 + 0.5, 0x1p53 - 1.0, 0x1p53 - 0.5, std::nextafter(0x1p53, 0.0), 0x1p53, 0x1p53 + 2.0,
        9999999999999998.0, 1e16, 1.5e16, 1e100, 1.7976931348623157e308, 4503599627370495.5,
    };
    std::mt19937_64 rng(17);
    for (int i = 0; i < 20000; ++i) {
        cases.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-6.0, 18.0)(rng)));
        cases.push_back(static_cast<double>(rng() % 100000000) / std::pow(10.0, static_cast<double>(rng() % 12)));
        cases.push_back(std::bit_cast<double>(rng()));
    }
    for (double x : cases)
        for (double v : {x, -x}) EXPECT_EQ(text(vo::write_float_repr, v), text(vo::write_float_repr_general, v)) << v;
}

TEST(Num, FloatReprShort) {
    const Repr cases[] = {
        {-0.0, "-0"}, {3.0, "3"}, {1e16, "1e+16"}, {kNaN, "nan"}, {2.5, "2.5"},
        {0.0, "0"}, {-kInf, "-inf"}, {1e15, "1000000000000000"}, {1e-5, "1e-05"},
    };
    for (const Repr& c : cases) EXPECT_EQ(vo::float_repr_short(c.x), c.text) << c.text;
}

struct Significant {
    unsigned digits;
    double x;
    std::string text;
};

// General-format rules: correctly rounded from the exact float (ties to even), trailing
// zeros dropped, exponent form below 1e-4 or from 10^digits after rounding.
TEST(Num, FormatSignificant) {
    const Significant cases[] = {
        {6, 1234567.0, "1.23457e+06"},
        {6, 123456.0, "123456"},
        {6, 999999.7, "1e+06"},  // rounding carries into a new digit and the exponent form
        {6, 0.0001234, "0.0001234"},
        {6, 0.00001234, "1.234e-05"},
        {6, 100.0, "100"},
        {6, 2.50, "2.5"},
        {6, -0.0, "-0"},
        {6, -kInf, "-inf"},
        {4, 3.14159, "3.142"},
        {4, 12345.0, "1.234e+04"},  // an exact tie rounds to the even digit
        {0, 7.0, "7"},              // a count of 0 counts as 1
        {1, 0.5, "0.5"},
        {1, 2.5, "2"},
        {1, 3.5, "4"},
        {1, 9.5, "1e+01"},
        {6, 0.0, "0"},
        {6, kNaN, "nan"},
        {6, -kNaN, "nan"},
        {6, kInf, "inf"},
        {6, 0.01953125, "0.0195312"},  // exact tie, even digit 2
        {6, 3.0, "3"},
        {6, -1234567.0, "-1.23457e+06"},
        // Around the exponent boundaries: 1e-4 stays fixed; rounding up can cross to it.
        {6, 0.0001, "0.0001"},
        {6, 0.000099999, "9.9999e-05"},
        {3, 0.000099999, "0.0001"},  // rounds up to 1.00e-04: fixed again
        {6, 999999.0, "999999"},
        {6, 1e6, "1e+06"},
        {16, 1e15, "1000000000000000"},
        {16, 1e16, "1e+16"},
        {17, 1e16, "10000000000000000"},
        {16, 9999999999999998.0, "9999999999999998"},
        {15, 9999999999999998.0, "1e+16"},
        // More digits than a double carries show its exact binary value.
        {17, 0.1, "0.10000000000000001"},
        {20, 0.1, "0.10000000000000000555"},
        {25, 1.0 / 3.0, "0.3333333333333333148296163"},
        {30, 2.0, "2"},
        {40, 1e22, "10000000000000000000000"},
        {40, 1e23, "99999999999999991611392"},
        {800, 0.5, "0.5"},
        {1000, 1267650600228229401496703205376.0, "1267650600228229401496703205376"},  // 2^100
        {65536, 5e-324, "4.940656458412465441765687928682213723650598026143247644255856825006755072702087518652998363616359923797965646954457177309266567103559397963987747960107818781263007131903114045278458171678489821036887186360569987307230500063874091535649843873124733972731696151400317153853980741262385655911710266585566867681870395603106249319452715914924553293054565444011274801297099995419319894090804165633245247571478690147267801593552386115501348035264934720193790268107107491703332226844753335720832431936092382893458368060106011506169809753078342277318329247904982524730776375927247874656084778203734469699533647017972677717585125660551199131504891101451037862738167250955837389733598993664809941164205702637090279242767544565229087538682506419718265533447265625e-324"},
    };
    for (const Significant& c : cases)
        EXPECT_EQ(vo::format_significant(c.digits, c.x), c.text) << c.digits << " digits of " << c.text;
}

// The one sentence for a value below the normal doubles names the smallest
// normal double as it is, to the two digits it shows.
TEST(Num, BelowNormalDoublesNamesTheSmallestNormalDouble) {
    EXPECT_EQ(vo::below_normal_doubles("the current I1"),
              "the current I1 is below the smallest normal double (about 2.2e-308), where too few of its digits are "
              "kept");
    EXPECT_EQ(vo::below_normal_doubles("C", "F"),
              "C is below the smallest normal double (about 2.2e-308 F), where too few of its digits are kept");
    EXPECT_EQ(vo::format_significant(2, std::numeric_limits<double>::min()), "2.2e-308");
}

// Its twin past the top of the doubles names the largest double.
TEST(Num, BeyondLargestDoubleNamesTheLargestDouble) {
    EXPECT_EQ(vo::beyond_largest_double("the capacitance"),
              "the capacitance is beyond the largest number double precision holds (about 1.8e308)");
    EXPECT_EQ(vo::beyond_largest_double("P", "W"),
              "P is beyond the largest number double precision holds (about 1.8e308 W)");
}

}  // namespace
