#pragma once
// The procedure runtime's value and its payloads, how they are made, and
// their texts. Errors are in vo/pyerr.h, operators in vo/pyops.h.
//
// A Value is what a procedure sees: a tag, scalars inline (None, Bool, Int,
// Float, Complex), everything else behind a plain, non-atomic reference count.
// It never leaves the thread that made it. Copies share the payload: a List,
// Dict or Set copied into two places is one object. The one exception is a
// lasting Str (Value::lasting_str, constant_str): its payload lives as long
// as the program and is never counted, so copies of it on any thread write
// nothing and may share it.
//
// Payload ownership:
// - BigInt, Fraction, Str, List, Tuple, Dict, Set live in RcBox payloads
//   defined here.
// - Function is a PyFunction payload holding its callable (new_function).
// - Pattern, Match, Expr, Poly and Mpf are held through a
//   std::shared_ptr inside a small box, so their types may be defined in
//   other headers (vo/pyre.h for RePattern/ReMatch, vo/pysym.h for Expr/Poly,
//   vo/pympf.h for MpfValue). Build them with the *_value functions, read them
//   with the as_* accessors (reference) or the *_ref accessors (shared_ptr).
//   The repr of a pattern or match comes from re_pattern_repr/re_match_repr,
//   which the regular-expression layer defines.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "vo/defect.h"
#include "vo/pyerr.h"
#include "vo/pyrc.h"

namespace vo {

using BigInt = mpz_class;
using BigRational = mpq_class;  // always canonical: lowest terms, positive denominator

struct RePattern;    // vo/pyre.h
struct ReMatch;      // vo/pyre.h
struct Expr;         // vo/pysym.h
struct Poly;         // vo/pysym.h
class MpfValue;      // vo/pympf.h
struct PyFunction;
class Value;

// A complex number as two doubles (trivial, so it can sit inline in a Value).
struct PyComplex {
    double re;
    double im;
};

// Three-way result of an ordering.
enum class Ordering : std::int8_t { Less = -1, Equal = 0, Greater = 1 };

// ---------------------------------------------------------------- Value

class Value {
public:
    // Declaration order is part of the contract (shared payloads are BigInt
    // and everything from Fraction on).
    enum class Kind : std::uint8_t {
        None, Bool, Int, BigInt, Float, Complex, Fraction, Str, List, Tuple, Dict, Set,
        Function, Pattern, Match, Expr, Poly, Mpf,
    };

