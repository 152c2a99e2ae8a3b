// The page's cards and form on a toolkit context that is never shown, driven
// frame by frame with the keys a user presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "cli.h"
#include "formula_paint.h"
#include "layout.h"
#include "spawns.h"
#include "ui.h"
#include "ui_page.h"
#include "ui_widgets.h"

namespace tembro {
namespace {

constexpr int kTab = 1;
constexpr int kEnter = 2;
constexpr int kPageDown = 3;
constexpr int kEnd = 4;
constexpr int kHome = 5;
constexpr int kUp = 6;
constexpr int kDown = 7;
constexpr int kSpace = 8;
constexpr int kEscape = 9;

// The keys the tests press, with the keyboard as the window sets it up.
void map_keys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = kTab;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_KeyPadEnter] = kEnter;
    io.KeyMap[ImGuiKey_PageDown] = kPageDown;
    io.KeyMap[ImGuiKey_End] = kEnd;
    io.KeyMap[ImGuiKey_Home] = kHome;
    io.KeyMap[ImGuiKey_UpArrow] = kUp;
    io.KeyMap[ImGuiKey_DownArrow] = kDown;
    io.KeyMap[ImGuiKey_Space] = kSpace;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

// Frames of a headless context in a scrolling window like the central panel.
class Frames {
public:
    Frames() {
        map_keys(ImGui::GetIO());
        apply_theme(true);
    }
    // One frame whose input is what `input` sets; the keys it presses are let go after it.
    void run(const std::function<void()>& contents, const std::function<void(ImGuiIO&)>& input = {},
             float scroll = -1.0f) {
        ImGui::EndFrame();
        ImGuiIO& io = ImGui::GetIO();
        for (bool& down : io.KeysDown) down = false;
        io.KeyShift = false;
        if (input) input(io);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(size);
        // The central panel reads its keys itself.
        ImGui::Begin("central", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs);
        if (scroll >= 0.0f) ImGui::SetScrollY(scroll);
        contents();
        ImGui::End();
    }
    void idle(const std::function<void()>& contents, int frames = 3) {
        for (int i = 0; i < frames; ++i) run(contents);
    }

