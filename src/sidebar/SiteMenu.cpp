/*
 * Builds the site menu for one page and keeps its widgets matched to the stored settings. The
 * constructor reads the answers into members, builds the sections from top to bottom and ends with
 * refresh, which writes those members into the widgets. A change by the person goes the other way:
 * a setter stores it through the window or its site settings, reads the stored value back and
 * calls refresh. Changes to bookmarks or to the window's site menu state also lead to refresh.
 */
#include "sidebar/SiteMenu.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/PointerHover.h"
#include "design/QuietControl.h"
#include "design/TavroSwitch.h"
#include "engine/PageSession.h"
#include "platform/Text.h"
#include "host/LivePages.h"
#include "site/SiteAddress.h"
#include "site/SiteBlockingList.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include "sidebar/BlockedSection.h"
#include "store/BrowserStore.h"
#include "store/SpaceColor.h"
#include "store/SpaceTheme.h"
#include "window/WindowState.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/stringlist.h>

#include <algorithm>

namespace tavro {

namespace {

constexpr int menuWidth = 296;
constexpr int rowHeight = 30;
constexpr int symbolWidth = 18;
// The box is 296 + 2 * 8 = 312 wide, so parts inset by 8 on both sides keep the full 296.
constexpr int buttonOverhang = 8;

const char* blockingSentence = "Block ads and trackers on this site";
const char* popupsSentence = "Allow pop-ups and redirects on this site";

// The fixed width lines up the texts beside different symbols. The image is hidden from assistive
// technology because the text next to it already says what the row is.
Gtk::Image* symbolImage(const std::string& symbol)
{
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconNameForSymbol(symbol));
    image->set_pixel_size(12);
    image->set_size_request(symbolWidth, -1);
    image->add_css_class(KitColor::Text::secondary);
    setHiddenFromAccessibility(*image, true);
    return image;
}

Gtk::Label* textLabel(const std::string& text, const KitFont& font, const char* color)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(font.cssClass);
    label->add_css_class(color);
    label->set_xalign(0);
    return label;
}

// The two colour classes exclude each other, so the other one is removed first.
void setTextColor(Gtk::Widget& widget, bool primary)
{
    widget.remove_css_class(primary ? KitColor::Text::secondary : KitColor::Text::primary);
    widget.add_css_class(primary ? KitColor::Text::primary : KitColor::Text::secondary);
}

// Turns a stored decision into one of three answers; no decision at all means ask.
SiteAnswer answerOf(std::optional<bool> decision)
{
    if (!decision)
        return SiteAnswer::ask;
    return *decision ? SiteAnswer::allow : SiteAnswer::deny;
}

// A row of label, flexible room and switch, the switch read out with the
// label's sentence.
Gtk::Box* switchRow(Gtk::Label*& label, TavroSwitch*& toggle, const char* sentence)
{
    // The label and switch are handed back through the reference parameters, so the caller's
    // members point at widgets that the row owns.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    label = textLabel(sentence, KitFont::body, KitColor::Text::primary);
    label->set_hexpand(true);
    label->set_wrap(true);
    label->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    toggle = Gtk::make_managed<TavroSwitch>(sentence);
    toggle->set_valign(Gtk::Align::CENTER);
    row->append(*label);
    row->append(*toggle);
    return row;
}

} // namespace

// ---- The row button ----

SiteMenuButton::SiteMenuButton(std::function<void()> action)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
{
    control_ = Gtk::make_managed<QuietControl>(8);
    control_->add_css_class("site-menu-button");
    control_->set_hexpand(true);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    label->set_margin_start(8);
    label->set_margin_end(8);
    label->set_size_request(-1, rowHeight);
    // The star and the empty title only hold the places until set() fills them in.
    symbol_ = symbolImage("star");
    label_ = textLabel("", KitFont::body, KitColor::Text::primary);
    label->append(*symbol_);
    label->append(*label_);
    control_->set_child(*label);
    control_->signal_clicked().connect(std::move(action));
    append(*control_);
    hover_ = std::make_unique<PointerHover>(*control_);
    hover_->hoverChanged.connect([this] { control_->setHovered(hover_->isHovered()); });
}

SiteMenuButton::~SiteMenuButton() = default;

Gtk::Button& SiteMenuButton::button()
{
    return *control_;
}

// The visible title and the accessible label are set together, so that what is read out matches
// what is shown.
void SiteMenuButton::set(const std::string& title, const std::string& symbol)
{
    title_ = title;
    label_->set_text(title);
    symbol_->set_from_icon_name(iconNameForSymbol(symbol));
    setAccessibleLabel(*control_, title);
}

// ---- The menu ----

