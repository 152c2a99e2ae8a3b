// The generic wrapper and the helpers shared by the procedures of every topic.
#include "procedures/wrapper.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "procedures/real.h"
#include "procedures/steps.h"
#include "vo/pybuiltins.h"
#include "vo/pyfmt.h"
#include "vo/pymath.h"

namespace ee {

using vo::Value;

// Only the presence of the variable counts, not its content: VO_DEBUG=0 turns the debug lines on
// as well. The environment is read again at each call.
bool vo_debug_set() { return std::getenv("VO_DEBUG") != nullptr; }

void debug_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    // One write, so lines of different threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Gives plain decimal text without an exponent, however large or small the residual. The digits
// and the power of ten are taken apart from the scientific form and the decimal point is put back
// by position. Zero comes out as 0, and negative zero keeps its sign as -0.
std::string residual_text(double residual) {
    if (std::isnan(residual)) return "NaN";
    if (std::isinf(residual)) return residual > 0 ? "inf" : "-inf";
    // Shortest round-trip digits in exponent form, then written out plainly.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, residual, std::chars_format::scientific);
    (void)ec;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::string out;
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e_pos = text.find('e');
    const std::string_view mantissa = text.substr(0, e_pos);
    std::string_view exponent_text = text.substr(e_pos + 1);
    // std::from_chars accepts a minus sign but no plus, so for "e+03" the parse would fail and
    // leave the exponent at 0.
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The value is 0.d1d2d3... × 10^(exponent + 1).
    const int point = exponent + 1;
    // 0.00025 arrives as 2.5e-04: digits 25, exponent -4, point -3, so three zeros go between "0."
    // and the digits.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // The point falls at or past the last digit, so zeros fill the gap: 1e+21 has digits 1 and
        // point 22, and gets 21 zeros.
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // The point falls inside the digits: 1.2345e+03 has digits 12345 and point 4, which gives
        // 1234.5.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    if (out == "0." || out == "-0.") out.pop_back();
    return out;
}

namespace {

// |a - b| / max(REL_DIFF_FLOOR, |a|, |b|): the charged difference, three free abs,
// the max by two charged comparisons, the charged quotient.
template <class N>
N relative_difference(const N& a, const N& b) {
    const N d = a - b;
    const N n = magnitude(d);
    const N abs_a = magnitude(a);
    const N abs_b = magnitude(b);
    // The floor takes part in the maximum so that two zeros, or two tiny values, are not divided
    // by their own vanishing size.
    const N s = largest({N(REL_DIFF_FLOOR), abs_a, abs_b});
    return n / s;
}

bool is_finite(Real x) { return std::isfinite(x.x); }
bool is_finite(const Value& x) { return vo::py_truthy(vo::math::isfinite(x)); }

// math.isfinite(v) and then, charged, 0 < v.
template <class N>
bool positive_and_finite(const N& v) {
    // The order matters for the charge: an infinity or a NaN stops at the first test, and the
    // comparison is never charged. The comparison is strict, so zero is refused.
    return is_finite(v) && N(0) < v;
}

}  // namespace

Value rel_diff(const Value& a, const Value& b) {
    // Two Floats take the steps on their doubles.
    if (a.is_float() && b.is_float()) return Value(relative_difference(Real(a.as_float()), Real(b.as_float())).x);
    return relative_difference(a, b);
}

namespace {

[[noreturn]] void refuse_not_positive(const Value& name) {
    const Value shown = vo::unwrap(vo::py_format(name, ""));
    vo::throw_py(vo::PyErr::value(shown.as_str() + " must be positive"));
}

}  // namespace

bool finite_and_positive(const Value& v) {
    if (v.is_float()) return positive_and_finite(Real(v.as_float()));
    return positive_and_finite(v);
}

Value require_positive(const Value& values) {
    // The dict's pairs in insertion order (its items), copied so that no
    // borrow is held while a test raises.
    const std::vector<vo::ValuePair> pairs = *values.as_dict().read();
    // Stops at the first failing pair in insertion order, so with several bad inputs only the
    // earliest is named and the later ones are never tested or charged.
    for (const auto& [name, v] : pairs)
        if (!finite_and_positive(v)) refuse_not_positive(name);
    return Value::none();
}

Value require_positive(std::initializer_list<NamedValue> values) {
    for (const auto& [name, v] : values)
        if (!finite_and_positive(v)) refuse_not_positive(key_str(name));
    // The name is made into a Value only when its test fails; inputs that pass build no string.
    return Value::none();
}

Value key_str(std::string_view text) { return Value(text); }

// Pairs are appended as given, with no search for an equal key, so the caller must pass distinct
// keys.
Value dict_of(std::initializer_list<KeyedValue> pairs) {
    Value d = vo::new_empty_dict(pairs.size());
    {
        auto items = d.as_dict().write();
        items->insert(items->end(), pairs.begin(), pairs.end());
    }
    return d;
}

// Scans the pairs in order and returns the first match. A missing key, or a d that is not a dict,
// falls through to the general subscript, whose error unwrap throws; the read borrow has ended by
// then.
Value item(const Value& d, std::string_view key) {
    if (d.is_dict()) {
        const auto pairs = d.as_dict().read();
        for (const auto& [k, v] : *pairs)
            if (k.is_str() && same_text(k.as_str(), key)) return v;
    }
    return vo::unwrap(vo::py_getitem(d, Value(key)));
}

// The entries of made match those of inputs by position in the map's iteration order. Either
// pointer of an entry may be null, and that half is then built from the map; an empty made builds
// everything.
Value inputs_dict(const vo::InputMap& inputs, std::span<const MadeInput> made) {
    VO_ASSERT(made.empty() || made.size() == inputs.size(), "one made input per entry of the input map");
    Value d = vo::new_empty_dict(inputs.size());
    {
        auto pairs = d.as_dict().write();
        std::size_t k = 0;
        for (const auto& [name, arg] : inputs) {
            const MadeInput m = made.empty() ? MadeInput{} : made[k];
            // Advanced before the continue below, so that the index stays in step with the map on
            // both paths.
            ++k;
            if (m.key != nullptr && m.value != nullptr) {
                pairs->emplace_back(*m.key, *m.value);  // copied in place, no temporaries
                continue;
            }
            pairs->emplace_back(m.key != nullptr ? *m.key : key_str(name),
                                m.value != nullptr ? *m.value : vo::input_to_value(arg));
        }
    }
    return d;
}

// Never reports a failing check as an error: a check that raises, or whose result does not convert
// to a float, gives NaN, which wrap_result counts as outside the tolerance.
double run_check(Check check, const Value& inputs, const Value& outputs) {
    vo::PyResult residual = vo::run_body([&] { return check(inputs, outputs); });
    std::expected<double, vo::PyErr> number =
        residual ? vo::py_to_float(*residual) : std::expected<double, vo::PyErr>(std::unexpected(residual.error()));
    if (!number) {
        if (vo_debug_set()) debug_line("check error: " + vo::py_err_debug_fmt(number.error()));
        return std::nan("");
    }
    return *number;
}

namespace {

// The JSON of a Value, made in the place that holds it: a pair built from
// this takes value_to_json's result without moving it.
struct JsonOf {
    const Value& value;
    operator vo::Json() const { return vo::value_to_json(value); }
};

}  // namespace

// Turns a body's result into the native one. Value and Unreliable errors hand their message on,
// the latter with its flag set; other errors, and results that are not a dict, become
// NativeNothing. Otherwise the outputs are converted and the check is run on them.
vo::NativeResult wrap_result(vo::PyResult result, const vo::InputMap& inputs, Check check,
                             std::span<const MadeInput> made) {
    if (!result) {
        if (result.error().kind == vo::PyErrKind::Value) return vo::NativeError{result.error().message};
        if (result.error().kind == vo::PyErrKind::Unreliable) return vo::NativeError{result.error().message, true};
        if (vo_debug_set()) debug_line("internal error: " + vo::py_err_debug_fmt(result.error()));
        return vo::NativeNothing{};
    }
    const Value& outputs = *result;
    if (!outputs.is_dict()) return vo::NativeNothing{};

    vo::ProcOutput out;
    {
        auto pairs = outputs.as_dict().read();
        out.outputs.reserve(pairs->size());
        // A Str key is its own text: no str() of it.
        for (const auto& [name, value] : *pairs) {
            if (name.is_str())
                out.outputs.emplace_back(name.as_str(), JsonOf{value});
            else
                out.outputs.emplace_back(vo::py_str(name), JsonOf{value});
        }
    }
    const Value in = inputs_dict(inputs, made);
    out.residual = run_check(check, in, outputs);
    // Written as a negated <= so that a NaN residual counts as failed, which a plain > would miss.
    // A failed check is only logged here: the outputs are returned with their residual either way,
    // for the caller to judge.
    if (!(out.residual <= RESIDUAL_TOLERANCE) && vo_debug_set())
        debug_line("check failed: residual " + residual_text(out.residual));
    return out;
}

}  // namespace ee
