// Which window has the keyboard focus, and where the pointer is, belong to the
// display, which other tests (and a person's desktop) share. A test that
// depends on them first calls onPrivateDisplay(): on the shared display it
// runs the same test again in a child process on an X server of its own,
// takes over the child's verdict and answers `elsewhere`; in that child it
// answers `here`.
#pragma once

namespace tavro::testing {

enum class PrivateDisplay { here, elsewhere, unavailable };

PrivateDisplay onPrivateDisplay();

} // namespace tavro::testing

// The rest of the test runs on a display of its own: on the shared display
// the test ends here with the child's verdict.
#define TAVRO_ON_PRIVATE_DISPLAY()                                        \
    switch (::tavro::testing::onPrivateDisplay()) {                       \
    case ::tavro::testing::PrivateDisplay::unavailable:                   \
        GTEST_SKIP() << "needs xvfb-run for a display of its own";        \
    case ::tavro::testing::PrivateDisplay::elsewhere:                     \
        return;                                                           \
    case ::tavro::testing::PrivateDisplay::here:                          \
        break;                                                            \
    }