SiteMenu::Answers SiteMenu::loadAnswers(const std::string& siteKey, const SitePermissionStore& permissions)
{
    using Kind = SitePermissions::Kind;
    // Answers are filed under a storage host, which may differ from the site key, so each lookup
    // below uses this key.
    auto key = SiteSettings::storageHost(permissions, siteKey);
    Answers answers;
    answers[Kind::downloads] = answerOf(permissions.decision(Kind::downloads, key));
    // A combined answer only ever allowed both devices; its refusal is read
    // as no answer, so each device asks again.
    auto combined = permissions.decision(Kind::cameraAndMicrophone, key);
    // A device's own answer comes before the combined one. With the camera denied and the combined
    // answer allowing, the camera reads deny and the microphone allow.
    for (Kind kind : { Kind::camera, Kind::microphone }) {
        auto own = permissions.decision(kind, key);
        answers[kind] = own ? answerOf(own) : (combined == true ? SiteAnswer::allow : SiteAnswer::ask);
    }
    return answers;
}

// Drops the opened item unless the selected session still lists it as blocked; with no session
// selected it is dropped as well. The other items stay even if that session does not know them,
// because opening an item may have selected a new tab. From A and B, opening A into a tab with no
// blocked items leaves B.
std::vector<BlockedItem> SiteMenu::blockedAfterOpening(
    std::vector<BlockedItem> blocked, const BlockedItem& opened, const PageSession* selected)
{
    if (selected) {
        auto& still = selected->pageNotes.get().blocked;
        if (std::any_of(still.begin(), still.end(), [&](auto& item) { return item.id == opened.id; }))
            return blocked;
    }
    std::erase_if(blocked, [&](auto& item) { return item.id == opened.id; });
    return blocked;
}

std::string SiteMenu::pickerTitle(SiteAnswer answer)
{
    switch (answer) {
    case SiteAnswer::ask:
        return "Ask";
    case SiteAnswer::allow:
        return "Allow";
    case SiteAnswer::deny:
        return "Don’t Allow";
    }
    // Reached only by a value outside the enumeration.
    return "Ask";
}

SiteMenu::SiteMenu(std::shared_ptr<WindowState> window, Url page)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    , window_(std::move(window))
    , page_(std::move(page))
{
    add_css_class("site-menu");
    // The column is inset by 14 points; the row button's fill reaches 8 of
    // them, so the box keeps only the rest and each other part the 8.
    set_size_request(menuWidth + 2 * buttonOverhang, -1);
    set_margin_start(14 - buttonOverhang);
    set_margin_end(14 - buttonOverhang);
    set_margin_top(14);
    set_margin_bottom(14);

    auto settings = window_->siteSettings();
    // The members are filled before the widgets are built, because the refresh at the end shows
    // them. The blocked items are a copy of the list as it is now; after this only openBlocked
    // changes it.
    answers_ = loadAnswers(siteKey(), settings.permissions);
    isBlocking_ = readIsBlocking();
    allowsPopups_ = readAllowsPopups();
    if (auto session = window_->selectedSession())
        blocked_ = session->pageNotes.get().blocked;

    buildHeader();
    append(separator());
    buildBlocking();
    append(separator());
    buildPickers();
    append(separator());
    blockedSection_ = Gtk::make_managed<BlockedSection>([this](const BlockedItem& item) { openBlocked(item); });
    append(*blockedSection_);
    blockedSeparator_ = &separator();
    append(*blockedSeparator_);
    buildPopups();
    bookmarkSeparator_ = &separator();
    append(*bookmarkSeparator_);
    bookmark_ = Gtk::make_managed<SiteMenuButton>([this] {
        window_->toggleSiteMenuBookmark();
        refresh();
    });
    append(*bookmark_);

    // This needs both switches, so it comes after the sections that make them.
    applyTint();
    // The bookmark button is skipped because its label has its own margins of 8. Its text thus
    // starts at 6 + 8 = 14 like the other parts, while its fill reaches further out.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (child == bookmark_)
            continue;
        child->set_margin_start(buttonOverhang);
        child->set_margin_end(buttonOverhang);
    }
    // refresh touches the widgets of every section, so the signals are connected only once all of
    // them exist.
    bookmarksConnection_ = window_->store()->bookmarkedAddressesChanged.connect([this] { refresh(); });
    siteMenuConnection_ = window_->siteMenu.changed.connect([this] { refresh(); });
    refresh();
}

SiteMenu::~SiteMenu() = default;

// Each call makes a new line, which belongs to the container it is appended to.
Gtk::Widget& SiteMenu::separator()
{
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->add_css_class("site-menu-separator");
    line->set_size_request(-1, 1);
    return *line;
}

