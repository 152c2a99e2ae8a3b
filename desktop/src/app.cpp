/*
 * Keeps one view at a time in an App (home, a model or a capability page) and hands slow work to
 * worker threads through the Host. start_compute copies the page's form into a job under a new
 * serial. The worker's answer comes back through the app's channel, where drain_results takes it
 * out and apply_message keeps it if its serial is still the newest. Returned images become
 * textures, and a change of theme or scale sends the figures to a worker again. Nothing here locks
 * the App, so these functions have to run on one thread.
 */
#include "app.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "vo/thread.h"

namespace tembro {

Host threaded_host(Repaint repaint, std::function<TextureHandle(const RgbaImage&, std::string_view)> upload) {
    Host host;
    host.repaint = std::move(repaint);
    host.spawn = [](std::function<void()> body) { return vo::spawn_detached(std::move(body)); };
    host.upload = std::move(upload);
    return host;
}

void start_warm_up(const Host& host) {
    if (host.spawn) (void)host.spawn(warmup_thread_main);  // the first user builds what is still missing
}

CapabilityPage* capability_page(App& app) {
    Capability* view = std::get_if<Capability>(&app.view);
    return view ? &view->page : nullptr;
}
const CapabilityPage* capability_page(const App& app) {
    const Capability* view = std::get_if<Capability>(&app.view);
    return view ? &view->page : nullptr;
}

bool choose_dark(const std::optional<std::string>& theme, bool toolkit_dark) {
    if (theme == "dark") return true;
    if (theme == "light") return false;
    return toolkit_dark;
}

App make_app(const LaunchOptions& options, bool dark, const Host& host) {
    App app;
    app.dark = dark;
    if (options.ask) {
        app.ask_text = *options.ask;
        ask_in_words(app, host);
        return app;
    }
    if (options.open) {
        const std::string& open = *options.open;
        // Splits at the first slash: "m/k" gives model "m" and key "k", and later slashes stay in
        // the key. Without a slash, find returns npos, so substr takes the whole text as the model
        // and the key stays empty, which leads to the model's overview.
        const std::size_t slash = open.find('/');
        const std::string_view model = std::string_view(open).substr(0, slash);
        const std::string_view key = slash == std::string::npos ? std::string_view() : std::string_view(open).substr(slash + 1);
        if (model == kModelId) {
            if (!key.empty())
                open_capability(app, host, model, key, true);
            else
                app.view = Model{std::string(kModelId)};
        }
    }
    return app;
}

void open_capability(App& app, const Host& host, std::string_view model_id, std::string_view key, bool compute) {
    if (model_id != kModelId) return;
    std::optional<InputForm> form = prefill_form(key);
    if (!form) return;
    const ModelIndex* index = model_index_for(kModelId);
    CapabilityPage page;
    page.key = std::string(key);
    page.name = page_name(index, key);
    page.topic = page_topic(catalogue(), key);
    page.form = std::move(*form);
    page.model = find_model_entry(kModelId);
    page.cap_data = index ? index->find_cap(key) : nullptr;
    page.figures_dark = app.dark;
    // From here on the old page's contents are gone, so a pointer that capability_page gave before
    // this call must be fetched again.
    app.view = Capability{std::move(page)};
    app.reveal_in_list = CapRef{std::string(model_id), std::string(key)};
    app.reading_target.reset();
    app.scroll_to_top = true;
    if (!compute) return;
    // start_compute raises reveal_outcome, so the flag has to be lowered after this call; lowered
    // before it, the page would scroll down to its worked example.
    start_compute(app, host);
    // A newly opened page starts at the top, its worked example below.
    if (CapabilityPage* opened = capability_page(app)) opened->reveal_outcome = false;
}

void start_compute(App& app, const Host& host) {
    CapabilityPage* page = capability_page(app);
    if (!page) return;
    // Makes every answer still under way outdated: with 4 running and 5 started now, the answer
    // marked 4 is dropped when it arrives.
    ++app.request_serial;
    page->busy = true;
    page->reveal_outcome = true;
    ComputeJob job;
    job.sender = app.result_sender;
    job.form = page->form;
    // The user can go on typing while the worker runs. This copy, not the edited form, becomes
    // result_inputs when the answer is applied.
    page->sent = page->form;
    job.model = page->model;
    job.repaint = host.repaint;
    job.serial = app.request_serial;
    job.dark = app.dark;
    job.scale = app.figure_scale;
    // An empty spawn counts as a refused start. The lambda is mutable so that the job can be moved
    // out of it, and std::function needs a copyable target, so ComputeJob must stay copyable.
    const bool started = host.spawn && host.spawn([job = std::move(job)]() mutable { compute_thread_main(std::move(job)); });
    if (!started) {
        // Nothing will ever answer this serial: say so now instead of staying busy.
        page->busy = false;
        page->result = interrupted_view();
        page->result_inputs = page->sent;
        page->figures.clear();
        page->figures_dark = app.dark;
    }
}

namespace {

// Whether two forms of one page ask the same: every value and unit as typed,
// the quantity to find and the result asked for.
bool same_inputs(const InputForm& a, const InputForm& b) {
    // Compares the text, not the number: changing "1" to "1.0" already counts as another input.
    auto same_row = [](const InputRow& x, const InputRow& y) { return x.value == y.value && x.unit == y.unit; };
    return a.target == b.target && a.asked == b.asked &&
           std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(), same_row);
}

}  // namespace

bool result_from_earlier_inputs(const CapabilityPage& page) {
    return page.result && page.result_inputs && !same_inputs(*page.result_inputs, page.form);
}

