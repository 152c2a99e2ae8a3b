// Drawing of truth tables (one row per assignment) and Karnaugh maps (rows
// and columns in Gray-code order, so that neighbouring cells differ in one
// variable). Geometry depends on the number of variables alone.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "figures_draw.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

// Turns a position into its Gray code: positions 0, 1, 2, 3 give 0, 1, 3, 2, so two successive
// codes differ in one bit. The Karnaugh map uses it for both the axis labels and the cell index,
// which must agree.
std::size_t gray(std::size_t i) { return i ^ (i >> 1); }

// The rectangle and the text anchor are passed separately because the two drawings inset their
// cells differently. A value of exactly 0 gets its own class; the number is shown with four
// significant digits.
void value_cell(std::string& out, const CellValue& cell, double rx, double ry, double rw, double rh, double tx, double ty,
                const std::string& font) {
    out += "<rect class=\"";
    out += cell.value == 0 ? "vop-b4" : "vop-b";
    out += "\" x=\"" + coord(rx) + "\" y=\"" + coord(ry) + "\" width=\"" + coord(rw) + "\" height=\"" + coord(rh) +
           "\"/><text class=\"vop-bt\" x=\"" + coord(tx) + "\" y=\"" + coord(ty) + "\" text-anchor=\"middle\" font-size=\"" +
           font + "\">" + svg_text(format_significant(4, cell.value)) + "</text>";
}

}  // namespace

