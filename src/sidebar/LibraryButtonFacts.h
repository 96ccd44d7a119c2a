// What the sidebar's Library button shows and does, decided from the
// download store's counts: the ring around its icon, the section a click
// opens, its help tag and what it reads out. Plain facts in, plain values
// out; the button gathers the facts from the store and the window.
#pragma once

#include "sidebar/ProgressLook.h"
#include "store/DownloadStore.h"
#include "window/LibrarySection.h"

#include <optional>
#include <string>

namespace tavro {

struct LibraryButtonFacts {
    int activeCount = 0;
    std::optional<DownloadStore::OverallProgress> overallProgress;
    int unseenCount = 0; // finished downloads not yet seen in the Library
    bool reduceMotion = false;
};

// No ring while nothing downloads; an unknown share travels (or stands
// still under Reduce Motion); a known share is held within 0 … 1.
std::optional<ProgressLook> libraryRingLook(const LibraryButtonFacts&);

// Running or unseen downloads open the Downloads section, else the section
// shown last.
LibrarySection libraryOpeningSection(const LibraryButtonFacts&, LibrarySection lastSection);

// "1 download in progress", "1,234 downloads in progress": the count in the
// current locale's digits and grouping.
std::string downloadsInProgressText(int count);

// The help tag: the running downloads, else "Library" with the count of the
// unseen ones when there are any.
std::string libraryHelpText(const LibraryButtonFacts&);

// The accessibility value: empty with nothing running or unseen; the running
// downloads with the ring's whole percent when it shows a share.
std::string libraryAccessibilityValueText(const LibraryButtonFacts&);

} // namespace tavro
