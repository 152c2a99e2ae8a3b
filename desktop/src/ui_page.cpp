// The central column and its cards.
//
// [SECTION] model page
// [SECTION] header and explanation cards
// [SECTION] input form
// [SECTION] outcome card
// [SECTION] figures
// [SECTION] question cards
// [SECTION] capability page and central area
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "formula_paint.h"
#include "formula_tree.h"
#include "question_cards.h"
#include "ui_page.h"
#include "ui_widgets.h"
#include "vo/printing.h"

namespace tembro {
namespace {

using ui::Face;

// Enter that closed a text box; Ctrl+Enter is the window's shortcut instead.
bool closed_with_enter() { return ImGui::IsItemDeactivated() && ui::enter_pressed() && !ImGui::GetIO().KeyCtrl; }

bool begin_columns(const char* id, int n, float width) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 0.0f));
    const bool open = ImGui::BeginTable(id, n, ImGuiTableFlags_SizingStretchSame, ImVec2(width, 0.0f));
    if (!open) ImGui::PopStyleVar();
    return open;
}

// The next cell, its first line starting at the cell's top: the toolkit would
// otherwise carry the previous cell's text baseline over (a framed box's
// padding), and each column after the first would sit a few pixels lower.
void next_cell() {
    ImGui::TableNextColumn();
    ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
}

