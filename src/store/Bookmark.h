// One bookmarked address; the database holds at most one bookmark per address.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "store/ModelObject.h"

#include <cstdint>
#include <string>

namespace tavro {

class Bookmark final : public ModelObject {
public:
    Bookmark(Url url, std::string title, Date createdAt)
        : url_(std::move(url)), title_(std::move(title)), createdAt_(createdAt) {}

    ModelKind kind() const override { return ModelKind::bookmark; }

    // Assigned when the bookmark is inserted into a context; 0 before.
    int64_t persistentID() const { return persistentID_; }

    const Url& url() const { return url_; }
    void setURL(Url v) { assign(url_, std::move(v)); }
    const std::string& title() const { return title_; }
    void setTitle(std::string v) { assign(title_, std::move(v)); }
    Date createdAt() const { return createdAt_; }
    void setCreatedAt(Date v) { assign(createdAt_, v); }

private:
    friend class ModelContext;
    int64_t persistentID_ = 0;
    Url url_;
    std::string title_;
    Date createdAt_;
};

} // namespace tavro
