// The runtime's symbolic values are tested with the algebra behind them.
#include <gtest/gtest.h>

#include "vo/sym.h"

namespace {

struct WithAlgebra : ::testing::Environment {
    void SetUp() override { vo::use_symbolic_algebra(); }
};

const auto* const kWithAlgebra = ::testing::AddGlobalTestEnvironment(new WithAlgebra);

}  // namespace
