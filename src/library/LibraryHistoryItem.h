// One item of the history list's flattened model: a day's header or one
// visit. GTK 4.8's list views have no sections, so the days become header
// items between the rows. The list keeps its items in their places and
// hands them new contents when the rows change (a search keystroke): the
// cell bound to an item hears `changed` and binds again, so the list view
// keeps the cells it made rather than make new ones for new items.
#pragma once

#include "store/LibraryVisit.h"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace tavro {

class LibraryHistoryItem : public Glib::Object {
public:
    static Glib::RefPtr<LibraryHistoryItem> header(std::string title, bool isFirst);
    static Glib::RefPtr<LibraryHistoryItem> row(LibraryVisit);

    bool isHeader() const { return !visit_; }
    bool isFirstHeader() const { return isFirst_; }
    const std::string& title() const { return title_; }
    const std::optional<LibraryVisit>& visit() const { return visit_; }

    // New contents; `changed` is told only when they differ from the old.
    void becomeHeader(const std::string& title, bool isFirst);
    void becomeRow(const LibraryVisit&);
    sigc::signal<void()> changed;

protected:
    LibraryHistoryItem() : Glib::ObjectBase(typeid(LibraryHistoryItem)) {}

private:
    std::string title_;
    bool isFirst_ = false;
    std::optional<LibraryVisit> visit_;
};

} // namespace tavro
