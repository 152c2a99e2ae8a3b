// The typesetter against a fake measurer: every scalar is half the font size
// wide and the baseline sits 0.8 of the size below a text's top, so positions
// follow from the layout rules alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula_layout.h"
#include "formula_support.h"
#include "formula_tree.h"

namespace tembro::formula {
namespace {

// Checks where the typesetter puts texts, bars and strokes by comparing positions with sums built
// from the layout rules' factors. Most tests pass a JSON tree to lay, which parses it and lays it
// out at one size, then pick texts out of the box by content or shapes by type. FakeShaper
// replaces real fonts, so a width depends only on the size and the count of scalars. Later tests
// call the entry points instead, for errors, line breaking and shrinking. The shaper, colours and
// context are shared constants, so no test leaves state for another.
class FakeShaper final : public TextShaper {
public:
    std::shared_ptr<const ShapedText> shape(std::string_view text, std::string_view family, float size,
                                            Colour colour) const override {
        auto s = std::make_shared<ShapedText>();
        s->text = std::string(text);
        s->family = std::string(family);
        s->size = size;
        s->colour = colour;
        // Counts scalars, not bytes, so "β" is as wide as "x": 10.5 at size 21.
        s->width = 0.5f * size * static_cast<float>(scalar_count(text));
        // Stays unset for an empty text, which makes the layout use its 0.93 fallback.
        if (!text.empty()) s->baseline = 0.8f * size;
        return s;
    }
};

const FakeShaper kShaper;
const Colour kInk{10, 20, 30, 255};
// Formula and prose colour are the same here, so a test that must tell them apart builds its own
// context. The definition has to follow the shaper and the colour it is made from.
const FormulaContext kCtx{kShaper, kInk, kInk};

// The two sizes start equal, as at the top level of a formula. A smaller text in the result was
// therefore shrunk by the layout itself, for example a script at 0.71 * 21 = 14.91.
FormulaBox lay(std::string_view tree, float size = 21.0f, bool display = true) {
    return layout_node(kCtx, parse_tree(tree), FormulaStyle{size, size, display});
}

// A placed text: its left end and baseline, its size.
struct Placed {
    // The y axis points down and the formula's baseline is 0, so a raised text has a negative
    // baseline.
    float x, baseline, size;
    std::string family;
};
// Turns the stored top left corner back into a baseline by adding the shaped one, or 0.93 of the
// size if there is none, the same fallback the layout uses. A match needs the whole text of a run:
// "a" does not find "ab".
std::vector<Placed> runs_of(const FormulaBox& box, std::string_view text) {
    std::vector<Placed> out;
    for (const DrawItem& item : box.items)
        if (const auto* r = std::get_if<TextRun>(&item); r && r->text->text == text)
            out.push_back({r->top_left.x, r->top_left.y + r->text->baseline.value_or(0.93f * r->text->size),
                           r->text->size, r->text->family});
    return out;
}
// For texts that should occur once. The count check does not stop the test, so an absent text
// yields NaN positions, and every later comparison with them fails too instead of reading the
// front of an empty vector.
Placed run_of(const FormulaBox& box, std::string_view text) {
    auto runs = runs_of(box, text);
    EXPECT_EQ(runs.size(), 1u) << text;
    return runs.empty() ? Placed{NAN, NAN, NAN, ""} : runs.front();
}
// Copies the shapes of one type in drawing order, so an index into the result follows the order in
// which the layout added them.
template <class T>
std::vector<T> items_of(const FormulaBox& box) {
    std::vector<T> out;
    for (const DrawItem& item : box.items)
        if (const auto* it = std::get_if<T>(&item)) out.push_back(*it);
    return out;
}

// Absorbs float rounding only; the expected values are exact sums of the rules.
constexpr float kTol = 1e-3f;

// ---------------------------------------------------------------- text runs and boxes

TEST(TextRun, HeightComesFromLetterClasses) {
    struct Row {
        const char* text;
        float ascent, descent;  // in units of the size
    };
    // The tallest and deepest letter decide for a whole run: "ab" gets 0.74 from its b. At size 20
    // the bracket gives 14.8 above and 4.4 below the baseline. An empty text still has the height
    // of an x.
    const Row rows[] = {
        {"", 0.54f, 0.02f},  {"x", 0.54f, 0.02f}, {"y", 0.54f, 0.22f}, {"A", 0.74f, 0.02f},
        {"7", 0.74f, 0.02f}, {"β", 0.54f, 0.22f}, {"ℓ", 0.74f, 0.02f}, {"Ω", 0.74f, 0.02f},
        {"(", 0.74f, 0.22f}, {"∫", 0.74f, 0.22f}, {"ab", 0.74f, 0.02f}, {",", 0.54f, 0.22f},
    };
    for (const Row& r : rows) {
        const FormulaBox box = layout_text_run(kShaper, r.text, "math", 20.0f, kInk);
        EXPECT_NEAR(box.ascent, r.ascent * 20.0f, kTol) << r.text;
        EXPECT_NEAR(box.descent, r.descent * 20.0f, kTol) << r.text;
        // The flag stays off even for "x", because it is set for identifier nodes and not by the
        // text run.
        EXPECT_FALSE(box.single_letter);
    }
    EXPECT_EQ(layout_text_run(kShaper, "", "math", 20.0f, kInk).width, 0.0f);
}

TEST(TextRun, PutsTheGlyphBaselineOnTheOrigin) {
    const FormulaBox box = layout_text_run(kShaper, "x", "math", 20.0f, kInk);
    ASSERT_EQ(box.items.size(), 1u);
    // The fake baseline lies 0.8 * 20 = 16 below the top, so the top has to be at -16.
    EXPECT_NEAR(std::get<TextRun>(box.items[0]).top_left.y, -16.0f, kTol);
    // Without a glyph the baseline is taken as 0.93 of the size.
    const FormulaBox empty = layout_text_run(kShaper, "", "math", 20.0f, kInk);
    EXPECT_NEAR(std::get<TextRun>(empty.items[0]).top_left.y, -18.6f, kTol);
}

TEST(Dispatch, PicksTheFamilyAndColourByTag) {
    // Differs from the ink, so that a prose text drawn in the wrong colour shows up.
    const Colour prose{200, 0, 0, 255};
    const FormulaContext ctx{kShaper, kInk, prose};
    struct Row {
        const char* tree;
        const char* family;
        float size;
    };
    // Only the prose text changes its size: 0.94 * 21 = 19.74.
    const Row rows[] = {{R"(["i","v"])", "math-it", 21.0f}, {R"(["k","M"])", "math-bf", 21.0f},
                        {R"(["n","2"])", "math", 21.0f},    {R"(["o","="])", "math", 21.0f},
                        {R"(["p",","])", "math", 21.0f},    {R"(["r","cos"])", "math", 21.0f},
                        {R"(["t","if"])", "prose", 0.94f * 21.0f}};
    for (const Row& r : rows) {
        const FormulaBox box = layout_node(ctx, parse_tree(r.tree), {21.0f, 21.0f, true});
        ASSERT_EQ(box.items.size(), 1u) << r.tree;
        // The reference points into a text kept alive by the box, so the box must outlive it.
        const ShapedText& t = *std::get<TextRun>(box.items[0]).text;
        EXPECT_EQ(t.family, r.family) << r.tree;
        EXPECT_NEAR(t.size, r.size, kTol) << r.tree;
        EXPECT_EQ(t.colour, std::string(r.family) == "prose" ? prose : kInk) << r.tree;
    }
}

TEST(Dispatch, SingleLetterOnlyForOneScalarIdentifiers) {
    EXPECT_TRUE(lay(R"(["i","v"])").single_letter);
    // Two bytes in UTF-8 but one scalar, which tells a scalar count from a byte count.
    EXPECT_TRUE(lay(R"(["i","ω"])").single_letter);
    EXPECT_FALSE(lay(R"(["i","vo"])").single_letter);
    EXPECT_FALSE(lay(R"(["n","1"])").single_letter);
    // A row around one letter does not inherit the flag, so wrapping an identifier changes how
    // scripts and accents treat it.
    EXPECT_FALSE(lay(R"(["g",[["i","v"]]])").single_letter);
}

TEST(Dispatch, NonNodesAndUnknownTagsAreEmpty) {
    // Four ways to miss: no array, an array without a tag, a tag nobody knows, and a first element
    // that is not a string. The layout answers with an empty box instead of an error; typeset_with
    // is the one that reports.
    for (const char* tree : {R"(5)", R"([])", R"(["zz",1])", R"([1,"a"])"}) {
        const FormulaBox box = lay(tree);
        EXPECT_TRUE(box.items.empty()) << tree;
        EXPECT_EQ(box.width, 0.0f) << tree;
    }
}

TEST(Spaces, AreEmOfTheSize) {
    EXPECT_NEAR(lay(R"(["s",1])").width, 21.0f, kTol);
    EXPECT_NEAR(lay(R"(["s",0.17])").width, 3.57f, kTol);
    const FormulaBox s = lay(R"(["s",1])");
    // A space has width only, so it cannot raise the height of a row.
    EXPECT_EQ(s.ascent, 0.0f);
    EXPECT_EQ(s.descent, 0.0f);
}

// A NaN height from one child must not spread to the parent, since a plain comparison in the wrong
// order could keep it.
TEST(PlaceBox, IgnoresANaNCandidate) {
    FormulaBox parent;
    parent.ascent = 3.0f;
    parent.descent = 2.0f;
    FormulaBox child;
    child.ascent = NAN;
    child.descent = 1.0f;
    child.items.emplace_back(Dot{{1.0f, 1.0f}, 0.5f});
    // Moves the child 2 right and 4 down: its descent reaches 1 + 4 = 5, more than the parent's 2,
    // and the dot goes from (1, 1) to (3, 5). The ascent candidate is NaN, so the parent keeps 3.
    place_box(parent, std::move(child), 2.0f, 4.0f);
    EXPECT_EQ(parent.ascent, 3.0f);
    EXPECT_EQ(parent.descent, 5.0f);
    EXPECT_EQ(std::get<Dot>(parent.items[0]).centre, (Point{3.0f, 5.0f}));
    EXPECT_EQ(parent.width, 0.0f);  // every construction sets its own width
}

// ---------------------------------------------------------------- rows

TEST(Row, EmptyRowIsEmpty) {
    const FormulaBox box = lay(R"(["g",[]])");
    EXPECT_EQ(box.width, 0.0f);
    EXPECT_EQ(box.ascent, 0.0f);
    EXPECT_EQ(box.descent, 0.0f);
}

// Where the operator and the next child land; the gaps follow from them.
struct OperatorCase {
    const char* tree;
    const char* op;
    float gap_before, gap_after;  // points, at size 21
    const char* note;
};

TEST(Row, SpacesOperatorsByContext) {
    const float L = 21.0f;
    // An operator gets 0.22 of the size on both sides when infix (4.62 at 21) and 0.28 as a
    // relation or word (5.88), but nothing when it acts as a sign. Trees that contain a closing
    // bracket before a quote need the longer raw string delimiter, since the plain one would end
    // there.
    const OperatorCase cases[] = {
        {R"(["g",[["o","−"],["i","x"]]])", "−", 0.0f, 0.0f, "a minus at the start is a sign"},
        {R"j(["g",[["r","("],["o","−"],["i","x"],["r",")"]]])j", "−", 0.0f, 0.0f, "after an opening bracket too"},
        {R"(["g",[["i","a"],["o","−"],["i","b"]]])", "−", 4.62f, 4.62f, "between atoms it is infix"},
        {R"(["g",[["o","="],["n","1"]]])", "=", 0.28f * L, 0.28f * L, "relations are spaced everywhere"},
        {R"j(["g",[["r",")"],["o","+"],["n","1"]]])j", "+", 0.22f * L, 0.22f * L, "after a closing bracket, infix"},
        {R"(["g",[["p",","],["o","−"],["n","1"]]])", "−", 0.0f, 0.0f, "after punctuation, a sign"},
        {R"(["g",[["i","a"],["o","mod"],["i","b"]]])", "mod", 0.28f * L, 0.28f * L, "a word operator"},
    };
    for (const OperatorCase& c : cases) {
        const FormulaBox box = lay(c.tree);
        const Placed op = run_of(box, c.op);
        // The child before the operator ends at x0; the one after starts at x1.
        const vo::Json tree = parse_tree(c.tree);
        const auto& kids = tree.as_array()[1].as_array();
        // Has no bound, so every case must contain its operator as a direct child of the row, with
        // another child after it.
        std::size_t at = 0;
        while (text_arg(kids[at], 1) != c.op) ++at;
        float x0 = 0.0f;
        if (at > 0) {
            const std::string before(text_arg(kids[at - 1], 1));
            const Placed p = runs_of(box, before).front();
            x0 = p.x + 0.5f * p.size * static_cast<float>(scalar_count(before));
            // The thin space after a comma belongs to the comma and must not count as operator
            // gap. The comma ends at 10.5 + 3.57 = 14.07, which is where the minus starts.
            if (tag_of(kids[at - 1]) == "p") x0 += 0.17f * L;
        }
        const Placed next = run_of(box, text_arg(kids[at + 1], 1));
        const float op_end = op.x + 0.5f * L * static_cast<float>(scalar_count(c.op));
        EXPECT_NEAR(op.x - x0, c.gap_before, kTol) << c.note;
        EXPECT_NEAR(next.x - op_end, c.gap_after, kTol) << c.note;
    }
}

TEST(Row, ReducesOperatorGapsInScripts) {
    // Inside a superscript the row is at 14.91 points, below the base size: 0.6 of the gap.
    const FormulaBox box = lay(R"(["^",["n","e"],["g",[["i","a"],["o","−"],["i","b"]]]])");
    const Placed a = run_of(box, "a"), minus = run_of(box, "−");
    EXPECT_NEAR(a.size, 14.91f, kTol);
    // The gap shrinks twice, with the size and by the factor 0.6: 0.132 * 14.91 is about 1.97,
    // against 4.62 in the main row.
    EXPECT_NEAR(minus.x - (a.x + 0.5f * a.size), 0.6f * 0.22f * 14.91f, kTol);
}

TEST(Row, SpacesFunctionWordsFromAtoms) {
    const float L = 21.0f, w = 0.5f * L;
    {
        const FormulaBox box = lay(R"(["g",[["i","x"],["r","sin"],["i","y"]]])");
        // 10.5 for the x and 4.2 of gap put "sin" at 14.7. It is 31.5 wide, and another 4.2 puts y
        // at 50.4.
        EXPECT_NEAR(run_of(box, "sin").x, w + 0.2f * L, kTol);
        EXPECT_NEAR(run_of(box, "y").x, w + 0.2f * L + 3 * w + 0.2f * L, kTol);
    }
    {  // an opening bracket is no atom: no gap before
        const FormulaBox box = lay(R"(["g",[["r","("],["r","sin"]]])");
        EXPECT_NEAR(run_of(box, "sin").x, w, kTol);
    }
    {  // no gap after when an operator follows (it brings its own)
        const FormulaBox box = lay(R"(["g",[["r","cos"],["o","="]]])");
        // Only the relation's own 5.88 separates them, giving 37.38; adding the word's 4.2 as well
        // would space them twice.
        EXPECT_NEAR(run_of(box, "=").x, 3 * w + 0.28f * L, kTol);
    }
    {  // a digit makes it no word
        const FormulaBox box = lay(R"(["g",[["i","x"],["r","atan2"]]])");
        EXPECT_NEAR(run_of(box, "atan2").x, w, kTol);
    }
}

TEST(Row, PunctuationIsFollowedByAThinSpace) {
    const FormulaBox box = lay(R"(["g",[["i","a"],["p",","],["i","b"]]])", 21.0f, false);
    // Two characters of 10.5 and a space of 3.57 give 24.57. Text style is used here, so the space
    // does not depend on display style.
    EXPECT_NEAR(run_of(box, "b").x, 2 * 10.5f + 0.17f * 21.0f, kTol);
}

TEST(Row, SkipsChildrenThatAreNotNodes) {
    const FormulaBox box = lay(R"(["g",[["o","−"],5,["i","x"]]])");
    EXPECT_NEAR(run_of(box, "x").x, 10.5f, kTol);  // still a sign: prev stays "o"
}

// ---------------------------------------------------------------- scripts

TEST(Scripts, PrimeSitsBesideTheBase) {
    const float F = 21.0f;
    {
        const FormulaBox box = lay(R"(["^",["i","f"],["r","′"]])");
        const Placed p = run_of(box, "′");
        // After a single identifier letter the prime keeps 0.17 of the size as distance, 3.57
        // here; after a digit, below, only 0.04.
        EXPECT_NEAR(p.x, 0.5f * F + 0.17f * F, kTol);
        // The prime is raised by just 1.26 and drawn at 0.92 of the size. It is not treated as an
        // ordinary superscript, which would be at 14.91 and raised by 8.82.
        EXPECT_NEAR(p.baseline, -0.06f * F, kTol);
        EXPECT_NEAR(p.size, 0.92f * F, kTol);
        EXPECT_NEAR(box.width, 0.5f * F + 0.17f * F + 0.5f * 0.92f * F, kTol);
        // The result is a compound, even though its base alone would carry the flag.
        EXPECT_FALSE(box.single_letter);
    }
    {
        const FormulaBox box = lay(R"(["^",["n","2"],["r","′"]])");
        EXPECT_NEAR(run_of(box, "′").x, 0.5f * F + 0.04f * F, kTol);
    }
    {  // prime first, then the subscript after it, with the upright kern
        // The arguments are base, subscript, superscript, yet the prime is placed first and pushes
        // the subscript right: it ends at 23.73 and n starts at 24.15.
        const FormulaBox box = lay(R"(["^_",["i","k"],["g",[["i","n"]]],["r","′"]])");
        const float after_prime = 0.5f * F + 0.17f * F + 0.5f * 0.92f * F;
        EXPECT_NEAR(run_of(box, "n").x, after_prime + 0.02f * F, kTol);
    }
    {  // a row starting with a prime: the rest of it is the superscript
        // The prime is taken off the row, and what remains is set as a normal superscript behind
        // it.
        const FormulaBox box = lay(R"(["^",["i","x"],["g",[["r","′"],["n","2"]]]])");
        const float after_prime = 0.5f * F + 0.17f * F + 0.5f * 0.92f * F;
        EXPECT_NEAR(run_of(box, "2").x, after_prime + 0.02f * F, kTol);
    }
}

TEST(Scripts, ShiftsFollowTheBaseAndScripts) {
    const float F = 21.0f, s = 14.91f;
    const FormulaBox box = lay(R"(["^",["i","x"],["n","2"]])");
    // The candidates for the raise are 8.82, 5.04 and about 5.55 points, so the fixed minimum of
    // 0.42 wins for a base as low as x.
    const Placed two = run_of(box, "2");
    // u = max(0.42 F, 0.54 F - 0.3 F, 0.02 s + 0.25 F) = 0.42 F; italic kern 0.06 F
    EXPECT_NEAR(two.baseline, -0.42f * F, kTol);
    EXPECT_NEAR(two.x, 0.5f * F + 0.06f * F, kTol);
    // Base 10.5, kern 1.26, script 7.455 and a trailing space of 0.84 add up to 20.055.
    EXPECT_NEAR(box.width, 0.5f * F + 0.06f * F + 0.5f * s + 0.04f * F, kTol);

    const FormulaBox sub = lay(R"(["_",["i","V"],["i","L"]])");
    // d = max(0.18 F, 0.02 F + 0.06 F, 0.74 s - 0.55 F) = 0.18 F
    EXPECT_NEAR(run_of(sub, "L").baseline, 0.18f * F, kTol);
    // A subscript has the small kern of 0.02 even behind an italic letter, where a superscript
    // gets 0.06.
    EXPECT_NEAR(run_of(sub, "L").x, 0.5f * F + 0.02f * F, kTol);
}

TEST(Scripts, BothScriptsKeepTheirClearance) {
    const float F = 21.0f, s = 14.91f;
    const FormulaBox box = lay(R"(["^_",["i","x"],["i","A"],["i","B"]])");
    const float u = 0.42f * F;
    float d = std::fmax(0.18f * F, 0.74f * s - 0.55f * F);
    // With both scripts present the subscript drops by at least 0.25 of the size, more than the
    // 0.18 it needs alone.
    d = std::fmax(d, 0.25f * F);
    // The distance from the bottom of the upper script to the top of the lower one. Here it is
    // 8.52 - 5.78 = 2.74, just over the required 2.52, so the drop stays at 5.25.
    const float clearance = (u - 0.02f * s) - (0.74f * s - d);
    if (clearance < 0.12f * F) d += 0.12f * F - clearance;
    EXPECT_NEAR(run_of(box, "B").baseline, -u, kTol);
    EXPECT_NEAR(run_of(box, "A").baseline, d, kTol);
}

TEST(Scripts, AroundALargeOperatorBecomeItsLimits) {
    // The node's own limit x is not drawn; k is the lower limit.
    const FormulaBox box = lay(R"(["_",["L","∑",["i","x"],null],["i","k"]])");
    EXPECT_TRUE(runs_of(box, "x").empty());
    EXPECT_EQ(runs_of(box, "k").size(), 1u);
    EXPECT_EQ(runs_of(box, "∑").size(), 1u);
}

// ---------------------------------------------------------------- fractions and roots

TEST(Fraction, BarCanBeSuppressedByTheIntegerZero) {
    const FormulaBox with = lay(R"(["f",["n","1"],["n","2"]])");
    const FormulaBox without = lay(R"(["f",["n","1"],["n","2"],0])");
    EXPECT_EQ(items_of<FilledRect>(with).size(), 1u);
    EXPECT_TRUE(items_of<FilledRect>(without).empty());
    // Leaving out the bar removes only the drawing; its thickness still counts in the positions,
    // so both forms line up.
    EXPECT_EQ(with.width, without.width);
    EXPECT_EQ(run_of(with, "1").baseline, run_of(without, "1").baseline);
    // The parsed value decides: a negative integer zero still suppresses the bar, while a floating
    // zero or a string keeps it.
    EXPECT_TRUE(items_of<FilledRect>(lay(R"(["f",["n","1"],["n","2"],-0])")).empty());
    EXPECT_EQ(items_of<FilledRect>(lay(R"(["f",["n","1"],["n","2"],0.0])")).size(), 1u);
    EXPECT_EQ(items_of<FilledRect>(lay(R"(["f",["n","1"],["n","2"],"0"])")).size(), 1u);
}

TEST(Fraction, PlacesNumeratorAndDenominatorAroundTheAxis) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"(["f",["n","1"],["n","2"]])");  // display: children at F
    // The axis a lies 6.3 above the baseline. The bar is 1.155 thick, just above its floor of one
    // point, and is centred on the axis.
    const float t = std::fmax(0.055f * F, 1.0f), gap = 0.16f * F, a = 0.3f * F;
    // The last term is the digit's descent: 6.3 + 0.5775 + 3.36 + 0.42 puts the upper baseline at
    // -10.6575. Below, the digit's ascent of 0.74 is added instead, giving 13.1775.
    EXPECT_NEAR(run_of(box, "1").baseline, -(a + t / 2 + gap + 0.02f * F), kTol);
    EXPECT_NEAR(run_of(box, "2").baseline, t / 2 - a + gap + 0.74f * F, kTol);
    EXPECT_NEAR(box.width, 0.5f * F + 2 * 0.12f * F, kTol);
    const FilledRect bar = items_of<FilledRect>(box).front();
    // The bar reaches half way into the side pad of 2.52 and so overhangs the wider child by 1.26
    // at each end.
    EXPECT_NEAR(bar.min.x, 0.06f * F, kTol);
    EXPECT_NEAR(bar.max.x, box.width - 0.06f * F, kTol);
    // In text style the children shrink.
    EXPECT_NEAR(run_of(lay(R"(["f",["n","1"],["n","2"]])", 21.0f, false), "1").size, 14.91f, kTol);
}

