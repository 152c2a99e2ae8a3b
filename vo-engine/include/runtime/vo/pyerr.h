#pragma once
// The procedure runtime's errors. Module edges return a PyErr in a PyResult;
// procedure bodies throw it as a PyError, and run_body (vo/pyboundary.h) is
// the one place that catches it.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace vo {

enum class PyErrKind : std::uint8_t {
    Value,         // a bad value; the only kind whose message reaches the user
    ZeroDivision,  // division, remainder or power by zero (no message)
    Overflow,      // a double overflow, a big integer too large for a double (no message)
    Type,          // an operand or argument of the wrong kind
    Key,           // a missing dict key
    Index,         // an index out of range (no message)
    Unsupported,   // a limit of this runtime ("work limit", "an integer beyond 64 bits", ...)
    Other,         // "NameError" of an unset closure variable
    Unreliable,    // an answer that double precision cannot resolve; its message reaches the user
};

struct PyErr {
    PyErrKind kind = PyErrKind::Other;
    std::string message;  // empty for ZeroDivision, Overflow, Index

    static PyErr value(std::string m) { return {PyErrKind::Value, std::move(m)}; }
    static PyErr zero_division() { return {PyErrKind::ZeroDivision, {}}; }
    static PyErr overflow() { return {PyErrKind::Overflow, {}}; }
    static PyErr type(std::string m) { return {PyErrKind::Type, std::move(m)}; }
    static PyErr key(std::string m) { return {PyErrKind::Key, std::move(m)}; }
    static PyErr index() { return {PyErrKind::Index, {}}; }
    static PyErr unsupported(std::string m) { return {PyErrKind::Unsupported, std::move(m)}; }
    static PyErr other(std::string m) { return {PyErrKind::Other, std::move(m)}; }
    static PyErr unreliable(std::string m) { return {PyErrKind::Unreliable, std::move(m)}; }

    friend bool operator==(const PyErr&, const PyErr&) = default;
};

// Type "unsupported operand for {}" with the operator or builtin text.
PyErr unsupported_operand(std::string_view op);
// Unsupported "an integer beyond 64 bits".
PyErr integer_too_large();

// "Value", "ZeroDivision", ...
std::string_view err_kind_name(PyErrKind kind);
// Kind name, then ("message") for kinds with a message; for diagnostics only.
std::string py_err_debug_fmt(const PyErr& e);

// The exception that carries a PyErr out of a procedure body.
class PyError : public std::exception {
public:
    explicit PyError(PyErr err) : err_(std::move(err)) {}
    const PyErr& err() const noexcept { return err_; }
    const char* what() const noexcept override { return err_.message.c_str(); }

private:
    PyErr err_;
};

[[noreturn]] void throw_py(PyErr err);

}  // namespace vo