bool take_outcome_reveal(CapabilityPage& page) {
    // The flag survives calls made while the page is busy or has no result, so this can be asked
    // on each frame until the outcome is there.
    if (!page.reveal_outcome || page.busy || !page.result) return false;
    page.reveal_outcome = false;
    return true;
}

std::vector<FigureTexture> upload_figure_textures(const Host& host, std::vector<FigureImage> figures) {
    std::vector<FigureTexture> out;
    out.reserve(figures.size());
    for (FigureImage& figure : figures) {
        FigureTexture entry;
        // If there is no upload function or it returns null, the image stays with the figure and
        // the entry's texture is null.
        if (figure.image && host.upload) {
            entry.texture = host.upload(*figure.image, fmt::format("fig-{}", figure.slug));
            // The texture holds the pixels from here on; a theme change draws again from the SVG.
            if (entry.texture) figure.image.reset();
        }
        entry.figure = std::move(figure);
        out.push_back(std::move(entry));
    }
    return out;
}

void apply_message(App& app, const Host& host, WorkerMessage message) {
    CapabilityPage* page = capability_page(app);
    if (!page) return;
    if (auto* computed = std::get_if<Computed>(&message)) {
        if (computed->serial != app.request_serial) return;
        page->busy = false;
        page->result = std::move(computed->view);
        page->result_inputs = page->sent;  // only the newest computation's result is applied
        page->figures = upload_figure_textures(host, std::move(computed->figures));
        page->figures_dark = computed->dark;
        page->figures_scale = computed->scale;
        page->figures_redrawing = false;
    } else if (auto* rerendered = std::get_if<Rerendered>(&message)) {
        // A redraw carries the serial of the result it belongs to. If a computation started
        // meanwhile, the old figures are dropped here and figures_redrawing stays set until that
        // computation's answer clears it.
        if (rerendered->serial != app.request_serial) return;
        page->figures = upload_figure_textures(host, std::move(rerendered->figures));
        page->figures_dark = rerendered->dark;
        page->figures_scale = rerendered->scale;
        // Must be cleared before the check below, which returns at once while a redraw is marked
        // as under way.
        page->figures_redrawing = false;
    } else {
        return;
    }
    // The theme or the size may have changed while these were drawn.
    redraw_figures_if_stale(app, host);
}

void drain_results(App& app, const Host& host) {
    while (std::optional<WorkerMessage> message = app.result_receiver->try_receive()) apply_message(app, host, std::move(*message));
}

void switch_theme(App& app, const Host& host) {
    app.dark = !app.dark;
    redraw_figures_if_stale(app, host);
}

namespace {

// Whether the page's images differ by a pixel or more in width from images
// drawn at the app's figure scale.
bool drawn_at_another_size(const App& app, const CapabilityPage& page) {
    // The first figure with a texture decides for the whole page, since all its figures share one
    // figures_scale. An image 800 wide drawn at scale 2 would be 800.4 wide at 2.001, which is
    // left alone, and 802 wide at 2.005, which is drawn again.
    for (const FigureTexture& entry : page.figures) {
        if (!entry.texture || !(page.figures_scale > 0)) continue;
        const double width = entry.texture->width;
        return std::fabs(width * app.figure_scale / page.figures_scale - width) >= 1.0;
    }
    return false;
}

}  // namespace

void redraw_figures_if_stale(App& app, const Host& host) {
    CapabilityPage* page = capability_page(app);
    if (!page || page->figures.empty() || page->figures_redrawing) return;
    if (page->figures_dark == app.dark && !drawn_at_another_size(app, *page)) return;
    RerenderJob job;
    job.sender = app.result_sender;
    // Copies the figures, because the page goes on showing its own until the redraw arrives. Those
    // with a texture have given up their pixels, so their copies carry none.
    for (const FigureTexture& entry : page->figures) job.figures.push_back(entry.figure);
    job.repaint = host.repaint;
    // The serial is not raised: a redraw shows the same result in another look and must not
    // outdate a computation under way.
    job.serial = app.request_serial;
    job.dark = app.dark;
    job.scale = app.figure_scale;
    // A refused start leaves the figures as they were drawn.
    page->figures_redrawing =
        host.spawn && host.spawn([job = std::move(job)]() mutable { rerender_thread_main(std::move(job)); });
}

void reset_form(InputForm& form) {
    for (InputRow& row : form.rows) {
        row.value = row.example_value;
        row.unit = row.example_unit;
        row.needed = false;  // the worked example is no question's
    }
    form.target = form.example_target;
    form.asked.reset();  // the worked example asks for no result of the question
}

void apply_page_actions(App& app, const Host& host, const PageActions& actions) {
    CapabilityPage* page = capability_page(app);
    if (page && actions.reset) reset_form(page->form);
    // Comes after the reset, so that the job copies the example values, and before the choice
    // below, which may replace the page that `page` points to.
    if (actions.compute || actions.reset) start_compute(app, host);
    if (actions.open_choice) open_with_reading(app, host, actions.open_choice->first, actions.open_choice->second);
    if (actions.figure_scale) {
        app.figure_scale = *actions.figure_scale;
        redraw_figures_if_stale(app, host);
    }
}

void go_home(App& app) {
    app.view = Home{};
    // The Home page starts at its top, as every page the user opens does.
    app.scroll_to_top = true;
}

void open_model_overview(App& app, std::string_view model_id) {
    app.view = Model{std::string(model_id)};
    app.scroll_to_top = true;
}

}  // namespace tembro
