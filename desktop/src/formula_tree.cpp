/*
 * Reads formula trees straight from their JSON and decides whether one is well formed. The small
 * accessors answer questions about a single value and return an empty result instead of failing on
 * a wrong shape. On top of them, a recursive check walks a whole tree and stops at the first
 * fault, which it returns as text. make_row_node goes the other way and wraps children in a row.
 */
#include "formula_tree.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace tembro {
namespace formula {

bool is_node(const vo::Json& v) {
    return v.is_array() && !v.as_array().empty() && v.as_array().front().is_string();
}

// The result is a view, so it must not be kept longer than the node it came from.
std::string_view tag_of(const vo::Json& v) { return is_node(v) ? std::string_view(v.as_array().front().as_string()) : ""; }

// The tag sits at index 0, which is why arguments count from 1; index 0 itself returns the tag.
// The pointer leads into the node and lasts no longer than its array does.
const vo::Json* arg(const vo::Json& node, std::size_t i) {
    if (!node.is_array() || i >= node.as_array().size()) return nullptr;
    return &node.as_array()[i];
}

std::string_view text_arg(const vo::Json& node, std::size_t i) {
    const vo::Json* a = arg(node, i);
    return a && a->is_string() ? std::string_view(a->as_string()) : "";
}

std::optional<double> finite_number(const vo::Json& v) {
    if (!v.is_number()) return std::nullopt;
    // JSON number text is plain decimal, which strtod reads in full.
    const std::string text(v.number_text());
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // Both tests are needed: text that strtod reads in part is refused, and so is a number too
    // large for a double, such as 1e999, which becomes infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, leaving one count per scalar: the
    // three bytes E2 88 91 of "∑" give 1. The UTF-8 is not validated.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace formula

namespace {

using formula::arg;

// An empty result means the node and all it contains passed. Each case tests the argument count
// before it indexes `a`, so a short node gives a message instead of a read past the end.
std::optional<std::string> check(const vo::Json& v) {
    if (!formula::is_node(v)) return fmt::format("not a node: {}", v.dump());
    const std::vector<vo::Json>& a = v.as_array();
    const std::string& tag = a.front().as_string();
    // Arguments without the tag, so a[n] is the last valid element: ["f", x, y] has n = 2.
    const std::size_t n = a.size() - 1;
    auto is_text = [&](std::size_t i) { return i <= n && a[i].is_string(); };
    auto unknown = [&] { return fmt::format("unknown node {} with {} arguments", tag, n); };

    if (tag.size() == 1) {
        switch (tag[0]) {
            case 'i': case 'k': case 'n': case 'o': case 'p': case 'r': case 't':
                if (!is_text(1)) return fmt::format("{}: text", tag);
                return std::nullopt;
            case 's':
                if (n < 1 || !formula::finite_number(a[1])) return std::string("s: em");
                return std::nullopt;
            case 'g':
                if (n < 1 || !a[1].is_array()) return std::string("g: row");
                for (const vo::Json& child : a[1].as_array())
                    if (auto e = check(child)) return e;
                return std::nullopt;
            case '_': case '^':
                if (n != 2) return unknown();
                if (auto e = check(a[1])) return e;
                return check(a[2]);
            case 'f':
                // Two arguments are the least; further ones are neither checked nor refused,
                // unlike the scripts above, which need exactly two.
                if (n < 2) return unknown();
                if (auto e = check(a[1])) return e;
                return check(a[2]);
            case 'q':
                if (n < 1) return unknown();
                if (auto e = check(a[1])) return e;
                // The second argument may be absent, but if present it must be a node: a null
                // there is an error, whereas "L" accepts null for a missing limit.
                if (n >= 2) return check(a[2]);
                return std::nullopt;
            case 'L':
                if (n != 3) return unknown();
                if (!a[1].is_string()) return std::string("L: text");
                for (std::size_t i : {2u, 3u})
                    if (!a[i].is_null())
                        if (auto e = check(a[i])) return e;
                return std::nullopt;
            case 'a':
                if (n != 2) return unknown();
                if (!a[1].is_string()) return std::string("a: text");
                return check(a[2]);
            case 'd':
                if (n != 3) return unknown();
                if (!a[1].is_string() || !a[2].is_string()) return std::string("d: text");
                return check(a[3]);
            case 'm':
                // Rows and the two fence texts are required. Rows may be empty or of unequal
                // length, and arguments after the third pass unchecked.
                if (n < 3) return unknown();
                if (!a[1].is_array()) return std::string("m: rows");
                for (const vo::Json& row : a[1].as_array()) {
                    if (!row.is_array()) return std::string("m: row");
                    for (const vo::Json& cell : row.as_array())
                        if (auto e = check(cell)) return e;
                }
                if (!a[2].is_string() || !a[3].is_string()) return std::string("m: text");
                return std::nullopt;
            default:
                return unknown();
        }
    }
    if (tag == "^_") {
        if (n != 3) return unknown();
        for (std::size_t i : {1u, 2u, 3u})
            if (auto e = check(a[i])) return e;
        return std::nullopt;
    }
    // Reached by an empty tag and by any tag of several bytes other than "^_", so a new tag is
    // refused until it gets a case here.
    return unknown();
}

}  // namespace

std::optional<std::string> check_formula(const vo::Json& root) { return check(root); }

// The children are moved in as they are, without a check; an empty list gives ["g", []], which
// check accepts.
vo::Json make_row_node(std::vector<vo::Json> children) {
    return vo::Json::array({vo::Json::string("g"), vo::Json::array(std::move(children))});
}

}  // namespace tembro
