// The runtime's builtin functions.
//
// [SECTION] text helpers
// [SECTION] calls, subscripts, slices, item assignment, dict update, `in`
// [SECTION] number constructors: float, int, complex
// [SECTION] abs, len, sum, math.fsum, +=, real and imag
// [SECTION] iteration and the materialising builtins
#include "vo/pybuiltins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "vo/text.h"
#include "vo/pympf.h"
#include "vo/pyre.h"
#include "vo/pysym.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"
#include "vo/pyvalue.h"

namespace vo {

// ---------------------------------------------------------------- [SECTION] text helpers

namespace {

// Byte length of the character whose lead byte is b (as next_char_value steps).
std::size_t char_width(unsigned char b) {
    // ASCII and stray continuation bytes both count as width 1, so a walk through the text moves
    // forward even over malformed bytes.
    if (b >= 0xf0) return 4;
    if (b >= 0xe0) return 3;
    if (b >= 0xc0) return 2;
    return 1;
}

std::size_t char_count(std::string_view text) {
    // Only lead bytes are inspected: "aé" takes three bytes, is visited at offsets 0 and 1, and
    // counts as 2 characters.
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += char_width(static_cast<unsigned char>(text[pos]))) ++n;
    return n;
}

// Decodes one well-formed UTF-8 character at s[i]; 0 when malformed.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    const std::size_t len = char_width(b0);
    // A width of 1 here means a continuation byte in lead position, since ASCII was handled above.
    // The bound check refuses a character cut off by the end of the text before its bytes are
    // read.
    if (len == 1 || b0 >= 0xf8 || i + len > s.size()) return 0;
    // The mask drops the length marker of the lead byte, leaving 5, 4 or 3 payload bits for widths
    // 2, 3 and 4. For "é" (0xc3 0xa9) this gives 3, and the loop then forms 3 * 64 + 0x29 = 0xe9.
    char32_t v = b0 & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) return 0;
        v = (v << 6) | (b & 0x3f);
    }
    cp = v;
    return len;
}

bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');  // ASCII without a look-up
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

// The text without Unicode White_Space at either end.
std::string_view strip_white_space(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(s, b, cp);
        // A malformed byte is not white space, so stripping stops there and leaves it in the text
        // for the caller to judge.
        if (len == 0 || !is_white_space(cp)) break;
        b += len;
    }
    std::size_t e = s.size();
    while (e > b) {
        // Going backwards, the lead byte must be found first: step over continuation bytes, at
        // most three, without passing the part already stripped at the front.
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80 && e - start < 4) --start;
        char32_t cp = 0;
        const std::size_t len = decode_utf8(s, start, cp);
        // The decoded character must end exactly at e; otherwise the tail is malformed and is
        // kept.
        if (len != e - start || !is_white_space(cp)) break;
        e = start;
    }
    return s.substr(b, e - b);
}

// Index normalisation of subscripts and item assignment: a negative index
// counts from the end once; the result must lie inside.
std::expected<std::size_t, PyErr> normalise_index(const Value& key, std::size_t length) {
    // An integer beyond 64 bits gets its own error, apart from the type error for keys that are
    // not integers.
    if (key.is_bigint()) return std::unexpected(integer_too_large());
    if (!key.is_small_int()) return std::unexpected(PyErr::type("an integer is required"));
    std::int64_t i = key.small_int();
    if (i < 0) i += static_cast<std::int64_t>(length);
    // The unsigned cast lets one comparison catch both sides. With length 3, key -1 becomes 2 and
    // is accepted, while key -4 becomes -1, which turns into a huge unsigned number and fails.
    if (static_cast<std::uint64_t>(i) >= length) return std::unexpected(PyErr::index());
    return static_cast<std::size_t>(i);
}

PyErr not_callable() { return PyErr::type("object is not callable"); }

}  // namespace

// ---------------------------------------------------------------- [SECTION] calls, subscripts, slices, item assignment, dict update, `in`

PyResult py_call(const Value& f, std::span<const Value> args) {
    if (!f.is_function()) return std::unexpected(not_callable());
    return f.as_function().call(args);
}

