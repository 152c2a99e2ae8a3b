#pragma once
// An MPFR number with the value semantics and operators that the inclusion
// discs' template computes with, each result rounded to nearest at the
// precision of the `Precision` scope it is made in. Its exponent is kept
// apart and reaches far past any float type's, so that a result never
// leaves its range however far the numbers it combines lie from 1.
#include <cfenv>

#include <mpfr.h>

namespace ee::control {

class Big {
public:
    class Precision {
    public:
        explicit Precision(mpfr_prec_t bits) : saved_(bits_) { bits_ = bits; }
        ~Precision() { bits_ = saved_; }
        Precision(const Precision&) = delete;
        Precision& operator=(const Precision&) = delete;

    private:
        mpfr_prec_t saved_;
    };

    // A double, exactly. MPFR's conversion may raise the hardware's
    // overflow flag as it scales a large one, which the runtime reads as its
    // own: the flags are left as they were.
    explicit Big(double x) : Big() {
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        mpfr_set_d(x_, x, kNear);
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    }
    // A decimal, rounded once.
    explicit Big(const char* decimal) : Big() { mpfr_set_str(x_, decimal, 10, kNear); }
    explicit Big(mpfr_srcptr x) : Big() { mpfr_set(x_, x, kNear); }
    // A copy keeps the digits it copies, wherever it is made.
    Big(const Big& other) {
        mpfr_init2(x_, mpfr_get_prec(other.x_));
        mpfr_set(x_, other.x_, kNear);
    }
    Big(Big&& other) noexcept : Big() { mpfr_swap(x_, other.x_); }
    Big& operator=(const Big& other) {
        mpfr_set(x_, other.x_, kNear);
        return *this;
    }
    Big& operator=(Big&& other) noexcept {
        mpfr_swap(x_, other.x_);
        return *this;
    }
    ~Big() { mpfr_clear(x_); }

    mpfr_srcptr get() const { return x_; }

    friend Big operator+(const Big& a, const Big& b) { return apply(mpfr_add, a, b); }
    friend Big operator-(const Big& a, const Big& b) { return apply(mpfr_sub, a, b); }
    friend Big operator*(const Big& a, const Big& b) { return apply(mpfr_mul, a, b); }
    friend Big operator/(const Big& a, const Big& b) { return apply(mpfr_div, a, b); }
    friend Big operator-(const Big& a) { return apply_one(mpfr_neg, a); }
    friend bool operator<=(const Big& a, const Big& b) { return mpfr_lessequal_p(a.x_, b.x_); }
    friend bool operator>(const Big& a, const Big& b) { return mpfr_greater_p(a.x_, b.x_); }
    friend Big fabs(const Big& a) { return apply_one(mpfr_abs, a); }
    friend Big sqrt(const Big& a) { return apply_one(mpfr_sqrt, a); }
    friend bool is_finite(const Big& a) { return mpfr_number_p(a.x_); }

private:
    static constexpr mpfr_rnd_t kNear = MPFR_RNDN;

    Big() { mpfr_init2(x_, bits_); }

    template <class Operation>
    static Big apply(Operation operation, const Big& a, const Big& b) {
        Big out;
        operation(out.x_, a.x_, b.x_, kNear);
        return out;
    }
    template <class Operation>
    static Big apply_one(Operation operation, const Big& a) {
        Big out;
        operation(out.x_, a.x_, kNear);
        return out;
    }

    // The precision where no scope sets one.
    static inline thread_local mpfr_prec_t bits_ = 128;
    mpfr_t x_;
};

}  // namespace ee::control
