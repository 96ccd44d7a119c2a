// The text field in which a folder takes a new name. It ends exactly once:
// Return, losing the focus or being taken away commit the text; Escape
// cancels. It takes the keyboard focus when it appears.
#pragma once

#include <gtkmm/entry.h>

#include <functional>
#include <optional>
#include <string>

namespace tavro {

class FolderNameField : public Gtk::Entry {
public:
    // `onEnd` hears the text to commit, or none for a cancel.
    FolderNameField(const std::string& name, std::function<void(std::optional<std::string>)> onEnd);
    ~FolderNameField() override;

    void commit();
    void cancel();
    bool hasEnded() const { return hasEnded_; }

private:
    void end(std::optional<std::string>);

    std::function<void(std::optional<std::string>)> onEnd_;
    // The text as last typed: the destructor runs once the entry has let
    // its text widget go, and can no longer read it there.
    std::string text_;
    bool hasEnded_ = false;
    bool hadFocus_ = false;
};

} // namespace tavro
