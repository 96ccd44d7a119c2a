// The Library's search field: one line of text without a frame of its own
// (the search row draws the magnifier and the fill), the section's prompt as
// placeholder. It takes the keys that matter to the list before its text
// does: the arrows, Return, Ctrl+Return, Shift+Delete, Ctrl+R and Escape
// become list keys, and Tab and Shift+Tab leave it for the next stop; every
// other key edits the text. While an input method composes, every key is the
// input method's.
#pragma once

#include "commandbar/FocusingTextField.h"
#include "platform/GObjectRef.h"
#include "store/LibraryKey.h"

#include <gdkmm/enums.h>

#include <functional>
#include <optional>
#include <string>

namespace tavro {

class LibrarySearchField : public FocusingTextField {
public:
    LibrarySearchField();
    ~LibrarySearchField() override;

    // The list key a key press in the field stands for; none for the keys
    // the field keeps for editing (Delete deletes the next character,
    // Ctrl+Backspace the previous word, Shift+Up extends the selection).
    static std::optional<LibraryKey> listKey(guint keyval, Gdk::ModifierType);

    // The placeholder, which is also the field's name to assistive technologies.
    void setPrompt(const std::string&);
    // An input method has text in preparation here.
    bool isComposing() const { return !preedit_.empty(); }

    std::function<void(LibraryKey)> onKey;
    // Tab (false) or Shift+Tab (true).
    std::function<void(bool backward)> onTab;

private:
    static void onPreeditChanged(GtkText*, const char* preedit, gpointer self);
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType);

    std::string preedit_;
    SignalHandler preeditHandler_;
};

} // namespace tavro
