// The page state behind a sidebar entry; an archived tab keeps its Tab with
// no entry. The web view's saved interaction state is stored apart from the
// row and read only when someone asks for it, so the launch read never pays
// for it. A private tab is never written to the database.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/ModelObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

using Bytes = std::vector<uint8_t>;

class Tab final : public ModelObject {
public:
    Tab(Uuid id, std::optional<Url> url, std::string title, std::optional<Url> faviconURL, Date createdAt,
        Date lastAccessedAt, bool isArchived, bool isPrivate = false)
        : id_(id), url_(std::move(url)), title_(std::move(title)), faviconURL_(std::move(faviconURL))
        , createdAt_(createdAt), lastAccessedAt_(lastAccessedAt), isArchived_(isArchived), isPrivate_(isPrivate) {}

    ModelKind kind() const override { return ModelKind::tab; }

    const Uuid& id() const { return id_; }
    const std::optional<Url>& url() const { return url_; }
    void setURL(std::optional<Url> v) { assign(url_, std::move(v)); }
    const std::string& title() const { return title_; }
    void setTitle(std::string v) { assign(title_, std::move(v)); }
    const std::optional<Url>& faviconURL() const { return faviconURL_; }
    void setFaviconURL(std::optional<Url> v) { assign(faviconURL_, std::move(v)); }
    Date createdAt() const { return createdAt_; }
    void setCreatedAt(Date v) { assign(createdAt_, v); }
    Date lastAccessedAt() const { return lastAccessedAt_; }
    void setLastAccessedAt(Date v) { assign(lastAccessedAt_, v); }
    bool isArchived() const { return isArchived_; }
    void setIsArchived(bool v) { assign(isArchived_, v); }
    bool isPrivate() const { return isPrivate_; }

    // The title under which the tab is listed everywhere: its title unless
    // empty or the placeholder, else its address's host, else "New Tab".
    std::string displayTitle() const;

    const std::optional<Bytes>& interactionState() const;
    void setInteractionState(std::optional<Bytes>);

    // Used by the model context: whether the saved state still has to be
    // read, and whether it changed since the last save.
    bool interactionStateIsLoaded() const { return interactionStateLoaded_; }
    bool interactionStateChanged() const { return interactionStateChanged_; }
    void markInteractionStateUnloaded() { interactionStateLoaded_ = false; }
    void markInteractionStateSaved() { interactionStateChanged_ = false; }

private:
    Uuid id_;
    std::optional<Url> url_;
    std::string title_;
    std::optional<Url> faviconURL_;
    Date createdAt_;
    Date lastAccessedAt_;
    bool isArchived_;
    bool isPrivate_;
    mutable std::optional<Bytes> interactionState_;
    mutable bool interactionStateLoaded_ = true;
    bool interactionStateChanged_ = false;
};

inline constexpr const char* newTabTitle = "New Tab";

} // namespace tavro