void end_columns() {
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// A line of `n` equal columns holding page cards for the items `first` on
// (of `count`), each card's contents drawn by `card` with the item's index.
template <class Card>
void show_card_line(const char* id_prefix, const char* card_id, std::size_t first, std::size_t count, int n,
                    float width, const Palette& pal, Card&& card) {
    const std::string id = fmt::format("{}-{}", id_prefix, first);
    if (!begin_columns(id.c_str(), n, width)) return;
    for (int i = 0; i < n; ++i) {
        next_cell();
        if (first + i >= count) continue;
        ImGui::PushID(static_cast<int>(first + i));
        ui::begin_frame(card_id, ui::page_card(pal));
        card(first + i);
        ui::end_frame();
        ImGui::PopID();
    }
    end_columns();
}

// ---------------------------------------------------------------- [SECTION] model page

void show_topic_card(const IndexTopic& topic, const Palette& pal, std::optional<std::string>& clicked) {
    ui::label(topic.name, Face::Bold, 15.0f);
    ui::space(2.0f);
    for (const CatalogueRow& row : topic.caps) {
        ui::Flow line;  // one link a line, wrapped when the card is narrower than its name
        if (line.link(row.name, row.key.c_str(), Face::Sans, ui::kBody, ui::colour(pal.accent))) clicked = row.key;
    }
}

void show_model_header(const IndexModel& model, const Palette& pal) {
    ui::label(upper_ascii(model.field), Face::Bold, 11.5f, ui::colour(pal.weak));
    ui::label(model.display, Face::Bold, 26.0f);
    ui::label(model.summary, Face::Sans, ui::kBody, ui::colour(pal.weak));
    ui::label(model_count_line(model), Face::Sans, ui::kSmall, ui::colour(pal.accent));
}

// One line of topic cards, the topics from `first` on, in `n` columns.
void show_topic_row(const std::vector<IndexTopic>& topics, std::size_t first, int n, float width, const Palette& pal,
                    std::optional<std::string>& clicked) {
    show_card_line("topics", "topic", first, topics.size(), n, width, pal,
                   [&](std::size_t k) { show_topic_card(topics[k], pal, clicked); });
}

void show_model_page(App& app, const Host& host, const Palette& pal, std::string_view model_id, float width) {
    const IndexModel* model = find_model(catalogue(), model_id);
    if (!model) return;
    ui::begin_frame("model-header", ui::page_card(pal), width);
    show_model_header(*model, pal);
    ui::end_frame();
    ui::space(10.0f);
    const int n = topic_columns(width);
    std::optional<std::string> clicked;
    for (std::size_t first = 0; first < model->topics.size(); first += n) {
        show_topic_row(model->topics, first, n, width, pal, clicked);
        ui::space(6.0f);
    }
    if (clicked) open_capability(app, host, model_id, *clicked, true);
}

// ---------------------------------------------------------------- [SECTION] header and explanation cards

void show_header_card(const CapabilityPage& page, const Palette& pal) {
    ui::label(header_model_line(catalogue(), page.form.model_id, page.topic), Face::Bold, 11.5f,
              ui::colour(pal.weak));
    ui::label(page.name, Face::Bold, 24.0f);
    const CapData* data = page.cap_data;
    if (!data) return;
    if (!data->eq.empty() || data->math) {
        ui::space(4.0f);
        ui::begin_frame("formula", ui::formula_box(pal));
        show_formula_block(*data, pal);
        ui::end_frame();
    }
    if (!data->purpose.empty()) {
        ui::space(4.0f);
        ui::label(data->purpose, Face::Sans, ui::kBody);
    }
    if (!data->conditions.empty()) {
        ui::space(4.0f);
        ui::show_section_heading("Holds when", ui::colour(pal.weak));
        for (std::size_t i = 0; i < data->conditions.size(); ++i) {
            const vo::Json* tree = nullptr;
            if (i < data->cond_math.size() && data->cond_math[i] && !check_formula(*data->cond_math[i]))
                tree = &*data->cond_math[i];
            ImGui::PushID(static_cast<int>(i));
            show_condition_line(pal.text, pal.accent, tree, data->conditions[i]);
            ImGui::PopID();
        }
    }
}

void show_explanation_card(const std::string& text) {
    ui::label("What this means", Face::Bold, 17.0f);
    ui::label(text, Face::Sans, ui::kBody);
}

// ---------------------------------------------------------------- [SECTION] input form

struct Run {
    std::string text;
    Face face;
    float size;
    ImU32 col;
};
void show_runs(const std::vector<Run>& runs, float wrap_width);

// ---- the keyboard in the form: Tab and Shift+Tab visit every control in
// order, Space or Enter works the one that has the keyboard. The toolkit's
// own Tab reaches text boxes only, so the form keeps its stops itself.

bool key_pressed(ImGuiKey key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

// Read before the form is laid out, against the stops of the last frame.
void read_form_keys(FormKeyboard& keys) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<TabStop> stops = std::exchange(keys.stops, {});
    keys.work.reset();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        keys.focused.reset();  // the mouse has chosen
    const ImGuiID active = ImGui::GetActiveID();
    if (active != 0) keys.focused.reset();  // a text box has the keyboard
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        // In an open list Enter picks the entry, as Space does.
        const ImGuiContext& g = *GImGui;
        if (ui::enter_pressed() && g.NavWindow && (g.NavWindow->Flags & ImGuiWindowFlags_Popup) && g.NavId != 0)
            ImGui::ActivateItem(g.NavId);
        return;
    }
    if (keys.focused && key_pressed(ImGuiKey_Escape, false)) keys.focused.reset();
    if (keys.focused && (key_pressed(ImGuiKey_Space, false) || ui::enter_pressed())) keys.work = keys.focused;
    if (!key_pressed(ImGuiKey_Tab, true) || io.KeyCtrl || io.KeyAlt) return;
    std::optional<std::size_t> current;
    if (keys.focused) {
        current = stop_index(stops, *keys.focused);
    } else if (active != 0) {
        current = stop_index(stops, active);
        if (!current) return;  // a box outside the form has the keyboard
    } else if (const ImGuiWindow* nav = GImGui->NavWindow; nav && nav->RootWindow != ImGui::GetCurrentWindow()->RootWindow) {
        return;  // another panel has the focus
    }
    const std::optional<std::size_t> next = next_stop(stops.size(), current, io.KeyShift);
    if (!next) return;
    if (active != 0) ImGui::ClearActiveID();
    keys.focused.reset();
    keys.give.reset();
    if (stops[*next].text_box) {
        keys.give = stops[*next].id;
    } else {
        keys.focused = stops[*next].id;
        keys.reveal = true;
    }
}

