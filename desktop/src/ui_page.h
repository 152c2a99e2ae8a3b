#pragma once
// The central column: the model page, or the cards of a capability page.
#include <optional>
#include <string>

#include "app.h"
#include "layout.h"

namespace tembro {

// Lays out the central panel's contents; true while a spinner turns.
bool show_central_area(App& app, const Host& host, const Palette& pal);

// The form card's contents: edits the form in place and reports compute and
// reset; true while the spinner turns. Tab, Space and Enter move and work
// the keyboard in it through `keys`.
bool show_input_form(InputForm& form, bool busy, const Palette& pal, const std::optional<std::string>& focus,
                     PageActions& actions, FormKeyboard& keys);

}  // namespace tembro
