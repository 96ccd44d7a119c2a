// Real input through the X server (xdotool), so that pages see trusted
// events. Only for the serial test area (tests/input): the pointer and the
// keyboard are the display's, shared by every window on it.
#pragma once

#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tavro::testing {

// Runs a command line (an xdotool call) while the main loop goes on, as it
// does while a person types or uses the mouse: the window handles each event
// as it comes. The test fails when the command fails or takes over a minute.
void runWhileLooping(const std::string& commandLine);

// A point of a widget (in its own coordinates) in the coordinates of its
// window's X surface, where xdotool aims; a widget in a popover is placed by
// the popover's position on its window. Fails the test for a widget that is
// not laid out.
std::pair<int, int> surfacePoint(GtkWidget*, double x, double y);
std::pair<int, int> surfaceCentre(GtkWidget*);

// Runs xdotool with the arguments and waits for it; whether it succeeded.
bool xdotool(const std::vector<std::string>& arguments);

// Whether xdotool can reach a display.
bool realInputAvailable();

// Lets what the X server has delivered so far be handled: a round trip
// through the server, then the main loop until it is idle. The test fails
// when that takes over a minute.
void settleRealInput();

// Gives the window a title the input tool can find it by.
void nameWindowForInput(GtkWindow*);

// Moves the pointer to (x, y) inside the window, from the window's corner so
// that the window sees it arrive.
bool movePointer(GtkWindow*, int x, int y);
// Clicks a button (the first unless told) where the pointer is, holding the
// given keys ("ctrl", "shift") meanwhile.
bool clickWhereThePointerIs(const std::vector<std::string>& heldKeys = {}, int button = 1);
// Both.
bool clickInWindow(GtkWindow*, int x, int y, const std::vector<std::string>& heldKeys = {});

} // namespace tavro::testing
