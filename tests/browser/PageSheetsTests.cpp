// A page's questions put before the person as sheets on the browser window
// that shows it: real pages served on 127.0.0.1 ask through the engine, the
// test answers through the sheets' own responses, and the page sees the answer.
#include "support/ScreenshotFile.h"
#include "UiFixture.h"

#include "browser/BrowserWindow.h"
#include "browser/PageSheetTexts.h"
#include "browser/PageSheetsView.h"
#include "engine/PageScripts.h"
#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "platform/Text.h"
#include "favicon/FaviconStore.h"
#include "site/SitePermissionStore.h"
#include "support/TemporaryDirectory.h"
#include "support/TestServer.h"

#include <adwaita.h>
#include <gio/gio.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <span>
#include <thread>

using namespace tavro;
using namespace tavro::testing;

namespace {

// The state shared between a test and the engine's callback for one script. A script that throws
// still ends with done set but leaves value empty, so a failed script never compares equal to an
// expected string.
struct ScriptOutcome {
    bool done = false;
    std::optional<std::string> value;
};

// The body goes in unescaped, so callers can pass markup, such as the file input, the iframe or
// the inline script used below.
std::string page(const std::string& body)
{
    return "<!DOCTYPE html><html><head><title>Sheets</title></head><body>" + body + "</body></html>";
}

// The usual path of a test: start() runs a script that asks, waitForSheet() turns the main loop
// until the sheet is up, the test responds on that sheet, and finish() turns the loop again until
// the script's result is back. Some tests skip the engine and call the sheets object directly.
class PageSheetsTest : public UiFixture {
protected:
    TestServer server;
    std::shared_ptr<SidebarEntry> entry;
    std::shared_ptr<WindowState> window;
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;
    // Addresses the sheets would have handed to the desktop. They are only recorded, so a test can
    // check them and no other program is started.
    std::vector<Url> openedWithDesktop;
    std::shared_ptr<PageSheetsView> sheets;

    void SetUp() override
    {
        UiFixture::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before the base's members are used.
        if (IsSkipped())
            return;
        // The route has to exist before the tab is opened, because opening the window is enough to
        // load the page.
        server.route("/page", TestServer::Response { .body = page("<p>A page that asks.</p>") });
        // The store wakes with the window and makes the page's web view.
        keepAsleep.disconnect();
        entry = store->openNewTab(url(server.url("/page").c_str()), space);
        window = openWindow();
        window->select(entry);
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, 1200, 760);
        view->attach(toplevel->gobj());

        PageSheetsView::Collaborators parts;
        // Only this test's window is known. Another id gives null, which
        // AQuestionForNoOpenWindowIsAnsweredAtOnceWithoutASheet relies on when it asks with a
        // random id.
        parts.windowFor = [this](const Uuid& id) -> GtkWindow* { return id == window->id() ? toplevel->gobj() : nullptr; };
        parts.openWithDesktop = [this](const Url& address) { openedWithDesktop.push_back(address); };
        sheets = std::make_shared<PageSheetsView>(std::move(parts));
        // From here on the pages put their questions to the same object that the tests hold in
        // sheets, so a question from the engine and one asked directly by a test appear in the
        // same way.
        pages->setSheets(sheets);
        ASSERT_TRUE(waitForPage("/page"));
    }

    void TearDown() override
    {
        // shownSheets() returns its own vector, so destroying windows here does not disturb the
        // list being walked. A test that failed halfway may have left its sheet open.
        for (auto* sheet : shownSheets())
            gtk_window_destroy(GTK_WINDOW(sheet));
        if (auto* chooser = shownChooser())
            gtk_window_close(chooser);
        // view is still null when SetUp ended in a skip. Otherwise it is detached before the base
        // class takes the rest of the fixture down.
        if (view)
            view->detach();
        UiFixture::TearDown();
    }

    // Gives null while the entry has no session. waitForPage() allows for that, but start() does
    // not, so a script may only be started once a page has been waited for.
    std::shared_ptr<PageSession> session() const { return pages->existingSession(*entry); }

    bool waitForPage(const std::string& path)
    {
        // When the same address is loaded again, as several tests do, the committed address
        // already matches the old document, and only the two loading checks can hold the wait
        // back.
        auto address = url(server.url(path).c_str());
        return runMainLoopUntil([&] {
            auto page = session();
            return page && page->webView() && page->committedPage.get() == address && !page->loadingAsRead.get()
                && !page->webView()->isLoading();
        });
    }

