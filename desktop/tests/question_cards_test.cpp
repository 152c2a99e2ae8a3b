// The two question cards decided from the application state, and what their
// links open, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app.h"
#include "question_cards.h"
#include "spawns.h"

namespace tembro {
namespace {

// The tests put an App into a state, by hand or through the calls a window makes, and compare the
// cards decided from it with cards written out in full. The path runs in a circle: a question
// leaves a failure or a reading in the App, the cards are worked out from that, and the target of
// a card's link goes back in through pick_suggestion or apply_page_actions. Spawns supplies the
// host and collects background jobs in `started`, so a computation happens when a test calls the
// job itself, and its result reaches the page with the drain_results after it. request_serial
// shows whether a computation was asked for at all.
const std::string kModel(kModelId);

// Name and topic are left empty, so the words the cards show for these hits must come from the
// catalogue. The score is zero because no card shows it.
HitRow hit(std::string_view key) { return make_hit_row(kModelId, key, "", 0.0f, ""); }

// Read as inductor_energy with two values, offering the voltage divider and
// a capability of another model.
QuestionReading inductor_reading() {
    QuestionReading r;
    r.question = "Find the energy";
    r.capability = hit("inductor_energy");
    // One value has a unit and one has none, so the card's line "L = 80 mH, I = 2" covers both
    // forms.
    r.inputs = {{"L", "80", "mH"}, {"I", "2", ""}};
    // The two alternatives differ in how a reading card labels them: the one of the open page's
    // model appears by its name alone, the one of other_model as "Thin lens (other_model)".
    r.alternatives = {hit("voltage_divider"), make_hit_row("other_model", "lens", "Thin lens", 0.0f, "")};
    r.outcome = "NEEDS_INPUT";
    // The message belongs to a reading that is not answered; the cases below that set `answered`
    // expect it to be gone from the card.
    r.message = "The current is missing.";
    return r;
}

// The expected form of a link: the words on it, and the model id and key it opens.
CardLink link(std::string text, std::string_view model, std::string_view key) {
    return {std::move(text), CapRef{std::string(model), std::string(key)}};
}

// One state and the two cards expected from it. An empty optional means that the card must be
// absent, so a case about one card also checks that the other does not appear.
struct CardCase {
    const char* what;
    std::function<void(App&, const Host&)> state;
    std::optional<NotReadCard> not_read;
    std::optional<ReadingCard> reading;
};

TEST(QuestionCards, WhatEachCardSaysAndWhenItShows) {
    const std::string inductor = "Energy stored in an inductor";
    const std::string divider = "Voltage divider";
    const std::string question = "Your question: Find the energy";
    auto ask = [](App& app) { app.ask_text = "  Find the energy  "; };
    // The question asked, read as inductor_energy, and one of its readings opened.
    auto read_and_open = [&](bool answered, std::string_view key) {
        // Captured by copy because the returned function outlives this call's parameters. The
        // copied `key` is still only a view, which holds because the callers pass string literals.
        return [=](App& app, const Host& host) {
            ask(app);
            app.ask_reading = inductor_reading();
            app.ask_reading->answered = answered;
            open_with_reading(app, host, kModelId, key);
        };
    };
    const CardCase cases[] = {
        {"nothing asked", [](App&, const Host&) {}, std::nullopt, std::nullopt},
        {"a failure with suggestions, on the home page",
         [&](App& app, const Host&) {
             ask(app);
             // On this card a suggestion carries the model's display name in brackets even for the
             // built-in model, unlike the links of a reading card.
             app.ask_failure = QuestionFailure{"Find the energy", "No model reads this question.", {hit("voltage_divider"), hit("bode_point")}};
         },
         NotReadCard{question,
                     "No model reads this question.",
                     {link(divider + " (Electrical Engineering)", kModel, "voltage_divider"),
                      link("Frequency response (Bode magnitude and phase) at one frequency (Electrical Engineering)",
                           kModel, "bode_point")}},
         std::nullopt},
        {"a failure without suggestions, the question box emptied since: the question read stays",
         [](App& app, const Host&) {
             // The question is kept in the failure itself, so clearing the box afterwards must not
             // change the card's question line.
             app.ask_failure = QuestionFailure{"What is it?", "Why.", {}};
             app.ask_text.clear();
         },
         NotReadCard{"Your question: What is it?", "Why.", {}}, std::nullopt},
        {"read as the open page: its values, its message, the other readings", read_and_open(false, "inductor_energy"),
         std::nullopt,
         ReadingCard{inductor, false, question, "The current is missing.", std::nullopt,
                     "Read from the question: L = 80 mH, I = 2.",
                     {link(divider, kModel, "voltage_divider"), link("Thin lens (other_model)", "other_model", "lens")}}},
        {"the question box edited after asking: the card keeps the question read",
         [&](App& app, const Host& host) {
             read_and_open(true, "inductor_energy")(app, host);
             // The box now holds other words than the reading does. The expected card still says
             // "Find the energy", which shows that its question comes from the reading.
             app.ask_text = "hello";
         },
         std::nullopt,
         ReadingCard{inductor, false, question, std::nullopt, std::nullopt, "Read from the question: L = 80 mH, I = 2.",
                     {link(divider, kModel, "voltage_divider"), link("Thin lens (other_model)", "other_model", "lens")}}},
        {"an answered reading shows no message", read_and_open(true, "inductor_energy"),
         std::nullopt,
         ReadingCard{inductor, false, question, std::nullopt, std::nullopt, "Read from the question: L = 80 mH, I = 2.",
                     {link(divider, kModel, "voltage_divider"), link("Thin lens (other_model)", "other_model", "lens")}}},
        {"another reading picked that takes none of the question's values: the user's choice, no values, no "
         "message, the line that says why nothing is computed, the read capability offered",
         read_and_open(false, "voltage_divider"),
         std::nullopt,
         ReadingCard{divider, true, question, std::nullopt, "This reading took none of the question's values; type them below.",
                     std::nullopt,
                     {link(inductor, kModel, "inductor_energy"), link("Thin lens (other_model)", "other_model", "lens")}}},
        {"another reading picked that takes a value of the question: no such line",
         [&](App& app, const Host& host) {
             ask(app);
             app.ask_reading = inductor_reading();
             app.ask_reading->inputs.push_back({"R1", "10", "kohm"});
             open_with_reading(app, host, kModelId, "voltage_divider");
         },
         std::nullopt,
         ReadingCard{divider, true, question, std::nullopt, std::nullopt, std::nullopt,
                     {link(inductor, kModel, "inductor_energy"), link("Thin lens (other_model)", "other_model", "lens")}}},
        {"a reading without alternatives and without values on its own page",
         [&](App& app, const Host& host) {
             ask(app);
             // With no inputs, message or alternatives, each of those parts must be absent from
             // the card, not present as an empty text.
             QuestionReading r;
             r.question = "Find the energy";
             r.capability = hit("inductor_energy");
             app.ask_reading = r;
             open_with_reading(app, host, kModelId, "inductor_energy");
         },
         std::nullopt, ReadingCard{inductor, false, question, std::nullopt, std::nullopt, std::nullopt, {}}},
        {"a page opened plainly afterwards is no reading's target",
         [&](App& app, const Host& host) {
             app.ask_reading = inductor_reading();
             open_with_reading(app, host, kModelId, "inductor_energy");
             // The reading is opened first and the plain page second; in the other order the card
             // would rightly show.
             open_capability(app, host, kModelId, "voltage_divider", true);
         },
         std::nullopt, std::nullopt},
        {"the reading forgotten (the product name pressed) leaves no card",
         [&](App& app, const Host& host) {
             app.ask_reading = inductor_reading();
             open_with_reading(app, host, kModelId, "inductor_energy");
             // The page stays open and only the reading goes: an open page without a reading gives
             // no card.
             app.ask_reading.reset();
         },
         std::nullopt, std::nullopt},
        {"a target that is neither the read capability nor an alternative",
         [&](App& app, const Host& host) {
             app.ask_reading = inductor_reading();
             open_capability(app, host, kModelId, "bode_point", false);
             // The target is written by hand to match the open page, so the only thing wrong is
             // that the reading names bode_point nowhere. The result must be no card, not one with
             // a false claim about the question.
             app.reading_target = CapRef{kModel, "bode_point"};
         },
         std::nullopt, std::nullopt},
        {"a failure stays above the page a reading opened before it",
         [&](App& app, const Host& host) {
             read_and_open(true, "inductor_energy")(app, host);
             // The failure is set after the page is open and must not remove the page's card. This
             // is the case in the table that expects both cards at once.
             app.ask_failure = QuestionFailure{"Find the energy", "Not this one.", {}};
         },
         NotReadCard{question, "Not this one.", {}},
         ReadingCard{inductor, false, question, std::nullopt, std::nullopt, "Read from the question: L = 80 mH, I = 2.",
                     {link(divider, kModel, "voltage_divider"), link("Thin lens (other_model)", "other_model", "lens")}}},
    };
    for (const CardCase& c : cases) {
        // Each case gets its own host and App, so nothing set by one case can reach the next.
        // Spawns is declared first and therefore destroyed after the App.
        Spawns spawns;
        App app;
        c.state(app, spawns.host());
        EXPECT_EQ(not_read_card(app), c.not_read) << c.what;
        EXPECT_EQ(reading_card(app), c.reading) << c.what;
    }
}

TEST(QuestionCards, ReadValuesWithAndWithoutUnit) {
    EXPECT_EQ(read_input_text({"L", "80", "mH"}), "L = 80 mH");
    EXPECT_EQ(read_input_text({"n", "1", ""}), "n = 1");
    // The question is trimmed of tabs and newlines as well as spaces before it is put on the line.
    EXPECT_EQ(question_line("\t what \n"), "Your question: what");
}

TEST(QuestionCards, PickingASuggestionOpensAndComputesAndTheCardGoes) {
    Spawns spawns;
    App app;
    app.ask_failure = QuestionFailure{"", "No.", {hit("voltage_divider")}};
    // The target is taken from the card and not typed in, so the test also covers that a
    // suggestion's link names the right capability.
    pick_suggestion(app, spawns.host(), not_read_card(app)->suggestions[0].target);
    EXPECT_FALSE(app.ask_failure);
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "voltage_divider");
    // A picked suggestion asks for exactly one computation without a press of Compute. It is no
    // reading of a question, so no reading card follows it.
    EXPECT_EQ(app.request_serial, 1u);
    EXPECT_FALSE(reading_card(app));
}

TEST(QuestionCards, AnotherReadingOpensAfterTheLastCardWithTheQuestionsValues) {
    Spawns spawns;
    App app;
    app.ask_reading = inductor_reading();
    open_with_reading(app, spawns.host(), kModelId, "inductor_energy");
    ASSERT_EQ(app.request_serial, 0u);  // a value is missing: nothing computed yet
    PageActions actions;
    // The first of the other readings is the voltage divider: the capability already open is not
    // offered, and the alternatives keep their order.
    actions.open_choice = reading_card(app)->others[0].target;
    apply_page_actions(app, spawns.host(), actions);
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "voltage_divider");
    // Page and target have to move together, since the reading card shows only when the target is
    // one that the reading names.
    EXPECT_EQ(app.reading_target, (CapRef{kModel, "voltage_divider"}));
    // It shares no input name with the question: nothing is computed, the
    // page starts at its card, the form is empty and its first box has the keyboard.
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_TRUE(spawns.started.empty());
    EXPECT_TRUE(app.scroll_to_top);
    // Neither the question's values nor the capability's worked example may stand in the boxes, or
    // Compute would answer something the user did not ask.
    for (const InputRow& row : capability_page(app)->form.rows) EXPECT_EQ(row.value, "") << row.symbol;
    EXPECT_EQ(app.focus_input, "Vin");
    ASSERT_TRUE(reading_card(app));
    EXPECT_TRUE(reading_card(app)->your_choice);
    EXPECT_EQ(reading_card(app)->unfit, "This reading took none of the question's values; type them below.");
}

