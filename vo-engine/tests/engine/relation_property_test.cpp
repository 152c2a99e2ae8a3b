// Random relation packs through the compute entry: whatever forms a pack
// writes, right or wrong, and whatever inputs arrive, every SOLVED answer must
// satisfy its relation. The residual is evaluated again in MPFR at 320 bits from
// the inputs as the engine holds them and the value it answered.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../big_float.h"
#include "../test_pack.h"
#include "vo/engine.h"
#include "vo/expr.h"

namespace vo {
namespace {

using testing::Big;

// ---- an independent evaluation of a residual ------------------------------

// The real value of a tree, NaN where it has none; the evaluator's own rules
// for powers and logarithms are the textbook ones here.
Big exact_value(const ExprNode& node, const ExprBindings& env) {
    Big out;
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ExprNode::Number>) {
                mpfr_set_d(out.get(), n.value, MPFR_RNDN);
            } else if constexpr (std::is_same_v<T, ExprNode::Ratio>) {
                mpfr_set_d(out.get(), n.numerator, MPFR_RNDN);
                mpfr_div_d(out.get(), out.get(), n.denominator, MPFR_RNDN);
            } else if constexpr (std::is_same_v<T, ExprNode::Complex>) {
                mpfr_set_d(out.get(), n.im == 0 ? n.re : NAN, MPFR_RNDN);
            } else if constexpr (std::is_same_v<T, ExprNode::Variable>) {
                mpfr_set_d(out.get(), env.at(n.name), MPFR_RNDN);
            } else if constexpr (std::is_same_v<T, ExprNode::Sum>) {
                mpfr_set_zero(out.get(), 1);
                for (const ExprNode& t : n.terms) mpfr_add(out.get(), out.get(), exact_value(t, env).get(), MPFR_RNDN);
            } else if constexpr (std::is_same_v<T, ExprNode::Product>) {
                mpfr_set_ui(out.get(), 1, MPFR_RNDN);
                for (const ExprNode& f : n.factors) mpfr_mul(out.get(), out.get(), exact_value(f, env).get(), MPFR_RNDN);
            } else if constexpr (std::is_same_v<T, ExprNode::Power>) {
                const Big base = exact_value(*n.base, env);
                const Big exponent = exact_value(*n.exponent, env);
                mpfr_pow(out.get(), base.get(), exponent.get(), MPFR_RNDN);
            } else {
                const Big a = exact_value(n.args.front(), env);
                mpfr_ptr o = out.get();
                mpfr_srcptr x = a.get();
                switch (n.function) {
                    case ExprFunction::Sin: mpfr_sin(o, x, MPFR_RNDN); break;
                    case ExprFunction::Cos: mpfr_cos(o, x, MPFR_RNDN); break;
                    case ExprFunction::Tan: mpfr_tan(o, x, MPFR_RNDN); break;
                    case ExprFunction::Atan: mpfr_atan(o, x, MPFR_RNDN); break;
                    case ExprFunction::Exp: mpfr_exp(o, x, MPFR_RNDN); break;
                    case ExprFunction::Expm1: mpfr_expm1(o, x, MPFR_RNDN); break;
                    case ExprFunction::Log: mpfr_log(o, x, MPFR_RNDN); break;
                    case ExprFunction::Log1p: mpfr_log1p(o, x, MPFR_RNDN); break;
                    case ExprFunction::Abs: mpfr_abs(o, x, MPFR_RNDN); break;
                    case ExprFunction::Sinh: mpfr_sinh(o, x, MPFR_RNDN); break;
                    case ExprFunction::Cosh: mpfr_cosh(o, x, MPFR_RNDN); break;
                    case ExprFunction::Tanh: mpfr_tanh(o, x, MPFR_RNDN); break;
                    default: mpfr_set_nan(o); break;
                }
            }
        },
        node.node);
    return out;
}