    ImVec2 size{900.0f, 400.0f};  // the central panel's

private:
    HeadlessFonts fonts_;
};

InputRow number_row(std::string symbol, std::string value, std::string kind_unit) {
    InputRow row;
    row.symbol = symbol;
    row.meaning = "meaning of " + symbol;
    row.kind_unit = kind_unit;
    row.input_type = vo::InputType::Number;
    row.value = value;
    row.unit = kind_unit == "1" ? "" : kind_unit;
    return row;
}

struct KeyStep {
    const char* what;
    std::function<void(ImGuiIO&)> input;
    const char* a_value;
    const char* a_unit;
    const char* b_value;
    bool computes;
};

TEST(FormKeys, TabAndShiftTabMoveBetweenBoxesAndOnlyEnterComputes) {
    Frames frames;
    InputForm form;
    form.key = "keys";
    form.rows = {number_row("a", "1", "V"), number_row("b", "2", "1"), number_row("c", "3", "V")};
    const Palette pal = palette_for(true);
    std::optional<std::string> focus = "a";
    bool computed = false;
    FormKeyboard keys;
    auto contents = [&] {
        PageActions actions;
        ui::begin_frame("form", ui::page_card(pal), 860.0f);
        show_input_form(form, false, pal, std::exchange(focus, std::nullopt), actions, keys);
        ui::end_frame();
        computed = computed || actions.compute;
    };
    auto type = [](const char* text) { return [text](ImGuiIO& io) { io.AddInputCharactersUTF8(text); }; };
    auto press = [](int key, bool shift) {
        return [key, shift](ImGuiIO& io) {
            io.KeysDown[key] = true;
            io.KeyShift = shift;
        };
    };
    frames.idle(contents);  // the focus row's box takes the keyboard
    // Each step, then a few quiet frames, leaves the boxes as shown. A box
    // entered by the keyboard has its text selected, so typing replaces it.
    const KeyStep steps[] = {
        {"type into a", type("7"), "7", "V", "2", false},
        {"Tab to a's unit box", press(kTab, false), "7", "V", "2", false},
        {"type a unit", type("mV"), "7", "mV", "2", false},
        {"Tab to b, which has no unit box", press(kTab, false), "7", "mV", "2", false},
        {"type into b", type("8"), "7", "mV", "8", false},
        {"Shift+Tab back to a's unit box", press(kTab, true), "7", "mV", "8", false},
        {"type another unit", type("kV"), "7", "kV", "8", false},
        {"Enter closes the box and computes", press(kEnter, false), "7", "kV", "8", true},
    };
    for (const KeyStep& step : steps) {
        computed = false;
        frames.run(contents, step.input);
        frames.idle(contents);
        EXPECT_EQ(form.rows[0].value, step.a_value) << step.what;
        EXPECT_EQ(form.rows[0].unit, step.a_unit) << step.what;
        EXPECT_EQ(form.rows[1].value, step.b_value) << step.what;
        EXPECT_EQ(form.rows[2].value, "3") << step.what;
        EXPECT_EQ(computed, step.computes) << step.what;
    }
}

InputRow choice_row(std::string symbol, std::vector<std::string> choices, std::string value) {
    InputRow row;
    row.symbol = symbol;
    row.meaning = "meaning of " + symbol;
    row.input_type = vo::InputType::Choice;
    row.choices = std::move(choices);
    row.value = std::move(value);
    row.required = true;
    return row;
}

TEST(FormKeys, TabReachesChoiceListsAndButtonsAndSpaceOrEnterWorksThem) {
    Frames frames;
    InputForm form;
    form.key = "keys";
    form.rows = {number_row("a", "1", "V"), choice_row("conn", {"wye", "delta"}, "wye")};
    const Palette pal = palette_for(true);
    FormKeyboard keys;
    PageActions last;
    bool busy = false;
    auto contents = [&] {
        PageActions actions;
        ui::begin_frame("form", ui::page_card(pal), 860.0f);
        show_input_form(form, busy, pal, std::nullopt, actions, keys);
        ui::end_frame();
        last.compute = last.compute || actions.compute;
        last.reset = last.reset || actions.reset;
    };
    auto press = [](int key, bool shift = false) {
        return [key, shift](ImGuiIO& io) {
            io.KeysDown[key] = true;
            io.KeyShift = shift;
        };
    };
    frames.idle(contents);
    // a value, a unit, the choice list, Compute, Reset.
    ASSERT_EQ(keys.stops.size(), 5u);
    EXPECT_EQ(std::count_if(keys.stops.begin(), keys.stops.end(), [](const TabStop& t) { return t.text_box; }), 2);
    const std::uint32_t list = keys.stops[2].id;
    const std::uint32_t compute = keys.stops[3].id;
    const std::uint32_t reset = keys.stops[4].id;
    struct Step {
        const char* what;
        std::function<void(ImGuiIO&)> input;
        bool box_active;                      // a text box has the keyboard
        std::optional<std::uint32_t> focused;  // the control that has it
        bool list_open;
        const char* conn;
        bool computes;
        bool resets;
    };
    const Step steps[] = {
        {"Tab into the first box", press(kTab), true, std::nullopt, false, "wye", false, false},
        {"Tab to its unit box", press(kTab), true, std::nullopt, false, "wye", false, false},
        {"Tab to the choice list", press(kTab), false, list, false, "wye", false, false},
        {"Space opens the list", press(kSpace), false, list, true, "wye", false, false},
        {"Down goes to the next entry", press(kDown), false, list, true, "wye", false, false},
        {"Enter picks it and closes the list", press(kEnter), false, list, false, "delta", false, false},
        {"Tab to Compute", press(kTab), false, compute, false, "delta", false, false},
        {"Enter works Compute", press(kEnter), false, compute, false, "delta", true, false},
        {"Tab to Reset", press(kTab), false, reset, false, "delta", false, false},
        {"Space works Reset", press(kSpace), false, reset, false, "delta", false, true},
        {"Tab round to the first box", press(kTab), true, std::nullopt, false, "delta", false, false},
        {"Shift+Tab back to Reset", press(kTab, true), false, reset, false, "delta", false, false},
        {"Shift+Tab to Compute", press(kTab, true), false, compute, false, "delta", false, false},
        {"Escape lets go", press(kEscape), false, std::nullopt, false, "delta", false, false},
        {"Enter then works nothing of the form", press(kEnter), false, std::nullopt, false, "delta", false, false},
    };
    for (const Step& step : steps) {
        last = PageActions{};
        frames.run(contents, step.input);
        frames.idle(contents);
        EXPECT_EQ(ImGui::IsAnyItemActive(), step.box_active) << step.what;
        EXPECT_EQ(keys.focused, step.focused) << step.what;
        EXPECT_EQ(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId), step.list_open) << step.what;
        EXPECT_EQ(form.rows[1].value, step.conn) << step.what;
        EXPECT_EQ(last.compute, step.computes) << step.what;
        EXPECT_EQ(last.reset, step.resets) << step.what;
    }
    // While a computation runs, Compute keeps the keyboard but does nothing.
    for (int i = 0; i < 2; ++i) {  // from none to Reset, then to Compute
        frames.run(contents, press(kTab, true));
        frames.idle(contents);
    }
    ASSERT_EQ(keys.focused, compute);
    busy = true;
    last = PageActions{};
    frames.run(contents, press(kEnter));
    frames.idle(contents);
    EXPECT_EQ(keys.focused, compute);
    EXPECT_FALSE(last.compute);
}

