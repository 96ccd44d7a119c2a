// tavro-rule-list-compiler FOLDER IDENTIFIER < LIST.json
//
// Compiles one content-rule list, read as JSON from standard input, into the
// web engine's rule-list store in FOLDER under IDENTIFIER, where the program
// then looks it up. The program runs this in a process of its own because the
// engine parses a list on the thread that asks for the compile: for a
// published list that holds the asking thread's loop for hundreds of
// milliseconds, and in the program that is the main loop.
//
// Exit status: 0 compiled and stored; 1 the engine refused the list, with
// its words on standard output; 2 wrong arguments or unreadable input.
#include <webkit/webkit.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int refused = 1;
constexpr int unusable = 2;

bool readAll(int fd, std::string& text)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t step = read(fd, buffer, sizeof buffer);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return false;
        if (step == 0)
            return true;
        text.append(buffer, size_t(step));
    }
}

struct Outcome {
    bool done = false;
    int status = 0;
    std::string message;
};

void onSaved(GObject* store, GAsyncResult* result, gpointer data)
{
    auto* outcome = static_cast<Outcome*>(data);
    GError* error = nullptr;
    WebKitUserContentFilter* filter
        = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (filter) {
        webkit_user_content_filter_unref(filter);
    } else {
        outcome->status = refused;
        outcome->message = error && error->message ? error->message : "Unknown error";
        g_clear_error(&error);
    }
    outcome->done = true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: tavro-rule-list-compiler FOLDER IDENTIFIER < LIST.json\n", stderr);
        return unusable;
    }
    auto* text = new std::string;
    if (!readAll(STDIN_FILENO, *text)) {
        std::printf("The list could not be read: %s\n", std::strerror(errno));
        delete text;
        return unusable;
    }
    GBytes* source = g_bytes_new_with_free_func(text->data(), text->size(),
        [](gpointer held) { delete static_cast<std::string*>(held); }, text);

    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(argv[1]);
    Outcome outcome;
    webkit_user_content_filter_store_save(store, argv[2], source, nullptr, onSaved, &outcome);
    while (!outcome.done)
        g_main_context_iteration(nullptr, TRUE);
    g_bytes_unref(source);
    g_object_unref(store);

    if (outcome.status == refused)
        std::fputs(outcome.message.c_str(), stdout);
    return outcome.status;
}
