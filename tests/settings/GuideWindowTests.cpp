/*
 * Holds the guide window and its table of shortcuts to the keys the program really has. The first
 * tests work on plain values: they build the groups from WindowActions and compare them with the
 * expected rows, with the rules that carry out keys outside GTK, and with the keys named in the
 * guide's prose. The window tests then build a GuideWindow from a guide and those groups, and read
 * back its text, tags, rows and pixels. A test that makes a window keeps it in the fixture, which
 * deletes it at the end.
 */
#include "app/Stylesheets.h"
#include "app/WindowActions.h"
#include "browser/KeyMonitors.h"
#include "quicksearch/QuickSearchField.h"
#include "settings/GuideWindow.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/RenderedWindow.h"

#include <adwaita.h>

#include <gtest/gtest.h>

#include <regex>

namespace tavro::testing {
namespace {

// The guide's rows as a person reads them, group by group.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> rowsOf(
    const std::vector<GuideShortcutGroup>& groups)
{
    // Reduces the groups to pairs of strings, so the expected table can be written out as literals
    // and a mismatch is printed in readable form.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> rows;
    for (auto& group : groups) {
        rows.push_back({ group.title, {} });
        for (auto& shortcut : group.shortcuts)
            rows.back().second.emplace_back(shortcut.action, shortcut.keysText);
    }
    return rows;
}

TEST(GuideShortcutsTest, EveryRowIsThereWithEveryKeyOfItsAction)
{
    // The first argument looks up the keys of an action, the second is the Quick Search shortcut
    // as it should be shown. Passing the lookup in lets the test below take keys away.
    auto groups = GuideShortcutGroup::all(WindowActions::acceleratorsOf, "Alt+Space");
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Order and wording count here, so a new key or a reworded row has to be changed in this table
    // too. Several keys of one action share a row, joined by "or", and the nine space actions are
    // folded into one row that shows the first and last key.
    decltype(rowsOf(groups)) expected {
        { "Tabs and windows", Rows {
            { "New tab, in the command bar", "Ctrl+T" },
            { "Change the address of the page", "Ctrl+L" },
            { "New window", "Ctrl+N" },
            { "Close the command bar, the Library, a pop-up or the tab", "Ctrl+W" },
            { "Close the window", "Shift+Ctrl+W" },
            { "Reopen the last closed tab", "Shift+Ctrl+T" },
            { "Next tab", "Ctrl+Tab" },
            { "Previous tab", "Shift+Ctrl+Tab" },
            { "Next tab, without the menu", "Ctrl+Alt+Down" },
            { "Previous tab, without the menu", "Ctrl+Alt+Up" },
            { "Pin or unpin the tab", "Ctrl+D" },
            { "New folder", "Ctrl+Alt+N" },
            { "Quit Tavro", "Ctrl+Q" },
        } },
        { "Pages", Rows {
            { "Reload", "Ctrl+R or F5" },
            { "Stop loading", "Ctrl+." },
            { "Back", "Ctrl+[ or Alt+Left" },
            { "Forward", "Ctrl+] or Alt+Right" },
            { "Add or remove a bookmark", "Shift+Ctrl+D" },
        } },
        { "Spaces", Rows {
            { "Go to space 1 to 9", "Ctrl+1 \u2026 Ctrl+9" },
            { "Next space", "Ctrl+Alt+Right" },
            { "Previous space", "Ctrl+Alt+Left" },
        } },
        { "Sidebar and Library", Rows {
            { "Hide or show the sidebar", "Ctrl+S" },
            { "History", "Ctrl+Y" },
            { "Bookmarks", "Ctrl+Alt+B" },
            { "Downloads", "Ctrl+Alt+L" },
        } },
        { "Search and help", Rows {
            { "Quick Search, from any app (change it in Settings \u203a General)", "Alt+Space" },
            { "Deep Search, in the Quick Search bar", "Ctrl+Return" },
            { "Settings", "Ctrl+," },
            { "This guide", "Ctrl+?" },
            { "The main menu", "F10" },
        } },
    };
    // The decltype above only borrows the function's return type; the rows are made here.
    EXPECT_EQ(rowsOf(groups), expected);

    // Without a Quick Search shortcut its row goes; a changed one is shown
    // as handed in.
    auto search = [](const std::vector<GuideShortcutGroup>& groups) { return groups.back().shortcuts; };
    // The last group is the search group, with Quick Search as its first row. Once that row is
    // gone Deep Search moves up to the front.
    EXPECT_EQ(search(GuideShortcutGroup::all(WindowActions::acceleratorsOf, std::nullopt)).front().action,
        "Deep Search, in the Quick Search bar");
    EXPECT_EQ(search(GuideShortcutGroup::all(WindowActions::acceleratorsOf, "Super+K")).front().keysText, "Super+K");
    // A row whose action has no key is left out, and a group left empty goes.
    auto without = GuideShortcutGroup::all([](const std::string& action) {
        // Takes the keys from the numbered spaces and from the next space, which are two of the
        // three rows in the Spaces group.
        return action.starts_with("win.space-") || action == "win.next-space" ? std::vector<std::string> {}
                                                                                 : WindowActions::acceleratorsOf(action);
    }, std::nullopt);
    // Index 2 is still the Spaces group, since the two groups before it kept their rows and none
    // was dropped.
    EXPECT_EQ(rowsOf(without)[2].second, (Rows { { "Previous space", "Ctrl+Alt+Left" } }));
    // An empty lookup is allowed and finds no keys. With no Quick Search shortcut either, every
    // group is empty and so none is left.
    EXPECT_EQ(GuideShortcutGroup::all({}, std::nullopt), std::vector<GuideShortcutGroup> {});
}

// Every key in the program's one table has its row in the guide, and the
// keys carried out outside GTK's accelerators are the ones the guide names.
TEST(GuideShortcutsTest, TheGuideShowsEveryKeyOfTheProgramsTable)
{
    // The check runs one way, from the table of keys to the guide. The second part then feeds the
    // same accelerators to the code that handles them outside GTK.
    auto shown = GuideShortcutGroup::actionsShown();
    for (auto& action : WindowActions::actionsWithKeys())
        EXPECT_NE(std::find(shown.begin(), shown.end(), action), shown.end()) << action << " has keys the guide leaves out";

    // Turns an accelerator's text into the key and modifiers that the handlers below take. It
    // reports a bad text with EXPECT, because a lambda that returns a value cannot hold an ASSERT.
    auto parse = [](const std::string& accelerator) {
        guint key = 0;
        GdkModifierType modifiers {};
        EXPECT_TRUE(gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers)) << accelerator;
        return std::pair(key, modifiers);
    };
    using Rule = KeyMonitors::Rule;
    // Pairs an action named in the table with the rule that should carry it out, so changing a key
    // in one of the two places alone fails.
    struct Monitored {
        const char* action;
        Rule rule;
    } monitored[] = { { WindowActions::tabStepForward, Rule::stepForward },
        { WindowActions::tabStepBackward, Rule::stepBackward }, { "win.toggle-sidebar", Rule::toggleSidebar } };
    for (auto& row : monitored) {
        // An action may have several accelerators, and each has to lead to the same rule.
        for (auto& accelerator : WindowActions::acceleratorsOf(row.action)) {
            auto [key, modifiers] = parse(accelerator);
            EXPECT_EQ(KeyMonitors::ruleFor(key, modifiers, false), row.rule) << accelerator;
        }
    }
    auto deepSearch = WindowActions::acceleratorsOf(WindowActions::deepSearch);
    // Exactly one key is expected, and the next line reads it without a further check.
    ASSERT_EQ(deepSearch.size(), 1u);
    auto [key, modifiers] = parse(deepSearch.front());
    // The field takes gtkmm's modifier type, hence the conversion from GDK's.
    auto handling = QuickSearchField::handlingFor(key, Gdk::ModifierType(modifiers), false);
    EXPECT_EQ(handling.key, QuickSearchField::Key::deepSearch);
}

