// One frame of the window: results from workers, the window-wide keys, the
// top bar, the side panel with the search box, its hits or the model
// overview, and the About window.
#include <algorithm>
#include <string>

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "cli.h"
#include "search.h"
#include "ui.h"
#include "ui_page.h"
#include "ui_widgets.h"
#include "vo/printing.h"

namespace tembro {
namespace {

using ui::Face;

// The panels read their keys themselves: the arrows and page keys scroll,
// the search box chooses hits with them, the form has its own Tab. The
// toolkit's keyboard moves only in open lists.
constexpr ImGuiWindowFlags kOwnKeys = ImGuiWindowFlags_NoNavInputs;

// Runs before the panels are laid out, so a focus request made here reaches show_search_box in the
// same frame. Ctrl+Enter computes whatever has the keyboard; plain Enter does so only on a
// capability page with no active item, focused form control or open popup.
void handle_shortcuts(App& app, const Host& host) {
    const ImGuiIO& io = ImGui::GetIO();
    // The key is named by its SDL scancode, that is by its place on the keyboard. The false turns
    // key repeat off, so holding the keys asks for the focus once.
    if (io.KeyCtrl && ImGui::IsKeyPressed(SDL_SCANCODE_K, false)) app.focus_search = true;
    // Escape closes the About window before it does anything else.
    if (app.about_open && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        app.about_open = false;
        return;
    }
    // A control of the form that has the keyboard, or an open list, takes Enter itself.
    const bool any_focused = ImGui::IsAnyItemActive() || app.form_keys.focused ||
                             ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (!ui::enter_pressed()) return;
    if (io.KeyCtrl)
        start_compute(app, host);
    else if (capability_page(app) && !any_focused)
        start_compute(app, host);
}

void show_about_and_theme_buttons(App& app, const Host& host) {
    // The button names the theme it switches to, not the one in use.
    const char* theme_text = app.dark ? "\u2600 Light" : "\u263e Dark";
    ImGui::PushFont(ui::font(Face::Sans, ui::kButton));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float about_w = ImGui::CalcTextSize("About").x + 2 * style.FramePadding.x;
    const float theme_w = ImGui::CalcTextSize(theme_text).x + 2 * style.FramePadding.x;
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Both widths are measured beforehand because the pair is set against the right edge. With the
    // edge at 1000, About 60 wide, a gap of 8 and the theme button 80 wide, the first button
    // starts at 852.
    ImGui::SameLine(right - about_w - style.ItemSpacing.x - theme_w);
    if (ImGui::Button(theme_text)) {
        switch_theme(app, host);
        // No style colour or variable is pushed at this point; if one were, its later pop would
        // put an old value back over the new theme. The palette was taken at the start of the
        // frame, so colours drawn from it change on the next one.
        apply_theme(app.dark);
    }
    ui::tooltip("Switch theme");
    ImGui::SameLine();
    if (ImGui::Button("About")) app.about_open = true;
    ImGui::PopFont();
}

void show_top_bar(App& app, const Host& host, const Palette& pal) {
    ImGui::PushFont(ui::font(Face::Bold, 19.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::colour(pal.accent));
    // With the button transparent in its three states, the title can be clicked but looks like
    // plain text.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 2.0f));
    if (ImGui::Button("TEMBRO")) {
        go_home(app);
        app.ask_reading.reset();
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    ui::tooltip("Home");

    ImGui::SameLine(0.0f, 10.0f);
    // 190 is kept free for the two buttons at the right edge, and 70 of w for the Ask button. With
    // 1000 available, w is 810 and the box 740 wide; its hint has 724, since the frame padding
    // takes 8 on either side. In a narrow window w stops at 160.
    const float w = std::max(ImGui::GetContentRegionAvail().x - 190.0f, 160.0f);
    ImGui::SetNextItemWidth(w - 70.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 5.0f));
    // The hint is chosen to show whole inside the box's margins.
    const std::string hint = ask_hint(model_index_for(kModelId), w - 70.0f - 16.0f, [](std::string_view t) {
        return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
    });
    ImGui::InputTextWithHint("##ask", hint.c_str(), &app.ask_text);
    // This asks about the last item submitted, so it has to come before the Ask button. A click
    // elsewhere also deactivates the box, hence the test for Enter.
    const bool left_on_enter = ImGui::IsItemDeactivated() && ui::enter_pressed();
    ImGui::PopStyleVar();
    ImGui::SameLine();
    const bool has_question = !trim_white_space(app.ask_text).empty();
    ImGui::BeginDisabled(!has_question);
    const bool clicked = ImGui::Button("Ask");
    ImGui::EndDisabled();
    if (clicked || left_on_enter) ask_in_words(app, host);
    show_about_and_theme_buttons(app, host);
}

void show_topic_capabilities(const IndexTopic& topic, std::string_view model_id,
                             const std::optional<CapRef>& current, const std::optional<CapRef>& reveal,
                             std::optional<CapRef>& open_request) {
    ImGui::PushFont(ui::font(Face::Sans, 13.5f));
    for (const CatalogueRow& row : topic.caps) {
        const bool selected = current && current->first == model_id && current->second == row.key;
        // The rows share one label, so the key pushed here is what tells their ids apart.
        ImGui::PushID(row.key.c_str());
        // Taken before the Selectable moves the cursor on. The row itself has no visible label;
        // its name is drawn at this position afterwards, shortened to the room there is.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float room = ImGui::GetContentRegionAvail().x;
        if (ImGui::Selectable("##capability", selected)) open_request = CapRef{std::string(model_id), row.key};
        const std::string name = vo::text::shown_text(row.name);
        const std::string shown = fit_with_ellipsis(name, room, [](std::string_view t) {
            return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
        });
        ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
                                            shown.data() + shown.size());
        // The full name is offered as a tooltip only where the ellipsis has cut it.
        if (shown != name) ui::tooltip(name);
        // Centres the row in the list. The reveal lasts a single frame, so later scrolling by hand
        // is not undone.
        if (selected && reveal) ImGui::SetScrollHereY(0.5f);
        ImGui::PopID();
    }
    ImGui::PopFont();
}

// One catalogue entry: the link to its overview page ("Overview · n
// capabilities"), then a collapsible section per topic, the one that holds
// the capability to reveal opened.
void show_model_overview(const IndexModel& m, const std::optional<CapRef>& current,
                         const std::optional<CapRef>& reveal, std::optional<CapRef>& open_request,
                         std::optional<std::string>& view_request, const Palette& pal) {
    ui::Flow line;
    if (line.link(overview_link_text(m), "overview", Face::Sans, ui::kSmall, ui::colour(pal.accent)))
        view_request = m.id;
    for (const IndexTopic& topic : m.topics) {
        const bool holds_reveal = reveal && reveal->first == m.id &&
                                  std::any_of(topic.caps.begin(), topic.caps.end(),
                                              [&](const CatalogueRow& r) { return r.key == reveal->second; });
        // Forced in the frame of the reveal alone, so the section can be closed by hand
        // afterwards.
        if (holds_reveal) ImGui::SetNextItemOpen(true);
        ImGui::PushFont(ui::font(Face::Sans, 13.5f));
        ImGui::PushStyleColor(ImGuiCol_Text, ui::colour(pal.weak));
        // The part after ## is not shown but counts towards the id, which keeps topics of the same
        // name in different models apart.
        const std::string header = fmt::format("{}##{}/{}", vo::text::shown_text(topic.name), m.id, topic.name);
        const bool open = ImGui::TreeNodeEx(header.c_str(), ImGuiTreeNodeFlags_SpanAvailWidth);
        // Colour and font end here, before the rows beneath are drawn in their own.
        ImGui::PopStyleColor();
        ImGui::PopFont();
        if (open) {
            show_topic_capabilities(topic, m.id, current, reveal, open_request);
            ImGui::TreePop();
        }
    }
}

void show_model_entry(App& app, const Host& host, const Palette& pal) {
    // Takes the request and clears it in one step, so the list opens and scrolls to the capability
    // once and not on each frame.
    const std::optional<CapRef> reveal = std::exchange(app.reveal_in_list, std::nullopt);
    std::optional<CapRef> current;
    if (const CapabilityPage* page = capability_page(app)) current = CapRef{std::string(kModelId), page->key};
    std::optional<CapRef> open_request;
    std::optional<std::string> view_request;

    const Catalogue& cat = catalogue();
    std::vector<std::string_view> fields;
    // Fields are gathered in the order in which the catalogue first names them, without
    // duplicates. The loops below then draw the entry whose id is kModelId.
    for (const IndexModel& m : cat)
        if (std::find(fields.begin(), fields.end(), m.field) == fields.end()) fields.push_back(m.field);
    for (std::string_view field : fields)
        for (const IndexModel& m : cat)
            if (m.field == field && m.id == kModelId)
                show_model_overview(m, current, reveal, open_request, view_request, pal);
    // Clicks are only noted while the list is being drawn and are carried out here, so the page
    // does not change halfway through the list.
    if (open_request) {
        open_capability(app, host, open_request->first, open_request->second, true);
        // The row just clicked is already in view, so a reveal left over from opening it is
        // dropped and the list does not jump.
        app.reveal_in_list.reset();
    }
    if (view_request) open_model_overview(app, *view_request);
}

// Used for measuring as well as for drawing, so both wrap the same text.
std::string hit_sub_line(const HitRow& hit) { return fmt::format("{} \u00b7 {}", hit.model_name, hit.topic); }

// The lines of a text wrapped between words, one under the other; their height.
float hit_text(ImDrawList* dl, ImFont* f, ImVec2 at, ImU32 col, std::string_view raw, float width) {
    const std::string text = label_text(raw);
    const auto width_of = [f](std::string_view t) {
        return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
    };
    const std::vector<std::string_view> lines = wrap_text(text, width, width_of);
    // With no draw list nothing is drawn and the height alone is returned, which is how
    // hit_row_height measures with the same wrapping. Lines stand one font size apart: two lines
    // at size 14 take 28.
    for (std::size_t i = 0; i < lines.size() && dl; ++i)
        dl->AddText(f, f->FontSize, ImVec2(at.x, at.y + f->FontSize * static_cast<float>(i)), col, lines[i].data(),
                    lines[i].data() + lines[i].size());
    return f->FontSize * static_cast<float>(lines.size());
}

void show_hit_row(const HitRow& hit, ImU32 fill, ImU32 text, ImU32 weak, ImVec2 pos, float width) {
    const ImVec2 margin(8.0f, 5.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The height comes from the last item, so this has to be called right after the row's
    // InvisibleButton, before another item is submitted.
    if (fill != 0) dl->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + ImGui::GetItemRectSize().y), fill, 6.0f);
    const float inner = std::max(1.0f, width - 2.0f * margin.x);
    const ImVec2 name_at(pos.x + margin.x, pos.y + margin.y);
    const float name_h = hit_text(dl, ui::font(Face::Sans, ui::kBody), name_at, text, hit.name, inner);
    hit_text(dl, ui::font(Face::Sans, ui::kSmall), ImVec2(name_at.x, name_at.y + name_h + 2.0f), weak,
             hit_sub_line(hit), inner);
}

float hit_row_height(const HitRow& hit, float width) {
    // The numbers repeat the layout of show_hit_row and must change with it: 16 is its side margin
    // of 8 twice, 5 its margin above and below, and 2 the gap between the texts. Text heights of
    // 15 and 13 give a row of 40.
    const float inner = std::max(1.0f, width - 16.0f);
    const float name_h = hit_text(nullptr, ui::font(Face::Sans, ui::kBody), ImVec2(), 0, hit.name, inner);
    const float sub_h = hit_text(nullptr, ui::font(Face::Sans, ui::kSmall), ImVec2(), 0, hit_sub_line(hit), inner);
    return 5.0f + name_h + 2.0f + sub_h + 5.0f;
}

ImU32 highlight_fill(std::uint32_t accent, bool dark) {
    const int r = hit_highlight_channel(static_cast<int>((accent >> 16) & 0xff), dark);
    const int g = hit_highlight_channel(static_cast<int>((accent >> 8) & 0xff), dark);
    const int b = hit_highlight_channel(static_cast<int>(accent & 0xff), dark);
    // Full opacity goes through the same dimming as the colour channels, which gives the alpha
    // they are to be divided by.
    const int a = hit_highlight_channel(255, dark);
    // The dimmed accent is premultiplied; ImGui blends straight alpha.
    const auto straight = [a](int c) { return a == 0 ? 0 : std::min(255, c * 255 / a); };
    // Dividing by the alpha undoes the premultiplication: a channel of 60 at alpha 120 becomes 60
    // * 255 / 120 = 127. The result is held to 255, and an alpha of 0 gives 0 instead of a
    // division by zero.
    return IM_COL32(straight(r), straight(g), straight(b), a);
}

void show_hits_or_overview(App& app, const Host& host, const Palette& pal, const std::vector<HitRow>& hits) {
    // The query is tested before the hits, so a blank one brings back the model's list whatever
    // the hits hold.
    if (trim_white_space(app.search_query).empty()) {
        show_model_entry(app, host, pal);
        return;
    }
    if (hits.empty()) {
        ui::label("Nothing matches. Try fewer or shorter words.", Face::Sans, ui::kBody, ui::colour(pal.weak));
        return;
    }
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        // The button comes first: it reserves the row and takes the click, and its rectangle then
        // serves the fill and the scrolling.
        if (ImGui::InvisibleButton("##hit", ImVec2(width, hit_row_height(hits[i], width)))) chosen = i;
        const bool highlighted = i == app.hit_cursor;
        show_hit_row(hits[i], highlighted ? highlight_fill(pal.accent, app.dark) : 0, ui::colour(pal.text),
                     ui::colour(pal.weak), pos, width);
        // Done on each frame, so the list follows the highlight as the arrow keys move it.
        if (highlighted && hits.size() > 1)
            ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        ImGui::PopID();
    }
    // Opened after the loop, once the rows have all been laid out.
    if (chosen) open_capability(app, host, hits[*chosen].model_id, hits[*chosen].key, true);
}

