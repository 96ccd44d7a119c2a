// The values the space editor edits (a name, a theme and a symbol), checked
// and written once through the store: a new space is created, an existing
// one changed. The editor observes the draft and sets its values; the
// editor's presenter makes it and lets it go with the editor.
#pragma once

#include "platform/ObservedField.h"
#include "store/SpaceTheme.h"

#include <memory>
#include <string>

namespace tavro {

class BrowserStore;
class Space;

class SpaceDraft {
public:
    // No space: a new one, with the store's suggested theme and symbol and
    // an empty name. A space: its stored values.
    SpaceDraft(std::shared_ptr<BrowserStore>, std::shared_ptr<Space> space = nullptr);
    SpaceDraft(const SpaceDraft&) = delete;
    SpaceDraft& operator=(const SpaceDraft&) = delete;

    ObservedField<std::string, SpaceDraft> name; // as typed, untrimmed
    ObservedField<SpaceTheme, SpaceDraft> theme; // always one colour at least
    ObservedField<std::string, SpaceDraft> symbol;
    ObservedField<std::shared_ptr<Space>, SpaceDraft> result;

    void setName(std::string value) { name.set(std::move(value)); }
    // A theme without colours keeps the colours it had.
    void setTheme(SpaceTheme);
    void setSymbol(std::string value) { symbol.set(std::move(value)); }

    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::shared_ptr<Space>& space() const { return space_; }
    bool isCommitted() const { return isCommitted_; }

    // A name with more than blanks in it.
    bool isValid() const;

    // Writes the draft once: gives whether the editor may close. An invalid
    // draft or a second commit gives false and changes nothing; a space
    // deleted meanwhile gives true without writing, and no result.
    bool commit();

private:
    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<Space> space_;
    bool isCommitted_ = false;
};

} // namespace tavro
