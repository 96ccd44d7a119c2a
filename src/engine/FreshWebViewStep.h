// What ending the person's load does with a fresh web view that waits
// beneath the one on screen.
#pragma once

namespace tavro {

enum class FreshWebViewStep {
    watch, // reveal it once it has a page of its own, else go back
    reveal, // show it now
    leave,
};

} // namespace tavro
