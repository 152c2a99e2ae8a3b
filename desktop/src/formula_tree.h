#pragma once
// Formula trees of the model index: a node is a JSON array, a text tag first,
// its arguments after it. They are read where they stand, never converted.
//
// Tags: "g" row; "i" "k" "n" "o" "p" "r" "t" texts; "s" space in em; "_" "^" "^_"
// scripts; "f" fraction; "q" root; "L" large operator; "a" accent;
// "d" delimiters; "m" matrix.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vo/json.h"

namespace tembro {

// Nothing when the tree may be laid out, else what is wrong with it (for the
// maker of the data, never shown in the window).
std::optional<std::string> check_formula(const vo::Json& root);

// ["g", children].
vo::Json make_row_node(std::vector<vo::Json> children);

namespace formula {

// A non-empty array whose first element is a text.
bool is_node(const vo::Json& v);
// The tag of a node; empty for anything that is not a node.
std::string_view tag_of(const vo::Json& v);
// Argument i (from 1) of a node, or nullptr when the node has fewer.
const vo::Json* arg(const vo::Json& node, std::size_t i);
// A text argument; the empty text for anything that is not a text.
std::string_view text_arg(const vo::Json& node, std::size_t i);
// A JSON number read as a double; none when it is not a number or not finite.
std::optional<double> finite_number(const vo::Json& v);
// The number of Unicode scalars of UTF-8 text.
std::size_t scalar_count(std::string_view text);

}  // namespace formula
}  // namespace tembro
