// The typesetter's second half: large operators with their limits, accents,
// delimiters (stretched ones drawn as strokes) and matrices.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "formula_layout.h"
#include "formula_tree.h"

namespace tembro::formula {

// The limits are laid out first, then the operator, and the two are joined in one of two ways:
// stacked above and below, or set at the right-hand side. A null limit is left out and takes no
// room. Offsets are measured from the baseline with y growing downwards, so a negative dy raises a
// box.
FormulaBox layout_large_operator(const FormulaContext& ctx, std::string_view op, const vo::Json* lower,
                                 const vo::Json* upper, const FormulaStyle& style) {
    const float F = style.size, K = style.base;
    // Limits shrink to 0.71 of the size but not below half the base size. With a base of 20, a
    // size of 20 gives 14.2, and a size of 10 gives 10 rather than 7.1.
    const FormulaStyle ls{std::fmax(0.71f * F, 0.5f * K), K, false};
    std::optional<FormulaBox> Lo, U;
    if (lower) Lo = layout_node(ctx, *lower, ls);
    if (upper) U = layout_node(ctx, *upper, ls);
    const bool integral = op == "∫" || op == "∬" || op == "∭" || op == "∮" || op == "∯";

    FormulaBox O;
    bool stacked = true;
    // Counted in scalars, not bytes: "∑" is three bytes long but still goes to the glyph branch. A
    // name such as "lim" stays at the text size and keeps its limits stacked outside display style
    // too.
    if (scalar_count(op) >= 2) {
        O = layout_text_run(ctx.shaper, op, "math", F, ctx.main);
    } else {
        float c = 1.1f;
        if (style.display)
            c = integral ? 1.75f : 1.45f;
        else if (integral)
            c = 1.25f;
        FormulaBox glyph = layout_text_run(ctx.shaper, op, "math", c * F, ctx.main);
        // The glyph's own height is replaced, and it is centred on the axis 0.3 F up.
        const float A = (integral ? 0.93f : 0.77f) * c * F;
        const float Dn = (integral ? 0.26f : 0.25f) * c * F;
        // At F 20 in display style a sum has c 1.45, so A is 22.33, Dn is 7.25 and dy is 1.54. The
        // ascent becomes 20.79 and the descent 8.79, whose midpoint lies 6 above the baseline,
        // which is 0.3 F.
        const float dy = -0.3f * F + (A - Dn) / 2;
        const float gw = glyph.width;
        place_box(O, std::move(glyph), 0.0f, dy);
        // Set after place_box, so that these figures stand whatever placing the glyph did to the
        // box. The width was read beforehand because the glyph has been moved from by now.
        O.width = gw;
        O.ascent = A - dy;
        O.descent = Dn + dy;
        stacked = style.display && !integral;
    }

    FormulaBox out;
    const float ow = O.width, oa = O.ascent, od = O.descent;
    if (stacked) {
        // The widest of the three parts sets the column and each part is centred in it: an
        // operator 10 wide with a limit 30 wide starts at x 10.
        float W = ow;
        if (Lo) W = std::fmax(W, Lo->width);
        if (U) W = std::fmax(W, U->width);
        place_box(out, std::move(O), (W - ow) / 2, 0.0f);
        if (U) {
            const float uw = U->width, ud = U->descent;
            // The gap of 0.12 F is kept from the limit's lowest point, not from its baseline. At F
            // 20, an operator ascent of 20.79 and a limit descent of 3 put that baseline 26.19 up.
            place_box(out, std::move(*U), (W - uw) / 2, -(oa + 0.12f * F + ud));
        }
        if (Lo) {
            const float lw = Lo->width, la = Lo->ascent;
            place_box(out, std::move(*Lo), (W - lw) / 2, od + 0.12f * F + la);
        }
        out.width = W + 0.1f * F;
        return out;
    }
    place_box(out, std::move(O), 0.0f, 0.0f);
    float extent = 0.0f;
    if (U) {
        const float j = integral ? 0.0f : 0.04f * F;
        extent = std::fmax(U->width, 0.0f);
        // The limit hangs near the operator's top corner. Its descent raises it by 0.1 F at most,
        // so a deep limit, such as a fraction, reaches down beside the sign instead of climbing
        // away from it.
        const float dy = -(oa - 0.35f * F + std::fmin(U->descent, 0.1f * F));
        place_box(out, std::move(*U), ow + j, dy);
    }
    if (Lo) {
        // An integral's lower limit is drawn back by 0.18 F, 3.6 at F 20, towards the foot of the
        // sign. The final width ignores this shift and counts the limit from the sign's right
        // edge.
        const float i = integral ? 0.18f * F : 0.0f;
        extent = std::fmax(extent, Lo->width);
        const float dy = od - 0.1f * F + 0.5f * Lo->ascent;
        place_box(out, std::move(*Lo), ow - i, dy);
    }
    out.width = ow + extent + 0.12f * F;
    return out;
}

// The mark is added to the body's own box, so baseline and width stay those of the body, and a
// mark wider than a narrow body hangs over its sides. The branches share three figures: the line
// `top` just above the body, the centre `cx` and the half-width `h`.
FormulaBox layout_accent(const FormulaContext& ctx, std::string_view accent, const vo::Json& body,
                         const FormulaStyle& style) {
    const float F = style.size;
    FormulaBox out = layout_node(ctx, body, style);
    const float slant = out.single_letter ? 0.08f * F : 0.0f;
    const float top = out.ascent + 0.1f * F;
    const float cx = 0.5f * out.width + slant;
    // The half-width follows the body within limits. At F 20 a body 10 wide gives 4.5, one 4 wide
    // is raised from 1.8 to 3.6, and one 100 wide is cut from 45 to 40.
    const float h = std::clamp(0.45f * out.width, 0.18f * F, 2.0f * F);
    const float s = std::fmax(0.05f * F, 1.0f);
    auto& items = out.items;
    if (accent == "hat") {
        items.emplace_back(Polyline{{{cx - h, -top}, {cx, -top - 0.16f * F}, {cx + h, -top}}, s});
    } else if (accent == "bar") {
        items.emplace_back(FilledRect{{cx - h, -top - s}, {cx + h, -top}});
    } else if (accent == "vec") {
        const float y = -top - 0.08f * F;
        items.emplace_back(Polyline{{{cx - h, y}, {cx + h, y}}, s});
        // The arrowhead is one stroke through the tip, its two ends 0.08 F above and below the
        // shaft, so it stays centred on the shaft's line.
        items.emplace_back(
            Polyline{{{cx + h - 0.12f * F, -top - 0.16f * F}, {cx + h, y}, {cx + h - 0.12f * F, -top}}, s});
    } else if (accent == "dot") {
        items.emplace_back(Dot{{cx, -top - 0.06f * F}, 0.055f * F});
    } else if (accent == "ddot") {
        items.emplace_back(Dot{{cx - 0.12f * F, -top - 0.06f * F}, 0.055f * F});
        items.emplace_back(Dot{{cx + 0.12f * F, -top - 0.06f * F}, 0.055f * F});
    } else if (accent == "ring") {
        items.emplace_back(Ring{{cx, -top - 0.09f * F}, 0.08f * F, 0.8f * s});
    } else {
        // A tilde, or any name not known: one full period of a wave, first half up.
        Polyline wave{{}, s};
        for (int i = 0; i <= 12; ++i) {
            const float x = cx - h + 2 * h * static_cast<float>(i) / 12;
            const float phase = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
            // Up is negative y, so the sine is subtracted: the crest at i = 3 lies 0.14 F above
            // `top` and the trough at i = 9 lies 0.02 F above it.
            wave.points.push_back({x, -top - 0.08f * F - 0.06f * F * std::sin(phase)});
        }
        items.emplace_back(std::move(wave));
    }
    // Leaves headroom for the mark, whichever was drawn; the ring's centre line, for one, reaches
    // 0.17 F above `top`. Without this a line or fraction above would run into the mark.
    out.ascent = std::fmax(out.ascent, top + 0.22f * F);
    // An accent placed round this box then sees no single letter and does not add the slant again.
    out.single_letter = false;
    return out;
}

// Sets opening delimiter, body and closing delimiter side by side on one baseline. The body is
// consumed, so its measures are taken before it is placed.
FormulaBox layout_delimited(const TextShaper& shaper, Colour main, std::string_view open, std::string_view close,
                            float size, FormulaBox&& body) {
    const float F = size;
    const float H = body.ascent + body.descent;
    // Up to 1.15 times the size the delimiters are ordinary glyphs. At F 20 the limit is 23: a
    // body 18 up and 8 down makes 26, so its delimiters are strokes reaching 19.6 up and 9.6 down.
    const bool stretched = H > 1.15f * F;
    const float a = std::fmax(body.ascent, 0.74f * F);
    const float d = std::fmax(body.descent, 0.22f * F);
    auto delimiter = [&](std::string_view text) {
        // An empty text stands for no delimiter and leaves a sliver of space, so one side may be
        // open while the other is drawn.
        if (text.empty()) {
            FormulaBox empty;
            empty.width = 0.05f * F;
            return empty;
        }
        if (stretched) return stretchy_delimiter(shaper, main, text, a + 0.08f * F, d + 0.08f * F, F);
        return layout_text_run(shaper, text, "math", F, main);
    };
    const float gap = stretched ? 0.1f * F : 0.04f * F;
    FormulaBox out;
    float x = 0.0f;
    FormulaBox left = delimiter(open);
    float w = left.width;
    place_box(out, std::move(left), x, 0.0f);
    x += w + gap;
    w = body.width;
    place_box(out, std::move(body), x, 0.0f);
    x += w + gap;
    FormulaBox right = delimiter(close);
    w = right.width;
    place_box(out, std::move(right), x, 0.0f);
    out.width = x + w;
    return out;
}

// Seventeen points run evenly from top to bottom while half a sine wave pushes x sideways. In
// fractions of the width, an opening arc goes from 0.7 at its ends to 0.25 in the middle, and a
// closing one from 0.3 to 0.75.
std::vector<Point> paren_arc_points(float top, float bottom, float width, bool closing) {
    std::vector<Point> points;
    for (int i = 0; i <= 16; ++i) {
        const float u = static_cast<float>(i) / 16;
        const float bulge = 0.45f * std::sin(std::numbers::pi_v<float> * u);
        const float x = closing ? 0.3f + bulge : 0.7f - bulge;
        points.push_back({x * width, top + u * (bottom - top)});
    }
    return points;
}

// Draws the delimiter to exactly the ascent and descent asked for. Stroke weight and width depend
// on `size` alone, so a tall delimiter grows no heavier or wider.
FormulaBox stretchy_delimiter(const TextShaper& shaper, Colour main, std::string_view text, float ascent,
                              float descent, float size) {
    const float w = 0.45f * size;
    const float t = std::fmax(0.075f * size, 1.3f);
    const float top = -ascent, bottom = descent, m = (descent - ascent) / 2;
    FormulaBox box;
    box.width = w;
    box.ascent = ascent;
    box.descent = descent;
    // Points given here mix units: x is a fraction of the width `w`, y is already a final offset
    // from the baseline. Each call adds one connected stroke.
    auto line = [&](std::initializer_list<Point> units) {
        Polyline p{{}, t};
        for (Point u : units) p.points.push_back({u.x * w, u.y});
        box.items.emplace_back(std::move(p));
    };
    if (text == "(" || text == ")") {
        box.items.emplace_back(Polyline{paren_arc_points(top, bottom, w, text == ")"), t});
    } else if (text == "[") {
        line({{0.8f, top}, {0.35f, top}, {0.35f, bottom}, {0.8f, bottom}});
    } else if (text == "]") {
        line({{0.2f, top}, {0.65f, top}, {0.65f, bottom}, {0.2f, bottom}});
    } else if (text == "⌈") {
        line({{0.8f, top}, {0.35f, top}, {0.35f, bottom}});
    } else if (text == "⌊") {
        line({{0.35f, top}, {0.35f, bottom}, {0.8f, bottom}});
    } else if (text == "⌉") {
        line({{0.2f, top}, {0.65f, top}, {0.65f, bottom}});
    } else if (text == "⌋") {
        line({{0.65f, top}, {0.65f, bottom}, {0.2f, bottom}});
    } else if (text == "{" || text == "}") {
        const float total = ascent + descent;
        auto S = [](float v) { return v * v * (3 - 2 * v); };
        Polyline brace{{}, t};
        for (int i = 0; i <= 48; ++i) {
            const float y = top + (static_cast<float>(i) / 48) * total;
            // `r` is the distance from the middle, 0 at the cusp and 1 at either end; fmin keeps
            // rounding from pushing it past 1. Forty-eight steps, an even number, put a point on
            // the cusp itself.
            const float r = std::fmin(std::fabs(y - m) / (total / 2), 1.0f);
            float x = 0.45f;
            // The stem stands at 0.45 and bends only in the outer and inner 18 per cent of each
            // half, eased by S. An opening brace ends at 0.82 and has its cusp at 0.08; a closing
            // one is mirrored to 0.18 and 0.92.
            if (r > 0.82f)
                x = 0.45f + 0.37f * S((r - 0.82f) / 0.18f);
            else if (r < 0.18f)
                x = 0.45f - 0.37f * S((0.18f - r) / 0.18f);
            if (text == "}") x = 1 - x;
            brace.points.push_back({x * w, y});
        }
        box.items.emplace_back(std::move(brace));
    } else if (text == "|") {
        line({{0.5f, top}, {0.5f, bottom}});
    } else if (text == "‖") {
        line({{0.35f, top}, {0.35f, bottom}});
        line({{0.65f, top}, {0.65f, bottom}});
    } else if (text == "⟨") {
        line({{0.8f, top}, {0.25f, m}, {0.8f, bottom}});
    } else if (text == "⟩") {
        line({{0.2f, top}, {0.75f, m}, {0.2f, bottom}});
    } else {
        // A text with no stroke form is set as a plain glyph, and the box returned then has the
        // glyph's extents, not those asked for.
        return layout_text_run(shaper, text, "math", size, main);
    }
    return box;
}

namespace {

// A matrix's spacing is in fractions of its font size. Rows stand kRowGap
// apart, each at least as tall as a letter, and centre on the maths axis.
constexpr float kRowGap = 0.28f;
constexpr float kLeastRowAscent = 0.7f, kLeastRowDescent = 0.2f;
constexpr float kMathAxis = 0.3f;

// Columns left-aligned, in pairs right then left (as equations align), or centred.
enum class Align { Left, RightLeft, Centre };

using Cells = std::vector<std::vector<FormulaBox>>;

// A row that is not an array still yields an empty row, so row indices match those of the tree.
// Rows may differ in length.
Cells lay_out_cells(const FormulaContext& ctx, const vo::Json& rows, const FormulaStyle& cs) {
    Cells cells;
    if (rows.is_array())
        for (const vo::Json& row : rows.as_array()) {
            std::vector<FormulaBox>& out = cells.emplace_back();
            if (row.is_array())
                for (const vo::Json& cell : row.as_array()) out.push_back(layout_node(ctx, cell, cs));
        }
    return cells;
}

// Centred columns stand this far apart.
constexpr float kCentredColumnGap = 0.8f;

float gap_after(Align mode, std::size_t c, float F) {
    if (mode == Align::Left) return F;
    if (mode == Align::RightLeft) return c % 2 == 0 ? F : 0.0f;
    return kCentredColumnGap * F;
}

// The widths of the columns, the ascent and descent of each row, and the
// height, top (above the baseline) and width of the whole grid.
struct Grid {
    // Indexed by column, up to the length of the longest row; the two row vectors below have one
    // entry for each row of cells.
    std::vector<float> column_widths;
    std::vector<float> ascents, descents;
    float height = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
};

// Sizes must all be known before anything is placed, since a column's width depends on every row.
// Nothing is moved out of the cells here; place_cells does that afterwards.
Grid measure_grid(const Cells& cells, Align mode, float F) {
    Grid g;
    std::size_t n = 0;
    for (const auto& row : cells) n = std::max(n, row.size());
    g.column_widths.assign(n, 0.0f);
    for (const auto& row : cells)
        for (std::size_t c = 0; c < row.size(); ++c) g.column_widths[c] = std::fmax(g.column_widths[c], row[c].width);
    for (const auto& row : cells) {
        float a = kLeastRowAscent * F, d = kLeastRowDescent * F;
        for (const FormulaBox& cell : row) {
            a = std::fmax(a, cell.ascent);
            d = std::fmax(d, cell.descent);
        }
        g.ascents.push_back(a);
        g.descents.push_back(d);
        g.height += a + d;
    }
    // Gaps lie between rows, one fewer than the rows. The test for no rows matters because size()
    // - 1 would wrap round to a huge unsigned number.
    if (!cells.empty()) g.height += kRowGap * F * static_cast<float>(cells.size() - 1);
    // Half the height goes above the axis. Two rows of least height at F 20 are 18 each with a gap
    // of 5.6, making 41.6, so the top is 6 + 20.8 = 26.8 above the baseline.
    g.top = kMathAxis * F + g.height / 2;
    for (std::size_t c = 0; c < n; ++c) g.width += g.column_widths[c] + (c + 1 < n ? gap_after(mode, c, F) : 0.0f);
    return g;
}

// Empties the cells into one box, so they can be placed once only. The grid must have been
// measured from these same cells with the same mode and size.
FormulaBox place_cells(Cells& cells, const Grid& g, Align mode, float F) {
    FormulaBox content;
    float y = 0.0f;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        // Turns a distance from the grid's top into a baseline offset. In the two-row example of F
        // 20, the baselines fall at -12.8 and, with y at 23.6, at 10.8.
        const float b = y - g.top + g.ascents[r];
        float x = 0.0f;
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            FormulaBox& cell = cells[r][c];
            const bool right = mode == Align::RightLeft && c % 2 == 0;
            float offset = (g.column_widths[c] - cell.width) / 2;
            if (mode == Align::Left || (mode == Align::RightLeft && !right)) offset = 0.0f;
            if (right) offset = g.column_widths[c] - cell.width;
            place_box(content, std::move(cell), x + offset, b);
            x += g.column_widths[c] + gap_after(mode, c, F);
        }
        y += g.ascents[r] + g.descents[r] + kRowGap * F;
    }
    // The measured width replaces whatever placing gave, so a narrow cell in the last column still
    // leaves the column its full width.
    content.width = g.width;
    content.ascent = std::fmax(content.ascent, g.top);
    content.descent = std::fmax(content.descent, g.height - g.top);
    return content;
}

