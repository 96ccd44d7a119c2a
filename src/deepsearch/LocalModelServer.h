// The language model that writes Deep Search's answers: a server on this
// computer speaking the OpenAI-style chat-completions protocol (llama.cpp's
// server, Ollama and the like). Its address is a setting with no default and
// is used only when it names this computer, over loopback or a Unix socket,
// so that page text never leaves the machine. Whether the server can answer
// is probed in the background and kept; nothing here blocks the main loop.
#pragma once

#include "deepsearch/SummaryEngine.h"
#include "platform/GObjectRef.h"

#include <libsoup/soup.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class UserDefaults;

class LocalModelServer {
public:
    // Where requests go: an http base address on loopback, or a Unix socket
    // (requests then name "localhost").
    struct Endpoint {
        std::string baseURL; // without a final "/"
        std::string socketPath; // empty unless a Unix socket
        bool operator==(const Endpoint&) const = default;
    };

    // The endpoint of a setting's address: "http://127.0.0.1:8080",
    // "http://[::1]:11434", "http://localhost:8080" (sent to 127.0.0.1 with no
    // name lookup) or "unix:/run/model.sock". Anything that could reach
    // another machine gives none.
    static std::optional<Endpoint> loopbackEndpoint(std::string_view address);

    // Why an answer ended without its text.
    enum class Failure {
        contextExceeded, // the prompt is longer than the model's context
        notReady, // the server is still loading its model
        failed, // anything else: no server, a broken answer
    };

    // One answer being written. Cancelling it cancels the request; after
    // that no handler of it is called.
    class Answer {
    public:
        virtual ~Answer() = default;
        virtual void cancel() = 0;
    };

    using SnapshotHandler = std::function<void(const std::string& wholeTextSoFar)>;
    // Called once when the answer ends, unless it was cancelled: no failure
    // when the server finished its text.
    using FinishHandler = std::function<void(std::optional<Failure>)>;

    LocalModelServer();
    ~LocalModelServer();
    LocalModelServer(const LocalModelServer&) = delete;
    LocalModelServer& operator=(const LocalModelServer&) = delete;

    // Where the setting's address is kept, in the standard defaults.
    static constexpr const char* addressKey = "deepSearch.modelAddress";

    // The setting's address (empty when none is set) and whether Deep Search
    // is on. A change probes the server again.
    void setAddress(std::string address);
    void setEnabled(bool);
    // Takes the address from `addressKey` of these defaults now and at each
    // change of it. A stored value that is not a string means no address.
    void followAddressSetting(std::shared_ptr<UserDefaults>);

    // The last known availability; `refreshAvailability` updates it in the
    // background (at start, when shown, after a failure).
    SummaryEngine::Availability availability() const { return availability_; }
    void refreshAvailability();
    sigc::signal<void()> availabilityChanged;

    // Writes the answer to the query from the passages, in one request of
    // its own. None when there is no usable address.
    std::shared_ptr<Answer> stream(std::string_view query, const std::vector<SummaryEngine::Passage>& passages,
        SnapshotHandler onSnapshot, FinishHandler onFinish);

    // The request body of an answer, for the model of that name.
    static std::string requestBody(std::string_view model, std::string_view query,
        const std::vector<SummaryEngine::Passage>& passages);

private:
    class StreamedAnswer;
    struct Probe;
    void setAvailability(SummaryEngine::Availability);
    void probeFinished(std::uint64_t generation, SummaryEngine::Availability, std::string model);

    std::string address_;
    bool enabled_ = true;
    std::optional<Endpoint> endpoint_;
    GRef<SoupSession> session_; // answers
    GRef<SoupSession> probeSession_; // availability, with a short time limit
    GRef<GCancellable> probeCancellable_;
    std::uint64_t generation_ = 0;
    SummaryEngine::Availability availability_ = SummaryEngine::Availability::notEligible;
    std::string model_; // the first model the server lists
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<UserDefaults> defaults_;
    sigc::connection defaultsWatch_;
};

} // namespace tavro