// A text box given the keyboard by Tab takes it as it is laid out.
void take_given_keyboard(FormKeyboard& keys, const char* label) {
    if (keys.give && *keys.give == ImGui::GetID(label)) {
        ImGui::SetKeyboardFocusHere();
        keys.give.reset();
    }
}

// The control just laid out, with this id, as a stop; ringed while it has
// the keyboard. True when Space or Enter worked it this frame.
bool tab_stop(FormKeyboard& keys, ImGuiID id, bool text_box, ImU32 ring) {
    keys.stops.push_back({id, text_box});
    if (text_box || keys.focused != id) return false;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 3.0f, min.y - 3.0f), ImVec2(max.x + 3.0f, max.y + 3.0f), ring,
                                        6.0f, 0, 2.0f);
    if (std::exchange(keys.reveal, false)) ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(), ImRect(min, max));
    return keys.work == id;
}

// A closed choice list worked from the keyboard opens as a click would open it.
void open_choice_list(ImGuiID id) { ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, id)); }

void show_input_caption(const InputRow& row, const Palette& pal) {
    show_runs({{row.symbol, Face::Mono, ui::kMono, ui::colour(pal.accent)},
               {"  " + input_caption(row), Face::Sans, ui::kSmall, ui::colour(pal.weak)}},
              ImGui::GetContentRegionAvail().x);
}


void show_choice_menu(InputRow& row, const std::vector<std::string>& choices) {
    if (!row.required && ImGui::Selectable("\u2014 default \u2014", row.value.empty())) row.value.clear();
    for (const std::string& choice : choices) {
        const bool selected = row.value == choice;
        if (ImGui::Selectable(vo::text::shown_text(choice).c_str(), selected) && !selected) row.value = choice;
        if (selected) ImGui::SetItemDefaultFocus();
    }
}

void show_input_editor(InputRow& row, std::size_t position, const std::optional<std::string>& focus, bool& compute,
                       FormKeyboard& keys, ImU32 ring) {
    const float u = takes_unit(row) ? 96.0f : 0.0f;
    const float e = std::max(ImGui::GetContentRegionAvail().x - u - 8.0f, 60.0f);
    ImGui::PushID(static_cast<int>(position));
    ImGui::PushID(row.symbol.c_str());
    if (row.input_type == vo::InputType::Boolean || row.input_type == vo::InputType::Choice) {
        static const std::vector<std::string> kBooleans{"true", "false"};
        const std::vector<std::string>& choices = row.input_type == vo::InputType::Boolean ? kBooleans : row.choices;
        ImGui::SetNextItemWidth(e);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 4.0f));
        const std::string shown = choice_shown_text(row);
        const ImGuiID id = ImGui::GetID("##choice");
        if (ImGui::BeginCombo("##choice", shown.c_str())) {
            show_choice_menu(row, choices);
            ImGui::EndCombo();
            keys.stops.push_back({id, false});
        } else if (tab_stop(keys, id, false, ring)) {
            open_choice_list(id);
        }
        ImGui::PopStyleVar();
    } else {
        ImGui::PushFont(ui::font(Face::Mono, ui::kMono));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 4.0f));
        if (focus && *focus == row.symbol) ImGui::SetKeyboardFocusHere();
        take_given_keyboard(keys, "##value");
        ImGui::SetNextItemWidth(e);
        const std::string hint = value_hint(row);
        ImGui::InputTextWithHint("##value", hint.c_str(), &row.value);
        tab_stop(keys, ImGui::GetItemID(), true, ring);
        if (closed_with_enter()) compute = true;
        ImGui::PopStyleVar();
        ImGui::PopFont();
    }
    if (u > 0.0f) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::PushFont(ui::font(Face::Mono, ui::kMono));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 4.0f));
        take_given_keyboard(keys, "##unit");
        ImGui::SetNextItemWidth(84.0f);
        ImGui::InputText("##unit", &row.unit);
        tab_stop(keys, ImGui::GetItemID(), true, ring);
        if (closed_with_enter()) compute = true;
        ImGui::PopStyleVar();
        ImGui::PopFont();
        ui::box_tooltip(fmt::format("Unit (any unit of the same kind, e.g. {})", row.kind_unit));
    }
    ImGui::PopID();
    ImGui::PopID();
}

