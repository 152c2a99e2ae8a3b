// The two-level minimiser (tabular merging of prime implicants, essential
// primes, then an exhaustive search for the smallest cover of the rest) and
// the analysis of a sum-of-products text.
#include "procedures/logic/minimise.h"

#include <algorithm>
#include <bit>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "procedures/logic/boolean.h"
#include "procedures/logic/steps.h"
#include "procedures/wrapper.h"

namespace ee {

using vo::Value;
using namespace logic_steps;

namespace minimiser {
namespace {

// The notes beside the calls name the runtime operation being paid for, so moving or dropping a
// call changes the units charged even where the result stays the same.
void charge(std::uint64_t units) { charge_work(units); }

// Works on its own copy, so the caller's rows keep their order. Sorting must come first because
// std::unique drops only neighbouring duplicates, and select_prime_cover's binary search needs the
// ascending order.
Rows distinct_sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// (row AND NOT mask) == value; ~mask is a subtraction.
bool implicant_covers(const Implicant& p, std::uint64_t row) {
    charge(1);
    // With value 4 and mask 1, row 5 gives 5 & ~1 = 4 and is covered, while row 6 gives 6 and is
    // not. A value with a bit set inside its own mask would match no row, so whoever builds an
    // implicant must clear those bits.
    return (row & ~p.mask) == p.value;
}

// Stops at the first match, so the units charged depend on the order of the implicants. An empty
// list covers nothing.
bool any_covers(std::span<const Implicant> implicants, std::uint64_t row) {
    for (const Implicant& p : implicants)
        if (implicant_covers(p, row)) return true;
    return false;
}

// Each mask bit is a variable merged away: with n = 3 and mask 1, two literals are left.
std::int64_t literal_count(const Implicant& p, std::int64_t n) {
    charge(1);
    return n - std::popcount(p.mask);
}

// The sum of the literal counts, added one by one from 0.
std::int64_t literal_sum(std::span<const Implicant> implicants, std::int64_t n) {
    std::int64_t total = 0;
    for (const Implicant& p : implicants) total += literal_count(p, n);
    charge(implicants.size());
    return total;
}

// The first name stands for the most significant bit. For names A, B, C with value 4 and mask 1,
// bit 2 is set and gives A, bit 1 is clear and gives B', and bit 0 is masked, so the text is A·B'.
std::string implicant_text(const Implicant& p, const Names& names) {
    const std::size_t k = names.size();
    std::string text;
    bool first = true;
    for (std::size_t i = 0; i < k; ++i) {
        charge(2);  // k - 1, then minus i
        const std::size_t bit = k - 1 - i;
        // The two units above are charged for a masked variable too, so this test has to stay
        // below them.
        if ((p.mask >> bit) & 1) continue;
        if (!first) text += "\u00b7";
        first = false;
        text += names[i];
        if (((p.value >> bit) & 1) == 0) {
            charge(1);
            text += '\'';
        }
    }
    // Still true only when no variable was written, and a product without factors is the constant
    // 1.
    return first ? std::string("1") : text;
}

// The products of a sum text, as splitting it at " + " gives them.
std::vector<std::string> split_sum(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at = text.find(" + "); at != std::string::npos; at = text.find(" + ", from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + 3;
    }
    // The text after the last separator is added even when empty, so n separators give n + 1
    // pieces and an empty text gives one empty piece.
    pieces.push_back(text.substr(from));
    return pieces;
}

std::string join_sum(const std::vector<std::string>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) text += " + ";
        text += pieces[i];
    }
    return text;
}

// Advances positions to the next combination in lexicographic order.
bool next_combination(std::vector<std::size_t>& pos, std::size_t n) {
    // Looks from the right for a position not yet at its highest value, raises it and packs the
    // later ones right behind it. With n = 4, {0, 3} has its last position at the limit, so the
    // first becomes 1 and the second restarts at 2, giving {1, 2}.
    const std::size_t k = pos.size();
    std::size_t i = k;
    while (i > 0 && pos[i - 1] == n - k + (i - 1)) --i;
    // Every position is at its limit, as in {2, 3} for n = 4, so this was the last combination.
    if (i == 0) return false;
    ++pos[i - 1];
    for (std::size_t j = i; j < k; ++j) pos[j] = pos[j - 1] + 1;
    return true;
}

// The fewest further primes, then the fewest literals, then the smallest
// list of primes; empty when none covers.
std::vector<Implicant> best_extension(const std::vector<Implicant>& candidates, const Rows& remaining,
                                      std::int64_t n) {
    std::vector<Implicant> best;
    std::int64_t best_literals = 0;
    bool found = false;
    std::vector<Implicant> picked;
    // Sizes are tried in ascending order, so the first size with a cover uses the fewest primes.
    for (std::size_t k = 1; k <= candidates.size(); ++k) {
        // The runtime refuses to list that many combinations.
        if (vo::combinations_too_many(candidates.size(), k)) vo::throw_py(vo::integer_too_large());
        std::vector<std::size_t> pos(k);
        for (std::size_t i = 0; i < k; ++i) pos[i] = i;
        do {
            picked.clear();
            for (std::size_t p : pos) picked.push_back(candidates[p]);
            bool covers_all = true;
            for (std::uint64_t m : remaining) {
                covers_all = any_covers(picked, m);
                if (!covers_all) break;
            }
            // In a do-while, continue goes on to the condition, so next_combination still advances
            // the positions.
            if (!covers_all) continue;
            const std::int64_t literals = literal_sum(picked, n);
            if (found) charge(1);  // key < best
            if (!found || literals < best_literals || (literals == best_literals && picked < best)) {
                best = picked;
                best_literals = literals;
                found = true;
            }
        } while (next_combination(pos, candidates.size()));
        // Checked only after all combinations of this size, because a later one may have fewer
        // literals.
        if (found) break;
    }
    return best;
}

}  // namespace

