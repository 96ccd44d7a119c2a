/*
 * Turns key presses in the window into a stored shortcut. startRecording() collects the reserved
 * combinations, releases the hot key and puts a capturing key controller on the window; its
 * presses go to handleKey(), which ignores, refuses or applies them. The presence of monitor_ is
 * the recording state, and stopRecording() clears it before updating the registration. Reserved
 * keys are compared by modifiers and unshifted symbol, while the shortcut itself keeps the
 * hardware key code. show() redraws button and switch from the current state after each change.
 */
#include "settings/ShortcutRecorder.h"

#include "design/TavroSwitch.h"
#include "settings/AccessibleLabel.h"
#include "store/QuickSearchPreferences.h"
#include "window/QuickSearchRegistration.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace tavro {

namespace {

using Result = GlobalHotKey::RegistrationResult;

// The key's symbol on the first level of the layout: what a menu's
// accelerator names, whatever Shift did to the typed one.
guint unshiftedKeyval(guint keyval, guint keyCode)
{
    // On a US layout Ctrl+Shift+1 arrives as an exclamation mark and becomes 1 here, with Shift
    // kept in the modifier bits. Without a display or a translation the typed symbol is used, in
    // lower case.
    guint plain = 0;
    if (auto* display = gdk_display_get_default();
        display && gdk_display_translate_key(display, keyCode, GdkModifierType(0), 0, &plain, nullptr, nullptr, nullptr))
        return gdk_keyval_to_lower(plain);
    return gdk_keyval_to_lower(keyval);
}

} // namespace

const std::set<ShortcutRecorder::KeyCombination>& ShortcutRecorder::standardReserved()
{
    static const std::set<KeyCombination> reserved = [] {
        std::set<KeyCombination> keys;
        // Entries match on the exact modifiers: Ctrl+C is in this set, Ctrl+Shift+C is not.
        for (guint keyval : { GDK_KEY_q, GDK_KEY_w, GDK_KEY_h, GDK_KEY_m, GDK_KEY_Tab, GDK_KEY_space, GDK_KEY_c,
                 GDK_KEY_v, GDK_KEY_x, GDK_KEY_z, GDK_KEY_a, GDK_KEY_comma })
            keys.insert({ QuickSearchShortcut::control, keyval });
        return keys;
    }();
    return reserved;
}

std::optional<ShortcutRecorder::KeyCombination> ShortcutRecorder::combination(const std::string& accelerator)
{
    guint keyval = 0;
    GdkModifierType mods = GdkModifierType(0);
    // An accelerator made of modifiers alone parses with a zero key and is turned away too.
    if (!gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods) || keyval == 0)
        return std::nullopt;
    auto bits = modifierBits(mods);
    // "<Control>T" names Shift by the capital, as the menus show it.
    if (gdk_keyval_is_upper(keyval) && !gdk_keyval_is_lower(keyval))
        bits |= QuickSearchShortcut::shift;
    // GTK reports Shift+Tab as a symbol of its own; folding it into Tab plus Shift matches what
    // handleKey() builds from the unshifted key.
    if (keyval == GDK_KEY_ISO_Left_Tab) {
        keyval = GDK_KEY_Tab;
        bits |= QuickSearchShortcut::shift;
    }
    return KeyCombination { bits, gdk_keyval_to_lower(keyval) };
}

// Caps Lock, Num Lock and pointer button bits are dropped, so a combination compares equal
// whatever their state.
uint64_t ShortcutRecorder::modifierBits(GdkModifierType state)
{
    uint64_t bits = 0;
    if (state & GDK_SHIFT_MASK)
        bits |= QuickSearchShortcut::shift;
    if (state & GDK_CONTROL_MASK)
        bits |= QuickSearchShortcut::control;
    if (state & GDK_ALT_MASK)
        bits |= QuickSearchShortcut::alt;
    if (state & GDK_SUPER_MASK)
        bits |= QuickSearchShortcut::super;
    return bits;
}

