// Downloads a page starts by itself, asked about on the window's real sheet:
// the engine makes a download of a link with a download attribute, a blob:
// or data: link, or a frame's such link without any response decision, and
// nothing reaches any folder until the person allows it on the sheet.
#include "engine/PageDownloadFixture.h"

#include "browser/PageSheetsView.h"
#include "host/PageWindows.h"
#include "site/SitePermissionStore.h"

#include <adwaita.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// The one window, which shows every tab.
struct OneWindow final : PageWindows {
    // The sheets' windowFor callback compares against this id to find the GTK window.
    Uuid id = Uuid::random();
    std::optional<Uuid> spaceOfWindowShowing(const Uuid&) const override { return std::nullopt; }
    // Gives the same window for whatever tab is asked about, so a page's question has a window to
    // appear on.
    std::optional<Uuid> windowIDShowing(const Uuid&) const override { return id; }
    std::optional<Uuid> lastUsedSpaceID() const override { return std::nullopt; }
    void openInForeground(const std::shared_ptr<SidebarEntry>&, const std::shared_ptr<SidebarEntry>&) override { }
    void closeForItsPage(const std::shared_ptr<SidebarEntry>&) override { }
    void sessionChanged(const std::shared_ptr<PageSession>&) override { }
};

// Puts a real PageSheetsView on the fixture's window, so that a test answers the same dialogs a
// person would see. Its tests find a sheet through shownSheets and answer it with the view's own
// response names.
class PageDownloadSheetTest : public PageDownloadTest {
protected:
    void SetUp() override
    {
        PageDownloadTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses what the base may not have set up.
        if (IsSkipped())
            return;
        PageSheetsView::Collaborators parts;
        // Any other id gets no window, so a question meant for a different window can't end up on
        // this one.
        parts.windowFor = [this](const Uuid& id) { return id == oneWindow->id ? window : nullptr; };
        parts.openWithDesktop = [](const Url&) { };
        realSheets = std::make_shared<PageSheetsView>(std::move(parts));
        pages->setWindows(oneWindow);
        pages->setSheets(realSheets);
    }

    void TearDown() override
    {
        // A test that stops at a failed assertion can leave its question open. It is refused here,
        // before the base fixture takes down what the question depends on. The sheets come as a
        // copied list, so one that closes on its answer doesn't disturb the loop.
        for (auto* sheet : shownSheets())
            adw_message_dialog_response(sheet, PageSheetsView::denyResponse);
        PageDownloadTest::TearDown();
    }

    // Searches GTK's list of toplevel windows for message dialogs that belong to the fixture's
    // window and are mapped, so a dialog that exists but is not on screen is not counted.
    std::vector<AdwMessageDialog*> shownSheets() const
    {
        std::vector<AdwMessageDialog*> found;
        GList* toplevels = gtk_window_list_toplevels();
        for (auto* item = toplevels; item; item = item->next) {
            auto* candidate = GTK_WINDOW(item->data);
            if (ADW_IS_MESSAGE_DIALOG(candidate) && gtk_window_get_transient_for(candidate) == window
                && gtk_widget_get_mapped(GTK_WIDGET(candidate)))
                found.push_back(ADW_MESSAGE_DIALOG(candidate));
        }
        // Only the list cells are the caller's to free; the windows in it are not.
        g_list_free(toplevels);
        return found;
    }

    std::shared_ptr<OneWindow> oneWindow = std::make_shared<OneWindow>();
    std::shared_ptr<PageSheetsView> realSheets;
};

} // namespace