void SiteMenu::buildHeader()
{
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    title_ = textLabel("", KitFont::body, KitColor::Text::primary);
    title_->add_css_class("site-menu-title");
    title_->set_single_line_mode(true);
    // A host too long for the line loses its beginning, so its end, which names the actual site,
    // stays readable.
    title_->set_ellipsize(Pango::EllipsizeMode::START);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    connectionSymbol_ = Gtk::make_managed<Gtk::Image>();
    connectionSymbol_->set_pixel_size(12);
    connectionSymbol_->add_css_class(KitColor::Text::secondary);
    setHiddenFromAccessibility(*connectionSymbol_, true);
    connection_ = textLabel("", KitFont::small, KitColor::Text::secondary);
    line->append(*connectionSymbol_);
    line->append(*connection_);
    header->append(*title_);
    header->append(*line);
    append(*header);
}

// The note under the switch is made here in any case; refresh decides whether it shows.
void SiteMenu::buildBlocking()
{
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    section->append(*switchRow(blockingLabel_, blockingSwitch_, blockingSentence));
    blockingNote_ = textLabel("Blocking is off in Settings.", KitFont::small, KitColor::Text::secondary);
    section->append(*blockingNote_);
    blockingSwitch_->toggled.connect([this](bool on) { setBlocking(on); });
    append(*section);
}

void SiteMenu::buildPickers()
{
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // The titles follow the order of pickerAnswers, so a position in a drop-down is also an index
    // into that array.
    std::vector<Glib::ustring> titles;
    for (auto answer : pickerAnswers)
        titles.push_back(pickerTitle(answer));
    for (auto kind : pickerKinds) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->set_size_request(-1, rowHeight);
        row->append(*symbolImage(kind == SitePermissions::Kind::camera ? "video"
                : kind == SitePermissions::Kind::microphone             ? "mic"
                                                                        : "arrow.down.circle"));
        auto* title = textLabel(SitePermissions::title(kind), KitFont::body, KitColor::Text::primary);
        title->set_hexpand(true);
        title->set_margin_end(8);
        row->append(*title);
        auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
        picker->add_css_class("site-menu-picker");
        picker->set_valign(Gtk::Align::CENTER);
        setAccessibleLabel(*picker, SitePermissions::title(kind));
        // Selecting an entry from code sends this signal too, and isRefreshing_ keeps refresh from
        // storing what it merely displays. The range check also covers a drop-down with nothing
        // selected, whose index is the largest possible number.
        picker->property_selected().signal_changed().connect([this, kind, picker] {
            auto index = picker->get_selected();
            if (!isRefreshing_ && index < pickerAnswers.size())
                setAnswer(kind, pickerAnswers[index]);
        });
        row->append(*picker);
        pickers_[kind] = picker;
        rows->append(*row);
    }
    append(*rows);
}

// The pop-up answer is a plain switch rather than a picker, so asking and refusing both show as
// off.
void SiteMenu::buildPopups()
{
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    section->append(*switchRow(popupsLabel_, popupsSwitch_, popupsSentence));
    popupsNote_ = textLabel("Not allowed in a private tab.", KitFont::small, KitColor::Text::secondary);
    section->append(*popupsNote_);
    popupsSwitch_->toggled.connect([this](bool on) { setPopupsAllowed(on); });
    append(*section);
}

Gtk::DropDown& SiteMenu::picker(SitePermissions::Kind kind)
{
    // Throws for a kind that has no picker.
    return *pickers_.at(kind);
}

