// A settings window over a browser store in memory whose settings live in
// real files (the standard suite and the site answers' suite under the
// test's config folder), a content blocker and a filter-list updater that
// keep their state in those settings, and a login item in a scratch
// autostart folder.
#pragma once

#include "../browser/UiFixture.h"
#include "QuickSearchFakes.h"

#include "favicon/FaviconStore.h"
#include "platform/FileContents.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "settings/ProgramCredits.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "site/ContentBlocking.h"
#include "site/FilterListUpdating.h"
#include "site/SiteBlockingList.h"
#include "support/TemporaryDirectory.h"

#include <adwaita.h>
#include <unistd.h>

namespace tavro::testing {

// Blocking as the program keeps it: a setting and an allow list in the
// standard defaults.
class SettingsBlocker : public ContentBlocking, public SiteBlockingList {
public:
    explicit SettingsBlocker(std::shared_ptr<UserDefaults> defaults)
        : defaults_(std::move(defaults))
    {
    }
    int reloads = 0;

    bool isEnabled() const override
    {
        auto value = defaults_->object("contentBlockingEnabled");
        return !value || !value->is_boolean() || value->get<bool>();
    }
    void setEnabled(bool on) override { defaults_->set("contentBlockingEnabled", on); }
    Task<void> reload() override
    {
        ++reloads;
        co_return;
    }
    std::set<std::string> allowlist() const override
    {
        std::set<std::string> hosts;
        if (auto stored = defaults_->arrayForKey("blockingAllowlist")) {
            for (auto& host : *stored) {
                if (host.is_string())
                    hosts.insert(host.get<std::string>());
            }
        }
        return hosts;
    }
    void setAllowlist(const std::set<std::string>& hosts) override
    {
        defaults_->set("blockingAllowlist", nlohmann::json(std::vector<std::string>(hosts.begin(), hosts.end())));
    }

private:
    std::shared_ptr<UserDefaults> defaults_;
};

class SettingsUpdater : public FilterListUpdating {
public:
    std::optional<Date> date;
    FilterListUpdateResult result = FilterListUpdateResult::succeeded;
    std::optional<Date> dateAfterUpdate;

    std::optional<Date> updatedAt() const override { return date; }
    Task<FilterListUpdateResult> update(bool) override
    {
        if (dateAfterUpdate)
            date = dateAfterUpdate;
        co_return result;
    }
};

class SettingsFixture : public UiFixture {
protected:
    std::string suffix = Uuid::random().string();
    std::shared_ptr<UserDefaults> standard = UserDefaults::suite("SettingsTest." + suffix);
    std::shared_ptr<UserDefaults> answers = UserDefaults::suite("SettingsTest.answers." + suffix);
    std::shared_ptr<LivePages> livePages
        = LivePages::make(store, { answers, nullptr, nullptr }, pagesEnvironment());
    std::shared_ptr<WindowRegistry> settingsRegistry
        = WindowRegistry::make(store, livePages, standard, false, nullptr, registryEnvironment());
    std::shared_ptr<SettingsNavigation> navigation = std::make_shared<SettingsNavigation>();
    std::shared_ptr<SettingsBlocker> blocker = std::make_shared<SettingsBlocker>(standard);
    SettingsUpdater updater;
    TemporaryDirectory autostart;
    // Quick Search's preferences in the standard suite, as the program keeps them.
    std::shared_ptr<FakeQuickSearchRegistration> quickSearch = std::make_shared<FakeQuickSearchRegistration>(standard);
    std::shared_ptr<MainAppLoginItem> loginItem
        = std::make_shared<MainAppLoginItem>(autostart.path(), std::filesystem::path("/opt/tavro/bin/tavro"));

    SettingsWindow::Collaborators collaborators()
    {
        SettingsWindow::Collaborators parts;
        parts.store = store;
        parts.defaults = standard;
        parts.navigation = navigation;
        parts.registry = settingsRegistry;
        parts.loginItem = loginItem;
        parts.blocker = blocker;
        parts.blockingList = blocker.get();
        parts.updater = &updater;
        parts.sitePermissions = livePages->sitePermissions();
        parts.favicons = FaviconStore::inMemory();
        parts.now = [this] { return clock; };
        parts.acknowledgements = [] { return ProgramCredits::all(); };
        parts.quickSearch = quickSearch;
        return parts;
    }

    // An application of its own for windows that need one, registered
    // without a bus name to claim; the caller unrefs it.
    static GtkApplication* registeredApplication(const std::string& prefix)
    {
        static int made = 0;
        auto name = prefix + std::to_string(getpid()) + "x" + std::to_string(++made);
        auto* application = gtk_application_new(name.c_str(), G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        EXPECT_TRUE(g_application_register(G_APPLICATION(application), nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        return application;
    }

    // The settings window, opened or brought forward, laid out.
    SettingsWindow& openSettings()
    {
        SettingsWindow::present(nullptr, collaborators());
        auto* window = SettingsWindow::current();
        EXPECT_TRUE(window);
        EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->toplevel())); }));
        settle();
        return *window;
    }

    void TearDown() override
    {
        if (auto* window = SettingsWindow::current())
            gtk_window_destroy(window->toplevel());
        UiFixture::TearDown();
        for (auto& suite : { standard, answers })
            UserDefaults::removePersistentDomain(suite->name());
    }

    // What the suite's file holds, once every change has reached it.
    static std::string fileOf(UserDefaults& suite)
    {
        suite.flush();
        return readFileContents(configDirectory() / (suite.name() + ".json")).value_or("(no file)");
    }

    // The toplevels that are settings windows, on screen or not.
    static int settingsWindowCount()
    {
        int count = 0;
        GList* toplevels = gtk_window_list_toplevels();
        for (auto* item = toplevels; item; item = item->next) {
            if (gtk_widget_has_css_class(GTK_WIDGET(item->data), "settings-window")
                && !gtk_widget_has_css_class(GTK_WIDGET(item->data), "acknowledgements-sheet"))
                ++count;
        }
        g_list_free(toplevels);
        return count;
    }
};

} // namespace tavro::testing
