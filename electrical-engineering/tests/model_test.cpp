#include <gtest/gtest.h>
namespace ee { int model_placeholder(); }
TEST(Model, Links) { EXPECT_EQ(ee::model_placeholder(), 0); }
