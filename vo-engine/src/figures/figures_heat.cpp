// The heat map: a matrix as square cells, colour by sign, opacity by size
// against the largest magnitude, numbers written into small grids only.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "figures_draw.h"
#include "vo/num.h"

namespace vo::figures {

// Builds the SVG text of the grid in one walk over the cells, then adds row and column labels when
// they are given. The cell size chosen first fixes everything else: the grid's left edge, the font
// sizes and the positions of numbers and labels, so these must keep using the same cell and
// offsets. The grid stays within 394 by 254 units, centred across from x = 110 and starting at y =
// 52. The column count is read from the first row, and a matrix without rows or columns gives an
// empty string, without even the note.
std::string draw_heat_map(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& row_labels,
                          const std::vector<std::string>& column_labels, std::string_view note) {
    const std::size_t nr = rows.size(), nc = rows.empty() ? 0 : rows.front().size();
    if (nr == 0 || nc == 0) return {};
    // The tightest limit wins: 3 by 3 would allow 131.3 across and 84.7 down, so 70 applies, while
    // 20 rows of 10 get 254 / 20 = 12.7.
    const double cell = std::min({394 / static_cast<double>(nc), 254 / static_cast<double>(nr), 70.0});
    const double x0 = (394 - cell * static_cast<double>(nc)) / 2 + 110;
    double m = 0;
    // Infinities are left out of the maximum, since dividing by one would fade each finite cell to
    // the same 0.12.
    for (const auto& row : rows)
        for (const double v : row)
            if (std::isfinite(v)) m = std::max(m, std::fabs(v));
    const double fs = std::min(std::max(cell * 0.32, 8.0), 14.0);
    const double ls = std::min(std::max(cell * 0.6, 8.0), 12.0);
    const std::string fs_text = layout_number(fs), ls_text = layout_number(ls);
    const bool numbers = nc * nr <= 144;

    std::string out;
    draw_plot_note(out, note);
    for (std::size_t r = 0; r < nr; ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const double v = rows[r][c];
            const double x = static_cast<double>(c) * cell + x0, y = static_cast<double>(r) * cell + 52;
            if (!std::isfinite(v)) {
                out += "<rect class=\"vop-f\" x=\"" + coord(x) + "\" y=\"" + coord(y) + "\" width=\"" + coord(cell) +
                       "\" height=\"" + coord(cell) + "\"/>";
                continue;
            }
            // With m = 8, a value of -4 gives 0.12 + 0.78 * 0.5 = 0.51. The floor keeps zeros
            // visible, and the test on m avoids 0 / 0 in an all-zero matrix.
            const double opacity = m > 0 ? 0.12 + 0.78 * std::fabs(v) / m : 0.12;
            char op[64];
            // std::to_chars ignores the locale, so the decimal separator stays a point, as SVG
            // requires.
            const auto res = std::to_chars(op, op + sizeof op, opacity, std::chars_format::fixed, 2);
            out += "<rect class=\"" + std::string(v < 0 ? "vop-hn" : "vop-hp") + "\" x=\"" + coord(x) + "\" y=\"" + coord(y) +
                   "\" width=\"" + coord(cell - 1) + "\" height=\"" + coord(cell - 1) + "\" fill-opacity=\"" +
                   std::string(op, res.ptr) + "\"/>";
            if (numbers)
                out += "<text class=\"vop-ht\" x=\"" + coord(x + cell / 2) + "\" y=\"" + coord(y + cell / 2 + 0.35 * fs) +
                       "\" text-anchor=\"middle\" font-size=\"" + fs_text + "\">" + svg_text(format_significant(3, v)) +
                       "</text>";
        }
    }
    if (!row_labels.empty()) {
        // Rounding up keeps at most 16 labels for nr rows: 40 rows give a stride of 3 and labels
        // 1, 4, up to 40.
        const std::size_t stride = std::max<std::size_t>(1, (nr + 15) / 16);
        for (std::size_t i = 0; i < row_labels.size(); i += stride)
            out += "<text class=\"vop-lt\" x=\"" + coord(x0 - 5) + "\" y=\"" +
                   coord((static_cast<double>(i) + 0.5) * cell + 52 + 4) + "\" text-anchor=\"end\" font-size=\"" + ls_text +
                   "\">" + svg_text(truncate_label(row_labels[i], 10)) + "</text>";
    }
    if (!column_labels.empty()) {
        const std::size_t stride = std::max<std::size_t>(1, (nc + 15) / 16);
        // The width is shared out at 7.5 units a character: cells of 9.85 with a stride of 3 give
        // 29.55 / 7.5, so 3 characters.
        const double budget = std::floor(cell * static_cast<double>(stride) / 7.5);
        const std::size_t w = static_cast<std::size_t>(std::clamp(budget, 2.0, 8.0));
        for (std::size_t j = 0; j < column_labels.size(); j += stride)
            out += "<text class=\"vop-lt\" x=\"" + coord((static_cast<double>(j) + 0.5) * cell + x0) + "\" y=\"" +
                   coord(cell * static_cast<double>(nr) + 52 + 15) + "\" text-anchor=\"middle\" font-size=\"" + ls_text +
                   "\">" + svg_text(truncate_label_front(column_labels[j], w)) + "</text>";
    }
    return out;
}

}  // namespace vo::figures
