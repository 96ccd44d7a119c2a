// The real program under the test display, its sidebar dragged with real
// input (xdotool: button down, moves, button up) and watched through its
// windows report: tabs reordered, moved into a folder, onto the pinned grid
// and out again; a space's symbol put before another in the switcher; a long
// page scrolling while the pointer rests at its edge; a drag let go outside
// every window; and drops from another process (this test's own window),
// whose payloads the program must not trust.
#include "AppLaunchFixture.h"

#include "store/SidebarDragItem.h"
#include "support/GtkTestEnvironment.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchDragTest : public AppLaunchTest {
protected:
    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable() || !initialiseGtkOnce())
            GTEST_SKIP() << "needs an X display and xdotool";
    }

    // One window on the first space, showing a tab whose load fails at once,
    // above loose tabs of the given hosts (never loaded: their rows show the
    // hosts), under `folders` empty open folders; `moreSpaces` follow the
    // first space.
    void seedWindow(const std::vector<std::string>& hosts, const std::vector<std::string>& folders = {},
        const std::vector<std::string>& moreSpaces = {})
    {
        Uuid space, shown;
        seedStore([&](BrowserStore& store) {
            space = store.spaces()[0]->id();
            auto add = [&](const std::string& address) {
                store.openNewTabAt(*Url::parse(address), SidebarDestination::loose(space, store.looseEntries(space).size()));
            };
            add("http://127.0.0.1:" + std::to_string(closedPort()) + "/shown");
            for (auto& host : hosts)
                add("http://" + host + "/");
            for (auto& name : folders)
                store.createFolder(name, space, false);
            for (auto& name : moreSpaces)
                store.createSpace(name, SpaceTheme::fromText("rose"), "leaf");
            shown = store.looseEntries(space)[0]->id();
        });
        seedWindowRecord(space, shown);
    }

    nlohmann::json window()
    {
        auto shown = windows();
        return shown.size() == 1 ? shown[0] : nlohmann::json();
    }

    // The titles of the seeded tabs' rows from the top (the shown tab and
    // any tab a drop opened are left out). Rows move on screen, not among
    // their parent's children, so their places give the order.
    std::vector<std::string> titles()
    {
        std::vector<std::pair<int, std::string>> placed;
        auto shown = window();
        if (shown.is_null())
            return {};
        for (auto& place : shown["rowPlaces"]) {
            if (place["title"].get<std::string>().ends_with(".test"))
                placed.emplace_back(y(place), place["title"]);
        }
        std::sort(placed.begin(), placed.end());
        std::vector<std::string> result;
        for (auto& [_, title] : placed)
            result.push_back(title);
        return result;
    }

    // The switcher's symbols, by their spaces' names, in its order.
    std::vector<std::string> switcherOrder()
    {
        std::vector<std::string> names;
        auto shown = window();
        if (!shown.is_null())
            for (auto& symbol : shown["switcher"])
                names.push_back(symbol["space"]);
        return names;
    }

    nlohmann::json row(const std::string& title)
    {
        auto shown = window();
        if (shown.is_null())
            return nullptr;
        for (auto& place : shown["rowPlaces"])
            if (place["title"] == title)
                return place;
        return nullptr;
    }

    // The report is rewritten only when something changed; this tick wakes
    // the loop to read it again meanwhile.
    bool waitFor(const std::function<bool(const nlohmann::json&)>& condition)
    {
        GSource* tick = g_timeout_source_new(50);
        g_source_set_callback(tick, +[](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        bool met = runMainLoopUntil([&] {
            auto shown = window();
            return !shown.is_null() && condition(shown);
        }, 60s);
        g_source_destroy(tick);
        g_source_unref(tick);
        return met;
    }

    // Rows slide as others come and go: a row's place is used once it has
    // stayed put for longer than three looks of the report (it looks every
    // tenth of a second).
    nlohmann::json steadyRow(const std::string& title)
    {
        nlohmann::json last;
        int64_t since = 0;
        waitFor([&](const nlohmann::json&) {
            auto now = row(title);
            int64_t time = g_get_monotonic_time();
            if (now.is_null() || now != last) {
                last = now;
                since = time;
                return false;
            }
            return time - since > 350 * 1000;
        });
        return last;
    }

    // The program's window, found once: a search while drags come and go
    // may meet a drag icon's window as it is destroyed.
    std::string programWindow;
    void findProgramWindow(GPid program)
    {
        // On Wayland the moves aim at the compositor's screen (pointerAt).
        if (waylandRun())
            return;
        const char* argv[] = { "timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--pid", nullptr, "--name",
            ".", nullptr };
        auto pid = std::to_string(program);
        argv[7] = pid.c_str();
        char* output = nullptr;
        int status = 0;
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &output, nullptr, &status,
            nullptr));
        programWindow = std::string(output ? output : "");
        g_free(output);
        programWindow = programWindow.substr(0, programWindow.find('\n'));
        ASSERT_FALSE(programWindow.empty());
    }

    // Moves the pointer to (x, y) in the program's window, then does `then`
    // (e.g. "mousedown 1"). The loop goes on meanwhile, so that this
    // process's own drag sources answer.
    void pointerAt(GPid program, int x, int y, const std::string& then = "")
    {
        // On Wayland a press waits until the program has the pointer where
        // it is aimed; the moves of a drag belong to the drag. Only the
        // program's own drags go there (see the drops from another process).
        if (waylandRun()) {
            lastPointer = { x, y };
            gchar** words = g_strsplit(then.c_str(), " ", -1);
            std::vector<std::string> steps;
            for (auto** word = words; *word; ++word)
                if (**word)
                    steps.emplace_back(*word);
            g_strfreev(words);
            bool pressing = !steps.empty() && steps[0] == "mousedown";
            ASSERT_TRUE(pointProgramAt(program, x, y, steps, pressing ? Pointing::toClick : Pointing::whileDragging));
            return;
        }
        // A synchronous move to where the pointer already is waits for a
        // motion that never comes.
        std::string move = "mousemove --window " + programWindow + " --sync " + std::to_string(x) + " " + std::to_string(y);
        if (lastPointer == std::pair(x, y))
            move.clear();
        lastPointer = { x, y };
        if (!move.empty() || !then.empty())
            runWhileLooping("timeout 60 xdotool " + move + " " + then);
    }
    std::optional<std::pair<int, int>> lastPointer; // in the program's window

    // Points at the row with the title, `offset` from its centre, until it
    // shows the line `line`: rows may move under a resting pointer as the
    // pinned grid closes its gap or a row leaves.
    bool hoverRow(GPid program, const std::string& title, int offset, const char* line)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            auto aimed = steadyRow(title);
            if (aimed.is_null())
                return false;
            pointerAt(program, x(aimed), y(aimed) + offset);
            bool shown = false;
            waitFor([&](const nlohmann::json&) {
                auto now = row(title);
                shown = !now.is_null() && now["line"] == line;
                return shown || now.is_null() || y(now) != y(aimed);
            });
            if (shown)
                return true;
        }
        return false;
    }

    // Presses on (x, y), moves by steps far enough that the drag begins and
    // waits until it has, as a hand sees the row lift before it moves on.
    // Moves sent sooner can outrun a busy program: on Wayland its drag then
    // starts where the pointer already rests, and the targets on the way
    // never see it pass.
    void pressAndLift(GPid program, int x, int y)
    {
        pointerAt(program, x, y, "mousedown 1");
        for (int step = 1; step <= 3; ++step)
            pointerAt(program, x, y + 8 * step);
        EXPECT_TRUE(waitFor([](const nlohmann::json& shown) { return shown["dragging"] == true; }))
            << "the drag begins: " << windows().dump();
    }

    // Moves in steps to (x, y): the target sees the drag pass on its way.
    void dragTo(GPid program, int fromY, int x, int y)
    {
        for (int step = 1; step <= 4; ++step)
            pointerAt(program, x, fromY + (y - fromY) * step / 4);
    }

    void release() { runWhileLooping("timeout 60 xdotool mouseup 1"); }

    static int x(const nlohmann::json& place) { return place["x"].get<int>(); }
    static int y(const nlohmann::json& place) { return place["y"].get<int>(); }
};

