// The answer side of Deep Search: the passages handed to the local language
// model, the instructions and prompt it is given, the reasons it cannot be
// used (in words for the person), and the clean-up of the text it writes
// into a direct answer followed by bullets. Pure functions; the server that
// writes the answer is `LocalModelServer`.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

namespace SummaryEngine {

struct Passage {
    std::string source; // the site's name, as listed among the sources
    std::string title;
    std::string text; // the excerpt
    bool operator==(const Passage&) const = default;
};

// Whether the local language model can be used, and if not, why.
enum class Availability {
    available,
    notEligible, // no usable model address (none set, or not on this computer)
    turnedOff, // Deep Search is off in Settings
    notReady, // the server is still loading its model
    unavailable, // any other reason
};

// The instructions of every answer, lines joined by line feeds.
const std::string& instructions();

// The user message for the query and the passages.
std::string prompt(std::string_view query, const std::vector<Passage>& passages);

// None when available; otherwise the sentence the person reads.
std::optional<std::string> unavailableReason(Availability);

// The answer so far, cleaned. While streaming (`final` false) the last line,
// which may still grow, is passed through as it is.
std::string cleanAnswer(std::string_view text, const std::vector<std::string>& sourceNames, bool final);

// One line cleaned; none drops it, the empty text is a blank line.
// `names` are the source names lower-cased.
std::optional<std::string> cleanLine(std::string_view line, const std::set<std::string>& names);

} // namespace SummaryEngine

} // namespace tavro
