// Views of a browser window on the test display: the window fixture's store
// in memory and registry with hand-driven timers, GTK started, and helpers
// to show a widget in a toplevel and wait for it to be laid out.
#pragma once

#include "../window/WindowFixture.h"
#include "app/Stylesheets.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"

#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

namespace tavro::testing {

class UiFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
        // The program's own look, as the views are drawn with it.
        static const bool loaded = loadStylesheets();
        (void)loaded;
    }

    void TearDown() override
    {
        for (auto* window : toplevels)
            gtk_window_destroy(window->gobj());
        toplevels.clear();
        settleWindows();
    }

    // A toplevel of the given size holding the widget, shown and laid out.
    Gtk::Window& show(Gtk::Widget& content, int width = 1000, int height = 700)
    {
        auto* window = new Gtk::Window();
        toplevels.push_back(window);
        window->set_default_size(width, height);
        window->set_child(content);
        window->present();
        runMainLoopUntil([&] { return content.get_width() > 0 && window->get_mapped(); });
        settle();
        return *window;
    }

    // Lets pending layout and idle work run.
    static void settle() { EXPECT_TRUE(settleWindows()); }

    // The widget's rectangle in its toplevel.
    static std::array<double, 4> boundsInWindow(Gtk::Widget& widget)
    {
        graphene_rect_t bounds;
        auto* root = gtk_widget_get_root(GTK_WIDGET(widget.gobj()));
        if (!root || !gtk_widget_compute_bounds(GTK_WIDGET(widget.gobj()), GTK_WIDGET(root), &bounds))
            return { 0, 0, 0, 0 };
        return { bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height };
    }

    // Every descendant with the CSS class, in tree order.
    static std::vector<GtkWidget*> withClass(Gtk::Widget& top, const char* cssClass)
    {
        std::vector<GtkWidget*> found;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
            if (gtk_widget_has_css_class(widget, cssClass))
                found.push_back(widget);
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                walk(child);
        };
        walk(GTK_WIDGET(top.gobj()));
        return found;
    }

    std::vector<Gtk::Window*> toplevels;
};

} // namespace tavro::testing
