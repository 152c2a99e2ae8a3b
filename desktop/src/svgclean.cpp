/*
 * Works through an SVG text in one pass from left to right, copying whatever is not a geometric
 * attribute value as it stands. clean_svg_coordinates finds each quoted value and, for a handled
 * name, has it rewritten: path data goes to clip_path_data first, while other values, and paths
 * that cannot be read there, go to clamp_svg_numbers. Clipping parses the path, cuts its segments
 * against a fixed box and writes a new path; clamping replaces single oversized numbers in place.
 * No state is kept between calls.
 */
#include "svgclean.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "vo/text.h"

namespace tembro {
namespace {

constexpr double kNumberClamp = 100000.0;
// Decides only whether a path is rewritten at all. It is smaller than the box's distance on every
// side, so a path left alone by it lies wholly inside the box.
constexpr double kPathThreshold = 3000.0;
// The 520 x 340 figure grown by 4000 on every side.
constexpr double kBoxLeft = -4000.0;
constexpr double kBoxRight = 4520.0;
constexpr double kBoxTop = -4000.0;
constexpr double kBoxBottom = 4340.0;
// An infinite coordinate stands in as a finite one far beyond the box, so
// that clipping still finds where its line crosses the box.
constexpr double kFarAway = 1e12;

// Names are compared whole, so stroke-width is not taken for width.
constexpr std::array<std::string_view, 15> kHandled = {"d",  "x",  "y",  "r",  "cx",    "cy",     "x1",    "y1",
                                                       "x2", "y2", "rx", "ry", "width", "height", "points"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_ascii_letter(c) || is_digit(c) || c == '-' || c == '_'; }
// A sign after the exponent letter belongs to the same number: the minus in 1e-5 does not begin a
// new one.
bool ends_in_exponent(const std::string& token) {
    return !token.empty() && (token.back() == 'e' || token.back() == 'E');
}

// A decimal number exactly as written, nothing around it; out-of-range
// magnitudes read as the infinity or zero they round to.
std::optional<double> read_number(std::string_view token) {
    if (token.empty() || token.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
    return vo::parse_float_text(token);
}

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

bool in_box(Point p) { return p.x >= kBoxLeft && p.x <= kBoxRight && p.y >= kBoxTop && p.y <= kBoxBottom; }

// Liang-Barsky: the part of the line a-b inside the box, or none. A line that
// only touches the box keeps that point.
std::optional<std::pair<Point, Point>> clip_line(Point a, Point b) {
    // A point of the line is a + t * (b - a); t0 is the latest entry into the box and t1 the
    // earliest exit. From (0,0) to (10000,0) the left edge gives t = -0.4, so t0 stays 0, and the
    // right edge gives 4520 / 10000 = 0.452, so the line ends at (4520,0).
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const std::array<double, 4> p = {-dx, dx, -dy, dy};
    const std::array<double, 4> q = {a.x - kBoxLeft, kBoxRight - a.x, a.y - kBoxTop, kBoxBottom - a.y};
    double t0 = 0.0;
    double t1 = 1.0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The line runs parallel to this edge: it is either outside along its whole length or not
        // limited by the edge, and dividing by p would be a division by zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (!(t0 <= t1)) return std::nullopt;
    // The ends that need no cutting stay exactly as given, so a path that runs
    // on inside the box continues without a fresh move.
    const Point start = t0 == 0.0 ? a : Point{a.x + t0 * dx, a.y + t0 * dy};
    const Point end = t1 == 1.0 ? b : Point{a.x + t1 * dx, a.y + t1 * dy};
    // The difference of two huge finite coordinates can overflow to infinity, and an end computed
    // from it is no number that can be written; such a segment is dropped.
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
        return std::nullopt;
    return std::pair{start, end};
}

struct PathCommand {
    char letter;
    std::vector<double> numbers;
};

// The commands of a path of absolute moves and lines with whole pairs; none
// for anything else.
std::optional<std::vector<PathCommand>> read_line_path(std::string_view d) {
    std::vector<PathCommand> commands;
    std::string number;
    bool ok = true;
    // Closes the pending number and gives it to the latest command. A number before the first
    // letter has no command to belong to and fails the path.
    const auto end_number = [&] {
        if (number.empty()) return;
        const std::optional<double> x = read_number(number);
        if (!x || commands.empty())
            ok = false;
        else
            commands.back().numbers.push_back(*x);
        number.clear();
    };
    for (const char c : d) {
        if (is_ascii_letter(c) && c != 'e' && c != 'E') {
            end_number();
            commands.push_back({c, {}});
        } else if (c == ' ' || c == ',') {
            end_number();
        } else if (c == '-' && !ends_in_exponent(number)) {
            end_number();
            number.push_back(c);
        } else {
            // Any other character joins the number, so a tab or line break between numbers makes
            // read_number refuse it, and the path is clamped instead of clipped.
            number.push_back(c);
        }
        if (!ok) return std::nullopt;
    }
    end_number();
    if (!ok) return std::nullopt;
    for (const PathCommand& command : commands)
        if ((command.letter != 'M' && command.letter != 'L') || command.numbers.size() % 2 != 0) return std::nullopt;
    return commands;
}

void write_point(std::string& out, char letter, Point p) {
    out += letter;
    out += format_coordinate(p.x);
    out += ',';
    out += format_coordinate(p.y);
    out += ' ';
}

double finite_stand_in(double x) {
    if (std::isinf(x)) return x < 0 ? -kFarAway : kFarAway;
    return x;
}

}  // namespace

std::string format_coordinate(double x) {
    // The largest double has 309 digits before the point, so the buffer holds it with sign, point
    // and two decimals.
    std::array<char, 512> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "0";
    std::string text(buffer.data(), end);
    // The zeros are removed no further than the point: 100.00 ends as 100, not as 1.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text.empty() || text == "-") return "0";
    return text;
}

std::string clamp_number_token(std::string_view token) {
    if (token.empty()) return {};
    const std::optional<double> x = read_number(token);
    // A number within the bound, or one that cannot be read, goes back as written, so 2.500 keeps
    // its zeros.
    if (!x || !(std::fabs(*x) > kNumberClamp)) return std::string(token);
    if (std::isinf(*x)) return "0";
    return format_coordinate(std::copysign(kNumberClamp, *x));
}

std::string clamp_svg_numbers(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::string token;
    const auto write_token = [&] {
        out += clamp_number_token(token);
        token.clear();
    };
    for (const char c : value) {
        if (is_digit(c) || c == '.') {
            token.push_back(c);
        } else if (c == '+' || c == '-') {
            if (token.empty() || ends_in_exponent(token)) {
                token.push_back(c);
            } else {
                write_token();
                // This sign ends the number before it and is written straight out, leaving the
                // next number to be clamped without it: 10-250000 gives 10, then the minus, then
                // 100000, which reads 10-100000.
                out.push_back(c);
            }
        } else if (c == 'e' || c == 'E') {
            if (!token.empty())
                token.push_back(c);
            else
                out.push_back(c);
        } else {
            write_token();
            out.push_back(c);
        }
    }
    // The last number has no character after it to close it.
    write_token();
    return out;
}

std::optional<std::string> clip_path_data(std::string_view d) {
    const std::optional<std::vector<PathCommand>> commands = read_line_path(d);
    if (!commands) return std::nullopt;
    const bool large = std::ranges::any_of(*commands, [](const PathCommand& command) {
        return std::ranges::any_of(command.numbers, [](double x) { return std::fabs(x) > kPathThreshold; });
    });
    if (!large) return std::string(d);

    std::string out;
    std::optional<Point> previous;
    // Where the written path leaves the pen; a plain point and a flag rather
    // than an optional, which g++ 12 takes for read unset once inlined.
    Point pen;
    bool pen_known = false;
    for (const PathCommand& command : *commands) {
        for (std::size_t i = 0; i + 1 < command.numbers.size(); i += 2) {
            const Point point{finite_stand_in(command.numbers[i]), finite_stand_in(command.numbers[i + 1])};
            // Further pairs after an M are lines, as SVG has it: M0,0 5,5 draws a line. An L with
            // no point before it counts as a move.
            const bool line = previous && (command.letter == 'L' || i > 0);
            if (!line) {
                pen_known = false;
                if (in_box(point)) {
                    write_point(out, 'M', point);
                    pen = point;
                    pen_known = true;
                }
            } else if (const auto clipped = clip_line(*previous, point)) {
                const auto& [start, end] = *clipped;
                // A fresh move is needed where the path comes back into the box at another place.
                // M0,0 L10000,0 L10000,100 L0,100 becomes M0,0 L4520,0 M4520,100 L0,100; the
                // segment wholly outside writes nothing.
                if (!pen_known || pen != start) write_point(out, 'M', start);
                write_point(out, 'L', end);
                pen = end;
                pen_known = true;
            }
            // The next segment starts from the point as given, not from where this one was cut, or
            // its direction would change.
            previous = point;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // With nothing left inside the box a lone move remains, which is valid path data and draws no
    // line.
    if (out.empty()) return "M0,0";
    return out;
}

std::string clean_svg_coordinates(std::string_view svg) {
    std::string out;
    out.reserve(svg.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t equals = svg.find("=\"", at);
        if (equals == std::string_view::npos) break;
        std::size_t name_start = equals;
        while (name_start > 0 && is_name_char(svg[name_start - 1])) --name_start;
        const std::string_view name = svg.substr(name_start, equals - name_start);
        const std::size_t value_start = equals + 2;
        const std::size_t value_end = svg.find('"', value_start);
        // A value without a closing quote ends the pass; the append after the loop copies the rest
        // unchanged.
        if (value_end == std::string_view::npos) break;
        out.append(svg.substr(at, value_start - at));
        const std::string_view value = svg.substr(value_start, value_end - value_start);
        // The space before the name is required, so a prefixed name such as a:x is left alone
        // although its last part matches.
        const bool handled = name_start > 0 && svg[name_start - 1] == ' ' &&
                             std::ranges::find(kHandled, name) != kHandled.end();
        if (!handled) {
            out.append(value);
        } else if (name == "d") {
            const std::optional<std::string> clipped = clip_path_data(value);
            out += clipped ? *clipped : clamp_svg_numbers(value);
        } else {
            out += clamp_svg_numbers(value);
        }
        out.push_back('"');
        at = value_end + 1;
    }
    out.append(svg.substr(at));
    return out;
}

}  // namespace tembro
