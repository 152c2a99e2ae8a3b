// The two-level minimiser (tabular merging of prime implicants, essential
// primes, then an exhaustive search for the smallest cover of the rest) and
// the analysis of a sum-of-products text.
#include "procedures/logic/minimise.h"

#include <utility>
#include <vector>

#include "procedures/logic/boolean.h"
#include "procedures/logic/steps.h"
#include "procedures/wrapper.h"

namespace ee {
namespace {

using vo::Value;
using namespace logic_steps;

// An implicant taken apart; anything but two items is a Value error.
std::pair<Value, Value> unpack(const Value& implicant) {
    if (!(len(implicant) == Value(2))) refuse("unpack");
    return {at(implicant, Value(0)), at(implicant, Value(1))};
}

Value full_mask(const Value& n) { return vo::pow(Value(2), n) - Value(1); }

bool any_covers(const std::vector<Value>& implicants, const Value& row) {
    for (const Value& p : implicants)
        if (implicant_covers(p, row)) return true;
    return false;
}

Value text_join(std::string_view separator, std::vector<Value> pieces) {
    return method(Value(separator), "join", {list_of(std::move(pieces))});
}

}  // namespace

bool implicant_covers(const Value& implicant, const Value& row) {
    const auto [value, mask] = unpack(implicant);
    return (row & ~mask) == value;
}

Value literal_count(const Value& implicant, const Value& n) {
    const auto [value, mask] = unpack(implicant);
    const Value ones = method(Value(text_of(mask, "b")), "count", {Value("1")});
    return n - ones;
}

Value implicant_text(const Value& implicant, const Value& names) {
    const auto [value, mask] = unpack(implicant);
    const Value k = len(names);
    std::vector<Value> literals;
    for (std::int64_t index = 0; index < k.as_int(); ++index) {
        const Value i(index);
        const Value top = k - Value(1);
        const Value bit = top - i;
        if (vo::truthy((mask >> bit) & Value(1))) continue;
        Value literal = at(names, i);
        if (((value >> bit) & Value(1)) == Value(0)) literal = literal + Value("'");
        literals.push_back(literal);
    }
    if (literals.empty()) return Value("1");
    return text_join("\u00b7", std::move(literals));
}

Value prime_implicants(const Value& /*n*/, const Value& rows) {
    std::vector<Value> singles;
    for (const Value& r : items_of(rows)) singles.push_back(tuple_of({r, Value(0)}));
    Value current = set_of(list_of(std::move(singles)));
    Value primes = set_of(list_of({}));
    while (vo::truthy(current)) {
        Value merged = set_of(list_of({}));
        Value used = set_of(list_of({}));
        const std::vector<Value> items = items_of(sorted(current));
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const auto [a, ma] = unpack(items[i]);
                const auto [b, mb] = unpack(items[j]);
                const Value d = a ^ b;
                // Equal masks and values one bit apart merge into one term.
                if (ma == mb && !(d == Value(0)) && (d & (d - Value(1))) == Value(0)) {
                    method(merged, "add", {tuple_of({a & ~d, ma | d})});
                    method(used, "add", {items[i]});
                    method(used, "add", {items[j]});
                }
            }
        }
        primes = primes | (current - used);
        current = merged;
    }
    return sorted(primes);
}