TEST(FormKeys, NextStopGoesRoundBothWays) {
    EXPECT_EQ(next_stop(0, std::nullopt, false), std::nullopt);
    EXPECT_EQ(next_stop(3, std::nullopt, false), 0u);
    EXPECT_EQ(next_stop(3, std::nullopt, true), 2u);
    EXPECT_EQ(next_stop(3, 0u, false), 1u);
    EXPECT_EQ(next_stop(3, 2u, false), 0u);
    EXPECT_EQ(next_stop(3, 0u, true), 2u);
    EXPECT_EQ(next_stop(3, 1u, true), 0u);
    EXPECT_EQ(next_stop(3, 7u, false), 0u);  // a stop no longer there: start again
    EXPECT_EQ(stop_index({{5, true}, {9, false}}, 9), 1u);
    EXPECT_EQ(stop_index({{5, true}, {9, false}}, 4), std::nullopt);
}

std::function<void(ImGuiIO&)> press(int key) {
    return [key](ImGuiIO& io) { io.KeysDown[key] = true; };
}

TEST(PageKeys, ScrollThePageOnlyWhileNoTextBoxHasTheKeyboard) {
    Frames frames;
    std::string text = "12";
    bool focus_box = false;
    float scroll = 0.0f;
    float scroll_max = 0.0f;
    auto contents = [&] {
        ui::scroll_with_page_keys();
        if (std::exchange(focus_box, false)) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##value", &text);
        ImGui::Dummy(ImVec2(10.0f, 2000.0f));
        scroll = ImGui::GetScrollY();
        scroll_max = ImGui::GetScrollMaxY();
    };
    frames.idle(contents);
    ASSERT_GT(scroll_max, 1000.0f);
    // The window is 400 high: a page is 360, a line 40.
    struct Step {
        const char* what;
        int key;
        float scroll;
    };
    const Step free_steps[] = {
        {"Page Down", kPageDown, 360.0f}, {"Down", kDown, 400.0f},  {"Up", kUp, 360.0f},
        {"End", kEnd, scroll_max},        {"Home", kHome, 0.0f},
    };
    for (const Step& step : free_steps) {
        frames.run(contents, press(step.key));
        frames.idle(contents);
        EXPECT_FLOAT_EQ(scroll, step.scroll) << step.what;
    }
    // In a text box the same keys stay with the box.
    focus_box = true;
    frames.idle(contents);
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    for (const int key : {kPageDown, kDown, kEnd}) {
        frames.run(contents, press(key));
        frames.idle(contents);
        EXPECT_FLOAT_EQ(scroll, 0.0f) << key;
    }
    EXPECT_EQ(text, "12");
}

