// The archive of idle tabs: the pass that takes tabs nobody used for the set
// time out of the sidebar, archiving chosen entries, and the Library's side
// of archived tabs (listing, restoring, deleting, rows and their date line).
// An archived tab is the same stored tab with its flag set, no entry, and no
// place in `tabs`.
#include "store/BrowserStore.h"

#include "store/LibraryArchivedTab.h"
#include "store/LibraryListModel.h"
#include "store/LibraryRowHost.h"
#include "platform/Text.h"
#include "store/TypedText.h"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>

#include <limits>

namespace tavro {

// Collects the candidates first and hands them over once the loop over allEntries_ has ended,
// since archiving removes entries. Pinned entries, entries in folders, shown ones and the spared
// ids are passed over however long they have been idle.
void BrowserStore::archiveIdleTabs(Date now, const std::set<Uuid>& spared)
{
    if (launchReadFailed_)
        return;
    auto interval = readArchiveAfter();
    if (!interval)
        return;
    Date cutoff = now - *interval;
    std::set<Uuid> excluded = shownEntryIDs();
    excluded.insert(spared.begin(), spared.end());
    auto pages = tabPages();

    std::vector<std::shared_ptr<SidebarEntry>> candidates;
    for (auto& entry : allEntries_) {
        if (entry->isPinned() || entry->folderID() || excluded.contains(entry->id()))
            continue;
        // With an interval of 12 hours and a pass at 20:00 the cutoff is 08:00: a tab last used at
        // 07:59 goes on to the next check, one used at exactly 08:00 stays.
        if (!(tab(*entry)->lastAccessedAt() < cutoff))
            continue;
        if (pages && (pages->isCapturing(entry->tabID()) || pages->hasPopup(entry->tabID())))
            continue;
        candidates.push_back(entry);
    }
    archiveEntries(candidates, now);
}

void BrowserStore::archiveEntries(const std::vector<std::shared_ptr<SidebarEntry>>& entries, Date now)
{
    if (entries.empty())
        return;
    std::vector<Uuid> ids;
    for (auto& entry : entries)
        ids.push_back(entry->id());
    tellEntriesRemoved(ids);
    for (auto& given : entries) {
        // Looked up again by id, so that an entry the store no longer holds is skipped.
        auto held = entry(given->id());
        if (!held)
            continue;
        auto tab = this->tab(*held);
        // A private tab leaves no trace: archiving would list it in the
        // Library, so it is closed instead.
        if (tab->isPrivate()) {
            removeEntry(held, true);
            continue;
        }
        saveInteractionState(tab->id());
        tab->setIsArchived(true);
        // From here on this date means the moment of archiving: archivedTabs sorts by it and
        // archivedTabRows puts it in the row.
        tab->setLastAccessedAt(now);
        // False here, true for a private tab above: this tab has to outlive its entry to be listed
        // and restored.
        removeEntry(held, false);
    }
    save();
    ++archiveRevision_;
    archiveRevisionChanged.emit();
}

bool BrowserStore::canArchive(const SidebarEntry& entry) const
{
    return !launchReadFailed_ && hasEntry(entry) && !entry.isPinned() && !entry.folderID();
}

std::vector<std::shared_ptr<Tab>> BrowserStore::archivedTabs(std::string_view query)
{
    auto fetched = modelContext_->fetchTabs(ModelContext::TabFilter::archivedOnly);
    if (!fetched.ok())
        return {};
    auto archived = std::move(fetched.items);
    std::erase_if(archived, [&](auto& tab) { return !isArchivedTab(*tab); });
    // Tabs archived in one batch share the same date, so among them the one created later comes
    // first; the stable sort keeps the fetched order when both dates agree.
    std::stable_sort(archived.begin(), archived.end(), [](auto& a, auto& b) {
        if (a->lastAccessedAt() != b->lastAccessedAt())
            return a->lastAccessedAt() > b->lastAccessedAt();
        return a->createdAt() > b->createdAt();
    });
    auto terms = searchTerms(query);
    if (!terms.empty()) {
        std::erase_if(archived,
            [&](auto& tab) { return !everyTermFound(terms, { tab->title(), searchedHost(tab->url()) }); });
    }
    return archived;
}

// The flag alone is not enough: the tab must also be held by the context and be absent from tabs_,
// so a tab open in the sidebar is not restored or deleted through the archive.
bool BrowserStore::isArchivedTab(const Tab& tab) const
{
    return modelContext_->holds(tab) && tab.isArchived() && !tabs_.contains(tab.id());
}

std::shared_ptr<Tab> BrowserStore::archivedTab(const Uuid& tabID)
{
    auto fetched = modelContext_->fetchTabs(ModelContext::TabFilter::archivedOnly);
    for (auto& tab : fetched.items) {
        if (tab->id() == tabID)
            return isArchivedTab(*tab) ? tab : nullptr;
    }
    return nullptr;
}

// Gives null and changes nothing for a null tab, one that is not archived or an unknown space. The
// flag and the date change before addTab puts the tab back.
std::shared_ptr<SidebarEntry> BrowserStore::restoreArchivedTab(const std::shared_ptr<Tab>& tab, const Uuid& spaceID)
{
    if (launchReadFailed_ || !tab || !isArchivedTab(*tab) || !space(spaceID))
        return nullptr;
    tab->setIsArchived(false);
    // Used now, so that the next pass does not take it straight back.
    tab->setLastAccessedAt(this->now());
    if (tab->url())
        tab->setURL(removingCredentials(*tab->url()));
    auto entry = addTab(tab, spaceID);
    ++archiveRevision_;
    archiveRevisionChanged.emit();
    return entry;
}

void BrowserStore::deleteArchivedTab(const std::shared_ptr<Tab>& tab)
{
    if (launchReadFailed_ || !tab || !isArchivedTab(*tab))
        return;
    modelContext_->remove(tab);
    save();
    ++archiveRevision_;
    archiveRevisionChanged.emit();
}

// Leaves saving and the archive revision to the caller, so that clearing all history can save this
// removal together with that of the visits, or roll both back. The result tells whether a tab was
// removed, and so whether the revision has to rise.
bool BrowserStore::deleteArchivedTabsUnsaved()
{
    auto archived = archivedTabs("");
    for (auto& tab : archived)
        modelContext_->remove(tab);
    return !archived.empty();
}

void BrowserStore::deleteAllArchivedTabs()
{
    if (launchReadFailed_)
        return;
    if (!deleteArchivedTabsUnsaved())
        return;
    save();
    ++archiveRevision_;
    archiveRevisionChanged.emit();
}

std::vector<LibraryArchivedTab> BrowserStore::archivedTabRows()
{
    ++libraryFetchCount_;
    std::vector<LibraryArchivedTab> rows;
    for (auto& tab : archivedTabs("")) {
        rows.push_back({ tab->id(), tab->url(), tab->displayTitle(), tab->url() ? libraryRowHost(*tab->url()) : "",
            tab->lastAccessedAt() });
    }
    return rows;
}

std::shared_ptr<LibraryListModel<LibraryArchivedTab>> BrowserStore::archivedTabListModel()
{
    // The callbacks hold the store weakly, so a list model does not keep it alive; once the store
    // is gone they give no rows and revision 0.
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    return LibraryListModel<LibraryArchivedTab>::make(
        [weakStore] {
            auto store = weakStore.lock();
            return store ? store->archivedTabRows() : std::vector<LibraryArchivedTab>();
        },
        [weakStore] {
            auto store = weakStore.lock();
            return store ? int64_t(store->archiveRevision()) : int64_t(0);
        },
        [](const LibraryArchivedTab& row, const std::vector<std::string>& terms) {
            return everyTermFound(terms, { row.title, row.host });
        },
        std::numeric_limits<size_t>::max());
}

std::string archivedDateText(Date archivedAt, Date now)
{
    // An archivedAt later than now gives a negative difference and ends here too.
    if (now - archivedAt < std::chrono::seconds(60))
        return "archived just now";

    // The largest calendar unit that separates the two moments, in named
    // English words where they exist ("yesterday", "last week").
    auto milliseconds = [](Date date) {
        return UDate(std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count());
    };
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale english("en_US");
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(english, status));
    icu::RelativeDateTimeFormatter formatter(english, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    // ICU calls do nothing once the status holds a failure, so one check after both objects are
    // made is enough.
    if (U_FAILURE(status) || !calendar)
        return "archived";
    calendar->setTime(milliseconds(archivedAt), status);
    const UDate target = milliseconds(now);
    struct Step {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    constexpr Step steps[] = {
        { UCAL_YEAR, UDAT_REL_UNIT_YEAR },
        { UCAL_MONTH, UDAT_REL_UNIT_MONTH },
        { UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK },
        { UCAL_DATE, UDAT_REL_UNIT_DAY },
        { UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR },
        { UCAL_MINUTE, UDAT_REL_UNIT_MINUTE },
        { UCAL_SECOND, UDAT_REL_UNIT_SECOND },
    };
    // Units run from the largest to the smallest and the first with a difference other than 0
    // wins: for 10 days, years and months give 0 and weeks give 1, so the text is "archived last
    // week".
    for (const auto& step : steps) {
        int32_t difference = calendar->fieldDifference(target, step.field, status);
        if (U_FAILURE(status))
            return "archived";
        if (difference == 0)
            continue;
        icu::UnicodeString text;
        // The difference counts forward from archiving to now, while the formatter takes past
        // moments as negative offsets: one day becomes -1, "yesterday".
        formatter.format(-double(difference), step.unit, text, status);
        if (U_FAILURE(status))
            return "archived";
        std::string words;
        text.toUTF8String(words);
        return "archived " + words;
    }
    return "archived just now";
}

} // namespace tavro
