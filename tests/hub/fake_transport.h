#pragma once

#include "hub/hub_connection.h"
#include "hub/hub_protocol.h"

#include <QPointer>
#include <QTimer>

namespace zephrin::testing {

// A transport the test drives: it records what the connection sends, answers the handshake,
// and delivers or breaks on request.
class FakeTransport : public HubTransport {
    Q_OBJECT

public:
    using HubTransport::HubTransport;

    QList<QByteArray> sent;
    bool stopped = false;
    bool answerHandshake = true;

    QCoro::Task<std::optional<HubError>> connect(QUrl) override { co_return std::nullopt; }

    void send(const QByteArray& data) override {
        sent.append(data);
        if (answerHandshake && data == hubProtocol::handshakeRequest())
            QTimer::singleShot(0, this, [this] { emit received(QByteArray("{}\x1e")); });
        emit sentData(data);
    }

    QCoro::Task<> stop() override {
        stopped = true;
        co_return;
    }

    void deliver(const QByteArray& data) { emit received(data); }
    void breakConnection() { emit closed(HubError{HubError::Kind::Transport, QStringLiteral("broken")}); }

signals:
    void sentData(const QByteArray& data);
};

} // namespace zephrin::testing
