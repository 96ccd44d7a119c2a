// The base of the six stored models. A model is a plain object whose setters
// tell its observers (`changed`) and its model context (so that the next save
// writes exactly the rows that changed). Models never point at each other;
// links are id fields that the browser store checks.
#pragma once

#include <sigc++/signal.h>

#include <memory>

namespace tavro {

class ModelContext;

enum class ModelKind { space, sidebarFolder, sidebarEntry, tab, historyEntry, bookmark };

class ModelObject : public std::enable_shared_from_this<ModelObject> {
public:
    virtual ~ModelObject() = default;
    virtual ModelKind kind() const = 0;

    // Told after any stored field changed.
    sigc::signal<void()> changed;

    // Where the object stands with its context: not in one, waiting to be
    // written for the first time, stored, or deleted.
    enum class Persistence { detached, inserted, stored, deleted };
    Persistence persistence() const { return persistence_; }

protected:
    ModelObject() = default;
    ModelObject(const ModelObject&) = delete;
    ModelObject& operator=(const ModelObject&) = delete;

    template <typename T>
    void assign(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        didChange();
    }
    void didChange();
    std::shared_ptr<ModelContext> context() const { return context_.lock(); }

private:
    friend class ModelContext;
    std::weak_ptr<ModelContext> context_;
    Persistence persistence_ = Persistence::detached;
    bool isPending_ = false; // in the context's list of rows to write
};

// Spaces, folders and entries: every sidebar list is sorted ascending by this key.
class SidebarOrdered : public ModelObject {
public:
    double order() const { return order_; }
    void setOrder(double order) { assign(order_, order); }

protected:
    explicit SidebarOrdered(double order) : order_(order) {}
    double order_;
};

} // namespace tavro
