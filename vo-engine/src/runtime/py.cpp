// Runtime values: construction, errors, truth, text forms, conversions and
// equality.
//
// [SECTIONS] payloads and constructors / errors / big numbers to doubles /
// text forms / conversions / equality
#include "vo/pyconvert.h"
#include "vo/pyops.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <mpfr.h>

#include "vo/printing.h"
#include "vo/num.h"
#include "vo/pympf.h"
#include "vo/pysym.h"
#include "vo/utf8.h"

namespace vo {

// ---------------------------------------------------------------- payloads and constructors

// The text is copied once, straight into the payload.
Value::Value(std::string_view text) : Value(Value::adopt(Kind::Str, new StrPayload(text))) {}
Value::Value(std::string&& text) : Value(Value::adopt(Kind::Str, new StrPayload(std::move(text)))) {}

// Unlike adopt, this neither sets counted_ nor touches the payload's refs, so the Value holds no
// share of ownership.
Value Value::lasting_str(std::string_view text) {
    Value v;
    v.kind_ = Kind::Str;
    v.u_.p = new StrPayload(text);  // never freed: it lasts as long as the program
    return v;
}

// Takes over a payload and records the new Value as one of its holders. A payload that is new or
// comes off the dict shelf must arrive with refs at 0, so that this count makes it 1 and the
// matching drop brings it back to 0.
Value Value::adopt(Kind kind, RcBox* payload) {
    Value v;
    v.kind_ = kind;
    v.counted_ = true;
    v.u_.p = payload;
    ++payload->refs;
    return v;
}

// Dicts come and go by the handful in every procedure (its outputs, its
// check's pairs): a thread keeps a few emptied payloads, with their storage,
// for its next dicts instead of freeing and allocating both each time.
struct DictShelf {
    static constexpr std::size_t kKept = 16;
    static constexpr std::size_t kLargestKept = 32;  // pairs of storage
    DictPayload* kept[kKept];
    std::size_t count;
    bool registered;  // the closer below exists for this thread
    bool closed;      // the thread is ending: payloads are deleted

