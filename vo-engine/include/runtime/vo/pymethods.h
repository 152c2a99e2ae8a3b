#pragma once
// Method calls of the procedure runtime: receiver.name(args...).
//
// Every method call of a compiled procedure is one py_call_method with the
// receiver, the method name and the positional arguments (there are no
// keyword arguments here; list sort with a key is its own entry point in
// vo/pyorder.h). The receiver's kind picks the family of names; a name the
// family does not answer is an Unsupported error naming it.
//
// Shared conventions of every method:
// - arguments a method does not read are ignored, never an error;
// - arguments are fetched in the order the method needs them and the first
//   failure is returned;
// - the receiver and the arguments are borrowed; an argument a method stores
//   (an appended item) is stored as a new reference to the same Value;
// - a Str is never changed; a List, Dict or Set is changed in its shared
//   payload, so every holder sees the change; a failed method changes nothing.
//
// Str lengths, positions, indexes and widths count characters (Unicode scalar
// values), never bytes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vo/pyvalue.h"

namespace vo {

// receiver.name(args...).
PyResult py_call_method(const Value& receiver, std::string_view name, std::span<const Value> args);

// The argument at index (a new reference), or Type "{}() missing an argument"
// with the method name.
PyResult method_arg(std::span<const Value> args, std::size_t index, std::string_view method);

// The text of the Str argument at index (a view into the argument's payload),
// or Type "missing argument" when absent, Type "a str is required" when the
// argument is not a Str.
std::expected<std::string_view, PyErr> method_str_arg(std::span<const Value> args, std::size_t index);

// The part of a text searched by find, index, count and endswith: from the
// start position (the second argument; absent or None is 0, negative counts
// from the end and stops at 0) to the end. Nothing when the start lies beyond
// the end (the text's length + 1).
struct StartSlice {
    std::string_view rest;  // the text from the start to its end
    std::int64_t start;     // the start as a character index
};
std::expected<std::optional<StartSlice>, PyErr> start_slice(std::string_view text, std::span<const Value> args);

// The families behind py_call_method, one per receiver kind; each expects a
// receiver of its kind.
PyResult str_method(const Value& self, std::string_view name, std::span<const Value> args);
PyResult list_method(const Value& self, std::string_view name, std::span<const Value> args);
PyResult tuple_method(const Value& self, std::string_view name, std::span<const Value> args);
PyResult dict_method(const Value& self, std::string_view name, std::span<const Value> args);
PyResult set_method(const Value& self, std::string_view name, std::span<const Value> args);
// conjugate on Bool, Int, BigInt, Float, Complex, Fraction.
PyResult number_method(const Value& self, std::string_view name, std::span<const Value> args);

// What strip(), rstrip(c), split() and upper() of a Str give, on the text
// itself: views into it where the method would make new Strs of its pieces.
std::string_view str_strip_view(std::string_view text);
std::string_view str_rstrip_view(std::string_view text, char32_t c);
std::vector<std::string_view> str_split_view(std::string_view text);
std::string str_upper(std::string_view text);

// A text built by a method (join, replace, padding, translate) may hold at
// most this many bytes; a larger one is refused with Unsupported "a text too
// large for memory" before it is built, as repetition refuses its counts.
inline constexpr std::size_t kMaxMethodTextBytes = std::size_t{1} << 30;

}  // namespace vo
