// Where keyboard focus was when Escape (without modifiers) was pressed, as
// the browser window reads it from its focus widget.
#pragma once

namespace tavro {

struct EscapeFocus {
    bool page = false; // inside the web view
    bool textField = false; // a text field outside the web view
    bool librarySearch = false; // the Library's search field
    bool composing = false; // an input method still composes text there
};

} // namespace tavro
