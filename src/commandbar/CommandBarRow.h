// One result row under the command bar field: icon, title and subtitle,
// hint and the return glyph, on a rounded fill while highlighted. Clicking
// commits the row; moving the pointer inside it asks for the highlight. The
// panel keeps one row per result id and updates it in place.
#pragma once

#include "window/CommandBarResult.h"
#include "design/SpringValue.h"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <gtkmm/box.h>

namespace tavro {

class FaviconStore;
class FaviconView;

class CommandBarRow : public Gtk::Button {
public:
    static constexpr int height = 40;

    // Where the pointer last moved over any row of one list, in the window's
    // coordinates. Shared by the rows: a row built under a pointer that has
    // not moved learns from it that nothing moved.
    struct PointerTrail {
        std::optional<std::pair<double, double>> last;
    };

    // Both are called with this row.
    // Site icons come from `favicons`.
    CommandBarRow(std::shared_ptr<PointerTrail>, std::function<void(CommandBarRow&)> onHover,
        std::function<void(CommandBarRow&)> onCommit, std::shared_ptr<FaviconStore> favicons);
    ~CommandBarRow() override;

    void update(const CommandBarResult&, bool isHighlighted);
    // A row that joins the list fades in.
    void fadeIn();
    const CommandBarResult& result() const { return result_; }
    bool isHighlighted() const { return highlighted_; }

    // What the row shows in its icon place, for tests.
    bool showsFavicon() const;
    FaviconView* favicon() const { return favicon_; }

private:
    class TitleGroup;

    void onPointerMotion(double x, double y);
    std::optional<std::pair<double, double>> inRoot(double x, double y) const;

    std::function<void(CommandBarRow&)> onHover_;
    std::function<void(CommandBarRow&)> onCommit_;
    std::shared_ptr<FaviconStore> favicons_;
    CommandBarResult result_;
    bool highlighted_ = false;
    bool hasResult_ = false;

    Gtk::Box content_ { Gtk::Orientation::HORIZONTAL, 12 };
    Gtk::Box iconSlot_;
    Gtk::Image symbol_;
    FaviconView* favicon_ = nullptr; // owned by iconSlot_
    Gtk::Label title_;
    Gtk::Label subtitle_;
    std::unique_ptr<TitleGroup> titles_; // after the labels: it goes first and lets them go
    Gtk::Box spacer_;
    Gtk::Box hintGroup_ { Gtk::Orientation::HORIZONTAL, 8 };
    Gtk::Label hint_;
    Gtk::Image returnGlyph_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    std::shared_ptr<PointerTrail> trail_;
    SpringValue presence_;
};

} // namespace tavro
