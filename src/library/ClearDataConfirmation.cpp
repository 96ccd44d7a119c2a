/*
 * Builds the dialog that asks how much history and website data to clear, runs the clear, and
 * reports a failure in a second dialog. The picker hangs on the dialog as object data, so the
 * static methods can find it again from the dialog alone. A "clear" response reads the range, then
 * starts a task on the store that no longer depends on the dialog. The parent window is held only
 * weakly during that task, and the caller's callback runs last, whether or not the clear
 * succeeded.
 */
#include "library/ClearDataConfirmation.h"

#include "store/BrowserStore.h"
#include "store/Calendar.h"

#include <adwaita.h>

namespace tavro {

namespace {

constexpr const char* pickerKey = "tavro-clear-range-picker";
constexpr const char* sitesVisitedKey = "tavro-clear-sites-visited";

// The switch has no default, so a compiler can warn when a new range lacks a title. The empty
// string after it only serves a value outside the enum.
const char* rangeTitle(ClearRange range)
{
    switch (range) {
    case ClearRange::lastHour:
        return "Last Hour";
    case ClearRange::today:
        return "Today";
    case ClearRange::lastTwoDays:
        return "Today and Yesterday";
    case ClearRange::allTime:
        return "All Time";
    }
    return "";
}

GtkWidget* detailLabel(const char* text, const char* cssClass)
{
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(label), true);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // Without a limit a wrapping label would ask for the width of its whole text and stretch the
    // dialog.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    gtk_widget_add_css_class(label, cssClass);
    return label;
}

// Says what a clear that failed left behind.
void showFailure(GtkWindow* parent, ClearResult result)
{
    // Called only for results other than cleared, so whatever is not nothingRemoved is told as a
    // partial clear.
    bool nothingRemoved = result == ClearResult::nothingRemoved;
    GtkWidget* dialog = adw_message_dialog_new(parent, nothingRemoved ? "Couldn’t Clear" : "Couldn’t Clear Everything",
        nothingRemoved ? "Nothing was removed. Try again, or quit and open Tavro again."
                       : "History was cleared, but some website data couldn’t be removed. Try again, or quit and "
                         "open Tavro again.");
    gtk_widget_add_css_class(dialog, "clear-data-failure");
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "close", "OK");
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

AdwMessageDialog* ClearDataConfirmation::present(GtkWindow* parent, std::shared_ptr<BrowserStore> store,
    std::function<void(ClearRange, ClearResult)> finished)
{
    // Read once, when the dialog is built: it decides both the extra explanation and whether Clear
    // can be pressed.
    bool canClear = !store->launchReadFailed();
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent, "Clear History and Website Data?", nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(dialog), "clear-data-confirmation");

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    GtkWidget* pickerRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* pickerLabel = gtk_label_new("Clear");
    gtk_widget_set_hexpand(pickerLabel, true);
    gtk_label_set_xalign(GTK_LABEL(pickerLabel), 0);
    // The order is a contract: the position in the picker is cast from the enum in choose and in
    // the handler below, and indexes allClearRanges in chosenRange. A range added or moved must
    // change in all of these together. The closing nullptr ends the array for GTK.
    const char* titles[] = { rangeTitle(ClearRange::lastHour), rangeTitle(ClearRange::today),
        rangeTitle(ClearRange::lastTwoDays), rangeTitle(ClearRange::allTime), nullptr };
    GtkWidget* picker = gtk_drop_down_new_from_strings(titles);
    gtk_accessible_update_property(GTK_ACCESSIBLE(picker), GTK_ACCESSIBLE_PROPERTY_LABEL, "Clear", -1);
    gtk_box_append(GTK_BOX(pickerRow), pickerLabel);
    gtk_box_append(GTK_BOX(pickerRow), picker);
    gtk_box_append(GTK_BOX(content), pickerRow);
    gtk_box_append(GTK_BOX(content),
        detailLabel("History, cookies and other website data in that time. Open pages stay open and may sign you out.",
            "clear-data-detail"));
    // The engine cannot tell when a cookie was set: a range takes the
    // cookies of the sites visited in it, and the sheet says what that means.
    GtkWidget* sitesVisited = detailLabel("Every site visited in that time loses all its cookies and site data, older "
                                          "ones too. Cookies set in that time by sites not visited in it stay, such as "
                                          "those of a page opened earlier and still open.",
        "clear-data-detail");
    gtk_box_append(GTK_BOX(content), sitesVisited);
    GtkWidget* allTime = detailLabel("All Time also deletes archived tabs and recently closed tabs, empties the "
                                     "downloads list and site icons, and forgets the Back and Forward history of tabs "
                                     "whose pages aren’t loaded right now. Downloaded files stay in your Downloads folder.",
        "clear-data-detail");
    // Hidden at first because a new drop-down selects position 0, the last hour, and the handler
    // below runs only once the selection changes.
    gtk_widget_set_visible(allTime, false);
    gtk_box_append(GTK_BOX(content), allTime);
    gtk_box_append(GTK_BOX(content),
        detailLabel("Tabs, pinned sites, folders, spaces, bookmarks and website settings stay.", "dim-label"));
    if (!canClear) {
        gtk_box_append(GTK_BOX(content),
            detailLabel("Tavro could not read your saved tabs. Nothing can be cleared until you quit and open Tavro again.",
                "dim-label"));
    }
    // The handler has a single data pointer, taken by the All Time label, so the other label
    // travels on the picker. Neither pointer owns its label; both labels sit in the same content
    // box as the picker.
    g_object_set_data(G_OBJECT(picker), sitesVisitedKey, sitesVisited);
    g_signal_connect(picker, "notify::selected", G_CALLBACK(+[](GObject* picker, GParamSpec*, gpointer allTime) {
        // The two explanations exclude each other: picking All Time shows its label and hides the
        // one about visited sites, and any other range swaps them back.
        bool isAllTime = gtk_drop_down_get_selected(GTK_DROP_DOWN(picker)) == guint(ClearRange::allTime);
        gtk_widget_set_visible(GTK_WIDGET(allTime), isAllTime);
        gtk_widget_set_visible(GTK_WIDGET(g_object_get_data(picker, sitesVisitedKey)), !isAllTime);
    }), allTime);
    g_object_set_data(G_OBJECT(dialog), pickerKey, picker);
    adw_message_dialog_set_extra_child(dialog, content);

    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "clear", "Clear", nullptr);
    adw_message_dialog_set_response_appearance(dialog, "clear", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_response_enabled(dialog, "clear", canClear);
    // Enter defaults to Cancel, and closing the dialog by other means answers "cancel" too, so
    // data is cleared only after an explicit choice of Clear.
    adw_message_dialog_set_default_response(dialog, "cancel");
    adw_message_dialog_set_close_response(dialog, "cancel");

    struct Context {
        std::shared_ptr<BrowserStore> store;
        std::function<void(ClearRange, ClearResult)> finished;
        GtkWindow* parent;
    };
    // Owned by the signal connection: the destroy function given below deletes it when the handler
    // goes, which happens with the dialog.
    auto* context = new Context { std::move(store), std::move(finished), parent };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* dialog, const char* response, gpointer data) {
        if (g_strcmp0(response, "clear") != 0)
            return;
        auto* context = static_cast<Context*>(data);
        ClearRange range = chosenRange(dialog);
        // Copied out of the context because the dialog closes after this answer and takes the
        // context with it, while the clear may still be running.
        auto store = context->store;
        auto finished = context->finished;
        GtkWindow* parent = context->parent;
        // The parent may close while the engine clears: watched weakly.
        auto weakParent = std::make_shared<GWeakRef>();
        // On the heap and shared, since a GWeakRef must keep its address once initialised and the
        // task's captures may move.
        g_weak_ref_init(weakParent.get(), parent);
        spawn([store, range, finished, weakParent]() -> Task<void> {
            // The time is taken when the clear starts, not when the dialog opened, so "Last Hour"
            // counts back from the answer.
            auto result = co_await store->clearHistoryAndWebsiteData(range, store->now(), Calendar::current());
            // Gives a strong reference, or null when the parent is gone. The failure dialog then
            // appears without a parent, and only a non-null reference is given back.
            auto* parent = static_cast<GtkWindow*>(g_weak_ref_get(weakParent.get()));
            if (result != ClearResult::cleared)
                showFailure(parent, result);
            if (parent)
                g_object_unref(parent);
            // Unregisters the weak reference before its memory is freed; otherwise GObject would
            // later write to freed memory when the parent goes.
            g_weak_ref_clear(weakParent.get());
            if (finished)
                finished(range, result);
        });
    }), context, +[](gpointer data, GClosure*) { delete static_cast<Context*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

ClearRange ClearDataConfirmation::chosenRange(AdwMessageDialog* dialog)
{
    auto* picker = GTK_DROP_DOWN(g_object_get_data(G_OBJECT(dialog), pickerKey));
    guint selected = picker ? gtk_drop_down_get_selected(picker) : 0;
    // With nothing selected GTK gives the largest guint, which fails the bounds check and falls
    // back to the last hour. A missing picker reads as position 0.
    return selected < allClearRanges.size() ? allClearRanges[selected] : ClearRange::lastHour;
}

// Moves the picker as a person would, so the explanations follow through the same notify handler.
// A dialog without a picker is left alone.
void ClearDataConfirmation::choose(AdwMessageDialog* dialog, ClearRange range)
{
    if (auto* picker = GTK_DROP_DOWN(g_object_get_data(G_OBJECT(dialog), pickerKey)))
        gtk_drop_down_set_selected(picker, guint(range));
}

} // namespace tavro
