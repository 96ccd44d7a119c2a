// A move-only owner of one sigc++ connection that disconnects when it dies.
// Views keep their subscriptions to state objects in these so that a view
// destroyed before its subject never receives another callback.
#pragma once

#include <sigc++/connection.h>

namespace tavro {

class Connection {
public:
    Connection() = default;
    Connection(sigc::connection c) : connection_(std::move(c)) {}
    Connection(Connection&& other) noexcept : connection_(std::move(other.connection_)) { other.connection_ = {}; }
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            connection_ = std::move(other.connection_);
            other.connection_ = {};
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() { connection_.disconnect(); }
    bool connected() const { return connection_.connected(); }

private:
    sigc::connection connection_;
};

} // namespace tavro
