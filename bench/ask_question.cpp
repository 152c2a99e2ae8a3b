// The question reader on one core: every documented question of the built-in
// model and one wording per capability that no documented question has,
// each read (and, when complete, computed) by ask_question; and a search
// keystroke, every prefix of 1 to 12 characters of typical queries.
// Targets: per question a median under 1 ms and a worst under 10 ms; per
// keystroke under 100 µs. Run on one core: taskset -c 0 bench_ask_question.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ee/model.h"
#include "search.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/search.h"

namespace {

// Written for this benchmark: none is a documented question.
constexpr std::string_view kUndocumented[] = {
    "What output code does a 10-bit converter with a 3.3 V reference give for 1.65 V?",
    "What is hexadecimal FF in decimal?",
    "Collector current of a BJT with VCC = 15 V, R1 = 47 kohm, R2 = 10 kohm, RC = 2.2 kohm, RE = 1 kohm and beta = 150?",
    "What is the magnitude of G(s) = 5/(s+2) at w = 3 rad/s?",
    "Is A' + B' the same as (A·B)'?",
    "What is A OR B when A = 0 and B = 1?",
    "Where are the closed-loop poles of G(s) = 1/(s(s+4)) with K = 4?",
    "What apparent power flows for V = 120 V at 0 degrees and I = 5 A at -45 degrees?",
    "Is the system A = [[0, 1], [-6, -5]], B = [0, 1], C = [1, 0] observable?",
    "How does 10 A split between 3 ohm and 6 ohm resistors in parallel?",
    "How fast does a DC motor run at 24 V with R = 2 ohm, Kt = 0.1, Ke = 0.1, T = 0.05 N*m and b = 0.001?",
    "What are the node voltages of V1 1 0 10; R1 1 2 500; R2 2 0 500?",
    "Turn a delta of 30 ohm, 30 ohm and 30 ohm into a star.",
    "What does a difference amplifier give for V1 = 2 V, V2 = 2.5 V with all resistors 10 kohm?",
    "What current flows through a diode fed from 3 V through 470 ohm?",
    "When does an RC charge from 0 V toward 5 V with tau = 1 ms reach 4 V?",
    "What is the capacitor voltage 3 ms after a step from 2 V to 12 V with a time constant of 1.5 ms?",
    "How much gain margin does G(s) = 20/(s(s+2)(s+10)) have?",
    "What is the Gray code of binary 1100?",
    "What is the energy stored in a 50 mH inductor carrying 2 A?",
    "What gain does an inverting op-amp with Rf = 100 kohm and Rin = 10 kohm have?",
    "How much phase lead does a compensator with a zero at 2 rad/s and a pole at 20 rad/s give?",
    "Which load resistance takes the most power from a 9 V source with 3 ohm inside?",
    "Mesh currents for [[6, -2], [-2, 5]] and [10, 0]?",
    "Simplify the function with minterms 1, 3, 5 and 7 of three variables.",
    "What is the saturation drain current for VGS = 3 V, VTH = 1 V, kn = 0.5 mA/V^2 and WL = 4?",
    "Nodal voltages for the conductance matrix [[0.3, -0.1], [-0.1, 0.2]] and currents [1, 0.5]?",
    "What is the output of a non-inverting op-amp with gain resistors Rf = 20 kohm and Rg = 5 kohm for 1 V in?",
    "Norton current between nodes 2 and 0 of V1 1 0 9; R1 1 2 300; R2 2 0 600?",
    "How far does an integrator with R = 100 kohm and C = 10 nF ramp from 0 V in 1 ms with 1 V in?",
    "Three capacitors of 1, 2 and 3 uF in parallel: what is the total?",
    "What do 5 mH and 20 mH give in parallel?",
    "What is the parallel resistance of 100 ohm, 220 ohm and 470 ohm?",
    "What is the impedance of R = 50 ohm, L = 5 mH and C = 2 uF in parallel at 500 Hz?",
    "What is the resonant frequency of a parallel tank with L = 1 mH and C = 10 nF and R = 1 kohm?",
    "How much phase margin has G(s) = 8/(s(s+4))?",
    "Add 5 V at 0 degrees and 5 V at 120 degrees.",
    "What are the real and imaginary parts of 5 at an angle of 53.13 degrees?",
    "Which capacitor raises a 5 kW load at 0.8 power factor on 400 V, 50 Hz to 0.98?",
    "What is the cutoff frequency of a high-pass RC filter with R = 10 kohm and C = 10 nF?",
    "What is the magnitude and angle of 1 - 1j?",
    "What is the total resistance of (10 || 10) + 5 ohm?",
    "What is the rms of a triangle wave of 6 V amplitude?",
    "Is s^3 + 2s^2 + 3s + 10 stable by Routh?",
    "What overshoot does a second-order system with zeta = 0.3 and wn = 10 rad/s have?",
    "What is the series capacitance of 10 nF and 10 nF?",
    "What is the total of 1 mH, 2 mH and 3 mH inductors in series?",
    "What do 1 kohm, 2.2 kohm and 4.7 kohm add up to in series?",
    "What is the impedance of a series circuit with R = 10 ohm, L = 1 mH and C = 1 uF at 5 kHz?",
    "What is the Q factor of a series RLC with R = 5 ohm, L = 2 mH and C = 50 nF?",
    "What is the capacitor voltage of a series RLC with R = 20 ohm, L = 10 mH, C = 10 uF and a 5 V step after 1 ms?",
    "What transfer function has A = [[-1, 0], [0, -2]], B = [1, 1], C = [1, 1], D = 0?",
    "What is the steady-state error of G(s) = 5/(s(s+3)) for a ramp input?",
    "What does a summing amplifier with inputs 0.5 V and 1 V through 10 kohm each and Rf = 20 kohm give?",
    "What is the Thevenin voltage between nodes 2 and 0 of V1 1 0 5; R1 1 2 100; R2 2 0 100?",
    "What line current does a delta load with R = 10 ohm and X = 5 ohm draw from 230 V?",
    "What is the secondary voltage of a 10:1 transformer with Np = 1000, Ns = 100 and 120 V on the primary?",
    "Give the truth table of A + B·C.",
    "What number is 1000 0001 in two's complement?",
    "How is -100 written in 8-bit two's complement?",
    "What is the output voltage of a voltage divider with Vin = 9 V, R1 = 4.7 kohm and R2 = 4.7 kohm?",
    "Is a Wheatstone bridge with R1 = R2 = R3 = 100 ohm and R4 = 110 ohm balanced at Vs = 5 V?",
    "Turn a star of 10 ohm, 20 ohm and 30 ohm into a delta.",
    "How much current flows in a 5.1 V Zener fed from 9 V through 220 ohm with a 1 kohm load?",
};

// Typical search queries; every prefix of 1 to 12 characters is a keystroke,
// asking for as many hits as the side panel shows.
constexpr std::string_view kQueries[] = {
    "voltage divider", "resistance", "thevenin equivalent", "rms value", "op-amp gain", "two's complement",
    "phase margin",    "capacitor",  "power factor",        "transformer", "bode plot", "zener",
};

// Gathers questions from two places in the model, the questions of each procedure and the "q"
// entry of each form, and returns them sorted with each distinct text once. The strings are
// copies, so the list stays valid on its own.
std::vector<std::string> documented_questions() {
    std::vector<std::string> out;
    for (const vo::Capability& cap : ee::model().procedures)
        for (const std::string& q : cap.questions) out.push_back(q);
    // A form counts only if it has a "q" entry that is a string; a form without one, or with
    // another type there, is passed over.
    for (const vo::Json& form : ee::model().forms)
        if (const vo::Json* q = form.find("q"); q && q->is_string()) out.push_back(q->as_string());
    // std::unique drops only equal neighbours, so the sort has to come first. Without both steps,
    // a question found in a procedure and again in a form would be timed twice and weigh double in
    // the median.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Builds the texts a user would have typed after each key. "voltage divider" gives 12 prefixes,
// "v" to "voltage divi", while "zener" ends after 5; the twelve queries give 124 in all. Equal
// prefixes are kept, such as "r" from both "resistance" and "rms value", so unlike the questions
// this list can hold the same text more than once.
std::vector<std::string> keystrokes() {
    std::vector<std::string> out;
    for (std::string_view query : kQueries)
        for (std::size_t n = 1; n <= 12 && n <= query.size(); ++n) out.emplace_back(query.substr(0, n));
    return out;
}

// Times each call on its own. A text's time is its fastest over the passes, so
// that a pause of the machine is not taken for the cost of a text; the median
// and the worst of those times are reported.
template <typename Call>
void time_each(benchmark::State& state, const std::vector<std::string>& texts, Call call) {
    // One slot per text, at the same index as in texts. Starting from infinity lets the first pass
    // always store its time through std::min.
    std::vector<double> fastest(texts.size(), std::numeric_limits<double>::infinity());
    // One iteration is a pass over the whole list, so the time the library prints for a row is
    // that of all texts together. The figures per text are in the counters set below.
    for (auto _ : state) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            // The result is not returned here, so the callable itself must keep it from being
            // optimised away, as ask and the search lambda do.
            call(texts[i]);
            const auto stop = std::chrono::steady_clock::now();
            // A floating-point duration in microseconds keeps the fractions that a whole-number
            // count would cut off.
            fastest[i] = std::min(fastest[i], std::chrono::duration<double, std::micro>(stop - start).count());
        }
    }
    // From here on an index no longer matches its text, so this must stay after the last pass.
    std::sort(fastest.begin(), fastest.end());
    state.counters["texts"] = static_cast<double>(texts.size());
    // With an even count this takes the upper of the two middle times, not their mean: for 124
    // texts it is index 62, the 63rd fastest. The check for an empty list matters because both
    // this index and back() below need at least one element.
    state.counters["median_us"] = fastest.empty() ? 0.0 : fastest[fastest.size() / 2];
    // The largest of the fastest times, meaning the text that is slow even at its best, not the
    // slowest single call seen.
    state.counters["worst_us"] = fastest.empty() ? 0.0 : fastest.back();
}