    // Starts the body of an async function in the page; its answer comes later.
    std::shared_ptr<ScriptOutcome> start(const std::string& body)
    {
        // The callback gets a heap-allocated shared_ptr of its own and deletes it at the end. The
        // outcome therefore outlives a caller that drops the returned pointer, as the test for
        // opening another app does.
        auto outcome = std::make_shared<ScriptOutcome>();
        // The text is the body of an async function, so scripts may use return and await, and the
        // callback runs only when the function's promise settles. The -1 means that the text ends
        // at its null character.
        webkit_web_view_call_async_javascript_function(session()->webView()->engineView(), body.c_str(), -1, nullptr,
            nullptr, nullptr, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* held = static_cast<std::shared_ptr<ScriptOutcome>*>(data);
                // The finish call gives null when the script threw. No error is asked for; value
                // simply stays empty while done is still set, so finish() does not wait for an
                // answer that cannot come.
                if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                        result, nullptr)) {
                    // The result is converted to text as JavaScript would do it, so a function
                    // returning nothing reads as "undefined". The string belongs to the caller and
                    // is freed after it is copied.
                    char* text = jsc_value_to_string(value);
                    (*held)->value = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                (*held)->done = true;
                delete held;
            }, new std::shared_ptr<ScriptOutcome>(outcome));
        return outcome;
    }

    static std::optional<std::string> finish(const std::shared_ptr<ScriptOutcome>& outcome)
    {
        // A timeout is recorded as a failure but does not end the test. The value returned is then
        // empty, so the caller's comparison with expected text fails as well.
        EXPECT_TRUE(runMainLoopUntil([&] { return outcome->done; }));
        return outcome->value;
    }

    std::vector<AdwMessageDialog*> shownSheets() const
    {
        std::vector<AdwMessageDialog*> found;
        // The list itself is the caller's to free, but the windows in it are not, hence
        // g_list_free without releasing the items. The filter keeps visible message dialogs that
        // are transient for this test's window, so other windows of the program are not counted.
        GList* toplevels = gtk_window_list_toplevels();
        for (auto* item = toplevels; item; item = item->next) {
            auto* candidate = GTK_WINDOW(item->data);
            if (ADW_IS_MESSAGE_DIALOG(candidate) && toplevel && gtk_window_get_transient_for(candidate) == toplevel->gobj()
                && gtk_widget_get_visible(GTK_WIDGET(candidate)))
                found.push_back(ADW_MESSAGE_DIALOG(candidate));
        }
        g_list_free(toplevels);
        return found;
    }

    // The desktop's file chooser over the window (without a portal, GTK's
    // own dialog in this process); null when none is shown.
    GtkWindow* shownChooser() const
    {
        GtkWindow* found = nullptr;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
            // The model returns a new reference with each item, dropped at the end of the turn.
            // The pointer handed back is therefore not owned by the caller and is good only while
            // GTK keeps the chooser open.
            auto* candidate = GTK_WINDOW(g_list_model_get_item(toplevels, index));
            if (GTK_IS_FILE_CHOOSER(candidate) && gtk_widget_get_mapped(GTK_WIDGET(candidate)))
                found = candidate;
            g_object_unref(candidate);
        }
        return found;
    }

    // As a person answers the chooser: types the path where the chooser
    // takes a typed location (a "/" typed in its list opens that field),
    // and presses Return in it.
    static void typeLocationAndPressReturn(GtkWindow* chooser, const std::string& path)
    {
        // Searches the widget tree depth first. The location-popup signal belongs to the chooser
        // widget inside the dialog and not to the dialog window, so that inner widget has to be
        // found first.
        std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* widget) -> GtkWidget* {
            if (GTK_IS_FILE_CHOOSER_WIDGET(widget))
                return widget;
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
                if (auto* found = find(child))
                    return found;
            }
            return nullptr;
        };
        auto* widget = find(GTK_WIDGET(chooser));
        ASSERT_TRUE(widget);
        g_signal_emit_by_name(widget, "location-popup", path.c_str());
        // The location field is an entry whose inner GtkText takes the keyboard focus, so a
        // focused GtkText tells that the field has opened.
        ASSERT_TRUE(runMainLoopUntil([&] { return GTK_IS_TEXT(gtk_window_get_focus(chooser)); }))
            << "the typed location takes the keys";
        // Return comes once the chooser has taken in the typed path, as it
        // does under a person's hands.
        settle();
        // The signal is emitted on the focused text widget itself, which is what pressing Return
        // in it does.
        g_signal_emit_by_name(gtk_window_get_focus(chooser), "activate");
    }

    // The one sheet on the window, once it is up; null after a minute.
    AdwMessageDialog* waitForSheet() const
    {
        AdwMessageDialog* sheet = nullptr;
        // Requires exactly one sheet, and a mapped one. Two sheets at once count as none, and a
        // sheet that is still closing could be taken for the next one, so tests that ask
        // repeatedly first wait until shownSheets() is empty.
        runMainLoopUntil([&] {
            auto shown = shownSheets();
            sheet = shown.size() == 1 && gtk_widget_get_mapped(GTK_WIDGET(shown[0])) ? shown[0] : nullptr;
            return sheet != nullptr;
        });
        return sheet;
    }

    static GtkWidget* part(AdwMessageDialog* sheet, const char* name) { return PageSheetsView::sheetPart(sheet, name); }

    static std::string heading(AdwMessageDialog* sheet) { return adw_message_dialog_get_heading(sheet); }
    static std::string body(AdwMessageDialog* sheet)
    {
        const char* text = adw_message_dialog_get_body(sheet);
        return text ? text : "";
    }
    static bool holdsFocus(AdwMessageDialog* sheet, GtkWidget* field)
    {
        // The focus inside an entry rests on its inner text widget and not on the entry, so a
        // descendant of the field counts as the field.
        auto* focus = gtk_window_get_focus(GTK_WINDOW(sheet));
        return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
    }
    // What the Return key does on a sheet.
    static void pressReturn(AdwMessageDialog* sheet)
    {
        // Goes through the window's own default action, not through a response picked by the test.
        // What follows depends on what the sheet made its default, which is how tests tell a sheet
        // where Return agrees from one where it cancels.
        gtk_widget_activate_action(GTK_WIDGET(sheet), "default.activate", nullptr);
    }
};

} // namespace

TEST_F(PageSheetsTest, AlertsConfirmsAndPromptsAskOnTheWindowAndGiveThePersonsAnswer)
{
    // The scripts wrap the dialog's result in String(), so the three kinds of result can be
    // compared as text: undefined from an alert, true or false from a confirm, and the text or
    // null from a prompt.
    struct Row {
        const char* name;
        const char* script;
        const char* body;
        std::function<void(AdwMessageDialog*)> answer;
        const char* expected;
    } rows[] = {
        { "alert", "return String(alert('Saved.'));", "Saved.",
            [](auto* sheet) { adw_message_dialog_response(sheet, PageSheetsView::okResponse); }, "undefined" },
        { "confirm answered OK", "return String(confirm('Delete?'));", "Delete?",
            [](auto* sheet) { adw_message_dialog_response(sheet, PageSheetsView::okResponse); }, "true" },
        { "confirm answered Cancel", "return String(confirm('Delete?'));", "Delete?",
            [](auto* sheet) { adw_message_dialog_response(sheet, PageSheetsView::cancelResponse); }, "false" },
        { "prompt with typed text and Return", "return String(prompt('Your name?', 'Guest'));", "Your name?",
            [](auto* sheet) {
                auto* field = part(sheet, PageSheetsView::promptFieldName);
                // A failed assertion leaves only this lambda. The loop goes on to finish(), which
                // then has no answer to wait for and reports its own failure.
                ASSERT_TRUE(field);
                EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), "Guest");
                EXPECT_TRUE(holdsFocus(sheet, field)) << "typing goes to the field";
                // Setting the text replaces the page's suggestion, so the expected answer is "Ada"
                // and not "GuestAda".
                gtk_editable_set_text(GTK_EDITABLE(field), "Ada");
                pressReturn(sheet);
            },
            "Ada" },
        { "prompt cancelled after typing", "return String(prompt('Your name?'));", "Your name?",
            [](auto* sheet) {
                // Text is typed first so that the row can tell a cancelled prompt from an answered
                // one: the page has to get null even though the field holds "Ada".
                gtk_editable_set_text(GTK_EDITABLE(part(sheet, PageSheetsView::promptFieldName)), "Ada");
                adw_message_dialog_response(sheet, PageSheetsView::cancelResponse);
            },
            "null" },
    };
    // The rows share one page with no load in between, so they count as one visit: the stop box is
    // missing on the first row and expected on the four after it.
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = start(row.script);
        auto* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(sheet)));
        // The heading names the host without its port, unlike the sign-in sheet, whose heading
        // includes the port.
        EXPECT_EQ(heading(sheet), "127.0.0.1");
        EXPECT_EQ(body(sheet), row.body);
        // The page's first dialog of a visit offers no way to stop the next.
        EXPECT_EQ(part(sheet, PageSheetsView::stopBoxName) != nullptr, !first);
        first = false;
        // waitForSheet() has already turned the main loop, so a page answered without waiting for
        // the person would have had its chance to finish by now.
        EXPECT_FALSE(outcome->done) << "the page waits for the person";
        row.answer(sheet);
        EXPECT_EQ(finish(outcome), row.expected);
        // The next row's waitForSheet() must not find this sheet again, so the row ends only when
        // it is gone.
        EXPECT_TRUE(runMainLoopUntil([&] { return shownSheets().empty(); }));
    }
}