void show_search_box(App& app, const Host& host, const Palette& pal) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 5.0f));
    // The focus goes to the next item submitted, so this must stand directly before the input box.
    // Clearing the flag keeps the box from seizing the keyboard again on the next frame.
    if (app.focus_search) {
        ImGui::SetKeyboardFocusHere();
        app.focus_search = false;
    }
    const bool edited = ImGui::InputTextWithHint("##search", "Search this model  (Ctrl+K)", &app.search_query);
    ImGui::PopStyleVar();
    // Escape makes the toolkit let go of the box in the same frame: it still counts as focused.
    const bool focused = ImGui::IsItemActive() || ImGui::IsItemDeactivated();
    const bool left_on_enter = ImGui::IsItemDeactivated() && ui::enter_pressed();
    // Edited text brings other hits, so the highlight goes back to the first.
    if (edited) app.hit_cursor = 0;
    // Looked up after the box has taken its input, so the list below already matches what was
    // typed in this frame.
    std::vector<HitRow> hits = search_hits(app.search_query, kSidePanelHits);
    if (focused) {
        SearchKeys keys;
        keys.down = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), true);
        keys.up = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), true);
        keys.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true);
        apply_search_keys(app.search_query, app.hit_cursor, hits.size(), keys);
    }
    if (left_on_enter) {
        // Without a highlighted hit, as when nothing matches, Enter opens nothing.
        if (const HitRow* hit = highlighted_hit(hits, app.hit_cursor))
            open_capability(app, host, hit->model_id, std::string(hit->key), true);
    }
    ui::space(6.0f);
    // A child window of its own lets the list scroll while the search box stays in place. ImGui
    // wants EndChild whatever BeginChild returned.
    ImGui::BeginChild("side-list", ImVec2(0, 0), false, kOwnKeys);
    show_hits_or_overview(app, host, pal, hits);
    ImGui::EndChild();
}