// Shared by both question benchmarks and by warm_up. The answer is destroyed before the function
// returns, so freeing it is part of the measured time.
void ask(const std::string& question) {
    vo::Json answer = vo::ask_question(ee::model(), question);
    benchmark::DoNotOptimize(answer);
}

// The list is built as an argument, before time_each enters its loop, so collecting and sorting
// are not timed.
void BM_AskDocumented(benchmark::State& state) { time_each(state, documented_questions(), ask); }

void BM_AskUndocumented(benchmark::State& state) {
    // time_each takes strings, so the string views are copied once here, outside the timed calls.
    time_each(state, std::vector<std::string>(std::begin(kUndocumented), std::end(kUndocumented)), ask);
}

void BM_SearchKeystroke(benchmark::State& state) {
    time_each(state, keystrokes(), [](const std::string& query) {
        // The hit limit is the side panel's own constant, so the benchmark follows if that
        // changes.
        std::string hits = vo::search_capabilities(ee::model(), query, tembro::kSidePanelHits);
        benchmark::DoNotOptimize(hits);
    });
}

// The reading index is built on the first call; the passes measure its reuse.
void warm_up(const benchmark::State&) { ask("warm up"); }

}  // namespace

// Setup runs outside the timed loop. The unit applies to the time of a whole pass; the counters
// stay in microseconds, as their names say.
BENCHMARK(BM_AskDocumented)->Setup(warm_up)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AskUndocumented)->Setup(warm_up)->Unit(benchmark::kMillisecond);
// keystrokes() does not touch the model, so when a filter selects this row alone, warm_up makes
// the first ee::model() call and keeps it out of the first keystroke's time.
BENCHMARK(BM_SearchKeystroke)->Setup(warm_up)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