TEST(Root, SignStrokeAndRadicand) {
    const FormulaBox box = lay(R"(["q",["i","x"]])");
    const auto lines = items_of<Polyline>(box);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].width, 1.26f, kTol);
    ASSERT_EQ(lines[0].points.size(), 5u);
    EXPECT_NEAR(lines[0].points[3].x, 13.02f, kTol);  // the sign is 0.62 F wide
    // The sign ends at 0.62 * 21 = 13.02 and the radicand starts 1.05 after it. The total width,
    // 26.88, leaves room behind the radicand as well.
    EXPECT_NEAR(run_of(box, "x").x, 14.07f, kTol);
    EXPECT_NEAR(box.width, 13.02f + 10.5f + 0.16f * 21.0f, kTol);
}

TEST(Root, IndexSitsOverTheUpstroke) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"(["q",["i","x"],["n","3"]])");
    // The index is shrunk twice, 0.71 * 14.91 = 10.586, which is just over the floor of 10.5.
    const float index_size = std::fmax(0.71f * 14.91f, 10.5f);
    EXPECT_NEAR(run_of(box, "3").size, index_size, kTol);
    // The index may use 0.35 of the sign's width, 4.557, before it pushes the sign right. Half of
    // 10.586 is 5.293, so the sign starts at about 0.736; a narrower index would leave it at 0.
    const float x0 = std::fmax(0.0f, 0.5f * index_size - 0.35f * 0.62f * F);
    EXPECT_NEAR(items_of<Polyline>(box)[0].points[0].x, x0, kTol);
}

