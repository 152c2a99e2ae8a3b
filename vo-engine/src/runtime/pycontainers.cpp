// Methods of List, Tuple, Dict and Set receivers, and conjugate on numbers.
//
// Items and keys are compared with py_eq and searched linearly. A method
// reads its receiver under a shared borrow and writes under an exclusive one
// held only for the write itself, after every check has passed, so a failed
// method changes nothing.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vo/pymethods.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

using Args = std::span<const Value>;
using Items = std::vector<Value>;

PyErr no_method(std::string_view name) { return PyErr::unsupported(fmt::format("method .{}", name)); }

// Position of the first item equal to x.
std::optional<std::size_t> find_equal(const Items& items, const Value& x) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (py_eq(items[i], x)) return i;
    return std::nullopt;
}

bool contains(const Items& items, const Value& x) { return find_equal(items, x).has_value(); }

// Copies the items under a shared borrow that ends with the statement, so the copy can be searched
// or edited with no borrow held. set_method uses it for sets too.
Items snapshot(const ListPayload& list) { return *list.read(); }

// Appends each item unless an equal one is already there (also one appended
// by this same call).
void append_unique(Items& into, const Items& from) {
    // into grows while from is being walked, so the two must be different vectors. Appending [3,
    // 3] to [1] gives [1, 3], because the second 3 finds the first.
    for (const Value& x : from)
        if (!contains(into, x)) into.push_back(x);
}

// ---- index and count, shared by List and Tuple -------------------------------

PyResult seq_index(const Value& self, Args args) {
    auto x = method_arg(args, 0, "index");
    if (!x) return x;
    auto items = py_iter_to_vec(self);
    if (!items) return std::unexpected(std::move(items.error()));
    // The first match wins: in [5, 7, 7] the index of 7 is 1.
    if (auto at = find_equal(*items, *x)) return Value(static_cast<std::int64_t>(*at));
    return std::unexpected(PyErr::value(fmt::format("{} is not in list", py_repr(*x))));
}

PyResult seq_count(const Value& self, Args args) {
    auto x = method_arg(args, 0, "count");
    if (!x) return x;
    auto items = py_iter_to_vec(self);
    if (!items) return std::unexpected(std::move(items.error()));
    const auto n = std::count_if(items->begin(), items->end(), [&](const Value& v) { return py_eq(v, *x); });
    return Value(static_cast<std::int64_t>(n));
}

// ---- List ----------------------------------------------------------------------

PyResult list_pop(ListPayload& list, Args args) {
    const std::int64_t len = static_cast<std::int64_t>(list.read()->size());
    if (len == 0) return std::unexpected(PyErr::index());
    std::int64_t i = len - 1;
    if (!args.empty()) {
        auto given = py_to_i64(args[0]);
        if (!given) return std::unexpected(std::move(given.error()));
        // A negative index counts from the end: with three items -1 becomes 2, while -4 becomes -1
        // and is refused by the range check below.
        i = *given < 0 ? *given + len : *given;
    }
    if (i < 0 || i >= len) return std::unexpected(PyErr::index());
    auto items = list.write();
    // The item is moved out before its slot is erased; the later items then shift down by one.
    Value out = std::move((*items)[static_cast<std::size_t>(i)]);
    items->erase(items->begin() + i);
    return out;
}

PyResult list_insert(ListPayload& list, Args args) {
    auto i_arg = method_arg(args, 0, "insert");
    if (!i_arg) return i_arg;
    auto x = method_arg(args, 1, "insert");
    if (!x) return x;
    auto given = py_to_i64(*i_arg);
    if (!given) return std::unexpected(std::move(given.error()));
    const std::int64_t len = static_cast<std::int64_t>(list.read()->size());
    std::int64_t i = *given < 0 ? *given + len : *given;
    // Unlike pop, an index out of range is not an error. With three items -10 becomes -7 and then
    // 0, and 99 becomes 3, which appends.
    i = std::clamp<std::int64_t>(i, 0, len);
    auto items = list.write();
    items->insert(items->begin() + i, std::move(*x));
    return Value();
}

}  // namespace

