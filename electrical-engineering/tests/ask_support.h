#pragma once
// What the tests of worded questions share: the tables of questions under
// tests/data/ask.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vo/json.h"

namespace ee::ask_test {

// The rows of a table of questions, one JSON object a line.
inline std::vector<vo::Json> question_table(const std::string& file) {
    std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/ask/" + file);
    EXPECT_TRUE(in) << file << " is missing";
    std::vector<vo::Json> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto row = vo::parse_json(line);
        EXPECT_TRUE(row.has_value()) << line;
        if (row) rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace ee::ask_test
