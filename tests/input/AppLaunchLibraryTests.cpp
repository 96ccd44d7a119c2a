// The Library in the real program under the test display, driven with the
// keyboard through the X server: the panel's size, History's days and
// footer over thousands of visits, search, opening in front and behind,
// removing, and renaming a bookmark in place. Watched through the windows
// report (WindowsReport.h), whose "library" holds what the panel shows.
#include "AppLaunchFixture.h"

#include "store/Bookmark.h"

#include <regex>

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchLibraryTest : public AppLaunchTest {
protected:
    static nlohmann::json library(const nlohmann::json& windows)
    {
        return windows.size() == 1 ? windows[0]["library"] : nlohmann::json();
    }

    bool waitForLibrary(const std::function<bool(const nlohmann::json&)>& condition)
    {
        return waitForWindows([&](auto& windows) {
            auto shown = library(windows);
            return !shown.is_null() && condition(shown);
        });
    }

    static bool cardFits(const nlohmann::json& shown)
    {
        int width = shown["area"][0], height = shown["area"][1];
        int cardWidth = std::min(width - 32, 760), cardHeight = std::min(height - 32, 540);
        return shown["card"] == nlohmann::json({ cardWidth, cardHeight })
            && shown["cardOrigin"] == nlohmann::json({ (width - cardWidth) / 2, (height - cardHeight) / 2 });
    }

    static size_t count(const nlohmann::json& items, const std::string& prefix)
    {
        return std::count_if(items.begin(), items.end(),
            [&](auto& item) { return item.template get<std::string>().starts_with(prefix); });
    }

    bool keys(std::initializer_list<const char*> pressed)
    {
        std::vector<std::string> arguments { "key", "--clearmodifiers", "--delay", "80" };
        arguments.insert(arguments.end(), pressed.begin(), pressed.end());
        return xdotool(arguments);
    }
};

} // namespace