// Starts from one implicant per row with an empty mask and merges pairs pass by pass; a term that
// merges with nothing in its pass is prime. Rows 0, 1, 2, 3 first give (0,1), (0,2), (1,2), (2,1)
// as value and mask, then (0,3) twice, which is kept once and is the only prime.
std::vector<Implicant> prime_implicants(const Rows& rows) {
    std::vector<Implicant> current;
    for (std::uint64_t r : distinct_sorted(rows)) current.push_back({r, 0});
    std::vector<Implicant> primes;
    std::vector<Implicant> merged;
    std::vector<char> used;
    // Ends because each pass adds one bit to the masks of the terms it produces.
    while (!current.empty()) {
        merged.clear();
        used.assign(current.size(), 0);
        for (std::size_t i = 0; i < current.size(); ++i) {
            for (std::size_t j = i + 1; j < current.size(); ++j) {
                const auto [a, ma] = current[i];
                const auto [b, mb] = current[j];
                const std::uint64_t d = a ^ b;
                // Equal masks and values one bit apart merge into one term.
                if (ma != mb || d == 0) continue;
                charge(1);  // d - 1
                // Clearing the lowest set bit leaves zero only for a single bit: 5 ^ 4 = 1 passes,
                // while 6 ^ 5 = 3 leaves 2 and is skipped. The test above has already excluded d =
                // 0, which would also pass here.
                if ((d & (d - 1)) != 0) continue;
                charge(1);  // ~d
                // The differing bit moves out of the value and into the mask, which keeps the two
                // disjoint as implicant_covers needs.
                merged.push_back({a & ~d, ma | d});
                // Terms are only marked, not removed, because one term may merge with several
                // partners in the same pass.
                used[i] = used[j] = 1;
            }
        }
        charge(1);  // current - used
        for (std::size_t i = 0; i < current.size(); ++i)
            if (!used[i]) primes.push_back(current[i]);
        // The same term is reached through different pairs. Left in, duplicates would be compared
        // and charged again in the next pass.
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        std::swap(current, merged);
    }
    std::sort(primes.begin(), primes.end());
    primes.erase(std::unique(primes.begin(), primes.end()), primes.end());
    return primes;
}

