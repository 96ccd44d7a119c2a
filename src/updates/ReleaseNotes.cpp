/*
 * Decodes the shipped notes and derives from them what there is to show. load() passes the text to
 * parse(), which gives back all the notes or none; entries() then filters them by channel, decides
 * which one describes the running build, and orders them. AvailableUpdate::make() stands apart
 * from that path and works from the updater's phase and the notes found for the update. No state
 * is kept between calls.
 */
#include "updates/ReleaseNotes.h"

#include "platform/Resources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace tavro {

namespace {

// Strict decoding: every required key present with its type, optional keys
// absent or of their type. Throws on anything else; `parse` turns that into
// an empty list.
ReleaseNote decodeNote(const nlohmann::json& object)
{
    if (!object.is_object())
        throw std::runtime_error("note");
    ReleaseNote note;
    note.version = object.at("version").get<std::string>();
    if (auto it = object.find("build"); it != object.end() && !it->is_null()) {
        // The type is tested first because get<int>() alone would also convert a fraction such as
        // 2.5 or a boolean.
        if (!it->is_number_integer())
            throw std::runtime_error("build");
        note.build = it->get<int>();
    }
    if (auto it = object.find("date"); it != object.end() && !it->is_null())
        note.date = it->get<std::string>();
    note.summary = object.at("summary").get<std::string>();
    const auto& changes = object.at("changes");
    if (!changes.is_array())
        throw std::runtime_error("changes");
    for (const auto& change : changes) {
        if (!change.is_object())
            throw std::runtime_error("change");
        ReleaseNote::Change decoded;
        decoded.text = change.at("text").get<std::string>();
        if (auto it = change.find("directOnly"); it != change.end() && !it->is_null())
            decoded.directOnly = it->get<bool>();
        note.changes.push_back(std::move(decoded));
    }
    return note;
}

// The sign is taken off by hand because from_chars accepts no leading plus. Requiring digits in
// all that is left refuses a second sign, spaces and a lone "-". "-42" leaves "42", which is read
// as 42 and then negated.
std::optional<int> parseInteger(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Wider than int, so that 2147483648 can be held before negation makes it INT_MIN; without the
    // minus, the same digits fail the range test below.
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

} // namespace

std::vector<ReleaseNote> ReleaseNotes::parse(const std::string& text)
{
    try {
        auto json = nlohmann::json::parse(text);
        std::vector<ReleaseNote> notes;
        const auto& list = json.at("notes");
        if (!list.is_array())
            return {};
        // A note that does not decode throws out of this loop, so the notes already collected are
        // dropped as well.
        for (const auto& note : list)
            notes.push_back(decodeNote(note));
        return notes;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<ReleaseNote> ReleaseNotes::load()
{
    auto text = shippedText("ReleaseNotes.json");
    return text ? parse(*text) : std::vector<ReleaseNote> {};
}

std::optional<int> InstalledVersion::parseBuild(const std::string& text)
{
    return parseInteger(text);
}

// A TAVRO_BUILD that is not a plain integer leaves the build empty; entries() then marks nothing
// as installed, and AvailableUpdate::make() skips its build comparison.
InstalledVersion InstalledVersion::current()
{
    return {TAVRO_VERSION, parseBuild(TAVRO_BUILD)};
}

std::string WhatsNewEntry::identifier() const
{
    return version + (build ? "-" + std::to_string(*build) : std::string("-next"));
}

std::string WhatsNewEntry::title() const
{
    return build ? version + " (" + std::to_string(*build) + ")" : version + ", next build";
}

std::string installedVersionText(const InstalledVersion& installed)
{
    return installed.build ? installed.version + " (" + std::to_string(*installed.build) + ")" : installed.version;
}

std::vector<WhatsNewEntry> ReleaseNotes::entries(const std::vector<ReleaseNote>& notes, const InstalledVersion& installed,
                                                 UpdateChannel channel)
{
    // Every note counts here, even one the channel filter drops below. With build 210 installed
    // and notes for 200 and for no build, the highest is 200 and the unnumbered note is taken as
    // 210. Add a note for 210 and the unnumbered one stays "next build".
    std::optional<int> highest;
    for (const auto& note : notes) {
        if (note.build)
            highest = std::max(highest.value_or(*note.build), *note.build);
    }
    // Whether the numbered notes reach the running build; if not, a note
    // without a build describes the running program.
    bool cover = !installed.build || (highest && *highest >= *installed.build);

    std::vector<WhatsNewEntry> entries;
    for (const auto& note : notes) {
        WhatsNewEntry entry {note.version, note.build, note.date, note.summary, {}, false};
        for (const auto& change : note.changes) {
            if (channel == UpdateChannel::direct || !change.directOnly)
                entry.changes.push_back(change);
        }
        if (entry.changes.empty())
            continue;
        if (!note.build && !cover) {
            entry.build = installed.build;
            entry.isInstalled = true;
        } else if (note.build) {
            entry.isInstalled = installed.build && *note.build == *installed.build;
        }
        entries.push_back(std::move(entry));
    }
    // Highest build first, a missing build above every number; stable.
    std::stable_sort(entries.begin(), entries.end(), [](const WhatsNewEntry& a, const WhatsNewEntry& b) {
        // Two missing builds compare as equal, which the sort's strict ordering requires, so such
        // notes keep their file order.
        if (!a.build || !b.build)
            return !a.build && b.build;
        return *a.build > *b.build;
    });
    // The installed entry moves above even newer ones and the rest keep their order: next, 220,
    // 210 (installed), 200 becomes 210, next, 220, 200.
    std::stable_partition(entries.begin(), entries.end(), [](const WhatsNewEntry& e) { return e.isInstalled; });
    return entries;
}

std::optional<AvailableUpdate> AvailableUpdate::make(UpdateChannel channel, const UpdatePhase& phase,
                                                     const std::optional<UpdateNotes>& found, const InstalledVersion& installed)
{
    if (channel == UpdateChannel::store)
        return std::nullopt;
    using K = UpdatePhase::Kind;
    UpdateVersion version;
    // While downloading, the version is taken from the notes found, so without them there is no
    // card yet.
    if (phase.kind == K::downloading) {
        if (!found)
            return std::nullopt;
        version = found->version;
    } else if (phase.kind == K::ready || phase.kind == K::installing) {
        version = phase.version;
    } else {
        return std::nullopt;
    }
    // An equal build is refused too: with 210 installed, 210 gives no card and 211 does. Both
    // builds must be numbers for the comparison to be made.
    if (installed.build) {
        if (auto build = parseInteger(version.build); build && *build <= *installed.build)
            return std::nullopt;
    }
    AvailableUpdate update;
    update.version = version;
    if (found && found->version == version)
        update.notes = found->text;
    update.canInstall = phase.kind == K::ready;
    update.isInstalling = phase.kind == K::installing;
    return update;
}

std::optional<CalendarDay> releaseDay(const std::string& text)
{
    std::vector<int> numbers;
    std::size_t start = 0;
    // The bound includes text.size(), so a trailing "-" yields one last empty piece, which is
    // skipped. "2025-03-14" gives 2025, 3 and 14.
    while (start <= text.size()) {
        std::size_t end = text.find('-', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            if (auto number = parseInteger(piece))
                numbers.push_back(*number);
        }
        start = end + 1;
    }
    if (numbers.size() != 3)
        return std::nullopt;
    CalendarDay day {numbers[0], numbers[1], numbers[2]};
    if (day.month < 1 || day.month > 12 || day.day < 1 || day.year < 1)
        return std::nullopt;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (day.year % 4 == 0 && day.year % 100 != 0) || day.year % 400 == 0;
    // February 2024 gives 28 + 1 = 29. The month was checked above, so the index stays within the
    // table.
    int length = lengths[day.month - 1] + (day.month == 2 && leap ? 1 : 0);
    if (day.day > length)
        return std::nullopt;
    return day;
}

} // namespace tavro
