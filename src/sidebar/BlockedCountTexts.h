// The words for how many pop-ups and redirects a page had blocked, as the tab
// rows' notes, the pinned tiles and their accessibility read them. Every
// count text gives none below 1.
#pragma once

#include <optional>
#include <string>

namespace tavro {

// "12 blocked"; "99+ blocked" from 100 on.
std::optional<std::string> blockedCountWords(int count);
// "12"; "99+" from 100 on.
std::optional<std::string> blockedCountCompact(int count);
// "1 pop-up or redirect blocked", "12 pop-ups or redirects blocked": the
// exact count, however large.
std::optional<std::string> blockedCountHelp(int count);
std::optional<std::string> blockedCountPhrase(int count);
// A pinned tile's help text: the title, then ", " and the help sentence;
// the title alone below 1.
std::string titleWithBlockedCount(const std::string& title, int count);
// The state phrase and the blocked phrase, whichever exist, joined with
// ", "; empty when neither does.
std::string accessibilityValueWithBlockedCount(const std::optional<std::string>& phrase, int count);

} // namespace tavro