// Don't-cares help to form larger primes but never have to be covered themselves. A row given as
// both counts as a minterm.
std::vector<Implicant> select_prime_cover(std::int64_t n, const Rows& minterms, const Rows& dont_cares) {
    const Rows ms = distinct_sorted(minterms);
    Rows ds;
    for (std::uint64_t d : distinct_sorted(dont_cares))
        if (!std::binary_search(ms.begin(), ms.end(), d)) ds.push_back(d);
    charge(1);  // the don't-cares less the minterms
    // Don't-cares alone need no cover; minimal_sop turns the empty result into "0".
    if (ms.empty()) return {};
    charge(1);  // minterms + don't-cares
    Rows all = ms;
    all.insert(all.end(), ds.begin(), ds.end());
    const std::vector<Implicant> primes = prime_implicants(all);

    std::vector<Implicant> chosen;
    // A minterm under exactly one prime makes that prime essential. For minterms 1, 2, 3 the
    // primes are (1,2) and (2,1); row 1 lies only under the first and row 2 only under the second,
    // so both are chosen and row 3 needs nothing more.
    for (std::uint64_t m : ms) {
        std::size_t count = 0;
        const Implicant* only = nullptr;
        for (const Implicant& p : primes) {
            if (!implicant_covers(p, m)) continue;
            if (count++ == 0) only = &p;
        }
        // One prime may be the only cover of several minterms, so it is added just once.
        if (count == 1 && std::find(chosen.begin(), chosen.end(), *only) == chosen.end()) chosen.push_back(*only);
    }
    Rows remaining;
    for (std::uint64_t m : ms)
        if (!any_covers(chosen, m)) remaining.push_back(m);
    // Keeps the sorted order of the primes, which fixes the order in which best_extension tries
    // them.
    std::vector<Implicant> candidates;
    for (const Implicant& p : primes)
        if (std::find(chosen.begin(), chosen.end(), p) == chosen.end()) candidates.push_back(p);

    if (!remaining.empty()) {
        const std::vector<Implicant> best = best_extension(candidates, remaining, n);
        if (!best.empty()) {
            charge(1);  // chosen + best
            chosen.insert(chosen.end(), best.begin(), best.end());
        }
    }
    return chosen;
}

Sop minimal_sop(std::int64_t n, const Names& names, const Rows& minterms, const Rows& dont_cares) {
    std::vector<Implicant> cover = select_prime_cover(n, minterms, dont_cares);
    charge(1);  // 2 ** n - 1
    // One bit for each variable, so n must stay below 64. A mask equal to this leaves no variable
    // in the product.
    const std::uint64_t everything = (std::uint64_t{1} << n) - 1;
    Sop sop;
    if (cover.empty()) {
        sop.text = std::string("0");
    } else if (std::any_of(cover.begin(), cover.end(), [&](const Implicant& p) { return p.mask == everything; })) {
        sop.text = std::string("1");
        // One product without literals replaces the whole cover, so the sum counts as one term.
        cover = {Implicant{0, everything}};
    } else {
        std::vector<std::string> products;
        for (const Implicant& p : cover) products.push_back(implicant_text(p, names));
        sop.text = join_sum(products);
    }
    const std::int64_t literals = literal_sum(cover, n);
    // The cover is ordered by value and mask, not by text: the primes (1,2) and (2,1) over A, B
    // read "B + A" until sorted here. The order is by bytes, so A'·B comes before A·B.
    if (sop.text != "0" && sop.text != "1") {
        std::vector<std::string> pieces = split_sum(sop.text);
        std::sort(pieces.begin(), pieces.end());
        sop.text = join_sum(pieces);
    }
    // "0" has no terms, and "1" has one term with no literals; analyse_sop counts the constants
    // the same way, so the self-checks can compare the figures.
    sop.terms = sop.text == "0" ? 0 : static_cast<std::int64_t>(cover.size());
    sop.literals = sop.text == "1" ? 0 : literals;
    return sop;
}