// ---------------------------------------------------------------- large operators

TEST(LargeOperator, SumInDisplayStacksItsLimits) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"(["L","∑",["g",[["i","k"]]],null])");
    const Placed sum = run_of(box, "∑"), k = run_of(box, "k");
    EXPECT_NEAR(sum.size, 30.45f, kTol);
    // A and Dn are 0.77 and 0.25 of the glyph size 30.45. The shift brings the middle of that box
    // to the axis 6.3 above the baseline: -6.3 + 15.834 / 2 = 1.617.
    const float A = 23.4465f, Dn = 7.6125f, dy = -0.3f * F + (A - Dn) / 2;
    EXPECT_NEAR(dy, 1.617f, 1e-3f);  // the glyph moves down
    EXPECT_NEAR(sum.baseline, dy, kTol);
    EXPECT_NEAR(k.size, 14.91f, kTol);
    // centred 0.12 F below the operator box
    EXPECT_NEAR(k.baseline, (Dn + dy) + 2.52f + 0.74f * 14.91f, 1e-3f);  // k is a tall letter
    const float W = 0.5f * 30.45f;
    // The glyph is wider than the limit, 15.225 against 7.455, so the limit is centred under it at
    // 3.885.
    EXPECT_NEAR(k.x, (W - 0.5f * 14.91f) / 2, kTol);
    EXPECT_NEAR(box.width, W + 0.1f * F, kTol);
}