// The guide's words name keys only as the table has them.
TEST(GuideShortcutsTest, TheGuidesWordsNameTheProgramsKeys)
{
    // Holds the keys spelled by the same keysText the guide's table uses, so the words of the
    // prose can be compared with them letter by letter.
    std::set<std::string> labels;
    for (auto& action : WindowActions::actionsWithKeys())
        for (auto& accelerator : WindowActions::acceleratorsOf(action))
            labels.insert(GuideShortcutGroup::keysText(accelerator));
    auto guide = TavroGuide::load(TavroGuide::Edition::direct);
    std::vector<std::string> texts;
    for (auto& section : guide.sections) {
        // Only paragraphs and bullets hold written words. A shortcuts block is passed over, as its
        // rows come from the table itself.
        for (auto& block : section.blocks) {
            if (auto* paragraph = std::get_if<TavroGuide::Paragraph>(&block))
                texts.push_back(paragraph->text);
            if (auto* bullets = std::get_if<TavroGuide::Bullets>(&block))
                texts.insert(texts.end(), bullets->items.begin(), bullets->items.end());
        }
    }
    // Finds one or more modifiers followed by a key, or a function key standing alone. A key name
    // ends before a space or one of , . : ; so "Shift+Ctrl+T." in a sentence gives "Shift+Ctrl+T".
    // For the same reason a shortcut whose key is itself one of those marks, such as "Ctrl+,", is
    // not picked up here.
    std::regex named(R"(((Shift|Ctrl|Alt|Super)\+)+[^\s,.:;]+|\bF[0-9]+\b)");
    std::vector<std::string> keys;
    for (auto& text : texts)
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it)
            keys.push_back(it->str());
    for (auto& key : keys)
        EXPECT_TRUE(labels.contains(key)) << key << " is no key of the program";
    ASSERT_FALSE(guide.sections.empty());
    auto& start = guide.sections.front();
    ASSERT_FALSE(start.blocks.empty());
    // The space put after the key in the search below keeps "Press Ctrl+T" from being found inside
    // "Press Ctrl+Tab".
    auto newTab = GuideShortcutGroup::keysText(*WindowActions::shownAccelerator("win.new-tab"));
    // Named with an underscore because `named` is the expression above.
    bool named_ = false;
    for (auto& block : start.blocks)
        if (auto* paragraph = std::get_if<TavroGuide::Paragraph>(&block))
            named_ = named_ || paragraph->text.find("Press " + newTab + " ") != std::string::npos;
    EXPECT_TRUE(named_) << "Getting started names the new tab keys";
}

