// The typesetter's core: dispatch, text runs, rows, scripts, fractions, roots,
// and the entry points that lay a whole tree out for the page or the self-test.
//
// [SECTION] boxes and text runs
// [SECTION] rows
// [SECTION] scripts, fractions and roots
// [SECTION] dispatch
// [SECTION] entry points
#include "formula_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "formula_tree.h"

namespace tembro::formula {
namespace {

// Turns a checked formula tree into a flat list of draw items with a width, an ascent and a
// descent. layout_node picks a layout function by the node's tag; these lay out their children
// through layout_node again and merge the finished boxes with place_box, all relative to a
// baseline at y = 0. Sizes travel down in FormulaStyle, and measured boxes come back up. The entry
// points start this recursion at a chosen size, and those given an available width cut the tree or
// lay it out again smaller when it does not fit.
std::u32string scalars(std::string_view text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence itself, so the loop has no increment. Malformed bytes
        // give a negative value and become U+FFFD, so they still count as a character.
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    }
    return out;
}

bool is_tall(char32_t c) {
    static const std::u32string extra = scalars("bdfhklt()[]{}|/∑∏∫√‖⌊⌋⌈⌉ℓ∂");
    return u_isUUppercase(static_cast<UChar32>(c)) || (c >= U'0' && c <= U'9') ||
           extra.find(c) != std::u32string::npos;
}

bool has_descender(char32_t c) {
    static const std::u32string set = scalars("gjpqyβγζημξρφχψ()[]{}|/,;∫⌊⌋");
    return set.find(c) != std::u32string::npos;
}

}  // namespace

// ---------------------------------------------------------------- [SECTION] boxes and text runs

void place_box(FormulaBox& parent, FormulaBox&& child, float dx, float dy) {
    auto shift = [dx, dy](Point& p) {
        p.x += dx;
        p.y += dy;
    };
    // The child's items are already in its own coordinates, so one shift of every stored point is
    // enough, however deep the nesting; radii and stroke widths stay as they are.
    for (DrawItem& item : child.items) {
        std::visit(
            [&](auto& it) {
                using T = std::decay_t<decltype(it)>;
                if constexpr (std::is_same_v<T, TextRun>) shift(it.top_left);
                if constexpr (std::is_same_v<T, FilledRect>) shift(it.min), shift(it.max);
                if constexpr (std::is_same_v<T, Polyline>)
                    for (Point& p : it.points) shift(p);
                if constexpr (std::is_same_v<T, Dot> || std::is_same_v<T, Ring>) shift(it.centre);
            },
            item);
        parent.items.push_back(std::move(item));
    }
    // y grows down, so a positive dy lowers the child: its ascent shrinks and its descent grows. A
    // child of ascent 10 and descent 2 placed at dy = -5 asks for 15 and -3; in a fresh parent the
    // descent then stays 0.
    parent.ascent = std::fmax(parent.ascent, child.ascent - dy);
    parent.descent = std::fmax(parent.descent, child.descent + dy);
}

FormulaBox layout_text_run(const TextShaper& shaper, std::string_view text, std::string_view family, float size,
                           Colour colour) {
    std::shared_ptr<const ShapedText> shaped = shaper.shape(text, family, size, colour);
    // A text without a glyph has no baseline, so a fixed share of the size stands in for it.
    const float e = shaped->baseline.value_or(0.93f * size);
    bool tall = false, low = false;
    for (char32_t c : scalars(text)) {
        tall = tall || is_tall(c);
        low = low || has_descender(c);
    }
    FormulaBox box;
    box.width = shaped->width;
    // The height depends on letter classes alone, so it does not vary with the font. At size 20,
    // "x" gets an ascent of 10.8 and a descent of 0.4, while one tall letter anywhere raises the
    // ascent to 14.8 and one low letter the descent to 4.4.
    box.ascent = (tall ? 0.74f : 0.54f) * size;
    box.descent = (low ? 0.22f : 0.02f) * size;
    // Lifting the top by e puts the first glyph's baseline on y = 0, which every placement relies
    // on. The width is read earlier because shaped is moved away here.
    box.items.emplace_back(TextRun{std::move(shaped), Point{0.0f, -e}});
    return box;
}

// ---------------------------------------------------------------- [SECTION] rows

