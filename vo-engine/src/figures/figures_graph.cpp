// A network drawn from an edges input or from the node pairs an answer
// returns: nodes on an ellipse or at given coordinates, nodes named by the
// answer filled, nodes named by other inputs ringed, per-node values below.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <fmt/format.h>

#include "vo/text.h"
#include "figures_plan.h"
#include "vo/coerce.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

// One connection between two nodes, which are known only by their names as text. Edges read from
// an answer carry no weight; those from an input keep the optional weight they were given.
struct GraphEdge {
    std::string u, v;
    std::optional<double> weight;
};

// Returns a pointer into the context's plans, or null when no plan has that name; both callers
// test for null.
const InputPlan* plan_of(const PlanContext& ctx, std::string_view name) {
    for (const InputPlan& p : ctx.plans)
        if (p.name == name) return &p;
    return nullptr;
}

// Reads an input as the wanted type only if its plan has that type and a spec. A failed coercion
// also becomes an empty result, so callers pass over the input and the figure goes on without it.
std::optional<CoercedArg> coerced_as(const PlanContext& ctx, const Input& in, InputType type) {
    const InputPlan* plan = plan_of(ctx, in.name);
    if (!plan || plan->type != type || !plan->spec) return std::nullopt;
    auto arg = coerce_input(*plan->spec, in.value);
    if (!arg) return std::nullopt;
    return std::move(*arg);
}

// A string is taken without its quotes and anything else as its JSON text, so the node 3 and the
// node "3" get the same name.
std::string item_text(const Json& j) { return j.is_string() ? j.as_string() : j.dump(); }

// A decimal row index: an optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> row_index(std::string_view s) {
    // Only one sign is removed: "+3" reads as 3, while "++3", "-1" and a lone "+" fail the digit
    // test below.
    if (s.starts_with("+")) s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Digits alone do not guarantee a fit: a number beyond 64 bits makes from_chars report an
    // error and gives no index.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The label of a list entry: a string's text or a 64-bit integer in decimal.
std::optional<std::string> entry_label(const Json& j) {
    if (j.is_string()) return j.as_string();
    if (j.is_number())
        if (const auto i = text::json_number_to_i64(j.number_text())) return std::to_string(*i);
    return std::nullopt;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

// Splits an input's text into possible node names. A Number stays one token, while Text, Integer
// and Vector are cut at commas, semicolons and spaces. Other types give no tokens, so they can
// never ring a node.
std::vector<std::string> tokens_of(std::string_view text, InputType type) {
    std::vector<std::string> out;
    if (type == InputType::Number) {
        const std::string_view t = text::trim(text);
        if (!t.empty()) out.emplace_back(t);
    } else if (type == InputType::Text || type == InputType::Integer || type == InputType::Vector) {
        std::size_t start = 0;
        // The loop runs one step past the last character to close the final token, and the end is
        // tested first so that text[i] is not read there. In "A, B" the empty piece between comma
        // and space is dropped.
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == ',' || text[i] == ';' || text[i] == ' ') {
                const std::string_view piece = text::trim(text.substr(start, i - start));
                if (!piece.empty()) out.emplace_back(piece);
                start = i + 1;
            }
    }
    return out;
}

// A graph has at most this many edges and nodes; the weights are written
// on its edges only up to kMostWeightedEdges, and a list output is read as
// one value per node only up to kMostNodeValues entries.
constexpr std::size_t kMostEdges = 60;
constexpr std::size_t kMostNodes = 32;
constexpr std::size_t kMostWeightedEdges = 30;
constexpr std::size_t kMostNodeValues = 64;
// Without coordinates the nodes stand on this ellipse, the first at the top.
constexpr double kRingCentreX = 300, kRingCentreY = 165, kRingRadiusX = 136.25, kRingRadiusY = 109;
// The node circles are smaller when there are more than kLargeNodesUpTo.
constexpr std::size_t kLargeNodesUpTo = 16;

// The edges of the graph and where they come from: an edges input, else
// the node pairs of outputs whose name speaks of edges.
struct GraphEdges {
    std::vector<GraphEdge> edges;
    std::string name;
    // Set when the edges come from outputs; it selects the wording of the title.
    bool computed = false;
};