    // The capacity is a minimum: a payload from the shelf may already have room for more pairs.
    static DictPayload* take(std::size_t capacity);
    static void shelve(DictPayload* d);
    static std::vector<ValuePair>& pairs_of(DictPayload* d) { return d->pairs_; }
};

namespace {

// The shelf has a trivial destructor and constant initialization, so it stays usable while the
// thread's other thread_local objects are being destroyed. That is what lets a late release still
// read closed.
constinit thread_local DictShelf tls_dict_shelf{};

// Frees the kept payloads when the thread ends; any dict released after it
// is deleted at once.
struct DictShelfCloser {
    DictShelfCloser() = default;
    DictShelfCloser(const DictShelfCloser&) = delete;
    DictShelfCloser& operator=(const DictShelfCloser&) = delete;
    ~DictShelfCloser() {
        DictShelf& s = tls_dict_shelf;
        // Set before the payloads go, so that from here on shelve deletes what it is given and
        // puts nothing back on a shelf that no one will empty again.
        s.closed = true;
        while (s.count > 0) delete s.kept[--s.count];
    }
};

// The local closer is constructed the first time a thread passes here, which is also when its
// destructor is booked for the end of that thread. Threads that never shelve a dict never create
// one.
void register_dict_shelf_closer() {
    thread_local DictShelfCloser closer;
    tls_dict_shelf.registered = true;
}

}  // namespace

// Hands out the payload shelved last, or a new one when the shelf is empty. A shelved payload has
// no pairs and a refs of 0, since shelve cleared it after its last holder was dropped, so both
// sources look the same to adopt.
DictPayload* DictShelf::take(std::size_t capacity) {
    DictShelf& s = tls_dict_shelf;
    DictPayload* d = s.count > 0 ? s.kept[--s.count] : new DictPayload();
    d->pairs_.reserve(capacity);
    return d;
}

void DictShelf::shelve(DictPayload* d) {
    // A payload still borrowed is a defect elsewhere; it goes as before.
    if (!d->flag_.is_free() || d->pairs_.capacity() > kLargestKept) {
        delete d;
        return;
    }
    // Emptied first: its values may release dicts of their own.
    d->pairs_.clear();
    // The count is tested only after the clear above, because that clear can come back into this
    // function for nested dicts. With 15 payloads kept, one nested dict may take the last place,
    // and the test must then see 16 and delete this one.
    DictShelf& s = tls_dict_shelf;
    if (s.closed || s.count == kKept) {
        delete d;
        return;
    }
    if (!s.registered) register_dict_shelf_closer();
    s.kept[s.count++] = d;
}

// Gives up one holder's share. The kind has to be the one the payload was adopted with, because
// destroy picks the concrete type from it without a check.
void Value::drop(Kind kind, RcBox* p) {
    if (--p->refs == 0) destroy(kind, p);
}

// Dict payloads go to the shelf for reuse, Str payloads are deleted through their exact type, and
// the other kinds are deleted through the RcBox base.
void Value::destroy(Kind kind, RcBox* p) {
    if (kind == Kind::Dict) {
        DictShelf::shelve(static_cast<DictPayload*>(p));
        return;
    }
    // Strs go by the handful in every procedure (the keys of its dicts).
    if (kind == Kind::Str) {
        delete static_cast<StrPayload*>(p);
        return;
    }
    delete p;
}

Value Value::from_u64(std::uint64_t u) {
    // Values up to 2^63 - 1 fit the inline integer. From 2^63 on they go through a BigInt, which
    // bigint_to_value then keeps as one because it does not fit a signed 64-bit integer.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value(static_cast<std::int64_t>(u));
    return bigint_to_value(BigInt(static_cast<unsigned long>(u)));
}

namespace {

// Borrows the object behind a handle payload. Neither cast is checked, so the caller must have
// tested the kind first, as the accessors below do.
template <class T>
T* handle_of(RcBox* p) {
    return static_cast<T*>(static_cast<HandlePayload*>(p)->handle.get());
}

// Returns a share of the object, so the result may outlive the Value it came from, which a
// reference borrowed through handle_of must not.
template <class T>
std::shared_ptr<T> handle_ref(RcBox* p) {
    return std::static_pointer_cast<T>(static_cast<HandlePayload*>(p)->handle);
}

template <class T>
Value adopt_handle(Value::Kind kind, std::shared_ptr<T> h) {
    VO_ASSERT(h != nullptr, "a runtime payload handle is never empty");
    // The const is cast away only to fit the type the payload stores. The accessors below give the
    // object back as const.
    return Value::adopt(kind, new HandlePayload(std::const_pointer_cast<std::remove_const_t<T>>(std::move(h))));
}

}  // namespace

const RePattern& Value::as_pattern() const { check(Kind::Pattern); return *handle_of<const RePattern>(u_.p); }
const ReMatch& Value::as_match() const { check(Kind::Match); return *handle_of<const ReMatch>(u_.p); }
const Expr& Value::as_expr() const { check(Kind::Expr); return *handle_of<const Expr>(u_.p); }
const Poly& Value::as_poly() const { check(Kind::Poly); return *handle_of<const Poly>(u_.p); }
const MpfValue& Value::as_mpf() const { check(Kind::Mpf); return *handle_of<const MpfValue>(u_.p); }
std::shared_ptr<const Expr> Value::expr_ref() const { check(Kind::Expr); return handle_ref<const Expr>(u_.p); }

Value new_str(std::string text) { return Value(std::move(text)); }
Value new_list(std::vector<Value> items) { return Value::adopt(Value::Kind::List, new ListPayload(std::move(items))); }
Value new_tuple(std::vector<Value> items) { return Value::adopt(Value::Kind::Tuple, new TuplePayload(std::move(items))); }
// Builds a dict from pairs in the order given. Keys are not compared here, so the caller must pass
// each key once; py_eq relies on that when it matches the pairs of two dicts.
Value new_dict(std::vector<ValuePair> pairs) {
    DictPayload* d = DictShelf::take(0);
    std::vector<ValuePair>& kept = DictShelf::pairs_of(d);
    // A kept payload's storage is used when it is large enough.
    if (kept.capacity() >= pairs.size()) {
        // With storage for 8 pairs, 5 incoming pairs are moved in without an allocation.
        for (ValuePair& p : pairs) kept.push_back(std::move(p));
    } else {
        // The payload takes over the incoming buffer, and its own smaller one is freed with the
        // parameter. A new payload has no storage yet, so it takes this path for any pairs at all.
        kept.swap(pairs);
    }
    return Value::adopt(Value::Kind::Dict, d);
}

Value new_empty_dict(std::size_t capacity) { return Value::adopt(Value::Kind::Dict, DictShelf::take(capacity)); }
// Equal items are removed here, the first of each staying in place, so sets built through this
// function have no duplicates. Set equality depends on that.
Value new_set(std::vector<Value> items) {
    return Value::adopt(Value::Kind::Set, new SetPayload(dedup_values(std::move(items))));
}

Value new_float_list(std::span<const double> values) {
    std::vector<Value> items;
    items.reserve(values.size());
    for (double d : values) items.emplace_back(d);
    return new_list(std::move(items));
}

// The denominator must not be zero. Lowest terms with a positive denominator matter to later code:
// 4/2 has to become 2/1 for py_str to recognize a whole number by its denominator of 1.
Value new_fraction(BigRational r) {
    r.canonicalize();
    return Value::adopt(Value::Kind::Fraction, new FractionPayload(std::move(r)));
}

// The slots point back at the function without keeping it alive, so each one that still refers to
// it is cleared before it goes. A slot that meanwhile holds another function is left alone, and
// the exclusive lock covers both the test and the write.
PyFunction::~PyFunction() {
    for (const Rc<RecursiveFnSlot>& slot : slots) {
        slot->flag.lock_exclusive();
        if (slot->fn == this) slot->fn = nullptr;
        slot->flag.unlock_exclusive();
    }
}

Value pattern_value(std::shared_ptr<const RePattern> p) { return adopt_handle(Value::Kind::Pattern, std::move(p)); }
Value match_value(std::shared_ptr<const ReMatch> m) { return adopt_handle(Value::Kind::Match, std::move(m)); }
Value expr_value(std::shared_ptr<const Expr> e) { return adopt_handle(Value::Kind::Expr, std::move(e)); }
Value poly_value(std::shared_ptr<const Poly> p) { return adopt_handle(Value::Kind::Poly, std::move(p)); }
Value mpf_value(std::shared_ptr<const MpfValue> m) { return adopt_handle(Value::Kind::Mpf, std::move(m)); }

// Picks the one form an integer should have: inline when it fits 64 signed bits, a BigInt payload
// otherwise. Results must pass through here even when their operands were big, since other code
// takes a BigInt to be nonzero and outside the 64-bit range.
Value bigint_to_value(const BigInt& n) {
    static_assert(sizeof(long) == 8, "GMP's signed long must be 64 bits");
    if (mpz_fits_slong_p(n.get_mpz_t())) return Value(static_cast<std::int64_t>(mpz_get_si(n.get_mpz_t())));
    return Value::adopt(Value::Kind::BigInt, new BigIntPayload(n));
}

std::size_t bigint_bit_length(const BigInt& n) {
    // mpz_sizeinbase reports 1 for zero, so zero is answered separately. The sign plays no part:
    // 255 and -255 both have 8 bits.
    if (sgn(n) == 0) return 0;
    return mpz_sizeinbase(n.get_mpz_t(), 2);
}

// A number of exactly kMaxIntBits bits is still accepted; one bit more is an error.
PyResult capped_bigint_value(const BigInt& n) {
    if (bigint_bit_length(n) > kMaxIntBits) return std::unexpected(integer_too_large());
    return bigint_to_value(n);
}

// ---------------------------------------------------------------- errors

PyErr unsupported_operand(std::string_view op) { return PyErr::type(fmt::format("unsupported operand for {}", op)); }
PyErr integer_too_large() { return PyErr::unsupported("an integer beyond 64 bits"); }
PyErr work_limit_error() { return PyErr::unsupported("work limit"); }

// Carries an error out of code that returns plain values, such as lt_or_throw, where there is no
// PyResult to hold it.
void throw_py(PyErr err) { throw PyError(std::move(err)); }

std::string_view err_kind_name(PyErrKind kind) {
    switch (kind) {
    case PyErrKind::Value: return "Value";
    case PyErrKind::ZeroDivision: return "ZeroDivision";
    case PyErrKind::Overflow: return "Overflow";
    case PyErrKind::Type: return "Type";
    case PyErrKind::Key: return "Key";
    case PyErrKind::Index: return "Index";
    case PyErrKind::Unsupported: return "Unsupported";
    case PyErrKind::Other: return "Other";
    case PyErrKind::Unreliable: return "Unreliable";
    }
    return "Other";
}

// Gives the kind alone for the three kinds listed first, and otherwise the kind with its quoted
// message: a Value error with the text a"b becomes Value("a\"b"). An empty message still gets its
// quotes.
std::string py_err_debug_fmt(const PyErr& e) {
    std::string out(err_kind_name(e.kind));
    switch (e.kind) {
    case PyErrKind::ZeroDivision:
    case PyErrKind::Overflow:
    case PyErrKind::Index:
        return out;
    default:
        break;
    }
    out += "(\"";
    const std::string& m = e.message;
    for (std::size_t i = 0; i < m.size(); ++i) {
        auto c = static_cast<unsigned char>(m[i]);
        // The continue in these cases goes on with the outer loop, so an escaped byte does not
        // reach the tests after the switch.
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < m.size() && static_cast<unsigned char>(m[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(m[i + 1]) <= 0x9f) {
            // C1 control characters are control characters too.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(m[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\")";
    return out;
}

// ---------------------------------------------------------------- big numbers to doubles

namespace {

// Rounds once, to nearest, into the double format (subnormals included),
// so that no second rounding happens in mpfr_get_d.
template <class Setter>
double nearest_double(Setter set) {
    // The exponent range is a setting of MPFR and not of one number, so it is saved here and put
    // back below. If it stayed narrowed, later MPFR work would overflow or underflow far too
    // early.
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    // MPFR mantissas lie between 1/2 and 1, which puts the smallest subnormal double, 2^-1074, at
    // exponent -1073 and the largest finite doubles at exponent 1024.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x;
    mpfr_init2(x, 53);
    // The setter's return value says on which side of the exact number x was rounded.
    // mpfr_subnormalize needs it to shorten a subnormal result as if it had been rounded only
    // once.
    int t = set(x);
    t = mpfr_check_range(x, t, MPFR_RNDN);
    mpfr_subnormalize(x, t, MPFR_RNDN);
    const double d = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return d;
}

}  // namespace

// A magnitude too large for a double comes back as an infinity, which the caller has to test for,
// as py_to_float does.
double bigint_to_double_nearest(const BigInt& n) {
    return nearest_double([&](mpfr_ptr x) { return mpfr_set_z(x, n.get_mpz_t(), MPFR_RNDN); });
}

double rational_to_double_nearest(const BigRational& q) {
    return nearest_double([&](mpfr_ptr x) { return mpfr_set_q(x, q.get_mpq_t(), MPFR_RNDN); });
}

// ---------------------------------------------------------------- text forms

std::expected<std::string, PyErr> bigint_to_decimal(const BigInt& n) {
    // The bit length settles most cases without counting digits. 2^14284 is about 10^4299.9, so up
    // to 14284 bits there are at most 4300 digits. 2^14288 is about 10^4301.1, so beyond 14288
    // bits there are at least 4302, and the costly conversion is not even started.
    const std::size_t bits = bigint_bit_length(n);
    auto too_long = [] {
        return std::unexpected(PyErr::value(fmt::format(
            "Exceeds the limit ({} digits) for integer string conversion; use sys.set_int_max_str_digits() to "
            "increase the limit",
            kMaxIntDigits)));
    };
    if (bits > 14288) return too_long();
    std::string text = n.get_str(10);
    // Only in this narrow band can numbers of the same bit length differ in their number of
    // digits, so the digits are counted from the text, without the minus sign.
    if (bits >= 14285) {
        const std::size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
        if (digits > kMaxIntDigits) return too_long();
    }
    return text;
}

// Int and BigInt share one name, because the split between them is a matter of storage that user
// code should not see.
std::string_view type_name(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::None: return "NoneType";
    case K::Bool: return "bool";
    case K::Int:
    case K::BigInt: return "int";
    case K::Float: return "float";
    case K::Complex: return "complex";
    case K::Fraction: return "Fraction";
    case K::Str: return "str";
    case K::List: return "list";
    case K::Tuple: return "tuple";
    case K::Dict: return "dict";
    case K::Set: return "set";
    case K::Function: return "function";
    case K::Pattern: return "re.Pattern";
    case K::Match: return "re.Match";
    case K::Expr: return "Expr";
    case K::Poly: return "Poly";
    case K::Mpf: return "mpf";
    }
    return "object";
}

bool py_truthy(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::None: return false;
    case K::Bool: return x.as_bool();
    case K::Int: return x.as_int() != 0;
    // Zero fits 64 bits, so bigint_to_value keeps it inline and a BigInt is never zero.
    case K::BigInt: return true;
    // Negative zero is false and NaN is true, since NaN compares unequal to everything.
    case K::Float: return x.as_float() != 0.0;
    case K::Complex: return x.as_complex().re != 0.0 || x.as_complex().im != 0.0;
    case K::Fraction: return sgn(x.as_fraction()) != 0;
    case K::Str: return !x.as_str().empty();
    case K::List: return !x.as_list().read()->empty();
    case K::Tuple: return !x.as_tuple().items.empty();
    case K::Dict: return !x.as_dict().read()->empty();
    case K::Set: return !x.as_set().read()->empty();
    case K::Function:
    case K::Pattern:
    case K::Match: return true;
    case K::Expr: return !x.as_expr().is_zero();
    case K::Poly:
        // The polynomial counts as true as soon as one rational coefficient is nonzero; an empty
        // list of coefficients gives false.
        for (const BigRational& c : x.as_poly().coeffs)
            if (sgn(c) != 0) return true;
        return false;
    case K::Mpf: return !mpfr_zero_p(x.as_mpf().get());
    }
    return true;
}

// Single quotes are the default. Double quotes are used only when the text has a single quote and
// no double one, so it's is shown as "it's". With both present, single quotes enclose the text and
// those inside it are escaped.
std::string repr_str(std::string_view t) {
    const bool has_single = t.find('\'') != std::string_view::npos;
    const bool has_double = t.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(t.size() + 2);
    out += quote;
    // The header has no step because each branch moves i itself: next_char by a whole character,
    // the ASCII path by one byte.
    for (std::size_t i = 0; i < t.size();) {
        const char ch = t[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // A character beyond ASCII that does not print is shown by its code point.
            const std::size_t start = i;
            const char32_t u = text::next_char(t, i);
            if (text::is_printing(u)) {
                out.append(t.substr(start, i - start));
            } else {
                out += '<';
                out += text::code_point_name(u);
                out += '>';
            }
            continue;
        }
        ++i;
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else if (ch == quote) { out += '\\'; out += quote; }
        else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += ch;
    }
    out += quote;
    return out;
}

namespace {

void append_joined(std::string& out, const std::vector<Value>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += py_repr(items[i]);
    }
}

// Compares bits because -0.0 == 0.0 holds, and a negative zero must not pass.
bool is_positive_zero(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits == 0;
}

}  // namespace

std::string py_repr(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::None: return "None";
    case K::Bool: return x.as_bool() ? "True" : "False";
    case K::Int: return fmt::format("{}", x.as_int());
    case K::BigInt: {
        auto text = bigint_to_decimal(x.as_bigint());
        if (text) return *text;
        // Printing does not fail on a number too long for decimal text; it shows the size instead.
        return fmt::format("<int of {} bits>", bigint_bit_length(x.as_bigint()));
    }
    case K::Float: return float_repr(x.as_float());
    case K::Complex: {
        const PyComplex c = x.as_complex();
        std::string im = float_repr_short(c.im);
        // Only a real part of exactly +0.0 is left out. A real part of -0.0 is printed, in the
        // parenthesized form, so that its sign is not lost.
        if (is_positive_zero(c.re)) return im + "j";
        // A text that already starts with a minus needs no separator; any other gets a plus
        // between the two parts.
        if (im.empty() || im[0] != '-') im.insert(im.begin(), '+');
        return fmt::format("({}{}j)", float_repr_short(c.re), im);
    }
    case K::Fraction: {
        const BigRational& q = x.as_fraction();
        return fmt::format("Fraction({}, {})", q.get_num().get_str(10), q.get_den().get_str(10));
    }
    case K::Str: return repr_str(x.as_str());
    case K::List: {
        std::string out = "[";
        // The guard returned by read lasts until the end of this statement, so the list stays
        // borrowed while all its items are printed, nested ones included.
        append_joined(out, *x.as_list().read());
        return out + "]";
    }
    case K::Tuple: {
        const auto& items = x.as_tuple().items;
        // A single item needs the trailing comma, as in (1,), or it would read as a parenthesized
        // value.
        if (items.size() == 1) {
            std::string one = "(";
            one += py_repr(items[0]);
            return one + ",)";
        }
        std::string out = "(";
        append_joined(out, items);
        return out + ")";
    }
    case K::Dict: {
        std::string out = "{";
        auto pairs = x.as_dict().read();
        for (std::size_t i = 0; i < pairs->size(); ++i) {
            if (i) out += ", ";
            out += py_repr((*pairs)[i].first);
            out += ": ";
            out += py_repr((*pairs)[i].second);
        }
        return out + "}";
    }
    case K::Set: {
        auto items = x.as_set().read();
        // Empty braces already stand for the empty dict, so the empty set has a form of its own.
        if (items->empty()) return "set()";
        std::string out = "{";
        append_joined(out, *items);
        return out + "}";
    }
    case K::Function: return "<function>";
    case K::Pattern: return re_pattern_repr(x.as_pattern());
    case K::Match: return re_match_repr(x.as_match());
    case K::Expr: return symbolic_services().expr_to_string(x.as_expr());
    case K::Poly: {
        const Poly& p = x.as_poly();
        const SymbolicServices& sym = symbolic_services();
        return fmt::format("Poly({}, {}, domain='QQ')", sym.expr_to_string(*sym.poly_as_expr(p)), p.generator);
    }
    // The number passes through a double first, so digits beyond double precision are not shown.
    case K::Mpf: return fmt::format("mpf('{}')", float_repr(mpf_to_f64(x.as_mpf())));
    }
    return "<object>";
}

