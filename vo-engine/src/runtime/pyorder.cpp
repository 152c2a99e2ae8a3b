// Ordering of runtime values: py_compare and the two charged operators, the
// identity test, sorting, min and max.
//
// [SECTION] three-way comparison
// [SECTION] the operators < and <=
// [SECTION] identity and subsets
// [SECTION] sorting
// [SECTION] min and max
#include "vo/pyorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "vo/pybuiltins.h"
#include "vo/pybudget.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

// Asks only for less-than, in both directions, and calls anything else Equal. A NaN operand would
// therefore come out Equal, which is why compare_doubles filters NaN before it gets here.
Ordering order_of(auto x, auto y) {
    return x < y ? Ordering::Less : (y < x ? Ordering::Greater : Ordering::Equal);
}

PyErr nan_error() { return PyErr::unsupported("nan"); }
PyErr not_orderable() { return PyErr::type("'<' not supported"); }

std::expected<Ordering, PyErr> compare_doubles(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::unexpected(nan_error());
    return order_of(x, y);
}

// Bool, Int, BigInt or Float: the plain numbers of the fast paths.
bool is_plain_number(const Value& v) { return v.is_integer() || v.is_float(); }

// The left operand is converted first, so when both conversions would fail it is the left one's
// error that is returned.
std::expected<Ordering, PyErr> compare_as_doubles(const Value& a, const Value& b) {
    auto x = py_to_float(a);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = py_to_float(b);
    if (!y) return std::unexpected(std::move(y.error()));
    return compare_doubles(*x, *y);
}

// Lexicographic order: the first pair that py_eq calls unequal decides, and the lengths decide
// when the shorter sequence is a prefix of the other. [1, 2] against [1, 3, 0] is Less at index 1;
// [1, 2] against [1, 2, 0] is Less because 2 < 3. Elements that are equal but have no order, such
// as None beside None, are stepped over and raise no error.
std::expected<Ordering, PyErr> compare_sequences(const Value& a, const Value& b) {
    auto xs = py_iter_to_vec(a);
    if (!xs) return std::unexpected(std::move(xs.error()));
    auto ys = py_iter_to_vec(b);
    if (!ys) return std::unexpected(std::move(ys.error()));
    const std::size_t common = std::min(xs->size(), ys->size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!py_eq((*xs)[i], (*ys)[i])) return py_compare((*xs)[i], (*ys)[i]);
    }
    return order_of(xs->size(), ys->size());
}

// memcmp compares bytes as unsigned, so a byte of 0x80 or more sorts after every ASCII character.
// With a common prefix the shorter text is Less: "ab" before "abc". An empty text has nothing to
// compare and goes straight to the lengths.
std::expected<Ordering, PyErr> compare_texts(const std::string& x, const std::string& y) {
    const std::size_t common = std::min(x.size(), y.size());
    const int c = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
    if (c != 0) return c < 0 ? Ordering::Less : Ordering::Greater;
    return order_of(x.size(), y.size());
}

}  // namespace

// ---------------------------------------------------------------- [SECTION] three-way comparison

std::expected<Ordering, PyErr> py_compare(const Value& a, const Value& b) {
    // The order of the tests below matters. An Mpf claims the comparison whatever the other side
    // is, then an expression does, then the exact kinds; the plain-number test has to follow the
    // BigInt test because is_plain_number also accepts a BigInt.
    if (a.is_small_int() && b.is_small_int()) return order_of(a.small_int(), b.small_int());
    if (a.is_mpf() || b.is_mpf()) {
        const std::optional<Ordering> o = mpf_compare(a, b);
        if (!o) return std::unexpected(PyErr::unsupported("nan or not a number"));
        return *o;
    }
    if (a.is_expr() || b.is_expr()) return compare_as_doubles(a, b);
    // One exact operand is enough to take this path, so a BigInt beside a Float is handed to
    // exact_compare and not rounded to a double first. The result has two layers: the outer one
    // carries an error, the inner one is empty when a NaN leaves no order.
    if (a.is_bigint() || a.is_fraction() || b.is_bigint() || b.is_fraction()) {
        if (!a.is_real() || !b.is_real()) return std::unexpected(unsupported_operand("<"));
        auto o = exact_compare(a, b);
        if (!o) return std::unexpected(std::move(o.error()));
        if (!*o) return std::unexpected(nan_error());
        return **o;
    }
    if (is_plain_number(a) && is_plain_number(b)) return compare_as_doubles(a, b);
    if (a.is_str() && b.is_str()) return compare_texts(a.as_str(), b.as_str());
    // Both sides must be the same kind of sequence; a list against a tuple falls through to the
    // type error, as do two sets or two None values.
    if ((a.is_list() && b.is_list()) || (a.is_tuple() && b.is_tuple())) return compare_sequences(a, b);
    return std::unexpected(not_orderable());
}

