// The answer to one of the engine's policy questions. The question is held
// until answered; it is answered exactly once, and one that dies unanswered
// (its page session went away meanwhile) is ignored: the negative answer.
#pragma once

#include <functional>

typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace tavro {

class PolicyDecision {
public:
    enum class Answer { use, ignore, download };

    PolicyDecision() = default;
    // Holds the engine's decision (takes a reference) until answered.
    explicit PolicyDecision(WebKitPolicyDecision*);
    // Any other receiver of the answer: tests, and decisions the web view
    // makes on the engine's behalf.
    explicit PolicyDecision(std::function<void(Answer)>);
    PolicyDecision(PolicyDecision&&) noexcept;
    PolicyDecision& operator=(PolicyDecision&&) noexcept;
    PolicyDecision(const PolicyDecision&) = delete;
    PolicyDecision& operator=(const PolicyDecision&) = delete;
    ~PolicyDecision();

    void use() { answer(Answer::use); }
    void ignore() { answer(Answer::ignore); }
    // Turns the navigation or response into a download.
    void download() { answer(Answer::download); }
    void answer(Answer);

    bool isAnswered() const { return !receiver_; }

private:
    std::function<void(Answer)> receiver_;
};

} // namespace tavro