// Differs from py_repr for strings, which come without quotes, and for fractions: 3/4 gives 3/4
// and 4/2, stored as 2/1, gives 2. Inside a container the items still appear in their repr form,
// because the container is printed by py_repr.
std::string py_str(const Value& x) {
    if (x.is_str()) return x.as_str();
    if (x.is_fraction()) {
        const BigRational& q = x.as_fraction();
        if (q.get_den() == 1) return q.get_num().get_str(10);
        return q.get_num().get_str(10) + "/" + q.get_den().get_str(10);
    }
    return py_repr(x);
}

// ---------------------------------------------------------------- conversions

std::expected<double, PyErr> py_to_float(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::Bool: return x.as_bool() ? 1.0 : 0.0;
    // Beyond 2^53 not every integer has a double of its own: 9007199254740993 becomes
    // 9007199254740992.
    case K::Int: return static_cast<double>(x.as_int());
    case K::Float: return x.as_float();
    case K::BigInt: {
        const double d = bigint_to_double_nearest(x.as_bigint());
        // The rounding reports an integer out of double range as an infinity, which is turned into
        // an error here.
        if (std::isinf(d)) return std::unexpected(PyErr::overflow());
        return d;
    }
    case K::Fraction: return rational_to_double_nearest(x.as_fraction());
    case K::Expr: {
        auto d = symbolic_services().expr_to_f64(x.as_expr());
        if (!d) return std::unexpected(PyErr::type("Cannot convert expression to float"));
        return *d;
    }
    case K::Mpf: return mpf_to_f64(x.as_mpf());
    default: return std::unexpected(PyErr::type("a number is required"));
    }
}

