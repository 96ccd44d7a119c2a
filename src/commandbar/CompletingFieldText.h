// What a completing text field is to show: its text and the selected range.
// The range is in UTF-16 code units, the unit of the selections the command
// bar and Quick Search hand around; the field converts it to GTK's character
// offsets when it applies it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tavro {

struct CompletingFieldText {
    struct Selection {
        std::size_t location = 0;
        std::size_t length = 0;
        bool operator==(const Selection&) const = default;
    };

    std::string text;
    // None: the caret stands at the end of the text with nothing selected.
    std::optional<Selection> selection;

    bool operator==(const CompletingFieldText&) const = default;
};

} // namespace tavro