PyResult py_getitem(const Value& container, const Value& key) {
    using K = Value::Kind;
    switch (container.kind()) {
        case K::Str: {
            const std::string& text = container.as_str();
            auto i = normalise_index(key, char_count(text));
            if (!i) return std::unexpected(std::move(i.error()));
            std::size_t begin = 0;
            // Characters vary in width, so the byte offset is found by walking from the start, and
            // indexing costs time in proportion to the position. The index was checked against
            // char_count, which steps in the same way, so the walk stays inside the text.
            for (std::size_t k = 0; k < *i; ++k) begin += char_width(static_cast<unsigned char>(text[begin]));
            const std::size_t width = char_width(static_cast<unsigned char>(text[begin]));
            return Value(std::string_view(text).substr(begin, width));
        }
        case K::List: {
            const auto items = container.as_list().read();
            auto i = normalise_index(key, items->size());
            if (!i) return std::unexpected(std::move(i.error()));
            // The element is copied out while the read borrow is still held, so the result does
            // not depend on the list staying unchanged.
            return (*items)[*i];
        }
        case K::Tuple: {
            const std::vector<Value>& items = container.as_tuple().items;
            auto i = normalise_index(key, items.size());
            if (!i) return std::unexpected(std::move(i.error()));
            return items[*i];
        }
        case K::Dict: {
            const auto pairs = container.as_dict().read();
            // Dicts are vectors of pairs in insertion order, so a lookup is a linear scan with
            // py_eq and needs no hash of the key.
            for (const auto& [k, v] : *pairs)
                if (py_eq(k, key)) return v;
            return std::unexpected(PyErr::key(py_repr(key)));
        }
        case K::Match: return re_match_group(container.as_match(), key);
        default: return std::unexpected(PyErr::type("object is not subscriptable"));
    }
}

namespace {

// Positions a slice takes from n items; the step is known to be nonzero.
std::vector<std::size_t> slice_positions(std::size_t n, std::optional<std::int64_t> start,
                                         std::optional<std::int64_t> stop, std::int64_t step) {
    const auto len = static_cast<std::int64_t>(n);
    // A negative bound counts from the end once. Whatever is still out of range is then clamped
    // and not refused, unlike a subscript.
    auto from_end = [len](std::int64_t i) { return i < 0 ? i + len : i; };
    std::vector<std::size_t> out;
    if (step > 0) {
        // Going upwards, both bounds lie in 0..len, and len itself means past the last item. For
        // five items with start -3 and step 2, first is 2 and last is 5, so positions 2 and 4 are
        // taken.
        const std::int64_t first = start ? std::clamp(from_end(*start), std::int64_t{0}, len) : 0;
        const std::int64_t last = stop ? std::clamp(from_end(*stop), std::int64_t{0}, len) : len;
        for (std::int64_t i = first; i < last;) {
            out.push_back(static_cast<std::size_t>(i));
            if (step >= last - i) break;  // the next step would pass the end (and might overflow)
            i += step;
        }
    } else {
        // Going downwards, the bounds lie in -1..len-1, where -1 means before the first item. It
        // cannot be confused with a caller's -1, which from_end has already turned into len - 1.
        // Five items with step -2 and no bounds give 4, 2, 0; an empty input has first and last
        // both -1 and gives nothing.
        const std::int64_t first = start ? std::clamp(from_end(*start), std::int64_t{-1}, len - 1) : len - 1;
        const std::int64_t last = stop ? std::clamp(from_end(*stop), std::int64_t{-1}, len - 1) : -1;
        for (std::int64_t i = first; i > last;) {
            out.push_back(static_cast<std::size_t>(i));
            // The mirror image of the upward test: stop before a step that would reach or pass the
            // end, so i cannot overflow even for an extreme step.
            if (step <= last - i) break;
            i += step;
        }
    }
    return out;
}

}  // namespace

PyResult py_slice(const Value& x, std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
                  std::optional<std::int64_t> step) {
    // The items are laid out in a vector first, so a text is sliced by characters and not by
    // bytes. A Str gives a Str and a Tuple a Tuple; other iterables give a List.
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
    // slice_positions divides its work by the sign of the step and would treat zero as a downward
    // step, so zero must be refused before the call.
    if (step && *step == 0) return std::unexpected(PyErr::value("slice step cannot be zero"));
    const std::vector<std::size_t> taken = slice_positions(items->size(), start, stop, step.value_or(1));
    if (x.is_str()) {
        std::string text;
        for (std::size_t i : taken) text += (*items)[i].as_str();
        return new_str(std::move(text));
    }
    std::vector<Value> out;
    out.reserve(taken.size());
    for (std::size_t i : taken) out.push_back((*items)[i]);
    if (x.is_tuple()) return new_tuple(std::move(out));
    return new_list(std::move(out));
}

