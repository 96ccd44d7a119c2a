// Reading one site's answers while 1,000 sites are remembered: the stored
// answer the page session asks for on each camera or download question, and
// the one-line summary the site menu and the settings list show per site.
// Every read takes the stored value afresh, so its cost grows with the number
// of sites stored.
#include "platform/UserDefaults.h"
#include "site/SiteBlockingList.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"

#include <benchmark/benchmark.h>

#include <set>
#include <string>

using namespace tavro;

namespace {

constexpr int siteCount = 1000;

class AllowList final : public SiteBlockingList {
public:
    std::set<std::string> allowlist() const override { return keys; }
    void setAllowlist(const std::set<std::string>& changed) override { keys = changed; }
    bool isEnabled() const override { return true; }
    std::set<std::string> keys;
};

std::string host(int site)
{
    return "site" + std::to_string(site) + ".example";
}

// Each site with a few answers, one in ten off blocking, as a long-used
// profile holds them.
struct Profile {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("bench.siteAnswers");
    AllowList allowList;
    SiteSettings settings { SitePermissionStore { defaults }, &allowList };

    Profile()
    {
        nlohmann::json stored = nlohmann::json::object();
        for (int site = 0; site < siteCount; ++site) {
            nlohmann::json answers = { { "camera", site % 2 == 0 }, { "downloads", site % 3 == 0 } };
            if (site % 5 == 0)
                answers["popups"] = true;
            stored[host(site)] = answers;
            if (site % 10 == 0)
                allowList.keys.insert(host(site));
        }
        defaults->set(SitePermissionStore::defaultsKey, stored);
    }
};

void BM_StoredAnswerOfOneSite(benchmark::State& state)
{
    Profile profile;
    const std::string asked = host(siteCount / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.settings.permissions.decision(SitePermissions::Kind::camera, asked));
}
BENCHMARK(BM_StoredAnswerOfOneSite)->Unit(benchmark::kMicrosecond);

void BM_SummaryOfOneSite(benchmark::State& state)
{
    Profile profile;
    const std::string asked = "www." + host(siteCount / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.settings.summary(asked));
}
BENCHMARK(BM_SummaryOfOneSite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
