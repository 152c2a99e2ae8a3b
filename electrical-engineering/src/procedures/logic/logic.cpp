// Digital logic: number codes and conversion.
//
// [SECTION] twos_complement_encode: value modulo 2^n as n bits
// [SECTION] twos_complement_decode: unsigned value minus 2^n when the sign bit is 1
// [SECTION] gray_code: g = b XOR (b >> 1), and back
// [SECTION] base_conversion: digits of base 2, 8, 10 or 16 in all four
// [SECTION] adc_conversion: code = floor(Vin / LSB), capped at 2^n - 1
// [SECTION] boolean_evaluate: the value of an expression under "A=1, B=0"
// [SECTION] boolean_equivalence: the whole truth table, first differing row
// [SECTION] minterms_to_sop: minimal sum of products of minterm numbers
// [SECTION] truth_table_sop: minterms, canonical and minimal sums of an expression
//
// Integer steps are exact runtime ints (big ints past 64 bits); whole-number
// outputs are published as floats.
#include "procedures/logic/logic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "procedures/logic/boolean.h"
#include "procedures/logic/minimise.h"
#include "procedures/logic/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/printing.h"
#include "vo/pyboundary.h"
#include "vo/pymath.h"
#include "vo/pyorder.h"

namespace ee {
namespace {

using vo::Value;
using namespace logic_steps;

// The signed value of a two's complement text: the leading digit is the sign.
Value signed_value(const Value& p, const Value& n) {
    const Value sign_weight = at(p, Value(0)) == Value("1") ? vo::pow(Value(2), n) : Value(0);
    return int_base(p, 2) - sign_weight;
}

// The format "0{width}{letter}": zero-padded digits without a prefix.
std::string padded(const Value& width, char letter) {
    std::string spec = "0";
    spec += text_of(width);
    spec += letter;
    return spec;
}

// Vin / lsb carries the rounding of Vin and Vref from the decimals they were
// read from and of the division itself: under 3.01 units in the last place
// while both are normal doubles. A whole number within that distance may lie
// on either side of the quotient of the decimals, so the floor is not settled.
bool floor_unsettled(const Value& Vin, const Value& lsb, const Value& ratio) {
    const double vin = to_float(Vin).as_float();
    const double step = to_float(lsb).as_float();
    const double r = to_float(ratio).as_float();
    if (step < DBL_MIN || (vin != 0.0 && vin < DBL_MIN)) return true;
    const double bound = 4.0 * (DBL_EPSILON / 2.0) * r;
    return std::fabs(r - std::nearbyint(r)) <= bound;
}

// The code of Vin against the code boundaries k x Vref / 2^n, both taken as
// the decimals typed (their shortest spellings), exactly: 0.086 V on 4.096 V
// with 12 bits is code 86. An input of 16 or more digits is the shortest
// decimal of its double, which may lie below a boundary that the double
// itself reaches.
Value code_of_typed_decimals(const Value& Vin, const Value& Vref, const Value& n) {
    const Value reference = typed_fraction(Vref);
    const Value full_scale = vo::pow(Value(2), n);
    const Value scaled = typed_fraction(Vin) * full_scale;
    return to_int(vo::math::floor(scaled / reference));
}

}  // namespace

// [SECTION] twos_complement_encode

Value twos_complement_encode(std::span<const Value> args) {
    const Value value = to_int(args[0]);
    const Value bits = to_int(args[1]);
    const bool width_ok = Value(2) <= bits && bits <= Value(64);
    if (!width_ok) refuse("the width must be 2 to 64 bits");
    Value lo = -vo::pow(Value(2), bits - Value(1));
    const bool fits = lo <= value && value < vo::pow(Value(2), bits - Value(1));
    if (!fits) {
        Value hi = vo::pow(Value(2), bits - Value(1)) - Value(1);
        refuse(text_of(value) + " does not fit in " + text_of(bits) + "-bit two's complement (range " + text_of(lo) +
               " to " + text_of(hi) + ")");
    }
    Value u = value % vo::pow(Value(2), bits);
    Value pattern(text_of(u, padded(bits, 'b')));
    Value w = vo::floordiv(bits + Value(3), Value(4));
    Value hexadecimal(text_of(u, padded(w, 'X')));
    return dict_of({{"pattern"_key, pattern}, {"hexadecimal"_key, hexadecimal}, {"unsigned"_key, to_float(u)}});
}

Value twos_complement_encode_check(const Value& inputs, const Value& outputs) {
    const Value p = item(outputs, "pattern");
    const Value n = to_int(item(inputs, "bits"));
    if (!(len(p) == n)) return Value(1.0);
    if (has_non_binary_digit(p)) return Value(1.0);
    Value s = signed_value(p, n);
    Value t1 = to_float(Value(!(s == to_int(item(inputs, "value")))));
    Value read_hex = int_base(item(outputs, "hexadecimal"), 16);
    Value t2 = to_float(Value(!(read_hex == int_base(p, 2))));
    Value t3 = magnitude(item(outputs, "unsigned") - int_base(p, 2));
    Value sum = t1 + t2;
    return sum + t3;
}

// [SECTION] twos_complement_decode

Value twos_complement_decode(std::span<const Value> args) {
    const Value p = strip(args[0]);
    const bool invalid = !vo::truthy(p) || has_non_binary_digit(p) || Value(64) < len(p);
    if (invalid) refuse("the pattern must be 1 to 64 binary digits");
    const Value n = len(p);
    Value v = signed_value(p, n);
    return dict_of({{"value"_key, to_float(v)}, {"bits"_key, to_float(n)}});
}

Value twos_complement_decode_check(const Value& inputs, const Value& outputs) {
    const Value v = item(outputs, "value");
    const Value pattern = item(inputs, "pattern");
    const Value again = twos_complement_decode(std::span<const Value>(&pattern, 1));
    const Value candidates[] = {Value(1.0), magnitude(item(outputs, "value"))};
    Value m = largest(candidates);
    Value gap = magnitude(v - item(again, "value"));
    return gap / m;
}

// [SECTION] gray_code

Value gray_code(std::span<const Value> args) {
    const Value b = strip(args[0]);
    const Value& direction = args[1];
    const bool invalid = !vo::truthy(b) || has_non_binary_digit(b) || Value(32) < len(b);
    if (invalid) refuse("the value must be 1 to 32 binary digits");
    const Value n = len(b);
    const Value x = int_base(b, 2);
    Value r;
    if (direction == Value("to_gray")) {
        r = x ^ (x >> Value(1));
    } else {
        // Any other direction reads the text as a Gray code.
        r = x;
        Value s = x >> Value(1);
        while (vo::truthy(s)) {
            r = r ^ s;
            s = s >> Value(1);
        }
    }
    Value result(text_of(r, padded(n, 'b')));
    return dict_of({{"result"_key, result}, {"decimal"_key, to_float(r)}});
}

Value gray_code_check(const Value& inputs, const Value& outputs) {
    const Value b = strip(item(inputs, "value"));
    const Value r = item(outputs, "result");
    if (!(len(r) == len(b))) return Value(1.0);
    const bool to_gray = item(inputs, "direction") == Value("to_gray");
    const Value& gray_text = to_gray ? r : b;
    const Value& binary_text = to_gray ? b : r;
    Value g = int_base(gray_text, 2);
    Value x = int_base(binary_text, 2);
    Value t1 = to_float(Value(!(g == (x ^ (x >> Value(1))))));
    Value t2 = magnitude(item(outputs, "decimal") - int_base(r, 2));
    return t1 + t2;
}

// [SECTION] base_conversion

Value allowed_bases() {
    // Per thread: a Value's count is not atomic, so no thread shares it.
    thread_local const Value bases = dict_of({{"2"_key, Value(2)}, {"8"_key, Value(8)}, {"10"_key, Value(10)}, {"16"_key, Value(16)}});
    return bases;
}

Value parse_base_digits(const Value& text, const Value& base) {
    Value s = strip(text);
    s = method(s, "replace", {Value(" "), Value("")});
    const Value prefixes = dict_of({{"0b"_key, Value(2)}, {"0o"_key, Value(8)}, {"0x"_key, Value(16)}});
    const Value head = vo::unwrap(vo::py_slice(s, std::nullopt, 2, std::nullopt));
    if (contains(prefixes, method(head, "lower"))) {
        const Value prefix_base = at(prefixes, method(head, "lower"));
        if (!(prefix_base == base))
            refuse("the prefix " + vo::text::shown_text(text_of(head)) + " does not match base " + text_of(base));
        s = vo::unwrap(vo::py_slice(s, 2, std::nullopt, std::nullopt));
    }
    const auto not_a_number = [&] {
        refuse("'" + vo::text::shown_text(text_of(text)) + "' is not a whole number in base " + text_of(base));
    };
    const Value digits = vo::unwrap(vo::py_slice(Value("0123456789abcdef"), std::nullopt, base.as_int(), std::nullopt));
    // An underscore is read only between two digits, as in a whole number's text.
    const std::vector<Value> typed = items_of(method(s, "lower"));
    for (std::size_t k = 0; k < typed.size(); ++k)
        if (typed[k] == Value("_") &&
            (k == 0 || k + 1 == typed.size() || !contains(digits, typed[k - 1]) || !contains(digits, typed[k + 1])))
            not_a_number();
    s = method(s, "replace", {Value("_"), Value("")});
    if (!vo::truthy(s)) not_a_number();
    std::vector<Value> verdicts;
    for (const Value& c : items_of(method(s, "lower"))) verdicts.emplace_back(contains(digits, c));
    for (const Value& ok : verdicts)
        if (!ok.as_bool()) not_a_number();
    return method(s, "lower");
}

Value base_conversion(std::span<const Value> args) {
    const Value b = at(allowed_bases(), Value(vo::py_str(args[1])));
    const Value n = int_base(parse_base_digits(args[0], b), b);
    if (vo::pow(Value(2), Value(53)) <= n) refuse("values up to 2^53 - 1 are supported");
    return dict_of({{"decimal"_key, to_float(n)},
                    {"binary"_key, Value(text_of(n, "b"))},
                    {"octal"_key, Value(text_of(n, "o"))},
                    {"hexadecimal"_key, Value(text_of(n, "X"))}});
}

Value base_conversion_check(const Value& inputs, const Value& outputs) {
    const Value b = at(allowed_bases(), Value(vo::py_str(item(inputs, "base"))));
    const Value n = int_base(parse_base_digits(item(inputs, "value"), b), b);
    Value gap = magnitude(item(outputs, "decimal") - n);
    const Value candidates[] = {Value(1), n};
    Value scale = largest(candidates);
    Value t1 = gap / scale;
    Value t2(!(int_base(item(outputs, "binary"), 2) == n));
    Value t3(!(int_base(item(outputs, "octal"), 8) == n));
    Value t4(!(int_base(item(outputs, "hexadecimal"), 16) == n));
    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] adc_conversion

Value adc_conversion(std::span<const Value> args) {
    const Value& Vin = args[0];
    const Value& Vref = args[1];
    const Value n = to_int(args[2]);
    const bool resolution_ok = Value(1) <= n && n <= Value(32);
    if (!resolution_ok) refuse("the resolution must be 1 to 32 bits");
    require_positive({{"Vref", Vref}});
    const bool in_range = Value(0) <= Vin && Vin <= Vref;
    if (!in_range) refuse("the input must be between 0 and Vref");
    Value lsb = Vref / vo::pow(Value(2), n);
    Value ratio = Vin / lsb;
    Value steps = to_int(vo::math::floor(ratio));
    if (floor_unsettled(Vin, lsb, ratio)) steps = code_of_typed_decimals(Vin, Vref, n);
    Value top = vo::pow(Value(2), n) - Value(1);
    const Value candidates[] = {steps, top};
    Value code = vo::unwrap(vo::py_min_max(candidates, false));
    Value binary(text_of(code, padded(n, 'b')));
    Value lsb_mV = lsb * Value(1000.0);
    Value quantized = code * lsb;
    return dict_of({{"code"_key, to_float(code)},
                    {"binary"_key, binary},
                    {"lsb"_key, lsb},
                    {"lsb_mV"_key, lsb_mV},
                    {"quantized"_key, quantized}});
}

Value adc_conversion_check(const Value& inputs, const Value& outputs) {
    // The code must bracket Vin: code x LSB <= Vin < (code + 1) x LSB, or be
    // the top code that Vref itself gives. The code is decided against the
    // reference as typed, whose double may be an ulp off, so both ends allow
    // the same relative slack.
    Value low = item(outputs, "code") * item(outputs, "lsb");
    Value slack = Value(1) + Value(1e-12);
    Value allowed = item(inputs, "Vin") * slack;
    const bool c1 = low <= allowed;
    bool ok = false;
    if (c1) {
        Value next = item(outputs, "code") + Value(1);
        Value high = next * item(outputs, "lsb");
        Value high_allowed = high * slack;
        const bool c2 = item(inputs, "Vin") < high_allowed;
        bool c3 = false;
        if (!c2) {
            Value top = vo::pow(Value(2), to_int(item(inputs, "bits"))) - Value(1);
            c3 = item(outputs, "code") == top;
        }
        ok = c2 || c3;
    }
    Value t1 = to_float(Value(!ok));
    Value full_scale = item(outputs, "lsb") * vo::pow(Value(2), to_int(item(inputs, "bits")));
    Value t2 = rel_diff(full_scale, item(inputs, "Vref"));
    Value t3 = to_float(Value(!(int_base(item(outputs, "binary"), 2) == item(outputs, "code"))));
    Value lsb_in_mV = item(outputs, "lsb") * Value(1000.0);
    Value t4 = rel_diff(item(outputs, "lsb_mV"), lsb_in_mV);
    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] boolean_evaluate

Value boolean_evaluate(std::span<const Value> args) {
    const BooleanExpr tree = parse_boolean(args[0]);
    const Value values = parse_assignments(args[1]);
    const Value names = collect_variables(tree);
    const Value missing = sorted(names - set_of(values));
    if (vo::truthy(missing)) refuse("give a value for " + method(Value(", "), "join", {missing}).as_str());
    return dict_of({{"value"_key, Value(static_cast<double>(tree.evaluate_boolean(values)))}});
}

Value boolean_evaluate_check(const Value& inputs, const Value& outputs) {
    const Value first = item(outputs, "value");
    const Value again_args[] = {item(inputs, "expression"), item(inputs, "values")};
    const Value again = boolean_evaluate(again_args);
    return magnitude(first - item(again, "value"));
}

// [SECTION] boolean_equivalence

namespace {

// "A=1, B=0": the row's values in order, read back by parse_assignments.
Value assignment_text(const Value& values) {
    std::vector<Value> pieces;
    for (const auto& [name, bit] : *values.as_dict().read()) pieces.emplace_back(name.as_str() + "=" + text_of(bit));
    return method(Value(", "), "join", {list_of(std::move(pieces))});
}

// The dict from each name to its bit in row r, the first name the most
// significant, with nothing charged.
Value row_dict(const minimiser::Names& names, std::uint64_t r) {
    std::vector<vo::ValuePair> pairs;
    for (std::size_t i = 0; i < names.size(); ++i)
        pairs.emplace_back(Value(names[i]), Value(static_cast<std::int64_t>((r >> (names.size() - 1 - i)) & 1)));
    return vo::new_dict(std::move(pairs));
}

}  // namespace

Value boolean_equivalence(std::span<const Value> args) {
    // Both trees are plain, evaluated on each row as the runtime evaluates them
    // and charged the same; only a counterexample becomes a dict of the row.
    const BooleanExpr first = parse_boolean(args[0]);
    const BooleanExpr second = parse_boolean(args[1]);
    minimiser::Names names = first.variables;
    names.insert(names.end(), second.variables.begin(), second.variables.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const Value n(static_cast<std::int64_t>(names.size()));
    if (Value(12) < n) refuse("at most 12 variables");
    const std::int64_t count = vo::pow(Value(2), n).as_int();
    const std::vector<std::int64_t> first_shifts = first.shifts(names, n.as_int());
    const std::vector<std::int64_t> second_shifts = second.shifts(names, n.as_int());
    for (std::int64_t row = 0; row < count; ++row) {
        const auto r = static_cast<std::uint64_t>(row);
        BooleanExpr::charge_row(names.size(), n.as_int());
        if (first.evaluate_at(first_shifts, r) != second.evaluate_at(second_shifts, r))
            return dict_of({{"equivalent"_key, Value(false)}, {"counterexample"_key, assignment_text(row_dict(names, r))}});
    }
    return dict_of({{"equivalent"_key, Value(true)}, {"counterexample"_key, Value("none")}});
}

Value boolean_equivalence_check(const Value& inputs, const Value& outputs) {
    const BooleanExpr first = parse_boolean(item(inputs, "expression1"));
    const BooleanExpr second = parse_boolean(item(inputs, "expression2"));
    const Value equivalent = item(outputs, "equivalent");
    if (!equivalent.is_bool()) return Value(1.0);
    if (equivalent.as_bool()) {
        const Value again_args[] = {item(inputs, "expression1"), item(inputs, "expression2")};
        const Value again = boolean_equivalence(again_args);
        return to_float(Value(!vo::truthy(item(again, "equivalent"))));
    }
    // A counterexample must be a row where the two differ; one that leaves
    // a variable out proves nothing.
    const Value values = parse_assignments(item(outputs, "counterexample"));
    vo::PyResult agree = vo::run_body([&] { return compare_at_assignment(first, values, second); });
    if (!agree) {
        if (agree.error().kind == vo::PyErrKind::Key) return Value(1.0);
        vo::throw_py(agree.error());
    }
    return *agree;
}

// [SECTION] minterms_to_sop

namespace {

// The distinct whole numbers of the items, ascending.
Value distinct_rows(const Value& items) {
    std::vector<Value> rows;
    for (const Value& x : items_of(items)) rows.push_back(to_int(x));
    return sorted(set_of(list_of(std::move(rows))));
}

// The first n of the letters A, B, C, D: "ABCD"[:n].
Value letter_names(const Value& n) {
    const std::int64_t stop = n.as_int() < 0 ? 4 + n.as_int() : n.as_int();
    return Value(std::string_view("ABCD").substr(0, static_cast<std::size_t>(std::clamp<std::int64_t>(stop, 0, 4))));
}

}  // namespace

Value minterms_to_sop(std::span<const Value> args) {
    const Value n = to_int(args[1]);
    const bool size_ok = Value(1) <= n && n <= Value(4);
    if (!size_ok) refuse("minimization is offered for 1 to 4 variables");
    const Value& dont_cares = args[2];
    const Value ms = distinct_rows(args[0]);
    const Value ds = vo::truthy(dont_cares) ? distinct_rows(dont_cares) : list_of({});
    const Value given = vo::truthy(dont_cares) ? args[0] + dont_cares : args[0] + list_of({});
    for (const Value& m : items_of(given)) {
        bool ok = m == to_int(m);
        if (ok) ok = Value(0) <= m && m < vo::pow(Value(2), n);
        if (!ok) {
            const Value largest = vo::pow(Value(2), n) - Value(1);
            refuse("minterm numbers must be whole numbers from 0 to " + text_of(largest));
        }
    }
    if (vo::truthy(set_of(ms) & set_of(ds))) refuse("a row cannot be both a minterm and a don't-care");
    const Value names = letter_names(n);
    const Value result = minimize_sop(n, names, ms, ds);
    vo::unwrap(vo::py_setitem(result, Value("variables"), method(Value(", "), "join", {names})));
    return result;
}

Value minterms_to_sop_check(const Value& inputs, const Value& outputs) {
    const Value n = to_int(item(inputs, "variables"));
    const Value dc = method(inputs, "get", {Value("dont_cares")});
    std::vector<Value> dont_care_rows;
    if (vo::truthy(dc))
        for (const Value& x : items_of(dc)) dont_care_rows.push_back(to_int(x));
    const Value dset = set_of(list_of(std::move(dont_care_rows)));
    const Value sop = item(outputs, "minimal_sop");
    const Value names = letter_names(n);
    std::vector<Value> minterm_rows;
    for (const Value& x : items_of(item(inputs, "minterms"))) minterm_rows.push_back(to_int(x));
    const Value mset = set_of(list_of(std::move(minterm_rows)));
    const Value analysis = analyse_sop(sop, n, names, mset, dset);
    if (!(len(analysis) == Value(3))) refuse("unpack");
    const Value mismatches = at(analysis, Value(0));
    const Value t = at(analysis, Value(1));
    const Value l = at(analysis, Value(2));
    const Value best = minimize_sop(n, letter_names(n), sorted(mset), sorted(dset));
    Value sum = mismatches + magnitude(item(outputs, "terms") - t);
    sum = sum + magnitude(item(outputs, "literals") - l);
    sum = sum + magnitude(item(outputs, "terms") - item(best, "terms"));
    return sum + magnitude(item(outputs, "literals") - item(best, "literals"));
}

// [SECTION] truth_table_sop

namespace {

// An expression's tree, its sorted names and its minterm rows.
struct Table {
    BooleanExpr tree;
    minimiser::Names names;
    std::int64_t n = 0;
    minimiser::Rows minterms;
};

Table read_table(const Value& expression) {
    Table t{parse_boolean(expression), {}, 0, {}};
    t.names = t.tree.sorted_variables();
    t.n = static_cast<std::int64_t>(t.names.size());
    return t;
}

void tabulate(Table& t) {
    const std::vector<std::int64_t> shifts = t.tree.shifts(t.names, t.n);
    for (std::uint64_t r = 0; r < (std::uint64_t{1} << t.n); ++r)
        if (t.tree.evaluate_row(t.names.size(), t.n, shifts, r) != 0) t.minterms.push_back(r);
}

Value floats_of(std::span<const std::uint64_t> rows) {
    std::vector<Value> out;
    for (std::uint64_t r : rows) out.emplace_back(static_cast<double>(r));
    return list_of(std::move(out));
}

Value joined_names(const minimiser::Names& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) text += ", ";
        text += names[i];
    }
    return Value(text);
}

}  // namespace

