// The whole policy of the update driver: for every callback of the updater it
// decides which events the update model receives and what the driver does
// with the closures that came with the callback. A plain value with a few
// flags, so the policy is tested on its own. In short: every real update is
// downloaded at once, an information-only one is dismissed, a finished one is
// held until the person says "Update Now" or the program quits, and no
// version is ever skipped.
#pragma once

#include "updates/UpdatePhase.h"

#include <optional>
#include <string>
#include <vector>

namespace tavro {

enum class UpdateDriverChoice { install, dismiss };

// How far the updater already is with an update it shows.
enum class UpdateDriverStage { notDownloaded, downloaded, installing };

struct UpdateDriverInput {
    enum class Kind {
        foundValidUpdate,
        aborted,
        willInstallOnQuit,
        updateFound,
        errorShown,
        installingShown,
        noUpdateFound,
        cycleFinished,
        readyToInstall,
        notFoundShown,
        installDismissed,
        installRequested,
    };
    Kind kind;
    UpdateVersion version;                   // foundValidUpdate, willInstallOnQuit, updateFound
    std::string errorDomain;                 // aborted, errorShown
    int errorCode = 0;                       // aborted, errorShown
    UpdateDriverStage stage = UpdateDriverStage::notDownloaded; // updateFound
    bool informationOnly = false;            // updateFound
    bool canRetryQuit = false;               // installingShown

    static UpdateDriverInput of(Kind kind) { return {kind, {}, {}, 0, {}, false, false}; }
    static UpdateDriverInput withVersion(Kind kind, UpdateVersion v) { return {kind, std::move(v), {}, 0, {}, false, false}; }
    static UpdateDriverInput withError(Kind kind, std::string domain, int code)
    {
        return {kind, {}, std::move(domain), code, {}, false, false};
    }
    static UpdateDriverInput updateFound(UpdateDriverStage stage, UpdateVersion v, bool informationOnly)
    {
        return {Kind::updateFound, std::move(v), {}, 0, stage, informationOnly, false};
    }
    static UpdateDriverInput installingShown(bool canRetryQuit)
    {
        return {Kind::installingShown, {}, {}, 0, {}, false, canRetryQuit};
    }
};

struct UpdateDriverAction {
    enum class Kind {
        answerIncoming,
        answerKept,
        keepIncoming,
        dropKept,
        keepImmediateInstall,
        dropImmediateInstall,
        callImmediateInstall,
        keepRetryQuit,
        dropRetryQuit,
        callRetryQuit,
        acknowledge,
    };
    Kind kind;
    UpdateDriverChoice choice = UpdateDriverChoice::dismiss; // answerIncoming, answerKept

    static UpdateDriverAction of(Kind kind) { return {kind, UpdateDriverChoice::dismiss}; }
    static UpdateDriverAction answerIncoming(UpdateDriverChoice c) { return {Kind::answerIncoming, c}; }
    static UpdateDriverAction answerKept(UpdateDriverChoice c) { return {Kind::answerKept, c}; }

    bool operator==(const UpdateDriverAction&) const = default;
};

struct UpdateDriverStep {
    std::vector<UpdateEvent> events;
    std::vector<UpdateDriverAction> actions;
};

struct UpdateDriverLogic {
    // The updater's error domain and the codes the driver tells apart.
    static constexpr const char* errorDomain = "com.tavro.updates";
    static constexpr int noUpdateErrorCode = 1001;
    static constexpr int cannotUpdateHereErrorCode = 1003;
    static constexpr int cannotUpdateHereTooErrorCode = 1005;

    bool hasImmediateInstall = false;
    bool hasKeptReply = false;
    bool choseInstall = false;
    bool hasRetryQuit = false;
    bool offered = false;
    std::optional<UpdateVersion> foundVersion;
    bool cycleReported = false;

    // Events first, then the actions, each list in the order to carry out.
    [[nodiscard]] UpdateDriverStep handle(const UpdateDriverInput&);

    bool operator==(const UpdateDriverLogic&) const = default;

private:
    void offer(const UpdateVersion&, UpdateDriverStep&);
};

// The failure an updater error stands for; none for "no update".
std::optional<UpdateFailure> classifyUpdateError(const std::string& domain, int code);

} // namespace tavro
