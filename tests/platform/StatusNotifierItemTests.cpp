// The tray item against a watcher on the test's session bus: it registers
// only where a watcher runs (and again when one comes back), answers the
// host's questions about its menu, carries out the entries chosen, and
// leaves the bus when it is no longer wanted.
#include "support/FakeStatusNotifierWatcher.h"
#include "support/MainLoop.h"

#include "platform/StatusNotifierItem.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;
using Item = StatusNotifierItem::MenuItem;

namespace {

// Holds the tray item, its menu and the fake watcher. The item gets two callbacks: one records
// each click with its time, the other puts in a changed menu when the host says it is about to
// show it. Without a session bus the tests are skipped.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FakeStatusNotifierWatcher::sessionBusAvailable())
            GTEST_SKIP() << "no session bus";
    }

    std::vector<std::pair<int32_t, uint32_t>> clicks;
    int aboutToShow = 0;
    // Each entry gives id, label, enabled, separator and shortcut keys. Entry 2 is a separator and
    // entry 3 is disabled, the two kinds that must not pass a click on.
    std::vector<Item> menu {
        { 1, "Quick Search", true, false, { "Alt", "space" } },
        { 2, "", true, true, {} },
        { 3, "New Window", false, false, {} },
        { 4, "Quit Tavro", true, false, {} },
    };
    // A picture is width, height and four bytes for each pixel. The first fits, 2 x 1 x 4 = 8
    // bytes; the second would need 3 x 3 x 4 = 36 and has 2, so it must be dropped.
    StatusNotifierItem item { { "com.tavro.browser", "Tavro", "com.tavro.browser",
                                  { { 2, 1, { 255, 1, 2, 3, 128, 4, 5, 6 } }, { 3, 3, { 1, 2 } } } },
        [this](int32_t id, uint32_t time) { clicks.emplace_back(id, time); },
        [this] {
            ++aboutToShow;
            // Changes a copy, so each call produces the same menu. The first call therefore
            // differs from what the item holds and the second does not.
            auto fresh = menu;
            fresh[0].label = "Quick Search (fresh)";
            item.setMenu(fresh);
        } };
    FakeStatusNotifierWatcher watcher;

    // Gives a reply the caller must unref, or null when the call fails.
    GVariant* menuCall(const char* method, GVariant* parameters)
    {
        return watcher.call(item.busName(), StatusNotifierItem::menuPath, "com.canonical.dbusmenu", method, parameters);
    }
};

std::string labelOf(GVariant* properties)
{
    // The "&s" format borrows the text from the variant. Returning a std::string copies it, so the
    // result stays valid after the properties are released.
    const char* label = nullptr;
    return g_variant_lookup(properties, "label", "&s", &label) ? label : "";
}

} // namespace