TEST(LargeOperator, SumInTextStyleTakesSideLimits) {
    const float F = 21.0f;
    // Same tree as in the display test; only the style differs. The glyph grows by 1.1 instead of
    // 1.45 and the limit moves to its side.
    const FormulaBox box = lay(R"(["L","∑",["g",[["i","k"]]],null])", F, false);
    const Placed sum = run_of(box, "∑"), k = run_of(box, "k");
    EXPECT_NEAR(sum.size, 23.1f, kTol);
    EXPECT_NEAR(k.x, 0.5f * 23.1f, kTol);  // right of the glyph, no kern for a sum
}

TEST(LargeOperator, IntegralLimitsAtTheSide) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"(["L","∫",["g",[["n","0"]]],["g",[["i","T"]]]])");
    EXPECT_NEAR(run_of(box, "∫").size, 1.75f * F, kTol);
    // The upper limit starts 3.78 further right than the lower one, even in display style, where a
    // sum would stack its limits.
    EXPECT_NEAR(run_of(box, "T").x - run_of(box, "0").x, 0.18f * F, kTol);
}

TEST(LargeOperator, WordOperatorKeepsTheSizeAndStacks) {
    const float F = 21.0f;
    // A word behaves the same in both styles, unlike a sum, which stacks its limits only in
    // display style.
    for (bool display : {true, false}) {
        const FormulaBox box = lay(R"(["L","lim",["g",[["i","s"],["o","→"],["n","0"]]],null])", F, display);
        const Placed lim = run_of(box, "lim"), s = run_of(box, "s");
        EXPECT_NEAR(lim.size, F, kTol);
        // A word stays on the baseline, as it is read as text; only symbols are centred on the
        // axis.
        EXPECT_NEAR(lim.baseline, 0.0f, kTol);
        // below the operator's descent (0.02 F), 0.12 F, then the limit's ascent (a digit: tall)
        EXPECT_NEAR(s.baseline, 0.02f * F + 0.12f * F + 0.74f * 14.91f, kTol);
    }
}

