#pragma once
// A Defect is a broken invariant of the program itself, never a user error.
// It is thrown by VO_ASSERT and caught only at thread entries.
#include <stdexcept>
#include <string>
#include <utility>

namespace vo {

class Defect : public std::logic_error {
public:
    using std::logic_error::logic_error;
    Defect(const std::string& why, std::string place) : std::logic_error(why), place_(std::move(place)) {}
    // "file:line" of the failed assertion; empty when thrown without one.
    const std::string& place() const noexcept { return place_; }

private:
    std::string place_;
};

[[noreturn]] void raise_defect(const char* condition, const std::string& why, const char* file, int line);

}  // namespace vo

// VO_ASSERT(cond, "what must hold") throws vo::Defect when cond is false.
#define VO_ASSERT(cond, why)                                            \
    do {                                                                \
        if (!(cond)) ::vo::raise_defect(#cond, (why), __FILE__, __LINE__); \
    } while (0)
