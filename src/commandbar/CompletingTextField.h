// A focusing text field that can show an inline completion as a selected
// suffix behind the typed text, and that tells whether the person's last
// edit typed characters (only then may a completion be offered). Text and
// selections set from outside through `apply` never count as the person's
// edits. The command bar field and the Quick Search field are built on it.
#pragma once

#include "commandbar/CompletingFieldText.h"
#include "commandbar/FocusingTextField.h"
#include "platform/GObjectRef.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <sigc++/signal.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class CompletingTextField : public FocusingTextField {
public:
    struct TypedText {
        std::string text;
        // The last edit inserted characters, no input method is composing, and
        // the caret stands at the very end with nothing selected.
        bool mayComplete = false;

        bool operator==(const TypedText&) const = default;
    };

    CompletingTextField();
    ~CompletingTextField() override;

    virtual TypedText typedText() const;
    // Shows the text and selection; a value without a selection puts the
    // caret at the end.
    virtual void apply(const CompletingFieldText&);
    // Whether `apply` has anything to change, given the value applied before.
    virtual bool shouldApply(const CompletingFieldText& next, const std::optional<CompletingFieldText>& previous) const;

    bool lastChangeInserted() const { return lastChangeInserted_; }
    // An input method is composing text (its preedit is not empty).
    bool isComposing() const { return !preedit_.empty(); }

    // The person changed the text: typing, deleting, pasting, undoing.
    // Announced once the widget has finished the change (typing over a
    // selection is a deletion, an insertion and a caret move), on a turn of
    // the main loop that comes before the next key.
    sigc::signal<void()> edited;
    // A key asked to move the caret or to extend the selection; emitted
    // before the field moves it.
    sigc::signal<void(Gtk::MovementStep, int count, bool extendSelection)> caretMoveRequested;

    // The moves that leave the text as it is and stay on its one line (up
    // and down moves are not among them).
    static bool isCaretMove(Gtk::MovementStep);

    // GTK counts positions in characters, the completion in UTF-16 units.
    static int characterOffset(std::string_view text, std::size_t utf16Offset);
    static std::size_t utf16Offset(std::string_view text, int characterOffset);

private:
    // A selection `apply` made, in characters, kept until the person acts.
    struct AppliedSelection {
        std::string text;
        int start;
        int end;
    };

    static void onInsertText(GtkEditable*, const char* text, int length, int* position, gpointer self);
    static void onDeleteText(GtkEditable*, int start, int end, gpointer self);
    static void onChanged(GtkEditable*, gpointer self);
    static void onPreeditChanged(GtkText*, const char* preedit, gpointer self);
    static void onMoveCursor(GtkText*, GtkMovementStep, int count, gboolean extend, gpointer self);
    static void onSelectionMoved(GObject*, GParamSpec*, gpointer self);
    void replaceText(const std::string&);
    bool announceEdit();
    bool restoreAppliedSelection();
    void personActed() { appliedSelection_.reset(); }

    bool lastChangeInserted_ = false;
    bool applying_ = false;
    bool personChangePending_ = false;
    std::string preedit_;
    std::optional<AppliedSelection> appliedSelection_;
    sigc::connection pendingAnnouncement_;
    sigc::connection pendingRestore_;
    Glib::RefPtr<Gtk::GestureClick> pointer_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Glib::RefPtr<Gtk::EventControllerFocus> focus_;
    SignalHandler insertHandler_;
    SignalHandler deleteHandler_;
    SignalHandler changedHandler_;
    SignalHandler preeditHandler_;
    SignalHandler moveHandler_;
    SignalHandler cursorHandler_;
    SignalHandler boundHandler_;
};

} // namespace tavro
