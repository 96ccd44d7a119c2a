#include "browser/PageSheetFileChooser.h"

#include "platform/GObjectRef.h"

#include <gtk/gtk.h>

namespace tavro {

namespace {

GRef<GtkFileFilter> fileFilter(const char* name, const std::vector<std::string>& types)
{
    auto filter = GRef<GtkFileFilter>::adopt(gtk_file_filter_new());
    gtk_file_filter_set_name(filter.get(), name);
    if (types.empty())
        gtk_file_filter_add_pattern(filter.get(), "*");
    for (const auto& type : types)
        gtk_file_filter_add_mime_type(filter.get(), type.c_str());
    return filter;
}

std::vector<Url> chosenFiles(GtkFileChooser* chooser)
{
    std::vector<Url> files;
    auto chosen = GRef<GListModel>::adopt(gtk_file_chooser_get_files(chooser));
    for (guint index = 0; chosen && index < g_list_model_get_n_items(chosen.get()); ++index) {
        auto file = GRef<GFile>::adopt(G_FILE(g_list_model_get_item(chosen.get(), index)));
        char* uri = g_file_get_uri(file.get());
        if (auto address = Url::parse(uri))
            files.push_back(*address);
        g_free(uri);
    }
    return files;
}

} // namespace

std::string fileChooserTitle(const FileChoice& choice)
{
    if (choice.allowsDirectories)
        return choice.allowsMultiple ? "Choose Folders" : "Choose a Folder";
    return choice.allowsMultiple ? "Choose Files" : "Choose a File";
}

Task<std::optional<std::vector<Url>>> chooseFilesOnDesktop(FileChoice choice, GtkWindow* parent)
{
    // A chooser cannot offer files and folders at once, so a page that
    // allows folders gets the folder chooser.
    auto action = choice.allowsDirectories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    // GTK keeps no reference to a native dialog: this task holds the only
    // one, until the chosen files have been read from it. The window GTK made
    // for it goes with that reference; gone in the turn that answered, it
    // would be missed by the work GTK queued as it hid. So it goes once that
    // work is done, also when the task ends without an answer.
    struct HeldUntilIdle {
        GRef<GtkFileChooserNative> dialog;
        ~HeldUntilIdle()
        {
            gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog.get()));
            releaseWhenIdle(std::move(dialog), G_PRIORITY_LOW);
        }
    } held { GRef<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(fileChooserTitle(choice).c_str(), parent, action, nullptr, nullptr)) };
    auto* native = held.dialog.get();
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, choice.allowsMultiple);
    if (!choice.acceptedMIMETypes.empty()) {
        // The page's types first; its accepted list is a hint, so every
        // file stays one choice away. The chooser takes its own references.
        auto accepted = fileFilter("Accepted Files", choice.acceptedMIMETypes);
        gtk_file_chooser_add_filter(chooser, accepted.get());
        gtk_file_chooser_add_filter(chooser, fileFilter("All Files", {}).get());
        gtk_file_chooser_set_filter(chooser, accepted.get());
    }
    SignalHandler responded;
    // Made before the co_await, not inside it: g++ 12 destroys a temporary of
    // a co_await operand twice. The chooser is lent: `held` keeps it.
    auto answered = withCallback<int>([native, &responded](Promise<int> promise) {
        auto* waiting = new Promise<int>(std::move(promise));
        responded = SignalHandler(native,
            g_signal_connect_data(native, "response", G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
                static_cast<Promise<int>*>(data)->resolve(response);
            }), waiting, +[](gpointer data, GClosure*) { delete static_cast<Promise<int>*>(data); }, GConnectFlags(0)));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    });
    auto response = co_await std::move(answered);
    if (response != GTK_RESPONSE_ACCEPT)
        co_return std::nullopt;
    auto files = chosenFiles(chooser);
    co_return files.empty() ? std::nullopt : std::optional(std::move(files));
}

} // namespace tavro