TEST_F(PageSheetsTest, TheStopChoiceSilencesThePageUntilItsNextVisit)
{
    // The stop box comes only from a visit's second dialog on, so one alert is answered first to
    // get to a sheet that has it.
    auto first = start("return String(alert('one'));");
    ASSERT_TRUE(waitForSheet());
    adw_message_dialog_response(waitForSheet(), PageSheetsView::okResponse);
    EXPECT_EQ(finish(first), "undefined");

    auto second = start("return String(alert('two'));");
    auto* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    auto* box = part(sheet, PageSheetsView::stopBoxName);
    ASSERT_TRUE(box);
    EXPECT_EQ(std::string(gtk_check_button_get_label(GTK_CHECK_BUTTON(box))), "Don\u2019t let this page show more dialogs");
    // Return is for the answer: the default button has the keys, not the box.
    auto* focus = gtk_window_get_focus(GTK_WINDOW(sheet));
    ASSERT_TRUE(GTK_IS_BUTTON(focus));
    // Both checks are needed: Return could reach the box if it held the focus, and a focused
    // button that is not the default would not prove what Return answers.
    EXPECT_EQ(focus, gtk_window_get_default_widget(GTK_WINDOW(sheet)));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(focus)), "OK");
    // The tick does not change the answer to the alert it stands on, which still ends as usual.
    // The silence begins with the page's next dialog.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(box), TRUE);
    adw_message_dialog_response(sheet, PageSheetsView::okResponse);
    EXPECT_EQ(finish(second), "undefined");

    // Answered without a sheet: no answer from the test is needed.
    EXPECT_EQ(finish(start("return String(confirm('three'));")), "false");
    // A silenced dialog gives what Cancel would give: false for the confirm, and null for the
    // prompt instead of its suggested 'x'. If a sheet did come up, nothing here would answer it
    // and finish() would time out.
    EXPECT_EQ(finish(start("return String(prompt('four', 'x'));")), "null");

    // The person's own load begins a new visit, which may ask again.
    pages->loadInTab(url(server.url("/page").c_str()), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage("/page"));
    auto again = start("return String(confirm('five'));");
    auto* next = waitForSheet();
    ASSERT_TRUE(next);
    // No stop box means that the count of dialogs began again with the load, and not only that the
    // silence was lifted.
    EXPECT_FALSE(part(next, PageSheetsView::stopBoxName));
    adw_message_dialog_response(next, PageSheetsView::okResponse);
    EXPECT_EQ(finish(again), "true");
}

// Through the desktop's real chooser, answered as a person answers it: the
// page gets the file, and a cancelled chooser leaves its input empty.
TEST_F(PageSheetsTest, AFileInputReceivesTheFileChosenInTheDesktopsChooser)
{
    TemporaryDirectory folder;
    auto chosen = folder.path() / "notes.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the chooser or the page can read the file.
    std::ofstream(chosen) << "from the person";
    struct Row {
        const char* name;
        const char* attributes;
        const char* title;
        bool multiple;
        const char* filter; // the chooser's filter shown first; null: none
        bool cancel;
        const char* expected;
    } rows[] = {
        { "one file of the accepted types", "accept='text/plain'", "Choose a File", false, "Accepted Files", false,
            "change 1 notes.txt from the person" },
        { "several files allowed", "multiple", "Choose Files", true, nullptr, false, "change 1 notes.txt from the person" },
        { "cancelled", "", "Choose a File", false, nullptr, true, "cancel 0" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same path serves each row with other attributes, so the route has to be set before
        // the page is loaded again.
        server.route("/form", TestServer::Response { .body = page(std::string("<input id='file' type='file' ") + row.attributes + ">") });
        pages->loadInTab(url(server.url("/form").c_str()), *entry, DownloadAsker::person());
        ASSERT_TRUE(waitForPage("/form"));

        // The listeners are in place before the click, so neither event can be missed. The script
        // joins the event, the number of files, the name and the contents: one chosen file gives
        // "change 1 notes.txt from the person", and a closed chooser gives "cancel 0".
        auto outcome = start(
            "var input = document.getElementById('file');"
            "var ended = new Promise(function (resolve) {"
            "  input.addEventListener('change', function () { resolve('change'); }, { once: true });"
            "  input.addEventListener('cancel', function () { resolve('cancel'); }, { once: true });"
            "});"
            "input.click();"
            "var how = await ended;"
            "if (!input.files.length) return how + ' 0';"
            "var file = input.files[0];"
            "return how + ' ' + input.files.length + ' ' + file.name + ' ' + (await file.text());");
        GtkWindow* chooser = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (chooser = shownChooser()) != nullptr; }));
        EXPECT_EQ(std::string(gtk_window_get_title(chooser)), row.title);
        EXPECT_TRUE(gtk_window_get_modal(chooser));
        EXPECT_EQ(gtk_window_get_transient_for(chooser), toplevel->gobj()) << "the chooser belongs to the page's window";
        EXPECT_EQ(bool(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser))), row.multiple);
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
        // A chooser without a filter and a row without one both become empty text here, so null
        // never reaches std::string.
        EXPECT_EQ(filter ? std::string(gtk_file_filter_get_name(filter)) : "", row.filter ? row.filter : "");
        if (row.cancel)
            gtk_window_close(chooser);
        else
            typeLocationAndPressReturn(chooser, chosen.string());
        EXPECT_EQ(finish(outcome), row.expected);
        EXPECT_FALSE(shownChooser());
    }
}

