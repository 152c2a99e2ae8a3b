// Answers whose value, or a value on the way, lies past the largest double,
// judged over inputs near both ends of the doubles against exact values
// (GMP fractions, MPFR at thousands of bits): an output past the doubles is
// refused by its name, a value on the way by its own (the change V0 - Vf, a
// branch of a parallel group), and an answer whose outputs all lie within
// the doubles is given, each output within a part in 1e9 of its exact value,
// or refused for a reason that names what it concerns, never as a
// computation that merely reached values beyond.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gmpxx.h>
#include <mpfr.h>

#include "decimal_support.h"
#include "procedure_support.h"
#include "vo/response.h"

namespace ee::proc_test {
namespace {
// Its own namespace: in a unity batch, names of the other files' helpers
// are never found before these.
namespace named_past {

// Wide enough for the cancellations of these circuits: a heavily overdamped
// slow root a part in 1e900 of the fast one, a step response a part in 1e600
// of the step.
// The diode's bisection needs no such width, and runs at a few hundred.
mpfr_prec_t wide_bits = 8000;

struct WidthFor {
    mpfr_prec_t before = wide_bits;
    explicit WidthFor(mpfr_prec_t bits) { wide_bits = bits; }
    ~WidthFor() { wide_bits = before; }
    WidthFor(const WidthFor&) = delete;
    WidthFor& operator=(const WidthFor&) = delete;
};

struct Wide {
    mpfr_t x;
    Wide() {
        mpfr_init2(x, wide_bits);
        mpfr_set_zero(x, 1);
    }
    explicit Wide(const mpq_class& q) : Wide() { mpfr_set_q(x, q.get_mpq_t(), MPFR_RNDN); }
    Wide(const Wide& other) : Wide() { mpfr_set(x, other.x, MPFR_RNDN); }
    Wide& operator=(const Wide& other) {
        mpfr_set(x, other.x, MPFR_RNDN);
        return *this;
    }
    ~Wide() { mpfr_clear(x); }
};

Wide operator+(const Wide& a, const Wide& b) { Wide r; mpfr_add(r.x, a.x, b.x, MPFR_RNDN); return r; }
Wide operator-(const Wide& a, const Wide& b) { Wide r; mpfr_sub(r.x, a.x, b.x, MPFR_RNDN); return r; }
Wide operator*(const Wide& a, const Wide& b) { Wide r; mpfr_mul(r.x, a.x, b.x, MPFR_RNDN); return r; }
Wide operator/(const Wide& a, const Wide& b) { Wide r; mpfr_div(r.x, a.x, b.x, MPFR_RNDN); return r; }
Wide wide_of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Wide& a) { Wide r; f(r.x, a.x, MPFR_RNDN); return r; }

// The exact value of a decimal as typed.
mpq_class typed_q(const std::string& text) { return shortest_fraction(std::strtod(text.c_str(), nullptr)); }

// Where rounding to the nearest double passes the largest one: 2^1024 - 2^970.
Wide past_doubles() {
    Wide t;
    mpfr_set_ui_2exp(t.x, 1, 1024, MPFR_RNDN);
    Wide half_ulp;
    mpfr_set_ui_2exp(half_ulp.x, 1, 970, MPFR_RNDN);
    return t - half_ulp;
}

bool beyond(const Wide& v) { return !mpfr_nan_p(v.x) && mpfr_cmpabs(v.x, past_doubles().x) >= 0; }

// Far enough from the largest double that the roundings of the inputs as
// held cannot carry a value across it: a tenth of the way either side.
bool near_the_edge(const Wide& v) {
    Wide lo = past_doubles(), hi = past_doubles();
    mpfr_mul_d(lo.x, lo.x, 0.9, MPFR_RNDN);
    mpfr_mul_d(hi.x, hi.x, 1.1, MPFR_RNDN);
    return mpfr_cmpabs(v.x, lo.x) > 0 && mpfr_cmpabs(v.x, hi.x) < 0;
}

const char* const kBeyondNamed = " is beyond the largest number double precision holds";
const char* const kNamingNothing = "the computation reaches values beyond";

// Whether MPFR's own range was left below while the exact values were
// formed: an exponential so small that MPFR holds it as 0, far below the
// doubles, yet not 0.
bool underflowed = false;

// An output of a solved answer against its exact value: within a part in
// 1e9, an exact 0 as 0; one left out is null, lies below the normal doubles
// and is named.
std::string output_fault(const vo::Response& r, const std::string& name, const Wide& exact) {
    for (const vo::OutputValue& v : r.values) {
        if (v.name != name) continue;
        if (v.value.is_null()) {
            Wide least;
            mpfr_set_d(least.x, std::numeric_limits<double>::min(), MPFR_RNDN);
            const bool zero = mpfr_zero_p(exact.x) && !underflowed;
            if (zero || mpfr_cmpabs(exact.x, least.x) >= 0) return name + " left out, yet normal";
            if (r.message.find(name + " is below the smallest normal double") == std::string::npos)
                return name + " left out unnamed";
            return {};
        }
        const double got = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
        if (mpfr_zero_p(exact.x)) return got == 0.0 ? std::string() : name + " is not 0";
        Wide error;
        mpfr_set_d(error.x, got, MPFR_RNDN);
        error = (error - exact) / exact;
        if (mpfr_cmpabs_ui(error.x, 0) > 0 && std::fabs(mpfr_get_d(error.x, MPFR_RNDN)) > 1e-9)
            return name + " = " + std::to_string(got) + " off its exact value";
        return {};
    }
    return name + " missing";
}

// One answer against its exact outputs, in the order the capability
// refuses them past the doubles. `on_the_way` is the value on the way the
// refusal names where no output lies past the doubles but that value does.
std::string judged_past_doubles(const std::string& request, const std::vector<std::pair<std::string, Wide>>& outputs,
                   const std::optional<std::string>& on_the_way = std::nullopt) {
    const vo::Response r = compute_request(request);
    std::vector<std::string> past;
    for (const auto& [name, exact] : outputs)
        if (beyond(exact)) past.push_back(name);
    if (on_the_way && past.empty()) past.push_back(*on_the_way);
    if (r.message.find(kNamingNothing) != std::string::npos) return "refused naming nothing: " + r.message;
    if (!past.empty()) {
        if (r.outcome != vo::outcome::kOutOfScope) return "answered past the doubles";
        for (const std::string& name : past)
            if (r.message.find(name + kBeyondNamed) != std::string::npos) return {};
        // A refusal for a cause met before any output: the phase of an
        // oscillation past what its roundings let it follow.
        if (r.message.find("the time is too long to follow the oscillation") != std::string::npos) return {};
        return "refused without naming " + past.front() + ": " + r.message;
    }
    if (r.message.find(kBeyondNamed) != std::string::npos) return "names a value past the doubles that is not: " + r.message;
    if (r.outcome != vo::outcome::kSolved) return {};  // refused for a reason of its own, which it names
    for (const auto& [name, exact] : outputs)
        if (std::string fault = output_fault(r, name, exact); !fault.empty()) return fault + ": " + r.message;
    return {};
}

// How many of the cases judged were past the doubles: the tables must reach
// them, and the answers within.
struct CasesReached {
    int past = 0;
    int within = 0;
};

TEST(PastDoublesNamed, FirstOrderTransientNamesTheChangeOnTheWay) {
    const char* const volts[] = {"-1.7976931348623157e308", "-1e308", "-9e307", "-2.3e-308", "0",
                                 "1e-300", "9e307", "1e308", "1.7e308"};
    const std::pair<const char*, const char*> times[] = {
        {"1", "0"}, {"1", "1"}, {"1e-300", "1e-10"}, {"1e300", "1e-300"}, {"1", "1000"}, {"1e-300", "1e300"}};
    CasesReached tally;
    for (const char* v0 : volts)
        for (const char* vf : volts)
            for (const auto& [tau, t] : times) {
                mpfr_clear_underflow();
                const mpq_class V0 = typed_q(v0), Vf = typed_q(vf);
                const Wide change(V0 - Vf);
                if (near_the_edge(change)) continue;
                const Wide x(-typed_q(t) / typed_q(tau));
                const Wide e = wide_of(mpfr_exp, x);
                const Wide fraction = Wide() - wide_of(mpfr_expm1, x);
                const Wide v = Wide(Vf) + change * e;
                const std::string request = std::string(R"({"key": "first_order_transient", "inputs": {"V0": ")") +
                                            v0 + " V\", \"Vf\": \"" + vf + " V\", \"tau\": \"" + tau +
                                            " s\", \"t\": \"" + t + " s\"}}";
                underflowed = mpfr_underflow_p() != 0;
                ++(beyond(change) ? tally.past : tally.within);
                EXPECT_EQ(judged_past_doubles(request, {{"v", v}, {"fraction_complete", fraction}},
                                 beyond(change) ? std::optional<std::string>("the change V0 - Vf") : std::nullopt),
                          "")
                    << request;
            }
    EXPECT_GT(tally.past, 20);
    EXPECT_GT(tally.within, 200);
}

// vC and i of a series RLC circuit after a step, each regime in its closed
// form: the slow overdamped root as omega0^2 / (alpha + s), and the step's
// share through expm1, so that none is a small difference.
struct RlcExact {
    Wide alpha, zeta, vC, i;
};

RlcExact rlc_exact(const mpq_class& R, const mpq_class& L, const mpq_class& C, const mpq_class& V,
                   const mpq_class& t) {
    mpfr_clear_underflow();
    RlcExact out;
    out.alpha = Wide(R / (2 * L));
    const Wide w0_sq(1 / (L * C));
    const Wide omega0 = wide_of(mpfr_sqrt, w0_sq);
    out.zeta = out.alpha / omega0;
    const mpq_class gap = R * R * C - 4 * L;
    const Wide T(t), volts(V), henries(L);
    if (sgn(gap) > 0) {
        const Wide s = wide_of(mpfr_sqrt, Wide(gap / (4 * L * L * C)));
        const Wide s1 = Wide() - w0_sq / (out.alpha + s);
        const Wide s2 = Wide() - out.alpha - s;
        const Wide m1 = wide_of(mpfr_expm1, s1 * T), m2 = wide_of(mpfr_expm1, s2 * T);
        out.vC = volts * (s2 * m1 - s1 * m2) / (s1 - s2);
        // The current through the exponentials themselves: past the decay
        // their expm1 are both -1, and only these tell it is not 0.
        out.i = volts / (henries * (s1 - s2)) * (wide_of(mpfr_exp, s1 * T) - wide_of(mpfr_exp, s2 * T));
    } else if (sgn(gap) < 0) {
        const Wide wd = wide_of(mpfr_sqrt, Wide(-gap / (4 * L * L * C)));
        const Wide decay = wide_of(mpfr_exp, Wide() - out.alpha * T);
        const Wide phase = wd * T;
        const Wide c = wide_of(mpfr_cos, phase), sn = wide_of(mpfr_sin, phase);
        // 1 - e^(-alpha t) (cos + alpha / wd sin), its small start taken
        // whole at this precision.
        Wide one;
        mpfr_set_ui(one.x, 1, MPFR_RNDN);
        out.vC = volts * (one - decay * (c + out.alpha / wd * sn));
        out.i = volts / (wd * henries) * decay * sn;
    } else {
        const Wide at = out.alpha * T;
        const Wide decay = wide_of(mpfr_exp, Wide() - at);
        Wide one;
        mpfr_set_ui(one.x, 1, MPFR_RNDN);
        out.vC = volts * (one - (one + at) * decay);
        out.i = volts / henries * T * decay;
    }
    underflowed = mpfr_underflow_p() != 0;
    return out;
}

TEST(PastDoublesNamed, SeriesRlcStepNamesItsOutputAndAnswersWithin) {
    const char* const ohms[] = {"1e-300", "10", "1e160", "1e300"};
    const char* const henries[] = {"1e-300", "0.1", "1e300"};
    const char* const farads[] = {"1e-300", "0.0001", "1e300"};
    const char* const volts[] = {"12", "-1e308", "1.7e308", "1e-300"};
    const char* const seconds[] = {"0.005", "3"};
    CasesReached tally;
    int k = 0;
    for (const char* R : ohms)
        for (const char* L : henries)
            for (const char* C : farads)
                for (const char* V : volts)
                    for (const char* t : seconds) {
#ifdef TEMBRO_SANITIZED
                        if (++k % 7 != 0) continue;
#else
                        ++k;
#endif
                        RlcExact e = rlc_exact(typed_q(R), typed_q(L), typed_q(C), typed_q(V), typed_q(t));
                        Wide i_mA = e.i;
                        mpfr_mul_ui(i_mA.x, i_mA.x, 1000, MPFR_RNDN);
                        if (near_the_edge(e.vC) || near_the_edge(e.i) || near_the_edge(i_mA) ||
                            near_the_edge(e.alpha) || near_the_edge(e.zeta))
                            continue;
                        const std::string request = std::string(R"({"key": "series_rlc_step", "inputs": {"R": ")") +
                                                    R + " ohm\", \"L\": \"" + L + " H\", \"C\": \"" + C +
                                                    " F\", \"V\": \"" + V + " V\", \"t\": \"" + t + " s\"}}";
                        const bool past = beyond(e.alpha) || beyond(e.zeta) || beyond(e.vC) || beyond(e.i) ||
                                          beyond(i_mA);
                        ++(past ? tally.past : tally.within);
                        EXPECT_EQ(judged_past_doubles(request, {{"alpha", e.alpha},
                                                   {"zeta", e.zeta},
                                                   {"vC", e.vC},
                                                   {"i", e.i},
                                                   {"i_mA", i_mA}}),
                                  "")
                            << request;
                    }
    EXPECT_GT(tally.past, 10);
    EXPECT_GT(tally.within, 10);
}

// The diode's current by bisection on f(I) = Vs - I R - n VT ln(1 + I/Is),
// which falls as I grows: first on the exponent, then on the value.
Wide diode_current(const mpq_class& Vs, const mpq_class& R, const mpq_class& Is, const mpq_class& nVT) {
    const Wide vs(Vs), r(R), is(Is), nvt(nVT);
    const auto f = [&](const Wide& I) { return vs - I * r - nvt * wide_of(mpfr_log1p, I / is); };
    Wide hi = vs / r;
    Wide lo = hi;
    mpfr_div_2ui(lo.x, lo.x, 8000, MPFR_RNDN);
    for (int k = 0; k < 40; ++k) {
        Wide mid = wide_of(mpfr_sqrt, lo * hi);
        (mpfr_sgn(f(mid).x) > 0 ? lo : hi) = mid;
    }
    for (int k = 0; k < 400; ++k) {
        Wide mid = lo + hi;
        mpfr_div_2ui(mid.x, mid.x, 1, MPFR_RNDN);
        (mpfr_sgn(f(mid).x) > 0 ? lo : hi) = mid;
    }
    return lo;
}

TEST(PastDoublesNamed, DiodeCircuitNamesTheCurrentPastTheDoubles) {
    struct Case {
        const char *Vs, *R, *Is, *VT;
    };
    const char* const sources[] = {"5", "1e10", "1e300", "1e306", "1.7e308"};
    const char* const resistors[] = {"1e-300", "0.01", "1", "1e300"};
    const char* const saturations[] = {"1e-300", "1e-14", "1e300"};
    const char* const thermals[] = {"0.02585", "1e300"};
    CasesReached tally;
    const WidthFor width(256);
    for (const char* Vs : sources)
        for (const char* R : resistors)
            for (const char* Is : saturations)
                for (const char* VT : thermals) {
                    const Wide I = diode_current(typed_q(Vs), typed_q(R), typed_q(Is), typed_q(VT));
                    Wide I_mA = I;
                    mpfr_mul_ui(I_mA.x, I_mA.x, 1000, MPFR_RNDN);
                    if (near_the_edge(I) || near_the_edge(I_mA)) continue;
                    const Wide VD = Wide(typed_q(VT)) * wide_of(mpfr_log1p, I / Wide(typed_q(Is)));
                    const Wide VR = I * Wide(typed_q(R));
                    const std::string request = std::string(R"({"key": "diode_circuit", "inputs": {"Vs": ")") +
                                                Vs + " V\", \"R\": \"" + R + " ohm\", \"Is\": \"" + Is +
                                                " A\", \"n\": 1, \"VT\": \"" + VT + " V\"}}";
                    underflowed = false;
                    ++(beyond(I_mA) ? tally.past : tally.within);
                    EXPECT_EQ(judged_past_doubles(request, {{"I", I}, {"I_mA", I_mA}, {"VD", VD}, {"VR", VR}}), "") << request;
                }
    EXPECT_GT(tally.past, 10);
    EXPECT_GT(tally.within, 30);
}

// A network's exact resistance, and whether a series branch inside a
// parallel group lies past the doubles: the network as nested lists of
// typed values, series at even depth.
struct NetForm {
    std::string text;
    std::function<mpq_class(const std::vector<mpq_class>&, bool&)> value;
};

mpq_class parallel_q(std::initializer_list<mpq_class> rs) {
    mpq_class sum = 0;
    for (const mpq_class& r : rs) sum += 1 / r;
    return 1 / sum;
}

bool past_q(const mpq_class& q) { return beyond(Wide(q)); }

TEST(PastDoublesNamed, ResistorNetworkNamesTheEquivalentOrTheBranch) {
    // Each form with its exact value; `branch` is set where a series branch
    // inside a parallel group lies past the doubles.
    const NetForm forms[] = {
        {"a + b", [](const std::vector<mpq_class>& v, bool&) -> mpq_class { return v[0] + v[1]; }},
        {"a || b", [](const std::vector<mpq_class>& v, bool&) -> mpq_class { return parallel_q({v[0], v[1]}); }},
        {"(a + b) || c",
         [](const std::vector<mpq_class>& v, bool& branch) -> mpq_class {
             branch = past_q(v[0] + v[1]);
             return parallel_q({v[0] + v[1], v[2]});
         }},
        {"a + b || c", [](const std::vector<mpq_class>& v, bool&) -> mpq_class { return v[0] + parallel_q({v[1], v[2]}); }},
        {"(a || b) + c", [](const std::vector<mpq_class>& v, bool&) -> mpq_class { return parallel_q({v[0], v[1]}) + v[2]; }},
    };
    const char* const values[] = {"2.3e-308", "1e-300", "1", "1e300", "9e307", "1e308", "1.7e308"};
    CasesReached tally;
    for (const NetForm& form : forms) {
        const std::size_t slots = form.text.find('c') == std::string::npos ? 2 : 3;
        const std::size_t count = slots == 2 ? 49 : 343;
        for (std::size_t pick = 0; pick < count; ++pick) {
            std::vector<mpq_class> v;
            std::string text;
            std::size_t rest = pick;
            std::vector<const char*> chosen;
            for (std::size_t s = 0; s < slots; ++s, rest /= 7) chosen.push_back(values[rest % 7]);
            for (const char c : form.text) {
                if (c >= 'a' && c <= 'c') text += chosen[static_cast<std::size_t>(c - 'a')];
                else text += c;
            }
            for (const char* x : chosen) v.push_back(typed_q(x));
            bool branch = false;
            const mpq_class equivalent = form.value(v, branch);
            const Wide exact(equivalent);
            if (near_the_edge(exact)) continue;
            const std::string request = R"({"key": "resistor_network", "inputs": {"network": ")" + text + "\"}}";
            ++(past_q(equivalent) || branch ? tally.past : tally.within);
            std::optional<std::string> on_the_way;
            if (branch) on_the_way = "the resistance of the branch (" + std::string(vo::float_repr(
                                         std::strtod(chosen[0], nullptr))) + " + " +
                                     vo::float_repr(std::strtod(chosen[1], nullptr)) + ")";
            EXPECT_EQ(judged_past_doubles(request, {{"equivalent", exact}}, on_the_way), "") << request;
        }
    }
    EXPECT_GT(tally.past, 50);
    EXPECT_GT(tally.within, 500);
}

TEST(PastDoublesNamed, StateSpaceToTfNamesTheEntryPastTheDoubles) {
    const char* const entries[] = {"0", "1", "-1e200", "1e155", "1e300"};
    const char* const gains[] = {"1", "1e300"};
    CasesReached tally;
    for (const char* a11 : entries)
        for (const char* a12 : entries)
            for (const char* a22 : entries)
                for (const char* b1 : gains)
                    for (const char* c2 : gains) {
                        // A = [[a11, a12], [a12, a22]], B = [b1, 1], C = [1, c2], D = 0.
                        const mpq_class A11 = typed_q(a11), A12 = typed_q(a12), A22 = typed_q(a22);
                        const mpq_class B1 = typed_q(b1), B2 = 1, C1 = 1, C2 = typed_q(c2);
                        const mpq_class den1 = -(A11 + A22), den2 = A11 * A22 - A12 * A12;
                        const mpq_class num1 = C1 * B1 + C2 * B2;
                        const mpq_class num2 = -C1 * B1 * A22 + C1 * A12 * B2 + C2 * A12 * B1 - C2 * B2 * A11;
                        const std::vector<std::pair<std::string, Wide>> lists = {
                            {"entry 1 of num", Wide(mpq_class(0))}, {"entry 2 of num", Wide(num1)},
                            {"entry 3 of num", Wide(num2)},        {"entry 1 of den", Wide(mpq_class(1))},
                            {"entry 2 of den", Wide(den1)},        {"entry 3 of den", Wide(den2)}};
                        bool edge = false;
                        bool any_past = false;
                        for (const auto& [name, x] : lists) {
                            edge = edge || near_the_edge(x);
                            any_past = any_past || beyond(x);
                        }
                        if (edge) continue;
                        const std::string request =
                            std::string(R"({"key": "state_space_to_tf", "inputs": {"A": "[[)") + a11 + ", " + a12 +
                            "], [" + a12 + ", " + a22 + "]]\", \"B\": \"[" + b1 + ", 1]\", \"C\": \"[1, " + c2 +
                            "]\", \"D\": \"0\"}}";
                        const vo::Response r = compute_request(request);
                        ++(any_past ? tally.past : tally.within);
                        // The lists are judged whole: a solved answer's entries each against its own.
                        std::vector<std::string> past_names;
                        for (const auto& [name, x] : lists)
                            if (beyond(x)) past_names.push_back(name);
                        EXPECT_EQ(r.message.find(kNamingNothing), std::string::npos) << request << ": " << r.message;
                        if (any_past) {
                            bool named = false;
                            for (const std::string& name : past_names)
                                named = named || r.message.find(name + kBeyondNamed) != std::string::npos;
                            EXPECT_TRUE(named) << request << ": " << r.message;
                            continue;
                        }
                        EXPECT_EQ(r.message.find(kBeyondNamed), std::string::npos) << request << ": " << r.message;
                        if (r.outcome != vo::outcome::kSolved) continue;
                        for (const auto& [list, from] : {std::pair{"num", 0}, std::pair{"den", 3}})
                            for (const vo::OutputValue& out : r.values) {
                                if (out.name != list) continue;
                                ASSERT_TRUE(out.value.is_array()) << request;
                                for (std::size_t k = 0; k < 3; ++k) {
                                    const vo::Json& entry = out.value.as_array()[k];
                                    if (entry.is_null()) continue;  // below the doubles: the rule test holds it
                                    const double got = std::strtod(std::string(entry.number_text()).c_str(), nullptr);
                                    const Wide& exact = lists[static_cast<std::size_t>(from) + k].second;
                                    if (mpfr_zero_p(exact.x)) {
                                        EXPECT_EQ(got, 0.0) << request << ": " << list << " " << k;
                                        continue;
                                    }
                                    Wide error;
                                    mpfr_set_d(error.x, got, MPFR_RNDN);
                                    error = (error - exact) / exact;
                                    EXPECT_LE(std::fabs(mpfr_get_d(error.x, MPFR_RNDN)), 1e-9)
                                        << request << ": " << list << " " << k;
                                }
                            }
                    }
    EXPECT_GT(tally.past, 50);
    EXPECT_GT(tally.within, 50);
}

// Poles of den + num, num a constant: the largest in size against the
// largest double. Past it by more than the bounds the sum and the product
// of the poles give, the answer names the pole; well within, it never says
// a pole lies past the doubles.
TEST(PastDoublesNamed, ClosedLoopPolesNamesAPolePastTheDoubles) {
    const char* const leads[] = {"1e-300", "1e-10", "1", "1e300"};
    const char* const middles[] = {"1", "1e10", "1e300", "-1e300"};
    const char* const gains[] = {"1", "1e300"};
    CasesReached tally;
    for (const char* a : leads)
        for (const char* b : middles)
            for (const char* k : gains)
                for (const bool second : {false, true}) {
                    // First order: a s + b + k. Second: a s^2 + b s + (1 + k).
                    const mpq_class A = typed_q(a), Bq = typed_q(b), K = typed_q(k);
                    Wide largest;
                    if (!second) {
                        largest = Wide((Bq + K) / A);
                    } else {
                        // Roots of a s^2 + b s + c: the larger in size is
                        // (|b| + sqrt(b^2 - 4 a c)) / 2a where real, else sqrt(c / a).
                        const mpq_class c = 1 + K;
                        const mpq_class disc = Bq * Bq - 4 * A * c;
                        if (sgn(disc) >= 0) {
                            largest = (Wide(abs(Bq)) + wide_of(mpfr_sqrt, Wide(disc))) / Wide(2 * A);
                        } else {
                            largest = wide_of(mpfr_sqrt, Wide(c / A));
                        }
                    }
                    Wide far = past_doubles();
                    mpfr_mul_ui(far.x, far.x, 4, MPFR_RNDN);
                    const bool surely_past = mpfr_cmpabs(largest.x, far.x) >= 0;
                    const bool within = !beyond(largest) && !near_the_edge(largest);
                    const std::string den = second ? std::string(a) + ", " + b + ", 1" : std::string(a) + ", " + b;
                    const std::string request =
                        std::string(R"({"key": "closed_loop_poles", "inputs": {"num": ")") + k + "\", \"den\": \"" +
                        den + "\"}}";
                    const vo::Response r = compute_request(request);
                    const std::string named = second ? "the largest of the poles in size (an entry of poles)"
                                                     : "entry 1 of poles";
                    if (surely_past) {
                        ++tally.past;
                        EXPECT_NE(r.message.find(named + kBeyondNamed), std::string::npos) << request << ": " << r.message;
                    } else if (within) {
                        ++tally.within;
                        EXPECT_EQ(r.message.find(kBeyondNamed), std::string::npos) << request << ": " << r.message;
                    }
                }
    EXPECT_GT(tally.past, 8);
    EXPECT_GT(tally.within, 8);
}

}  // namespace named_past
}  // namespace
}  // namespace ee::proc_test