void show_about_contents(const Palette& pal) {
    ui::label(window_title(), Face::Bold, 24.0f, ui::colour(pal.accent));
    ui::label(fmt::format("Version {}", kVersion), Face::Sans, ui::kBody);
    ui::label(about_size_line(catalogue()), Face::Sans, ui::kBody);
    ui::space(6.0f);
    ui::label("Everything is computed on this computer. The app makes no network connection.", Face::Sans, ui::kBody);
    ui::space(6.0f);
    ui::label("Keyboard: Ctrl+K search \u00b7 Enter compute \u00b7 \u2191 \u2193 choose a search result \u00b7 Esc clear "
              "the search",
              Face::Sans, ui::kSmall);
    ui::space(6.0f);
    ui::label("TEMBRO \u00b7 made by its maintainers", Face::Sans, ui::kSmall);
    ui::label("Free software. Fonts: DejaVu (Bitstream Vera derived), under their own free licence.", Face::Sans,
              ui::kSmall, ui::colour(pal.weak));
}

// A panel: a fixed window without decorations in the panel's colours.
bool begin_panel(const char* id, std::uint32_t fill, const Palette& pal, ImVec2 margin, ImGuiWindowFlags extra) {
    // Begin takes up these colours and sizes, so they are popped straight after it and do not
    // carry over to child windows and tooltips inside the panel. The returned flag may be ignored,
    // but each call needs its ImGui::End.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::colour(fill));
    ImGui::PushStyleColor(ImGuiCol_Border, ui::colour(pal.border));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    const bool shown = ImGui::Begin(id, nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoSavedSettings | kOwnKeys | extra);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return shown;
}

}  // namespace

