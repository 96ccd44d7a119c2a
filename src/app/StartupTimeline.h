// Milestones of the program's start (entering main, the application's
// start-up, the launch, the first window mapped and its first frame, the
// content rules ready), each logged once at debug level with its time since
// the process was started: G_MESSAGES_DEBUG=com.tavro.browser shows them.
#pragma once

namespace tavro {

void noteStartupMilestone(const char* what);

} // namespace tavro
