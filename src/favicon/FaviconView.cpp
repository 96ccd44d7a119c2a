#include "favicon/FaviconView.h"

#include "favicon/FaviconStore.h"
#include "design/IconCatalogue.h"
#include "store/SharedAnimations.h"

#include <gtk/gtk.h>
#include <pangomm/layout.h>
#include <gtkmm/snapshot.h>

namespace tavro {

FaviconView::FaviconView(std::shared_ptr<FaviconStore> store, std::optional<Url> url, int size)
    : url_(std::move(url))
    , size_(size)
    , store_(std::move(store))
    , iconShare_(*this, 0, [this](double value) { onProgress(value); })
{
    add_css_class("favicon-view");
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // Clicks go to the row that shows the icon.
    set_can_target(false);
    observe();
    refresh(false);
}

FaviconView::~FaviconView() = default;

void FaviconView::setUrl(std::optional<Url> url)
{
    // Setting the same address again must not reach `refresh(false)`, which would cut short a
    // running fade.
    if (url == url_)
        return;
    url_ = std::move(url);
    observe();
    refresh(false);
}

void FaviconView::observe()
{
    // The old connection goes first, also when the new address has no counter; otherwise changes
    // to the former site would still redraw this view.
    revisionConnection_.disconnect();
    revision_ = url_ && store_ ? store_->revision(*url_) : nullptr;
    if (revision_)
        revisionConnection_ = revision_->value.changed.connect([this] { refresh(true); });
}

void FaviconView::setFallbackName(std::string name)
{
    if (name == fallbackName_)
        return;
    fallbackName_ = std::move(name);
    refresh(false);
}

void FaviconView::refresh(bool animated)
{
    GRef<GdkTexture> icon = url_ && store_ ? store_->image(*url_) : GRef<GdkTexture>();
    std::string host = url_ && url_->host() ? *url_->host() : std::string();
    letter_ = FaviconLetter::forHost(host);
    // The name stands in only for a host that yields no letter. Without any host the globe is
    // shown, even if a name is set.
    if (!letter_.letter && !fallbackName_.empty() && !host.empty())
        letter_ = FaviconLetter::forName(fallbackName_);
    // The globe has a colour of its own.
    if (letter_.letter)
        remove_css_class("globe");
    else
        add_css_class("globe");
    hasIcon_ = bool(icon);
    // When the icon has gone, the old texture is kept so that it can fade out; `hasIcon_` already
    // tells the new state.
    if (icon)
        icon_ = std::move(icon);
    double target = hasIcon_ ? 1 : 0;
    if (animated)
        iconShare_.animateTo(target, SharedAnimations::settleSpring);
    else
        iconShare_.jumpTo(target);
    // Needed even if the share does not move: a new icon replacing another stays at 1 but must be
    // redrawn. After a jump to 0 it also lets go of the old texture.
    onProgress(iconShare_.value());
}

void FaviconView::onProgress(double share)
{
    // The texture is released only once the fade-out has reached its end, as it is still drawn
    // until then.
    if (!hasIcon_ && share <= 0)
        icon_.reset();
    queue_draw();
}

// Tells the state being moved to, not the blend on screen: during a fade-out this is already the
// letter or the globe.
FaviconView::Shown FaviconView::shown() const
{
    if (hasIcon_)
        return Shown::icon;
    return letter_.letter ? Shown::letter : Shown::globe;
}

Gtk::SizeRequestMode FaviconView::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FaviconView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimum = natural = size_;
    // A baseline of -1 means there is none to align to.
    minimumBaseline = naturalBaseline = -1;
}

