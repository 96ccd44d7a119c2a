#include "host/CaptureAnswers.h"

#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "site/SitePermissionStore.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tavro;

namespace {

using Kind = SitePermissions::Kind;

TEST(CaptureAnswersTest, OnlyARequestOfThePagesOwnKnownSiteIsSameSite)
{
    struct Case {
        const char* name;
        const char* origin;
        std::optional<std::string> framePage;
        std::optional<std::string> sessionPage;
        bool crossSite;
    } cases[] = {
        { "the page's own frame", "a.example", std::nullopt, "a.example", false },
        { "letter case does not count", "a.example", std::nullopt, "A.EXAMPLE", false },
        { "one leading www does not count", "a.example", "www.a.example", "www.a.example", false },
        { "a subdomain is another site", "cam.a.example", "a.example", "a.example", true },
        { "a frame of another site", "b.example", "a.example", "a.example", true },
        // A blank or data page has no site: its frames never pass for it.
        { "a page whose host is unknown", "b.example", std::nullopt, std::nullopt, true },
        { "a page whose host is empty", "b.example", "", "", true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto request = CaptureRequest::make(Kind::camera, row.origin, row.framePage, row.sessionPage);
        ASSERT_TRUE(request);
        EXPECT_EQ(isCrossSiteRequest(*request), row.crossSite);
    }
}

TEST(CaptureAnswersTest, TheCombinedKindNeedsBothAnswersAndEitherDenyRefuses)
{
    using Answers = std::vector<std::pair<Kind, bool>>;
    struct Case {
        const char* name;
        Answers stored;
        Kind asked;
        StoredCapture expected;
    } cases[] = {
        { "nothing stored", {}, Kind::camera, StoredCapture::ask },
        { "the camera's own answer", { { Kind::camera, false }, { Kind::cameraAndMicrophone, true } }, Kind::camera,
            StoredCapture::deny },
        { "the combined allow covers the microphone", { { Kind::cameraAndMicrophone, true } }, Kind::microphone,
            StoredCapture::allow },
        { "a combined deny does not cover the camera", { { Kind::cameraAndMicrophone, false } }, Kind::camera,
            StoredCapture::ask },
        { "camera allowed, microphone denied", { { Kind::camera, true }, { Kind::microphone, false } },
            Kind::cameraAndMicrophone, StoredCapture::deny },
        { "both allowed, no combined answer", { { Kind::camera, true }, { Kind::microphone, true } },
            Kind::cameraAndMicrophone, StoredCapture::allow },
        { "only the combined answer", { { Kind::cameraAndMicrophone, true } }, Kind::cameraAndMicrophone,
            StoredCapture::allow },
        { "only the camera allowed", { { Kind::camera, true } }, Kind::cameraAndMicrophone, StoredCapture::ask },
        { "other kinds are never capture answers", { { Kind::camera, true }, { Kind::microphone, true } },
            Kind::motion, StoredCapture::ask },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SitePermissionStore permissions { UserDefaults::inMemory("CaptureAnswersTest." + Uuid::random().string()) };
        for (auto [kind, allowed] : row.stored)
            permissions.setDecision(allowed, kind, "a.example");
        EXPECT_EQ(storedCaptureAnswer(permissions, row.asked, "a.example"), row.expected);
    }
}

} // namespace
