#pragma once
// The typed argument that the engine hands to the model's dispatcher: one
// user input, already read and checked against its declared type. The
// procedure runtime turns it into a Value (input_to_value in vo/pyboundary.h).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vo {

// One edge of an "edges" input: two trimmed, non-empty node names and an
// optional weight. Within one Edges argument every edge has a weight or none.
struct Edge {
    std::string u;
    std::string v;
    std::optional<double> weight;
    friend bool operator==(const Edge&, const Edge&) = default;
};

struct CoercedArg {
    // The variant index follows this order.
    enum class Kind { Number, Int, Text, Bool, Vector, Matrix, Edges };

    using Vector = std::vector<double>;
    using Matrix = std::vector<std::vector<double>>;  // non-empty, rectangular
    using Edges = std::vector<Edge>;
    using Data = std::variant<double, std::int64_t, std::string, bool, Vector, Matrix, Edges>;

    Data data;

    static CoercedArg number(double x) { return {Data(std::in_place_index<0>, x)}; }  // SI units
    static CoercedArg integer(std::int64_t i) { return {Data(std::in_place_index<1>, i)}; }
    static CoercedArg text(std::string s) { return {Data(std::in_place_index<2>, std::move(s))}; }
    static CoercedArg boolean(bool b) { return {Data(std::in_place_index<3>, b)}; }
    static CoercedArg vector(Vector v) { return {Data(std::in_place_index<4>, std::move(v))}; }
    static CoercedArg matrix(Matrix m) { return {Data(std::in_place_index<5>, std::move(m))}; }
    static CoercedArg edges(Edges e) { return {Data(std::in_place_index<6>, std::move(e))}; }

    Kind kind() const { return static_cast<Kind>(data.index()); }

    double as_number() const { return std::get<0>(data); }
    std::int64_t as_int() const { return std::get<1>(data); }
    const std::string& as_text() const { return std::get<2>(data); }
    bool as_bool() const { return std::get<3>(data); }
    const Vector& as_vector() const { return std::get<4>(data); }
    const Matrix& as_matrix() const { return std::get<5>(data); }
    const Edges& as_edges() const { return std::get<6>(data); }

    friend bool operator==(const CoercedArg&, const CoercedArg&) = default;
};

}  // namespace vo
