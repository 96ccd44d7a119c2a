// Telling a download the session already allowed from one the page started
// by itself, and finding who asked for the latter.
#include "engine/DownloadStarts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tavro;

namespace {

Url address(const std::string& path)
{
    return *Url::parse("http://site.example" + path);
}

const DownloadStarts::Action pageClick { DownloadAsker::page(), true };
const DownloadStarts::Action frameScript { DownloadAsker::frame("ads.example"), false };

} // namespace

TEST(DownloadStarts, AReportTakesTheNoteOfItsAddress)
{
    struct Case {
        const char* name;
        std::function<void(DownloadStarts&)> noted;
        const char* reported;
        DownloadStarts::Start expected;
    } cases[] = {
        { "an allowed response was asked already",
            [](auto& starts) {
                starts.actionLetThrough(address("/file.zip"), pageClick);
                starts.responseAllowed(address("/file.zip"));
            },
            "/file.zip", { .isAllowed = true } },
        { "an action let through gives who asked for it",
            [](auto& starts) {
                starts.actionLetThrough(address("/file.zip"), frameScript);
                starts.actionLetThrough(address("/other"), pageClick);
            },
            "/file.zip", { .action = frameScript } },
        { "the latest action for an address counts",
            [](auto& starts) {
                starts.actionLetThrough(address("/file.zip"), pageClick);
                starts.actionLetThrough(address("/file.zip"), frameScript);
            },
            "/file.zip", { .action = frameScript } },
        { "nothing noted gives no asker",
            [](auto& starts) { starts.responseAllowed(address("/other")); },
            "/file.zip", {} },
        { "a response allowed for another address does not count",
            [](auto& starts) {
                starts.responseAllowed(address("/other"));
                starts.actionLetThrough(address("/file.zip"), pageClick);
            },
            "/file.zip", { .action = pageClick } },
        { "a note is used up by its report",
            [](auto& starts) {
                starts.responseAllowed(address("/file.zip"));
                starts.take(address("/file.zip"));
                starts.actionLetThrough(address("/file.zip"), pageClick);
                starts.take(address("/file.zip"));
            },
            "/file.zip", {} },
        { "a note pushed out by later ones is gone",
            [](auto& starts) {
                starts.responseAllowed(address("/file.zip"));
                starts.actionLetThrough(address("/file.zip"), pageClick);
                for (size_t i = 0; i < DownloadStarts::kept; ++i) {
                    starts.responseAllowed(address("/page" + std::to_string(i)));
                    starts.actionLetThrough(address("/page" + std::to_string(i)), frameScript);
                }
            },
            "/file.zip", {} },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        DownloadStarts starts;
        row.noted(starts);
        auto taken = starts.take(address(row.reported));
        EXPECT_EQ(taken.isAllowed, row.expected.isAllowed);
        EXPECT_EQ(taken.action.asker, row.expected.action.asker);
        EXPECT_EQ(taken.action.followsARealClick, row.expected.action.followsARealClick);
    }
}
