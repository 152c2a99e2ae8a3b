#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <tembro/embedded.h>

namespace {

// Reading from disk is for the test only: the product uses the embedded copy.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each font carried in the executable is the installed file, byte for byte.
TEST(Embedded, FontsMatchTheirFiles) {
    const std::string dir = "/usr/share/fonts/truetype/dejavu/";
    const char* faces[] = {
        "DejaVuSans.ttf",    "DejaVuSans-Bold.ttf",     "DejaVuSansMono.ttf",
        "DejaVuSerif.ttf",   "DejaVuSerif-Italic.ttf",  "DejaVuSerif-Bold.ttf",
    };
    for (const char* face : faces) {
        const std::string on_disk = read_file(dir + face);
        ASSERT_FALSE(on_disk.empty()) << face;
        const std::string name = std::string("fonts/") + face;
        const auto bytes = tembro::embedded(name);
        ASSERT_EQ(bytes.size(), on_disk.size()) << face;
        EXPECT_EQ(std::memcmp(bytes.data(), on_disk.data(), on_disk.size()), 0) << face;
        EXPECT_EQ(tembro::embedded_text(name), on_disk) << face;
        const auto names = tembro::embedded_names();
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << face;
    }
}

// Every file of data/ is carried byte for byte, under its own name.
TEST(Embedded, DataFilesMatchTheirFiles) {
    // TEMBRO_TEST_DATA is vo-engine/tests/data, which need not exist: go up by name.
    const auto root = std::filesystem::path(TEMBRO_TEST_DATA).parent_path().parent_path().parent_path();
    const std::string dir = (root / "data").string() + "/";
    for (const char* name : {"pack.json", "index.json", "catalogue.json"}) {
        const std::string on_disk = read_file(dir + name);
        ASSERT_FALSE(on_disk.empty()) << name;
        EXPECT_EQ(tembro::embedded_text(name), on_disk) << name;
    }
}

// Lookup is by exact name: near misses find nothing.
TEST(Embedded, UnknownNameIsEmpty) {
    for (std::string_view name : {"", "fonts/", "fonts/DejaVuSans", "DejaVuSans.ttf", "fonts/dejavusans.ttf",
                                  "fonts/DejaVuSans.ttf ", "/fonts/DejaVuSans.ttf", "no-such-file.json"}) {
        EXPECT_TRUE(tembro::embedded(name).empty()) << name;
        EXPECT_TRUE(tembro::embedded_text(name).empty()) << name;
    }
}

}  // namespace
