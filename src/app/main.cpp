#include "app/StartupTimeline.h"
#include "app/TavroApplication.h"
#include "platform/GraphicsChoice.h"

int main(int argc, char** argv)
{
    tavro::noteStartupMilestone("main");
    // GTK reads its renderer from the environment when it starts.
    tavro::GraphicsChoice::applyForThisMachine();
    auto application = tavro::TavroApplication::create();
    return application->run(argc, argv);
}
