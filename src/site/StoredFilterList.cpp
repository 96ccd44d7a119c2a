/*
 * Loads the stored lists in two passes: it first collects and sorts the matching paths, then reads
 * each file whole into memory.
 */
#include "site/StoredFilterList.h"

#include "platform/Paths.h"
#include "site/TextFile.h"

#include <algorithm>
#include <system_error>

namespace tavro {

std::filesystem::path filterListsDirectory()
{
    return dataDirectory() / "FilterLists";
}

std::vector<StoredFilterList> readStoredFilterLists(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return {};
    // Stepped by hand: the range form throws when a step fails.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // The match is exact, so a name ending in ".JSON" is passed over.
        if (entries->path().extension() == ".json")
            files.push_back(entries->path());
    }
    // Directory order is unspecified, so sorting keeps the order of the lists stable between runs.
    // Names compare by bytes: "b10.json" comes before "b2.json".
    std::sort(files.begin(), files.end(),
        [](const auto& left, const auto& right) { return left.filename().native() < right.filename().native(); });

    std::vector<StoredFilterList> lists;
    for (const auto& file : files) {
        if (auto json = readUtf8TextFile(file))
            lists.push_back({ file.stem().string(), std::move(*json) });
    }
    return lists;
}

} // namespace tavro