PyResult py_setitem(const Value& target, const Value& key, Value value) {
    if (target.is_list()) {
        auto items = target.as_list().write();
        auto i = normalise_index(key, items->size());
        if (!i) return std::unexpected(std::move(i.error()));
        // Swapping keeps the replaced item alive in the parameter, which outlives the write borrow
        // taken in this block.
        std::swap((*items)[*i], value);
    } else if (target.is_dict()) {
        DictPayload& dict = target.as_dict();
        // The search runs under a read borrow in its own scope, which must close before the write
        // borrow is taken on the same dict.
        std::optional<std::size_t> found;
        {
            const auto pairs = dict.read();
            for (std::size_t i = 0; i < pairs->size() && !found; ++i)
                if (py_eq((*pairs)[i].first, key)) found = i;
        }
        auto pairs = dict.write();
        // An existing entry keeps its position and its original key object; only the value
        // changes. A new key goes to the end, which preserves insertion order.
        if (found) std::swap((*pairs)[*found].second, value);
        else pairs->emplace_back(key, std::move(value));
    } else {
        return std::unexpected(PyErr::type("object does not support item assignment"));
    }
    // A replaced item (now in `value`) is released after the borrow ends.
    return Value::none();
}

PyResult py_dict_update(const Value& target, const Value& other) {
    if (other.is_dict()) {
        // Copied out first, so a dict may be updated with itself.
        const std::vector<ValuePair> pairs = *other.as_dict().read();
        for (const auto& [k, v] : pairs) {
            // Pairs are applied one by one, so an error leaves the earlier ones in place.
            PyResult r = py_setitem(target, k, v);
            if (!r) return r;
        }
        return Value::none();
    }
    if (other.is_list() || other.is_tuple()) {
        auto elements = py_iter_to_vec(other);
        if (!elements) return std::unexpected(std::move(elements.error()));
        for (const Value& element : *elements) {
            // Each element may be any iterable of two items, not just a tuple: the text "ab" sets
            // key "a" to "b".
            auto kv = py_iter_to_vec(element);
            if (!kv) return std::unexpected(std::move(kv.error()));
            if (kv->size() != 2)
                return std::unexpected(PyErr::value(fmt::format(
                    "dictionary update sequence element has length {}; 2 is required", kv->size())));
            PyResult r = py_setitem(target, (*kv)[0], (*kv)[1]);
            if (!r) return r;
        }
        return Value::none();
    }
    return std::unexpected(PyErr::type("'object' is not a mapping"));
}

PyResult py_contains(const Value& container, const Value& item) {
    if (container.is_str()) {
        if (!item.is_str()) return std::unexpected(PyErr::type("a str is required"));
        // Membership in a text is a substring test, so the empty string is contained in every
        // text. Comparing bytes is enough for well-formed UTF-8, where one character's encoding
        // does not begin inside another's.
        return Value(container.as_str().find(item.as_str()) != std::string::npos);
    }
    if (container.is_dict()) {
        const auto pairs = container.as_dict().read();
        // For a dict only the keys are compared, not the values.
        return Value(std::any_of(pairs->begin(), pairs->end(), [&](const ValuePair& p) { return py_eq(p.first, item); }));
    }
    auto items = py_iter_to_vec(container);
    if (!items) return std::unexpected(std::move(items.error()));
    return Value(std::any_of(items->begin(), items->end(), [&](const Value& v) { return py_eq(v, item); }));
}

// ---------------------------------------------------------------- [SECTION] number constructors: float, int, complex

PyResult py_float(const Value& x) {
    // Text goes through its own parser, so a failure can quote the offending literal; other kinds
    // share py_to_float and its errors.
    if (x.is_str()) {
        const std::optional<double> d = parse_float_text(x.as_str());
        if (!d) return std::unexpected(PyErr::value("could not convert string to float: " + py_repr(x)));
        return Value(*d);
    }
    auto d = py_to_float(x);
    if (!d) return std::unexpected(std::move(d.error()));
    return Value(*d);
}

