#include "store/QuickSearchPreferences.h"

#include <cassert>

namespace tavro {

namespace {

// A switch reads as on unless a real boolean says otherwise.
bool switchValue(const UserDefaults& defaults, const char* key)
{
    auto stored = defaults.object(key);
    return !(stored && stored->is_boolean() && !stored->get<bool>());
}

} // namespace

QuickSearchPreferences::QuickSearchPreferences(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults))
{
    assert(defaults_);
    // The shortcut is stored as its JSON text; an object in its place (a
    // hand-edited file) is read the same way. Whatever is refused reads as
    // the default and stays stored until the next write.
    if (auto stored = defaults_->object(shortcutKey)) {
        std::optional<QuickSearchShortcut> read;
        if (stored->is_string())
            read = QuickSearchShortcut::decoded(stored->get<std::string>());
        else
            read = QuickSearchShortcut::decoded(*stored);
        shortcut_ = read.value_or(QuickSearchShortcut::defaultShortcut());
    }
    isEnabled_ = switchValue(*defaults_, enabledKey);
    showsMenuBarIcon_ = switchValue(*defaults_, showsMenuBarIconKey);
}

void QuickSearchPreferences::setShortcut(const QuickSearchShortcut& shortcut)
{
    bool isChange = shortcut != shortcut_;
    shortcut_ = shortcut;
    saveShortcut();
    if (isChange)
        shortcutChanged.emit();
}

void QuickSearchPreferences::saveShortcut()
{
    defaults_->set(shortcutKey, shortcut_.encoded());
}

void QuickSearchPreferences::setEnabled(bool enabled)
{
    bool isChange = enabled != isEnabled_;
    isEnabled_ = enabled;
    defaults_->set(enabledKey, enabled);
    if (isChange)
        isEnabledChanged.emit();
}

void QuickSearchPreferences::setShowsMenuBarIcon(bool shows)
{
    bool isChange = shows != showsMenuBarIcon_;
    showsMenuBarIcon_ = shows;
    defaults_->set(showsMenuBarIconKey, shows);
    if (isChange)
        showsMenuBarIconChanged.emit();
}

} // namespace tavro
