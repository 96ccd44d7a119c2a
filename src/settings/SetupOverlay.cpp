#include "settings/SetupOverlay.h"

#include "design/AccessibleState.h"
#include "design/GlassPanel.h"
#include "design/Springs.h"
#include "settings/DriftingTheme.h"
#include "settings/SetupWordsStage.h"
#include "settings/WindowPicture.h"
#include "store/AppearancePreferences.h"
#include "store/SidebarSide.h"
#include "store/WindowStyle.h"
#include "window/WindowState.h"

#include <adwaita.h>
#include <gtkmm/aspectframe.h>
#include <gtkmm/button.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

namespace tavro {

namespace {

constexpr const char* layerKey = "tavro-setup-layer";

struct Layer {
    Gtk::Overlay* content = nullptr;
    std::weak_ptr<WindowState> window;
    SetupOverlay::Environment environment;
    Gtk::Revealer* revealer = nullptr;
    SetupOverlay* overlay = nullptr;
    Connection setupChanged;

    void refresh()
    {
        auto held = window.lock();
        auto flow = held ? held->setup.get() : nullptr;
        if (overlay && (!flow || overlay->flow() != flow)) {
            // The press that ended the setup may still be running in the
            // overlay's own handlers: it goes on the next turn.
            if (auto* root = dynamic_cast<Gtk::Window*>(content->get_root())) {
                root->unset_default_widget();
                // Hiding the focused button would hand the keys to the first
                // control GTK finds, the main menu's button, and Return would
                // open the menu: they wait for what the ended setup opens next
                // (the command bar for a first tab, or the page).
                auto* focus = root->get_focus();
                if (focus && (focus == revealer || focus->is_ancestor(*revealer)))
                    root->unset_focus();
            }
            revealer->set_can_target(false);
            revealer->set_visible(false);
            auto* going = revealer;
            going->reference();
            Glib::signal_idle().connect_once([content = content, going] {
                if (going->get_parent() == content)
                    content->remove_overlay(*going);
                going->unreference();
            });
            revealer = nullptr;
            overlay = nullptr;
        }
        if (!flow || overlay)
            return;
        overlay = Gtk::make_managed<SetupOverlay>(flow, held, environment);
        revealer = Gtk::make_managed<Gtk::Revealer>();
        revealer->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
        revealer->set_transition_duration(180);
        revealer->set_child(*overlay);
        revealer->set_hexpand(true);
        revealer->set_vexpand(true);
        content->add_overlay(*revealer);
        revealer->set_reveal_child(true);
    }
};

} // namespace

std::string SetupOverlay::primaryTitle(SetupFlow::Screen screen)
{
    switch (screen) {
    case SetupFlow::Screen::welcome:
        return "Get Started";
    case SetupFlow::Screen::allSet:
        return "Open Tavro";
    default:
        return "Continue";
    }
}

void SetupOverlay::attach(Gtk::Overlay& content, std::shared_ptr<WindowState> window, Environment environment)
{
    auto* layer = new Layer { &content, window, std::move(environment) };
    g_object_set_data_full(G_OBJECT(content.gobj()), layerKey, layer, +[](gpointer data) {
        delete static_cast<Layer*>(data);
    });
    layer->setupChanged = window->setup.changed.connect([layer] { layer->refresh(); });
    layer->refresh();
}

SetupOverlay* SetupOverlay::shownOver(Gtk::Widget& content)
{
    auto* layer = static_cast<Layer*>(g_object_get_data(G_OBJECT(content.gobj()), layerKey));
    return layer ? layer->overlay : nullptr;
}

SetupOverlay::SetupOverlay(std::shared_ptr<SetupFlow> flow, std::shared_ptr<WindowState> window, Environment environment)
    : flow_(std::move(flow))
    , window_(window)
    , environment_(std::move(environment))
{
    add_css_class("setup-overlay");
    set_hexpand(true);
    set_vexpand(true);

    backdrop_ = Gtk::make_managed<DriftingTheme>(flow_->shownTheme());
    set_child(*backdrop_);

    // The card: at most 860 wide, 32 from the window's sides.
    auto* card = Gtk::make_managed<GlassPanel>(20);
    auto* cardBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    cardBox->add_css_class("setup-card");
    // 28 from the card's outer edge: its hairline edge takes the first point.
    cardBox->set_margin(27);
    card->setChild(cardBox);
    auto* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 860);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), 860);
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(card->gobj()));
    auto* clampWidget = Gtk::manage(Glib::wrap(clamp));
    clampWidget->set_margin_start(32);
    clampWidget->set_margin_end(32);
    clampWidget->set_valign(Gtk::Align::CENTER);
    add_overlay(*clampWidget);
    card_ = clampWidget;

    auto* contentRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 28);
    // The words keep a 320-wide column whatever their texts would like, so
    // that the picture's slot stays the same from screen to screen.
    wordsStage_ = Gtk::make_managed<SetupWordsStage>();
    auto* wordsClamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(wordsClamp), 320);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(wordsClamp), 320);
    adw_clamp_set_child(ADW_CLAMP(wordsClamp), GTK_WIDGET(wordsStage_->gobj()));
    auto* wordsColumn = Gtk::manage(Glib::wrap(wordsClamp));
    wordsColumn->set_size_request(320, 296);
    wordsColumn->set_valign(Gtk::Align::START);
    wordsColumn->set_hexpand(false);
    contentRow->append(*wordsColumn);

    // The picture slot: 1.6 times as wide as high, in the width that remains.
    // The picture itself lies over the whole overlay, placed on the slot, so
    // that it can grow out of the card as the setup finishes.
    auto* frame = Gtk::make_managed<Gtk::AspectFrame>(0.5, 0.5, 1.6f, false);
    frame->set_hexpand(true);
    frame->set_size_request(-1, 296);
    auto* slot = Gtk::make_managed<Gtk::Box>();
    slot->add_css_class("setup-picture-slot");
    frame->set_child(*slot);
    pictureSlot_ = slot;
    contentRow->append(*frame);
    cardBox->append(*contentRow);

    auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* dots = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    dots->set_valign(Gtk::Align::CENTER);
    for (size_t index = 0; index < SetupFlow::allScreens.size(); ++index) {
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->add_css_class("setup-dot");
        dot->set_size_request(6, 6);
        dots->append(*dot);
        dots_.push_back(dot);
    }
    dots->set_hexpand(true);
    dots->set_halign(Gtk::Align::START);
    controls->append(*dots);
    back_ = Gtk::make_managed<Gtk::Button>("Back");
    for (auto* cssClass : { "notice-button", "secondary", "regular" })
        back_->add_css_class(cssClass);
    back_->signal_clicked().connect([this] {
        if (!isFinishing_)
            flow_->goBack();
    });
    // "Back" comes and goes by fading.
    backRevealer_ = Gtk::make_managed<Gtk::Revealer>();
    backRevealer_->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    backRevealer_->set_transition_duration(180);
    backRevealer_->set_child(*back_);
    controls->append(*backRevealer_);
    primary_ = Gtk::make_managed<Gtk::Button>();
    for (auto* cssClass : { "notice-button", "primary", "regular" })
        primary_->add_css_class(cssClass);
    primary_->add_css_class("setup-primary");
    primary_->signal_clicked().connect([this] { pressPrimary(); });
    controls->append(*primary_);
    cardBox->append(*controls);

    skip_ = Gtk::make_managed<Gtk::Button>("Skip Setup");
    skip_->add_css_class("pill-button");
    skip_->add_css_class("setup-skip");
    skip_->set_halign(Gtk::Align::END);
    skip_->set_valign(Gtk::Align::START);
    skip_->set_margin(10);
    skip_->signal_clicked().connect([this] {
        if (auto window = window_.lock())
            window->withAnimation(SharedAnimations::settleSpring,
                [&] { window->endSetup(WindowState::SetupEnding::skipped); });
    });
    add_overlay(*skip_);

    auto appearance = flow_->appearance();
    picture_ = Gtk::make_managed<WindowPicture>(flow_->shownTheme(), appearance->windowStyle(),
        appearance->sidebarSide(), std::vector<std::string> {});
    picture_->add_css_class("setup-picture");
    picture_->set_can_target(false);
    add_overlay(*picture_);
    signal_get_child_position().connect(sigc::mem_fun(*this, &SetupOverlay::placePicture), false);

    connections_.emplace_back(flow_->screen.changed.connect([this] { showScreen(); }));
    connections_.emplace_back(flow_->storedTheme.changed.connect([this] { refreshTheme(); }));
    connections_.emplace_back(flow_->triedTheme.changed.connect([this] { refreshTheme(); }));
    connections_.emplace_back(flow_->chosen.changed.connect([this] { refreshPicture(); }));
    connections_.emplace_back(appearance->sidebarSideChanged.connect([this] { refreshPicture(); }));
    connections_.emplace_back(appearance->windowStyleChanged.connect([this] { refreshPicture(); }));

    // Return presses the primary button: it is the window's default and
    // holds the focus, so no page or field underneath takes keys.
    signal_map().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            window->set_default_widget(*primary_);
        primary_->grab_focus();
    });
    showScreen();
    refreshTheme();
}

