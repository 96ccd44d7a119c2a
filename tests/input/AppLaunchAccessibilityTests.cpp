// The real program as a screen reader meets it: its accessibility tree read
// over AT-SPI, on the accessibility bus the test's own session bus starts,
// by Debian's Python bindings of the AT-SPI client library. While a person
// types in the command bar, the tree holds its field as an editable text
// box, named, focused and reading out what was typed, and so does Quick
// Search's; no control goes without a name, nor is any node named after its
// widget class.
#include "AppLaunchFixture.h"

#include <cctype>
#include <set>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Walks the tree of the application with the given process id and prints
// every node: role, name, editable and focused states, the interfaces it
// offers, and the text of those that offer their text.
constexpr const char* treeReader = R"(
import json, sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
pid = int(sys.argv[1])
nodes = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is None or app.get_process_id() != pid:
        continue
    stack = [app]
    while stack and len(nodes) < 5000:
        node = stack.pop()
        states = node.get_state_set()
        interfaces = list(node.get_interfaces())
        text = None
        if "Text" in interfaces:
            text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        nodes.append({"role": node.get_role_name(), "name": node.get_name(),
                      "editable": states.contains(Atspi.StateType.EDITABLE),
                      "focused": states.contains(Atspi.StateType.FOCUSED),
                      "interfaces": interfaces, "text": text})
        for c in range(node.get_child_count() - 1, -1, -1):
            child = node.get_child_at_index(c)
            if child is not None:
                stack.append(child)
print(json.dumps(nodes))
)";

constexpr const char* python = "/usr/bin/python3";

class AppLaunchAccessibilityTest : public AppLaunchTest {
protected:
    void SetUp() override
    {
        needsRealInput = true;
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        const char* probe[] = { python, "-c", "import gi; gi.require_version('Atspi', '2.0')", nullptr };
        int status = 0;
        if (!g_spawn_sync(nullptr, const_cast<char**>(probe), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                nullptr, nullptr, &status, nullptr)
            || !g_spawn_check_wait_status(status, nullptr))
            GTEST_SKIP() << "needs Python's AT-SPI bindings (scripts/install-deps)";
    }

    // The program's accessibility tree as the reader finds it now; empty
    // until the program has joined the accessibility bus.
    nlohmann::json tree(GPid program)
    {
        auto pid = std::to_string(program);
        // A reader waiting on a bus that never answers is stopped within the minute.
        const char* argv[] = { "timeout", "60", python, "-c", treeReader, pid.c_str(), nullptr };
        auto env = environment();
        std::vector<char*> envp;
        for (auto& item : env)
            envp.push_back(item.data());
        envp.push_back(nullptr);
        gchar* out = nullptr;
        int status = 0;
        bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), envp.data(),
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr, &status, nullptr);
        auto parsed = nlohmann::json::parse(out ? out : "", nullptr, false);
        g_free(out);
        if (!ran || !g_spawn_check_wait_status(status, nullptr) || !parsed.is_array())
            return nlohmann::json::array();
        return parsed;
    }

    // Reads the tree until `condition` holds of it, for at most a minute.
    nlohmann::json treeWhere(GPid program, const std::function<bool(const nlohmann::json&)>& condition)
    {
        nlohmann::json read;
        auto deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        do {
            read = tree(program);
            if (condition(read))
                return read;
        } while (g_get_monotonic_time() < deadline);
        ADD_FAILURE() << "the tree never held what was awaited: " << read.dump();
        return read;
    }
};

// The editable text box the tree names `name`, or null. Its "text" is what
// a reader reads out as its value.
nlohmann::json textBoxNamed(const nlohmann::json& nodes, const std::string& name)
{
    for (auto& node : nodes) {
        auto& interfaces = node["interfaces"];
        if (node["name"] == name && node["role"] == "text" && node["editable"] == true
            && std::find(interfaces.begin(), interfaces.end(), "EditableText") != interfaces.end()
            && std::find(interfaces.begin(), interfaces.end(), "Text") != interfaces.end())
            return node;
    }
    return nullptr;
}