void SiteMenu::applyTint()
{
    // The switches take on the window's tint, the first colour of its space.
    auto theme = window_->currentTheme();
    // Without a colour the switches keep the accent of the style in force.
    if (theme.colors.empty())
        return;
    auto color = theme.colors.front().color();
    // Maps 0 to 1 onto 0 to 255, rounding to the nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
    // 255.
    auto channel = [](double value) { return std::to_string(int(value * 255 + 0.5)); };
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("@define-color accent_bg_color rgb(" + channel(color.red) + "," + channel(color.green) + ","
        + channel(color.blue) + ");");
    // A provider reaches only the widget it is given, and the switch draws
    // its track in a child.
    std::vector<Gtk::Widget*> pending { blockingSwitch_, popupsSwitch_ };
    // Walks down from both switches and gives the provider to each widget found, one step above
    // application priority so that it wins over the application's own accent. Children added to a
    // switch later are not reached.
    while (!pending.empty()) {
        auto* widget = pending.back();
        pending.pop_back();
        widget->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
}

std::string SiteMenu::siteKey() const
{
    return siteHost(page_).value_or(std::string());
}

bool SiteMenu::readIsBlocking() const
{
    auto settings = window_->siteSettings();
    if (!settings.blocking)
        return true;
    return !settings.blocking->allowlist().contains(std::string(droppingWWW(asciiLowercased(siteKey()))));
}

bool SiteMenu::readAllowsPopups() const
{
    auto settings = window_->siteSettings();
    // Only a stored permission counts; a refusal and a missing decision both give false.
    return settings.permissions.decision(SitePermissions::Kind::popups, settings.storageHost(siteKey())) == true;
}

bool SiteMenu::selectedIsPrivate() const
{
    auto session = window_->selectedSession();
    return session && session->isPrivate();
}

void SiteMenu::setBlocking(bool on)
{
    // The value is read back instead of being taken from the switch, so the menu shows what the
    // settings now hold.
    window_->setSiteBlocking(on);
    isBlocking_ = readIsBlocking();
    refresh();
}

void SiteMenu::setPopupsAllowed(bool on)
{
    window_->setSitePopupsAllowed(on);
    allowsPopups_ = readAllowsPopups();
    refresh();
}

void SiteMenu::setAnswer(SitePermissions::Kind kind, SiteAnswer answer)
{
    auto settings = window_->siteSettings();
    settings.setAnswer(answer, kind, siteKey());
    // All answers are loaded again, not just this one, because the camera and the microphone can
    // both rest on the combined answer.
    answers_ = loadAnswers(siteKey(), settings.permissions);
    refresh();
}

void SiteMenu::openBlocked(const BlockedItem& item)
{
    // The local copy keeps the window's state alive through the calls below, which may close this
    // menu. SiteButton removes a closed menu only in an idle call, so the members used here are
    // still there afterwards.
    auto window = window_;
    window->withAnimation(SharedAnimations::settleSpring, [&] {
        if (!window->isClosed()) {
            if (auto entry = window->selectedEntry())
                window->livePages()->openBlockedItem(item, *entry);
        }
        // The selected session is asked for after the opening, so it is that of the new tab if one
        // was selected. This also runs when nothing could be opened, and the item then stays if
        // its page still lists it.
        blocked_ = blockedAfterOpening(std::move(blocked_), item, window->selectedSession().get());
    });
    refresh();
}

void SiteMenu::refresh()
{
    // Set until the end of the method, so that the pickers' change handlers take no part in it.
    isRefreshing_ = true;
    auto display = siteDisplayHost(page_);
    title_->set_text(display.value_or(""));
    setAccessibleLabel(*this, "Site Settings for " + display.value_or(""));
    // The same test and the same two symbols as in SiteButton::lookOf; change them together, or
    // the button and its menu will disagree.
    bool encrypted = asciiLowercased(page_.scheme()) == "https";
    connectionSymbol_->set_from_icon_name(iconNameForSymbol(encrypted ? "smallcircle.filled.circle" : "lock.open"));
    connection_->set_text(encrypted ? "Encrypted connection (HTTPS)" : "Not encrypted (HTTP)");

    auto settings = window_->siteSettings();
    // With blocking off in Settings the switch shows off, cannot be used and has its note below
    // it, while isBlocking_ keeps the site's own value. A site that is not on the allowlist shows
    // on again at the next refresh after blocking is enabled.
    bool blockingEnabled = settings.blocking && settings.blocking->isEnabled();
    setTextColor(*blockingLabel_, blockingEnabled);
    blockingSwitch_->setOn(blockingEnabled && isBlocking_);
    blockingSwitch_->set_sensitive(blockingEnabled);
    blockingNote_->set_visible(!blockingEnabled);

    for (auto kind : pickerKinds) {
        auto found = answers_.find(kind);
        // A kind without a loaded answer shows as ask.
        auto answer = found == answers_.end() ? SiteAnswer::ask : found->second;
        auto index = std::find(pickerAnswers.begin(), pickerAnswers.end(), answer) - pickerAnswers.begin();
        pickers_[kind]->set_selected(guint(index));
    }

    blockedSection_->setItems(blocked_);
    blockedSection_->set_visible(!blocked_.empty());
    // The separator goes with its section; otherwise two lines would meet with nothing between
    // them.
    blockedSeparator_->set_visible(!blocked_.empty());

    // A private tab shows pop-ups as off whatever is stored. allowsPopups_ itself is left alone,
    // so the stored answer shows again when a tab that is not private is selected and the menu
    // refreshes.
    bool isPrivate = selectedIsPrivate();
    setTextColor(*popupsLabel_, !isPrivate);
    popupsSwitch_->setOn(!isPrivate && allowsPopups_);
    popupsSwitch_->set_sensitive(!isPrivate);
    popupsNote_->set_visible(isPrivate);

    // The state has three cases: no value hides the row and its separator, true offers to remove
    // the bookmark, and false offers to add it.
    auto bookmarked = window_->siteMenuBookmarkState();
    bookmarkSeparator_->set_visible(bookmarked.has_value());
    bookmark_->set_visible(bookmarked.has_value());
    if (bookmarked)
        bookmark_->set(*bookmarked ? "Remove Bookmark" : "Add Bookmark", *bookmarked ? "star.slash" : "star");
    isRefreshing_ = false;
}

} // namespace tavro
