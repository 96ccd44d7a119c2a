// What a page's own main-frame navigation may do while the person's load is
// under way.
#pragma once

namespace tavro {

enum class PersonsLoadGate {
    none, // no guarded load: go on as usual
    letThrough, // a real click or fresh input: it may overtake the load
    awaitRestore, // a fresh web view still restores its history: refuse for now
    refuse, // the page's own move
};

} // namespace tavro