namespace {

// What an integer text reads as, before it becomes a number.
struct IntDigits {
    // The sign is kept apart from the digits, so the checks on digits and their count never see
    // it.
    bool negative = false;
    std::string digits;  // validated digits of `radix`, no underscores
    int radix = 10;
};

// Why it does not read: not a literal at all, or too many decimal digits.
struct IntTextError {
    // Selects the message: false means an invalid literal, true means too many digits, and only
    // then does digit_count carry a number.
    bool digit_limit = false;
    std::size_t digit_count = 0;
};

std::string_view take_sign(std::string_view s, bool& negative) {
    // At most one sign is taken. In "+-5" the minus stays in the body and later fails the digit
    // check, and a blank after the sign fails in the same way.
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    return s;
}

// Underscores may only separate digits: not first, not last, never doubled.
bool underscores_well_placed(std::string_view digits) {
    // Empty text is refused here as well, so whatever passes has at least one character that is
    // not an underscore.
    if (digits.empty() || digits.front() == '_' || digits.back() == '_') return false;
    return digits.find("__") == std::string_view::npos;
}

std::string without_underscores(std::string_view digits) {
    std::string out;
    out.reserve(digits.size());
    for (char c : digits)
        if (c != '_') out.push_back(c);
    return out;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Larger than any allowed radix, so the caller's single test against the radix also refuses
    // punctuation and non-ASCII bytes.
    return 99;
}

// int(text): base 10, ASCII digits only.
std::expected<IntDigits, IntTextError> read_decimal_int_text(std::string_view text) {
    IntDigits out;
    // White space goes first, then the sign, then the underscores: " -1_000 " gives negative =
    // true and digits "1000".
    const std::string_view body = take_sign(strip_white_space(text), out.negative);
    if (!underscores_well_placed(body)) return std::unexpected(IntTextError{});
    for (char c : body)
        if (c != '_' && (c < '0' || c > '9')) return std::unexpected(IntTextError{});
    out.digits = without_underscores(body);
    // The limit applies after the underscores are gone, so they do not use it up, but leading
    // zeros do.
    if (out.digits.size() > kMaxIntTextDigits) return std::unexpected(IntTextError{true, out.digits.size()});
    return out;
}

// int(text, base) once the base is known to be 0 or 2..36.
std::expected<IntDigits, IntTextError> read_int_text(std::string_view text, int base) {
    IntDigits out;
    std::string_view body = take_sign(strip_white_space(text), out.negative);
    bool prefixed = false;
    // Base 0 means the prefix decides; without one the text is read as decimal.
    out.radix = base == 0 ? 10 : base;
    if (body.size() >= 2 && body[0] == '0') {
        // Setting bit 0x20 lowers an ASCII letter, so "0X" and "0x" are treated alike.
        const char letter = static_cast<char>(body[1] | 0x20);
        const int prefix_radix = letter == 'x' ? 16 : letter == 'o' ? 8 : letter == 'b' ? 2 : 0;
        // A prefix counts only when it agrees with the base. In base 16 the text "0b1" has no
        // prefix: b is an ordinary digit there, and the value is 11 * 16 + 1 = 177.
        if (prefix_radix != 0 && (base == 0 || base == prefix_radix)) {
            prefixed = true;
            out.radix = prefix_radix;
            body.remove_prefix(2);
            // One underscore may follow the prefix, as in "0x_ff". With two, the second remains in
            // front and is refused by the placement check below.
            if (!body.empty() && body.front() == '_') body.remove_prefix(1);
            if (body.empty()) return std::unexpected(IntTextError{});
        }
    }
    if (!underscores_well_placed(body)) return std::unexpected(IntTextError{});
    out.digits = without_underscores(body);
    // The range check uses the final radix, which a prefix may have changed, so "0b12" in base 0
    // fails on the 2.
    for (char c : out.digits)
        if (digit_value(c) >= out.radix) return std::unexpected(IntTextError{});
    // Base 0 refuses C-style octal such as "007"; a run of zeros is still 0.
    if (base == 0 && !prefixed && out.digits.size() >= 2 && out.digits.front() == '0' &&
        out.digits.find_first_not_of('0') != std::string::npos)
        return std::unexpected(IntTextError{});
    // The length limit covers decimal text only; digits in other radices pass this point at any
    // length.
    if (out.radix == 10 && out.digits.size() > kMaxIntTextDigits)
        return std::unexpected(IntTextError{true, out.digits.size()});
    return out;
}

PyErr digit_limit_error(std::size_t digits) {
    return PyErr::value(fmt::format(
        "Exceeds the limit ({} digits) for integer string conversion: value has {} digits; "
        "use sys.set_int_max_str_digits() to increase the limit",
        kMaxIntTextDigits, digits));
}

PyResult int_from_digits(const IntDigits& d) {
    BigInt n;
    // The digits have been validated against the radix and are not empty, so the parse has nothing
    // to reject. The sign is applied afterwards, and "-0" becomes plain 0.
    n.set_str(d.digits, d.radix);
    if (d.negative) n = -n;
    return capped_bigint_value(n);
}

// A double truncated toward zero, exactly.
PyResult int_from_double(double d) {
    if (std::isnan(d)) return std::unexpected(PyErr::value("cannot convert float NaN to integer"));
    if (std::isinf(d)) return std::unexpected(PyErr::overflow());
    const double t = std::trunc(d);
    // The range is open at the top because 2^63 is exactly representable as a double but does not
    // fit in int64, while -2^63 does fit. Casting a value outside the range would be undefined
    // behaviour.
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return Value(static_cast<std::int64_t>(t));
    // Every double this large is a whole number, so the conversion to BigInt loses nothing.
    return bigint_to_value(BigInt(t));
}

Value int_from_rational(const BigRational& q) {
    BigInt n;
    // Division that truncates toward zero, as int() requires: -7/2 gives -3, where flooring would
    // give -4.
    mpz_tdiv_q(n.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    return bigint_to_value(n);
}

}  // namespace

PyResult py_int(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
        case K::Bool: return Value(x.small_int());
        case K::Int:
        case K::BigInt: return x;
        case K::Float: return int_from_double(x.as_float());
        case K::Fraction: return int_from_rational(x.as_fraction());
        case K::Expr:
            // A numeric expression is converted from its exact rational. Going through a double
            // first could round a large or near-integer value to a different integer, so only
            // other expressions take the float path below.
            if (x.as_expr().is_number()) return int_from_rational(x.as_expr().number);
            [[fallthrough]];
        case K::Mpf: {
            auto d = py_to_float(x);
            if (!d) return std::unexpected(std::move(d.error()));
            return int_from_double(*d);
        }
        case K::Str: {
            auto digits = read_decimal_int_text(x.as_str());
            if (!digits) {
                if (digits.error().digit_limit) return std::unexpected(digit_limit_error(digits.error().digit_count));
                return std::unexpected(PyErr::value("invalid literal for int() with base 10: " + py_repr(x)));
            }
            return int_from_digits(*digits);
        }
        default: return std::unexpected(unsupported_operand("int"));
    }
}

