// Genotypes written as letter pairs (AaBb): the plotted value for every
// genotype of each gene of the last genotype input, and a 3 x 3 grid over
// the first gene of the first two, each value computed by the capability.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "vo/text.h"
#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

struct GenotypeInput {
    std::string name;
    std::string text;                // trimmed
    std::vector<std::string> genes;  // one pair of letters each
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The next text input, in request order, whose trimmed text reads as
// letter pairs; none past the last input.
std::optional<GenotypeInput> next_genotype_input(TextInputWalk& walk) {
    while (const std::optional<TextInput> input = next_text_input(walk)) {
        const std::string text(text::trim(input->text));
        if (text.size() < 2 || text.size() > 16 || text.size() % 2 != 0) continue;
        GenotypeInput g{input->name, text, {}};
        bool pairs = true;
        for (std::size_t i = 0; i < text.size() && pairs; i += 2) {
            pairs = ascii_letter(text[i]) && ascii_letter(text[i + 1]) && lower(text[i]) == lower(text[i + 1]);
            g.genes.push_back(text.substr(i, 2));
        }
        if (pairs) return g;
    }
    return std::nullopt;
}

std::vector<GenotypeInput> genotype_inputs(const PlanContext& ctx) {
    TextInputWalk walk{&ctx};
    std::vector<GenotypeInput> out;
    while (std::optional<GenotypeInput> input = next_genotype_input(walk)) out.push_back(std::move(*input));
    return out;
}

std::string gene_letters(const std::vector<std::string>& genes) {
    std::string out;
    for (const std::string& pair : genes) out += lower(pair[0]);
    return out;
}

// Homozygous dominant, the heterozygote (the user's own spelling when it is one), homozygous recessive.
std::vector<std::string> gene_genotypes(char x, char y) {
    const char u = upper(x), l = lower(x);
    return {std::string{u, u}, x != y ? std::string{x, y} : std::string{u, l}, std::string{l, l}};
}

std::string genotype_with_gene(const std::vector<std::string>& genes, std::size_t gene, const std::string& genotype) {
    std::string out;
    for (std::size_t i = 0; i < genes.size(); ++i) out += i == gene ? genotype : genes[i];
    return out;
}

std::optional<double> sampled_ref(Sampler& sampler, const PlanContext& ctx, const std::vector<Input>& inputs, const OutputRef& ref) {
    const auto answer = sample_compute(sampler, inputs);
    if (!answer) return std::nullopt;
    return output_ref_is_finite_number(response_outputs(*ctx.engine, ctx.key, *answer), ref);
}

// What both figures say of the plotted output: its axis title, its subject,
// how the caption names it and the user's value.
struct PlottedOutput {
    const OutputRef& ref;
    std::optional<double> user;
    std::string axis_title;
    std::string subject;
    std::string name;
    std::string value;
};

PlottedOutput plotted_output(const PlanContext& ctx, const OutputRef& ref) {
    const std::optional<double> user = output_ref_is_finite_number(ctx.outputs, ref);
    return {ref,
            user,
            output_axis_title(ctx.outputs, ref),
            output_subject(ctx.outputs, ref),
            ref.index ? fmt::format("{}[{}]", ref.name, *ref.index + 1) : ref.name,
            user ? format_significant(4, *user) : ""};
}

// A bar for every genotype of every gene of the last genotype input, the
// user's own highlighted; drawn with two bars at the least.
constexpr std::uint64_t kBarSamplesPerGene = 2;
constexpr std::ptrdiff_t kFewestBars = 2;
constexpr std::size_t kBarTitleLength = 50;

std::optional<FigureContent> gene_bars(Sampler& sampler, const PlanContext& ctx, const GenotypeInput& last, const PlottedOutput& out) {
    std::vector<std::string> labels;
    BarSeries bars{"", {}};
    std::vector<std::size_t> marked;
    for (std::size_t gene = 0; gene < last.genes.size(); ++gene) {
        const std::string& own = last.genes[gene];
        for (const std::string& genotype : gene_genotypes(own[0], own[1])) {
            std::optional<double> value;
            if (genotype == own) {
                value = out.user;
                marked.push_back(labels.size());
            } else {
                value = sampled_ref(sampler, ctx,
                                    inputs_with_text(*ctx.inputs, last.name, genotype_with_gene(last.genes, gene, genotype)), out.ref);
            }
            labels.push_back(genotype);
            bars.values.push_back(value);
        }
    }
    if (std::count_if(bars.values.begin(), bars.values.end(), [](const auto& b) { return b.has_value(); }) < kFewestBars)
        return std::nullopt;
    FigureContent content;
    content.body = draw_bar_chart(labels, {bars}, marked, "Genotype of one gene of " + last.name, out.axis_title, ctx.note);
    content.title =
        fmt::format("{} for each genotype of each gene of {}", truncate_label(capitalize_first(out.subject), kBarTitleLength), last.name);
    content.caption = fmt::format(
        "Each bar: {} with one gene of {} changed to the genotype under it, every other gene and input as you entered "
        "them. Highlighted: your {} = {}, which gives {} = {}.",
        lowercase_first_word(out.subject), last.name, last.name, last.text, out.name, out.value);
    return content;
}

// The genotypes of a gene are three: a grid over two genes has nine cells,
// of which kFewestGridValues must answer, and it is tried only when
// kFewestGridSamples are left.
constexpr std::size_t kGeneGenotypes = 3;
constexpr std::uint64_t kFewestGridSamples = 8;
constexpr std::size_t kFewestGridValues = 4;
constexpr std::size_t kGridTitleLength = 40;

// A heat map over the genotypes of the first gene of the first two inputs.
std::optional<FigureContent> first_gene_grid(Sampler& sampler, const PlanContext& ctx, const GenotypeInput& a, const GenotypeInput& b,
                                             const PlottedOutput& out) {
    const std::vector<std::string> rows = gene_genotypes(a.genes[0][0], a.genes[0][1]);
    const std::vector<std::string> columns = gene_genotypes(b.genes[0][0], b.genes[0][1]);
    std::vector<std::vector<double>> grid(kGeneGenotypes, std::vector<double>(kGeneGenotypes, NAN));
    std::size_t finite = 0;
    for (std::size_t i = 0; i < kGeneGenotypes; ++i)
        for (std::size_t j = 0; j < kGeneGenotypes; ++j) {
            std::optional<double> value;
            if (rows[i] == a.genes[0] && columns[j] == b.genes[0]) {
                value = out.user;
            } else {
                const std::vector<Input> inputs = inputs_with_text(inputs_with_text(*ctx.inputs, a.name, genotype_with_gene(a.genes, 0, rows[i])),
                                                                   b.name, genotype_with_gene(b.genes, 0, columns[j]));
                value = sampled_ref(sampler, ctx, inputs, out.ref);
            }
            if (value) {
                grid[i][j] = *value;
                ++finite;
            }
        }
    if (finite < kFewestGridValues) return std::nullopt;
    std::vector<std::string> row_labels, column_labels;
    for (const std::string& r : rows) row_labels.push_back(a.name + " " + r);
    for (const std::string& c : columns) column_labels.push_back(b.name + " " + c);
    FigureContent content;
    content.body = draw_heat_map(grid, row_labels, column_labels, ctx.note);
    content.title = fmt::format("{} for every genotype of the first gene of {} and {}",
                                truncate_label(capitalize_first(out.subject), kGridTitleLength), a.name, b.name);
    content.caption = fmt::format(
        "Each cell: {} with the first gene of {} (row) and of {} (column) as labelled, every other gene and input as you entered "
        "them (your {} = {}, {} = {}; {} = {}).",
        lowercase_first_word(out.subject), a.name, b.name, a.name, a.text, b.name, b.text, out.name, out.value);
    return content;
}

}  // namespace

std::vector<FigureContent> figure_factor_bars(Sampler& sampler, const PlanContext& ctx) {
    std::vector<FigureContent> figures;
    if (ctx.series.empty()) return figures;
    const std::vector<GenotypeInput> genotypes = genotype_inputs(ctx);
    if (genotypes.size() < 2) return figures;
    const std::string letters = gene_letters(genotypes.front().genes);
    for (const GenotypeInput& g : genotypes)
        if (gene_letters(g.genes) != letters) return figures;

    const PlottedOutput out = plotted_output(ctx, ctx.series.front());
    const GenotypeInput& last = genotypes.back();
    if (samples_left(sampler) >= kBarSamplesPerGene * last.genes.size())
        if (auto bars = gene_bars(sampler, ctx, last, out)) figures.push_back(std::move(*bars));
    if (samples_left(sampler) < kFewestGridSamples) return figures;
    if (auto grid = first_gene_grid(sampler, ctx, genotypes[0], genotypes[1], out)) figures.push_back(std::move(*grid));
    return figures;
}

}  // namespace vo::figures