// Real kinds get an imaginary part of zero. The reason for a failure is dropped, so an integer too
// large for a double gives the same empty result as a list.
std::optional<PyComplex> py_to_complex(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::Complex: return x.as_complex();
    case K::Bool:
    case K::Int:
    case K::BigInt:
    case K::Float:
    case K::Fraction:
    case K::Mpf:
    case K::Expr: {
        auto d = py_to_float(x);
        if (!d) return std::nullopt;
        return PyComplex{*d, 0.0};
    }
    default: return std::nullopt;
    }
}

// Accepts only the kinds that are rational by nature. Floats are refused although they have an
// exact value; callers that want it use float_to_rational.
std::optional<BigRational> py_to_rational(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::Bool:
    case K::Int: return BigRational(BigInt(static_cast<long>(x.small_int())));
    case K::BigInt: return BigRational(x.as_bigint());
    case K::Fraction: return x.as_fraction();
    default: return std::nullopt;
    }
}

// The result is the exact binary value and not the shortest decimal: 0.5 gives 1/2, but 0.1 gives
// 3602879701896397/36028797018963968. NaN and the infinities must be turned away first, since no
// rational stands for them.
std::expected<BigRational, PyErr> float_to_rational(double d) {
    if (std::isnan(d)) return std::unexpected(PyErr::value("cannot convert NaN to integer ratio"));
    if (std::isinf(d)) return std::unexpected(PyErr::overflow());
    BigRational q;
    mpq_set_d(q.get_mpq_t(), d);  // exact for every finite double
    q.canonicalize();
    return q;
}

