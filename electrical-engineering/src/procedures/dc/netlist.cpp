// Netlist reader and modified nodal analysis.
//
// [SECTION] helpers
// [SECTION] parse_netlist: text to elements, with the first fault named
// [SECTION] solve_netlist: one unknown per node but ground and per voltage source
// [SECTION] netlist_power_delivered
#include "procedures/dc/netlist.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/dc/linear.h"
#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"

namespace ee {
namespace {

using vo::Value;

// [SECTION] helpers

Value method(const Value& receiver, std::string_view name) {
    return vo::unwrap(vo::py_call_method(receiver, name, {}));
}

Value method(const Value& receiver, std::string_view name, const Value& arg) {
    return vo::unwrap(vo::py_call_method(receiver, name, std::span<const Value>(&arg, 1)));
}

// One element taken apart.
struct Element {
    Value kind, name, node_a, node_b, value;
};

Element element_of(const Value& record) {
    std::vector<Value> f = items_of(record);
    if (f.size() != 5) vo::throw_py(vo::PyErr::value("unpack"));
    return {f[0], f[1], f[2], f[3], f[4]};
}

bool is_kind(const Value& kind, std::string_view k) { return kind.is_str() && kind.as_str() == k; }

const Value& ground() {
    thread_local const Value g("0");
    return g;
}

// All-digit names first in numeric order (of any length), then the other
// names by their bytes; equal keys keep their order.
bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool node_key_less(const std::string& a, const std::string& b) {
    const bool da = all_digits(a);
    const bool db = all_digits(b);
    if (da != db) return da;
    if (!da) return a < b;
    const std::string_view va = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view vb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (va.size() != vb.size()) return va.size() < vb.size();
    return va < vb;
}

Value snap_to_zero(const Value& value, const Value& scale) {
    Value magnitude = abs_of(value);
    Value threshold = Value(1e-12) * scale;
    if (magnitude <= threshold) return Value(0.0);
    return value;
}

}  // namespace

Value largest_magnitude(const std::vector<Value>& values) {
    Value best(0.0);
    bool first = true;
    for (const Value& v : values) {
        Value m = abs_of(v);
        if (first || best < m) best = m;
        first = false;
    }
    return best;
}

// [SECTION] parse_netlist

Value parse_netlist(const Value& netlist) {
    auto read_text = vo::py_expect_str(netlist);
    if (!read_text) vo::throw_py(std::move(read_text.error()));
    const std::string text(*read_text);
    std::vector<Value> elements;
    std::vector<std::string> used_names;

    // Pieces between runs of ";" and line feeds.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';' || text[i] == '\n') {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }

    const Value dot(".");
    for (const std::string& raw : pieces) {
        // A netlist copied out of a sentence may end in a full stop.
        Value piece = method(method(method(Value(raw), "strip"), "rstrip", dot), "strip");
        if (!vo::truthy(piece)) continue;
        std::vector<Value> fields = items_of(method(piece, "split"));
        if (fields.size() != 4)
            refuse("cannot read the element '" + piece.as_str() + "': write <name> <node> <node> <value>");
        const Value& name = fields[0];
        const Value& node_a = fields[1];
        const Value& node_b = fields[2];
        const Value& value_text = fields[3];
        std::size_t pos = 0;
        const Value first = *vo::next_char_value(name.as_str(), pos);
        Value kind = method(first, "upper");
        if (!(is_kind(kind, "R") || is_kind(kind, "V") || is_kind(kind, "I")))
            refuse("element '" + name.as_str() + "': only resistors (R), voltage sources (V) and current sources (I)");
        const std::string upper = method(name, "upper").as_str();
        if (std::find(used_names.begin(), used_names.end(), upper) != used_names.end())
            refuse("element name '" + name.as_str() + "' is used twice");
        used_names.push_back(upper);
        vo::PyResult read = vo::py_float(value_text);
        if (!read) {
            if (read.error().kind == vo::PyErrKind::Value)
                refuse("element '" + name.as_str() + "': '" + value_text.as_str() + "' is not a number");
            vo::throw_py(std::move(read.error()));
        }
        Value value = *read;
        if (!vo::truthy(vo::math::isfinite(value))) refuse("element '" + name.as_str() + "': the value must be finite");
        if (is_kind(kind, "R") && value <= Value(0))
            refuse("resistor '" + name.as_str() + "' must have a positive resistance");
        if (node_a == node_b) refuse("element '" + name.as_str() + "' connects node " + node_a.as_str() + " to itself");
        elements.push_back(vo::new_tuple({kind, name, node_a, node_b, value}));
    }

    const bool has_resistor = std::any_of(elements.begin(), elements.end(), [](const Value& e) {
        return is_kind(e.as_tuple().items[0], "R");
    });
    if (!has_resistor) refuse("the circuit needs at least one resistor");
    const bool grounded = std::any_of(elements.begin(), elements.end(), [](const Value& e) {
        return e.as_tuple().items[2] == ground() || e.as_tuple().items[3] == ground();
    });
    if (!grounded) refuse("the circuit needs a ground node named 0");
    return vo::new_list(std::move(elements));
}

// [SECTION] solve_netlist

Value solve_netlist(const Value& elements) {
    std::vector<Element> parts;
    for (const Value& record : items_of(elements)) parts.push_back(element_of(record));

    // Nodes but ground, first occurrences, then ordered by their key.
    std::vector<Value> nodes;
    auto seen = [&](const Value& node) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const Value& n) { return n == node; });
    };
    for (const Element& e : parts)
        for (const Value* node : {&e.node_a, &e.node_b})
            if (!(*node == ground()) && !seen(*node)) nodes.push_back(*node);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Value& a, const Value& b) { return node_key_less(vo::py_str(a), vo::py_str(b)); });

    auto index_of = [&](const Value& node) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) return i;
        return std::nullopt;
    };
    std::vector<const Element*> sources;
    for (const Element& e : parts)
        if (is_kind(e.kind, "V")) sources.push_back(&e);

    const std::size_t n = nodes.size();
    const std::size_t N = n + sources.size();
    std::vector<std::vector<Value>> A(N, std::vector<Value>(N, Value(0.0)));
    std::vector<Value> b(N, Value(0.0));

    for (const Element& e : parts) {
        const auto ia = index_of(e.node_a);
        const auto ib = index_of(e.node_b);
        if (is_kind(e.kind, "R")) {
            Value g = Value(1.0) / e.value;
            Value minus_g = -g;
            const std::optional<std::size_t> rows[] = {ia, ib, ia, ib};
            const std::optional<std::size_t> cols[] = {ia, ib, ib, ia};
            const Value* amounts[] = {&g, &g, &minus_g, &minus_g};
            for (std::size_t t = 0; t < 4; ++t)
                if (rows[t] && cols[t]) A[*rows[t]][*cols[t]] = A[*rows[t]][*cols[t]] + *amounts[t];
        } else if (is_kind(e.kind, "I")) {
            if (ia) b[*ia] = b[*ia] - e.value;
            if (ib) b[*ib] = b[*ib] + e.value;
        }
    }
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const Element& e = *sources[k];
        const std::size_t r = n + k;
        const auto ia = index_of(e.node_a);
        const auto ib = index_of(e.node_b);
        if (ia) {
            A[*ia][r] = A[*ia][r] + Value(1.0);
            A[r][*ia] = A[r][*ia] + Value(1.0);
        }
        if (ib) {
            A[*ib][r] = A[*ib][r] - Value(1.0);
            A[r][*ib] = A[r][*ib] - Value(1.0);
        }
        b[r] = e.value;
    }

    std::vector<Value> rows;
    rows.reserve(N);
    for (auto& row : A) rows.push_back(vo::new_list(std::move(row)));
    const std::vector<Value> x = items_of(solve_linear(vo::new_list(std::move(rows)), vo::new_list(std::move(b))));

    const std::vector<Value> node_part(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<Value> source_part(x.begin() + static_cast<std::ptrdiff_t>(n), x.end());
    const Value vscale = largest_magnitude(node_part);
    const Value iscale = largest_magnitude(source_part);

    std::vector<vo::ValuePair> volts;
    volts.emplace_back(ground(), Value(0.0));
    for (std::size_t i = 0; i < n; ++i) volts.emplace_back(nodes[i], snap_to_zero(x[i], vscale));
    std::vector<vo::ValuePair> currents;
    for (std::size_t k = 0; k < sources.size(); ++k)
        currents.emplace_back(sources[k]->name, snap_to_zero(x[n + k], iscale));
    return vo::new_tuple({vo::new_dict(std::move(volts)), vo::new_dict(std::move(currents))});
}

// [SECTION] netlist_power_delivered

Value netlist_power_delivered(const Value& elements, const Value& node_voltages, const Value& source_currents) {
    Value total(0.0);
    for (const Value& record : items_of(elements)) {
        const Element e = element_of(record);
        if (is_kind(e.kind, "V")) {
            Value current = vo::unwrap(vo::py_getitem(source_currents, e.name));
            Value power = -e.value * current;
            total = total + power;
        } else if (is_kind(e.kind, "I")) {
            Value vb = vo::unwrap(vo::py_getitem(node_voltages, e.node_b));
            Value va = vo::unwrap(vo::py_getitem(node_voltages, e.node_a));
            Value drop = vb - va;
            Value power = e.value * drop;
            total = total + power;
        }
    }
    return total;
}

}  // namespace ee
