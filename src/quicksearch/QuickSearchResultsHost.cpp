#include "quicksearch/QuickSearchResultsHost.h"

#include "browser/SystemAppearance.h"
#include "design/ChildWidgets.h"

#include <gtkmm/binlayout.h>
#include <webkit/webkit.h>

namespace tavro {

QuickSearchResultsHost::QuickSearchResultsHost(StyleSupplier style)
    : styleSupplier_(std::move(style))
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("quick-search-results-host");
    set_hexpand(true);
    set_vexpand(true);
    // The C object is disposed before the C++ destructor of a managed
    // widget runs: the page must be let go of by then.
    signal_destroy().connect(sigc::mem_fun(*this, &QuickSearchResultsHost::dismantle));
}

QuickSearchResultsHost::~QuickSearchResultsHost()
{
    dismantle();
}

void QuickSearchResultsHost::dismantle()
{
    hosted_ = nullptr;
    ChildWidgets::unparentChildren(*this);
}

void QuickSearchResultsHost::attach(Gtk::Widget* page)
{
    if (page && page == hosted_ && page->get_parent() == this)
        return;
    dismantle();
    if (!page)
        return;
    // Held while it moves: taking it out of its old place may drop the last
    // reference but its owner's.
    GObject* object = G_OBJECT(page->gobj());
    g_object_ref(object);
    if (auto* previousHost = dynamic_cast<QuickSearchResultsHost*>(page->get_parent()))
        previousHost->dismantle();
    else if (page->get_parent())
        page->unparent();

    style_ = styleSupplier_ ? styleSupplier_() : SystemAppearance::shared().style();
    remove_css_class("light");
    remove_css_class("dark");
    add_css_class(style_ == PageAppearance::Style::dark ? "dark" : "light");
    if (WEBKIT_IS_WEB_VIEW(object))
        PageAppearance::apply(style_, WEBKIT_WEB_VIEW(object));

    page->set_hexpand(true);
    page->set_vexpand(true);
    page->set_parent(*this);
    hosted_ = page;
    g_object_unref(object);
}

} // namespace tavro
