// The figure document: one self-contained 520 x 340 SVG with the style sheet
// embedded, so that a figure draws the same wherever it is shown.
#include <charconv>

#include "figures_draw.h"
#include "vo/printing.h"
#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::figures {
namespace {

// Every colour of every figure stands here; the desktop swaps the greys for
// its dark theme, so no builder may write a colour of its own.
constexpr std::string_view kStyleSheet =
    ".vop-g{stroke:#8a879455;stroke-width:1}"
    ".vop-f{fill:none;stroke:#8a8794}"
    ".vop-t{fill:#85828f;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:14px}"
    ".vop-l{fill:#7f7c8a;font-size:15px;font-weight:600}"
    ".vop-c{fill:none;stroke:#e0306f;stroke-width:2.6;stroke-linejoin:round;stroke-linecap:round}"
    ".vop-c2,.vop-c3,.vop-c4{fill:none;stroke-width:2.4;stroke-linejoin:round;stroke-linecap:round}"
    ".vop-c2{stroke:#18a874}"
    ".vop-c3{stroke:#7a5cf0}"
    ".vop-c4{stroke:#8a8794;stroke-width:1.8}"
    ".vop-m{fill:#18a874;stroke:#8a8794;stroke-width:1}"
    ".vop-mt{fill:#18a874;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:15px;font-weight:600}"
    ".vop-d{fill:#e0306f}"
    ".vop-d2{fill:#18a874}"
    ".vop-d3{fill:#7a5cf0}"
    ".vop-d4{fill:#8a8794}"
    ".vop-b{fill:#e0306f99}"
    ".vop-b2{fill:#18a87499}"
    ".vop-b3{fill:#7a5cf099}"
    ".vop-b4{fill:#8a879473}"
    ".vop-s{fill:#e0306f40}"
    ".vop-s2{fill:#18a87440}"
    ".vop-s3{fill:#7a5cf040}"
    ".vop-s4{fill:#8a879440}"
    ".vop-bt{fill:#7f7c8a;font-size:13px;font-weight:600}"
    ".vop-lt{fill:#7f7c8a;font-size:13px}"
    ".vop-k{fill:none;stroke:#8a8794;stroke-width:2}"
    ".vop-vt{fill:#18a874;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:13px}"
    ".vop-hp{fill:#e0306f}"
    ".vop-hn{fill:#7a5cf0}"
    ".vop-ht{fill:#7f7c8a;font-family:ui-monospace,Menlo,Consolas,monospace}";

void replace_all_in_place(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

// Characters that XML 1.0 does not allow anywhere in a document: the C0
// controls other than tab, line feed and carriage return, U+FFFE and U+FFFF.
// A figure leaves them out; ill-formed UTF-8 arrives as U+FFFD.
namespace {
bool outside_xml(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}
}  // namespace

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const char32_t scalar = text::next_scalar(text, i);
            if (!outside_xml(scalar)) text::append_utf8(out, scalar);
            continue;
        }
        ++i;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (!outside_xml(static_cast<char32_t>(c))) out += c;
        }
    }
    return out;
}

std::string svg_text(std::string_view text) { return xml_escape(text::shown_text(text)); }

void append_coord(std::string& out, double v) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    out.append(buf, res.ptr);
}

std::string coord(double v) {
    std::string out;
    append_coord(out, v);
    return out;
}

namespace {
// An id keeps to letters, digits, '-', '_' and '.': the base name comes from a
// capability key, which a pack may fill with anything, and the id stands in
// attributes and in url(#...) references.
std::string id_safe(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        out += plain ? c : '-';
    }
    return out;
}
}  // namespace

void svg_frame(std::string_view caption_suffix, std::string_view base_name, std::vector<Figure>& list,
               std::optional<FigureContent> content) {
    if (!content) return;
    if (list.size() >= kMaxFigures) return;
    // The record keeps the texts as shown, since the page writes them as they stand.
    std::string caption = text::shown_text(content->caption + std::string(caption_suffix));
    std::string title = text::shown_text(content->title);
    const std::size_t n = list.size() + 1;
    const std::string id = "vor-" + id_safe(base_name) + "-" + std::to_string(n);
    const std::string slug = std::string(base_name) + "-live-" + std::to_string(n);
    std::string body = std::move(content->body);
    replace_all_in_place(body, "CLIPID", id + "-k");

    std::string svg;
    svg.reserve(kStyleSheet.size() + body.size() + 512);
    svg += "<svg class=\"vop\" viewBox=\"0 0 520 340\" role=\"img\" aria-labelledby=\"";
    svg += id;
    svg += "-t\" aria-describedby=\"";
    svg += id;
    svg += "-d\" xmlns=\"http://www.w3.org/2000/svg\" font-family=\"system-ui, sans-serif\" font-size=\"12\" "
           "width=\"520\" height=\"340\"><style>";
    svg += kStyleSheet;
    svg += "</style><title id=\"" + id + "-t\">" + xml_escape(title) + "</title>";
    svg += "<desc id=\"" + id + "-d\">" + xml_escape(caption) + "</desc>";
    svg += body;
    svg += "</svg>";
    list.push_back(Figure{slug, std::move(title), std::move(caption), std::move(svg)});
}

}  // namespace vo::figures