// The open list of the "Find" row: every input, the hidden one too.
void show_target_menu(InputForm& form) {
    for (const InputRow& row : form.rows) {
        const bool selected = form.target == row.symbol;
        const std::string text = vo::text::shown_text(fmt::format("{} \u2014 {}", row.symbol, row.meaning));
        if (ImGui::Selectable(text.c_str(), selected) && !selected) form.target = row.symbol;
        if (selected) ImGui::SetItemDefaultFocus();
    }
}

// One line of the form: a cell (caption and editor) per row position in
// `line`, in `n` equal columns.
void show_input_cells(std::span<const std::size_t> line, int n, float width, std::vector<InputRow>& rows,
                      const Palette& pal, const std::optional<std::string>& focus, bool& compute, FormKeyboard& keys) {
    const std::string id = fmt::format("inputs-{}", line.front());
    if (!begin_columns(id.c_str(), n, width)) return;
    for (int i = 0; i < n; ++i) {
        next_cell();
        if (static_cast<std::size_t>(i) >= line.size()) continue;
        InputRow& row = rows[line[i]];
        show_input_caption(row, pal);
        show_input_editor(row, line[i], focus, compute, keys, ui::colour(pal.accent));
    }
    end_columns();
}

void show_target_choice(InputForm& form, FormKeyboard& keys, ImU32 ring) {
    ui::inline_label("Find", Face::Bold, ui::kBody, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x - 8.0f, 460.0f));
    const std::string shown = target_shown_text(form);
    const std::string label = fmt::format("##find-{}", form.key);
    const ImGuiID id = ImGui::GetID(label.c_str());
    if (ImGui::BeginCombo(label.c_str(), shown.c_str())) {
        show_target_menu(form);
        ImGui::EndCombo();
        keys.stops.push_back({id, false});
    } else if (tab_stop(keys, id, false, ring)) {
        open_choice_list(id);
    }
}

// True while the spinner turns.
bool show_form_buttons(bool busy, const Palette& pal, PageActions& actions, FormKeyboard& keys) {
    const ImU32 ring = ui::colour(pal.accent);
    ImGui::PushFont(ui::font(Face::Bold, ui::kButton));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_Button, ui::colour(0xe0306f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::colour(0xe8457f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::colour(0xc82862));
    ImGui::BeginDisabled(busy);
    if (ImGui::Button("Compute", ImVec2(110.0f, 30.0f))) actions.compute = true;
    // Still a stop while busy, so that the keyboard stays on it.
    if (tab_stop(keys, ImGui::GetItemID(), false, ring) && !busy) actions.compute = true;
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    if (!busy) ui::tooltip("Enter");
    ImGui::SameLine();
    ImGui::PushFont(ui::font(Face::Sans, ui::kButton));
    if (ImGui::Button("Reset", ImVec2(80.0f, 30.0f))) actions.reset = true;
    if (tab_stop(keys, ImGui::GetItemID(), false, ring)) actions.reset = true;
    ImGui::PopFont();
    ui::tooltip("Back to the worked example");
    if (busy) {
        ImGui::SameLine();
        const float size = 26.0f;
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(size, size));
        const ImVec2 centre(pos.x + size / 2, pos.y + size / 2);
        const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->PathArcTo(centre, size / 2 - 3.0f, start, start + 4.2f, 24);
        dl->PathStroke(ui::colour(pal.accent), 0, 2.5f);
    }
    // The note goes under the buttons when the card is too narrow for it beside them.
    const std::string_view note = "Runs on this computer, offline.";
    ImGui::PushFont(ui::font(Face::Sans, ui::kBody));
    const float note_width = ImGui::CalcTextSize(note.data(), note.data() + note.size()).x;
    ImGui::PopFont();
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + note_width <= ImGui::GetContentRegionMaxAbs().x) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 6.0f);
        ui::inline_label(note, Face::Sans, ui::kBody, ui::colour(pal.weak));
    } else {
        ui::label(note, Face::Sans, ui::kBody, ui::colour(pal.weak));
    }
    return busy;
}

}  // namespace

