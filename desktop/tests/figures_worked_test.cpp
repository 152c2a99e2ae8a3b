// Every capability's worked example is drawn as it was when the figures in
// tests/data/worked_figures.jsonl were recorded, byte for byte, without a work
// budget and under each budget the planner's own tests pin. Reworking how a
// figure is built must leave what it draws alone.
//
// To record the file again after a change meant to alter figures, run the
// test with TEMBRO_RECORD_WORKED_FIGURES set to the file's path, and read the
// difference before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "compute.h"
#include "data.h"
#include "figures.h"
#include "figures_support.h"
#include "vo/figures.h"
#include "vo/json.h"

namespace tembro {
namespace {

// One line of the file: the key, the budget and the figure records.
std::string worked_figures_line(const vo::Engine& engine, const std::string& key, std::optional<std::uint64_t> budget) {
    const std::optional<InputForm> form = prefill_form(key);
    if (!form) return {};
    auto request = vo::parse_json(build_request(*form).text);
    if (!request) return {};
    if (budget) request->set("budget", vo::Json::number(static_cast<std::int64_t>(*budget)));
    vo::Json line = vo::Json::object();
    line.set("key", vo::Json::string(key));
    line.set("budget", budget ? vo::Json::number(static_cast<std::int64_t>(*budget)) : vo::Json::null());
    // Planned from scratch: an answer this thread solved before for another
    // test would change what a small budget leaves for the figures.
    auto figures = vo::parse_json(vo::figures_json(engine, request->dump(), {}));
    line.set("figures", figures ? std::move(*figures) : vo::Json::null());
    return line.dump();
}

std::vector<std::string> recorded_lines() {
    std::ifstream in(std::string(TEMBRO_DESKTOP_TEST_DATA) + "/worked_figures.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(WorkedFigures, DrawnAsRecorded) {
    const NoTimeLimit no_time_limit;
    const vo::Engine& engine = model_table()[0].engine();
    std::vector<std::string> drawn;
    for (const vo::Capability& cap : engine.procedures)
        for (const std::optional<std::uint64_t> budget : kBudgets) drawn.push_back(worked_figures_line(engine, cap.key, budget));
    if (const char* path = std::getenv("TEMBRO_RECORD_WORKED_FIGURES")) {
        std::ofstream out(path);
        for (const std::string& line : drawn) out << line << '\n';
        GTEST_SKIP() << "recorded " << drawn.size() << " lines in " << path;
    }
    const std::vector<std::string> recorded = recorded_lines();
    ASSERT_EQ(recorded.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_FALSE(drawn[i].empty()) << "line " << i + 1 << " was not drawn";
        // The first differing character, and the text around it, say where a figure changed.
        const std::size_t at = std::mismatch(drawn[i].begin(), drawn[i].end(), recorded[i].begin(), recorded[i].end()).first -
                               drawn[i].begin();
        EXPECT_EQ(drawn[i], recorded[i]) << "line " << i + 1 << " differs at " << at << ": "
                                         << drawn[i].substr(at > 80 ? at - 80 : 0, 160);
    }
}

}  // namespace
}  // namespace tembro
