// Drawing figures: raster size, colours, themes, fonts from memory, and the
// figure request with its records.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "compute.h"
#include "data.h"
#include "figures.h"
#include "figures_support.h"
#include "vo/json.h"

namespace tembro {
namespace {

using Pixel = std::array<int, 4>;

// Pixels lie row by row, four bytes each in the order red, green, blue, alpha. In a 20 pixel wide
// image, (10, 5) starts at byte (5 * 20 + 10) * 4 = 440. Nothing checks the range, so x must be
// below the width and y below the height; tests first make sure that an image exists.
Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    // Widening y first makes the whole product a std::size_t, so it cannot wrap in 32 bits.
    const std::size_t i = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

// The first argument takes any attributes of the root element, such as a viewBox in place of a
// width and height. Neither argument is escaped, which lets tests pass markup, broken numbers or
// invalid bytes through unchanged.
std::string svg(std::string_view size, std::string_view body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + std::string(size) + ">" + std::string(body) + "</svg>";
}

// A 20 x 10 document with one rect filling its middle columns 5 to 15.
std::string rect_svg(std::string_view fill, std::string_view extra = "") {
    // The rect's edges fall on whole pixels at scales 1 and 2, so its pixels can be compared
    // exactly, without blended edges. Further attributes, such as an opacity, go in through the
    // last argument.
    return svg(R"(width="20" height="10")",
               "<rect x=\"5\" y=\"0\" width=\"10\" height=\"10\" fill=\"" + std::string(fill) + "\" " +
                   std::string(extra) + "/>");
}

TEST(Rasterise, RectInItsColourOnTransparent) {
    const auto image = rasterise_figure(rect_svg("#ff0000"), false, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 20u);
    EXPECT_EQ(image->height, 10u);
    ASSERT_EQ(image->pixels.size(), 20u * 10u * 4u);
    EXPECT_EQ(at(*image, 10, 5), (Pixel{255, 0, 0, 255}));
    // One probe on each side of the rect: columns 0 to 4 and 15 to 19 are not painted and must
    // read as zero in all four channels, colour included.
    EXPECT_EQ(at(*image, 1, 5), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(*image, 18, 0), (Pixel{0, 0, 0, 0}));
}

TEST(Rasterise, ScaleMultipliesThePixels) {
    const auto image = rasterise_figure(rect_svg("#0000ff"), false, 2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40u);
    EXPECT_EQ(image->height, 20u);
    // At scale 2 the rect covers columns 10 to 29 and rows 0 to 19. Columns 11 and 29 are
    // therefore inside it, while 9 and 31 are just outside.
    EXPECT_EQ(at(*image, 11, 19), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(*image, 29, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(*image, 9, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(*image, 31, 10), (Pixel{0, 0, 0, 0}));
}

TEST(Rasterise, StraightAlpha) {
    const auto image = rasterise_figure(rect_svg("#ff8000", R"(fill-opacity="0.5")"), false, 1.0);
    ASSERT_TRUE(image);
    // Straight alpha keeps the colour apart from the opacity: red stays 255 and green 0x80 = 128
    // although the alpha is about 128. Premultiplied pixels would give about 128 and 64 instead.
    // The tolerance of 1 covers rounding, as half of 255 is 127.5.
    const Pixel p = at(*image, 10, 5);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[2], 0);
    EXPECT_NEAR(p[3], 128, 1);
}

// Root attributes and a scale, with the pixel size they must give.
struct SizeCase {
    const char* size;
    double scale;
    std::uint32_t width;
    std::uint32_t height;
};

TEST(Rasterise, PixelSizeWithinLimits) {
    const SizeCase cases[] = {
        {R"(width="520" height="340")", 2.0, 1040, 680},
        {R"(width="520" height="340")", 1.0, 520, 340},
        {R"(width="5000" height="10")", 1.0, 4096, 10},
        {R"(width="10" height="3000")", 2.0, 20, 4096},
        {R"(width="10.2" height="0.3")", 1.0, 11, 1},
        {R"(width="0.001" height="0.001")", 1.0, 1, 1},
        {R"(width="1e300" height="1e300")", 1.0, 4096, 4096},
        {R"(viewBox="0 0 30 12")", 1.0, 30, 12},
        {R"(width="520" height="340")", 0.5, 260, 170},
    };
    for (const SizeCase& c : cases) {
        const auto image = rasterise_figure(svg(c.size, R"(<rect width="1" height="1"/>)"), false, c.scale);
        ASSERT_TRUE(image) << c.size;
        EXPECT_EQ(image->width, c.width) << c.size;
        EXPECT_EQ(image->height, c.height) << c.size;
        // Four bytes for each pixel and no padding between rows, which is what the index
        // arithmetic in at() depends on.
        EXPECT_EQ(image->pixels.size(), std::size_t{c.width} * c.height * 4) << c.size;
    }
}

// A fill colour with the opaque pixel expected of it in each theme.
struct GreyCase {
    const char* grey;
    Pixel light;
    Pixel dark;
};

TEST(Rasterise, DarkThemeLightensTheFigureGreys) {
    // The dark theme maps particular greys and does not brighten evenly: #7f7c8a is darker than
    // #85828f in the light theme but comes out lighter in the dark one. The last case, #123456, is
    // no figure grey and must stay the same in both themes.
    const GreyCase cases[] = {
        {"#85828f", {0x85, 0x82, 0x8f, 255}, {0xb4, 0xb1, 0xbf, 255}},
        {"#7f7c8a", {0x7f, 0x7c, 0x8a, 255}, {0xb9, 0xb6, 0xc4, 255}},
        {"#8a8794", {0x8a, 0x87, 0x94, 255}, {0xa1, 0x9e, 0xac, 255}},
        {"#123456", {0x12, 0x34, 0x56, 255}, {0x12, 0x34, 0x56, 255}},
    };
    for (const GreyCase& c : cases) {
        // Once as an attribute, once through the style sheet.
        const std::string by_attribute = rect_svg(c.grey);
        // The same rect filled through a class, so that a recolouring which reached only fill
        // attributes would fail here.
        const std::string by_style =
            svg(R"(width="20" height="10")", "<style>.g{fill:" + std::string(c.grey) +
                                                 "}</style><rect class=\"g\" x=\"5\" width=\"10\" height=\"10\"/>");
        for (const std::string& text : {by_attribute, by_style}) {
            const auto light = rasterise_figure(text, false, 1.0);
            const auto dark = rasterise_figure(text, true, 1.0);
            ASSERT_TRUE(light && dark) << text;
            EXPECT_EQ(at(*light, 10, 5), c.light) << text;
            EXPECT_EQ(at(*dark, 10, 5), c.dark) << text;
        }
    }
}

// Every pixel of a text drawn in a family, for comparing faces.
std::vector<std::uint8_t> text_pixels(std::string_view attributes, std::string_view words = "Figure 42 Wg") {
    const auto image = rasterise_figure(svg(R"(width="200" height="40")",
                                            "<text x=\"4\" y=\"30\" font-size=\"24\" " + std::string(attributes) +
                                                ">" + std::string(words) + "</text>"),
                                        false, 1.0);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void. A failed drawing yields an empty vector, which has_ink reports as blank.
    EXPECT_TRUE(image);
    return image ? image->pixels : std::vector<std::uint8_t>{};
}

bool has_ink(const std::vector<std::uint8_t>& pixels) {
    // Looks only at the alpha bytes, at offsets 3, 7, 11 and so on. Black text has zero in its
    // colour channels, so only the alpha tells it from an empty background.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] != 0) return true;
    return false;
}

TEST(Rasterise, TextTakesTheEmbeddedFaces) {
    const auto sans = text_pixels(R"(font-family="DejaVu Sans")");
    const auto mono = text_pixels(R"(font-family="DejaVu Sans Mono")");
    const auto bold = text_pixels(R"(font-family="DejaVu Sans" font-weight="bold")");
    // Must come before the comparisons: if no text were drawn at all, the blank images would be
    // equal and the fallback checks below would prove nothing.
    ASSERT_TRUE(has_ink(sans));
    // The three faces have to differ from one another in pixels, or the equalities below could not
    // tell which face was taken.
    EXPECT_NE(sans, mono);
    EXPECT_NE(sans, bold);
    // Generic family lists, serif and a missing font-family all fall back to the sans face;
    // monospace takes the mono face, and the bold weight still applies after a fallback.
    EXPECT_EQ(text_pixels(R"(font-family="system-ui, sans-serif")"), sans);
    EXPECT_EQ(text_pixels(R"(font-family="serif")"), sans);
    EXPECT_EQ(text_pixels(""), sans);
    EXPECT_EQ(text_pixels(R"(font-family="monospace")"), mono);
    EXPECT_EQ(text_pixels(R"(font-family="system-ui, sans-serif" font-weight="bold")"), bold);
}

TEST(Rasterise, NoFontOfTheSystemIsKnown) {
    // The image is dropped; the drawing only makes sure that the rasteriser has been used before
    // the font configuration is read, whichever tests ran earlier.
    rasterise_figure(rect_svg("#000000"), false, 1.0);
    FcConfig* config = FcConfigGetCurrent();
    FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
    // A missing set and an empty set both mean that no system font is loaded.
    EXPECT_TRUE(system == nullptr || system->nfont == 0);
    FcFontSet* app = FcConfigGetFonts(config, FcSetApplication);
    ASSERT_NE(app, nullptr);
    // Three fonts, as many as the faces told apart in the test above: sans, sans bold and mono.
    // Embedding another face means changing this number.
    EXPECT_EQ(app->nfont, 3);
}

TEST(Rasterise, UnusableDocumentsGiveNoImage) {
    // Empty text, text that is not XML, an unclosed root, mismatched tags, a root with neither
    // size nor viewBox, and bytes that are not valid UTF-8. Each must give a null image.
    const char* texts[] = {
        "",
        "not xml at all",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect></svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\"/></svg>",
        "\xff\xfe<svg/>",
    };
    for (const char* text : texts) EXPECT_FALSE(rasterise_figure(text, false, 2.0)) << text;
}

// Documents no figure would hold: each is drawn or refused, quickly, never a crash.
TEST(Rasterise, AbsurdDocumentsEndQuickly) {
    // Extreme or invalid sizes, coordinates, strokes, fonts, transforms and text bytes. The
    // document with scale(1e308) needs the raw string delimiter x, because its text contains a
    // closing bracket followed by a quote, which would end a plain raw string.
    const std::string texts[] = {
        svg(R"(width="1e400" height="-5")", ""),
        svg(R"(width="-10" height="-10")", R"(<rect width="5" height="5"/>)"),
        svg(R"(width="nan" height="inf")", ""),
        svg(R"(width="520" height="340")", R"(<path d="M-1e308,-1e308 L1e308,1e308 L0,1e308" stroke="red"/>)"),
        svg(R"(width="520" height="340")", R"(<path d="M0,0 C1e308,1e308 -1e308,5 9e307,1" stroke="red"/>)"),
        svg(R"(width="520" height="340")", R"(<circle cx="10" cy="10" r="1e300" stroke-width="1e308" stroke="red"/>)"),
        svg(R"(width="520" height="340")", R"(<line x1="0" y1="0" x2="500" y2="300" stroke-width="1e308" stroke="red" stroke-dasharray="1e-300"/>)"),
        svg(R"(width="520" height="340")", R"(<text x="1e308" y="-1e308" font-size="1e308">huge</text>)"),
        svg(R"(width="520" height="340")", R"(<text x="10" y="20" font-size="100000">W</text>)"),
        svg(R"(width="520" height="340" viewBox="0 0 1e-300 1e-300")", R"(<rect width="1" height="1"/>)"),
        svg(R"(width="520" height="340" viewBox="0 0 0 0")", R"(<rect width="1" height="1"/>)"),
        svg(R"(width="520" height="340")", R"x(<g transform="scale(1e308)"><rect width="1e308" height="1"/></g>)x"),
        svg(R"(width="520" height="340")", "<text x=\"1\" y=\"9\">\xff\xfe\xc3\x28 \xed\xa0\x80</text>"),
        svg(R"(width="520" height="340")", R"(<image href="file:///etc/hostname" width="10" height="10"/>)"),
    };
    for (const std::string& text : texts) {
        const auto start = std::chrono::steady_clock::now();
        // Zero, negative and huge scales are tried on each document too, so the limits on the
        // image size must also hold when the scale itself makes no sense.
        for (const double scale : {1.0, 2.0, 0.0, -1.0, 1e300}) {
            const auto image = rasterise_figure(text, true, scale);
            // No image is an accepted result here; an image that is returned must keep to the size
            // limits and have a buffer that matches.
            if (image) {
                EXPECT_GE(image->width, 1u);
                EXPECT_LE(image->width, 4096u);
                EXPECT_GE(image->height, 1u);
                EXPECT_LE(image->height, 4096u);
                EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
            }
        }
        // The ten seconds cover all five scales of one document together.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << text;
    }
}

TEST(Rasterise, SameImageOnTwoThreadsAtOnce) {
    const std::string text = svg(R"(width="200" height="40")",
                                 R"(<text x="4" y="30" font-family="system-ui, sans-serif">Drawn twice</text>)");
    // Each thread writes only its own pointer, and both are read after the joins, so the test
    // itself needs no lock.
    std::shared_ptr<const RgbaImage> a;
    std::shared_ptr<const RgbaImage> b;
    std::thread one([&] { a = rasterise_figure(text, false, 2.0); });
    std::thread two([&] { b = rasterise_figure(text, false, 2.0); });
    one.join();
    two.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, b->pixels);
    // Without this, two equally blank images would pass as the same.
    EXPECT_TRUE(has_ink(a->pixels));
}

// ---------------------------------------------------------------- records

TEST(FigureRecords, ReadBackAndDrawn) {
    // One figure that can be drawn, one with an empty document and one with a broken document. The
    // last two must keep their place and their texts and only lack an image.
    const std::vector<Figure> planned = {
        {"sweep", "Gain \"sweep\"", "Gain over frequency.", rect_svg("#85828f")},
        {"bars", "Bars", "", ""},
        {"broken", "Broken", "No document.", "<svg"},
    };
    const std::string text = figure_records_json(planned);
    // Fixes the order of the members, with the svg straight after the title, and the escaping of
    // quotes inside a title.
    EXPECT_TRUE(text.starts_with(R"([{"slug":"sweep","title":"Gain \"sweep\"","svg":)")) << text;
    // Blanks and line ends after the array are allowed; the next test shows that other trailing
    // text is not.
    const std::vector<FigureImage> figures = figures_from_records(text + " \t\r\n", true, 1.0);
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[0].slug, "sweep");
    EXPECT_EQ(figures[0].title, "Gain \"sweep\"");
    EXPECT_EQ(figures[0].caption, "Gain over frequency.");
    EXPECT_EQ(figures[0].svg, planned[0].svg);  // kept as written, not as drawn
    ASSERT_TRUE(figures[0].image);
    // The dark theme was asked for, so the image holds the lightened grey while the stored svg
    // still says #85828f.
    EXPECT_EQ(at(*figures[0].image, 10, 5), (Pixel{0xb4, 0xb1, 0xbf, 255}));
    EXPECT_EQ(figures[1].slug, "bars");
    EXPECT_FALSE(figures[1].image);
    EXPECT_EQ(figures[2].caption, "No document.");
    EXPECT_FALSE(figures[2].image);
}

TEST(FigureRecords, WhatDoesNotReadGivesNoFigures) {
    // One array must be the whole text. Anything after it, as in "[{}] x" or "[] []", discards
    // even the records that were readable.
    for (const char* text : {"", "{}", "[{}] x", "[", "null", "\"[]\"", "[] []"})
        EXPECT_TRUE(figures_from_records(text, false, 1.0).empty()) << text;
}

TEST(FigureRecords, MembersThatAreNotTextAreEmpty) {
    const auto figures = figures_from_records(R"([7, {"slug": 3, "title": null, "caption": ["x"], "svg": {}}])", false, 1.0);
    // The number 7 counts as a record as well: an element that is not an object gives a figure
    // with empty members instead of being skipped.
    ASSERT_EQ(figures.size(), 2u);
    for (const FigureImage& f : figures) {
        EXPECT_EQ(f.slug, "");
        EXPECT_EQ(f.title, "");
        EXPECT_EQ(f.caption, "");
        EXPECT_EQ(f.svg, "");
        EXPECT_FALSE(f.image);
    }
}

// ---------------------------------------------------------------- request

std::string request_with_inputs(int count, std::string_view extra = "") {
    // Inputs are named v0, v1 and so on, each with its own number as text: a count of 2 gives
    // "v0":"0","v1":"1". The extra text lands after the target member, so it must begin with a
    // comma.
    std::string text = R"({"key":"bode_point","inputs":{)";
    for (int i = 0; i < count; ++i) text += (i ? ",\"v" : "\"v") + std::to_string(i) + "\":\"" + std::to_string(i) + "\"";
    return text + R"(},"target":null)" + std::string(extra) + "}";
}

TEST(FigureRequest, AtMost64InputsInOrder) {
    // Inputs may come as an object or as a list of name and value pairs; both forms are cut off in
    // the same way.
    for (const bool as_list : {false, true}) {
        std::string text = request_with_inputs(70);
        if (as_list) {
            text = R"({"key":"k","inputs":[)";
            for (int i = 0; i < 70; ++i) text += (i ? ",[\"v" : "[\"v") + std::to_string(i) + "\",1]";
            text += "]}";
        }
        const auto plan = read_figure_request(text);
        ASSERT_TRUE(plan);
        // Of 70 inputs the first 64 are kept, v0 to v63, and the request is still accepted.
        ASSERT_EQ(plan->inputs.size(), 64u);
        EXPECT_EQ(plan->inputs.front().name, "v0");
        EXPECT_EQ(plan->inputs.back().name, "v63");
    }
    EXPECT_EQ(read_figure_request(request_with_inputs(3))->inputs.size(), 3u);
}

TEST(FigureRequest, KeyTargetAndBudgets) {
    struct Case {
        const char* extra;
        std::optional<std::uint64_t> budget;
        std::optional<double> ms;
    };
    // An unusable budget or ms counts as not given and does not spoil the request. A budget must
    // be written as a whole number that fits 64 bits: 5.0, -3 and 18446744073709551616 are
    // dropped, while 18446744073709551615 is kept exactly, which a detour through a double would
    // not do. An ms must be positive and finite, so 0, -1 and 1e999 are dropped.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {R"(,"budget":7,"ms":2.5)", 7, 2.5},
        {R"(,"budget":5.0,"ms":0)", std::nullopt, std::nullopt},
        {R"(,"budget":-3,"ms":-1)", std::nullopt, std::nullopt},
        {R"(,"budget":18446744073709551615,"ms":1e-3)", 18446744073709551615ull, 1e-3},
        {R"(,"budget":18446744073709551616,"ms":1e999)", std::nullopt, std::nullopt},
        {R"(,"budget":"7","ms":"2")", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto plan = read_figure_request(request_with_inputs(1, c.extra));
        ASSERT_TRUE(plan) << c.extra;
        EXPECT_EQ(plan->key, "bode_point");
        EXPECT_FALSE(plan->target);
        EXPECT_EQ(plan->budget, c.budget) << c.extra;
        EXPECT_EQ(plan->ms, c.ms) << c.extra;
    }
    EXPECT_EQ(read_figure_request(R"({"key":"k","target":"Vout"})")->target, "Vout");
    // A key that is not text reads as an empty key, unlike text that is not JSON, which gives no
    // plan at all.
    EXPECT_EQ(read_figure_request(R"({"key":5})")->key, "");
    EXPECT_FALSE(read_figure_request("not json"));
    EXPECT_FALSE(read_figure_request(""));
}

TEST(FigureRequest, ReusesThisThreadsSolveOfTheSameRequest) {
    const std::string text = request_with_inputs(2);
    std::string fingerprint;
    // The fingerprint comes from the request reader itself, so the answer stored below matches
    // what read_figure_request works out for the same text.
    ASSERT_TRUE(vo::read_request_text(text, &fingerprint));
    vo::Response solved;
    solved.outcome = "SOLVED";
    solved.name = "Bode point";
    // Plants an answer as if this thread had just solved the request. The work figure is arbitrary
    // and only shows that it is carried along unchanged.
    last_solved() = LastSolved{solved, fingerprint, 1234};

    const auto same = read_figure_request(text);
    ASSERT_TRUE(same && same->cached);
    EXPECT_EQ(same->cached->work, 1234u);
    EXPECT_EQ(same->cached->response.name, "Bode point");
    EXPECT_TRUE(last_solved());  // only read

    // "budget" and "ms" are not part of what identifies the computation.
    const auto with_budget = read_figure_request(request_with_inputs(2, R"(,"budget":9)"));
    EXPECT_TRUE(with_budget && with_budget->cached);

    // A third input makes it a different computation, so the stored answer must not be used.
    const auto other = read_figure_request(request_with_inputs(3));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->cached);

    std::optional<FigurePlanRequest> elsewhere;
    // The new thread sees its own last_solved, which is empty, and so finds nothing to reuse for
    // the very same text. The join comes before the result is read.
    std::thread([&] { elsewhere = read_figure_request(text); }).join();
    ASSERT_TRUE(elsewhere);
    EXPECT_FALSE(elsewhere->cached);
    // Clears the planted answer so that later tests on this thread cannot pick it up.
    last_solved().reset();
}

TEST(FigureRequest, SolvedComputationAsksWithoutFailing) {
    // The object needs a name: an unnamed temporary would end with this statement and bring the
    // limit back before any planning.
    const NoTimeLimit no_time_limit;
    const ModelEntry& entry = model_table()[0];
    // An unreadable request gives an empty array, which still parses as figure records.
    EXPECT_EQ(figures_json(entry.engine(), "not json"), "[]");
    for (const char* text : {R"({"key":"inverting_amplifier","inputs":{}})", "[]", "", "{}"}) {
        const std::vector<FigureImage> figures = request_figures(entry, text, true, kWindowFigureScale);
        // Having no figures is fine for these requests; a figure that does come must carry its
        // document.
        for (const FigureImage& f : figures) EXPECT_FALSE(f.svg.empty());
    }
}

// A solved worked example comes with sweeps of its inputs, each drawn.
TEST(FigureRequest, WorkedExampleHasDrawnSweeps) {
    const NoTimeLimit no_time_limit;
    const ModelEntry& entry = model_table()[0];
    const std::string text =
        R"({"key":"voltage_divider","inputs":{"Vin":"12 V","R1":"1000 ohm","R2":"2000 ohm"},"target":null})";
    (void)compute_json(entry.engine(), text);
    const std::vector<FigureImage> figures = request_figures(entry, text, false, kSelfTestFigureScale);
    // Fatal, because the first figure is indexed right below.
    ASSERT_GE(figures.size(), 2u);
    ASSERT_LE(figures.size(), 4u);
    // The slug is the capability key with hyphens for underscores, followed by a running number
    // that starts at 1.
    EXPECT_EQ(figures[0].slug, "voltage-divider-live-1");
    EXPECT_EQ(figures[0].title, "Output voltage across R2 (unloaded) as input voltage varies");
    // The caption repeats the inputs in the order of the request, with their units as typed.
    EXPECT_TRUE(figures[0].caption.ends_with(" Your inputs: Vin = 12 V, R1 = 1000 ohm, R2 = 2000 ohm."));
    for (const FigureImage& f : figures) {
        ASSERT_TRUE(f.image) << f.slug;
        EXPECT_EQ(f.image->width, 520u);
    }
    // The computation above may leave its answer on this thread, so it is cleared for the tests
    // that follow.
    last_solved().reset();
}

// Only quantities are swept: the values of a netlist, never its node names
// nor a node input; the numbers of a network, never the digits of an
// exponent. Each case names the numbers its figures may sweep.
TEST(FigureRequest, OnlyQuantitiesAreSwept) {
    const NoTimeLimit no_time_limit;
    const ModelEntry& entry = model_table()[0];
    struct Case {
        const char* request;
        std::vector<std::string> swept;
    };
    // The lists say what may be swept, not what must be. A sweep of node 2 in a netlist, or of the
    // 17 in 1e17, fails because that number is not listed. The network requests need the raw
    // string delimiter j, since their text holds a closing bracket followed by a quote.
    const Case cases[] = {
        {R"({"key":"thevenin_equivalent","inputs":{"netlist":"V1 1 0 12; R1 1 2 1000; R2 2 0 2000","node_a":"2","node_b":"0"}})",
         {"12", "1000", "2000"}},
        {R"({"key":"norton_equivalent","inputs":{"netlist":"V1 1 0 12\nR1 1 2 1000\nR2 2 0 2000","node_a":"2","node_b":"0"}})",
         {"12", "1000", "2000"}},
        {R"j({"key":"resistor_network","inputs":{"network":"100 + (2.2e3 || 4.7e3)"}})j", {"100"}},
        {R"j({"key":"resistor_network","inputs":{"network":"10 + (3.4e38 || 1e17)"}})j", {"10", "1"}},
    };
    for (const Case& c : cases) {
        const auto records = vo::parse_json(figures_json(entry.engine(), c.request));
        ASSERT_TRUE(records && records->is_array()) << c.request;
        std::size_t sweeps = 0;
        for (const vo::Json& f : records->as_array()) {
            const std::string& title = f.find("title")->as_string();
            const std::size_t at = title.find(" as the number ");
            // Figures whose title names no swept number are passed over.
            if (at == std::string::npos) continue;
            ++sweeps;
            // The searched phrase is 15 characters long with both its blanks, so this is where the
            // number starts. In a title ending "as the number 1000 varies" the text up to the next
            // blank is "1000".
            const std::size_t from = at + 15;
            const std::string number = title.substr(from, title.find(' ', from) - from);
            EXPECT_NE(std::find(c.swept.begin(), c.swept.end(), number), c.swept.end()) << c.request << ": " << title;
            const std::string& caption = f.find("caption")->as_string();
            // A swept number is called "the number ...", and that phrase must not be put after
            // "your" in a caption.
            EXPECT_EQ(caption.find("your the"), std::string::npos) << caption;
        }
        // Without this, a change in the wording of the titles would skip every figure and the test
        // would pass with nothing checked.
        EXPECT_GT(sweeps, 0u) << c.request;
    }
}

// Every coordinate of a figure stays near the picture, however far the
// answer runs off the plot: paths and marks are cut to the plot first.
TEST(FigureRequest, CoordinatesStayNearThePicture) {
    const NoTimeLimit no_time_limit;
    const ModelEntry& entry = model_table()[0];
    // With these values the response dies away with a time constant of 2L/R = 0.02 s. The times
    // are thus 100, 500 and 2.5 time constants, from long after the transient to well within it.
    for (const char* t : {"2", "10", "0.05"}) {
        const std::string request = std::string(R"({"key":"series_rlc_step","inputs":{"R":"10","L":"0.1","C":"100e-6","V":"12","t":")") + t + "\"}}";
        const auto records = vo::parse_json(figures_json(entry.engine(), request));
        ASSERT_TRUE(records && records->is_array()) << request;
        // An empty list would leave the loop below with nothing to check.
        EXPECT_FALSE(records->as_array().empty()) << request;
        for (const vo::Json& f : records->as_array()) {
            const std::string& svg = f.find("svg")->as_string();
            // Every number written with one decimal is a run-time coordinate.
            for (std::size_t i = svg.find('.'); i != std::string::npos; i = svg.find('.', i + 1)) {
                // A point with no digit before it does not belong to such a number. The test for
                // position 0 comes first, so that the character before the text is never read.
                if (i == 0 || !std::isdigit(static_cast<unsigned char>(svg[i - 1]))) continue;
                std::size_t start = i;
                while (start > 0 && (std::isdigit(static_cast<unsigned char>(svg[start - 1])) || svg[start - 1] == '-')) --start;
                // Takes the sign, the whole digits, the point and one character after it: "-12.5"
                // is read whole, and "3.14" as 3.1, which is exact enough for a limit of 1000.
                const double v = std::stod(svg.substr(start, i + 2 - start));
                // The absolute value also catches points far to the left of the picture or above
                // it.
                EXPECT_LE(std::fabs(v), 1000.0) << request << ": " << svg.substr(start, 40);
            }
        }
    }
}

}  // namespace
}  // namespace tembro
