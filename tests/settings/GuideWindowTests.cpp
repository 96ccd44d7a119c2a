#include "app/WindowActions.h"
#include "settings/GuideWindow.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

namespace tavro::testing {
namespace {

TEST(GuideShortcutsTest, TheTableShowsTheProgramsOwnKeys)
{
    auto groups = GuideShortcutGroup::all(WindowActions::shownAccelerator, std::nullopt);
    std::map<std::string, std::string> keys;
    std::vector<std::string> titles;
    for (auto& group : groups) {
        titles.push_back(group.title);
        for (auto& row : group.shortcuts)
            keys[row.action] = row.keysText;
    }
    EXPECT_EQ(titles,
        (std::vector<std::string> { "Tabs and windows", "Pages", "Spaces", "Sidebar and Library", "Search and help" }));
    // A row without a key here is left out: the guide has none.
    EXPECT_FALSE(keys.contains("This guide"));
    EXPECT_EQ(keys["Settings"], "Ctrl+,");
    struct Case {
        const char* action;
        const char* detailed;
    } cases[] = { { "New tab, in the command bar", "win.new-tab" }, { "Close the window", "win.close-window" },
        { "Previous tab", "win.previous-tab" }, { "Stop loading", "win.stop" }, { "Next space", "win.next-space" },
        { "Downloads", "win.show-downloads" }, { "New window", "app.new-window" }, { "Settings", "app.settings" } };
    for (auto& c : cases) {
        auto accelerator = WindowActions::shownAccelerator(c.detailed);
        ASSERT_TRUE(accelerator) << c.detailed;
        EXPECT_EQ(keys[c.action], GuideShortcutGroup::keysText(*accelerator)) << c.action;
    }
    EXPECT_EQ(keys["New tab, in the command bar"], "Ctrl+T");
    EXPECT_EQ(keys["Go to space 1 to 9"], "Ctrl+1 \u2026 Ctrl+9");
    EXPECT_FALSE(keys.contains("Next tab, without the menu")) << "no such key here";
    EXPECT_FALSE(keys.contains("Quick Search, from any app (change it in Settings \u203a General)"));

    auto withQuickSearch = GuideShortcutGroup::all(WindowActions::shownAccelerator, "Super+K");
    ASSERT_EQ(withQuickSearch.back().title, "Search and help");
    EXPECT_EQ(withQuickSearch.back().shortcuts.front().keysText, "Super+K");
}

class GuideWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
    }
    void TearDown() override
    {
        if (window)
            delete window;
    }
    GuideWindow* window = nullptr;

    // The names of the tags over the first occurrence of `text`.
    std::set<std::string> tagsAt(const std::string& text)
    {
        auto buffer = window->textView().get_buffer();
        Gtk::TextIter start, end;
        std::set<std::string> names;
        if (!buffer->begin().forward_search(text, Gtk::TextSearchFlags::TEXT_ONLY, start, end))
            return { "(missing)" };
        for (auto& tag : start.get_tags())
            names.insert(tag->property_name().get_value());
        return names;
    }
};

TEST_F(GuideWindowTest, AnAwkwardGuideOpensAndRendersByTheRules)
{
    std::string text = "# Guide\r\n## First\r\n<!-->\r\n1. not a list\r\n> not a quote\r\n\r\n"
                       "Some **bold** and ~~struck~~ words with a [link](https://a.example/).\r\n"
                       "- an *item*\r\n<!-- shortcuts -->\r\n## Second\r\nOther text";
    auto guide = TavroGuide::parse(text, TavroGuide::Edition::direct);
    window = new GuideWindow(guide, GuideShortcutGroup::all(WindowActions::shownAccelerator, std::nullopt), "unknown");
    window->Gtk::Window::present();
    runMainLoopUntil([&] { return window->get_mapped(); });
    int width = 0, height = 0;
    window->get_default_size(width, height);
    EXPECT_EQ(width, 820);
    EXPECT_EQ(height, 580);
    ASSERT_EQ(window->sectionRows().size(), 2u);
    ASSERT_TRUE(window->shownSection());
    EXPECT_EQ(window->shownSection()->title, "First") << "an unknown choice shows the first section";
    EXPECT_TRUE(window->sectionRows()[0]->has_css_class("selected"));

    auto shown = std::string(window->textView().get_buffer()->get_text());
    EXPECT_NE(shown.find("1. not a list > not a quote"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("<!--"), std::string::npos);
    EXPECT_TRUE(tagsAt("bold").contains("strong"));
    EXPECT_TRUE(tagsAt("struck").contains("strikethrough"));
    EXPECT_TRUE(tagsAt("link").contains("link"));
    EXPECT_FALSE(tagsAt("1. not").contains("strong"));
    EXPECT_TRUE(tagsAt("item").contains("emphasis"));
    EXPECT_TRUE(tagsAt("Ctrl+T").contains("keys")) << "the table stands where the guide puts it";
    EXPECT_NE(shown.find("TABS AND WINDOWS"), std::string::npos);
    EXPECT_FALSE(window->textView().get_editable());

    window->choose("second");
    EXPECT_EQ(window->shownSection()->title, "Second");
    EXPECT_TRUE(window->sectionRows()[1]->has_css_class("selected"));
    EXPECT_FALSE(window->sectionRows()[0]->has_css_class("selected"));
    EXPECT_EQ(std::string(window->textView().get_buffer()->get_text()), "Second\nOther text\n");
}

TEST_F(GuideWindowTest, OnlyWebLinksOpen)
{
    struct Case {
        const char* address;
        bool opens;
    } cases[] = { { "https://a.example/", true }, { "HTTP://a.example/", true }, { "file:///etc/passwd", false },
        { "javascript:alert(1)", false }, { "mailto:a@b.example", false }, { "/relative", false }, { "", false } };
    for (auto& c : cases)
        EXPECT_EQ(GuideWindow::opensLink(c.address), c.opens) << c.address;
}

} // namespace
} // namespace tavro::testing