TEST(LargeOperator, WithoutLimitsOnlyTheGlyph) {
    const float F = 21.0f;
    const FormulaBox d = lay(R"(["L","∑",null,null])");
    EXPECT_EQ(d.items.size(), 1u);
    // The glyph is followed by 2.1 points of space in display style and 2.52 in text style, giving
    // 17.325 and 14.07.
    EXPECT_NEAR(d.width, 0.5f * 1.45f * F + 0.1f * F, kTol);
    const FormulaBox t = lay(R"(["L","∑",null,null])", F, false);
    EXPECT_NEAR(t.width, 0.5f * 1.1f * F + 0.12f * F, kTol);
}

// ---------------------------------------------------------------- accents

TEST(Accent, DotOverASingleLetterLeansRight) {
    const float F = 21.0f;
    const FormulaBox v = lay(R"(["a","dot",["i","v"]])");
    const auto dots = items_of<Dot>(v);
    ASSERT_EQ(dots.size(), 1u);
    // A single letter shifts its accent by 0.08 of the size, so the dot sits at 5.25 + 1.68 =
    // 6.93. The number 10 is no single letter and has it exactly in the middle.
    EXPECT_NEAR(dots[0].centre.x, 0.5f * 10.5f + 0.08f * F, kTol);
    // The accent line lies 0.1 of the size above the letter, at -13.44, and the dot's centre 1.26
    // higher, at -14.7.
    EXPECT_NEAR(dots[0].centre.y, -(0.54f * F + 0.1f * F) - 0.06f * F, kTol);
    EXPECT_NEAR(dots[0].radius, 0.055f * F, kTol);
    const FormulaBox ten = lay(R"(["a","dot",["n","10"]])");
    EXPECT_NEAR(items_of<Dot>(ten)[0].centre.x, 10.5f, kTol);
    EXPECT_EQ(items_of<Dot>(lay(R"(["a","ddot",["i","x"]])")).size(), 2u);
    // The box reserves 0.22 of the size above the accent line, 18.06 in all, which also covers the
    // dot's upper edge at 15.855.
    EXPECT_NEAR(v.ascent, 0.54f * F + 0.1f * F + 0.22f * F, kTol);
    EXPECT_FALSE(v.single_letter);
}

