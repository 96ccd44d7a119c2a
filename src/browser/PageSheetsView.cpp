#include "browser/PageSheetsView.h"

#include "browser/PageSheetFileChooser.h"
#include "browser/PageSheetTexts.h"
#include "platform/FileOpener.h"
#include "platform/GObjectRef.h"
#include "platform/Logger.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <functional>

namespace tavro {

namespace {

// The sheet's fields and box, read when the person answers: the sheet is gone
// by the time the asking task resumes. Held until the sheet has gone: a Return
// typed into a field ends the sheet from inside that field's own key handling,
// and taking the sheet apart must not free the field under it.
struct SheetWait {
    Promise<PageSheetsView::SheetAnswer> promise;
    GRef<GtkWidget> firstField;
    GRef<GtkWidget> secondField;
    GRef<GtkWidget> stopBox;
    bool answered = false;
};

void onSheetResponse(AdwMessageDialog* dialog, const char* response, gpointer data)
{
    auto* wait = static_cast<SheetWait*>(data);
    if (wait->answered)
        return;
    wait->answered = true;
    PageSheetsView::SheetAnswer answer;
    answer.response = response ? response : "";
    if (wait->firstField)
        answer.firstField = gtk_editable_get_text(GTK_EDITABLE(wait->firstField.get()));
    if (wait->secondField)
        answer.secondField = gtk_editable_get_text(GTK_EDITABLE(wait->secondField.get()));
    answer.ticked = wait->stopBox && gtk_check_button_get_active(GTK_CHECK_BUTTON(wait->stopBox.get()));
    wait->promise.resolve(std::move(answer));
    // One answer ends the sheet, however it was given.
    gtk_window_destroy(GTK_WINDOW(dialog));
}

AdwMessageDialog* makeSheet(GtkWindow* window, const SheetText& text)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(window, text.message.c_str(),
        text.informative.empty() ? nullptr : text.informative.c_str()));
    gtk_widget_add_css_class(GTK_WIDGET(dialog), "page-sheet");
    return dialog;
}

// The answers in the order of their buttons; `defaultResponse` is what Return
// presses, `escapeResponse` what Escape and closing the sheet answer.
void addResponses(AdwMessageDialog* dialog, std::initializer_list<std::pair<const char*, std::string>> responses,
    const char* defaultResponse, const char* escapeResponse)
{
    for (const auto& [id, title] : responses)
        adw_message_dialog_add_response(dialog, id, title.c_str());
    adw_message_dialog_set_default_response(dialog, defaultResponse);
    adw_message_dialog_set_close_response(dialog, escapeResponse);
}

GtkWidget* fieldsBox()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_size_request(box, 260, -1);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    return box;
}

GtkWidget* textField(const char* name, const char* placeholder, const std::string& text)
{
    auto* field = gtk_entry_new();
    gtk_widget_set_name(field, name);
    if (placeholder)
        gtk_entry_set_placeholder_text(GTK_ENTRY(field), placeholder);
    gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    return field;
}

// The sheet lays its buttons out in a row or a column, whichever fits, each a
// button of its own: the default one changes with the layout, and a focused
// button of the layout put away leaves the keys nowhere.
void focusDefaultButton(GtkWindow* sheet, bool evenOffAButton)
{
    auto* button = gtk_window_get_default_widget(sheet);
    if (!button || !gtk_widget_get_mapped(button))
        return;
    auto* focus = gtk_window_get_focus(sheet);
    if (evenOffAButton || !focus || !gtk_widget_get_mapped(focus) || GTK_IS_BUTTON(focus))
        gtk_window_set_focus(sheet, button);
}

void keepKeysOnDefaultButton(AdwMessageDialog* dialog)
{
    g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* sheet, gpointer) {
        focusDefaultButton(GTK_WINDOW(sheet), true);
    }), nullptr);
    g_signal_connect(dialog, "notify::default-widget", G_CALLBACK(+[](GObject* sheet, GParamSpec*, gpointer) {
        focusDefaultButton(GTK_WINDOW(sheet), false);
    }), nullptr);
}

