// Stand-in for the symbolic algebra until it exists: symbolic payloads can be
// built, printed, compared and evaluated, but the operators refuse them with
// Type "not a symbolic operand". The algebra replaces this file.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "vo/pysym.h"

namespace vo {

namespace {

PyErr not_symbolic() { return PyErr::type("not a symbolic operand"); }

// Gives the printed name of a built-in function. Other has none here and yields an empty string,
// so expr_to_string takes the node's own name for it.
const char* function_name(Expr::Function f) {
    switch (f) {
    case Expr::Function::Sin: return "sin";
    case Expr::Function::Cos: return "cos";
    case Expr::Function::Tan: return "tan";
    case Expr::Function::Asin: return "asin";
    case Expr::Function::Acos: return "acos";
    case Expr::Function::Atan: return "atan";
    case Expr::Function::Exp: return "exp";
    case Expr::Function::Log: return "log";
    case Expr::Function::Sqrt: return "sqrt";
    case Expr::Function::Abs: return "Abs";
    case Expr::Function::Sinh: return "sinh";
    case Expr::Function::Cosh: return "cosh";
    case Expr::Function::Tanh: return "tanh";
    case Expr::Function::Other: return "";
    }
    return "";
}

// Leaves out a denominator of 1. That test needs a canonical fraction, which make_number sees to:
// 4/2 is stored as 2 and prints without a slash.
std::string rational_text(const BigRational& q) {
    if (q.get_den() == 1) return q.get_num().get_str(10);
    return q.get_num().get_str(10) + "/" + q.get_den().get_str(10);
}

}  // namespace

ExprRef Expr::make_number(BigRational q) {
    auto e = std::make_shared<Expr>();
    // GMP compares rationals correctly only in lowest terms with a positive denominator, so 2/4
    // must become 1/2 before expr_eq or rational_text sees it. The kind is not set here; a Number
    // relies on the default in Expr.
    q.canonicalize();
    e->number = std::move(q);
    return e;
}

ExprRef Expr::make_symbol(std::string name) {
    auto e = std::make_shared<Expr>();
    e->kind = Kind::Symbol;
    e->name = std::move(name);
    return e;
}

// Fills in nothing but the kind, so it suits the kinds without a payload: Pi, E, Zoo and Nan.
ExprRef Expr::make_constant(Kind k) {
    auto e = std::make_shared<Expr>();
    e->kind = k;
    return e;
}

std::string expr_to_string(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Number: return rational_text(e.number);
    case Expr::Kind::Pi: return "pi";
    case Expr::Kind::E: return "E";
    case Expr::Kind::Symbol: return e.name;
    case Expr::Kind::Zoo: return "zoo";
    case Expr::Kind::Nan: return "nan";
    case Expr::Kind::Add:
    case Expr::Kind::Mul: {
        std::string out;
        const char* sep = e.kind == Expr::Kind::Add ? " + " : "*";
        for (std::size_t i = 0; e.terms && i < e.terms->size(); ++i) {
            if (i) out += sep;
            out += expr_to_string(*(*e.terms)[i]);
        }
        return out;
    }
    // Base and exponent are dereferenced unchecked here, as is the argument of a Func below; a
    // node of these kinds must have them set.
    case Expr::Kind::Pow: return expr_to_string(*e.base) + "**" + expr_to_string(*e.exponent);
    case Expr::Kind::Func:
        return fmt::format("{}({})", e.function == Expr::Function::Other ? e.name : function_name(e.function),
                           expr_to_string(*e.arg));
    }
    return "";
}

// Evaluates the tree from the leaves up. One part without a value, such as a symbol, makes the
// whole result nullopt, so a value comes back just for fully numeric expressions.
std::optional<double> expr_to_f64(const Expr& e) {
    std::optional<double> r;
    switch (e.kind) {
    case Expr::Kind::Number: r = rational_to_double_nearest(e.number); break;
    case Expr::Kind::Pi: r = std::numbers::pi; break;
    case Expr::Kind::E: r = std::numbers::e; break;
    case Expr::Kind::Symbol:
    case Expr::Kind::Zoo:
    case Expr::Kind::Nan: return std::nullopt;
    case Expr::Kind::Add:
    case Expr::Kind::Mul: {
        // Starts from the neutral element, so an empty sum is 0 and an empty product is 1.
        double acc = e.kind == Expr::Kind::Add ? 0.0 : 1.0;
        for (std::size_t i = 0; e.terms && i < e.terms->size(); ++i) {
            auto t = expr_to_f64(*(*e.terms)[i]);
            if (!t) return std::nullopt;
            acc = e.kind == Expr::Kind::Add ? acc + *t : acc * *t;
        }
        r = acc;
        break;
    }
    case Expr::Kind::Pow: {
        auto b = expr_to_f64(*e.base);
        auto x = expr_to_f64(*e.exponent);
        if (!b || !x) return std::nullopt;
        // pow would give an infinity for zero to a negative power; it is reported as having no
        // value instead.
        if (*b == 0.0 && *x < 0.0) return std::nullopt;
        r = std::pow(*b, *x);
        break;
    }
    case Expr::Kind::Func: {
        auto a = expr_to_f64(*e.arg);
        if (!a) return std::nullopt;
        switch (e.function) {
        case Expr::Function::Sin: r = std::sin(*a); break;
        case Expr::Function::Cos: r = std::cos(*a); break;
        case Expr::Function::Tan: r = std::tan(*a); break;
        case Expr::Function::Asin: r = std::asin(*a); break;
        case Expr::Function::Acos: r = std::acos(*a); break;
        case Expr::Function::Atan: r = std::atan(*a); break;
        case Expr::Function::Exp: r = std::exp(*a); break;
        case Expr::Function::Log: r = std::log(*a); break;
        case Expr::Function::Sqrt: r = std::sqrt(*a); break;
        case Expr::Function::Abs: r = std::fabs(*a); break;
        case Expr::Function::Sinh: r = std::sinh(*a); break;
        case Expr::Function::Cosh: r = std::cosh(*a); break;
        case Expr::Function::Tanh: r = std::tanh(*a); break;
        // A function known just by its name cannot be computed.
        case Expr::Function::Other: return std::nullopt;
        }
        break;
    }
    }
    // This catches log(-1), sqrt(-1) and a negative base with a fractional exponent, for which the
    // library returns NaN. Infinity is not NaN, so exp(1000) passes as infinity.
    if (r && std::isnan(*r)) return std::nullopt;  // not a real value
    return r;
}