    // Scalars. Bool and integers never convert into each other implicitly.
    Value() noexcept = default;
    template <std::same_as<bool> B>
    Value(B b) noexcept : kind_(Kind::Bool) { u_.i = 0; u_.b = b; }
    template <std::integral I>
        requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < 8))
    Value(I i) noexcept : kind_(Kind::Int) { u_.i = static_cast<std::int64_t>(i); }
    // An unsigned 64-bit count (a size, for example): a BigInt past 2**63 - 1.
    template <std::unsigned_integral U>
        requires(!std::same_as<U, bool> && sizeof(U) == 8)
    Value(U u) : Value(from_u64(static_cast<std::uint64_t>(u))) {}
    static Value from_u64(std::uint64_t u);
    // Writes the whole payload word pair, so that a later 16-byte copy of it
    // is forwarded from one store instead of stalling on two.
    Value(double f) noexcept : kind_(Kind::Float) { u_.c = PyComplex{f, 0.0}; }
    Value(PyComplex c) noexcept : kind_(Kind::Complex) { u_.c = c; }
    // A new Str holding a copy of the text.
    Value(std::string_view text);
    Value(const std::string& text) : Value(std::string_view(text)) {}
    Value(const char* text) : Value(std::string_view(text)) {}
    Value(std::string&& text);
    // A Str of the text that is never freed and never counted: copies and
    // releases of it write nothing, so every thread may share it. For the
    // constant texts a procedure names on every run (see constant_str).
    static Value lasting_str(std::string_view text);

    static Value none() { return Value(); }
    static Value boolean(bool b) { return Value(b); }
    static Value integer(std::int64_t i) { return Value(i); }
    static Value real(double f) { return Value(f); }
    static Value complex(double re, double im) { return Value(PyComplex{re, im}); }

    Value(const Value& o) noexcept : kind_(o.kind_), counted_(o.counted_), u_(o.u_) { retain(); }
    Value(Value&& o) noexcept : kind_(o.kind_), counted_(o.counted_), u_(o.u_) {
        o.kind_ = Kind::None;
        o.counted_ = false;
    }
    Value& operator=(const Value& o) noexcept {
        Value tmp(o);
        swap(tmp);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            kind_ = o.kind_;
            counted_ = o.counted_;
            u_ = o.u_;
            o.kind_ = Kind::None;
            o.counted_ = false;
        }
        return *this;
    }
    ~Value() { release(); }
    void swap(Value& o) noexcept {
        std::swap(kind_, o.kind_);
        std::swap(counted_, o.counted_);
        std::swap(u_, o.u_);
    }

    Kind kind() const { return kind_; }
    bool is_none() const { return kind_ == Kind::None; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_int() const { return kind_ == Kind::Int; }
    bool is_bigint() const { return kind_ == Kind::BigInt; }
    bool is_float() const { return kind_ == Kind::Float; }
    bool is_complex() const { return kind_ == Kind::Complex; }
    bool is_fraction() const { return kind_ == Kind::Fraction; }
    bool is_str() const { return kind_ == Kind::Str; }
    bool is_list() const { return kind_ == Kind::List; }
    bool is_tuple() const { return kind_ == Kind::Tuple; }
    bool is_dict() const { return kind_ == Kind::Dict; }
    bool is_set() const { return kind_ == Kind::Set; }
    bool is_function() const { return kind_ == Kind::Function; }
    bool is_pattern() const { return kind_ == Kind::Pattern; }
    bool is_match() const { return kind_ == Kind::Match; }
    bool is_expr() const { return kind_ == Kind::Expr; }
    bool is_poly() const { return kind_ == Kind::Poly; }
    bool is_mpf() const { return kind_ == Kind::Mpf; }
    // Bool or Int: the small integers of the numeric tower.
    bool is_small_int() const { return kind_ == Kind::Bool || kind_ == Kind::Int; }
    // Bool, Int or BigInt.
    bool is_integer() const { return is_small_int() || kind_ == Kind::BigInt; }
    // Bool, Int, BigInt, Float, Fraction.
    bool is_real() const { return is_integer() || kind_ == Kind::Float || kind_ == Kind::Fraction; }
    // Bool, Int, Float or Complex: the numbers held inline, to which neither
    // the arbitrary-precision nor the symbolic hooks apply.
    bool is_inline_number() const {
        constexpr unsigned mask = 1u << unsigned(Kind::Bool) | 1u << unsigned(Kind::Int) |
                                  1u << unsigned(Kind::Float) | 1u << unsigned(Kind::Complex);
        return (mask >> unsigned(kind_)) & 1u;
    }
    // An inline number as a complex, promoted as the runtime promotes a real
    // operand: (x, 0.0).
    PyComplex promoted_complex() const {
        if (kind_ == Kind::Complex) return u_.c;
        if (kind_ == Kind::Float) return {u_.f, 0.0};
        return {kind_ == Kind::Bool ? (u_.b ? 1.0 : 0.0) : static_cast<double>(u_.i), 0.0};
    }

    // Accessors; asking for the wrong kind is a defect.
    bool as_bool() const { check(Kind::Bool); return u_.b; }
    std::int64_t as_int() const { check(Kind::Int); return u_.i; }
    // Bool as 0 or 1, Int itself.
    std::int64_t small_int() const {
        VO_ASSERT(is_small_int(), "small_int of a value that is not a Bool or Int");
        return kind_ == Kind::Bool ? std::int64_t{u_.b} : u_.i;
    }
    double as_float() const { check(Kind::Float); return u_.f; }
    PyComplex as_complex() const { check(Kind::Complex); return u_.c; }
    const BigInt& as_bigint() const;
    const BigRational& as_fraction() const;
    const std::string& as_str() const;
    struct ListPayload& as_list() const;
    const struct TuplePayload& as_tuple() const;
    struct DictPayload& as_dict() const;
    struct SetPayload& as_set() const;
    const PyFunction& as_function() const;
    const RePattern& as_pattern() const;
    const ReMatch& as_match() const;
    const Expr& as_expr() const;
    const Poly& as_poly() const;
    const MpfValue& as_mpf() const;
    std::shared_ptr<const Expr> expr_ref() const;

    // The shared payload's address (nullptr for the inline kinds): the
    // identity that `is` compares.
    const void* identity() const { return has_payload() ? static_cast<const void*>(u_.p) : nullptr; }

    // Takes a counted reference to a payload of the given shared kind (a
    // fresh one has refs 0).
    static Value adopt(Kind kind, RcBox* payload);

private:
    bool has_payload() const { return kind_ == Kind::BigInt || kind_ >= Kind::Fraction; }
    void retain() const { if (counted_) ++u_.p->refs; }
    // Dropping a reference is out of line: scalars and lasting Strs never
    // reach it.
    void release() {
        if (counted_) drop(kind_, u_.p);
    }
    static void drop(Kind kind, RcBox* p);
    static void destroy(Kind kind, RcBox* p);
    void check(Kind k) const { VO_ASSERT(kind_ == k, "a Value accessor of the wrong kind"); }
    RcBox* payload() const { return u_.p; }

    union Storage {
        bool b;
        std::int64_t i;
        double f;
        PyComplex c;
        RcBox* p;
    };
    Kind kind_ = Kind::None;
    // Whether u_.p is a counted payload: set by adopt only, so a scalar or
    // a lasting Str is never counted.
    bool counted_ = false;
    // Both payload words start written: a Bool, an Int or a pointer fills
    // only the first, and a copy carries both.
    Storage u_{.c = {0.0, 0.0}};
};

