/*
 * Builds the settings window and keeps it in step with SettingsNavigation, which is the one source
 * for the pane and the confirmation. A click on the switcher or on a pane's button changes the
 * navigation, whose signals come back here and call showPane() or showConfirmation(). An answered
 * dialog sets the confirmation back to none by the same route. The GTK toplevel owns the C++
 * object: its "destroy" signal deletes it, and the destructor cuts the navigation's connections
 * before anything else.
 */
#include "settings/SettingsWindow.h"

#include "design/IconCatalogue.h"
#include "library/ClearDataConfirmation.h"
#include "platform/LoginItemSetting.h"
#include "settings/AppearanceSettings.h"
#include "settings/AppearanceSettingsModel.h"
#include "settings/GeneralSettings.h"
#include "settings/PrivacySettings.h"
#include "settings/PrivacySettingsModel.h"
#include "settings/WebsiteSettings.h"
#include "settings/WebsiteSettingsModel.h"
#include "settings/WhatsNewSettings.h"
#include "settings/WindowCloseKeys.h"
#include "store/Acknowledgement.h"
#include "store/BrowserStore.h"
#include "window/WindowRegistry.h"

#include <adwaita.h>
#include <gtkmm/widget.h>

namespace tavro {

namespace {

// Set by the constructor and cleared by the destructor, so it is non-null exactly while a window
// exists.
SettingsWindow* openWindow = nullptr;

struct PaneFacts {
    SettingsNavigation::Pane pane;
    const char* name;
    const char* title;
    const char* symbol;
};

// `name` is the page's name in the view stack and also the key onVisibleChild() uses to get back
// to the pane, so names must be unique. A pane without a row here would be taken for General by
// factsOf().
constexpr PaneFacts paneFacts[] = {
    { SettingsNavigation::Pane::general, "general", "General", "gearshape" },
    { SettingsNavigation::Pane::appearance, "appearance", "Appearance", "paintbrush" },
    { SettingsNavigation::Pane::privacy, "privacy", "Privacy", "hand.raised" },
    { SettingsNavigation::Pane::websites, "websites", "Websites", "globe" },
    { SettingsNavigation::Pane::whatsNew, "whats-new", "What\u2019s New", "sparkles" },
};

const PaneFacts& factsOf(SettingsNavigation::Pane pane)
{
    for (auto& facts : paneFacts) {
        if (facts.pane == pane)
            return facts;
    }
    return paneFacts[0];
}

// Icons the catalogue does not know yet fall back to the desktop's own.
std::string paneIcon(const PaneFacts& facts)
{
    auto name = iconNameForSymbol(facts.symbol);
    if (name != IconCatalogue::fallbackIconName)
        return name;
    if (std::string_view(facts.symbol) == "gearshape")
        return "emblem-system-symbolic";
    if (std::string_view(facts.symbol) == "paintbrush")
        return "applications-graphics-symbolic";
    return "starred-symbolic";
}

} // namespace

SettingsWindow* SettingsWindow::current()
{
    return openWindow;
}

// With a window already open, `application` and `collaborators` go unused: the window keeps those
// it was made with. A new object is held by no smart pointer; it goes when its toplevel is
// destroyed.
GtkWindow* SettingsWindow::present(GtkApplication* application, Collaborators collaborators)
{
    if (openWindow) {
        openWindow->showPane();
        gtk_window_present(openWindow->toplevel_);
        openWindow->showConfirmation();
        // A sheet put up while the window lay behind (Clear History from a
        // browser window) would now lie under it where no window manager
        // keeps sheets above their windows: it comes forward too.
        if (openWindow->dialog_)
            gtk_window_present(GTK_WINDOW(openWindow->dialog_));
        return openWindow->toplevel_;
    }
    auto* window = new SettingsWindow(std::move(collaborators));
    if (application)
        gtk_window_set_application(window->toplevel_, application);
    gtk_window_present(window->toplevel_);
    // Left until the toplevel is presented, since the dialog is put up over it. This call also
    // picks up a confirmation set before the window existed, which no signal will announce again.
    window->showConfirmation();
    return window->toplevel_;
}

SettingsWindow::SettingsWindow(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
    openWindow = this;
    toplevel_ = GTK_WINDOW(adw_window_new());
    gtk_window_set_title(toplevel_, "Settings");
    gtk_window_set_resizable(toplevel_, false);
    gtk_widget_add_css_class(GTK_WIDGET(toplevel_), "settings-window");
    // Swapped, so the handler gets `this` as its first argument and can delete it.
    g_signal_connect_swapped(toplevel_, "destroy", G_CALLBACK(+[](SettingsWindow* self) { delete self; }), this);
    WindowCloseKeys::install(toplevel_);

    stack_ = adw_view_stack_new();
    // One size for every pane, the largest pane's: the window stays put
    // while the person goes from pane to pane.
    adw_view_stack_set_hhomogeneous(ADW_VIEW_STACK(stack_), true);
    adw_view_stack_set_vhomogeneous(ADW_VIEW_STACK(stack_), true);
    gtk_widget_set_size_request(stack_, width, -1);
    GtkWidget* header = adw_header_bar_new();
    GtkWidget* switcher = adw_view_switcher_new();
    adw_view_switcher_set_policy(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_SWITCHER_POLICY_NARROW);
    adw_view_switcher_set_stack(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_STACK(stack_));
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), switcher);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), header);
    gtk_box_append(GTK_BOX(content), stack_);
    adw_window_set_content(ADW_WINDOW(toplevel_), content);

    // The order matters. The stack makes the first page added its visible one, so with
    // onVisibleChild() already connected, adding General would overwrite the navigation's pane: a
    // request for Privacy would open on General. The pages are therefore added and the wanted one
    // shown before the signal is connected.
    buildPanes();
    showPane();
    g_signal_connect(stack_, "notify::visible-child-name", G_CALLBACK(onVisibleChild), this);
    // The navigation can outlive this window, so these connections are kept and cut in the
    // destructor.
    connections_.emplace_back(collaborators_.navigation->paneChanged.connect([this] { showPane(); }));
    connections_.emplace_back(collaborators_.navigation->confirmationChanged.connect([this] { showConfirmation(); }));
}

