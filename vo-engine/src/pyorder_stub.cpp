// Stand-in for the ordering rules (py_compare, py_lt, py_le) so that the
// runtime links before they exist; the ordering code replaces this file.
#include "vo/py.h"

namespace vo {

std::expected<Ordering, PyErr> py_compare(const Value&, const Value&) {
    return std::unexpected(PyErr::unsupported("ordering is not available yet"));
}

PyResult py_lt(const Value& a, const Value& b) {
    if (auto c = work_budget_charge(); !c) return std::unexpected(std::move(c.error()));
    if (a.is_float() && b.is_float()) return Value(a.as_float() < b.as_float());
    return std::unexpected(PyErr::unsupported("ordering is not available yet"));
}

PyResult py_le(const Value& a, const Value& b) {
    if (auto c = work_budget_charge(); !c) return std::unexpected(std::move(c.error()));
    if (a.is_float() && b.is_float()) return Value(a.as_float() <= b.as_float());
    return std::unexpected(PyErr::unsupported("ordering is not available yet"));
}

}  // namespace vo
