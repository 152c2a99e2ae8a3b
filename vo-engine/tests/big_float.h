#pragma once
// An MPFR float of `Bits` bits that frees itself, for tests that check
// doubles against a value computed with far more bits than they have.
#include <mpfr.h>

namespace vo::testing {

template <mpfr_prec_t Bits>
class BigOf {
    using Big = BigOf;

public:
    BigOf() { mpfr_init2(v_, Bits); }
    explicit BigOf(double d) : BigOf() { mpfr_set_d(v_, d, MPFR_RNDN); }
    BigOf(const BigOf& o) : BigOf() { mpfr_set(v_, o.v_, MPFR_RNDN); }
    Big& operator=(const Big& o) {
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~BigOf() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }
    double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }

    friend Big operator+(const Big& a, const Big& b) { return a.apply(b, mpfr_add); }
    friend Big operator-(const Big& a, const Big& b) { return a.apply(b, mpfr_sub); }
    friend Big operator*(const Big& a, const Big& b) { return a.apply(b, mpfr_mul); }
    friend Big operator/(const Big& a, const Big& b) { return a.apply(b, mpfr_div); }
    Big operator-() const { return Big(0.0) - *this; }
    // The value of a one-argument MPFR function, such as mpfr_exp, here.
    Big map(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) const {
        Big r;
        f(r.v_, v_, MPFR_RNDN);
        return r;
    }

private:
    Big apply(const Big& b, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) const {
        Big r;
        f(r.v_, v_, b.v_, MPFR_RNDN);
        return r;
    }
    mpfr_t v_;
};

using Big = BigOf<320>;

}  // namespace vo::testing
