/*
 * Fills a page notice with a warning that names the unencrypted host, and adds a row of two
 * buttons that run the callbacks given by the caller.
 */
#include "browser/InsecureWarningView.h"

namespace tavro {

// The message is made from the parameter, because warning_ is not yet initialized while the base
// class is constructed.
InsecureWarningView::InsecureWarningView(const InsecureLoadWarning& warning, std::function<void()> goBack,
    std::function<void()> continueAnyway)
    : PageNotice("lock.slash", "This connection is not encrypted", message(warning))
    , warning_(warning)
{
    add_css_class("insecure-warning");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_halign(Gtk::Align::CENTER);
    row->set_valign(Gtk::Align::CENTER);
    row->set_margin_top(4);
    auto* continueButton
        = makeButton("Continue Anyway", ButtonKind::secondary, ButtonSize::regular, std::move(continueAnyway));
    auto* goBackButton = makeButton("Go Back", ButtonKind::primary, ButtonSize::regular, std::move(goBack));
    row->append(*continueButton);
    row->append(*goBackButton);
    column().append(*row);
    // Going back is both the primary and the default choice; continuing has to be picked on
    // purpose.
    setDefaultButton(goBackButton);
}

std::string InsecureWarningView::message(const InsecureLoadWarning& warning)
{
    return "The connection to " + warning.host
        + " is not encrypted. Anything you read or type on this site can be read or changed by others on your "
          "network.";
}

} // namespace tavro