// handleKey() passes over these without a bell, since pressing Ctrl on the way to Ctrl+K is a key
// press of its own.
bool ShortcutRecorder::isModifierKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Caps_Lock:
    case GDK_KEY_Shift_Lock:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
    case GDK_KEY_ISO_Level3_Shift:
    case GDK_KEY_ISO_Level5_Shift:
    case GDK_KEY_ISO_Group_Shift:
    case GDK_KEY_Num_Lock:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> ShortcutRecorder::layoutCharacter(uint32_t keyCode)
{
    auto* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    int count = 0;
    if (!gdk_display_map_keycode(display, keyCode, &keys, &keyvals, &count))
        return std::nullopt;
    std::optional<std::string> character;
    for (int i = 0; i < count && !character; ++i) {
        // One hardware key has an entry for each layout group and shift level; group 0, level 0 is
        // the plain key of the first layout.
        if (keys[i].group != 0 || keys[i].level != 0)
            continue;
        // Keys that type nothing, such as F5, convert to 0 and leave the result empty.
        if (gunichar unicode = gdk_keyval_to_unicode(keyvals[i])) {
            // g_unichar_to_utf8() writes at most six bytes and no terminator; the zeroed buffer
            // supplies it.
            char text[8] = {};
            g_unichar_to_utf8(unicode, text);
            character = text;
        }
    }
    g_free(keys);
    g_free(keyvals);
    return character;
}

ShortcutRecorder::ShortcutRecorder(QuickSearchSettings settings, MenuAccelerators menuAccelerators)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , settings_(std::move(settings))
    , menuAccelerators_(std::move(menuAccelerators))
{
    add_css_class("shortcut-recorder");
    set_valign(Gtk::Align::CENTER);
    button_.set_size_request(minimumButtonWidth, -1);
    button_.set_name("quick-search-shortcut");
    button_.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(button_, "Quick Search shortcut");
    append(button_);
    switch_ = Gtk::make_managed<TavroSwitch>("Quick Search shortcut");
    switch_->set_valign(Gtk::Align::CENTER);
    append(*switch_);

    button_.signal_clicked().connect([this] {
        if (isRecording())
            stopRecording();
        else
            startRecording();
    });
    switch_->toggled.connect([this](bool on) { flipSwitch(on); });
    auto& preferences = settings_.preferences();
    // Changes made to the preferences elsewhere reach the button and switch through these two
    // signals.
    shortcutConnection_ = preferences.shortcutChanged.connect([this] { show(); });
    enabledConnection_ = preferences.isEnabledChanged.connect([this] { show(); });
    signal_unmap().connect([this] { disappeared(); });
    show();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // A window that goes with its settings ends a recording without saving.
    if (monitor_) {
        // The controller's handler holds a bare pointer to this object, so it must leave the
        // window before the object is gone.
        gtk_widget_remove_controller(monitoredWindow_, monitor_);
        g_object_unref(monitor_);
        monitor_ = nullptr;
        settings_.controller->updateRegistration();
    }
}

std::string ShortcutRecorder::labelText() const
{
    // Recording wins over a refused combination, and that over the stored shortcut.
    if (isRecording())
        return recordingText;
    if (refused_)
        return refused_->displayText(layoutCharacter);
    return settings_.preferences().shortcut().displayText(layoutCharacter);
}

void ShortcutRecorder::show()
{
    auto text = labelText();
    button_.set_label(text);
    // Assistive technology gets the combination as the description, because the accessible label
    // stays fixed.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
    bool enabled = settings_.preferences().isEnabled();
    button_.set_sensitive(enabled);
    switch_->setOn(enabled);
}

void ShortcutRecorder::startRecording()
{
    if (isRecording())
        return;
    auto* window = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(gobj())));
    if (!window || !GTK_IS_WINDOW(window))
        return;
    // Taken once per recording, so menu accelerators that change while it runs are not noticed
    // until the next one.
    reserved_ = reservedCombinations();
    refused_.reset();
    settings_.controller->releaseHotKey();

    // Every key press in the window comes here first and goes no further
    // while recording, so no button or menu key acts on it.
    monitor_ = gtk_event_controller_key_new();
    // The window takes over the first reference when the controller is added; this second one is
    // ours, given back after stopRecording() or in the destructor.
    g_object_ref(monitor_);
    gtk_event_controller_set_propagation_phase(monitor_, GTK_PHASE_CAPTURE);
    g_signal_connect(monitor_, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint keyCode, GdkModifierType state, gpointer data) {
            static_cast<ShortcutRecorder*>(data)->handleKey(keyval, keyCode, state);
            return gboolean(TRUE);
        }),
        this);
    // Remembered so that the controller is later removed from this same window, even if the box
    // has left it by then.
    monitoredWindow_ = window;
    gtk_widget_add_controller(window, monitor_);
    // Switching to another window or program ends the recording.
    auto* gtkmmWindow = dynamic_cast<Gtk::Window*>(Glib::wrap(GTK_WINDOW(window)));
    if (gtkmmWindow) {
        activeConnection_ = gtkmmWindow->property_is_active().signal_changed().connect([this, gtkmmWindow] {
            if (!gtkmmWindow->is_active())
                stopRecording();
        });
    }
    show();
}

