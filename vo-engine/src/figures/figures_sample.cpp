// Sampling: every extra computation of a planning run goes through one
// Sampler, which bounds the number of samples, the runtime work they may
// spend and the wall-clock time of the whole run. Also the input lists that a
// sample is computed with: the request inputs with one value written anew.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "figures_plan.h"
#include "vo/engine.h"
#include "vo/num.h"
#include "vo/pybudget.h"

namespace vo::figures {
namespace {

// Meters the extra computations of a run and writes the input lists they use. sample_compute is
// the gate: it asks admits, counts the attempt, runs the engine and charges the work spent. The
// first sample runs without a work limit set here and calibrates unit_cost, from which the
// allowance and the limits of later samples follow. samples_left turns the remaining attempts,
// work and time into one number that callers plan with. The work budget is shared state, so its
// limit is set before a computation and lifted after it.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kUnbounded - b ? kUnbounded : a + b; }

// The division tests for overflow before multiplying, since the product itself would wrap.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kUnbounded / a) return kUnbounded;
    return a * b;
}

std::int64_t rounded_i64(double x) {
    const double r = std::round(x);  // halves away from zero
    if (std::isnan(r)) return 0;
    // 2^63 is exact as a double but one more than the largest int64, hence >= here and a strict <
    // for the lower end, where -2^63 still fits. Casting a value outside the range would be
    // undefined.
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

Sampler::Sampler(const Engine& e, std::string_view k, const std::optional<std::string>& t, std::optional<double> ms,
                 std::optional<std::uint64_t> budget)
    : engine(&e), key(k), target(t), start(std::chrono::steady_clock::now()) {
    // A hint that is not finite and positive is ignored. A budget of 0 still allows one sample,
    // and no budget lifts the cap above kDefaultSampleCap.
    if (ms && std::isfinite(*ms) && *ms > 0) time_hint = ms;
    if (budget) sample_cap = *budget == 0 ? 1 : std::min(*budget, kDefaultSampleCap);
}

void Sampler::calibrate(std::uint64_t work) {
    calibrated = true;
    // The floor of 2000 keeps a very cheap first sample from shrinking the allowance to almost
    // nothing, and keeps unit_cost from being zero where samples_left divides by it.
    unit_cost = std::max<std::uint64_t>(work, 2000);
    used_work = 0;
}

// With a time hint the allowance is 450 / hint units of cost, at most 400: a hint of 3 gives 150
// units, a hint of 1 gives 400. Without one it is one and a half times unit_cost times sample_cap,
// so 2000 and 40 give 120000.
std::uint64_t Sampler::work_allowance() const {
    if (time_hint) {
        const double product = std::min(450.0 / *time_hint, 400.0) * static_cast<double>(unit_cost);
        if (!(product >= 0)) return 0;
        if (product >= 18446744073709551616.0) return kUnbounded;
        return static_cast<std::uint64_t>(product);
    }
    return saturating_mul(saturating_mul(unit_cost, sample_cap), 3) >> 1;
}

// Once a hinted run proves costly, the default cap replaces the requested one, so the cap can
// change after the first sample.
std::uint64_t Sampler::effective_cap() const {
    return time_hint && calibrated && unit_cost >= 20000 ? kDefaultSampleCap : sample_cap;
}

std::uint64_t Sampler::elapsed_us() const {
    const auto now = std::chrono::steady_clock::now();
    if (now < start) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
}

bool Sampler::admits() const {
    if (attempts >= effective_cap()) return false;
    // Work is compared only after calibration, because before it unit_cost has not been measured.
    if (calibrated && work_allowance() <= used_work) return false;
    return elapsed_us() < figures_time_limit_us();
}

// An empty result can mean not admitted, stopped by the work limit, or not solved. The exceeded
// flag singles out the second case and is reset by the next call, so read it at once.
std::optional<Response> sample_compute(Sampler& sampler, const std::vector<Input>& inputs) {
    sampler.exceeded = false;
    if (!sampler.admits()) return std::nullopt;
    // Counted before computing, so samples that fail use up the cap too.
    ++sampler.attempts;
    WorkBudget& budget = work_budget();
    const std::uint64_t before = budget.counter;
    Response response;
    if (!sampler.calibrated) {
        response = engine_compute(*sampler.engine, sampler.key, inputs, sampler.target);
        sampler.calibrate(budget.counter - before);
        sampler.used_work = sampler.unit_cost;
    } else {
        const std::uint64_t allowance = sampler.work_allowance();
        const std::uint64_t remaining = allowance > sampler.used_work ? allowance - sampler.used_work : 0;
        // One sample may use an eighth of the allowance or one and a half units, whichever is
        // more, but not more than remains. With unit_cost 2000, allowance 120000 and 2000 used,
        // the step is 15000.
        std::uint64_t step = std::max(allowance / 8, sampler.unit_cost + sampler.unit_cost / 2);
        step = std::min(step, remaining);
        if (step == 0) step = 1;
        // The limit is compared with a running counter, so the step is added to the count so far.
        budget.limit = saturating_add(before, step);
        budget.exceeded = false;
        response = engine_compute(*sampler.engine, sampler.key, inputs, sampler.target);
        budget.limit = kUnbounded;
        const std::uint64_t w = budget.counter - before;
        sampler.used_work = saturating_add(sampler.used_work, w);
        sampler.limited_work = saturating_add(sampler.limited_work, w);
        sampler.limited_samples += 1;
        sampler.exceeded = budget.exceeded;
        budget.exceeded = false;
        if (sampler.exceeded) return std::nullopt;
    }
    if (response.outcome != outcome::kSolved) return std::nullopt;
    return response;
}

std::uint64_t samples_left(const Sampler& sampler) {
    const std::uint64_t cap = sampler.effective_cap();
    std::uint64_t left = sampler.attempts < cap ? cap - sampler.attempts : 0;
    if (sampler.calibrated) {
        // The mean starts as the calibrated cost and becomes the average of the limited samples
        // once there are some.
        std::uint64_t mean = sampler.unit_cost;
        if (sampler.limited_samples != 0) mean = std::max<std::uint64_t>(sampler.limited_work / sampler.limited_samples, 1);
        const std::uint64_t allowance = sampler.work_allowance();
        const std::uint64_t work_left = (allowance > sampler.used_work ? allowance - sampler.used_work : 0) / mean;
        left = std::min(left, work_left);
    }
    const std::uint64_t elapsed = sampler.elapsed_us();
    const std::uint64_t limit = figures_time_limit_us();
    if (elapsed > limit - 1) return 0;
    if (sampler.attempts == 0) return left;
    // The average time counts everything since the start; the floor of 1 avoids dividing by zero.
    const std::uint64_t per_sample = std::max<std::uint64_t>(elapsed / sampler.attempts, 1);
    return std::min((limit - elapsed) / per_sample, left);
}

// With share 0.5, fewest 8 and most 31, 50 left give 25, 10 left give 8, 5 left give 5 and 200
// left give 31.
std::size_t share_of_samples(const Sampler& sampler, SampleShare rule) {
    const std::uint64_t left = samples_left(sampler);
    const auto scaled = static_cast<std::uint64_t>(std::floor(rule.share * static_cast<double>(left)));
    return static_cast<std::size_t>(std::min(std::max(std::min(left, rule.fewest), scaled), rule.most));
}

// A procedure gives one record per value, with its meaning looked up by symbol. Otherwise the
// single solved value becomes one record, described by the first relation with this key; without a
// value the list is empty.
std::vector<OutputRecord> response_outputs(const Engine& engine, std::string_view key, const Response& response) {
    std::vector<OutputRecord> records;
    if (const Capability* cap = find_capability(engine.procedures, key)) {
        records.reserve(response.values.size());
        for (const OutputValue& v : response.values) {
            OutputRecord r{v.name, v.unit, {}, v.value};
            for (const OutputSpec& spec : cap->outputs)
                if (spec.symbol == v.name) {
                    r.meaning = spec.meaning;
                    break;
                }
            records.push_back(std::move(r));
        }
        return records;
    }
    if (!response.value) return records;
    OutputRecord r{response.solved_for.value_or(""), response.unit.value_or(""), {}, Json::number(*response.value)};
    for (const Relation& relation : engine.relations) {
        if (relation.key != key) continue;
        for (const RelationSymbol& s : relation.symbols)
            if (s.name == r.name) {
                r.meaning = s.desc;
                break;
            }
        break;
    }
    records.push_back(std::move(r));
    return records;
}

// Ends first, then midpoints, so a run cut short still covers the whole range. For n = 5 the order
// is 0, 4, 2, 1, 3.
std::vector<std::size_t> bisection_order(std::size_t n) {
    if (n == 0) return {};
    if (n == 1) return {0};
    std::vector<std::size_t> order{0, n - 1};
    std::deque<std::pair<std::size_t, std::size_t>> queue{{0, n - 1}};
    while (!queue.empty()) {
        const auto [a, b] = queue.front();
        queue.pop_front();
        const std::size_t m = (a + b) / 2;
        if (m != a && m != b) {
            order.push_back(m);
            queue.emplace_back(a, m);
            queue.emplace_back(m, b);
        }
    }
    return order;
}

// ---------------------------------------------------------------- sampled inputs

std::vector<Input> inputs_with_text(const std::vector<Input>& inputs, std::string_view name, std::string_view text) {
    std::vector<Input> out;
    out.reserve(inputs.size());
    for (const Input& in : inputs)
        out.push_back(in.name == name ? Input{in.name, InputValue::text(std::string(text))} : in);
    return out;
}

std::vector<Input> inputs_with_sample(const std::vector<Input>& inputs, const SweepInput& sweep, double x) {
    std::string text;
    if (sweep.number_in_text) {
        const NumberInText& t = *sweep.number_in_text;
        // Only the digits are replaced; the text around them stays as typed.
        text = t.text.substr(0, t.start) + std::to_string(rounded_i64(x)) + t.text.substr(t.end);
    } else if (sweep.kind != SweepInput::Kind::Whole) {
        std::vector<double> values = sweep.entry_values;
        if (sweep.entry_index < values.size()) values[sweep.entry_index] = x;
        const std::size_t columns = sweep.kind == SweepInput::Kind::MatrixEntry
                                        ? std::max<std::size_t>(sweep.matrix_columns, 1)
                                        : values.size() + 1;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Vector entries are joined by commas. Matrix entries are separated by spaces, with a
            // semicolon where a row begins, so four values in two columns read "a b; c d".
            if (i > 0) text += sweep.kind == SweepInput::Kind::VectorEntry ? ", " : i % columns == 0 ? "; " : " ";
            text += float_repr(values[i]);
        }
    } else if (sweep.integer) {
        text = std::to_string(rounded_i64(x));
    } else {
        text = float_repr(x);
        // The typed unit goes back on, so x is read in the unit the user wrote.
        if (!sweep.typed_unit.empty()) text += " " + sweep.typed_unit;
    }
    return inputs_with_text(inputs, sweep.name, text);
}

}  // namespace vo::figures
