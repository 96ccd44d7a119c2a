// What a web view host shows: the page of a tab, or of the pop-up attached
// to it.
#pragma once

namespace tavro {

enum class PageHostTarget { tab, popup };

} // namespace tavro
