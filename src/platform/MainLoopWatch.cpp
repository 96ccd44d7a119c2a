#include "platform/MainLoopWatch.h"

#include "platform/ApplicationID.h"
#include "platform/Logger.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <glib.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace tavro::MainLoopWatch {

namespace detail {

std::atomic<bool> watching { false };

namespace {
// What of the program's own work runs on the main thread; read by the
// watch's thread. Static text only, so any value it reads stays valid.
std::atomic<const char*> activity { nullptr };
}

const char* exchangeActivity(const char* name) noexcept
{
    return activity.exchange(name, std::memory_order_relaxed);
}

} // namespace detail

namespace {

const Logger& watchLog()
{
    static const Logger logger("MainLoop");
    return logger;
}

// GDK draws at G_PRIORITY_HIGH_IDLE + 20: a beat just after it runs only
// when nothing that goes before a frame is waiting.
constexpr int beatPriority = G_PRIORITY_HIGH_IDLE + 21;
constexpr gint64 beatInterval = 10 * 1000; // µs
// A long hold is looked at again this often, up to a few looks.
constexpr gint64 lookInterval = 250 * 1000;
constexpr std::size_t mostLooks = 6;
constexpr int mostFrames = 64;
// The signal handler's own frame and the kernel's return trampoline.
constexpr int handlerFrames = 2;

std::atomic<unsigned> looksSoFar { 0 };
std::mutex lookMutex;
std::condition_variable lookTaken;

// What the main thread noted of itself in the signal handler. Only one look
// is asked for at a time.
struct Snapshot {
    char source[160];
    void* frames[mostFrames];
    int depth;
};
Snapshot snapshot;
sem_t snapshotTaken;
int lookSignal = 0;

// Runs on the main thread, inside whatever it was doing: only reads of its
// own state and async-signal-safe calls. GLib's record of the dispatching
// source is the thread's own; the unwinder was loaded when the watch started.
void noteMainThread(int)
{
    int saved = errno;
    const char* name = nullptr;
    if (GSource* source = g_main_current_source())
        name = g_source_get_name(source);
    std::size_t length = 0;
    for (; name && name[length] && length + 1 < sizeof snapshot.source; ++length)
        snapshot.source[length] = name[length];
    snapshot.source[length] = '\0';
    snapshot.depth = backtrace(snapshot.frames, mostFrames);
    sem_post(&snapshotTaken);
    errno = saved;
}

// Takes a real-time signal nothing else in the process handles. Installed
// once and kept: a look answered late must never meet the default action,
// which ends the process.
bool installLookSignal()
{
    static const bool installed = [] {
        sem_init(&snapshotTaken, 0, 0);
        void* primer[4];
        backtrace(primer, 4);
        for (int number = SIGRTMAX; number > SIGRTMIN + 2; --number) {
            struct sigaction current {};
            if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
                || (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction action {};
            action.sa_handler = noteMainThread;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            if (sigaction(number, &action, nullptr) == 0) {
                lookSignal = number;
                return true;
            }
        }
        return false;
    }();
    return installed;
}

std::string readableName(const char* name)
{
    if (!name)
        return {};
    // Names from typeid are mangled; sources' and functions' names are text.
    if (!std::strchr(name, ' ') && !std::strchr(name, '[')) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
        if (status == 0 && demangled)
            return demangled.get();
    }
    return name;
}

// "function+0x12" where the library names it, else "module+0x3456": an
// offset addr2line takes.
std::string describeFrame(void* address)
{
    Dl_info info {};
    ElfW(Sym)* symbol = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) || !info.dli_fname)
        return fmt::format("{}", address);
    auto at = reinterpret_cast<std::uintptr_t>(address);
    auto start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    if (info.dli_sname && symbol && at >= start && at < start + symbol->st_size)
        return fmt::format("{}+{:#x}", readableName(info.dli_sname), at - start);
    const char* module = std::strrchr(info.dli_fname, '/');
    return fmt::format("{}+{:#x}", module ? module + 1 : info.dli_fname, at - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

struct Look {
    std::string source;
    const char* activity = nullptr;
    std::vector<void*> frames;
    bool operator==(const Look&) const = default;
};

std::string describe(const Look& look)
{
    std::string text = look.source.empty() ? "no source" : "\u201c" + readableName(look.source.c_str()) + "\u201d";
    if (look.activity && look.source != look.activity)
        text += ", in " + readableName(look.activity);
    if (!look.frames.empty()) {
        text += ", at ";
        for (std::size_t i = 0; i < look.frames.size(); ++i)
            text += (i ? " \u2190 " : "") + describeFrame(look.frames[i]);
    }
    return text;
}

class Watch {
public:
    explicit Watch(gint64 threshold)
        : threshold_(threshold)
        , mainThread_(pthread_self())
    {
        installLookSignal();
        dueAt_ = g_get_monotonic_time() + beatInterval;
        beat_ = g_source_new(&beatFuncs, sizeof(GSource));
        g_source_set_static_name(beat_, "[tavro] main loop watch");
        g_source_set_priority(beat_, beatPriority);
        g_source_set_callback(beat_, nullptr, this, nullptr);
        g_source_set_ready_time(beat_, dueAt_);
        g_source_attach(beat_, g_main_context_default());
        thread_ = std::thread([this] { watch(); });
    }

    ~Watch()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
        g_source_destroy(beat_);
        g_source_unref(beat_);
        for (const auto& hold : holds_)
            report(hold);
        // The last hold before the loop stopped (closing the last window,
        // quitting) never meets another beat.
        gint64 now = g_get_monotonic_time();
        if (now - dueAt_ > threshold_)
            report({ dueAt_, now - dueAt_, std::move(looks_) });
    }

    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    static gboolean dispatchBeat(GSource*, GSourceFunc, gpointer self)
    {
        static_cast<Watch*>(self)->onBeat();
        return G_SOURCE_CONTINUE;
    }
    static inline GSourceFuncs beatFuncs = { nullptr, nullptr, dispatchBeat, nullptr, nullptr, nullptr };

    // The hold is told by the watch's thread: naming a stack's frames and
    // writing the message take long enough to be a hold of their own.
    void onBeat()
    {
        gint64 now = g_get_monotonic_time();
        gint64 next = now + beatInterval;
        {
            std::lock_guard lock(mutex_);
            gint64 due = std::exchange(dueAt_, next);
            std::vector<Look> seen;
            seen.swap(looks_);
            ++generation_;
            if (now - due > threshold_)
                holds_.push_back({ due, now - due, std::move(seen) });
        }
        changed_.notify_all(); // the watch's thread waits for the next hold from now
        g_source_set_ready_time(beat_, next);
    }

    struct Held {
        gint64 from = 0;
        gint64 duration = 0;
        std::vector<Look> seen;
    };

    static void report(const Held& hold)
    {
        std::string text = fmt::format(
            "The main loop was held for {} ms from {:.3f} s", hold.duration / 1000, double(hold.from) / 1e6);
        if (hold.seen.empty())
            text += "; nothing of it was seen";
        // Looks alike in a row are told once.
        for (std::size_t i = 0; i < hold.seen.size(); ++i) {
            if (i > 0 && hold.seen[i] == hold.seen[i - 1])
                continue;
            text += "; running " + describe(hold.seen[i]);
        }
        watchLog().debug("{}", text);
    }

    // The watch's thread: sleeps until the beat is overdue by the threshold,
    // then looks at the main thread now and then until the beat comes.
    void watch()
    {
        std::unique_lock lock(mutex_);
        std::uint64_t lookedAt = generation_;
        gint64 nextLook = 0;
        while (!stopping_) {
            if (!holds_.empty()) {
                auto ended = std::exchange(holds_, {});
                lock.unlock();
                for (const auto& hold : ended)
                    report(hold);
                lock.lock();
                continue;
            }
            gint64 now = g_get_monotonic_time();
            gint64 heldPast = dueAt_ + threshold_;
            if (now < heldPast) {
                changed_.wait_for(lock, std::chrono::microseconds(heldPast - now));
                continue;
            }
            if (lookedAt != generation_) {
                lookedAt = generation_;
                nextLook = now;
            }
            if (now >= nextLook && looks_.size() < mostLooks) {
                lock.unlock();
                Look look = lookAtMainThread();
                lock.lock();
                {
                    std::lock_guard taken(lookMutex);
                    looksSoFar.fetch_add(1, std::memory_order_release);
                }
                lookTaken.notify_all();
                // The beat may have come meanwhile: the look belongs to no hold.
                if (lookedAt == generation_)
                    looks_.push_back(std::move(look));
                nextLook = now + lookInterval;
            }
            changed_.wait_for(lock, std::chrono::microseconds(lookInterval));
        }
    }

    Look lookAtMainThread()
    {
        Look look;
        look.activity = detail::activity.load(std::memory_order_relaxed);
        if (!lookSignal)
            return look;
        // A snapshot that came after its look gave up is dropped here.
        while (sem_trywait(&snapshotTaken) == 0) { }
        if (pthread_kill(mainThread_, lookSignal) != 0)
            return look;
        timespec limit {};
        clock_gettime(CLOCK_REALTIME, &limit);
        limit.tv_nsec += 200 * 1000 * 1000;
        if (limit.tv_nsec >= 1000 * 1000 * 1000) {
            limit.tv_sec += 1;
            limit.tv_nsec -= 1000 * 1000 * 1000;
        }
        int waited;
        while ((waited = sem_timedwait(&snapshotTaken, &limit)) != 0 && errno == EINTR) { }
        if (waited != 0)
            return look;
        look.source.assign(snapshot.source, strnlen(snapshot.source, sizeof snapshot.source));
        if (snapshot.depth > handlerFrames)
            look.frames.assign(snapshot.frames + handlerFrames, snapshot.frames + snapshot.depth);
        return look;
    }

    const gint64 threshold_;
    const pthread_t mainThread_;
    GSource* beat_ = nullptr; // owned

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    gint64 dueAt_ = 0; // when the beat is due, on the monotonic clock
    std::uint64_t generation_ = 0; // beats so far
    std::vector<Look> looks_; // of the hold going on
    std::vector<Held> holds_; // ended, for the watch's thread to tell
    std::thread thread_;
};

std::unique_ptr<Watch>& running()
{
    static std::unique_ptr<Watch> watch;
    return watch;
}

} // namespace

void startIfDebugging()
{
    if (!g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, applicationID))
        start();
}

void start(std::chrono::milliseconds threshold)
{
    if (running())
        return;
    running() = std::make_unique<Watch>(std::chrono::duration_cast<std::chrono::microseconds>(threshold).count());
    detail::watching.store(true, std::memory_order_relaxed);
}

void stop()
{
    detail::watching.store(false, std::memory_order_relaxed);
    running().reset();
}

bool isRunning()
{
    return running() != nullptr;
}

unsigned looksTaken()
{
    return looksSoFar.load(std::memory_order_acquire);
}

bool awaitLookAfter(unsigned seen, std::chrono::milliseconds limit)
{
    std::unique_lock lock(lookMutex);
    return lookTaken.wait_for(lock, limit, [seen] { return looksSoFar.load(std::memory_order_acquire) != seen; });
}

} // namespace tavro::MainLoopWatch