TEST(Accent, OtherNamesDrawAWave) {
    // Any name without a shape of its own ends up as a wave and is not an error.
    for (const char* tree : {R"(["a","tilde",["i","x"]])", R"(["a","",["i","x"]])"}) {
        const auto lines = items_of<Polyline>(lay(tree));
        ASSERT_EQ(lines.size(), 1u) << tree;
        EXPECT_EQ(lines[0].points.size(), 13u) << tree;
        // A smaller y is higher. Point 3 of 13 is a quarter of the way along, inside the first
        // half.
        EXPECT_LT(lines[0].points[3].y, lines[0].points[0].y) << "the first half goes up";
    }
    EXPECT_EQ(items_of<FilledRect>(lay(R"(["a","bar",["i","x"]])")).size(), 1u);
    EXPECT_EQ(items_of<Polyline>(lay(R"(["a","vec",["i","x"]])")).size(), 2u);
    EXPECT_EQ(items_of<Ring>(lay(R"(["a","ring",["i","x"]])")).size(), 1u);
    EXPECT_EQ(items_of<Polyline>(lay(R"(["a","hat",["i","x"]])"))[0].points.size(), 3u);
}

TEST(Accent, HalfWidthIsClamped) {
    const float F = 21.0f;
    const auto wide = items_of<FilledRect>(lay(R"(["a","bar",["n","123456789"]])"));
    // Nine digits are 94.5 wide, but the bar stops at a half width of twice the size, 84 in all.
    EXPECT_NEAR(wide[0].max.x - wide[0].min.x, 4.0f * F, kTol);
    const auto narrow = items_of<FilledRect>(lay(R"(["a","bar",["n",""]])"));
    // A body without width still gets a visible bar, 7.56 long.
    EXPECT_NEAR(narrow[0].max.x - narrow[0].min.x, 2 * 0.18f * F, kTol);
}

// ---------------------------------------------------------------- delimiters

TEST(Delimited, ShortBodyKeepsGlyphBrackets) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"j(["d","(",")",["i","x"]])j");
    EXPECT_EQ(runs_of(box, "(").size(), 1u);
    EXPECT_TRUE(items_of<Polyline>(box).empty());
    // A glyph bracket is separated from the body by 0.84, so x starts at 11.34. Stroked brackets
    // use a wider gap of 0.1 of the size.
    EXPECT_NEAR(run_of(box, "x").x, 10.5f + 0.04f * F, kTol);
    EXPECT_NEAR(box.width, 3 * 10.5f + 2 * 0.04f * F, kTol);
}

TEST(Delimited, TallBodyGetsStrokedBrackets) {
    const float F = 21.0f;
    // The fraction rises well above what a bracket glyph covers at this size, so both brackets are
    // drawn as lines.
    const FormulaBox box = lay(R"j(["d","(",")",["f",["n","1"],["n","2"]]])j");
    EXPECT_TRUE(runs_of(box, "(").empty());
    const auto lines = items_of<Polyline>(box);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points.size(), 17u);
    EXPECT_NEAR(lines[0].width, std::fmax(0.075f * F, 1.3f), kTol);
    // bracket, gap, then the fraction's side pad
    EXPECT_NEAR(run_of(box, "1").x, 0.45f * F + 0.1f * F + 0.12f * F, kTol);
}

TEST(Delimited, EmptyTextIsASmallSpace) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"j(["d","",")",["i","x"]])j");
    EXPECT_NEAR(run_of(box, "x").x, 0.05f * F + 0.04f * F, kTol);
}

TEST(StretchyDelimiter, ShapesByText) {
    struct Row {
        const char* text;
        std::size_t lines, points;
    };
    // The point counts fix how smooth a shape is: arcs have 16 segments, braces 48, and square
    // brackets just their corners. Only the double bar needs two lines.
    const Row rows[] = {{"(", 1, 17}, {")", 1, 17}, {"[", 1, 4}, {"]", 1, 4}, {"⌈", 1, 3}, {"⌊", 1, 3},
                        {"⌉", 1, 3},  {"⌋", 1, 3},  {"{", 1, 49}, {"}", 1, 49}, {"|", 1, 2}, {"‖", 2, 2},
                        {"⟨", 1, 3},  {"⟩", 1, 3}};
    for (const Row& r : rows) {
        const FormulaBox box = stretchy_delimiter(kShaper, kInk, r.text, 30.0f, 10.0f, 20.0f);
        const auto lines = items_of<Polyline>(box);
        ASSERT_EQ(lines.size(), r.lines) << r.text;
        EXPECT_EQ(lines[0].points.size(), r.points) << r.text;
        // A stroked bracket is 0.45 of the size wide, whatever its height. The height asked for is
        // passed through unchanged, so it is compared exactly.
        EXPECT_NEAR(box.width, 9.0f, kTol) << r.text;
        EXPECT_EQ(box.ascent, 30.0f);
        EXPECT_EQ(box.descent, 10.0f);
    }
    // Anything else stays a glyph with its own metrics.
    const FormulaBox other = stretchy_delimiter(kShaper, kInk, "/", 30.0f, 10.0f, 20.0f);
    EXPECT_TRUE(items_of<Polyline>(other).empty());
    EXPECT_NEAR(other.ascent, 0.74f * 20.0f, kTol);
}

TEST(StretchyDelimiter, BraceMirrorsAndPinchesAtTheMiddle) {
    // The points are copied out here; a reference would dangle once the temporary vector is gone.
    const auto open = items_of<Polyline>(stretchy_delimiter(kShaper, kInk, "{", 20.0f, 20.0f, 20.0f))[0].points;
    const auto close = items_of<Polyline>(stretchy_delimiter(kShaper, kInk, "}", 20.0f, 20.0f, 20.0f))[0].points;
    const float w = 9.0f;
    EXPECT_NEAR(open[24].x, (0.45f - 0.37f) * w, kTol);  // the point at the middle
    EXPECT_NEAR(open[0].x, (0.45f + 0.37f) * w, kTol);   // the ends
    // Mirrored points add up to the full width, for example 0.72 + 8.28 = 9 at the middle. Both
    // braces must list their points in the same order for this to hold.
    for (std::size_t i = 0; i < open.size(); ++i) EXPECT_NEAR(open[i].x + close[i].x, w, kTol);
}

