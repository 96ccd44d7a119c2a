#include "browser/PageSheetFileChooser.h"

#include "platform/GObjectRef.h"

#include <gtk/gtk.h>

namespace tavro {

namespace {

class NativeFileChooser final : public PageSheetFileChooser {
public:
    Task<std::optional<std::vector<Url>>> choose(FileChoice choice, GtkWindow* parent) override
    {
        // The engine's file input never asks for folders alone; a chooser
        // cannot offer files and folders at once, so a page that allows
        // folders gets the folder chooser.
        auto action = choice.allowsDirectories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        auto chooser = GRef<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr));
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), choice.allowsMultiple);
        if (!choice.acceptedMIMETypes.empty()) {
            // The page's types first; its accepted list is a hint, so every
            // file stays one choice away.
            GtkFileFilter* accepted = gtk_file_filter_new();
            for (const auto& type : choice.acceptedMIMETypes)
                gtk_file_filter_add_mime_type(accepted, type.c_str());
            gtk_file_filter_set_name(accepted, "Accepted Files");
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), accepted);
            GtkFileFilter* everything = gtk_file_filter_new();
            gtk_file_filter_add_pattern(everything, "*");
            gtk_file_filter_set_name(everything, "All Files");
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), everything);
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser.get()), accepted);
            g_object_unref(accepted);
            g_object_unref(everything);
        }
        auto response = co_await withCallback<int>([chooser](Promise<int> promise) {
            auto* held = new Promise<int>(std::move(promise));
            g_signal_connect_data(chooser.get(), "response", G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
                static_cast<Promise<int>*>(data)->resolve(response);
            }), held, +[](gpointer data, GClosure*) { delete static_cast<Promise<int>*>(data); }, GConnectFlags(0));
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser.get()));
        });
        if (response != GTK_RESPONSE_ACCEPT)
            co_return std::nullopt;
        std::vector<Url> files;
        GListModel* chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser.get()));
        for (guint i = 0; chosen && i < g_list_model_get_n_items(chosen); ++i) {
            auto* file = G_FILE(g_list_model_get_item(chosen, i));
            char* uri = g_file_get_uri(file);
            if (auto address = Url::parse(uri))
                files.push_back(*address);
            g_free(uri);
            g_object_unref(file);
        }
        if (chosen)
            g_object_unref(chosen);
        co_return files.empty() ? std::nullopt : std::optional(files);
    }
};

} // namespace

std::shared_ptr<PageSheetFileChooser> PageSheetFileChooser::native()
{
    return std::make_shared<NativeFileChooser>();
}

} // namespace tavro
