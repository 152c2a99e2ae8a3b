#pragma once
// The runtime's builtin functions and the operations behind subscripts,
// slices, item assignment, `in`, calls of function values, `+=`, iteration
// and the real and imag attributes.
//
// Each is one call of a compiled procedure with its operands as Values and
// gives a PyResult; Index, Overflow and ZeroDivision errors carry no text.
// Containers are materialised into vectors of new references before they are
// walked (only iteration over a List is live). None of these charges the work
// budget itself; sum does through py_add in its integer and generic phases.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "vo/pyvalue.h"

namespace vo {

// Texts of integers longer than this many decimal digits are refused.
inline constexpr std::size_t kMaxIntTextDigits = 4300;
// combinations() refuses results of more than this many tuples, or of more
// than this many items over all its tuples.
inline constexpr std::uint64_t kMaxCombinations = 10000000;
inline constexpr std::uint64_t kMaxCombinationItems = 30000000;
// Whether combinations() of n items taken r at a time is refused.
bool combinations_too_many(std::uint64_t n, std::uint64_t r);

// f(args): a Function's own result; Type "object is not callable" otherwise.
PyResult py_call(const Value& f, std::span<const Value> args);

// x[key] for a Str, List, Tuple, Dict or Match.
PyResult py_getitem(const Value& container, const Value& key);

// x[start:stop:step] for any iterable; a Str gives a Str, a Tuple a Tuple,
// everything else a List.
PyResult py_slice(const Value& x, std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
                  std::optional<std::int64_t> step);

// target[key] = value for a List or Dict; gives None.
PyResult py_setitem(const Value& target, const Value& key, Value value);

// The dict update of compiled code and of the dict merge a | b: from a Dict,
// or from a List or Tuple of two-item elements. Pairs stored before a failing
// element stay stored. Gives None.
PyResult py_dict_update(const Value& target, const Value& other);

// item in container: a Bool.
PyResult py_contains(const Value& container, const Value& item);

// float(x); a Str is read as decimal text, "inf", "infinity" or "nan".
PyResult py_float(const Value& x);

// int(x): numbers truncate toward zero; a Str is read in base 10.
PyResult py_int(const Value& x);

// int(x, base): x must be a Str; base 0 or 2..36 (0 reads the 0x/0o/0b prefixes).
PyResult py_int_base(const Value& x, const Value& base);

// complex(x) and complex(x, y) (= x + y*1j); text is not read.
PyResult py_complex(const Value& x);
PyResult py_complex(const Value& x, const Value& y);

// abs(x); a Complex or an Mpf gives a Float.
PyResult py_abs(const Value& x);

// len(x); a Str counts characters, not bytes.
PyResult py_len(const Value& x);

// sum(x) and sum(x, start): integers exactly, floats with compensation,
// anything else through py_add.
PyResult py_sum(const Value& iterable);
PyResult py_sum(const Value& iterable, const Value& start);

// math.fsum(x): the correctly rounded sum of the items as doubles.
PyResult py_math_fsum(const Value& iterable);
// math.fsum of items already at hand.
PyResult py_math_fsum_items(std::span<const Value> items);

// a += b: a List extended in place by a List or Tuple (the same list is the
// result); every other pair is a + b.
PyResult py_iadd(const Value& a, const Value& b);

// x.real and x.imag of the numbers.
PyResult py_real(const Value& x);
PyResult py_imag(const Value& x);

// The iterator of a for loop. Over a List it is live: it reads the list at
// each step, so items appended during the loop are seen. Over anything else
// it hands out the items taken when it was made.
//
// Iteration, reversed, enumerate and zip belong to the procedures' language:
// the built-in model calls only some of them, and they stay all the same.
class PyIter {
public:
    static PyIter live_list(Value list) { return PyIter(std::move(list), {}); }
    static PyIter of_items(std::vector<Value> items) { return PyIter(Value(), std::move(items)); }

private:
    friend std::optional<Value> py_iter_next(PyIter& it);
    PyIter(Value list, std::vector<Value> items) : list_(std::move(list)), items_(std::move(items)) {}
    Value list_;               // a List while live, else None
    std::vector<Value> items_;
    std::size_t pos_ = 0;
};

// iter(x).
std::expected<PyIter, PyErr> py_iter(const Value& x);
// The next step of a loop: the next item, or nothing at the end; never fails.
std::optional<Value> py_iter_next(PyIter& it);

// reversed(x), enumerate(x), zip(x, y, ...), combinations(x, r): new Lists.
PyResult py_reversed(const Value& x);
PyResult py_enumerate(const Value& x);
PyResult py_zip(std::span<const Value> iterables);
PyResult py_combinations(const Value& x, const Value& r);

}  // namespace vo