// What a screen reader reads of the sheet's own parts, made to say what they
// show. A part with no name of its own is read out by its class ("AdwSqueezer"
// for the box that lays the buttons out, "GtkBuiltinIcon" for a check box's
// mark): a layout box gets an empty name, and a mark, whose state its check
// box tells, is not read at all. A button named both by its title and by the
// label inside it is read twice ("OK OK"): its title alone names it. The
// buttons of the layout not shown are not read either.
void nameSheetPartsForScreenReaders(GtkWidget* widget)
{
    auto* accessible = GTK_ACCESSIBLE(widget);
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
        gtk_accessible_reset_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    if (gtk_accessible_get_accessible_role(accessible) == GTK_ACCESSIBLE_ROLE_WIDGET) {
        if (gtk_widget_get_first_child(widget))
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
        else
            gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
    if (ADW_IS_SQUEEZER(widget)) {
        auto showOnlyTheLaidOut = +[](GObject* squeezer, GParamSpec*, gpointer) {
            auto* shown = adw_squeezer_get_visible_child(ADW_SQUEEZER(squeezer));
            for (auto* page = gtk_widget_get_first_child(GTK_WIDGET(squeezer)); page; page = gtk_widget_get_next_sibling(page))
                gtk_accessible_update_state(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_STATE_HIDDEN, page != shown, -1);
        };
        showOnlyTheLaidOut(G_OBJECT(widget), nullptr, nullptr);
        g_signal_connect(widget, "notify::visible-child", G_CALLBACK(showOnlyTheLaidOut), nullptr);
    }
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameSheetPartsForScreenReaders(child);
}

} // namespace

PageSheetsView::PageSheetsView(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
}

GtkWindow* PageSheetsView::windowFor(const std::optional<Uuid>& window) const
{
    if (!window || !collaborators_.windowFor)
        return nullptr;
    return collaborators_.windowFor(*window);
}