TEST(BoxTooltip, StaysInsideTheWindowBesideItsRightEdge) {
    Frames frames;
    std::string unit = "V";
    ImVec2 box_min, box_max;
    const std::string tip = "Unit (any unit of the same kind, e.g. V)";
    auto contents = [&] {
        // A unit box 8 points from the window's right edge, as in the
        // right-hand column of a form.
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetIO().DisplaySize.x - 92.0f, 200.0f));
        ImGui::SetNextItemWidth(84.0f);
        ImGui::InputText("##unit", &unit);
        box_min = ImGui::GetItemRectMin();
        box_max = ImGui::GetItemRectMax();
        ui::box_tooltip(tip);
    };
    // The window is 900 wide; the first display ends with it, the second cuts it.
    for (const float display_width : {900.0f, 760.0f}) {
        ImGui::GetIO().DisplaySize = ImVec2(display_width, 860.0f);
        const auto hover = [](ImVec2 at) { return [at](ImGuiIO& io) { io.MousePos = at; }; };
        frames.run(contents);
        const ImVec2 over((box_min.x + box_max.x) / 2, (box_min.y + box_max.y) / 2);
        for (int i = 0; i < 3; ++i) frames.run(contents, hover(over));
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr);
        EXPECT_TRUE(tooltip->Active) << display_width;
        EXPECT_GT(tooltip->Size.x, 200.0f);
        EXPECT_GE(tooltip->Pos.x, 0.0f) << display_width;
        EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, display_width) << display_width;
        EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, box_min.y) << display_width;  // above the box
        frames.run(contents, hover(ImVec2(10.0f, 10.0f)));
    }
}

TEST(PageCard, KeepsItsHeightOffScreen) {
    Frames frames;
    const Palette pal = palette_for(false);
    float height = 0.0f;
    auto contents = [&] {
        ImGui::Dummy(ImVec2(10.0f, 2000.0f));
        ui::begin_frame("card", ui::page_card(pal), 600.0f);
        for (int i = 0; i < 6; ++i) ui::label("A line of the card that wraps at the card's inner edge, never beyond it.",
                                              ui::Face::Sans, ui::kBody);
        ui::end_frame();
        height = ImGui::GetItemRectSize().y;
    };
    frames.idle(contents);
    frames.run(contents, {}, 1800.0f);  // on screen
    frames.run(contents);
    const float seen = height;
    frames.run(contents, {}, 0.0f);  // far below the window's bottom edge
    frames.run(contents);
    EXPECT_GT(seen, 6 * ImGui::GetFontSize());
    EXPECT_FLOAT_EQ(height, seen);
}

// Vertices of this colour drawn inside the central window: text below the
// fold is not drawn at all.
int drawn_in_view(ImU32 col, const char* window_name = "central") {
    const ImGuiWindow* window = ImGui::FindWindowByName(window_name);
    int n = 0;
    for (const ImDrawVert& v : window->DrawList->VtxBuffer)
        if (v.col == col && v.pos.y >= window->InnerRect.Min.y && v.pos.y <= window->InnerRect.Max.y) ++n;
    return n;
}

Computed computed_outcome(std::uint64_t serial, bool solved) {
    Computed c;
    c.serial = serial;
    c.dark = true;
    c.view.solved = solved;
    c.view.outcome = solved ? "SOLVED" : "INVALID_INPUT";
    if (solved)
        c.view.rows.push_back({"Qc", "reactive power of the capacitor", "3.1", "3.1", "kvar"});
    else
        c.view.message = "P: not a number.";
    return c;
}

// The central panel of a dark window, the workers kept, never run.
struct CentralArea {
    Frames frames;
    Spawns spawns;
    const Host host = spawns.host();
    const Palette pal = palette_for(true);
    App app;
    float scroll = 0.0f;
    const std::function<void()> contents = [this] {
        show_central_area(app, host, pal);
        scroll = ImGui::GetScrollY();
    };
};

