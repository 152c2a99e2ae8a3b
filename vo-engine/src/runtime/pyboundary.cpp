// The edges of a procedure body: engine arguments to Values, output Values to
// JSON, closure cells, recursive-function slots and keyword arguments.
#include "vo/pyboundary.h"

#include <cmath>

#include "vo/pympf.h"
#include "vo/pysym.h"
#include "vo/pyconvert.h"

namespace vo {

// Carries values across the border between the engine and a running procedure. Typed engine
// arguments become Values on the way in, and value_to_json turns results into JSON on the way out,
// calling itself through items_json for nested containers. Closure cells and recursive-function
// slots are small shared objects whose content is read and replaced under their own flag lock. A
// cell or slot that is read before it holds something yields an error result, not a crash.
Value input_to_value(const CoercedArg& arg) {
    switch (arg.kind()) {
    case CoercedArg::Kind::Number: return Value(arg.as_number());
    case CoercedArg::Kind::Int: return Value(arg.as_int());
    case CoercedArg::Kind::Text: return Value(arg.as_text());
    case CoercedArg::Kind::Bool: return Value(arg.as_bool());
    case CoercedArg::Kind::Vector: return new_float_list(arg.as_vector());
    case CoercedArg::Kind::Matrix: {
        std::vector<Value> rows;
        rows.reserve(arg.as_matrix().size());
        for (const auto& row : arg.as_matrix()) rows.push_back(new_float_list(row));
        return new_list(std::move(rows));
    }
    case CoercedArg::Kind::Edges: {
        std::vector<Value> edges;
        edges.reserve(arg.as_edges().size());
        for (const Edge& e : arg.as_edges()) {
            std::vector<Value> parts{Value(e.u), Value(e.v)};
            // An edge without a weight becomes a pair, one with a weight a triple, so tuple length
            // tells the two apart.
            if (e.weight) parts.emplace_back(*e.weight);
            edges.push_back(new_tuple(std::move(parts)));
        }
        return new_list(std::move(edges));
    }
    }
    VO_ASSERT(false, "every kind of engine argument has a Value");
    return Value();
}

namespace {

Json float_json(double d) {
    // JSON has no spelling for NaN or the infinities, so they become null.
    if (!std::isfinite(d)) return Json::null();
    const double plus_zero = d + 0.0;  // -0.0 is written as 0.0
    return Json::number(plus_zero);
}

Json items_json(const std::vector<Value>& items) {
    Json::Array out;
    out.reserve(items.size());
    for (const Value& item : items) out.push_back(value_to_json(item));
    return Json::array(std::move(out));
}

}  // namespace

Json value_to_json(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::None:
    case K::Function:
    case K::Pattern:
    case K::Match: return Json::null();
    case K::Bool: return Json::boolean(x.as_bool());
    case K::Int: return Json::number(x.as_int());
    case K::BigInt: {
        // The integer goes out as decimal text, so digits beyond the precision of a double
        // survive; when no text can be produced the result is null.
        auto text = bigint_to_decimal(x.as_bigint());
        if (!text) return Json::null();
        return Json::number(std::move(*text));
    }
    case K::Float: return float_json(x.as_float());
    case K::Complex: {
        Json::Object members;
        members.emplace_back("re", float_json(x.as_complex().re));
        members.emplace_back("im", float_json(x.as_complex().im));
        return Json::object(std::move(members));
    }
    case K::Fraction: return float_json(rational_to_double_nearest(x.as_fraction()));
    case K::Str: return Json::string(x.as_str());
    case K::List: return items_json(*x.as_list().read());
    case K::Set: return items_json(*x.as_set().read());
    case K::Tuple: return items_json(x.as_tuple().items);
    case K::Dict: {
        Json::Object members;
        auto pairs = x.as_dict().read();
        for (const auto& [k, v] : *pairs) {
            // JSON member names are strings, so distinct keys can collide once turned into text:
            // {1: "a", "1": "b"} gives the single member "1". The later value wins but keeps the
            // position of the first, hence the search through the members already written.
            std::string name = py_str(k);
            Json value = value_to_json(v);
            bool merged = false;
            for (auto& member : members) {
                if (member.first == name) {
                    member.second = std::move(value);
                    merged = true;
                    break;
                }
            }
            if (!merged) members.emplace_back(std::move(name), std::move(value));
        }
        return Json::object(std::move(members));
    }
    case K::Expr: {
        const SymbolicServices& sym = symbolic_services();
        // An expression with a numeric value is written as a number; one that has none, such as
        // one with a free symbol, falls back to its text.
        if (auto d = sym.expr_to_f64(x.as_expr())) return float_json(*d);
        return Json::string(sym.expr_to_string(x.as_expr()));
    }
    case K::Poly: {
        const SymbolicServices& sym = symbolic_services();
        return Json::string(sym.expr_to_string(*sym.poly_as_expr(x.as_poly())));
    }
    case K::Mpf: return float_json(mpf_to_f64(x.as_mpf()));
    }
    return Json::null();
}

std::vector<Json> values_to_json(std::span<const Value> items) {
    std::vector<Json> out;
    out.reserve(items.size());
    for (const Value& item : items) out.push_back(value_to_json(item));
    return out;
}

ClosureCellRef new_closure_cell() { return ClosureCellRef::make(); }

PyResult cell_get(const ClosureCellRef& cell) {
    cell->flag.lock_shared();
    // The value is copied while the lock is held, so a later cell_set cannot change what the
    // caller receives. An empty optional means the variable was never assigned.
    std::optional<Value> v = cell->value;
    cell->flag.unlock_shared();
    if (!v) return std::unexpected(PyErr::other("NameError"));
    return std::move(*v);
}

void cell_set(const ClosureCellRef& cell, Value value) {
    cell->flag.lock_exclusive();
    // Dropping the old value inside the lock would run its destructor with the cell still locked,
    // so it is moved out first.
    std::optional<Value> old = std::exchange(cell->value, std::move(value));
    cell->flag.unlock_exclusive();
    // `old` is released here, after the borrow is given back.
}

RecursiveFnSlotRef new_recursive_fn_slot() { return RecursiveFnSlotRef::make(); }

// The slot stores a plain pointer to the function while the function holds a reference to the
// slot. Owning references in both directions would form a cycle that keeps both alive.
void bind_recursive_fn(const RecursiveFnSlotRef& slot, const Value& f) {
    if (!f.is_function()) return;
    const PyFunction& fn = f.as_function();
    slot->flag.lock_exclusive();
    slot->fn = const_cast<PyFunction*>(&fn);
    slot->flag.unlock_exclusive();
    // Binding the same slot twice must not list it twice.
    for (const RecursiveFnSlotRef& bound : fn.slots)
        if (bound == slot) return;
    fn.slots.push_back(slot);
}

PyResult recursive_fn_get(const RecursiveFnSlotRef& slot) {
    slot->flag.lock_shared();
    PyFunction* fn = slot->fn;
    slot->flag.unlock_shared();
    // A null pointer covers a slot that was never bound as well as one whose function is gone.
    if (fn == nullptr) return std::unexpected(PyErr::unsupported("a recursive inner function called after its scope ended"));
    return Value::adopt(Value::Kind::Function, fn);
}

std::optional<Value> take_kwarg(KwargList& kwargs, std::string_view name) {
    for (auto it = kwargs.begin(); it != kwargs.end(); ++it) {
        if (it->first.is_str() && it->first.as_str() == name) {
            // The value is moved out before erase, which invalidates the iterator. Keys that are
            // not strings are passed over and stay in the list.
            Value v = std::move(it->second);
            kwargs.erase(it);
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace vo
