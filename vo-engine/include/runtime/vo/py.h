#pragma once
// The procedure runtime's value, errors and operators.
//
// A Value is what a procedure sees: a tag, scalars inline (None, Bool, Int,
// Float, Complex), everything else behind a plain, non-atomic reference count.
// It never leaves the thread that made it. Copies share the payload: a List,
// Dict or Set copied into two places is one object.
//
// Errors travel one way. Module edges return PyResult; procedure bodies use the
// C++ operators below, which throw PyError, and run_body (vo/pyboundary.h) is
// the one place that catches it.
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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <concepts>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "vo/defect.h"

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

// ---------------------------------------------------------------- errors

enum class PyErrKind : std::uint8_t {
    Value,         // a bad value; the only kind whose message reaches the user
    ZeroDivision,  // division, remainder or power by zero (no message)
    Overflow,      // a double overflow, a big integer too large for a double (no message)
    Type,          // an operand or argument of the wrong kind
    Key,           // a missing dict key
    Index,         // an index out of range (no message)
    Unsupported,   // a limit of this runtime ("work limit", "an integer beyond 64 bits", ...)
    Other,         // "NameError" of an unset closure variable
};

struct PyErr {
    PyErrKind kind = PyErrKind::Other;
    std::string message;  // empty for ZeroDivision, Overflow, Index

    static PyErr value(std::string m) { return {PyErrKind::Value, std::move(m)}; }
    static PyErr zero_division() { return {PyErrKind::ZeroDivision, {}}; }
    static PyErr overflow() { return {PyErrKind::Overflow, {}}; }
    static PyErr type(std::string m) { return {PyErrKind::Type, std::move(m)}; }
    static PyErr key(std::string m) { return {PyErrKind::Key, std::move(m)}; }
    static PyErr index() { return {PyErrKind::Index, {}}; }
    static PyErr unsupported(std::string m) { return {PyErrKind::Unsupported, std::move(m)}; }
    static PyErr other(std::string m) { return {PyErrKind::Other, std::move(m)}; }

    friend bool operator==(const PyErr&, const PyErr&) = default;
};

// Type "unsupported operand for {}" with the operator or builtin text.
PyErr unsupported_operand(std::string_view op);
// Unsupported "an integer beyond 64 bits".
PyErr integer_too_large();

// "Value", "ZeroDivision", ...
std::string_view err_kind_name(PyErrKind kind);
// Kind name, then ("message") for kinds with a message; for diagnostics only.
std::string py_err_debug_fmt(const PyErr& e);

// The exception that carries a PyErr out of a procedure body.
class PyError : public std::exception {
public:
    explicit PyError(PyErr err) : err_(std::move(err)) {}
    const PyErr& err() const noexcept { return err_; }
    const char* what() const noexcept override { return err_.message.c_str(); }

private:
    PyErr err_;
};

[[noreturn]] void throw_py(PyErr err);

// ---------------------------------------------------------------- payloads

// Base of every shared payload: a plain count, never atomic.
struct RcBox {
    std::size_t refs = 0;
    RcBox() = default;
    RcBox(const RcBox&) = delete;
    RcBox& operator=(const RcBox&) = delete;
    virtual ~RcBox() = default;
};