// |sum of the terms| / sum of their moduli, exactly enough; NaN when a term has no real value.
double exact_relative_residual(const Relation& relation, const ExprBindings& env) {
    Big sum(0.0);
    Big moduli(0.0);
    for (const ExprNode& term : relation.residual_terms) {
        Big t = exact_value(term, env);
        if (mpfr_nan_p(t.get()) || mpfr_inf_p(t.get())) return NAN;
        mpfr_add(sum.get(), sum.get(), t.get(), MPFR_RNDN);
        mpfr_abs(t.get(), t.get(), MPFR_RNDN);
        mpfr_add(moduli.get(), moduli.get(), t.get(), MPFR_RNDN);
    }
    if (mpfr_zero_p(moduli.get())) return 0.0;
    mpfr_abs(sum.get(), sum.get(), MPFR_RNDN);
    mpfr_div(sum.get(), sum.get(), moduli.get(), MPFR_RNDN);
    return mpfr_get_d(sum.get(), MPFR_RNDN);
}

// A tree written out for a failure message.
std::string tree_text(const ExprNode& node) {
    return std::visit(
        [](const auto& n) -> std::string {
            using T = std::decay_t<decltype(n)>;
            const auto list = [](const std::vector<ExprNode>& items, const char* sep) {
                std::string out;
                for (const ExprNode& i : items) out += (out.empty() ? "" : sep) + tree_text(i);
                return "(" + out + ")";
            };
            if constexpr (std::is_same_v<T, ExprNode::Number>) return fmt::format("{}", n.value);
            else if constexpr (std::is_same_v<T, ExprNode::Ratio>) return fmt::format("{}/{}", n.numerator, n.denominator);
            else if constexpr (std::is_same_v<T, ExprNode::Complex>) return fmt::format("({}+{}i)", n.re, n.im);
            else if constexpr (std::is_same_v<T, ExprNode::Variable>) return n.name;
            else if constexpr (std::is_same_v<T, ExprNode::Sum>) return list(n.terms, " + ");
            else if constexpr (std::is_same_v<T, ExprNode::Product>) return list(n.factors, "*");
            else if constexpr (std::is_same_v<T, ExprNode::Power>) return tree_text(*n.base) + "^" + tree_text(*n.exponent);
            else return fmt::format("f{}", static_cast<int>(n.function)) + list(n.args, ", ");
        },
        node.node);
}

// A SOLVED answer must satisfy its relation to this relative residual.
constexpr double kResidualTolerance = 1e-8;

// ---- random relations -----------------------------------------------------

std::string number_json(double v) { return fmt::format("{{\"n\": {:.17g}}}", v); }

// A random tree over the given variables, real wherever its arguments are real
// (logarithms and roots read absolute values).
std::string random_tree(std::mt19937_64& rng, const std::vector<std::string>& vars, int depth) {
    std::uniform_int_distribution<int> pick(0, depth <= 0 ? 2 : 14);
    const auto leaf_var = [&] { return "{\"s\": \"" + vars[rng() % vars.size()] + "\"}"; };
    const auto sub = [&] { return random_tree(rng, vars, depth - 1); };
    switch (pick(rng)) {
        case 0:
        case 1: return leaf_var();
        case 2: {
            const double scales[] = {1.0, 2.0, 0.5, 3.0, 1e-3, 1e3, 7.25};
            const double v = scales[rng() % 7] * (rng() % 2 ? 1 : -1);
            return number_json(v);
        }
        case 3: return "{\"+\": [" + sub() + ", " + sub() + "]}";
        case 4: return "{\"+\": [" + sub() + ", {\"*\": [{\"n\": -1}, " + sub() + "]}]}";
        case 5: return "{\"*\": [" + sub() + ", " + sub() + "]}";
        case 6: return "{\"^\": [" + sub() + ", {\"n\": " + std::to_string(2 + rng() % 2) + "}]}";
        case 7: return "{\"^\": [" + sub() + ", {\"n\": -1}]}";
        case 8: return "{\"^\": [{\"f\": \"Abs\", \"a\": [" + sub() + "]}, {\"n\": 0.5}]}";
        default: {
            const char* names[] = {"sin", "cos", "tanh", "exp", "atan", "sinh", "expm1", "log"};
            const std::string f = names[rng() % 8];
            if (f == "log") return "{\"f\": \"log\", \"a\": [{\"f\": \"Abs\", \"a\": [" + sub() + "]}]}";
            return "{\"f\": \"" + f + "\", \"a\": [" + sub() + "]}";
        }
    }
}

