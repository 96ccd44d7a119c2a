// The address and search field at the top of the command bar: a completing
// text field that shows what the command bar model computes, reports each of
// the person's edits with whether a completion may follow, turns six keys
// into the model's keys, reports a caret move that accepts a shown
// completion, and takes the focus on each new focus request.
#pragma once

#include "commandbar/CommandBarFieldKey.h"
#include "commandbar/CompletingTextField.h"

#include <gdkmm/enums.h>
#include <gtkmm/eventcontrollerkey.h>

#include <functional>
#include <optional>
#include <string>

namespace tavro {

class CommandBarField : public CompletingTextField {
public:
    using Key = CommandBarFieldKey;

    // What the owner hands the field on every update.
    struct Value {
        CompletingFieldText shown;
        // Taking the focus selects all text (editing the current address)
        // rather than putting the caret at the end (a new tab).
        bool selectsAll = false;
        // Every new number asks the field to take the focus once.
        int focusRequest = 0;
        std::function<void(const std::string& text, bool mayComplete)> onEdit;
        std::function<void()> onAcceptCompletion;
        std::function<void(Key)> onKey;
    };

    static constexpr const char* placeholder = "Search or Enter URL";

    explicit CommandBarField(Value);
    ~CommandBarField() override;

    void update(Value);

    // The model's key for a key press; none while an input method composes,
    // for other keys, and for keys held with Ctrl, Alt or Super.
    static std::optional<Key> keyFor(guint keyval, Gdk::ModifierType state, bool composing);

private:
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void onEdited();
    void onCaretMove(Gtk::MovementStep, int count, bool extendSelection);

    Value parent_;
    int focusRequest_;
    std::optional<CompletingFieldText> shown_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
};

} // namespace tavro