// A BigInt is reported as too large without looking at its value, which holds because integers
// that fit are kept inline. Floats are a type error even when whole, such as 2.0.
std::expected<std::int64_t, PyErr> py_to_i64(const Value& x) {
    if (x.is_small_int()) return x.small_int();
    if (x.is_bigint()) return std::unexpected(integer_too_large());
    return std::unexpected(PyErr::type("an integer is required"));
}

std::optional<BigInt> py_to_bigint(const Value& x) {
    if (x.is_small_int()) return BigInt(static_cast<long>(x.small_int()));
    if (x.is_bigint()) return x.as_bigint();
    return std::nullopt;
}

// The view points into the string held by x, so it must not be used after x is gone.
std::expected<std::string_view, PyErr> py_expect_str(const Value& x) {
    if (x.is_str()) return std::string_view(x.as_str());
    return std::unexpected(PyErr::type("a str is required"));
}

// Cuts one UTF-8 character at pos and moves pos past it. The length comes from the lead byte
// alone: 0xc3 means two bytes, 0xe2 three, and a stray continuation byte counts as one. The
// following bytes are not checked.
std::string_view next_char_view(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return {};
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = 1;
    if (lead >= 0xf0) len = 4;
    else if (lead >= 0xe0) len = 3;
    else if (lead >= 0xc0) len = 2;
    // A character cut off by the end of the text is shortened to the bytes that are there, so pos
    // never passes the end.
    len = std::min(len, text.size() - pos);
    const std::string_view ch = text.substr(pos, len);
    pos += len;
    return ch;
}

