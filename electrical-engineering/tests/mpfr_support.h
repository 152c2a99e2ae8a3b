#pragma once
// What the tests that judge answers against MPFR share: a number of a given
// precision that frees itself, and a tally of cases judged.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mpfr.h>

namespace ee::proc_test {

class WideFloat {
public:
    explicit WideFloat(mpfr_prec_t bits) { mpfr_init2(x_, bits); }
    WideFloat(const WideFloat&) = delete;
    WideFloat& operator=(const WideFloat&) = delete;
    ~WideFloat() { mpfr_clear(x_); }
    mpfr_ptr get() { return x_; }
    double nearest() const { return mpfr_get_d(x_, MPFR_RNDN); }

private:
    mpfr_t x_;
};

// Empty when `got` lies within 1e-9 of its own exact value (an exact 0 only
// as 0), else the output's name, the value and the exact one.
inline std::string own_digits_miss(const char* name, double got, double exact) {
    if (got == exact) return "";
    if (exact != 0.0 && std::fabs(got - exact) <= 1e-9 * std::fabs(exact)) return "";
    return fmt::format("{} {} for {} ", name, got, exact);
}

// Counts the answers judged, and reports the first few wrong ones.
struct Tally {
    int cases = 0;
    int wrong = 0;
    void add(const std::string& what, const std::string& why) {
        ++cases;
        if (why.empty()) return;
        if (++wrong <= 12) ADD_FAILURE() << what << ": " << why;
    }
};

}  // namespace ee::proc_test