TEST_F(AppLaunchLibraryTest, HistoryAndBookmarksFromTheKeyboard)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    // 7,000 visits two minutes apart over ten days, the newest three about
    // crème brûlée in three spellings; two bookmarks; one tab shown.
    auto base = "http://127.0.0.1:" + std::to_string(closedPort());
    Uuid space, shown;
    const int visits = 7000;
    seedStore([&](BrowserStore& store) {
        auto now = std::chrono::system_clock::now();
        const char* special[] = { "Crème Brûlée Recipes", "CRÈME BRÛLÉE at home", "creme brulee tips" };
        for (int index = 0; index < visits; ++index) {
            auto title = index < 3 ? std::string(special[index]) : "Visit " + std::to_string(index);
            store.modelContext()->insert(std::make_shared<HistoryEntry>(
                *Url::parse(base + "/visit/" + std::to_string(index)), title, now - std::chrono::minutes(2 * index + 1)));
        }
        store.toggleBookmark(*Url::parse(base + "/older"), "Older");
        store.modelContext()->insert(std::make_shared<Bookmark>(*Url::parse(base + "/newest"), "Newest",
            now + std::chrono::seconds(1)));
        space = store.spaces()[0]->id();
        shown = store.openNewTab(*Url::parse(base + "/shown"), space)->id();
    });
    seedWindowRecord(space, shown, WindowRecords::Size { 1200, 800 });

    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1) && windows[0]["rows"].size() == 1; }))
        << windows().dump();
    auto pid = std::to_string(program.pid);
    ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", pid, "--name", ".", "windowfocus", "--sync", "%1" }));
    // The pointer rests on the sidebar's corner, away from the card: a row
    // under it would take the highlight from the keys.
    ASSERT_TRUE(xdotool({ "search", "--onlyvisible", "--pid", pid, "--name", ".", "mousemove", "--window", "%1", "--sync", "5", "5" }));

    // The panel: 760 × 540 in a large window, the window less 16 around in a
    // small one; the days of History and the footer's count.
    ASSERT_TRUE(keys({ "ctrl+y" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) {
        return shown["section"] == "history" && shown["searchFocused"] == true && shown["footer"].is_string()
            && shown["area"][0] > 800 && cardFits(shown);
    })) << windows().dump();
    auto opened = library(windows());
    EXPECT_EQ(opened["card"], nlohmann::json({ 760, 540 })) << opened["area"];
    EXPECT_TRUE(std::regex_match(opened["footer"].get<std::string>(), std::regex("Latest 1.?500 visits")))
        << opened["footer"] << ": the newest shown of all that match";
    // 1,500 visits two minutes apart: the newest on today (or, just after
    // midnight, yesterday) and the rest back over two more days.
    EXPECT_EQ(opened["items"][1], "Crème Brûlée Recipes");
    auto& days = opened["days"];
    ASSERT_GE(days.size(), 3u) << days;
    EXPECT_EQ(opened["items"][0], "# " + days[0].get<std::string>());
    EXPECT_NE(std::find(days.begin(), days.end(), "Yesterday"), days.end()) << days;
    ASSERT_TRUE(xdotool({ "search", "--onlyvisible", "--pid", pid, "--name", ".", "windowsize", "--sync", "%1", "640", "480" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["area"][0] < 600 && cardFits(shown); })) << windows().dump();
    ASSERT_TRUE(xdotool({ "search", "--onlyvisible", "--pid", pid, "--name", ".", "windowsize", "--sync", "%1", "1200", "800" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["card"] == nlohmann::json({ 760, 540 }) && cardFits(shown); }))
        << windows().dump();
    ASSERT_TRUE(keys({ "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["library"].is_null(); }))
        << windows().dump();

    // Search ignores case and accents; Ctrl+Backspace deletes a word of the
    // search and no visit.
    ASSERT_TRUE(keys({ "ctrl+y" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["searchFocused"] == true; })) << windows().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "60", "creme brulee" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["search"] == "creme brulee" && shown["rowCount"] == 3; }))
        << windows().dump();
    EXPECT_EQ(library(windows())["footer"], "3 visits");
    ASSERT_TRUE(keys({ "ctrl+BackSpace" }));
    // The field hands its text to the list after a pause: the list has it
    // before the next key.
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["search"] == "creme " && shown["query"] == "creme "; }))
        << windows().dump();
    ASSERT_TRUE(roundTrip());
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["rowCount"] == 3; })) << windows().dump();

    // Down, then Return opens that visit in a new tab in front and closes the panel.
    ASSERT_TRUE(keys({ "Down" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["highlighted"] == "CRÈME BRÛLÉE at home"; }))
        << windows().dump();
    ASSERT_TRUE(keys({ "Return" }));
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["library"].is_null() && windows[0]["rows"].size() == 2
            && windows[0]["url"] == base + "/visit/1";
    })) << windows().dump();

    // Ctrl+Return opens exactly one tab behind and keeps the panel; Shift+Delete
    // removes the highlighted visit.
    ASSERT_TRUE(keys({ "ctrl+y" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["searchFocused"] == true; })) << windows().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "60", "BRULEE" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["rowCount"] == 3; })) << windows().dump();
    ASSERT_TRUE(keys({ "ctrl+Return" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["rows"].size() == 3; }))
        << windows().dump();
    ASSERT_TRUE(roundTrip());
    auto behind = windows();
    EXPECT_EQ(behind[0]["rows"].size(), 3u) << "one tab, not two";
    EXPECT_FALSE(behind[0]["library"].is_null());
    EXPECT_EQ(behind[0]["url"], base + "/visit/1") << "the shown tab stays in front";
    ASSERT_TRUE(keys({ "shift+Delete" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) {
        return shown["rowCount"] == 2 && shown["search"] == "BRULEE" && shown["highlighted"] == "CRÈME BRÛLÉE at home";
    })) << windows().dump();

    // A bookmark renamed in place: Ctrl+R opens the name field on the
    // highlighted row, Return keeps what was typed.
    ASSERT_TRUE(keys({ "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["library"].is_null(); }))
        << windows().dump();
    ASSERT_TRUE(keys({ "ctrl+alt+b" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) {
        return shown["section"] == "bookmarks" && shown["items"] == nlohmann::json({ "Newest", "Older" });
    })) << windows().dump();
    EXPECT_EQ(library(windows())["footer"], "2 bookmarks");
    ASSERT_TRUE(keys({ "Down", "ctrl+r" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["renaming"] == "Older"; })) << windows().dump();
    ASSERT_TRUE(keys({ "ctrl+a" }));
    ASSERT_TRUE(xdotool({ "type", "--delay", "60", "Renamed" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) { return shown["renaming"] == "Renamed"; })) << windows().dump();
    ASSERT_TRUE(keys({ "Return" }));
    ASSERT_TRUE(waitForLibrary([](auto& shown) {
        return shown["renaming"].is_null() && shown["items"] == nlohmann::json({ "Newest", "Renamed" })
            && shown["searchFocused"] == true;
    })) << windows().dump();

    ASSERT_TRUE(keys({ "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["library"].is_null(); }))
        << windows().dump();
    EXPECT_EQ(windows()[0]["rows"].size(), 3u);
}