// The question asked in the box and the reading `key` picked under "Or read
// as:" after it, on the page the question opened.
void ask_and_pick(App& app, const Host& host, std::string_view question, std::string_view key) {
    app.ask_text = std::string(question);
    // Reads what is in ask_text, so the box is filled first. The reading is there when the call
    // returns, which lets the next line look at the card at once.
    ask_in_words(app, host);
    // The ASSERT_ macros leave a function with a plain return, so this helper has to stay void.
    ASSERT_TRUE(reading_card(app));
    // Kept in one local vector because find_if needs both ends from the same container and
    // `picked` points into it.
    const std::vector<CardLink> others = reading_card(app)->others;
    const auto picked = std::find_if(others.begin(), others.end(),
                                     [&](const CardLink& link) { return link.target.second == key; });
    ASSERT_NE(picked, others.end()) << key;
    // Opening the question's first page may already have set this flag. It is cleared so that the
    // check at the end speaks for the pick alone.
    app.scroll_to_top = false;
    PageActions actions;
    actions.open_choice = picked->target;
    apply_page_actions(app, host, actions);
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, key);
    EXPECT_TRUE(app.scroll_to_top);
}

// The questions of users, read as capabilities whose inputs none of their
// values fit, and another reading picked under "Or read as:". The worked
// example is never computed under the question as if it answered it, and
// the card never says the values do not fit a capability that reads them.
TEST(QuestionCards, APickedReadingThatTakesNoValueByNameReadsTheQuestionAsItself) {
    // Three resistors read as a three-phase load; the series resistors read
    // all three values: the question is read as it, and like it declined (it
    // names no result), with the values in the form and the reason shown.
    {
        Spawns spawns;
        App app;
        ask_and_pick(app, spawns.host(), "Three resistors 100, 220 and 330 ohm are in series. Find the total.",
                     "series_resistance");
        const std::uint64_t asked = app.request_serial;
        const CapabilityPage* page = capability_page(app);
        EXPECT_EQ(app.request_serial, asked);
        EXPECT_TRUE(spawns.started.empty() || !page->busy);
        EXPECT_FALSE(page->result);
        // The three resistors fill one box as a list, so the form has a single row and its value
        // holds all of them, parted by commas.
        ASSERT_EQ(page->form.rows.size(), 1u);
        EXPECT_EQ(page->form.rows[0].value, "100.0, 220.0, 330.0");
        // With its only box filled, the form has nothing to ask for, so no box takes the keyboard.
        EXPECT_FALSE(app.focus_input);
        const std::optional<ReadingCard> card = reading_card(app);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->name, "Equivalent resistance of resistors in series");
        EXPECT_TRUE(card->your_choice);
        EXPECT_FALSE(card->unfit);
        EXPECT_EQ(card->read_values, "Read from the question: R = 100.0, 220.0, 330.0.");
        // The picked capability read the values but the question is still declined, so the card
        // shows both the values and the reason. The unfit line and the values never stand together
        // in these tests.
        ASSERT_TRUE(card->message);
        EXPECT_TRUE(card->message->starts_with("This looks like Equivalent resistance of resistors in series, but"))
            << *card->message;

        // Compute gives the question's total.
        const std::size_t started = spawns.started.size();
        // The first flag is Compute and the second Reset; no link is opened.
        apply_page_actions(app, spawns.host(), PageActions{true, false, std::nullopt, std::nullopt});
        ASSERT_EQ(spawns.started.size(), started + 1);
        // Runs the collected job on the test's own thread. The page has no result until
        // drain_results hands it over.
        spawns.started.back()();
        drain_results(app, spawns.host());
        ASSERT_TRUE(capability_page(app)->result);
        const std::vector<ResultRow>& rows = capability_page(app)->result->rows;
        const auto total =
            std::find_if(rows.begin(), rows.end(), [](const ResultRow& row) { return row.name == "equivalent"; });
        ASSERT_NE(total, rows.end());
        // In series the resistances add up: 100 + 220 + 330 = 650 ohm.
        EXPECT_EQ(total->display + " " + total->unit, "650 ohm");
    }
    // Read as its own capability the question does not give all its values:
    // nothing is computed, the form is empty, its first box has the keyboard
    // and the card says what happened.
    for (const auto& [question, key, first] : {
             // Each entry holds the question, the key of the reading to pick, and the symbol of
             // that form's first box, which must get the keyboard.
             std::tuple{"A 10 mH inductor and a 100 nF capacitor are in series with 10 ohm. Find the resonant "
                        "frequency.",
                        "series_rlc_resonance", "R"},
             std::tuple{"Convert the phasor 3 + j4 to polar form.", "rectangular_to_polar", "real"},
         }) {
        Spawns spawns;
        App app;
        ask_and_pick(app, spawns.host(), question, key);
        const CapabilityPage* page = capability_page(app);
        EXPECT_FALSE(page->busy) << question;
        EXPECT_FALSE(page->result) << question;
        for (const InputRow& row : page->form.rows) EXPECT_EQ(row.value, "") << question << " " << row.symbol;
        EXPECT_EQ(app.focus_input, first) << question;
        const std::optional<ReadingCard> card = reading_card(app);
        ASSERT_TRUE(card) << question;
        EXPECT_TRUE(card->your_choice);
        EXPECT_EQ(card->unfit, "This reading took none of the question's values; type them below.") << question;
        // The reason for declining must not show here, since the unfit line already says what
        // happened.
        EXPECT_FALSE(card->message) << question;
        EXPECT_FALSE(card->read_values) << question;
    }
}