TEST_F(PageSheetsTest, SignInSendsTheTypedNameAndPasswordToTheServer)
{
    // "ada:secret"
    const std::string expected = "Basic YWRhOnNlY3JldA==";
    // The first request carries no Authorization header and gets the 401 challenge, which makes
    // the engine ask for a sign-in. The engine then repeats the request with the typed name and
    // password, and only an exact match gets the welcome page.
    server.route("/private", [&](const TestServer::Request& request) {
        if (request.header("Authorization") == expected)
            return TestServer::Response { .body = page("welcome") };
        return TestServer::Response { .status = 401, .body = page("who are you?"),
            .headers = { { "WWW-Authenticate", "Basic realm=\"Staff\"" } } };
    });
    pages->loadInTab(url(server.url("/private").c_str()), *entry, DownloadAsker::person());
    auto* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(heading(sheet), "Sign in to 127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(body(sheet), "\u201CStaff\u201D\n\nYour name and password will be sent without encryption.");
    auto* name = part(sheet, PageSheetsView::nameFieldName);
    auto* password = part(sheet, PageSheetsView::passwordFieldName);
    ASSERT_TRUE(name && password);
    // The kind of widget matters here: a password entry hides what is typed, while a plain entry
    // would pass the other checks of this test.
    EXPECT_TRUE(GTK_IS_PASSWORD_ENTRY(password));
    EXPECT_TRUE(holdsFocus(sheet, name));
    gtk_editable_set_text(GTK_EDITABLE(name), "ada");
    gtk_editable_set_text(GTK_EDITABLE(password), "secret");
    // Return in the password field signs in.
    pressReturn(sheet);
    ASSERT_TRUE(waitForPage("/private"));
    EXPECT_EQ(finish(start("return document.body.textContent;")), "welcome");
    auto requests = server.requestsTo("/private");
    ASSERT_FALSE(requests.empty());
    // The last request is the one to look at, since the earlier one that drew the challenge was
    // sent without these credentials.
    EXPECT_EQ(requests.back().header("Authorization"), expected);
}

TEST_F(PageSheetsTest, ACameraRequestIsAskedOnceAndThenAnsweredFromTheSitesStoredAnswer)
{
    WebKitSettings* settings = webkit_web_view_get_settings(session()->webView()->engineView());
    // Media streams are switched on, and mock devices stand in for real ones, so the test runs on
    // a machine without a camera and opens none where there is one.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // Both ends become text: a refusal is caught and returned, so it does not look like a failed
    // script. The tracks are stopped so that a granted camera does not stay in use.
    const std::string askForCamera = "try { var stream = await navigator.mediaDevices.getUserMedia({ video: true });"
                                     " stream.getTracks().forEach(function (track) { track.stop(); }); return 'granted'; }"
                                     " catch (error) { return 'refused'; }";
    struct Row {
        const char* response;
        const char* expected;
        // This is the answer expected in the store, not whether there is one. The refused row
        // expects a stored false, which differs from having no decision.
        bool stored;
    } rows[] = {
        { PageSheetsView::allowResponse, "granted", true },
        { PageSheetsView::denyResponse, "refused", false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.response);
        // Without this the second row would be answered from the allow that the first row stored,
        // and no sheet would come.
        pages->sitePermissions().clearDecision(SitePermissions::Kind::camera, "127.0.0.1");
        // A fresh document: the engine keeps a granted camera for the page.
        pages->loadInTab(url(server.url("/page").c_str()), *entry, DownloadAsker::person());
        ASSERT_TRUE(waitForPage("/page"));
        auto asked = start(askForCamera);
        auto* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(heading(sheet), "Allow 127.0.0.1 to use your camera?");
        EXPECT_EQ(body(sheet), "The page wants to use your camera.");
        adw_message_dialog_response(sheet, row.response);
        EXPECT_EQ(finish(asked), row.expected);
        // The decision is an optional, so the comparison with false holds only if the refusal was
        // really stored. An empty decision would fail it.
        EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.1"), row.stored);
        // The stored answer answers the next request without a sheet.
        EXPECT_EQ(finish(start(askForCamera)), row.expected);
    }
}

TEST_F(PageSheetsTest, AnotherAppOpensOnlyWhenThePersonChoosesOpen)
{
    auto address = *Url::parse("sms:+441234");
    // The script returns at once and its outcome is not needed. What matters is the navigation,
    // which leads to the question. The sheet's body shows the scheme and leaves out the number.
    start("location.href = 'sms:+441234'; return 1;");
    auto* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(heading(sheet), "This page wants to open another app");
    EXPECT_EQ(body(sheet), "sms:");
    // A stray Return answers Cancel.
    pressReturn(sheet);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownSheets().empty(); }));
    // Nothing is expected to happen here, so the queued work is run first. An open that was merely
    // late would otherwise arrive after the check and go unnoticed.
    ASSERT_TRUE(runQueuedWork());
    EXPECT_TRUE(openedWithDesktop.empty());

    start("location.href = 'sms:+441234'; return 1;");
    sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    adw_message_dialog_response(sheet, PageSheetsView::openResponse);
    ASSERT_TRUE(runMainLoopUntil([&] { return !openedWithDesktop.empty(); }));
    EXPECT_EQ(openedWithDesktop, std::vector<Url> { address });
}

TEST_F(PageSheetsTest, OnlyAClickAllowsADownloadOrTheCamera)
{
    // These questions are put to the sheets directly and not through a page, so each row tests
    // only how the sheet turns a key, a closing or a button into an answer.
    DownloadRequest download { "report.pdf", "127.0.0.1", std::nullopt, false, std::nullopt, true };
    CaptureRequest camera { SitePermissions::Kind::camera, "127.0.0.1", std::nullopt };
    struct Row {
        const char* name;
        std::function<Task<bool>(PageSheetsView&, Uuid)> ask;
        std::function<void(AdwMessageDialog*)> act;
        bool expected;
    } rows[] = {
        { "download, Return", [&](PageSheetsView& sheets, Uuid id) { return sheets.askToDownload(download, id); }, pressReturn, false },
        { "download, Escape", [&](PageSheetsView& sheets, Uuid id) { return sheets.askToDownload(download, id); },
            [](auto* sheet) { gtk_window_close(GTK_WINDOW(sheet)); }, false },
        { "download, the first button", [&](PageSheetsView& sheets, Uuid id) { return sheets.askToDownload(download, id); },
            [](auto* sheet) { adw_message_dialog_response(sheet, PageSheetsView::allowResponse); }, true },
        { "camera, Return",
            [&](PageSheetsView& sheets, Uuid id) -> Task<bool> {
                // No answer at all is turned into true, so that it fails the row. Only an explicit
                // refusal gives the expected false.
                auto answer = co_await sheets.askToCapture(camera, id);
                co_return answer.value_or(true);
            },
            pressReturn, false },
        { "camera, Escape",
            [&](PageSheetsView& sheets, Uuid id) -> Task<bool> {
                auto answer = co_await sheets.askToCapture(camera, id);
                co_return answer.value_or(true);
            },
            [](auto* sheet) { gtk_window_close(GTK_WINDOW(sheet)); }, false },
        { "open another app, Escape", [&](PageSheetsView& sheets, Uuid id) { return sheets.askToOpen(*Url::parse("sms:1"), id); },
            [](auto* sheet) { gtk_window_close(GTK_WINDOW(sheet)); }, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<bool> answer;
        auto id = window->id();
        // The coroutine writes into answer, a local of this turn of the loop. The wait below
        // therefore has to see the answer before the turn ends.
        spawn([&]() -> Task<void> {
            auto asking = row.ask(*sheets, id);
            answer = co_await std::move(asking);
        });
        auto* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        row.act(sheet);
        ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, row.expected);
    }
}

