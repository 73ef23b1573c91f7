/*
 * Converts between hub messages and their JSON text, and cuts the incoming byte stream at the
 * separator. FrameReader yields complete texts, and parseMessage takes them one at a time, reading
 * the type first and then checking the fields that type needs. The encoders build an object and
 * let frame finish it. Malformed input comes back as a reason string, while a well-formed type
 * number without a case becomes Unknown. Only FrameReader keeps state between calls.
 */
#include "hub/hub_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zephrin::hubProtocol {

namespace {
// The JSON writer escapes control characters inside strings, so the separator byte can occur only
// at the end of a frame.
QByteArray frame(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + kRecordSeparator;
}

// An optional string field: absent or null is none; any other non-string is malformed.
std::optional<std::optional<QString>> optionalString(const QJsonObject& object, QLatin1StringView key) {
    // The outer optional tells valid from malformed, the inner one present from none: {} gives a
    // filled outer with an empty inner, and {"error": 5} gives an empty outer. Callers must test
    // the outer before reading through it.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>{};
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>{value.toString()};
}

Result<Message, QString> parseInvocation(const QJsonObject& object) {
    const auto invocationId = optionalString(object, QLatin1StringView("invocationId"));
    if (!invocationId)
        return QStringLiteral("invocationId is not a string");
    const QJsonValue target = object.value(QLatin1StringView("target"));
    if (!target.isString() || target.toString().isEmpty())
        return QStringLiteral("invocation without a target");
    const QJsonValue arguments = object.value(QLatin1StringView("arguments"));
    // Missing arguments pass, and toArray then yields an empty array; an explicit null is
    // rejected.
    if (!arguments.isArray() && !arguments.isUndefined())
        return QStringLiteral("invocation arguments are not an array");
    return Message{Invocation{*invocationId, target.toString(), arguments.toArray()}};
}

Result<Message, QString> parseCompletion(const QJsonObject& object) {
    const QJsonValue invocationId = object.value(QLatin1StringView("invocationId"));
    if (!invocationId.isString())
        return QStringLiteral("completion without an invocationId");
    const auto error = optionalString(object, QLatin1StringView("error"));
    if (!error)
        return QStringLiteral("completion error is not a string");
    // contains is true even for a null result, so {"error": "x", "result": null} is rejected,
    // while a null error beside a result passes.
    if (*error && object.contains(QLatin1StringView("result")))
        return QStringLiteral("completion with both a result and an error");
    return Message{Completion{invocationId.toString(), object.value(QLatin1StringView("result")), *error}};
}
} // namespace

Result<Message, QString> parseMessage(QByteArrayView text) {
    QJsonParseError parseError;
    // fromRawData lends the bytes without copying them, so the view has to stay valid until
    // fromJson returns.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("invalid JSON: %1").arg(parseError.errorString());
    if (!document.isObject())
        return QStringLiteral("message is not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1StringView("type"));
    if (!type.isDouble())
        return QStringLiteral("message without a numeric type");
    const double typeNumber = type.toDouble();
    // toInt gives 0 for a fraction or a number outside the range of int: 1.5 is compared with 0
    // and rejected, 3.0 is compared with 3 and accepted.
    if (typeNumber != double(type.toInt()))
        return QStringLiteral("message type is not a whole number");

    // There is no default label: a number without a case, such as 4, leaves the switch and becomes
    // Unknown below. The cast is defined for any int because the enum's underlying type is int.
    switch (static_cast<MessageType>(type.toInt())) {
    case MessageType::Invocation:
        return parseInvocation(object);
    case MessageType::StreamItem: {
        const QJsonValue invocationId = object.value(QLatin1StringView("invocationId"));
        if (!invocationId.isString())
            return QStringLiteral("stream item without an invocationId");
        return Message{StreamItem{invocationId.toString(), object.value(QLatin1StringView("item"))}};
    }
    case MessageType::Completion:
        return parseCompletion(object);
    case MessageType::Ping:
        return Message{Ping{}};
    case MessageType::Close: {
        const auto error = optionalString(object, QLatin1StringView("error"));
        if (!error)
            return QStringLiteral("close error is not a string");
        return Message{Close{*error, object.value(QLatin1StringView("allowReconnect")).toBool(false)}};
    }
    }
    return Message{Unknown{type.toInt()}};
}

std::optional<QString> parseHandshakeResponse(QByteArrayView text) {
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &parseError);
    // A returned string means refusal, so an unreadable answer has to give a reason too; nullopt
    // would count as accepted.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("the handshake answer is not a JSON object");
    const QJsonValue error = document.object().value(QLatin1StringView("error"));
    if (error.isUndefined() || error.isNull())
        return std::nullopt;
    return error.isString() ? error.toString() : QStringLiteral("the handshake was refused");
}

QByteArray handshakeRequest() {
    return frame({{QStringLiteral("protocol"), QStringLiteral("json")}, {QStringLiteral("version"), 1}});
}

QByteArray encodeInvocation(const std::optional<QString>& invocationId, const QString& target,
                            const QJsonArray& arguments) {
    QJsonObject object{{QStringLiteral("type"), int(MessageType::Invocation)},
                       {QStringLiteral("target"), target},
                       {QStringLiteral("arguments"), arguments}};
    if (invocationId)
        object.insert(QStringLiteral("invocationId"), *invocationId);
    return frame(object);
}

QByteArray encodePing() {
    return frame({{QStringLiteral("type"), int(MessageType::Ping)}});
}

QByteArray encodeClose() {
    return frame({{QStringLiteral("type"), int(MessageType::Close)}});
}

// With "ab" held in m_partial, a chunk of "c", separator, "d", separator, "e" gives the messages
// "abc" and "d" and leaves "e" held for the next call. When either size check fails, messages
// already cut from the same chunk are not returned.
Result<QList<QByteArray>, QString> FrameReader::feed(QByteArrayView data) {
    QList<QByteArray> messages;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = data.indexOf(kRecordSeparator, start);
        if (end < 0)
            break;
        const QByteArrayView piece = data.sliced(start, end - start);
        if (m_partial.isEmpty()) {
            messages.append(piece.toByteArray());
        } else {
            m_partial.append(piece);
            messages.append(std::exchange(m_partial, {}));
        }
        // The size excludes the separator, and a message of exactly the limit passes.
        if (messages.last().size() > m_maxMessageBytes) {
            m_partial.clear();
            return QStringLiteral("message of %1 bytes exceeds the limit").arg(messages.last().size());
        }
        start = end + 1;
    }
    // Keeps the unfinished tail. When the chunk ended on a separator, start equals data.size() and
    // the tail is empty. The check that follows keeps the buffer from growing without end when no
    // separator arrives.
    m_partial.append(data.sliced(start));
    if (m_partial.size() > m_maxMessageBytes) {
        m_partial.clear();
        return QStringLiteral("unterminated message exceeds the limit of %1 bytes").arg(m_maxMessageBytes);
    }
    return messages;
}

} // namespace zephrin::hubProtocol
