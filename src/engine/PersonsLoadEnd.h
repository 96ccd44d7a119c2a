// Why the person's load ended; every step that ends it passes one, and the
// guard decides by it whether to try again.
#pragma once

namespace tavro {

enum class PersonsLoadEnd {
    arrived, // committed, reached its history item, or a same-page move
    failed, // an error that is shown, a 204/205, the content process ended
    stopped, // the person or the browser stopped it, or the person overtook it
    turnedAway, // refused, sent elsewhere, became a download, or never handed over
    dropped, // the page stopped it
    didNotStart, // the start watch ran out
};

} // namespace tavro
