#include "library/LibrarySearchField.h"

#include <gtkmm/eventcontrollerkey.h>

namespace tavro {

LibrarySearchField::LibrarySearchField()
{
    // The window's Escape handling knows the field by this class.
    add_css_class("library-search-field");
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);
    auto* object = G_OBJECT(gobj());
    preeditHandler_ = SignalHandler(object, g_signal_connect(object, "preedit-changed", G_CALLBACK(onPreeditChanged), this));
    // Before the text's own handling, which would take Return, the arrows
    // and Tab for itself, and before the menus' shortcuts.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &LibrarySearchField::onKeyPressed), false);
    add_controller(keys);
}

LibrarySearchField::~LibrarySearchField() = default;

void LibrarySearchField::setPrompt(const std::string& prompt)
{
    if (get_placeholder_text().raw() == prompt)
        return;
    set_placeholder_text(prompt);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, prompt.c_str(), -1);
}

void LibrarySearchField::onPreeditChanged(GtkText*, const char* preedit, gpointer self)
{
    static_cast<LibrarySearchField*>(self)->preedit_ = preedit ? preedit : "";
}

std::optional<LibraryKey> LibrarySearchField::listKey(guint keyval, Gdk::ModifierType state)
{
    auto mods = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::ALT_MASK);
    bool none = mods == Gdk::ModifierType {};
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return none ? std::optional(LibraryKey::up) : std::nullopt;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return none ? std::optional(LibraryKey::down) : std::nullopt;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        if (none)
            return LibraryKey::open;
        if (mods == Gdk::ModifierType::CONTROL_MASK)
            return LibraryKey::openInBackground;
        return std::nullopt;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        // Plain Delete deletes the next character.
        return mods == Gdk::ModifierType::SHIFT_MASK ? std::optional(LibraryKey::remove) : std::nullopt;
    case GDK_KEY_Escape:
        return LibraryKey::escape;
    case GDK_KEY_r:
    case GDK_KEY_R:
        return mods == Gdk::ModifierType::CONTROL_MASK ? std::optional(LibraryKey::rename) : std::nullopt;
    default:
        // Ctrl+Backspace is the text field's "delete previous word".
        return std::nullopt;
    }
}

bool LibrarySearchField::onKeyPressed(guint keyval, guint, Gdk::ModifierType state)
{
    // The input method's own keys: Return, Escape and the arrows finish,
    // cancel or move within what it composes.
    if (isComposing())
        return false;
    bool command = (state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SUPER_MASK)) != Gdk::ModifierType {};
    if ((keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab) && !command) {
        if (!onTab)
            return false;
        bool shift = (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType {};
        onTab(shift || keyval == GDK_KEY_ISO_Left_Tab);
        return true;
    }
    auto key = listKey(keyval, state);
    if (!key || !onKey)
        return false;
    onKey(*key);
    return true;
}

} // namespace tavro
