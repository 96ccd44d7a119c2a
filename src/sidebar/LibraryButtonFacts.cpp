/*
 * Works out the ring's look, the section to open and the texts from a set of facts, keeping no
 * state. Running downloads take precedence over unseen ones in both texts, and the spoken
 * percentage is taken from the ring's own look.
 */
#include "sidebar/LibraryButtonFacts.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// Only a count of exactly 1 takes the singular, so 0 reads as downloads.
std::string countedDownloads(int count)
{
    return formattedInteger(count) + (count == 1 ? " download" : " downloads");
}

std::string finishedDownloads(int count)
{
    return formattedInteger(count) + (count == 1 ? " finished download" : " finished downloads");
}

} // namespace

std::optional<ProgressLook> libraryRingLook(const LibraryButtonFacts& facts)
{
    if (!facts.overallProgress)
        return std::nullopt;
    if (facts.overallProgress->kind == DownloadStore::OverallProgress::Kind::indeterminate)
        return facts.reduceMotion ? ProgressLook::still() : ProgressLook::travelling();
    // Tested for NaN before clamping, because comparisons with NaN are false and the clamp would
    // let it through. A share of 1.3 becomes 1.
    double fraction = facts.overallProgress->fraction;
    // A share that is not a number counts as nothing done yet.
    return ProgressLook::of(std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0));
}

LibrarySection libraryOpeningSection(const LibraryButtonFacts& facts, LibrarySection lastSection)
{
    return facts.activeCount > 0 || facts.unseenCount > 0 ? LibrarySection::downloads : lastSection;
}

std::string downloadsInProgressText(int count)
{
    return countedDownloads(count) + " in progress";
}

std::string libraryHelpText(const LibraryButtonFacts& facts)
{
    // With 2 running and 3 unseen, only the 2 are mentioned.
    if (facts.activeCount > 0)
        return downloadsInProgressText(facts.activeCount);
    if (facts.unseenCount <= 0)
        return "Library";
    return "Library, " + finishedDownloads(facts.unseenCount);
}

std::string libraryAccessibilityValueText(const LibraryButtonFacts& facts)
{
    if (facts.activeCount <= 0)
        return facts.unseenCount > 0 ? finishedDownloads(facts.unseenCount) : std::string();
    auto text = downloadsInProgressText(facts.activeCount);
    auto ring = libraryRingLook(facts);
    // A share of 0.426 reads as 43 percent; a travelling or still ring adds nothing.
    if (ring && ring->kind == ProgressLook::Kind::fraction)
        text += ", " + std::to_string(long(std::round(ring->fraction * 100))) + " percent";
    return text;
}

} // namespace tavro
