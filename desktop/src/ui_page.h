#pragma once
// The central column: the model page, or the cards of a capability page.
#include "app.h"
#include "layout.h"

namespace tembro {

// Lays out the central panel's contents; true while a spinner turns.
bool show_central_area(App& app, const Host& host, const Palette& pal);

}  // namespace tembro
