#pragma once
// Typed math text to an expression: normaliser, tokenizer, parser and the
// builder that turns the parse tree into a canonical Expr.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vo/pysym.h"

namespace vo {

// An Expr, or the message that says why the text cannot be read.
std::expected<ExprRef, std::string> parse_math_text(std::string_view text);

// ---- stages

// Plain expression syntax with explicit operators, or
// "the expression is missing or too long".
std::expected<std::string, std::string> normalise_math_text(std::string_view text);
// Every match of a fixed pattern replaced by a template; the text unchanged
// when the substitution fails.
std::string regex_sub_fixed(std::string_view pattern, std::string_view replacement, std::string_view text);

struct MathToken {
    enum class Kind : std::uint8_t { NumberLit, Ident, StringLit, Op, End };
    Kind kind = Kind::End;
    std::string text;  // NumberLit, Ident, Op
    friend bool operator==(const MathToken&, const MathToken&) = default;
};
// Nothing when the text is not a token sequence; always ends with End.
std::optional<std::vector<MathToken>> tokenize_math_text(std::string_view text);

struct ImaginaryMarker {
    friend bool operator==(ImaginaryMarker, ImaginaryMarker) = default;
};
using NumberValue = std::variant<BigInt, double, ImaginaryMarker>;
std::optional<NumberValue> read_number_literal(std::string_view text);
std::optional<std::string> strip_number_underscores(std::string_view text);

// A parse tree node; only what the builder can use keeps its shape, every
// other construct is an Unsupported node that keeps its size.
struct MathParse {
    enum class Kind : std::uint8_t { Integer, Float, Constant, Name, Infix, Unary, Call, Unsupported };
    Kind kind = Kind::Constant;
    BigInt integer;                                 // Integer
    double number = 0.0;                            // Float
    std::string name;                               // Name, Call
    char op = 0;                                    // Infix (+ - * / ^), Unary (+ -)
    std::vector<std::unique_ptr<MathParse>> args;   // Infix: left, right; Unary: operand; Call: positional
    std::uint64_t size = 0;                         // Call: keyword size; Unsupported: its size
};
using MathParseRef = std::unique_ptr<MathParse>;
std::uint64_t parse_size(const MathParse& node);
// Nothing when the tokens are not a well-formed expression.
std::optional<MathParseRef> parse_math_tokens(const std::vector<MathToken>& tokens);

std::expected<ExprRef, std::string> math_parse_to_expr(const MathParse& node, std::string_view text);
std::optional<double> exponent_magnitude(const Expr& e);
bool expr_has_undefined(const Expr& e);

}  // namespace vo