// The pack record of a relation y = f(x, a) with the given forms.
std::string relation_json(int index, const char* y_sign, const char* x_sign, const std::string& y_forms,
                          const std::string& x_forms, const std::string& f) {
    return fmt::format(
        R"j({{"key": "r{}", "name": "R{}", "equation": "y = f(x, a)", "lhs": "y", "order": ["y", "x", "a"],
        "dimensions_consistent": true, "symbols": {{"y": {{"kind": "ratio", "sign": "{}"}},
        "x": {{"kind": "ratio", "sign": "{}"}}, "a": {{"kind": "ratio"}}}},
        "forms": {{"y": {}, "x": {}}}, "residual_terms": [{{"s": "y"}}, {{"*": [{{"n": -1}}, {}]}}],
        "residual_bounded": []}})j",
        index, index, y_sign, x_sign, y_forms, x_forms, f);
}

// A relation y = f(x, a) whose forms for y and x are drawn at random: the right
// one, wrong ones, or both; the residual is y - f(x, a).
std::string random_relation(std::mt19937_64& rng, int index) {
    const std::string f = random_tree(rng, {"x", "a"}, 3);
    const auto forms_for = [&](const std::vector<std::string>& vars, bool right_one) {
        std::string list;
        const int count = 1 + static_cast<int>(rng() % 2);
        for (int i = 0; i < count; ++i) {
            if (!list.empty()) list += ", ";
            const std::string form = right_one && i == 0 ? f : random_tree(rng, vars, 2);
            list += "{\"form\": " + form + ", \"terms\": [], \"bounded_terms\": []}";
        }
        return "[" + list + "]";
    };
    const char* signs[] = {"any", "any", "nonnegative", "positive"};
    const char* y_sign = signs[rng() % 4];
    const char* x_sign = signs[rng() % 4];
    const std::string y_forms = forms_for({"x", "a"}, rng() % 4 != 0);
    return relation_json(index, y_sign, x_sign, y_forms, forms_for({"y", "a"}, false), f);
}

// Inputs over many scales, with near-cancelling pairs, huge and tiny values.
double random_input(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    switch (rng() % 8) {
        case 0: return std::ldexp(unit(rng), static_cast<int>(rng() % 200) - 100);
        case 1: return std::pow(10.0, static_cast<double>(rng() % 601) - 300) * (rng() % 2 ? 1 : -1);
        case 2: return 1.0 + std::ldexp(static_cast<double>(rng() % 5) - 2, -52);
        case 3: return static_cast<double>(static_cast<int>(rng() % 21) - 10);
        default: return unit(rng) * std::pow(10.0, static_cast<double>(rng() % 9) - 4);
    }
}

Response compute_relation(const Engine& engine, const std::string& key, const std::vector<std::pair<std::string, double>>& given,
                          const std::string& target) {
    std::vector<Input> inputs;
    for (const auto& [name, v] : given) inputs.push_back({name, InputValue::floating(v)});
    return engine_compute(engine, key, inputs, target);
}

TEST(RelationProperty, EverySolvedAnswerSatisfiesItsRelation) {
    std::mt19937_64 rng(20261214);
    std::size_t solved = 0;
    std::size_t asked = 0;
    for (int pack = 0; pack < 12; ++pack) {
        std::string relations;
        constexpr int kPerPack = 150;
        for (int i = 0; i < kPerPack; ++i) relations += (i ? ", " : "") + random_relation(rng, i);
        const Engine engine = testing::load_test_pack("{\"kinds\": " + testing::kinds_json({{"ratio", "1"}}) +
                                                      ", \"relations\": [" + relations + "]}");
        for (int i = 0; i < kPerPack; ++i) {
            const Relation& relation = engine.relations[static_cast<std::size_t>(i)];
            for (int ask = 0; ask < 4; ++ask) {
                const double a = random_input(rng);
                const double other = random_input(rng);
                const bool for_y = ask % 2 == 0;
                const std::string target = for_y ? "y" : "x";
                const Response r =
                    compute_relation(engine, relation.key, {{for_y ? "x" : "y", other}, {"a", a}}, target);
                ++asked;
                if (r.outcome != "SOLVED") continue;
                ++solved;
                ASSERT_TRUE(r.value.has_value()) << relation.key;
                ExprBindings env{{"a", a}, {for_y ? "x" : "y", other}, {target, *r.value}};
                const double residual = exact_relative_residual(relation, env);
                EXPECT_LE(residual, kResidualTolerance)
                    << relation.key << ": y = " << tree_text(relation.residual_terms.back()) << ", " << target << " = "
                    << fmt::format("{:.17g}", *r.value) << " at " << (for_y ? "x" : "y") << " = "
                    << fmt::format("{:.17g}", other) << ", a = " << fmt::format("{:.17g}", a);
            }
        }
    }
    // The packs reach both verdicts, so the check above is not vacuous.
    EXPECT_GT(solved, asked / 20);
    EXPECT_LT(solved, asked);
}