SettingsWindow::~SettingsWindow()
{
    // Must come before the setConfirmation() at the end: that call emits confirmationChanged,
    // which would otherwise run showConfirmation() on an object being destroyed.
    connections_.clear();
    if (openWindow == this)
        openWindow = nullptr;
    if (dialog_) {
        // The response handler holds a raw pointer to this object, so it is taken off before the
        // dialog is destroyed.
        g_signal_handlers_disconnect_by_data(dialog_, this);
        gtk_window_destroy(GTK_WINDOW(dialog_));
    }
    // A confirmation asked for while the window was up ends with it.
    collaborators_.navigation->setConfirmation(std::nullopt);
}

// Makes each pane with the collaborators it needs and adds it to the stack in the switcher's
// order. The panes are managed widgets that the stack frees, so the raw pointers kept here hold
// good only while the window lives.
void SettingsWindow::buildPanes()
{
    auto& parts = collaborators_;
    auto add = [this](Gtk::Widget& pane, SettingsNavigation::Pane which) {
        auto& facts = factsOf(which);
        auto* page = adw_view_stack_add_titled(ADW_VIEW_STACK(stack_), pane.gobj(), facts.name, facts.title);
        adw_view_stack_page_set_icon_name(page, paneIcon(facts).c_str());
    };

    // Without a login item service `loginItem_` stays null, and the General pane is handed that
    // null.
    if (parts.loginItem)
        loginItem_ = std::make_shared<LoginItemSetting>(parts.loginItem);
    GeneralSettings::Collaborators general;
    general.defaults = parts.defaults;
    general.loginItem = loginItem_;
    general.acknowledgements = parts.acknowledgements;
    general.updates = parts.registry->updates();
    general.quickSearch = parts.quickSearch;
    // The "app." prefix is looked up through the toplevel's application, so the action is found
    // only when present() was given one.
    general.openGuide = [this] { gtk_widget_activate_action(GTK_WIDGET(toplevel_), "app.guide", nullptr); };
    general_ = Gtk::make_managed<GeneralSettings>(std::move(general));
    add(*general_, SettingsNavigation::Pane::general);

    auto appearanceModel = std::make_shared<AppearanceSettingsModel>(parts.store, parts.registry->appearance(), parts.registry);
    appearance_ = Gtk::make_managed<AppearanceSettings>(appearanceModel, parts.registry);
    add(*appearance_, SettingsNavigation::Pane::appearance);

    privacyModel_ = PrivacySettingsModel::make(parts.blocker, parts.updater);
    // Held weakly, so the panes' callbacks do not keep the navigation alive. They only set the
    // confirmation; the dialog itself comes from showConfirmation(), by way of the signal.
    std::weak_ptr<SettingsNavigation> navigation = parts.navigation;
    privacy_ = Gtk::make_managed<PrivacySettings>(privacyModel_, !parts.store->launchReadFailed(),
        [navigation] {
            if (auto held = navigation.lock())
                held->setConfirmation(SettingsNavigation::Confirmation::clearData);
        },
        parts.now);
    add(*privacy_, SettingsNavigation::Pane::privacy);

    websitesModel_ = std::make_shared<WebsiteSettingsModel>(SiteSettings { parts.sitePermissions, parts.blockingList });
    websites_ = Gtk::make_managed<WebsiteSettings>(websitesModel_, parts.favicons, [navigation] {
        if (auto held = navigation.lock())
            held->setConfirmation(SettingsNavigation::Confirmation::removeAllSites);
    });
    add(*websites_, SettingsNavigation::Pane::websites);

    // The notes are read again each time the window is made.
    whatsNew_ = Gtk::make_managed<WhatsNewSettings>(parts.registry->updates(), ReleaseNotes::load(), InstalledVersion::current());
    add(*whatsNew_, SettingsNavigation::Pane::whatsNew);
}

