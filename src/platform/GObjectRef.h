// Owning references to GObject-based C objects (web views, network sessions,
// decisions) and to signal handler ids on them.
//
// Two doors say what the caller was given: `adopt` takes over a reference the
// call handed us (a `_new` function), `retain` takes a new one on a borrowed
// pointer (sinking a floating reference).
#pragma once

#include <glib-object.h>
#include <utility>

namespace tavro {

template <typename T>
class GRef {
public:
    GRef() = default;
    GRef(std::nullptr_t) {}
    static GRef adopt(T* object)
    {
        GRef ref;
        ref.object_ = object;
        return ref;
    }
    static GRef retain(T* object)
    {
        GRef ref;
        if (object)
            ref.object_ = static_cast<T*>(g_object_ref_sink(object));
        return ref;
    }

    GRef(const GRef& other) : object_(other.object_)
    {
        if (object_)
            g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef()
    {
        if (object_)
            g_object_unref(object_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const GRef& other) const { return object_ == other.object_; }
    void reset() { GRef().swap(*this); }
    void swap(GRef& other) noexcept { std::swap(object_, other.object_); }
    // Hands the reference to a caller that takes ownership.
    T* release() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

// Lets go of the reference from an idle of the given priority, once the work
// already queued before it has run: for an object whose own pending work (a
// press still running its handler, a hidden window's last layout) must end
// before it goes.
template <typename T>
void releaseWhenIdle(GRef<T> ref, int priority = G_PRIORITY_DEFAULT_IDLE)
{
    if (T* object = ref.release())
        g_idle_add_full(priority, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, object, g_object_unref);
}

// One handler id on one instance; disconnects when it dies. Declare it after
// the GRef of the instance so that it goes first.
class SignalHandler {
public:
    SignalHandler() = default;
    SignalHandler(gpointer instance, gulong id) : instance_(instance), id_(id) {}
    SignalHandler(SignalHandler&& other) noexcept
        : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    SignalHandler& operator=(SignalHandler&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            instance_ = std::exchange(other.instance_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    SignalHandler(const SignalHandler&) = delete;
    SignalHandler& operator=(const SignalHandler&) = delete;
    ~SignalHandler() { disconnect(); }

    void disconnect()
    {
        if (instance_ && id_ && g_signal_handler_is_connected(instance_, id_))
            g_signal_handler_disconnect(instance_, id_);
        instance_ = nullptr;
        id_ = 0;
    }

private:
    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

} // namespace tavro
