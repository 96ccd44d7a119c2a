#include "commandbar/CompletingTextField.h"

#include <glib.h>
#include <glibmm/main.h>

namespace tavro {

namespace {

std::size_t unitsOf(gunichar c)
{
    return c >= 0x10000 ? 2 : 1;
}

} // namespace

CompletingTextField::CompletingTextField()
{
    add_css_class("completing-text-field");
    auto* object = G_OBJECT(gobj());
    // GtkText is its own editable: every change of its text, by key, paste,
    // undo or program, passes these two signals first.
    insertHandler_ = SignalHandler(object, g_signal_connect(object, "insert-text", G_CALLBACK(onInsertText), this));
    deleteHandler_ = SignalHandler(object, g_signal_connect(object, "delete-text", G_CALLBACK(onDeleteText), this));
    changedHandler_ = SignalHandler(object, g_signal_connect(object, "changed", G_CALLBACK(onChanged), this));
    preeditHandler_ = SignalHandler(object, g_signal_connect(object, "preedit-changed", G_CALLBACK(onPreeditChanged), this));
    moveHandler_ = SignalHandler(object, g_signal_connect(object, "move-cursor", G_CALLBACK(onMoveCursor), this));
    cursorHandler_ = SignalHandler(
        object, g_signal_connect(object, "notify::cursor-position", G_CALLBACK(onSelectionMoved), this));
    boundHandler_ = SignalHandler(
        object, g_signal_connect(object, "notify::selection-bound", G_CALLBACK(onSelectionMoved), this));

    // A press in the field is the person placing the caret or selecting.
    pointer_ = Gtk::GestureClick::create();
    pointer_->set_button(0);
    pointer_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pointer_->signal_pressed().connect([this](int, double, double) { personActed(); });
    add_controller(pointer_);
    // A key may arrive before the idle turn that repairs a dropped selection
    // (below): the text must be as `apply` left it when the key acts on it.
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(
        [this](guint, guint, Gdk::ModifierType) {
            restoreAppliedSelection();
            return false;
        },
        false);
    add_controller(keys_);
    focus_ = Gtk::EventControllerFocus::create();
    focus_->signal_leave().connect([this] { personActed(); });
    add_controller(focus_);
}

CompletingTextField::~CompletingTextField() = default;

void CompletingTextField::onInsertText(GtkEditable*, const char* text, int length, int*, gpointer self)
{
    auto* field = static_cast<CompletingTextField*>(self);
    if (field->applying_)
        return;
    field->lastChangeInserted_ = length != 0 && text && *text;
    field->personChangePending_ = true;
    field->personActed();
}

void CompletingTextField::onDeleteText(GtkEditable*, int start, int end, gpointer self)
{
    auto* field = static_cast<CompletingTextField*>(self);
    if (field->applying_ || start == end)
        return;
    field->lastChangeInserted_ = false;
    field->personChangePending_ = true;
    field->personActed();
}

void CompletingTextField::onChanged(GtkEditable*, gpointer self)
{
    auto* field = static_cast<CompletingTextField*>(self);
    // Changes made by `apply` never set the pending flag.
    if (!field->personChangePending_)
        return;
    field->personChangePending_ = false;
    // Typing over a selection changes the text twice and moves the caret
    // after both: whoever answers the edit (and may apply a completion)
    // must see the finished change, not the middle of it. High priority runs
    // it before the main loop takes the next key.
    if (!field->pendingAnnouncement_.connected())
        field->pendingAnnouncement_ = Glib::signal_idle().connect(
            sigc::mem_fun(*field, &CompletingTextField::announceEdit), Glib::PRIORITY_HIGH);
}

bool CompletingTextField::announceEdit()
{
    edited.emit();
    return false;
}

void CompletingTextField::onPreeditChanged(GtkText*, const char* preedit, gpointer self)
{
    static_cast<CompletingTextField*>(self)->preedit_ = preedit ? preedit : "";
}

void CompletingTextField::onMoveCursor(GtkText*, GtkMovementStep step, int count, gboolean extend, gpointer self)
{
    auto* field = static_cast<CompletingTextField*>(self);
    field->personActed();
    field->caretMoveRequested.emit(Gtk::MovementStep(step), count, extend);
}

// GtkText drops its selection when it hears that it no longer owns the
// primary selection. On X11 that news can arrive late for a claim the text
// already gave up and made again, as happens while typing over a shown
// completion: the completion would then stand unselected in the field, and
// the next character would land inside it. A selection `apply` made that
// changes without the person's key, click or edit is put back.
void CompletingTextField::onSelectionMoved(GObject*, GParamSpec*, gpointer self)
{
    auto* field = static_cast<CompletingTextField*>(self);
    if (field->applying_ || !field->appliedSelection_ || field->pendingRestore_.connected())
        return;
    field->pendingRestore_ = Glib::signal_idle().connect(
        sigc::mem_fun(*field, &CompletingTextField::restoreAppliedSelection), Glib::PRIORITY_HIGH);
}

bool CompletingTextField::restoreAppliedSelection()
{
    if (!appliedSelection_ || get_text().raw() != appliedSelection_->text)
        return false;
    int start = 0;
    int end = 0;
    if (get_selection_bounds(start, end) && start == appliedSelection_->start && end == appliedSelection_->end)
        return false;
    bool wasApplying = std::exchange(applying_, true);
    select_region(appliedSelection_->start, appliedSelection_->end);
    applying_ = wasApplying;
    return false;
}

bool CompletingTextField::isCaretMove(Gtk::MovementStep step)
{
    switch (step) {
    case Gtk::MovementStep::LOGICAL_POSITIONS:
    case Gtk::MovementStep::VISUAL_POSITIONS:
    case Gtk::MovementStep::WORDS:
    case Gtk::MovementStep::DISPLAY_LINE_ENDS:
    case Gtk::MovementStep::PARAGRAPH_ENDS:
    case Gtk::MovementStep::BUFFER_ENDS:
        return true;
    case Gtk::MovementStep::DISPLAY_LINES:
    case Gtk::MovementStep::PARAGRAPHS:
    case Gtk::MovementStep::PAGES:
    case Gtk::MovementStep::HORIZONTAL_PAGES:
        return false;
    }
    return false;
}

int CompletingTextField::characterOffset(std::string_view text, std::size_t utf16Offset)
{
    int characters = 0;
    std::size_t units = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end && units < utf16Offset;) {
        const char* next = g_utf8_find_next_char(p, end);
        if (!next)
            next = end;
        gunichar c = g_utf8_get_char_validated(p, next - p);
        units += (c == gunichar(-1) || c == gunichar(-2)) ? 1 : unitsOf(c);
        ++characters;
        p = next;
    }
    return characters;
}

