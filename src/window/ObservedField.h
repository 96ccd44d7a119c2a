// An observable field whose value only its owner assigns, so that every write
// goes through the owner's setter and its change rule. Views read `get()` and
// connect to `changed`, which is told only when the value differs (objects
// held by pointer compare by identity).
#pragma once

#include <sigc++/signal.h>

#include <utility>

namespace tavro {

template <typename T, typename Owner>
class ObservedField {
public:
    ObservedField() = default;
    explicit ObservedField(T value) : value_(std::move(value)) {}
    ObservedField(const ObservedField&) = delete;
    ObservedField& operator=(const ObservedField&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    sigc::signal<void()> changed;

private:
    friend Owner;

    // Gives whether the value changed.
    bool set(T value)
    {
        if (value == value_)
            return false;
        value_ = std::move(value);
        changed.emit();
        return true;
    }

    T value_ {};
};

} // namespace tavro