// The empty optional marks the end of the text, which lets a loop such as the one in
// py_iter_to_vec use the result as its condition.
std::optional<Value> next_char_value(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    return Value(next_char_view(text, pos));
}

// Returns a copy of the items, so the caller can go on using them after the borrow has ended and
// the container has changed. Strings give one Value per character and dicts give their keys in
// stored order.
std::expected<std::vector<Value>, PyErr> py_iter_to_vec(const Value& x) {
    using K = Value::Kind;
    switch (x.kind()) {
    case K::Str: {
        std::vector<Value> out;
        std::string_view text = x.as_str();
        std::size_t pos = 0;
        while (auto ch = next_char_value(text, pos)) out.push_back(std::move(*ch));
        return out;
    }
    case K::List: return std::vector<Value>(*x.as_list().read());
    case K::Set: return std::vector<Value>(*x.as_set().read());
    case K::Tuple: return x.as_tuple().items;
    case K::Dict: {
        auto pairs = x.as_dict().read();
        std::vector<Value> keys;
        keys.reserve(pairs->size());
        for (const auto& [k, v] : *pairs) keys.push_back(k);
        return keys;
    }
    default: return std::unexpected(PyErr::type("object is not iterable"));
    }
}

// Keeps the first of each group of equal items, in order: 1, 1.0, 2 becomes 1, 2. Each item is
// compared with all those kept so far, so the time grows with the square of the length. A NaN
// equals nothing, itself included, so every NaN stays.
std::vector<Value> dedup_values(std::vector<Value> items) {
    std::vector<Value> kept;
    kept.reserve(items.size());
    for (Value& item : items) {
        bool seen = false;
        for (const Value& k : kept) {
            if (py_eq(k, item)) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(std::move(item));
    }
    return kept;
}

// Takes whatever py_iter_to_vec accepts, so the string aab gives a set of the two characters a and
// b.
PyResult py_set(const Value& x) {
    auto items = py_iter_to_vec(x);
    if (!items) return std::unexpected(std::move(items.error()));
    return new_set(std::move(*items));
}

// ---------------------------------------------------------------- equality

std::optional<std::pair<std::int64_t, std::int64_t>> both_ints(const Value& a, const Value& b) {
    if (a.is_small_int() && b.is_small_int()) return std::pair{a.small_int(), b.small_int()};
    return std::nullopt;
}

namespace {

// GMP comparisons promise only the sign of their result, not -1 or 1, so only the sign is tested.
Ordering order_of(int c) { return c < 0 ? Ordering::Less : (c > 0 ? Ordering::Greater : Ordering::Equal); }

bool items_equal(const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!py_eq(a[i], b[i])) return false;
    return true;
}

bool contains_eq(const std::vector<Value>& items, const Value& x) {
    for (const Value& item : items)
        if (py_eq(item, x)) return true;
    return false;
}

bool is_plain_number(const Value& x) {
    return x.is_integer() || x.is_float();
}

// Two polynomials need the same generator and rational coefficients. Symbolic coefficients are
// then settled by pointer where possible: both absent or the same object is equal, one absent is
// not. Only two separate lists are compared item by item.
bool poly_eq(const Poly& a, const Poly& b) {
    if (a.generator != b.generator || a.coeffs != b.coeffs) return false;
    if (!a.symbolic_coeffs && !b.symbolic_coeffs) return true;
    if (a.symbolic_coeffs == b.symbolic_coeffs) return true;
    if (!a.symbolic_coeffs || !b.symbolic_coeffs) return false;
    const auto& x = *a.symbolic_coeffs;
    const auto& y = *b.symbolic_coeffs;
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!symbolic_services().expr_eq(*x[i], *y[i])) return false;
    return true;
}

