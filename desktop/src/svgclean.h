#pragma once
// Bounds the coordinates of a figure's SVG text before it is drawn: huge
// numbers in geometric attributes are clamped, and straight-line paths that
// reach far outside the figure are clipped to a box around it, so that the
// rasteriser never sees values that would make it slow or draw nonsense.
// A pure text transformation: every other byte stays as it was.
#include <optional>
#include <string>
#include <string_view>

namespace tembro {

// The whole document with its geometric attribute values bounded.
std::string clean_svg_coordinates(std::string_view svg);

// One attribute value with each number of magnitude above 100000 written as
// 100000 with its sign (an infinite one as 0).
std::string clamp_svg_numbers(std::string_view value);
std::string clamp_number_token(std::string_view token);

// A path of absolute moves and lines clipped to the box around the figure;
// the value itself when no coordinate is large; none for any other path.
std::optional<std::string> clip_path_data(std::string_view d);

// Two decimals at most, trailing zeros and point dropped: 2.5, 10, 4520.
std::string format_coordinate(double x);

}  // namespace tembro