namespace {

bool is_infix(std::string_view t) {
    static const std::u32string set = scalars("+−·×÷±∓∩∪∖∧∨⊕⊗⊙∘∗∙⊔");
    const std::u32string s = scalars(t);
    return s.size() == 1 && set.find(s[0]) != std::u32string::npos;
}

// Two or more letters: "cos" and "ln" are words, "atan2" is not.
bool is_word(std::string_view t) {
    const std::u32string s = scalars(t);
    if (s.size() < 2) return false;
    return std::all_of(s.begin(), s.end(), [](char32_t c) {
        return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
               (c >= 0xAA && u_isUAlphabetic(static_cast<UChar32>(c)));
    });
}

// The tags that are set apart from a neighbouring word by a small gap in layout_row. Operators,
// spaces and plain "r" text are not among them.
bool is_atom_tag(std::string_view k) {
    static constexpr std::string_view atoms[] = {"^", "_", "a", "d", "f", "g", "i", "k", "n", "q", "^_"};
    return std::find(std::begin(atoms), std::end(atoms), k) != std::end(atoms);
}

// What the next child of a row sees of this one.
std::string_view kind_after(const vo::Json& child) {
    const std::string_view tag = tag_of(child);
    if (tag != "r") return tag;
    // Brackets arrive as ordinary "r" text; telling them apart lets layout_row see a sign after
    // "(" as a prefix and put a gap between ")" and a following word.
    const std::string_view t = text_arg(child, 1);
    if (t == ")" || t == "]" || t == "}") return "close";
    if (t == "(" || t == "[" || t == "{") return "open";
    return "r";
}

}  // namespace

// Places the children left to right on one baseline, with x as the pen position. Spacing depends
// on the kind of the previous child, so prev must be updated after each one that is drawn.
FormulaBox layout_row(const FormulaContext& ctx, const std::vector<vo::Json>& children, const FormulaStyle& style) {
    const float L = style.size;
    // False inside scripts, where the size has dropped to about 0.71 of the base or less; operator
    // gaps are then cut to 0.6 of their normal share.
    const bool full = L >= 0.99f * style.base || style.display;
    FormulaBox row;
    float x = 0.0f;
    std::optional<std::string_view> prev;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const vo::Json& child = children[i];
        // A skipped child leaves prev unchanged, so the spacing acts as if it were not there.
        if (!is_node(child)) continue;
        const std::string_view tag = tag_of(child);
        if (tag == "o") {
            const std::string_view t = text_arg(child, 1);
            // With nothing to its left to act on, an infix sign is a prefix, as in "(−x" or "=
            // −x", and gets no gaps.
            const bool prefix = !prev || *prev == "open" || *prev == "o" || *prev == "p" || *prev == "s";
            float factor = 0.28f;
            // At L = 20 in full size, a "+" between two terms gets 4.4 on each side and a prefix
            // "−" gets 0. An operator outside the infix set, such as "=", gets 5.6 on each side
            // even at the start of a row.
            if (is_infix(t)) factor = prefix ? 0.0f : 0.22f;
            float g = factor * L;
            if (!full) g *= 0.6f;
            x += g;
            FormulaBox op = layout_text_run(ctx.shaper, t, "math", L, ctx.main);
            const float w = op.width;
            place_box(row, std::move(op), x, 0.0f);
            x += w + g;
            prev = "o";
            continue;
        }
        const bool word = tag == "r" && is_word(text_arg(child, 1));
        // This covers the gap before a word, and the test after the box covers the gap behind it.
        // Each looks for an atom neighbour, so a word beside another word gets neither, and "cos"
        // directly before "(" stays tight.
        if (word && prev && (is_atom_tag(*prev) || *prev == "close")) x += 0.2f * L;
        FormulaBox box = layout_node(ctx, child, style);
        const float w = box.width;
        place_box(row, std::move(box), x, 0.0f);
        x += w;
        if (tag == "p") x += 0.17f * L;
        if (word && i + 1 < children.size() && is_atom_tag(tag_of(children[i + 1]))) x += 0.2f * L;
        prev = kind_after(child);
    }
    row.width = x;
    return row;
}

// ---------------------------------------------------------------- [SECTION] scripts, fractions and roots

namespace {

bool is_prime(std::string_view t) { return t == "′" || t == "″" || t == "‴"; }

// Each level shrinks to 0.71 but not below half the base: from 20 the sizes run 14.2, 10.08, then
// 10 for every deeper level.
FormulaStyle script_style(const FormulaStyle& style) {
    return {std::fmax(0.71f * style.size, 0.5f * style.base), style.base, false};
}

}  // namespace