bool show_input_form(InputForm& form, bool busy, const Palette& pal, const std::optional<std::string>& focus,
                     PageActions& actions, FormKeyboard& keys) {
    read_form_keys(keys);
    // The form's own stops replace the toolkit's Tab.
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    const ImU32 ring = ui::colour(pal.accent);
    ui::label("Compute", Face::Bold, 17.0f);
    ui::label(form_help(form), Face::Sans, ui::kSmall, ui::colour(pal.weak));
    ui::space(6.0f);
    if (form.solve_for) {
        show_target_choice(form, keys, ring);
        ui::space(4.0f);
    }
    const float width = ImGui::GetContentRegionAvail().x;
    const int n = form_columns(width);
    const std::vector<std::size_t> visible = visible_rows(form);
    for (std::size_t first = 0; first < visible.size(); first += n) {
        const std::span<const std::size_t> line(visible.data() + first, std::min<std::size_t>(n, visible.size() - first));
        show_input_cells(line, n, width, form.rows, pal, focus, actions.compute, keys);
        ui::space(4.0f);
    }
    ui::space(6.0f);
    const bool spinning = show_form_buttons(busy, pal, actions, keys);
    ImGui::PopItemFlag();
    // A control no longer laid out has lost the keyboard.
    if (keys.focused && !stop_index(keys.stops, *keys.focused)) keys.focused.reset();
    if (keys.give && !stop_index(keys.stops, *keys.give)) keys.give.reset();
    keys.work.reset();
    return spinning;
}

namespace {

// ---------------------------------------------------------------- [SECTION] outcome card

// Runs of different sizes side by side on one baseline, wrapped only
// between words at the given width, as one item; each shown as a label
// shows its text.
void show_runs(const std::vector<Run>& given, float wrap_width) {
    std::vector<Run> runs = given;
    for (Run& r : runs) r.text = label_text(r.text);
    float ascent = 0.0f;
    float below = 0.0f;  // the deepest part under the baseline
    std::vector<TextRun> measured;
    for (const Run& r : runs) {
        ImFont* f = ui::font(r.face, r.size);
        ascent = std::max(ascent, f->Ascent);
        below = std::max(below, f->FontSize - f->Ascent);
        measured.push_back({r.text, [f](std::string_view t) {
                                return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
                            }});
    }
    const float line_height = ascent + below;
    const std::vector<WrappedLine> lines = wrap_runs(measured, wrap_width);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float width = 1.0f;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const float top = origin.y + line_height * static_cast<float>(l);
        for (const PlacedText& piece : lines[l]) {
            const Run& r = runs[piece.run];
            ImFont* f = ui::font(r.face, r.size);
            dl->AddText(f, f->FontSize, ImVec2(origin.x + piece.x, top + ascent - f->Ascent), r.col, piece.text.data(),
                        piece.text.data() + piece.text.size());
            width = std::max(width, piece.x + measured[piece.run].width_of(piece.text));
        }
    }
    ImGui::Dummy(ImVec2(width, line_height * static_cast<float>(lines.size())));
}

// "Copy" at the right edge: every digit, with the unit.
void show_copy_button(const ResultRow& row, std::size_t position) {
    ImGui::PushFont(ui::font(Face::Sans, ui::kSmall));
    const float button_w = ImGui::CalcTextSize("Copy").x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - button_w));
    ImGui::PushID(static_cast<int>(position));
    if (ImGui::SmallButton("Copy")) ImGui::SetClipboardText(copy_text(row).c_str());
    ImGui::PopID();
    ImGui::PopFont();
    ui::tooltip("Copy every digit");
}

// The laid-out value with every digit as its tooltip, then the copy button.
void show_result_value(const std::vector<Run>& runs, const ResultRow& row, std::size_t position) {
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    show_runs(runs, avail - 60.0f);
    ImGui::EndGroup();
    ui::tooltip(row.exact);
    ImGui::SameLine();
    show_copy_button(row, position);
}

