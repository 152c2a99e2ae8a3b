// Expression nodes, the total order of expressions, the display order of the
// terms of a sum, and structural queries.
#include <algorithm>
#include <cstring>

#include "vo/sym.h"

namespace vo {

// Defines when two expression trees are the same and how they rank, next to a few constructors for
// numbers and constants. expr_cmp is the centre: it walks two trees in step and yields a total
// order, from which expr_eq and expr_has follow. display_order_less is a separate ranking by
// degree, built on term_degree. The queries recurse through the children of a node and change
// nothing, since nodes are held as pointers to const.
BigRational rational_from_i64(std::int64_t num, std::uint64_t den) {
    static_assert(sizeof(long) == 8, "GMP's long setters carry 64 bits here");
    BigRational q{BigInt(static_cast<long>(num)), BigInt(static_cast<unsigned long>(den))};
    // Reduces 2/4 to 1/2, which GMP's comparisons rely on; den must not be 0, as canonicalizing
    // divides by it.
    q.canonicalize();
    return q;
}

// Copies the top node; the ExprRef children inside it are shared with e, not cloned.
ExprRef expr_clone(const Expr& e) { return std::make_shared<const Expr>(e); }

ExprRef expr_number(std::int64_t n) { return Expr::make_number(rational_from_i64(n, 1)); }
ExprRef expr_pi() { return Expr::make_constant(Expr::Kind::Pi); }
ExprRef expr_e() { return Expr::make_constant(Expr::Kind::E); }
ExprRef expr_zoo() { return Expr::make_constant(Expr::Kind::ComplexInfinity); }
ExprRef expr_nan() { return Expr::make_constant(Expr::Kind::Nan); }

namespace {

std::strong_ordering list_cmp(const std::vector<ExprRef>& a, const std::vector<ExprRef>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = expr_cmp(*a[i], *b[i]); c != 0) return c;
    return a.size() <=> b.size();
}

std::strong_ordering bytes_cmp(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares as unsigned char
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.size() <=> b.size();
}

}  // namespace

// Different kinds rank by their enumerator values, so reordering Expr::Kind reorders canonical
// sums and products.
std::strong_ordering expr_cmp(const Expr& a, const Expr& b) {
    if (&a == &b) return std::strong_ordering::equal;
    if (a.kind != b.kind) return static_cast<int>(a.kind) <=> static_cast<int>(b.kind);
    switch (a.kind) {
    case Expr::Kind::Number: {
        const int c = cmp(a.number, b.number);
        return c <=> 0;
    }
    case Expr::Kind::Symbol: return bytes_cmp(a.name, b.name);
    case Expr::Kind::Add:
    case Expr::Kind::Mul:
        // Two nodes holding the same list need no walk.
        if (a.terms == b.terms) return std::strong_ordering::equal;
        return list_cmp(*a.terms, *b.terms);
    case Expr::Kind::Pow:
        if (auto c = expr_cmp(*a.base, *b.base); c != 0) return c;
        return expr_cmp(*a.exponent, *b.exponent);
    case Expr::Kind::Func:
        if (a.function != b.function) return static_cast<int>(a.function) <=> static_cast<int>(b.function);
        return expr_cmp(*a.arg, *b.arg);
    // Kinds such as Pi carry no payload, so equal kinds are equal values; Nan equals Nan too,
    // unlike a floating-point NaN.
    default: return std::strong_ordering::equal;
    }
}

bool expr_eq(const Expr& a, const Expr& b) { return expr_cmp(a, b) == 0; }

bool expr_is_one(const Expr& e) { return e.kind == Expr::Kind::Number && e.number == 1; }

bool expr_is_number(const Expr& e, std::int64_t n) {
    return e.kind == Expr::Kind::Number && e.number == rational_from_i64(n, 1);
}

bool expr_is_integer(const Expr& e) { return e.kind == Expr::Kind::Number && e.number.get_den() == 1; }

// x**2 * y has degree 2 + 1 = 3; a symbolic exponent or a compound base counts as 0.
BigRational term_degree(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Symbol: return BigRational(1);
    case Expr::Kind::Pow:
        if (e.base->kind == Expr::Kind::Symbol && e.exponent->kind == Expr::Kind::Number) return e.exponent->number;
        return BigRational(0);
    case Expr::Kind::Mul: {
        BigRational sum(0);
        for (const ExprRef& f : *e.terms) sum += term_degree(*f);
        return sum;
    }
    default: return BigRational(0);
    }
}

// Higher degree comes first, and at equal degree a number goes last: x**2, x, sin(x), 5, 1/x, with
// degrees 2, 1, 0, 0, -1. Two non-numbers of equal degree tie, so this is no total order.
bool display_order_less(const Expr& a, const Expr& b) {
    const BigRational da = term_degree(a);
    const BigRational db = term_degree(b);
    if (da != db) return da > db;
    return a.kind != Expr::Kind::Number && b.kind == Expr::Kind::Number;
}

namespace {

void collect_symbols(const Expr& e, std::vector<std::string>& out) {
    switch (e.kind) {
    case Expr::Kind::Symbol:
        // Names come out in order of first appearance, without repeats.
        if (std::find(out.begin(), out.end(), e.name) == out.end()) out.push_back(e.name);
        return;
    case Expr::Kind::Add:
    case Expr::Kind::Mul:
        for (const ExprRef& t : *e.terms) collect_symbols(*t, out);
        return;
    case Expr::Kind::Pow:
        collect_symbols(*e.base, out);
        collect_symbols(*e.exponent, out);
        return;
    case Expr::Kind::Func: collect_symbols(*e.arg, out); return;
    default: return;
    }
}

}  // namespace

std::vector<std::string> free_symbols(const Expr& e) {
    std::vector<std::string> out;
    collect_symbols(e, out);
    return out;
}

bool expr_is_constant(const Expr& e) { return free_symbols(e).empty(); }

// Matches whole nodes: x + y is not found in x + y + z, whose terms are compared one at a time.
bool expr_has(const Expr& e, const Expr& target) {
    if (expr_eq(e, target)) return true;
    switch (e.kind) {
    case Expr::Kind::Add:
    case Expr::Kind::Mul:
        return std::any_of(e.terms->begin(), e.terms->end(), [&](const ExprRef& t) { return expr_has(*t, target); });
    case Expr::Kind::Pow: return expr_has(*e.base, target) || expr_has(*e.exponent, target);
    case Expr::Kind::Func: return expr_has(*e.arg, target);
    default: return false;
    }
}

std::optional<std::int64_t> bigint_to_i64(const BigInt& n) {
    if (!n.fits_slong_p()) return std::nullopt;
    return static_cast<std::int64_t>(n.get_si());
}

}  // namespace vo
