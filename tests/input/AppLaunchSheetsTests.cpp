// The real program under the test display, answered with the keyboard as a
// person answers it: a page's file input opens the desktop's chooser over
// the window (GTK's own dialog where no portal runs), a typed path and Return
// post the file's content with the page's form, and a cancelled chooser posts
// none; the sign-in sheet and a page's prompt send what was typed into them.
#include "AppLaunchFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchSheetTest : public AppLaunchTest {
protected:
    TestServer site;
    TemporaryDirectory files;
    // The browser window's X id, as the last question found it.
    std::string browserWindow;

    AppLaunchSheetTest() { needsRealInput = true; }

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        site.route("/ready", TestServer::Response { .body = "" });
        site.route("/upload", TestServer::Response { .body = "<!DOCTYPE html><p>Thanks</p>" });
    }

    // A profile whose one window shows the page at the path.
    void showPage(const std::string& path)
    {
        Uuid space, shown;
        seedStore([&](BrowserStore& store) {
            space = store.spaces()[0]->id();
            shown = store.openNewTab(*Url::parse(site.url(path)), space)->id();
        });
        seedWindowRecord(space, shown);
    }

    // A page whose whole surface is a file input with the attributes: the
    // choice is posted as a multipart form as soon as the input changes, or
    // its chooser is cancelled, and the page says when it has loaded.
    void showForm(const std::string& attributes)
    {
        site.route("/form", TestServer::Response { .body = "<!DOCTYPE html><html><body style='margin:0'>"
            "<form id='form' method='post' action='/upload' enctype='multipart/form-data'>"
            "<input id='file' name='upload' type='file' " + attributes + " style='position:fixed;inset:0;width:100%;height:100%'>"
            "</form><script>"
            "var input = document.getElementById('file');"
            "input.addEventListener('change', function () { document.getElementById('form').submit(); });"
            "input.addEventListener('cancel', function () { document.getElementById('form').submit(); });"
            "addEventListener('load', function () { fetch('/ready'); });"
            "</script></body></html>" });
        showPage("/form");
    }

    // Waits for the program's window, and clicks its page once the page
    // says it has loaded when told to; gives the heading of the modal
    // window that then lies over it, once that window has the keyboard.
    std::string waitForQuestion(Child& program, std::optional<size_t> clickAfterReady)
    {
        EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["onScreen"] == true; }))
            << windows().dump();
        browserWindow = focusedWindow();
        if (clickAfterReady) {
            EXPECT_TRUE(runMainLoopUntil([&] { return site.requestsTo("/ready").size() > *clickAfterReady; }, 60s));
            focusProgram(program.pid);
            browserWindow = focusedWindow();
            // The right part of the window is the page, wherever the sidebar is.
            EXPECT_TRUE(pointProgramAt(program.pid, 700, 300, { "click", "1" }));
        }
        std::string heading;
        EXPECT_TRUE(waitForWindows([&](auto& windows) {
            if (windows.size() != 1 || windows[0]["dialogs"].size() != 1)
                return false;
            heading = windows[0]["dialogs"][0]["heading"];
            return windows[0]["dialogs"][0]["modal"] == true;
        })) << "a question lies over the window: " << windows().dump();
        // It takes the keys from the browser window as it opens; typing
        // starts once it has them.
        EXPECT_TRUE(runMainLoopUntilSeen([&] { return focusedWindow() != browserWindow; }, 60s))
            << "the question has the keyboard";
        return heading;
    }

    // The window that has the keyboard, by its X id.
    static std::string focusedWindow()
    {
        const char* argv[] = { "timeout", "60", "xdotool", "getwindowfocus", nullptr };
        char* out = nullptr;
        std::string id;
        if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr, nullptr,
                nullptr)
            && out)
            id = std::string(g_strchomp(out));
        g_free(out);
        return id;
    }

    // The part of the posted form that carries the input's file: its
    // headers and content.
    std::optional<std::string> postedFilePart(size_t postsBefore = 0)
    {
        if (!runMainLoopUntil([&] { return site.requestsTo("/upload").size() > postsBefore; }, 60s))
            return std::nullopt;
        auto request = site.requestsTo("/upload")[postsBefore];
        EXPECT_EQ(request.method, "POST");
        auto type = request.header("Content-Type").value_or("");
        auto boundary = type.substr(type.find("boundary=") + 9);
        auto& body = request.body;
        auto start = body.find("name=\"upload\"");
        if (start == std::string::npos)
            return std::nullopt;
        auto end = body.find("--" + boundary, start);
        return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
};

} // namespace

