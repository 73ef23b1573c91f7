#pragma once

#include "core/result.h"
#include "hub/hub_error.h"
#include "hub/hub_protocol.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <functional>
#include <optional>

namespace zephrin {

// Turns incoming bytes into handler calls and completed invocations. Knows nothing of
// transports; the connection feeds it and acts on what `feed` reports.
class HubDispatcher {
public:
    using Handler = std::function<void(const QJsonArray& arguments)>;
    using CompletionCallback = std::function<void(Result<QJsonValue, HubError>)>;

    struct Outcome {
        std::optional<QString> protocolError; // the connection must close
        std::optional<hubProtocol::Close> close;
    };

    explicit HubDispatcher(qsizetype maxMessageBytes = hubProtocol::kDefaultMaxMessageBytes);

    // Event names match without regard to case, as in other clients of the protocol.
    void on(const QString& target, Handler handler);

    // Returns the new invocation's id; `callback` runs once, with the completion or a failure.
    QString registerInvocation(CompletionCallback callback);
    // Fails every waiting invocation (the connection ended).
    void failAll(const HubError& error);

    // Messages after the handshake. Stops at the first message that breaks the protocol.
    Outcome feed(QByteArrayView data);
    // Dispatches one already framed message.
    Outcome dispatch(QByteArrayView text);
    void resetFraming() { m_reader.reset(); }

private:
    hubProtocol::FrameReader m_reader;
    QHash<QString, QList<Handler>> m_handlers; // lower-case target
    QHash<QString, CompletionCallback> m_pending;
    quint64 m_nextInvocationId = 1;
};

} // namespace zephrin
