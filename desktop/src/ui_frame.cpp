// One frame of the window: results from workers, the window-wide keys, the
// top bar, the side panel with the model overview, and the About window.
#include <algorithm>
#include <string>

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "cli.h"
#include "ui.h"
#include "ui_page.h"
#include "ui_widgets.h"

namespace tembro {
namespace {

using ui::Face;

void handle_shortcuts(App& app, const Host& host) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl && ImGui::IsKeyPressed(SDL_SCANCODE_K, false)) app.focus_search = true;
    const bool any_focused = ImGui::IsAnyItemActive();
    if (!ui::enter_pressed()) return;
    if (io.KeyCtrl)
        start_compute(app, host);
    else if (capability_page(app) && !any_focused)
        start_compute(app, host);
}

void show_about_and_theme_buttons(App& app, const Host& host) {
    const char* theme_text = app.dark ? "\u2600 Light" : "\u263e Dark";
    ImGui::PushFont(ui::font(Face::Sans, ui::kButton));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float about_w = ImGui::CalcTextSize("About").x + 2 * style.FramePadding.x;
    const float theme_w = ImGui::CalcTextSize(theme_text).x + 2 * style.FramePadding.x;
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine(right - about_w - style.ItemSpacing.x - theme_w);
    if (ImGui::Button(theme_text)) {
        switch_theme(app, host);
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
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 2.0f));
    if (ImGui::Button("TEMBRO")) go_home(app);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    ui::tooltip("Home");

    ImGui::SameLine(0.0f, 10.0f);
    const float w = std::max(ImGui::GetContentRegionAvail().x - 190.0f, 160.0f);
    ImGui::SetNextItemWidth(w - 70.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 5.0f));
    ImGui::InputTextWithHint("##ask", "Ask in words, e.g. A 3 kg object moves at 4 m/s. What is its kinetic energy?",
                             &app.ask_text);
    ImGui::PopStyleVar();
    ImGui::SameLine();
    const bool has_question = !trim_white_space(app.ask_text).empty();
    ImGui::BeginDisabled(!has_question);
    ImGui::Button("Ask");  // reading questions in words comes with the question reader
    ImGui::EndDisabled();
    show_about_and_theme_buttons(app, host);
}

void show_topic_capabilities(const IndexTopic& topic, std::string_view model_id,
                             const std::optional<CapRef>& current, const std::optional<CapRef>& reveal,
                             std::optional<CapRef>& open_request) {
    ImGui::PushFont(ui::font(Face::Sans, 13.5f));
    for (const CatalogueRow& row : topic.caps) {
        const bool selected = current && current->first == model_id && current->second == row.key;
        ImGui::PushID(row.key.c_str());
        if (ImGui::Selectable(row.name.c_str(), selected)) open_request = CapRef{std::string(model_id), row.key};
        if (selected && reveal) ImGui::SetScrollHereY(0.5f);
        ImGui::PopID();
    }
    ImGui::PopFont();
}

