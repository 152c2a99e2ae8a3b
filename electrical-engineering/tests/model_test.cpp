#include <gtest/gtest.h>

#include "ee/model.h"
#include "vo/engine.h"

namespace ee {
namespace {

TEST(Model, LoadsTheEmbeddedPackWithItsDispatcher) {
    const vo::Engine& m = model();
    EXPECT_EQ(m.model, "electrical_engineering");
    EXPECT_EQ(m.version, "1.0.3");
    EXPECT_EQ(m.native, &native_dispatch);
    EXPECT_EQ(&m, &model()) << "built once";
}

TEST(Model, EveryPackCapabilityIsKnownToTheDispatcherOrAbsent) {
    for (const vo::Capability& c : model().procedures) EXPECT_TRUE(c.native) << c.key;
}

TEST(Model, UnknownKeyAnswersInvalidInput) {
    const vo::Response r = vo::engine_compute(model(), "no_such_capability", {}, std::nullopt);
    EXPECT_EQ(r.outcome, "INVALID_INPUT");
    EXPECT_EQ(r.message, "unknown capability 'no_such_capability'");
}

}  // namespace
}  // namespace ee
