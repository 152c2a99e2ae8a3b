// Golden worked examples: every line of tests/data/*.jsonl is a request and
// the exact response the built-in model must give for it, compared as compact
// JSON text. One file per topic.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ee
