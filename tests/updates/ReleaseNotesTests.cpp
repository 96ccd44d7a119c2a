/*
 * Checks how release notes become the list of what is new, how an updater phase becomes an
 * available update, and whether the shipped notes agree with the metainfo. The table tests pass
 * each row's inputs to one static function and compare the whole result, with the row's name in
 * the trace so that a failure points at its case. The last test works on the shipped files: it
 * parses the metainfo with GLib into a map keyed by version, then looks up each loaded note there.
 */
#include "updates/ReleaseNotes.h"

#include "platform/ApplicationID.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tavro {
namespace {

// Leaves the date out and gives each note the same summary, since entries() is judged here by
// build, order and changes. The default change is not direct-only, so a note made without a list
// of changes stays on the store channel too.
ReleaseNote note(std::string version, std::optional<int> build, std::vector<ReleaseNote::Change> changes = {{"A change", false}})
{
    return {std::move(version), build, std::nullopt, "Summary", std::move(changes)};
}

// The entries as "title*" (a star marks the installed one), top to bottom.
std::vector<std::string> titles(const std::vector<WhatsNewEntry>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.title() + (entry.isInstalled ? "*" : ""));
    return result;
}

TEST(ReleaseNotes, EntriesMarkTheInstalledBuildAndPlaceTheUnnumberedNote)
{
    // Both lists run from old to new while the expected titles put higher builds first, so a
    // result that merely kept file order would fail.
    const std::vector<ReleaseNote> withNext {note("1.18", 118), note("1.20", 120), note("1.21", std::nullopt)};
    const std::vector<ReleaseNote> numbered {note("1.18", 118), note("1.20", 120)};
    struct Row {
        const char* name;
        std::vector<ReleaseNote> notes;
        InstalledVersion installed;
        UpdateChannel channel;
        // With build 120 installed, the note numbered 120 takes the star and stands above the
        // unnumbered one. With 121 installed and no note of that number, the unnumbered note takes
        // both number and star: "1.21, next build" becomes "1.21 (121)*".
        std::vector<std::string> expected;
    } rows[] = {
        {"installed 120: the unnumbered note is the next build", withNext, {"1.20", 120}, UpdateChannel::direct,
         {"1.20 (120)*", "1.21, next build", "1.18 (118)"}},
        {"installed 121: the unnumbered note is the running build", withNext, {"1.21", 121}, UpdateChannel::direct,
         {"1.21 (121)*", "1.20 (120)", "1.18 (118)"}},
        {"installed 121 without an unnumbered note: none installed", numbered, {"1.21", 121}, UpdateChannel::direct,
         {"1.20 (120)", "1.18 (118)"}},
        {"no installed build: nothing installed, the unnumbered note is next", withNext, {"1.21", std::nullopt},
         UpdateChannel::direct, {"1.21, next build", "1.20 (120)", "1.18 (118)"}},
        {"only unnumbered notes describe the running build", {note("2.0", std::nullopt)}, {"2.0", 7},
         UpdateChannel::direct, {"2.0 (7)*"}},
        {"the store channel drops a note whose every change is direct-only",
         {note("1.18", 118), note("1.20", 120, {{"Self-update", true}})}, {"1.20", 120}, UpdateChannel::store,
         {"1.18 (118)"}},
        {"the direct channel keeps it", {note("1.18", 118), note("1.20", 120, {{"Self-update", true}})}, {"1.20", 120},
         UpdateChannel::direct, {"1.20 (120)*", "1.18 (118)"}},
        {"an empty list of changes is never shown", {note("1.18", 118), note("1.20", 120, {})}, {"1.20", 120},
         UpdateChannel::direct, {"1.18 (118)"}},
        {"equal builds keep file order", {note("a", 5), note("b", 5), note("c", 6)}, {"x", 1}, UpdateChannel::direct,
         {"c (6)", "a (5)", "b (5)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titles(ReleaseNotes::entries(row.notes, row.installed, row.channel)), row.expected);
    }
    auto mixed = ReleaseNotes::entries({note("1.20", 120, {{"Both", false}, {"Direct", true}})}, {"1.20", 120},
                                       UpdateChannel::store);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].changes, (std::vector<ReleaseNote::Change> {{"Both", false}}));
    EXPECT_EQ(mixed[0].identifier(), "1.20-120");
    EXPECT_EQ(ReleaseNotes::entries({note("2.0", std::nullopt)}, {"2.0", std::nullopt}, UpdateChannel::direct)[0].identifier(),
              "2.0-next");
}

