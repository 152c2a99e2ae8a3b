#pragma once
// What a double says about the decimal a user typed for it.

namespace ee {

// Whether x is exactly the decimal its shortest spelling shows, so that
// whoever typed that decimal typed this very number: 0.5, 12 and 3e4 are,
// 0.1 is not. Zero and the non-finite count as exact.
bool typed_exactly(double x);

// How far the number typed may lie from its double x: nothing when x is
// typed exactly, else half the gap to its farther neighbour, within which
// any text that reads as x lies.
double typed_error(double x);

}  // namespace ee
