/*
 * Turns a symbol name into the themed icon name to draw, using one compile-time table and a
 * fallback for names it lacks. A lookup first makes sure the shipped icons are registered with the
 * default display's icon theme, then searches the table. The registration marker is kept on the
 * display object, so repeated lookups cost a check and a short scan. No image is loaded here: the
 * returned name is for GTK to resolve.
 */
#include "design/IconCatalogue.h"

#include "platform/Resources.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>

namespace tavro {

namespace {

// Names starting "tavro-" are the program's own, in resources/icons/hicolor/.
constexpr std::array symbolTable {
    // The symbols a person can give a space, in the space editor's order.
    IconCatalogue::Entry { "house", "user-home-symbolic" },
    IconCatalogue::Entry { "briefcase", "tavro-briefcase-symbolic" },
    IconCatalogue::Entry { "book", "accessories-dictionary-symbolic" },
    IconCatalogue::Entry { "airplane", "airplane-mode-symbolic" },
    IconCatalogue::Entry { "gamecontroller", "input-gaming-symbolic" },
    IconCatalogue::Entry { "cart", "tavro-cart-symbolic" },
    IconCatalogue::Entry { "heart", "emote-love-symbolic" },
    IconCatalogue::Entry { "music.note", "emblem-music-symbolic" },
    IconCatalogue::Entry { "film", "video-x-generic-symbolic" },
    IconCatalogue::Entry { "graduationcap", "tavro-graduationcap-symbolic" },
    IconCatalogue::Entry { "leaf", "emoji-nature-symbolic" },
    IconCatalogue::Entry { "circle.hexagongrid", "tavro-hexagongrid-symbolic" },

    // The sidebar's rows, notes and controls.
    IconCatalogue::Entry { "ellipsis", "view-more-horizontal-symbolic" },
    IconCatalogue::Entry { "plus", "list-add-symbolic" },
    IconCatalogue::Entry { "xmark", "window-close-symbolic" },
    IconCatalogue::Entry { "video.fill", "camera-video-symbolic" },
    IconCatalogue::Entry { "mic.fill", "audio-input-microphone-symbolic" },
    IconCatalogue::Entry { "hand.raised", "tavro-hand-raised-symbolic" },
    IconCatalogue::Entry { "folder", "folder-symbolic" },
    IconCatalogue::Entry { "chevron.left", "go-previous-symbolic" },
    IconCatalogue::Entry { "chevron.right", "go-next-symbolic" },
    IconCatalogue::Entry { "chevron.down", "go-down-symbolic" },
    IconCatalogue::Entry { "pencil", "document-edit-symbolic" },
    IconCatalogue::Entry { "trash", "user-trash-symbolic" },
    IconCatalogue::Entry { "arrow.clockwise", "view-refresh-symbolic" },
    IconCatalogue::Entry { "sidebar.left", "sidebar-show-symbolic" },
    IconCatalogue::Entry { "sidebar.right", "sidebar-show-right-symbolic" },

    // The rest of the interface: menus, the Library, notices, the command bar.
    IconCatalogue::Entry { "globe", "web-browser-symbolic" },
    IconCatalogue::Entry { "magnifyingglass", "system-search-symbolic" },
    IconCatalogue::Entry { "link", "insert-link-symbolic" },
    IconCatalogue::Entry { "star", "starred-symbolic" },
    IconCatalogue::Entry { "star.slash", "non-starred-symbolic" },
    IconCatalogue::Entry { "sparkle", "star-new-symbolic" },
    IconCatalogue::Entry { "pin", "view-pin-symbolic" },
    IconCatalogue::Entry { "pin.slash", "view-pin-symbolic" },
    IconCatalogue::Entry { "folder.badge.plus", "folder-new-symbolic" },
    IconCatalogue::Entry { "plus.square.on.square", "tab-new-symbolic" },
    IconCatalogue::Entry { "rectangle.on.rectangle", "edit-copy-symbolic" },
    IconCatalogue::Entry { "square.stack", "view-paged-symbolic" },
    IconCatalogue::Entry { "archivebox", "package-x-generic-symbolic" },
    IconCatalogue::Entry { "clock", "document-open-recent-symbolic" },
    IconCatalogue::Entry { "bookmark", "user-bookmarks-symbolic" },
    IconCatalogue::Entry { "tray.full", "emblem-documents-symbolic" },
    IconCatalogue::Entry { "arrow.left", "go-previous-symbolic" },
    IconCatalogue::Entry { "arrow.right", "go-next-symbolic" },
    IconCatalogue::Entry { "arrow.up.right", "send-to-symbolic" },
    IconCatalogue::Entry { "arrow.up.forward.app", "send-to-symbolic" },
    IconCatalogue::Entry { "arrow.turn.up.right", "mail-forward-symbolic" },
    IconCatalogue::Entry { "arrow.uturn.backward", "edit-undo-symbolic" },
    IconCatalogue::Entry { "arrow.down.circle", "folder-download-symbolic" },
    IconCatalogue::Entry { "arrow.down.circle.fill", "folder-download-symbolic" },
    IconCatalogue::Entry { "return", "go-jump-symbolic" },
    IconCatalogue::Entry { "xmark.square", "window-close-symbolic" },
    IconCatalogue::Entry { "xmark.circle.fill", "edit-clear-symbolic" },
    IconCatalogue::Entry { "video", "camera-video-symbolic" },
    IconCatalogue::Entry { "mic", "audio-input-microphone-symbolic" },
    // The site button draws these two at 11 pixels, where the theme's open
    // padlock closes its gap and its record dot fills the whole square.
    IconCatalogue::Entry { "lock.open", "tavro-lock-open-symbolic" },
    IconCatalogue::Entry { "lock.slash", "channel-insecure-symbolic" },
    IconCatalogue::Entry { "lock.laptopcomputer", "system-lock-screen-symbolic" },
    IconCatalogue::Entry { "smallcircle.filled.circle", "tavro-smallcircle-filled-circle-symbolic" },
    IconCatalogue::Entry { "exclamationmark.circle", "dialog-error-symbolic" },
    IconCatalogue::Entry { "exclamationmark.triangle", "dialog-warning-symbolic" },
    IconCatalogue::Entry { "exclamationmark.triangle.fill", "dialog-warning-symbolic" },
};

} // namespace

// The same icon name as the table's "circle.hexagongrid" entry, written out a second time, so both
// must change together. The view points at a literal and stays valid for the whole run.
const std::string_view IconCatalogue::fallbackIconName = "tavro-hexagongrid-symbolic";

// The span views the static table without copying, so it stays valid for the whole run and keeps
// the table's order, whose first twelve entries are the space symbols.
std::span<const IconCatalogue::Entry> IconCatalogue::entries()
{
    return symbolTable;
}

// Cheap to call repeatedly: once a display has been handled, later calls for it stop at the
// marker.
void installShippedIcons()
{
    GdkDisplay* display = gdk_display_get_default();
    // No marker is set on this path, so a call made before a display opens does not stop a later
    // one from installing.
    if (!display)
        return;
    // Marked on the display itself: a test program may open more than one.
    static const char* installedKey = "tavro-shipped-icons";
    if (g_object_get_data(G_OBJECT(display), installedKey))
        return;
    // The value only has to be non-null, as a missing key reads as null. The marker goes with the
    // display, so a newly opened display starts unmarked and gets its own path.
    g_object_set_data(G_OBJECT(display), installedKey, GINT_TO_POINTER(1));
    auto folder = shippedResourcePath("icons");
    // Adds to the places the theme searches, so the desktop's icons remain available beside the
    // shipped ones.
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), folder.c_str());
}

// Matching is exact and case-sensitive: "house" gives "user-home-symbolic", while "House" gives
// the fallback. Symbols may share an icon, as "pin" and "pin.slash" do, so a symbol cannot be
// recovered from its icon name.
std::string iconNameForSymbol(std::string_view symbol)
{
    // Done here so that a view need not install the icons itself before showing a "tavro-" name.
    installShippedIcons();
    // The scan stops at the first match, so a second entry for the same symbol would never be
    // reached.
    auto found = std::find_if(symbolTable.begin(), symbolTable.end(),
        [&](const IconCatalogue::Entry& entry) { return entry.symbol == symbol; });
    // Copying the view into a string gives callers a null-terminated name to hand to GTK.
    return std::string(found != symbolTable.end() ? found->iconName : IconCatalogue::fallbackIconName);
}

} // namespace tavro
