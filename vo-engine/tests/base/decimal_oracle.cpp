/*
 * Matches the whole text against fixed patterns before strtod_l sees it, so forms strtod alone
 * would take, such as "0x10" or " 1", give nullopt.
 */
#include "decimal_oracle.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <regex>
#include <string>

namespace vo::text {

std::optional<double> decimal_literal_by_strtod(std::string_view s) {
    static const std::regex literal("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    static const std::regex infinity("[+-]?(inf|infinity)", std::regex::icase);
    static const std::regex not_a_number("[+-]?nan", std::regex::icase);
    // strtod_l needs a terminating NUL, which a string_view need not have.
    const std::string text(s);
    if (std::regex_match(text, not_a_number)) return std::numeric_limits<double>::quiet_NaN();
    if (std::regex_match(text, infinity)) return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    if (!std::regex_match(text, literal)) return std::nullopt;
    // Under a comma-decimal locale, "1.5" would stop at 1.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Overflow is still a value: "1e400" gives HUGE_VAL.
    return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace vo::text
