#pragma once
// Arbitrary-precision binary floats (MPFR). No operation of the runtime makes
// one; an operand that is an Mpf makes + - * / ** compute at 117 bits and give
// a Float. The built-in model never meets an Mpf, but the procedures' language
// has the kind, so it stays with every rule that names it.
#include <memory>
#include <optional>
#include <string_view>

#include <mpfr.h>

#include "vo/pyvalue.h"

namespace vo {

inline constexpr mpfr_prec_t kMpfConvertBits = 64;
inline constexpr mpfr_prec_t kMpfArithBits = 117;

// An owned mpfr_t of a fixed precision.
class MpfValue {
public:
    explicit MpfValue(mpfr_prec_t bits) { mpfr_init2(v_, bits); }
    MpfValue(const MpfValue& o) {
        mpfr_init2(v_, mpfr_get_prec(o.v_));
        mpfr_set(v_, o.v_, MPFR_RNDN);
    }
    MpfValue& operator=(const MpfValue&) = delete;
    ~MpfValue() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }

private:
    mpfr_t v_;
};

// The thread's constants cache (pi, log 2 and the like, which MPFR builds on
// first use and keeps per thread). A decimal reading and a general power
// borrow it, one use at a time; a nested use, or a use while the thread is
// ending, is a defect. It is freed when its thread ends, so a worker thread
// that took a general power leaves nothing behind.
class MpfConstantsBorrow {
public:
    MpfConstantsBorrow();
    ~MpfConstantsBorrow();
    MpfConstantsBorrow(const MpfConstantsBorrow&) = delete;
    MpfConstantsBorrow& operator=(const MpfConstantsBorrow&) = delete;
};

// Nearest double; NaN, infinities and zero (as +0.0) pass through.
double mpf_to_f64(const MpfValue& m);
// A new Mpf Value.
Value new_mpf(MpfValue m);
// An Mpf Value of a double, exact.
Value mpf_from_double(double d);
// Bool, Int, Float exact; BigInt and Fraction rounded to 64 bits; Mpf itself.
std::optional<MpfValue> value_to_mpf(const Value& x);
// Signed decimal integer text rounded half to even at the given precision.
MpfValue mpf_from_decimal(std::string_view text, mpfr_prec_t bits);
// + - * / ** when an operand is an Mpf and neither is a Complex.
std::optional<PyResult> mpf_binop_hook(const Value& a, const Value& b, std::string_view op);

}  // namespace vo