FormulaBox layout_scripts(const FormulaContext& ctx, const vo::Json& base, const vo::Json* sub, const vo::Json* sup,
                          const FormulaStyle& style) {
    // A large operator decides for itself where its limits go, so none of the script placement
    // below applies to it.
    if (tag_of(base) == "L") return layout_large_operator(ctx, text_arg(base, 1), sub, sup, style);
    const float F = style.size;
    FormulaBox B = layout_node(ctx, base, style);
    bool italic = B.single_letter;
    // The measures are copied out before B is moved into the output box.
    const float b_ascent = B.ascent, b_descent = B.descent;
    float b_width = B.width;
    FormulaBox out;
    place_box(out, std::move(B), 0.0f, 0.0f);

    // A prime is set beside the base, and what follows it in the superscript goes after it.
    std::string_view prime;
    // Owns the shortened superscript that sup may point to, so it has to live until that
    // superscript is laid out further down.
    std::optional<vo::Json> rest;
    if (sup && tag_of(*sup) == "r" && is_prime(text_arg(*sup, 1))) {
        prime = text_arg(*sup, 1);
        sup = nullptr;
    } else if (sup && tag_of(*sup) == "g") {
        const vo::Json* kids = arg(*sup, 1);
        if (kids && kids->is_array() && !kids->as_array().empty()) {
            const vo::Json& first = kids->as_array().front();
            if (tag_of(first) == "r" && is_prime(text_arg(first, 1))) {
                prime = text_arg(first, 1);
                const std::vector<vo::Json>& all = kids->as_array();
                if (all.size() > 1) {
                    // Only the first prime is taken out: a superscript row of "′" and "2" sets the
                    // prime beside the base and leaves a row holding just "2" as the superscript.
                    rest = make_row_node(std::vector<vo::Json>(all.begin() + 1, all.end()));
                    sup = &*rest;
                } else {
                    sup = nullptr;
                }
            }
        }
    }
    if (!prime.empty()) {
        FormulaBox p = layout_text_run(ctx.shaper, prime, "math", 0.92f * F, ctx.main);
        // A single italic letter leans to the right, so its prime needs a larger gap to clear it.
        const float k = italic ? 0.17f : 0.04f;
        const float pw = p.width;
        place_box(out, std::move(p), b_width + k * F, -0.06f * F);
        // Counting the prime as part of the base makes both remaining scripts start to the right
        // of it.
        b_width = b_width + k * F + pw;
        if (!sub && !sup) {
            out.width = b_width;
            return out;
        }
        // The scripts now follow an upright prime, so the superscript no longer needs the wider
        // italic gap.
        italic = false;
    }

    const FormulaStyle ss = script_style(style);
    std::optional<FormulaBox> S, P;
    if (sub) S = layout_node(ctx, *sub, ss);
    if (sup) P = layout_node(ctx, *sup, ss);
    float u = 0.0f, d = 0.0f;
    // The superscript rises by the largest of three needs: a fixed minimum, the height of the
    // base, and keeping its own bottom at least 0.25 F above the baseline. For "x" with "2" at F =
    // 20 these are 8.4, 4.8 and about 5.3, so u is 8.4.
    if (P) u = std::fmax(std::fmax(0.42f * F, b_ascent - 0.3f * F), P->descent + 0.25f * F);
    if (S) {
        // The same idea downwards: a fixed minimum, the depth of the base, and keeping the
        // subscript's top no higher than 0.55 F above the baseline.
        d = std::fmax(std::fmax(0.18f * F, b_descent + 0.06f * F), S->ascent - 0.55f * F);
        if (P) {
            d = std::fmax(d, 0.25f * F);
            // The space between the superscript's bottom and the subscript's top, both measured up
            // from the baseline. When it is under 0.12 F only the subscript moves, down by exactly
            // what is lacking.
            const float clearance = (u - P->descent) - (S->ascent - d);
            if (clearance < 0.12f * F) d += 0.12f * F - clearance;
        }
    }
    float extent = 0.0f;
    if (P) {
        const float ks = italic ? 0.06f : 0.02f;
        // The scripts are stacked at the same left edge, so the wider one counts, not their sum.
        // The floor of 0 keeps a script of negative width from pulling in what follows.
        extent = std::fmax(0.0f, ks * F + P->width);
        place_box(out, std::move(*P), b_width + ks * F, -u);
    }
    if (S) {
        extent = std::fmax(extent, 0.02f * F + S->width);
        place_box(out, std::move(*S), b_width + 0.02f * F, d);
    }
    out.width = b_width + extent + 0.04f * F;
    return out;
}

