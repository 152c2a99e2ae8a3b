#pragma once
// A 320-bit MPFR float that frees itself, for tests that check doubles
// against a value computed with far more bits than they have.
#include <mpfr.h>

namespace vo::testing {

class Big {
public:
    Big() { mpfr_init2(v_, 320); }
    explicit Big(double d) : Big() { mpfr_set_d(v_, d, MPFR_RNDN); }
    Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
    Big& operator=(const Big& o) {
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~Big() { mpfr_clear(v_); }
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

}  // namespace vo::testing