// A small window of this test process offering one payload to drag, as
// another program would: our own drag type with anything in it, or a link.
class ForeignDragSource {
public:
    ForeignDragSource()
    {
        window_ = GTK_WINDOW(gtk_window_new());
        nameWindowForInput(window_);
        title_ = gtk_window_get_title(window_);
        auto* label = gtk_label_new("drag me");
        gtk_widget_set_size_request(label, 160, 80);
        gtk_window_set_child(window_, label);
        source_ = gtk_drag_source_new();
        gtk_drag_source_set_actions(source_, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
        gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source_));
        gtk_window_present(window_);
        EXPECT_TRUE(settleWindows());
        id_ = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window_))));
        // Out of the way of the program's window, which stands at the corner.
        EXPECT_TRUE(xdotool({ "windowmove", "--sync", id_, "1300", "700" }));
    }
    ~ForeignDragSource() { gtk_window_destroy(window_); }

    void offer(const char* type, const std::string& payload)
    {
        auto* bytes = g_bytes_new(payload.data(), payload.size());
        auto* provider = gdk_content_provider_new_for_bytes(type, bytes);
        gtk_drag_source_set_content(source_, provider);
        g_object_unref(provider);
        g_bytes_unref(bytes);
    }

    // Presses on this window and starts the drag.
    void lift()
    {
        auto at = [&](int y) { return "mousemove --window " + id_ + " --sync 40 " + std::to_string(y) + " "; };
        runWhileLooping("timeout 60 xdotool " + at(40) + "mousedown 1 " + at(50) + at(60) + at(70));
    }

