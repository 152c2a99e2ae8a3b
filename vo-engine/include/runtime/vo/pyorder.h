#pragma once
// Ordering of runtime values: the comparison operators, sorting, min, max and
// the identity test.
//
// Everything rests on one three-way comparison, py_compare (declared in
// vo/pyops.h with py_lt and py_le). Which comparisons count against the work
// budget is part of the contract:
// - py_lt and py_le (so <, <=, > and >=) charge one unit each, first;
// - min and max compare through py_lt, so they charge one unit per comparison;
// - sorting calls py_compare directly and charges nothing.
// a > b is py_lt(b, a) and a >= b is py_le(b, a); there is no entry of their own.
#include <optional>
#include <span>

#include "vo/pyvalue.h"

namespace vo {

// a is b: None, equal Bools, equal Ints within -5..256, and the very same
// payload of a Str, List, Tuple, Dict or Set; every other kind is never
// identical, even to itself. Part of the procedures' language although the
// built-in model does not call it.
bool py_is(const Value& a, const Value& b);

// Every item of a has a py_eq-equal item in b (an empty a gives true).
bool set_is_subset(const SetPayload& a, const SetPayload& b);

// sorted(iterable, reverse=...): a new List, stable; reverse flips the
// sorted result, so equal items end up in the reverse of their input order.
PyResult py_sorted(const Value& iterable, bool reverse);

// sorted(iterable, key=..., reverse=...): keys computed once per item in
// order; reverse flips each comparison, so equal keys keep their input order.
PyResult py_sorted_key(const Value& iterable, const Value& key, bool reverse);

// list.sort() and list.sort(key=...): sorts in place (every holder sees the
// new order) and gives None; on an error the list is left unchanged.
PyResult py_list_sort(const Value& list, const std::optional<Value>& key);

// min(...) / max(...) without a key: one argument is an iterable of
// candidates, two or more are the candidates. Ties keep the earliest.
PyResult py_min_max(std::span<const Value> arguments, bool is_max);

// min(iterable, key=...) / max(iterable, key=...): the item whose key wins;
// ties keep the earliest.
PyResult py_min_max_key(const Value& iterable, const Value& key, bool is_max);

}  // namespace vo