namespace {

// The longest time the main loop was held from the moment the engine asked
// for a page's dialog: the widest gap between two turns of a timer that asks
// for a turn every millisecond at high priority. What the engine does to
// receive the page's text before it asks (megabytes come over its own
// channel) is the engine's, and is not counted.
class MainLoopHold {
public:
    // The hook is set on the signal for the whole web view type, so no particular view has to be
    // passed in. It marks the moment of the question, and the timer measures the gaps from there.
    MainLoopHold()
    {
        signal_ = g_signal_lookup("script-dialog", WEBKIT_TYPE_WEB_VIEW);
        hook_ = g_signal_add_emission_hook(signal_, 0,
            +[](GSignalInvocationHint*, guint, const GValue*, gpointer data) {
                static_cast<MainLoopHold*>(data)->last_ = g_get_monotonic_time();
                // Returning TRUE keeps the hook installed for later emissions.
                return gboolean(TRUE);
            },
            this, nullptr);
        // High priority puts the timer ahead of ordinary drawing and idle work when several
        // sources are ready, so a late turn means that the loop was really held and not that the
        // timer had to queue.
        timer_ = g_timeout_add_full(G_PRIORITY_HIGH, 1,
            +[](gpointer data) {
                static_cast<MainLoopHold*>(data)->tick();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this, nullptr);
    }
    ~MainLoopHold()
    {
        // Both callbacks hold a bare pointer to this object, so they have to be removed before it
        // goes away.
        g_source_remove(timer_);
        g_signal_remove_emission_hook(signal_, hook_);
    }
    // A copy would not be registered with the hook or the timer, and its destructor would remove
    // the original's, so copying is ruled out.
    MainLoopHold(const MainLoopHold&) = delete;
    MainLoopHold& operator=(const MainLoopHold&) = delete;

    bool asked() const { return last_ != 0; }
    // The times are in microseconds and the division drops the rest: a gap of 100 900 counts as
    // 100 ms.
    std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longest_ / 1000); }

private:
    void tick()
    {
        // Zero means that no dialog has been asked for yet, so loading the page and starting the
        // script are left out of the measurement.
        if (!last_)
            return;
        auto now = g_get_monotonic_time();
        // A hold is recorded by the first tick after it. With ticks at 5 000, 6 000 and 48 000
        // microseconds the widest gap is 42 000, which longest() gives as 42 ms.
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    guint signal_ = 0;
    gulong hook_ = 0;
    guint timer_ = 0;
    gint64 last_ = 0;
    gint64 longest_ = 0;
};

} // namespace

// A page's alert that is megabytes long, or one long word, shows at once: the
// sheet shows it cut, and the main loop is free to draw meanwhile. The bound:
// 100 ms of main-loop time more than a short alert takes on the same machine,
// from the engine's question to the sheet's first frame. Each is shown up to
// three times and the least time counts, so that a machine busy with other
// work for a moment fails nothing, while a text laid out whole (seconds)
// fails every time.
TEST_F(PageSheetsTest, AHugeOrUnbrokenAlertShowsAtOnceCutToASheetsLength)
{
    // The texts are expressions, so the megabytes are built inside the page and the script sent to
    // it stays short. repeat() drops a fraction: 20 971 520 / 12 gives 1 747 626 copies of the
    // twelve characters.
    struct Row {
        const char* name;
        const char* text; // a script expression
        bool cut;
    } rows[] = {
        { "a short alert", "'Saved.'", false },
        { "10 KB of one word", "'x'.repeat(10 * 1024)", true },
        { "20 MB of words", "'lorem ipsum '.repeat(20 * 1024 * 1024 / 12)", true },
        { "20 MB of one word", "'y'.repeat(20 * 1024 * 1024)", true },
        { "20 000 lines", "'line\\n'.repeat(20000)", true },
    };
    auto show = [&](const Row& row) -> std::chrono::milliseconds {
        // A page of its own for each: every alert is a visit's first.
        pages->loadInTab(url(server.url("/page").c_str()), *entry, DownloadAsker::person());
        EXPECT_TRUE(waitForPage("/page"));
        settle();
        // The hold is declared outside the block because the meter ends with it. Answering the
        // sheet and closing it are then not measured.
        std::chrono::milliseconds hold;
        std::shared_ptr<ScriptOutcome> outcome;
        AdwMessageDialog* sheet = nullptr;
        {
            MainLoopHold meter;
            outcome = start(std::string("return String(alert(") + row.text + "));");
            sheet = waitForSheet();
            if (!sheet) {
                ADD_FAILURE() << "no sheet";
                // A minute is far above any likely bound, so a missing sheet cannot pass as a
                // quick one.
                return std::chrono::minutes(1);
            }
            // Drawn once, with its text laid out.
            bool painted = false;
            auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(sheet));
            // The swapped connection passes the address of painted as the first argument. The
            // handler is disconnected before the block ends, because the clock could otherwise
            // write to a variable that is gone.
            auto handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
            // The sheet may have drawn its frame before the handler was connected, and an idle
            // window draws no other. Asking for a redraw makes sure that a paint follows.
            gtk_widget_queue_draw(GTK_WIDGET(sheet));
            EXPECT_TRUE(runMainLoopUntil([&] { return painted; }));
            g_signal_handler_disconnect(clock, handler);
            EXPECT_TRUE(meter.asked());
            hold = meter.longest();
        }
        auto shown = body(sheet);
        // Break opportunities inside long words count as characters too, so the limit leaves room
        // for one per unbroken run. With a limit of 1000 and a run of 50, for example, 1020 would
        // be allowed.
        EXPECT_LE(graphemeCount(shown), SessionAlerts::pageDialogCharacters + SessionAlerts::pageDialogCharacters / SessionAlerts::pageDialogUnbrokenRun)
            << "the cut text and its break opportunities";
        // The ellipsis is checked both ways: a cut text has to end in one, and the short alert
        // must not.
        EXPECT_EQ(shown.ends_with("\u2026"), row.cut);
        adw_message_dialog_response(sheet, PageSheetsView::okResponse);
        EXPECT_EQ(finish(outcome), "undefined");
        EXPECT_TRUE(runMainLoopUntil([&] { return shownSheets().empty(); }));
        return hold;
    };
    auto shortHold = std::min({ show(rows[0]), show(rows[0]), show(rows[0]) });
    // The first row is the measure for the others, so it is left out here.
    for (const auto& row : std::span(rows).subspan(1)) {
        SCOPED_TRACE(row.name);
        auto bound = shortHold + std::chrono::milliseconds(100);
        auto hold = show(row);
        // A row is repeated only while it is at or over the bound. With a short alert at 12 ms the
        // bound is 112 ms: a first try of 150 followed by one of 90 keeps 90, skips the third try
        // and passes.
        for (int again = 0; again < 2 && hold >= bound; ++again)
            hold = std::min(hold, show(row));
        ASSERT_LT(hold, bound) << "the main loop was held " << hold.count() << " ms; a short alert holds it "
                               << shortHold.count() << " ms";
    }
}

