/*
 * Turns the window's Library state and the download store's counts into what the button draws,
 * says and does on a click. Window, store, hover and map signals all lead to refresh(), which
 * reads the current values afresh, so it does not matter which signal arrives first. The ring,
 * highlight and pulse are handed to the face, while the dot and the divider are overlay children
 * here whose opacities follow springs. Signal-driven changes animate while the button is mapped
 * and jump otherwise.
 */
#include "sidebar/LibraryButton.h"

#include "design/AccessibleState.h"
#include "design/PointerHover.h"
#include "design/Springs.h"
#include "design/Tooltip.h"
#include "sidebar/LibraryButtonFace.h"
#include "store/BrowserStore.h"
#include "store/DownloadStore.h"
#include "window/WindowState.h"

#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>

namespace tavro {

namespace {

constexpr int dotInset = 2;
constexpr double dividerWidth = 1;
constexpr double dividerHeight = 16;
// Into the gap between the button and the space symbols.
constexpr double dividerShift = 1.5;

// Resolves the CSS color property, so the style classes added in the constructors below decide
// what the snapshots paint.
GdkRGBA styledColor(Gtk::Widget& widget)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Gdk::RGBA color = widget.get_style_context()->get_color();
    G_GNUC_END_IGNORE_DEPRECATIONS
    return *color.gobj();
}

// Each use sizes one axis, and a baseline of -1 tells GTK that there is none.
void fixSize(int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline, double size)
{
    minimum = natural = int(size);
    minimumBaseline = naturalBaseline = -1;
}

} // namespace

// A circle in the window's tint at the face's top trailing corner.
class LibraryButton::Dot : public Gtk::Widget {
public:
    Dot()
    {
        add_css_class("library-unseen-dot");
        add_css_class("library-tint");
        // Pointer events pass through to the button, so the dot leaves no dead spot for clicks.
        set_can_target(false);
        setHiddenFromAccessibility(*this, true);
        set_halign(Gtk::Align::END);
        set_valign(Gtk::Align::START);
        set_margin_end(dotInset);
        set_margin_top(dotInset);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        fixSize(minimum, natural, minimumBaseline, naturalBaseline, dotDiameter);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GdkRGBA color = styledColor(*this);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        GskRoundedRect circle;
        // Half the shorter side makes a circle of a square: 6 by 6 gives a radius of 3.
        gsk_rounded_rect_init_from_rect(&circle, &bounds, float(std::min(get_width(), get_height())) / 2);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &circle);
        gtk_snapshot_append_color(snapshot->gobj(), &color, &bounds);
        gtk_snapshot_pop(snapshot->gobj());
    }
};

// A thin upright line just past the button's trailing edge, drawn outside
// its own allocation so that it sits in the gap before the space symbols.
class LibraryButton::Divider : public Gtk::Widget {
public:
    Divider()
    {
        add_css_class("library-button-divider");
        set_can_target(false);
        setHiddenFromAccessibility(*this, true);
        set_halign(Gtk::Align::END);
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        fixSize(minimum, natural, minimumBaseline, naturalBaseline,
            orientation == Gtk::Orientation::HORIZONTAL ? dividerWidth : dividerHeight);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GdkRGBA color = styledColor(*this);
        // Right to left, the trailing edge is on the left, so the line covers x from -1.5 to -0.5
        // instead of 1.5 to 2.5. Either way it lies outside the one-pixel allocation and needs the
        // overflow to stay visible.
        double shift = get_direction() == Gtk::TextDirection::RTL ? -dividerShift : dividerShift;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(shift), 0, float(dividerWidth), float(dividerHeight));
        gtk_snapshot_append_color(snapshot->gobj(), &color, &bounds);
    }
};