// y = -|a^4|^0.5 is -a^2: for a at 1e-276 and every scale below the square
// root of the doubles' range it lies below them, and its 0 in doubles is no
// answer, even through the absolute value.
TEST(RelationProperty, AZeroLostInsideAnAbsoluteValueIsNoAnswer) {
    const std::string f = R"j({"*": [{"n": -1}, {"^": [{"f": "Abs", "a": [{"^": [{"^": [{"s": "a"}, {"n": 2}]},
        {"n": 2}]}]}, {"n": 0.5}]}]})j";
    const std::string y_forms = "[{\"form\": " + f + ", \"terms\": [], \"bounded_terms\": []}]";
    const Engine engine = testing::load_test_pack("{\"kinds\": " + testing::kinds_json({{"ratio", "1"}}) +
                                                  ", \"relations\": [" + relation_json(0, "any", "any", y_forms, "[]", f) +
                                                  "]}");
    // Between 1e-154 and 1e-77 a^4 alone falls below the doubles: a refusal
    // or the right answer; above, the answer.
    for (const double a : {-1e-276, 1e-200, -3e-160, 1e-155, 1e-100, 1e-60, 2.5, -1e60}) {
        const Response r = compute_relation(engine, "r0", {{"x", 4.0}, {"a", a}}, "y");
        if (std::fabs(a) < 1e-154) {
            EXPECT_NE(r.outcome, "SOLVED") << a << " answered " << r.value.value_or(1.0);
        }
        if (std::fabs(a) > 1e-77) {
            EXPECT_EQ(r.outcome, "SOLVED") << a << ": " << r.message;
        }
        if (r.outcome == "SOLVED") {
            ASSERT_TRUE(r.value.has_value()) << a;
            EXPECT_LE(exact_relative_residual(engine.relations.front(), {{"a", a}, {"x", 4.0}, {"y", *r.value}}),
                      kResidualTolerance)
                << a;
        }
    }
}

// The oracle itself tells a wrong value from a right one.
TEST(RelationProperty, OracleRefusesAWrongValue) {
    const Engine engine = testing::load_test_pack(
        "{\"kinds\": " + testing::kinds_json({{"ratio", "1"}}) + R"j(, "relations": [{"key": "w", "order": ["y", "x"],
        "symbols": {"y": {"kind": "ratio"}, "x": {"kind": "ratio"}}, "forms": {},
        "residual_terms": [{"s": "y"}, {"*": [{"n": -1}, {"s": "x"}, {"f": "tanh", "a": [{"s": "x"}]}]}],
        "residual_bounded": []}]})j");
    const Relation& relation = engine.relations.front();
    EXPECT_GT(exact_relative_residual(relation, {{"y", 100.0}, {"x", std::sinh(100.0)}}), 0.5);
    EXPECT_LE(exact_relative_residual(relation, {{"y", 2.0 * std::tanh(2.0)}, {"x", 2.0}}), 1e-15);
    // x = 100 gives 100 * tanh(100), which is 100 in double but not exactly.
    EXPECT_GT(exact_relative_residual(relation, {{"y", 100.0 * 0.9}, {"x", 100.0}}), kResidualTolerance);
}

}  // namespace
}  // namespace vo