using PyResult = std::expected<Value, PyErr>;
using ValuePair = std::pair<Value, Value>;

// How an inner function reaches itself without a reference cycle: the
// function bound to it, not counted, cleared when that function goes
// (vo/pyboundary.h).
struct RecursiveFnSlot : RcBox {
    BorrowFlag flag;
    PyFunction* fn = nullptr;
};

// A callable of the runtime: takes a slice of arguments. Its captured
// environment belongs to it. One allocation holds the count, the callable
// and its captures (PyFunctionOf).
struct PyFunction : RcBox {
    ~PyFunction() override;  // clears the recursive slots bound to it
    virtual PyResult call(std::span<const Value> args) const = 0;
    // The recursive slots bound to this function.
    mutable std::vector<Rc<RecursiveFnSlot>> slots;
};

template <class F>
struct PyFunctionOf final : PyFunction {
    explicit PyFunctionOf(F f) : fn(std::move(f)) {}
    PyResult call(std::span<const Value> args) const override { return fn(args); }
    F fn;
};

struct BigIntPayload : RcBox {
    explicit BigIntPayload(BigInt v) : value(std::move(v)) {}
    const BigInt value;  // never fits in int64
};

struct FractionPayload : RcBox {
    explicit FractionPayload(BigRational v) : value(std::move(v)) {}
    const BigRational value;
};

// Final, so that a Str is deleted as its own type (Value::destroy) without
// a virtual call.
struct StrPayload final : RcBox {
    explicit StrPayload(std::string t) : text(std::move(t)) {}
    explicit StrPayload(std::string_view t) : text(t) {}
    const std::string text;  // UTF-8
};

// A List or Set: items under a borrow flag. A Set's items are unique under
// py_eq, in first-insertion order.
struct ListPayload : RcBox {
    explicit ListPayload(std::vector<Value> v = {}) : items_(std::move(v)) {}
    SharedBorrow<std::vector<Value>> read() const { return {flag_, items_}; }
    ExclusiveBorrow<std::vector<Value>> write() { return {flag_, items_}; }

private:
    mutable BorrowFlag flag_;
    std::vector<Value> items_;
};
struct SetPayload : ListPayload {
    using ListPayload::ListPayload;
};

struct TuplePayload : RcBox {
    explicit TuplePayload(std::vector<Value> v) : items(std::move(v)) {}
    const std::vector<Value> items;
};

struct DictShelf;  // py.cpp

// Pairs in insertion order; keys found by linear search with py_eq.
struct DictPayload : RcBox {
    explicit DictPayload(std::vector<ValuePair> v = {}) : pairs_(std::move(v)) {}
    SharedBorrow<std::vector<ValuePair>> read() const { return {flag_, pairs_}; }
    ExclusiveBorrow<std::vector<ValuePair>> write() { return {flag_, pairs_}; }

private:
    friend struct DictShelf;  // keeps emptied payloads for the thread's next dicts
    mutable BorrowFlag flag_;
    std::vector<ValuePair> pairs_;
};

