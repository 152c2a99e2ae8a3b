#pragma once
// The pack of formula capabilities that the engine's and the reader's tests
// share: relations with defaults, sign requirements and situations, and the
// labels and terms the question reader reads them with.
#include <fstream>
#include <sstream>
#include <string>

#include "test_pack.h"

namespace vo::testing {

inline const Engine& relations_pack() {
    static const Engine engine = [] {
        std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/relations_pack.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return load_test_pack(text.str());
    }();
    return engine;
}

}  // namespace vo::testing
