// What one key press at a Library stop (the section bar, the list, the
// footer button) asks for, by the Library's one key table. The search field
// is not such a stop: it is a text field and maps its own keys.
#pragma once

#include "library/LibraryFocus.h"
#include "store/LibraryKey.h"

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace tavro {

struct LibraryStopAction {
    enum class Kind {
        tab, // to the next stop (`backward`: the previous)
        list, // `key` for the list
        section, // the next section (`forward`) or the previous
        type, // `text` continues the search
        activate, // the footer button's action
        close, // the Library
        nothing, // swallowed
    };

    Kind kind = Kind::nothing;
    bool backward = false;
    bool forward = false;
    LibraryKey key = LibraryKey::escape;
    std::string text;

    bool operator==(const LibraryStopAction&) const = default;

    static LibraryStopAction tab(bool backward) { return { Kind::tab, backward, false, LibraryKey::escape, {} }; }
    static LibraryStopAction list(LibraryKey key) { return { Kind::list, false, false, key, {} }; }
    static LibraryStopAction section(bool forward) { return { Kind::section, false, forward, LibraryKey::escape, {} }; }
    static LibraryStopAction type(std::string text) { return { Kind::type, false, false, LibraryKey::escape, std::move(text) }; }
    static LibraryStopAction simple(Kind kind) { return { kind, false, false, LibraryKey::escape, {} }; }
};

// The key table. A press does nothing at a stop that is not focused, nor
// while a bookmark's name is being typed; a key the table does not know is
// left to the rest of the window (none).
std::optional<LibraryStopAction> libraryStopAction(
    LibraryFocus stop, guint keyval, GdkModifierType state, bool focused, bool renaming);

// The text a key press types: its character when it is printable, none for
// arrows, Return, Tab, Delete, function keys and the like.
std::optional<std::string> typedText(guint keyval);

} // namespace tavro
