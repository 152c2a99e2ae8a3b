#pragma once
// The lines of the golden files tests/data/*.jsonl, files in name order: each
// a request and the exact response the built-in model must give for it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace ee {

struct GoldenLine {
    std::string file;
    int line = 0;
    std::string text;
};

inline std::vector<GoldenLine> golden_lines() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TEMBRO_TEST_DATA))
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<GoldenLine> out;
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            if (!text.empty()) out.push_back({path.stem().string(), number, text});
        }
    }
    return out;
}

inline void PrintTo(const GoldenLine& g, std::ostream* os) { *os << g.file << ":" << g.line; }

}  // namespace ee
