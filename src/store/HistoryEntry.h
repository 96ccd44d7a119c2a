// One visit. Visits have no id of their own: they are told apart by their
// row id, which is never reused, so a stale reference can never reach
// another visit.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "store/ModelObject.h"

#include <cstdint>
#include <string>

namespace tavro {

class HistoryEntry final : public ModelObject {
public:
    HistoryEntry(Url url, std::string title, Date visitedAt)
        : url_(std::move(url)), title_(std::move(title)), visitedAt_(visitedAt) {}

    ModelKind kind() const override { return ModelKind::historyEntry; }

    // Assigned when the visit is inserted into a context; 0 before.
    int64_t persistentID() const { return persistentID_; }

    const Url& url() const { return url_; }
    void setURL(Url v) { assign(url_, std::move(v)); }
    const std::string& title() const { return title_; }
    void setTitle(std::string v) { assign(title_, std::move(v)); }
    Date visitedAt() const { return visitedAt_; }
    void setVisitedAt(Date v) { assign(visitedAt_, v); }

private:
    friend class ModelContext;
    int64_t persistentID_ = 0;
    Url url_;
    std::string title_;
    Date visitedAt_;
};

} // namespace tavro
