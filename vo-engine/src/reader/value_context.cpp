/*
 * Ties values written in a question to the inputs they may belong to. The words around a value are
 * gathered with weights by `words_near_value` and scored against one input's word set by
 * `near_word_score`; callers put such scores in a matrix, from which `assign_values_to_inputs`
 * takes pairs. The type tests and the `next_unbound` walks tell callers which inputs are still
 * candidates. No state is kept between calls: the walk's `position` belongs to the caller.
 */
#include "value_context.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "vo/defect.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

// `position` advances before the test, so a returned input is already behind it and a repeated
// call goes on from there. `bound` is read at each call, so a symbol bound between two calls is
// skipped. The pointer leads into `inputs` and lasts only as long as that vector's elements stay
// in place.
template <typename InClass>
const InputSpec* next_unbound(const std::vector<InputSpec>& inputs, std::size_t& position, const BoundInputs& bound,
                              InClass in_class) {
    while (position < inputs.size()) {
        const InputSpec& input = inputs[position++];
        if (in_class(input) && !bound.contains(input.symbol)) return &input;
    }
    return nullptr;
}

// Before the value: the first and second words weigh 1.0, the third to sixth 0.8.
// After it: the first word 1.5, the second and third 0.5.
constexpr std::size_t kWordsBefore = 6;
constexpr std::size_t kWordsAfter = 3;

// `word` counts from 1, the counted word nearest the value.
float weight_before(std::size_t word) { return word <= 2 ? 1.0f : 0.8f; }
float weight_after(std::size_t word) { return word == 1 ? 1.5f : 0.5f; }

// Only Counted uses up one of a side's word places; PassedOver leaves the next word its place and
// weight.
enum class Effect { EndsSide, PassedOver, Counted };

// What a token does to one side of the walk, and the words a counted word yields.
Effect look_at(const QuestionToken& token, float weight, std::vector<NearWord>& out) {
    switch (token.kind) {
        case TokenKind::Number:
        case TokenKind::Group: return Effect::EndsSide;
        case TokenKind::Symbol:  // a stop mark or a comma ends the side; brackets, "=", "%" ... do not
            // An unread number is a value too: the words past it are its own.
            if (is_unread_number(token)) return Effect::EndsSide;
            if (std::string_view(".?!;,").find(token.raw) != std::string_view::npos) return Effect::EndsSide;
            return Effect::PassedOver;
        case TokenKind::Word: break;
    }
    if (token.text == "and") return Effect::EndsSide;
    // The pieces of a dashed word share one weight and take one place together. A stop word adds
    // nothing to `out` but still takes its place, so filler words shorten the reach of the walk.
    for (std::string_view piece : dash_pieces(token.text)) {
        std::string word = normalize_word(text::replace_all(piece, "'", ""));
        if (!is_stop_word(word)) out.push_back(NearWord{std::move(word), weight});
    }
    return Effect::Counted;
}

// The largest of 0 and the other scores of a row or column; NaN is passed over.
float rival_of(float best, float candidate) { return candidate > best ? candidate : best; }

}  // namespace

bool is_number_input(const InputSpec& input) {
    return input.type == InputType::Number || input.type == InputType::Integer;
}
// A Number input is judged by the last content word of its meaning alone: "turn" earlier in the
// meaning does not make it a count.
bool counts_items(const InputSpec& input) {
    if (input.type == InputType::Integer) return true;
    const std::vector<std::string> words = content_words(input.meaning);
    return !words.empty() && (words.back() == "turn" || words.back() == "bit");
}
bool is_choice_input(const InputSpec& input) { return input.type == InputType::Choice; }
bool is_list_input(const InputSpec& input) {
    return input.type == InputType::Vector || input.type == InputType::Matrix || input.type == InputType::Edges;
}

const InputSpec* next_unbound_number_input(const std::vector<InputSpec>& inputs, std::size_t& position,
                                           const BoundInputs& bound) {
    return next_unbound(inputs, position, bound, is_number_input);
}
const InputSpec* next_unbound_choice_input(const std::vector<InputSpec>& inputs, std::size_t& position,
                                           const BoundInputs& bound) {
    return next_unbound(inputs, position, bound, is_choice_input);
}
const InputSpec* next_unbound_list_input(const std::vector<InputSpec>& inputs, std::size_t& position,
                                         const BoundInputs& bound) {
    return next_unbound(inputs, position, bound, is_list_input);
}

