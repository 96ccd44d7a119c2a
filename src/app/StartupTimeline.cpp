#include "app/StartupTimeline.h"

#include "platform/Logger.h"

#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

namespace tavro {

namespace {

// Milliseconds since the kernel started this process (its start time in
// /proc is counted in clock ticks on the boot-time clock).
double millisecondsSinceExec()
{
    static const double startedAt = [] {
        std::ifstream stat("/proc/self/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto end = text.rfind(')');
        if (end == std::string::npos)
            return -1.0;
        // Fields after the name: state is the 3rd, starttime the 22nd.
        char* cursor = text.data() + end + 2;
        for (int field = 3; field < 22 && *cursor; ++field) {
            while (*cursor && *cursor != ' ')
                ++cursor;
            while (*cursor == ' ')
                ++cursor;
        }
        return g_ascii_strtod(cursor, nullptr) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }();
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - startedAt;
}

} // namespace

void noteStartupMilestone(const char* what)
{
    static const Logger log("Startup");
    static std::set<std::string> noted;
    if (!noted.insert(what).second)
        return;
    log.debug("{} at {:.0f} ms after exec", what, millisecondsSinceExec());
}

} // namespace tavro