PyResult py_int_base(const Value& x, const Value& base) {
    // The base is converted before x is examined, so a bad base type is reported even when x is
    // not a string.
    auto b = py_to_i64(base);
    if (!b) return std::unexpected(std::move(b.error()));
    if (!x.is_str()) return std::unexpected(PyErr::type("int() can't convert non-string with explicit base"));
    if (*b != 0 && (*b < 2 || *b > 36))
        return std::unexpected(PyErr::value("int() base must be >= 2 and <= 36, or 0"));
    // The narrowing cast cannot lose anything, because the base is now 0 or 2..36.
    auto digits = read_int_text(x.as_str(), static_cast<int>(*b));
    if (!digits) {
        if (digits.error().digit_limit) return std::unexpected(digit_limit_error(digits.error().digit_count));
        return std::unexpected(PyErr::value(fmt::format("invalid literal for int() with base {}: {}", *b, py_repr(x))));
    }
    return int_from_digits(*digits);
}

PyResult py_complex(const Value& x) {
    const std::optional<PyComplex> c = py_to_complex(x);
    if (!c) return std::unexpected(unsupported_operand("complex"));
    return Value(*c);
}

PyResult py_complex(const Value& x, const Value& y) {
    const std::optional<PyComplex> xc = py_to_complex(x);
    if (!xc) return std::unexpected(unsupported_operand("complex"));
    const std::optional<PyComplex> yc = py_to_complex(y);
    if (!yc) return std::unexpected(unsupported_operand("complex"));
    // x + y*1j: y's imaginary part turns real, x's stays imaginary.
    const double re = y.is_complex() ? xc->re - yc->im : xc->re;
    const double im = x.is_complex() ? yc->re + xc->im : yc->re;
    return Value::complex(re, im);
}

// ---------------------------------------------------------------- [SECTION] abs, len, sum, math.fsum, +=, real and imag

PyResult py_abs(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
        case K::Bool: return Value(x.small_int());
        case K::Int: {
            const std::int64_t i = x.as_int();
            // The smallest int64 has no positive counterpart in 64 bits, and negating it directly
            // would overflow, so it goes through BigInt.
            if (i == std::numeric_limits<std::int64_t>::min()) return bigint_to_value(-BigInt(i));
            return Value(i < 0 ? -i : i);
        }
        case K::BigInt: return bigint_to_value(abs(x.as_bigint()));
        case K::Float: return Value(std::fabs(x.as_float()));
        case K::Fraction: return new_fraction(abs(x.as_fraction()));
        case K::Complex: {
            const PyComplex c = x.as_complex();
            // Infinity is tested before NaN, so a number with one infinite and one NaN part has an
            // infinite absolute value.
            if (std::isinf(c.re) || std::isinf(c.im)) return Value(std::numeric_limits<double>::infinity());
            if (std::isnan(c.re) || std::isnan(c.im)) return Value(std::numeric_limits<double>::quiet_NaN());
            double parts[2] = {std::fabs(c.re), std::fabs(c.im)};
            const double largest = std::max(parts[0], parts[1]);
            const double length = vector_norm(parts, largest, false);
            // Both parts are finite at this point, so an infinite length means the result itself
            // was too large for a double.
            if (std::isinf(length)) return std::unexpected(PyErr::overflow());
            return Value(length);
        }
        case K::Mpf: return Value(std::fabs(mpf_to_f64(x.as_mpf())));
        default: return std::unexpected(unsupported_operand("abs"));
    }
}