TEST_F(PageSheetsTest, AQuestionForNoOpenWindowIsAnsweredAtOnceWithoutASheet)
{
    // Two different ways to have no window: no id at all, and an id for which windowFor finds
    // nothing.
    for (std::optional<Uuid> nowhere : { std::optional<Uuid>(), std::optional(Uuid::random()) }) {
        SCOPED_TRACE(nowhere ? "a window that is not open" : "no window");
        std::vector<std::string> answers;
        // Each question made before it is awaited: g++ 12 destroys an
        // argument built in a co_await's operand twice.
        auto asked = [&]() -> Task<void> {
            auto open = sheets->askToOpen(*Url::parse("sms:1"), nowhere);
            answers.push_back(co_await std::move(open) ? "yes" : "no");
            auto download = sheets->askToDownload(DownloadRequest {}, nowhere);
            answers.push_back(co_await std::move(download) ? "yes" : "no");
            auto capture = sheets->askToCapture({ SitePermissions::Kind::camera, "a.example", std::nullopt }, nowhere);
            // Asks whether there is an answer, not what it is. A refused camera would read
            // "answered" here, so "none" shows that the question was dropped and not taken as a
            // denial.
            answers.push_back(co_await std::move(capture) ? "answered" : "none");
            auto files = sheets->chooseFiles(FileChoice {}, nowhere);
            answers.push_back(co_await std::move(files) ? "files" : "none");
            auto signIn = sheets->signIn(SignInChallenge { "a.example", 443 }, nowhere);
            answers.push_back(co_await std::move(signIn) ? "credential" : "none");
            auto dialog = sheets->runPageDialog({ PageDialog::Kind::confirm, "?", std::nullopt, "" }, true, nowhere);
            auto answer = co_await std::move(dialog);
            answers.push_back(answer.first.isOK || answer.second ? "ok" : "cancel");
        };
        spawn(asked);
        // The main loop does not turn between spawn and this check, so all six answers have to be
        // there when spawn returns. An answer that needed even one turn would be missing from the
        // list.
        EXPECT_EQ(answers, (std::vector<std::string> { "no", "no", "none", "none", "none", "cancel" }));
        EXPECT_TRUE(shownSheets().empty());
        EXPECT_FALSE(shownChooser());
    }
}

TEST_F(PageSheetsTest, AFrameAsksInItsOwnSitesNameAndAFrameNoScriptAnnouncedInNone)
{
    // The second loopback address reaches the same server under another host, which gives the
    // frame a site of its own without a second server.
    ASSERT_TRUE(server.alsoListenOn("127.0.0.2"));
    // The frame runs what the top posts it and posts back what came of it.
    server.route("/inner", TestServer::Response { .body = page("<script>addEventListener('message', function (event) {"
        " Promise.resolve((0, eval)(event.data)).then(function (value) { parent.postMessage(String(value), '*'); }); });"
        "</script>") });
    // The allow attribute passes the camera on to a frame from another origin. Without it the
    // request would be refused by the page's policy and no sheet would come.
    server.route("/framed", TestServer::Response { .body = page(
        "<iframe src='" + server.url("/inner", "127.0.0.2") + "' allow='camera'></iframe>") });
    // This stored allow is the trap of the test: a request wrongly counted as the top page's would
    // be granted from it without a sheet.
    pages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "127.0.0.1");
    auto* engineView = session()->webView()->engineView();
    WebKitSettings* settings = webkit_web_view_get_settings(engineView);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // Kept as a single expression and not a list of statements, so it can be evaluated in the
    // frame and also placed after "return await" in the top page.
    const std::string askForCamera = "navigator.mediaDevices.getUserMedia({ video: true }).then(function (stream) {"
                                     " stream.getTracks().forEach(function (track) { track.stop(); }); return 'granted'; },"
                                     " function () { return 'refused'; })";
    auto inFrame = [](const std::string& code) {
        // The code is put inside a single-quoted JavaScript string, so quotes and backslashes get
        // a backslash: alert('a') becomes alert(\'a\'). Line breaks are not escaped, so the code
        // has to stay on one line.
        std::string quoted;
        for (char c : code)
            quoted += c == '\\' || c == '\'' ? std::string("\\") + c : std::string(1, c);
        return "return await new Promise(function (resolve) {"
               " addEventListener('message', function (event) { resolve(event.data); }, { once: true });"
               " frames[0].postMessage('" + quoted + "', '*'); });";
    };
    struct Row {
        const char* name;
        std::string script;
        std::string heading;
        std::string body;
        const char* response;
        const char* expected;
    };
    auto ask = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        auto outcome = start(row.script);
        auto* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(heading(sheet), row.heading);
        EXPECT_EQ(body(sheet), row.body);
        adw_message_dialog_response(sheet, row.response);
        EXPECT_EQ(finish(outcome), row.expected);
        ASSERT_TRUE(runMainLoopUntil([&] { return shownSheets().empty(); }));
    };

    pages->loadInTab(url(server.url("/framed").c_str()), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage("/framed"));
    ask({ "the frame's alert", inFrame("alert('From the frame.')"), "127.0.0.2", "From the frame.",
        PageSheetsView::okResponse, "undefined" });
    // The site's stored allow is not the frame's; its answer is not stored.
    ask({ "the frame's camera", inFrame(askForCamera), "Allow 127.0.0.2 to use your camera?",
        "127.0.0.2 (in a page from 127.0.0.1) wants to use your camera.", PageSheetsView::denyResponse, "refused" });

    // Without the page's wrapper no call is announced: whoever asks is named
    // by no host, and the site's answer neither decides nor changes.
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(engineView), frameAskWrapperScript());
    pages->loadInTab(url(server.url("/framed").c_str()), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage("/framed"));
    ask({ "an alert no script announced", "return String(alert('From somewhere.'));", "This page", "From somewhere.",
        PageSheetsView::okResponse, "undefined" });
    ask({ "a camera request no script announced", "return await " + askForCamera + ";",
        "Allow this page to use your camera?", "The page wants to use your camera.", PageSheetsView::denyResponse,
        "refused" });

    // The unannounced request was refused, yet the site's allow still stands. The frame's refusal
    // was not stored either, so its host has no decision at all and not a false one.
    EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.1"), true);
    EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.2"), std::nullopt);
}