void ShortcutRecorder::stopRecording()
{
    // Makes the call harmless when idle, which flipSwitch() and disappeared() rely on.
    if (!isRecording())
        return;
    activeConnection_.disconnect();
    auto* monitor = monitor_;
    // From here isRecording() is false, so the show() below displays a shortcut again and a nested
    // call returns at once.
    monitor_ = nullptr;
    gtk_widget_remove_controller(monitoredWindow_, monitor);
    // The press that ended the recording may still be running the
    // monitor's handler: it goes once that is over.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, monitor, g_object_unref);
    monitoredWindow_ = nullptr;
    settings_.controller->updateRegistration();
    show();
}

void ShortcutRecorder::handleKey(guint keyval, guint keyCode, GdkModifierType state)
{
    if (!isRecording() || isModifierKey(keyval))
        return;
    auto bits = modifierBits(state);
    // Shift by itself does not count: Shift+K rings the bell and recording goes on.
    bool commanding = (bits & QuickSearchShortcut::requiredModifiers) != 0;
    auto plain = unshiftedKeyval(keyval, keyCode);
    // Escape together with a required modifier falls through and can be recorded like other keys.
    if (plain == GDK_KEY_Escape && !commanding) {
        stopRecording();
        return;
    }
    if (!commanding) {
        beep();
        return;
    }
    // Ctrl+Q gives the control bit and q, which is in the standard set: the bell rings and the
    // recorder keeps waiting.
    if (reserved_.count({ bits, plain })) {
        beep();
        return;
    }
    // Recording ends before the new shortcut is tried, so the monitor is gone and the registration
    // updated by the time applyShortcut() runs.
    stopRecording();
    QuickSearchShortcut shortcut { keyCode, bits };
    auto result = settings_.applyShortcut(shortcut);
    switch (result.kind) {
    case Result::registered:
        break;
    case Result::taken:
        // Kept for the label alone; labelText() shows it in place of the stored shortcut.
        refused_ = shortcut;
        break;
    case Result::failed:
        beep();
        break;
    }
    // stopRecording() already redrew the button, but before the outcome was known.
    show();
}

void ShortcutRecorder::flipSwitch(bool on)
{
    // This updates the registration under the old setting if a recording was running, so it is
    // updated again once the new setting is stored.
    stopRecording();
    refused_.reset();
    settings_.preferences().setEnabled(on);
    settings_.controller->updateRegistration();
    show();
}

void ShortcutRecorder::disappeared()
{
    stopRecording();
    // A refusal does not outlive the control's time on screen; the next time it is mapped the
    // button names the stored shortcut.
    if (refused_) {
        refused_.reset();
        settings_.controller->updateRegistration();
        show();
    }
}

void ShortcutRecorder::beep()
{
    gtk_widget_error_bell(GTK_WIDGET(gobj()));
    // Lets listeners learn of the bell, which has no other trace in the recorder's state.
    beeped.emit();
}

std::set<ShortcutRecorder::KeyCombination> ShortcutRecorder::reservedCombinations() const
{
    auto reserved = standardReserved();
    std::vector<std::string> accelerators;
    // A supplied function replaces the lookup in the application, it does not add to it; without
    // either source the standard set stands alone.
    if (menuAccelerators_) {
        accelerators = menuAccelerators_();
    } else if (auto* root = gtk_widget_get_root(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
               root && GTK_IS_WINDOW(root)) {
        if (auto* application = gtk_window_get_application(GTK_WINDOW(root))) {
            char** actions = gtk_application_list_action_descriptions(application);
            for (char** action = actions; action && *action; ++action) {
                // An action may have several accelerators or none; both string arrays are ours to
                // free.
                char** accels = gtk_application_get_accels_for_action(application, *action);
                for (char** accel = accels; accel && *accel; ++accel)
                    accelerators.emplace_back(*accel);
                g_strfreev(accels);
            }
            g_strfreev(actions);
        }
    }
    for (auto& accelerator : accelerators) {
        // Unreadable accelerators are skipped, and one that repeats a standard entry, such as
        // "<Control>q", merges with it in the set.
        if (auto each = combination(accelerator))
            reserved.insert(*each);
    }
    return reserved;
}

} // namespace tavro
