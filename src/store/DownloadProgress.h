// The live progress of one download, read by that download's row so that a
// progress tick redraws that row alone. The download store updates it.
#pragma once

#include "platform/ObservedField.h"

#include <cstdint>
#include <optional>

namespace tavro {

class DownloadStore;

class DownloadProgress {
public:
    ObservedField<std::optional<double>, DownloadProgress> fractionCompleted;
    ObservedField<std::optional<int64_t>, DownloadProgress> totalBytes;

    // Assigns each value only when it differs from the current one.
    void update(std::optional<double> fraction, std::optional<int64_t> total)
    {
        fractionCompleted.set(fraction);
        totalBytes.set(total);
    }
};

} // namespace tavro
