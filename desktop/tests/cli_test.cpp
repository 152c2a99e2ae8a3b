#include <gtest/gtest.h>
#include "cli.h"
TEST(Cli, Title) { EXPECT_EQ(tembro::window_title(), "TEMBRO Electrical Engineering"); }
