// Pictures of the space editor for a person to look at, under the desktop's
// light and dark styles (build/screenshots/space-editor-light.png and
// -dark.png). Disabled: scripts/screenshots runs it with the other pictures.
#include "support/ScreenshotFile.h"
#include "SidebarFixture.h"

#include "design/KitColor.h"
#include "sidebar/SpaceEditor.h"
#include "sidebar/SpaceEditorPresenter.h"

#include <gtkmm/box.h>
#include <gtkmm/settings.h>

#include <filesystem>

namespace tavro::testing {
namespace {

// Takes one picture of the open space editor per colour style. Each pass sets GTK's dark
// preference, builds a fresh sidebar and presenter, asks the window to edit a stored space, waits
// for the editor to appear and saves its widget to a file. The stored space is shared by both
// passes.
class SpaceEditorScreenshotTest : public SidebarFixture {};

TEST_F(SpaceEditorScreenshotTest, DISABLED_SavesTheEditorLightAndDark)
{
    auto edited = store->createSpace("Reading", SpaceTheme::fromText("teal+sky@60"), "book");
    for (bool dark : { false, true }) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
        auto sidebar = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL);
        sidebar->add_css_class(KitColor::Fill::floor);
        sidebar->set_size_request(260, 640);
        auto shown = show(*sidebar, 420, 640);
        auto presenter = std::make_unique<SpaceEditorPresenter>(window, *sidebar);
        window->requestEditSpace(edited->id());
        ASSERT_TRUE(waitFor([&] { return presenter->editor() && presenter->editor()->get_mapped(); }));
        presenter->editor()->nameField().set_text("Reading list");
        turnMainLoop();
        // A mapped widget may not have been given its size yet, and a picture needs one.
        ASSERT_TRUE(waitFor([&] { return presenter->editor()->get_width() > 0; }));
        turnMainLoop();
        auto file = screenshotFolder() / (dark ? "space-editor-dark.png" : "space-editor-light.png");
        EXPECT_TRUE(savePicture(GTK_WIDGET(presenter->editor()->gobj()), file));
        // Ends this pass's edit request, so the next pass opens its editor through a new one.
        window->endSpaceEditing();
        presenter.reset();
    }
    // The default settings object outlives the test, so the dark preference of the last pass would
    // otherwise carry over.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

} // namespace
} // namespace tavro::testing
