/*
 * Drives real web views from a test and turns their callbacks into something the test can wait
 * for. A load or script is started, the main loop runs, and the delegate's callbacks append to
 * lists that the waiting code counts or reads. Web views made here share one delegate, so its
 * steps mix the reports of them all. Teardown lets go of the web views and their windows and then
 * waits for the engine views to be freed, which is why each view must pass through adopt().
 */
#include "engine/WebViewFixture.h"

#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <map>

namespace tavro::testing {

using namespace std::chrono_literals;

namespace {

using ScriptResult = WebViewTest::ScriptOutcome;

// Takes ownership of the heap-allocated shared pointer that start() passed as data. That share
// keeps the outcome alive even when the test stopped waiting and dropped its own.
void scriptFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* outcome = static_cast<std::shared_ptr<ScriptResult>*>(data);
    GError* error = nullptr;
    // A script that throws gives no value but an error. The outcome is then done with its value
    // left empty, which is how a test tells an exception from a result.
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        // The conversion follows JavaScript: a script that returns 1 gives "1", and one that
        // returns nothing gives "undefined", not an empty optional.
        char* text = jsc_value_to_string(value);
        (*outcome)->value = text ? text : "";
        g_free(text);
        g_object_unref(value);
    } else if (error) {
        g_error_free(error);
    }
    (*outcome)->done = true;
    delete outcome;
}

} // namespace

// RecordingDelegate

void RecordingDelegate::record(std::string kind, const NavigationRef& navigation, std::optional<LoadError> error)
{
    steps.push_back({ std::move(kind), navigation, std::move(error) });
}

std::string RecordingDelegate::summary() const
{
    std::map<const Navigation*, int> numbers;
    std::string text;
    for (const auto& step : steps) {
        // The size is taken before the insertion, so the first navigation gets 0 and the next new
        // one 1. A navigation already in the map keeps its number: started A, started B, committed
        // A reads "started 0, started 1, committed 0".
        auto [found, added] = numbers.emplace(step.navigation.get(), static_cast<int>(numbers.size()));
        if (!text.empty())
            text += ", ";
        text += step.kind + " " + std::to_string(found->second);
        if (step.error)
            text += " " + std::to_string(step.error->code);
    }
    return text;
}

bool RecordingDelegate::has(const std::string& kind) const
{
    return count(kind) > 0;
}

size_t RecordingDelegate::count(const std::string& kind) const
{
    // Kinds are compared whole, so counting "failed" leaves out "failedProvisional".
    return std::count_if(steps.begin(), steps.end(), [&](const Step& step) { return step.kind == kind; });
}

// Searches from the newest step back and gives null when there is none. The pointer leads into the
// steps vector, so it must not be kept while the main loop runs: the next recorded step may move
// the elements.
const RecordingDelegate::Step* RecordingDelegate::last(const std::string& kind) const
{
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->kind == kind)
            return &*step;
    }
    return nullptr;
}

void RecordingDelegate::decidePolicyForNavigationAction(TavroWebView&, const NavigationAction& action,
    PolicyDecision decision)
{
    actions.push_back(action);
    // A test that holds the decision moves it away; one left here goes ahead.
    if (onAction)
        onAction(action, decision);
    // The callback received the decision by reference and may have answered it already; only an
    // unanswered one gets the default.
    if (!decision.isAnswered())
        decision.use();
}

void RecordingDelegate::decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse& response,
    PolicyDecision decision)
{
    responses.push_back(response);
    if (onResponse)
        onResponse(response, decision);
    if (!decision.isAnswered())
        decision.use();
}

void RecordingDelegate::didBecomeDownload(TavroWebView&, WebKitDownload* download)
{
    downloads.push_back(download);
    // The tests only need to see it arrive; nothing is saved.
    webkit_download_cancel(download);
}

void RecordingDelegate::didReceiveSignInRequest(TavroWebView&, const SignInRequest& request,
    std::function<void(std::optional<Credential>)> answer)
{
    signIns.push_back(request);
    // Only the chosen branch runs, so the answer is moved or called, not both. Without a callback
    // the request is answered with no credential, so the load is not left hanging.
    onSignIn ? onSignIn(request, std::move(answer)) : answer(std::nullopt);
}

void RecordingDelegate::didStartProvisionalNavigation(TavroWebView&, const NavigationRef& navigation)
{
    record("started", navigation);
}

