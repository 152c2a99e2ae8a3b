#pragma once
// The application's state and every decision about it that is not drawing:
// opening pages, starting computations, applying what workers send back,
// switching the theme. The window reaches threads and textures only through
// a Host, so all of this runs in tests without a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ask.h"
#include "cli.h"
#include "compute.h"
#include "data.h"
#include "figures.h"
#include "layout.h"
#include "worker.h"

namespace tembro {

// A texture held by the toolkit; freed when the last handle is dropped.
struct UiTexture {
    std::uintptr_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
using TextureHandle = std::shared_ptr<const UiTexture>;

// What the application asks of the window it lives in.
struct Host {
    Repaint repaint;                                   // a frame soon; from any thread
    std::function<bool(std::function<void()>)> spawn;  // a detached 64 MiB worker; false when none started
    std::function<TextureHandle(const RgbaImage&, std::string_view name)> upload;
};

// A Host whose workers are real threads; repaint and upload as given.
Host threaded_host(Repaint repaint, std::function<TextureHandle(const RgbaImage&, std::string_view)> upload);

struct FigureTexture {
    TextureHandle texture;  // null when the figure has no image
    FigureImage figure;
};

struct CapabilityPage {
    std::string key;
    std::string name;
    std::string topic;
    InputForm form;
    std::vector<FigureTexture> figures;
    std::optional<ResultView> result;
    InputForm sent;  // the form of the newest computation started
    std::optional<InputForm> result_inputs;  // the form the shown result was computed from
    const ModelEntry* model = nullptr;
    const CapData* cap_data = nullptr;
    double figures_scale = kWindowFigureScale;  // pixels per unit of a figure's own
    bool figures_dark = false;
    bool figures_redrawing = false;  // a re-render worker is on its way
    bool busy = false;
    bool reveal_outcome = false;  // the next result is scrolled into view once it is shown
    bool takes_no_question_value = false;  // opened as another reading that took none of the question's values
    std::optional<QuestionReading> own_reading;  // the question read as this capability, when picked as another reading
};

// What the central area shows. The engine's record of a capability is
// vo::Capability, always written with its namespace here; a bare Capability
// is the view of an open page.
struct Home {};
struct Model {
    std::string id;
};
struct Capability {
    CapabilityPage page;
};
using AppView = std::variant<Home, Model, Capability>;

// A capability of a model: (model id, key).
using CapRef = std::pair<std::string, std::string>;

// What the cards of a capability page asked for in one frame.
struct PageActions {
    bool compute = false;
    bool reset = false;
    std::optional<CapRef> open_choice;  // another reading of the question
    std::optional<double> figure_scale;  // the scale that draws the figures at the size shown
};

struct App {
    AppView view = Home{};
    ResultSender result_sender = std::make_shared<ResultChannel>();  // cloned into jobs
    ResultReceiver result_receiver = result_sender;  // drained each frame
    std::string search_query;
    std::string ask_text;
    std::optional<QuestionReading> ask_reading;
    std::optional<QuestionFailure> ask_failure;
    std::optional<std::string> focus_input;
    std::optional<CapRef> reading_target;
    std::optional<CapRef> reveal_in_list;
    FormKeyboard form_keys;  // Tab and Space or Enter in the capability page's form
    std::size_t hit_cursor = 0;
    std::uint64_t request_serial = 0;
    double figure_scale = kWindowFigureScale;  // figures are drawn at the size they were last shown
    bool dark = true;
    bool focus_search = false;
    bool about_open = false;
    bool scroll_to_top = false;
    // A question was just not read: its card, at the top of the column, is
    // brought into view however far down the page was.
    bool reveal_not_read = false;
    // The keyboard went to the form under a question card: until the user
    // acts, nothing scrolls the card's top out of view.
    bool hold_question_card = false;
};

CapabilityPage* capability_page(App& app);
const CapabilityPage* capability_page(const App& app);

// "dark" and "light" decide; anything else keeps the toolkit's style.
bool choose_dark(const std::optional<std::string>& theme, bool toolkit_dark);

// The state after start-up: the theme chosen already and "--ask" (which wins)
// or "--open" acted on. The window starts the warm-up before it opens.
App make_app(const LaunchOptions& options, bool dark, const Host& host);

// Builds the model and the search index on a worker; a refused start is no matter.
void start_warm_up(const Host& host);

// The one way to open a page; an unknown model or key changes nothing.
void open_capability(App& app, const Host& host, std::string_view model_id, std::string_view key, bool compute);

// A worker for the open page's form under a new serial. When no thread can
// be started the page does not stay busy: it shows the interrupted result.
// Its outcome is brought into view when it arrives, unless the computation
// is the one that opening a page starts.
void start_compute(App& app, const Host& host);

// Whether the page shows a result of other inputs than its form holds now:
// a value, a unit or the quantity to find was edited after it was computed.
bool result_from_earlier_inputs(const CapabilityPage& page);

// True once when the page shows the result of a computation whose outcome
// is to be brought into view; the page may be scrolled away after that.
bool take_outcome_reveal(CapabilityPage& page);

// Every waiting message applied or dropped, in arrival order.
void drain_results(App& app, const Host& host);
void apply_message(App& app, const Host& host, WorkerMessage message);

std::vector<FigureTexture> upload_figure_textures(const Host& host, std::vector<FigureImage> figures);

// Flips the theme and, when the open page shows figures of the other
// theme, starts one worker to draw them again.
void switch_theme(App& app, const Host& host);

// When the open page's figures are not in the app's theme or not drawn at
// its figure scale (by a pixel or more), and no redraw is on its way,
// starts one worker to draw them again.
void redraw_figures_if_stale(App& app, const Host& host);

// The form back to its worked example.
void reset_form(InputForm& form);

// After the page's last card: the reset, then one computation for a compute
// or a reset, then the other reading of the question that was picked.
void apply_page_actions(App& app, const Host& host, const PageActions& actions);

void go_home(App& app);
// The overview page of a model, at its top.
void open_model_overview(App& app, std::string_view model_id);

}  // namespace tembro