TEST(ReleaseNotes, AFileMissingARequiredKeyOrOfTheWrongTypeIsUnreadable)
{
    // Covers what a readable file may leave out or add: the first change has no directOnly and
    // reads as false, and the unknown key "other" is ignored.
    const std::string good = R"({"notes":[{"version":"1.0","build":3,"date":"2025-03-14","summary":"S",
        "changes":[{"text":"T"},{"text":"U","directOnly":true}]}],"other":1})";
    auto notes = ReleaseNotes::parse(good);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (ReleaseNote {"1.0", 3, "2025-03-14", "S", {{"T", false}, {"U", true}}}));
    // Failure shows as an empty list, so the result alone does not tell an unreadable file from
    // one without notes.
    const char* unreadable[] = {
        R"({"notes":[{"version":"1.0","changes":[]}]})",                      // no summary
        R"({"notes":[{"version":"1.0","summary":"S"}]})",                     // no changes
        R"({"notes":[{"version":"1.0","build":"3","summary":"S","changes":[]}]})", // build as text
        R"({"notes":[{"version":"1.0","summary":"S","changes":[{"directOnly":true}]}]})", // change without text
        R"({"notes":[{"version":"1.0","summary":"S","changes":[{"text":"T","directOnly":"yes"}]}]})",
        R"({"other":[]})",
        "not json",
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ReleaseNotes::parse(text).empty());
    }
    EXPECT_FALSE(ReleaseNotes::load().empty()) << "the shipped file reads";
}

TEST(ReleaseNotes, AvailableUpdateShowsANewerUpdateOnItsWayOrReady)
{
    const UpdateVersion v {"1.21", "121"};
    const UpdateNotes notesOfV {v, "Faster"};
    const UpdateNotes notesOfOther {{"1.22", "122"}, "Other"};
    const InstalledVersion installed {"1.20", 120};
    using P = UpdatePhase;
    struct Row {
        const char* name;
        UpdateChannel channel;
        P phase;
        // Notes count only for the version they belong to: with v ready and notes for 1.22, the
        // update is offered without text. A downloading phase is given no version, so the found
        // notes supply it, and without them nothing is shown.
        std::optional<UpdateNotes> found;
        InstalledVersion installed;
        // The two flags at the end stand for ready and installing, in that order; both are false
        // while the download runs.
        std::optional<AvailableUpdate> expected;
    } rows[] = {
        {"store channel", UpdateChannel::store, P::ready(v), notesOfV, installed, std::nullopt},
        {"downloading without notes", UpdateChannel::direct, P::downloading(true), std::nullopt, installed, std::nullopt},
        {"downloading with notes", UpdateChannel::direct, P::downloading(false), notesOfV, installed,
         AvailableUpdate {v, "Faster", false, false}},
        {"ready with its notes", UpdateChannel::direct, P::ready(v), notesOfV, installed, AvailableUpdate {v, "Faster", true, false}},
        {"ready with another version's notes", UpdateChannel::direct, P::ready(v), notesOfOther, installed,
         AvailableUpdate {v, std::nullopt, true, false}},
        {"installing", UpdateChannel::direct, P::installing(v), notesOfV, installed, AvailableUpdate {v, "Faster", false, true}},
        {"not newer than the running build", UpdateChannel::direct, P::ready(v), notesOfV, {"1.21", 121}, std::nullopt},
        {"no running build to compare", UpdateChannel::direct, P::ready(v), notesOfV, {"1.21", std::nullopt},
         AvailableUpdate {v, "Faster", true, false}},
        {"idle", UpdateChannel::direct, P::idle(), notesOfV, installed, std::nullopt},
        {"checking", UpdateChannel::direct, P::checking(true), notesOfV, installed, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AvailableUpdate::make(row.channel, row.phase, row.found, row.installed), row.expected);
    }
}

TEST(ReleaseNotes, DatesBuildsAndVersionTexts)
{
    EXPECT_EQ(releaseDay("2025-03-14"), (CalendarDay {2025, 3, 14}));
    EXPECT_EQ(releaseDay("2024-02-29"), (CalendarDay {2024, 2, 29}));
    EXPECT_EQ(releaseDay("2025--03-14"), (CalendarDay {2025, 3, 14})) << "empty pieces are dropped";
    EXPECT_EQ(releaseDay("2025-02-29"), std::nullopt);
    EXPECT_EQ(releaseDay("2025-13-01"), std::nullopt);
    EXPECT_EQ(releaseDay("2025-03"), std::nullopt);
    EXPECT_EQ(releaseDay("March 14"), std::nullopt);
    // A leading sign is accepted, but the rest must be digits to the end: "12a" does not read as
    // 12.
    EXPECT_EQ(InstalledVersion::parseBuild("+42"), 42);
    EXPECT_EQ(InstalledVersion::parseBuild("-3"), -3);
    EXPECT_EQ(InstalledVersion::parseBuild(""), std::nullopt);
    EXPECT_EQ(InstalledVersion::parseBuild("12a"), std::nullopt);
    // Too large for a 32-bit int, so the result is empty rather than a wrapped or clamped number.
    EXPECT_EQ(InstalledVersion::parseBuild("99999999999"), std::nullopt);
    EXPECT_EQ(installedVersionText({"2.1", 210}), "2.1 (210)");
    EXPECT_EQ(installedVersionText({"2.1", std::nullopt}), "2.1");
    EXPECT_EQ(InstalledVersion::current().version, TAVRO_VERSION);
}

