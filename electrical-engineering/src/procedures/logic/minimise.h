#pragma once
// The two-level minimiser: a Boolean function of a few variables, given by
// the rows where it is 1 (minterms) and rows that do not matter
// (don't-cares), as a minimal sum of products, with the analysis that reads
// such a sum back.
//
// An implicant is a tuple (value, mask) of ints: mask has a 1 for each
// variable left out of the product, value the required bits of the rest.
// Rows are numbered with the first variable as the most significant bit.
// The sum-of-products text joins literals with "·", marks a complemented
// variable with "'" after it and joins products with " + "; "0" and "1"
// are the constant functions. Names are a str of one-letter names or a
// list of name strs, one per variable. Nothing here checks its arguments.
//
// The work runs on plain integers and texts: each runtime operation of the
// algorithm that counts against the work budget (+ - * / < <= and ~, which
// subtracts) is charged where it stands, so a request takes the work units
// it took on runtime values. Rows must be whole numbers from 0, n below 63.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vo/pyops.h"

namespace ee {

namespace minimiser {

struct Implicant {
    std::uint64_t value = 0;
    std::uint64_t mask = 0;
    auto operator<=>(const Implicant&) const = default;
};

using Rows = std::vector<std::uint64_t>;
using Names = std::vector<std::string>;

// What minimize_sop publishes, the counts still whole.
struct Sop {
    std::string text;
    std::int64_t terms = 0;
    std::int64_t literals = 0;
};

std::vector<Implicant> prime_implicants(const Rows& rows);
std::vector<Implicant> select_prime_cover(std::int64_t n, const Rows& minterms, const Rows& dont_cares);
Sop minimal_sop(std::int64_t n, const Names& names, const Rows& minterms, const Rows& dont_cares);
// The canonical sum of products of the rows, one full product a row in the
// given order; "0" for no rows.
std::string sop_text(const Names& names, std::span<const std::uint64_t> rows);

// What analyse_sop finds of a text, on rows whose flags say which are
// minterms and which do not matter (rows past the flags are neither).
struct SopAnalysis {
    std::int64_t mismatches = 0;
    std::int64_t terms = 0;
    std::int64_t literals = 0;
};
using RowFlags = std::vector<char>;
RowFlags flags_of(const Rows& rows, std::int64_t n);
SopAnalysis analyse_sop(const vo::Value& sop, std::int64_t n, const Names& names, const RowFlags& minterms,
                        const RowFlags& dont_cares);

// The rows of a row collection, in its order; the names of a str or list.
Rows rows_of(const vo::Value& rows);
Names names_of(const vo::Value& names);

}  // namespace minimiser

// {"minimal_sop": text, "terms": float, "literals": float}: the fewest
// products, then the fewest literals, terms in ascending text order.
vo::Value minimize_sop(const vo::Value& n, const vo::Value& names, const vo::Value& minterms,
                       const vo::Value& dont_cares);

// Every essential prime, then the smallest cover of the remaining minterms.
vo::Value select_prime_cover(const vo::Value& n, const vo::Value& minterms, const vo::Value& dont_cares);

// The prime implicants of the rows, ascending.
vo::Value prime_implicants(const vo::Value& n, const vo::Value& rows);

vo::Value implicant_text(const vo::Value& implicant, const vo::Value& names);
vo::Value literal_count(const vo::Value& implicant, const vo::Value& n);

// (mismatches, terms, literals) of a sum-of-products text: the rows outside
// the don't-cares where it disagrees with the minterms, and its counts.
vo::Value analyse_sop(const vo::Value& sop, const vo::Value& n, const vo::Value& names, const vo::Value& minterms,
                      const vo::Value& dont_cares);

}  // namespace ee