// Read as the picked capability, a question it reads completely is answered
// as the question read as it would be: computed at once, with its values.
TEST(QuestionCards, APickedReadingThatReadsTheQuestionCompletelyIsAnswered) {
    Spawns spawns;
    App app;
    QuestionReading r;
    // Both values stand only in the words of the question: r.inputs stays empty. The values on the
    // card can therefore only come from reading the text again as inductor_energy.
    r.question = "Find the energy stored in an inductor with L = 80 mH, I = 2 A.";
    // The question is filed under the wrong capability on purpose, with the right one as the
    // alternative to pick.
    r.capability = hit("voltage_divider");
    r.alternatives = {hit("inductor_energy")};
    r.outcome = "NEEDS_INPUT";
    app.ask_reading = r;
    open_with_reading(app, spawns.host(), kModelId, "voltage_divider");
    app.focus_input.reset();  // taken by the page's next frame
    const std::size_t started = spawns.started.size();
    PageActions actions;
    actions.open_choice = CapRef{kModel, "inductor_energy"};
    apply_page_actions(app, spawns.host(), actions);
    ASSERT_EQ(spawns.started.size(), started + 1);
    EXPECT_FALSE(app.focus_input);
    const std::optional<ReadingCard> card = reading_card(app);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->your_choice);
    EXPECT_FALSE(card->unfit);
    EXPECT_FALSE(card->message);
    EXPECT_EQ(card->read_values, "Read from the question: I = 2 A, L = 80 mH.");
    spawns.started.back()();
    drain_results(app, spawns.host());
    ASSERT_TRUE(capability_page(app)->result);
    EXPECT_TRUE(capability_page(app)->result->solved);
    const std::vector<ResultRow>& rows = capability_page(app)->result->rows;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].display + " " + rows[0].unit, "0.16 J");
}

TEST(QuestionCards, ResetAndComputeInOneFrameStartOneComputation) {
    Spawns spawns;
    App app;
    // Opened without computing, so the serial checked at the end counts only what the actions
    // below start.
    open_capability(app, spawns.host(), kModelId, "voltage_divider", false);
    // A value unlike the example's, so that a Reset that did nothing would be noticed.
    capability_page(app)->form.rows[0].value = "99";
    // Both flags are set in one frame. Reset must bring back the example value, and the two
    // together may ask for one computation, not two.
    apply_page_actions(app, spawns.host(), PageActions{true, true, std::nullopt, std::nullopt});
    EXPECT_EQ(capability_page(app)->form.rows[0].value, capability_page(app)->form.rows[0].example_value);
    EXPECT_EQ(app.request_serial, 1u);
}

}  // namespace
}  // namespace tembro