SetupOverlay::~SetupOverlay()
{
    // The closing animation calls back into this overlay: cut it loose.
    if (auto finishing = std::move(finishing_)) {
        g_signal_handlers_disconnect_by_data(finishing.get(), this);
        adw_animation_pause(finishing.get());
    }
}

void SetupOverlay::showScreen()
{
    auto screen = flow_->screen.get();
    auto keys = environment_.quickSearchKeys ? environment_.quickSearchKeys() : std::nullopt;
    // The first screen comes with the overlay; each later one replaces the
    // words before it with the step spring.
    bool replaces = words_ != nullptr;
    bool lessMotion = reduceMotion(*this);
    words_ = Gtk::make_managed<SetupScreenWords>(flow_, environment_.blocking, environment_.general, keys);
    wordsStage_->show(*words_, replaces,
        lessMotion ? SharedAnimations::settleSpring : SharedAnimations::quickSpring, !lessMotion);
    backRevealer_->set_reveal_child(screen != SetupFlow::Screen::welcome);
    primary_->set_label(primaryTitle(screen));
    for (size_t index = 0; index < dots_.size(); ++index) {
        if (int(index) == int(screen))
            dots_[index]->add_css_class("current");
        else
            dots_[index]->remove_css_class("current");
    }
    auto step = "Step " + std::to_string(int(screen) + 1) + " of " + std::to_string(dots_.size());
    setAccessibleLabel(*dots_.front()->get_parent(), step);
    if (get_mapped() && !primary_->has_focus() && !get_root()->get_focus())
        primary_->grab_focus();
    refreshPicture();
}