PyResult py_len(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
        // A text is measured in characters, which keeps len consistent with the index range that
        // py_getitem accepts.
        case K::Str: return Value(static_cast<std::int64_t>(char_count(x.as_str())));
        case K::List: return Value(static_cast<std::int64_t>(x.as_list().read()->size()));
        case K::Set: return Value(static_cast<std::int64_t>(x.as_set().read()->size()));
        case K::Tuple: return Value(static_cast<std::int64_t>(x.as_tuple().items.size()));
        case K::Dict: return Value(static_cast<std::int64_t>(x.as_dict().read()->size()));
        default: return std::unexpected(PyErr::type("object has no len()"));
    }
}

namespace {

// Kinds outside this list, such as Fraction or Complex, would lose exactness or meaning as a
// double, so they make py_sum add with py_add.
bool sums_as_double(const Value& v) { return v.is_integer() || v.is_float() || v.is_mpf(); }

}  // namespace

// The integer start makes the sum of an empty iterable the integer 0.
PyResult py_sum(const Value& iterable) { return py_sum(iterable, Value(0)); }

PyResult py_sum(const Value& iterable, const Value& start) {
    auto items = py_iter_to_vec(iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    // The sum runs in up to three stages that share acc and i: exact integers, then compensated
    // doubles, then plain py_add for whatever is left. For [1, 2, 0.5] the first stage reaches 3
    // exactly and the second gives 3.5.
    Value acc = start;
    std::size_t i = 0;
    const std::size_t n = items->size();
    // Integers stay exact (and count against the work budget through +).
    while (i < n && (acc.is_int() || acc.is_bigint()) && (*items)[i].is_integer()) {
        PyResult r = py_add(acc, (*items)[i]);
        if (!r) return r;
        acc = std::move(*r);
        ++i;
    }
    // The double stage is entered only if it can finish the job. A single Fraction further on
    // sends all remaining items to the py_add loop, so no partial double sum has to be converted
    // back.
    if (i < n && sums_as_double(acc) &&
        std::all_of(items->begin() + static_cast<std::ptrdiff_t>(i), items->end(), sums_as_double)) {
        // Neumaier's compensated sum in doubles; no work is charged here.
        auto s0 = py_to_float(acc);
        if (!s0) return std::unexpected(std::move(s0.error()));
        double s = *s0;
        double c = 0.0;
        for (; i < n; ++i) {
            auto xv = py_to_float((*items)[i]);
            if (!xv) return std::unexpected(std::move(xv.error()));
            const double x = *xv;
            const double t = s + x;
            // The rounding error of s + x can be recovered only by subtracting from the larger
            // operand first. With 1e16, 1.0 and -1e16, the 1.0 vanishes from s but is saved in c,
            // and the final s + c is 1.0.
            if (std::fabs(s) >= std::fabs(x)) {
                const double lost = s - t;
                const double err = lost + x;
                c = c + err;
            } else {
                const double lost = x - t;
                const double err = lost + s;
                c = c + err;
            }
            s = t;
        }
        // After an infinity c becomes NaN, and adding it would spoil an infinite s. Skipping a
        // zero c also lets a sum of -0.0 keep its sign.
        if (std::isfinite(c) && c != 0.0) return Value(s + c);
        return Value(s);
    }
    for (; i < n; ++i) {
        PyResult r = py_add(acc, (*items)[i]);
        if (!r) return r;
        acc = std::move(*r);
    }
    return acc;
}

namespace {

// Shewchuk's non-overlapping partials, rounded once at the end (half to even).
// Adds x to the count partials in place; gives the new count, at most one more.
std::size_t fsum_add(double* partials, std::size_t count, double x) {
    // The slot written is never ahead of the slot being read, since kept grows by at most one per
    // pass; this is what makes the update in place work.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
        double y = partials[k];
        // The error formula below is exact only when x is the larger in magnitude. Adding 1.0 to
        // the partial 1e16 gives hi = 1e16 and lo = 1.0, so the partials become [1.0, 1e16],
        // smallest first.
        if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
        const double hi = x + y;
        const double hi_less_x = hi - x;
        const double lo = y - hi_less_x;
        if (lo != 0.0) partials[kept++] = lo;  // a NaN is kept too
        x = hi;
    }
    partials[kept++] = x;
    return kept;
}

double fsum_round(const double* partials, std::size_t count) {
    if (count == 0) return 0.0;
    std::size_t n = count;
    // Partials are added from the largest down until a step leaves a rounding error. The smaller
    // ones can then matter only if that error was exactly half a unit in the last place.
    double hi = partials[--n];
    double lo = 0.0;
    while (n > 0) {
        const double x = hi;
        const double y = partials[--n];
        hi = x + y;
        const double yr = hi - x;
        lo = y - yr;
        if (lo != 0.0) break;
    }
    if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0))) {
        // Half-way cases round to even only when the rest tips the balance.
        const double y = lo * 2.0;
        // Doubling lo tests for an exact tie: only then does hi + y move by precisely y. With
        // partials [tiny, 1, 2^53], hi is 2^53 and lo is 1; the tiny rest has the same sign, so
        // the result moves up to 2^53 + 2. With lo = 0.5 the test fails and hi stays.
        const double x = hi + y;
        const double yr = x - hi;
        if (y == yr) hi = x;
    }
    return hi;
}

}  // namespace

