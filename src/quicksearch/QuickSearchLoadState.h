// How far the results page under the Quick Search field has come: nothing
// asked yet, loading, loaded, or failed with the message the card shows in
// its place. The results web view sets it; the card's view draws from it.
#pragma once

#include <string>

namespace tavro {

struct QuickSearchLoadState {
    enum class Case { idle, loading, loaded, failed };

    Case kind = Case::idle;
    std::string message; // what to show, for `failed` only

    static QuickSearchLoadState idle() { return {}; }
    static QuickSearchLoadState loading() { return { Case::loading, {} }; }
    static QuickSearchLoadState loaded() { return { Case::loaded, {} }; }
    static QuickSearchLoadState failed(std::string message) { return { Case::failed, std::move(message) }; }

    bool isLoading() const { return kind == Case::loading; }
    bool operator==(const QuickSearchLoadState&) const = default;
};

} // namespace tavro
