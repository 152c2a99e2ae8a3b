#pragma once
// Internal to the readers of numbers: the one scan of where a number written
// in digits starts and ends, over any text whose characters compare with
// ASCII (UTF-8 bytes, or a question's decoded characters).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vo/text.h"
#include "vo/typed_number.h"

namespace vo::text {

// What a scan takes beyond a decimal literal: a typed number's sign may be any
// minus sign, also in its exponent, and "_" may stand between two digits; a
// grouped number's whole part may be written in thousands after commas. In
// prose a point with no digit after it ends the sentence, not the number.
enum class NumberForm { Literal, Typed, Grouped, Prose };

// A decimal literal's parts as one scan finds them: an optional sign, digits with
// an optional fraction (or a fraction alone), and an exponent taken only where
// digits follow its 'e'.
struct DecimalScan {
    bool negative = false;
    bool whole = true;         // written without a point or an exponent
    std::uint64_t digits = 0;  // the first 19, exact
    std::size_t count = 0;     // all digits, none when there is no literal
    std::size_t frac_digits = 0;
    long exponent = 0;
    std::size_t mantissa_begin = 0;  // the first digit or point, after the sign
    std::size_t mantissa_end = 0;    // where the digits end and an exponent may start
    std::size_t end = 0;

    // The digits scanned from s, points, underscores and group commas left out.
    std::string digit_text(std::string_view s) const;
    // The literal scanned from s, times 10^shift, rounded once: the digits
    // with the shifted exponent are one decimal, whatever unit they stood in.
    double value(std::string_view s, long shift) const;
};

namespace scan_detail {

// A digit of any character type: a wider character is never narrowed onto one.
template <class C>
constexpr bool is_digit(C c) {
    return c >= C('0') && c <= C('9');
}

// The length of the sign at s[k] (0 for none), setting `negative` for a minus.
template <NumberForm form, class Text>
[[gnu::always_inline]] inline std::size_t sign_length(const Text& s, std::size_t k, bool& negative) {
    if (k >= s.size()) return 0;
    if (s[k] == '+' || s[k] == '-') {
        negative = s[k] == '-';
        return 1;
    }
    if constexpr (form == NumberForm::Literal || form == NumberForm::Prose) {
        return 0;
    } else {
        if (static_cast<unsigned char>(s[k]) < 0x80) return 0;
        std::size_t next = k;
        if (!is_minus_sign(next_scalar(s, next))) return 0;
        negative = true;
        return next - k;
    }
}

// The thousands groups from k, after a first group of one to three digits
// that does not start with 0 ("1,000", "12,345"): each a comma and exactly
// three digits. Gives where they end; false when a comma stands anywhere
// else, as a comma is never dropped unread.
template <class Text>
bool take_groups(const Text& s, std::size_t first, std::size_t& k) {
    if (k >= s.size() || s[k] != ',') return true;
    const std::size_t lead = k - first;
    if (lead < 1 || lead > 3 || s[first] == '0') return false;
    for (std::size_t j = first; j < k; ++j)
        if (!is_digit(s[j])) return false;
    while (k < s.size() && s[k] == ',') {
        if (k + 3 >= s.size() || !is_digit(s[k + 1]) || !is_digit(s[k + 2]) || !is_digit(s[k + 3])) return false;
        k += 4;
    }
    return k >= s.size() || !(is_digit(s[k]) || s[k] == '_' || s[k] == ',');
}

}  // namespace scan_detail

// The number of the given form at s[k]; its count is 0 when none starts there.
// Inlined: every number an input gives is scanned on the way to its procedure.
template <NumberForm form, class Text>
[[gnu::always_inline]] inline DecimalScan scan_decimal(const Text& s, std::size_t k) {
    using scan_detail::is_digit;
    constexpr bool underscores = form == NumberForm::Typed || form == NumberForm::Grouped;
    DecimalScan d;
    k += scan_detail::sign_length<form>(s, k, d.negative);
    d.mantissa_begin = k;
    std::size_t counted = 0;
    const auto take_digits = [&](bool keep) {
        const std::size_t from = k;
        std::size_t taken = 0;
        for (; k < s.size(); ++k) {
            if (underscores && s[k] == '_' && k > from && k + 1 < s.size() && is_digit(s[k + 1])) continue;
            if (!is_digit(s[k])) break;
            ++taken;
            if (keep && counted++ < 19) d.digits = d.digits * 10 + static_cast<unsigned>(s[k] - '0');
        }
        return taken;
    };
    const std::size_t whole_digits = take_digits(true);
    if constexpr (form == NumberForm::Grouped) {
        const std::size_t groups_from = k;
        if (!scan_detail::take_groups(s, d.mantissa_begin, k)) return DecimalScan{};
        for (std::size_t j = groups_from; j < k; ++j)
            if (is_digit(s[j]) && counted++ < 19) d.digits = d.digits * 10 + static_cast<unsigned>(s[j] - '0');
    }
    const bool digit_after_point = k + 1 < s.size() && is_digit(s[k + 1]);
    if (k < s.size() && s[k] == '.' && (digit_after_point || (form != NumberForm::Prose && whole_digits > 0))) {
        ++k;
        d.whole = false;
        d.frac_digits = take_digits(true);
    }
    d.count = counted;
    d.mantissa_end = k;
    if (d.count > 0 && k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        std::size_t e = k + 1;
        bool exponent_negative = false;
        e += scan_detail::sign_length<form>(s, e, exponent_negative);
        if (e < s.size() && is_digit(s[e])) {
            const std::size_t from = e;
            k = e;
            take_digits(false);
            for (e = from; e < k; ++e)
                if (is_digit(s[e]) && d.exponent < 100000) d.exponent = d.exponent * 10 + static_cast<long>(s[e] - '0');
            if (exponent_negative) d.exponent = -d.exponent;
            d.whole = false;
        }
    }
    d.end = k;
    return d;
}

}  // namespace vo::text
