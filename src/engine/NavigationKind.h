// The kind of a proposed navigation. The order matters: the rules test for
// a link or a form as a kind that comes before `backForward`.
#pragma once

namespace tavro {

enum class NavigationKind {
    linkActivated,
    formSubmitted,
    backForward,
    reload,
    formResubmitted,
    other,
};

// A link followed or a form sent (as opposed to history steps, reloads and
// everything the engine starts on its own).
inline bool isLinkOrForm(NavigationKind kind)
{
    return kind == NavigationKind::linkActivated || kind == NavigationKind::formSubmitted;
}

} // namespace tavro
