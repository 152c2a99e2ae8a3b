// bode_point where the parts of G lie past the doubles' range, worked out
// with G's wide values carried in long double and in double: both give the
// same answer (the same refusal, or outputs within a few roundings of each
// other), each output judged against MPFR on the doubles given.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "../../vo-engine/tests/big_float.h"
#include "procedures/control/frequency.h"
#include "procedures/wrapper.h"
#include "vo/pyerr.h"

namespace ee {
namespace {

using vo::Value;

// Enough bits that |G| within 1e-700 of 1 keeps its distance from it.
using Deep = vo::testing::BigOf<8192>;

// G(jw) = N(jw)/D(jw) for real coefficients, highest power first, exactly
// on the doubles given: its five outputs.
std::map<std::string, Deep> exact_outputs(const std::vector<double>& num, const std::vector<double>& den, double w) {
    const auto at = [&](const std::vector<double>& p) {
        Deep re(0.0), im(0.0);
        const Deep W(w);
        for (double c : p) {
            const Deep r = Deep(0.0) - im * W;
            im = re * W;
            re = r + Deep(c);
        }
        return std::pair{re, im};
    };
    const auto [nr, ni] = at(num);
    const auto [dr, di] = at(den);
    const Deep size = dr * dr + di * di;
    const Deep re = (nr * dr + ni * di) / size;
    const Deep im = (ni * dr - nr * di) / size;
    Deep mag, db, phase, pi;
    mpfr_hypot(mag.get(), re.get(), im.get(), MPFR_RNDN);
    mpfr_log10(db.get(), mag.get(), MPFR_RNDN);
    db = db * Deep(20.0);
    mpfr_atan2(phase.get(), im.get(), re.get(), MPFR_RNDN);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    phase = phase * Deep(180.0) / pi;
    // The phase lies in (-180, 180].
    if (mpfr_cmp_si(phase.get(), -180) == 0) phase = Deep(180.0);
    return {{"magnitude", mag}, {"magnitude_db", db}, {"phase_deg", phase}, {"real", re}, {"imag", im}};
}

// The answer: outputs by name, or the refusal's words.
struct Answer {
    std::map<std::string, double> outputs;
    std::string refused;
};

template <class Number>
Answer answer_of(const std::vector<double>& num, const std::vector<double>& den, double w) {
    const auto list = [](const std::vector<double>& p) {
        std::vector<Value> items;
        for (double c : p) items.push_back(Value(c));
        return vo::new_list(std::move(items));
    };
    const Value args[] = {list(num), list(den), Value(w)};
    Answer a;
    try {
        const Value out = bode_point_in<Number>(args);
        for (const char* name : {"magnitude", "magnitude_db", "phase_deg", "real", "imag"})
            a.outputs[name] = item(out, name).as_float();
    } catch (const vo::PyError& e) {
        a.refused = e.what();
    }
    return a;
}

// Whether an output holds its exact value: within 1e-12 of it where that is
// a normal double; where it lies below them, a stand-in that is not 0, of
// its sign, for the engine to refuse by name.
bool holds(double got, const Deep& exact) {
    if (mpfr_zero_p(exact.get())) return got == 0.0;
    const double e = mpfr_get_d(exact.get(), MPFR_RNDN);
    if (std::fabs(e) < DBL_MIN || mpfr_get_exp(exact.get()) < -1021)
        return got != 0.0 && std::fabs(got) < DBL_MIN && std::signbit(got) == std::signbit(e);
    return std::fabs(got - e) <= 1e-12 * std::fabs(e);
}

struct Case {
    std::vector<double> num;
    std::vector<double> den;
    double w;
};

std::vector<Case> cases_past_the_doubles() {
    std::vector<Case> out;
    for (double c : {1e-200, 3e-250, 1e-300, 1.0, 1e150})
        for (double e : {1e-150, 1e-200, 1e-250, 1e-300, 1e200, 1e300})
            for (double w : {1e-100, 1.0, 1e10, 1e100}) {
                out.push_back({{c}, {e, 1.0}, w});    // c/(e s + 1)
                out.push_back({{c}, {1.0, e}, w});    // c/(s + e)
                out.push_back({{c, 1.0}, {e}, w});    // (c s + 1)/e
                out.push_back({{c}, {e, 0.0, 1.0}, w});  // c/(e s^2 + 1)
            }
    return out;
}

TEST(BodeWidth, GivesTheSameAnswersWithLongDoubleAsWithDouble) {
    int wrong = 0;
    int cases = 0;
    int differing = 0;
    for (const Case& c : cases_past_the_doubles()) {
        // Only where some part of G lies past the normal doubles.
        const auto exact = exact_outputs(c.num, c.den, c.w);
        bool past = false;
        for (const auto& [name, x] : exact)
            if (!mpfr_zero_p(x.get()) && (mpfr_get_exp(x.get()) < -1021 || mpfr_get_exp(x.get()) > 1024)) past = true;
        if (!past) continue;
        ++cases;
        const std::string shown = fmt::format("num {} den {} w {}", fmt::join(c.num, ", "), fmt::join(c.den, ", "), c.w);
        const Answer wide = answer_of<long double>(c.num, c.den, c.w);
        const Answer plain = answer_of<double>(c.num, c.den, c.w);
        bool bad = wide.refused != plain.refused;
        if (wide.refused.empty() != plain.refused.empty()) bad = true;
        if (!bad && wide.refused.empty()) {
            for (const auto& [name, x] : exact) {
                const double a = wide.outputs.at(name);
                const double b = plain.outputs.at(name);
                if (a != b) ++differing;
                // Both hold the exact value, and lie within a few roundings
                // of each other where it is a normal double.
                if (!holds(a, x) || !holds(b, x) ||
                    (std::fabs(a) >= DBL_MIN && !(std::fabs(a - b) <= 0x1p-49 * std::fabs(a)))) {
                    bad = true;
                    ADD_FAILURE() << shown << ": " << name << " long double " << a << ", double " << b << ", exact "
                                  << mpfr_get_d(x.get(), MPFR_RNDN);
                }
            }
        } else if (bad) {
            ADD_FAILURE() << shown << ": long double \"" << wide.refused << "\", double \"" << plain.refused << "\"";
        }
        wrong += bad;
    }
    std::printf("[ WIDTH    ] %d of %d failed, %d outputs not alike to the bit\n", wrong, cases, differing);
    EXPECT_GT(cases, 50);
}

}  // namespace
}  // namespace ee