TEST_F(PageDownloadSheetTest, ADownloadThePageStartsByItselfIsAskedAboutAndWritesNothingUntilAllowed)
{
    struct Case {
        const char* name;
        Start start;
        const char* heading;
        bool allows;
        const char* landsAs; // the file in the Downloads folder once allowed
        const char* bytes;
        bool keptForTheSite;
    } cases[] = {
        { "a link with a download attribute", Start::downloadLink, "Allow downloads from 127.0.0.1?", true, "report.txt",
            "report bytes", true },
        { "a blob: link the person refuses", Start::blobLink, "Allow downloads from 127.0.0.1?", false, nullptr, nullptr,
            false },
        { "a data: link", Start::dataLink, "Allow downloads from 127.0.0.1?", true, "hello.txt", "data bytes", true },
        // Foreign to the page: asked each time, and never kept for the site.
        { "a link in a frame of another site", Start::otherSitesFrameLink, "Allow a download from localhost?", true,
            "framed.txt", "report bytes", false },
        // Asked at its response, the one question it gets.
        { "an attachment the page moves to", Start::attachment, "Allow downloads from 127.0.0.1?", true, "attachment.zip",
            "PK zip bytes", true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // An answer kept by an earlier row would settle this one without a sheet: the first row
        // stores an allow for the same host that the second row has to ask about.
        pages->sitePermissions().clearDecision(SitePermissions::Kind::downloads, "127.0.0.1");
        // Downloads and rows pile up over the whole table, so each case is measured against the
        // counts at its start.
        size_t downloadsBefore = engineDownloads.size();
        size_t rowsBefore = downloadStore->items.get().size();
        auto session = open(row.start);

        AdwMessageDialog* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] {
            auto shown = shownSheets();
            // Exactly one sheet has to be up; two at once would keep the wait going until it
            // fails.
            sheet = shown.size() == 1 ? shown[0] : nullptr;
            return sheet != nullptr;
        }));
        EXPECT_EQ(std::string(adw_message_dialog_get_heading(sheet)), row.heading);
        // The attachment is asked about at its response, so there is no engine download to wait
        // for while its sheet is still up.
        if (row.start != Start::attachment) {
            // The engine already wants to write the file; it waits for the answer.
            ASSERT_TRUE(waitFor([&] { return engineDownloads.size() > downloadsBefore && wasAskedWhere(engineDownloads.back()); }));
        }
        expectNothingWritten();
        EXPECT_EQ(downloadStore->items.get().size(), rowsBefore);

        adw_message_dialog_response(sheet, row.allows ? PageSheetsView::allowResponse : PageSheetsView::denyResponse);
        // The first condition is needed because the counts already agree before the new download
        // appears: after one finished row both are 1, and the second alone would pass at once. A
        // refused download has to end as well.
        ASSERT_TRUE(waitFor([&] { return engineDownloads.size() > downloadsBefore && ended == engineDownloads.size(); }));
        settle(*session);
        EXPECT_TRUE(shownSheets().empty()) << "asked once";
        EXPECT_EQ(engineDownloads.size(), downloadsBefore + 1);
        // The lookup is for the page's host even when a frame of localhost asked, so this also
        // shows that the frame's answer was not stored under the page. A refusal is not stored
        // either; the session remembers it for the visit, as checked below.
        EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::downloads, "127.0.0.1"),
            row.keptForTheSite ? std::optional(true) : std::nullopt);
        if (!row.allows) {
            expectNothingWritten();
            EXPECT_EQ(downloadStore->items.get().size(), rowsBefore);
            EXPECT_TRUE(session->hasRefusedDownloadsThisVisit());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return newestRow() && !newestRow()->state.isInProgress(); }));
        EXPECT_EQ(downloadStore->items.get().size(), rowsBefore + 1);
        EXPECT_EQ(newestRow()->state, DownloadStore::State::finished()) << newestRow()->state.message;
        EXPECT_EQ(newestRow()->fileURL, downloadsFolder() / row.landsAs);
        EXPECT_EQ(contents(downloadsFolder() / row.landsAs), row.bytes);
        // The staging folder goes off the main thread, soon after.
        EXPECT_TRUE(waitFor([&] { return namesIn(stagingFolder()).empty(); }));
        // Each file was written one folder below the staging folder, so two steps up from the file
        // lead back to it.
        for (const auto& destination : written)
            EXPECT_EQ(std::filesystem::path(destination).parent_path().parent_path(), stagingFolder());
        // Leaves the next row a Downloads folder without this file and a record without these
        // destinations.
        std::filesystem::remove(downloadsFolder() / row.landsAs);
        written.clear();
    }
}
