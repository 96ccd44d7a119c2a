// The sheets through which pages ask the person, shown on the browser window
// that shows the page: each question is a modal message dialog transient for
// that window (the file choice is the chooser's), and its answer comes back
// when the person ends it. A question for a window that is not open gets its
// negative answer at once. It also hands addresses that belong to another
// app to the desktop's handler. The program registers one with the live pages.
#pragma once

#include "host/PageSheets.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _AdwMessageDialog AdwMessageDialog;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tavro {

class PageSheetsView final : public PageSheets {
public:
    struct Collaborators {
        // The toplevel of the open browser window with that id; null when
        // none is open.
        std::function<GtkWindow*(const Uuid& windowID)> windowFor;
        // Hands an address to the desktop's handler; empty: `openWithDesktop`
        // with the window given by `activeWindow`.
        std::function<void(const Url&)> openWithDesktop;
        // The window the desktop's handler is opened from; may give null.
        std::function<GtkWindow*()> activeWindow;
    };

    explicit PageSheetsView(Collaborators);

    Task<bool> askToOpen(Url, std::optional<Uuid> window) override;
    Task<bool> askToDownload(DownloadRequest, std::optional<Uuid> window) override;
    Task<std::optional<bool>> askToCapture(CaptureRequest, std::optional<Uuid> window) override;
    Task<std::optional<std::vector<Url>>> chooseFiles(FileChoice, std::optional<Uuid> window) override;
    Task<std::optional<Credential>> signIn(SignInChallenge, std::optional<Uuid> window) override;
    Task<std::pair<PageDialogResult, bool>> runPageDialog(PageDialog, bool offerStop,
        std::optional<Uuid> window) override;
    void openURL(const Url&) override;

    // The desktop's app for the address (its scheme's handler), launched
    // from `parent` when one is given; a failure is logged.
    static void openWithDesktop(const Url&, GtkWindow* parent);

    // What the person did with a sheet: the response's id ("" when the
    // sheet went without one, as when its window closed), the texts of its
    // fields (name and password, or the prompt's text) and its stop box.
    struct SheetAnswer {
        std::string response;
        std::string firstField;
        std::string secondField;
        bool ticked = false;
    };
    // The response ids of the sheets, in the order their buttons are shown.
    static constexpr const char* openResponse = "open";
    static constexpr const char* allowResponse = "allow";
    static constexpr const char* denyResponse = "deny";
    static constexpr const char* signInResponse = "sign-in";
    static constexpr const char* okResponse = "ok";
    static constexpr const char* cancelResponse = "cancel";
    // The names of the sheets' fields, for the keyboard's focus and for tests.
    static constexpr const char* nameFieldName = "name-field";
    static constexpr const char* passwordFieldName = "password-field";
    static constexpr const char* promptFieldName = "prompt-field";
    static constexpr const char* stopBoxName = "stop-dialogs";
    // The part of a sheet's extra content with one of these names, or null.
    static GtkWidget* sheetPart(AdwMessageDialog*, const char* name);

private:
    GtkWindow* windowFor(const std::optional<Uuid>&) const;
    // Shows the dialog modal on the window and waits for the person.
    static Task<SheetAnswer> runSheet(AdwMessageDialog*, GtkWindow* window);

    Collaborators collaborators_;
};

} // namespace tavro