PyResult py_math_fsum_items(std::span<const Value> items) {
    // There are never more partials than items added, so a short sum keeps
    // them on the stack. Summing has no effects: a later item that is not a
    // number fails the same as when every item was read first.
    constexpr std::size_t kInline = 16;
    // Left uninitialised on purpose of speed is not a risk to reads here: fsum_add and fsum_round
    // touch only the first count entries, and each was written before.
    std::array<double, kInline> on_stack;
    std::vector<double> on_heap;
    double* partials = on_stack.data();
    if (items.size() > kInline) {
        on_heap.resize(items.size());
        partials = on_heap.data();
    }
    std::size_t count = 0;
    for (const Value& item : items) {
        auto d = py_to_float(item);
        if (!d) return std::unexpected(std::move(d.error()));
        count = fsum_add(partials, count, *d);
    }
    return Value(fsum_round(partials, count));
}

PyResult py_math_fsum(const Value& iterable) {
    // Reading an item as a float changes no container, so a List or Tuple
    // is read where it stands instead of being copied first.
    if (iterable.is_list()) return py_math_fsum_items(*iterable.as_list().read());
    if (iterable.is_tuple()) return py_math_fsum_items(iterable.as_tuple().items);
    // Other iterables need a vector of their own, which lives until the sum is done.
    auto items = py_iter_to_vec(iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    return py_math_fsum_items(*items);
}

// List += list or tuple changes the list in place; every other combination produces a new value
// through py_add, including a list with some other iterable.
PyResult py_iadd(const Value& a, const Value& b) {
    if (a.is_list() && (b.is_list() || b.is_tuple())) {
        // Copied first, so a list may be extended by itself.
        std::vector<Value> extra = b.is_list() ? std::vector<Value>(*b.as_list().read()) : b.as_tuple().items;
        auto items = a.as_list().write();
        for (Value& v : extra) items->push_back(std::move(v));
        // The same list is returned, so other references to it see the added items.
        return a;
    }
    return py_add(a, b);
}

PyResult py_real(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
        // A Bool comes back as the integer 0 or 1, while the other real numbers are returned as
        // they are.
        case K::Bool: return Value(x.small_int());
        case K::Int:
        case K::BigInt:
        case K::Float: return x;
        case K::Complex: return Value(x.as_complex().re);
        default: return std::unexpected(PyErr::type("object has no attribute 'real'"));
    }
}

PyResult py_imag(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
        case K::Bool:
        case K::Int:
        // The zero follows the kind of the input: an integer 0 for integers and 0.0 for a float.
        case K::BigInt: return Value(0);
        case K::Float: return Value(0.0);
        case K::Complex: return Value(x.as_complex().im);
        default: return std::unexpected(PyErr::type("object has no attribute 'imag'"));
    }
}

// ---------------------------------------------------------------- [SECTION] iteration and the materialising builtins

std::optional<Value> py_iter_next(PyIter& it) {
    // The position moves on at the end too, so a live list that grows after
    // the end was seen is not walked again.
    const std::size_t pos = it.pos_++;
    if (it.list_.is_list()) {
        const auto items = it.list_.as_list().read();
        // A live list is only borrowed for one step, so changes between steps are seen, and its
        // item is copied. Items of a snapshot belong to the iterator and are visited once, so
        // those can be moved out.
        if (pos < items->size()) return (*items)[pos];
        return std::nullopt;
    }
    if (pos < it.items_.size()) return std::move(it.items_[pos]);
    return std::nullopt;
}

std::expected<PyIter, PyErr> py_iter(const Value& x) {
    // Only a list is walked live. Other iterables are copied into the iterator, so later changes
    // to them do not show.
    if (x.is_list()) return PyIter::live_list(x);
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
    return PyIter::of_items(std::move(*items));
}

