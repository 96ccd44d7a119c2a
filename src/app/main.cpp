#include "app/Browser.h"
#include "app/StartupTimeline.h"
#include "app/TavroApplication.h"
#include "platform/ApplicationID.h"
#include "platform/GraphicsChoice.h"
#include "platform/MainLoopWatch.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    tavro::noteStartupMilestone("main");
    // GTK reads its renderer from the environment when it starts.
    tavro::GraphicsChoice::applyForThisMachine();
    // The window's class on X11 is the program's name: as the application
    // id, the desktop matches the windows to the launcher (its
    // StartupWMClass), as it does by the id on Wayland.
    g_set_prgname(tavro::applicationID);
    g_set_application_name("Tavro");
    // With the program's debug messages shown, every hold of the main loop
    // past 50 ms is logged with what ran.
    tavro::MainLoopWatch::startIfDebugging();
    int status = 0;
    {
        auto application = tavro::TavroApplication::create();
        status = application->run(argc, argv);
    }
    tavro::MainLoopWatch::stop();
    // An update installed at quit on the person's word starts in our place.
    if (auto program = tavro::Browser::programToStartAfterQuit()) {
        execl(program->c_str(), program->c_str(), static_cast<char*>(nullptr));
        std::perror("The updated Tavro did not start");
    }
    return status;
}
