// The one quiet text button a Library list puts at the end of its footer
// ("Clear History…", "Delete All…", "Clear Finished"). It lights up under the
// pointer and under the Library's keyboard focus; it is the Library's footer
// stop while it is enabled (Tab reaches it from the list, Space or Return
// runs it), and a disabled one is no stop at all.
#pragma once

#include "library/LibraryFocusStop.h"

#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <string>

namespace tavro {

class LibraryFooterButton : public Gtk::Button {
public:
    LibraryFooterButton(const std::string& title, std::function<void()> action);
    ~LibraryFooterButton() override;

    void setEnabled(bool);

private:
    std::function<void()> action_;
    std::unique_ptr<LibraryFocusStop> stop_;
};

} // namespace tavro
