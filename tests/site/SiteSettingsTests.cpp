#include "platform/Logger.h"
#include "platform/UserDefaults.h"
#include "site/SiteBlockingList.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavro {
namespace {

using Kind = SitePermissions::Kind;
using json = nlohmann::json;

// Stands in for the real list and keeps its keys in memory. Tests set keys directly to prepare a
// case, which leaves writes alone, so writes counts the calls that SiteSettings makes.
class AllowList final : public SiteBlockingList {
public:
    std::set<std::string> allowlist() const override { return keys; }
    void setAllowlist(const std::set<std::string>& k) override
    {
        keys = k;
        ++writes;
    }
    bool isEnabled() const override { return true; }

    std::set<std::string> keys;
    int writes = 0;
};

class SiteSettingsTest : public testing::Test {
protected:
    SiteSettingsTest()
    {
        // The static counter gives each fixture its own suite name, so no two tests in a run ask
        // for the same defaults.
        static int suite = 0;
        defaults = UserDefaults::inMemory("site-settings-" + std::to_string(++suite));
        settings = SiteSettings { SitePermissionStore { defaults }, &allowList };
    }

    void store(json value) { defaults->set(SitePermissionStore::defaultsKey, std::move(value)); }
    // An absent key reads as JSON null, which is not equal to an empty object. That difference
    // lets a test tell "no sites left" from "nothing stored at all".
    json stored() const { return defaults->object(SitePermissionStore::defaultsKey).value_or(json()); }

