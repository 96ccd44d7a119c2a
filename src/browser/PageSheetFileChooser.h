// Where the person picks the files a page's file input asks for: the
// desktop's own file chooser in the program, something a test can answer in
// its tests (the desktop's chooser may run in another process).
#pragma once

#include "engine/FileChoice.h"
#include "platform/Task.h"
#include "platform/Url.h"

#include <memory>
#include <optional>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace tavro {

class PageSheetFileChooser {
public:
    virtual ~PageSheetFileChooser() = default;

    // The chosen files' addresses, none when the person cancelled. `parent`
    // is the browser window showing the page.
    virtual Task<std::optional<std::vector<Url>>> choose(FileChoice, GtkWindow* parent) = 0;

    // The desktop's chooser (GtkFileChooserNative), modal for the window.
    static std::shared_ptr<PageSheetFileChooser> native();
};

} // namespace tavro
