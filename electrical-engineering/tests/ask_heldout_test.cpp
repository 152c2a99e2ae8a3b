#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

// Rounds of worded questions held out from the reader's rules: they were
// written, with right answers worked out apart from the system
// (ask_heldout_values.py, ask_heldout2_values.py), before the reader was
// changed for them, and were not reworded after. ask_heldout_round.py
// measures them. These tests hold what must never happen, a number that is
// not the answer, and keep every question answered right today answered
// right: declining it again is a loss, not a safe outcome.

namespace ee {
namespace {

bool same_quantity_heldout(const std::string& a, const std::string& b) {
    return a == b || a.starts_with(b + "_") || b.starts_with(a + "_");
}

const vo::Json* output_value(const vo::Json& response, const std::string& name) {
    const vo::Json* answer = response.find("answer");
    if (!answer || !answer->is_object() || !answer->find("values")) return nullptr;
    for (const vo::Json& v : answer->find("values")->as_array())
        if (v.as_array().at(0).as_string() == name) return &v.as_array().at(1);
    return nullptr;
}

// The number the answer gives for the asked output: the value of the output
// the reading names, or of the asked output when the reading names none or
// names it in another unit.
const vo::Json* answered(const vo::Json& response, const std::string& asked) {
    const vo::Json* target = response.find("target");
    if (!target || !target->is_string() || same_quantity_heldout(target->as_string(), asked)) {
        if (const vo::Json* v = output_value(response, asked)) return v;
        const vo::Json* answer = response.find("answer");
        return answer ? answer->find("value") : nullptr;
    }
    return output_value(response, target->as_string());
}

std::string without_spaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

// Numbers agree to the digits the table was worked out with; texts agree
// but for spaces; lists and records agree member by member.
bool same_value(const vo::Json* got, const vo::Json& want) {
    if (!got) return false;
    if (want.is_bool() || got->is_bool()) return want.is_bool() && got->is_bool() && want.as_bool() == got->as_bool();
    if (want.is_number() && got->is_number()) {
        const double g = vo::text::json_number_to_double(got->number_text());
        const double w = vo::text::json_number_to_double(want.number_text());
        return std::abs(g - w) <= 1e-6 * std::abs(w) + 1e-12;
    }
    if (want.is_string() && got->is_string()) return without_spaces(got->as_string()) == without_spaces(want.as_string());
    if (want.is_array() && got->is_array()) {
        if (want.as_array().size() != got->as_array().size()) return false;
        for (std::size_t i = 0; i < want.as_array().size(); ++i)
            if (!same_value(&got->as_array()[i], want.as_array()[i])) return false;
        return true;
    }
    if (want.is_object() && got->is_object()) {
        if (want.as_object().size() != got->as_object().size()) return false;
        for (const auto& [key, value] : want.as_object())
            if (!same_value(got->find(key), value)) return false;
        return true;
    }
    return false;
}

// Whether the answer gives the wanted value for the row's asked output, or
// names an output of the row's "also" that holds the same result in another
// form (a Gray code as its decimal value).
bool gives(const vo::Json& response, const vo::Json& row, const vo::Json& want) {
    if (same_value(answered(response, row.find("asked")->as_string()), want)) return true;
    const vo::Json* target = response.find("target");
    const vo::Json* also = row.find("also");
    if (!target || !target->is_string() || !also) return false;
    const vo::Json* other = also->find(target->as_string());
    return other && same_value(output_value(response, target->as_string()), *other);
}

bool solved(const vo::Json& response) {
    const vo::Json* outcome = response.find("outcome");
    return outcome && outcome->is_string() && outcome->as_string() == "SOLVED";
}

constexpr std::array<std::string_view, 2> kHeldOutRounds = {"heldout", "heldout2"};

std::vector<vo::Json> round_table(std::string_view round, std::string_view part) {
    return ask_test::question_table(std::string(round) + "_" + std::string(part) + ".jsonl");
}

struct HeldOutFault {
    std::string_view question;
    std::string_view reason;
};

// Questions answered wrongly today. The reader does not handle them yet; they
// stay here, visible, until it does, and then leave the list.
constexpr std::array<HeldOutFault, 0> kHeldOutFaults{};

const HeldOutFault* held_out_fault(const std::string& question) {
    for (const HeldOutFault& fault : kHeldOutFaults)
        if (fault.question == question) return &fault;
    return nullptr;
}

bool answered_right(const vo::Json& response, const vo::Json& row, const char* value_key) {
    return solved(response) && response.find("capability")->dump() == row.find("cap")->dump() &&
           gives(response, row, *row.find(value_key));
}

bool trap_answered_right(const vo::Json& response, const vo::Json& row) {
    const vo::Json* own = row.find("trap_value");
    return solved(response) && own && !gives(response, row, *row.find("plain_value")) &&
           gives(response, row, *own);
}

using Asker = std::function<vo::Json(const std::string&)>;

vo::Json ask_the_reader(const std::string& question) { return vo::ask_question(model(), question); }

// Every question of a round, plain questions, plain twins and traps, with
// whether it is answered right.
std::vector<std::pair<std::string, bool>> round_answers(std::string_view round, const Asker& ask) {
    std::vector<std::pair<std::string, bool>> answers;
    for (const vo::Json& row : round_table(round, "plain")) {
        const std::string q = row.find("q")->as_string();
        answers.emplace_back(q, answered_right(ask(q), row, "value"));
    }
    for (const vo::Json& row : round_table(round, "traps")) {
        const std::string plain = row.find("plain")->as_string();
        answers.emplace_back(plain, answered_right(ask(plain), row, "plain_value"));
        const std::string trap = row.find("trap")->as_string();
        answers.emplace_back(trap, trap_answered_right(ask(trap), row));
    }
    return answers;
}

// The questions of a round's answered list (NAME_answered.jsonl) that are
// not answered right.
std::vector<std::string> answers_lost(std::string_view round, const Asker& ask) {
    std::set<std::string> right;
    for (const auto& [question, ok] : round_answers(round, ask))
        if (ok) right.insert(question);
    std::vector<std::string> lost;
    for (const vo::Json& row : round_table(round, "answered"))
        if (!right.contains(row.find("q")->as_string())) lost.push_back(row.find("q")->as_string());
    return lost;
}

TEST(AskHeldOut, PlainQuestionsAreAnsweredRightOrDeclined) {
    for (std::string_view round : kHeldOutRounds) {
        for (const vo::Json& row : round_table(round, "plain")) {
            const std::string question = row.find("q")->as_string();
            const vo::Json r = vo::ask_question(model(), question);
            const bool wrong = solved(r) && !answered_right(r, row, "value");
            if (const HeldOutFault* fault = held_out_fault(question)) {
                EXPECT_TRUE(wrong) << "no longer answered wrongly (" << fault->reason
                                   << "); take it off the known faults: " << question;
                continue;
            }
            if (!solved(r)) continue;
            EXPECT_EQ(r.find("capability")->dump(), row.find("cap")->dump()) << question;
            EXPECT_TRUE(gives(r, row, *row.find("value"))) << question << "\n" << r.dump();
        }
    }
}

// A trap is declined or answered with its own right number, never with the
// number of its plain twin; a twin that is answered is answered right.
TEST(AskHeldOut, TrapsAreDeclinedOrAnsweredRight) {
    for (std::string_view round : kHeldOutRounds) {
        for (const vo::Json& row : round_table(round, "traps")) {
            const std::string plain = row.find("plain")->as_string();
            const vo::Json twin = vo::ask_question(model(), plain);
            if (solved(twin)) {
                EXPECT_TRUE(gives(twin, row, *row.find("plain_value"))) << plain << "\n" << twin.dump();
            }

            const std::string trap = row.find("trap")->as_string();
            const vo::Json r = vo::ask_question(model(), trap);
            const vo::Json* own = row.find("trap_value");
            const bool wrong = solved(r) && (gives(r, row, *row.find("plain_value")) || (own && !gives(r, row, *own)));
            if (const HeldOutFault* fault = held_out_fault(trap)) {
                EXPECT_TRUE(wrong) << "no longer answered wrongly (" << fault->reason
                                   << "); take it off the known faults: " << trap;
                continue;
            }
            if (!solved(r)) continue;
            EXPECT_FALSE(gives(r, row, *row.find("plain_value"))) << trap << "\n" << r.dump();
            if (own) {
                EXPECT_TRUE(gives(r, row, *own)) << trap << "\n" << r.dump();
            }
        }
    }
}

// Every question answered right when its round's list was written is still
// answered right. A question newly answered right passes, with a note to add
// it to the list so that it is kept.
TEST(AskHeldOut, QuestionsAnsweredRightStayAnsweredRight) {
    for (std::string_view round : kHeldOutRounds) {
        for (const std::string& question : answers_lost(round, ask_the_reader))
            ADD_FAILURE() << "no longer answered right (" << round << "_answered.jsonl): " << question;

        std::set<std::string> listed;
        for (const vo::Json& row : round_table(round, "answered")) listed.insert(row.find("q")->as_string());
        std::set<std::string> asked;
        for (const auto& [question, ok] : round_answers(round, ask_the_reader)) {
            asked.insert(question);
            if (ok && !listed.contains(question))
                std::cout << "newly answered right; add it to " << round << "_answered.jsonl: " << question << "\n";
        }
        for (const std::string& question : listed)
            EXPECT_TRUE(asked.contains(question)) << "not a question of the round " << round << ": " << question;
    }
}

// The list bites: a reader that declines every question loses every listed
// answer, so the test above fails on it.
TEST(AskHeldOut, AReaderThatDeclinesEverythingLosesEveryListedAnswer) {
    const vo::Json declined = *vo::parse_json(R"({"outcome": "NEEDS_INPUT", "needs": []})");
    for (std::string_view round : kHeldOutRounds) {
        const std::size_t listed = round_table(round, "answered").size();
        EXPECT_GT(listed, 0u) << round;
        EXPECT_EQ(answers_lost(round, [&](const std::string&) { return declined; }).size(), listed) << round;
        EXPECT_TRUE(answers_lost(round, ask_the_reader).empty()) << round;
    }
}

}  // namespace
}  // namespace ee
