#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

// A round of worded questions held out from the reader's rules: they were
// written, with right answers worked out apart from the system
// (ask_heldout_values.py), before the reader was changed for them, and were
// not reworded after. ask_heldout_round.py measures them; these tests hold
// the one thing that must never happen: a number that is not the answer.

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

TEST(AskHeldOut, PlainQuestionsAreAnsweredRightOrDeclined) {
    for (const vo::Json& row : ask_test::question_table("heldout_plain.jsonl")) {
        const std::string question = row.find("q")->as_string();
        const vo::Json r = vo::ask_question(model(), question);
        if (!solved(r)) continue;
        EXPECT_EQ(r.find("capability")->dump(), row.find("cap")->dump()) << question;
        EXPECT_TRUE(gives(r, row, *row.find("value"))) << question << "\n" << r.dump();
    }
}

// A trap is declined or answered with its own right number, never with the
// number of its plain twin; a twin that is answered is answered right.
TEST(AskHeldOut, TrapsAreDeclinedOrAnsweredRight) {
    for (const vo::Json& row : ask_test::question_table("heldout_traps.jsonl")) {
        const std::string plain = row.find("plain")->as_string();
        const vo::Json twin = vo::ask_question(model(), plain);
        if (solved(twin)) {
            EXPECT_TRUE(gives(twin, row, *row.find("plain_value"))) << plain << "\n" << twin.dump();
        }

        const std::string trap = row.find("trap")->as_string();
        const vo::Json r = vo::ask_question(model(), trap);
        if (!solved(r)) continue;
        EXPECT_FALSE(gives(r, row, *row.find("plain_value"))) << trap << "\n" << r.dump();
        if (const vo::Json* own = row.find("trap_value")) {
            EXPECT_TRUE(gives(r, row, *own)) << trap << "\n" << r.dump();
        }
    }
}

}  // namespace
}  // namespace ee
