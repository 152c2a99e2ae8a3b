// Method dispatch and the methods of a Str receiver.
//
// Each case is a receiver text, a method name, the arguments and the repr of
// the result, or "!" and the error's diagnostic form. Rows marked "(CPython)"
// were checked once against python3 3.11 and give the same answer there; the
// rows marked "differs from CPython" pin a rule of this runtime on purpose.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "runtime_values.h"
#include "vo/pymethods.h"

namespace vo {
namespace {

// Drives the runtime's methods by name and compares the text of each outcome with a pinned one, so
// a result and an error are checked by the same string comparison. Most tests hand a list of
// StrCase rows to run_str_table, which builds the receiver, makes the call and compares. Tests
// that care about object identity, raw bytes or the mere presence of a result use py_call_method
// instead, because a repr would hide these. The argument helpers are tested directly, below the
// level of a method call. Tests share no mutable state and can run in any order.
struct StrCase {
    // A C string, so the text ends at its first NUL byte. Receivers that hold NUL, or that are
    // generated at run time, are built as a Value outside the tables.
    const char* text;
    const char* method;
    std::vector<Value> args;
    // Compared character for character, so the quoting matters: an integer result is written 2, a
    // text result 'hi' with its quotes, and an error !Type("...") with its message.
    std::string want;
};

// Uses EXPECT rather than ASSERT checks, so one failing row does not hide the rows after it. A new
// receiver is made for each row, so rows cannot influence one another.
void run_str_table(const std::vector<StrCase>& cases) {
    for (const StrCase& c : cases) {
        const Value receiver(c.text);
        std::string args;
        // Needed just for the failure message: the rows carry no names, so the receiver, method
        // and arguments printed together identify the one that failed.
        for (const Value& a : c.args) args += py_repr(a) + ", ";
        EXPECT_EQ(call(receiver, c.method, c.args), c.want) << repr_str(c.text) << "." << c.method << "(" << args << ")";
        // Checked after the call, on the same Value the method was called on, so a method that
        // edited its receiver in place would fail here even if its result were right.
        EXPECT_EQ(receiver.as_str(), c.text) << "a Str is never changed by its methods";
    }
}

// The message differs by receiver: a str gives "str.name", a set "method set.name", and the other
// kinds tried here "method .name" with nothing before the dot. The method name is repeated as it
// was passed, so changing the wording in one dispatcher breaks these rows.
TEST(MethodDispatch, UnknownNamesNameTheFamily) {
    EXPECT_EQ(call(Value("abc"), "nosuch"), "!Unsupported(\"str.nosuch\")");
    EXPECT_EQ(call(Value("abc"), "sort"), "!Unsupported(\"str.sort\")");
    EXPECT_EQ(call(Value("abc"), "Upper"), "!Unsupported(\"str.Upper\")") << "names are case-sensitive";
    EXPECT_EQ(call(list({}), "nosuch"), "!Unsupported(\"method .nosuch\")");
    EXPECT_EQ(call(list({}), "sort"), "!Unsupported(\"method .sort\")") << "list sort is its own entry point";
    EXPECT_EQ(call(tuple({}), "append"), "!Unsupported(\"method .append\")");
    EXPECT_EQ(call(dct({}), "setdefault"), "!Unsupported(\"method .setdefault\")");
    EXPECT_EQ(call(new_set({}), "nosuch"), "!Unsupported(\"method set.nosuch\")");
    EXPECT_EQ(call(Value(), "conjugate"), "!Unsupported(\"method .conjugate\")");
    EXPECT_EQ(call(new_function([](std::span<const Value>) -> PyResult { return Value(); }), "x"),
              "!Unsupported(\"method .x\")");
    // A method that Python's int does have is still reported as unsupported here, rather than as a
    // missing attribute.
    EXPECT_EQ(call(Value(1), "bit_length"), "!Unsupported(\"method .bit_length\")");
}

// Tries 65 names with no argument, each of 16 single arguments and each of 256 ordered pairs, on
// 13 receivers: 65 * 273 * 13 = 230,685 calls. Results are not compared with anything; the test
// passes if each call comes back and each error has the expected shape of message.
TEST(MethodDispatch, AnyNameWithAnyArgumentsGivesAResultOrAnError) {
    // Every receiver kind, every method name and every pair of argument kinds:
    // never a crash or a defect, only a result or an error value.
    const char* names[] = {
        "join", "find", "index", "count", "upper", "lower", "title", "strip", "lstrip", "rstrip", "split",
        "replace", "zfill", "center", "ljust", "rjust", "endswith", "translate", "isdigit", "isascii", "isalpha",
        "isupper", "islower", "isspace", "append", "extend", "insert", "remove", "pop", "popleft", "copy", "clear",
        "reverse", "add", "update", "discard", "get", "keys", "values", "items", "union", "intersection",
        "intersection_update", "difference", "difference_update", "symmetric_difference", "issubset", "issuperset",
        "isdisjoint", "conjugate", "has", "subs", "diff", "evalf", "expand", "as_expr", "integrate", "degree",
        "monic", "eval", "sqf_part", "sqf_list", "sort", "", "nosuch"};
    // Picked for the edges of each kind: both ends of the 64-bit range, an integer beyond it, a
    // bool, an empty text, a text with a two-byte character, and containers. The pool is built
    // once and reused by all the calls, unlike the receivers.
    const std::vector<Value> pool{Value(), Value(true), Value(0), Value(-1), Value(3), Value(kMax), Value(kMin),
                                  two_to_70(), Value(2.5), Value::complex(0.0, 1.0), Value(""), Value("a\u00e9"),
                                  list({Value(1), Value("x")}), tuple({Value("b")}), dct({{Value(97), Value(98)}}),
                                  new_set({Value(1)})};
    // A function rather than a constant, because names such as append, pop, clear and update
    // change a list, dict or set. Building the receivers again for each argument combination means
    // that a call never starts from a container that an earlier call emptied or filled.
    auto receivers = [] {
        return std::vector<Value>{Value("h\u00e9llo"), Value(""), list({Value(1), Value(2)}), tuple({Value(1)}),
                                  dct({{Value("k"), Value(1)}}), new_set({Value(1), Value(2)}), Value(1),
                                  Value(false), two_to_70(), Value(1.5), Value::complex(1.0, 2.0),
                                  new_fraction(BigRational(1, 2)), Value()};
    };
    std::size_t calls = 0;
    for (const char* name : names) {
        for (std::size_t n = 0; n <= 2; ++n) {
            // The number of argument lists of length n drawn from the pool: 1, 16 or 256.
            const std::size_t combos = n == 0 ? 1 : n == 1 ? pool.size() : pool.size() * pool.size();
            for (std::size_t k = 0; k < combos; ++k) {
                std::vector<Value> args;
                // Reads k as a two-digit number in base 16, the pool size: the low digit picks the
                // first argument and the high digit the second. For k = 35 these are 35 % 16 = 3
                // and 35 / 16 = 2, so the arguments are -1 and 0.
                if (n >= 1) args.push_back(pool[k % pool.size()]);
                if (n == 2) args.push_back(pool[k / pool.size()]);
                for (const Value& r : receivers()) {
                    const PyResult res = py_call_method(r, name, args);
                    // Comparing the two conditions checks both directions at once: an Index error
                    // with a text fails, and so does any other error without one.
                    if (!res) {
                        // Index carries no text; every other error here says what went wrong.
                        EXPECT_EQ(res.error().message.empty(), res.error().kind == PyErrKind::Index)
                            << name << " " << py_repr(r);
                    }
                    ++calls;
                }
            }
        }
    }
    // Guards the test itself: if a list of names, arguments or receivers became empty, the loops
    // would run few or no calls and pass silently. The bound lies well below the present total, so
    // removing a few entries does not trip it.
    EXPECT_GT(calls, 100000u);
}

// Both helpers fetch an argument by position and turn a missing one into a Type error instead of
// reading past the end. method_arg accepts a value of another kind and puts the method's name in
// its message; method_str_arg also requires a str and names no method.
TEST(MethodDispatch, ArgumentHelpers) {
    const std::vector<Value> args{Value("s"), Value(3)};
    EXPECT_EQ(outcome(method_arg(args, 1, "append")), "3");
    // Two arguments are present, so position 2 is the first one past the end.
    EXPECT_EQ(outcome(method_arg(args, 2, "append")), "!Type(\"append() missing an argument\")");
    EXPECT_EQ(method_str_arg(args, 0).value(), "s");
    EXPECT_EQ(method_str_arg(args, 1).error(), PyErr::type("a str is required"));
    EXPECT_EQ(method_str_arg(args, 2).error(), PyErr::type("missing argument"));
    // An explicit None counts as an argument of the wrong kind, not as a missing one, so the two
    // messages stay distinct.
    const std::vector<Value> none_arg{Value()};
    EXPECT_EQ(method_str_arg(none_arg, 0).error(), PyErr::type("a str is required"));
}

// start_slice has three outcomes, hence the double dereference: an error for an unusable start, an
// empty optional for a start beyond the end, and otherwise the resolved start with the rest of the
// text. Callers need the middle case kept apart, since an empty text is found at the end of the
// text but not beyond it.
TEST(MethodDispatch, StartSliceCountsCharacters) {
    // The second character takes bytes 1 and 2, so character 2 begins at byte 3. Using a start of
    // 2 as a byte offset would cut that character in half.
    const std::string text = "h\u00e9llo";  // five characters, six bytes
    auto at = [&](Value s) { return start_slice(text, std::vector<Value>{Value("x"), s}); };
    EXPECT_EQ((*at(Value(2)))->rest, "llo");
    EXPECT_EQ((*at(Value(2)))->start, 2);
    EXPECT_EQ((*at(Value(-2)))->start, 3) << "a negative start counts from the end";
    EXPECT_EQ((*at(Value(-99)))->start, 0) << "and stops at 0";
    EXPECT_EQ((*at(Value(5)))->rest, "") << "a start of the length is the empty end";
    EXPECT_FALSE(at(Value(6))->has_value()) << "one beyond lies beyond the end";
    // The ends of the 64-bit range must behave like any other far start: the largest lies beyond
    // the end and the smallest stops at 0, with no wrap-around when the length is taken into
    // account.
    EXPECT_FALSE(at(Value(kMax))->has_value());
    EXPECT_EQ((*at(Value(kMin)))->start, 0);
    EXPECT_EQ((*at(Value()))->start, 0) << "None is the start of the text";
    // A bool is taken as an integer, so True is a start of 1.
    EXPECT_EQ((*at(Value(true)))->start, 1);
    // A float is refused even when its value is whole.
    EXPECT_EQ(at(Value(1.0)).error(), PyErr::type("an integer is required"));
    // An integer that does not fit 64 bits is an Unsupported error, not a start beyond the end,
    // although kMax is treated as the latter.
    EXPECT_EQ(at(two_to_70()).error(), PyErr::unsupported("an integer beyond 64 bits"));
    EXPECT_EQ((*start_slice(text, std::vector<Value>{Value("x")}))->rest, text) << "no second argument";
}

// find and index agree until the text is missing: find then gives -1 and index a Value error. A
// position is counted from the start of the whole text, not from the start argument, so "l" in
// "hello" from 3 is found at 3, not 0. Arguments are checked in order, so a bad substring is
// reported before a bad start.
TEST(StrMethods, FindIndexCount) {
    // An empty substring matches at each character boundary from the start to the end, the end
    // included. In "abc" that makes 4 matches, from start 1 the boundaries 1, 2 and 3, from start
    // 3 one, and from start 4 none. Counting other texts resumes after each match, so "aaaa" holds
    // "aa" twice, not three times.
    run_str_table({
        {"hello", "find", {Value("l")}, "2"},                          // (CPython)
        {"hello", "find", {Value("l"), Value(3)}, "3"},                // (CPython)
        {"hello", "find", {Value("z")}, "-1"},                         // (CPython)
        {"h\u00e9llo w\u00f6rld", "find", {Value("w")}, "6"},          // characters, not bytes (CPython)
        {"h\u00e9llo w\u00f6rld", "find", {Value("\u00f6")}, "7"},     // (CPython)
        {"abc", "find", {Value("b"), Value()}, "1"},                   // (CPython)
        {"abc", "find", {Value("c"), Value(-1)}, "2"},                 // (CPython)
        {"abc", "find", {Value("a"), Value(-10)}, "0"},                // (CPython)
        {"abc", "find", {Value("a"), Value(true)}, "-1"},              // (CPython)
        {"abc", "find", {Value("a"), Value(kMin)}, "0"},
        {"abc", "find", {Value("a"), Value(kMax)}, "-1"},
        {"", "find", {Value("")}, "0"},                                // (CPython)
        {"abc", "find", {Value(""), Value(3)}, "3"},                   // (CPython)
        {"abc", "find", {Value(""), Value(4)}, "-1"},                  // (CPython)
        {"abc", "find", {Value(""), Value(1)}, "1"},                   // (CPython)
        // The end position is never read: the search runs to the end (differs from CPython).
        {"hello", "find", {Value("o"), Value(0), Value(2)}, "4"},
        {"abc", "find", {}, "!Type(\"missing argument\")"},
        {"abc", "find", {Value(1)}, "!Type(\"a str is required\")"},
        {"abc", "find", {Value(1), Value(1.5)}, "!Type(\"a str is required\")"},  // sub is fetched first
        {"abc", "find", {Value("a"), Value(1.5)}, "!Type(\"an integer is required\")"},
        {"abc", "find", {Value("a"), two_to_70()}, "!Unsupported(\"an integer beyond 64 bits\")"},

        {"hello", "index", {Value("l")}, "2"},                          // (CPython)
        {"hello", "index", {Value("z")}, "!Value(\"substring not found\")"},
        {"abc", "index", {Value(""), Value(3)}, "3"},                    // (CPython)
        {"abc", "index", {Value(""), Value(4)}, "!Value(\"substring not found\")"},
        {"abc", "index", {}, "!Type(\"missing argument\")"},

        {"", "count", {Value("")}, "1"},                                // (CPython)
        {"abc", "count", {Value("")}, "4"},                             // (CPython)
        {"abc", "count", {Value(""), Value(1)}, "3"},                   // (CPython)
        {"abc", "count", {Value(""), Value(3)}, "1"},                   // (CPython)
        {"abc", "count", {Value(""), Value(4)}, "0"},                   // (CPython)
        {"aaaa", "count", {Value("aa")}, "2"},                          // non-overlapping (CPython)
        {"h\u00e9h\u00e9", "count", {Value("\u00e9")}, "2"},            // (CPython)
        {"abab", "count", {Value("ab"), Value(-2)}, "1"},               // (CPython)
        {"abab", "count", {Value(2)}, "!Type(\"a str is required\")"},
    });
}

// Case mapping here is not one character for one character. A result can be longer than its
// receiver, as when the sharp s becomes SS, and it can depend on neighbours: in the three-letter
// sigma, alpha, sigma the first sigma lowers to the ordinary form and the last to the final form.
// Mapping characters in isolation would break these rows.
TEST(StrMethods, CaseMappings) {
    // title also lowers the rest of each word, so "wORLD" becomes "World", and it keeps runs of
    // spaces as they are. The lowering has to see the word it belongs to, or a closing sigma would
    // get the wrong form.
    run_str_table({
        {"Hello World", "upper", {}, "'HELLO WORLD'"},                               // (CPython)
        {"stra\u00dfe", "upper", {}, "'STRASSE'"},                                   // full mapping (CPython)
        {"\ufb01x", "upper", {}, "'FIX'"},                                           // (CPython)
        {"Hello", "lower", {Value(1), Value(2)}, "'hello'"},                         // extra arguments ignored
        {"\u03a3\u0391\u03a3", "lower", {}, "'\u03c3\u03b1\u03c2'"},                 // final sigma (CPython)
        {"\u0130", "lower", {}, "'i\u0307'"},                                        // (CPython)
        {"", "upper", {}, "''"},

        {"hello world", "title", {}, "'Hello World'"},                               // (CPython)
        {"  two  spaces ", "title", {}, "'  Two  Spaces '"},                         // (CPython)
        {"HELLO wORLD", "title", {}, "'Hello World'"},                               // (CPython)
        {"\u00e9cole \u00c9L\u00c8VE", "title", {}, "'\u00c9cole \u00c9l\u00e8ve'"}, // (CPython)
        {"\u039f\u0394\u039f\u03a3", "title", {}, "'\u039f\u03b4\u03bf\u03c2'"},     // final sigma in a word (CPython)
        {"", "title", {}, "''"},                                                     // (CPython)
        // Only spaces separate words; uppercase, not titlecase, starts a word (differs from CPython).
        {"hello-world", "title", {}, "'Hello-world'"},
        {"it's", "title", {}, "\"It's\""},
        {"a\tb", "title", {}, "'A\\tb'"},
        {"\u00dfa", "title", {}, "'SSa'"},
    });
}

// The argument of the strip family is a set of characters, not a prefix or suffix: "xy" and "yx"
// mean the same, and stripping stops at the first character outside the set. Without an argument
// the set is Unicode white space, which includes the no-break space and the ideographic space.
// Leaving the argument out and passing None are different: None is a Type error.
TEST(StrMethods, StripAndSplit) {
    // split treats empty pieces in two ways. Without a separator, runs of white space count as one
    // cut and no empty piece is kept, so a blank text gives an empty list. With a separator each
    // match cuts, so "a,,b," gives four pieces, two of them empty, and an empty text gives one
    // empty piece. An empty separator cuts at the 4 boundaries of "abc", which leaves 5 pieces.
    run_str_table({
        {"  hi \u00a0\n", "strip", {}, "'hi'"},                       // (CPython)
        {"\u2003hi\u3000", "strip", {}, "'hi'"},                      // (CPython)
        {"  hi  ", "lstrip", {}, "'hi  '"},                           // (CPython)
        {"  hi  ", "rstrip", {}, "'  hi'"},                           // (CPython)
        {"xyxhixyyx", "strip", {Value("xy")}, "'hi'"},                // any mix, any order (CPython)
        {"xhix", "strip", {Value("yx")}, "'hi'"},                     // (CPython)
        {"axa", "strip", {Value("x")}, "'axa'"},                      // nothing inside (CPython)
        {"xxaxx", "lstrip", {Value("x")}, "'axx'"},                   // (CPython)
        {"xxaxx", "rstrip", {Value("x")}, "'xxa'"},                   // (CPython)
        {"\u00e9a\u00e9", "strip", {Value("\u00e9")}, "'a'"},         // (CPython)
        {"abc", "strip", {Value("")}, "'abc'"},                       // (CPython)
        {"", "strip", {}, "''"},                                      // (CPython)
        {"   ", "strip", {}, "''"},                                   // (CPython)
        {"abc", "strip", {Value()}, "!Type(\"a str is required\")"},  // None is not accepted here
        {"abc", "rstrip", {Value(1)}, "!Type(\"a str is required\")"},

        {"  a b\tc\n ", "split", {}, "['a', 'b', 'c']"},              // (CPython)
        {"a\u00a0b\u2028c", "split", {}, "['a', 'b', 'c']"},          // (CPython)
        {"", "split", {}, "[]"},                                      // (CPython)
        {"   ", "split", {}, "[]"},                                   // (CPython)
        {"", "split", {Value(",")}, "['']"},                          // (CPython)
        {"abc", "split", {Value(",")}, "['abc']"},                    // (CPython)
        {"a,,b,", "split", {Value(",")}, "['a', '', 'b', '']"},       // (CPython)
        {",a", "split", {Value(",")}, "['', 'a']"},                   // (CPython)
        {"aaa", "split", {Value("aa")}, "['', 'a']"},                 // (CPython)
        {"a,b,c", "split", {Value(","), Value(1)}, "['a', 'b', 'c']"},  // the maximum is ignored
        // An empty separator cuts at every boundary (CPython refuses it).
        {"abc", "split", {Value("")}, "['', 'a', 'b', 'c', '']"},
        {"", "split", {Value("")}, "['', '']"},
        {"abc", "split", {Value()}, "!Type(\"a str is required\")"},
    });
}

// Widths count characters, not bytes: a single two-byte character filled to width 3 gets two
// zeros. A width at or below the length, negative ones included, returns the text unpadded.
// Replacing an empty text inserts at each character boundary, so 3 characters receive 4
// insertions.
TEST(StrMethods, ReplaceAndPadding) {
    // center has to decide where the odd fill character goes. For "ab" in width 5 the surplus is 3
    // and the width odd, so 2 go left and 1 right; for "abc" in width 6 the surplus is also 3 but
    // the width even, so 1 goes left and 2 right. zfill puts its zeros after a leading sign, and
    // the sign counts towards the width.
    run_str_table({
        {"aaa", "replace", {Value("a"), Value("b")}, "'bbb'"},                // (CPython)
        {"aaaa", "replace", {Value("aa"), Value("x")}, "'xx'"},               // (CPython)
        {"abc", "replace", {Value(""), Value("-")}, "'-a-b-c-'"},             // (CPython)
        {"", "replace", {Value(""), Value("-")}, "'-'"},                      // (CPython)
        {"h\u00e9", "replace", {Value(""), Value(".")}, "'.h.\u00e9.'"},      // (CPython)
        {"abc", "replace", {Value("x"), Value("y")}, "'abc'"},                // (CPython)
        {"aaa", "replace", {Value("a"), Value("b"), Value(1)}, "'bbb'"},      // the count is ignored
        {"abc", "replace", {Value("a")}, "!Type(\"missing argument\")"},
        {"abc", "replace", {Value(1), Value("x")}, "!Type(\"a str is required\")"},
        {"abc", "replace", {Value("a"), Value()}, "!Type(\"a str is required\")"},

        {"-42", "zfill", {Value(5)}, "'-0042'"},              // (CPython)
        {"-42", "zfill", {Value(4)}, "'-042'"},               // zeros after the sign (CPython)
        {"+7", "zfill", {Value(3)}, "'+07'"},                 // (CPython)
        {"42", "zfill", {Value(5)}, "'00042'"},               // (CPython)
        {"\u00e9", "zfill", {Value(3)}, "'00\u00e9'"},        // (CPython)
        {"42", "zfill", {Value(2)}, "'42'"},                  // (CPython)
        {"42", "zfill", {Value(-3)}, "'42'"},                 // (CPython)
        {"", "zfill", {Value(2)}, "'00'"},                    // (CPython)
        {"1", "zfill", {Value(true)}, "'1'"},                 // (CPython)
        {"1", "zfill", {}, "!Type(\"zfill\")"},
        {"1", "zfill", {Value("3")}, "!Type(\"an integer is required\")"},
        {"1", "zfill", {two_to_70()}, "!Unsupported(\"an integer beyond 64 bits\")"},
        {"1", "zfill", {Value(kMax)}, "!Unsupported(\"a text too large for memory\")"},  // refused, not allocated

        {"ab", "center", {Value(5)}, "'  ab '"},              // odd surplus, odd width: left (CPython)
        {"abc", "center", {Value(6)}, "' abc  '"},            // odd surplus, even width: right (CPython)
        {"a", "center", {Value(4), Value("*")}, "'*a**'"},    // (CPython)
        {"ab", "center", {Value(6)}, "'  ab  '"},             // (CPython)
        {"abc", "center", {Value(2)}, "'abc'"},               // (CPython)
        {"abc", "center", {Value(-5)}, "'abc'"},              // (CPython)
        {"ab", "ljust", {Value(5)}, "'ab   '"},               // (CPython)
        {"ab", "rjust", {Value(5)}, "'   ab'"},               // (CPython)
        {"\u00e9", "rjust", {Value(3), Value("\u00fc")}, "'\u00fc\u00fc\u00e9'"},  // (CPython)
        // The fill is the first character of the argument, or a space when empty (CPython refuses both).
        {"ab", "ljust", {Value(5), Value("xyz")}, "'abxxx'"},
        {"ab", "rjust", {Value(5), Value("")}, "'   ab'"},
        {"a", "center", {}, "!Type(\"width\")"},
        {"a", "ljust", {}, "!Type(\"width\")"},
        {"a", "rjust", {Value(2.0)}, "!Type(\"an integer is required\")"},
        {"a", "ljust", {Value(3), Value(5)}, "!Type(\"a str is required\")"},
        {"a", "center", {Value(kMax), Value("*")}, "!Unsupported(\"a text too large for memory\")"},
    });
}

// The start is applied first and the suffix is then compared with what remains, so "hello" from 1
// no longer ends with "hello". A start beyond the end gives False before the suffix is looked at,
// even for an empty suffix, while a start equal to the length still matches the empty one.
TEST(StrMethods, Endswith) {
    // A tuple means that one matching candidate is enough. Candidates are tried from the left and
    // the first match ends the search, so a value of the wrong kind is an error when it stands
    // before the match and goes unnoticed after it. An empty tuple has no candidate and gives
    // False.
    run_str_table({
        {"hello", "endswith", {Value("lo")}, "True"},                          // (CPython)
        {"hello", "endswith", {Value("")}, "True"},                            // (CPython)
        {"hello", "endswith", {Value("he")}, "False"},                         // (CPython)
        {"h\u00e9", "endswith", {Value("\u00e9")}, "True"},                    // (CPython)
        {"hello", "endswith", {tuple({Value("x"), Value("lo")})}, "True"},       // (CPython)
        {"hello", "endswith", {tuple({})}, "False"},                             // (CPython)
        {"hello", "endswith", {Value("lo"), Value(3)}, "True"},                // (CPython)
        {"hello", "endswith", {Value("hello"), Value(1)}, "False"},            // (CPython)
        {"hello", "endswith", {Value(""), Value(5)}, "True"},                  // (CPython)
        {"hello", "endswith", {Value(""), Value(6)}, "False"},                 // (CPython)
        {"hello", "endswith", {Value("lo"), Value(-2)}, "True"},               // (CPython)
        // A candidate is checked only when it is reached.
        {"hello", "endswith", {tuple({Value("lo"), Value(5)})}, "True"},
        {"hello", "endswith", {tuple({Value(5), Value("lo")})}, "!Type(\"a str is required\")"},
        {"hello", "endswith", {Value(5), Value(9)}, "False"},                  // beyond the end: suffix unread
        {"hello", "endswith", {Value(5)}, "!Type(\"a str is required\")"},
        {"hello", "endswith", {Value(5), Value(1)}, "!Type(\"a str is required\")"},
        {"hello", "endswith", {Value("o"), Value("1")}, "!Type(\"an integer is required\")"},
        {"hello", "endswith", {}, "!Type(\"missing argument\")"},
    });
}

// The table is looked up by code point, and keys match by numeric equality, so 97.0 serves for 97
// and True for 1. What is found decides the output: None drops the character, a str replaces it
// with any number of characters, and an integer is taken as a code point. Characters without an
// entry are kept.
TEST(StrMethods, Translate) {
    // 97 is the code point of "a", and a value of None deletes, so "banana" keeps just "bnn".
    const Value drop_a = dct({{Value(97), Value()}});
    // In "abca" each "a" becomes "xy", "b" becomes code point 66, which is "B", and "c" has no
    // entry, giving "xyBcxy". Values are stricter than keys: True works as a key but is refused as
    // a result. An integer result must be a real character, so negative numbers, surrogates and
    // numbers above 0x10FFFF are Value errors.
    run_str_table({
        {"banana", "translate", {drop_a}, "'bnn'"},                                          // (CPython)
        {"abca", "translate", {dct({{Value(97), Value("xy")}, {Value(98), Value(66)}})}, "'xyBcxy'"},  // (CPython)
        {"abc", "translate", {dct({{Value(97.0), Value("z")}})}, "'zbc'"},                   // (CPython)
        {"\u00e9", "translate", {dct({{Value(233), Value(0x1F600)}})}, "'\U0001F600'"},      // (CPython)
        {"\x01", "translate", {dct({{Value(true), Value("one")}})}, "'one'"},                // (CPython)
        {"ab", "translate", {dct({{Value(97), Value("1")}, {Value(97.0), Value("2")}})}, "'1b'"},  // first key wins
        {"", "translate", {Value(5)}, "''"},                                                 // empty text: table unread
        {"a", "translate", {Value(5)}, "!Type(\"unsupported operand for translate\")"},
        {"a", "translate", {}, "!Type(\"translate() missing an argument\")"},
        {"a", "translate", {dct({{Value(97), Value(-1)}})}, "!Value(\"chr() arg not in range\")"},
        {"a", "translate", {dct({{Value(97), Value(0x110000)}})}, "!Value(\"chr() arg not in range\")"},
        {"a", "translate", {dct({{Value(97), Value(0xD800)}})}, "!Value(\"chr() arg not in range\")"},
        {"a", "translate", {dct({{Value(97), Value(true)}})},
         "!Type(\"character mapping must return integer, None or str\")"},
        {"a", "translate", {dct({{Value(97), Value(1.5)}})},
         "!Type(\"character mapping must return integer, None or str\")"},
        {"a", "translate", {dct({{Value(97), two_to_70()}})},
         "!Type(\"character mapping must return integer, None or str\")"},
    });
}

// An empty text is where these differ: isascii holds for it, while the other predicates tested on
// it need at least one character and give False. isupper and islower ignore characters without
// case but need one that has it, so "AB1" is upper and "123" is not.
TEST(StrMethods, Predicates) {
    run_str_table({
        {"0123", "isdigit", {}, "True"},           // (CPython)
        {"12a", "isdigit", {}, "False"},           // (CPython)
        {"", "isdigit", {}, "False"},              // (CPython)
        {"\u0661\u0662", "isdigit", {}, "False"},  // only ASCII digits count (differs from CPython)
        {"", "isascii", {}, "True"},               // (CPython)
        {"abc~", "isascii", {}, "True"},           // (CPython)
        {"\u00e9", "isascii", {}, "False"},        // (CPython)
        {"ab\u00e9\u03a9", "isalpha", {}, "True"}, // (CPython)
        {"ab1", "isalpha", {}, "False"},           // (CPython)
        {"", "isalpha", {}, "False"},              // (CPython)
        {"ABC", "isupper", {}, "True"},            // (CPython)
        {"AB1", "isupper", {}, "True"},            // (CPython)
        {"Ab", "isupper", {}, "False"},            // (CPython)
        {"123", "isupper", {}, "False"},           // (CPython)
        {"", "isupper", {}, "False"},              // (CPython)
        {"abc1", "islower", {}, "True"},           // (CPython)
        {"aB", "islower", {}, "False"},            // (CPython)
        {"", "islower", {}, "False"},              // (CPython)
        {" \t\u00a0\u3000", "isspace", {}, "True"},// (CPython)
        {" a", "isspace", {}, "False"},            // (CPython)
        {"", "isspace", {}, "False"},              // (CPython)
        {"abc", "isalpha", {Value(1)}, "True"},    // arguments ignored
    });
}

// The receiver is the separator and the argument supplies the pieces. A str argument is walked by
// characters, and a dict gives its keys in insertion order, here "k" then "j". The separator goes
// between pieces, so one piece comes back without it and none give an empty text. Pieces are not
// converted: an integer among them is an error.
TEST(StrMethods, Join) {
    run_str_table({
        {",", "join", {list({Value("a"), Value("b"), Value("c")})}, "'a,b,c'"},  // (CPython)
        {"-", "join", {Value("h\u00e9")}, "'h-\u00e9'"},                        // characters (CPython)
        {", ", "join", {list({})}, "''"},                                        // (CPython)
        {"", "join", {dct({{Value("k"), Value(1)}, {Value("j"), Value(2)}})}, "'kj'"},  // keys (CPython)
        {"+", "join", {tuple({Value("x")})}, "'x'"},                              // (CPython)
        {",", "join", {list({Value("a"), Value(1)})}, "!Type(\"a str is required\")"},
        {",", "join", {Value(5)}, "!Type(\"object is not iterable\")"},
        {",", "join", {}, "!Type(\"join\")"},
    });
}

// Small inputs whose results would be very large, one for each way a text can grow: replacing an
// empty text, replacing a match, translating, joining and padding. A case that stopped being
// refused would try to build a gigabyte or more, so a regression here may show as memory use
// before it shows as a failed check.
TEST(StrMethods, TextsTooLargeForMemoryAreRefusedBeforeTheyAreBuilt) {
    const std::string refused = "!Unsupported(\"a text too large for memory\")";
    // 2 MiB is 2,097,152 bytes, so a thousand copies come to 2,097,152,000 bytes.
    const Value two_mib(std::string(std::size_t{2} << 20, 'x'));
    const Value thousand(std::string(1000, 'a'));
    // A failure would print a gigabyte: compare, then show only the head.
    const auto expect_refused = [&](const std::string& got, const char* what) {
        EXPECT_TRUE(got == refused) << what << ": " << got.substr(0, 80);
    };
    // A thousand characters have 1001 boundaries, so this inserts one copy more than the
    // replacement of each "a" in the next check.
    expect_refused(call(thousand, "replace", {Value(""), two_mib}), "replace empty");
    expect_refused(call(thousand, "replace", {Value("a"), two_mib}), "replace a");
    expect_refused(call(thousand, "translate", {dct({{Value(97), two_mib}})}), "translate");
    // The 1000 pieces are empty, so the whole size comes from the 999 separators between them,
    // 2,095,054,848 bytes. A size check that added up just the pieces would see zero.
    expect_refused(call(two_mib, "join", {list(std::vector<Value>(1000, Value("")))}), "join");
    // Tests that size is measured in bytes. The width asks for 2^29 fill characters beside the one
    // in the receiver, and each takes two bytes, so the result would need 2^30 + 2 bytes although
    // it has only about half as many characters.
    expect_refused(call(Value("é"), "ljust", {Value((std::int64_t{1} << 29) + 1), Value("ü")}), "ljust");
}

TEST(StrMethods, TranslateReportsTheFirstFaultInTextOrder) {
    // The size is measured before anything is built: a bad mapping met before
    // the text grows too large is still the one reported, and one after is not.
    const Value two_mib(std::string(std::size_t{2} << 20, 'x'));
    // Holds both faults at once: "a" maps to a huge but valid text and "b" to a float, which is no
    // valid mapping. The order of the letters in the receiver then decides which error is
    // reported.
    const Value table = dct({{Value(97), two_mib}, {Value(98), Value(1.5)}});
    const std::string bad_mapping = "!Type(\"character mapping must return integer, None or str\")";
    // The "b" comes first, so its bad mapping is met while the measured size is still zero.
    EXPECT_EQ(call(Value("b" + std::string(1000, 'a')), "translate", {table}), bad_mapping);
    // With the "b" last, the thousand copies have already passed the limit when it would be
    // reached, so its mapping is not reported.
    EXPECT_EQ(call(Value(std::string(1000, 'a') + "b"), "translate", {table}),
              "!Unsupported(\"a text too large for memory\")");
    // The ordinary path through the same steps: "c" is kept, "a" becomes "yy" and "b" is dropped.
    EXPECT_EQ(call(Value("cab"), "translate", {dct({{Value(97), Value("yy")}, {Value(98), Value::none()}})}), "'cyy'");
}

// Strips a text that has nothing to strip, the case where handing back the receiver would be a
// tempting shortcut. The text must be equal but the identity different, so returning the receiver
// itself would fail.
TEST(StrMethods, ResultIsANewStr) {
    const Value s("same");
    const PyResult r = py_call_method(s, "strip", {});
    // Stops the test on an error, because the next lines read the value and there would be none.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->as_str(), "same");
    EXPECT_NE(r->identity(), s.identity());
}

// Bytes that cannot be decoded must still be counted and copied one by one, without an error and
// without a replacement character in their place.
TEST(StrMethods, MalformedUtf8NeverBreaks) {
    // Bytes that are not UTF-8 count as one character each and survive untouched.
    const Value bad(std::string_view("a\xff\xc3z", 4));
    // Four characters, "a", two stray bytes and "z", so "z" is at 3 and an empty text counts 5
    // boundaries.
    EXPECT_EQ(call(bad, "find", {Value("z")}), "3");
    EXPECT_EQ(call(bad, "count", {Value("")}), "5");
    // Compares the raw bytes, which shows that the stray ones come back unchanged.
    EXPECT_EQ(py_call_method(bad, "strip", {})->as_str(), std::string("a\xff\xc3z", 4));
    EXPECT_EQ(call(bad, "isascii"), "False");
    for (const char* m : {"upper", "lower", "title", "split", "isalpha", "isspace"})
        EXPECT_TRUE(py_call_method(bad, m, {}).has_value()) << m;
}

// Takes the expected answers from ICU for each of the 128 ASCII codes, so the direct ASCII answers
// cannot drift from the property look-ups used for other characters.
TEST(StrMethods, AsciiCharactersFollowTheUnicodeProperties) {
    // ASCII is answered without a property look-up; every answer is still the
    // one the Unicode properties and the root-locale case mapping give.
    for (char32_t c = 0; c < 0x80; ++c) {
        // Built with a length because the loop starts at 0: as a C string the NUL character would
        // be an empty text. That also keeps this test out of the tables.
        const std::string one(1, static_cast<char>(c));
        const Value text(one);
        // White_Space covers U+0009 to U+000D and the space within ASCII. U+001C to U+001F lack
        // the property, so they must be kept here although CPython counts them as white space.
        const bool space = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
        const std::string inner = "a" + one + "b";
        // One call tests both ends of the text. For a character that is not white space the whole
        // text must come back, and py_repr supplies the expected quoting and escapes for quotes,
        // backslashes and control characters.
        EXPECT_EQ(call(Value(one + "x" + one), "strip"), space ? "'x'" : py_repr(Value(one + "x" + one))) << int(c);
        EXPECT_EQ(call(Value(inner), "split"), space ? "['a', 'b']" : std::string("[").append(py_repr(Value(inner))).append("]")) << int(c);
        EXPECT_EQ(call(text, "isspace"), space ? "True" : "False") << int(c);
        EXPECT_EQ(call(text, "isalpha"), u_isalpha(static_cast<UChar32>(c)) ? "True" : "False") << int(c);
        // Compares the text itself, not its repr, so control characters need no escaping. One
        // character is enough for the expected value because the root-locale case mapping of an
        // ASCII character is again one ASCII character.
        EXPECT_EQ(py_call_method(text, "upper", {})->as_str(), std::string(1, static_cast<char>(u_toupper(c)))) << int(c);
        EXPECT_EQ(py_call_method(text, "lower", {})->as_str(), std::string(1, static_cast<char>(u_tolower(c)))) << int(c);
    }
}

// Mixes ASCII and wider white space within one run, so a walk has to switch between the direct
// ASCII answer and the property look-up in mid-run. Going backwards is the harder direction: at
// the end of the first text the walk passes a one-byte space, then a three-byte one, and must stop
// just after "y" without splitting a character.
TEST(StrMethods, StripAndSplitWalkMixedTexts) {
    run_str_table({
        {"  \u00a0x y\u2003 ", "strip", {}, "'x y'"},
        {"\u3000 a\u3000b  c\n", "split", {}, "['a', 'b', 'c']"},
        {" \t ", "split", {}, "[]"},
        {"   ", "rstrip", {}, "''"},
        {"xx.a.xx", "strip", {Value("x")}, "'.a.'"},
        {"..a..", "lstrip", {Value(".")}, "'a..'"},
        {"..a..", "rstrip", {Value(".")}, "'..a'"},
        {"\u00e9t\u00e9 ", "upper", {}, "'\u00c9T\u00c9 '"},
    });
}

}  // namespace
}  // namespace vo