// The grid between its fences, each stretched kFenceOverhang beyond the
// grid's height and standing kFencePadding off it.
constexpr float kFenceOverhang = 0.06f, kFencePadding = 0.18f;

// The fences take their reach from the content, measured before it is moved. An empty fence draws
// nothing, but the padding on its side stays.
FormulaBox fence_grid(const FormulaContext& ctx, FormulaBox content, std::string_view open, std::string_view close, float F) {
    const float width = content.width;
    const float asc = content.ascent + kFenceOverhang * F, desc = content.descent + kFenceOverhang * F;
    FormulaBox out;
    float x = 0.0f;
    if (!open.empty()) {
        FormulaBox left = stretchy_delimiter(ctx.shaper, ctx.main, open, asc, desc, F);
        x = left.width;
        place_box(out, std::move(left), 0.0f, 0.0f);
    }
    x += kFencePadding * F;
    place_box(out, std::move(content), x, 0.0f);
    x += width + kFencePadding * F;
    if (!close.empty()) {
        FormulaBox right = stretchy_delimiter(ctx.shaper, ctx.main, close, asc, desc, F);
        const float w = right.width;
        place_box(out, std::move(right), x, 0.0f);
        x += w;
    }
    out.width = x;
    return out;
}

}  // namespace

// Works in a fixed order: lay out the cells, measure the grid, place the cells, then add the
// fences. Cells are set at the matrix's own size, outside display style, and an `align` other than
// "l" or "rl" centres the columns.
FormulaBox layout_matrix(const FormulaContext& ctx, const vo::Json& rows, std::string_view open,
                         std::string_view close, float size, float base, std::string_view align) {
    const float F = size;
    Cells cells = lay_out_cells(ctx, rows, FormulaStyle{F, base, false});
    const Align mode = align == "l" ? Align::Left : align == "rl" ? Align::RightLeft : Align::Centre;
    const Grid grid = measure_grid(cells, mode, F);
    FormulaBox content = place_cells(cells, grid, mode, F);
    // With no fence at all the grid is returned bare, without the padding fence_grid would add.
    if (open.empty() && close.empty()) return content;
    return fence_grid(ctx, std::move(content), open, close, F);
}

}  // namespace tembro::formula