std::vector<NearWord> words_near_value(const std::vector<QuestionToken>& tokens, std::size_t value_index,
                                       std::size_t extra) {
    // An index equal to the token count is allowed: the walk then sees only the words before the
    // end.
    VO_ASSERT(value_index <= tokens.size(), "a value's position lies within its question");
    std::vector<NearWord> near;
    std::size_t counted = 0;
    // `p` is tested before it is lowered, so the unsigned index cannot wrap below 0, and the
    // value's own token is not looked at.
    for (std::size_t p = value_index; p > 0 && counted < kWordsBefore;) {
        --p;
        const Effect effect = look_at(tokens[p], weight_before(counted + 1), near);
        if (effect == Effect::EndsSide) break;
        if (effect == Effect::Counted) ++counted;
    }
    counted = 0;
    // With the value at 4 and one unit token, the walk starts at 6.
    for (std::size_t p = value_index + extra + 1; p < tokens.size() && counted < kWordsAfter; ++p) {
        // "6 A splits between R1 = 4 ohm": a symbol given its own value names that value.
        if (p + 1 < tokens.size() && tokens[p].kind == TokenKind::Word && is_assignment_sign(tokens[p + 1])) break;
        const Effect effect = look_at(tokens[p], weight_after(counted + 1), near);
        if (effect == Effect::EndsSide) break;
        if (effect == Effect::Counted) ++counted;
    }
    return near;
}

float near_word_score(const std::vector<NearWord>& near, const WordSet& words, const FactorMap& factors) {
    // A score of 0 means no evidence: `assign_values_to_inputs` never pairs on it.
    if (near.empty() || words.empty()) return 0.0f;
    float score = 0.0f;
    WordSet counted;
    for (const NearWord& w : near) {
        if (!words.contains(w.word) || word_set_insert(counted, w.word)) continue;
        float factor = 1.0f;
        // The floor keeps a very common word from vanishing: weight 1.5 with factor 0.2 gives
        // 0.75, not 0.3. A word without a factor keeps its plain weight.
        if (const auto it = factors.find(w.word); it != factors.end()) factor = std::max(it->second, 0.5f);
        const float term = w.weight * factor;
        score += term;
    }
    return score;
}

Assignment assign_values_to_inputs(const ScoreMatrix& scores, float margin) {
    const std::size_t rows = scores.size();
    const std::size_t columns = rows == 0 ? 0 : scores.front().size();
    for (const auto& row : scores) VO_ASSERT(row.size() == columns, "every row of a score matrix is equally long");
    // A row or column is open until it is paired; one set aside takes no further part.
    std::vector<std::uint8_t> row_open(rows, 1), column_open(columns, 1);
    Assignment a;
    // Each round closes at least one row or column, so rows + columns rounds are enough.
    for (std::size_t round = 0; rows > 0 && columns > 0 && round < rows + columns; ++round) {
        bool found = false;
        std::size_t r = 0, c = 0;
        float s = 0.0f;
        // The strict comparison gives a tie to the lowest row, then the lowest column. Scores of 0
        // or less, and NaN, are never picked.
        for (std::size_t i = 0; i < rows; ++i) {
            if (!row_open[i]) continue;
            for (std::size_t j = 0; j < columns; ++j)
                if (column_open[j] && scores[i][j] > 0.0f && (!found || scores[i][j] > s)) {
                    found = true;
                    r = i;
                    c = j;
                    s = scores[i][j];
                }
        }
        if (!found) break;
        // Rivals are sought in closed rows and columns too. With margin 1.25 and rows {2.0, 1.8}
        // and {0, 1.0}, 2.0 loses to 1.25 * 1.8 = 2.25 and row 0 closes; its 1.8 still blocks the
        // 1.0 below it, so nothing is paired.
        float row_rival = 0.0f, column_rival = 0.0f;
        for (std::size_t j = 0; j < columns; ++j)
            if (j != c) row_rival = rival_of(row_rival, scores[r][j]);
        for (std::size_t i = 0; i < rows; ++i)
            if (i != r) column_rival = rival_of(column_rival, scores[i][c]);
        const float row_claim = margin * row_rival;
        const float column_claim = margin * column_rival;
        // A claim equal to the score does not block the pair. When both claims are too high only
        // the row closes, leaving the column open to other rows.
        if (row_claim > s) {
            row_open[r] = 0;
        } else if (column_claim > s) {
            column_open[c] = 0;
        } else {
            row_open[r] = 0;
            column_open[c] = 0;
            a.pairs.emplace_back(r, c);
        }
    }
    // A closed row or column may have been set aside unpaired, so what is left over is worked out
    // from the pairs, not from the open flags.
    std::vector<std::uint8_t> row_paired(rows, 0), column_paired(columns, 0);
    for (const auto& [r, c] : a.pairs) {
        row_paired[r] = 1;
        column_paired[c] = 1;
    }
    for (std::size_t i = 0; i < rows; ++i)
        if (!row_paired[i]) a.rows_left.push_back(i);
    for (std::size_t j = 0; j < columns; ++j)
        if (!column_paired[j]) a.columns_left.push_back(j);
    return a;
}

std::size_t list_depth(const Json& value) {
    std::size_t depth = 0;
    // Only first elements are followed: [[1, 2], 3] has depth 2 and [1, [2]] depth 1.
    for (const Json* v = &value; v->is_array(); v = &v->as_array().front()) {
        ++depth;
        // An empty array counts as one level; the break comes before the loop step would call
        // `front()` on it.
        if (v->as_array().empty()) break;
    }
    return depth;
}

}  // namespace vo::ask
