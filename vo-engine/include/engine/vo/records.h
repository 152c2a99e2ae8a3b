#pragma once
// The loaded model: the Engine and the records it owns. The pack loader builds
// them once; afterwards they are immutable and shared read-only by every
// thread, so nothing here carries a lock. Only the capabilities' procedures are
// bound, once, by the model registry before the Engine is published.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vo/coerced.h"
#include "vo/defect.h"
#include "vo/expr.h"
#include "vo/json.h"
#include "vo/units.h"

namespace vo {

// A numeric bound of an input, with the text that messages show for it
// ("32" for a bound written 32, "32.0" for one written 32.0).
struct InputBound {
    double value = 0.0;
    std::string text;
};

struct QuantityKind {
    std::string name;
    std::string unit;      // canonical unit, in unit syntax ("1" when dimensionless)
    Dims dim{};
    bool difference = false;  // a difference kind ignores unit offsets
};

// How the compute entry reads a request's value of one input of one
// capability, settled by the pack loader once the model's kinds are known, so
// that a request looks up no kind and reads no canonical unit.
struct InputReading {
    enum class Path { Number, Choice, Coerced, Unsupported };
    Path path = Path::Unsupported;
    std::optional<QuantityKind> kind;          // a number's quantity kind; none for a plain number
    std::optional<Unit> unit;                  // the kind's canonical unit, read; none when it does not read
    bool unit_fits = false;                    // `unit` is read and has the kind's dimensions
    std::vector<std::string> lowered_choices;  // each choice as text::to_lower gives it
    bool whole = false;                        // kind "integer": the number must be whole
};

// The declared type of an input, read when the pack is loaded. A type this
// build does not know is Unknown; its text is kept for the messages that name it.
enum class InputType : std::uint8_t { Number, Integer, Boolean, Choice, Vector, Matrix, Edges, Text, Unknown };

// The type a declared text names: an empty text is a number.
InputType input_type_of(std::string_view declared);

struct InputSpec {
    std::string symbol;    // the name requests and the dispatcher use
    std::string kind;      // a key of Engine::kinds, or "number"
    InputType type = InputType::Number;
    std::string type_name; // "number", "integer", "boolean", "choice", "vector", "matrix", "edges", "text"
    std::string meaning;
    bool required = true;
    std::vector<std::string> choices;
    std::optional<InputBound> min;
    std::optional<InputBound> max;
    std::optional<std::uint64_t> min_length;
    std::optional<std::uint64_t> max_length;
    InputReading reading;  // settled when the pack is loaded
};

struct OutputSpec {
    std::string symbol;
    std::string kind;      // a quantity kind, or "number", "text", "boolean"
    std::string meaning;
    std::optional<ExprNode> expr;
    std::string unit;  // its kind's canonical unit, settled when the pack is loaded
    // A count (a whole number reached by counting, never by rounding): its
    // 0 is exact, never a value lost below the doubles.
    bool whole = false;
};

// How a condition's difference compares with zero. A comparison the build
// does not know never holds.
enum class ConditionOp : std::uint8_t { Greater, Less, GreaterOrEqual, LessOrEqual, NotEqual, Unknown };

ConditionOp condition_op_of(std::string_view text);

struct Condition {
    std::string text;
    ExprNode diff;
    ConditionOp op = ConditionOp::Unknown;
};

struct Equation {
    ExprNode lhs;
    ExprNode rhs;
};

// What the model's dispatcher hands back for a successful run: the outputs in
// the procedure's order and the self-check's residual (NaN when it failed).
struct ProcOutput {
    std::vector<std::pair<std::string, Json>> outputs;
    double residual = 0.0;
};

// The dispatcher's answer: nothing (unknown key, missing input, or a failure
// that is not the user's), a user-facing refusal, or the outputs.
struct NativeNothing {
    friend bool operator==(const NativeNothing&, const NativeNothing&) = default;
};
struct NativeError {
    std::string message;   // lower-case clause, no final stop
    // The inputs are sound but double precision cannot resolve the answer:
    // out of this calculator's scope rather than the user's mistake.
    bool unreliable = false;
};
using NativeResult = std::variant<NativeNothing, NativeError, ProcOutput>;

// The arguments of one run by input name, each name once, in the order the
// run first set it (a name set again keeps its place). A run holds a handful,
// so a scan beats hashing, and iteration follows the request.
class InputMap {
public:
    using value_type = std::pair<std::string, CoercedArg>;
    using const_iterator = std::vector<value_type>::const_iterator;

    void reserve(std::size_t n) { entries_.reserve(n); }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    const_iterator find(std::string_view name) const {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (same_name(it->first, name)) return it;
        return entries_.end();
    }
    bool contains(std::string_view name) const { return find(name) != end(); }
    // The argument of a name that is set.
    const CoercedArg& at(std::string_view name) const {
        const auto it = find(name);
        VO_ASSERT(it != end(), "an argument looked up by at() is set");
        return it->second;
    }