// Writes every variable into each product, in the order of the rows: rows 1 and 2 over A, B give
// "A'·B + A·B'". Without rows the joined text is empty and becomes "0".
std::string sop_text(const Names& names, std::span<const std::uint64_t> rows) {
    std::vector<std::string> products;
    for (std::uint64_t r : rows) products.push_back(implicant_text({r, 0}, names));
    const std::string text = join_sum(products);
    return text.empty() ? std::string("0") : text;
}

RowFlags flags_of(const Rows& rows, std::int64_t n) {
    RowFlags flags(std::size_t{1} << n, 0);
    // Rows at or past 2^n are dropped without an error.
    for (std::uint64_t r : rows)
        if (r < flags.size()) flags[r] = 1;
    return flags;
}

// Reads the text back through the expression parser and compares it with the wanted rows, while
// terms and literals are counted from the separators in the text. "A·B' + C" has two terms and 2 +
// 1 = 3 literals. A text that cannot be read throws instead of counting as a mismatch.
SopAnalysis analyse_sop(const Value& sop, std::int64_t n, const Names& names, const RowFlags& minterms,
                        const RowFlags& dont_cares) {
    const BooleanExpr tree = parse_boolean(sop);
    const std::vector<std::int64_t> shifts = tree.shifts(names, n);
    SopAnalysis out;
    for (std::uint64_t r = 0; r < (std::uint64_t{1} << n); ++r) {
        // The size test lets a caller pass an empty collection for no don't-cares, as
        // truth_table_sop_check does.
        if (r < dont_cares.size() && dont_cares[r]) continue;
        const std::int64_t value = tree.evaluate_row(names.size(), n, shifts, r);
        const bool wanted = r < minterms.size() && minterms[r];
        if (value != static_cast<std::int64_t>(wanted)) {
            charge(1);  // mismatches += True
            ++out.mismatches;
        }
    }
    const std::string& text = sop.as_str();
    // Without this return a constant would be counted below as a product with one literal.
    if (text == "0" || text == "1") {
        out.terms = text == "0" ? 0 : 1;
        return out;
    }
    const std::vector<std::string> products = split_sum(text);
    out.terms = static_cast<std::int64_t>(products.size());
    for (const std::string& product : products) {
        std::int64_t pieces = 1;
        for (std::size_t at = product.find("\u00b7"); at != std::string::npos; at = product.find("\u00b7", at + 2))
            ++pieces;
        out.literals += pieces;
    }
    charge(products.size());  // the sum of the piece counts
    return out;
}

// Order and duplicates are kept here; the minimiser sorts and removes repeats itself.
Rows rows_of(const Value& rows) {
    Rows out;
    for (const Value& r : items_of(rows)) {
        VO_ASSERT(r.is_small_int() && r.small_int() >= 0, "minimiser rows are whole numbers from 0");
        out.push_back(static_cast<std::uint64_t>(r.small_int()));
    }
    return out;
}

// A str gives one name per character, so "ABC" is read as A, B and C; any other collection gives
// one name per item.
Names names_of(const Value& names) {
    Names out;
    if (names.is_str()) {
        // An ASCII str's characters are its bytes.
        const std::string& text = names.as_str();
        // Bytes from 0x80 up belong to characters of several bytes, which splitting by byte would
        // cut apart, so such a text goes through items_of.
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            for (char c : text) out.emplace_back(1, c);
            return out;
        }
    }
    for (const Value& name : items_of(names)) out.push_back(name.as_str());
    return out;
}

}  // namespace minimiser