    std::shared_ptr<UserDefaults> defaults;
    AllowList allowList;
    // Declared after allowList, whose address it is given: members are destroyed in reverse order,
    // so the settings go before the list they point to.
    SiteSettings settings;
};

TEST_F(SiteSettingsTest, StorageHostFindsAnswersKeptUnderWWW)
{
    EXPECT_EQ(settings.storageHost("www.Example.com"), "example.com");
    store({ { "www.example.com", { { "camera", true } } } });
    EXPECT_EQ(settings.storageHost("www.Example.com"), "www.example.com");
    EXPECT_EQ(settings.storageHost("example.com"), "www.example.com");
    store({ { "www.example.com", { { "camera", true } } }, { "example.com", { { "motion", false } } } });
    // Once both keys exist the bare one wins, even though the camera answer sits under the other.
    EXPECT_EQ(settings.storageHost("www.Example.com"), "example.com");
    // Keys are exact: a key is never normalised on reading.
    EXPECT_EQ(settings.permissions.decision(Kind::motion, "Example.com"), std::nullopt);
    EXPECT_EQ(settings.permissions.decision(Kind::motion, "example.com"), false);
}

TEST_F(SiteSettingsTest, SummarySentences)
{
    struct Case {
        const char* name;
        json answers;
        bool allowlisted;
        const char* expected;
    };
    // The parts come in a fixed order, with ad blocking first. A combined answer is worked out per
    // device: cameraAndMicrophone true with camera false gives "Camera not allowed" from the
    // device's own answer and "Microphone allowed" from the combined one. A combined refusal is
    // told as one phrase, and is dropped once a device has its own allow.
    const Case cases[] = {
        { "everything at once", { { "camera", true }, { "downloads", false }, { "popups", true } }, true,
            "Ad blocking off · Camera allowed · Downloads not allowed · Pop-ups and redirects allowed" },
        { "a combined allow stands for both", { { "cameraAndMicrophone", true } }, false,
            "Camera allowed · Microphone allowed" },
        { "a device's own answer wins", { { "cameraAndMicrophone", true }, { "camera", false } }, false,
            "Camera not allowed · Microphone allowed" },
        { "a combined refusal alone", { { "cameraAndMicrophone", false }, { "downloads", true } }, false,
            "Camera and microphone not allowed · Downloads allowed" },
        { "a combined refusal with one device allowed", { { "cameraAndMicrophone", false }, { "camera", true } },
            false, "Camera allowed" },
        { "motion is never told", { { "motion", true } }, false, "" },
        { "a stored pop-up refusal is not told", { { "popups", false } }, false, "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        store({ { "example.com", row.answers } });
        // The rows share one fixture, so the list is set again for each row; otherwise the first
        // row's entry would put "Ad blocking off" into the later ones.
        allowList.keys = row.allowlisted ? std::set<std::string> { "example.com" } : std::set<std::string> {};
        EXPECT_EQ(settings.summary("www.example.com"), row.expected);
    }
}

TEST_F(SiteSettingsTest, SitesAreListedOnceInNaturalOrderAndOnlyWithSomethingToTell)
{
    store({
        { "www.example.com", { { "popups", true } } },
        { "site10.example", { { "downloads", true } } },
        { "site2.example", { { "downloads", false } } },
        { "quiet.example", { { "motion", true } } },
    });
    allowList.keys = { "example.com", "site3.example" };
    // Digits compare as numbers, so site2 and site3 come before site10; plain string order would
    // put site10 first.
    std::vector<std::pair<std::string, std::string>> expected {
        { "example.com", "Ad blocking off · Pop-ups and redirects allowed" },
        { "site2.example", "Downloads not allowed" },
        { "site3.example", "Ad blocking off" },
        { "site10.example", "Downloads allowed" },
    };
    EXPECT_EQ(settings.sites(), expected);
}

TEST_F(SiteSettingsTest, ForgettingASiteTakesEveryFormOfItsKeyAndKeepsItsSubdomains)
{
    store({
        { "example.com", { { "camera", true } } },
        { "www.example.com", { { "popups", true } } },
        { "shop.example.com", { { "downloads", true } } },
    });
    allowList.keys = { "example.com", "www.example.com", "shop.example.com" };
    settings.forget("Example.COM");
    EXPECT_EQ(stored(), json({ { "shop.example.com", { { "downloads", true } } } }));
    EXPECT_EQ(allowList.keys, std::set<std::string> { "shop.example.com" });
}

TEST_F(SiteSettingsTest, AnsweringOneDeviceSplitsTheCombinedAnswer)
{
    store({ { "example.com", { { "cameraAndMicrophone", true } } } });
    settings.setAnswer(SiteAnswer::allow, Kind::microphone, "example.com");
    // The combined allow is split so that the camera keeps what it had: it gets its own true
    // beside the microphone's.
    EXPECT_EQ(stored(), json({ { "example.com", { { "camera", true }, { "microphone", true } } } }));

    store({ { "example.com", { { "cameraAndMicrophone", false } } } });
    settings.setAnswer(SiteAnswer::allow, Kind::microphone, "example.com");
    // A combined refusal is not split the same way. The camera is left with no answer rather than
    // a stored false.
    EXPECT_EQ(stored(), json({ { "example.com", { { "microphone", true } } } }));

    store({ { "example.com", { { "cameraAndMicrophone", true }, { "microphone", false } } } });
    settings.setAnswer(SiteAnswer::deny, Kind::camera, "example.com");
    // The microphone's own false outranks the combined true, so the split must not overwrite it.
    EXPECT_EQ(stored(), json({ { "example.com", { { "camera", false }, { "microphone", false } } } }));

    // Answering ask removes the stored answer; it is not kept as a third value.
    settings.setAnswer(SiteAnswer::ask, Kind::camera, "example.com");
    settings.setAnswer(SiteAnswer::ask, Kind::microphone, "example.com");
    EXPECT_EQ(stored(), json::object()); // the last answer takes the site's key with it
}

TEST_F(SiteSettingsTest, ChangesMoveAnswersOutOfWWW)
{
    store({ { "www.example.com", { { "camera", true }, { "future", true } } } });
    settings.setPopupsAllowed(true, "www.example.com");
    // The write moves the site's entry to the bare key along with the new answer. The camera
    // answer is carried over, the "future" one is not.
    EXPECT_EQ(stored(), json({ { "example.com", { { "camera", true }, { "popups", true } } } }));

    settings.setPopupsAllowed(false, "example.com"); // a refusal is never stored
    EXPECT_EQ(stored(), json({ { "example.com", { { "camera", true } } } }));

    store({ { "www.example.com", { { "downloads", false } } } });
    settings.setAnswer(SiteAnswer::allow, Kind::motion, "WWW.example.com");
    EXPECT_EQ(stored(), json({ { "example.com", { { "downloads", false }, { "motion", true } } } }));
}

TEST_F(SiteSettingsTest, AnEmptySiteKeyChangesNothing)
{
    settings.setAnswer(SiteAnswer::allow, Kind::camera, "www.");
    settings.setAnswer(SiteAnswer::deny, Kind::downloads, "");
    settings.setPopupsAllowed(true, "");
    settings.setAllowlisted(true, "WWW.");
    // Asks the defaults directly, since stored() would turn absence into null: not even an empty
    // dictionary may be written.
    EXPECT_EQ(defaults->object(SitePermissionStore::defaultsKey), std::nullopt);
    EXPECT_EQ(allowList.writes, 0);
}

TEST_F(SiteSettingsTest, AllowlistingWritesOnlyAChange)
{
    settings.setAllowlisted(true, "WWW.Example.com");
    settings.setAllowlisted(true, "example.com");
    EXPECT_EQ(allowList.keys, std::set<std::string> { "example.com" });
    // Both spellings reduce to example.com, so the second call finds the key already there and
    // skips the write.
    EXPECT_EQ(allowList.writes, 1);
    settings.setAllowlisted(false, "www.example.com");
    EXPECT_TRUE(allowList.keys.empty());
}

TEST_F(SiteSettingsTest, AMalformedSiteEntryCostsNoOtherSiteItsAnswers)
{
    // Two kinds of damage: one answer of the wrong type inside a readable entry, and an entry that
    // is no dictionary at all. The first costs that one answer, the second that one site.
    store({
        { "good.example", { { "camera", true }, { "downloads", "yes" } } },
        { "broken.example", "camera" },
        { "also.example", { { "popups", true } } },
    });
    EXPECT_EQ(settings.permissions.decision(Kind::camera, "good.example"), true);
    EXPECT_EQ(settings.permissions.decision(Kind::downloads, "good.example"), std::nullopt);
    EXPECT_EQ(settings.permissions.decision(Kind::camera, "broken.example"), std::nullopt);
    EXPECT_EQ(settings.summary("also.example"), "Pop-ups and redirects allowed");

    settings.setAnswer(SiteAnswer::deny, Kind::microphone, "new.example");
    json after = stored();
    // Writing new.example must pass the other sites through as raw values. Rebuilding them from
    // decoded answers would lose the "yes" here and the whole of broken.example.
    EXPECT_EQ(after["good.example"], json({ { "camera", true }, { "downloads", "yes" } }));
    EXPECT_EQ(after["broken.example"], "camera"); // kept as stored
    EXPECT_EQ(after["also.example"], json({ { "popups", true } }));
    EXPECT_EQ(after["new.example"], json({ { "microphone", false } }));

    // The broken site's own new answer takes the place of what could not be read.
    settings.setAnswer(SiteAnswer::allow, Kind::camera, "broken.example");
    EXPECT_EQ(stored()["broken.example"], json({ { "camera", true } }));
}

TEST_F(SiteSettingsTest, AValueThatIsNoDictionaryIsNeitherReadNorOverwritten)
{
    std::vector<std::string> logged;
    Logger::setSinkForTesting([&](Logger::Level, const std::string& category, const std::string&) {
        logged.push_back(category);
    });
    // An array where the dictionary of sites belongs. Reads treat it as having no answers, and
    // both a set and a clear must leave it as it is.
    store(json::array({ "example.com" }));
    EXPECT_EQ(settings.permissions.decision(Kind::camera, "example.com"), std::nullopt);
    EXPECT_TRUE(settings.sites().empty());
    settings.setAnswer(SiteAnswer::allow, Kind::camera, "example.com");
    settings.permissions.clearDecision(Kind::camera, "example.com");
    // The sink refers to the local vector above, so it has to be taken out before the test
    // returns.
    Logger::setSinkForTesting({});
    EXPECT_EQ(stored(), json::array({ "example.com" }));
    // Two reads and two changes met the array, and two messages are expected from the four calls.
    EXPECT_EQ(logged, (std::vector<std::string> { "SiteSettings", "SiteSettings" }));
}

} // namespace
} // namespace tavro