TEST(ParenArc, SeventeenPointsBulgingOutward) {
    const auto open = paren_arc_points(-10.0f, 10.0f, 10.0f, false);
    const auto close = paren_arc_points(-10.0f, 10.0f, 10.0f, true);
    ASSERT_EQ(open.size(), 17u);
    // At width 10 the ends lie at 7 and the middle, point 8 of 0 to 16, at 2.5. The closing arc
    // mirrors that to 7.5.
    EXPECT_NEAR(open[0].x, 7.0f, kTol);
    EXPECT_NEAR(open[8].x, 2.5f, kTol);
    EXPECT_NEAR(close[8].x, 7.5f, kTol);
    EXPECT_NEAR(open[16].y, 10.0f, kTol);
}

// ---------------------------------------------------------------- matrices

TEST(Matrix, ColumnVectorIsCentredOnTheAxis) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"(["m",[[["i","a"]],[["i","x"]]],"[","]","c"])");
    const auto lines = items_of<Polyline>(box);
    ASSERT_EQ(lines.size(), 2u);
    // Rows have a minimum height: the letters reach only 0.54 and 0.02 of the size, so 0.7 and 0.2
    // apply instead and rows of small letters keep an even distance.
    const float ra = 0.7f * F, rd = 0.2f * F;
    // Two rows of 18.9 and a gap of 5.88 make 43.68. Half of that above the axis puts the top at
    // 28.14, so the baselines are -13.44 and 11.34.
    const float H = 2 * (ra + rd) + 0.28f * F, T = 0.3f * F + H / 2;
    EXPECT_NEAR(run_of(box, "a").baseline, -T + ra, kTol);
    EXPECT_NEAR(run_of(box, "x").baseline, -T + ra + ra + rd + 0.28f * F, kTol);
    EXPECT_NEAR(run_of(box, "a").x, 0.45f * F + 0.18f * F, kTol);
    EXPECT_NEAR(box.width, 2 * 0.45f * F + 2 * 0.18f * F + 10.5f, kTol);
    // The box extends 1.26 beyond the rows.
    EXPECT_NEAR(box.ascent, T + 0.06f * F, kTol);
}

TEST(Matrix, WithoutRowsHasOnlyItsBrackets) {
    const float F = 21.0f;
    const FormulaBox box = lay(R"j(["m",[],"(",")"])j");
    EXPECT_NEAR(box.width, 2 * 0.45f * F + 2 * 0.18f * F, kTol);
    // With no rows the height is 0 and only the axis, 6.3, and the 1.26 margin remain.
    EXPECT_NEAR(box.ascent, 0.3f * F + 0.06f * F, kTol);
    EXPECT_EQ(items_of<Polyline>(box).size(), 2u);
}

TEST(Matrix, AlignmentSetsTheColumnGaps) {
    const float F = 21.0f, w = 10.5f;
    struct Row {
        const char* align;
        float second, third;  // x of the cells of columns 1 and 2
    };
    // With "c" the columns are 0.8 of the size apart, so the cells start at 27.3 and 54.6.
    const Row rows[] = {{"rl", w + F, w + F + w + 0.0f}, {"l", w + F, 2 * (w + F)}, {"c", w + 0.8f * F, 2 * (w + 0.8f * F)}};
    for (const Row& r : rows) {
        const std::string tree =
            std::string(R"(["m",[[["i","a"],["i","b"],["i","c"]]],"","",")") + r.align + "\"]";
        const FormulaBox box = lay(tree);
        EXPECT_NEAR(run_of(box, "a").x, 0.0f, kTol) << r.align;
        EXPECT_NEAR(run_of(box, "b").x, r.second, kTol) << r.align;
        EXPECT_NEAR(run_of(box, "c").x, r.third, kTol) << r.align;
    }
}

TEST(Matrix, RightLeftAlignsPairs) {
    const FormulaBox box = lay(R"(["m",[[["i","ab"],["i","c"]],[["i","d"],["i","ef"]]],"","","rl"])");
    EXPECT_NEAR(run_of(box, "d").x, 10.5f, 1e-3f);            // right in a 21-wide column
    EXPECT_NEAR(run_of(box, "c").x, run_of(box, "ef").x, kTol);  // both left in theirs
}

// ---------------------------------------------------------------- entry points

TEST(Typeset, ReportsEmptyResults) {
    const auto empty = typeset_with(kShaper, parse_tree(R"(["g",[]])"), 21.0f);
    ASSERT_FALSE(empty.has_value());
    // The message gives width, ascent and descent, in this order.
    EXPECT_EQ(empty.error(), "empty or not finite: 0 x 0+0");
    const auto space = typeset_with(kShaper, parse_tree(R"(["s",1])"), 21.0f);
    // Width alone is enough to pass: a space has no height, yet it is a valid result.
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->width, 21.0f);
    EXPECT_EQ(space->ascent, 0.0f);
    EXPECT_EQ(space->descent, 0.0f);
    EXPECT_TRUE(typeset_with(kShaper, parse_tree(R"(["i","P"])"), 21.0f).has_value());
    // A known tag with too few arguments is reported as unknown. The count in the message leaves
    // out the tag itself.
    const auto bad = typeset_with(kShaper, parse_tree(R"(["^",["i","V"]])"), 21.0f);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "unknown node ^ with 1 arguments");
}

// A row of n one-letter identifiers, 10.5 wide each at 21, with wide spaces where asked.
std::string row_of(const std::vector<std::string>& children) {
    std::string s = R"(["g",[)";
    for (std::size_t i = 0; i < children.size(); ++i) s += (i ? "," : "") + children[i];
    return s + "]]";
}

TEST(FormulaBlock, NarrowFormulaIsOneLine) {
    const auto lines = formula_block_lines(kShaper, parse_tree(R"(["g",[["i","W"],["o","="],["i","L"]]])"), 600.0f, kInk);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(run_of(lines[0], "W").size, 21.0f, kTol);
}

