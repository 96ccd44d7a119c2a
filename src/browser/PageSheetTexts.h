// The words of the sheets through which a page asks the person: what each
// question says, built from the facts of the question alone, so that a table
// of cases checks every sentence without a window.
#pragma once

#include "engine/CaptureRequest.h"
#include "engine/DownloadRequest.h"
#include "engine/PageDialog.h"
#include "engine/SignInChallenge.h"
#include "platform/Url.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// A sheet's heading and the text beneath it.
struct SheetText {
    std::string message;
    std::string informative;
    bool operator==(const SheetText&) const = default;
};

namespace SessionAlerts {

// The sheet that asks before a page opens another app.
SheetText openText(const Url&);

// The download question: its texts and its two button titles, allowing first.
struct DownloadPrompt {
    SheetText text;
    std::array<std::string, 2> buttons;
    bool operator==(const DownloadPrompt&) const = default;
};
DownloadPrompt downloadPrompt(const DownloadRequest&);
// The file name as the download question shows it; none when the page
// suggested none, or nothing readable.
std::optional<std::string> downloadDisplayName(const std::optional<std::string>& filename);

// The question about the camera, the microphone and the other site answers.
SheetText captureText(const CaptureRequest&);
// The noun the questions use for a kind of site answer.
std::string captureNoun(SitePermissions::Kind);

SheetText signInText(const SignInChallenge&);

// The heading of a page's alert, confirm or prompt: the asking host.
std::string pageDialogTitle(const PageDialog&);

// What a sheet shows of a page's alert, confirm or prompt message, made
// before any widget sees it: a page's text may be megabytes long, or one
// unbroken word that the text layout measures in time that grows with the
// square of its length, and either would hold the whole program. At most
// `pageDialogCharacters` characters and `pageDialogLines` lines, cut with
// an ellipsis at a character's end; within a run that may not wrap, a
// zero-width break opportunity after every `pageDialogUnbrokenRun`
// characters, so that a long word wraps where the line ends.
std::string pageDialogMessage(std::string_view);
// The prompt field's first text: at most `pageDialogFieldCharacters`
// characters, cut without a mark (the field's text is the answer).
std::string pageDialogFieldText(std::string_view);

constexpr size_t pageDialogCharacters = 600;
constexpr size_t pageDialogLines = 40;
constexpr size_t pageDialogUnbrokenRun = 16;
constexpr size_t pageDialogFieldCharacters = 10000;

constexpr const char* stopDialogsTitle = "Don\u2019t let this page show more dialogs";
constexpr const char* dontAllowTitle = "Don\u2019t Allow";

// A page's text cleaned for showing inside quotation marks or as a file
// name: no control or invisible characters, quotation marks made plain.
std::string displaySafeText(std::string_view);
// The file name made from a name a page suggests; never empty.
std::string downloadFileName(std::string_view suggested);

} // namespace SessionAlerts
} // namespace tavro
