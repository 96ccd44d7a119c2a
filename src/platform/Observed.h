// One observable value: views connect to `changed` and read `get()`. An
// assignment equal to the current value tells no one (`set`); `assign`
// tells observers on every write, for the few values that must.
#pragma once

#include <sigc++/signal.h>

#include <utility>

namespace tavro {

template <typename T>
class Observed {
public:
    Observed() = default;
    explicit Observed(T value) : value_(std::move(value)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    // Gives whether the value changed.
    bool set(T value)
    {
        if (value == value_)
            return false;
        value_ = std::move(value);
        changed.emit();
        return true;
    }
    void assign(T value)
    {
        value_ = std::move(value);
        changed.emit();
    }

    sigc::signal<void()> changed;

protected:
    T value_ {};
};

} // namespace tavro