// A side that cannot be turned into an expression makes the two unequal; it is not an error.
bool expr_values_eq(const Value& a, const Value& b) {
    const SymbolicServices& sym = symbolic_services();
    auto x = sym.py_to_expr(a);
    auto y = sym.py_to_expr(b);
    if (!x || !y) return false;
    return sym.expr_eq(**x, **y);
}

}  // namespace

// Equality across all kinds, decided by the first step that applies, so the order of the steps is
// part of the meaning. Kinds that no step can relate end up unequal: a list and a tuple pass every
// step down to 7 and give false there.
bool py_eq(const Value& a, const Value& b) {
    using K = Value::Kind;
    // What the steps below come to for two floats.
    if (a.is_float() && b.is_float()) return a.as_float() == b.as_float();
    // What the steps below come to for any two of Bool, Int, Float and Complex.
    if (a.is_inline_number() && b.is_inline_number()) {
        if (a.is_complex() || b.is_complex()) {
            const PyComplex x = a.promoted_complex();
            const PyComplex y = b.promoted_complex();
            return x.re == y.re && x.im == y.im;
        }
        // Two integers are compared as integers, because as doubles 2^53 and 2^53 + 1 would look
        // the same.
        if (a.is_small_int() && b.is_small_int()) return a.small_int() == b.small_int();
        return a.promoted_complex().re == b.promoted_complex().re;
    }
    // 1. By the kind of a.
    switch (a.kind()) {
    case K::None: return b.is_none();
    case K::Str: return b.is_str() && a.as_str() == b.as_str();
    case K::List:
        if (b.is_list()) {
            auto x = a.as_list().read();
            auto y = b.as_list().read();
            return items_equal(*x, *y);
        }
        // Leaving the switch is not yet an answer: b may still be an Mpf or an Expr, which have
        // rules of their own below.
        break;
    case K::Tuple:
        if (b.is_tuple()) return items_equal(a.as_tuple().items, b.as_tuple().items);
        break;
    case K::Set:
        if (b.is_set()) {
            auto x = a.as_set().read();
            auto y = b.as_set().read();
            // With equal sizes and no duplicates in either set, finding every item of one in the
            // other is enough, and the reverse search can be skipped.
            if (x->size() != y->size()) return false;
            for (const Value& item : *x)
                if (!contains_eq(*y, item)) return false;
            return true;
        }
        break;
    case K::Poly:
        if (b.is_poly()) return poly_eq(a.as_poly(), b.as_poly());
        break;
    case K::Mpf: return mpf_compare(a, b) == Ordering::Equal;
    default: break;
    }
    // 2.-3.
    if (b.is_mpf()) return mpf_compare(a, b) == Ordering::Equal;
    // Two polynomials were settled above, so here just one side is a Poly. This must come before
    // the expression steps, which would otherwise try to convert it.
    if (a.is_poly() || b.is_poly()) return false;
    // 4.
    if (a.is_expr()) return expr_values_eq(a, b);
    if (b.is_dict()) {
        if (a.is_dict()) {
            auto x = a.as_dict().read();
            auto y = b.as_dict().read();
            if (x->size() != y->size()) return false;
            // Order does not matter: each pair needs an equal pair anywhere in the other dict. As
            // the sizes match and keys do not repeat, one direction is enough.
            for (const auto& [k, v] : *x) {
                bool found = false;
                for (const auto& [k2, v2] : *y) {
                    if (py_eq(k, k2) && py_eq(v, v2)) {
                        found = true;
                        break;
                    }
                }
                if (!found) return false;
            }
            return true;
        }
    } else if (b.is_expr()) {
        return expr_values_eq(a, b);
    }
    // 5.
    if (a.is_complex() || b.is_complex()) {
        // Two inline numbers never get this far, so the other side is something like a Fraction:
        // 2+0j equals Fraction(2, 1). If a side has no complex form, for instance an integer
        // beyond double range, the steps below decide.
        auto x = py_to_complex(a);
        auto y = py_to_complex(b);
        if (x && y) return x->re == y->re && x->im == y->im;
    }
    // 6.
    if (a.is_bigint() || a.is_fraction() || b.is_bigint() || b.is_fraction()) {
        // Compared without rounding, so Fraction(1, 10) does not equal the float 0.1, whose binary
        // value is slightly larger. An error or an unordered NaN counts as unequal.
        auto c = exact_compare(a, b);
        return c && *c == Ordering::Equal;
    }
    // 7.
    if (!is_plain_number(a) || !is_plain_number(b)) return false;
    // 8.
    if (auto ints = both_ints(a, b)) return ints->first == ints->second;
    // 9.
    const double x = py_to_float(a).value_or(std::nan(""));
    const double y = py_to_float(b).value_or(std::nan(""));
    return x == y;
}