// Holder of the payloads whose types live in other headers.
struct HandlePayload : RcBox {
    explicit HandlePayload(std::shared_ptr<void> h) : handle(std::move(h)) {}
    const std::shared_ptr<void> handle;
};

inline const BigInt& Value::as_bigint() const { check(Kind::BigInt); return static_cast<const BigIntPayload*>(u_.p)->value; }
inline const BigRational& Value::as_fraction() const { check(Kind::Fraction); return static_cast<const FractionPayload*>(u_.p)->value; }
inline const std::string& Value::as_str() const { check(Kind::Str); return static_cast<const StrPayload*>(u_.p)->text; }
inline ListPayload& Value::as_list() const { check(Kind::List); return *static_cast<ListPayload*>(u_.p); }
inline const TuplePayload& Value::as_tuple() const { check(Kind::Tuple); return *static_cast<const TuplePayload*>(u_.p); }
inline DictPayload& Value::as_dict() const { check(Kind::Dict); return *static_cast<DictPayload*>(u_.p); }
inline SetPayload& Value::as_set() const { check(Kind::Set); return *static_cast<SetPayload*>(u_.p); }
inline const PyFunction& Value::as_function() const { check(Kind::Function); return *static_cast<const PyFunction*>(u_.p); }

// ---------------------------------------------------------------- constructors

// A string literal as a template argument (constant_str<"text">).
template <std::size_t N>
struct ConstantText {
    char chars[N]{};
    consteval ConstantText(const char (&text)[N]) { std::copy_n(text, N, chars); }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

// The lasting Str of a constant text: made on first use, then the same one
// for every caller on every thread.
template <ConstantText T>
const Value& constant_str() {
    static const Value str = Value::lasting_str(T.view());
    return str;
}

Value new_str(std::string text);
Value new_list(std::vector<Value> items);
Value new_tuple(std::vector<Value> items);
// The pairs in the order passed; no key is merged.
Value new_dict(std::vector<ValuePair> pairs);
// An empty dict with room for this many pairs, to be filled through write().
Value new_empty_dict(std::size_t capacity);
// A Set of the items with repeats under py_eq dropped (first stays).
Value new_set(std::vector<Value> items);
Value new_float_list(std::span<const double> values);
Value new_fraction(BigRational r);  // canonicalised here
// A Function calling f with the arguments' slice.
template <class F>
    requires std::is_invocable_r_v<PyResult, const std::decay_t<F>&, std::span<const Value>>
Value new_function(F&& f) {
    return Value::adopt(Value::Kind::Function, new PyFunctionOf<std::decay_t<F>>(std::forward<F>(f)));
}
Value pattern_value(std::shared_ptr<const RePattern> p);
Value match_value(std::shared_ptr<const ReMatch> m);
Value expr_value(std::shared_ptr<const Expr> e);
Value poly_value(std::shared_ptr<const Poly> p);
Value mpf_value(std::shared_ptr<const MpfValue> m);
// An Int when n fits in signed 64 bits, else a BigInt.
Value bigint_to_value(const BigInt& n);
// Unsupported "an integer beyond 64 bits" past 4194304 bits, else bigint_to_value.
PyResult capped_bigint_value(const BigInt& n);

inline constexpr std::size_t kMaxIntBits = 4194304;
inline constexpr std::size_t kMaxIntDigits = 4300;

// ---------------------------------------------------------------- predicates and text

bool py_truthy(const Value& x);
std::string_view type_name(const Value& x);
std::string py_repr(const Value& x);
std::string py_str(const Value& x);
std::string repr_str(std::string_view text);
// Value "Exceeds the limit (4300 digits) ..." past 4300 digits.
std::expected<std::string, PyErr> bigint_to_decimal(const BigInt& n);
// Bit length of the magnitude (0 for 0).
std::size_t bigint_bit_length(const BigInt& n);

// Provided by the regular-expression layer.
std::string re_pattern_repr(const RePattern& p);  // re.compile('...')
std::string re_match_repr(const ReMatch& m);      // <re.Match object; span=(a, b), match='...'>

}  // namespace vo