Value select_prime_cover(const Value& n, const Value& minterms, const Value& dont_cares) {
    const Value ms = sorted(set_of(minterms));
    const Value ds = sorted(set_of(dont_cares) - set_of(ms));
    if (!vo::truthy(ms)) return list_of({});
    const std::vector<Value> primes = items_of(prime_implicants(n, ms + ds));

    std::vector<Value> chosen;
    const std::vector<Value> rows = items_of(ms);
    for (const Value& m : rows) {
        std::vector<Value> covering;
        for (const Value& p : primes)
            if (implicant_covers(p, m)) covering.push_back(p);
        if (covering.size() == 1 && !contains(list_of(chosen), covering.front())) chosen.push_back(covering.front());
    }
    std::vector<Value> remaining;
    for (const Value& m : rows)
        if (!any_covers(chosen, m)) remaining.push_back(m);
    std::vector<Value> candidates;
    for (const Value& p : primes)
        if (!contains(list_of(chosen), p)) candidates.push_back(p);

    // The fewest further primes, then the fewest literals, then the smallest
    // list of primes.
    Value best;
    if (!remaining.empty()) {
        const Value pool = list_of(candidates);
        for (std::size_t k = 1; k <= candidates.size(); ++k) {
            const Value size(static_cast<std::int64_t>(k));
            for (const Value& combo : items_of(vo::unwrap(vo::py_combinations(pool, size)))) {
                const std::vector<Value> picked = items_of(combo);
                bool covers_all = true;
                for (const Value& m : remaining) covers_all = covers_all && any_covers(picked, m);
                if (!covers_all) continue;
                std::vector<Value> counts;
                for (const Value& p : picked) counts.push_back(literal_count(p, n));
                const Value literals = vo::unwrap(vo::py_sum(list_of(std::move(counts))));
                const Value key = tuple_of({size, literals, sorted(combo)});
                if (best.is_none() || key < best) best = key;
            }
            if (!best.is_none()) break;
        }
    }
    Value cover = list_of(std::move(chosen));
    if (!best.is_none()) cover = cover + at(best, Value(2));
    return cover;
}

Value minimize_sop(const Value& n, const Value& names, const Value& minterms, const Value& dont_cares) {
    std::vector<Value> cover = items_of(select_prime_cover(n, minterms, dont_cares));
    const Value everything = full_mask(n);
    Value text;
    if (cover.empty()) {
        text = Value("0");
    } else {
        bool has_one = false;
        for (const Value& p : cover) has_one = has_one || unpack(p).second == everything;
        if (has_one) {
            text = Value("1");
            cover = {tuple_of({Value(0), everything})};
        } else {
            std::vector<Value> products;
            for (const Value& p : cover) products.push_back(implicant_text(p, names));
            text = text_join(" + ", std::move(products));
        }
    }
    std::vector<Value> counts;
    for (const Value& p : cover) counts.push_back(literal_count(p, n));
    const Value literals = vo::unwrap(vo::py_sum(list_of(std::move(counts))));
    if (!contains(tuple_of({Value("0"), Value("1")}), text)) {
        const Value pieces = sorted(method(text, "split", {Value(" + ")}));
        text = method(Value(" + "), "join", {pieces});
    }
    const Value terms = text == Value("0") ? Value(0) : Value(static_cast<std::int64_t>(cover.size()));
    const Value literal_total = text == Value("1") ? Value(0) : literals;
    return dict_of({{"minimal_sop", text}, {"terms", to_float(terms)}, {"literals", to_float(literal_total)}});
}

Value sop_text(const Value& /*n*/, const Value& names, const Value& rows) {
    std::vector<Value> products;
    for (const Value& r : items_of(rows)) products.push_back(implicant_text(tuple_of({r, Value(0)}), names));
    const Value text = text_join(" + ", std::move(products));
    return vo::truthy(text) ? text : Value("0");
}

Value analyse_sop(const Value& sop, const Value& n, const Value& names, const Value& minterms,
                  const Value& dont_cares) {
    const Value tree = parse_boolean(sop);
    Value mismatches(0);
    const std::int64_t rows = vo::pow(Value(2), n).as_int();
    for (std::int64_t row = 0; row < rows; ++row) {
        const Value r(row);
        if (contains(dont_cares, r)) continue;
        const Value value = evaluate_boolean(tree, row_values(names, n, r));
        const Value wanted(contains(minterms, r));
        if (!(value == wanted)) mismatches = vo::unwrap(vo::py_iadd(mismatches, Value(true)));
    }
    Value terms;
    Value literals;
    if (contains(tuple_of({Value("0"), Value("1")}), sop)) {
        terms = sop == Value("0") ? Value(0) : Value(1);
        literals = Value(0);
    } else {
        const std::vector<Value> products = items_of(method(sop, "split", {Value(" + ")}));
        terms = len(list_of(products));
        std::vector<Value> counts;
        for (const Value& product : products) counts.push_back(len(method(product, "split", {Value("\u00b7")})));
        literals = vo::unwrap(vo::py_sum(list_of(std::move(counts))));
    }
    return tuple_of({mismatches, terms, literals});
}

}  // namespace ee