void RecordingDelegate::didReceiveServerRedirect(TavroWebView&, const NavigationRef& navigation)
{
    record("redirected", navigation);
}

void RecordingDelegate::didCommitNavigation(TavroWebView&, const NavigationRef& navigation)
{
    record("committed", navigation);
}

void RecordingDelegate::didFinishNavigation(TavroWebView&, const NavigationRef& navigation)
{
    // loadAndWait() counts this kind and the two failure kinds by their exact text, so the words
    // must stay the same in both places.
    record("finished", navigation);
}

void RecordingDelegate::didFailProvisionalNavigation(TavroWebView&, const NavigationRef& navigation,
    const LoadError& error)
{
    record("failedProvisional", navigation, error);
}

void RecordingDelegate::didFailNavigation(TavroWebView&, const NavigationRef& navigation, const LoadError& error)
{
    record("failed", navigation, error);
}

std::shared_ptr<TavroWebView> RecordingDelegate::createWebView(TavroWebView& opener,
    const WebViewConfiguration& configuration, const NavigationAction& action)
{
    windowActions.push_back(action);
    // Without a callback no web view is made. A test that makes one should pass it to adopt(), or
    // teardown will not check that it is freed.
    return onCreate ? onCreate(opener, configuration) : nullptr;
}

void RecordingDelegate::runJavaScriptConfirm(TavroWebView&, const std::string& message, const FrameInfo&,
    std::function<void(bool)> answer)
{
    onConfirm ? onConfirm(message, std::move(answer)) : answer(false);
}

void RecordingDelegate::runJavaScriptTextInput(TavroWebView&, const std::string& prompt,
    const std::optional<std::string>&, const FrameInfo&, std::function<void(std::optional<std::string>)> answer)
{
    onPrompt ? onPrompt(prompt, std::move(answer)) : answer(std::nullopt);
}

// WebViewTest

void WebViewTest::SetUp()
{
    // Skipping leaves out the test body but TearDown() still runs, so it has to work with empty
    // lists.
    if (!initialiseGtkOnce())
        GTEST_SKIP() << "No display for web views";
    ASSERT_TRUE(server.isListening());
}

void WebViewTest::TearDown()
{
    // The delegate is taken away first, so that nothing a web view reports while it is being
    // closed reaches the recorder.
    for (auto& webView : webViews)
        webView->setDelegate(nullptr);
    webViews.clear();
    // GTK holds its own reference to a toplevel window, so dropping the pointer would not be
    // enough: destroying it releases the window and the engine view inside.
    for (GtkWidget* window : windows_)
        gtk_window_destroy(GTK_WINDOW(window));
    windows_.clear();
    // The last references may be dropped only from the main loop, so it has to run before the
    // slots are judged. With no web views the condition holds at once.
    bool allFreed = runMainLoopUntil([&] {
        return std::all_of(engineViews_.begin(), engineViews_.end(), [](gpointer view) { return view == nullptr; });
    });
    EXPECT_TRUE(allFreed) << "A web view outlived its test";
    for (auto& slot : engineViews_) {
        // A view that is still alive would write null into its slot when it finally goes, after
        // the list is gone, so the link is cut here.
        if (slot)
            g_object_remove_weak_pointer(G_OBJECT(slot), &slot);
    }
}

std::shared_ptr<TavroWebView> WebViewTest::makeWebView(ScheduleFunction schedule)
{
    auto webView = TavroWebView::make(makeWebViewConfiguration(true, {}, true), std::move(schedule));
    webView->setDelegate(&delegate);
    adopt(webView, true);
    return webView;
}