void SettingsWindow::showPane()
{
    auto& facts = factsOf(collaborators_.navigation->pane());
    // Tells onVisibleChild() that the switch comes from the navigation and need not be written
    // back to it.
    showingPane_ = true;
    if (adw_view_stack_get_child_by_name(ADW_VIEW_STACK(stack_), facts.name))
        adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(stack_), facts.name);
    showingPane_ = false;
}

void SettingsWindow::onVisibleChild(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<SettingsWindow*>(data);
    if (self->showingPane_)
        return;
    // Null when the stack has no visible page; the navigation then stays as it is.
    const char* name = adw_view_stack_get_visible_child_name(ADW_VIEW_STACK(self->stack_));
    for (auto& facts : paneFacts) {
        if (name && std::string_view(name) == facts.name)
            self->collaborators_.navigation->setPane(facts.pane);
    }
}

// Brings the dialog in line with the navigation and may be called at any time: when the wanted
// confirmation is already up, or none is wanted and none is up, it returns. That is why present()
// can call it even after the signal has put the dialog up.
void SettingsWindow::showConfirmation()
{
    auto wanted = collaborators_.navigation->confirmation();
    if (wanted == shownConfirmation_ && (dialog_ || !wanted))
        return;
    if (dialog_) {
        // The sheet asked for replaces the one up, or none is wanted.
        auto* old = dialog_;
        // Forgotten and disconnected before it is destroyed, so that its end does not count as an
        // answer. The response handler would set the navigation's confirmation to none and so drop
        // the one just asked for.
        dialog_ = nullptr;
        shownConfirmation_.reset();
        g_signal_handlers_disconnect_by_data(old, this);
        gtk_window_destroy(GTK_WINDOW(old));
    }
    if (!wanted)
        return;
    shownConfirmation_ = wanted;
    if (*wanted == SettingsNavigation::Confirmation::clearData) {
        // The outcome goes to this window's Privacy pane, if it is still
        // open: only a clearing the engine finished counts as done.
        std::weak_ptr<PrivacySettingsModel> weakModel = privacyModel_;
        dialog_ = ClearDataConfirmation::present(toplevel_, collaborators_.store, [weakModel](ClearRange range, ClearResult result) {
            if (auto model = weakModel.lock())
                model->setLastClear(PrivacySettingsModel::ClearOutcome { range, result });
        });
    } else {
        dialog_ = ADW_MESSAGE_DIALOG(adw_message_dialog_new(toplevel_, "Remove All Website Settings?",
            "Every site’s answers for the camera, microphone and downloads are forgotten, pop-ups and redirects are "
            "blocked again, and ad blocking is turned back on for every site. Each site asks again."));
        // Pairs of response id and button label, ended by the null. The handler below compares
        // against the id "remove", not the label.
        adw_message_dialog_add_responses(dialog_, "cancel", "Cancel", "remove", "Remove All", nullptr);
        adw_message_dialog_set_response_appearance(dialog_, "remove", ADW_RESPONSE_DESTRUCTIVE);
        // Return answers Cancel; only a click on the action removes.
        adw_message_dialog_set_default_response(dialog_, "cancel");
        adw_message_dialog_set_close_response(dialog_, "cancel");
        gtk_window_present(GTK_WINDOW(dialog_));
    }
    gtk_widget_add_css_class(GTK_WIDGET(dialog_), "settings-confirmation");
    // Serves both dialogs. For clearData it only tidies up, as the outcome arrives through the
    // callback given to ClearDataConfirmation; for removeAllSites it also does the removal.
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](AdwMessageDialog* dialog, const char* response, gpointer data) {
        auto* self = static_cast<SettingsWindow*>(data);
        if (dialog != self->dialog_)
            return;
        // Copied out because the reset two lines on empties it, while the choice is still needed
        // at the end.
        auto ended = *self->shownConfirmation_;
        self->dialog_ = nullptr;
        self->shownConfirmation_.reset();
        g_signal_handlers_disconnect_by_data(dialog, self);
        // Emits confirmationChanged, which runs showConfirmation() at once. With `dialog_` and
        // `shownConfirmation_` already cleared it finds nothing to do; set any later, they would
        // make it destroy this dialog in the middle of its own response.
        self->collaborators_.navigation->setConfirmation(std::nullopt);
        if (ended == SettingsNavigation::Confirmation::removeAllSites && g_strcmp0(response, "remove") == 0)
            self->websitesModel_->removeAll();
    }), this);
}

} // namespace tavro
