// The spaces of the real program under the test display: Ctrl+Alt+Right
// slides the sidebar's pages to the next space and switches once (seen on
// screen, frame by frame), with animations off the pages swap in place, and
// the space menu of the title's "Space Options" button moves a space left and
// right and asks before deleting a space that holds tabs.
#include "input/AppLaunchFixture.h"
#include "support/PrivateDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace tavro::testing {
namespace {

// A band of the screen, read straight from the X server. libX11 is opened
// at run time: the tests link GTK, not the X library under it.
class ScreenReader {
public:
    ScreenReader()
    {
        library_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library_)
            return;
        open_ = reinterpret_cast<decltype(open_)>(dlsym(library_, "XOpenDisplay"));
        close_ = reinterpret_cast<decltype(close_)>(dlsym(library_, "XCloseDisplay"));
        getImage_ = reinterpret_cast<decltype(getImage_)>(dlsym(library_, "XGetImage"));
        root_ = reinterpret_cast<decltype(root_)>(dlsym(library_, "XDefaultRootWindow"));
        if (open_ && close_ && getImage_ && root_)
            display_ = open_(nullptr);
    }
    ~ScreenReader()
    {
        if (display_)
            close_(display_);
        if (library_)
            dlclose(library_);
    }
    bool isOpen() const { return display_ != nullptr; }

    // The pixels of a rectangle of the screen, row by row.
    std::vector<unsigned long> read(int x, int y, int width, int height) const
    {
        std::vector<unsigned long> pixels;
        XImage* image = getImage_(display_, root_(display_), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row));
        XDestroyImage(image);
        return pixels;
    }

private:
    void* library_ = nullptr;
    Display* (*open_)(const char*) = nullptr;
    int (*close_)(Display*) = nullptr;
    XImage* (*getImage_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    Window (*root_)(Display*) = nullptr;
    Display* display_ = nullptr;
};

class AppLaunchSpacesTest : public AppLaunchTest {
protected:
    Uuid first, second, third, secondTab;

    // Three spaces of one colour, so that only the pages differ from one to
    // the next; the window shows the first, the second holds a tab.
    void seedThreeSpaces()
    {
        seedStore([&](BrowserStore& store) {
            auto home = store.spaces()[0];
            home->setName("Alpha");
            first = home->id();
            auto theme = SpaceTheme::fromText(home->colorName());
            second = store.createSpace("Bravo", theme, "leaf")->id();
            third = store.createSpace("Charlie", theme, "star")->id();
            auto port = std::to_string(closedPort());
            store.openNewTab(*Url::parse("http://127.0.0.1:" + port + "/alpha"), first);
            secondTab = store.openNewTab(*Url::parse("http://127.0.0.1:" + port + "/bravo"), second)->id();
        });
        seedWindowRecord(first, std::nullopt);
    }

