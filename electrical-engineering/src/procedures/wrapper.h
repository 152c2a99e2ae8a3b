#pragma once
// What every capability shares: the shape of a body and of its self-check,
// the one generic wrapper that runs the check and turns the body's result
// into the dispatcher's answer, and the helpers that bodies and checks of
// every topic use.
//
// A body and a check are written like their formulas, on Values, and throw
// PyError; the dispatcher and the wrapper catch it through vo::run_body.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vo/num.h"
#include "vo/pyboundary.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"
#include "vo/pybuiltins.h"
#include "vo/records.h"

namespace ee {

// A residual passes when it is at most this; NaN never passes.
inline constexpr double RESIDUAL_TOLERANCE = 1e-9;
// The least divisor of rel_diff, so that two zeros differ by 0.0.
inline constexpr double REL_DIFF_FLOOR = 1e-300;

// A capability's compiled procedure: the fetched inputs in the order of its
// dispatch row; gives (normally) a dict of named outputs, or throws.
using Body = vo::Value (*)(std::span<const vo::Value> args);

// A capability's self-check: (inputs dict, outputs dict) -> the residual as a
// number, or throws. Any error here makes the residual NaN, never an input
// error.
using Check = vo::Value (*)(const vo::Value& inputs, const vo::Value& outputs);

// What the dispatcher already made for one entry of the input map, by its
// place there: the key's Str, and the Value the body received when no body
// can change it (a number, integer, bool or text). Null where nothing is made.
struct MadeInput {
    const vo::Value* key = nullptr;
    const vo::Value* value = nullptr;
};

// The generic wrapper: a Value error of the body is the user's refusal, any
// other error or a result that is not a dict gives no answer, a dict gives its
// outputs in order with the check's residual. Writes the VO_DEBUG lines.
// made (empty, or one per entry of inputs) spares the check's inputs dict the
// Values the dispatcher already made.
vo::NativeResult wrap_result(vo::PyResult result, const vo::InputMap& inputs, Check check,
                             std::span<const MadeInput> made = {});

// The check's residual on (inputs dict, outputs dict): NaN when the check
// raised or did not give a number (with the "check error: " line under
// VO_DEBUG). Does not write the "check failed" line; wrap_result does.
double run_check(Check check, const vo::Value& inputs, const vo::Value& outputs);

// A new dict of every entry of the input map, as the self-check reads it.
// Where made (empty, or one per entry) has a key or a value, the dict holds
// that one instead of a new one; the dict reads the same either way.
vo::Value inputs_dict(const vo::InputMap& inputs, std::span<const MadeInput> made = {});

// |a - b| / max(REL_DIFF_FLOOR, |a|, |b|): 0.0 for two zeros, NaN for a NaN or an
// infinite argument. Two Floats take the same steps on plain doubles.
vo::Value rel_diff(const vo::Value& a, const vo::Value& b);

// Throws the Value error "{name} must be positive" for the first pair of the
// dict whose value is not finite and strictly positive; gives None otherwise.
vo::Value require_positive(const vo::Value& values);

// The test of each value there: math.isfinite(v) and then, charged, 0 < v.
// A Float takes the same two steps on its double.
bool finite_and_positive(const vo::Value& v);

// A (key, value) pair of a dict that a procedure writes out.
using NamedValue = std::pair<std::string_view, vo::Value>;

// require_positive on the pairs as they stand, without a dict built for it.
vo::Value require_positive(std::initializer_list<NamedValue> values);

// A (key, value) pair of a dict that a procedure writes out: the key is a
// Str, a constant name written "name"_key.
using KeyedValue = std::pair<vo::Value, vo::Value>;

// A new dict of the pairs, in the order given.
vo::Value dict_of(std::initializer_list<KeyedValue> pairs);

// "name"_key: the Str of a constant text (an output's name, a word a
// procedure writes out or compares with), made once for the whole program,
// so that the texts a procedure names on every run cost no allocation.
template <vo::ConstantText T>
const vo::Value& operator""_key() {
    return vo::constant_str<T>();
}

// A new Str of a text known only when the procedure runs.
vo::Value key_str(std::string_view text);

// Whether two key texts are equal. Key texts are short: two overlapping words
// (the first and the last of the text) settle most sizes without a call to
// memcmp or a byte loop.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    auto word = [](const char* p, auto zero) {
        decltype(zero) w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word(x + i, std::uint64_t{}) != word(y + i, std::uint64_t{})) return false;
        return word(x + n - 8, std::uint64_t{}) == word(y + n - 8, std::uint64_t{});
    }
    if (n >= 4)
        return word(x, std::uint32_t{}) == word(y, std::uint32_t{}) &&
               word(x + n - 4, std::uint32_t{}) == word(y + n - 4, std::uint32_t{});
    if (n >= 2)
        return word(x, std::uint16_t{}) == word(y, std::uint16_t{}) &&
               word(x + n - 2, std::uint16_t{}) == word(y + n - 2, std::uint16_t{});
    return n == 0 || x[0] == y[0];
}

// d[key] for a text key, as py_getitem gives it (a missing key is the same
// Key error), without making a Str of the key first.
vo::Value item(const vo::Value& d, std::string_view key);

// Small steps every procedure file uses, each throwing the runtime's error.
// A Value error with the user-facing sentence.
[[noreturn]] inline void refuse(std::string message) { vo::throw_py(vo::PyErr::value(std::move(message))); }
// The same for sound inputs whose answer double precision cannot resolve: the
// user meets it as out of scope, not as a mistake of theirs.
[[noreturn]] inline void refuse_unreliable(std::string message) {
    vo::throw_py(vo::PyErr::unreliable(std::move(message)));
}
// abs(x); a Float's is its fabs, as py_abs gives it.
inline vo::Value abs_of(const vo::Value& x) {
    if (x.is_float()) return vo::Value(std::fabs(x.as_float()));
    return vo::unwrap(vo::py_abs(x));
}
// The items of a list, tuple or other iterable.
inline std::vector<vo::Value> items_of(const vo::Value& iterable) {
    auto items = vo::py_iter_to_vec(iterable);
    if (!items) vo::throw_py(std::move(items.error()));
    return std::move(*items);
}

// VO_DEBUG counts as set when it exists, whatever its value; read each time.
bool vo_debug_set();

// Writes one diagnostic line (a newline is added) to standard error in one piece.
void debug_line(std::string_view text);

// A residual in plain decimal notation for the "check failed" line: shortest
// digits, never an exponent, no ".0" on whole numbers, "NaN", "inf", "-inf".
std::string residual_text(double residual);

}  // namespace ee