// ---------------------------------------------------------------- [SECTION] the operators < and <=

PyResult py_lt(const Value& a, const Value& b) {
    // Each call of the operator costs one unit, taken before any work. py_compare takes none
    // itself, so nested elements compared through it are not charged at this point.
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    // Sets are ordered only partially, so they are answered by inclusion and never reach
    // py_compare. {1} < {1, 2} is true; {1} < {1} fails the second test; {1} and {2} are not less
    // in either direction.
    if (a.is_set() || b.is_set()) {
        if (!a.is_set() || !b.is_set()) return std::unexpected(unsupported_operand("<"));
        const bool proper = set_is_subset(a.as_set(), b.as_set()) && !set_is_subset(b.as_set(), a.as_set());
        return Value(proper);
    }
    if (a.is_mpf() || b.is_mpf()) {
        // At the Mpf's own precision; anything unordered is simply not less.
        const std::optional<Ordering> o = mpf_compare(a, b);
        return Value(o == Ordering::Less);
    }
    // At least one side must be a Float and neither a BigInt: integer pairs and BigInts go on to
    // py_compare. The guard also leaves only Bool, Int and Float for the conversions below, whose
    // results are dereferenced unchecked. A NaN nested in a list does not come this way; it
    // reaches compare_doubles and is an error.
    if (is_plain_number(a) && is_plain_number(b) && !a.is_bigint() && !b.is_bigint() &&
        (a.is_float() || b.is_float())) {
        // IEEE less-than: a NaN answers false instead of failing.
        const double x = *py_to_float(a);
        const double y = *py_to_float(b);
        return Value(x < y);
    }
    auto o = py_compare(a, b);
    if (!o) return std::unexpected(std::move(o.error()));
    return Value(*o == Ordering::Less);
}

PyResult py_le(const Value& a, const Value& b) {
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    if (a.is_set() || b.is_set()) {
        if (!a.is_set() || !b.is_set()) return std::unexpected(unsupported_operand("<="));
        // Plain inclusion, without the second test of <, so equal sets answer true.
        return Value(set_is_subset(a.as_set(), b.as_set()));
    }
    auto floatish = [](const Value& v) { return v.is_float() || v.is_mpf(); };
    auto numeric = [](const Value& v) { return is_plain_number(v) || v.is_mpf(); };
    // Same shape as the Float branch of <, widened to Mpf. A NaN answers false here too, while in
    // py_compare it would be an error. An Mpf beside a BigInt or a Fraction is left to py_compare.
    if (numeric(a) && numeric(b) && !a.is_bigint() && !b.is_bigint() && (floatish(a) || floatish(b))) {
        // An Mpf is rounded to the nearest double here, unlike in <.
        const double x = *py_to_float(a);
        const double y = *py_to_float(b);
        return Value(x <= y);
    }
    auto o = py_compare(a, b);
    if (!o) return std::unexpected(std::move(o.error()));
    return Value(*o != Ordering::Greater);
}

// ---------------------------------------------------------------- [SECTION] identity and subsets

bool py_is(const Value& a, const Value& b) {
    using K = Value::Kind;
    // The kinds are compared before the values, so True is never identical to 1 although the two
    // are equal.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case K::None: return true;
        case K::Bool: return a.as_bool() == b.as_bool();
        case K::Int: {
            // Only the small integers are shared objects.
            const std::int64_t x = a.as_int();
            // 256 against 256 is identical, 257 against 257 is not, even though the values match.
            return x == b.as_int() && x >= -5 && x <= 256;
        }
        case K::Str:
        case K::List:
        case K::Tuple:
        case K::Dict:
        case K::Set: return a.identity() == b.identity();
        // Kinds not listed, Float among them, have no identity here and answer false even for the
        // same value.
        default: return false;
    }
}

// Tests each item of a against b in turn with py_eq, so the cost can reach the product of the two
// sizes. An empty a is a subset of everything. Both read guards stay held during the comparisons,
// and a and b may be the same set, so two reads of one set must be able to coexist.
bool set_is_subset(const SetPayload& a, const SetPayload& b) {
    const auto xs = a.read();
    const auto ys = b.read();
    return std::all_of(xs->begin(), xs->end(), [&](const Value& x) {
        return std::any_of(ys->begin(), ys->end(), [&](const Value& y) { return py_eq(x, y); });
    });
}

// ---------------------------------------------------------------- [SECTION] sorting

