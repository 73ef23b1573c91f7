/*
 * Builds and splits the text frames that peers exchange with clients. The builders all end in
 * encode(), which adds the separator that takeMessages() looks for on incoming data.
 */
#include "hub/hub_frames.h"

#include <QJsonDocument>

namespace hubFrames {

// For the bytes a, 0x1E, b, 0x1E, c this returns "a" and "b" and leaves "c" in the buffer, to be
// completed by the next append. Without any separator, start stays 0 and nothing is removed.
QList<QByteArray> takeMessages(QByteArray& buffer) {
    QList<QByteArray> messages;
    qsizetype start = 0;
    for (qsizetype end = buffer.indexOf(kRecordSeparator); end >= 0;
         end = buffer.indexOf(kRecordSeparator, start)) {
        messages.append(buffer.mid(start, end - start));
        start = end + 1;
    }
    buffer.remove(0, start);
    return messages;
}

QByteArray encode(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + kRecordSeparator;
}

QByteArray invocation(const QString& target, const QJsonArray& arguments) {
    return encode({{"type", Invocation}, {"target", target}, {"arguments", arguments}});
}

QByteArray completion(const QString& invocationId, const QJsonValue& result) {
    QJsonObject message{{"type", Completion}, {"invocationId", invocationId}};
    // An undefined result leaves the field out, whereas a null one is sent as null.
    if (!result.isUndefined())
        message.insert("result", result);
    return encode(message);
}

QByteArray completionError(const QString& invocationId, const QString& error) {
    return encode({{"type", Completion}, {"invocationId", invocationId}, {"error", error}});
}

QByteArray ping() {
    return encode({{"type", Ping}});
}

QByteArray close(const QString& error, bool allowReconnect) {
    QJsonObject message{{"type", Close}};
    if (!error.isEmpty())
        message.insert("error", error);
    if (allowReconnect)
        message.insert("allowReconnect", true);
    return encode(message);
}

} // namespace hubFrames
