// The series RLC step response near critical damping: the regime is the
// exact sign of R^2 C - 4 L for the decimals typed, and vC and i keep their
// own digits on either side of it, against MPFR on those decimals. And the
// transients long after the step, where a decaying output passes below the
// doubles: it is named and left out, the outputs beside it kept.
#include <cfloat>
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

// Whether an output is left out of the answer, null and named in its message.
bool decayed_left_out(const vo::Response& r, const std::string& name) {
    for (const vo::OutputValue& v : r.values)
        if (v.name == name && v.value.is_null())
            return r.message.find(name + " is below the smallest normal double") != std::string::npos &&
                   r.message.find("it is not 0, and is not shown") != std::string::npos;
    return false;
}

// The value of a first-order step, V0 e^(-t/tau) toward 0, swept past the
// doubles at voltages of every size: within 1e-9 of itself while it is a
// normal double, and once it lies below them never a bare 0 but refused by
// its name, as the primary output, whatever else is asked.
TEST(TransientBelowDoubles, FirstOrderDecayIsNamedPastTheDoubles) {
    proc_test::Tally tally;
    for (const char* V0 : {"10", "-10", "1e10", "-3.3e150", "1e300"})
        for (double t = 0.7; t < 0.9; t += 0.002) {
            const std::string time = fmt::format("{:.4g}", t);
            const std::string request = fmt::format(
                R"({{"key": "first_order_transient", "inputs": {{"V0": "{} V", "Vf": "0 V", "tau": "1 ms", "t": "{} s"}})",
                V0, time);
            const vo::Response r = proc_test::compute_request(request + "}");
            const vo::Response asked = proc_test::compute_request(request + R"(, "target": "fraction_complete"})");
            NearCriticalBig v(proc_test::shortest_fraction(std::strtod(V0, nullptr))),
                exponent(-proc_test::shortest_fraction(std::strtod(time.c_str(), nullptr)) * 1000);
            mpfr_exp(exponent.x, exponent.x, MPFR_RNDN);
            mpfr_mul(v.x, v.x, exponent.x, MPFR_RNDN);
            const bool below = mpfr_cmpabs(v.x, NearCriticalBig(mpq_class(1, 4)).x) < 0 &&
                               std::fabs(mpfr_get_d(v.x, MPFR_RNDN)) < DBL_MIN;
            std::string why;
            if (below) {
                for (const vo::Response* each : {&r, &asked})
                    if (each->outcome != "OUT_OF_SCOPE" ||
                        each->message.find(": v is below the smallest normal double (about 2.2e-308 V)") ==
                            std::string::npos)
                        why = each->outcome + " " + each->message;
            } else {
                const double want = mpfr_get_d(v.x, MPFR_RNDN);
                const double got = near_critical_number(r, "v");
                if (r.outcome != "SOLVED" || !(std::fabs(got - want) <= 1e-9 * std::fabs(want)))
                    why = fmt::format("{} v {}, exactly {}", r.outcome, got, want);
            }
            tally.add(request, why);
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

// The series RLC step long after it, in each regime: the capacitor voltage
// stands at V while the current decays past the doubles; from there the
// current (and in mA) is left out and named, never a bare 0, and vC, alpha,
// omega0, zeta and the regime stand. Asked for, the current is refused by its
// name. Before that the current is within 1e-9 of itself.
TEST(TransientBelowDoubles, SeriesRlcCurrentIsLeftOutPastTheDoubles) {
    struct Circuit {
        const char* R;
        const char* L;
        const char* C;
    };
    proc_test::Tally tally;
    for (const Circuit& c : {Circuit{"10", "0.1", "1e-4"}, Circuit{"100", "0.1", "1e-4"}, Circuit{"2000", "1", "1e-6"}})
        for (double t = 10.0; t < 40.0; t += 0.25) {
            const std::string time = fmt::format("{:.4g}", t);
            const std::string request = fmt::format(
                R"({{"key": "series_rlc_step", "inputs": {{"R": "{} ohm", "L": "{} H", "C": "{} F", "V": "12 V", "t": "{} s"}})",
                c.R, c.L, c.C, time);
            const vo::Response r = proc_test::compute_request(request + "}");
            const auto typed = [](const char* text) { return proc_test::shortest_fraction(std::strtod(text, nullptr)); };
            const NearCriticalExact want =
                near_critical_exact(typed(c.R), typed(c.L), typed(c.C), mpq_class(12), typed(time.c_str()));
            std::string why;
            if (r.outcome != "SOLVED") {
                why = r.outcome + " " + r.message;
            } else if (!(std::fabs(near_critical_number(r, "vC") - want.vC) <= 1e-9 * std::fabs(want.vC))) {
                why = fmt::format("vC {}", near_critical_number(r, "vC"));
            } else if (std::fabs(want.i) < DBL_MIN) {
                const vo::Response asked = proc_test::compute_request(request + R"(, "target": "i"})");
                // The current in mA may still be a normal double, then with
                // its own digits.
                const double mA = 1000.0 * want.i;
                const bool mA_right = std::fabs(mA) < DBL_MIN
                                          ? decayed_left_out(r, "i_mA")
                                          : std::fabs(near_critical_number(r, "i_mA") - mA) <= 1e-9 * std::fabs(mA);
                if (!decayed_left_out(r, "i") || !mA_right || !std::isfinite(near_critical_number(r, "zeta")) ||
                    near_critical_text(r).empty())
                    why = "left out: " + r.message;
                else if (asked.outcome != "OUT_OF_SCOPE" ||
                         asked.message.find(": i is below the smallest normal double (about 2.2e-308 A)") ==
                             std::string::npos)
                    why = "asked: " + asked.outcome + " " + asked.message;
            } else if (!(std::fabs(near_critical_number(r, "i") - want.i) <= 1e-9 * std::fabs(want.i))) {
                why = fmt::format("i {}, exactly {}", near_critical_number(r, "i"), want.i);
            }
            tally.add(request, why);
        }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

}  // namespace
}  // namespace ee
