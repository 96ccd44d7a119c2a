/*
 * Turns window records into a JSON array under one defaults key and back. Reading is lenient,
 * since the stored text may be damaged: each element is checked on its own, and only a missing or
 * malformed space id discards the whole record. Writing builds the complete list first and
 * compares it with what is stored.
 */
#include "window/WindowRecords.h"

#include "platform/UserDefaults.h"

namespace tavro {

namespace {

constexpr const char* windowsKey = "windows";

// One side of a window, or none unless it is a JSON integer from 1 to largestSide: 32768 passes,
// while 0, 32769 and 1200.0 do not. The range is checked on 64 bits, before the narrowing to int
// could turn a huge number into a plausible one.
std::optional<int> side(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    auto value = found->get<int64_t>();
    if (value <= 0 || value > WindowRecords::largestSide)
        return std::nullopt;
    return int(value);
}

std::optional<WindowRecords::Record> readRecord(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto spaceText = object.find("spaceID");
    if (spaceText == object.end() || !spaceText->is_string())
        return std::nullopt;
    auto spaceID = Uuid::parse(spaceText->get<std::string>());
    if (!spaceID)
        return std::nullopt;
    WindowRecords::Record record { *spaceID, std::nullopt, std::nullopt, false };
    // An absent or unreadable entry id leaves the record without an entry; the window's space is
    // still known.
    if (auto entryText = object.find("entryID"); entryText != object.end() && entryText->is_string())
        record.entryID = Uuid::parse(entryText->get<std::string>());
    auto width = side(object, "width");
    auto height = side(object, "height");
    // A size needs both sides; with one missing or out of range the record is kept without a size.
    if (width && height)
        record.size = WindowRecords::Size { *width, *height };
    if (auto fullScreen = object.find("fullScreen"); fullScreen != object.end() && fullScreen->is_boolean())
        record.isFullScreen = fullScreen->get<bool>();
    return record;
}

// Absent values are left out rather than written as null, which readRecord takes as none.
nlohmann::json writtenRecord(const WindowRecords::Record& record)
{
    nlohmann::json object = { { "spaceID", record.spaceID.string() }, { "fullScreen", record.isFullScreen } };
    if (record.entryID)
        object["entryID"] = record.entryID->string();
    if (record.size) {
        object["width"] = record.size->width;
        object["height"] = record.size->height;
    }
    return object;
}

} // namespace

WindowRecords::WindowRecords(std::shared_ptr<UserDefaults> suite)
    : suite_(std::move(suite))
{
}

std::shared_ptr<WindowRecords> WindowRecords::standard()
{
    // When the suite cannot be had, records live in memory for this run, which keeps the
    // constructor's pointer non-null.
    auto suite = UserDefaults::suite(suiteName);
    return std::make_shared<WindowRecords>(suite ? suite : UserDefaults::inMemory(suiteName));
}

std::shared_ptr<WindowRecords> WindowRecords::inMemory()
{
    return std::make_shared<WindowRecords>(UserDefaults::inMemory(suiteName));
}

std::vector<WindowRecords::Record> WindowRecords::read() const
{
    std::vector<Record> records;
    auto stored = suite_->arrayForKey(windowsKey);
    if (!stored)
        return records;
    for (auto& object : *stored) {
        if (auto record = readRecord(object))
            records.push_back(*record);
    }
    return records;
}

void WindowRecords::write(const std::vector<Record>& records)
{
    auto list = nlohmann::json::array();
    for (auto& record : records)
        list.push_back(writtenRecord(record));
    // A key never written differs from an empty list, so the first write stores even an empty
    // array.
    if (suite_->object(windowsKey) == std::optional(list))
        return;
    suite_->set(windowsKey, std::move(list));
}

} // namespace tavro
