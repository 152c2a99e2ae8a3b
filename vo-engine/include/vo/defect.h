#pragma once
// A Defect is a broken invariant of the program itself, never a user error.
// It is thrown by VO_ASSERT and caught only at thread entries.
#include <stdexcept>
#include <string>

namespace vo {

class Defect : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void raise_defect(const char* condition, const std::string& why, const char* file, int line);

}  // namespace vo

// VO_ASSERT(cond, "what must hold") throws vo::Defect when cond is false.
#define VO_ASSERT(cond, why)                                            \
    do {                                                                \
        if (!(cond)) ::vo::raise_defect(#cond, (why), __FILE__, __LINE__); \
    } while (0)
