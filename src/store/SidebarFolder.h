// A folder of tabs inside one space.
#pragma once

#include "platform/Uuid.h"
#include "store/ModelObject.h"

#include <string>

namespace tavro {

// A folder does not list its tabs: an entry points to it through its own folderID, so nothing here
// changes when an entry moves in or out. The id has no setter and stays as built.
class SidebarFolder final : public SidebarOrdered {
public:
    SidebarFolder(Uuid id, Uuid spaceID, std::string name, double order, bool isExpanded)
        : SidebarOrdered(order), id_(id), spaceID_(spaceID), name_(std::move(name)), isExpanded_(isExpanded) {}

    ModelKind kind() const override { return ModelKind::sidebarFolder; }

    const Uuid& id() const { return id_; }
    const Uuid& spaceID() const { return spaceID_; }
    // Changes this folder's field alone; entries carry a space id of their own.
    void setSpaceID(Uuid v) { assign(spaceID_, v); }
    const std::string& name() const { return name_; }
    void setName(std::string v) { assign(name_, std::move(v)); }
    bool isExpanded() const { return isExpanded_; }
    void setIsExpanded(bool v) { assign(isExpanded_, v); }

private:
    Uuid id_;
    Uuid spaceID_;
    std::string name_;
    bool isExpanded_;
};

} // namespace tavro