namespace {

// An implicant taken apart; anything but two items is a Value error.
minimiser::Implicant unpack(const Value& implicant) {
    if (!(len(implicant) == Value(2))) refuse("unpack");
    const Value value = at(implicant, Value(0));
    const Value mask = at(implicant, Value(1));
    VO_ASSERT(value.is_small_int() && mask.is_small_int() && value.small_int() >= 0 && mask.small_int() >= 0,
              "implicants hold whole numbers from 0");
    return {static_cast<std::uint64_t>(value.small_int()), static_cast<std::uint64_t>(mask.small_int())};
}

// The order, value then mask, is the one unpack reads.
Value implicant_value(const minimiser::Implicant& p) {
    return tuple_of({Value(static_cast<std::int64_t>(p.value)), Value(static_cast<std::int64_t>(p.mask))});
}

Value implicant_list(const std::vector<minimiser::Implicant>& implicants) {
    std::vector<Value> out;
    for (const minimiser::Implicant& p : implicants) out.push_back(implicant_value(p));
    return list_of(std::move(out));
}

// Which rows of the truth table a collection of ints holds; others never match.
minimiser::RowFlags row_flags(const Value& rows, std::int64_t n) {
    minimiser::RowFlags flags(std::size_t{1} << n, 0);
    for (const Value& r : items_of(rows)) {
        VO_ASSERT(r.is_small_int(), "row collections hold ints");
        // The sign is tested before the cast, which would turn a negative number into a huge one.
        if (0 <= r.small_int() && static_cast<std::uint64_t>(r.small_int()) < flags.size()) flags[r.small_int()] = 1;
    }
    return flags;
}

// The limit keeps 1 << n and the mask of all variables within 64 bits.
std::int64_t variable_count(const Value& n) {
    VO_ASSERT(n.is_int() && 0 <= n.as_int() && n.as_int() < 63, "the minimiser takes 0 to 62 variables");
    return n.as_int();
}

}  // namespace

Value literal_count(const Value& implicant, const Value& n) {
    return Value(minimiser::literal_count(unpack(implicant), variable_count(n)));
}

Value implicant_text(const Value& implicant, const Value& names) {
    return Value(minimiser::implicant_text(unpack(implicant), minimiser::names_of(names)));
}

// The number of variables is not needed, since merging finds the differing bits from the rows
// themselves.
Value prime_implicants(const Value& /*n*/, const Value& rows) {
    return implicant_list(minimiser::prime_implicants(minimiser::rows_of(rows)));
}

Value select_prime_cover(const Value& n, const Value& minterms, const Value& dont_cares) {
    return implicant_list(minimiser::select_prime_cover(variable_count(n), minimiser::rows_of(minterms),
                                                        minimiser::rows_of(dont_cares)));
}

Value minimize_sop(const Value& n, const Value& names, const Value& minterms, const Value& dont_cares) {
    const minimiser::Sop sop = minimiser::minimal_sop(variable_count(n), minimiser::names_of(names),
                                                      minimiser::rows_of(minterms), minimiser::rows_of(dont_cares));
    return dict_of({{"minimal_sop"_key, Value(sop.text)},
                    {"terms"_key, Value(static_cast<double>(sop.terms))},
                    {"literals"_key, Value(static_cast<double>(sop.literals))}});
}

Value analyse_sop(const Value& sop, const Value& n, const Value& names, const Value& minterms,
                  const Value& dont_cares) {
    const std::int64_t count = variable_count(n);
    const minimiser::SopAnalysis a = minimiser::analyse_sop(sop, count, minimiser::names_of(names),
                                                           row_flags(minterms, count), row_flags(dont_cares, count));
    // minterms_to_sop_check takes these apart by position, so their order and number are fixed.
    return tuple_of({Value(a.mismatches), Value(a.terms), Value(a.literals)});
}

}  // namespace ee
