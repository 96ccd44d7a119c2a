// The popover body in which the person sees and changes what the program does
// for the site of the page in front of them: the host and its connection, the
// blocking switch, the camera, microphone and downloads answers, what the page
// had blocked, the pop-ups switch and the bookmark button. It keeps a
// snapshot of the site's answers, taken when it is made and refreshed after
// its own changes; every change goes through the window's site operations or
// the site settings, and takes effect at once.
#pragma once

#include "platform/Connection.h"
#include "platform/Url.h"
#include "site/SiteAnswer.h"
#include "site/SitePermissions.h"
#include "store/BlockedItem.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavro {

class BlockedSection;
class PageSession;
class PointerHover;
class QuietControl;
class TavroSwitch;
class WindowState;
struct SitePermissionStore;

// The menu's full-width row button: a symbol and a title on a quiet fill.
class SiteMenuButton : public Gtk::Box {
public:
    SiteMenuButton(std::function<void()> action);
    ~SiteMenuButton() override;

    void set(const std::string& title, const std::string& symbol);
    const std::string& title() const { return title_; }
    Gtk::Button& button();

private:
    std::string title_;
    QuietControl* control_ = nullptr; // managed
    Gtk::Image* symbol_ = nullptr; // managed
    Gtk::Label* label_ = nullptr; // managed
    std::unique_ptr<PointerHover> hover_;
};

class SiteMenu : public Gtk::Box {
public:
    using Answers = std::map<SitePermissions::Kind, SiteAnswer>;

    // The kinds with a picker, top to bottom.
    static constexpr std::array<SitePermissions::Kind, 3> pickerKinds { SitePermissions::Kind::camera,
        SitePermissions::Kind::microphone, SitePermissions::Kind::downloads };

    SiteMenu(std::shared_ptr<WindowState>, Url page);
    ~SiteMenu() override;

    // The answers the pickers show for a site: a device's own answer, else
    // an allowing combined camera-and-microphone answer; ask otherwise.
    static Answers loadAnswers(const std::string& siteKey, const SitePermissionStore&);
    // What the list keeps after `opened` was opened: the item stays while
    // the selected page still notes it (its tab could not be made).
    static std::vector<BlockedItem> blockedAfterOpening(
        std::vector<BlockedItem> blocked, const BlockedItem& opened, const PageSession* selected);

    void openBlocked(const BlockedItem&);

    const Url& page() const { return page_; }
    const Answers& answers() const { return answers_; }
    bool isBlocking() const { return isBlocking_; }
    bool allowsPopups() const { return allowsPopups_; }
    const std::vector<BlockedItem>& blocked() const { return blocked_; }

    const Gtk::Label& titleLabel() const { return *title_; }
    const Gtk::Label& connectionLabel() const { return *connection_; }
    TavroSwitch& blockingSwitch() { return *blockingSwitch_; }
    const Gtk::Label& blockingNote() const { return *blockingNote_; }
    TavroSwitch& popupsSwitch() { return *popupsSwitch_; }
    const Gtk::Label& popupsNote() const { return *popupsNote_; }
    Gtk::DropDown& picker(SitePermissions::Kind);
    BlockedSection& blockedSection() { return *blockedSection_; }
    // Shown only while the page has a bookmark address.
    SiteMenuButton& bookmarkButton() { return *bookmark_; }

    // The picker's entries, in order, and the answer each stands for.
    static constexpr std::array<SiteAnswer, 3> pickerAnswers { SiteAnswer::ask, SiteAnswer::allow, SiteAnswer::deny };
    static std::string pickerTitle(SiteAnswer);

private:
    Gtk::Widget& separator();
    void buildHeader();
    void buildBlocking();
    void buildPickers();
    void buildPopups();
    void applyTint();
    std::string siteKey() const;
    bool readIsBlocking() const;
    bool readAllowsPopups() const;
    bool selectedIsPrivate() const;
    void setBlocking(bool);
    void setPopupsAllowed(bool);
    void setAnswer(SitePermissions::Kind, SiteAnswer);
    // Reads afresh what the menu shows but does not keep.
    void refresh();

    std::shared_ptr<WindowState> window_;
    Url page_;
    Answers answers_;
    bool isBlocking_ = true;
    bool allowsPopups_ = false;
    std::vector<BlockedItem> blocked_;
    bool isRefreshing_ = false;

    Gtk::Label* title_ = nullptr; // managed
    Gtk::Image* connectionSymbol_ = nullptr; // managed
    Gtk::Label* connection_ = nullptr; // managed
    Gtk::Label* blockingLabel_ = nullptr; // managed
    TavroSwitch* blockingSwitch_ = nullptr; // managed
    Gtk::Label* blockingNote_ = nullptr; // managed
    std::map<SitePermissions::Kind, Gtk::DropDown*> pickers_; // managed
    BlockedSection* blockedSection_ = nullptr; // managed
    Gtk::Widget* blockedSeparator_ = nullptr; // managed
    Gtk::Label* popupsLabel_ = nullptr; // managed
    TavroSwitch* popupsSwitch_ = nullptr; // managed
    Gtk::Label* popupsNote_ = nullptr; // managed
    Gtk::Widget* bookmarkSeparator_ = nullptr; // managed
    SiteMenuButton* bookmark_ = nullptr; // managed
    Connection bookmarksConnection_;
    Connection siteMenuConnection_;
};

} // namespace tavro
