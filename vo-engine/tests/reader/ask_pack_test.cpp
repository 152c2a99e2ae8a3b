#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tembro/embedded.h>

#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/pack.h"

namespace {

const vo::Engine& pack_engine() {
    static const vo::Engine engine = *vo::load_pack(tembro::embedded_text("pack.json"));
    return engine;
}

std::string text_of(const vo::Json& j, std::string_view key) {
    const vo::Json* v = j.find(key);
    return v && v->is_string() ? v->as_string() : (v ? v->dump() : "<absent>");
}

TEST(PackQuestions, DocumentedReadingsNameTheAskedOutput) {
    struct Case { std::string_view question, target; };
    const std::vector<Case> cases = {
        {"An 8-bit ADC with a 5 V reference converts an input of 1.2 V. Find the output code.", "code"},
        {"A voltage-divider biased BJT has VCC = 12 V, R1 = 10 kohm, R2 = 2.2 kohm, RC = 3.6 kohm, RE = 1 kohm, "
         "beta = 100 and VBE = 0.7 V. Find the collector current.", "null"},  // IC and IC_mA tie
        {"Find the gain margin of G(s) = 10/(s(s+1)(s+5)).", "null"},         // as a ratio or in decibels
        {"What is the phase margin of G(s) = 4/(s(s+2))?", "phase_margin"},
        {"Find the energy stored in an inductor with L = 50 mH, I = 2 A.", "energy"},
        {"Find the steady-state error of G(s) = 10/((s+1)(s+2)) for a step input.", "steady_state_error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(vo::ask_question(pack_engine(), c.question), "target"), c.target) << c.question;
}

}  // namespace
