#include "library/LibraryStopAction.h"

#include <glib.h>

namespace tavro {

namespace {

bool isAny(guint keyval, std::initializer_list<guint> keys)
{
    for (guint key : keys) {
        if (keyval == key)
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> typedText(guint keyval)
{
    gunichar character = gdk_keyval_to_unicode(keyval);
    // The private range U+F700…U+F8FF carries arrow and function keys on some
    // key maps: never text.
    if (character == 0 || g_unichar_iscntrl(character) || (character >= 0xF700 && character <= 0xF8FF))
        return std::nullopt;
    char buffer[8] = {};
    int length = g_unichar_to_utf8(character, buffer);
    return std::string(buffer, size_t(length));
}

std::optional<LibraryStopAction> libraryStopAction(
    LibraryFocus stop, guint keyval, GdkModifierType state, bool focused, bool renaming)
{
    using Kind = LibraryStopAction::Kind;
    if (!focused || renaming)
        return std::nullopt;
    // Ctrl stands for both of the other desktop's command modifiers; Super
    // is taken as one of them too, so no desktop shortcut types text.
    bool command = (state & (GDK_CONTROL_MASK | GDK_SUPER_MASK)) != 0;
    bool shift = (state & GDK_SHIFT_MASK) != 0;

    bool backTab = keyval == GDK_KEY_ISO_Left_Tab;
    if ((keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || backTab) && !command)
        return LibraryStopAction::tab(shift || backTab);
    if (keyval == GDK_KEY_Escape)
        return LibraryStopAction::simple(Kind::close);

    bool space = isAny(keyval, { GDK_KEY_space, GDK_KEY_KP_Space });
    bool enter = isAny(keyval, { GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter });
    switch (stop) {
    case LibraryFocus::sections:
        if (space)
            return LibraryStopAction::simple(Kind::nothing);
        if (isAny(keyval, { GDK_KEY_Left, GDK_KEY_KP_Left }))
            return LibraryStopAction::section(false);
        if (isAny(keyval, { GDK_KEY_Right, GDK_KEY_KP_Right }))
            return LibraryStopAction::section(true);
        break;
    case LibraryFocus::list:
        if (space)
            return LibraryStopAction::simple(Kind::nothing);
        if (isAny(keyval, { GDK_KEY_Up, GDK_KEY_KP_Up }))
            return LibraryStopAction::list(LibraryKey::up);
        if (isAny(keyval, { GDK_KEY_Down, GDK_KEY_KP_Down }))
            return LibraryStopAction::list(LibraryKey::down);
        if (enter)
            return LibraryStopAction::list(command ? LibraryKey::openInBackground : LibraryKey::open);
        // Nothing here edits text: Delete removes with or without modifiers.
        // Ctrl+Backspace stays the text fields' "delete the previous word".
        if (isAny(keyval, { GDK_KEY_Delete, GDK_KEY_KP_Delete }))
            return LibraryStopAction::list(LibraryKey::remove);
        if (command && isAny(keyval, { GDK_KEY_r, GDK_KEY_R }))
            return LibraryStopAction::list(LibraryKey::rename);
        break;
    case LibraryFocus::footer:
        if (space || enter)
            return LibraryStopAction::simple(Kind::activate);
        break;
    case LibraryFocus::search:
        break;
    }
    if (command)
        return std::nullopt;
    if (auto text = typedText(keyval))
        return LibraryStopAction::type(*text);
    return std::nullopt;
}

} // namespace tavro
