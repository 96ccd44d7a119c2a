#include "site/WebKitRuleListStore.h"

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "site/StoredFilterList.h"

#include <gio/gio.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace tavro {

namespace {

constexpr const char* compilerName = "tavro-rule-list-compiler";

// The compiler's exit status when the engine refused the list; its words are
// then on its standard output. Any other status but 0 is a fault of the run.
constexpr int refusedStatus = 1;

const Logger& log()
{
    static const Logger logger { "ContentBlocker" };
    return logger;
}

RuleList adoptRuleList(WebKitUserContentFilter* filter)
{
    return RuleList(filter, webkit_user_content_filter_unref);
}

// An open file descriptor, closed when let go unless handed on.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) { }
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) { }
    OwnedFd& operator=(OwnedFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// A file in memory holding the text, read from its start: the compiler's
// standard input. Run on a worker: a list is megabytes.
struct MemoryFile {
    OwnedFd fd;
    std::string error; // why there is none
};

MemoryFile memoryFileWith(const std::string& text)
{
    // The reason is read before the file closes, which may change errno.
    auto failed = [] { return MemoryFile { {}, std::strerror(errno) }; };
    OwnedFd file(memfd_create("tavro-rule-list", MFD_CLOEXEC));
    if (!file)
        return failed();
    for (size_t written = 0; written < text.size();) {
        ssize_t step = write(file.get(), text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return failed();
        written += size_t(step);
    }
    if (lseek(file.get(), 0, SEEK_SET) != 0)
        return failed();
    return { std::move(file), {} };
}

std::string describe(GError* error)
{
    std::string text = error && error->message ? error->message : "Unknown error";
    g_clear_error(&error);
    return text;
}

std::string trimmedText(GBytes* bytes)
{
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

WebKitRuleListStore::WebKitRuleListStore(std::filesystem::path folder, std::optional<std::filesystem::path> compiler)
    : folder_(std::move(folder))
    , compiler_(std::move(compiler))
    , store_(GRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder_.c_str())))
{
    lastCompile_.complete();
}

std::filesystem::path WebKitRuleListStore::standardFolder()
{
    return filterListsDirectory() / "Compiled";
}

std::optional<std::filesystem::path> WebKitRuleListStore::compilerProgram()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto candidate = program.parent_path() / compilerName;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    log().error("No rule-list compiler was found beside the program; lists are compiled in the program");
    return std::nullopt;
}

Task<std::optional<RuleList>> WebKitRuleListStore::lookUp(std::string identifier)
{
    co_return co_await load(store_, std::move(identifier));
}

Task<std::optional<RuleList>> WebKitRuleListStore::load(GRef<WebKitUserContentFilterStore> store, std::string identifier)
{
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_load(store.get(), identifier.c_str(), cancellable, done, data);
    });
    if (!result)
        co_return std::nullopt;
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(store.get(), result->get(), &error);
    if (!filter) {
        g_clear_error(&error);
        co_return std::nullopt;
    }
    co_return adoptRuleList(filter);
}

Task<RuleListStore::Compiled> WebKitRuleListStore::compile(std::string identifier, std::string json)
{
    // Taken now: the store may be let go while a compile is under way.
    auto folder = folder_;
    auto compiler = compiler_;
    auto store = store_;
    const Completion previous = lastCompile_;
    struct Ending {
        Completion ended;
        // Also when this task is cancelled, so that the next compile starts.
        ~Ending() { ended.complete(); }
    } ending;
    lastCompile_ = ending.ended;
    co_await previous.wait();

    // The engine writes the compiled list into the folder; it must exist and
    // be ours before anything is written there.
    if (!ensurePrivateDirectory(folder))
        co_return Compiled { nullptr, "The folder of compiled rule lists could not be made." };
    if (compiler)
        co_return co_await compileInHelper(*compiler, folder, store, std::move(identifier), std::move(json));
    co_return co_await compileHere(store, std::move(identifier), std::move(json));
}

Task<RuleListStore::Compiled> WebKitRuleListStore::compileInHelper(std::filesystem::path compiler,
    std::filesystem::path folder, GRef<WebKitUserContentFilterStore> store, std::string identifier, std::string json)
{
    // Shared with the worker that writes it out, and kept for compiling here
    // should the compiler not start.
    auto text = std::make_shared<std::string>(std::move(json));
    auto writing = runOnWorker([text] { return memoryFileWith(*text); });
    MemoryFile input = co_await std::move(writing);
    if (!input.fd)
        co_return Compiled { nullptr, "The list could not be handed to the rule-list compiler: " + input.error };

    auto launcher = GRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    g_subprocess_launcher_take_stdin_fd(launcher.get(), input.fd.release());
    const gchar* arguments[] = { compiler.c_str(), folder.c_str(), identifier.c_str(), nullptr };
    GError* error = nullptr;
    auto process = GRef<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), arguments, &error));
    if (!process) {
        log().error("The rule-list compiler {} could not be started: {}; the list is compiled in the program",
            compiler.string(), describe(error));
        // The worker has written the text out: it is ours to move.
        co_return co_await compileHere(store, std::move(identifier), std::move(*text));
    }
    text.reset();

    // A compile nobody waits for any more (the blocker went) is stopped.
    struct Stopping {
        GSubprocess* process; // not owned: `process` above outlives this
        ~Stopping() { g_subprocess_force_exit(process); }
    } stopping { process.get() };
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_subprocess_communicate_async(process.get(), nullptr, cancellable, done, data);
    });
    GBytes* output = nullptr;
    if (!result || !g_subprocess_communicate_finish(process.get(), result->get(), &output, nullptr, &error))
        co_return Compiled { nullptr, "The rule-list compiler did not answer: " + describe(error) };
    std::string said = trimmedText(output);
    if (output)
        g_bytes_unref(output);

    if (g_subprocess_get_if_exited(process.get())) {
        int status = g_subprocess_get_exit_status(process.get());
        if (status == 0) {
            if (auto list = co_await load(store, identifier))
                co_return Compiled { std::move(*list), {} };
            co_return Compiled { nullptr, "The compiled list could not be read back." };
        }
        if (status == refusedStatus)
            co_return Compiled { nullptr, said.empty() ? "Unknown error" : said };
        co_return Compiled { nullptr, "The rule-list compiler failed (status " + std::to_string(status) + "): " + said };
    }
    co_return Compiled { nullptr, "The rule-list compiler stopped on signal " + std::to_string(g_subprocess_get_term_sig(process.get())) };
}

Task<RuleListStore::Compiled> WebKitRuleListStore::compileHere(
    GRef<WebKitUserContentFilterStore> store, std::string identifier, std::string json)
{
    auto* held = new std::string(std::move(json));
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> source(
        g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, held),
        g_bytes_unref);
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_save(store.get(), identifier.c_str(), source.get(), cancellable, done, data);
    });
    if (!result)
        co_return Compiled { nullptr, "The web engine did not answer." };
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(store.get(), result->get(), &error);
    if (!filter)
        co_return Compiled { nullptr, describe(error) };
    co_return Compiled { adoptRuleList(filter), {} };
}

} // namespace tavro