namespace {

// Runs the question to its end and notes that it ended.
template <typename T>
void askAndNote(Task<T> question, bool& done)
{
    // The lambda is mutable because the captured question is moved from when awaited. The question
    // lives in the lambda and done is a reference, so both must last until the question has ended.
    // Callers wait for done before they leave its scope.
    spawn([question = std::move(question), &done]() mutable -> Task<void> {
        co_await std::move(question);
        done = true;
    });
}

} // namespace

namespace {

// A node of the accessibility tree as a screen reader reads it.
struct AccessibleNode {
    std::string name;
    std::string role;
    // Stays empty when a window is read only to be judged by its name and role.
    std::vector<AccessibleNode> children;
};

// Reads a window of this program as a screen reader does, over the session's
// accessibility bus, from a worker: the answers come from this thread's main
// loop, which runs meanwhile. Gives the first window (a child of the
// application, judged by its own name and role) that `wanted` takes, whole;
// a window just shown is announced a moment later. None when the bus or the
// window cannot be reached within a minute.
class AccessibilityReader {
public:
    std::optional<AccessibleNode> read(std::function<bool(const AccessibleNode&)> wanted)
    {
        // The flag is atomic because the main loop polls it while the worker runs. The result
        // needs no lock: it is read only after the join.
        std::atomic<bool> done = false;
        std::optional<AccessibleNode> windows;
        // The calls on the worker block, and it is the main thread that answers them. Made on the
        // main thread they would wait for a reply that the same thread could not give.
        std::thread worker([&] {
            windows = readOnWorker(wanted);
            done = true;
        });
        bool ended = runMainLoopUntil([&] { return done.load(); });
        worker.join();
        EXPECT_TRUE(ended);
        return windows;
    }

private:
    static constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
    GDBusConnection* bus_ = nullptr;

    GVariant* call(const char* name, const char* path, const char* interface, const char* method,
        GVariant* parameters = nullptr)
    {
        GError* error = nullptr;
        // An error is dropped and shows as a null reply, which callers treat as nothing found,
        // since a widget may vanish while the tree is being read. A reply that is not null belongs
        // to the caller.
        auto* reply = g_dbus_connection_call_sync(bus_, name, path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, &error);
        if (error)
            g_error_free(error);
        return reply;
    }