// Gives no graph when there are no edges or more than kMostEdges in total.
std::optional<GraphEdges> gather_edges(const PlanContext& ctx) {
    GraphEdges g;
    bool from_input = false;
    for (const Input& in : *ctx.inputs) {
        const auto arg = coerced_as(ctx, in, InputType::Edges);
        // Inputs that do not coerce to edges are skipped; the first that does ends the search,
        // whether or not it holds an edge.
        if (!arg || arg->kind() != CoercedArg::Kind::Edges) continue;
        for (const Edge& e : arg->as_edges()) g.edges.push_back({e.u, e.v, e.weight});
        g.name = in.name;
        // An edges input without entries leaves this false, so the outputs are tried next.
        from_input = !g.edges.empty();
        break;
    }
    if (!from_input) {
        g.edges.clear();
        // Every list output with "edge" in its name adds its pairs to the same graph, and the name
        // kept is that of the last one.
        for (const OutputRecord& o : ctx.outputs) {
            if (o.name.find("edge") == std::string::npos || !o.value.is_array()) continue;
            const Json::Array& items = o.value.as_array();
            // Each output gives at most its first 60 pairs. The total is checked again below, so
            // two outputs of 40 pairs each give no graph.
            for (std::size_t i = 0; i < items.size() && i < kMostEdges; ++i) {
                // One entry that is not a list of at least two items abandons the whole graph,
                // even if earlier outputs gave edges. Items after the second are ignored.
                if (!items[i].is_array() || items[i].as_array().size() < 2) return std::nullopt;
                g.edges.push_back({item_text(items[i].as_array()[0]), item_text(items[i].as_array()[1]), std::nullopt});
            }
            g.name = o.name;
            g.computed = true;
        }
    }
    if (g.edges.empty() || g.edges.size() > kMostEdges) return std::nullopt;
    return g;
}

// The coordinates a matrix input gives every node, a node's name being its row.
std::optional<std::vector<std::pair<double, double>>> given_coordinates(const PlanContext& ctx,
                                                                       const std::vector<std::string>& nodes) {
    // Every matrix input is tried, and a later one that fits replaces an earlier one.
    std::optional<std::vector<std::pair<double, double>>> given;
    for (const Input& in : *ctx.inputs) {
        const auto arg = coerced_as(ctx, in, InputType::Matrix);
        if (!arg || arg->kind() != CoercedArg::Kind::Matrix) continue;
        const auto& m = arg->as_matrix();
        // The first row decides whether the matrix is read as x and y columns; the rows used are
        // checked again one by one below.
        if (m.empty() || m.front().size() != 2) continue;
        std::vector<std::pair<double, double>> points;
        for (const std::string& name : nodes) {
            // Rows count from 0, so nodes named "1", "2" and "3" need a matrix of at least four
            // rows.
            const auto index = row_index(name);
            if (!index || *index >= m.size() || m[*index].size() < 2) break;
            points.emplace_back(m[*index][0], m[*index][1]);
        }
        // Leaving the loop early makes the points fewer than the nodes, which rejects the matrix:
        // either every node has coordinates or none does.
        if (points.size() == nodes.size()) given = std::move(points);
    }
    return given;
}

// What the answer and the other inputs say of the nodes.
struct NodeMarks {
    std::vector<std::string> filled;  // named by the answer
    std::vector<std::string> ringed;  // named by another input
    std::optional<std::pair<std::string, std::vector<std::string>>> per_node;  // an output's value under each node
};

