#pragma once
// What the tests that judge answers against MPFR share: a number of a given
// precision that frees itself, and a tally of cases judged.
#include <string>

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
