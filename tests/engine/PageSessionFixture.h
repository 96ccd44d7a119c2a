// Page sessions on real web views: a browser store in memory and its live
// pages, whose sessions load pages from a loopback server, and one window whose page pane shows the
// selected tab's web view, as the browser window would.
#pragma once

#include "engine/PageSession.h"
#include "engine/SessionWaiter.h"
#include "engine/TavroWebView.h"
#include "host/LivePages.h"
#include "support/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/StoreWindows.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>

namespace tavro::testing {

class PageSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
        container = ModelContainer::inMemory();
        makeStore(storeEnvironment(), pagesEnvironment());
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, 600);
        pane = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_window_set_child(window, pane);
        gtk_window_present(window);
    }

    // Saves on the test's manual scheduler.
    BrowserStore::Environment storeEnvironment()
    {
        BrowserStore::Environment environment;
        environment.schedule = saves.scheduleFunction();
        return environment;
    }

    // Pop-ups leave on the same manual scheduler.
    LivePages::Environment pagesEnvironment()
    {
        LivePages::Environment environment;
        environment.schedule = saves.scheduleFunction();
        return environment;
    }

    // The one window as the store sees it: it shows `shownEntry`.
    struct ShownEntryWindows final : StoreWindows {
        const std::optional<Uuid>* shownEntry;
        explicit ShownEntryWindows(const std::optional<Uuid>* shown)
            : shownEntry(shown)
        {
        }
        std::set<Uuid> shownEntryIDs() const override
        {
            std::set<Uuid> ids;
            if (*shownEntry)
                ids.insert(**shownEntry);
            return ids;
        }
        void entriesRemoved(const std::vector<Uuid>&) override { }
        void folderDeleted(const Uuid&) override { }
    };

    // A store over the container, with settings of its own, whose shown
    // entry is `shownEntry`, and its live pages.
    void makeStore(const BrowserStore::Environment& environment,
        const LivePages::Environment& livePagesEnvironment)
    {
        store = BrowserStore::make(container, UserDefaults::inMemory("PageSessionTest." + Uuid::random().string()),
            nullptr, environment);
        store->setWindows(storeWindows);
        pages = LivePages::make(store,
            { UserDefaults::inMemory("PageSessionTest.permissions." + Uuid::random().string()),
                [] { return std::make_shared<SessionWaiter>(); }, nullptr, downloads, makesWebViewsAhead },
            livePagesEnvironment);
        space = store->spaces().front()->id();
    }

    void TearDown() override
    {
        if (window)
            gtk_window_destroy(window);
        pages.reset();
        store.reset();
        runQueuedWork();
    }

    static std::string page(const std::string& title, const std::string& body = "")
    {
        return "<!doctype html><html><head><title>" + title + "</title></head><body><p>" + title + "</p>" + body
            + "</body></html>";
    }

    Url address(const std::string& path) { return *Url::parse(server.url(path)); }

    std::shared_ptr<SidebarEntry> newTab()
    {
        auto entry = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "New Tab", std::nullopt,
                                       std::chrono::system_clock::now(), std::chrono::system_clock::now(), false),
            space);
        return entry;
    }

    // The window shows the entry: the store wakes its session and the page
    // pane takes its web view.
    std::shared_ptr<PageSession> show(const std::shared_ptr<SidebarEntry>& entry)
    {
        if (shownEntry && *shownEntry != entry->id())
            pages->noteEntryHidden(*shownEntry);
        shownEntry = entry->id();
        pages->activateEntry(*entry);
        auto session = pages->session(*entry);
        host(session);
        return session;
    }

    void host(const std::shared_ptr<PageSession>& session)
    {
        for (GtkWidget* child = gtk_widget_get_first_child(pane); child;) {
            GtkWidget* next = gtk_widget_get_next_sibling(child);
            gtk_box_remove(GTK_BOX(pane), child);
            child = next;
        }
        if (auto view = session->webView()) {
            gtk_widget_set_vexpand(view->widget(), true);
            gtk_box_append(GTK_BOX(pane), view->widget());
        }
    }

    bool waitFor(const std::function<bool()>& done, Duration timeout = std::chrono::seconds(60))
    {
        return runMainLoopUntil(done, timeout);
    }

    // A round trip through the page and the server: the page ran a script
    // sent now and its fetch from the server was answered. What the engine
    // had to report about earlier steps has arrived, and a load asked for
    // before has had the same path to the server. Gives false when no
    // answer came within a minute.
    bool roundTrip(const PageSession& session)
    {
        auto view = session.webView();
        if (!view)
            return false;
        auto done = std::make_shared<bool>(false);
        std::string body = "try { await fetch('" + server.url("/round-trip") + "', { mode: 'no-cors' }); } catch (e) { }";
        webkit_web_view_call_async_javascript_function(view->engineView(), body.c_str(), -1, nullptr, nullptr, nullptr,
            nullptr, [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* done = static_cast<std::shared_ptr<bool>*>(data);
                if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                        nullptr))
                    g_object_unref(value);
                **done = true;
                delete done;
            }, new std::shared_ptr<bool>(done));
        return waitFor([&] { return *done; });
    }

    bool waitForPage(const PageSession& session, const Url& expected)
    {
        return waitFor([&] {
            return session.committedPage.get() == expected && !session.loadingAsRead.get()
                && session.webView() && !session.webView()->isLoading();
        });
    }

    ManualScheduler saves;
    TestServer server;
    std::shared_ptr<ModelContainer> container;
    std::optional<Uuid> shownEntry;
    std::shared_ptr<ShownEntryWindows> storeWindows = std::make_shared<ShownEntryWindows>(&shownEntry);
    std::shared_ptr<BrowserStore> store;
    std::shared_ptr<LivePages> pages;
    // What takes the pages' downloads; none: they are cancelled. A test
    // sets it before its fixture's SetUp makes the store.
    std::shared_ptr<DownloadTaker> downloads;
    // Whether the live pages make a new tab's web view ahead; set as
    // `downloads` is.
    bool makesWebViewsAhead = false;
    Uuid space;
    GtkWindow* window = nullptr;
    GtkWidget* pane = nullptr;
};

} // namespace tavro::testing
