/*
 * Supplies a lockable shared cell, eager list-building forms of three iteration builtins, and a
 * double-to-Mpf conversion. The cell functions hold the flag only while copying or swapping the
 * value. The list builders first drain each argument through py_iter_to_vec, hand its error on
 * unchanged, and then move the drained items into a new list.
 */
#include "runtime_support.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "vo/pyconvert.h"
#include "vo/pympf.h"

namespace vo {

ClosureCellRef new_closure_cell() { return ClosureCellRef::make(); }

PyResult cell_get(const ClosureCellRef& cell) {
    // The empty test runs on the copy, after unlocking, so the NameError path has no lock left to
    // give back.
    cell->flag.lock_shared();
    std::optional<Value> v = cell->value;
    cell->flag.unlock_shared();
    if (!v) return std::unexpected(PyErr::other("NameError"));
    return std::move(*v);
}

void cell_set(const ClosureCellRef& cell, Value value) {
    cell->flag.lock_exclusive();
    // Exchanging instead of assigning keeps the old value alive past the unlock; its destructor
    // could otherwise run with the flag held.
    std::optional<Value> old = std::exchange(cell->value, std::move(value));
    cell->flag.unlock_exclusive();
    // `old` is released here, after the borrow is given back.
}

PyResult py_reversed(const Value& x) {
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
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
    // Starts at the maximum so that min finds the shortest column: lengths 3 and 2 give 2 rows.
    // Without iterables nothing would lower it, hence the 0.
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
        for (auto& column : columns) row.push_back(std::move(column[r]));
        out.push_back(new_tuple(std::move(row)));
    }
    return new_list(std::move(out));
}

Value mpf_from_double(double d) {
    MpfValue m(kMpfConvertBits);
    mpfr_set_d(m.get(), d, MPFR_RNDN);
    return new_mpf(std::move(m));
}

}  // namespace vo
