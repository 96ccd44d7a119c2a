// The What's New pane: the card of an update on its way or ready (direct
// copies only) with its Update Now button, then the release notes shipped
// with the program, newest first with the installed one in front and marked.
// The card follows the update model; the notes are those it was built with.
#pragma once

#include "platform/Connection.h"
#include "updates/ReleaseNotes.h"

#include <gtkmm/box.h>

#include <memory>
#include <vector>

namespace Gtk {
class Button;
class Label;
}

namespace tavro {

class SettingsGroup;
class UpdateModel;

class WhatsNewSettings : public Gtk::Box {
public:
    // `updates` may be missing (no card then).
    WhatsNewSettings(std::shared_ptr<UpdateModel> updates, std::vector<ReleaseNote> notes, InstalledVersion installed);
    ~WhatsNewSettings() override;

    // "3 February 2026" in the person's locale; empty for a date text that
    // names no valid day.
    static std::string dateText(const std::string& text);

    const std::vector<WhatsNewEntry>& entries() const { return entries_; }
    // The card's group, or null while no update is on offer.
    Gtk::Widget* updateCard() const { return card_; }
    Gtk::Button* updateNowButton() const { return updateNow_; }

private:
    void showCard();

    std::shared_ptr<UpdateModel> updates_;
    InstalledVersion installed_;
    std::vector<WhatsNewEntry> entries_;
    Gtk::Box* cardSlot_ = nullptr;
    Gtk::Widget* card_ = nullptr;
    Gtk::Button* updateNow_ = nullptr;
    std::optional<AvailableUpdate> shown_;
    std::vector<Connection> connections_;
};

} // namespace tavro
