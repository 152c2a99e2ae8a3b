#pragma once
// Internal: the small readers and comparisons that documented questions and
// value binding share: the unit after a number, number lists, and whether two
// values agree. Nothing here fails loudly: no result, or false.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search_words.h"
#include "vo/json.h"
#include "vo/response.h"
#include "vo/units.h"

namespace vo::ask {

struct UnitReading {
    std::string text;    // the raw texts of the unit's tokens, glued
    std::size_t tokens;  // 1 to 7
    Unit unit;
};

inline constexpr std::size_t kMaxUnitTokens = 7;
inline constexpr std::size_t kMaxListElements = 2000;

// The longest glued run of tokens after tokens[k] that parses as a unit.
std::optional<UnitReading> read_unit_after(const std::vector<QuestionToken>& tokens, std::size_t k);

// A unit of the same dimensions written right after `first`, the unit after
// tokens[k] ("56 Ω kohm", "9.5 mV V"): it is then open which of the two the
// number is in.
std::optional<UnitReading> second_unit_after(const std::vector<QuestionToken>& tokens, std::size_t k,
                                             const UnitReading& first);

// The doubt that names what leaves an unread number unread: "'±0.4' is
// written with '±' (U+00B1), which this reader does not read".
std::string unread_number_doubt(const QuestionToken& token);

// Whether token k, right after a number, makes it a percentage: "%" or the word "percent".
bool is_percent_after(const std::vector<QuestionToken>& tokens, std::size_t k);

// A number token typed in `unit`, in SI before the offset, read as the compute
// entry reads it: the decimal as typed is shifted by the unit's power of ten
// and rounded once, so "200 uA/V^2" is the double nearest 0.0002.
double typed_in_si(const QuestionToken& number, const Unit& unit);
// A number token typed as a percentage, as the fraction read the same way.
double typed_percent(const QuestionToken& number);

// "/", "+", "*" or "|".
bool is_operator_sign(const QuestionToken& token);

// Per token: 1 when it belongs to a unit, after a number or as a sign glued
// between two words that together read as a unit ("rad/s", "N*m").
std::vector<std::uint8_t> unit_tokens(const std::vector<QuestionToken>& tokens);

// The number at token t with its unit as written ("40 ohm"), for a doubt to quote.
std::string written_value(const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& in_unit,
                          std::size_t t);

// A sign the number reading did not take, tokens [first, last] ("(−)" is
// three), and the number it stands beside: before it, across brackets ("R1 -
// 10 kohm", "- (12 V)", "(−) 0.25 V"), or else after it, across its unit and
// closing brackets ("500 − and"). A sign glued between a number and a word
// joins them ("12-bit"), a plus right before a number adds it ("3 + 4j"),
// and a dash before a statement parts it from the one before ("- R2 = 2 kohm").
struct SignBeside {
    std::size_t first;
    std::size_t last;
    std::size_t value;
    bool before;
};
std::optional<SignBeside> value_beside_sign(const std::vector<QuestionToken>& tokens,
                                            const std::vector<std::uint8_t>& in_unit, std::size_t s);

// "[1, 2]", "(1, 2)" or a lenient "[.5, +3,]": a JSON array of numbers and
// nested arrays; none for anything else (a bare number is no list).
std::optional<Json> read_number_list(std::string_view text);

// Numbers within 1e-9 relative, arrays element by element; nothing else agrees.
bool numbers_agree(const Json& a, const Json& b);

bool same_dimension(const Unit& a, const Unit& b);
bool is_dimensionless(const Unit& u);

Json input_value_to_json(const InputValue& value);

// Same-length token lists: numbers within 1e-9 relative, else raw bytes equal.
bool tokens_agree(const std::vector<QuestionToken>& a, const std::vector<QuestionToken>& b);

// Documented value against a read one, within 1e-6 relative; symmetric.
// In SI mode both are {"si": number} objects.
bool values_agree(const Json& a, const Json& b, bool si_mode);

// A JSON number's text as a finite double, or none.
std::optional<double> finite_number(const Json& value);

// Relative agreement with a floor, both values finite.
bool close_enough(double a, double b, double tolerance);

}  // namespace vo::ask
