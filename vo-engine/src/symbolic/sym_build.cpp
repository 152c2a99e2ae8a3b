// The canonical builders of sums, products and powers. Every sum, product and
// power in the algebra is made here, so equal shapes compare equal.
#include <algorithm>
#include <bit>
#include <map>

#include "vo/sym.h"

namespace vo {

namespace {

using K = Expr::Kind;

// Builds sums, products and powers in one normal form, so that like terms and equal bases are
// merged and the parts stand in a fixed order. expr_add gathers like terms by coefficient,
// expr_mul gathers equal bases by exponent, and expr_pow evaluates what it can; the three call one
// another as results open up new merges. Grouping and sorting follow expr_cmp through ExprLess. In
// a finished product the numeric coefficient stands first, which split_coefficient depends on.
// Inputs are expected to be canonical already, as flattening goes one level deep.
struct ExprLess {
    bool operator()(const ExprRef& a, const ExprRef& b) const { return expr_cmp(*a, *b) < 0; }
};

void sort_canonical(std::vector<ExprRef>& items) {
    std::stable_sort(items.begin(), items.end(), ExprLess{});
}

// Flattened items of nested sums (or products).
std::vector<ExprRef> flatten(std::vector<ExprRef> items, K nested) {
    std::vector<ExprRef> out;
    out.reserve(items.size());
    for (ExprRef& it : items) {
        if (it->kind == nested)
            out.insert(out.end(), it->terms->begin(), it->terms->end());
        else
            out.push_back(std::move(it));
    }
    return out;
}

bool has_kind(const std::vector<ExprRef>& items, K k) {
    return std::any_of(items.begin(), items.end(), [k](const ExprRef& e) { return e->kind == k; });
}

// Exact powers past this many bits stay unevaluated powers.
constexpr std::size_t kMaxPowerBits = 4194304;

std::size_t bit_length(const BigInt& n) { return n == 0 ? 0 : mpz_sizeinbase(n.get_mpz_t(), 2); }

// Estimates the result size as |n| times the bits of a below the leading ones: 3/2 gives 1 + 1 =
// 2, so n may reach 2097152. 1 and -1 give 0 bits and pass for any n. Testing the numerator for 0
// keeps the unsigned subtraction from wrapping.
bool power_too_large(const BigRational& a, std::int64_t n) {
    const std::size_t bits = (bit_length(a.get_num()) - (a.get_num() == 0 ? 0 : 1)) + (bit_length(a.get_den()) - 1);
    const unsigned long long mag = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    return bits != 0 && mag > kMaxPowerBits / bits;
}

// A negative n inverts a first, so a must not be 0 then: (2/3)**-2 becomes (3/2)**2 = 9/4. The
// magnitude is taken in unsigned arithmetic, since negating the smallest int64 would overflow.
BigRational exact_rational_pow(const BigRational& a, std::int64_t n) {
    BigRational base = a;
    unsigned long long mag = static_cast<unsigned long long>(n);
    if (n < 0) {
        base = 1 / a;
        mag = 0ULL - static_cast<unsigned long long>(n);
    }
    BigInt num, den;
    mpz_pow_ui(num.get_mpz_t(), base.get_num().get_mpz_t(), mag);
    mpz_pow_ui(den.get_mpz_t(), base.get_den().get_mpz_t(), mag);
    BigRational r(num, den);
    r.canonicalize();
    return r;
}

}  // namespace

// 3*x*y splits into 3 and x*y, 3*x into 3 and x itself, a number n into n and 1, and x into 1 and
// x. Looking at the first factor is enough because expr_mul puts the coefficient there.
std::pair<BigRational, ExprRef> split_coefficient(const ExprRef& e) {
    if (e->kind == K::Mul && (*e->terms)[0]->kind == K::Number) {
        const auto& f = *e->terms;
        if (f.size() == 2) return {f[0]->number, f[1]};
        return {f[0]->number, Expr::make_mul(std::vector<ExprRef>(f.begin() + 1, f.end()))};
    }
    if (e->kind == K::Number) return {e->number, expr_number(1)};
    return {BigRational(1), e};
}

// Undoes split_coefficient. When e is a product it must not carry a coefficient of its own, as c
// is put in front without merging; a sum has c multiplied into its terms.
ExprRef make_term(const BigRational& c, ExprRef e) {
    if (c == 0) return expr_number(0);
    if (expr_is_one(*e)) return Expr::make_number(c);
    if (c == 1) return e;
    if (e->kind == K::Add) return expr_add(distribute_coefficient(c, *e->terms));
    if (e->kind == K::Mul) {
        std::vector<ExprRef> f{Expr::make_number(c)};
        f.insert(f.end(), e->terms->begin(), e->terms->end());
        return Expr::make_mul(std::move(f));
    }
    return Expr::make_mul({Expr::make_number(c), std::move(e)});
}

std::vector<ExprRef> distribute_coefficient(const BigRational& c, const std::vector<ExprRef>& terms) {
    std::vector<ExprRef> out;
    out.reserve(terms.size());
    for (const ExprRef& t : terms) out.push_back(expr_mul({Expr::make_number(c), t}));
    return out;
}

// Sound for integer n, which expr_pow checks before calling; with a fractional power, splitting a
// product of negative factors can change the value.
std::vector<ExprRef> pow_each_factor(const std::vector<ExprRef>& factors, const ExprRef& n) {
    std::vector<ExprRef> out;
    out.reserve(factors.size());
    for (const ExprRef& f : factors) out.push_back(expr_pow(f, n));
    return out;
}

ExprRef expr_add(std::vector<ExprRef> items) {
    items = flatten(std::move(items), K::Add);
    // Nan wins over everything, and two infinities are undetermined, while a single one absorbs
    // the finite terms.
    if (has_kind(items, K::Nan)) return expr_nan();
    const auto zoos = std::count_if(items.begin(), items.end(), [](const ExprRef& e) { return e->kind == K::ComplexInfinity; });
    if (zoos >= 2) return expr_nan();
    if (zoos == 1) return expr_zoo();

    BigRational constant(0);
    std::map<ExprRef, BigRational, ExprLess> terms;
    for (const ExprRef& it : items) {
        if (it->kind == K::Number) {
            constant += it->number;
            continue;
        }
        // For 1 + 2*x + 3*x the constant is 1 and terms[x] reaches 5; for x - x it reaches 0 and
        // the term is dropped below.
        auto [c, rest] = split_coefficient(it);
        terms[rest] += c;  // a new entry starts at 0
    }
    std::vector<ExprRef> out;
    if (constant != 0) out.push_back(Expr::make_number(constant));
    for (auto& [key, c] : terms)
        if (c != 0) out.push_back(make_term(c, key));
    if (out.empty()) return expr_number(0);
    if (out.size() == 1) return out[0];
    sort_canonical(out);
    return Expr::make_add(std::move(out));
}

ExprRef expr_mul(std::vector<ExprRef> items) {
    items = flatten(std::move(items), K::Mul);
    if (has_kind(items, K::Nan)) return expr_nan();
    const bool any_zero = std::any_of(items.begin(), items.end(), [](const ExprRef& e) { return e->is_zero(); });
    if (has_kind(items, K::ComplexInfinity)) return any_zero ? expr_nan() : expr_zoo();
    if (any_zero) return expr_number(0);

    BigRational coeff(1);
    // Maps a base to the exponents it occurs with: x * x**2 stores 1 and 2 under x and gives x**3.
    // exp(u) is filed under E, so exp(a)*exp(b) becomes exp(a + b).
    std::map<ExprRef, std::vector<ExprRef>, ExprLess> bases;
    for (const ExprRef& it : items) {
        if (it->kind == K::Number)
            coeff *= it->number;
        else if (it->kind == K::Pow)
            bases[it->base].push_back(it->exponent);
        else if (it->kind == K::Func && it->function == FuncKind::Exp)
            bases[expr_e()].push_back(it->arg);
        else
            bases[it].push_back(expr_number(1));
    }
    std::vector<ExprRef> factors;
    for (auto& [base, exps] : bases) {
        // Adding exponents may let the power evaluate, so its result is sorted back into
        // coefficient and factors: 2**(1/2) * 2**(5/6) has exponent 4/3, which evaluates to 2 *
        // 2**(1/3); the 2 goes to coeff and 2**(1/3) to factors.
        ExprRef p = expr_pow(base, expr_add(exps));
        if (p->kind == K::Number) {
            coeff *= p->number;
        } else if (p->kind == K::Mul) {
            for (const ExprRef& f : *p->terms) {
                if (f->kind == K::Number)
                    coeff *= f->number;
                else
                    factors.push_back(f);
            }
        } else if (p->kind == K::ComplexInfinity) {
            return expr_zoo();
        } else {
            factors.push_back(std::move(p));
        }
    }
    if (coeff == 0) return expr_number(0);
    sort_canonical(factors);
    if (factors.empty()) return Expr::make_number(coeff);
    if (factors.size() == 1) {
        if (coeff == 1) return factors[0];
        // A number times a lone sum is distributed, 2*(x + 1) becoming 2 + 2*x, whereas x*(x + 1)
        // stays a product.
        if (factors[0]->kind == K::Add) return expr_add(distribute_coefficient(coeff, *factors[0]->terms));
    }
    if (coeff == 1) return Expr::make_mul(std::move(factors));
    factors.insert(factors.begin(), Expr::make_number(coeff));
    return Expr::make_mul(std::move(factors));
}

// An empty result tells expr_pow to keep the power unevaluated. Exponent 0 must be dealt with
// before the call, as 0**0 would give zoo here.
std::optional<ExprRef> rational_power(const BigRational& a, const BigRational& e) {
    if (e.get_den() == 1) {
        const auto n = bigint_to_i64(e.get_num());
        if (!n) return std::nullopt;
        if (a == 0) return *n > 0 ? expr_number(0) : expr_zoo();
        if (power_too_large(a, *n)) return std::nullopt;
        return Expr::make_number(exact_rational_pow(a, *n));
    }
    if (a == 0) return sgn(e) > 0 ? expr_number(0) : expr_zoo();
    const BigInt& p = e.get_num();
    const BigInt& q = e.get_den();
    if (sgn(a) < 0 || !q.fits_ulong_p() || q.get_ui() > 0xFFFFFFFFUL) return std::nullopt;
    BigInt k;
    // Floor division leaves 0 < r < q, also for negative exponents. For 8**(-1/2), k is -1 and r
    // is 1: coeff starts at 1/8, 8 splits into 2**2 * 2, coeff becomes 2/8 = 1/4, and the result
    // is 1/4 * 2**(1/2).
    mpz_fdiv_q(k.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
    const BigInt r = p - k * q;
    const auto k64 = bigint_to_i64(k);
    if (!k64 || power_too_large(a, *k64)) return std::nullopt;
    BigRational coeff = exact_rational_pow(a, *k64);

    const std::uint64_t qq = q.get_ui();
    auto [mo, mi] = perfect_power_split(a.get_num(), qq);
    auto [d_out, di] = perfect_power_split(a.get_den(), qq);
    BigRational outside(mo, d_out);
    outside.canonicalize();
    coeff *= exact_rational_pow(outside, r.get_si());

    std::vector<ExprRef> powers;
    if (mi != 1) powers.push_back(Expr::make_pow(Expr::make_number(BigRational(mi)), Expr::make_number(BigRational(r, q))));
    // What is left of the denominator keeps a negative exponent, so (1/2)**(1/2) becomes
    // 2**(-1/2).
    if (di != 1) {
        BigRational neg(-r, q);
        neg.canonicalize();
        powers.push_back(Expr::make_pow(Expr::make_number(BigRational(di)), Expr::make_number(neg)));
    }
    if (powers.empty()) return Expr::make_number(coeff);
    ExprRef rest = powers.size() == 1 ? powers[0] : Expr::make_mul(std::move(powers));
    return make_term(coeff, std::move(rest));
}

// Finds outside and rest with n = outside**q * rest, for positive n. For 72 and q = 2, d = 2 takes
// out 4 and d = 3 takes out 9, giving 6 and 2.
std::pair<BigInt, BigInt> perfect_power_split(const BigInt& n, std::uint64_t q) {
    BigInt outside(1);
    BigInt rest = n;
    // A composite d divides nothing once the powers of its prime factors are
    // out, so only 2, 3 and the numbers 6k - 1 and 6k + 1 are tried; and only
    // a d that divides rest has its q-th power made. A long trial run so stays
    // cheap, as a text of many such powers makes many runs.
    const auto next_divisor = [](unsigned long d) { return d < 5 ? d + d - 1 : d + (d % 6 == 5 ? 2 : 4); };
    for (unsigned long d = 2; d < 100000 && mpz_cmp_ui(rest.get_mpz_t(), d * d) >= 0; d = next_divisor(d)) {
        // d**q past rest divides nothing, and neither does any larger d.
        if ((static_cast<std::size_t>(std::bit_width(d)) - 1) * q >= bit_length(rest)) break;
        if (!mpz_divisible_ui_p(rest.get_mpz_t(), d)) continue;
        BigInt dq;
        mpz_ui_pow_ui(dq.get_mpz_t(), d, q);
        while (mpz_divisible_p(rest.get_mpz_t(), dq.get_mpz_t())) {
            rest /= dq;
            outside *= d;
        }
    }
    BigInt t;
    // Catches a rest that is an exact q-th power of something trial division did not reach, such
    // as 100003**2 for q = 2.
    if (mpz_root(t.get_mpz_t(), rest.get_mpz_t(), q) != 0) {
        outside *= t;
        rest = 1;
    }
    return {outside, rest};
}

ExprRef expr_pow(ExprRef b, ExprRef e) {
    if (b->kind == K::Nan || e->kind == K::Nan) return expr_nan();
    // Tested before the base is looked at, so 0**0 and zoo**0 are both 1.
    if (e->is_zero()) return expr_number(1);
    if (expr_is_one(*e)) return b;
    if (expr_is_one(*b)) return expr_number(1);
    if (b->kind == K::E) return expr_func(FuncKind::Exp, std::move(e));
    if (b->kind == K::ComplexInfinity) {
        if (e->kind != K::Number) return expr_nan();
        return sgn(e->number) < 0 ? expr_number(0) : expr_zoo();
    }
    if (e->kind == K::Number) {
        const bool integer = e->number.get_den() == 1;
        const bool even = integer && mpz_even_p(e->number.get_num_mpz_t());
        if (b->kind == K::Func && b->function == FuncKind::Abs && even) return expr_pow(b->arg, e);
        if (b->kind != K::Pow) {
            if (b->kind == K::Number) {
                if (auto r = rational_power(b->number, e->number)) return *r;
                if (b->is_zero()) return sgn(e->number) < 0 ? expr_zoo() : expr_number(0);
            }
        } else if (e->number == BigRational(1, 2)) {
            // sqrt(x**6) becomes abs(x)**3: an even inner power hides the sign of x, so plain x**3
            // would be wrong for negative x.
            const Expr& f = *b->exponent;
            if (f.kind == K::Number && f.number.get_den() == 1 && sgn(f.number) > 0 &&
                mpz_even_p(f.number.get_num_mpz_t()) && !expr_is_constant(*b->base))
                return expr_pow(expr_func(FuncKind::Abs, b->base), Expr::make_number(f.number / 2));
        }
        // Merging (x**a)**n into x**(a*n), or spreading n over a product, holds for integer n;
        // other exponents leave the nested form.
        if (integer) {
            if (b->kind == K::Func && b->function == FuncKind::Exp)
                return expr_func(FuncKind::Exp, expr_mul2(b->arg, e));
            if (b->kind == K::Pow) return expr_pow(b->base, expr_mul2(b->exponent, e));
            if (b->kind == K::Mul) return expr_mul(pow_each_factor(*b->terms, e));
        }
    }
    return Expr::make_pow(std::move(b), std::move(e));
}

ExprRef expr_neg(ExprRef x) { return expr_mul({expr_number(-1), std::move(x)}); }

ExprRef expr_div(ExprRef a, ExprRef b) { return expr_mul({std::move(a), expr_pow(std::move(b), expr_number(-1))}); }

ExprRef expr_sqrt(ExprRef x) { return expr_pow(std::move(x), Expr::make_number(rational_from_i64(1, 2))); }

ExprRef expr_mul2(ExprRef a, ExprRef b) { return expr_mul({std::move(a), std::move(b)}); }

std::optional<ExprRef> poly_terms_next(const std::vector<BigRational>& coeffs, const ExprRef& generator,
                                       std::size_t& next) {
    while (next < coeffs.size() && coeffs[next] == 0) ++next;
    if (next >= coeffs.size()) return std::nullopt;
    // Leaves next one past the returned term, so the caller can resume; index 0 gives generator**0
    // = 1 and hence a plain number.
    const std::size_t i = next++;
    ExprRef power = expr_pow(generator, Expr::make_number(BigRational(static_cast<unsigned long>(i))));
    return expr_mul({Expr::make_number(coeffs[i]), std::move(power)});
}

}  // namespace vo
