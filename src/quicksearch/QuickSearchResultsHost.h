// The place in the Quick Search card where the results page shows. It only
// borrows the page's widget: the results web view's owner keeps it, and the
// host moves it in when the card shows it and lets it go (never destroying
// it) when the card goes or another widget takes its place, so the loaded
// page survives hiding the card. At each move in, a web view takes the
// desktop's light or dark page style, as the browser's pages do.
#pragma once

#include "browser/PageAppearance.h"

#include <gtkmm/widget.h>

#include <functional>

namespace tavro {

class QuickSearchResultsHost : public Gtk::Widget {
public:
    using StyleSupplier = std::function<PageAppearance::Style()>;

    // `style` gives the desktop's style; by default the system appearance's.
    explicit QuickSearchResultsHost(StyleSupplier style = {});
    ~QuickSearchResultsHost() override;

    // Moves `page` here (out of wherever it was), the only child; nothing
    // changes when it is here already. Null lets go of what is here.
    void attach(Gtk::Widget* page);
    // Lets go of every child without destroying it.
    void dismantle();
    Gtk::Widget* hosted() const { return hosted_; }
    // The style taken at the last move in.
    PageAppearance::Style style() const { return style_; }

private:
    Gtk::Widget* hosted_ = nullptr; // not owned: the results web view's owner keeps it
    StyleSupplier styleSupplier_;
    PageAppearance::Style style_ = PageAppearance::Style::light;
};

} // namespace tavro