    // Sets the argument of name, in its old place when it has one.
    void insert_or_assign(std::string_view name, CoercedArg arg) {
        for (value_type& e : entries_)
            if (same_name(e.first, name)) {
                e.second = std::move(arg);
                return;
            }
        entries_.emplace_back(std::string(name), std::move(arg));
    }
    // Adds the argument of a name the caller knows is not set yet.
    void append(std::string_view name, CoercedArg arg) { entries_.emplace_back(std::string(name), std::move(arg)); }
    // Adds the argument of name unless it is set already; true when added.
    bool emplace(std::string_view name, CoercedArg arg) {
        if (contains(name)) return false;
        entries_.emplace_back(std::string(name), std::move(arg));
        return true;
    }

    friend bool operator==(const InputMap&, const InputMap&) = default;

private:
    // Names are short: a byte loop beats a call to memcmp.
    static bool same_name(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    std::vector<value_type> entries_;
};

// A capability's procedure as the model binds it: runs on one run's arguments.
// Empty for a capability the model has no procedure for.
using NativeProcedure = std::function<NativeResult(const InputMap& args)>;

// What a model binds each capability key to, once, when its pack is loaded.
using NativeBinder = std::function<NativeProcedure(std::string_view key)>;

// One procedure capability of the pack.
// A capability's texts every one of its answers carries, made once and shared by the
// answers, which may outlive the engine.
struct AnswerTexts {
    std::string phrase;
    std::vector<std::string> assumptions;
    std::string name;
    std::string equation;
    // The four as the response text writes them, each key led by its comma; made with the
    // rest by answer_texts_of.
    std::string json;
};

struct Capability {
    std::string key;
    std::string name;
    std::string topic;
    std::string method;
    std::string primary;   // symbol of the output reported as the answer
    std::vector<InputSpec> inputs;
    std::vector<OutputSpec> outputs;
    std::vector<Condition> conditions;
    std::vector<Equation> equations;
    std::vector<std::string> assumptions;
    std::string structured_example;
    std::vector<std::string> keywords;
    std::vector<std::string> templates;
    std::vector<std::string> questions;
    bool native = false;   // computed by the model's procedure
    // The procedure bound to this key by bind_procedures; empty until then.
    NativeProcedure procedure;
    // Settled when the pack is loaded.
    std::shared_ptr<const AnswerTexts> answer_texts;
};

// A role word ("plain", "initial", "gravity", ...) of a relation symbol or a
// label, interned when the pack is loaded so that roles compare as numbers;
// Engine::role_name gives the word back. Plain is the role the pack gives none.
enum class Role : std::uint16_t { Plain = 0 };

// The sign a relation symbol's value must have. Any other text in the pack
// accepts every value.
enum class SignRequirement : std::uint8_t { Any, Nonnegative, Positive };

// "nonnegative", "positive" or "any".
std::string_view sign_name(SignRequirement sign);

struct Label {
    std::string kind;
    Role role = Role::Plain;
};

struct SymbolDefault {
    double value = 0.0;
    std::string unit;
    std::optional<std::string> assumption;
    std::vector<std::string> unless;
};

struct RelationSymbol {
    std::string name;
    std::string kind;
    Role role = Role::Plain;
    SignRequirement sign = SignRequirement::Any;
    std::string desc;
    std::optional<SymbolDefault> default_value;  // the pack's "default"
};

struct RelationForm {
    ExprNode form;
    std::optional<ExprNode> alt;
    std::vector<ExprNode> variants;
    std::vector<ExprNode> terms;
    std::vector<ExprNode> bounded_terms;
};

// One formula capability: a record of its own, solved by relation solving.
struct Relation {
    std::string key;
    std::string name;
    std::string equation;
    std::string lhs;
    std::vector<RelationSymbol> symbols;  // in the order of the pack's "order"
    std::unordered_map<std::string, std::vector<RelationForm>> forms;
    std::vector<std::string> assumptions;
    std::vector<std::string> requires_;   // the pack's "requires" (a keyword in C++)
    std::vector<std::string> excludes;
    bool dimensions_consistent = false;
    std::vector<ExprNode> residual_terms;
    std::vector<ExprNode> residual_bounded;
    std::string family;
    std::vector<std::string> examples;
};

// Hashes a key given as any string type, so that a lookup by a string_view makes no copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The loaded model. Built only by load_pack, which settles everything a
// request would otherwise look up; read-only once published.
struct Engine {
    Engine(Engine&&) = default;
    Engine& operator=(Engine&&) = default;
    Engine(const Engine&) = default;
    Engine& operator=(const Engine&) = default;

    std::string model;
    std::string distribution;
    std::string version;
    std::vector<Relation> relations;
    std::vector<Capability> procedures;
    // Each key's place in procedures (its first).
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> procedure_at;
    std::vector<Json> forms;
    Json terms;
    std::unordered_map<std::string, QuantityKind, TextHash, std::equal_to<>> kinds;
    std::unordered_map<std::string, Label> labels;
    // The role words by their Role; the first is "plain".
    std::vector<std::string> roles{"plain"};

    const std::string& role_name(Role role) const { return roles[static_cast<std::size_t>(role)]; }

private:
    Engine() = default;
    friend std::expected<Engine, std::string> load_pack(std::string_view text);
};

}  // namespace vo