FormulaBox layout_fraction(const FormulaContext& ctx, const vo::Json& num, const vo::Json& den, bool bar,
                           const FormulaStyle& style) {
    const float F = style.size;
    // In display style both parts keep the full size but lose the display flag, so a fraction
    // inside a fraction is set at 0.71: 20, then 14.2.
    const FormulaStyle cs{style.display ? F : std::fmax(0.71f * F, 0.5f * style.base), style.base, false};
    FormulaBox N = layout_node(ctx, num, cs);
    FormulaBox D = layout_node(ctx, den, cs);
    const float t = std::fmax(0.055f * F, 1.0f);
    const float gap = style.display ? 0.16f * F : 0.1f * F;
    const float pad = 0.12f * F;
    // The height of the bar's middle above the baseline; numerator and denominator are both placed
    // from it.
    const float a = 0.3f * F;
    const float W = std::fmax(N.width, D.width) + 2 * pad;
    FormulaBox out;
    // Works out from the bar: half its thickness, the gap, then the descent of the numerator or
    // the ascent of the denominator. In display style at F = 20, with digits in both parts, the
    // numerator's baseline lies 10.15 above the fraction's and the denominator's 12.55 below.
    // Hiding the bar does not change these positions.
    const float nx = (W - N.width) / 2, ny = -(a + t / 2 + gap + N.descent);
    const float dx = (W - D.width) / 2, dy = t / 2 - a + gap + D.ascent;
    place_box(out, std::move(N), nx, ny);
    place_box(out, std::move(D), dx, dy);
    if (bar) out.items.emplace_back(FilledRect{{0.06f * F, -a - t / 2}, {W - 0.06f * F, -a + t / 2}});
    out.width = W;
    return out;
}

FormulaBox layout_root(const FormulaContext& ctx, const vo::Json& radicand, const vo::Json* index,
                       const FormulaStyle& style) {
    const float F = style.size, K = style.base;
    FormulaBox R = layout_node(ctx, radicand, style);
    // The height of the rule over the radicand; the sign is stretched to this and to d, so it
    // grows with the content.
    const float a = R.ascent + 0.16f * F;
    const float d = R.descent + 0.04f * F;
    const float s = 0.62f * F;
    const float stroke = std::fmax(0.06f * F, 1.0f);
    FormulaBox out;
    float x0 = 0.0f;
    if (index) {
        // The index is set two script steps down, at 10.08 for F = K = 20, with the same floor of
        // half the base.
        const FormulaStyle is{std::fmax(0.71f * std::fmax(0.71f * F, 0.5f * K), 0.5f * K), K, false};
        FormulaBox I = layout_node(ctx, *index, is);
        // The index may overlap the first 0.35 of the sign's width; only what exceeds that pushes
        // the sign to the right.
        x0 = std::fmax(0.0f, I.width - 0.35f * s);
        const float iy = -(0.15f * a + 0.1f * F + I.descent);
        place_box(out, std::move(I), 0.0f, iy);
    }
    const float rw = R.width;
    // One stroke draws the whole sign: the short rise at the left, the fall to the bottom, the
    // long rise to the top, and the rule over the radicand.
    out.items.emplace_back(Polyline{{{x0, -0.3f * a},
                                  {x0 + 0.18f * s, -0.4f * a},
                                  {x0 + 0.48f * s, d},
                                  {x0 + s, -a},
                                  {x0 + s + rw + 0.1f * F, -a}},
                                 stroke});
    // Starting 0.05 F after the sign leaves the rule reaching equally far beyond both ends of the
    // radicand.
    place_box(out, std::move(R), x0 + s + 0.05f * F, 0.0f);
    out.width = x0 + s + rw + 0.16f * F;
    // Items added directly do not pass through place_box, so the sign's own height and depth must
    // be counted here.
    out.ascent = std::fmax(out.ascent, a + stroke);
    out.descent = std::fmax(out.descent, d);
    return out;
}

// ---------------------------------------------------------------- [SECTION] dispatch

namespace {

// A third argument of "f" that is the integer 0 hides the bar; 0.0 does not.
bool hides_bar(const vo::Json* third) {
    if (!third || !third->is_number()) return false;
    // The number is judged by its written text, which has to be consumed whole: "0" passes, while
    // for "0.0" parsing stops at the point and the bar stays.
    const std::string_view text = third->number_text();
    std::int64_t value = 1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value == 0;
}

// Returned by reference when an argument is missing, so it must outlive every layout call.
const vo::Json kNull;

}  // namespace

