// Typed math text to a canonical expression: the pipeline and the builder
// that turns the parse tree into an Expr, with every message text can give.
#include <cmath>

#include <fmt/format.h>

#include "vo/num.h"
#include "vo/sym.h"
#include "vo/symparse.h"
#include "vo/pyops.h"

namespace vo {

namespace {

using P = MathParse::Kind;
using Built = std::expected<ExprRef, std::string>;

constexpr std::size_t kMaxTreeSize = 160;  // refused from this size on
// Inclusive: an exponent of size 64 is still accepted.
constexpr double kMaxExponent = 64.0;

Built fail(std::string m) { return std::unexpected(std::move(m)); }
std::string unsupported_syntax(std::string_view text) { return fmt::format("unsupported syntax in {}", repr_str(text)); }

// Connects a typed name to its head. The square root has no FuncKind because it is stored as a
// power of 1/2.
struct FunctionRow {
    std::string_view name;
    std::optional<FuncKind> head;  // none: the square root
};
// Names are compared whole, so the order is free here. Every name also stands in
// MATH_FUNCTION_NAMES in symparse_norm.cpp, which the sin**2(x) rewrite depends on, so a new
// function belongs in both lists.
constexpr FunctionRow kFunctions[] = {
    {"arcsin", FuncKind::Asin}, {"arccos", FuncKind::Acos}, {"arctan", FuncKind::Atan}, {"sinh", FuncKind::Sinh},
    {"cosh", FuncKind::Cosh},   {"tanh", FuncKind::Tanh},   {"asin", FuncKind::Asin},   {"acos", FuncKind::Acos},
    {"atan", FuncKind::Atan},   {"sqrt", std::nullopt},     {"sin", FuncKind::Sin},     {"cos", FuncKind::Cos},
    {"tan", FuncKind::Tan},     {"sec", FuncKind::Sec},     {"csc", FuncKind::Csc},     {"cot", FuncKind::Cot},
    {"exp", FuncKind::Exp},     {"log", FuncKind::Log},     {"ln", FuncKind::Log},
};

// Each thread builds this node once and keeps it, so the returned reference stays valid while the
// thread runs.
const ExprRef& half() {
    static thread_local const ExprRef h = Expr::make_number(BigRational(1, 2));
    return h;
}

// Builds the left side, then the right, and reports the first failure. The text is passed along
// only for use in messages.
Built build_infix(const MathParse& node, std::string_view text) {
    Built left = math_parse_to_expr(*node.args[0], text);
    if (!left) return left;
    Built right = math_parse_to_expr(*node.args[1], text);
    if (!right) return right;
    switch (node.op) {
    case '+': return expr_add({*left, *right});
    case '-': return expr_add({*left, expr_neg(*right)});
    case '*': return expr_mul({*left, *right});
    case '/':
        // Tested on the built divisor, so it catches whatever simplified to an exact 0, not just a
        // typed 0.
        if ((*right)->is_zero()) return fail("division by zero in the expression");
        return expr_div(*left, *right);
    // Every operator other than the four above is treated as a power.
    default: {
        // The limit applies before the power is built: x**65 and x**-65 are refused, x**64 passes.
        // An exponent with a free symbol has no magnitude and is not limited.
        const auto m = exponent_magnitude(**right);
        if (m && *m > kMaxExponent) return fail("exponents are limited to 64 in size");
        return expr_pow(*left, *right);
    }
    }
}

// Accepts known functions with exactly one argument; other calls end in the same message about
// unsupported syntax.
Built build_call(const MathParse& node, std::string_view text) {
    const FunctionRow* row = nullptr;
    for (const FunctionRow& r : kFunctions)
        if (r.name == node.name) {
            row = &r;
            break;
        }
    if (!row || node.args.size() != 1 || node.size != 0) return fail(unsupported_syntax(text));
    Built arg = math_parse_to_expr(*node.args[0], text);
    if (!arg) return arg;
    if (!row->head) return expr_pow(*arg, half());
    return expr_func(*row->head, *arg);
}

}  // namespace

// Absolute value of a symbol-free exponent, or nothing when it holds a symbol or cannot be
// evaluated. An integer power that overflows arrives as an infinity, which still exceeds the limit
// in build_infix.
std::optional<double> exponent_magnitude(const Expr& e) {
    if (!free_symbols(e).empty()) return std::nullopt;
    auto v = expr_to_f64(e, SymbolLookup{});
    if (!v) return std::nullopt;
    return std::fabs(*v);
}

// Searches the whole tree, since a zoo or nan can sit deep inside an otherwise ordinary
// expression.
bool expr_has_undefined(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::ComplexInfinity:
    case Expr::Kind::Nan: return true;
    case Expr::Kind::Add:
    case Expr::Kind::Mul:
        for (const ExprRef& t : *e.terms)
            if (expr_has_undefined(*t)) return true;
        return false;
    case Expr::Kind::Pow: return expr_has_undefined(*e.base) || expr_has_undefined(*e.exponent);
    case Expr::Kind::Func: return expr_has_undefined(*e.arg);
    default: return false;
    }
}

