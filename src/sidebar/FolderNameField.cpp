#include "sidebar/FolderNameField.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>

#include "design/AccessibleState.h"
namespace tavro {

FolderNameField::FolderNameField(const std::string& name, std::function<void(std::optional<std::string>)> onEnd)
    : onEnd_(std::move(onEnd))
{
    add_css_class("folder-name-field");
    set_text(name);
    text_ = name;
    signal_changed().connect([this] { text_ = get_text(); });
    set_placeholder_text("Folder Name");
    set_has_frame(false);
    setAccessibleLabel(*this, "Folder Name");
    signal_activate().connect([this] { commit(); });

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape)
            return false;
        cancel();
        return true;
    }, false);
    add_controller(keys);

    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { hadFocus_ = true; });
    focus->signal_leave().connect([this] {
        // Losing the focus commits; the field never had it before it was
        // shown, so a focus change while it appears does not count.
        if (hadFocus_)
            commit();
    });
    add_controller(focus);

    // Once shown, after the layout that brought it in.
    signal_map().connect([this] {
        Glib::signal_idle().connect_once(sigc::track_obj([this] {
            if (!hasEnded_) {
                grab_focus();
                select_region(0, -1);
            }
        }, *this));
    });
}

FolderNameField::~FolderNameField()
{
    // Taken away before it ended (the row went, another rename began).
    end(text_);
}

void FolderNameField::commit()
{
    end(get_text());
}

void FolderNameField::cancel()
{
    end(std::nullopt);
}

void FolderNameField::end(std::optional<std::string> text)
{
    if (hasEnded_)
        return;
    hasEnded_ = true;
    if (auto onEnd = std::move(onEnd_)) {
        onEnd_ = {};
        onEnd(std::move(text));
    }
}

} // namespace tavro
