// The note at the end of a tab row that says how many pop-ups and redirects
// its page had blocked: "12 blocked", or a hand and "12" where room is short.
// A click opens the site menu on the blocked items. The note measures both
// forms (for a count of at least 1, so the row knows them before the first
// item is blocked); the row picks the form from those widths.
#pragma once

#include "sidebar/BlockedNoteLayout.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>

namespace tavro {

class BlockedNoteSlot : public Gtk::Button {
public:
    explicit BlockedNoteSlot(std::function<void()> action);
    ~BlockedNoteSlot() override;

    void setCount(int);
    void setForm(BlockedNoteLayout::Form);
    int count() const { return count_; }
    BlockedNoteLayout::Form form() const { return form_; }
    // The natural widths of both forms, as measured now.
    BlockedNoteWidths widths() const;
    std::string shownText() const;

private:
    class Forms;

    Forms* forms_ = nullptr; // managed, the button's child
    std::function<void()> action_;
    int count_ = 0;
    BlockedNoteLayout::Form form_ = BlockedNoteLayout::Form::compact;
};

} // namespace tavro
