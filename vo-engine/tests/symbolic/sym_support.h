#pragma once
// Small builders for symbolic-algebra tests: every node goes through the
// canonical builders, as the runtime's operators build them.
#include <string>

#include "vo/pyvalue.h"
#include "vo/sym.h"

namespace vo::symtest {

inline ExprRef n(long v) { return Expr::make_number(BigRational(v)); }
inline ExprRef q(long a, long b) { return Expr::make_number(BigRational(a, b)); }
inline ExprRef s(const char* name) { return Expr::make_symbol(name); }
inline ExprRef pi() { return expr_pi(); }
inline ExprRef E() { return expr_e(); }
inline ExprRef zoo() { return expr_zoo(); }
inline ExprRef nan() { return expr_nan(); }
inline ExprRef add(std::vector<ExprRef> v) { return expr_add(std::move(v)); }
inline ExprRef mul(std::vector<ExprRef> v) { return expr_mul(std::move(v)); }
inline ExprRef pw(ExprRef b, ExprRef e) { return expr_pow(std::move(b), std::move(e)); }
inline ExprRef fn(FuncKind f, ExprRef a) { return expr_func(f, std::move(a)); }
inline ExprRef sub(ExprRef a, ExprRef b) { return expr_add({std::move(a), expr_neg(std::move(b))}); }
inline ExprRef dv(ExprRef a, ExprRef b) { return expr_div(std::move(a), std::move(b)); }
inline std::string str(const ExprRef& e) { return expr_to_string(*e); }
// An expression as a runtime value.
inline Value ev(const ExprRef& e) { return expr_value(e); }

}  // namespace vo::symtest
