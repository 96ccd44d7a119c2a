// Shared set-up for the design kit's widget tests: GTK on the test display,
// the kit's style sheet loaded as the application loads it, and a window to
// put widgets in.
#pragma once

#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/RenderedWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

namespace tavro::testing {

// gtkmm's wrappers need their own start-up besides GTK's.
void initialiseGtkmmOnce();

// Loads resources/css/design.css on the default display once; gives the
// parse errors it met (none expected).
const std::string& loadDesignSheet();

// The colour a named CSS colour resolves to for `widget`; none when unknown.
std::optional<GdkRGBA> namedColor(Gtk::Widget& widget, const char* name);

// The background colour at the centre of `widget`, read back from a render
// of `window` (alpha included when the window draws nothing beneath).
std::optional<GdkRGBA> renderedPixel(Gtk::Window& window, Gtk::Widget& widget, double x, double y);

class DesignWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
        initialiseGtkmmOnce();
        loadDesignSheet();
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(320, 200);
    }
    void TearDown() override
    {
        if (window)
            window->destroy();
        window.reset();
    }

    // Shows the window and waits until it has been drawn once.
    void present();

    std::unique_ptr<Gtk::Window> window;
};

} // namespace tavro::testing
