#pragma once

#include "hub/hub_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace zephrin {

// Returns a token with enough life left, or an empty string when there is none.
using AccessTokenFactory = std::function<QCoro::Task<QString>()>;

enum class TransportKind { WebSockets, LongPolling };

// Carries hub messages between the client and the service. `closed` is emitted once, after a
// successful connect, when the transport ends for any reason other than `stop`.
class HubTransport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // `url` is the connection URL (hub URL with the connection id).
    virtual QCoro::Task<std::optional<HubError>> connect(QUrl url) = 0;
    virtual void send(const QByteArray& data) = 0;
    // Ends the transport politely; `closed` is not emitted.
    virtual QCoro::Task<> stop() = 0;

signals:
    void received(const QByteArray& data);
    void closed(const std::optional<zephrin::HubError>& error);
};

} // namespace zephrin
