#pragma once
// Formula trees written as JSON text in the tests.
#include <gtest/gtest.h>

#include <string_view>

#include "vo/json.h"

namespace tembro {

inline vo::Json parse_tree(std::string_view text) {
    auto j = vo::parse_json(text);
    EXPECT_TRUE(j.has_value()) << text;
    return j ? *j : vo::Json{};
}

}  // namespace tembro