    std::vector<std::pair<std::string, std::string>> children(const std::string& name, const std::string& path)
    {
        std::vector<std::pair<std::string, std::string>> found;
        if (auto* reply = call(name.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetChildren")) {
            GVariantIter* iter = nullptr;
            const char* childName = nullptr;
            const char* childPath = nullptr;
            g_variant_get(reply, "(a(so))", &iter);
            // The two strings point into the reply and are not copies. They are copied into the
            // pair here, before the reply is released below.
            while (g_variant_iter_next(iter, "(&s&o)", &childName, &childPath))
                found.emplace_back(childName, childPath);
            g_variant_iter_free(iter);
            g_variant_unref(reply);
        }
        return found;
    }

    AccessibleNode node(const std::string& name, const std::string& path, int depth = 0, bool whole = true)
    {
        AccessibleNode read;
        // A call that fails leaves the name or the role empty, and the node is still returned.
        if (auto* reply = call(name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"))) {
            GVariant* value = nullptr;
            // The property comes wrapped in a variant. Unwrapping it gives a reference of its own,
            // so both the value and the reply are released.
            g_variant_get(reply, "(v)", &value);
            read.name = g_variant_get_string(value, nullptr);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (auto* reply = call(name.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetRoleName")) {
            const char* role = nullptr;
            g_variant_get(reply, "(&s)", &role);
            read.role = role;
            g_variant_unref(reply);
        }
        // The depth limit ends the walk even if the tree leads back into itself: a window is at
        // depth 0, and nodes at depth 40 are read without their children.
        if (whole && depth < 40) {
            for (const auto& [childName, childPath] : children(name, path))
                read.children.push_back(node(childName, childPath, depth + 1));
        }
        return read;
    }

    std::optional<AccessibleNode> readOnWorker(const std::function<bool(const AccessibleNode&)>& wanted)
    {
        GError* error = nullptr;
        auto* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!session) {
            g_error_free(error);
            return std::nullopt;
        }
        // The accessibility bus is separate from the session bus, which only tells its address.
        auto* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
            "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
        g_object_unref(session);
        if (!reply)
            return std::nullopt;
        const char* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        // The worker's own context delivers the bus's signals, which tell
        // that the tree may have changed.
        auto* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        // The address still points into the reply, so the reply is released only after the
        // connection has been tried.
        bus_ = g_dbus_connection_new_for_address_sync(address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_variant_unref(reply);
        if (!bus_) {
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            return std::nullopt;
        }
        bool stirred = false;
        // With no filter given, any signal on the bus that reaches this connection sets the flag.
        // That is enough, since the flag only says that another look is worthwhile.
        auto subscription = g_dbus_connection_signal_subscribe(bus_, nullptr, nullptr, nullptr, nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
                *static_cast<bool*>(data) = true;
            },
            &stirred, nullptr);
        // The loop below blocks in its context while the bus is quiet, so the time limit has to be
        // a source in that same context to wake it.
        auto* limit = g_timeout_source_new_seconds(60);
        g_source_set_callback(limit, +[](gpointer data) { *static_cast<bool*>(data) = true; return G_SOURCE_REMOVE; },
            &stirred, nullptr);
        g_source_attach(limit, context);
        std::optional<AccessibleNode> windows;
        // The registry lists the applications; this one is the connection of
        // this process. It registers as its first window shows.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!windows && std::chrono::steady_clock::now() < deadline) {
            for (const auto& [name, path] : children("org.a11y.atspi.Registry", rootPath)) {
                auto* pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()));
                // Stays zero when the call fails, for instance because the application has just
                // left the bus. Zero never equals this process's id, so that entry is passed over.
                guint32 process = 0;
                if (pid) {
                    g_variant_get(pid, "(u)", &process);
                    g_variant_unref(pid);
                }
                if (process != guint32(getpid()))
                    continue;
                for (const auto& [windowName, windowPath] : children(name, path)) {
                    // Each window is first read without its children, and only the one that is
                    // wanted is read whole, because reading a whole tree costs several calls for
                    // each node.
                    if (!windows && wanted(node(windowName, windowPath, 0, false)))
                        windows = node(windowName, windowPath);
                }
            }
            // Look again once the bus says something happened (the program
            // registering, a window added), or at the minute's end.
            while (!windows && !stirred)
                g_main_context_iteration(context, TRUE);
            // Signals that arrive during a look wait in the context until it is next iterated.
            // Clearing the flag here, before the next look, therefore loses none of them.
            stirred = false;
        }
        // The timer and the subscription both hold the address of stirred, a local, so they are
        // removed before the function returns.
        g_source_destroy(limit);
        g_source_unref(limit);
        g_dbus_connection_signal_unsubscribe(bus_, subscription);
        g_object_unref(bus_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return windows;
    }
};

void collectNodes(const AccessibleNode& node, std::vector<const AccessibleNode*>& into)
{
    // Puts each node before its children. The pointers lead into the tree that was passed in, so
    // that tree has to outlive the list and stay unchanged.
    into.push_back(&node);
    for (const auto& child : node.children)
        collectNodes(child, into);
}

std::string describe(const AccessibleNode& node, int depth = 0)
{
    // One line for each node, indented by two spaces a level, for use in failure messages.
    std::string text = std::string(size_t(depth) * 2, ' ') + node.role + " \"" + node.name + "\"\n";
    for (const auto& child : node.children)
        text += describe(child, depth + 1);
    return text;
}

} // namespace

// Read by a screen reader, a page's dialog says what it is, and each of its
// parts is named by what it shows: no part is read out by a widget's class,
// and no button's title twice. (One sheet per test program: a window shown
// after another has closed is not announced on the accessibility bus.)
TEST_F(PageSheetsTest, AScreenReaderReadsAPagesDialogByWhatItShows)
{
    bool done = false;
    // The true asks for the stop box as well, so that the check box is among the parts that are
    // read.
    askAndNote(sheets->runPageDialog({ PageDialog::Kind::confirm, "Leave?", std::nullopt, "127.0.0.1" }, true, window->id()), done);
    auto* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    settle();
    auto found = AccessibilityReader().read(
        [&](const AccessibleNode& node) { return node.role == "dialog" && node.name == heading(sheet); });
    ASSERT_TRUE(found) << "the sheet is read as a dialog named by its heading";
    const auto& tree = *found;
    std::vector<const AccessibleNode*> nodes;
    collectNodes(tree, nodes);
    std::vector<std::string> buttons, checkBoxes, texts;
    for (const auto* node : nodes) {
        // A name that is also a registered type, such as GtkButton, shows that the widget had no
        // name of its own and its class was given instead.
        EXPECT_FALSE(!node->name.empty() && g_type_from_name(node->name.c_str()))
            << "a " << node->role << " is read by its class: " << node->name << "\n" << describe(tree);
        // Finds a text repeated around one space. "OK OK" has five characters, so half is 2: a
        // space stands at 2, and both sides read "OK". An empty name has an even length and is
        // passed over before it is indexed.
        auto half = node->name.size() / 2;
        EXPECT_FALSE(node->name.size() % 2 == 1 && node->name[half] == ' '
            && node->name.substr(0, half) == node->name.substr(half + 1))
            << "a name is read twice: " << node->name << "\n" << describe(tree);
        if (node->role == "button")
            buttons.push_back(node->name);
        if (node->role == "checkbox")
            checkBoxes.push_back(node->name);
        if (node->role == "label")
            texts.push_back(node->name);
    }
    // The comparison also fixes the order in which the buttons are read: OK before Cancel.
    EXPECT_EQ(buttons, (std::vector<std::string> { "OK", "Cancel" })) << describe(tree);
    EXPECT_EQ(checkBoxes, std::vector<std::string> { SessionAlerts::stopDialogsTitle }) << describe(tree);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Leave?"), texts.end()) << describe(tree);
    gtk_window_close(GTK_WINDOW(sheet));
    // The running question still refers to done, so the test waits for it to end before leaving.
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
}

// Pictures of every sheet for people to look at (build/screenshots/sheet-*.png);
// scripts/screenshots runs it with the other pictures.
TEST_F(PageSheetsTest, DISABLED_SavesEverySheet)
{
    auto id = window->id();
    struct Row {
        const char* name;
        // Each row starts its question and returns at once. The loop below takes the picture while
        // the question is open, and done is set only after the sheet has been closed.
        std::function<void(bool& done)> ask;
    } rows[] = {
        { "alert", [&](bool& done) { askAndNote(sheets->runPageDialog({ PageDialog::Kind::alert, "Your changes were saved.", std::nullopt, "127.0.0.1" }, false, id), done); } },
        { "confirm", [&](bool& done) { askAndNote(sheets->runPageDialog({ PageDialog::Kind::confirm, "Leave this page without saving?", std::nullopt, "shop.example" }, true, id), done); } },
        { "prompt", [&](bool& done) { askAndNote(sheets->runPageDialog({ PageDialog::Kind::prompt, "What should we call you?", "Guest", "" }, true, id), done); } },
        { "sign-in", [&](bool& done) { askAndNote(sheets->signIn({ "intranet.example", 8080, "Staff only", false, 0, false }, id), done); } },
        { "camera", [&](bool& done) { askAndNote(sheets->askToCapture({ SitePermissions::Kind::cameraAndMicrophone, "meet.example", "blog.example" }, id), done); } },
        { "download", [&](bool& done) { askAndNote(sheets->askToDownload({ "quarterly-report-2026.pdf", "shop.example", "files.example", false, std::nullopt, true }, id), done); } },
        { "open-app", [&](bool& done) { askAndNote(sheets->askToOpen(*Url::parse("zoommtg://meet.example/join"), id), done); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool done = false;
        row.ask(done);
        auto* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        // Lets the sheet come to rest before its picture is taken.
        settle();
        EXPECT_TRUE(savePicture(GTK_WIDGET(sheet), screenshotFolder() / (std::string("sheet-") + row.name + ".png")));
        gtk_window_close(GTK_WINDOW(sheet));
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    }
}
