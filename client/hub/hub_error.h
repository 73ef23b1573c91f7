#pragma once

#include <QString>

namespace zephrin {

// Why a hub operation failed. `message` is for logs and for recognising a refused token; it never
// holds a token.
struct HubError {
    enum class Kind {
        Unauthorized, // the service refused the access token
        Transport,    // no connection, or it broke
        Protocol,     // the peer sent something that is not the hub protocol
        Invocation,   // the hub method answered with an error
        Closed,       // the connection ended (stopped, or closed by the service)
        Timeout,
    };

    Kind kind = Kind::Transport;
    QString message;

    static HubError unauthorized() {
        return {Kind::Unauthorized, QStringLiteral("Unauthorized: Status code '401'")};
    }
    bool isUnauthorized() const {
        return kind == Kind::Unauthorized || message.contains(QLatin1String("Unauthorized")) ||
               message.contains(QLatin1String("Status code '401'"));
    }
};

} // namespace zephrin
