// The guide's text: a small line-based format of our own that looks like
// Markdown ("# " title, "## " sections, "- " bullets, paragraphs of text
// lines, and "<!-- word -->" directives for edition passages and the place of
// the shortcut table), read into a title and sections of blocks. Any text
// reads as some document; a guide that cannot be loaded gives a fixed one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavro {

struct TavroGuide {
    enum class Edition { direct, store };

    struct Paragraph {
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    struct Bullets {
        std::vector<std::string> items;
        bool operator==(const Bullets&) const = default;
    };
    struct Shortcuts {
        bool operator==(const Shortcuts&) const = default;
    };
    using Block = std::variant<Paragraph, Bullets, Shortcuts>;

    struct Section {
        std::string title;
        std::vector<Block> blocks;
        // The title's slug: lower case, runs of letters, marks and numbers
        // joined by "-".
        std::string id() const;
        bool operator==(const Section&) const = default;
    };

    // A piece of inline text with its styling.
    struct Run {
        std::string text;
        bool strong = false;
        bool emphasis = false;
        bool strikethrough = false;
        bool code = false;
        std::optional<std::string> link;
        bool operator==(const Run&) const = default;
    };

    std::string title;
    std::vector<Section> sections;
    bool operator==(const TavroGuide&) const = default;

    static TavroGuide parse(std::string_view text, Edition);
    // The shipped guide read for the edition; the fallback document when it
    // is missing or not UTF-8.
    static TavroGuide load(Edition);
    // Reads a text that was loaded from somewhere: none gives the fallback.
    static TavroGuide fromBytes(const std::optional<std::string>& bytes, Edition);
    static TavroGuide fallback();

    // The inline styling of a paragraph or bullet item: emphasis, strong
    // emphasis, strikethrough, code and links; no block structure, so a text
    // that starts "1. " or "> " stays as written.
    static std::vector<Run> inlineText(std::string_view text);
};

} // namespace tavro