PyResult list_method(const Value& self, std::string_view name, std::span<const Value> args) {
    ListPayload& list = self.as_list();
    if (name == "append" || name == "add") {
        auto x = method_arg(args, 0, name);
        if (!x) return x;
        // add gives a list the behaviour of a set. The shared borrow ends with the condition,
        // before the write below asks for an exclusive one.
        if (name == "add" && contains(*list.read(), *x)) return Value();
        list.write()->push_back(std::move(*x));
        return Value();
    }
    if (name == "extend" || name == "update") {
        auto it = method_arg(args, 0, name);
        if (!it) return it;
        // The argument is collected into its own vector before the write borrow is taken, so a
        // list can extend itself: [1, 2] becomes [1, 2, 1, 2].
        auto more = py_iter_to_vec(*it);
        if (!more) return std::unexpected(std::move(more.error()));
        if (name == "update") {
            Items merged = snapshot(list);
            const std::size_t before = merged.size();
            append_unique(merged, *more);
            // Only the newly added tail is kept for the insert below. Updating [1, 2] with [2, 3,
            // 3] gives merged = [1, 2, 3] and before = 2, so more becomes [3].
            more->assign(merged.begin() + static_cast<std::ptrdiff_t>(before), merged.end());
        }
        auto items = list.write();
        items->insert(items->end(), more->begin(), more->end());
        return Value();
    }
    if (name == "insert") return list_insert(list, args);
    if (name == "remove" || name == "discard") {
        auto x = method_arg(args, 0, name);
        if (!x) return x;
        // A position rather than an iterator is kept, since the shared borrow ends with this
        // statement. It holds as long as nothing changes the list before the erase.
        const auto at = find_equal(*list.read(), *x);
        if (!at) {
            if (name == "discard") return Value();
            return std::unexpected(PyErr::value("list.remove(x): x not in list"));
        }
        auto items = list.write();
        items->erase(items->begin() + static_cast<std::ptrdiff_t>(*at));
        return Value();
    }
    if (name == "pop") return list_pop(list, args);
    if (name == "popleft") {
        if (list.read()->empty()) return std::unexpected(PyErr::index());
        auto items = list.write();
        Value out = std::move(items->front());
        // Every remaining item moves down one place, so popleft takes time linear in the length.
        items->erase(items->begin());
        return out;
    }
    if (name == "index") return seq_index(self, args);
    if (name == "count") return seq_count(self, args);
    if (name == "copy") return new_list(snapshot(list));
    if (name == "clear") {
        // The items are released after the borrow ends.
        Items gone;
        list.write()->swap(gone);
        return Value();
    }
    if (name == "reverse") {
        auto items = list.write();
        std::reverse(items->begin(), items->end());
        return Value();
    }
    return std::unexpected(no_method(name));
}

PyResult tuple_method(const Value& self, std::string_view name, std::span<const Value> args) {
    if (name == "index") return seq_index(self, args);
    if (name == "count") return seq_count(self, args);
    return std::unexpected(no_method(name));
}

// ---- Dict ------------------------------------------------------------------------

namespace {

std::optional<std::size_t> find_key(const std::vector<ValuePair>& pairs, const Value& key) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (py_eq(pairs[i].first, key)) return i;
    return std::nullopt;
}

}  // namespace

