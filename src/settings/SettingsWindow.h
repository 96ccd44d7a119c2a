// The one settings window: a view switcher over the panes (General,
// Appearance, Privacy, Websites and What's New), 540 wide, one size on
// every pane (the largest pane's), closed by Escape and Ctrl+W. It follows the program's
// `SettingsNavigation` both ways, presents the confirmation the navigation
// asks for, and carries out what it confirms: clearing history and website
// data, and removing every site's answers. Opening it while it is open
// brings the one window forward. The window owns this object and the
// panes' models; both go when it closes.
#pragma once

#include "platform/Connection.h"
#include "platform/Scheduler.h"
#include "settings/SettingsNavigation.h"
#include "site/SitePermissionStore.h"

#include <glib-object.h>

#include <functional>
#include <memory>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _AdwMessageDialog AdwMessageDialog;

namespace Gtk {
class Widget;
}

namespace tavro {

class AppearanceSettings;
class BrowserStore;
class ContentBlocking;
class FaviconStore;
class FilterListUpdating;
class GeneralSettings;
class LoginItemService;
class LoginItemSetting;
class PrivacySettings;
class PrivacySettingsModel;
class QuickSearchRegistration;
class SiteBlockingList;
class UserDefaults;
class WebsiteSettings;
class WebsiteSettingsModel;
class WhatsNewSettings;
class WindowRegistry;
struct Acknowledgement;

class SettingsWindow {
public:
    static constexpr int width = 540;

    struct Collaborators {
        std::shared_ptr<BrowserStore> store;
        // The standard defaults, where the search engine and the archive
        // interval are kept.
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<SettingsNavigation> navigation;
        std::shared_ptr<WindowRegistry> registry;
        std::shared_ptr<LoginItemService> loginItem;
        // Missing in the test host: blocking reads off there.
        std::shared_ptr<ContentBlocking> blocker;
        // Not owned: the content blocker's allow list and the filter-list
        // updater live as long as the program; either may be missing.
        SiteBlockingList* blockingList = nullptr;
        FilterListUpdating* updater = nullptr;
        // The store the live pages ask, so that forgetting reaches them.
        SitePermissionStore sitePermissions;
        std::shared_ptr<FaviconStore> favicons;
        DateSupplier now;
        std::function<std::vector<Acknowledgement>()> acknowledgements;
        // The Quick Search controller; none: the General pane has no
        // shortcut and tray rows.
        std::shared_ptr<QuickSearchRegistration> quickSearch;
    };

    // Makes the window, or brings the open one forward on the navigation's
    // pane; gives its toplevel.
    static GtkWindow* present(GtkApplication*, Collaborators);
    // The open settings window; null when none is open.
    static SettingsWindow* current();

    GtkWindow* toplevel() const { return toplevel_; }
    GeneralSettings& general() { return *general_; }
    AppearanceSettings& appearance() { return *appearance_; }
    PrivacySettings& privacy() { return *privacy_; }
    WebsiteSettings& websites() { return *websites_; }
    WhatsNewSettings& whatsNew() { return *whatsNew_; }
    const std::shared_ptr<PrivacySettingsModel>& privacyModel() const { return privacyModel_; }
    const std::shared_ptr<WebsiteSettingsModel>& websitesModel() const { return websitesModel_; }
    // The confirmation dialog that is up, or null.
    AdwMessageDialog* confirmationDialog() const { return dialog_; }

    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;
    ~SettingsWindow();

private:
    explicit SettingsWindow(Collaborators);
    void buildPanes();
    void showPane();
    void showConfirmation();
    static void onVisibleChild(GObject*, GParamSpec*, gpointer self);

    Collaborators collaborators_;
    GtkWindow* toplevel_ = nullptr; // owns this object
    GtkWidget* stack_ = nullptr;
    std::shared_ptr<LoginItemSetting> loginItem_;
    std::shared_ptr<PrivacySettingsModel> privacyModel_;
    std::shared_ptr<WebsiteSettingsModel> websitesModel_;
    GeneralSettings* general_ = nullptr;
    AppearanceSettings* appearance_ = nullptr;
    PrivacySettings* privacy_ = nullptr;
    WebsiteSettings* websites_ = nullptr;
    WhatsNewSettings* whatsNew_ = nullptr;
    // The dialog up for the navigation's confirmation; cleared when it goes.
    AdwMessageDialog* dialog_ = nullptr;
    std::optional<SettingsNavigation::Confirmation> shownConfirmation_;
    bool showingPane_ = false;
    std::vector<Connection> connections_;
};

} // namespace tavro
