#pragma once
// Small steps that the digital-logic procedures write often, each one runtime
// operation that throws its PyError.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"
#include "vo/pybuiltins.h"
#include "vo/pyfmt.h"
#include "vo/pymethods.h"
#include "vo/pyorder.h"

namespace ee::logic_steps {

// One work unit per runtime operation that a plain step stands for.
inline void charge_work(std::uint64_t units) { ChargeEachStep::take(units); }

// x[key].
inline vo::Value at(const vo::Value& x, const vo::Value& key) { return vo::unwrap(vo::py_getitem(x, key)); }

inline vo::Value len(const vo::Value& x) { return vo::unwrap(vo::py_len(x)); }

inline vo::Value to_int(const vo::Value& x) { return vo::unwrap(vo::py_int(x)); }

inline vo::Value to_float(const vo::Value& x) { return vo::unwrap(vo::py_float(x)); }

// int(text, base).
inline vo::Value int_base(const vo::Value& text, const vo::Value& base) { return vo::unwrap(vo::py_int_base(text, base)); }
inline vo::Value int_base(const vo::Value& text, int base) { return int_base(text, vo::Value(base)); }

inline bool contains(const vo::Value& container, const vo::Value& item) {
    return vo::unwrap(vo::py_contains(container, item)).as_bool();
}

// format(value, fmt_text) as its text.
inline std::string text_of(const vo::Value& x, std::string_view spec = "") {
    return vo::unwrap(vo::py_format(x, spec)).as_str();
}

// receiver.name(args...).
inline vo::Value method(const vo::Value& receiver, std::string_view name, std::initializer_list<vo::Value> args = {}) {
    const std::vector<vo::Value> list(args);
    return vo::unwrap(vo::py_call_method(receiver, name, list));
}

inline vo::Value strip(const vo::Value& text) { return method(text, "strip"); }

inline vo::Value tuple_of(std::initializer_list<vo::Value> items) { return vo::new_tuple(std::vector<vo::Value>(items)); }

// set(x).
inline vo::Value set_of(const vo::Value& x) { return vo::unwrap(vo::py_set(x)); }

inline vo::Value sorted(const vo::Value& x) { return vo::unwrap(vo::py_sorted(x, false)); }

// Whether a text holds a character other than 0 and 1: set(p) - set(["0", "1"]).
inline bool has_non_binary_digit(const vo::Value& text) {
    const vo::Value binary = set_of(list_of({vo::Value("0"), vo::Value("1")}));
    return vo::truthy(set_of(text) - binary);
}

}  // namespace ee::logic_steps