PyResult dict_method(const Value& self, std::string_view name, std::span<const Value> args) {
    DictPayload& dict = self.as_dict();
    if (name == "get") {
        auto key = method_arg(args, 0, name);
        if (!key) return key;
        {
            auto pairs = dict.read();
            // The value is copied out while the borrow is held; the inner block ends the borrow
            // before the default is considered.
            if (auto at = find_key(*pairs, *key)) return (*pairs)[*at].second;
        }
        // Without a second argument a missing key yields an empty Value rather than an error.
        return args.size() >= 2 ? args[1] : Value();
    }
    if (name == "pop") {
        auto key = method_arg(args, 0, name);
        if (!key) return key;
        const auto at = find_key(*dict.read(), *key);
        if (!at) {
            // A default turns a missing key into a normal result and leaves the dict unchanged.
            if (args.size() >= 2) return args[1];
            return std::unexpected(PyErr::key(py_repr(*key)));
        }
        auto pairs = dict.write();
        Value out = std::move((*pairs)[*at].second);
        pairs->erase(pairs->begin() + static_cast<std::ptrdiff_t>(*at));
        return out;
    }
    if (name == "keys" || name == "values" || name == "items") {
        Items out;
        // The shared borrow lasts for the whole loop. The returned list is separate, so later
        // insertions into the dict do not appear in it.
        auto pairs = dict.read();
        out.reserve(pairs->size());
        for (const ValuePair& kv : *pairs) {
            if (name == "keys") out.push_back(kv.first);
            else if (name == "values") out.push_back(kv.second);
            else out.push_back(new_tuple({kv.first, kv.second}));
        }
        return new_list(std::move(out));
    }
    if (name == "copy") return new_dict(*dict.read());
    if (name == "clear") {
        std::vector<ValuePair> gone;
        // The old pairs end up in gone and are destroyed when the block closes, after the write
        // borrow of this statement has ended.
        dict.write()->swap(gone);
        return Value();
    }
    if (name == "update") {
        auto other = method_arg(args, 0, name);
        if (!other) return other;
        // The type is checked before the first write, so a refused argument leaves the dict as it
        // was.
        if (!other->is_dict()) return std::unexpected(PyErr::unsupported("dict.update with a non-dict"));
        // Copied first, so a dict updated with itself is read before it is written.
        const std::vector<ValuePair> incoming = *other->as_dict().read();
        for (const ValuePair& kv : incoming) {
            // The search is repeated for each pair, and its shared borrow ends here, before the
            // exclusive one. That one ends with the iteration, so the next search can read again.
            const auto at = find_key(*dict.read(), kv.first);
            auto pairs = dict.write();
            // An existing key keeps its place and its original key object, and only the value
            // changes; a new key goes to the end.
            if (at) (*pairs)[*at].second = kv.second;
            else pairs->push_back(kv);
        }
        return Value();
    }
    return std::unexpected(no_method(name));
}

// ---- Set ---------------------------------------------------------------------------

namespace {

// The new payload is handed to the Value by adopt. Callers pass items without duplicates: those of
// an existing set, plus others checked with contains.
Value set_of(Items items) { return Value::adopt(Value::Kind::Set, new SetPayload(std::move(items))); }

void store(SetPayload& set, Items items) {
    // old is declared outside the inner block so that the previous items are destroyed only after
    // the write borrow has ended.
    Items old;
    {
        auto w = set.write();
        old.swap(*w);
        *w = std::move(items);
    }
}

// Receiver items that have an equal item in every (keep_common) or in no
// (!keep_common) argument.
Items filter_by(const Items& mine, const std::vector<Items>& others, bool keep_common) {
    Items out;
    for (const Value& x : mine) {
        bool keep = true;
        for (const Items& o : others) {
            // One argument that disagrees is enough to drop the item. For 1, 2, 3 against [2, 3]
            // and [3, 4], keep_common leaves 3 and its opposite leaves 1. With no arguments
            // everything is kept.
            if (contains(o, x) != keep_common) {
                keep = false;
                break;
            }
        }
        if (keep) out.push_back(x);
    }
    return out;
}

}  // namespace

