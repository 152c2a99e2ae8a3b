// The generic wrapper and the helpers shared by the procedures of every topic.
#include "procedures/wrapper.h"

#include <array>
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
#include "vo/pyorder.h"

namespace ee {

using vo::Value;

bool vo_debug_set() { return std::getenv("VO_DEBUG") != nullptr; }

void debug_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    // One write, so lines of different threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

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
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The value is 0.d1d2d3... × 10^(exponent + 1).
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    if (out == "0." || out == "-0.") out.pop_back();
    return out;
}

namespace {

// |a - b| / max(1e-300, |a|, |b|): the charged difference, three free abs,
// the max by two charged comparisons, the charged quotient.
template <class N>
N relative_difference(const N& a, const N& b) {
    const N d = a - b;
    const N n = magnitude(d);
    const N abs_a = magnitude(a);
    const N abs_b = magnitude(b);
    N s(1e-300);
    if (s < abs_a) s = abs_a;
    if (s < abs_b) s = abs_b;
    return n / s;
}

bool is_finite(Real x) { return std::isfinite(x.x); }
bool is_finite(const Value& x) { return vo::py_truthy(vo::math::isfinite(x)); }

// math.isfinite(v) and then, charged, 0 < v.
template <class N>
bool positive_and_finite(const N& v) {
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
    for (const auto& [name, v] : pairs)
        if (!finite_and_positive(v)) refuse_not_positive(name);
    return Value::none();
}

Value require_positive(std::initializer_list<NamedValue> values) {
    for (const auto& [name, v] : values)
        if (!finite_and_positive(v)) refuse_not_positive(key_str(name));
    return Value::none();
}

namespace {

// The slot hash of a key text: its size and three of its bytes, so that a
// long key costs no more than a short one; texts that meet are told apart
// by same_text.
std::size_t key_hash(std::string_view text) {
    const std::size_t n = text.size();
    if (n == 0) return 0;
    auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(text[i])); };
    return ((n * 31 + byte(0)) * 31 + byte(n / 2)) * 31 + byte(n - 1);
}

}  // namespace

Value key_str(std::string_view text) {
    // A small open table: a text looks at four slots from its hash and takes
    // the first free one; when all four hold other texts the first is reused.
    struct Slot {
        std::string_view text;  // views the Str of value
        Value value;
    };
    constexpr std::size_t kSlots = 256;
    constexpr std::size_t kProbes = 4;
    thread_local std::array<Slot, kSlots> slots;
    const std::size_t h = key_hash(text);
    Slot* free_slot = nullptr;
    for (std::size_t p = 0; p < kProbes; ++p) {
        Slot& slot = slots[(h + p) % kSlots];
        if (!slot.value.is_str()) {
            free_slot = &slot;
            break;
        }
        if (same_text(slot.text, text)) return slot.value;
    }
    Slot& slot = free_slot != nullptr ? *free_slot : slots[h % kSlots];
    slot.value = Value(text);
    slot.text = slot.value.as_str();
    return slot.value;
}

namespace {

// The key Strs of a dict that dict_of made, kept by the address of its first
// key's text: a procedure writes its outputs under the same literal keys on
// every run, so the Strs are found by comparing texts, without key_str's
// search per key.
constexpr std::size_t kRowKeys = 8;
struct KeyRow {
    std::size_t count = 0;
    std::array<Value, kRowKeys> keys;
};

// The Strs of the pairs' keys in order; null for more keys than a row holds.
const Value* key_row(std::initializer_list<NamedValue> pairs) {
    constexpr std::size_t kRows = 64;
    thread_local std::array<KeyRow, kRows> rows;
    const std::size_t n = pairs.size();
    if (n == 0 || n > kRowKeys) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(pairs.begin()->first.data());
    KeyRow& row = rows[(address ^ (address >> 6)) % kRows];
    bool same = row.count == n;
    for (std::size_t i = 0; same && i < n; ++i) same = same_text(row.keys[i].as_str(), pairs.begin()[i].first);
    if (!same) {
        for (std::size_t i = 0; i < n; ++i) row.keys[i] = key_str(pairs.begin()[i].first);
        row.count = n;
    }
    return row.keys.data();
}

}  // namespace

Value dict_of(std::initializer_list<NamedValue> pairs) {
    Value d = vo::new_empty_dict(pairs.size());
    {
        auto items = d.as_dict().write();
        if (const Value* keys = key_row(pairs)) {
            for (const auto& [key, value] : pairs) items->emplace_back(*keys++, value);
        } else {
            for (const auto& [key, value] : pairs) items->emplace_back(key_str(key), value);
        }
    }
    return d;
}

namespace {

// Where item last found a key, by the address of the key's text: checks name
// their keys by literals and read dicts of one layout on every run.
constexpr std::size_t kItemHints = 1024;
thread_local constinit std::array<std::uint8_t, kItemHints> item_hints{};

std::uint8_t& item_hint(std::string_view key) {
    const auto address = reinterpret_cast<std::uintptr_t>(key.data());
    return item_hints[(address ^ (address >> 10)) % kItemHints];
}

// item past its hint: the scan, which notes the place found, then py_getitem.
[[gnu::noinline]] Value item_scan(const Value& d, std::string_view key) {
    if (d.is_dict()) {
        const auto pairs = d.as_dict().read();
        for (std::size_t i = 0; i < pairs->size(); ++i) {
            const auto& [k, v] = (*pairs)[i];
            if (k.is_str() && same_text(k.as_str(), key)) {
                if (i <= UINT8_MAX) item_hint(key) = static_cast<std::uint8_t>(i);
                return v;
            }
        }
    }
    return vo::unwrap(vo::py_getitem(d, Value(key)));
}

}  // namespace

Value item(const Value& d, std::string_view key) {
    if (d.is_dict()) {
        // A dict holds each key once, so the entry at the hint, when it has
        // the key, is the one the scan would find.
        const auto pairs = d.as_dict().read();
        const std::size_t hint = item_hint(key);
        if (hint < pairs->size()) {
            const auto& [k, v] = (*pairs)[hint];
            if (k.is_str() && same_text(k.as_str(), key)) return v;
        }
    }
    return item_scan(d, key);
}

Value inputs_dict(const vo::CoercedArgs& inputs, std::span<const MadeInput> made) {
    VO_ASSERT(made.empty() || made.size() == inputs.size(), "one made input per entry of the input map");
    Value d = vo::new_empty_dict(inputs.size());
    {
        auto pairs = d.as_dict().write();
        std::size_t k = 0;
        for (const auto& [name, arg] : inputs) {
            const MadeInput m = made.empty() ? MadeInput{} : made[k];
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

vo::NativeResult wrap_result(vo::PyResult result, const vo::CoercedArgs& inputs, Check check,
                             std::span<const MadeInput> made) {
    if (!result) {
        if (result.error().kind == vo::PyErrKind::Value) return vo::NativeError{result.error().message};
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
    if (!(out.residual <= RESIDUAL_TOLERANCE) && vo_debug_set())
        debug_line("check failed: residual " + residual_text(out.residual));
    return out;
}

}  // namespace ee