private:
    GtkWindow* window_ = nullptr;
    GtkDragSource* source_ = nullptr; // owned by the label
    std::string title_;
    std::string id_; // the window's X id, where the input tool aims
};

} // namespace

TEST_F(AppLaunchDragTest, TabsMoveByDragAmongRowsIntoAFolderOntoThePinnedGridAndBack)
{
    seedWindow({ "a.test", "b.test", "c.test" }, { "Reading" }, { "Second" });
    auto& program = launch();
    ASSERT_TRUE(waitFor([](const nlohmann::json& shown) {
        return shown["onScreen"] == true && shown["rowPlaces"].size() == 4 && shown["folders"].size() == 1;
    })) << windows().dump();
    findProgramWindow(program.pid);
    const std::vector<std::string> seeded { "a.test", "b.test", "c.test" };
    ASSERT_EQ(titles(), seeded);

    {
        SCOPED_TRACE("c above a");
        auto c = steadyRow("c.test"), a = steadyRow("a.test");
        ASSERT_FALSE(c.is_null() || a.is_null());
        pressAndLift(program.pid, x(c), y(c));
        dragTo(program.pid, y(c) + 24, x(a), y(a) - 6);
        EXPECT_TRUE(hoverRow(program.pid, "a.test", -6, "above")) << "the line shows above a: " << windows().dump();
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) { return row("c.test")["lifted"] == true && shown["dragging"] == true; }))
            << "c is lifted: " << windows().dump();
        release();
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) {
            return titles() == std::vector<std::string> { "c.test", "a.test", "b.test" } && shown["lifted"] == 0
                && shown["dragging"] == false;
        })) << windows().dump();
    }
    {
        SCOPED_TRACE("b into the folder");
        auto b = steadyRow("b.test");
        auto header = window()["folders"][0]["header"];
        pressAndLift(program.pid, x(b), y(b));
        dragTo(program.pid, y(b) + 24, header[0].get<int>(), header[1].get<int>());
        EXPECT_TRUE(waitFor([](const nlohmann::json& shown) { return shown["folders"][0]["highlighted"] == true; }))
            << "the folder's header is highlighted: " << windows().dump();
        release();
        EXPECT_TRUE(waitFor([](const nlohmann::json& shown) {
            return shown["folders"][0]["rows"] == nlohmann::json::array({ "b.test" })
                && shown["folders"][0]["highlighted"] == false;
        })) << windows().dump();
    }
    {
        SCOPED_TRACE("a onto the pinned grid, by the strip above the empty grid");
        auto a = steadyRow("a.test");
        auto grid = window()["pinnedGrid"];
        ASSERT_TRUE(grid.is_object() && grid["centre"].is_array()) << windows().dump();
        int closedHeight = grid["height"];
        ASSERT_EQ(closedHeight, 10) << "nothing pinned yet";
        // 8 above the empty grid's area, over the address pill: only the
        // drop strip that hangs there while a row is dragged takes it.
        int aboveGrid = grid["centre"][1].get<int>() - closedHeight / 2 - 8;
        pressAndLift(program.pid, x(a), y(a));
        dragTo(program.pid, y(a) + 24, grid["centre"][0].get<int>(), aboveGrid);
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) { return shown["pinnedGrid"]["height"].get<int>() > closedHeight; }))
            << "a gap opens in the grid: " << windows().dump();
        release();
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) { return shown["tiles"].size() == 1 && row("a.test").is_null(); }))
            << windows().dump();
    }
    {
        SCOPED_TRACE("the pinned tile out again, below c");
        nlohmann::json tile;
        ASSERT_TRUE(waitFor([&](const nlohmann::json& shown) {
            tile = shown["tiles"].empty() ? nlohmann::json() : shown["tiles"][0];
            return !tile.is_null();
        }));
        auto c = steadyRow("c.test");
        pressAndLift(program.pid, x(tile), y(tile));
        dragTo(program.pid, y(tile) + 24, x(c), y(c) + 6);
        EXPECT_TRUE(hoverRow(program.pid, "c.test", 6, "below")) << "the line shows below c: " << windows().dump();
        release();
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) {
            return shown["tiles"].empty() && titles() == std::vector<std::string> { "b.test", "c.test", "a.test" };
        })) << windows().dump();
        // The drop taken, the list wears no highlight of the toolkit's.
        EXPECT_TRUE(waitFor([](const nlohmann::json& shown) { return shown["dropHighlighted"] == 0; }))
            << windows().dump();
    }

    // Drops from another process: our type naming a tab nobody holds, our
    // type a megabyte long, links that are no web addresses, and last a web
    // address with credentials, which alone opens a tab (without them).
    // On Wayland that process's window lies where the compositor put it,
    // which no client can learn: the input tool could not aim at it.
    if (!waylandRun()) {
        ForeignDragSource foreign;
        int port = closedPort();
        struct Drop {
            const char* type;
            std::string payload;
        } drops[] = {
            { SidebarDragItem::mimeType, SidebarDragItem { SidebarDragged::entry(Uuid::random()) }.json() },
            { SidebarDragItem::mimeType, "{\"dragged\":{\"entry\":{\"_0\":\"" + std::string(1 << 20, 'A') + "\"}}}" },
            { SidebarDragItem::uriListType, "javascript:alert(1)\r\n" },
            { SidebarDragItem::uriListType, "file:///etc/passwd\r\n" },
            { SidebarDragItem::uriListType, "https://u:p@127.0.0.1:" + std::to_string(port) + "/x\r\n" },
        };
        for (auto& drop : drops) {
            SCOPED_TRACE(drop.payload.substr(0, 80));
            auto c = steadyRow("c.test");
            foreign.offer(drop.type, drop.payload);
            foreign.lift();
            lastPointer.reset();
            dragTo(program.pid, y(c) - 100, x(c), y(c) + 6);
            EXPECT_TRUE(hoverRow(program.pid, "c.test", 6, "below")) << "the foreign drag hovers below c: " << windows().dump();
            release();
            EXPECT_TRUE(waitFor([&](const nlohmann::json&) { return row("c.test")["line"].is_null(); })) << windows().dump();
        }
        auto expected = "https://127.0.0.1:" + std::to_string(port) + "/x";
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) { return shown["url"] == expected; })) << windows().dump();
        EXPECT_TRUE(roundTrip()) << "the program still answers";
        EXPECT_FALSE(program.status.has_value());
        // One tab more (the shown one, b, c, the opened one, a), and nothing moved.
        EXPECT_EQ(window()["rows"].size(), 5u) << windows().dump();
        EXPECT_EQ(titles(), (std::vector<std::string> { "b.test", "c.test", "a.test" }));
    }

    {
        SCOPED_TRACE("the second space's symbol before the first");
        auto order = switcherOrder();
        ASSERT_EQ(order.size(), 2u) << windows().dump();
        ASSERT_EQ(order[1], "Second");
        auto before = window();
        auto first = before["switcher"][0]["centre"], second = before["switcher"][1]["centre"];
        int firstX = first[0], secondX = second[0], symbolY = second[1];
        // Sideways out of the symbol and back along the strip, onto the
        // first symbol's leading half.
        pointerAt(program.pid, secondX, symbolY, "mousedown 1");
        for (int step = 1; step <= 3; ++step)
            pointerAt(program.pid, secondX + 8 * step, symbolY);
        // Lifted before it moves on (see pressAndLift).
        EXPECT_TRUE(waitFor([](const nlohmann::json& shown) {
            return shown["switcher"][1]["lifted"] == true && shown["dragging"] == true;
        })) << "the dragged symbol is lifted: " << windows().dump();
        for (int step = 1; step <= 4; ++step)
            pointerAt(program.pid, secondX + 24 + (firstX - 6 - secondX - 24) * step / 4, symbolY);
        EXPECT_TRUE(waitFor([](const nlohmann::json& shown) {
            return shown["switcher"][0]["line"] == "leading" && shown["switcher"][1]["line"].is_null()
                && shown["switcher"][0]["dropTarget"] == false;
        })) << "a line on the first symbol's leading edge: " << windows().dump();
        release();
        EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) {
            return switcherOrder() == std::vector<std::string> { "Second", order[0] } && shown["lifted"] == 0
                && shown["dragging"] == false;
        })) << windows().dump();
        auto after = window();
        EXPECT_EQ(after["spaces"], nlohmann::json::array({ before["spaces"][1], before["spaces"][0] })) << "the store's order";
        EXPECT_EQ(after["space"], before["space"]) << "a drag is no click: the current space stays";
    }
}

