// The engine's context menu. Its download items would download behind the
// page session's back; each is replaced by an item of ours that marks a
// download with the session and then runs the menu's matching
// open-in-new-window item, whose window request the session turns into a
// download of its own. The open items themselves stay the engine's; the
// session is told the address the person chose from them, since the engine's
// window request looks like a script's.
#include "engine/TavroWebViewEngine.h"

namespace tavro {

namespace {

gboolean contextMenuTrampoline(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onContextMenu(menu, hit);
}

std::optional<std::string> identifierOf(WebKitContextMenuItem* item)
{
    auto action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION || action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM)
        return std::nullopt;
    GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
    GEnumValue* value = g_enum_get_value(actions, int(action));
    std::optional<std::string> nick;
    if (value)
        nick = value->value_nick;
    g_type_class_unref(actions);
    return nick;
}

const char* labelOf(MenuDownload kind)
{
    switch (kind) {
    case MenuDownload::linkedFile:
        return "_Download Linked File";
    case MenuDownload::image:
        return "_Download Image";
    case MenuDownload::video:
        return "_Download Video";
    }
    return "_Download Linked File";
}

void forwardMenuDownload(GSimpleAction*, GVariant*, gpointer data)
{
    auto* forwarder = static_cast<TavroWebView::Engine::MenuDownloadForwarder*>(data);
    // The open item's action is gone or refused: no mark, no download.
    if (!forwarder->openAction || !g_action_get_enabled(forwarder->openAction.get()))
        return;
    // Taken out now: the delegate may drop the web view, and this forwarder
    // with it, while the open action runs.
    GRef<GAction> open = forwarder->openAction;
    TavroWebView& owner = forwarder->engine->owner;
    auto keepAlive = owner.weak_from_this().lock();
    if (WebViewDelegate* delegate = owner.delegate())
        delegate->menuDownloadChosen(owner, forwarder->kind);
    // The mark is set before the request it is meant for can come.
    g_action_activate(open.get(), nullptr);
}

void noteMenuOpen(GSimpleAction*, GVariant*, gpointer data)
{
    auto* watcher = static_cast<TavroWebView::Engine::MenuOpenWatcher*>(data);
    TavroWebView& owner = watcher->engine->owner;
    auto keepAlive = owner.weak_from_this().lock();
    if (WebViewDelegate* delegate = owner.delegate())
        delegate->menuOpenChosen(owner, watcher->address);
}

std::optional<Url> addressOf(WebKitHitTestResult* hit, MenuOpenTarget target)
{
    const char* uri = nullptr;
    switch (target) {
    case MenuOpenTarget::link:
        uri = webkit_hit_test_result_get_link_uri(hit);
        break;
    case MenuOpenTarget::image:
        uri = webkit_hit_test_result_get_image_uri(hit);
        break;
    case MenuOpenTarget::media:
        uri = webkit_hit_test_result_get_media_uri(hit);
        break;
    }
    return uri ? Url::parse(uri) : std::nullopt;
}

} // namespace

void TavroWebView::Engine::connectMenuSignals()
{
    connect(view.get(), "context-menu", G_CALLBACK(contextMenuTrampoline));
}

gboolean TavroWebView::Engine::onContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit)
{
    menuDownloadForwarders.clear();
    menuOpenWatchers.clear();
    std::vector<WebKitContextMenuItem*> items;
    std::vector<std::optional<std::string>> identifiers;
    for (GList* listed = webkit_context_menu_get_items(menu); listed; listed = listed->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(listed->data);
        items.push_back(item);
        identifiers.push_back(identifierOf(item));
    }
    WebViewDelegate* delegate = owner.delegate_;
    bool savesVideos = delegate && delegate->savesVideos(owner);
    // Each change acts on the items as they were read; the removed items are
    // kept alive until every change is made.
    std::vector<GRef<WebKitContextMenuItem>> held;
    for (auto* item : items)
        held.push_back(GRef<WebKitContextMenuItem>::retain(item));
    // Watched before the engine builds its menu from the items, so ours runs
    // ahead of the engine's own handler of each item's action.
    watchMenuOpenItems(items, identifiers, hit);
    for (const MenuChange& change : menuChanges(identifiers, savesVideos)) {
        WebKitContextMenuItem* download = items[change.at];
        if (change.kind == MenuChange::Kind::route) {
            GAction* openAction = webkit_context_menu_item_get_gaction(items[change.open]);
            if (!openAction) {
                webkit_context_menu_remove(menu, download);
                continue;
            }
            auto forwarder = std::make_unique<MenuDownloadForwarder>();
            forwarder->engine = this;
            forwarder->kind = change.download;
            forwarder->openAction = GRef<GAction>::retain(openAction);
            std::string name = "tavro-menu-download-" + std::string(rawValue(change.download));
            forwarder->action = GRef<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
            forwarder->activated = SignalHandler(forwarder->action.get(),
                g_signal_connect(forwarder->action.get(), "activate", G_CALLBACK(forwardMenuDownload), forwarder.get()));
            auto* replacement = webkit_context_menu_item_new_from_gaction(G_ACTION(forwarder->action.get()),
                labelOf(change.download), nullptr);
            int position = g_list_index(webkit_context_menu_get_items(menu), download);
            webkit_context_menu_insert(menu, replacement, position);
            menuDownloadForwarders.push_back(std::move(forwarder));
        }
        webkit_context_menu_remove(menu, download);
    }
    return FALSE;
}

void TavroWebView::Engine::watchMenuOpenItems(const std::vector<WebKitContextMenuItem*>& items,
    const std::vector<std::optional<std::string>>& identifiers, WebKitHitTestResult* hit)
{
    for (std::size_t index = 0; index < items.size(); ++index) {
        auto target = identifiers[index] ? menuOpenTarget(*identifiers[index]) : std::nullopt;
        auto address = target && hit ? addressOf(hit, *target) : std::nullopt;
        GAction* action = webkit_context_menu_item_get_gaction(items[index]);
        // Only a simple action says when it is activated.
        if (!address || !G_IS_SIMPLE_ACTION(action))
            continue;
        auto watcher = std::make_unique<MenuOpenWatcher>();
        watcher->engine = this;
        watcher->address = *address;
        watcher->action = GRef<GAction>::retain(action);
        watcher->activated = SignalHandler(action,
            g_signal_connect(action, "activate", G_CALLBACK(noteMenuOpen), watcher.get()));
        menuOpenWatchers.push_back(std::move(watcher));
    }
}

} // namespace tavro
