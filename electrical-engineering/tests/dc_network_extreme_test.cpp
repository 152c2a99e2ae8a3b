// A resistor network of subnormal, tiny and huge resistances in every place of
// an expression: a resistance typed as not zero that the doubles hold only
// below their normal range is refused where it is read, by its text, as every
// other box refuses it; any other network is answered, its equivalent judged
// against the exact fraction of the resistances read, or refused in words
// when that lies past the doubles. Never an internal error.
#include <gmpxx.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procedure_support.h"
#include "vo/response.h"

namespace ee {
namespace {

struct Resistance {
    const char* text;
    enum { Read, Below, NotPositive } fate;
};

const Resistance kResistances[] = {
    {"5e-324", Resistance::Below},
    {"4.9e-324", Resistance::Below},
    {"1e-310", Resistance::Below},
    {"2.2250738585072009e-308", Resistance::Below},  // the largest subnormal
    {"1e-400", Resistance::NotPositive},  // read as 0
    {"2.2250738585072014e-308", Resistance::Read},  // the smallest normal double
    {"3e-308", Resistance::Read},
    {"1e-300", Resistance::Read},
    {"20", Resistance::Read},
    {"0.5", Resistance::Read},
    {"8e307", Resistance::Read},
    {"1.7976931348623157e308", Resistance::Read},
    {"1e400", Resistance::NotPositive},  // read as infinite
};

// The largest group value met on the way: a network whose group lies past
// the doubles, though its equivalent does not, may be refused in words.
struct Groups {
    mpq_class largest = 0;
    mpq_class keep(const mpq_class& x) {
        if (x > largest) largest = x;
        return x;
    }
    mpq_class series(const mpq_class& a, const mpq_class& b) { return keep(a + b); }
    mpq_class parallel(const mpq_class& a, const mpq_class& b) { return keep(a * b / (a + b)); }
};

// An expression of three places, each "{}" a resistance, and its exact
// equivalent.
struct Shape {
    const char* text;
    mpq_class (*exact)(Groups&, const mpq_class&, const mpq_class&, const mpq_class&);
};

const Shape kShapes[] = {
    {"{} + {} + {}", [](Groups& g, const mpq_class& a, const mpq_class& b, const mpq_class& c) { return g.series(g.series(a, b), c); }},
    {"{} || {} || {}",
     [](Groups& g, const mpq_class& a, const mpq_class& b, const mpq_class& c) {
         return g.keep(1 / (1 / a + 1 / b + 1 / c));
     }},
    {"({} || {}) + {}", [](Groups& g, const mpq_class& a, const mpq_class& b, const mpq_class& c) { return g.series(g.parallel(a, b), c); }},
    {"{} + ({} || {})", [](Groups& g, const mpq_class& a, const mpq_class& b, const mpq_class& c) { return g.series(a, g.parallel(b, c)); }},
    {"({} + {}) || {}", [](Groups& g, const mpq_class& a, const mpq_class& b, const mpq_class& c) { return g.parallel(g.series(a, b), c); }},
    {"{} || ({} + {})", [](Groups& g, const mpq_class& a, const mpq_class& b, const mpq_class& c) { return g.parallel(a, g.series(b, c)); }},
};

mpq_class exact_of(double x) {
    mpq_class q;
    mpq_set_d(q.get_mpq_t(), x);
    return q;
}

// Whether a double is within `ulps` units in the last place of an exact value.
bool near_exact(double got, const mpq_class& exact, int ulps) {
    if (!std::isfinite(got)) return false;
    const double nearest = exact.get_d();
    const double spacing = std::ldexp(1.0, std::max(std::ilogb(nearest), DBL_MIN_EXP - 1) - 52);
    const mpq_class gap = abs(exact_of(got) - exact);
    return gap <= exact_of(spacing) * ulps;
}

TEST(NetworkExtremes, EveryPlaceOfEveryShape) {
    const mpq_class largest = exact_of(DBL_MAX);
    const mpq_class smallest_normal = exact_of(DBL_MIN);
    for (const Shape& shape : kShapes)
        for (const Resistance& a : kResistances)
            for (const Resistance& b : kResistances)
                for (const Resistance& c : kResistances) {
                    const std::string network = fmt::format(fmt::runtime(shape.text), a.text, b.text, c.text);
                    SCOPED_TRACE(network);
                    const vo::Response r = proc_test::compute("resistor_network", {{"network", vo::InputValue::text(network)}});
                    ASSERT_NE(r.outcome, "INTERNAL_ERROR") << r.message;
                    // The first resistance the doubles cannot hold is named.
                    const Resistance* faulty = nullptr;
                    for (const Resistance* x : {&a, &b, &c})
                        if (!faulty && x->fate != Resistance::Read) faulty = x;
                    if (faulty) {
                        ASSERT_EQ(r.outcome, "INVALID_INPUT") << r.message;
                        const std::string words =
                            faulty->fate == Resistance::Below
                                ? fmt::format("the resistance '{}' is below the smallest normal double (about 2.2e-308 "
                                              "ohm)",
                                              faulty->text)
                                : "every resistance must be positive";
                        EXPECT_NE(r.message.find(words), std::string::npos) << r.message;
                        continue;
                    }
                    Groups groups;
                    const mpq_class exact = shape.exact(groups, exact_of(std::strtod(a.text, nullptr)),
                                                        exact_of(std::strtod(b.text, nullptr)),
                                                        exact_of(std::strtod(c.text, nullptr)));
                    // An answer is within a few units in the last place of the exact
                    // value; only one within them of the edges of the normal doubles,
                    // or past them, or with a group past them, may be refused instead.
                    const mpq_class margin = mpq_class(1, 1) + mpq_class(1, mpz_class(1) << 50);
                    const bool inside = groups.largest * margin <= largest && exact >= smallest_normal * margin;
                    if (inside) {
                        ASSERT_EQ(r.outcome, "SOLVED") << r.message;
                    }
                    if (r.outcome != "SOLVED") {
                        EXPECT_EQ(r.outcome, "OUT_OF_SCOPE") << r.message;
                        continue;
                    }
                    EXPECT_TRUE(near_exact(proc_test::response_number(r, "equivalent"), exact, 4))
                        << proc_test::response_number(r, "equivalent") << " against " << exact.get_d();
                }
}

// The two networks of the issue, and one of a subnormal beside a sum.
TEST(NetworkExtremes, SubnormalResistancesAreRefusedByTheirText) {
    for (const char* network : {"5e-324 || 5e-324", "20 || (5e-324 || 5e-324)", "5e-324 + (20 || 30)"}) {
        const vo::Response r = proc_test::compute("resistor_network", {{"network", vo::InputValue::text(network)}});
        EXPECT_EQ(r.outcome, "INVALID_INPUT") << network << ": " << r.message;
        EXPECT_NE(r.message.find("the resistance '5e-324' is below the smallest normal double"), std::string::npos)
            << r.message;
    }
}

}  // namespace
}  // namespace ee