std::size_t CompletingTextField::utf16Offset(std::string_view text, int characterOffset)
{
    std::size_t units = 0;
    int characters = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end && characters < characterOffset; ++characters) {
        const char* next = g_utf8_find_next_char(p, end);
        if (!next)
            next = end;
        gunichar c = g_utf8_get_char_validated(p, next - p);
        units += (c == gunichar(-1) || c == gunichar(-2)) ? 1 : unitsOf(c);
        p = next;
    }
    return units;
}

CompletingTextField::TypedText CompletingTextField::typedText() const
{
    TypedText typed;
    typed.text = get_text().raw();
    int start = 0;
    int end = 0;
    bool hasSelection = const_cast<CompletingTextField*>(this)->get_selection_bounds(start, end);
    int length = int(g_utf8_strlen(typed.text.c_str(), gssize(typed.text.size())));
    typed.mayComplete = lastChangeInserted_ && !isComposing() && !hasSelection && get_position() == length;
    return typed;
}

bool CompletingTextField::shouldApply(const CompletingFieldText& next, const std::optional<CompletingFieldText>& previous) const
{
    if (get_text().raw() != next.text)
        return true;
    // The same text without a selection: the caret stays where the person put it.
    if (!next.selection)
        return false;
    if (!previous || previous->text != next.text)
        return true;
    return previous->selection != next.selection;
}

void CompletingTextField::replaceText(const std::string& text)
{
    std::string current = get_text().raw();
    // Only the differing tail is replaced: the typed part keeps its place in
    // the undo history and the view does not jump.
    std::size_t common = 0;
    while (common < current.size() && common < text.size() && current[common] == text[common])
        ++common;
    while (common > 0 && (static_cast<unsigned char>(text[common]) & 0xc0) == 0x80)
        --common;
    int keptCharacters = int(g_utf8_strlen(text.c_str(), gssize(common)));
    delete_text(keptCharacters, -1);
    int position = keptCharacters;
    insert_text(text.substr(common), int(text.size() - common), position);
}

void CompletingTextField::apply(const CompletingFieldText& shown)
{
    bool wasApplying = std::exchange(applying_, true);
    if (get_text().raw() != shown.text)
        replaceText(shown.text);
    if (shown.selection) {
        int start = characterOffset(shown.text, shown.selection->location);
        int end = characterOffset(shown.text, shown.selection->location + shown.selection->length);
        // The caret at the end of the selection keeps the end of a long
        // completed address in view.
        select_region(start, end);
        appliedSelection_ = AppliedSelection { shown.text, start, end };
    } else {
        set_position(-1);
        appliedSelection_.reset();
    }
    applying_ = wasApplying;
}

} // namespace tavro