void show_result_row(const ResultRow& row, const Palette& pal, std::size_t position) {
    std::vector<Run> runs{{row.name, Face::Mono, 17.0f, ui::colour(pal.accent)},
                          {" = ", Face::Mono, 17.0f, ui::colour(pal.weak)},
                          {clipped_display(row.display), Face::Bold, 19.0f, ui::colour(pal.text)}};
    if (!row.unit.empty()) runs.push_back({" " + row.unit, Face::Sans, 16.0f, ui::colour(pal.text)});
    show_result_value(runs, row, position);
    if (!row.meaning.empty()) ui::label(row.meaning, Face::Sans, ui::kSmall, ui::colour(pal.weak));
}

// `earlier`: the form has changed since the result was computed.
void show_outcome_card(const ResultView& result, const InputForm& form, bool earlier, const Palette& pal) {
    ui::label(outcome_heading(result.outcome, result.message, form), Face::Bold, 17.0f, ui::colour(result.solved ? pal.good : pal.bad));
    if (earlier) ui::label(kEarlierInputsNote, Face::Bold, ui::kBody, ui::colour(pal.bad));
    if (!result.solved) {
        ui::label(result.message, Face::Sans, ui::kBody);
        return;
    }
    // A solved answer's message says which outputs it leaves out.
    if (!result.message.empty()) ui::label(result.message, Face::Sans, ui::kBody);
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        ui::begin_frame("value", ui::value_frame(pal));
        show_result_row(result.rows[i], pal, i);
        ui::end_frame();
        ImGui::PopID();
        ui::space(2.0f);
    }
    if (!result.heading.empty()) ui::label(result.heading, Face::Sans, ui::kSmall, ui::colour(pal.weak));
    if (!result.assumptions.empty()) {
        std::string joined;
        for (const std::string& a : result.assumptions) joined += (joined.empty() ? "" : "; ") + a;
        ui::label(fmt::format("Assumes: {}", joined), Face::Sans, ui::kSmall, ui::colour(pal.weak));
    }
    ui::label(fmt::format("Computed in {} on this computer.", elapsed_text(result.elapsed_ms)), Face::Sans, ui::kSmall,
              ui::colour(pal.weak));
}

// ---------------------------------------------------------------- [SECTION] figures

// The texture at the size shown, centred in the card's width.
void show_figure_image(const FigureTexture& entry, float avail, DisplaySize size) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::floor(std::max(0.0f, (avail - size.width) / 2)));
    ImGui::Image(reinterpret_cast<ImTextureID>(entry.texture->id), ImVec2(size.width, size.height));
}

// The figure's image is shown pixel for pixel once it has been drawn at the
// scale this card asks for: a shrunken image would lose thin strokes such as
// minus signs.
void show_figure_card(const FigureTexture& entry, double drawn_scale, const Palette& pal,
                      std::optional<double>& wanted_scale) {
    ui::label(entry.figure.title, Face::Bold, 15.0f);
    if (!entry.texture) {
        ui::label("This figure could not be drawn.", Face::Sans, ui::kBody, ui::colour(pal.bad));
    } else {
        const float avail = ImGui::GetContentRegionAvail().x;
        const DisplaySize size = figure_display_size(avail, entry.texture->width, entry.texture->height, drawn_scale);
        show_figure_image(entry, avail, size);
        if (!wanted_scale)
            wanted_scale = figure_scale_for(size.width, ImGui::GetIO().DisplayFramebufferScale.x, entry.texture->width,
                                            drawn_scale);
    }
    if (!entry.figure.caption.empty()) ui::label(entry.figure.caption, Face::Sans, ui::kSmall, ui::colour(pal.weak));
}

// One line of figure cards, the figures from `first` on, in `n` columns.
void show_figure_row(const std::vector<FigureTexture>& figures, std::size_t first, int n, double drawn_scale,
                     const Palette& pal, float width, std::optional<double>& wanted_scale) {
    show_card_line("figures", "figure", first, figures.size(), n, width, pal,
                   [&](std::size_t k) { show_figure_card(figures[k], drawn_scale, pal, wanted_scale); });
}