// The window must not be null. window_ is declared before downloads_, which reads it, and that
// order must stay. The spring callbacks dereference dot_ and divider_, so neither spring may move
// until the children exist.
LibraryButton::LibraryButton(std::shared_ptr<WindowState> window)
    : QuietControl(cornerRadius)
    , window_(std::move(window))
    , downloads_(window_->store()->downloads())
    , dotOpacity_(*this, 0, [this](double value) { dot_->set_opacity(value); })
    , dividerOpacity_(*this, 0, [this](double value) { divider_->set_opacity(value); })
{
    add_css_class("library-button");
    set_has_frame(false);
    // A click leaves the keyboard focus where it was.
    set_focus_on_click(false);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    set_hexpand(false);
    setAccessibleLabel(*this, "Library");

    auto* content = Gtk::make_managed<Gtk::Overlay>();
    face_ = Gtk::make_managed<LibraryButtonFace>();
    content->set_child(*face_);
    dot_ = Gtk::make_managed<Dot>();
    // Matches the spring's starting value of 0; the divider below does the same.
    dot_->set_opacity(0);
    content->add_overlay(*dot_);
    divider_ = Gtk::make_managed<Divider>();
    divider_->set_opacity(0);
    content->add_overlay(*divider_);
    set_child(*content);

    signal_clicked().connect(sigc::mem_fun(*this, &LibraryButton::toggleLibrary));
    // Must exist before the first refresh, which asks it for the hover state.
    hover_ = std::make_unique<PointerHover>(*this);
    hover_->hoverChanged.connect(sigc::mem_fun(*this, &LibraryButton::onHoverChanged));
    // Mapping is checked when a signal fires, not when the handler is connected.
    auto redraw = [this] { refresh(get_mapped()); };
    connections_.emplace_back(window_->library.changed.connect(redraw));
    if (downloads_) {
        connections_.emplace_back(downloads_->activeCount.changed.connect(redraw));
        connections_.emplace_back(downloads_->overallProgress.changed.connect(redraw));
        connections_.emplace_back(downloads_->unseenFinishedIDs.changed.connect(redraw));
        // A finish has its own handler because it also pulses the face.
        connections_.emplace_back(downloads_->finishedCount.changed.connect([this] { onFinishedCountChanged(); }));
    }
    // Reduce Motion is known once the button is on a display.
    signal_map().connect([this] { refresh(false); });
    // Gives the button its texts and opacities before any signal has arrived.
    refresh(false);
}

LibraryButton::~LibraryButton()
{
    // The handlers capture this, so they are dropped before the members they use are destroyed.
    connections_.clear();
}

void LibraryButton::setSpacesReachIt(bool reaches)
{
    // An unchanged value stops here, without rebuilding the texts or setting the springs off
    // again.
    if (reaches == spacesReachIt_)
        return;
    spacesReachIt_ = reaches;
    refresh(get_mapped());
}

// Without a download store the counts stay zero and the progress empty, so the button acts as a
// plain Library toggle. Reduced motion is filled in before that early return.
LibraryButtonFacts LibraryButton::facts() const
{
    LibraryButtonFacts facts;
    facts.reduceMotion = reducesMotion();
    if (!downloads_)
        return facts;
    facts.activeCount = downloads_->activeCount.get();
    facts.overallProgress = downloads_->overallProgress.get();
    facts.unseenCount = int(downloads_->unseenFinishedIDs.get().size());
    return facts;
}

LibrarySection LibraryButton::openingSection() const
{
    return libraryOpeningSection(facts(), window_->lastLibrarySection.get());
}

void LibraryButton::toggleLibrary()
{
    // The window may let go of this button while it changes.
    auto window = window_;
    if (window->isClosed())
        return;
    // An empty optional means that the Library is closed.
    if (!window->library.get()) {
        // Chosen before the animated change begins: with two downloads running it is Downloads,
        // whatever section was shown last.
        auto section = openingSection();
        window->withAnimation(SharedAnimations::quickSpring, [&] { window->presentLibrary(section, false, true); });
        return;
    }
    window->withAnimation(SharedAnimations::settleSpring, [&] { window->closeLibrary(); });
}

bool LibraryButton::reducesMotion() const
{
    // Read from the display's settings, which reading does not change.
    return reduceMotion(const_cast<LibraryButton&>(*this));
}

void LibraryButton::onHoverChanged()
{
    setHovered(hover_->isHovered());
    refresh(get_mapped());
}

// A finish while the button is unmapped is not pulsed later; the dot, which follows the unseen
// downloads, is what still tells of it.
void LibraryButton::onFinishedCountChanged()
{
    if (get_mapped())
        face_->pulse(reducesMotion());
    refresh(get_mapped());
}

void LibraryButton::refresh(bool animated)
{
    // One set of facts feeds the ring, dot, divider and texts, so they agree with each other
    // within a refresh.
    auto facts = this->facts();
    auto ring = libraryRingLook(facts);
    face_->setRing(ring, animated);
    // An open Library keeps the icon lit after the pointer has left.
    face_->setHighlighted(hover_->isHovered() || window_->library.get().has_value(), animated);

    auto follow = [animated](SpringValue& opacity, bool shown) {
        if (animated)
            opacity.animateTo(shown ? 1 : 0, SharedAnimations::settleSpring);
        else
            opacity.jumpTo(shown ? 1 : 0);
    };
    follow(dotOpacity_, facts.unseenCount > 0);
    // The divider gives way to the ring: with the symbols close by, a starting download fades it
    // out and the end of the last one brings it back.
    follow(dividerOpacity_, spacesReachIt_ && !ring);

    setTooltipText(*this, libraryHelpText(facts));
    setAccessibleDescription(*this, libraryAccessibilityValueText(facts));
}

} // namespace tavro
