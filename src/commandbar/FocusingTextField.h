// A single-line text field that takes the keyboard focus by itself when it
// enters a window, selecting all of its text or putting the caret at the
// end. The Library's search field is one; the completing fields build on it.
#pragma once

#include <gtkmm/text.h>

namespace tavro {

class FocusingTextField : public Gtk::Text {
public:
    FocusingTextField();
    ~FocusingTextField() override;

    bool selectsAllOnFocus() const { return selectsAllOnFocus_; }
    void setSelectsAllOnFocus(bool value) { selectsAllOnFocus_ = value; }

    // Takes the focus now, and selects the text or puts the caret at its end
    // on a later turn of the main loop, after the change that asked for it
    // has been applied. A field that has left its window by then, or died, is
    // simply not focused.
    void takeFocus();

protected:
    void root_vfunc() override;

private:
    void focusNow();

    bool selectsAllOnFocus_ = false;
    bool keyArrived_ = false;
    bool focusedAtOnce_ = false;
};

} // namespace tavro