void show_figures(const std::vector<FigureTexture>& figures, double drawn_scale, bool earlier, const Palette& pal,
                  float width, std::optional<double>& wanted_scale) {
    ui::show_section_heading(figures_heading(earlier), ui::colour(earlier ? pal.bad : pal.weak));
    const int n = figures_per_row(width);
    for (std::size_t first = 0; first < figures.size(); first += n) {
        show_figure_row(figures, first, n, drawn_scale, pal, width, wanted_scale);
        ui::space(8.0f);
    }
}

// ---------------------------------------------------------------- [SECTION] question cards

void show_closest_capabilities(const Palette& pal, const std::vector<CardLink>& suggestions,
                               std::optional<CapRef>& pick) {
    ui::Flow row;
    row.text("Closest capabilities:", Face::Sans, ui::kSmall, ui::colour(pal.weak));
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        const std::string id = fmt::format("suggestion-{}", i);
        if (row.link(suggestions[i].text, id.c_str(), Face::Sans, ui::kSmall, ui::colour(pal.accent)))
            pick = suggestions[i].target;
    }
}

void show_not_read_card(const NotReadCard& card, const Palette& pal, std::optional<CapRef>& pick) {
    ui::label("Not read", Face::Bold, ui::kBody);
    ui::italic_label(card.question, Face::Sans, ui::kBody, ui::colour(pal.weak));
    ui::label(card.message, Face::Sans, ui::kBody, ui::colour(pal.bad));
    if (!card.suggestions.empty()) show_closest_capabilities(pal, card.suggestions, pick);
}

void show_reading_title(const ReadingCard& card, const Palette& pal) {
    ui::Flow row;
    row.text("Read as:", Face::Bold, ui::kBody, ImGui::GetColorU32(ImGuiCol_Text));
    row.text(card.name, Face::Bold, ui::kBody, ui::colour(pal.accent));
    if (card.your_choice) row.text("(your choice)", Face::Sans, ui::kBody, ui::colour(pal.weak));
}

void show_reading_alternatives(const ReadingCard& card, const Palette& pal, std::optional<CapRef>& open_choice) {
    ui::Flow row;
    row.text("Or read as:", Face::Sans, ui::kSmall, ui::colour(pal.weak));
    for (std::size_t i = 0; i < card.others.size(); ++i) {
        const std::string id = fmt::format("reading-{}", i);
        if (row.link(card.others[i].text, id.c_str(), Face::Sans, ui::kSmall, ui::colour(pal.accent)))
            open_choice = card.others[i].target;
    }
}

void show_reading_card(const ReadingCard& card, const Palette& pal, std::optional<CapRef>& open_choice) {
    show_reading_title(card, pal);
    ui::italic_label(card.question, Face::Sans, ui::kBody, ui::colour(pal.weak));
    if (card.message) ui::label(*card.message, Face::Sans, ui::kBody, ui::colour(pal.bad));
    if (card.unfit) ui::label(*card.unfit, Face::Sans, ui::kBody, ui::colour(pal.bad));
    if (card.read_values) ui::label(*card.read_values, Face::Sans, ui::kSmall, ui::colour(pal.weak));
    if (!card.others.empty()) show_reading_alternatives(card, pal, open_choice);
}

// ---------------------------------------------------------------- [SECTION] capability page and central area