// A name made of a toolkit's or this program's class: "GtkScrollbar",
// "gtkmm__GtkOverlay", "TavroPagerArea", "WebKitWebView".
bool looksLikeClassName(const std::string& name)
{
    if (name.starts_with("gtkmm__"))
        return true;
    for (std::string prefix : { "Gtk", "Adw", "WebKit", "Tavro" }) {
        if (name.size() > prefix.size() && name.starts_with(prefix) && std::isupper(static_cast<unsigned char>(name[prefix.size()]))
            && name.find(' ') == std::string::npos)
            return true;
    }
    return false;
}

// What a reader announces as a control has a name of its own, and no node,
// container or not, is read out by its class name.
void expectNamedForReaders(const nlohmann::json& nodes)
{
    const std::set<std::string> controls { "push button", "toggle button", "text", "check box", "list item",
        "menu item", "label", "radio button", "slider", "scroll bar" };
    for (auto& node : nodes) {
        std::string role = node["role"], name = node["name"];
        SCOPED_TRACE(node.dump());
        if (controls.contains(role))
            EXPECT_FALSE(name.empty()) << "a control goes without a name";
        EXPECT_FALSE(looksLikeClassName(name)) << "named after its widget class";
    }
}

TEST_F(AppLaunchAccessibilityTest, WhileTypingInTheCommandBarItsFieldIsTheFocusedEditableTextBox)
{
    // A tab, so that the sidebar holds a row, and the page's failure its buttons.
    auto& program = launch({ "http://127.0.0.1:" + std::to_string(closedPort()) + "/tab" });
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    focusProgram(program.pid);
    ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+t" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows[0]["commandBar"].is_object(); })) << windows().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "40", "tavro" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows[0]["commandBar"].is_object() && windows[0]["commandBar"]["text"] == "tavro";
    })) << windows().dump();

    auto nodes = treeWhere(program.pid, [](auto& nodes) { return !textBoxNamed(nodes, "Search or Enter URL").is_null(); });
    auto field = textBoxNamed(nodes, "Search or Enter URL");
    ASSERT_FALSE(field.is_null()) << nodes.dump();
    EXPECT_EQ(field["focused"], true) << field.dump();
    EXPECT_EQ(field["text"], "tavro") << field.dump();
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](auto& node) { return node["focused"] == true; }), 1)
        << "one node has the keys";

    expectNamedForReaders(nodes);
}

TEST_F(AppLaunchAccessibilityTest, WhileTypingInQuickSearchItsFieldIsTheFocusedEditableTextBox)
{
    withQuickSearch = true;
    markFilterListsCurrent();
    auto card = [this] {
        std::ifstream in(report);
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() || !parsed.contains("quickSearch") ? nlohmann::json() : parsed["quickSearch"];
    };
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    auto& toggling = launch({ "--toggle-quick-search" });
    ASSERT_TRUE(waitForExit(toggling));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto shown = card();
        return !shown.is_null() && shown["shown"] == true && shown["fieldFocused"] == true;
    }, 60s)) << card().dump();
    ASSERT_TRUE(xdotool({ "type", "--delay", "40", "tavro" }));
    ASSERT_TRUE(runMainLoopUntil([&] { return card()["text"] == "tavro"; }, 60s)) << card().dump();

    auto nodes = treeWhere(program.pid, [](auto& nodes) { return !textBoxNamed(nodes, "Search the web").is_null(); });
    auto field = textBoxNamed(nodes, "Search the web");
    ASSERT_FALSE(field.is_null()) << nodes.dump();
    EXPECT_EQ(field["focused"], true) << field.dump();
    EXPECT_EQ(field["text"], "tavro") << field.dump();
    expectNamedForReaders(nodes);
}

} // namespace
