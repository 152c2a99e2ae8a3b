// The method dispatcher and the argument helpers all methods share.
#include "vo/pymethods.h"

#include <algorithm>

#include <fmt/format.h>

#include "vo/pyre.h"
#include "vo/pysym.h"
#include "vo/utf8.h"

namespace vo {

// Dispatch goes by the receiver's kind alone; the chosen handler gets the name and arguments
// unchecked. Bool, Int, BigInt, Float, Complex and Fraction share one handler.
PyResult py_call_method(const Value& receiver, std::string_view name, std::span<const Value> args) {
    using K = Value::Kind;
    switch (receiver.kind()) {
        case K::Str: return str_method(receiver, name, args);
        case K::List: return list_method(receiver, name, args);
        case K::Tuple: return tuple_method(receiver, name, args);
        case K::Dict: return dict_method(receiver, name, args);
        case K::Set: return set_method(receiver, name, args);
        case K::Bool:
        case K::Int:
        case K::BigInt:
        case K::Float:
        case K::Complex:
        case K::Fraction: return number_method(receiver, name, args);
        case K::Expr: return symbolic_services().expr_method(receiver, name, args);
        case K::Poly: return symbolic_services().poly_method(receiver, name, args);
        case K::Pattern: return py_pattern_method(receiver.as_pattern(), name, args);
        case K::Match: return py_match_method(receiver.as_match(), name, args);
        case K::None:
        case K::Function:
        case K::Mpf: break;
    }
    // Reached by the three kinds that break out of the switch. The switch has no default, so a new
    // Kind without a case would also end here.
    return std::unexpected(PyErr::unsupported(fmt::format("method .{}", name)));
}

// The method name is used only in the error text; the argument itself may be of any kind.
PyResult method_arg(std::span<const Value> args, std::size_t index, std::string_view method) {
    if (index >= args.size()) return std::unexpected(PyErr::type(fmt::format("{}() missing an argument", method)));
    return args[index];
}

// The view borrows the text held by args[index], so that argument has to outlive it.
std::expected<std::string_view, PyErr> method_str_arg(std::span<const Value> args, std::size_t index) {
    if (index >= args.size()) return std::unexpected(PyErr::type("missing argument"));
    if (!args[index].is_str()) return std::unexpected(PyErr::type("a str is required"));
    return std::string_view(args[index].as_str());
}

// There are three outcomes: an error for a start that is not a small integer, nullopt for a start
// past the end, and otherwise the rest of the text with its start.
std::expected<std::optional<StartSlice>, PyErr> start_slice(std::string_view text, std::span<const Value> args) {
    if (args.size() < 2 || args[1].is_none()) return StartSlice{text, 0};
    const Value& s = args[1];
    if (s.is_bigint()) return std::unexpected(integer_too_large());
    if (!s.is_small_int()) return std::unexpected(PyErr::type("an integer is required"));
    const std::int64_t len = static_cast<std::int64_t>(text::char_count(text));
    const std::int64_t given = s.small_int();
    // With 5 characters, -2 gives 3, -9 gives 0, and 9 is cut to 6, which is just enough to fail
    // the next test. A start of 5 passes and gives an empty rest.
    const std::int64_t start = given < 0 ? std::max<std::int64_t>(len + given, 0) : std::min(given, len + 1);
    if (start > len) return std::nullopt;
    // Positions count characters while substr counts bytes, so the start is converted first.
    const std::size_t from = text::byte_offset(text, static_cast<std::size_t>(start));
    return StartSlice{text.substr(from), start};
}

}  // namespace vo