TEST(FormulaBlock, BreaksAtWideSpaces) {
    // Two parts of 20 letters (210 points each) at 300 points: two lines at full size.
    std::vector<std::string> kids;
    for (int i = 0; i < 20; ++i) kids.push_back(R"(["i","a"])");
    kids.push_back(R"(["s",1.0])");
    for (int i = 0; i < 20; ++i) kids.push_back(R"(["i","b"])");
    const auto lines = formula_block_lines(kShaper, parse_tree(row_of(kids)), 300.0f, kInk);
    ASSERT_EQ(lines.size(), 2u);
    // The width is that of the letters alone, so the space at the break is dropped and not left
    // hanging at the end of the line.
    EXPECT_NEAR(lines[0].width, 210.0f, kTol);
    EXPECT_EQ(runs_of(lines[0], "b").size(), 0u);
    EXPECT_EQ(runs_of(lines[1], "b").size(), 20u);
}

TEST(FormulaBlock, JoinsPartsThatFitWithAnEmSpace) {
    // Parts of 50, 50 and 250 points at 200: the first two share a line.
    std::vector<std::string> kids;
    // Adds n copies of one letter, which makes a part n * 10.5 wide at full size.
    auto letters = [&](int n, const char* t) {
        for (int i = 0; i < n; ++i) kids.push_back(std::string(R"(["i",")") + t + "\"]");
    };
    letters(5, "a");  // 52.5
    kids.push_back(R"(["s",1])");
    letters(5, "b");
    kids.push_back(R"(["s",2])");
    letters(25, "c");  // 262.5: too wide alone, shrunk
    const auto lines = formula_block_lines(kShaper, parse_tree(row_of(kids)), 200.0f, kInk);
    // The first two parts need 52.5 + 21 + 52.5 = 126 of 200 points. The third does not fit behind
    // them and gets a line of its own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].width, 52.5f + 21.0f + 52.5f, kTol);
    EXPECT_NEAR(runs_of(lines[0], "b").front().x - 52.5f, 21.0f, kTol) << "one em between parts";
    // 200 / 262.5 is about 0.762, above the floor of 0.7, so the letters come out at 16 points.
    // Shrinking is decided line by line.
    const float shrunk = 21.0f * std::fmax(200.0f / 262.5f, 0.7f);
    EXPECT_NEAR(runs_of(lines[1], "c").front().size, shrunk, kTol);
}

TEST(FormulaBlock, ShrinksNoFurtherThanSevenTenths) {
    // One part 420 points wide at 100: drawn at 14.7 and left to the clip.
    std::vector<std::string> kids;
    for (int i = 0; i < 40; ++i) kids.push_back(R"(["i","a"])");
    const auto lines = formula_block_lines(kShaper, parse_tree(row_of(kids)), 100.0f, kInk);
    ASSERT_EQ(lines.size(), 1u);
    // The width alone would ask for 100 / 420, about 0.24, so the floor decides. The line is then
    // still 294 points wide.
    EXPECT_NEAR(runs_of(lines[0], "a").front().size, 14.7f, kTol);
}

TEST(FormulaBlock, AvailableWidthBelowEightyCountsAsEighty) {
    std::vector<std::string> kids;
    for (int i = 0; i < 7; ++i) kids.push_back(R"(["i","a"])");  // 73.5 wide
    // Seven letters fit into 80, so nothing shrinks. Taken literally, 10 points would push the
    // size down to the floor of 14.7.
    EXPECT_EQ(formula_block_lines(kShaper, parse_tree(row_of(kids)), 10.0f, kInk).size(), 1u);
    EXPECT_NEAR(runs_of(formula_block_lines(kShaper, parse_tree(row_of(kids)), 10.0f, kInk)[0], "a").front().size, 21.0f,
                kTol);
}

TEST(FormulaBlock, SecondWideSpaceStartsThePartAsAnOrdinarySpace) {
    std::vector<std::string> kids;
    for (int i = 0; i < 10; ++i) kids.push_back(R"(["i","a"])");
    kids.push_back(R"(["s",1])");
    kids.push_back(R"(["s",1])");
    for (int i = 0; i < 10; ++i) kids.push_back(R"(["i","b"])");
    // The break uses up one space, and the other stays at the head of the second line. That line
    // is 21 + 105 = 126 wide, and 130 points hold it without shrinking.
    const auto lines = formula_block_lines(kShaper, parse_tree(row_of(kids)), 130.0f, kInk);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(runs_of(lines[1], "b").front().x, 21.0f, kTol);
}

TEST(FormulaBlock, TreeThatIsNotARowIsOnePart) {
    const auto lines =
        formula_block_lines(kShaper, parse_tree(R"(["f",["n","1234567890123456789"],["n","2"]])"), 100.0f, kInk);
    ASSERT_EQ(lines.size(), 1u);
    // Nineteen digits and the side pads are 204.54 wide and there is no row to break, so the
    // fraction shrinks as a whole to the 0.7 floor.
    EXPECT_NEAR(run_of(lines[0], "2").size, 21.0f * 0.7f, kTol);
}

TEST(ConditionFormula, IsInTextStyleAndShrinksToThreeQuarters) {
    const vo::Json tree = parse_tree(R"(["g",[["i","R"],["o","≥"],["n","0"]]])");
    const FormulaBox box = condition_formula(kShaper, tree, 500.0f, kInk);
    // Conditions start from 15.5, not 21.
    EXPECT_NEAR(run_of(box, "R").size, 15.5f, kTol);
    std::vector<std::string> kids;
    for (int i = 0; i < 20; ++i) kids.push_back(R"(["i","a"])");  // 155 at 15.5
    const FormulaBox half = condition_formula(kShaper, parse_tree(row_of(kids)), 124.0f, kInk);
    // 124 / 155 = 0.8 is above the floor of 0.75, so the width decides: 15.5 * 0.8 = 12.4. In the
    // next call the floor does, with 11.625.
    EXPECT_NEAR(runs_of(half, "a").front().size, 12.4f, kTol);
    const FormulaBox floor = condition_formula(kShaper, parse_tree(row_of(kids)), 10.0f, kInk);
    EXPECT_NEAR(runs_of(floor, "a").front().size, 11.625f, kTol);
}

}  // namespace
}  // namespace tembro::formula