// Converts one parse node by recursion through build_infix and build_call. Simplification happens
// on the way up, because each result goes through the expr_ builders.
std::expected<ExprRef, std::string> math_parse_to_expr(const MathParse& node, std::string_view text) {
    switch (node.kind) {
    case P::Integer: return Expr::make_number(BigRational(node.integer));
    case P::Float: {
        // A literal too large for a double is infinite and has no fraction.
        if (!std::isfinite(node.number)) return fail(unsupported_syntax(text));
        // Goes through the decimal text and not the binary value, so a typed 0.1 becomes 1/10
        // exactly.
        auto q = fraction_from_str(float_repr(node.number));
        if (!q) return fail(unsupported_syntax(text));
        return Expr::make_number(std::move(*q));
    }
    case P::Constant:
    case P::Unsupported: return fail(unsupported_syntax(text));
    case P::Name:
        if (node.name == "x" || node.name == "y" || node.name == "z" || node.name == "t")
            return Expr::make_symbol(node.name);
        if (node.name == "e") return expr_e();
        if (node.name == "pi") return expr_pi();
        // Names the normaliser writes out, such as theta for the Greek letter, also end here and
        // are named in the message.
        return fail(fmt::format("unknown name {} (this capability uses {})", repr_str(node.name), "x, y, z, t"));
    case P::Unary: {
        Built x = math_parse_to_expr(*node.args[0], text);
        if (!x) return x;
        return node.op == '-' ? expr_neg(*x) : *x;
    }
    case P::Infix: return build_infix(node, text);
    case P::Call: return build_call(node, text);
    }
    return fail(unsupported_syntax(text));
}

// Stages run in order: normalise, tokenise, parse, check the size, build, check for undefined
// parts. Messages quote the text as typed, not its normalised form.
std::expected<ExprRef, std::string> parse_math_text(std::string_view text) {
    auto normal = normalise_math_text(text);
    if (!normal) return fail(std::move(normal.error()));
    const std::string unreadable = fmt::format("cannot read the expression {}", repr_str(text));
    auto tokens = tokenize_math_text(*normal);
    if (!tokens) return fail(unreadable);
    auto tree = parse_math_tokens(*tokens);
    if (!tree) return fail(unreadable);
    // The size is checked on the parse tree, before any exact arithmetic is spent on it.
    if (parse_size(**tree) >= kMaxTreeSize) return fail("the expression is too complex");
    Built e = math_parse_to_expr(**tree, text);
    if (!e) return e;
    // Has to come last: tan(pi/2) parses without trouble and becomes zoo only while it is built.
    if (expr_has_undefined(**e)) return fail("the expression is undefined");
    return e;
}

}  // namespace vo