std::expected<std::optional<Ordering>, PyErr> exact_compare(const Value& a, const Value& b) {
    // Infinities are handled before anything is converted, because they have no rational form.
    if (b.is_float() && std::isinf(b.as_float())) return b.as_float() > 0 ? Ordering::Less : Ordering::Greater;
    if (a.is_float() && std::isinf(a.as_float())) return a.as_float() > 0 ? Ordering::Greater : Ordering::Less;
    // Each side as an exact rational; a NaN side is unordered.
    auto side = [](const Value& v) -> std::expected<std::optional<BigRational>, PyErr> {
        if (v.is_float()) {
            if (std::isnan(v.as_float())) return std::optional<BigRational>{};
            // This value() cannot throw: NaN was caught just above and the infinities at the start
            // of the function.
            return float_to_rational(v.as_float()).value();
        }
        auto q = py_to_rational(v);
        if (!q) return std::unexpected(unsupported_operand("<"));
        return q;
    };
    auto x = side(a);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = side(b);
    if (!y) return std::unexpected(std::move(y.error()));
    // A NaN is no error but leaves the order empty, whereas a kind without a rational value was
    // already reported as an unsupported operand.
    if (!*x || !*y) return std::optional<Ordering>{};
    return order_of(cmp(**x, **y));
}

namespace {

// A Bool, Int or Float as py_to_float gives it, for the mixed comparisons
// that py_lt and py_le settle as doubles.
bool small_real(const Value& v, double& out) {
    switch (v.kind()) {
    case Value::Kind::Bool: out = v.as_bool() ? 1.0 : 0.0; return true;
    case Value::Kind::Int: out = static_cast<double>(v.as_int()); return true;
    case Value::Kind::Float: out = v.as_float(); return true;
    default: return false;
    }
}

}  // namespace

// A comparison for callers that need a plain bool. The common number pairs are decided here
// without building a result Value, and errors leave as exceptions.
bool lt_or_throw(const Value& a, const Value& b) {
    // Two Bools or Ints: py_compare's exact integer order, after the charge.
    if (a.is_small_int() && b.is_small_int()) {
        // The charge comes before the answer, so a run that has used up its budget stops here even
        // on the cheapest comparison.
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return a.small_int() < b.small_int();
    }
    double x = 0.0;
    double y = 0.0;
    // Pairs of integers were answered above, so at least one side must be a float here. Should
    // either side be of a larger kind, x and y are ignored and py_lt decides.
    if ((a.is_float() || b.is_float()) && small_real(a, x) && small_real(b, y)) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return x < y;
    }
    return py_truthy(unwrap(py_lt(a, b)));
}

// Follows the same steps as lt_or_throw, and the two should be changed together.
bool le_or_throw(const Value& a, const Value& b) {
    // Two Bools or Ints: py_compare's exact integer order, after the charge.
    if (a.is_small_int() && b.is_small_int()) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return a.small_int() <= b.small_int();
    }
    double x = 0.0;
    double y = 0.0;
    if ((a.is_float() || b.is_float()) && small_real(a, x) && small_real(b, y)) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        // Written as its own comparison and not as the negation of y < x, which would give true
        // when a side is NaN.
        return x <= y;
    }
    return py_truthy(unwrap(py_le(a, b)));
}

}  // namespace vo