void show_model_entry(App& app, const Host& host, const Palette& pal) {
    const std::optional<CapRef> reveal = std::exchange(app.reveal_in_list, std::nullopt);
    std::optional<CapRef> current;
    if (const CapabilityPage* page = capability_page(app)) current = CapRef{std::string(kModelId), page->key};
    std::optional<CapRef> open_request;
    std::optional<std::string> view_request;

    const Catalogue& cat = catalogue();
    std::vector<std::string_view> fields;
    for (const IndexModel& m : cat)
        if (std::find(fields.begin(), fields.end(), m.field) == fields.end()) fields.push_back(m.field);
    for (std::string_view field : fields) {
        for (const IndexModel& m : cat) {
            if (m.field != field || m.id != kModelId) continue;
            if (ui::link(overview_link_text(m), "overview", Face::Sans, ui::kSmall, ui::colour(pal.accent)))
                view_request = m.id;
            for (const IndexTopic& topic : m.topics) {
                const bool holds_reveal =
                    reveal && reveal->first == m.id &&
                    std::any_of(topic.caps.begin(), topic.caps.end(),
                                [&](const CatalogueRow& r) { return r.key == reveal->second; });
                if (holds_reveal) ImGui::SetNextItemOpen(true);
                ImGui::PushFont(ui::font(Face::Sans, 13.5f));
                ImGui::PushStyleColor(ImGuiCol_Text, ui::colour(pal.weak));
                const std::string header = fmt::format("{}##{}/{}", topic.name, m.id, topic.name);
                const bool open = ImGui::TreeNodeEx(header.c_str(), ImGuiTreeNodeFlags_SpanAvailWidth);
                ImGui::PopStyleColor();
                ImGui::PopFont();
                if (open) {
                    show_topic_capabilities(topic, m.id, current, reveal, open_request);
                    ImGui::TreePop();
                }
            }
        }
    }
    if (open_request) {
        open_capability(app, host, open_request->first, open_request->second, true);
        app.reveal_in_list.reset();
    }
    if (view_request) show_model_overview(app, *view_request);
}

void show_search_box(App& app, const Host& host, const Palette& pal) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 5.0f));
    if (app.focus_search) {
        ImGui::SetKeyboardFocusHere();
        app.focus_search = false;
    }
    // Typing is kept; ranking the capabilities comes with the question reader's search.
    ImGui::InputTextWithHint("##search", "Search this model  (Ctrl+K)", &app.search_query);
    ImGui::PopStyleVar();
    ui::space(6.0f);
    ImGui::BeginChild("side-list", ImVec2(0, 0), false);
    show_model_entry(app, host, pal);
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
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::colour(fill));
    ImGui::PushStyleColor(ImGuiCol_Border, ui::colour(pal.border));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    const bool shown = ImGui::Begin(id, nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoSavedSettings | extra);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return shown;
}

}  // namespace

FrameNeeds frame_update(App& app, const Host& host) {
    ui::reset_frames_unsettled();
    drain_results(app, host);
    const Palette pal = palette_for(app.dark);
    handle_shortcuts(app, host);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = vp->WorkSize.x;
    const float height = vp->WorkSize.y;

    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, height));
    begin_panel("top-bar", pal.panel, pal, ImVec2(14.0f, 9.0f),
                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar);
    show_top_bar(app, host, pal);
    const float top = ImGui::GetWindowHeight();
    ImGui::End();

    const float side_max = std::max(1.0f, std::min(560.0f, width - 1.0f));
    const float side_min = std::min(250.0f, side_max);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x, vp->WorkPos.y + top));
    ImGui::SetNextWindowSize(ImVec2(330.0f, height - top), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(side_min, height - top), ImVec2(side_max, height - top));
    begin_panel("side-panel", pal.panel, pal, ImVec2(12.0f, 12.0f), ImGuiWindowFlags_NoScrollbar);
    show_search_box(app, host, pal);
    const float side = ImGui::GetWindowWidth();
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + side, vp->WorkPos.y + top));
    ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, width - side), std::max(1.0f, height - top)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    begin_panel("central-panel", pal.page, pal, ImVec2(20.0f, 14.0f), ImGuiWindowFlags_NoResize);
    ImGui::PopStyleVar();
    const bool busy = show_central_area(app, host, pal);
    ImGui::End();

    if (app.about_open) {
        const std::string title = fmt::format("About {}###about", window_title());
        ImGui::SetNextWindowSizeConstraints(ImVec2(420.0f, 0.0f), ImVec2(420.0f, height));
        ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + width / 2, vp->WorkPos.y + height / 2), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        bool open = true;
        if (ImGui::Begin(title.c_str(), &open,
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings))
            show_about_contents(pal);
        ImGui::End();
        app.about_open = open;
    }
    return FrameNeeds{busy, ui::frames_unsettled()};
}

}  // namespace tembro
