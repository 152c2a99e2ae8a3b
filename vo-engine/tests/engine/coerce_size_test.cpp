// An oversized matrix is refused once its entries are counted, before any of
// them is read or held: the bytes allocated while it is refused are counted
// by this executable's own operator new.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "vo/coerce.h"

namespace {
thread_local bool size_test_counting = false;
thread_local std::size_t size_test_allocated = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (size_test_counting) size_test_allocated += n;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vo {
namespace {

InputSpec size_test_matrix_spec() {
    InputSpec s;
    s.symbol = "A";
    s.type = input_type_of("matrix");
    s.type_name = "matrix";
    return s;
}

struct Refusal {
    std::string message;
    std::size_t allocated = 0;
};

Refusal size_test_coerce(const InputValue& value) {
    Refusal out;
    size_test_allocated = 0;
    size_test_counting = true;
    auto r = coerce_input(size_test_matrix_spec(), value);
    size_test_counting = false;
    out.allocated = size_test_allocated;
    out.message = r ? "<accepted>" : r.error().message.value_or("<no message>");
    return out;
}

// rows x columns entries "1", columns apart by a blank, rows by ";".
std::string size_test_matrix_text(std::size_t rows, std::size_t columns) {
    std::string row;
    for (std::size_t c = 0; c < columns; ++c) row += c ? " 1" : "1";
    std::string text;
    text.reserve(rows * (row.size() + 1));
    for (std::size_t r = 0; r < rows; ++r) (text += row) += ';';
    return text;
}

TEST(CoerceMatrixSize, AnOversizedMatrixTextIsRefusedWithoutHoldingItsEntries) {
    struct Case {
        std::size_t rows, columns;
        const char* message;
    };
    const Case cases[] = {
        {2000, 2000, "A: allows at most 10000 entries, got 4000000"},
        {4000000, 1, "A: allows at most 10000 entries, got 4000000"},
        {1, 4000000, "A: allows at most 10000 entries, got 4000000"},
        {101, 100, "A: allows at most 10000 entries, got 10100"},
    };
    for (const Case& c : cases) {
        const InputValue value = InputValue::text(size_test_matrix_text(c.rows, c.columns));
        const Refusal r = size_test_coerce(value);
        EXPECT_EQ(r.message, c.message) << c.rows << " x " << c.columns;
        // The message and a few small buffers: nothing that grows with the entries.
        EXPECT_LT(r.allocated, 4096u) << c.rows << " x " << c.columns;
    }
    // A matrix of the largest size still reads.
    EXPECT_EQ(size_test_coerce(InputValue::text(size_test_matrix_text(100, 100))).message, "<accepted>");
}

TEST(CoerceMatrixSize, AnOversizedRowTextInAListIsRefusedBeforeItIsSplit) {
    // A text element of a list is one entry per character.
    const std::string digits(4000000, '7');
    auto j = parse_json("[\"" + digits + "\"]");
    ASSERT_TRUE(j.has_value());
    const Refusal r = size_test_coerce(InputValue::json(std::move(*j)));
    EXPECT_EQ(r.message, "A: allows at most 10000 entries, got 4000000");
    EXPECT_LT(r.allocated, 4096u);
}

}  // namespace
}  // namespace vo
