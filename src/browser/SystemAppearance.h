// The desktop's light or dark style as the pages follow it. It reads the
// style when made and again right after each change notice and a quarter of
// a second later (desktops announce the change before every part of it has
// settled), and tells its observers only when the style it read differs.
// One shared instance lives as long as the program; the web view hosts
// observe it.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "browser/PageAppearance.h"

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class SystemAppearance {
public:
    // Gives "Dark" while the desktop is dark, none (or anything else) while
    // it is light.
    using Reader = std::function<std::optional<std::string>()>;

    // Reads libadwaita's style manager and follows its change notices.
    static SystemAppearance& shared();

    SystemAppearance(Reader, ScheduleFunction);
    ~SystemAppearance();
    SystemAppearance(const SystemAppearance&) = delete;
    SystemAppearance& operator=(const SystemAppearance&) = delete;

    PageAppearance::Style style() const { return style_; }
    // Told after `style` changed.
    sigc::signal<void()> styleChanged;

    // A change notice arrived: re-read now and once more after the delay,
    // dropping the re-reads of an earlier notice.
    void scheduleRereads();
    void reread();

    static PageAppearance::Style styleFrom(const std::optional<std::string>&);
    static constexpr Duration lateReread = std::chrono::milliseconds(250);

private:
    static void onStyleManagerChanged(GObject*, GParamSpec*, gpointer self);

    PageAppearance::Style style_;
    Reader read_;
    ScheduleFunction schedule_;
    std::vector<CancelFunction> pendingRereads_;
    // Set only on the shared instance; disconnected first when it goes.
    GRef<GObject> observed_;
    SignalHandler observer_;
};

} // namespace tavro
