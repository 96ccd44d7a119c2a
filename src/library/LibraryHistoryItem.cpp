#include "library/LibraryHistoryItem.h"

namespace tavro {

Glib::RefPtr<LibraryHistoryItem> LibraryHistoryItem::header(std::string title, bool isFirst)
{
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

} // namespace tavro