void FaviconView::drawGlobe(GtkSnapshot* snapshot, const graphene_rect_t& square, double opacity)
{
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(get_display()->gobj());
    std::string name = iconNameForSymbol("globe");
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, size_, get_scale_factor(),
        GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0));
    if (!icon)
        return;
    Gdk::RGBA styled = get_style_context()->get_color();
    GdkRGBA colour = *styled.gobj();
    gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_snapshot_save(snapshot);
    graphene_point_t origin = GRAPHENE_POINT_INIT(square.origin.x, square.origin.y);
    // The paintable draws from the origin, so the origin is moved to the square's corner, and
    // restored before the opacity is popped.
    gtk_snapshot_translate(snapshot, &origin);
    gtk_symbolic_paintable_snapshot_symbolic(
        GTK_SYMBOLIC_PAINTABLE(icon), snapshot, square.size.width, square.size.height, &colour, 1);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
    g_object_unref(icon);
}

void FaviconView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    float side = float(size_);
    // Centres the square in whatever space was allocated: a width of 24 with a size of 16 leaves 4
    // on the left.
    float left = float(get_width() - size_) / 2;
    float top = float(get_height() - size_) / 2;
    graphene_rect_t square = GRAPHENE_RECT_INIT(left, top, side, side);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &square, float(cornerRadius()));
    double share = iconShare_.value();

    if (icon_ && share > 0) {
        // Fitted inside the square keeping its shape, never cropped.
        float width = float(gdk_texture_get_width(icon_.get()));
        float height = float(gdk_texture_get_height(icon_.get()));
        // The smaller ratio wins, so the longer side fills the square. With a side of 16, a 64 by
        // 32 texture scales by 0.25 to 16 by 8 and sits 4 from the top; one of 8 by 8 is enlarged
        // to fill it.
        float scale = std::min(side / width, side / height);
        graphene_rect_t fitted = GRAPHENE_RECT_INIT(left + (side - width * scale) / 2,
            top + (side - height * scale) / 2, width * scale, height * scale);
        gtk_snapshot_push_opacity(snapshot, share);
        gtk_snapshot_push_rounded_clip(snapshot, &rounded);
        gtk_snapshot_append_texture(snapshot, icon_.get(), &fitted);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_pop(snapshot);
    }

    if (letter_.letter && share < 1) {
        auto colour = FaviconLetter::squareColour(letter_.hue);
        GdkRGBA fill { float(colour.red), float(colour.green), float(colour.blue), 1 };
        // The counterpart of the icon's opacity: at a share of 0.25 the icon is drawn at 0.25 and
        // the letter square at 0.75.
        gtk_snapshot_push_opacity(snapshot, 1 - share);
        gtk_snapshot_push_rounded_clip(snapshot, &rounded);
        gtk_snapshot_append_color(snapshot, &fill, &square);
        // Ends the rounded clip only. The opacity stays pushed until after the letter, so square
        // and letter fade together.
        gtk_snapshot_pop(snapshot);

        auto layout = create_pango_layout(*letter_.letter);
        Pango::FontDescription font = get_pango_context()->get_font_description();
        // Absolute sizes are in Pango units, hence the factor: a size of 16 gives a letter of 9.92
        // pixels.
        font.set_absolute_size(size_ * 0.62 * PANGO_SCALE);
        font.set_weight(Pango::Weight::SEMIBOLD);
        layout->set_font_description(font);
        Pango::Rectangle ink;
        Pango::Rectangle logical;
        layout->get_pixel_extents(ink, logical);
        // Centres the logical box, not the ink. Its own x and y are subtracted because the drawing
        // origin is that of the layout, from which the box may be offset.
        graphene_point_t origin = GRAPHENE_POINT_INIT(left + (side - float(logical.get_width())) / 2 - float(logical.get_x()),
            top + (side - float(logical.get_height())) / 2 - float(logical.get_y()));
        // The widget's CSS colour: the kit's favicon letter.
        Gdk::RGBA styled = get_style_context()->get_color();
        GdkRGBA letterColour = *styled.gobj();
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &origin);
        gtk_snapshot_append_layout(snapshot, layout->gobj(), &letterColour);
        gtk_snapshot_restore(snapshot);
        gtk_snapshot_pop(snapshot);
    }

    if (!letter_.letter && share < 1)
        drawGlobe(snapshot, square, 1 - share);
}

} // namespace tavro
