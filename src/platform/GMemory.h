// The one holder for memory GLib hands over to be released with `g_free`:
// strings it built, buffers it filled. GObjects have `GRef` instead.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace tavro {

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};

template <typename T = char>
using GFreed = std::unique_ptr<T, GFreeDeleter>;

// The text of a GLib string handed over to us, which is freed here; an
// absent string reads as the empty text.
inline std::string takenString(char* text)
{
    GFreed<char> held(text);
    return held ? std::string(held.get()) : std::string();
}

} // namespace tavro