FrameNeeds frame_update(App& app, const Host& host) {
    // Finished work is taken in first and the keys come next, so the panels drawn below already
    // show the effect of both.
    drain_results(app, host);
    const Palette pal = palette_for(app.dark);
    handle_shortcuts(app, host);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = vp->WorkSize.x;
    const float height = vp->WorkSize.y;

    ImGui::SetNextWindowPos(vp->WorkPos);
    // Least and greatest width are the same, which fixes the bar to the full width, while its
    // height follows its contents up to that of the window.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, height));
    begin_panel("top-bar", pal.panel, pal, ImVec2(14.0f, 9.0f),
                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar);
    show_top_bar(app, host, pal);
    // Has to be read before End, while the bar is still the current window; the two panels below
    // start at this height.
    const float top = ImGui::GetWindowHeight();
    ImGui::End();

    // Leaves at least one pixel to the central panel and keeps the minimum from exceeding the
    // maximum. A width of 1280 gives limits of 250 and 560; a width of 200 gives 199 for both.
    const float side_max = std::max(1.0f, std::min(560.0f, width - 1.0f));
    const float side_min = std::min(250.0f, side_max);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x, vp->WorkPos.y + top));
    // 330 is only the starting width. Position and height are set anew on each frame, so the user
    // can change nothing but the width, within the limits below.
    ImGui::SetNextWindowSize(ImVec2(330.0f, height - top), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(side_min, height - top), ImVec2(side_max, height - top));
    begin_panel("side-panel", pal.panel, pal, ImVec2(12.0f, 12.0f), ImGuiWindowFlags_NoScrollbar);
    show_search_box(app, host, pal);
    // The width after any dragging, read before End; the central panel takes what remains.
    const float side = ImGui::GetWindowWidth();
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + side, vp->WorkPos.y + top));
    ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, width - side), std::max(1.0f, height - top)));
    // Pushed around begin_panel because the central panel alone goes without a border.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    begin_panel("central-panel", pal.page, pal, ImVec2(20.0f, 14.0f), ImGuiWindowFlags_NoResize);
    ImGui::PopStyleVar();
    ui::scroll_with_page_keys();
    const bool busy = show_central_area(app, host, pal);
    ImGui::End();

    if (app.about_open) {
        // With ### the id comes from that last part alone, so the window keeps its identity if the
        // title changes.
        const std::string title = fmt::format("About {}###about", window_title());
        ImGui::SetNextWindowSizeConstraints(ImVec2(420.0f, 0.0f), ImVec2(420.0f, height));
        // The pivot of one half puts the window's middle on the centre. This applies only as it
        // appears, so it can be moved afterwards.
        ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + width / 2, vp->WorkPos.y + height / 2), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        bool open = true;
        if (ImGui::Begin(title.c_str(), &open,
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings))
            show_about_contents(pal);
        ImGui::End();
        // Begin sets open to false when the close button is pressed; storing it here keeps the
        // window away from the next frame on.
        app.about_open = open;
    }
    return FrameNeeds{busy};
}

}  // namespace tembro
