/*
 * Builds a button and a note once, then shows one of them, or neither, as the update phase
 * changes. The constructor subscribes to the model's phase and draws the first state; from then on
 * a phase change runs refresh, which asks content what to show. The registry is held weakly and
 * looked up again at each use, so the row does not keep it alive.
 */
#include "sidebar/UpdateRow.h"

#include "design/IconCatalogue.h"
#include "updates/UpdateModel.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

namespace tavro {

namespace {
constexpr int rowPadding = 8;
// Minimum height of both the button and the note, so that swapping one for the other does not
// shift the rows around them.
constexpr int controlHeight = 26;
constexpr int labelSpacing = 6;
} // namespace

UpdateRow::UpdateRow(const std::shared_ptr<WindowState>& window)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , registry_(window ? window->registry() : nullptr)
    , buttonFace_(Gtk::Orientation::HORIZONTAL, labelSpacing)
    , note_(Gtk::Orientation::HORIZONTAL, labelSpacing)
{
    add_css_class("sidebar-update-row");
    set_margin_start(rowPadding);
    set_margin_end(rowPadding);
    set_margin_top(4);
    set_margin_bottom(4);

    buttonIcon_.set_from_icon_name(iconNameForSymbol("arrow.down.circle.fill"));
    // The icon repeats the label: screen readers skip it.
    buttonIcon_.set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(buttonIcon_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    buttonLabel_.set_text(UpdateTexts::updateNow);
    buttonLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    buttonFace_.append(buttonIcon_);
    buttonFace_.append(buttonLabel_);
    button_.set_child(buttonFace_);
    button_.add_css_class("update-button");
    button_.set_size_request(-1, controlHeight);
    button_.set_halign(Gtk::Align::START);
    button_.signal_clicked().connect([this] { install(); });
    append(button_);

    noteLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    note_.append(noteLabel_);
    note_.add_css_class("update-note");
    note_.set_size_request(-1, controlHeight);
    note_.set_halign(Gtk::Align::START);
    append(note_);

    if (auto model = updates())
        phaseConnection_ = model->phase.changed.connect([this] { refresh(); });
    // GTK 4 widgets start visible, so without this first call the button and an empty note would
    // both show until the phase changed.
    refresh();
}

UpdateRow::~UpdateRow() = default;

std::shared_ptr<UpdateModel> UpdateRow::updates() const
{
    auto registry = registry_.lock();
    return registry ? registry->updates() : nullptr;
}

std::optional<UpdateControlContent> UpdateRow::content() const
{
    auto model = updates();
    if (!model || model->channel() == UpdateChannel::store)
        return std::nullopt;
    return UpdateControlContent::forPhase(model->phase.get());
}

void UpdateRow::install()
{
    // The local pointer keeps the model alive through the call, even if the registry goes away
    // meanwhile.
    if (auto model = updates())
        model->installNow();
}

void UpdateRow::refresh()
{
    auto shown = content();
    set_visible(shown.has_value());
    // The hidden controls keep their old text; the next phase with content rewrites the one it
    // shows.
    if (!shown)
        return;
    bool isButton = shown->kind == UpdateControlContent::Kind::button;
    button_.set_visible(isButton);
    note_.set_visible(!isButton);
    if (isButton) {
        const auto& v = shown->version;
        button_.set_tooltip_text(updateButtonHelpText(v));
        // Version "1.4" with build "120" is read out as "Version 1.4, build 120".
        std::string value = "Version " + v.version + ", build " + v.build;
        gtk_accessible_update_property(GTK_ACCESSIBLE(button_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Update Tavro now",
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value.c_str(), -1);
    } else {
        noteLabel_.set_text(shown->text);
        // The label is cut with an ellipsis in a narrow sidebar, so the tooltip carries the full
        // text.
        note_.set_tooltip_text(shown->text);
    }
}

} // namespace tavro
