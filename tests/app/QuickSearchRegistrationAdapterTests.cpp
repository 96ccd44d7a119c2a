// The settings' view of the Quick Search controller, over the controller the
// program makes and a hot key grabbed on a display of the test's own.
#include "BrowserFixture.h"

#include "app/QuickSearchRegistrationAdapter.h"
#include "quicksearch/QuickSearchController.h"
#include "store/AppearancePreferences.h"
#include "store/QuickSearchPreferences.h"
#include "store/QuickSearchShortcut.h"
#include "support/PrivateDisplay.h"

// Xlib's macros (None, Bool, Status) clash with names of other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "support/OtherXClient.h"

namespace tavro::testing {
namespace {

using Result = GlobalHotKey::RegistrationResult;

using QuickSearchRegistrationAdapterTest = BrowserFixture;

TEST_F(QuickSearchRegistrationAdapterTest, ShowsTheControllersRegistrationAndRegistersThroughIt)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    OtherXClient other;
    ASSERT_TRUE(other.isOpen());
    auto parts = collaborators();
    parts.makeQuickSearch = Browser::Collaborators::standard().makeQuickSearch;
    Browser browser(Browser::Mode::ordinary, std::move(parts));
    ASSERT_TRUE(browser.quickSearch());
    browser.registry()->appearance()->setSetupPending(false);
    auto& preferences = *browser.quickSearchPreferences();
    preferences.setEnabled(true);

    QuickSearchRegistrationAdapter adapter(browser.quickSearch(), browser.quickSearchPreferences());
    EXPECT_EQ(&adapter.preferences(), &preferences);
    int changes = 0;
    adapter.registrationChanged.connect([&] { ++changes; });

    // Another program holds the default Alt+Space: the settings hear it is
    // taken, and no shortcut is named anywhere.
    unsigned space = other.keyCode(XK_space);
    ASSERT_TRUE(other.grab(space, Mod1Mask));
    adapter.updateRegistration();
    EXPECT_EQ(adapter.registration().kind, Result::taken);
    EXPECT_EQ(browser.quickSearch()->registration.get().kind, Result::taken);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(adapter.registeredKeys(), std::nullopt);

    // A new combination recorded: registered through the controller, named.
    QuickSearchShortcut ctrlAltK { other.keyCode(XK_k), QuickSearchShortcut::control | QuickSearchShortcut::alt };
    preferences.setShortcut(ctrlAltK);
    adapter.updateRegistration();
    EXPECT_EQ(adapter.registration().kind, Result::registered);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(adapter.registeredKeys(), std::optional<std::string>("Ctrl+Alt+K"));
    EXPECT_FALSE(other.grab(ctrlAltK.keyCode, ControlMask | Mod1Mask)) << "the controller holds it";

    // Released for a recording: another program may take the combination.
    adapter.releaseHotKey();
    EXPECT_EQ(adapter.registeredKeys(), std::nullopt);
    EXPECT_TRUE(other.grab(ctrlAltK.keyCode, ControlMask | Mod1Mask));
    other.ungrab(ctrlAltK.keyCode, ControlMask | Mod1Mask);
    adapter.updateRegistration();
    EXPECT_EQ(adapter.registeredKeys(), std::optional<std::string>("Ctrl+Alt+K"));

    // Quick Search off: nothing is held and nothing named, with no warning.
    preferences.setEnabled(false);
    adapter.updateRegistration();
    EXPECT_EQ(adapter.registration().kind, Result::registered);
    EXPECT_EQ(adapter.registeredKeys(), std::nullopt);
    EXPECT_TRUE(other.grab(ctrlAltK.keyCode, ControlMask | Mod1Mask));
}

TEST_F(QuickSearchRegistrationAdapterTest, AskedAfterTheControllerHasGoneItDoesNothing)
{
    auto preferences = std::make_shared<QuickSearchPreferences>(standard);
    QuickSearchRegistrationAdapter adapter(nullptr, preferences);
    adapter.updateRegistration();
    adapter.releaseHotKey();
    EXPECT_EQ(adapter.registration().kind, Result::registered);
    EXPECT_EQ(adapter.registeredKeys(), std::nullopt);
}

} // namespace
} // namespace tavro::testing
