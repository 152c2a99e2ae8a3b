// Golden worked examples: every line of tests/data/*.jsonl is a request and
// the exact response the built-in model must give for it, compared as compact
// JSON text. One file per topic.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ee/model.h"
#include "golden_lines.h"
#include "vo/engine.h"
#include "vo/json.h"

namespace ee {
namespace {

class Golden : public ::testing::TestWithParam<GoldenLine> {};

TEST_P(Golden, ResponseMatches) {
    const GoldenLine& g = GetParam();
    auto doc = vo::parse_json(g.text);
    ASSERT_TRUE(doc.has_value()) << g.file << ":" << g.line << " is not JSON";
    const vo::Json* request = doc->find("request");
    const vo::Json* expected = doc->find("response");
    ASSERT_TRUE(request != nullptr && expected != nullptr) << g.file << ":" << g.line;
    auto read = vo::read_request_text(request->dump());
    ASSERT_TRUE(read.has_value()) << g.file << ":" << g.line;
    const vo::RequestParts& parts = *read;
    const vo::Response r = vo::engine_compute(model(), parts.key, parts.inputs, parts.target);
    EXPECT_EQ(vo::response_dump(r), expected->dump()) << g.file << ":" << g.line;
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, Golden, ::testing::ValuesIn(golden_lines()),
                         [](const ::testing::TestParamInfo<GoldenLine>& info) {
                             return info.param.file + "_" + std::to_string(info.param.line);
                         });

TEST(GoldenFiles, ThereAreSome) { EXPECT_FALSE(golden_lines().empty()); }

// A capability added to the pack without a worked example here would go
// untested; a golden line for a key the pack lacks tests nothing.
TEST(GoldenFiles, EveryCapabilityHasAWorkedExample) {
    std::set<std::string> keys;
    for (const GoldenLine& g : golden_lines()) {
        auto doc = vo::parse_json(g.text);
        ASSERT_TRUE(doc.has_value()) << g.file << ":" << g.line;
        const vo::Json* request = doc->find("request");
        const vo::Json* key = request ? request->find("key") : nullptr;
        ASSERT_TRUE(key != nullptr && key->is_string()) << g.file << ":" << g.line;
        keys.insert(key->as_string());
    }
    std::set<std::string> pack;
    for (const vo::Capability& c : model().procedures) {
        pack.insert(c.key);
        EXPECT_TRUE(keys.contains(c.key)) << c.key << " has no golden line";
    }
    for (const std::string& k : keys) EXPECT_TRUE(pack.contains(k)) << k << " is in no pack record";
}

}  // namespace
}  // namespace ee
