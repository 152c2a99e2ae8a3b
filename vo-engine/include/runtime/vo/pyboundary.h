#pragma once
// The edges of a procedure body: engine arguments in, JSON out, and the one
// place where a PyError thrown inside a body becomes a PyResult.
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vo/coerced.h"
#include "vo/json.h"
#include "vo/pyvalue.h"

namespace vo {

// A new, unshared Value for one engine argument; never fails.
Value input_to_value(const CoercedArg& arg);

// The JSON form of an output; never fails (what JSON cannot hold is null,
// an expression that does not evaluate is its text).
Json value_to_json(const Value& x);
// The JSON forms of several outputs, in order. Part of the procedures'
// language, like the closure cells and take_kwarg below: the built-in model
// does not call them, and they stay all the same.
std::vector<Json> values_to_json(std::span<const Value> items);

// Runs a compiled body; a PyError it throws becomes the error of the result.
// This is the only catch of PyError in the runtime. A template, so that a
// body called many times (an inner function's) is not wrapped in a
// std::function each call.
template <class Body>
PyResult run_body(Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const PyError& e) {
        return std::unexpected(e.err());
    }
}

// A variable shared between a body and its inner functions; empty until
// assigned. The built-in model's procedures share none, but the language has them.
struct ClosureCell : RcBox {
    BorrowFlag flag;
    std::optional<Value> value;
};
using ClosureCellRef = Rc<ClosureCell>;

ClosureCellRef new_closure_cell();
// A copy of the value, or Other "NameError" while the cell is empty.
PyResult cell_get(const ClosureCellRef& cell);
void cell_set(const ClosureCellRef& cell, Value value);

// How an inner function reaches itself without a reference cycle: a slot
// (RecursiveFnSlot, vo/pyvalue.h) that the function clears when it goes.
using RecursiveFnSlotRef = Rc<RecursiveFnSlot>;

RecursiveFnSlotRef new_recursive_fn_slot();
// Binds a Function; any other value leaves the slot unchanged. The slot does
// not keep the function alive.
void bind_recursive_fn(const RecursiveFnSlotRef& slot, const Value& f);
// A new strong reference, or Unsupported "a recursive inner function called
// after its scope ended".
PyResult recursive_fn_get(const RecursiveFnSlotRef& slot);

// Keyword arguments of a call, in the order written; keys are Strs. The
// built-in model passes none, but the language has them.
using KwargList = std::vector<ValuePair>;
// Removes and returns the value of the first pair whose key is the Str name.
std::optional<Value> take_kwarg(KwargList& kwargs, std::string_view name);

}  // namespace vo