    // The desktop's animations switched off, as the person's setting would.
    void switchAnimationsOff()
    {
        auto folder = profile.path() / "config" / "gtk-4.0";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "settings.ini") << "[Settings]\ngtk-enable-animations=false\n";
    }

    static std::string output(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), { "timeout", "60", "xdotool" });
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        char* text = nullptr;
        g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &text, nullptr, nullptr, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }

    // Where the program's window lies on the screen.
    static std::pair<int, int> windowOrigin(GPid program)
    {
        auto shell = output({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program), "--name", ".",
            "getwindowgeometry", "--shell", "%1" });
        int x = -1, y = -1;
        std::istringstream lines(shell);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("X="))
                x = std::stoi(line.substr(2));
            else if (line.starts_with("Y="))
                y = std::stoi(line.substr(2));
        }
        return { x, y };
    }

    nlohmann::json window() const
    {
        auto all = windows();
        return all.size() == 1 ? all[0] : nlohmann::json();
    }

    bool focus(GPid program)
    {
        return xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program), ".", "windowfocus",
            "--sync", "%1" });
    }

    // Two readings of the band show the same picture. A page painted again
    // may come out a colour step apart in a pixel of its backdrop's
    // gradient, as the part of the window repainted differs; a page fading
    // or missing differs by far more.
    static bool samePicture(const std::vector<unsigned long>& one, const std::vector<unsigned long>& other)
    {
        if (one.size() != other.size())
            return false;
        for (size_t i = 0; i < one.size(); ++i) {
            for (int shift : { 0, 8, 16 }) {
                int a = int((one[i] >> shift) & 0xff), b = int((other[i] >> shift) & 0xff);
                if (std::abs(a - b) > 2)
                    return false;
            }
        }
        return true;
    }

    struct Filmstrip {
        std::vector<std::vector<unsigned long>> frames;
        std::set<double> positions; // the pager positions the report showed
    };

    // Presses Ctrl+Alt+Right and films the band of the sidebar around the
    // space's title until the window rests on the second space.
    Filmstrip stepRightFilmed(GPid program, const ScreenReader& screen, std::vector<unsigned long>& before)
    {
        auto origin = windowOrigin(program);
        auto title = window()["spaceTitle"];
        EXPECT_TRUE(title.is_array()) << windows().dump();
        int titleX = title[0], titleY = title[1];
        // The band stays clear of the page pane at the sidebar's trailing edge.
        int x = origin.first + 4, y = origin.second + titleY - 8, width = 2 * titleX - 24, height = 16;
        before = screen.read(x, y, width, height);

        Filmstrip film;
        EXPECT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+alt+Right" }));
        std::vector<unsigned long> last;
        int64_t stillSince = 0;
        // Frames are read as fast as the server gives them, until the window
        // has switched and the band has shown the new page unchanged for half
        // a second: the report is written before the window paints.
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto frame = screen.read(x, y, width, height);
            auto now = window();
            if (now.is_object() && now["pagerPosition"].is_number())
                film.positions.insert(now["pagerPosition"].get<double>());
            bool atRest = now.is_object() && now["space"] == second.string() && now["pagerPosition"] == 1.0;
            int64_t time = g_get_monotonic_time();
            if (!atRest || !samePicture(frame, last) || samePicture(frame, before))
                stillSince = time;
            last = frame;
            film.frames.push_back(std::move(frame));
            g_main_context_wakeup(nullptr);
            return time - stillSince >= 500000;
        }, 60s)) << windows().dump();
        return film;
    }
};

