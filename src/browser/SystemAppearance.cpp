/*
 * Keeps a page style in step with the dark flag of libadwaita's style manager. A notify::dark
 * signal reaches scheduleRereads, which queues two calls of reread through the scheduler passed
 * in; reread compares the result with the stored style and emits on a difference. Only shared()
 * ties the class to libadwaita, as the reader and the scheduler are parameters.
 */
#include "browser/SystemAppearance.h"

#include <adwaita.h>
#include <glib.h>


namespace tavro {

SystemAppearance& SystemAppearance::shared()
{
    static auto* instance = [] {
        auto* manager = adw_style_manager_get_default();
        auto read = [manager]() -> std::optional<std::string> {
            if (adw_style_manager_get_dark(manager))
                return std::string("Dark");
            return std::nullopt;
        };
        auto* made = new SystemAppearance(read, scheduleOnMainLoop);
        made->observed_ = GRef<GObject>::retain(G_OBJECT(manager));
        made->observer_ = SignalHandler(manager,
            g_signal_connect(manager, "notify::dark", G_CALLBACK(onStyleManagerChanged), made));
        return made;
    }();
    return *instance;
}

// The first read must come before the reader is moved into read_. That holds because style_ is
// declared ahead of read_.
SystemAppearance::SystemAppearance(Reader read, ScheduleFunction schedule)
    : style_(styleFrom(read()))
    , read_(std::move(read))
    , schedule_(std::move(schedule))
{
}

SystemAppearance::~SystemAppearance()
{
    for (auto& cancel : pendingRereads_)
        cancel();
}

PageAppearance::Style SystemAppearance::styleFrom(const std::optional<std::string>& text)
{
    if (text && g_ascii_strcasecmp(text->c_str(), "Dark") == 0)
        return PageAppearance::Style::dark;
    return PageAppearance::Style::light;
}

void SystemAppearance::onStyleManagerChanged(GObject*, GParamSpec*, gpointer self)
{
    static_cast<SystemAppearance*>(self)->scheduleRereads();
}

void SystemAppearance::scheduleRereads()
{
    // The list is emptied before the cancelling starts. A second notice 100 ms after the first
    // drops the late re-read still due, so the 250 ms count afresh.
    for (auto& cancel : std::exchange(pendingRereads_, {}))
        cancel();
    // The destructor cancels what is pending, so the re-reads may hold `this`.
    for (Duration delay : { Duration::zero(), lateReread })
        pendingRereads_.push_back(schedule_(delay, [this] { reread(); }));
}

void SystemAppearance::reread()
{
    auto read = styleFrom(read_());
    if (read == style_)
        return;
    // Stored before the signal goes out, so an observer calling style() gets the new value.
    style_ = read;
    styleChanged.emit();
}

} // namespace tavro