// Decides the marks by comparing texts with the node names. The output and input loops are
// independent, so a node can be both filled and ringed.
NodeMarks mark_nodes(const PlanContext& ctx, const std::vector<std::string>& nodes, const std::string& graph_name) {
    const std::size_t n = nodes.size();
    NodeMarks marks;
    for (const OutputRecord& o : ctx.outputs) {
        if (o.value.is_array()) {
            const Json::Array& items = o.value.as_array();
            if (items.empty() || items.size() > kMostNodeValues) continue;
            std::vector<std::optional<std::string>> labels;
            for (const Json& j : items) labels.push_back(entry_label(j));
            // An entry without a label must fail before it is dereferenced, so the test of l comes
            // first.
            const bool all_node_names = std::all_of(labels.begin(), labels.end(), [&](const auto& l) { return l && contains(nodes, *l); });
            const auto values = finite_numbers(items);
            // The first list with one finite number per node supplies the values. A list of n node
            // names, such as a visiting order, is neither a set of values nor a selection, and
            // marks nothing.
            if (items.size() == n && !marks.per_node && values && !all_node_names) {
                std::vector<std::string> texts;
                for (const double v : *values) texts.push_back(format_significant(3, v));
                marks.per_node = std::pair{o.name, std::move(texts)};
            } else if (all_node_names && items.size() < n) {
                for (const auto& l : labels)
                    if (!contains(marks.filled, *l)) marks.filled.push_back(*l);
            }
            continue;
        }
        // A single output can name a node as a string or as a whole number; booleans, nulls and
        // objects give no label.
        const auto label = o.value.is_number() ? entry_label(o.value) : o.value.is_string() ? std::optional(o.value.as_string()) : std::nullopt;
        if (!label || !contains(nodes, *label)) continue;
        // A plain number may equal a node's name by chance, so the output's name must also contain
        // one of these words. The break keeps a name such as "nearest_node", which holds two of
        // them, from adding its node twice.
        for (const std::string_view word : {"best", "most", "node", "nearest", "farthest"})
            if (o.name.find(word) != std::string::npos) {
                marks.filled.push_back(*label);
                break;
            }
    }
    for (const Input& in : *ctx.inputs) {
        // The input that supplied the edges names the nodes by its nature, so it is not searched
        // for marks.
        if (in.name == graph_name) continue;
        const InputPlan* plan = plan_of(ctx, in.name);
        if (!plan) continue;
        const std::vector<std::string> tokens = tokens_of(figures::input_value_text(in.value).value_or(""), plan->type);
        // An input with as many tokens as nodes, or more, does not single any out.
        if (tokens.empty() || tokens.size() >= n) continue;
        // One token that is not a node disqualifies the whole input, so a sentence that happens to
        // mention a node rings nothing.
        if (!std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return contains(nodes, t); })) continue;
        for (const std::string& t : tokens)
            if (!contains(marks.ringed, t)) marks.ringed.push_back(t);
    }
    return marks;
}

// Where each node stands: at its given coordinates when they can be drawn
// to scale, else on the ellipse. Says which.
std::pair<std::vector<std::pair<double, double>>, bool> node_positions(
    const std::optional<std::vector<std::pair<double, double>>>& given, std::size_t n) {
    std::vector<std::pair<double, double>> at;
    std::optional<std::pair<PlotAxis, PlotAxis>> axes;
    if (given) {
        std::vector<double> xs, ys;
        for (const auto& [x, y] : *given) xs.push_back(x), ys.push_back(y);
        // May yield no axes, in which case the ellipse below is used although coordinates were
        // given.
        axes = equal_scale_axes(xs, ys);
    }
    if (axes) {
        for (const auto& [x, y] : *given) at.emplace_back(axes->first.map(x), axes->second.map(y));
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            // Subtracting a quarter turn puts node 0 at the top, and the rest follow clockwise
            // because y grows downwards. With four nodes, node 0 stands at (300, 56) and node 1 at
            // (436.25, 165).
            const double angle = (static_cast<double>(i) * 2 * std::numbers::pi) / static_cast<double>(n) - std::numbers::pi / 2;
            at.emplace_back(kRingCentreX + kRingRadiusX * std::cos(angle), kRingCentreY + kRingRadiusY * std::sin(angle));
        }
    }
    return {std::move(at), axes.has_value()};
}