PyResult py_reversed(const Value& x) {
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
    // The reversal works on a copy, leaving x unchanged, and the result is a new list, not a lazy
    // iterator.
    std::reverse(items->begin(), items->end());
    return new_list(std::move(*items));
}

PyResult py_enumerate(const Value& x) {
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<Value> out;
    out.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i)
        out.push_back(new_tuple({Value(static_cast<std::int64_t>(i)), std::move((*items)[i])}));
    return new_list(std::move(out));
}

PyResult py_zip(std::span<const Value> iterables) {
    std::vector<std::vector<Value>> columns;
    columns.reserve(iterables.size());
    // The maximum is the starting point for taking the shortest length. With no iterables nothing
    // would lower it, and the reserve below would ask for an impossible size, so that case starts
    // at 0.
    std::size_t rows = iterables.empty() ? 0 : std::numeric_limits<std::size_t>::max();
    for (const Value& it : iterables) {
        auto items = py_iter_to_vec(it);
        if (!items) return std::unexpected(std::move(items.error()));
        rows = std::min(rows, items->size());
        columns.push_back(std::move(*items));
    }
    std::vector<Value> out;
    out.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<Value> row;
        row.reserve(columns.size());
        // Every column has at least rows items, so the index is in range; items beyond the
        // shortest column are dropped.
        for (auto& column : columns) row.push_back(std::move(column[r]));
        out.push_back(new_tuple(std::move(row)));
    }
    return new_list(std::move(out));
}

namespace {

// n choose r, or kMaxCombinations + 1 when it is larger than the limit.
std::uint64_t capped_binomial(std::uint64_t n, std::uint64_t r) {
    if (r > n) return 0;
    // Choosing r items is the same as leaving out n - r, so the shorter loop is used: C(10, 8)
    // takes 2 rounds instead of 8.
    const std::uint64_t m = std::min(r, n - r);
    unsigned __int128 c = 1;
    // C(n, k) grows with k up to n/2, so once past the cap it stays past it.
    for (std::uint64_t k = 0; k < m; ++k) {
        // Multiplying before dividing keeps the division exact, because c holds C(n, k) at the
        // start of each round. For C(5, 2) it goes 1, 5, then 5 * 4 / 2 = 10. The 128-bit type
        // leaves room for the product before the cap is tested.
        c = c * (n - k) / (k + 1);
        if (c > kMaxCombinations) return kMaxCombinations + 1;
    }
    return static_cast<std::uint64_t>(c);
}

}  // namespace

bool combinations_too_many(std::uint64_t n, std::uint64_t r) {
    const std::uint64_t count = capped_binomial(n, r);
    // Few but long tuples could still exhaust memory; they are refused alike.
    return count > kMaxCombinations || count * r > kMaxCombinationItems;
}

PyResult py_combinations(const Value& x, const Value& r) {
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
    // The checks run from kind to range, so each bad r gets its own error before anything is
    // allocated for the result.
    if (r.is_bigint()) return std::unexpected(integer_too_large());
    if (r.is_none()) return std::unexpected(unsupported_operand("combinations"));
    if (!r.is_small_int()) return std::unexpected(PyErr::type("an integer is required"));
    const std::int64_t k = r.small_int();
    if (k < 0) return std::unexpected(PyErr::value("r must be non-negative"));
    const std::size_t n = items->size();
    const auto size = static_cast<std::uint64_t>(k);
    // Asking for more items than there are gives an empty list, not an error. It also guarantees
    // that n - size below does not wrap.
    if (size > n) return new_list({});
    // The limit is checked before the reserve, so an oversized request fails without allocating
    // the output.
    if (combinations_too_many(n, size)) return std::unexpected(integer_too_large());
    const std::uint64_t count = capped_binomial(n, size);
    std::vector<Value> out;
    out.reserve(count);
    // Positions in lexicographic order, the last position advanced first.
    std::vector<std::size_t> pos(size);
    for (std::size_t i = 0; i < size; ++i) pos[i] = i;
    while (true) {
        std::vector<Value> combo;
        combo.reserve(size);
        for (std::size_t p : pos) combo.push_back((*items)[p]);
        out.push_back(new_tuple(std::move(combo)));
        std::size_t i = size;
        while (i > 0 && pos[i - 1] == n - size + (i - 1)) --i;
        // All positions are exhausted. For size 0 this happens at once, after a single empty tuple
        // has been emitted.
        if (i == 0) break;
        ++pos[i - 1];
        // Everything to the right restarts at the smallest increasing run, which keeps the order
        // lexicographic and avoids repeated positions.
        for (std::size_t j = i; j < size; ++j) pos[j] = pos[j - 1] + 1;
    }
    return new_list(std::move(out));
}

}  // namespace vo
