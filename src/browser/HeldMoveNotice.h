// The banner at the top of a page that names where the page tried to send
// the person without their input, with Go (follow) and Stay. One line when
// the pane is wide enough, else the message breaks after its first half and
// the buttons move under it. It is unreachable (disabled, ignored by the
// pointer and assistive technologies) while an insecure-site warning lies
// over it, and each held move is announced once per window, when it is first
// reachable.
#pragma once

#include "design/SpringValue.h"
#include "platform/Uuid.h"
#include "store/HeldMove.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tavro {

class HeldMoveNotice : public Gtk::Box {
public:
    // `announced` is the window's set of held moves already announced; not
    // owned: the window state outlives the views of its page.
    HeldMoveNotice(HeldMove, bool isReachable, std::set<Uuid>& announced, std::function<void()> stay,
        std::function<void()> go);
    ~HeldMoveNotice() override;

    const HeldMove& held() const { return held_; }
    void setHeld(HeldMove);
    bool isReachable() const { return isReachable_; }
    void setReachable(bool);
    // Whether the one-line form is shown (else the two-line one).
    bool isWide() const;

    static constexpr const char* messagePrefix = "This page tried to send you to ";
    // The address as the banner shows it: the host, or for an address
    // without one the whole address, cut to 60 characters.
    static std::string shownAddress(const Url&);
    // What assistive technologies are told: the whole host, never cut.
    static std::string announcement(const Url&);

    // Tells assistive technologies; replaceable by tests. GTK 4.8 has no
    // announcements, so the default puts the text in the banner's
    // accessible description, which screen readers read out on reaching it.
    static std::function<void(HeldMoveNotice&, const std::string&)>& announcer();

protected:
    void on_map() override;

private:
    class Layout;
    void build();
    void refreshTexts();
    void announceIfNeeded();

    HeldMove held_;
    bool isReachable_;
    std::set<Uuid>& announced_; // not owned: the window state's
    std::function<void()> stay_;
    std::function<void()> go_;
    Layout* layout_ = nullptr; // owned by GTK as our descendant
    std::unique_ptr<SpringValue> entrance_;
};

} // namespace tavro