// Compares structure, not mathematical value: terms are matched position by position, so x + 1 and
// 1 + x are different here. expr_contains in the Expr methods rests on this test.
bool expr_eq(const Expr& a, const Expr& b) {
    if (&a == &b) return true;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Expr::Kind::Number: return a.number == b.number;
    case Expr::Kind::Symbol: return a.name == b.name;
    case Expr::Kind::Add:
    case Expr::Kind::Mul: {
        // A shared list needs no walk; this also settles the case where both lists are null.
        if (a.terms == b.terms) return true;
        if (!a.terms || !b.terms || a.terms->size() != b.terms->size()) return false;
        for (std::size_t i = 0; i < a.terms->size(); ++i)
            if (!expr_eq(*(*a.terms)[i], *(*b.terms)[i])) return false;
        return true;
    }
    case Expr::Kind::Pow:
        return (a.base == b.base || expr_eq(*a.base, *b.base)) &&
               (a.exponent == b.exponent || expr_eq(*a.exponent, *b.exponent));
    case Expr::Kind::Func:
        // The name counts too, because two functions of kind Other are told apart by it alone.
        return a.function == b.function && a.name == b.name && (a.arg == b.arg || expr_eq(*a.arg, *b.arg));
    default: return true;  // pi, E, zoo, nan equal themselves
    }
}

// Builds the terms from the lowest power up, so 1 + 2x + x^2 becomes the sum of 1, 2*x and x**2.
// The symbol node g is shared by all powers.
ExprRef poly_as_expr(const Poly& p) {
    std::vector<ExprRef> terms;
    const ExprRef g = Expr::make_symbol(p.generator);
    for (std::size_t i = 0; i < p.coeffs.size(); ++i) {
        if (sgn(p.coeffs[i]) == 0) continue;
        ExprRef c = Expr::make_number(p.coeffs[i]);
        if (i == 0) {
            terms.push_back(c);
            continue;
        }
        ExprRef power = g;
        if (i > 1) {
            auto pw = std::make_shared<Expr>();
            pw->kind = Expr::Kind::Pow;
            pw->base = g;
            pw->exponent = Expr::make_number(BigRational(static_cast<long>(i)));
            power = pw;
        }
        // A coefficient of 1 is left out, so the term is the bare power; -1 is kept as a product.
        if (p.coeffs[i] == 1) {
            terms.push_back(power);
        } else {
            auto m = std::make_shared<Expr>();
            m->kind = Expr::Kind::Mul;
            m->terms = std::make_shared<const std::vector<ExprRef>>(std::vector<ExprRef>{c, power});
            terms.push_back(m);
        }
    }
    // The zero polynomial has no terms and becomes the number 0.
    if (terms.empty()) return Expr::make_number(0);
    // A single term is returned without a sum around it, so the polynomial x compares equal to the
    // symbol x.
    if (terms.size() == 1) return terms[0];
    auto sum = std::make_shared<Expr>();
    sum->kind = Expr::Kind::Add;
    sum->terms = std::make_shared<const std::vector<ExprRef>>(std::move(terms));
    return sum;
}

// Floats become rational Numbers, since Expr has no float kind; one that float_to_rational turns
// away gives nullopt, as does a value that is neither an expression nor rational.
std::optional<ExprRef> py_to_expr(const Value& x) {
    if (x.is_expr()) return x.expr_ref();
    if (x.is_float()) {
        auto q = float_to_rational(x.as_float());
        if (!q) return std::nullopt;
        return Expr::make_number(std::move(*q));
    }
    if (auto q = py_to_rational(x)) return Expr::make_number(std::move(*q));
    return std::nullopt;
}

// Accepts a string or a lone symbol and returns the name. A string is taken as it is, without a
// check that it looks like a name.
std::expected<std::string, PyErr> sym_variable(const Value& x) {
    if (x.is_str()) return x.as_str();
    if (x.is_expr() && x.as_expr().kind == Expr::Kind::Symbol) return x.as_expr().name;
    return std::unexpected(PyErr::type("a variable is expected"));
}

// The two layers of the result differ: nullopt means neither operand is symbolic and the caller
// should go on with its own rules, while a PyResult holding an error means the operation was
// recognised and refused.
std::optional<PyResult> sym_binop_hook(const Value& a, const Value& b, std::string_view) {
    if (a.is_expr() || a.is_poly() || b.is_expr() || b.is_poly()) return PyResult(std::unexpected(not_symbolic()));
    return std::nullopt;
}

PyResult expr_neg_value(const Expr& e) {
    if (e.kind == Expr::Kind::Number) return expr_value(Expr::make_number(-e.number));
    return std::unexpected(not_symbolic());
}

PyResult poly_neg_value(const Poly& p) {
    // Works on a copy, because the receiver's payload may be shared with other values. Negating
    // keeps the last coefficient nonzero, so no trimming is needed.
    auto out = std::make_shared<Poly>(p);
    for (BigRational& c : out->coeffs) c = -c;
    return poly_value(std::move(out));
}

}  // namespace vo
