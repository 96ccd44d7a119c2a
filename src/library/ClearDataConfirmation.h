// The confirmation that clears history and website data: the person picks
// the range (the last hour by default), and Clear runs the store's clear.
// A clear that failed says what it left; one that cannot run (the saved
// tabs were unreadable at launch) is offered disabled with the reason.
#pragma once

#include "store/ClearRange.h"
#include "store/ClearResult.h"

#include <functional>
#include <memory>

typedef struct _AdwMessageDialog AdwMessageDialog;
typedef struct _GtkWindow GtkWindow;

namespace tavro {

class BrowserStore;

class ClearDataConfirmation {
public:
    // Presents the dialog over `parent`; `finished` is told the outcome of a
    // clear that ran. Gives the dialog, which owns itself.
    static AdwMessageDialog* present(GtkWindow* parent, std::shared_ptr<BrowserStore>,
        std::function<void(ClearRange, ClearResult)> finished = {});
    // The range the dialog's picker shows.
    static ClearRange chosenRange(AdwMessageDialog*);
    static void choose(AdwMessageDialog*, ClearRange);
};

} // namespace tavro