PyResult set_method(const Value& self, std::string_view name, std::span<const Value> args) {
    SetPayload& set = self.as_set();
    if (name == "add" || name == "remove" || name == "discard") {
        auto x = method_arg(args, 0, name);
        if (!x) return x;
        Items mine = snapshot(set);
        // The position is found in the copy but used on the set itself, so the set must not change
        // between the two.
        const auto at = find_equal(mine, *x);
        if (name == "add") {
            if (!at) set.write()->push_back(std::move(*x));
            return Value();
        }
        if (!at) {
            if (name == "discard") return Value();
            return std::unexpected(PyErr::key(py_repr(*x)));
        }
        auto w = set.write();
        w->erase(w->begin() + static_cast<std::ptrdiff_t>(*at));
        return Value();
    }

    // Every remaining method first collects all its arguments, even pop, copy and clear, which do
    // not use them. An argument that cannot be iterated therefore fails before the name is looked
    // at, and before the receiver is read.
    std::vector<Items> others;
    others.reserve(args.size());
    for (const Value& a : args) {
        auto items = py_iter_to_vec(a);
        if (!items) return std::unexpected(std::move(items.error()));
        others.push_back(std::move(*items));
    }
    Items mine = snapshot(set);

    if (name == "pop") {
        // The inner quotes belong to the text, matching the other key errors here, which carry a
        // py_repr.
        if (mine.empty()) return std::unexpected(PyErr::key("'pop from an empty set'"));
        // Takes the item at the front. The change is made on the copy, which store then puts in
        // place of the old items.
        Value out = mine.front();
        mine.erase(mine.begin());
        store(set, std::move(mine));
        return out;
    }
    if (name == "update" || name == "union") {
        // Both names build the same merged items, receiver's first; union returns them as a new
        // set and update stores them in the receiver.
        for (const Items& o : others) append_unique(mine, o);
        if (name == "union") return set_of(std::move(mine));
        store(set, std::move(mine));
        return Value();
    }
    if (name == "intersection" || name == "intersection_update" || name == "difference" ||
        name == "difference_update") {
        const bool common = name.starts_with("intersection");
        Items kept = filter_by(mine, others, common);
        // The suffix alone decides whether the receiver is replaced or a new set is returned.
        if (!name.ends_with("_update")) return set_of(std::move(kept));
        store(set, std::move(kept));
        return Value();
    }
    if (name == "symmetric_difference" || name == "issubset" || name == "issuperset" || name == "isdisjoint") {
        if (others.empty()) return std::unexpected(PyErr::type(fmt::format("{}() missing an argument", name)));
        const Items& other = others.front();
        // An empty receiver is a subset of anything, since all_of holds for an empty range; the
        // same rule makes any set a superset of an empty argument.
        if (name == "issubset")
            return Value(std::all_of(mine.begin(), mine.end(), [&](const Value& x) { return contains(other, x); }));
        if (name == "issuperset")
            return Value(std::all_of(other.begin(), other.end(), [&](const Value& x) { return contains(mine, x); }));
        if (name == "isdisjoint")
            return Value(std::none_of(mine.begin(), mine.end(), [&](const Value& x) { return contains(other, x); }));
        Items out = filter_by(mine, {other}, false);
        Items added;
        // The argument may be any iterable and hold duplicates, so added is searched as well. For
        // 1, 2 against [2, 3, 3], out holds 1 and added holds a single 3, giving 1, 3.
        for (const Value& x : other)
            if (!contains(mine, x) && !contains(added, x)) added.push_back(x);
        out.insert(out.end(), added.begin(), added.end());
        return set_of(std::move(out));
    }
    if (name == "copy") return set_of(std::move(mine));
    if (name == "clear") {
        store(set, {});
        return Value();
    }
    return std::unexpected(PyErr::unsupported(fmt::format("method set.{}", name)));
}

// ---- numbers -------------------------------------------------------------------------

PyResult number_method(const Value& self, std::string_view name, std::span<const Value>) {
    if (name != "conjugate") return std::unexpected(no_method(name));
    // A bool becomes a plain integer, so conjugate of True is 1.
    if (self.is_bool()) return Value(self.small_int());
    if (self.is_complex()) {
        const PyComplex c = self.as_complex();
        return Value::complex(c.re, -c.im);
    }
    // A real number is its own conjugate.
    return self;
}

}  // namespace vo
