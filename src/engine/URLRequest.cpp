#include "engine/URLRequest.h"

#include <glib.h>

namespace tavro {

bool requestSendsAForm(const URLRequest& request)
{
    // Methods are compared without case: the engine reports them as the page
    // wrote them.
    bool isBare = g_ascii_strcasecmp(request.method.c_str(), "GET") == 0
        || g_ascii_strcasecmp(request.method.c_str(), "HEAD") == 0;
    return !isBare || request.hasBody;
}

} // namespace tavro
