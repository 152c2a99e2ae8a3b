#include <gtest/gtest.h>

#include "ee/model.h"
#include "vo/engine.h"

namespace ee {
namespace {

TEST(Model, LoadsTheEmbeddedPackWithItsProcedures) {
    const vo::Engine& m = model();
    EXPECT_EQ(m.model, "electrical_engineering");
    EXPECT_EQ(m.version, "1.0.3");
    EXPECT_EQ(&m, &model()) << "built once";
}

// Every capability of the pack is computed by a procedure, bound when the model is built.
TEST(Model, EveryPackCapabilityIsBoundToItsProcedure) {
    for (const vo::Capability& c : model().procedures) {
        EXPECT_TRUE(c.native) << c.key;
        EXPECT_TRUE(c.procedure) << c.key;
    }
}

TEST(Model, UnknownKeyAnswersInvalidInput) {
    const vo::Response r = vo::engine_compute(model(), "no_such_capability", {}, std::nullopt);
    EXPECT_EQ(r.outcome, "INVALID_INPUT");
    EXPECT_EQ(r.message, "unknown capability 'no_such_capability'");
}

}  // namespace
}  // namespace ee