// Something that is not a node, or has an unknown tag, gives an empty box and no error; reporting
// a bad tree is left to check_formula.
FormulaBox layout_node(const FormulaContext& ctx, const vo::Json& node, const FormulaStyle& style) {
    if (!is_node(node)) return {};
    const std::string_view tag = tag_of(node);
    const float F = style.size;
    auto node_arg = [&](std::size_t i) -> const vo::Json& {
        const vo::Json* a = arg(node, i);
        return a ? *a : kNull;
    };
    // For arguments that may be left out: a JSON null counts as missing, and the callee sees a
    // null pointer.
    auto optional_arg = [&](std::size_t i) -> const vo::Json* {
        const vo::Json* a = arg(node, i);
        return a && !a->is_null() ? a : nullptr;
    };
    if (tag == "i") {
        const std::string_view t = text_arg(node, 1);
        FormulaBox box = layout_text_run(ctx.shaper, t, "math-it", F, ctx.main);
        // layout_scripts reads this to widen the gap before a prime or superscript; boxes from the
        // other tags leave it false.
        box.single_letter = scalar_count(t) == 1;
        return box;
    }
    if (tag == "k") return layout_text_run(ctx.shaper, text_arg(node, 1), "math-bf", F, ctx.main);
    if (tag == "n" || tag == "o" || tag == "p" || tag == "r")
        return layout_text_run(ctx.shaper, text_arg(node, 1), "math", F, ctx.main);
    if (tag == "t") return layout_text_run(ctx.shaper, text_arg(node, 1), "prose", 0.94f * F, ctx.prose);
    if (tag == "s") {
        FormulaBox box;
        // The argument is in ems, so a space scales with the font size; one that is not a finite
        // number takes no room.
        box.width = static_cast<float>(finite_number(node_arg(1)).value_or(0.0)) * F;
        return box;
    }
    if (tag == "g") {
        const vo::Json& kids = node_arg(1);
        static const std::vector<vo::Json> none;
        return layout_row(ctx, kids.is_array() ? kids.as_array() : none, style);
    }
    if (tag == "_") return layout_scripts(ctx, node_arg(1), &node_arg(2), nullptr, style);
    if (tag == "^") return layout_scripts(ctx, node_arg(1), nullptr, &node_arg(2), style);
    if (tag == "^_") return layout_scripts(ctx, node_arg(1), &node_arg(2), &node_arg(3), style);
    if (tag == "f") return layout_fraction(ctx, node_arg(1), node_arg(2), !hides_bar(arg(node, 3)), style);
    if (tag == "q") return layout_root(ctx, node_arg(1), arg(node, 2), style);
    if (tag == "L") return layout_large_operator(ctx, text_arg(node, 1), optional_arg(2), optional_arg(3), style);
    if (tag == "a") return layout_accent(ctx, text_arg(node, 1), node_arg(2), style);
    if (tag == "d") {
        // The body has to be laid out first, since layout_delimited takes the finished box.
        FormulaBox body = layout_node(ctx, node_arg(3), style);
        return layout_delimited(ctx.shaper, ctx.main, text_arg(node, 1), text_arg(node, 2), F, std::move(body));
    }
    if (tag == "m") {
        const vo::Json* align = arg(node, 4);
        return layout_matrix(ctx, node_arg(1), text_arg(node, 2), text_arg(node, 3), F, style.base,
                             align && align->is_string() ? std::string_view(align->as_string()) : "c");
    }
    return {};
}

// ---------------------------------------------------------------- [SECTION] entry points

FormulaBox measure_formula(const TextShaper& shaper, const vo::Json& tree, float size, Colour colour) {
    const FormulaContext ctx{shaper, colour, colour};
    // The size is also the base, so scripts stop shrinking at half of whatever size is asked for
    // here.
    return layout_node(ctx, tree, FormulaStyle{size, size, true});
}

std::expected<TypesetSize, std::string> typeset_with(const TextShaper& shaper, const vo::Json& tree, float size) {
    // The check runs before any layout because layout_node would quietly give empty boxes for what
    // it does not know.
    if (auto error = check_formula(tree)) return std::unexpected(std::move(*error));
    const Colour white{255, 255, 255, 255};
    const FormulaBox box = measure_formula(shaper, tree, size, white);
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (!(box.width > 0.0f) || !std::isfinite(box.width) || !std::isfinite(box.ascent) ||
        !std::isfinite(box.descent))
        return std::unexpected(
            fmt::format("empty or not finite: {} x {}+{}", box.width, box.ascent, box.descent));
    return TypesetSize{box.width, box.ascent, box.descent};
}

