#pragma once
// Under the sanitizers every case of a test costs about ten times as much,
// and what they look for (a read past an end, a leak, undefined behaviour)
// is met by each kind of case rather than by the number of them: there a
// wide sweep runs one case in kSanitizedStride, a prime so that no period of
// the sweep's own tables keeps a kind out, and the release suite runs every
// case. A sweep's cases are counted from 0, so its first case always runs.
#include <cstddef>
#include <vector>

namespace sweep {

#if defined(TEMBRO_SANITIZED)
inline constexpr std::size_t kSanitizedStride = 7;
#else
inline constexpr std::size_t kSanitizedStride = 1;
#endif

// Whether the sweep's n-th case runs in this build.
constexpr bool taken(std::size_t n) { return n % kSanitizedStride == 0; }

// The cases of `all` that run in this build, in their order.
template <class T>
std::vector<T> sampled(const std::vector<T>& all) {
    std::vector<T> out;
    for (std::size_t n = 0; n < all.size(); ++n)
        if (taken(n)) out.push_back(all[n]);
    return out;
}

}  // namespace sweep
