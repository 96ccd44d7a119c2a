// What a bookmark's rename field holds while a name is typed: the name it
// started from, the text now, and whether the edit already ended. Ending it
// decides once what the edit comes to; every later ending (the focus loss
// that follows Return, the field leaving the screen) comes to nothing.
#pragma once

#include <optional>
#include <string>

namespace tavro {

struct LibraryRenameDraft {
    struct Outcome {
        enum class Kind { rename, unchanged };
        Kind kind = Kind::unchanged;
        std::string text; // the new name, as typed, for `rename`

        bool operator==(const Outcome&) const = default;
    };

    std::string original;
    std::string text;
    bool hasEnded = false;

    bool operator==(const LibraryRenameDraft&) const = default;

    [[nodiscard]] std::optional<Outcome> end(bool cancelled)
    {
        if (hasEnded)
            return std::nullopt;
        hasEnded = true;
        // The text goes to the store as typed: trimming is the store's rule.
        if (cancelled || text == original)
            return Outcome {};
        return Outcome { Outcome::Kind::rename, text };
    }
};

} // namespace tavro