// The page is taller than the window: the worked example computed on
// opening stays below the fold, the page starting at the top; the outcome
// of Compute, solved or refused, is scrolled into view when it arrives,
// and the page may be scrolled away from it afterwards.
TEST(OutcomeCard, ScrolledIntoViewWhenANewOutcomeArrives) {
    CentralArea area;
    auto& [frames, spawns, host, pal, app, scroll, contents] = area;
    open_capability(app, host, "electrical_engineering", "power_factor_correction", true);
    apply_message(app, host, computed_outcome(app.request_serial, true));
    frames.idle(contents);
    EXPECT_FLOAT_EQ(scroll, 0.0f);
    ASSERT_EQ(drawn_in_view(ui::colour(pal.good)), 0) << "the outcome is to start below the fold";
    for (const bool solved : {true, false}) {
        const ImU32 heading = ui::colour(solved ? pal.good : pal.bad);
        PageActions actions;
        actions.compute = true;
        apply_page_actions(app, host, actions);
        frames.idle(contents);
        EXPECT_FLOAT_EQ(scroll, 0.0f) << solved << ": the page waits for the outcome";
        apply_message(app, host, computed_outcome(app.request_serial, solved));
        frames.idle(contents);
        EXPECT_GT(scroll, 0.0f) << solved;
        EXPECT_GT(drawn_in_view(heading), 0) << solved << ": the outcome's heading shows";
        frames.run(contents, {}, 0.0f);
        frames.idle(contents);
        EXPECT_FLOAT_EQ(scroll, 0.0f) << solved << ": scrolled back, the page stays there";
        EXPECT_EQ(drawn_in_view(heading), 0) << solved;
    }
}

// The central panel of the smallest window (760 x 520 less the side panel
// and the top bar), where a form is well below a question card.
struct SmallCentralArea : CentralArea {
    SmallCentralArea() { frames.size = ImVec2(430.0f, 460.0f); }
};

// The keyboard goes to the first value still missing, below the fold; the
// page stays at the question card all the same: its top, the reason and the
// other readings, and what is typed next goes into that box.
TEST(QuestionCard, StaysInViewWhileTheKeyboardGoesToTheForm) {
    // A declined question: R2 is missing.
    {
        SmallCentralArea area;
        auto& [frames, spawns, host, pal, app, scroll, contents] = area;
        app.ask_text = "A voltage divider has Vin = 9 V, R1 = 2 kohm. Find the output voltage.";
        ask_in_words(app, host);
        ASSERT_EQ(app.focus_input, "R2");
        frames.idle(contents, 6);
        EXPECT_FLOAT_EQ(scroll, 0.0f) << "the page stays at the question card";
        EXPECT_GT(drawn_in_view(ui::colour(pal.bad)), 0) << "the reason";
        frames.run(contents, [](ImGuiIO& io) { io.AddInputCharactersUTF8("1"); });
        frames.idle(contents);
        EXPECT_EQ(capability_page(app)->form.rows[2].value, "1");
    }
    // A reading picked under "Or read as:" that takes none of the
    // question's values, on a page whose title takes three lines.
    {
        SmallCentralArea area;
        auto& [frames, spawns, host, pal, app, scroll, contents] = area;
        app.ask_text = "A 10 mH inductor and a 100 nF capacitor are in series with 10 ohm. Find the resonant frequency.";
        ask_in_words(app, host);
        frames.idle(contents, 6);
        EXPECT_FLOAT_EQ(scroll, 0.0f) << "asked: the page stays at the question card";
        PageActions actions;
        actions.open_choice = CapRef{"electrical_engineering", "series_rlc_resonance"};
        apply_page_actions(app, host, actions);
        frames.idle(contents, 6);
        ASSERT_EQ(capability_page(app)->key, "series_rlc_resonance");
        EXPECT_FLOAT_EQ(scroll, 0.0f) << "picked: the page stays at the question card";
        EXPECT_FALSE(capability_page(app)->result) << "no answer";
        EXPECT_EQ(drawn_in_view(ui::colour(pal.good)), 0) << "no answer's heading";
        EXPECT_GT(drawn_in_view(ui::colour(pal.bad)), 0) << "the line that says why";
        frames.run(contents, [](ImGuiIO& io) { io.AddInputCharactersUTF8("10"); });
        frames.idle(contents);
        EXPECT_EQ(capability_page(app)->form.rows[0].value, "10");
    }
}