// The edges with their weights, then the nodes with their rings, names and values.
std::string draw_graph(const PlanContext& ctx, const std::vector<GraphEdge>& edges, const std::vector<std::string>& nodes,
                       const std::vector<std::pair<double, double>>& at, const NodeMarks& marks) {
    const std::size_t n = nodes.size();
    const double r = n <= kLargeNodesUpTo ? 13 : 9;
    // The name must be among the nodes, or the index would run past the end of the positions. This
    // holds because figure_graph collects the nodes from these same edges.
    const auto position = [&](const std::string& name) {
        return at[static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), name) - nodes.begin())];
    };
    std::string body;
    draw_plot_note(body, ctx.note);
    // Edges come first because SVG paints later elements on top: the node circles then cover the
    // line ends.
    for (const GraphEdge& e : edges) {
        const auto [ux, uy] = position(e.u);
        const auto [vx, vy] = position(e.v);
        body += "<line class=\"vop-k\" x1=\"" + coord(ux) + "\" y1=\"" + coord(uy) + "\" x2=\"" + coord(vx) + "\" y2=\"" + coord(vy) + "\"/>";
        // The weight stands near the middle of its edge, moved 4 right and 4 up off the line. Ends
        // at (100, 100) and (200, 140) place it at (154, 116).
        if (edges.size() <= kMostWeightedEdges && e.weight)
            body += "<text class=\"vop-vt\" x=\"" + coord((ux + vx) / 2 + 4) + "\" y=\"" + coord((uy + vy) / 2 - 4) +
                    "\" text-anchor=\"middle\">" + svg_text(format_significant(4, *e.weight)) + "</text>";
    }
    const std::string radius = layout_number(r);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [x, y] = at[i];
        // The ring is 5 wider than the node's own radius, so 18 or 14, which leaves a visible gap
        // around the circle.
        if (contains(marks.ringed, nodes[i]))
            body += "<circle class=\"vop-k\" cx=\"" + coord(x) + "\" cy=\"" + coord(y) + "\" r=\"" + coord(r + 5) + "\"/>";
        // The name goes inside the circle, cut to four characters; the 4.5 lowers the baseline so
        // that the text sits about the middle.
        body += "<circle class=\"" + std::string(contains(marks.filled, nodes[i]) ? "vop-d" : "vop-d4") + "\" cx=\"" + coord(x) +
                "\" cy=\"" + coord(y) + "\" r=\"" + radius + "\"/><text class=\"vop-bt\" x=\"" + coord(x) + "\" y=\"" +
                coord(y + 4.5) + "\" text-anchor=\"middle\">" + svg_text(truncate_label(nodes[i], 4)) + "</text>";
        // The value's baseline is 15 below the lower edge of the circle, clear of the name inside.
        if (marks.per_node && i < marks.per_node->second.size())
            body += "<text class=\"vop-vt\" x=\"" + coord(x) + "\" y=\"" + coord(r + y + 15) + "\" text-anchor=\"middle\">" +
                    svg_text(marks.per_node->second[i]) + "</text>";
    }
    return body;
}

}  // namespace

// Gathers the edges, derives the nodes from them, then finds marks and positions before drawing.
// Only unusable edges or too many nodes prevent the figure; missing coordinates or marks merely
// make it plainer.
std::optional<FigureContent> figure_graph(const PlanContext& ctx) {
    const std::optional<GraphEdges> graph = gather_edges(ctx);
    if (!graph) return std::nullopt;
    const std::vector<GraphEdge>& edges = graph->edges;
    // Nodes are listed in order of first appearance: edges A-B, B-C, A-C give A, B, C. The
    // coordinates, positions and per-node values are all indexed by this order, so it must not
    // change between the calls below.
    std::vector<std::string> nodes;
    for (const GraphEdge& e : edges)
        for (const std::string* name : {&e.u, &e.v})
            if (!contains(nodes, *name)) nodes.push_back(*name);
    // The edge limit alone does not bound the nodes, since 60 separate edges would name 120 of
    // them.
    if (nodes.size() > kMostNodes) return std::nullopt;
    const std::size_t n = nodes.size();

    const auto given = given_coordinates(ctx, nodes);
    // The graph's own name is passed along so that an edges input is not taken for one that marks
    // nodes.
    const NodeMarks marks = mark_nodes(ctx, nodes, graph->name);
    const auto [at, to_scale] = node_positions(given, n);
    const bool weighted = std::any_of(edges.begin(), edges.end(), [](const GraphEdge& e) { return e.weight.has_value(); });

    FigureContent content;
    content.body = draw_graph(ctx, edges, nodes, at, marks);
    content.title = graph->computed ? fmt::format("The computed {} as a graph", graph->name)
                                    : fmt::format("The network of {} ({} nodes, {} edges)", graph->name, n, edges.size());
    content.caption = fmt::format("The {} edges as given{}, drawn {}.", edges.size(), weighted ? " (weights written on them)" : "",
                                  to_scale ? "at the given coordinates" : "with the nodes on a circle");
    if (!marks.filled.empty()) content.caption += fmt::format(" Filled: nodes named by the answer ({}).", joined(marks.filled));
    if (!marks.ringed.empty()) content.caption += fmt::format(" Ringed: nodes named in the inputs ({}).", joined(marks.ringed));
    if (marks.per_node) content.caption += fmt::format(" Under each node: its {}.", marks.per_node->first);
    return content;
}

}  // namespace vo::figures
