// A page's JavaScript dialog and the person's answer to it.
#pragma once

#include <optional>
#include <string>

namespace tavro {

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
