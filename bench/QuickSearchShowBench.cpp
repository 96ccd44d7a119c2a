// The Quick Search card called up warm, as a person does it again and again:
// from the press of the shortcut (Alt+Space, pressed through the X server by
// xdotool and grabbed on the root window) to the card on screen with its field
// focused, timed on the X server's clock from the press's own time; and from
// the toggle (what `tavro --toggle-quick-search` and the tray item call) to
// the same, timed in this process. The panel was made and shown once before.
// Needs an X display without another holder of Alt+Space (xvfb-run).
#include "BenchMainLoop.h"
#include "app/Browser.h"
#include "app/Stylesheets.h"
#include "design/KitLook.h"
#include "platform/GlobalHotKey.h"
#include "store/AppearancePreferences.h"
#include "window/WindowRegistry.h"
#include "quicksearch/QuickSearchController.h"
#include "quicksearch/QuickSearchPanel.h"
#include "quicksearch/QuickSearchStage.h"
#include "quicksearch/QuickSearchView.h"

#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <memory>

// Xlib's macros clash with names of the C++ headers: it comes last.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

using namespace tavro;

namespace {

struct Card {
    std::unique_ptr<Browser> browser;
    std::shared_ptr<QuickSearchController> controller;
    std::unique_ptr<GlobalHotKey> hotKey;
    uint32_t pressedAt = 0;

    Card()
    {
        adw_init();
        KitLook::install();
        loadStylesheets();
        browser = std::make_unique<Browser>(Browser::Mode::testHost);
        controller = browser->quickSearch();
        // A fresh profile would show the first-run setup, during which the
        // card stays away.
        browser->registry()->appearance()->setSetupPending(false);
        // The controller's own hot key does just this; holding one here
        // gives the press's server time to the benchmark as well.
        hotKey = std::make_unique<GlobalHotKey>([this](uint32_t timestamp) {
            pressedAt = timestamp;
            controller->toggle(timestamp);
        });
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        auto result = hotKey->registerKey(XKeysymToKeycode(display, XK_space), Mod1Mask);
        if (result.kind != GlobalHotKey::RegistrationResult::registered)
            g_printerr("Alt+Space could not be grabbed: %s\n", result.reason.c_str());
        // Warm: made, shown and hidden once.
        show([this] { controller->show(); });
        hide();
    }

    bool isFocused() const
    {
        auto* panel = controller->panel();
        auto* stage = panel ? dynamic_cast<QuickSearchStage*>(panel->get_child()) : nullptr;
        if (!stage || !controller->isShown.get() || !panel->get_mapped() || !panel->is_active())
            return false;
        auto* focus = gtk_window_get_focus(panel->gobj());
        auto* field = GTK_WIDGET(stage->card().field().gobj());
        return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
    }

    void show(const std::function<void()>& ask)
    {
        ask();
        bench::runUntil([this] { return isFocused(); });
    }

    void hide()
    {
        controller->hide();
        bench::runUntil([this] { return !controller->panel()->get_mapped(); });
    }

    uint32_t serverTime() const
    {
        return gdk_x11_get_server_time(gtk_native_get_surface(GTK_NATIVE(controller->panel()->gobj())));
    }
};

Card* card()
{
    static Card* made = bench::initialiseGtk() ? new Card() : nullptr;
    return made;
}

void HotKeyToFocusedCard(benchmark::State& state)
{
    auto* shown = card();
    if (!shown) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        shown->pressedAt = 0;
        const char* argv[] = { "xdotool", "key", "alt+space", nullptr };
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
            state.SkipWithError(error->message);
            g_error_free(error);
            return;
        }
        bench::runUntil([&] { return shown->pressedAt && shown->isFocused(); });
        state.SetIterationTime((shown->serverTime() - shown->pressedAt) / 1000.0);
        shown->hide();
    }
}

void ToggleToFocusedCard(benchmark::State& state)
{
    auto* shown = card();
    if (!shown) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        shown->show([&] { shown->controller->toggle(); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        shown->hide();
    }
}

} // namespace

BENCHMARK(HotKeyToFocusedCard)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ToggleToFocusedCard)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
