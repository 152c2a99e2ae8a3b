#pragma once
// Runtime operations that no procedure uses, kept for the runtime's tests:
// a closure cell, reversed, enumerate and zip, and an Mpf made from a double.
#include <optional>
#include <span>

#include "vo/pyvalue.h"

namespace vo {

// A variable shared between a body and its inner functions; empty until assigned.
struct ClosureCell : RcBox {
    BorrowFlag flag;
    std::optional<Value> value;
};
using ClosureCellRef = Rc<ClosureCell>;

ClosureCellRef new_closure_cell();
// A copy of the value, or Other "NameError" while the cell is empty.
PyResult cell_get(const ClosureCellRef& cell);
void cell_set(const ClosureCellRef& cell, Value value);

// reversed(x), enumerate(x), zip(x, y, ...): new Lists.
PyResult py_reversed(const Value& x);
PyResult py_enumerate(const Value& x);
PyResult py_zip(std::span<const Value> iterables);

// An Mpf Value of a double, exact.
Value mpf_from_double(double d);

}  // namespace vo
