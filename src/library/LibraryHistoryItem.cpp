/*
 * Makes and rewrites items that are a header while visit_ is empty and a visit otherwise. A
 * rewrite sets the fields of both kinds before it emits changed, so a listener never reads a mix.
 */
#include "library/LibraryHistoryItem.h"

namespace tavro {

Glib::RefPtr<LibraryHistoryItem> LibraryHistoryItem::header(std::string title, bool isFirst)
{
    // The constructor is protected, which rules out Glib's usual create helper; the RefPtr takes
    // over the new object's first reference.
    auto item = Glib::make_refptr_for_instance<LibraryHistoryItem>(new LibraryHistoryItem());
    item->title_ = std::move(title);
    item->isFirst_ = isFirst;
    return item;
}

Glib::RefPtr<LibraryHistoryItem> LibraryHistoryItem::row(LibraryVisit visit)
{
    auto item = Glib::make_refptr_for_instance<LibraryHistoryItem>(new LibraryHistoryItem());
    item->visit_ = std::move(visit);
    return item;
}

void LibraryHistoryItem::becomeHeader(const std::string& title, bool isFirst)
{
    if (!visit_ && title_ == title && isFirst_ == isFirst)
        return;
    visit_.reset();
    title_ = title;
    isFirst_ = isFirst;
    changed.emit();
}

void LibraryHistoryItem::becomeRow(const LibraryVisit& visit)
{
    if (visit_ && *visit_ == visit)
        return;
    visit_ = visit;
    title_.clear();
    isFirst_ = false;
    changed.emit();
}

} // namespace tavro
