// One named set of sidebar tabs, with its theme (in the text form of a space
// theme) and symbol.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Uuid.h"
#include "store/ModelObject.h"

#include <string>

namespace tavro {

// A space holds no list of its folders or entries; they point to it through their own spaceID. The
// id has no setter, so those references still hold after a rename.
class Space final : public SidebarOrdered {
public:
    Space(Uuid id, std::string name, std::string colorName, std::string symbol, double order, Date createdAt)
        : SidebarOrdered(order), id_(id), name_(std::move(name)), colorName_(std::move(colorName))
        , symbol_(std::move(symbol)), createdAt_(createdAt) {}

    ModelKind kind() const override { return ModelKind::space; }

    const Uuid& id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string v) { assign(name_, std::move(v)); }
    const std::string& colorName() const { return colorName_; }
    // Takes the whole theme text, such as "sunset+rose@80", and does not check it here.
    // SpaceTheme::fromText reads text it cannot parse as sunset alone at 80.
    void setColorName(std::string v) { assign(colorName_, std::move(v)); }
    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string v) { assign(symbol_, std::move(v)); }
    Date createdAt() const { return createdAt_; }
    void setCreatedAt(Date v) { assign(createdAt_, v); }

private:
    Uuid id_;
    std::string name_;
    std::string colorName_;
    std::string symbol_;
    Date createdAt_;
};

} // namespace tavro
