/*
 * Cuts incoming hub bytes into messages and routes each one to registered handlers, to a waiting
 * invocation, or back to the caller as an outcome. feed frames the bytes and passes each text to
 * dispatch, which parses it and visits the resulting variant. Invocations wait in a map keyed by
 * id until a completion or failAll takes them out, so a callback runs at most once. A protocol
 * error or a close message ends the batch and is left for the caller to act on.
 */
#include "hub/hub_dispatcher.h"

#include "core/logging.h"

namespace zephrin {

HubDispatcher::HubDispatcher(qsizetype maxMessageBytes)
    : m_reader(maxMessageBytes) {}

void HubDispatcher::on(const QString& target, Handler handler) {
    m_handlers[target.toLower()].append(std::move(handler));
}

QString HubDispatcher::registerInvocation(CompletionCallback callback) {
    const QString id = QString::number(m_nextInvocationId++);
    // Ids run "1", "2", "3" and failAll does not set the counter back, so a late completion for a
    // failed invocation finds no entry instead of settling a newer one.
    m_pending.insert(id, std::move(callback));
    return id;
}

void HubDispatcher::failAll(const HubError& error) {
    // The map is emptied before the first callback runs, so an invocation that a callback
    // registers lands in the fresh map and neither fails here nor disturbs the loop.
    const auto pending = std::exchange(m_pending, {});
    for (const CompletionCallback& callback : pending)
        callback(error);
}

HubDispatcher::Outcome HubDispatcher::feed(QByteArrayView data) {
    const auto messages = m_reader.feed(data);
    if (!messages.ok())
        return {messages.error(), std::nullopt};
    for (const QByteArray& text : messages.value()) {
        Outcome outcome = dispatch(text);
        // Messages behind this one in the same batch are dropped, as m_reader has already handed
        // them over.
        if (outcome.protocolError || outcome.close)
            return outcome;
    }
    return {};
}

HubDispatcher::Outcome HubDispatcher::dispatch(QByteArrayView text) {
    auto parsed = hubProtocol::parseMessage(text);
    if (!parsed.ok())
        return {parsed.error(), std::nullopt};

    Outcome outcome;
    // A return inside the visitor ends only the lambda; dispatch then returns the still empty
    // outcome, which lets feed go on.
    std::visit(
        [&](auto& message) {
            using T = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<T, hubProtocol::Invocation>) {
                const auto handlers = m_handlers.constFind(message.target.toLower());
                if (handlers == m_handlers.cend()) {
                    qCDebug(lcHubClient) << "no handler for" << message.target;
                    return;
                }
                // A copy: a handler may register or remove handlers.
                const QList<Handler> calls = *handlers;
                for (const Handler& handler : calls)
                    handler(message.arguments);
            } else if constexpr (std::is_same_v<T, hubProtocol::Completion>) {
                const auto callback = m_pending.find(message.invocationId);
                if (callback == m_pending.end()) {
                    // As other clients of the protocol do: nothing waits for it.
                    qCWarning(lcHubClient)
                        << "ignoring a completion for unknown invocation" << message.invocationId.left(32);
                    return;
                }
                // Taken out of the map before the call: the callback may register another
                // invocation, which could rehash the map and invalidate the iterator.
                const CompletionCallback call = std::move(callback.value());
                m_pending.erase(callback);
                if (message.error)
                    call(HubError{HubError::Kind::Invocation, *message.error});
                else
                    call(message.result);
            } else if constexpr (std::is_same_v<T, hubProtocol::StreamItem>) {
                // This client starts no streams.
                outcome.protocolError = QStringLiteral("stream item for an invocation that is not a stream");
            } else if constexpr (std::is_same_v<T, hubProtocol::Close>) {
                outcome.close = message;
            } else if constexpr (std::is_same_v<T, hubProtocol::Unknown>) {
                qCWarning(lcHubClient) << "ignoring a message of unknown type" << message.type;
            }
            // Ping: its arrival already reset the server time-out.
        },
        parsed.value());
    return outcome;
}

} // namespace zephrin