namespace {

constexpr float kBlockSize = 21.0f;

// The parts of a too wide formula: a row cut at its spaces of at least one em.
std::vector<vo::Json> block_parts(const vo::Json& tree) {
    // Only a top-level row can be cut; any other tree comes back as a single part.
    const vo::Json* kids = tag_of(tree) == "g" ? arg(tree, 1) : nullptr;
    if (!kids || !kids->is_array()) return {tree};
    std::vector<vo::Json> parts;
    std::vector<vo::Json> current;
    for (const vo::Json& child : kids->as_array()) {
        const bool wide = tag_of(child) == "s" && arg(child, 1) && finite_number(*arg(child, 1)).value_or(0.0) >= 0.99;
        // The space at a cut is dropped. One with nothing collected before it stays as content, so
        // for a, space, space, b the second part is the other space followed by b.
        if (wide && !current.empty()) {
            parts.push_back(make_row_node(std::move(current)));
            current.clear();
            continue;
        }
        current.push_back(child);
    }
    if (!current.empty()) parts.push_back(make_row_node(std::move(current)));
    return parts;
}

}  // namespace

std::vector<FormulaBox> formula_block_lines(const TextShaper& shaper, const vo::Json& tree, float available,
                                            Colour colour) {
    // The floor of 80 keeps a tiny, negative or NaN width from forcing every part onto its own
    // line and to the smallest size.
    const float avail = std::fmax(available, 80.0f);
    FormulaBox whole = measure_formula(shaper, tree, kBlockSize, colour);
    std::vector<FormulaBox> lines;
    if (whole.width <= avail) {
        lines.push_back(std::move(whole));
        return lines;
    }
    std::vector<std::vector<vo::Json>> filled;
    std::vector<vo::Json> line;
    float acc = 0.0f;
    for (vo::Json& part : block_parts(tree)) {
        const float w = measure_formula(shaper, part, kBlockSize, colour).width;
        // The extra kBlockSize is the one-em space that would join the part to the line. With 200
        // available and parts of 90, 80 and 50, the first two fit at 191 and the third, needing
        // 262, starts a new line. An empty line takes its part whatever the width.
        if (!line.empty() && avail < kBlockSize + acc + w) {
            filled.push_back(std::move(line));
            line.clear();
            acc = 0.0f;
        }
        if (!line.empty()) {
            // Puts back a space of one em where the cut removed one; at this size it is kBlockSize
            // wide, which is what acc adds.
            line.push_back(vo::Json::array({vo::Json::string("s"), vo::Json::number(std::string("1.0"))}));
            acc += kBlockSize;
        }
        line.push_back(std::move(part));
        acc += w;
    }
    // The last line is still open when the loop ends.
    filled.push_back(std::move(line));
    for (std::vector<vo::Json>& nodes : filled) {
        const vo::Json row = make_row_node(std::move(nodes));
        // Measured again as one row, because operator and word gaps depend on neighbours and the
        // sum of the parts is only an estimate.
        FormulaBox box = measure_formula(shaper, row, kBlockSize, colour);
        if (box.width > avail)
            box = measure_formula(shaper, row, kBlockSize * std::fmax(avail / box.width, 0.7f), colour);
        lines.push_back(std::move(box));
    }
    return lines;
}

FormulaBox condition_formula(const TextShaper& shaper, const vo::Json& tree, float available, Colour colour) {
    constexpr float kSize = 15.5f;
    const float avail = std::fmax(available, 80.0f);
    const FormulaContext ctx{shaper, colour, colour};
    // Not in display style, so fractions here have smaller parts and take less height.
    FormulaBox box = layout_node(ctx, tree, FormulaStyle{kSize, kSize, false});
    if (box.width > avail) {
        // A box 250 wide with 200 available gives 12.4 points; the floor is 0.75 of 15.5. The tree
        // is laid out afresh because a finished box has its positions fixed.
        const float c = std::fmax(kSize * avail / box.width, 11.625f);
        box = layout_node(ctx, tree, FormulaStyle{c, c, false});
    }
    return box;
}

}  // namespace tembro::formula
