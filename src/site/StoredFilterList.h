// The filter lists kept on disk as content-rule JSON: one "<identifier>.json"
// file per list in the "FilterLists" folder. The filter-list updater writes
// them; the content blocker reads them all at every preparation.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavro {

struct StoredFilterList {
    std::string identifier; // the file name without ".json"
    std::string json;
};

// $XDG_DATA_HOME/tavro/FilterLists
std::filesystem::path filterListsDirectory();

// Every ".json" file in the folder (not in folders below it), in ascending
// order of file name, also one not named after a known list. Never fails: a
// missing folder gives nothing, and a file that cannot be read as UTF-8 text
// is left out.
std::vector<StoredFilterList> readStoredFilterLists(const std::filesystem::path& folder);

} // namespace tavro
