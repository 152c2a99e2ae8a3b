#pragma once
// The pack of formula capabilities that the engine's and the reader's tests
// share: relations with defaults, sign requirements and situations, and the
// labels and terms the question reader reads them with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vo/pack.h"

namespace vo::testing {

inline const Engine& relations_pack() {
    static const Engine engine = [] {
        std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/relations_pack.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto e = load_pack(text.str());
        EXPECT_TRUE(e.has_value()) << (e ? "" : e.error());
        return e ? std::move(*e) : Engine{};
    }();
    return engine;
}

}  // namespace vo::testing
