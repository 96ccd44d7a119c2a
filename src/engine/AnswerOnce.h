// An answer the engine waits for, handed to a delegate as a plain function.
// The first call answers; later calls do nothing; and when every copy of the
// function is gone unanswered (its page session went away meanwhile), the
// negative answer is given, so the engine never waits for ever.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tavro {

// Name the arguments explicitly (`answerOnce<bool>(…)`): they are not deduced.
template <typename... Args>
std::function<void(Args...)> answerOnce(std::type_identity_t<std::function<void(Args...)>> deliver,
    std::function<void()> whenDropped)
{
    struct Pending {
        std::function<void(Args...)> deliver;
        std::function<void()> whenDropped;
        ~Pending()
        {
            if (auto dropped = std::exchange(whenDropped, nullptr))
                dropped();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->deliver = std::move(deliver);
    pending->whenDropped = std::move(whenDropped);
    return [pending](Args... args) {
        pending->whenDropped = nullptr;
        if (auto deliver = std::exchange(pending->deliver, nullptr))
            deliver(std::forward<Args>(args)...);
    };
}

} // namespace tavro
