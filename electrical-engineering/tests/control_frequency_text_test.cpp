// A frequency found in units s = 2^k u is named in rad/s as w 2^k to three
// digits, however far past the doubles (and past a 64-bit long double)
// that lies: each text against the decimal worked out apart.
#include <string>

#include <gtest/gtest.h>

#include "procedures/control/frame.h"

namespace ee::control {
namespace {

TEST(FrequencyText, NamesAFrequencyPastTheDoublesToThreeDigits) {
    struct Case {
        double w;
        int k;
        const char* text;
    };
    const Case cases[] = {
        {0x1.8ac824419f131p+1, -2100, "2.12e-632"}, {0.75, -1100, "5.52e-332"}, {1.5, 1030, "1.73e+310"},
        {0x1p-60, 2150, "1.42e+629"},               {1.0, 2000, "1.15e+602"},   {0x1.a36371ea531a8p-14, -1000, "9.33e-306"},
        {123456.0, -1074, "6.1e-319"},              {3.0, 1, "6"},              {1.2345, 0, "1.23"},
    };
    for (const Case& c : cases) EXPECT_EQ(frequency_text(c.w, c.k), c.text) << c.w << " 2^" << c.k;
}

}  // namespace
}  // namespace ee::control
