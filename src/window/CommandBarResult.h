// One row under the command bar field: what it shows and what committing it
// does. Rows are plain values; the command bar model builds them and the
// window performs the committed one by its kind.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <variant>

namespace tavro {

struct CommandBarResult {
    // What committing the row does. The payload of `switchToTab` is the id of
    // a sidebar entry, not of its tab.
    class Kind {
    public:
        enum class Case { go, search, switchToTab, bookmark, history };

        static Kind go(Url url) { return Kind(Case::go, std::move(url)); }
        static Kind search(Url url) { return Kind(Case::search, std::move(url)); }
        static Kind switchToTab(Uuid entryID) { return Kind(entryID); }
        static Kind bookmark(Url url) { return Kind(Case::bookmark, std::move(url)); }
        static Kind history(Url url) { return Kind(Case::history, std::move(url)); }

        Case kind() const { return case_; }
        bool is(Case c) const { return case_ == c; }
        // The address of every case but `switchToTab`.
        const Url* url() const { return std::get_if<Url>(&payload_); }
        // The entry id of `switchToTab`.
        const Uuid* entryID() const { return std::get_if<Uuid>(&payload_); }

        bool operator==(const Kind&) const = default;

    private:
        Kind(Case c, Url url) : case_(c), payload_(std::move(url)) { }
        explicit Kind(Uuid id) : case_(Case::switchToTab), payload_(id) { }

        Case case_;
        std::variant<Url, Uuid> payload_;
    };

    std::string id;
    Kind kind = Kind::go(Url());
    std::string title;
    std::string subtitle;
    std::string hint;
    std::optional<Url> iconURL;
    std::optional<std::string> symbol;

    bool operator==(const CommandBarResult&) const = default;
};

} // namespace tavro
