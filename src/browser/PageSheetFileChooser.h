// Where the person picks the files a page's file input asks for: the
// desktop's own file chooser, modal for the window that shows the page.
#pragma once

#include "engine/FileChoice.h"
#include "platform/Task.h"
#include "platform/Url.h"

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace tavro {

// The chosen files' addresses, none when the person cancelled. `parent` is
// the browser window showing the page.
Task<std::optional<std::vector<Url>>> chooseFilesOnDesktop(FileChoice, GtkWindow* parent);

// The chooser's title, after what the page lets the person pick.
std::string fileChooserTitle(const FileChoice&);

} // namespace tavro
