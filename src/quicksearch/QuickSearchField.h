// The one-line entry at the top of the Quick Search card: a completing text
// field that shows the model's text with its inline completion selected,
// reports each of the person's edits with whether a completion may follow,
// accepts a shown completion when the caret moves over it, turns Return,
// Ctrl+Return and Escape into the card's keys, and takes the focus, its text selected, when
// it enters the card and at each new focus request.
#pragma once

#include "commandbar/CompletingTextField.h"

#include <gdkmm/enums.h>
#include <gtkmm/eventcontrollerkey.h>

#include <functional>
#include <optional>
#include <string>

namespace tavro {

class QuickSearchField : public CompletingTextField {
public:
    // `return_` is the Return key: its plain name is a keyword of the language.
    // `deepSearch` is Ctrl+Return.
    enum class Key { return_, deepSearch, escape };

    // What the card hands the field on every update.
    struct Value {
        CompletingFieldText shown;
        // Every new number asks the field to take the focus once.
        int focusRequest = 0;
        std::function<void(const std::string& text, bool allowsCompletion)> onEdit;
        std::function<void()> onAcceptCompletion;
        std::function<void(Key)> onKey;
    };

    static constexpr const char* placeholder = "Search the web";

    explicit QuickSearchField(Value);
    ~QuickSearchField() override;

    void update(Value);

    // What a key press is to the field: one of the card's keys, a key the
    // field keeps without acting on it, or none (the text handles it).
    // While an input method composes, every key is the input method's.
    enum class Handling { key, keep, none };
    struct KeyHandling {
        Handling handling = Handling::none;
        std::optional<Key> key;
        bool operator==(const KeyHandling&) const = default;
    };
    static KeyHandling handlingFor(guint keyval, Gdk::ModifierType state, bool composing);

private:
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void onEdited();
    void onCaretMove(Gtk::MovementStep, int count, bool extendSelection);

    Value parent_;
    // The last focus request acted on, and the last value shown.
    int focusRequest_;
    std::optional<CompletingFieldText> shown_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
};

} // namespace tavro
