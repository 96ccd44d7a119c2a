// One row of the Library's download list: the file's icon, its name shortened
// to fit with its extension kept, a line telling how the download stands, a
// percent or a relative time, a progress bar while it runs, and the buttons
// its state offers. A finished row opens on a double click and can be dragged
// out of the window as its file. What the row shows is worked out into a
// `DownloadRowLook` from the list's copy of the item, the store's live
// progress of it and the time; the person's choices become `DownloadAction`s
// that the list performs on the store.
#pragma once

#include "library/LibraryDownloadProgressBar.h"
#include "store/DownloadStore.h"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct DownloadAction {
    enum class Kind { open, reveal, cancel, remove };
    Kind kind;
    Uuid id;

    // Open and reveal act only on a download the store reports finished with
    // a file; cancel and remove are settled by the store.
    void perform(DownloadStore&) const;
    bool operator==(const DownloadAction&) const = default;
};

struct DownloadRowLook {
    enum class Controls { revealAndRemove, cancel, remove };

    std::string title;
    std::string accessibilityTitle;
    std::string detail;
    std::string trailing;
    bool isWarning = false;
    std::optional<DownloadBarLook> bar;
    Controls controls = Controls::remove;

    // The item as listed, with its live progress while it runs; `budget` is
    // how many characters of the name fit (none: no shortening); `still`
    // draws unknown progress without motion.
    static DownloadRowLook make(const DownloadStore::Item&, const DownloadProgress*, Date now,
        std::optional<int> budget, bool still);
    bool operator==(const DownloadRowLook&) const = default;
};

// The name cut to the budget in characters, keeping its extension.
std::string shortenedFileName(const std::string& name, int budget);
// The first two thirds of the budget, "…", then the end.
std::string middleTruncated(const std::string& text, int budget);
std::string downloadDetailText(const DownloadStore::Item&);
std::string downloadTrailingText(const DownloadStore::Item&, Date now);
// Decimal units ("1.5 MB"), the same in every locale.
std::string downloadByteCount(int64_t bytes);
// The present, non-empty parts joined with " · ".
std::string joinedDownloadParts(const std::vector<std::optional<std::string>>& parts);
// The desktop's content type for a file name; the generic type when its
// extension tells nothing.
std::string downloadContentType(const std::string& fileName);

// One item of the list's model, holding the item as the list loaded it.
class LibraryDownloadItem : public Glib::Object {
public:
    static Glib::RefPtr<LibraryDownloadItem> create(DownloadStore::Item item)
    {
        auto made = Glib::make_refptr_for_instance(new LibraryDownloadItem());
        made->item_ = std::move(item);
        return made;
    }
    const DownloadStore::Item& item() const { return item_; }

protected:
    LibraryDownloadItem() : Glib::ObjectBase(typeid(LibraryDownloadItem)) {}

private:
    DownloadStore::Item item_;
};

class LibraryDownloadRow : public Gtk::Box {
public:
    using Perform = std::function<void(const DownloadAction&)>;
    using Hover = std::function<void(const Uuid&)>;

    // `now` tells the time the relative times count from.
    LibraryDownloadRow(Perform, Hover, DateSupplier now);
    ~LibraryDownloadRow() override;

    // Shows the item and follows its live progress until bound to another.
    void bind(const DownloadStore::Item&, const std::shared_ptr<DownloadStore>&, std::optional<int> budget);
    void unbind();
    // Works the look out again (the time moved, the budget changed).
    void refresh();
    void setBudget(std::optional<int>);
    void setHighlighted(bool);
    bool isHighlighted() const;

    const std::optional<DownloadStore::Item>& listed() const { return listed_; }
    const DownloadRowLook& look() const { return look_; }
    LibraryDownloadProgressBar& bar() { return bar_; }
    // The buttons the look offers, in order.
    std::vector<Gtk::Button*> controls();
    const Gtk::Image& icon() const { return icon_; }
    const std::string& iconName() const { return iconFileName_; }
    // What a drag of the row would carry now; none for a row that cannot be
    // dragged.
    Glib::RefPtr<Gdk::ContentProvider> dragContent() const;
    // The pointer's clicks: `count` presses of the first button.
    void clicked(int count);

private:
    void apply(bool animated);
    void watchProgress();
    void showControls(bool);

    Perform perform_;
    Hover hover_;
    DateSupplier now_;
    std::optional<DownloadStore::Item> listed_;
    std::shared_ptr<DownloadStore> store_;
    std::shared_ptr<DownloadProgress> progress_;
    std::optional<int> budget_;
    DownloadRowLook look_;
    std::string iconFileName_;
    std::vector<sigc::connection> progressConnections_;

    Gtk::Image icon_;
    Gtk::Box texts_;
    Gtk::Label title_;
    Gtk::Box detailLine_;
    Gtk::Image warning_;
    Gtk::Label detail_;
    LibraryDownloadProgressBar bar_;
    Gtk::Overlay trailingSlot_; // the text, and the buttons over it while hovered
    Gtk::Label trailing_;
    Gtk::Box buttons_;
    Gtk::Button reveal_;
    Gtk::Button cancel_;
    Gtk::Button remove_;
};

} // namespace tavro