// A release as the metainfo lists it for software centres.
struct MetainfoRelease {
    std::optional<std::string> date;
    std::vector<std::string> paragraphs;
    std::vector<std::string> items;
};

// Parses through callbacks that share one Reading: a start tag clears the text, text gathers
// between tags, and an end tag files it under the open release. Because each tag clears the text,
// a paragraph with inline markup would keep just the part after its last inner tag.
std::map<std::string, MetainfoRelease> metainfoReleases(const std::string& text)
{
    struct Reading {
        std::map<std::string, MetainfoRelease> releases;
        // Points into the map, whose elements keep their address when others are added. It is null
        // outside a release, so paragraphs and list items elsewhere in the metainfo are passed
        // over.
        MetainfoRelease* release = nullptr;
        std::string element;
        std::string text;
    } reading;
    GMarkupParser parser {};
    parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values,
                               gpointer data, GError**) {
        auto& r = *static_cast<Reading*>(data);
        r.element = name;
        r.text.clear();
        if (std::string(name) != "release")
            return;
        std::string version;
        std::optional<std::string> date;
        for (int i = 0; names[i]; ++i) {
            if (std::string(names[i]) == "version")
                version = values[i];
            else if (std::string(names[i]) == "date")
                date = values[i];
        }
        // Creates the entry or returns the one already there: a version listed twice would gather
        // both releases' paragraphs under one key.
        r.release = &r.releases[version];
        r.release->date = date;
    };
    // GLib may deliver one run of text in several calls and does not end it with a null byte, so
    // each piece is appended by its length.
    parser.text = [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        static_cast<Reading*>(data)->text.append(text, length);
    };
    parser.end_element = [](GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
        auto& r = *static_cast<Reading*>(data);
        std::string element = name;
        // Strips the copy in place and returns the same pointer, which is why the result can go to
        // g_free below.
        gchar* text = g_strstrip(g_strdup(r.text.c_str()));
        if (r.release && element == "p")
            r.release->paragraphs.push_back(text);
        else if (r.release && element == "li")
            r.release->items.push_back(text);
        else if (element == "release")
            r.release = nullptr;
        g_free(text);
        r.text.clear();
    };
    auto* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &reading, nullptr);
    EXPECT_TRUE(g_markup_parse_context_parse(context, text.data(), gssize(text.size()), nullptr));
    g_markup_parse_context_free(context);
    return reading.releases;
}

TEST(ReleaseNotes, TheMetainfoListsTheReleasesOfTheReleaseNotes)
{
    gchar* text = nullptr;
    auto path = std::string(TAVRO_RESOURCE_DIR) + "/" + applicationID + ".metainfo.xml";
    ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr));
    auto releases = metainfoReleases(text);
    g_free(text);

    auto notes = ReleaseNotes::load();
    ASSERT_FALSE(notes.empty());
    // Together with the lookup of each note below, equal counts also catch a release in the
    // metainfo that has no note.
    EXPECT_EQ(releases.size(), notes.size());
    for (const auto& note : notes) {
        SCOPED_TRACE(note.version);
        // Must come before the operator[] below, which would add an empty release for a missing
        // version.
        ASSERT_TRUE(releases.contains(note.version));
        const auto& release = releases[note.version];
        // Software centres need a day for each release; a note may have none.
        EXPECT_TRUE(release.date && releaseDay(*release.date));
        if (note.date) {
            EXPECT_EQ(release.date, note.date);
        }
        EXPECT_EQ(release.paragraphs, std::vector<std::string> {note.summary});
        std::vector<std::string> changes;
        for (const auto& change : note.changes)
            changes.push_back(change.text);
        // Order counts, and direct-only changes are compared as well, since the note's changes are
        // taken unfiltered.
        EXPECT_EQ(release.items, changes);
    }
    EXPECT_TRUE(releases.contains(TAVRO_VERSION)) << "the running version has a release";
}

} // namespace
} // namespace tavro
