#include "engine/PageSession.h"

#include "store/Tab.h"

namespace tavro {

PageSession::PageSession(std::shared_ptr<Tab> tab)
    : id_(tab->id())
    , tab_(std::move(tab))
{
}

PageSession::~PageSession() = default;

void PageSession::saveInteractionState()
{
}

void PageSession::unloadWebView(bool)
{
}

} // namespace tavro
