// The symbolic payloads as plain nodes, and the table of services through
// which the runtime reaches the symbolic algebra.
#include <atomic>

#include "vo/defect.h"
#include "vo/pysym.h"

namespace vo {

// Builds the nodes of symbolic expressions and holds the link through which the runtime calls the
// symbolic algebra. Each factory allocates a fresh shared node, fills in the fields its kind needs
// and returns it without simplifying anything. The algebra is reached through one global pointer
// to a table of functions. That pointer starts at a table whose entries all raise a defect, so a
// real table must be installed before the first symbolic operation.
ExprRef Expr::make_number(BigRational q) {
    auto e = std::make_shared<Expr>();
    // Brings q to lowest terms, as GMP's rational arithmetic and comparison expect: 2/4 is stored
    // as 1/2. The denominator must not be zero.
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

ExprRef Expr::make_constant(Kind k) {
    auto e = std::make_shared<Expr>();
    e->kind = k;
    return e;
}

ExprRef Expr::make_add(std::vector<ExprRef> terms) {
    auto e = std::make_shared<Expr>();
    e->kind = Kind::Add;
    e->terms = std::make_shared<const std::vector<ExprRef>>(std::move(terms));
    return e;
}

// Factors share the terms field with sums, so only kind tells a product from a sum.
ExprRef Expr::make_mul(std::vector<ExprRef> factors) {
    auto e = std::make_shared<Expr>();
    e->kind = Kind::Mul;
    e->terms = std::make_shared<const std::vector<ExprRef>>(std::move(factors));
    return e;
}

ExprRef Expr::make_pow(ExprRef base, ExprRef exponent) {
    auto e = std::make_shared<Expr>();
    e->kind = Kind::Pow;
    e->base = std::move(base);
    e->exponent = std::move(exponent);
    return e;
}

ExprRef Expr::make_func(FuncKind f, ExprRef arg) {
    auto e = std::make_shared<Expr>();
    e->kind = Kind::Func;
    e->function = f;
    e->arg = std::move(arg);
    return e;
}

namespace {

[[noreturn]] void algebra_missing() {
    raise_defect("use_symbolic_algebra()", "a symbolic value met a runtime without the symbolic algebra", __FILE__,
                 __LINE__);
}

const SymbolicServices kMissing{
    [](const Expr&) -> std::string { algebra_missing(); },
    [](const Expr&) -> std::optional<double> { algebra_missing(); },
    [](const Expr&, const Expr&) -> bool { algebra_missing(); },
    [](const Poly&) -> ExprRef { algebra_missing(); },
    [](const Value&) -> std::optional<ExprRef> { algebra_missing(); },
    [](const Value&, const Value&, std::string_view) -> std::optional<PyResult> { algebra_missing(); },
    [](const Expr&) -> PyResult { algebra_missing(); },
    [](const Poly&) -> PyResult { algebra_missing(); },
    [](const Value&, std::string_view, std::span<const Value>) -> PyResult { algebra_missing(); },
    [](const Value&, std::string_view, std::span<const Value>) -> PyResult { algebra_missing(); },
};

// Set once, before any symbolic value exists, and read by every thread after.
std::atomic<const SymbolicServices*> installed{&kMissing};

}  // namespace

// Keeps the address and makes no copy, so the table must outlive every later use. The release
// store pairs with the acquire load in symbolic_services: a thread that sees the new pointer also
// sees the table's contents.
void install_symbolic_services(const SymbolicServices& services) { installed.store(&services, std::memory_order_release); }

const SymbolicServices& symbolic_services() { return *installed.load(std::memory_order_acquire); }

}  // namespace vo