// Owns at most one window at a time, through a plain pointer. A test that deletes its window
// itself must set the pointer back to null, or TearDown would delete it twice.
class GuideWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the test's body is not run, but TearDown still is. It
        // then finds the pointer null.
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
        // The desktop's and the program's own look, as the window is drawn
        // with them.
        adw_init();
        // A static local, so the stylesheets are loaded once for the process however many of these
        // tests run.
        static const bool loaded = loadStylesheets();
        (void)loaded;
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
        // Reads the tags at the first character of the match. A text that occurs earlier in the
        // buffer would be found instead, so callers pick words whose first occurrence is the one
        // they mean. Text that is not there gives a name no check asks for.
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
    // Mixes what could upset the parser: CR LF line ends, the shortest directive, lines that look
    // like a list or a quote, inline styles and a table in the middle. It comes to two sections,
    // with the table closing the first.
    std::string text = "# Guide\r\n## First\r\n<!-->\r\n1. not a list\r\n> not a quote\r\n\r\n"
                       "Some **bold** and ~~struck~~ words with a [link](https://a.example/).\r\n"
                       "- an *item*\r\n<!-- shortcuts -->\r\n## Second\r\nOther text";
    auto guide = TavroGuide::parse(text, TavroGuide::Edition::direct);
    // The last argument is the id of the section to show. This one matches neither "first" nor
    // "second".
    window = new GuideWindow(guide, GuideShortcutGroup::all(WindowActions::acceleratorsOf, std::nullopt), "unknown");
    // The qualified name calls Gtk::Window's present, whatever GuideWindow itself declares under
    // that name.
    window->Gtk::Window::present();
    runMainLoopUntil([&] { return window->get_mapped(); });
    int width = 0, height = 0;
    // The size asked for, not the size given: a desktop may lay the window out differently.
    window->get_default_size(width, height);
    EXPECT_EQ(width, 820);
    EXPECT_EQ(height, 580);
    // Stops before the rows are read by index below.
    ASSERT_EQ(window->sectionRows().size(), 2u);
    ASSERT_TRUE(window->shownSection());
    EXPECT_EQ(window->shownSection()->title, "First") << "an unknown choice shows the first section";
    EXPECT_TRUE(window->sectionRows()[0]->has_css_class("selected"));

    auto shown = std::string(window->textView().get_buffer()->get_text());
    // The two lines that look like a list and a quote are one paragraph, joined by a space.
    EXPECT_NE(shown.find("1. not a list > not a quote"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("<!--"), std::string::npos);
    EXPECT_TRUE(tagsAt("bold").contains("strong"));
    EXPECT_TRUE(tagsAt("struck").contains("strikethrough"));
    EXPECT_TRUE(tagsAt("link").contains("link"));
    EXPECT_FALSE(tagsAt("1. not").contains("strong"));
    EXPECT_TRUE(tagsAt("item").contains("emphasis"));
    EXPECT_TRUE(tagsAt("Ctrl+T").contains("keys")) << "the table stands where the guide puts it";
    // The group's title is "Tabs and windows"; the capitals are in the buffer's text and are not
    // just drawn that way.
    EXPECT_NE(shown.find("TABS AND WINDOWS"), std::string::npos);
    EXPECT_FALSE(window->textView().get_editable());

    // Sections are chosen by id, so the title "Second" is asked for as "second".
    window->choose("second");
    EXPECT_EQ(window->shownSection()->title, "Second");
    EXPECT_TRUE(window->sectionRows()[1]->has_css_class("selected"));
    EXPECT_FALSE(window->sectionRows()[0]->has_css_class("selected"));
    // Compared in full to show that the text of the first section was replaced, not added to. Each
    // block ends with a line end, the last one included.
    EXPECT_EQ(std::string(window->textView().get_buffer()->get_text()), "Second\nOther text\n");
}