// `page_top`: where the column starts, which a newly opened page shows at the top.
bool show_capability_page(App& app, const Host& host, const Palette& pal, float width, float page_top) {
    // Drawn from the reading as it stands when the frame starts.
    const std::optional<ReadingCard> reading = reading_card(app);
    CapabilityPage& page = *capability_page(app);
    const std::optional<std::string> focus = std::exchange(app.focus_input, std::nullopt);
    PageActions actions;

    // The scroll that shows the card's top as a newly opened page shows it.
    const float card_top = std::max(ImGui::GetCursorPosY() - page_top, 0.0f);
    if (reading) {
        ui::begin_frame("reading", ui::page_card(pal), width);
        show_reading_card(*reading, pal, actions.open_choice);
        ui::end_frame();
        ui::space(10.0f);
    }

    ui::begin_frame("header", ui::page_card(pal), width);
    show_header_card(page, pal);
    ui::end_frame();
    ui::space(10.0f);

    ui::begin_frame("form", ui::page_card(pal), width);
    const bool spinning = show_input_form(page.form, page.busy, pal, focus, actions, app.form_keys);
    ui::end_frame();
    ui::space(10.0f);

    const bool earlier = result_from_earlier_inputs(page);
    if (page.result) {
        ui::begin_frame("outcome", ui::page_card(pal), width);
        show_outcome_card(*page.result, page.form, earlier, pal);
        ui::end_frame();
        // Below the fold a new outcome would give no sign that it came.
        if (take_outcome_reveal(page))
            ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                             ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        ui::space(10.0f);
        if (page.result->solved && page.result->explanation) {
            ui::begin_frame("explanation", ui::page_card(pal), width);
            show_explanation_card(*page.result->explanation);
            ui::end_frame();
            ui::space(10.0f);
        }
    }
    if (!page.figures.empty())
        show_figures(page.figures, page.figures_scale, earlier, pal, width, actions.figure_scale);
    else if (shows_no_figure_label(false, page.result ? &*page.result : nullptr, page.busy))
        ui::label("No figure is drawn for these inputs.", Face::Sans, ui::kSmall, ui::colour(pal.weak));

    // The toolkit scrolls a box given the keyboard into view, also when the
    // window is made smaller later; the question and what became of it stay
    // in view instead, the keyboard still in the box.
    if (!reading) app.hold_question_card = false;
    else if (focus) app.hold_question_card = true;
    if (app.hold_question_card) {
        // One more frame draws the page where it is put back.
        if (ImGui::GetScrollY() > card_top && host.repaint) host.repaint();
        ImGui::SetScrollY(std::min(ImGui::GetScrollY(), card_top));
    }

    apply_page_actions(app, host, actions);
    return spinning;
}

// The "Not read" card when a question was not read, then the page of the
// view; `page_top` is where the column starts.
bool show_central_page(App& app, const Host& host, const Palette& pal, float width, float page_top) {
    bool spinning = false;
    if (const std::optional<NotReadCard> not_read = not_read_card(app)) {
        std::optional<CapRef> pick;
        ui::begin_frame("not-read", ui::page_card(pal), width);
        show_not_read_card(*not_read, pal, pick);
        ui::end_frame();
        // Asked from the top bar on a page scrolled down, the card would come above the fold unseen.
        if (std::exchange(app.reveal_not_read, false))
            ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                             ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        ui::space(10.0f);
        if (pick) pick_suggestion(app, host, *pick);
    }
    if (std::holds_alternative<Home>(app.view))
        show_model_page(app, host, pal, kModelId, width);
    else if (const auto* model = std::get_if<Model>(&app.view))
        show_model_page(app, host, pal, std::string(model->id), width);
    else
        spinning = show_capability_page(app, host, pal, width, page_top);
    ui::space(24.0f);
    return spinning;
}

// The page in one column, centred in the area when it is wider than the column.
bool show_centered_column(App& app, const Host& host, const Palette& pal) {
    const float page_top = ImGui::GetCursorPosY();
    const float available = steady_width(ImGui::GetContentRegionAvail().x, ImGui::GetCurrentWindow()->ScrollbarY,
                                         ImGui::GetStyle().ScrollbarSize);
    const ColumnPlacement column = centred_column(available);
    if (column.margin > 0.0f) ImGui::Indent(column.margin);  // 0 would indent by the default
    const bool spinning = show_central_page(app, host, pal, std::max(column.width, 1.0f), page_top);
    if (column.margin > 0.0f) ImGui::Unindent(column.margin);
    return spinning;
}

}  // namespace

bool show_central_area(App& app, const Host& host, const Palette& pal) {
    if (ui::user_acted()) app.hold_question_card = false;
    if (app.scroll_to_top) {
        ImGui::SetScrollY(0.0f);
        app.scroll_to_top = false;
    }
    return show_centered_column(app, host, pal);
}

}  // namespace tembro
