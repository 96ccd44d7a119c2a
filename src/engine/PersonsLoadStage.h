// How far the person's load has come with the engine.
#pragma once

namespace tavro {

enum class PersonsLoadStage {
    notIssued, // not handed over (also: ended, or waiting to be issued again)
    issued, // handed to the engine, which gave a navigation
    letGo, // the navigation policy let it through
    started, // the engine started it provisionally or redirected it
    held, // waits to be issued while a fresh web view restores its history
};

} // namespace tavro
