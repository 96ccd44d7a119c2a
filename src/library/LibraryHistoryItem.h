// One item of the history list's flattened model: a day's header or one
// visit. GTK 4.8's list views have no sections, so the days become header
// items between the rows.
#pragma once

#include "store/LibraryVisit.h"

#include <giomm/liststore.h>
#include <glibmm/object.h>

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

protected:
    LibraryHistoryItem() : Glib::ObjectBase(typeid(LibraryHistoryItem)) {}

private:
    std::string title_;
    bool isFirst_ = false;
    std::optional<LibraryVisit> visit_;
};

} // namespace tavro
