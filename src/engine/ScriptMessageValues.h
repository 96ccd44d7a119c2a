// Reading the properties of a message a page script posted: a property of
// the wanted type, or none when the body is not an object, lacks it or holds
// another type.
#pragma once

#include <optional>
#include <string>

typedef struct _JSCValue JSCValue;

namespace tavro {

std::optional<std::string> stringProperty(JSCValue* body, const char* name);
std::optional<bool> booleanProperty(JSCValue* body, const char* name);

} // namespace tavro