// An owning handle to an RcBox-derived object (closure cells and such).
template <class T>
class Rc {
public:
    Rc() = default;
    explicit Rc(T* p) : p_(p) { if (p_) ++p_->refs; }
    template <class... Args>
    static Rc make(Args&&... args) { return Rc(new T(std::forward<Args>(args)...)); }
    Rc(const Rc& o) : p_(o.p_) { if (p_) ++p_->refs; }
    Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Rc& operator=(Rc o) noexcept { std::swap(p_, o.p_); return *this; }
    ~Rc() { if (p_ && --p_->refs == 0) delete p_; }
    T* get() const { return p_; }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Rc& a, const Rc& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// The one-writer rule of a mutable container: any number of readers, or one
// writer. A conflicting request is a defect, never a PyErr.
class BorrowFlag {
public:
    void lock_shared() {
        VO_ASSERT(state_ >= 0, "a container is read while it is being changed");
        ++state_;
    }
    void unlock_shared() { --state_; }
    void lock_exclusive() {
        VO_ASSERT(state_ == 0, "a container is changed while it is in use");
        state_ = -1;
    }
    void unlock_exclusive() { state_ = 0; }
    bool is_free() const { return state_ == 0; }

private:
    std::int32_t state_ = 0;  // > 0: readers, -1: one writer
};

// A scoped shared borrow: the container's contents, read-only.
template <class T>
class SharedBorrow {
public:
    SharedBorrow(BorrowFlag& flag, const T& data) : flag_(&flag), data_(&data) { flag_->lock_shared(); }
    SharedBorrow(SharedBorrow&& o) noexcept : flag_(std::exchange(o.flag_, nullptr)), data_(o.data_) {}
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    SharedBorrow& operator=(SharedBorrow&&) = delete;
    ~SharedBorrow() { if (flag_) flag_->unlock_shared(); }
    const T& operator*() const { return *data_; }
    const T* operator->() const { return data_; }

private:
    BorrowFlag* flag_;
    const T* data_;
};

// A scoped exclusive borrow: the container's contents, writable.
template <class T>
class ExclusiveBorrow {
public:
    ExclusiveBorrow(BorrowFlag& flag, T& data) : flag_(&flag), data_(&data) { flag_->lock_exclusive(); }
    ExclusiveBorrow(ExclusiveBorrow&& o) noexcept : flag_(std::exchange(o.flag_, nullptr)), data_(o.data_) {}
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
    ~ExclusiveBorrow() { if (flag_) flag_->unlock_exclusive(); }
    T& operator*() const { return *data_; }
    T* operator->() const { return data_; }

private:
    BorrowFlag* flag_;
    T* data_;
};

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
    Value() noexcept { u_.i = 0; }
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

    static Value none() { return Value(); }
    static Value boolean(bool b) { return Value(b); }
    static Value integer(std::int64_t i) { return Value(i); }
    static Value real(double f) { return Value(f); }
    static Value complex(double re, double im) { return Value(PyComplex{re, im}); }