TEST_F(AppLaunchDragTest, ALongPageScrollsUnderARestingDragAndADragLetGoOutsideLeavesNothingLifted)
{
    std::vector<std::string> hosts;
    for (int index = 0; index < 60; ++index)
        hosts.push_back("t" + std::to_string(index) + ".test");
    seedWindow(hosts);
    auto& program = launch();
    ASSERT_TRUE(waitFor([](const nlohmann::json& shown) { return shown["onScreen"] == true && shown["page"].is_object(); }))
        << windows().dump();
    findProgramWindow(program.pid);
    auto first = steadyRow("t0.test");
    ASSERT_FALSE(first.is_null());
    auto page = window()["page"];
    ASSERT_EQ(page["scroll"], 0);

    // Resting a few points above the list's bottom edge: no motion comes
    // while the pointer rests, yet the page scrolls and the line moves to
    // the row now under the pointer.
    int restY = page["bottom"].get<int>() - 6;
    pressAndLift(program.pid, x(first), y(first));
    dragTo(program.pid, y(first) + 24, x(first), restY);
    std::string linedAtFirst;
    ASSERT_TRUE(waitFor([&](const nlohmann::json& shown) {
        for (auto& place : shown["rowPlaces"])
            if (!place["line"].is_null())
                linedAtFirst = place["title"];
        return !linedAtFirst.empty();
    })) << windows().dump();
    EXPECT_TRUE(waitFor([&](const nlohmann::json& shown) {
        if (shown["page"]["scroll"].get<double>() < 200)
            return false;
        for (auto& place : shown["rowPlaces"]) {
            if (!place["line"].is_null())
                return place["title"] != linedAtFirst && std::abs(y(place) - restY) < 40;
        }
        return false;
    })) << "scrolled, with the line on the row under the pointer: " << windows().dump();

    // Let go outside every window: the drag ends, nothing moved, nothing stays lifted.
    pointerAt(program.pid, 1300, 900, "mouseup 1");
    EXPECT_TRUE(waitFor([](const nlohmann::json& shown) { return shown["dragging"] == false && shown["lifted"] == 0; }))
        << windows().dump();
    auto after = titles();
    ASSERT_EQ(after.size(), 60u);
    EXPECT_EQ(after[0], "t0.test");
    EXPECT_EQ(after[59], "t59.test");
}
