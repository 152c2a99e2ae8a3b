// Methods of Expr and Poly receivers, served by the symbolic algebra.
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vo/pymethods.h"
#include "vo/sympoly.h"
#include "vo/pyconvert.h"

namespace vo {

namespace {

using Args = std::span<const Value>;

Value poly_result(Poly p) { return poly_value(std::make_shared<const Poly>(std::move(p))); }

PyResult subs_method(const ExprRef& self, Args args) {
    if (args.empty()) return std::unexpected(sym_type_error(".subs() missing an argument"));
    // One argument has to be a dict of replacements; with two, the first names the variable and
    // the second is its value.
    if (args.size() == 1) {
        if (!args[0].is_dict()) return std::unexpected(sym_type_error("subs() arguments"));
        // Copies the pairs out of the dict, so the conversion and the substitution work on a fixed
        // list rather than on the live dict.
        const std::vector<ValuePair> pairs = *args[0].as_dict().read();
        auto list = subs_pairs(pairs);
        if (!list) return std::unexpected(std::move(list.error()));
        return expr_value(expr_subs(self, *list));
    }
    auto name = sym_variable(args[0]);
    if (!name) return std::unexpected(std::move(name.error()));
    auto value = value_to_expr(args[1]);
    if (!value) return std::unexpected(std::move(value.error()));
    return expr_value(expr_subs(self, {{std::move(*name), std::move(*value)}}));
}

PyResult poly_eval_at(const Poly& p, Args args) {
    if (args.empty()) return std::unexpected(sym_type_error("eval() needs a point"));
    const Value& x = args[0];
    // A float point skips the exact route, so its result stays a float. Another value that
    // converts to a number is evaluated in rational arithmetic; if it does not, the conversion to
    // float below gets its turn and reports the error.
    if (!x.is_float()) {
        if (auto e = py_to_expr(x); e && (*e)->is_number())
            return expr_value(Expr::make_number(poly_eval(p.coeffs, (*e)->number)));
    }
    auto point = py_to_float(x);
    if (!point) return std::unexpected(std::move(point.error()));
    double acc = 0.0;
    // Horner's rule from the highest power down, with coeffs[i] belonging to the i-th power. For 1
    // + 2x + 3x² at 2, acc goes 3, 8, 17. The test on i-- stops the unsigned index at 0, and no
    // coefficients give 0.0.
    for (std::size_t i = p.coeffs.size(); i-- > 0;) {
        const double c = rational_to_double_nearest(p.coeffs[i]);
        const double scaled = *point * acc;
        acc = scaled + c;
    }
    return Value(acc);
}

}  // namespace

PyResult expr_method(const Value& self, std::string_view name, std::span<const Value> args) {
    const ExprRef e = self.expr_ref();
    if (name == "has") {
        // True as soon as one argument occurs in the expression; arguments that are not
        // expressions are passed over, and no arguments give false.
        for (const Value& a : args)
            if (a.is_expr() && expr_has(*e, a.as_expr())) return Value(true);
        return Value(false);
    }
    if (name == "diff") {
        // The function form takes the expression as its first argument, so the receiver goes in
        // front: e.diff(x) is handled as diff(e, x).
        std::vector<Value> all{self};
        all.insert(all.end(), args.begin(), args.end());
        return sympy_function("diff", all);
    }
    if (name == "subs") return subs_method(e, args);
    if (name == "evalf") return sympy_function("N", std::span<const Value>(&self, 1));
    if (name == "expand") return expr_value(expr_expand(e));
    if (name == "as_expr") return expr_value(e);
    if (name == "integrate") return sym_integrate(e, args);
    return std::unexpected(PyErr::unsupported(fmt::format("expression method .{}", name)));
}

PyResult poly_method(const Value& self, std::string_view name, std::span<const Value> args) {
    const Poly& p = self.as_poly();
    // Such a polynomial is answered completely inside this block. The methods further down read
    // p.coeffs or hand p to the rational kernels, so names other than these two are refused here.
    if (p.symbolic_coeffs) {
        const auto& c = *p.symbolic_coeffs;
        if (name == "degree") return Value(static_cast<std::int64_t>(c.size()) - 1);
        if (name == "as_expr") {
            const ExprRef gen = Expr::make_symbol(p.generator);
            std::vector<ExprRef> terms;
            // Adds up c[i] times the generator to the power i, lowest power first: coefficients
            // {√2, 3} in x give √2·x⁰ + 3·x¹.
            for (std::size_t i = 0; i < c.size(); ++i)
                terms.push_back(expr_mul({c[i], expr_pow(gen, Expr::make_number(BigRational(static_cast<unsigned long>(i))))}));
            return expr_value(expr_add(std::move(terms)));
        }
        return std::unexpected(
            PyErr::unsupported(fmt::format("method .{} of a polynomial with irrational coefficients", name)));
    }
    if (name == "diff") return poly_result(poly_diff(p));
    if (name == "eval") return poly_eval_at(p, args);
    if (name == "monic") return poly_result(poly_monic(p));
    if (name == "degree") {
        // The zero polynomial has no coefficients, and its degree is minus infinity, so this one
        // case returns a float instead of an integer.
        if (p.coeffs.empty()) return Value(-std::numeric_limits<double>::infinity());
        return Value(static_cast<std::int64_t>(p.coeffs.size()) - 1);
    }
    if (name == "as_expr") return expr_value(poly_as_expr(p));
    if (name == "sqf_part") return poly_result(poly_sqf_part(p));
    if (name == "sqf_list") {
        auto [lc, factors] = poly_sqf_list(p);
        // The result is a pair: the leading constant as an expression, then the list of factors.
        return new_tuple({expr_value(Expr::make_number(std::move(lc))), sqf_list_value(factors)});
    }
    if (name == "integrate") return poly_result(poly_integrate(p));
    return std::unexpected(PyErr::unsupported(fmt::format("polynomial method .{}", name)));
}

}  // namespace vo
