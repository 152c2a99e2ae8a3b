#pragma once
// A result taken in MPFR at rising precision: a step runs at each precision
// of a schedule until it says its result is settled. Past the schedule's
// last precision, or past the work its caller allows, it gives up, and the
// give-up is a refusal in words.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <mpfr.h>

#include "procedures/wrapper.h"

namespace ee {

// The precisions tried, in bits: the first, then each the one before times
// `growth`, up to `last`.
struct Precisions {
    mpfr_prec_t first = 128;
    mpfr_prec_t growth = 4;
    mpfr_prec_t last = 8192;
};

// The precisions of a result whose every digit is decided by a bound on its
// own rounding, so that any precision that settles it gives the same answer.
inline constexpr Precisions kRisingPrecisions{};

// Every precision is within the work a caller allows.
struct AnyWork {
    bool operator()(mpfr_prec_t) const { return true; }
};

// The first settled result of step(bits), which gives an optional, over the
// precisions; none when no precision settles it or when affordable(bits)
// says that the work at the next precision would pass the caller's bound.
// The caller turns none into its own refusal.
template <class Step, class Affordable = AnyWork>
std::invoke_result_t<Step&, mpfr_prec_t> at_rising_precision(const Precisions& precisions, Step&& step,
                                                               Affordable&& affordable = {}) {
    for (mpfr_prec_t bits = precisions.first; bits <= precisions.last; bits *= precisions.growth) {
        if (!affordable(bits)) return std::nullopt;
        if (auto settled = step(bits)) return settled;
    }
    return std::nullopt;
}

// The same, with the caller's sentence as the refusal where it gives up:
// sound inputs whose answer no precision within reach resolves.
template <class Step>
auto settled_at_rising_precision(const Precisions& precisions, Step&& step, std::string refusal) {
    auto settled = at_rising_precision(precisions, std::forward<Step>(step));
    if (!settled) refuse_unreliable(std::move(refusal));
    return std::move(*settled);
}

}  // namespace ee