// Frames of the whole window at its smallest size, headless: the top bar,
// the side panel and the central panel as the window lays them out.
class WindowFrames {
public:
    WindowFrames() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(760.0f, 520.0f);
        map_keys(io);
        apply_theme(true);
        // Figures get a texture of their image's size, drawn by nobody.
        host.upload = [](const RgbaImage& image, std::string_view) {
            return std::make_shared<const UiTexture>(UiTexture{1, image.width, image.height});
        };
    }
    // One frame whose input is what `input` sets; keys and buttons are let go after it.
    void run(const std::function<void(ImGuiIO&)>& input = {}) {
        ImGui::EndFrame();
        ImGuiIO& io = ImGui::GetIO();
        for (bool& down : io.KeysDown) down = false;
        for (bool& down : io.MouseDown) down = false;
        if (input) input(io);
        ImGui::NewFrame();
        frame_update(app, host);
        scroll = ImGui::FindWindowByName("central-panel")->Scroll.y;
    }
    void idle(int frames = 4) {
        for (int i = 0; i < frames; ++i) run();
    }
    // Every worker started so far run here, in order.
    void run_workers() {
        for (std::size_t i = 0; i < spawns.started.size(); ++i) spawns.started[i]();
        spawns.started.clear();
    }
    // A click at the middle of the question box of the top bar.
    void click_question_box() {
        const ImGuiWindow* bar = ImGui::FindWindowByName("top-bar");
        ASSERT_NE(bar, nullptr);
        const ImVec2 at(bar->Pos.x + 200.0f, bar->Pos.y + bar->Size.y / 2);
        run([at](ImGuiIO& io) {
            io.MousePos = at;
            io.MouseDown[0] = true;
        });
        run([at](ImGuiIO& io) { io.MousePos = at; });
        ASSERT_EQ(ImGui::GetActiveID(), ImHashStr("##ask", 0, bar->ID)) << "the question box has the keyboard";
    }

    Spawns spawns;
    Host host = spawns.host();
    App app;
    float scroll = 0.0f;

private:
    HeadlessFonts fonts_;
};

// A long page scrolled to its end: a question asked in the top bar that
// nothing reads puts its card at the top of the column, which is brought
// into view; so is the Home page the product name goes back to.
TEST(NotReadCard, ComesIntoViewOnAPageScrolledDown) {
    WindowFrames window;
    LaunchOptions options;
    options.open = "electrical_engineering/three_phase_load";
    window.app = make_app(options, true, window.host);
    window.idle();
    window.run_workers();  // the worked example with its figures
    window.idle();
    ASSERT_TRUE(capability_page(window.app) && capability_page(window.app)->result);
    const Palette pal = palette_for(true);
    for (int i = 0; i < 3; ++i) {
        window.run(press(kEnd));
        window.idle();
    }
    const float bottom = window.scroll;
    ASSERT_GT(bottom, 400.0f) << "a long page";
    EXPECT_EQ(drawn_in_view(ui::colour(pal.bad), "central-panel"), 0);

    window.click_question_box();
    window.run([](ImGuiIO& io) { io.AddInputCharactersUTF8("What is the capital of France?"); });
    window.run(press(kEnter));
    ASSERT_TRUE(window.app.ask_failure) << "not read";
    window.idle();
    EXPECT_LT(window.scroll, bottom);
    EXPECT_GT(drawn_in_view(ui::colour(pal.bad), "central-panel"), 0) << "the reason in view";
    const float card_seen = window.scroll;
    // Scrolled away, the card stays where the user leaves it.
    window.run(press(kEnd));
    window.idle();
    EXPECT_GT(window.scroll, card_seen);

    // Asked again: the new answer comes into view again.
    window.click_question_box();
    window.run([](ImGuiIO& io) { io.AddInputCharactersUTF8(" Really?"); });
    window.run(press(kEnter));
    window.idle();
    EXPECT_GT(drawn_in_view(ui::colour(pal.bad), "central-panel"), 0) << "the reason in view, asked again";

    // The product name: the Home page at its top.
    window.run(press(kEnd));
    window.idle();
    const ImGuiWindow* bar = ImGui::FindWindowByName("top-bar");
    const ImVec2 home(bar->Pos.x + 40.0f, bar->Pos.y + bar->Size.y / 2);
    window.run([home](ImGuiIO& io) {
        io.MousePos = home;
        io.MouseDown[0] = true;
    });
    window.run([home](ImGuiIO& io) { io.MousePos = home; });
    window.idle();
    ASSERT_TRUE(std::holds_alternative<Home>(window.app.view));
    EXPECT_FLOAT_EQ(window.scroll, 0.0f) << "Home at its top";
}

}  // namespace
}  // namespace tembro
