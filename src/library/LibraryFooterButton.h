// The one quiet text button a Library list puts at the end of its footer
// ("Clear History…", "Delete All…"). It lights up under the pointer and
// under keyboard focus; Tab reaches it from the list and Space or Return
// runs it, and a disabled one is no stop at all.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace tavro {

class LibraryFooterButton : public Gtk::Button {
public:
    LibraryFooterButton(const std::string& title, std::function<void()> action);

    void setEnabled(bool);

private:
    std::function<void()> action_;
};

} // namespace tavro
