// Methods of List, Tuple, Dict and Set receivers, conjugate, and the Poly and
// Expr methods that need no symbolic algebra.
//
// A case calls one method on a fresh receiver and checks the repr of the
// result (or "!" and the error's diagnostic form) and the repr of the receiver
// afterwards. Rows marked "(CPython)" give the same answer in python3 3.11.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pymethods.h"
#include "vo/pympf.h"
#include "vo/pysym.h"

namespace vo {
namespace {

// A Value holding a container is a handle to shared contents, so a row needs a receiver of its
// own; otherwise a change made by one row would show up in another. The after field is filled in
// for failing calls too, which pins that they leave the receiver as it was.
struct MethodCase {
    Value receiver;
    const char* method;
    std::vector<Value> args;
    std::string result;
    std::string after;  // the receiver's repr after the call
};

// The rows are const, but the containers behind the receivers still change, because const covers
// the handle and not the contents. Expectations do not stop the loop, so later rows run after a
// failure.
void run_method_table(const std::vector<MethodCase>& cases) {
    for (const MethodCase& c : cases) {
        // Taken before the call, since a mutating method would otherwise put its own effect into
        // the label.
        const std::string before = py_repr(c.receiver);
        std::string args;
        // Each argument is followed by a comma and a space, so a label reads like [1, 2].append(3,
        // ).
        for (const Value& a : c.args) args += py_repr(a) + ", ";
        const std::string where = before + "." + c.method + "(" + args + ")";
        EXPECT_EQ(call(c.receiver, c.method, c.args), c.result) << where;
        // Must come after the call above, which is what changes the receiver.
        EXPECT_EQ(py_repr(c.receiver), c.after) << where;
    }
}

// ---- List ---------------------------------------------------------------------

TEST(ListMethods, Table) {
    // insert clamps its position: on three items, 100 becomes 3 and -100 becomes 0, while -1 means
    // before the last item. pop does not clamp, so 3 and -4 are index errors. Items match by
    // value, so remove(2.0) takes out 2, and True works as position 1. An Int too big for 64 bits
    // is unsupported, not a type error. In the set-like update, 3 is appended, 1 is present, 4 is
    // appended and the second 3 is found already there.
    run_method_table({
        {ints({1, 2}), "append", {Value(3)}, "None", "[1, 2, 3]"},                               // (CPython)
        {ints({1}), "append", {}, "!Type(\"append() missing an argument\")", "[1]"},
        {ints({1}), "extend", {Value("ab")}, "None", "[1, 'a', 'b']"},                           // (CPython)
        {ints({1}), "extend", {Value(5)}, "!Type(\"object is not iterable\")", "[1]"},
        {ints({1, 2, 3}), "insert", {Value(100), Value(9)}, "None", "[1, 2, 3, 9]"},             // (CPython)
        {ints({1, 2, 3}), "insert", {Value(-100), Value(0)}, "None", "[0, 1, 2, 3]"},            // (CPython)
        {ints({1, 2, 3}), "insert", {Value(-1), Value(9)}, "None", "[1, 2, 9, 3]"},              // (CPython)
        {ints({1, 2, 3}), "insert", {Value(true), Value(9)}, "None", "[1, 9, 2, 3]"},            // (CPython)
        {ints({1}), "insert", {Value(0)}, "!Type(\"insert() missing an argument\")", "[1]"},
        {ints({1}), "insert", {Value("a"), Value(0)}, "!Type(\"an integer is required\")", "[1]"},
        {ints({1}), "insert", {two_to_70(), Value(0)}, "!Unsupported(\"an integer beyond 64 bits\")", "[1]"},
        {ints({1, 2, 1}), "remove", {Value(1)}, "None", "[2, 1]"},                               // first only (CPython)
        {ints({1, 2}), "remove", {Value(2.0)}, "None", "[1]"},                                   // (CPython)
        {ints({1, 2}), "remove", {Value(5)}, "!Value(\"list.remove(x): x not in list\")", "[1, 2]"},
        {ints({1, 2, 3}), "pop", {}, "3", "[1, 2]"},                                             // (CPython)
        {ints({1, 2, 3}), "pop", {Value(-1)}, "3", "[1, 2]"},                                    // (CPython)
        {ints({1, 2, 3}), "pop", {Value(0)}, "1", "[2, 3]"},                                     // (CPython)
        {ints({1, 2, 3}), "pop", {Value(3)}, "!Index", "[1, 2, 3]"},
        {ints({1, 2, 3}), "pop", {Value(-4)}, "!Index", "[1, 2, 3]"},
        {ints({}), "pop", {Value("x")}, "!Index", "[]"},  // emptiness is checked before the argument
        {ints({1}), "pop", {Value(0.0)}, "!Type(\"an integer is required\")", "[1]"},
        {ints({1, 2}), "popleft", {}, "1", "[2]"},
        {ints({}), "popleft", {}, "!Index", "[]"},
        {ints({5, 6, 7}), "index", {Value(7)}, "2", "[5, 6, 7]"},                                // (CPython)
        {ints({5, 6, 7}), "index", {Value(6), Value(2)}, "1", "[5, 6, 7]"},  // further arguments ignored
        {ints({5}), "index", {Value(3)}, "!Value(\"3 is not in list\")", "[5]"},
        {list({Value(1), Value(true), Value(1.0), Value(2)}), "count", {Value(1)}, "3", "[1, True, 1.0, 2]"},  // (CPython)
        {ints({1}), "count", {}, "!Type(\"count() missing an argument\")", "[1]"},
        {ints({1, 2}), "copy", {}, "[1, 2]", "[1, 2]"},                                          // (CPython)
        {ints({1, 2}), "clear", {}, "None", "[]"},                                               // (CPython)
        {ints({1, 2, 3}), "reverse", {}, "None", "[3, 2, 1]"},                                   // (CPython)
        // A list answers add, update and discard as a set would.
        {ints({1, 2}), "add", {Value(1.0)}, "None", "[1, 2]"},
        {ints({1, 2}), "add", {Value(3)}, "None", "[1, 2, 3]"},
        {ints({1, 2}), "update", {ints({3, 1, 4, 3})}, "None", "[1, 2, 3, 4]"},
        {ints({1}), "update", {Value(5)}, "!Type(\"object is not iterable\")", "[1]"},
        {ints({1, 2, 1}), "discard", {Value(1)}, "None", "[2, 1]"},
        {ints({1}), "discard", {Value(9)}, "None", "[1]"},
        {ints({1}), "discard", {}, "!Type(\"discard() missing an argument\")", "[1]"},
    });
}

// Copying a Value copies the handle, so a change made through b is visible through a. The copy
// method makes a new list but puts the same items in it.
TEST(ListMethods, ChangesAreSeenByEveryHolder) {
    const Value a = ints({1, 2});
    const Value b = a;  // the same list
    ASSERT_TRUE(py_call_method(b, "append", std::vector<Value>{Value(3)}));
    EXPECT_EQ(py_repr(a), "[1, 2, 3]");

    // copy breaks the link for the list, not for its items.
    const Value inner = ints({1});
    // outer and its copy both hold the list named inner, so there is one inner list with three
    // ways to reach it.
    const Value outer = list({inner});
    const Value copy = *py_call_method(outer, "copy", {});
    // This append reaches the copy alone, while the next one goes to the shared inner list and
    // shows in both. That is why 2 appears once and 9 twice in the two results.
    ASSERT_TRUE(py_call_method(copy, "append", std::vector<Value>{Value(2)}));
    ASSERT_TRUE(py_call_method(inner, "append", std::vector<Value>{Value(9)}));
    EXPECT_EQ(py_repr(outer), "[[1, 9]]");
    EXPECT_EQ(py_repr(copy), "[[1, 9], 2]");
}

// The argument and the receiver are the same list. Its items have to be read out before the first
// write: reading while it grows would have no end, and a write during an open read is refused, as
// the next test shows.
TEST(ListMethods, ExtendByItselfDoubles) {
    const Value a = ints({1, 2});
    ASSERT_TRUE(py_call_method(a, "extend", std::vector<Value>{a}));
    EXPECT_EQ(py_repr(a), "[1, 2, 1, 2]");
}

// A write during an open read is a mistake in the calling C++ code, not a Python error. It is
// therefore thrown as Defect and does not come back as a PyErr in the result.
TEST(ListMethods, WritingWhileBorrowedIsADefect) {
    const Value a = ints({1});
    // Kept in a named variable so that the read is still open when append runs; a temporary would
    // be gone by the end of this statement.
    auto reading = a.as_list().read();
    EXPECT_THROW(py_call_method(a, "append", std::vector<Value>{Value(2)}), Defect);
    // The refused append added nothing, and the open read can still be used.
    EXPECT_EQ(reading->size(), 1u);
}

// Tuples answer index and count, again matching by value: 1 and True both equal 1.0, so the count
// is 2. The failure text of index says list for a tuple too, and callers see exactly that text. A
// mutating method such as append is unsupported.
TEST(TupleMethods, Table) {
    run_method_table({
        {tuple({Value("a"), Value(1)}), "index", {Value(1)}, "1", "('a', 1)"},                      // (CPython)
        {tuple({Value("a")}), "index", {Value("b")}, "!Value(\"'b' is not in list\")", "('a',)"},
        {tuple({Value(1), Value(true)}), "count", {Value(1.0)}, "2", "(1, True)"},                   // (CPython)
        {tuple({}), "index", {}, "!Type(\"index() missing an argument\")", "()"},
        {tuple({}), "count", {}, "!Type(\"count() missing an argument\")", "()"},
        {tuple({}), "append", {Value(1)}, "!Unsupported(\"method .append\")", "()"},
    });
}

// ---- Dict ---------------------------------------------------------------------

TEST(DictMethods, Table) {
    // Builds a new dict for each row. The rows are all constructed before the first one runs, so a
    // single shared dict would carry the effect of pop, clear or update into the rows after it.
    const auto ab = [] { return dct({{Value("a"), Value(1)}, {Value("b"), Value(2)}}); };
    // Keys match by value, so 1.0 finds the entry under 1, and updating with True keeps the key 1
    // and replaces its value. get returns None or its default for a missing key and does not
    // insert it. pop without a default reports the repr of the key, so 'z' appears with quotes and
    // 3 without. update takes a dict and refuses a list of pairs.
    run_method_table({
        {ab(), "get", {Value("a")}, "1", "{'a': 1, 'b': 2}"},                               // (CPython)
        {ab(), "get", {Value("z")}, "None", "{'a': 1, 'b': 2}"},                            // (CPython)
        {ab(), "get", {Value("z"), Value(0)}, "0", "{'a': 1, 'b': 2}"},                     // (CPython)
        {dct({{Value(1), Value("x")}}), "get", {Value(1.0)}, "'x'", "{1: 'x'}"},            // (CPython)
        {ab(), "get", {}, "!Type(\"get() missing an argument\")", "{'a': 1, 'b': 2}"},
        {ab(), "pop", {Value("a")}, "1", "{'b': 2}"},                                       // (CPython)
        {ab(), "pop", {Value("z"), Value(0)}, "0", "{'a': 1, 'b': 2}"},                     // (CPython)
        {ab(), "pop", {Value("z")}, "!Key(\"'z'\")", "{'a': 1, 'b': 2}"},
        {dct({}), "pop", {Value(3)}, "!Key(\"3\")", "{}"},
        {ab(), "keys", {}, "['a', 'b']", "{'a': 1, 'b': 2}"},
        {ab(), "values", {}, "[1, 2]", "{'a': 1, 'b': 2}"},
        {ab(), "items", {}, "[('a', 1), ('b', 2)]", "{'a': 1, 'b': 2}"},
        {ab(), "copy", {}, "{'a': 1, 'b': 2}", "{'a': 1, 'b': 2}"},                         // (CPython)
        {ab(), "clear", {}, "None", "{}"},                                                  // (CPython)
        // An equal key keeps its place and takes the new value; new keys go last.
        {ab(), "update", {dct({{Value("b"), Value(20)}, {Value("c"), Value(3)}})}, "None",
         "{'a': 1, 'b': 20, 'c': 3}"},                                                      // (CPython)
        {dct({{Value(1), Value("x")}}), "update", {dct({{Value(true), Value("y")}})}, "None", "{1: 'y'}"},  // (CPython)
        {ab(), "update", {list({tuple({Value("c"), Value(3)})})}, "!Unsupported(\"dict.update with a non-dict\")",
         "{'a': 1, 'b': 2}"},
        {ab(), "update", {}, "!Type(\"update() missing an argument\")", "{'a': 1, 'b': 2}"},
        {ab(), "setdefault", {Value("a")}, "!Unsupported(\"method .setdefault\")", "{'a': 1, 'b': 2}"},
    });
}

// The results are independent lists, fixed at the time of the call. In Python the same calls give
// views, which would become empty along with the dict.
TEST(DictMethods, KeysValuesItemsAreListsNotViews) {
    const Value d = dct({{Value(1), Value(2)}});
    const Value keys = *py_call_method(d, "keys", {});
    const Value items = *py_call_method(d, "items", {});
    ASSERT_TRUE(keys.is_list());
    // Each entry of items is a real tuple of key and value; the repr further down also shows its
    // contents.
    ASSERT_TRUE(items.as_list().read()->at(0).is_tuple());
    // Emptying the dict is what tells a list from a view, so it has to happen after keys and items
    // were taken and before they are printed.
    ASSERT_TRUE(py_call_method(d, "clear", {}));
    EXPECT_EQ(py_repr(keys), "[1]");
    EXPECT_EQ(py_repr(items), "[(1, 2)]");
}

// Source and target are one dict, so reading and writing meet in the same container, as with
// extend above. Each key gets the value it already had.
TEST(DictMethods, UpdateWithItselfLeavesItUnchanged) {
    const Value d = dct({{Value("a"), Value(1)}});
    ASSERT_TRUE(py_call_method(d, "update", std::vector<Value>{d}));
    EXPECT_EQ(py_repr(d), "{'a': 1}");
}

// ---- Set ----------------------------------------------------------------------

TEST(SetMethods, Table) {
    // Gives each row its own set, for the same reason as the dict builder above.
    const auto s123 = [] { return set({Value(1), Value(2), Value(3)}); };
    // The repr follows insertion order, so rows pin order as well as membership: intersection with
    // [3, 2, 9] gives {2, 3}, in the receiver's order. add, remove and discard treat their
    // argument as one item, so add(4) works where copy(5) fails for lack of items. For
    // symmetric_difference with [5, 3, 4, 5], 3 drops out, 1 and 2 stay, then 5 and 4 follow. A
    // bad second argument to update leaves the set untouched, so 4 is not added either.
    run_method_table({
        {s123(), "add", {Value(1.0)}, "None", "{1, 2, 3}"},                                          // (CPython)
        {s123(), "add", {Value(4)}, "None", "{1, 2, 3, 4}"},
        {s123(), "add", {tuple({Value(1), Value(2)})}, "None", "{1, 2, 3, (1, 2)}"},  // stored, not iterated
        {s123(), "remove", {Value(2)}, "None", "{1, 3}"},                                            // (CPython)
        {s123(), "remove", {Value("x")}, "!Key(\"'x'\")", "{1, 2, 3}"},
        {s123(), "discard", {Value(9)}, "None", "{1, 2, 3}"},                                        // (CPython)
        {s123(), "discard", {Value(true)}, "None", "{2, 3}"},                                        // (CPython)
        {s123(), "add", {}, "!Type(\"add() missing an argument\")", "{1, 2, 3}"},
        {set({Value("b"), Value("a")}), "pop", {}, "'b'", "{'a'}"},  // the first inserted
        {set({}), "pop", {}, "!Key(\"'pop from an empty set'\")", "set()"},
        {s123(), "union", {ints({3, 4, 4})}, "{1, 2, 3, 4}", "{1, 2, 3}"},                           // (CPython)
        {s123(), "union", {ints({5}), Value("a")}, "{1, 2, 3, 5, 'a'}", "{1, 2, 3}"},
        {s123(), "union", {}, "{1, 2, 3}", "{1, 2, 3}"},
        {s123(), "update", {ints({4, 1}), tuple({Value(5)})}, "None", "{1, 2, 3, 4, 5}"},              // (CPython)
        {s123(), "intersection", {ints({3, 2, 9}), ints({2, 3})}, "{2, 3}", "{1, 2, 3}"},            // (CPython)
        {s123(), "intersection", {}, "{1, 2, 3}", "{1, 2, 3}"},                                      // (CPython)
        {s123(), "intersection_update", {ints({2})}, "None", "{2}"},                                 // (CPython)
        {s123(), "difference", {ints({1}), ints({3})}, "{2}", "{1, 2, 3}"},                          // (CPython)
        {s123(), "difference_update", {ints({2})}, "None", "{1, 3}"},                                // (CPython)
        // The receiver's survivors first, then the other's new items, each once.
        {s123(), "symmetric_difference", {ints({5, 3, 4, 5})}, "{1, 2, 5, 4}", "{1, 2, 3}"},
        {s123(), "symmetric_difference", {}, "!Type(\"symmetric_difference() missing an argument\")",
         "{1, 2, 3}"},
        {s123(), "issubset", {ints({3, 2, 1, 0})}, "True", "{1, 2, 3}"},                             // (CPython)
        {s123(), "issubset", {ints({1, 2})}, "False", "{1, 2, 3}"},                                  // (CPython)
        {set({}), "issubset", {ints({})}, "True", "set()"},                                          // (CPython)
        {s123(), "issuperset", {ints({1, 3})}, "True", "{1, 2, 3}"},                                 // (CPython)
        {s123(), "issuperset", {ints({})}, "True", "{1, 2, 3}"},                                     // (CPython)
        {s123(), "isdisjoint", {ints({4, 5})}, "True", "{1, 2, 3}"},                                 // (CPython)
        {s123(), "isdisjoint", {ints({5, 2})}, "False", "{1, 2, 3}"},                                // (CPython)
        {s123(), "copy", {}, "{1, 2, 3}", "{1, 2, 3}"},
        {s123(), "clear", {}, "None", "set()"},
        // Every argument is turned into items first, even where it is never used.
        {s123(), "copy", {Value(5)}, "!Type(\"object is not iterable\")", "{1, 2, 3}"},
        {s123(), "clear", {Value(5)}, "!Type(\"object is not iterable\")", "{1, 2, 3}"},
        {s123(), "nosuch", {Value(5)}, "!Type(\"object is not iterable\")", "{1, 2, 3}"},
        {s123(), "update", {ints({4}), Value(5)}, "!Type(\"object is not iterable\")", "{1, 2, 3}"},
        {s123(), "nosuch", {}, "!Unsupported(\"method set.nosuch\")", "{1, 2, 3}"},
    });
}

// Even without arguments union must return a separate set; handing back the receiver would let the
// add below change s.
TEST(SetMethods, AMethodResultIsANewSet) {
    const Value s = set({Value(1)});
    const Value u = *py_call_method(s, "union", {});
    ASSERT_TRUE(u.is_set());
    ASSERT_TRUE(py_call_method(u, "add", std::vector<Value>{Value(2)}));
    EXPECT_EQ(py_repr(s), "{1}");
}

// ---- numbers --------------------------------------------------------------------

TEST(NumberMethods, Conjugate) {
    // The type is checked besides the value because a Bool must come back as an Int: conjugate of
    // True is 1, not True.
    const PyResult t = py_call_method(Value(true), "conjugate", {});
    ASSERT_TRUE(t && t->is_int());
    EXPECT_EQ(t->as_int(), 1);
    EXPECT_EQ(call(Value(-3), "conjugate"), "-3");
    // Integers beyond 64 bits pass through unchanged; the limit seen with list.insert belongs to
    // positions, not to numbers.
    EXPECT_EQ(call(two_to_70(), "conjugate"), "1180591620717411303424");
    EXPECT_EQ(call(Value(2.5), "conjugate", {Value(1)}), "2.5");  // arguments ignored
    EXPECT_EQ(call(new_fraction(BigRational(1, 3)), "conjugate"), "Fraction(1, 3)");
    EXPECT_EQ(call(Value::complex(1.0, 2.0), "conjugate"), "(1-2j)");
    // Needs signbit because -0.0 == 0.0 is true, so an ordinary comparison could not tell whether
    // the imaginary part had been negated.
    const PyResult z = py_call_method(Value::complex(1.0, 0.0), "conjugate", {});
    ASSERT_TRUE(z && z->is_complex());
    EXPECT_TRUE(std::signbit(z->as_complex().im)) << "0.0 becomes -0.0";
    // An Mpf is a number as well but has no conjugate here, and real is not offered as a method of
    // a Float.
    EXPECT_EQ(call(mpf_from_double(1.0), "conjugate"), "!Unsupported(\"method .conjugate\")");
    EXPECT_EQ(call(Value(1.0), "real"), "!Unsupported(\"method .real\")");
}

// ---- Poly and Expr ---------------------------------------------------------------

Value poly(std::vector<BigRational> coeffs) {
    // Makes a polynomial in x from exact coefficients, lowest degree first: {2, -3, 0, 1} means
    // x**3 - 3x + 2. An empty vector is the zero polynomial.
    auto p = std::make_shared<Poly>();
    p->coeffs = std::move(coeffs);
    p->generator = std::string(1, 'x');
    // The Poly is filled in completely before the Value takes over the pointer.
    return poly_value(std::move(p));
}

// The coefficients of a Poly result, lowest degree first, as "a b c".
std::string coeffs_of(const PyResult& r) {
    // An error or a result of another type is returned as its own text, so a failed comparison
    // shows what came back and nothing is read from a missing polynomial.
    if (!r || !r->is_poly()) return outcome(r);
    std::string out;
    for (const BigRational& c : r->as_poly().coeffs) {
        // The space goes before each coefficient but the first, so there is none at the end, and
        // the zero polynomial gives an empty string.
        if (!out.empty()) out += ' ';
        out += c.get_str();
    }
    return out;
}

// Results carry no leading zero coefficients, so the zero polynomial is always the empty string
// here and never "0".
TEST(PolyMethods, ExactCoefficientOperations) {
    using Q = BigRational;
    // (x - 1)**2 (x + 2) = x**3 - 3x + 2
    const Value p = poly({Q(2), Q(-3), Q(0), Q(1)});
    const Value none_args;
    EXPECT_EQ(call(p, "degree"), "3");
    // 2x + 4 divided by its leading coefficient 2 is x + 2.
    EXPECT_EQ(coeffs_of(py_call_method(poly({Q(4), Q(2)}), "monic", {})), "2 1");
    EXPECT_EQ(coeffs_of(py_call_method(p, "diff", {})), "-3 0 3");
    // The derivative of a constant has no coefficients left.
    EXPECT_EQ(coeffs_of(py_call_method(poly({Q(5)}), "diff", {})), "");
    EXPECT_EQ(coeffs_of(py_call_method(poly({Q(3)}), "integrate", {})), "0 3");
    // Integration puts a zero constant in front, as 3 becomes 3x with "0 3". The zero polynomial
    // must skip that step or it would end up with a stray zero coefficient.
    EXPECT_EQ(coeffs_of(py_call_method(poly({}), "integrate", {})), "");
    // The term in x is divided by its new degree, 2, and 1/2 stays an exact fraction.
    EXPECT_EQ(coeffs_of(py_call_method(poly({Q(1), Q(1)}), "integrate", {})), "0 1 1/2");
    EXPECT_EQ(coeffs_of(py_call_method(p, "sqf_part", {})), "-2 1 1");  // (x - 1)(x + 2)
    // sqf_part is made monic, so a nonzero constant becomes 1 whatever its value.
    EXPECT_EQ(coeffs_of(py_call_method(poly({Q(5)}), "sqf_part", {})), "1");
    // There is no leading coefficient to divide by, so zero has to be returned as it is.
    EXPECT_EQ(coeffs_of(py_call_method(poly({}), "monic", {})), "");
}

// The result is a pair: the leading coefficient, then a list of (monic factor, multiplicity)
// pairs. Multiplying the coefficient by the factors raised to their multiplicities gives the input
// back.
TEST(PolyMethods, SquareFreeList) {
    using Q = BigRational;
    // 2 (x - 1)**2 (x + 2) gives (2, [(x + 2, 1), (x - 1, 2)]).
    const PyResult r = py_call_method(poly({Q(4), Q(-6), Q(0), Q(2)}), "sqf_list", {});
    ASSERT_TRUE(r && r->is_tuple());
    const auto& top = r->as_tuple().items;
    ASSERT_EQ(top.size(), 2u);
    // The leading coefficient is an exact Expr number, not an Int, so it is compared through its
    // number field.
    ASSERT_TRUE(top[0].is_expr());
    EXPECT_EQ(top[0].as_expr().number, Q(2));
    // Copies the items out, so the checks below do not depend on the read that ends with this
    // statement.
    const auto factors = *top[1].as_list().read();
    ASSERT_EQ(factors.size(), 2u);
    // Factors come in order of multiplicity: x + 2 occurs once and is first, x - 1 occurs twice
    // and is second.
    EXPECT_EQ(coeffs_of(factors[0].as_tuple().items[0]), "2 1");
    EXPECT_EQ(py_repr(factors[0].as_tuple().items[1]), "1");
    EXPECT_EQ(coeffs_of(factors[1].as_tuple().items[0]), "-1 1");
    EXPECT_EQ(py_repr(factors[1].as_tuple().items[1]), "2");

    // (x + 1)**3: one factor, multiplicity 3.
    const PyResult cube = py_call_method(poly({Q(1), Q(3), Q(3), Q(1)}), "sqf_list", {});
    ASSERT_TRUE(cube);
    // The repeated root must give a single entry with multiplicity 3, not three entries.
    const auto cube_factors = *cube->as_tuple().items[1].as_list().read();
    ASSERT_EQ(cube_factors.size(), 1u);
    EXPECT_EQ(py_repr(cube_factors[0].as_tuple().items[1]), "3");

    // A constant has no factors of positive degree, so 7 gives (7, []). Zero gives (0, []),
    // although it has no leading coefficient to report.
    for (auto [coeffs, lead] : {std::pair{std::vector<Q>{Q(7)}, Q(7)}, std::pair{std::vector<Q>{}, Q(0)}}) {
        const PyResult c = py_call_method(poly(coeffs), "sqf_list", {});
        ASSERT_TRUE(c);
        EXPECT_EQ(c->as_tuple().items[0].as_expr().number, lead);
        EXPECT_TRUE(c->as_tuple().items[1].as_list().read()->empty());
    }
}

// The type of the result follows the type of the point: exact points stay exact, and floating ones
// give a Float.
TEST(PolyMethods, DegreeAndEval) {
    using Q = BigRational;
    // Minus infinity has no Int form, so the degree is a Float in this one case, while other
    // polynomials here report an Int. Code that uses a degree as an index must handle zero first.
    const PyResult zero_degree = py_call_method(poly({}), "degree", {});
    ASSERT_TRUE(zero_degree && zero_degree->is_float());
    EXPECT_EQ(zero_degree->as_float(), -INFINITY) << "the zero polynomial has degree minus infinity";

    const Value p = poly({Q(1), Q(1, 2)});  // x/2 + 1
    // 1 + 3/2 is 5/2. A Fraction point is handled in the same way: 1 + (1/2)(1/3) is 7/6, which no
    // double could hold exactly.
    const PyResult exact = py_call_method(p, "eval", std::vector<Value>{Value(3)});
    ASSERT_TRUE(exact && exact->is_expr()) << "an exact point gives an exact number";
    EXPECT_EQ(exact->as_expr().number, Q(5, 2));
    const PyResult at_fraction = py_call_method(p, "eval", std::vector<Value>{new_fraction(Q(1, 3))});
    ASSERT_TRUE(at_fraction && at_fraction->is_expr());
    EXPECT_EQ(at_fraction->as_expr().number, Q(7, 6));
    // The same point written as 3.0 gives 2.5 as a Float, so a caller chooses exact or floating
    // arithmetic by the argument it passes.
    const PyResult real = py_call_method(p, "eval", std::vector<Value>{Value(3.0)});
    ASSERT_TRUE(real && real->is_float()) << "a Float point gives a Float";
    EXPECT_EQ(real->as_float(), 2.5);
    EXPECT_EQ(call(p, "eval", {mpf_from_double(3.0)}), "2.5") << "an Mpf point is taken as its double";
    // Even with no coefficients to add up, a Float point gives the Float 0.0.
    EXPECT_EQ(call(poly({}), "eval", {Value(2.0)}), "0.0");
    // A missing point and a point that is not a number are both type errors, but with different
    // texts.
    EXPECT_EQ(call(p, "eval"), "!Type(\"eval() needs a point\")");
    EXPECT_EQ(call(p, "eval", {Value("x")}), "!Type(\"a number is required\")");
    EXPECT_EQ(call(p, "roots"), "!Unsupported(\"polynomial method .roots\")");
}

// A Poly can hold expressions in symbolic_coeffs in place of exact coefficients. The two used
// here, 0 and pi, stand for pi*x.
TEST(PolyMethods, ExpressionCoefficientsAnswerOnlyDegree) {
    auto p = std::make_shared<Poly>();
    p->generator = std::string(1, 'x');
    // coeffs stays empty in this Poly. Reading it would make the polynomial look like zero with
    // degree minus infinity, so the answer 1 below shows that degree looks at the symbolic list.
    p->symbolic_coeffs = std::make_shared<const std::vector<ExprRef>>(
        std::vector<ExprRef>{Expr::make_number(0), Expr::make_constant(Expr::Kind::Pi)});
    const Value v = poly_value(std::move(p));
    EXPECT_EQ(call(v, "degree"), "1");
    // monic works for exact coefficients but is refused here with a message of its own, separate
    // from the one for an unknown method such as roots.
    EXPECT_EQ(call(v, "monic"), "!Unsupported(\"method .monic of a polynomial with irrational coefficients\")");
}

// has answers True if one of its arguments occurs in the expression. The subs rows stop at
// argument checks, so no symbolic algebra is needed.
TEST(ExprMethods, HasAndArgumentChecks) {
    const Value x = expr_value(Expr::make_symbol("x"));
    const Value y = expr_value(Expr::make_symbol("y"));
    EXPECT_EQ(call(x, "has", {x}), "True");
    EXPECT_EQ(call(x, "has", {y}), "False");
    EXPECT_EQ(call(x, "has", {Value("x")}), "False") << "a Str is not an expression";
    // Arguments that do not match are passed over: 1 is not an expression and y does not occur, so
    // the answer comes from x in last place.
    EXPECT_EQ(call(x, "has", {Value(1), y, x}), "True");
    // With nothing to look for, the answer is False and not an error.
    EXPECT_EQ(call(x, "has"), "False");
    EXPECT_TRUE(py_call_method(x, "as_expr", {})->is_expr());
    EXPECT_EQ(call(x, "subs"), "!Type(\".subs() missing an argument\")");
    // A single argument has to be a dict of replacements; with two, the first is the variable and
    // the second its replacement.
    EXPECT_EQ(call(x, "subs", {Value(1)}), "!Type(\"subs() arguments\")");
    EXPECT_EQ(call(x, "subs", {Value(1), Value(2)}), "!Type(\"a variable is expected\")");
    // A Str can name the variable but cannot serve as the replacement, so the complaint is about
    // "y". In the dict form below, the key "x" passes in the same way and the list is what fails.
    EXPECT_EQ(call(x, "subs", {Value("x"), Value("y")}), "!Type(\"cannot use str as an expression\")");
    EXPECT_EQ(call(x, "subs", {dct({{Value("x"), list({})}})}), "!Type(\"cannot use list as an expression\")");
    EXPECT_EQ(call(x, "simplify"), "!Unsupported(\"expression method .simplify\")");
}

}  // namespace
}  // namespace vo
