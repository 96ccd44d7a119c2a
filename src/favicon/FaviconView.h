// The square icon every list shows for a site: its icon from the favicon
// store, else a tinted square with the site's first letter, else a globe.
// It never fetches; it follows the store's revision for its site, so it
// changes by itself when the icon arrives or is cleared, fading between the
// icon and its fallback. The letter and the globe take their colours from
// CSS (`.favicon-view`, `.favicon-view.globe`), so an enclosing view can set
// the globe's.
#pragma once

#include "favicon/FaviconLetter.h"
#include "favicon/FaviconRevision.h"
#include "design/SpringValue.h"
#include "platform/Connection.h"
#include "platform/GObjectRef.h"
#include "platform/Url.h"

#include <gdk/gdk.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace tavro {

class FaviconStore;

class FaviconView : public Gtk::Widget {
public:
    enum class Shown { icon, letter, globe };

    // `store` is the one the view reads icons from (none: it shows only the
    // fallbacks); `size` is the side of the square.
    FaviconView(std::shared_ptr<FaviconStore> store, std::optional<Url> url, int size);
    ~FaviconView() override;

    void setUrl(std::optional<Url>);
    // Where a view with nothing else beside it takes its letter from when
    // the host gives none (an IP address): rather a letter of the page's
    // name than a globe like every other such site's.
    void setFallbackName(std::string);
    const std::optional<Url>& url() const { return url_; }
    int size() const { return size_; }

    Shown shown() const;
    const FaviconLetter& letter() const { return letter_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    void observe();
    void refresh(bool animated);
    void onProgress(double);
    void drawGlobe(GtkSnapshot*, const graphene_rect_t& square, double opacity);
    double cornerRadius() const { return size_ * 0.22; }

    std::optional<Url> url_;
    int size_;
    std::shared_ptr<FaviconStore> store_;
    std::shared_ptr<FaviconRevision> revision_;
    Connection revisionConnection_;
    GRef<GdkTexture> icon_; // kept while it fades out after a clear
    bool hasIcon_ = false;
    FaviconLetter letter_;
    std::string fallbackName_;
    // 1 shows the icon, 0 the fallback.
    SpringValue iconShare_;
};

} // namespace tavro