Task<PageSheetsView::SheetAnswer> PageSheetsView::runSheet(AdwMessageDialog* dialog, GtkWindow* window)
{
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
    // A sheet whose window closes goes with it, unanswered.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    nameSheetPartsForScreenReaders(GTK_WIDGET(dialog));
    auto answer = co_await withCallback<SheetAnswer>([dialog](Promise<SheetAnswer> promise) {
        auto* wait = new SheetWait { std::move(promise) };
        auto find = [dialog](const char* name) { return sheetPart(dialog, name); };
        auto* first = find(promptFieldName);
        if (!first)
            first = find(nameFieldName);
        wait->firstField = GRef<GtkWidget>::retain(first);
        wait->secondField = GRef<GtkWidget>::retain(find(passwordFieldName));
        wait->stopBox = GRef<GtkWidget>::retain(find(stopBoxName));
        g_signal_connect_data(dialog, "response", G_CALLBACK(onSheetResponse), wait,
            +[](gpointer data, GClosure*) { delete static_cast<SheetWait*>(data); }, GConnectFlags(0));
        // The first field takes the keys, so that typing goes where the page
        // asked. Without one the default button has them: left to itself the
        // sheet gives them to its first control, and Return would tick the
        // stop box instead of answering.
        if (first)
            gtk_window_set_focus(GTK_WINDOW(dialog), first);
        else
            keepKeysOnDefaultButton(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
    });
    co_return answer.value_or(SheetAnswer {});
}

Task<bool> PageSheetsView::askToOpen(Url address, std::optional<Uuid> window)
{
    auto* parent = windowFor(window);
    if (!parent)
        co_return false;
    auto* dialog = makeSheet(parent, SessionAlerts::openText(address));
    // Return answers Cancel: another app opens only on a deliberate choice,
    // never on a key pressed for the page that was just showing.
    addResponses(dialog, { { openResponse, "Open" }, { cancelResponse, "Cancel" } }, cancelResponse, cancelResponse);
    auto answer = co_await runSheet(dialog, parent);
    co_return answer.response == openResponse;
}

Task<bool> PageSheetsView::askToDownload(DownloadRequest request, std::optional<Uuid> window)
{
    auto* parent = windowFor(window);
    if (!parent)
        co_return false;
    auto prompt = SessionAlerts::downloadPrompt(request);
    auto* dialog = makeSheet(parent, prompt.text);
    // Only a click allows: Return and Escape both refuse.
    addResponses(dialog, { { allowResponse, prompt.buttons[0] }, { denyResponse, prompt.buttons[1] } }, denyResponse,
        denyResponse);
    auto answer = co_await runSheet(dialog, parent);
    co_return answer.response == allowResponse;
}

Task<std::optional<bool>> PageSheetsView::askToCapture(CaptureRequest request, std::optional<Uuid> window)
{
    auto* parent = windowFor(window);
    if (!parent)
        co_return std::nullopt;
    auto* dialog = makeSheet(parent, SessionAlerts::captureText(request));
    addResponses(dialog, { { allowResponse, "Allow" }, { denyResponse, SessionAlerts::dontAllowTitle } }, denyResponse,
        denyResponse);
    auto answer = co_await runSheet(dialog, parent);
    // A sheet that went with its window was not answered: nothing to remember.
    if (answer.response.empty())
        co_return std::nullopt;
    co_return answer.response == allowResponse;
}

Task<std::optional<std::vector<Url>>> PageSheetsView::chooseFiles(FileChoice choice, std::optional<Uuid> window)
{
    auto* parent = windowFor(window);
    if (!parent)
        co_return std::nullopt;
    // Made outside the co_await: g++ 12 destroys an argument built in its
    // operand twice.
    auto choosing = chooseFilesOnDesktop(std::move(choice), parent);
    co_return co_await std::move(choosing);
}

Task<std::optional<Credential>> PageSheetsView::signIn(SignInChallenge challenge, std::optional<Uuid> window)
{
    auto* parent = windowFor(window);
    if (!parent)
        co_return std::nullopt;
    auto* dialog = makeSheet(parent, SessionAlerts::signInText(challenge));
    auto* fields = fieldsBox();
    auto* name = textField(nameFieldName, "Name", "");
    auto* password = gtk_password_entry_new();
    gtk_widget_set_name(password, passwordFieldName);
    g_object_set(password, "placeholder-text", "Password", "activates-default", TRUE, nullptr);
    gtk_box_append(GTK_BOX(fields), name);
    gtk_box_append(GTK_BOX(fields), password);
    adw_message_dialog_set_extra_child(dialog, fields);
    addResponses(dialog, { { signInResponse, "Sign In" }, { cancelResponse, "Cancel" } }, signInResponse, cancelResponse);
    adw_message_dialog_set_response_appearance(dialog, signInResponse, ADW_RESPONSE_SUGGESTED);
    auto answer = co_await runSheet(dialog, parent);
    if (answer.response != signInResponse)
        co_return std::nullopt;
    co_return Credential { answer.firstField, answer.secondField };
}

Task<std::pair<PageDialogResult, bool>> PageSheetsView::runPageDialog(PageDialog dialog, bool offerStop,
    std::optional<Uuid> window)
{
    using Answer = std::pair<PageDialogResult, bool>;
    auto* parent = windowFor(window);
    if (!parent)
        co_return Answer { PageDialogResult::cancel(), false };
    auto* sheet = makeSheet(parent, { SessionAlerts::pageDialogTitle(dialog), SessionAlerts::pageDialogMessage(dialog.message) });
    GtkWidget* fields = nullptr;
    auto extra = [&] {
        if (!fields)
            fields = fieldsBox();
        return GTK_BOX(fields);
    };
    if (dialog.kind == PageDialog::Kind::prompt)
        gtk_box_append(extra(), textField(promptFieldName, nullptr, SessionAlerts::pageDialogFieldText(dialog.defaultText.value_or(""))));
    if (offerStop) {
        auto* box = gtk_check_button_new_with_label(SessionAlerts::stopDialogsTitle);
        gtk_widget_set_name(box, stopBoxName);
        gtk_box_append(extra(), box);
    }
    if (fields)
        adw_message_dialog_set_extra_child(sheet, fields);
    if (dialog.kind == PageDialog::Kind::alert)
        addResponses(sheet, { { okResponse, "OK" } }, okResponse, okResponse);
    else
        addResponses(sheet, { { okResponse, "OK" }, { cancelResponse, "Cancel" } }, okResponse, cancelResponse);
    adw_message_dialog_set_response_appearance(sheet, okResponse, ADW_RESPONSE_SUGGESTED);
    auto answer = co_await runSheet(sheet, parent);
    bool stopped = offerStop && answer.ticked;
    if (answer.response != okResponse)
        co_return Answer { PageDialogResult::cancel(), stopped };
    if (dialog.kind == PageDialog::Kind::prompt)
        co_return Answer { PageDialogResult::ok(answer.firstField), stopped };
    co_return Answer { PageDialogResult::ok(), stopped };
}

void PageSheetsView::openURL(const Url& address)
{
    if (collaborators_.openWithDesktop) {
        collaborators_.openWithDesktop(address);
        return;
    }
    openWithDesktop(address, collaborators_.activeWindow ? collaborators_.activeWindow() : nullptr);
}

void PageSheetsView::openWithDesktop(const Url& address, GtkWindow* parent)
{
    auto* display = parent ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
    GRef<GAppLaunchContext> context;
    if (display)
        context = GRef<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    launchDesktopDefault(address.string(), context.get(), [scheme = address.scheme()](const std::optional<std::string>& error) {
        // The address may carry what the person typed into the page: only its scheme is logged.
        if (error)
            chromeLog().error("No app opened the {} address: {}", scheme, *error);
    });
}

GtkWidget* PageSheetsView::sheetPart(AdwMessageDialog* sheet, const char* name)
{
    std::function<GtkWidget*(GtkWidget*)> walk = [&](GtkWidget* widget) -> GtkWidget* {
        if (!widget)
            return nullptr;
        if (g_strcmp0(gtk_widget_get_name(widget), name) == 0)
            return widget;
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (auto* found = walk(child))
                return found;
        }
        return nullptr;
    };
    return walk(adw_message_dialog_get_extra_child(sheet));
}

} // namespace tavro