TEST_F(StatusNotifierItemTest, RegistersOnlyWithAWatcherAndAgainWhenOneComesBack)
{
    item.setMenu(menu);
    item.setWanted(true);
    ASSERT_FALSE(item.busName().empty());
    // busName is filled at once, but owning the name on the bus takes turns of the loop. Waiting
    // for the owner first means the missing watcher is what keeps the item from being shown.
    ASSERT_TRUE(runMainLoopUntil([&] { return watcher.hasOwner(item.busName()); }));
    EXPECT_FALSE(item.isShown()) << "no watcher, no tray";
    EXPECT_TRUE(watcher.registered.empty());

    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(runMainLoopUntil([&] { return item.isShown(); }));
    ASSERT_EQ(watcher.registered.size(), 1u);
    EXPECT_EQ(watcher.registered[0].service, item.busName());

    // The host quits and starts again.
    watcher.stop();
    ASSERT_TRUE(runMainLoopUntil([&] { return !item.isShown(); }));
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(runMainLoopUntil([&] { return item.isShown(); }));
    // The list keeps its entry across the restart, so 2 means one registration for each start of
    // the watcher.
    EXPECT_EQ(watcher.registered.size(), 2u);

    // Not wanted: the name goes, which is how the watcher learns of it.
    auto name = item.busName();
    item.setWanted(false);
    EXPECT_FALSE(item.isShown());
    // Asks about the copied name, which still identifies the item after it is no longer wanted.
    EXPECT_TRUE(runMainLoopUntil([&] { return !watcher.hasOwner(name); }));
    GVariant* gone = watcher.call(name, StatusNotifierItem::itemPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"));
    EXPECT_FALSE(gone);
    watcher.stop();
}

TEST_F(StatusNotifierItemTest, AnswersTheHostsQuestionsAndCarriesOutTheChosenEntries)
{
    ASSERT_TRUE(watcher.start());
    item.setMenu(menu);
    item.setWanted(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return item.isShown(); }));

    GVariant* all = watcher.call(item.busName(), StatusNotifierItem::itemPath, "org.freedesktop.DBus.Properties",
        "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    ASSERT_TRUE(all) << watcher.lastError;
    // The reply is a tuple with the dictionary as its only child.
    GVariant* properties = g_variant_get_child_value(all, 0);
    const char* text = nullptr;
    // text borrows from properties, so it is read before properties is released further down.
    EXPECT_TRUE(g_variant_lookup(properties, "Menu", "&o", &text));
    EXPECT_STREQ(text, StatusNotifierItem::menuPath);
    EXPECT_TRUE(g_variant_lookup(properties, "Id", "&s", &text));
    EXPECT_STREQ(text, "com.tavro.browser");
    // The picture as given; one whose bytes do not match its size is left out.
    GVariant* pixmaps = g_variant_lookup_value(properties, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
    ASSERT_TRUE(pixmaps);
    char* printed = g_variant_print(pixmaps, false);
    EXPECT_STREQ(printed, "[(2, 1, [0xff, 0x01, 0x02, 0x03, 0x80, 0x04, 0x05, 0x06])]");
    g_free(printed);
    g_variant_unref(pixmaps);
    gboolean isMenu = false;
    EXPECT_TRUE(g_variant_lookup(properties, "ItemIsMenu", "b", &isMenu));
    EXPECT_TRUE(isMenu);
    g_variant_unref(properties);
    g_variant_unref(all);

    // The whole layout: the entries in order with their properties.
    GVariant* reply = menuCall("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(reply) << watcher.lastError;
    guint32 revision = 0;
    GVariant* root = nullptr;
    // A node is a tuple of id, properties and children, so child 2 of the root holds the entries
    // and child 1 of an entry its properties. The "@" form hands out a reference to root that must
    // be released.
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    ASSERT_EQ(g_variant_n_children(children), 4u);
    std::vector<std::string> labels;
    for (gsize i = 0; i < 4; ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // The children array holds variants, so each entry has to be taken out of its box before
        // its tuple can be read.
        GVariant* child = g_variant_get_variant(boxed);
        GVariant* props = g_variant_get_child_value(child, 1);
        const char* type = nullptr;
        // A separator is told by its type and an ordinary entry has none, so the list shows
        // "separator" in place of a label.
        labels.push_back(g_variant_lookup(props, "type", "&s", &type) ? type : labelOf(props));
        if (i == 0) {
            GVariant* shortcut = g_variant_lookup_value(props, "shortcut", G_VARIANT_TYPE("aas"));
            ASSERT_TRUE(shortcut);
            char* printed = g_variant_print(shortcut, false);
            EXPECT_STREQ(printed, "[['Alt', 'space']]");
            g_free(printed);
            g_variant_unref(shortcut);
        }
        if (i == 2) {
            // Starts as true so that a value left unwritten cannot pass for disabled.
            gboolean enabled = true;
            EXPECT_TRUE(g_variant_lookup(props, "enabled", "b", &enabled));
            EXPECT_FALSE(enabled);
        }
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    EXPECT_EQ(labels, (std::vector<std::string> { "Quick Search", "separator", "New Window", "Quit Tavro" }));
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);

    // About to show: the owner brings the menu up to date and the host
    // learns it must read it again.
    reply = menuCall("AboutToShow", g_variant_new("(i)", 0));
    ASSERT_TRUE(reply) << watcher.lastError;
    gboolean needsUpdate = false;
    g_variant_get(reply, "(b)", &needsUpdate);
    g_variant_unref(reply);
    EXPECT_EQ(aboutToShow, 1);
    EXPECT_TRUE(needsUpdate);
    // Reads the label back over the bus, to show that the menu set inside the callback is already
    // what the host gets.
    reply = menuCall("GetProperty", g_variant_new("(is)", 1, "label"));
    ASSERT_TRUE(reply) << watcher.lastError;
    GVariant* label = nullptr;
    g_variant_get(reply, "(v)", &label);
    EXPECT_STREQ(g_variant_get_string(label, nullptr), "Quick Search (fresh)");
    g_variant_unref(label);
    g_variant_unref(reply);
    reply = menuCall("AboutToShow", g_variant_new("(i)", 0));
    g_variant_get(reply, "(b)", &needsUpdate);
    g_variant_unref(reply);
    EXPECT_FALSE(needsUpdate) << "nothing changed the second time";

    // Clicks: a disabled entry and a separator do nothing; an unknown one
    // is an error; the others reach the owner with their time.
    for (int32_t id : { 3, 2, 4, 1 }) {
        // The time is 1234 plus the id, so each click can be told apart: entry 4 arrives with 1238
        // and entry 1 with 1235. Entries 3 and 2 still get a normal reply.
        reply = menuCall("Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 1234u + id));
        ASSERT_TRUE(reply) << watcher.lastError;
        g_variant_unref(reply);
    }
    EXPECT_FALSE(menuCall("Event", g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u)));
    // An event other than a click gets a reply too but must not reach the owner, so it adds
    // nothing to clicks.
    reply = menuCall("Event", g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u));
    g_variant_unref(reply);
    EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, uint32_t>> { { 4, 1238u }, { 1, 1235u } }));
    watcher.stop();
}
