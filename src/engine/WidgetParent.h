#pragma once

typedef struct _GtkWidget GtkWidget;

namespace tavro {

// Takes a widget out of whatever container holds it, using that container's
// own removal call so that its bookkeeping stays right. Web views are owned
// by their page session; containers only borrow them.
void takeOutOfParent(GtkWidget*);

}
