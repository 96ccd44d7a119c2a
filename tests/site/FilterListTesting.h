// Shared by the filter-list tests: the engine's real rule-list store to
// compile converted lists with, the list texts they read (the sample in this
// folder, Debian's copies of the published lists), and a web view behind the
// test proxy that pages are loaded and probed in.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "site/RuleListStore.h"
#include "support/TestProxy.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro::testing {

// Compiles the JSON with WebKitUserContentFilterStore in a scratch folder
// and waits for the answer (`limit` at most). `list` is null when the engine
// refused it, with the engine's words in `error`.
RuleListStore::Compiled compileWithEngine(
    const std::string& json, const std::string& identifier = "test-list", Duration limit = std::chrono::seconds(60));


// tests/site/FilterListSample.txt
std::filesystem::path sampleListPath();

// Debian's copy of a published list ("easylist.txt", "easyprivacy.txt"),
// from the package webext-ublock-origin-chromium; none when it is missing.
std::optional<std::filesystem::path> debianListPath(const std::string& fileName);

// A web view with its own user-content manager, reaching named hosts through
// `proxy` (127.0.0.1 directly).
class ProbedPage {
public:
    explicit ProbedPage(const TestProxy& proxy);
    ~ProbedPage();
    ProbedPage(const ProbedPage&) = delete;
    ProbedPage& operator=(const ProbedPage&) = delete;

    WebKitUserContentManager* manager() const { return manager_.get(); }
    void addRules(const RuleList&);

    // Loads the page and waits until the engine has finished it, blocked
    // subresources included.
    [[nodiscard]] bool load(const std::string& url);
    // The script's value as JSON text; none when it threw or never answered.
    std::optional<std::string> evaluate(const std::string& script);

private:
    GRef<WebKitUserContentManager> manager_;
    GRef<WebKitWebView> view_;
};

} // namespace tavro::testing
