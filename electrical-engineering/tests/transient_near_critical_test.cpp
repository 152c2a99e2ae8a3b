// The series RLC step response near critical damping: the regime is the
// exact sign of R^2 C - 4 L for the decimals typed, and vC and i keep their
// own digits on either side of it, against MPFR on those decimals.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee {
namespace {

constexpr mpfr_prec_t kNearCriticalBits = 512;

// An mpfr_t at kNearCriticalBits set from a fraction.
struct NearCriticalBig {
    mpfr_t x;
    NearCriticalBig() { mpfr_init2(x, kNearCriticalBits); }
    explicit NearCriticalBig(const mpq_class& q) : NearCriticalBig() { mpfr_set_q(x, q.get_mpq_t(), MPFR_RNDN); }
    NearCriticalBig(const NearCriticalBig&) = delete;
    NearCriticalBig& operator=(const NearCriticalBig&) = delete;
    ~NearCriticalBig() { mpfr_clear(x); }
};

struct NearCriticalExact {
    const char* regime;
    double vC, i;
};

// vC and i of the typed circuit from rest after a step V: with q = (R^2 C -
// 4 L) / (4 L^2 C) and alpha = R / (2 L), e^(-alpha t) times cos and sin of
// sqrt(-q) t (q < 0), cosh and sinh of sqrt(q) t (q > 0), or 1 and t (q = 0).
NearCriticalExact near_critical_exact(const mpq_class& R, const mpq_class& L, const mpq_class& C,
                                      const mpq_class& V, const mpq_class& t) {
    const mpq_class gap = R * R * C - 4 * L;
    const mpq_class q = gap / (4 * L * L * C);
    NearCriticalBig alpha(R / (2 * L)), time(t), decay, rate, wave, slope, tmp, vC, i;
    mpfr_mul(decay.x, alpha.x, time.x, MPFR_RNDN);
    mpfr_neg(decay.x, decay.x, MPFR_RNDN);
    mpfr_exp(decay.x, decay.x, MPFR_RNDN);
    const int sign = sgn(gap);
    if (sign == 0) {
        mpfr_set_ui(wave.x, 1, MPFR_RNDN);
        mpfr_set(slope.x, time.x, MPFR_RNDN);  // sin(w t) / w as w goes to 0
    } else {
        NearCriticalBig size(sign < 0 ? mpq_class(-q) : q);
        mpfr_sqrt(rate.x, size.x, MPFR_RNDN);
        mpfr_mul(tmp.x, rate.x, time.x, MPFR_RNDN);
        if (sign < 0)
            mpfr_sin_cos(slope.x, wave.x, tmp.x, MPFR_RNDN);
        else
            mpfr_sinh_cosh(slope.x, wave.x, tmp.x, MPFR_RNDN);
        mpfr_div(slope.x, slope.x, rate.x, MPFR_RNDN);
    }
    // vC = V (1 - decay (wave + alpha slope)), i = V / L decay slope.
    mpfr_mul(tmp.x, alpha.x, slope.x, MPFR_RNDN);
    mpfr_add(tmp.x, tmp.x, wave.x, MPFR_RNDN);
    mpfr_mul(tmp.x, tmp.x, decay.x, MPFR_RNDN);
    mpfr_ui_sub(tmp.x, 1, tmp.x, MPFR_RNDN);
    NearCriticalBig volts(V), henries(L);
    mpfr_mul(vC.x, tmp.x, volts.x, MPFR_RNDN);
    mpfr_mul(i.x, decay.x, slope.x, MPFR_RNDN);
    mpfr_mul(i.x, i.x, volts.x, MPFR_RNDN);
    mpfr_div(i.x, i.x, henries.x, MPFR_RNDN);
    const char* regime = sign < 0 ? "underdamped" : sign > 0 ? "overdamped" : "critically damped";
    return {regime, mpfr_get_d(vC.x, MPFR_RNDN), mpfr_get_d(i.x, MPFR_RNDN)};
}

double near_critical_number(const vo::Response& r, const char* name) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == name && v.value.is_number()) return std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
    return std::nan("");
}

std::string near_critical_text(const vo::Response& r) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == "response" && v.value.is_string()) return v.value.as_string();
    return {};
}

// Circuits whose resistance is typed 1e-6 to 1e-12 of itself on either side
// of critical (and exactly critical where L / C is a square), at times from
// just after the early series to many time constants: the label is the
// exact regime, and vC and i are within 1e-9 of their exact values.
TEST(SeriesRlcNearCritical, LabelAndValuesFollowTheTypedCircuit) {
    struct Circuit {
        const char* L;
        const char* C;
        const char* critical;  // 2 sqrt(L / C), to 17 digits
    };
    const Circuit circuits[] = {{"1", "1e-6", "2000"},
                                {"0.25", "1e-4", "100"},
                                {"0.1", "1e-4", "63.245553203367586"},
                                {"4.7e-3", "2.2e-9", "2923.4906492539385"},
                                {"33", "0.0015", "296.64793948382652"}};
    constexpr const char* kRequest =
        R"({{"key": "series_rlc_step", "inputs": {{"R": "{}", "L": "{}", "C": "{}", "V": "12", "t": "{}"}}}})";
    std::vector<std::string> requests;
    // The resistances once labelled by the doubles' zeta within 1e-9 of 1.
    for (const char* R : {"63.245553203367585", "63.24555323499037", "63.24555332985869", "63.245553076876476"})
        requests.push_back(fmt::format(kRequest, R, "0.1", "1e-4", "0.005"));
    requests.push_back(fmt::format(kRequest, "1999.999998", "1", "1e-6", "0.001"));
    for (const Circuit& c : circuits) {
        const double Rc = std::strtod(c.critical, nullptr);
        const double w0 = 1.0 / std::sqrt(std::strtod(c.L, nullptr) * std::strtod(c.C, nullptr));
        for (const double off : {0.0, 1e-6, -1e-6, 1e-8, -1e-8, 1e-9, -1e-9, 1e-10, -1e-10, 1e-11, -1e-11, 1e-12,
                                 -1e-12, 3e-14, -3e-14})
            for (const double phase : {1.5, 2.0, 5.0, 20.0})
                requests.push_back(
                    fmt::format(kRequest, Rc * (1.0 + off), c.L, c.C, fmt::format("{:.6g}", phase / w0)));
    }
    proc_test::Tally tally;
    for (const std::string& request : requests) {
        const vo::Response r = proc_test::compute_request(request);
        const auto typed = [&](const char* name) {
            for (const auto& [n, x] : r.si)
                if (n == name) return proc_test::shortest_fraction(x);
            return mpq_class(-1);
        };
        const NearCriticalExact want = near_critical_exact(typed("R"), typed("L"), typed("C"), typed("V"), typed("t"));
        const double vC = near_critical_number(r, "vC");
        const double i = near_critical_number(r, "i");
        std::string why;
        if (r.outcome != "SOLVED")
            why = r.outcome + " " + r.message;
        else if (near_critical_text(r) != want.regime)
            why = near_critical_text(r) + ", exactly " + want.regime;
        else if (!(std::fabs(vC - want.vC) <= 1e-9 * std::fabs(want.vC)))
            why = fmt::format("vC {}, exactly {}", vC, want.vC);
        else if (!(std::fabs(i - want.i) <= 1e-9 * std::fabs(want.i)))
            why = fmt::format("i {}, exactly {}", i, want.i);
        tally.add(request, why);
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee
