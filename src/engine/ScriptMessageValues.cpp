/*
 * Fetches a property as an owned engine value, checks its type, then copies it out as a plain C++
 * value; nothing is coerced, so the number 5 read as a string gives none, not "5".
 */
#include "engine/ScriptMessageValues.h"

#include <jsc/jsc.h>

#include <memory>

namespace tavro {

namespace {

struct ValueDeleter {
    void operator()(JSCValue* value) const { g_object_unref(value); }
};
using ValuePtr = std::unique_ptr<JSCValue, ValueDeleter>;

ValuePtr property(JSCValue* body, const char* name)
{
    if (!body || !jsc_value_is_object(body))
        return nullptr;
    return ValuePtr(jsc_value_object_get_property(body, name));
}

} // namespace

std::optional<std::string> stringProperty(JSCValue* body, const char* name)
{
    auto value = property(body, name);
    // A property the object lacks arrives as JavaScript's undefined, not as null, and fails this
    // type check.
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    // The engine allocates this text for the caller, so it is copied before being freed.
    char* text = jsc_value_to_string(value.get());
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::optional<bool> booleanProperty(JSCValue* body, const char* name)
{
    auto value = property(body, name);
    if (!value || !jsc_value_is_boolean(value.get()))
        return std::nullopt;
    return jsc_value_to_boolean(value.get());
}

} // namespace tavro
