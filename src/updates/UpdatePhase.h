// The values the update model is made of: a version, the notes of an update,
// a failure, the phase the person sees and the events that move it. The rule
// that moves the phase, `UpdatePhase::applying`, is a pure function of the
// current phase and one event.
#pragma once

#include <optional>
#include <string>

namespace tavro {

// How this copy of the program is updated.
enum class UpdateChannel {
    // The copy replaces itself from our update feed.
    direct,
    // The package manager (or whoever installed it) updates it.
    store,
};

struct UpdateVersion {
    std::string version; // shown to people, e.g. "2.1"
    std::string build;   // the build number, held as text
    bool operator==(const UpdateVersion&) const = default;
};

struct UpdateNotes {
    UpdateVersion version;
    std::optional<std::string> text;
    bool operator==(const UpdateNotes&) const = default;
};

enum class UpdateFailure {
    failed,
    // The copy runs from a folder it cannot replace.
    cannotUpdateHere,
};

struct UpdateEvent {
    enum class Kind {
        checkBegan,
        staged,
        failed,
        personAsked,
        found,
        none,
        installBegan,
        installDidNotHappen,
        withdrawn,
        noteExpired,
    };
    Kind kind = Kind::none;
    bool byPerson = false;               // checkBegan
    UpdateVersion version;               // staged
    UpdateFailure failure = UpdateFailure::failed; // failed

    static UpdateEvent checkBegan(bool byPerson) { return {Kind::checkBegan, byPerson, {}, {}}; }
    static UpdateEvent staged(UpdateVersion v) { return {Kind::staged, false, std::move(v), {}}; }
    static UpdateEvent failedWith(UpdateFailure f) { return {Kind::failed, false, {}, f}; }
    static UpdateEvent of(Kind kind) { return {kind, false, {}, {}}; }

    bool operator==(const UpdateEvent&) const = default;
};

struct UpdatePhase {
    enum class Kind {
        checking,
        downloading,
        ready,
        installing,
        failed,
        idle,
        upToDate,
    };
    Kind kind = Kind::idle;
    bool byPerson = false;               // checking, downloading
    UpdateVersion version;               // ready, installing
    UpdateFailure failure = UpdateFailure::failed; // failed

    static UpdatePhase checking(bool byPerson) { return {Kind::checking, byPerson, {}, {}}; }
    static UpdatePhase downloading(bool byPerson) { return {Kind::downloading, byPerson, {}, {}}; }
    static UpdatePhase ready(UpdateVersion v) { return {Kind::ready, false, std::move(v), {}}; }
    static UpdatePhase installing(UpdateVersion v) { return {Kind::installing, false, std::move(v), {}}; }
    static UpdatePhase failedWith(UpdateFailure f) { return {Kind::failed, false, {}, f}; }
    static UpdatePhase idle() { return {}; }
    static UpdatePhase upToDate() { return {Kind::upToDate, false, {}, {}}; }

    // The phase that follows `event`; a pair the rule does not list leaves
    // the phase as it is.
    [[nodiscard]] UpdatePhase applying(const UpdateEvent& event) const;

    bool operator==(const UpdatePhase&) const = default;
};

} // namespace tavro
