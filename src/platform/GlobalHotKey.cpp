#include "platform/GlobalHotKey.h"

#include "platform/Logger.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <map>
#include <vector>

namespace tavro {

namespace {

// The modifiers a hot key is told apart by; lock keys are not among them.
constexpr unsigned comparedModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// What all hot keys of the process share: one X connection, watched on the
// main loop, and the table from identifier to hot key with its grab.
struct HotKeyCenter {
    struct Entry {
        GlobalHotKey* hotKey; // not owned: the hot key removes its entry as it ends
        std::optional<std::pair<uint32_t, unsigned>> grab;
    };

    Display* display = nullptr;
    guint watch = 0;
    std::string unavailableReason;
    bool opened = false;
    uint32_t lastID = 0;
    std::map<uint32_t, Entry> hotKeys;

    static HotKeyCenter& shared()
    {
        static HotKeyCenter center;
        return center;
    }

    // Opens the connection on first use; the reason when there can be none.
    bool open()
    {
        if (opened)
            return display != nullptr;
        opened = true;
        const char* session = g_getenv("XDG_SESSION_TYPE");
        if (g_getenv("WAYLAND_DISPLAY") || (session && g_str_equal(session, "wayland"))) {
            // A grab on XWayland's root sees only keys meant for X clients.
            unavailableReason = "This desktop does not let applications take a key for themselves. "
                                "Bind “tavro --toggle-quick-search” in the desktop’s keyboard settings instead.";
            return false;
        }
        display = XOpenDisplay(nullptr);
        if (!display) {
            unavailableReason = "No X display could be reached for the shortcut.";
            return false;
        }
        watch = g_unix_fd_add(ConnectionNumber(display), G_IO_IN, &HotKeyCenter::onReadable, this);
        return true;
    }

    // Caps Lock and whatever modifier Num Lock sets (Mod2 almost everywhere).
    unsigned numLockMask() const
    {
        unsigned mask = 0;
        KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(display);
        if (map && numLock) {
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int k = 0; k < map->max_keypermod; ++k) {
                    if (map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                        mask = 1u << modifier;
                }
            }
        }
        if (map)
            XFreeModifiermap(map);
        return mask ? mask : Mod2Mask;
    }

    std::vector<unsigned> lockVariants() const
    {
        unsigned numLock = numLockMask();
        return { 0, LockMask, numLock, LockMask | numLock };
    }

    static int& grabErrorCode()
    {
        static int code = 0;
        return code;
    }

    static XErrorHandler& previousHandler()
    {
        static XErrorHandler handler = nullptr;
        return handler;
    }

    static int recordError(Display* display, XErrorEvent* event)
    {
        // Errors of other connections (the toolkit's) go where they went.
        if (display != shared().display)
            return previousHandler() ? previousHandler()(display, event) : 0;
        if (!grabErrorCode())
            grabErrorCode() = event->error_code;
        return 0;
    }

    // Grabs every lock variant of the combination; the X error code of the
    // first refusal, 0 when the server took them all.
    int grab(uint32_t keyCode, unsigned modifiers)
    {
        Window root = DefaultRootWindow(display);
        XSync(display, False);
        grabErrorCode() = 0;
        previousHandler() = XSetErrorHandler(&HotKeyCenter::recordError);
        for (unsigned lock : lockVariants())
            XGrabKey(display, int(keyCode), modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        XSetErrorHandler(previousHandler());
        int error = grabErrorCode();
        if (error)
            ungrab(keyCode, modifiers);
        return error;
    }

    void ungrab(uint32_t keyCode, unsigned modifiers)
    {
        // Releasing a variant another client holds changes nothing of theirs.
        Window root = DefaultRootWindow(display);
        previousHandler() = XSetErrorHandler(&HotKeyCenter::recordError);
        for (unsigned lock : lockVariants())
            XUngrabKey(display, int(keyCode), modifiers | lock, root);
        XSync(display, False);
        XSetErrorHandler(previousHandler());
        grabErrorCode() = 0;
    }

    static gboolean onReadable(gint, GIOCondition, gpointer data)
    {
        static_cast<HotKeyCenter*>(data)->dispatch();
        return G_SOURCE_CONTINUE;
    }

    void dispatch()
    {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress)
                continue;
            uint32_t keyCode = event.xkey.keycode;
            unsigned state = event.xkey.state & comparedModifiers;
            for (auto& [id, entry] : hotKeys) {
                if (entry.grab && entry.grab->first == keyCode && entry.grab->second == state)
                    post(id, uint32_t(event.xkey.time));
            }
        }
    }

    // The press reaches its hot key from the main loop, found again by its
    // identifier: one released meanwhile is not called.
    static void post(uint32_t id, uint32_t timestamp)
    {
        struct Press {
            uint32_t id;
            uint32_t timestamp;
        };
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer data) -> gboolean {
                auto* press = static_cast<Press*>(data);
                auto& center = shared();
                if (auto found = center.hotKeys.find(press->id); found != center.hotKeys.end())
                    found->second.hotKey->deliver(press->timestamp);
                return G_SOURCE_REMOVE;
            },
            new Press { id, timestamp }, [](gpointer data) { delete static_cast<Press*>(data); });
    }
};

} // namespace

GlobalHotKey::GlobalHotKey(PressHandler onPress)
    : onPress_(std::move(onPress))
{
    auto& center = HotKeyCenter::shared();
    id_ = ++center.lastID;
    center.hotKeys[id_] = { this, std::nullopt };
}

GlobalHotKey::~GlobalHotKey()
{
    unregister();
    HotKeyCenter::shared().hotKeys.erase(id_);
}

GlobalHotKey::RegistrationResult GlobalHotKey::registerKey(uint32_t keyCode, unsigned modifiers)
{
    modifiers &= comparedModifiers;
    std::pair<uint32_t, unsigned> wanted { keyCode, modifiers };
    if (held_ == wanted)
        return { RegistrationResult::registered, {} };
    auto& center = HotKeyCenter::shared();
    if (!center.open())
        return { RegistrationResult::failed, center.unavailableReason };
    int error = center.grab(keyCode, modifiers);
    if (error == BadAccess)
        return { RegistrationResult::taken, {} };
    if (error) {
        char text[256] = {};
        XGetErrorText(center.display, error, text, sizeof text);
        static const Logger logger("QuickSearch");
        logger.error("The shortcut's key could not be grabbed: {}", text);
        return { RegistrationResult::failed, std::string("The X server refused the key: ") + text };
    }
    // The new combination is in force; only now does the old one go.
    if (held_)
        center.ungrab(held_->first, held_->second);
    held_ = wanted;
    center.hotKeys[id_].grab = wanted;
    return { RegistrationResult::registered, {} };
}

void GlobalHotKey::unregister()
{
    if (!held_)
        return;
    auto& center = HotKeyCenter::shared();
    center.ungrab(held_->first, held_->second);
    held_.reset();
    center.hotKeys[id_].grab.reset();
}

void GlobalHotKey::deliver(uint32_t timestamp)
{
    if (onPress_)
        onPress_(timestamp);
}

} // namespace tavro
