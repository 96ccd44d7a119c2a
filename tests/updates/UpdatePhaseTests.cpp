/*
 * Tests the update phase as a rule from one phase and one event to the next phase, and then what
 * the interface draws from it. One table holds the transitions and serves two tests: the first
 * runs each row, the second pairs sample phases with sample events and uses the table to know
 * which pairs must change nothing. A transition added to the rule therefore needs a row here, or
 * the second test fails for it if its pair is among the samples. The last tests map a phase to its
 * note or button, and a channel and phase to the menu command.
 */
#include "updates/UpdateControlContent.h"
#include "updates/UpdatePhase.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavro {
namespace {

using P = UpdatePhase;
using E = UpdateEvent;
using EK = UpdateEvent::Kind;

const UpdateVersion v {"2.1", "210"};
// A second version, needed to show that a newer staged update replaces the one already ready.
const UpdateVersion w {"2.2", "220"};

// One transition. `from` and `event` also act as the key by which the second phase test looks up a
// pair, so they must match its samples exactly, flag and version included.
struct PhaseRow {
    const char* name;
    P from;
    E event;
    P to;
};

// Every pair the phase rule names; every other pair must leave the phase as it is.
const std::vector<PhaseRow>& listedRows()
{
    // Built on the first call and then shared, as the second test asks for it again for each pair.
    // The flag on checking and downloading tells the person's request (true) from background work
    // (false), and it decides what shows: a failure from `checking(true)` gives the failed
    // message, from `checking(false)` plain idle. Asking joins background work by turning false
    // into true. Staged leads to ready from idle, checking, downloading and the passing messages
    // alike, whoever started the check.
    static const std::vector<PhaseRow> rows = {
        {"idle: a check begins", P::idle(), E::checkBegan(true), P::checking(true)},
        {"idle: a background check begins", P::idle(), E::checkBegan(false), P::checking(false)},
        {"idle: staged", P::idle(), E::staged(v), P::ready(v)},
        {"idle: found downloads unseen", P::idle(), E::of(EK::found), P::downloading(false)},

        {"person's check: staged", P::checking(true), E::staged(v), P::ready(v)},
        {"background check: staged", P::checking(false), E::staged(v), P::ready(v)},
        {"person's check fails visibly", P::checking(true), E::failedWith(UpdateFailure::failed), P::failedWith(UpdateFailure::failed)},
        {"person's check: cannot update here", P::checking(true), E::failedWith(UpdateFailure::cannotUpdateHere), P::failedWith(UpdateFailure::cannotUpdateHere)},
        {"background check fails unseen", P::checking(false), E::failedWith(UpdateFailure::failed), P::idle()},
        {"background check, cannot update, unseen", P::checking(false), E::failedWith(UpdateFailure::cannotUpdateHere), P::idle()},
        {"person joins a background check", P::checking(false), E::of(EK::personAsked), P::checking(true)},
        {"person asks again", P::checking(true), E::of(EK::personAsked), P::checking(true)},
        {"person's check finds", P::checking(true), E::of(EK::found), P::downloading(true)},
        {"background check finds", P::checking(false), E::of(EK::found), P::downloading(false)},
        {"person's check: nothing new", P::checking(true), E::of(EK::none), P::upToDate()},
        {"background check: nothing new", P::checking(false), E::of(EK::none), P::idle()},

        {"person's download: staged", P::downloading(true), E::staged(v), P::ready(v)},
        {"background download: staged", P::downloading(false), E::staged(v), P::ready(v)},
        {"person's download fails visibly", P::downloading(true), E::failedWith(UpdateFailure::failed), P::failedWith(UpdateFailure::failed)},
        {"person's download: cannot update here", P::downloading(true), E::failedWith(UpdateFailure::cannotUpdateHere), P::failedWith(UpdateFailure::cannotUpdateHere)},
        {"background download, cannot update, unseen", P::downloading(false), E::failedWith(UpdateFailure::cannotUpdateHere), P::idle()},
        {"background download fails unseen", P::downloading(false), E::failedWith(UpdateFailure::failed), P::idle()},
        {"person joins a background download", P::downloading(false), E::of(EK::personAsked), P::downloading(true)},
        {"person's download: nothing", P::downloading(true), E::of(EK::none), P::upToDate()},
        {"background download: nothing", P::downloading(false), E::of(EK::none), P::idle()},

        {"ready: a newer version staged", P::ready(v), E::staged(w), P::ready(w)},
        {"ready: same version staged", P::ready(v), E::staged(v), P::ready(v)},
        {"ready: install begins", P::ready(v), E::of(EK::installBegan), P::installing(v)},
        {"ready: withdrawn", P::ready(v), E::of(EK::withdrawn), P::idle()},

        {"installing: did not happen", P::installing(v), E::of(EK::installDidNotHappen), P::ready(v)},
        {"installing: withdrawn", P::installing(v), E::of(EK::withdrawn), P::idle()},

        {"failed: check begins", P::failedWith(UpdateFailure::failed), E::checkBegan(true), P::checking(true)},
        {"failed: background check begins", P::failedWith(UpdateFailure::failed), E::checkBegan(false), P::checking(false)},
        {"cannot update: check begins", P::failedWith(UpdateFailure::cannotUpdateHere), E::checkBegan(true), P::checking(true)},
        {"cannot update: background check begins", P::failedWith(UpdateFailure::cannotUpdateHere), E::checkBegan(false), P::checking(false)},
        {"failed: staged", P::failedWith(UpdateFailure::failed), E::staged(v), P::ready(v)},
        {"failed: note expires", P::failedWith(UpdateFailure::failed), E::of(EK::noteExpired), P::idle()},
        {"cannot update: note expires", P::failedWith(UpdateFailure::cannotUpdateHere), E::of(EK::noteExpired), P::idle()},
        {"cannot update: staged", P::failedWith(UpdateFailure::cannotUpdateHere), E::staged(v), P::ready(v)},
        {"up to date: check begins", P::upToDate(), E::checkBegan(true), P::checking(true)},
        {"up to date: background check begins", P::upToDate(), E::checkBegan(false), P::checking(false)},
        {"up to date: staged", P::upToDate(), E::staged(v), P::ready(v)},
        {"up to date: note expires", P::upToDate(), E::of(EK::noteExpired), P::idle()},
    };
    return rows;
}

// Covers the transitions that are named, including two that name an unchanged phase on purpose:
// asking again during one's own check, and staging the version that is already ready.
TEST(UpdatePhase, EveryListedPairMovesThePhaseAsTheRuleSays)
{
    for (const auto& row : listedRows()) {
        SCOPED_TRACE(row.name);
        // `applying` returns the new phase and leaves `row.from` as it is, so the shared table can
        // be used again by the next test.
        EXPECT_EQ(row.from.applying(row.event), row.to);
    }
}

// Guards against transitions nobody listed. 10 phases by 12 events make 120 pairs; 42 of them are
// in the table and are skipped, and the other 78 must return the phase they started from.
TEST(UpdatePhase, EveryPairTheRuleDoesNotNameLeavesThePhaseUnchanged)
{
    // Both flag values and both failures appear, since the rule treats them apart. A new kind of
    // phase has to be added here as well, or its unlisted pairs go untested.
    const std::vector<P> phases = {
        P::checking(true), P::checking(false), P::downloading(true), P::downloading(false), P::ready(v),
        P::installing(v), P::failedWith(UpdateFailure::failed), P::failedWith(UpdateFailure::cannotUpdateHere),
        P::idle(), P::upToDate(),
    };
    // Staged appears with `v` alone, so replacing `v` by `w` while ready is covered by the table
    // and not by this sweep.
    const std::vector<E> events = {
        E::checkBegan(true), E::checkBegan(false), E::staged(v),
        E::failedWith(UpdateFailure::failed), E::failedWith(UpdateFailure::cannotUpdateHere),
        E::of(EK::personAsked), E::of(EK::found), E::of(EK::none), E::of(EK::installBegan),
        E::of(EK::installDidNotHappen), E::of(EK::withdrawn), E::of(EK::noteExpired),
    };
    // Loops by index so that a failing pair can be named by its two positions.
    for (size_t p = 0; p < phases.size(); ++p) {
        for (size_t e = 0; e < events.size(); ++e) {
            // A pair counts as listed only if the whole phase and the whole event are equal: a row
            // for `checking(false)` does not excuse `checking(true)`.
            bool listed = false;
            for (const auto& row : listedRows())
                listed = listed || (row.from == phases[p] && row.event == events[e]);
            // The previous test has already checked this pair against its own expected phase,
            // which usually differs from the starting one.
            if (listed)
                continue;
            // The numbers are positions in the two lists above, counted from 0: "phase 8, event 8"
            // is idle with `installBegan`.
            SCOPED_TRACE(testing::Message() << "phase " << p << ", event " << e);
            EXPECT_EQ(phases[p].applying(events[e]), phases[p]);
        }
    }
    // Among them the quiet ones that matter: found while downloading, a
    // background checkBegan while checking, install begun while idle.
    EXPECT_EQ(P::downloading(true).applying(E::of(EK::found)), P::downloading(true));
    // If this event were taken, the flag would fall to false and the person's own check would end
    // without showing its result.
    EXPECT_EQ(P::checking(true).applying(E::checkBegan(false)), P::checking(true));
    // Idle holds no version, so there is nothing an installing phase could name.
    EXPECT_EQ(P::idle().applying(E::of(EK::installBegan)), P::idle());
}

// Background work shows nothing at all, while the same phase started by the person shows a note.
// Ready is the one phase that gives a button, and the button carries the version to install.
TEST(UpdateControlContent, EachPhaseShowsItsNoteOrButton)
{
    using C = UpdateControlContent;
    struct Row {
        const char* name;
        P phase;
        // Empty means the control is absent, which is different from a note with no text.
        std::optional<C> content;
    } rows[] = {
        {"person's check", P::checking(true), C::note("Checking\u2026")},
        {"background check", P::checking(false), std::nullopt},
        {"person's download", P::downloading(true), C::note("Downloading\u2026")},
        {"background download", P::downloading(false), std::nullopt},
        {"ready", P::ready(v), C::button(v)},
        {"installing", P::installing(v), C::note("Installing\u2026")},
        {"failed", P::failedWith(UpdateFailure::failed), C::note("Couldn't check for updates")},
        {"cannot update here", P::failedWith(UpdateFailure::cannotUpdateHere), C::note("Install Tavro in a folder you own to update")},
        {"up to date", P::upToDate(), C::note("Tavro is up to date")},
        {"idle", P::idle(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares the optionals themselves, so a note where none is due fails just as a missing
        // or misworded one does.
        EXPECT_EQ(C::forPhase(row.phase), row.content);
    }
}

// The command exists on the direct channel alone; on the store channel it stays at its defaults
// even when an update is ready. It is switched off while the person's own check or download runs
// and while installing, but stays on during background work, because choosing it then takes that
// work over.
TEST(UpdateCommand, TitleEnablingAndPresenceFollowTheChannelAndPhase)
{
    struct Row {
        const char* name;
        UpdateChannel channel;
        P phase;
        // In the rows the third value is false exactly where the command cannot be chosen, and the
        // last is true only for ready, where the title changes and choosing it installs instead of
        // checking.
        UpdateCommand command;
    } rows[] = {
        {"store channel: no item", UpdateChannel::store, P::ready(v), {}},
        {"idle", UpdateChannel::direct, P::idle(), {true, "Check for Updates", true, false}},
        {"a background check can be taken over", UpdateChannel::direct, P::checking(false), {true, "Check for Updates", true, false}},
        {"a background download too", UpdateChannel::direct, P::downloading(false), {true, "Check for Updates", true, false}},
        {"the person's check runs", UpdateChannel::direct, P::checking(true), {true, "Check for Updates", false, false}},
        {"the person's download runs", UpdateChannel::direct, P::downloading(true), {true, "Check for Updates", false, false}},
        {"ready installs", UpdateChannel::direct, P::ready(v), {true, "Update Tavro Now", true, true}},
        {"installing", UpdateChannel::direct, P::installing(v), {true, "Check for Updates", false, false}},
        {"failed", UpdateChannel::direct, P::failedWith(UpdateFailure::failed), {true, "Check for Updates", true, false}},
        {"up to date", UpdateChannel::direct, P::upToDate(), {true, "Check for Updates", true, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The phase decides title and enabling together, so a title that changes without its
        // flags, or the reverse, fails the row.
        EXPECT_EQ(UpdateCommand::of(row.channel, row.phase), row.command);
    }
    // The text joins both parts of the version: "2.1" and "210" become "2.1 (210)".
    EXPECT_EQ(updateButtonHelpText(v), "Tavro 2.1 (210) is ready. Installs it and reopens Tavro.");
}

} // namespace
} // namespace tavro
