// The record of the open browser windows from which the next launch opens
// them again: each window's space and entry, its size and whether it was in
// full screen, in the order the windows were made. It lives under the key
// "windows" of its own defaults suite, "com.tavro.browser.windows" (one JSON
// file in the config folder, replaced atomically on every change); the test
// host keeps it in memory. The window registry writes it; the application
// reads it at launch.
#pragma once

#include "platform/Uuid.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class UserDefaults;

class WindowRecords {
public:
    static constexpr const char* suiteName = "com.tavro.browser.windows";

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    struct Record {
        Uuid spaceID;
        std::optional<Uuid> entryID;
        std::optional<Size> size;
        bool isFullScreen = false;
        bool operator==(const Record&) const = default;
    };

    // The suite must not be null.
    explicit WindowRecords(std::shared_ptr<UserDefaults> suite);
    static std::shared_ptr<WindowRecords> standard();
    static std::shared_ptr<WindowRecords> inMemory();

    // The stored records; one that cannot be read (no space id, a size that
    // is not two positive whole numbers) is skipped, the others are kept.
    std::vector<Record> read() const;
    // Replaces the stored records; writes nothing when they are unchanged.
    void write(const std::vector<Record>&);

    // A size larger than any screen is a damaged record, not a window.
    static constexpr int largestSide = 32768;

private:
    std::shared_ptr<UserDefaults> suite_;
};

} // namespace tavro
