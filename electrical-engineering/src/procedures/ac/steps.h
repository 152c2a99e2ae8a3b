#pragma once
// Small steps that the RLC, filter and waveform procedures write often, each
// one runtime operation that throws its PyError.
#include <span>

#include "procedures/wrapper.h"
#include "vo/py.h"
#include "vo/pybuiltins.h"
#include "vo/pyorder.h"

namespace ee::ac_steps {

// The float pi; a Float holds no shared payload, so threads may share it.
inline const vo::Value kPi(3.141592653589793);

// abs(x); a Complex gives its Euclidean norm.
inline vo::Value magnitude(const vo::Value& x) { return abs_of(x); }

// max(a, b), a winning ties.
inline vo::Value larger_of(const vo::Value& a, const vo::Value& b) {
    const vo::Value candidates[] = {a, b};
    return vo::unwrap(vo::py_min_max(candidates, true));
}

// complex(re, im).
inline vo::Value complex_of(const vo::Value& re, const vo::Value& im) {
    return vo::unwrap(vo::py_complex(re, im));
}

// f(args) of a function value.
inline vo::Value call(const vo::Value& f, std::span<const vo::Value> args) {
    return vo::unwrap(vo::py_call(f, args));
}

// f(x) of a function value.
inline vo::Value call(const vo::Value& f, const vo::Value& x) { return call(f, std::span<const vo::Value>(&x, 1)); }

}  // namespace ee::ac_steps
