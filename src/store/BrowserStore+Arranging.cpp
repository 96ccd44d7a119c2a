// Arrangements of single tabs that the tab menu and link drops ask for:
// opening a tab straight at a sidebar place, duplicating a tab next to
// itself, whether a pinned tab can go back to its pinned address (the live
// pages send it there), and the other loose tabs of a space (what Close
// Other Tabs closes).
#include "store/BrowserStore.h"

#include "store/TypedText.h"

namespace tavro {

std::shared_ptr<SidebarEntry> BrowserStore::openNewTabAt(const std::optional<Url>& url,
    const SidebarDestination& destination)
{
    auto spaceID = destination.spaceID(*this);
    Uuid target = spaceID ? *spaceID : spaces_.front()->id();
    if (!url) {
        // Nothing to open: an entry the store does not hold, as for a refused address.
        return std::make_shared<SidebarEntry>(Uuid::random(), Uuid::random(), false, target, std::nullopt, 0.0);
    }
    auto entry = openNewTab(*url, target, nullptr);
    moveEntry(entry, destination);
    return entry;
}

std::shared_ptr<SidebarEntry> BrowserStore::duplicateEntry(const std::shared_ptr<SidebarEntry>& entry)
{
    if (!entry || !hasEntry(*entry) || entry->isPinned() || !entry->spaceID())
        return nullptr;
    auto source = tab(*entry);
    if (!source->url())
        return nullptr;
    auto address = removingCredentials(*source->url());
    if (!address)
        return nullptr;
    saveInteractionState(source->id());

    // The copy is made private from the start: a private tab must never be
    // written to the store, not even for the moment before its flag is set.
    Date made = now();
    auto copy = std::make_shared<Tab>(Uuid::random(), *address, source->title(), std::nullopt, made, made, false,
        source->isPrivate());
    copy->setInteractionState(source->interactionState());
    return addTab(copy, *entry->spaceID(), entry);
}

bool BrowserStore::canResetToPinnedAddress(const SidebarEntry& entry) const
{
    if (!hasEntry(entry) || !entry.isPinned() || !entry.homeURL())
        return false;
    return tab(entry)->url() != entry.homeURL();
}

std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::otherLooseEntries(const SidebarEntry& entry) const
{
    if (!hasEntry(entry) || entry.isPinned() || !entry.spaceID())
        return {};
    auto loose = looseEntries(*entry.spaceID());
    std::erase_if(loose, [&](auto& candidate) { return candidate->id() == entry.id(); });
    return loose;
}

} // namespace tavro
