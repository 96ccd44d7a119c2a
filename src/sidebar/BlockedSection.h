// The site menu's "Blocked on This Page" list: one row per group of blocked
// pop-ups or redirects (newest first, at most five, the rest counted in one
// line), each with an Open button that hands the group's newest item to the
// owner. It keeps no state: the owner passes the page's items again after
// every change, and rows keep their place by group.
#pragma once

#include "sidebar/BlockedGroup.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <vector>

namespace tavro {

class BlockedRow : public Gtk::Box {
public:
    explicit BlockedRow(std::function<void()> open);

    void setGroup(const BlockedGroup&);
    const BlockedGroup& group() const { return group_; }

    const Gtk::Label& destinationLabel() const { return *destination_; }
    const Gtk::Label& countLabel() const { return *count_; }
    Gtk::Button& openButton() { return *open_; }
    const Gtk::Widget& texts() const { return *texts_; }

private:
    BlockedGroup group_;
    Gtk::Image* symbol_ = nullptr; // managed
    Gtk::Box* texts_ = nullptr; // managed
    Gtk::Label* destination_ = nullptr; // managed
    Gtk::Label* count_ = nullptr; // managed
    Gtk::Button* open_ = nullptr; // managed
};

class BlockedSection : public Gtk::Box {
public:
    using Open = std::function<void(const BlockedItem&)>;

    explicit BlockedSection(Open open);

    // The page's items, oldest first, as its notes hold them.
    void setItems(const std::vector<BlockedItem>&);

    // The rows shown, top to bottom.
    std::vector<BlockedRow*> rows() const;
    const Gtk::Label& moreLabel() const { return *more_; }

private:
    Open open_;
    Gtk::Label* header_ = nullptr; // managed
    Gtk::Label* more_ = nullptr; // managed
    std::map<std::string, BlockedRow*> rowsByID_; // managed children
};

} // namespace tavro
