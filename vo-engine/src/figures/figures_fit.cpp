// How wide a figure text is drawn, and where it goes so that it stays inside
// the picture. The monospace face advances the same for every character; the
// bold face has a table of its own for ASCII and counts anything else as its
// widest letter, so a text is never measured narrower than it is drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "figures_draw.h"
#include "vo/text.h"

namespace vo::figures {
namespace {

// Advance widths of DejaVu Sans Bold for the characters ' ' to '~', in
// thousandths of an em, rounded up (scripts/figure-font-widths.py).
constexpr std::uint16_t kBoldAdvance[95] = {
    349, 457, 521, 838, 696, 1002, 873, 307, 458, 458, 523, 838, 380, 416, 380, 366,
    696, 696, 696, 696, 696, 696, 696, 696, 696, 696, 400, 400, 838, 838, 838, 581,
    1000, 774, 763, 734, 831, 684, 684, 821, 837, 373, 373, 775, 638, 996, 837, 851,
    733, 851, 771, 721, 683, 813, 774, 1104, 771, 725, 726, 458, 366, 458, 838, 500,
    500, 675, 716, 593, 716, 679, 436, 716, 712, 343, 343, 666, 343, 1042, 712, 688,
    716, 716, 494, 596, 479, 712, 652, 924, 646, 652, 583, 712, 366, 712, 838,
};
constexpr std::uint16_t kWidestBold = 1104;

}  // namespace

double mono_width(std::string_view text, double size) { return kMonoAdvance * size * static_cast<double>(char_count(text)); }

double bold_width(std::string_view text, double size) {
    std::uint64_t thousandths = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text::next_scalar(text, i);
        thousandths += c >= U' ' && c <= U'~' ? kBoldAdvance[c - U' '] : kWidestBold;
    }
    return static_cast<double>(thousandths) / 1000.0 * size;
}

SpanFit fit_span(double start, double width, double lo, double hi) {
    SpanFit fit{start, 1.0};
    if (width > hi - lo) {
        fit.scale = (hi - lo) / width;
        width = hi - lo;
    }
    fit.start = std::clamp(start, lo, hi - width);
    return fit;
}

std::string font_size_attribute(double size, double scale) {
    if (scale >= 1) return {};
    // Rounded down, so the smaller text still fits its room.
    return " font-size=\"" + layout_number(std::floor(size * scale * 10) / 10) + "\"";
}

}  // namespace vo::figures
