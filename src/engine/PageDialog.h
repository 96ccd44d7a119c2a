// A page's JavaScript dialog and the person's answer to it.
#pragma once

#include <cstring>
#include <optional>
#include <string>

namespace tavro {

// A page's dialog text as the program carries it from the engine: at most
// this many bytes, ending before a UTF-8 sequence. A sheet shows far less (cut
// at a character, with an ellipsis); the cap keeps a page's megabytes from
// being copied on the way there, each copy holding the main loop.
inline constexpr size_t pageDialogCarriedBytes = 64 * 1024;

inline std::string carriedPageDialogText(const char* text)
{
    if (!text)
        return {};
    size_t length = strnlen(text, pageDialogCarriedBytes + 1);
    if (length > pageDialogCarriedBytes) {
        length = pageDialogCarriedBytes;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(text, length);
}

struct PageDialog {
    enum class Kind { alert, confirm, prompt };
    Kind kind = Kind::alert;
    std::string message;
    std::optional<std::string> defaultText; // prompt only
    std::string host; // of the asking frame's origin; empty for an opaque origin or a frame that is not known

    bool operator==(const PageDialog&) const = default;
};

struct PageDialogResult {
    bool isOK = false;
    std::optional<std::string> text; // the prompt's text

    static PageDialogResult ok(std::optional<std::string> text = std::nullopt) { return { true, std::move(text) }; }
    static PageDialogResult cancel() { return { false, std::nullopt }; }
    bool operator==(const PageDialogResult&) const = default;
};

} // namespace tavro