void WebViewTest::adopt(const std::shared_ptr<TavroWebView>& webView, bool showInWindow)
{
    webViews.push_back(webView);
    // GObject keeps the address of the slot and clears it when the view goes. A list never moves
    // its elements; a vector would when it grows.
    gpointer& slot = engineViews_.emplace_back(webView->engineView());
    g_object_add_weak_pointer(G_OBJECT(webView->engineView()), &slot);
    if (!showInWindow)
        return;
    // Painting needs a window: the first-paint script waits for paints.
    GtkWidget* window = gtk_window_new();
    // A title of its own, so that the input tool can find the window.
    static int windowNumber = 0;
    // The number keeps rising across the tests of one process, so no two windows share a title.
    gtk_window_set_title(GTK_WINDOW(window), ("tavro-engine-test-" + std::to_string(++windowNumber)).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_window_set_child(GTK_WINDOW(window), webView->widget());
    gtk_window_present(GTK_WINDOW(window));
    windows_.push_back(window);
}

bool WebViewTest::loadAndWait(TavroWebView& webView, const std::string& path)
{
    // Ends are counted against the totals from before the load, so earlier loads do not satisfy
    // the wait: with 2 finished before, it takes a third. The totals cover each web view that uses
    // this delegate, so no other one should be loading meanwhile.
    size_t finishedBefore = delegate.count("finished");
    size_t failedBefore = delegate.count("failedProvisional") + delegate.count("failed");
    auto url = Url::parse(server.url(path));
    if (!url)
        return false;
    webView.loadRequest(URLRequest { .url = *url });
    bool ended = waitFor([&] {
        return delegate.count("finished") > finishedBefore
            || delegate.count("failedProvisional") + delegate.count("failed") > failedBefore;
    });
    // The wait also ends on a failure, so the finish is checked once more.
    return ended && delegate.count("finished") > finishedBefore;
}

bool WebViewTest::waitFor(const std::function<bool()>& done)
{
    return runMainLoopUntil(done, 60s);
}

std::shared_ptr<const WebViewTest::ScriptOutcome> WebViewTest::start(TavroWebView& webView, const std::string& body,
    const char* world)
{
    auto outcome = std::make_shared<ScriptResult>();
    // The length -1 means the body ends at its null character, and a null world is the page's own.
    // The new shared pointer is freed in scriptFinished().
    webkit_web_view_call_async_javascript_function(webView.engineView(), body.c_str(), -1, nullptr, world, nullptr,
        nullptr, scriptFinished, new std::shared_ptr<ScriptResult>(outcome));
    return outcome;
}

std::optional<std::string> WebViewTest::run(TavroWebView& webView, const std::string& body, const char* world)
{
    auto outcome = start(webView, body, world);
    // The result of the wait is not looked at: a script that timed out gives no value, just as one
    // that threw.
    waitFor([&] { return outcome->done; });
    return outcome->value;
}

void WebViewTest::settle(TavroWebView& webView)
{
    EXPECT_TRUE(waitFor([&] { return !webView.isLoading(); }));
    // Only the round trip matters here, so the result is dropped.
    run(webView, "return 1;");
}

std::string WebViewTest::page(const std::string& body, const std::string& head)
{
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

bool WebViewTest::xdotool(const std::vector<std::string>& arguments, std::string* output)
{
    // "--sync" waits for as long as it takes: a minute is the bound.
    std::vector<std::string> program = { "timeout", "60", "xdotool" };
    // Holds bare pointers into the strings of program and copies, so neither vector may change
    // before the call returns.
    std::vector<char*> argv;
    for (auto& word : program)
        argv.push_back(word.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* standardOutput = nullptr;
    int status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &standardOutput,
        nullptr, &status, nullptr);
    if (output && standardOutput)
        *output = standardOutput;
    g_free(standardOutput);
    // The status means something only if the program started. An exit code other than 0 counts as
    // failure, and that includes the one timeout gives when the minute is over.
    return ran && g_spawn_check_wait_status(status, nullptr);
}

std::optional<std::string> WebViewTest::windowID(TavroWebView& webView)
{
    GtkRoot* root = gtk_widget_get_root(webView.widget());
    // A web view adopted without a window has no root to search for.
    if (!root || !GTK_IS_WINDOW(root))
        return std::nullopt;
    std::string title = gtk_window_get_title(GTK_WINDOW(root));
    std::string output;
    // The name is a regular expression, so it is anchored: without the end mark, the title ending
    // in 1 would also match those ending in 10 or 12.
    if (!xdotool({ "search", "--sync", "--onlyvisible", "--name", "^" + title + "$" }, &output))
        return std::nullopt;
    auto end = output.find('\n');
    return output.substr(0, end);
}

bool WebViewTest::clickInWindow(TavroWebView& webView, int x, int y)
{
    auto window = windowID(webView);
    // The coordinates count from the window's top left corner. The move is synchronous, so the
    // pointer has arrived before button 1 is clicked.
    return window
        && xdotool({ "mousemove", "--sync", "--window", *window, std::to_string(x), std::to_string(y), "click", "1" });
}

} // namespace tavro::testing
