#include "figures.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <tembro/embedded.h>

#include "compute.h"
#include "svgclean.h"
#include "vo/json.h"

namespace tembro {
namespace {

constexpr std::uint32_t kMaxPixels = 4096;

// The figure greys and the lighter ones that read on the dark background.
constexpr std::pair<std::string_view, std::string_view> kDarkGreys[] = {
    {"#85828f", "#b4b1bf"}, {"#7f7c8a", "#b9b6c4"}, {"#8a8794", "#a19eac"}};

constexpr std::string_view kFigureFaces[] = {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf",
                                             "fonts/DejaVuSansMono.ttf"};

// The generic families resolve to the embedded faces, and any family that is
// not there (the figures ask for system-ui first) falls back to DejaVu Sans.
constexpr std::string_view kFontRules = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="pattern">
    <edit name="family" mode="append_last" binding="weak"><string>DejaVu Sans</string></edit>
  </match>
</fontconfig>
)";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// One embedded face handed to fontconfig as a file that lives only in memory.
// The descriptor stays open for the whole run: the face is read from it
// whenever a text is shaped.
bool add_face_from_memory(FcConfig* config, std::string_view name) {
    const std::span<const std::byte> bytes = embedded(name);
    if (bytes.empty()) return false;
    const int fd = memfd_create(std::string(name.substr(name.rfind('/') + 1)).c_str(), MFD_CLOEXEC);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    release_embedded(name);  // fontconfig reads the copy from now on
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

// Pango and librsvg warn on standard error about documents they cannot draw
// well (a font of absurd size); such a figure simply draws as it can, and the
// program writes nothing unasked. Errors still reach the default writer.
GLogWriterOutput quiet_drawing_warnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))) {
        for (gsize i = 0; i < count; ++i) {
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") != 0 || fields[i].length >= 0) continue;
            const std::string_view domain(static_cast<const char*>(fields[i].value));
            if (domain == "Pango" || domain == "librsvg" || domain == "GdkPixbuf") return G_LOG_WRITER_HANDLED;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

// Width and height of the document in user units; none when it has no size.
std::optional<std::pair<double, double>> document_size(RsvgHandle* handle) {
    double width = 0.0;
    double height = 0.0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return std::pair{width, height};
    gboolean has_width = FALSE;
    RsvgLength w{};
    gboolean has_height = FALSE;
    RsvgLength h{};
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
    if (has_viewbox) return std::pair{viewbox.width, viewbox.height};
    return std::nullopt;
}

// Pixels for a side of the document: its size at the scale, rounded up, within the limits.
std::uint32_t raster_side(double units, double scale) {
    const double pixels = std::ceil(units * scale);
    if (!(pixels > 0.0)) return 1;
    if (pixels >= static_cast<double>(kMaxPixels)) return kMaxPixels;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(pixels));
}

// Cairo's premultiplied native-endian ARGB words turned, in place, into
// straight-alpha RGBA bytes: the image keeps the buffer cairo drew into.
void make_straight_rgba(std::vector<std::uint8_t>& pixels) {
    for (std::uint8_t* out = pixels.data(); out != pixels.data() + pixels.size(); out += 4) {
        std::uint32_t argb = 0;
        std::memcpy(&argb, out, 4);
        const std::uint32_t a = argb >> 24;
        const std::uint32_t rgb[3] = {(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff};
        if (a == 0) {
            std::fill(out, out + 4, 0);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t straight = a == 255 ? rgb[c] : (rgb[c] * 255 + a / 2) / a;
            out[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(straight, 255));
        }
        out[3] = static_cast<std::uint8_t>(a);
    }
}

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
void unref_handle(RsvgHandle* handle) { g_object_unref(handle); }
using HandlePtr = std::unique_ptr<RsvgHandle, Freer<RsvgHandle, unref_handle>>;

std::string string_member(const vo::Json& record, std::string_view name) {
    const vo::Json* member = record.find(name);
    return member && member->is_string() ? member->as_string() : std::string();
}

// The fonts for every SVG text, from memory, made current once per process.
struct SvgRenderOptions {
    FcConfig* fonts = nullptr;
};

const SvgRenderOptions& svg_render_options() {
    static const SvgRenderOptions options = [] {
        SvgRenderOptions built;
        g_log_set_writer_func(quiet_drawing_warnings, nullptr, nullptr);
        built.fonts = FcConfigCreate();
        FcConfigParseAndLoadFromMemory(built.fonts, reinterpret_cast<const FcChar8*>(kFontRules.data()), FcTrue);
        for (const std::string_view face : kFigureFaces) add_face_from_memory(built.fonts, face);
        FcConfigSetCurrent(built.fonts);
        return built;
    }();
    return options;
}

}  // namespace

std::shared_ptr<const RgbaImage> rasterise_figure(std::string_view svg, bool dark, double scale) {
    if (svg.empty()) return nullptr;
    std::string text = clean_svg_coordinates(svg);
    if (dark)
        for (const auto& [light, lighter] : kDarkGreys) text = replace_all(std::move(text), light, lighter);

    svg_render_options();
    GError* error = nullptr;
    HandlePtr handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error));
    if (error) g_error_free(error);
    if (!handle) return nullptr;
    const std::optional<std::pair<double, double>> size = document_size(handle.get());
    if (!size) return nullptr;
    const std::uint32_t width = raster_side(size->first, scale);
    const std::uint32_t height = raster_side(size->second, scale);

    // Cairo draws straight into the image's own buffer, cleared once.
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
    if (stride != static_cast<int>(width * 4)) return nullptr;
    image->pixels.resize(std::size_t{width} * height * 4);
    SurfacePtr surface(cairo_image_surface_create_for_data(image->pixels.data(), CAIRO_FORMAT_ARGB32,
                                                           static_cast<int>(width), static_cast<int>(height), stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    CairoPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;  // a scale of 0 or not finite
    const RsvgRectangle viewport{0.0, 0.0, size->first, size->second};
    error = nullptr;
    const gboolean drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
    if (error) g_error_free(error);
    if (!drawn || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    cr.reset();
    surface.reset();
    make_straight_rgba(image->pixels);
    return image;
}

std::vector<FigureImage> figures_from_records(std::string_view records_text, bool dark, double scale) {
    const auto records = vo::parse_json(records_text);
    if (!records || !records->is_array()) return {};
    std::vector<FigureImage> figures;
    for (const vo::Json& record : records->as_array()) {
        FigureImage figure;
        figure.slug = string_member(record, "slug");
        figure.title = string_member(record, "title");
        figure.caption = string_member(record, "caption");
        figure.svg = string_member(record, "svg");
        figure.image = rasterise_figure(figure.svg, dark, scale);
        figures.push_back(std::move(figure));
    }
    return figures;
}

std::vector<FigureImage> request_figures(const ModelEntry& entry, std::string_view request_text, bool dark,
                                         double scale) {
    return figures_from_records(figures_json(entry.engine(), request_text), dark, scale);
}

namespace {

// This thread's last solve, when it is the computation of that fingerprint.
std::optional<CachedSolve> cached_solve(const std::string& fingerprint) {
    const std::optional<LastSolved>& last = last_solved();
    if (last && last->fingerprint == fingerprint) return CachedSolve{vo::response_clone(last->response), last->work};
    return std::nullopt;
}

}  // namespace

std::optional<FigurePlanRequest> read_figure_request(std::string_view request_text) {
    std::optional<vo::FigureRequest> request = vo::read_figure_request(request_text);
    if (!request) return std::nullopt;
    FigurePlanRequest plan;
    plan.key = std::move(request->key);
    plan.inputs = std::move(request->inputs);
    plan.ms = request->ms;
    plan.target = std::move(request->target);
    plan.budget = request->budget;
    plan.cached = cached_solve(request->fingerprint);
    return plan;
}

std::string figures_json(const vo::Engine& engine, std::string_view request_text) {
    return vo::figures_json(engine, request_text, cached_solve);
}

}  // namespace tembro