TEST_F(AppLaunchSpacesTest, CtrlAltRightSlidesToTheNextSpaceAndTheSpaceMenuMovesAndDeletes)
{
    ScreenReader screen;
    if (!realInputAvailable() || !screen.isOpen())
        GTEST_SKIP() << "needs an X display and xdotool";
    seedThreeSpaces();
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["pagerPosition"] == 0.0 && windows[0]["spaceTitle"].is_array();
    })) << windows().dump();
    ASSERT_TRUE(focus(program.pid));

    std::vector<unsigned long> before;
    auto film = stepRightFilmed(program.pid, screen, before);
    ASSERT_FALSE(film.frames.empty()) << windows().dump();
    auto& after = film.frames.back();
    EXPECT_FALSE(samePicture(before, after)) << "the second space's page shows: " << windows().dump();
    auto between = std::count_if(film.frames.begin(), film.frames.end(),
        [&](auto& frame) { return !samePicture(frame, before) && !samePicture(frame, after); });
    // On a busy machine the window may draw the slide in so few frames that
    // the screen is never read during one; the pager's own positions, as the
    // report saw them, then show whether it passed between the pages. Pages
    // swapped in place show neither.
    auto passed = std::count_if(film.positions.begin(), film.positions.end(),
        [](double position) { return position > 0 && position < 1; });
    EXPECT_TRUE(between > 0 || passed > 0)
        << "the pages slide: of " << film.frames.size() << " frames read, none differs from both pages, and the pager "
        << "showed no position between them (" << nlohmann::json(film.positions).dump() << ")";
    EXPECT_EQ(window()["space"], second.string()) << windows().dump();
    EXPECT_EQ(window()["spaceSwitches"], 1) << "switched once: " << windows().dump();

    // The menu of the second space's title: Move Right, then Move Left. The
    // title and its button slide with the pages, so they are aimed at only
    // once the pages rest on the space and the title stands still.
    auto order = [&] { return window()["spaces"]; };
    ASSERT_EQ(order(), nlohmann::json::array({ first.string(), second.string(), third.string() })) << windows().dump();
    auto choose = [&](const std::string& label, double page) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(waitForWindows([&](auto& windows) { return windows.size() == 1 && windows[0]["pagerPosition"] == page; }))
            << "the pages rest on the space's page " << page << ": " << windows().dump();
        auto title = steady([&] { return window()["spaceTitle"]; });
        ASSERT_TRUE(title.is_array()) << "the space's title stands still: " << windows().dump();
        ASSERT_EQ(window()["dialogs"], nlohmann::json::array()) << "a window lies over the browser window";
        // The button takes clicks once the pointer has really moved onto the
        // title, from wherever it rests (a test before may have left it
        // there), and the report gives its place only then: a click sent at
        // once could be picked before the window saw the move.
        for (int dx : { -40, 0 })
            ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program.pid), "--name",
                ".", "mousemove", "--window", "%1", "--sync", std::to_string(title[0].get<int>() + dx),
                std::to_string(title[1].get<int>()) }));
        auto options = steady([&] { return window()["spaceOptions"]; });
        ASSERT_TRUE(options.is_array()) << "the title's Space Options button takes clicks once the pointer is over the "
                                        << "title: " << windows().dump();
        ASSERT_TRUE(clickProgramAt(program.pid, options));
        auto item = steady([&]() -> nlohmann::json {
            auto shown = window();
            if (!shown.is_object() || !shown["spaceMenu"].is_array())
                return nullptr;
            for (auto& candidate : shown["spaceMenu"])
                if (candidate["label"] == label && candidate["enabled"] == true)
                    return nlohmann::json::array({ candidate["x"], candidate["y"] });
            return nullptr;
        });
        ASSERT_TRUE(item.is_array()) << "the click on " << options.dump() << " opens the space menu with the item enabled: "
                                     << windows().dump();
        ASSERT_TRUE(clickProgramAt(program.pid, item));
        ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["spaceMenu"].is_null(); }))
            << "the click on " << item.dump() << " closes the menu: " << windows().dump();
    };
    ASSERT_NO_FATAL_FAILURE(choose("Move Right", 1.0));
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1
            && windows[0]["spaces"] == nlohmann::json::array({ first.string(), third.string(), second.string() });
    })) << windows().dump();
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["pagerPosition"] == 2.0; }))
        << "the moved space's page stays on screen: " << windows().dump();
    ASSERT_NO_FATAL_FAILURE(choose("Move Left", 2.0));
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1
            && windows[0]["spaces"] == nlohmann::json::array({ first.string(), second.string(), third.string() });
    })) << windows().dump();

    // The second space holds a tab: deleting it asks first.
    ASSERT_NO_FATAL_FAILURE(choose("Delete Space\u2026", 1.0));
    EXPECT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["spacePendingDeletion"] == true;
    })) << windows().dump();
    EXPECT_EQ(window()["spaces"].size(), 3u) << "nothing is deleted before the person confirms: " << windows().dump();
    EXPECT_EQ(window()["spaceSwitches"], 1) << windows().dump();
}

TEST_F(AppLaunchSpacesTest, WithAnimationsOffCtrlAltRightSwapsThePagesWithoutMovement)
{
    // Every frame on screen is filmed: on the shared display whatever the
    // tests before left there (the pointer resting over the sidebar, a
    // tooltip, a window on its way out) would be filmed with the pages.
    TAVRO_ON_PRIVATE_DISPLAY();
    ScreenReader screen;
    if (!realInputAvailable() || !screen.isOpen())
        GTEST_SKIP() << "needs an X display and xdotool";
    seedThreeSpaces();
    switchAnimationsOff();
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["pagerPosition"] == 0.0 && windows[0]["spaceTitle"].is_array();
    })) << windows().dump();
    ASSERT_TRUE(focus(program.pid));

    std::vector<unsigned long> before;
    auto film = stepRightFilmed(program.pid, screen, before);
    ASSERT_FALSE(film.frames.empty());
    auto& after = film.frames.back();
    EXPECT_FALSE(samePicture(before, after)) << "the second space's page shows";
    for (size_t i = 0; i < film.frames.size(); ++i)
        EXPECT_TRUE(samePicture(film.frames[i], before) || samePicture(film.frames[i], after))
            << "frame " << i << " is neither page";
    for (double position : film.positions)
        EXPECT_TRUE(position == 0 || position == 1) << "the pager passed " << position;
    EXPECT_EQ(window()["spaceSwitches"], 1) << "switched once";
}

} // namespace
} // namespace tavro::testing
