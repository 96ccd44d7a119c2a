// Page sessions of a browser store whose page sessions read a clock the test
// drives and reach named hosts through a proxy, with the live pages' questions to
// the person (dialogs, camera, sign-in, other apps) answered and recorded by
// the test, and the new tabs it opens recorded.
#pragma once

#include "engine/PageSessionFixture.h"
#include "host/PageDoubles.h"
#include "site/SitePermissionStore.h"
#include "support/TestProxy.h"

#include <webkit/webkit.h>

namespace tavro::testing {

class PolicyTest : public PageSessionTest {
protected:
    void SetUp() override
    {
        PageSessionTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(proxy.isListening());
        auto environment = pagesEnvironment();
        environment.continuousClock = [this] { return clockNow; };
        environment.networkSession = proxy.networkSession();
        makeStore(storeEnvironment(), environment);
        pageWindows->store = store;
        pages->setWindows(pageWindows);
        pages->setSheets(sheets);
        sheets->answerDialog = [this](PageDialog dialog, bool offerStop,
                                   std::optional<Uuid>) -> Task<std::pair<PageDialogResult, bool>> {
            dialogs.push_back({ dialog, offerStop });
            co_return answerDialog ? answerDialog(dialog, offerStop) : std::pair(PageDialogResult::ok(), false);
        };
        sheets->answerCapture = [this](CaptureRequest request, std::optional<Uuid>) -> Task<std::optional<bool>> {
            captureQuestions.push_back(request);
            co_return captureAnswer;
        };
        sheets->answerSignIn = [this](SignInChallenge challenge, std::optional<Uuid>) -> Task<std::optional<Credential>> {
            signIns.push_back(challenge);
            co_return Credential { "person", "wrong" };
        };
        sheets->answerOpen = [this](Url address, std::optional<Uuid>) -> Task<bool> {
            openQuestions.push_back(address);
            co_return openAnswer;
        };
        sheets->onOpenURL = [this](const Url& address) { openedElsewhere.push_back(address); };
        pageWindows->onOpenInForeground = [this](const std::shared_ptr<SidebarEntry>& opened, const std::shared_ptr<SidebarEntry>&) {
            foregroundTabs.push_back(opened);
        };
    }

    void advance(Duration by) { clockNow += by; }

    // Another site on the loopback server: "localhost" is not "127.0.0.1".
    std::string elsewhere(const std::string& path) const
    {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }

    // A new tab shown in the window, with the person's load of `address`
    // arrived.
    std::shared_ptr<PageSession> openPage(const std::string& address)
    {
        entry = newTab();
        auto session = show(entry);
        pages->loadInTab(*Url::parse(address), *entry, DownloadAsker::person());
        host(session);
        EXPECT_TRUE(waitForPage(*session, *Url::parse(address)));
        return session;
    }

    // Runs a script of the page's own and waits until it has run.
    void runScript(const PageSession& session, const std::string& script)
    {
        bool done = false;
        webkit_web_view_evaluate_javascript(session.webView()->engineView(), script.c_str(), -1, nullptr, nullptr,
            nullptr, [](GObject* view, GAsyncResult* result, gpointer done) {
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                    g_object_unref(value);
                *static_cast<bool*>(done) = true;
            }, &done);
        EXPECT_TRUE(waitFor([&] { return done; }));
    }

    // Runs the body of an async function in the page and gives its result as
    // text (none on an exception or a time-out).
    std::optional<std::string> callAsync(const PageSession& session, const std::string& body)
    {
        struct Outcome {
            bool done = false;
            std::optional<std::string> value;
        };
        auto outcome = std::make_shared<Outcome>();
        webkit_web_view_call_async_javascript_function(session.webView()->engineView(), body.c_str(), -1, nullptr,
            nullptr, nullptr, nullptr, [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* held = static_cast<std::shared_ptr<Outcome>*>(data);
                if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                        nullptr)) {
                    char* text = jsc_value_to_string(value);
                    (*held)->value = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                (*held)->done = true;
                delete held;
            }, new std::shared_ptr<Outcome>(outcome));
        waitFor([&] { return outcome->done; });
        return outcome->value;
    }

    // Lets the engine's news of the last steps arrive.
    void settle(const PageSession& session)
    {
        waitFor([&] { return session.webView() && !session.webView()->isLoading(); });
        runScript(session, "0");
    }

    size_t entriesInSpace() { return store->visibleEntries(space).size(); }

    std::shared_ptr<PageWindowsDouble> pageWindows = std::make_shared<PageWindowsDouble>();
    std::shared_ptr<PageSheetsDouble> sheets = std::make_shared<PageSheetsDouble>();
    TestProxy proxy;
    Duration clockNow = std::chrono::hours(1);
    std::shared_ptr<SidebarEntry> entry;

    struct AskedDialog {
        PageDialog dialog;
        bool offeredStop = false;
    };
    std::vector<AskedDialog> dialogs;
    std::function<std::pair<PageDialogResult, bool>(const PageDialog&, bool offerStop)> answerDialog;
    std::vector<CaptureRequest> captureQuestions;
    std::optional<bool> captureAnswer = true;
    std::vector<SignInChallenge> signIns;
    std::vector<Url> openQuestions;
    bool openAnswer = true;
    std::vector<Url> openedElsewhere;
    std::vector<std::shared_ptr<SidebarEntry>> foregroundTabs;
};

} // namespace tavro::testing
