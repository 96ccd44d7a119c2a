// Storage for many short texts that live and die together (the command bar's
// copies of bookmarks and visits, the completion index's keys): each text is
// copied once into large blocks that never move, so thousands of texts cost a
// few allocations, and views into them stay valid for the storage's life.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tavro {

class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    TextBlocks(TextBlocks&&) = default;
    TextBlocks& operator=(TextBlocks&&) = default;

    std::string_view keep(std::string_view text)
    {
        if (text.empty())
            return {};
        if (text.size() > room_) {
            std::size_t size = std::max(text.size(), blockSize);
            blocks_.push_back(std::make_unique<char[]>(size));
            next_ = blocks_.back().get();
            room_ = size;
        }
        char* start = next_;
        std::copy(text.begin(), text.end(), start);
        next_ += text.size();
        room_ -= text.size();
        return { start, text.size() };
    }

private:
    static constexpr std::size_t blockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
};

} // namespace tavro