Value truth_table_sop(std::span<const Value> args) {
    Table table = read_table(args[0]);
    if (table.n == 0) refuse("the expression has no variables");
    charge_work(1);  // 4 < n
    if (4 < table.n) refuse("minimization is offered for up to 4 variables");
    tabulate(table);
    minimiser::Rows maxterms;
    for (std::uint64_t r = 0; r < (std::uint64_t{1} << table.n); ++r)
        if (!std::binary_search(table.minterms.begin(), table.minterms.end(), r)) maxterms.push_back(r);
    const std::string canonical = minimiser::sop_text(table.names, table.minterms);
    const minimiser::Sop minimal = minimiser::minimal_sop(table.n, table.names, table.minterms, {});
    return dict_of({{"variables"_key, joined_names(table.names)},
                    {"minterms"_key, floats_of(table.minterms)},
                    {"maxterms"_key, floats_of(maxterms)},
                    {"canonical_sop"_key, Value(canonical)},
                    {"minimal_sop"_key, Value(minimal.text)},
                    {"terms"_key, Value(static_cast<double>(minimal.terms))},
                    {"literals"_key, Value(static_cast<double>(minimal.literals))}});
}

Value truth_table_sop_check(const Value& inputs, const Value& outputs) {
    Table table = read_table(item(inputs, "expression"));
    tabulate(table);
    const minimiser::RowFlags rows = minimiser::flags_of(table.minterms, table.n);
    const minimiser::RowFlags no_dont_cares;
    const minimiser::SopAnalysis minimal =
        minimiser::analyse_sop(item(outputs, "minimal_sop"), table.n, table.names, rows, no_dont_cares);
    const minimiser::SopAnalysis canonical =
        minimiser::analyse_sop(item(outputs, "canonical_sop"), table.n, table.names, rows, no_dont_cares);
    const minimiser::Sop best = minimiser::minimal_sop(table.n, table.names, table.minterms, {});
    Value sum = Value(minimal.mismatches) + Value(canonical.mismatches);
    sum = sum + magnitude(item(outputs, "terms") - Value(minimal.terms));
    sum = sum + magnitude(item(outputs, "literals") - Value(minimal.literals));
    sum = sum + magnitude(item(outputs, "terms") - Value(static_cast<double>(best.terms)));
    sum = sum + magnitude(item(outputs, "literals") - Value(static_cast<double>(best.literals)));
    const Value minterms_differ(!(item(outputs, "minterms") == floats_of(table.minterms)));
    sum = sum + to_int(minterms_differ);
    const Value names_differ(!(item(outputs, "variables") == joined_names(table.names)));
    return sum + to_int(names_differ);
}

}  // namespace ee