// Through the window a person reads: the shipped guide's shortcut section
// names every key the application registers, and the keys the window and
// Quick Search carry out themselves.
TEST_F(GuideWindowTest, TheShortcutSectionListsEveryKeyTheApplicationRegisters)
{
    // Never run; it only holds the accelerators so that GTK can be asked which ones it accepted.
    // Being non-unique, it would claim no name of its own.
    auto* application = gtk_application_new("com.tavro.GuideWindowTest", G_APPLICATION_NON_UNIQUE);
    WindowActions::setAccelerators(application);
    std::vector<std::string> registered;
    // GTK hands over this list and each list of keys below, both ending in null, and both have to
    // be freed. The strings in `registered` are new ones made by keysText, so they outlast them.
    char** actions = gtk_application_list_action_descriptions(application);
    for (char** action = actions; action && *action; ++action) {
        char** accels = gtk_application_get_accels_for_action(application, *action);
        for (char** accel = accels; accel && *accel; ++accel)
            registered.push_back(GuideShortcutGroup::keysText(*accel));
        g_strfreev(accels);
    }
    g_strfreev(actions);
    g_object_unref(application);
    // Keeps the loop over the keys from passing on an empty or much shortened list.
    ASSERT_GE(registered.size(), 30u);

    window = new GuideWindow(TavroGuide::load(TavroGuide::Edition::direct),
        GuideShortcutGroup::all(WindowActions::acceleratorsOf, "Alt+Space"));
    window->choose("keyboard-shortcuts");
    // Ends the test if the shipped guide has no such section, as the text read next would then
    // belong to another one.
    ASSERT_EQ(window->shownSection()->title, "Keyboard shortcuts");
    auto shown = std::string(window->textView().get_buffer()->get_text());
    // A key is listed when it starts a line or follows another key's "or".
    auto lists = [&](const std::string& key) {
        // What surrounds the key matters. The tab after it keeps "Ctrl+T" from matching
        // "Ctrl+Tab", and the line start before it keeps it from matching "Shift+Ctrl+T". For the
        // row "Ctrl+R or F5" the second form finds Ctrl+R and the third finds F5.
        return shown.find("\n" + key + "\t") != std::string::npos || shown.find("\n" + key + " or ") != std::string::npos
            || shown.find(" or " + key + "\t") != std::string::npos;
    };
    // Ctrl with a digit is let through because the nine space keys share one row. The last check
    // of the test looks for that row.
    for (auto& key : registered)
        EXPECT_TRUE(lists(key) || key.starts_with("Ctrl+") && std::isdigit(key.back())) << key;
    // Named outright so that they are looked for even where GTK has no accelerator registered for
    // them.
    for (const char* key : { "F10", "Ctrl+Q", "Ctrl+Alt+Down", "Ctrl+Alt+Up", "Ctrl+Return", "Ctrl+S", "F5", "Alt+Left" })
        EXPECT_TRUE(lists(key)) << key;
    EXPECT_NE(shown.find("Ctrl+1 \u2026 Ctrl+9\tGo to space 1 to 9"), std::string::npos);
}

