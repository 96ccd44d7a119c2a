// The live page of one tab: it owns the tab's web view and follows its loads.
#pragma once

#include "platform/Uuid.h"

#include <memory>

namespace tavro {

class Tab;

class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    explicit PageSession(std::shared_ptr<Tab>);
    virtual ~PageSession();

    const Uuid& id() const { return id_; }
    const std::shared_ptr<Tab>& tab() const { return tab_; }

    // Stores the web view's interaction state into the tab (never for a
    // private tab).
    void saveInteractionState();
    // Takes the web view down, storing its state first when `saving`.
    void unloadWebView(bool saving);

private:
    Uuid id_;
    std::shared_ptr<Tab> tab_;
};

} // namespace tavro