    Value(const Value& o) noexcept : kind_(o.kind_), u_(o.u_) { retain(); }
    Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) { o.kind_ = Kind::None; }
    Value& operator=(const Value& o) noexcept {
        Value tmp(o);
        swap(tmp);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            kind_ = o.kind_;
            u_ = o.u_;
            o.kind_ = Kind::None;
        }
        return *this;
    }
    ~Value() { release(); }
    void swap(Value& o) noexcept {
        std::swap(kind_, o.kind_);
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
    std::shared_ptr<const RePattern> pattern_ref() const;
    std::shared_ptr<const ReMatch> match_ref() const;
    std::shared_ptr<const Expr> expr_ref() const;
    std::shared_ptr<const Poly> poly_ref() const;
    std::shared_ptr<const MpfValue> mpf_ref() const;

    // The shared payload's address (nullptr for the inline kinds): the
    // identity that `is` compares.
    const void* identity() const { return has_payload() ? static_cast<const void*>(u_.p) : nullptr; }

    // Takes a counted reference to a payload of the given shared kind (a
    // fresh one has refs 0).
    static Value adopt(Kind kind, RcBox* payload);

private:
    bool has_payload() const { return kind_ == Kind::BigInt || kind_ >= Kind::Fraction; }
    void retain() const { if (has_payload()) ++u_.p->refs; }
    // Dropping a reference is out of line: scalars never reach it.
    void release() {
        if (has_payload()) drop(kind_, u_.p);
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
    Storage u_;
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

struct StrPayload : RcBox {
    explicit StrPayload(std::string t) : text(std::move(t)) {}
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

// ---------------------------------------------------------------- conversions

// Type "a number is required" for non-numbers; Overflow for a BigInt beyond
// the double range. Big integers and fractions round to nearest.
std::expected<double, PyErr> py_to_float(const Value& x);
std::optional<PyComplex> py_to_complex(const Value& x);
std::optional<BigRational> py_to_rational(const Value& x);
std::expected<BigRational, PyErr> float_to_rational(double d);
std::expected<std::int64_t, PyErr> py_to_i64(const Value& x);
std::optional<BigInt> py_to_bigint(const Value& x);
// The text of a Str; the view lives as long as x's payload.
std::expected<std::string_view, PyErr> py_expect_str(const Value& x);
std::expected<std::vector<Value>, PyErr> py_iter_to_vec(const Value& x);
PyResult py_set(const Value& x);
std::vector<Value> dedup_values(std::vector<Value> items);
// The character at byte offset pos as a one-character Str, advancing pos.
std::optional<Value> next_char_value(std::string_view text, std::size_t& pos);
// The same character as a view into the text; empty at the end.
std::string_view next_char_view(std::string_view text, std::size_t& pos);

// Round to the nearest double (ties to even) through MPFR; ±inf beyond range.
double bigint_to_double_nearest(const BigInt& n);
double rational_to_double_nearest(const BigRational& q);

// ---------------------------------------------------------------- equality

bool py_eq(const Value& a, const Value& b);
std::optional<std::pair<std::int64_t, std::int64_t>> both_ints(const Value& a, const Value& b);
// Exact comparison of two real numbers (floats at their binary value).
std::expected<std::optional<Ordering>, PyErr> exact_compare(const Value& a, const Value& b);
// Comparison at arbitrary precision (vo/pympf.h conversions).
std::optional<Ordering> mpf_compare(const Value& a, const Value& b);

// ---------------------------------------------------------------- work budget

// Per-thread count of charged operations. The counter only grows; the figure
// planner bounds a sampled computation by raising the limit above it.
struct WorkBudget {
    std::uint64_t counter = 0;
    std::uint64_t limit = UINT64_MAX;
    bool exceeded = false;
};

inline constinit thread_local WorkBudget tls_work_budget{};
inline WorkBudget& work_budget() { return tls_work_budget; }

PyErr work_limit_error();

// The first step of + - * / < <=: one unit; false past the limit (the
// error is work_limit_error()). A plain bool, so that the hot operators
// build no error object on the way.
inline bool work_budget_take() {
    WorkBudget& b = tls_work_budget;
    ++b.counter;
    if (b.counter > b.limit) [[unlikely]] {
        b.exceeded = true;
        return false;
    }
    return true;
}

// work_budget_take with its error.
inline std::expected<void, PyErr> work_budget_charge() {
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    return {};
}

// ---------------------------------------------------------------- operators

PyResult py_add(const Value& a, const Value& b);
PyResult py_sub(const Value& a, const Value& b);
PyResult py_mul(const Value& a, const Value& b);
PyResult py_truediv(const Value& a, const Value& b);
PyResult py_pow(const Value& a, const Value& b);
PyResult py_mod(const Value& a, const Value& b);
PyResult py_floordiv(const Value& a, const Value& b);
PyResult py_neg(const Value& x);

std::optional<std::pair<PyComplex, PyComplex>> both_complex(const Value& a, const Value& b);
std::optional<std::pair<BigRational, BigRational>> both_rational(const Value& a, const Value& b);
std::optional<std::pair<Value, Value>> fraction_float_pair(const Value& a, const Value& b);
// Collections under "-", "|", "&", "^"; absent when the operands are not
// collections it handles.
std::optional<PyResult> set_binop(const Value& a, const Value& b, std::string_view op);
// Floored quotient and remainder.
std::expected<std::pair<double, double>, PyErr> float_divmod(double x, double y);
// Smith's scaled division.
std::expected<PyComplex, PyErr> complex_div(PyComplex a, PyComplex b);
std::expected<PyComplex, PyErr> complex_pow(PyComplex a, PyComplex b);
PyResult float_pow(double x, double y);
PyResult bigint_pow(const BigInt& base, std::uint64_t e);
PyResult rational_pow(const BigRational& q, std::int64_t n);
std::expected<std::int64_t, PyErr> fraction_exponent(const BigRational& q);
// Euclidean norm, accurate without overflow or underflow; values may be scaled in place.
double vector_norm(std::span<double> values, double max_abs, bool found_nan);

// Bitwise and shifts.
PyResult py_or(const Value& a, const Value& b);
PyResult py_and(const Value& a, const Value& b);
PyResult py_xor(const Value& a, const Value& b);
PyResult py_invert(const Value& a);
PyResult py_lshift(const Value& a, const Value& b);
PyResult py_rshift(const Value& a, const Value& b);
std::expected<std::pair<BigInt, std::uint64_t>, PyErr> shift_operands(const Value& a, const Value& b,
                                                                      std::string_view op);

// Ordering (defined with sorting, min and max). a > b is py_lt(b, a), a >= b
// is py_le(b, a).
std::expected<Ordering, PyErr> py_compare(const Value& a, const Value& b);
PyResult py_lt(const Value& a, const Value& b);
PyResult py_le(const Value& a, const Value& b);

// Fractions.
std::expected<BigRational, PyErr> fraction_from_str(std::string_view text);
PyResult py_fraction(const Value& x);

// ---------------------------------------------------------------- throwing forms

// The value of r, or throws its error as PyError.
inline Value unwrap(PyResult&& r) {
    if (!r) [[unlikely]] throw_py(std::move(r.error()));
    return std::move(*r);
}

// The product of two complex numbers, as the runtime writes it.
inline PyComplex complex_mul(PyComplex a, PyComplex b) {
    const double re_re = a.re * b.re;
    const double im_im = a.im * b.im;
    const double re_im = a.re * b.im;
    const double im_re = a.im * b.re;
    return {re_re - im_im, re_im + im_re};
}

// The quotient of two complex numbers for a nonzero divisor, by Smith's
// scaled division, as the runtime writes it (complex_div refuses a zero).
inline PyComplex complex_quotient(PyComplex a, PyComplex b) {
    const double c = b.re;
    const double d = b.im;
    const double abs_c = std::fabs(c);
    const double abs_d = std::fabs(d);
    if (abs_c >= abs_d) {
        const double r = d / c;
        const double dr = d * r;
        const double den = c + dr;
        const double im_r = a.im * r;
        const double re_r = a.re * r;
        const double re_num = a.re + im_r;
        const double im_num = a.im - re_r;
        return {re_num / den, im_num / den};
    }
    if (abs_d >= abs_c) {
        const double r = c / d;
        const double cr = c * r;
        const double den = cr + d;
        const double re_r = a.re * r;
        const double im_r = a.im * r;
        const double re_num = re_r + a.im;
        const double im_num = im_r - a.re;
        return {re_num / den, im_num / den};
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// The full paths of the operators below, out of line so that the inline
// part stays small: unwrap(py_add(a, b)) and so on.
Value add_or_throw(const Value& a, const Value& b);
Value sub_or_throw(const Value& a, const Value& b);
Value mul_or_throw(const Value& a, const Value& b);
Value div_or_throw(const Value& a, const Value& b);

namespace detail {

// Two inline numbers that are not both Bool or Int: + - * / keep them to
// doubles or promote both to complex, with no hook on the way.
inline bool inline_float_pair(const Value& a, const Value& b) {
    return a.is_inline_number() && b.is_inline_number() && !(a.is_small_int() && b.is_small_int());
}

inline void charge_or_throw() {
    if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
}

}  // namespace detail

// a op b with the budget charge; Bool, Int, Float and Complex pairs (not two
// integers) are kept inline and give what py_add and the rest give.
inline Value operator+(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        detail::charge_or_throw();
        return Value(a.as_float() + b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return add_or_throw(a, b);
    detail::charge_or_throw();
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    if (a.is_complex() || b.is_complex()) return Value(PyComplex{x.re + y.re, x.im + y.im});
    return Value(x.re + y.re);
}
inline Value operator-(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        detail::charge_or_throw();
        return Value(a.as_float() - b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return sub_or_throw(a, b);
    detail::charge_or_throw();
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    if (a.is_complex() || b.is_complex()) return Value(PyComplex{x.re - y.re, x.im - y.im});
    return Value(x.re - y.re);
}
inline Value operator*(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        detail::charge_or_throw();
        return Value(a.as_float() * b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return mul_or_throw(a, b);
    detail::charge_or_throw();
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    if (a.is_complex() || b.is_complex()) return Value(complex_mul(x, y));
    return Value(x.re * y.re);
}
inline Value operator/(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float() && b.as_float() != 0.0) {
        detail::charge_or_throw();
        return Value(a.as_float() / b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return div_or_throw(a, b);
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    // A zero divisor takes the full path for its error.
    if (y.re == 0.0 && y.im == 0.0) return div_or_throw(a, b);
    detail::charge_or_throw();
    if (a.is_complex() || b.is_complex()) return Value(complex_quotient(x, y));
    return Value(x.re / y.re);
}
inline Value operator%(const Value& a, const Value& b) { return unwrap(py_mod(a, b)); }
inline Value operator-(const Value& x) {
    if (x.is_float()) return Value(-x.as_float());
    return unwrap(py_neg(x));
}
inline Value operator|(const Value& a, const Value& b) { return unwrap(py_or(a, b)); }
inline Value operator&(const Value& a, const Value& b) { return unwrap(py_and(a, b)); }
inline Value operator^(const Value& a, const Value& b) { return unwrap(py_xor(a, b)); }
inline Value operator~(const Value& x) { return unwrap(py_invert(x)); }
inline Value operator<<(const Value& a, const Value& b) { return unwrap(py_lshift(a, b)); }
inline Value operator>>(const Value& a, const Value& b) { return unwrap(py_rshift(a, b)); }
// A Float with a Float, Bool or Int goes straight to py_pow's float rule
// (uncharged, as py_pow is).
inline Value pow(const Value& a, const Value& b) {
    const bool real_pair = (a.is_float() || a.is_small_int()) && (b.is_float() || b.is_small_int());
    if (real_pair && (a.is_float() || b.is_float()))
        return unwrap(float_pow(a.promoted_complex().re, b.promoted_complex().re));
    return unwrap(py_pow(a, b));
}
inline Value floordiv(const Value& a, const Value& b) { return unwrap(py_floordiv(a, b)); }

// Equality never fails.
inline bool operator==(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) return a.as_float() == b.as_float();
    if (detail::inline_float_pair(a, b)) {
        const PyComplex x = a.promoted_complex();
        const PyComplex y = b.promoted_complex();
        return x.re == y.re && x.im == y.im;
    }
    return py_eq(a, b);
}

bool lt_or_throw(const Value& a, const Value& b);
bool le_or_throw(const Value& a, const Value& b);
// Two floats compare as IEEE doubles after the budget charge; the rest
// (mixed kinds included) goes through py_lt / py_le.
inline bool operator<(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return a.as_float() < b.as_float();
    }
    return lt_or_throw(a, b);
}
inline bool operator<=(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return a.as_float() <= b.as_float();
    }
    return le_or_throw(a, b);
}
inline bool operator>(const Value& a, const Value& b) { return b < a; }
inline bool operator>=(const Value& a, const Value& b) { return b <= a; }

// The truth test of a Value in a condition.
inline bool truthy(const Value& x) {
    if (x.is_bool()) return x.as_bool();
    return py_truthy(x);
}

}  // namespace vo