// One look for the whole window in either desktop style: the title bar is
// as dark as the text just below it, over the same backdrop.
TEST_F(GuideWindowTest, TheTitleBarIsAsDarkAsTheBodyInEitherStyle)
{
    // The manager serves the whole process, so the scheme is set back to the default after the
    // loop.
    auto* manager = adw_style_manager_get_default();
    for (auto [scheme, name] : { std::pair { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" }, { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } }) {
        SCOPED_TRACE(name);
        adw_style_manager_set_color_scheme(manager, scheme);
        // A new window for each scheme, so each is built and drawn under the style it is checked
        // in.
        window = new GuideWindow(TavroGuide::load(TavroGuide::Edition::direct),
            GuideShortcutGroup::all(WindowActions::acceleratorsOf, std::nullopt));
        window->Gtk::Window::present();
        ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
        settleWindows();
        GtkWidget* header = nullptr;
        // Keeps the first header bar in tree order. The lambda needs a named std::function type to
        // be able to call itself.
        std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
            if (!header && ADW_IS_HEADER_BAR(widget))
                header = widget;
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                find(child);
        };
        find(GTK_WIDGET(window->gobj()));
        ASSERT_TRUE(header);
        auto rendered = renderWindow(*window);
        ASSERT_TRUE(rendered);
        auto& bar = *Glib::wrap(header);
        // Both points lie in the middle column and are given relative to the header. For a header
        // 800 wide and 40 high they are (400, 20) and (400, 52), the second being 12 pixels below
        // the bar.
        int middle = gtk_widget_get_width(header) / 2;
        auto top = rendered->at(bar, middle, gtk_widget_get_height(header) / 2);
        auto below = rendered->at(bar, middle, gtk_widget_get_height(header) + 12);
        ASSERT_TRUE(top && below);
        auto luminance = [](const GdkRGBA& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; };
        // Both checks are needed: a light bar over a light body would pass the second, and a dark
        // bar over a light body the first.
        EXPECT_LT(luminance(*top), 0.3) << "the title bar is dark";
        EXPECT_NEAR(luminance(*top), luminance(*below), 0.05) << "as dark as the body below it";
        // Deleted within the loop so the next scheme starts without a window. The pointer is
        // cleared at once because TearDown deletes whatever it still holds.
        delete window;
        window = nullptr;
        settleWindows();
    }
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}

TEST_F(GuideWindowTest, OnlyWebLinksOpen)
{
    // The scheme is compared without regard to case, as the upper-case HTTP shows. An address with
    // no scheme, relative or empty, does not open.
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