void SetupOverlay::refreshTheme()
{
    auto theme = flow_->shownTheme();
    backdrop_->setTheme(theme);
    picture_->setTheme(theme);
    // The tint: the theme's first colour, for the primary button and the
    // chosen chips' edges.
    std::string tint = "tint-" + std::string(theme.colors.front().rawValue());
    if (tint != tintClass_) {
        if (!tintClass_.empty())
            remove_css_class(tintClass_);
        add_css_class(tint);
        tintClass_ = tint;
    }
}

void SetupOverlay::refreshPicture()
{
    std::vector<std::string> symbols;
    for (auto& starter : flow_->chosenStarters())
        symbols.push_back(starter.symbol);
    picture_->setSpaceSymbols(std::move(symbols));
    auto appearance = flow_->appearance();
    picture_->setSide(appearance->sidebarSide());
    picture_->setStyle(appearance->windowStyle());
}

bool SetupOverlay::placePicture(Gtk::Widget* child, Gdk::Rectangle& allocation)
{
    if (child != picture_)
        return false;
    // The card is laid out before the picture (it lies under it), so the
    // slot's place is this frame's.
    graphene_rect_t slot;
    if (!gtk_widget_compute_bounds(pictureSlot_->gobj(), GTK_WIDGET(gobj()), &slot) || slot.size.width < 1 || slot.size.height < 1) {
        // The slot has no room (a narrow window): no picture is seen.
        allocation = Gdk::Rectangle(0, 0, 0, 0);
        return true;
    }
    double whole[4] = { 0, 0, double(get_width()), double(get_height()) };
    double from[4] = { slot.origin.x, slot.origin.y, slot.size.width, slot.size.height };
    double box[4];
    double reach = finishMoves_ ? finishProgress_ : 0;
    for (int i = 0; i < 4; ++i)
        box[i] = from[i] + (whole[i] - from[i]) * reach;
    // Sized to the box, keeping its proportions, and centred on it.
    double width = std::min(box[2], box[3] * WindowPicture::aspectRatio);
    double height = width / WindowPicture::aspectRatio;
    allocation = Gdk::Rectangle(int(std::lround(box[0] + (box[2] - width) / 2)),
        int(std::lround(box[1] + (box[3] - height) / 2)), int(std::lround(width)), int(std::lround(height)));
    return true;
}

void SetupOverlay::pressPrimary()
{
    if (isFinishing_)
        return;
    if (flow_->screen.get() != SetupFlow::Screen::allSet) {
        flow_->advance();
        return;
    }
    // The flow ends (and the pending setup is cleared) before the closing
    // animation; the window takes the overlay away once it has played.
    flow_->advance();
    isFinishing_ = true;
    set_can_target(false);
    bool lessMotion = reduceMotion(*this);
    finishMoves_ = !lessMotion;
    auto& spring = lessMotion ? SharedAnimations::settleSpring : SharedAnimations::quickSpring;
    finishing_ = makeCallbackSpring(*this, spring, 0, 1, [this](double progress) { showFinishing(progress); });
    // Done as soon as it first reaches the end, not once the spring rests.
    adw_spring_animation_set_clamp(ADW_SPRING_ANIMATION(finishing_.get()), TRUE);
    g_signal_connect_swapped(finishing_.get(), "done", G_CALLBACK(+[](SetupOverlay* overlay) {
        overlay->finishingDone();
    }), this);
    adw_animation_play(finishing_.get());
}

void SetupOverlay::showFinishing(double progress)
{
    finishProgress_ = progress;
    double opacity = std::clamp(1 - progress, 0.0, 1.0);
    for (auto* part : { static_cast<Gtk::Widget*>(backdrop_), card_, static_cast<Gtk::Widget*>(skip_),
             static_cast<Gtk::Widget*>(picture_) })
        part->set_opacity(opacity);
    queue_allocate();
}

void SetupOverlay::finishingDone()
{
    showFinishing(1);
    if (auto window = window_.lock())
        window->endSetup(WindowState::SetupEnding::finished);
}

} // namespace tavro