namespace {

// Stable sort in which `less` may fail: it then answers false and the caller
// keeps the error. Short runs use insertion sort, longer ones a merge sort.
template <class T, class Less>
void stable_sort_fallible(std::vector<T>& items, Less&& less) {
    const std::size_t n = items.size();
    // Fewer than two items never call `less`, so a single item of an unorderable kind still sorts.
    if (n < 2) return;
    if (n <= 20) {
        for (std::size_t i = 1; i < n; ++i) {
            T moving = std::move(items[i]);
            std::size_t j = i;
            // Items move right only while the new one is strictly less, so it stops behind its
            // equals and the sort stays stable.
            while (j > 0 && less(moving, items[j - 1])) {
                items[j] = std::move(items[j - 1]);
                --j;
            }
            items[j] = std::move(moving);
        }
        return;
    }
    // Holds n default-built elements, so T must be default constructible. After each pass it is
    // left with moved-from elements that the next pass overwrites.
    std::vector<T> buffer(n);
    // Bottom-up merging with run lengths 1, 2, 4 and so on. For 21 items there are five passes,
    // the last merging a run of 16 with the remaining 5.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped to n. A last run without a partner gets mid equal to hi and
            // is simply moved across, which is needed because the whole buffer becomes the new
            // items.
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // Only a right item strictly less goes first: equal items keep their order.
                if (less(items[b], items[a])) buffer[out++] = std::move(items[b++]);
                else buffer[out++] = std::move(items[a++]);
            }
            while (a < mid) buffer[out++] = std::move(items[a++]);
            while (b < hi) buffer[out++] = std::move(items[b++]);
        }
        // Swapping after every pass leaves the latest result in `items`, whether the number of
        // passes is odd or even.
        std::swap(items, buffer);
    }
}

// A sort finishes even past a failed comparison; the last failure is kept.
class HeldError {
public:
    // A failure answers false, which both sorting methods read as "leave these two in order".
    // Their loops are bounded by indexes and not by the answers, so inconsistent answers can spoil
    // the order but cannot run past the ends.
    bool is_less(const std::expected<Ordering, PyErr>& o, Ordering wanted) {
        if (!o) {
            held_ = o.error();
            return false;
        }
        return *o == wanted;
    }
    std::optional<PyErr>& held() { return held_; }

private:
    std::optional<PyErr> held_;
};

std::expected<std::vector<Value>, PyErr> sorted_items(const Value& iterable, bool reverse) {
    auto items = py_iter_to_vec(iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    HeldError errors;
    // Sorting goes through py_compare and not py_lt, so a NaN met in a comparison fails the sort
    // instead of answering false, and sets are not orderable.
    stable_sort_fallible(*items, [&](const Value& x, const Value& y) {
        return errors.is_less(py_compare(x, y), Ordering::Less);
    });
    if (errors.held()) return std::unexpected(std::move(*errors.held()));
    if (reverse) std::reverse(items->begin(), items->end());
    return std::move(*items);
}

std::expected<std::vector<Value>, PyErr> sorted_items_by_key(const Value& iterable, const Value& key,
                                                             bool reverse) {
    auto items = py_iter_to_vec(iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    // Comes before the callable check, so an empty input with an unusable key gives an empty
    // result and no error.
    if (items->empty()) return std::move(*items);
    if (!key.is_function()) return std::unexpected(PyErr::type("object is not callable"));
    std::vector<ValuePair> keyed;
    keyed.reserve(items->size());
    // The key runs once per item, in input order, before any comparison. Its first failure ends
    // the work at once, unlike a failed comparison. The item is moved into the pair only after the
    // call, since the call reads it in place.
    for (Value& item : *items) {
        PyResult k = py_call(key, std::span<const Value>(&item, 1));
        if (!k) return std::unexpected(std::move(k.error()));
        keyed.emplace_back(std::move(*k), std::move(item));
    }
    // Reversing flips each comparison, so equal keys keep their input order.
    const Ordering wanted = reverse ? Ordering::Greater : Ordering::Less;
    HeldError errors;
    stable_sort_fallible(keyed, [&](const ValuePair& x, const ValuePair& y) {
        return errors.is_less(py_compare(x.first, y.first), wanted);
    });
    if (errors.held()) return std::unexpected(std::move(*errors.held()));
    std::vector<Value> out;
    out.reserve(keyed.size());
    for (ValuePair& p : keyed) out.push_back(std::move(p.second));
    return out;
}

}  // namespace

PyResult py_sorted(const Value& iterable, bool reverse) {
    auto items = sorted_items(iterable, reverse);
    if (!items) return std::unexpected(std::move(items.error()));
    return new_list(std::move(*items));
}

PyResult py_sorted_key(const Value& iterable, const Value& key, bool reverse) {
    auto items = sorted_items_by_key(iterable, key, reverse);
    if (!items) return std::unexpected(std::move(items.error()));
    return new_list(std::move(*items));
}

// Sorts a separate vector and installs it only on success, so a failed comparison or key call does
// not replace the list's contents. No write borrow is held while the key runs; whatever the key
// does to the list meanwhile is overwritten by the exchange.
PyResult py_list_sort(const Value& list, const std::optional<Value>& key) {
    if (!list.is_list()) return std::unexpected(PyErr::type("sort of a non-list"));
    auto items = key ? sorted_items_by_key(list, *key, false) : sorted_items(list, false);
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<Value> old;
    {
        auto w = list.as_list().write();
        old = std::exchange(*w, std::move(*items));
    }
    // The old items are released only after the borrow ends.
    return Value::none();
}

// ---------------------------------------------------------------- [SECTION] min and max

namespace {

PyErr empty_sequence() { return PyErr::value("min() arg is an empty sequence"); }

// Whether the candidate beats the best: min asks c < best, max best < c, so
// ties keep the earliest for both.
std::expected<bool, PyErr> beats(const Value& candidate, const Value& best, bool is_max) {
    // Going through py_lt charges one unit per comparison and lets a NaN beside a Float answer
    // false. Such a NaN never displaces the best, and once it is the best no Float displaces it.
    PyResult r = is_max ? py_lt(best, candidate) : py_lt(candidate, best);
    if (!r) return std::unexpected(std::move(r.error()));
    return r->as_bool();
}

// Floats only: each step is py_lt on two Floats (one unit, then the IEEE
// less-than), without a result Value per step. Absent when a candidate is
// not a Float; an empty span gives the full path's error.
std::optional<PyResult> float_min_max(std::span<const Value> candidates, bool is_max) {
    if (candidates.empty()) return std::nullopt;
    for (const Value& c : candidates)
        if (!c.is_float()) return std::nullopt;
    std::size_t best = 0;
    double best_value = candidates[0].as_float();
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        // An error returned here is an engaged optional, so the caller stops with it; only the
        // empty optional sends it on to the full path. Three Floats cost two units, as they would
        // through py_lt.
        if (!work_budget_take()) [[unlikely]] return PyResult(std::unexpected(work_limit_error()));
        const double c = candidates[i].as_float();
        if (is_max ? best_value < c : c < best_value) {
            best = i;
            best_value = c;
        }
    }
    // Returns the original Value by index, not one rebuilt from the double.
    return PyResult(candidates[best]);
}

}  // namespace

