// One row of the sidebar, pointing at one tab. Windows select entries, not
// tabs. A pinned entry sits in the grid that every space shares; the others
// are loose in their space or inside one of its folders.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/ModelObject.h"

#include <optional>

namespace tavro {

class SidebarEntry final : public SidebarOrdered {
public:
    SidebarEntry(Uuid id, Uuid tabID, bool isPinned, std::optional<Uuid> spaceID, std::optional<Uuid> folderID,
        double order, std::optional<Url> homeURL = std::nullopt)
        : SidebarOrdered(order), id_(id), tabID_(tabID), isPinned_(isPinned), spaceID_(spaceID)
        , folderID_(folderID), homeURL_(std::move(homeURL)) {}

    ModelKind kind() const override { return ModelKind::sidebarEntry; }

    const Uuid& id() const { return id_; }
    const Uuid& tabID() const { return tabID_; }
    void setTabID(Uuid v) { assign(tabID_, v); }
    bool isPinned() const { return isPinned_; }
    void setIsPinned(bool v) { assign(isPinned_, v); }
    const std::optional<Uuid>& spaceID() const { return spaceID_; }
    void setSpaceID(std::optional<Uuid> v) { assign(spaceID_, v); }
    const std::optional<Uuid>& folderID() const { return folderID_; }
    void setFolderID(std::optional<Uuid> v) { assign(folderID_, v); }
    const std::optional<Url>& homeURL() const { return homeURL_; }
    void setHomeURL(std::optional<Url> v) { assign(homeURL_, std::move(v)); }

private:
    Uuid id_;
    Uuid tabID_;
    bool isPinned_;
    std::optional<Uuid> spaceID_;
    std::optional<Uuid> folderID_;
    std::optional<Url> homeURL_;
};

} // namespace tavro
