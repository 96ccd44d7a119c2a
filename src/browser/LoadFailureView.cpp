/*
 * Builds on the notice's title and message by appending the host line, when there is one, and then
 * the retry button to its column.
 */
#include "browser/LoadFailureView.h"

#include "design/KitColor.h"
#include "design/KitFont.h"

namespace tavro {

LoadFailureView::LoadFailureView(const TabLoadFailure& failure, std::function<void()> retry)
    : PageNotice("exclamationmark.triangle", "Can't open this page", failure.message)
    , failure_(failure)
{
    add_css_class("load-failure");
    if (auto host = hostLine(failure)) {
        auto* line = Gtk::make_managed<Gtk::Label>(*host);
        line->add_css_class("page-notice-detail");
        line->add_css_class(KitColor::Text::tertiary);
        line->set_selectable(false);
        column().append(*line);
    }
    // The closure is moved into the button, so retry must not be used after this line.
    auto* tryAgain = makeButton("Try Again", ButtonKind::primary, ButtonSize::regular, std::move(retry));
    tryAgain->set_halign(Gtk::Align::CENTER);
    tryAgain->set_margin_top(4);
    column().append(*tryAgain);
    setDefaultButton(tryAgain);
}

std::optional<std::string> LoadFailureView::hostLine(const TabLoadFailure& failure)
{
    if (!failure.url)
        return std::nullopt;
    auto& host = failure.url->host();
    if (!host || host->empty())
        return std::nullopt;
    return *host;
}

} // namespace tavro
