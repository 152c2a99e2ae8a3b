#pragma once
// Internal: relation solving. A formula capability's request is read into SI
// bindings, its unknown chosen, and the unknown solved from the relation's
// solved forms, polished against the residual and judged for trust. Every
// failure of the solver is one SolveFailure; the texts the user reads for it
// are built here too. Nothing here keeps state between calls.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vo/expr.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::relation {

// The solver's reasons for giving no value, each about one symbol.
struct SignViolation {      // a given value breaks its symbol's sign requirement
    std::string name;
    double value = 0.0;
};
struct Inadmissible {       // every candidate broke the unknown's sign requirement
    std::string name;
    std::vector<double> rejected;
};
struct NoValue {            // no form gave a real value that satisfies the relation
    std::string name;
};
struct Ambiguous {          // two or more admissible values
    std::string name;
    std::vector<double> values;
};
struct OutOfRange {         // the value lies beyond the double range (m: its decimal magnitude)
    double magnitude = 0.0;
    std::string name;
};
struct Unreliable {         // cancellation leaves no trustworthy digit
    std::string name;
};
struct ImpossibleSign {     // a value far out of range whose sign the unknown forbids
    double sign = 0.0;
    double magnitude = 0.0;
    std::string name;
};
struct NoForm {             // the relation has no formula for the unknown
    std::string name;
    std::vector<std::string> computable;  // the symbols it has formulas for, in symbol order
};
struct Cancelled {          // a candidate lies within its own error bound: neither its size nor its sign is known
    std::string name;
};
struct Unverified {         // the residual cannot confirm a candidate, nor rule it out
    std::string name;
};
using SolveFailure = std::variant<SignViolation, Inadmissible, NoValue, Ambiguous, OutOfRange, Unreliable,
                                  ImpossibleSign, NoForm, Cancelled, Unverified>;

struct Solved {
    double value = 0.0;
    double bound = 0.0;  // absolute error bound
};

// Relative residual and its relative bound.
struct Residual {
    double r = 0.0;
    double b = 0.0;
};

// A residual small enough, and known well enough, to confirm a value: the
// terms cancel to nine digits and their rounding cannot hide more than that.
bool residual_confirms(const Residual& residual);
// A residual that rules a value out: larger than anything its rounding explains.
bool residual_refutes(const Residual& residual);

// errors: what each given value already carries, by name (see ExprErrors).
std::expected<Solved, SolveFailure> solve_relation(const Relation& relation, const std::string& unknown,
                                                   const ExprBindings& bindings, const ExprErrors& errors = {});

std::optional<Residual> relation_residual(const Relation& relation, const ExprBindings& bindings,
                                          const ExprErrors& errors = {});

// Sum of the terms' real parts and of their bounds with `unknown` bound to x.
std::optional<std::pair<double, double>> residual_sum_at(const std::vector<ExprNode>& terms,
                                                         const ExprBindings& bindings, const std::string& unknown,
                                                         double x, const ExprErrors& errors = {});

const RelationSymbol* find_symbol(const Relation& relation, std::string_view name);

// The symbol a name, "kind/role", kind, label phrase or description stands for.
std::optional<std::string> resolve_relation_symbol(const std::vector<RelationSymbol>& symbols, const Engine& engine,
                                                   std::string_view text);

// How the texts name a symbol: its description, or its kind with '_' shown as ' '.
std::string phrase_of(const RelationSymbol& s);

// "1.235 V": 4 significant digits and the unit when there is one.
std::string value_with_unit(double x, std::string_view unit);
std::vector<std::string> format_values_6(const std::vector<double>& values);

using DisplayTexts = std::unordered_map<std::string, std::string>;

// The report sentence of a failure; empty when its name is not a symbol of the relation.
std::string solve_failure_report(const std::vector<RelationSymbol>& symbols, const Engine& engine,
                                 const SolveFailure& failure, const DisplayTexts& display);

// "{phrase} ({name}) cannot be computed reliably: nearly equal quantities cancel ...": the
// refusal of a value that cancellation leaves with no certain digit.
std::string cancellation_text(std::string_view phrase, std::string_view name);

// The failure as the response of the relation path.
Response solve_failure_response(const Relation& relation, const Engine& engine, const SolveFailure& failure,
                                const DisplayTexts& display, const std::string& unknown,
                                std::vector<std::pair<std::string, double>> si);

// The precision check of a solved value: the OUT_OF_SCOPE message when too few
// digits of x survive its bound, none when the value can be shown.
std::optional<std::string> precision_refusal(const Relation& relation, const Engine& engine,
                                             const std::string& unknown, const Solved& solved);

}  // namespace vo::relation

namespace vo {

// A formula capability: its inputs read, its unknown chosen and solved.
Response run_relation(const Engine& engine, const Relation& relation, const std::vector<Input>& inputs,
                      const std::optional<std::string>& target);

}  // namespace vo