// Without a precision, to_chars writes the shortest text that reads back as the same double and
// ignores the locale. It adds no terminating zero, so the length comes from res.ptr.
std::string layout_number(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Writes the highest bit first, so value 2 at width 3 gives "010". Width 0 gives an empty string,
// and bits above the width are dropped.
std::string bit_digits(std::size_t value, std::size_t width) {
    std::string out;
    for (std::size_t i = width; i-- > 0;) out += (value >> i) & 1 ? '1' : '0';
    return out;
}

std::string draw_truth_table(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns, bool ringed,
                             std::size_t ringed_row, std::string_view note) {
    const std::size_t n = variables.size(), m = columns.size();
    // The row number is itself the assignment, one bit per variable, so n must stay below the bit
    // width of size_t.
    const std::size_t rows = std::size_t{1} << n;
    const double R = static_cast<double>(rows), cols = static_cast<double>(n + m);
    // One extra line is counted for the header. Three variables need 9 lines, and 300 / 9 is above
    // the cap, so h is 24; four need 17 lines and h falls to about 17.6.
    const double h = std::min(300 / (R + 1), 24.0);
    const double w = std::min(440 / cols, 72.0);
    // Centres the table in a band 300 high that starts at 34: with 9 lines of 24 the table is 216
    // high and top is 42 + 34 = 76.
    const double top = (300 - h * (R + 1)) / 2 + 34;
    const double left = (520 - cols * w) / 2;
    const std::string font = layout_number(std::clamp(0.72 * h, 8.0, 14.0));
    const double d = left + static_cast<double>(n) * w;
    const double bottom = top + h * (R + 1);
    // Allows about one character per 6.8 units of column width, so a 72 wide column shows up to 10
    // and a narrow one still gets 3.
    const std::size_t name_limit = std::max<std::size_t>(static_cast<std::size_t>(std::floor(w / 6.8)), 3);

    std::string out;
    draw_plot_note(out, note);
    const auto header = [&](std::size_t i, const std::string& name) {
        out += "<text class=\"vop-bt\" x=\"" + coord(left + (static_cast<double>(i) + 0.5) * w) + "\" y=\"" +
               coord(top + 0.72 * h) + "\" text-anchor=\"middle\" font-size=\"" + font + "\">" +
               svg_text(truncate_label(name, name_limit)) + "</text>";
    };
    for (std::size_t i = 0; i < n; ++i) header(i, variables[i]);
    for (std::size_t j = 0; j < m; ++j) header(n + j, columns[j].name);
    out += "<line class=\"vop-g\" x1=\"" + coord(d) + "\" y1=\"" + coord(top) + "\" x2=\"" + coord(d) + "\" y2=\"" +
           coord(bottom) + "\"/><line class=\"vop-g\" x1=\"" + coord(left) + "\" y1=\"" + coord(top + h) + "\" x2=\"" +
           coord(left + cols * w) + "\" y2=\"" + coord(top + h) + "\"/>";
    for (std::size_t r = 0; r < rows; ++r) {
        // The header takes the first line, hence r + 1.
        const double yr = top + static_cast<double>(r + 1) * h;
        const std::string ty = coord(yr + 0.72 * h);
        // The first variable is the highest bit and changes slowest: with three variables, row 5
        // reads 1, 0, 1.
        for (std::size_t i = 0; i < n; ++i)
            out += "<text class=\"vop-t\" x=\"" + coord(left + (static_cast<double>(i) + 0.5) * w) + "\" y=\"" + ty +
                   "\" text-anchor=\"middle\" font-size=\"" + font + "\">" + ((r >> (n - 1 - i)) & 1 ? "1" : "0") + "</text>";
        for (std::size_t j = 0; j < m; ++j) {
            const double xj = d + static_cast<double>(j) * w;
            const std::vector<CellValue>& cells = columns[j].cells;
            // A column may hold fewer cells than there are rows; a row past its end is drawn as a
            // dash, like a cell marked not present.
            if (r < cells.size() && cells[r].present)
                value_cell(out, cells[r], xj + 3, yr + 1, w - 6, h - 2, xj + w / 2, yr + 0.72 * h, font);
            else
                out += "<text class=\"vop-t\" x=\"" + coord(xj + w / 2) + "\" y=\"" + ty +
                       "\" text-anchor=\"middle\" font-size=\"" + font + "\">-</text>";
        }
        // Written after the row's cells because SVG paints in document order, so the frame lies on
        // top of them.
        if (ringed && r == ringed_row)
            out += "<rect class=\"vop-k\" x=\"" + coord(left - 2) + "\" y=\"" + coord(yr) + "\" width=\"" +
                   coord(cols * w + 4) + "\" height=\"" + coord(h) + "\"/>";
    }
    return out;
}

std::string draw_karnaugh_map(const std::vector<std::string>& variables, const std::vector<CellValue>& cells, bool ringed,
                              std::size_t ringed_row, std::string_view note) {
    const std::size_t n = variables.size();
    // The first half of the variables labels the rows and the rest the columns; an odd one goes to
    // the columns. Three variables give 2 rows and 4 columns.
    const std::size_t rv = n / 2, cv = n - rv;
    const std::size_t row_count = std::size_t{1} << rv, col_count = std::size_t{1} << cv;
    const double u = std::min({380 / static_cast<double>(col_count), 240 / static_cast<double>(row_count), 48.0});
    const double f = std::clamp(0.4 * u, 8.0, 14.0);
    const std::string font = layout_number(f);
    // Centres the grid in a 380 wide area starting at x = 120, which leaves room for the row
    // labels: 4 columns of 48 start at 94 + 120 = 214.
    const double a = (380 - static_cast<double>(col_count) * u) / 2 + 120;

    std::string out;
    draw_plot_note(out, note);
    std::string column_names, row_names;
    for (std::size_t i = 0; i < n; ++i) {
        std::string& names = i < rv ? row_names : column_names;
        names += (names.empty() ? "" : " ") + variables[i];
    }
    out += "<text class=\"vop-l\" x=\"" + coord(a + static_cast<double>(col_count) * u / 2) +
           "\" y=\"48\" text-anchor=\"middle\">" + svg_text(column_names) + "</text><text class=\"vop-l\" x=\"" +
           coord(a - 40) + "\" y=\"" + coord(68) + "\" text-anchor=\"end\">" + svg_text(row_names) + "</text>";
    for (std::size_t i = 0; i < col_count; ++i)
        out += "<text class=\"vop-lt\" x=\"" + coord(a + (static_cast<double>(i) + 0.5) * u) + "\" y=\"" + coord(68) +
               "\" text-anchor=\"middle\">" + bit_digits(gray(i), cv) + "</text>";
    for (std::size_t row = 0; row < row_count; ++row) {
        const double yd = 74 + static_cast<double>(row) * u;
        out += "<text class=\"vop-lt\" x=\"" + coord(a - 6) + "\" y=\"" + coord(yd + u / 2 + 4) + "\" text-anchor=\"end\">" +
               bit_digits(gray(row), rv) + "</text>";
        for (std::size_t j = 0; j < col_count; ++j) {
            const double xj = a + static_cast<double>(j) * u;
            // Rebuilds the truth table's row number, with the row variables as the high bits. For
            // three variables, row 1 and column 2 give (1 << 2) | 3 = 7. So cells and ringed_row
            // use the same numbering as in the truth table.
            const std::size_t q = (gray(row) << cv) | gray(j);
            // Cells are drawn 2 smaller than their pitch to leave a gap, so the text centre moves
            // back by 1.
            if (q < cells.size() && cells[q].present)
                value_cell(out, cells[q], xj, yd, u - 2, u - 2, xj + u / 2 - 1, yd + u / 2 + 0.35 * f, font);
            else
                out += "<rect class=\"vop-f\" x=\"" + coord(xj) + "\" y=\"" + coord(yd) + "\" width=\"" + coord(u - 2) +
                       "\" height=\"" + coord(u - 2) + "\"/>";
            if (ringed && q == ringed_row)
                out += "<rect class=\"vop-k\" x=\"" + coord(xj - 2) + "\" y=\"" + coord(yd - 2) + "\" width=\"" +
                       coord(u + 2) + "\" height=\"" + coord(u + 2) + "\"/>";
        }
    }
    return out;
}

}  // namespace vo::figures