TEST_F(AppLaunchSheetTest, AFileTypedIntoTheChooserIsPostedWithThePagesForm)
{
    struct Row {
        const char* name;
        const char* attributes;
        const char* title;
    } rows[] = {
        { "one file of the accepted types", "accept='text/plain'", "Choose a File" },
        { "several files allowed", "multiple", "Choose Files" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = files.path() / (std::string(row.name).substr(0, 3) + " notes.txt");
        std::ofstream(path) << "Written by a person: " << row.name;
        showForm(row.attributes);
        // Each row is a launch of its own, watched through a report of its own.
        std::filesystem::remove(report);
        auto readyBefore = site.requestsTo("/ready").size();
        auto postsBefore = site.requestsTo("/upload").size();
        auto& program = launch();
        EXPECT_EQ(waitForQuestion(program, readyBefore), row.title);
        ASSERT_TRUE(xdotool({ "type", "--delay", "20", path.string() }));
        ASSERT_TRUE(xdotool({ "key", "Return" }));
        auto part = postedFilePart(postsBefore);
        ASSERT_TRUE(part) << "the form was posted with its file";
        EXPECT_NE(part->find("filename=\"" + path.filename().string() + "\""), std::string::npos) << *part;
        EXPECT_NE(part->find("Written by a person: " + std::string(row.name)), std::string::npos) << *part;
        EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["dialogs"].empty(); }))
            << "the chooser has gone";
        kill(-program.pid, SIGTERM);
        ASSERT_TRUE(waitForExit(program));
    }
}

TEST_F(AppLaunchSheetTest, ACancelledChooserLeavesTheInputEmpty)
{
    showForm("");
    auto& program = launch();
    EXPECT_EQ(waitForQuestion(program, 0), "Choose a File");
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    auto part = postedFilePart();
    ASSERT_TRUE(part) << "the page posted its form when the chooser was cancelled";
    EXPECT_NE(part->find("filename=\"\""), std::string::npos) << *part;
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["dialogs"].empty(); }))
        << "the chooser has gone";
}

TEST_F(AppLaunchSheetTest, TheSignInSheetSendsTheNameAndPasswordTypedIntoIt)
{
    // "ada:secret"
    const std::string expected = "Basic YWRhOnNlY3JldA==";
    site.route("/private", [&](const TestServer::Request& request) {
        if (request.header("Authorization") == expected)
            return TestServer::Response { .body = "<!DOCTYPE html><p>Welcome</p>" };
        return TestServer::Response { .status = 401, .body = "<!DOCTYPE html><p>Who are you?</p>",
            .headers = { { "WWW-Authenticate", "Basic realm=\"Staff\"" } } };
    });
    showPage("/private");
    auto& program = launch();
    EXPECT_EQ(waitForQuestion(program, std::nullopt), "Sign in to 127.0.0.1:" + std::to_string(site.port()));
    // The name field has the keys; Tab goes on to the password, Return signs in.
    ASSERT_TRUE(xdotool({ "type", "--delay", "20", "ada" }));
    ASSERT_TRUE(xdotool({ "key", "Tab" }));
    ASSERT_TRUE(xdotool({ "type", "--delay", "20", "secret" }));
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto requests = site.requestsTo("/private");
        return !requests.empty() && requests.back().header("Authorization") == expected;
    }, 60s)) << "the typed name and password reached the site";
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["dialogs"].empty(); }))
        << "the sheet has gone";
}

TEST_F(AppLaunchSheetTest, APromptSendsTheTextTypedIntoItToThePage)
{
    site.route("/ask", TestServer::Response { .body = "<!DOCTYPE html><script>"
        "addEventListener('load', function () { fetch('/answer?' + encodeURIComponent(prompt('Your name?', ''))); });"
        "</script>" });
    site.route("/answer", TestServer::Response { .body = "" });
    showPage("/ask");
    auto& program = launch();
    EXPECT_EQ(waitForQuestion(program, std::nullopt), "127.0.0.1");
    ASSERT_TRUE(xdotool({ "type", "--delay", "20", "Ada" }));
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !site.requestsTo("/answer").empty(); }, 60s));
    EXPECT_EQ(site.requestsTo("/answer").front().query, "Ada");
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["dialogs"].empty(); }))
        << "the sheet has gone";
}

TEST_F(AppLaunchSheetTest, ReturnOnAPagesSecondDialogPressesItsDefaultButton)
{
    // The second dialog of the visit offers the stop box; the third shows
    // only if Return left the box alone, and answers "true" only if shown.
    site.route("/ask", TestServer::Response { .body = "<!DOCTYPE html><script>"
        "addEventListener('load', function () {"
        "  alert('First.');"
        "  var second = confirm('Second?');"
        "  fetch('/answer?' + second + ',' + confirm('Third?'));"
        "});</script>" });
    site.route("/answer", TestServer::Response { .body = "" });
    showPage("/ask");
    auto& program = launch();
    EXPECT_EQ(waitForQuestion(program, std::nullopt), "127.0.0.1");
    std::vector<std::string> answered { browserWindow };
    for (int dialog = 1; dialog <= 3; ++dialog) {
        SCOPED_TRACE(dialog);
        // Each dialog is a window of its own, and has the keys once it is up.
        std::string focused;
        ASSERT_TRUE(runMainLoopUntilSeen([&] {
            focused = focusedWindow();
            return !focused.empty() && std::find(answered.begin(), answered.end(), focused) == answered.end()
                && !windows().empty() && windows()[0]["dialogs"].size() == 1;
        }, 60s)) << "dialog " << dialog << " has the keyboard";
        answered.push_back(focused);
        ASSERT_TRUE(xdotool({ "key", "Return" }));
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !site.requestsTo("/answer").empty(); }, 60s));
    EXPECT_EQ(site.requestsTo("/answer").front().query, "true,true")
        << "Return answered OK on the second dialog and left its stop box unticked";
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["dialogs"].empty(); }))
        << "the dialogs have gone";
}