PyResult py_min_max(std::span<const Value> arguments, bool is_max) {
    if (arguments.size() > 1) {
        if (auto r = float_min_max(arguments, is_max)) return std::move(*r);
    } else if (arguments.size() == 1 && arguments[0].is_list()) {
        // Comparing Floats runs nothing that could change the list.
        const auto items = arguments[0].as_list().read();
        if (auto r = float_min_max(*items, is_max)) return std::move(*r);
    }
    // Several arguments are compared where they stand; one is iterated.
    std::vector<Value> items_of_one;
    // `candidates` only views its items, so `items_of_one` is declared outside the branch that
    // fills it and must outlive the loop. With no arguments at all the span stays empty and ends
    // in the empty-sequence error.
    std::span<const Value> candidates = arguments;
    if (arguments.size() == 1) {
        auto items = py_iter_to_vec(arguments[0]);
        if (!items) return std::unexpected(std::move(items.error()));
        items_of_one = std::move(*items);
        candidates = items_of_one;
    }
    if (candidates.empty()) return std::unexpected(empty_sequence());
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        auto better = beats(candidates[i], candidates[best], is_max);
        if (!better) return std::unexpected(std::move(better.error()));
        if (*better) best = i;
    }
    return candidates[best];
}

PyResult py_min_max_key(const Value& iterable, const Value& key, bool is_max) {
    auto items = py_iter_to_vec(iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    // Must precede the first key call, which takes the address of item 0. An empty input is
    // therefore reported ahead of a key that is not callable.
    if (items->empty()) return std::unexpected(empty_sequence());
    if (!key.is_function()) return std::unexpected(PyErr::type("object is not callable"));
    std::size_t best = 0;
    PyResult best_key = py_call(key, std::span<const Value>(&(*items)[0], 1));
    if (!best_key) return best_key;
    // Key calls and comparisons alternate here, so a failed comparison leaves the later items'
    // keys uncalled. The best key is kept beside its index, giving one key call per item.
    for (std::size_t i = 1; i < items->size(); ++i) {
        PyResult k = py_call(key, std::span<const Value>(&(*items)[i], 1));
        if (!k) return k;
        auto better = beats(*k, *best_key, is_max);
        if (!better) return std::unexpected(std::move(better.error()));
        if (*better) {
            best = i;
            best_key = std::move(k);
        }
    }
    return (*items)[best];
}

}  // namespace vo
