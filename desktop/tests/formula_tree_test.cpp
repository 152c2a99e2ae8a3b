// The formula checker: every tree of the index passes it before layout, and
// the first fault found anywhere in a tree is its answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data.h"
#include "formula_support.h"
#include "formula_tree.h"

namespace tembro {
namespace {

struct Case {
    const char* tree;
    std::optional<std::string> error;  // none: the tree passes
};

const Case kCases[] = {
    // Not a node: the value written back as compact JSON.
    {R"("V")", R"(not a node: "V")"},
    {R"([])", "not a node: []"},
    {R"([1,2])", "not a node: [1,2]"},
    {R"({"g":1})", R"(not a node: {"g":1})"},
    // Rows.
    {R"(["g"])", "g: row"},
    {R"(["g",[]])", std::nullopt},
    {R"(["g",{}])", "g: row"},
    // Texts: further arguments are ignored.
    {R"(["i"])", "i: text"},
    {R"(["i",3])", "i: text"},
    {R"(["i","V","V"])", std::nullopt},
    {R"(["k",null])", "k: text"},
    {R"(["t","prose"])", std::nullopt},
    // Spaces need a finite number.
    {R"(["s","1"])", "s: em"},
    {R"(["s"])", "s: em"},
    {R"(["s",0])", std::nullopt},
    {R"(["s",1e400])", "s: em"},
    {R"(["s",-0.5,"x"])", std::nullopt},
    // Arities.
    {R"(["^",["i","V"]])", "unknown node ^ with 1 arguments"},
    {R"(["q"])", "unknown node q with 0 arguments"},
    {R"(["f",["n","1"]])", "unknown node f with 1 arguments"},
    {R"(["^^",1,2,3])", "unknown node ^^ with 3 arguments"},
    {R"(["b",1])", "unknown node b with 1 arguments"},
    {R"(["",1])", "unknown node  with 1 arguments"},
    {R"(["^_",["i","k"],["i","n"]])", "unknown node ^_ with 2 arguments"},
    {R"(["^_",["i","k"],["i","n"],["r","′"]])", std::nullopt},
    // A third argument of a fraction is not looked at.
    {R"(["f",["n","1"],["n","2"],0])", std::nullopt},
    {R"(["f",["n","1"],["n","2"],"c"])", std::nullopt},
    {R"(["q",["i","x"],["n","3"],"extra"])", std::nullopt},
    {R"(["q",["i","x"],5])", "not a node: 5"},
    // Large operators: limits may be null.
    {R"(["L","∑",null,null])", std::nullopt},
    {R"(["L","∑",5,null])", "not a node: 5"},
    {R"(["L",5,null,null])", "L: text"},
    {R"(["L","∑",null])", "unknown node L with 2 arguments"},
    // Accents and delimiters.
    {R"(["a","dot",["i","v"]])", std::nullopt},
    {R"(["a",1,["i","v"]])", "a: text"},
    {R"j(["d","(",")",["i","x"]])j", std::nullopt},
    {R"(["d","(",1,["i","x"]])", "d: text"},
    {R"j(["d","(",")",["i"]])j", "i: text"},
    // Matrices: rows of cells, each cell a node; then the two bracket texts.
    {R"(["m",[],"[","]"])", std::nullopt},
    {R"(["m",[["i","V"]],"[","]"])", R"(not a node: "i")"},
    {R"(["m",[[["i","V"]]],"[",7])", "m: text"},
    {R"(["m",[[["i","V"]]]])", "unknown node m with 1 arguments"},
    {R"(["m",{},"[","]"])", "m: rows"},
    {R"(["m",[5],"[","]"])", "m: row"},
    {R"(["m",[[["i","V"]]],"[","]",7])", std::nullopt},
    // A fault deep in a tree comes back unchanged, the first one first.
    {R"(["g",[["i","V"],["^",["i","V"]]]])", "unknown node ^ with 1 arguments"},
    {R"(["g",[["f",["n"],["s"]],["i"]]])", "n: text"},
};

TEST(CheckFormula, AnswersEveryCase) {
    for (const Case& c : kCases) EXPECT_EQ(check_formula(parse_tree(c.tree)), c.error) << c.tree;
}

TEST(CheckFormula, PassesTheThreePhaseLoadFormula) {
    const vo::Json tree = parse_tree(
        R"(["g",[["i","P"],["o","="],["q",["g",[["n","3"]]]],["s",0.17],["_",["i","V"],["g",[["i","L"]]]],)"
        R"(["_",["i","I"],["g",[["i","L"]]]],["r","cos"],["i","ϕ"]]])");
    EXPECT_EQ(check_formula(tree), std::nullopt);
}

TEST(CheckFormula, PassesEveryStoredTree) {
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    ASSERT_FALSE(index->caps.empty());
    for (const auto& [key, data] : index->caps) {
        ASSERT_TRUE(data.math.has_value()) << key;
        EXPECT_EQ(formula::tag_of(*data.math), "g") << key;
        EXPECT_EQ(check_formula(*data.math), std::nullopt) << key;
        for (const auto& tree : data.cond_math) {
            if (tree) {
                EXPECT_EQ(check_formula(*tree), std::nullopt) << key;
            }
        }
    }
}

TEST(MakeRowNode, WrapsTheChildren) {
    const vo::Json row = make_row_node({parse_tree(R"(["i","x"])"), parse_tree(R"(["n","2"])")});
    EXPECT_EQ(row.dump(), R"(["g",[["i","x"],["n","2"]]])");
    EXPECT_EQ(make_row_node({}).dump(), R"(["g",[]])");
}

}  // namespace
}  // namespace tembro
