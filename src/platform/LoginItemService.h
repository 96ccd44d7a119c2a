// What the open-at-login switch needs of the desktop's login items: the
// status of the program's own item, and turning it on or off. The settings
// hold one through `LoginItemSetting`; `MainAppLoginItem` is the real one,
// tests hand in their own.
#pragma once

#include <string>

namespace tavro {

class LoginItemService {
public:
    enum class Status { enabled, requiresApproval, notRegistered };

    virtual ~LoginItemService() = default;

    virtual Status status() const = 0;
    // False, with the reason in `error`, when the item is left as it was.
    [[nodiscard]] virtual bool registerItem(std::string* error) = 0;
    [[nodiscard]] virtual bool unregisterItem(std::string* error) = 0;
};

} // namespace tavro
