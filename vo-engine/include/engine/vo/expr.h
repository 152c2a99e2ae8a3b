#pragma once
// Formula trees of the model pack, read from their one-letter JSON form and
// evaluated in complex double arithmetic, optionally with a bound on the
// rounding error. Trees are built once and then shared read-only; every
// function here is pure.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vo {

class Json;

enum class ExprFunction {
    Sin, Cos, Tan, Asin, Acos, Atan, Exp, Expm1, Log, Log1p, Abs, Sinh, Cosh, Tanh,
    LambertW,       // principal branch
    LambertWLower,  // branch -1
};

// One node: a tag and its payload. Children are owned; the two operands of a
// power are boxed and shared, which is safe because trees never change.
struct ExprNode {
    struct Number { double value; };
    struct Ratio { double numerator; double denominator; };
    struct Complex { double re; double im; };
    struct Variable { std::string name; };
    struct Sum { std::vector<ExprNode> terms; };
    struct Product { std::vector<ExprNode> factors; };
    struct Power { std::shared_ptr<const ExprNode> base; std::shared_ptr<const ExprNode> exponent; };
    struct Call { ExprFunction function; std::vector<ExprNode> args; };  // LambertW keeps its branch node in args

    std::variant<Number, Ratio, Complex, Variable, Sum, Product, Power, Call> node;
};

struct ComplexPair {
    double re = 0.0;
    double im = 0.0;
};

// A value with an absolute bound on the error of its modulus.
struct BoundedValue {
    ComplexPair value;
    double bound = 0.0;
};

using ExprBindings = std::unordered_map<std::string, double>;
// The absolute error a bound variable already carries, by name. A variable not
// listed is taken to be off by up to a unit in its last place.
using ExprErrors = std::unordered_map<std::string, double>;

// Trees deeper than this are refused when read, so evaluation never runs out of stack.
inline constexpr std::size_t kMaxExprDepth = 1000;

std::expected<ExprNode, std::string> expr_from_json(const Json& json);
std::expected<std::vector<ExprNode>, std::string> expr_list_from_json(const Json& json);

std::expected<ComplexPair, std::string> expr_eval(const ExprNode& node, const ExprBindings& env);
std::expected<BoundedValue, std::string> expr_eval_with_error(const ExprNode& node, const ExprBindings& env,
                                                              const ExprErrors* errors = nullptr);

// Real Lambert W (w * e^w = x) on the principal or the lower (-1) branch.
std::expected<double, std::string> lambert_w(double x, bool lower_branch);

// Analyses that judge how far a computed value can be trusted.
std::optional<double> decimal_magnitude(const ExprNode& node, const ExprBindings& env);
std::optional<double> decimal_magnitude_by_value(const ExprNode& node, const ExprBindings& env);
bool magnitude_is_reliable(const ExprNode& node, const ExprBindings& env);
bool value_is_determined(const ExprNode& node, const ExprBindings& env);
std::optional<double> expr_sign(const ExprNode& node, const ExprBindings& env);
bool contains_log1p(const ExprNode& node);
// The names of the variables a tree reads, each once, in order of appearance.
std::vector<std::string> expr_variables(const ExprNode& node);

// Complex helpers; they never fail, IEEE special values pass through.
double complex_abs(ComplexPair z);
ComplexPair complex_log(ComplexPair z);
ComplexPair complex_exp(ComplexPair z);
ComplexPair complex_sin(ComplexPair z);
ComplexPair complex_cos(ComplexPair z);
ComplexPair complex_asin(ComplexPair z);
ComplexPair complex_acos(ComplexPair z);
ComplexPair complex_raise(ComplexPair z, ComplexPair w);

}  // namespace vo
